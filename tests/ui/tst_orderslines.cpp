// The lines an order stores are the lines the user typed, through the orders form opened
// by the launcher (top-level and in an MDI host) and real keys: a row added and left
// untouched (Insert, Enter past the last cell, a cell opened in an empty grid and left
// with Esc) is no line; a clone holds its source's lines and no other; Enter across a
// grid's fixed band goes on along the row. After F7 the database holds exactly the lines
// typed, in their order, or the save is refused with nothing written.
#include "tests/support/process/GridTyping.h"
#include "tests/ui/support_navfixture.h"

#include "framework/data/controller/KxDBChain.h"
#include "framework/ui/grid/KxDBGridColumn.h"
#include "platform/vcl/Field.h"

#include <QMdiArea>
#include <QtTest>

namespace {

// The lines of an order as the database holds them, "item×qty" in their order.
QStringList storedLines(OrdersProcess &fx, const QString &order)
{
    return fx.value("SELECT group_concat(L, '|') FROM (SELECT IFNULL(ITEM,'') || '×' || IFNULL(QTY,'') AS L "
                    "FROM ORDERLINE WHERE MASTERI=? ORDER BY SERIAL, ERI)",
                    {order})
        .toString()
        .split(u'|', Qt::SkipEmptyParts);
}

// The rows the grid shows, in the same form.
QStringList shownLines(TOrdersForm *form)
{
    QStringList out;
    kx::DataSet *q = form->QryLines;
    const kx::Field *item = q->findField("ITEM"), *qty = q->findField("QTY");
    for (int row = 0; q->active() && row < q->rowCount(); ++row)
        out << q->valueAt(row, item).toString().trimmed() + u'×' + q->valueAt(row, qty).toString();
    return out;
}

int allLines(OrdersProcess &fx)
{
    return fx.value("SELECT COUNT(*) FROM ORDERLINE").toInt();
}

// The orders form with order 1 holding two lines (A1×1, A10×2) and order 2 none.
struct LinesFixture
{
    QMdiArea area; // outlives the process: its forms close first
    NavOrdersFixture f{2, false};

    explicit LinesFixture(bool mdi, int linesOfFirst = 2)
    {
        f.fx.exec("DELETE FROM ORDERLINE");
        static const char *const items[] = {"A1", "A10", "B2"};
        for (int s = 1; s <= linesOfFirst; ++s)
            f.fx.exec("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,?,?,?,?)",
                      {OrdersProcess::lineERI(1, s), OrdersProcess::orderERI(1), s, QString(items[(s - 1) % 3]), s, 1});
        if (mdi) {
            area.resize(900, 700);
            area.show();
            if (!QTest::qWaitForWindowActive(&area))
                qWarning("the MDI host did not become active");
            f.fx.launcher()->SetMdiArea(&area);
        }
        if (f.openForm())
            f.nav->isContinueInsert = false;
    }

    KxnDBGrid *grid() const { return f.form->GridLines; }
    kx::DataSet *lines() const { return f.form->QryLines; }

    // A row of the grid made current, the grid focused (as a click on it does).
    void goToRow(int row)
    {
        grid()->setFocus();
        lines()->setRecNo(row + 1);
    }
    // The grid's cell of a column on the current row, its editor opened and typed into
    // (no Enter).
    bool openAndType(const QString &column, const QString &text)
    {
        if (!grid()->setFocusedColumn(grid()->columnByFieldName(column)))
            return false;
        grid()->editCurrent();
        KxDBGridView *view = grid()->viewFor(grid()->currentIndex().column());
        auto *delegate = qobject_cast<KxGridDelegate *>(view->itemDelegate());
        auto *editor = delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
        if (!editor)
            return false;
        editor->selectAll();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        return true;
    }
    // Goes to an order by its place in the list (Ctrl+B first, then Ctrl+N).
    void goToOrder(int n)
    {
        f.form->EdtCode->setFocus();
        f.key(Qt::Key_B, Qt::ControlModifier);
        for (int i = 1; i < n; ++i)
            f.key(Qt::Key_N, Qt::ControlModifier);
    }
};

} // namespace

class TestOrdersLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // {Insert, Enter past the last cell, a cell opened in an empty grid} × {Esc, F7 at
    // once} × {a new order, an order with lines, an order without lines}: the rows added
    // and left untouched are no lines; the database holds the lines typed, in their order.
    void untouchedRowsAreNoLines_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("document");   // "F2", "F3 with lines", "F3 without lines"
        QTest::addColumn<QString>("action");     // "Insert", "Enter past the last cell", "cell opened"
        QTest::addColumn<QString>("then");       // "Esc", "F7"
        QTest::addColumn<QStringList>("stored"); // empty: refused, nothing written
        for (const bool mdi : {false, true}) {
            const QString where = mdi ? "MDI" : "top-level";
            for (const char *then : {"Esc", "F7"}) {
                const QString t = QLatin1String(then);
                const auto row = [&](const char *document, const char *action) -> QTestData & {
                    return QTest::newRow(qPrintable(QString("%1, %2, %3, %4").arg(where, document, action, t)))
                           << mdi << QString(document) << QString(action) << t;
                };
                row("F2", "Insert") << QStringList{"A10×3"};
                row("F2", "Enter past the last cell") << QStringList{"A10×3"};
                // The cell's text is typed: Esc takes it back (and the order has no line,
                // so its save is refused), F7 stores it.
                row("F2", "cell opened") << (t == "Esc" ? QStringList() : QStringList{"B2×0"});
                row("F3 with lines", "Insert") << QStringList{"A1×1", "A10×2"};
                row("F3 with lines", "Enter past the last cell") << QStringList{"A1×1", "A10×2"};
                row("F3 without lines", "Insert") << QStringList();
                row("F3 without lines", "Enter past the last cell") << QStringList();
                row("F3 without lines", "cell opened") << (t == "Esc" ? QStringList() : QStringList{"B2×0"});
            }
        }
    }
    void untouchedRowsAreNoLines()
    {
        QFETCH(bool, mdi);
        QFETCH(QString, document);
        QFETCH(QString, action);
        QFETCH(QString, then);
        QFETCH(QStringList, stored);
        LinesFixture k(mdi);
        NavOrdersFixture &f = k.f;
        QVERIFY(f.form);
        const int before = allLines(f.fx);
        const int orders = f.orderCount();
        QString order;
        if (document == "F2") {
            f.key(Qt::Key_F2);
            QCOMPARE(f.state(), 3);
            f.type("N1");
            if (action != "cell opened") {
                // The line the user types in the new order's first row.
                k.goToRow(0);
                QVERIFY(TypeIntoCell(k.grid(), "ITEM", "A10"));
                QVERIFY(TypeIntoCell(k.grid(), "QTY", "3"));
            }
        } else {
            k.goToOrder(document == "F3 with lines" ? 1 : 2);
            order = f.current();
            QCOMPARE(order, OrdersProcess::orderERI(document == "F3 with lines" ? 1 : 2));
            f.key(Qt::Key_F3);
            QCOMPARE(f.state(), 2);
        }
        if (action == "Insert") {
            k.goToRow(0);
            const int rows = k.lines()->rowCount();
            // One key, one row; a new row nobody typed into is the row the key would add.
            const bool untouched = document == "F3 without lines";
            QTest::keyClick(k.grid()->view(), Qt::Key_Insert);
            QCOMPARE(k.lines()->rowCount(), untouched ? rows : rows + 1);
        } else if (action == "Enter past the last cell") {
            k.goToRow(k.lines()->rowCount() - 1);
            QVERIFY(k.grid()->setFocusedColumn(k.grid()->columnByFieldName("PRICE")));
            k.grid()->editCurrent();
            f.key(Qt::Key_Return);
        } else {
            QCOMPARE(shownLines(f.form), QStringList{"×0"});   // the empty grid's new row
            k.goToRow(0);
            QVERIFY(k.openAndType("ITEM", "B2"));
        }
        if (then == "Esc")
            f.key(Qt::Key_Escape);
        f.key(Qt::Key_F7);
        if (order.isEmpty())
            order = f.current();
        if (stored.isEmpty()) {
            // Nothing left to store: refused, nothing written, still editing.
            QCOMPARE(f.takeBoxes(), QStringList{"明细资料不可空白 !"});
            QVERIFY(f.state() != 1);
            QCOMPARE(allLines(f.fx), before);
            QCOMPARE(f.orderCount(), orders);
            return;
        }
        QCOMPARE(f.takeBoxes(), QStringList());
        QCOMPARE(f.state(), 1);
        QCOMPARE(storedLines(f.fx, order), stored);
        QCOMPARE(shownLines(f.form), stored);
        QCOMPARE(f.fx.value("SELECT COUNT(*) FROM ORDERLINE WHERE TRIM(IFNULL(ITEM,''))=''").toInt(), 0);
    }

    // One Insert adds one row; Esc on a row added and left untouched takes it away again,
    // and a row typed into stays.
    void escTakesAnUntouchedNewRowAway()
    {
        LinesFixture k(false);
        NavOrdersFixture &f = k.f;
        QVERIFY(f.form);
        f.key(Qt::Key_F3);
        k.goToRow(1);
        QTest::keyClick(k.grid()->view(), Qt::Key_Insert);
        QCOMPARE(shownLines(f.form), (QStringList{"A1×1", "×0", "A10×2"}));
        // The row added is above the row the key was pressed on.
        k.goToRow(1);
        QTest::keyClick(k.grid()->view(), Qt::Key_Insert);   // it is the new row already
        QCOMPARE(shownLines(f.form), (QStringList{"A1×1", "×0", "A10×2"}));
        QTest::keyClick(k.grid()->view(), Qt::Key_Escape);
        QCOMPARE(shownLines(f.form), (QStringList{"A1×1", "A10×2"}));
        // Esc on a line that holds a value leaves it.
        k.goToRow(1);
        QTest::keyClick(k.grid()->view(), Qt::Key_Escape);
        QCOMPARE(shownLines(f.form), (QStringList{"A1×1", "A10×2"}));
        // A new order: its one new row, then Insert: still one row.
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList());
        f.form->EdtCode->setFocus();
        f.key(Qt::Key_F2);
        k.goToRow(0);
        QTest::keyClick(k.grid()->view(), Qt::Key_Insert);
        QCOMPARE(shownLines(f.form), QStringList{"×0"});
    }

    // A line inserted between two lines is saved where it was typed: the lines are
    // numbered in the order shown.
    void aLineInsertedInTheMiddleStaysThere()
    {
        LinesFixture k(false);
        NavOrdersFixture &f = k.f;
        QVERIFY(f.form);
        f.key(Qt::Key_F3);
        k.goToRow(1);
        QTest::keyClick(k.grid()->view(), Qt::Key_Insert);
        k.goToRow(1);
        QVERIFY(TypeIntoCell(k.grid(), "ITEM", "B2"));
        QVERIFY(TypeIntoCell(k.grid(), "QTY", "5"));
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList());
        const QStringList typed{"A1×1", "B2×5", "A10×2"};
        QCOMPARE(storedLines(f.fx, OrdersProcess::orderERI(1)), typed);
        QCOMPARE(shownLines(f.form), typed);
    }

    // F5 then F7: the clone holds exactly its source's lines, in their order, whatever the
    // focus and however many lines (and after a saved edit of the source).
    void aCloneHoldsItsSourcesLines_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("focus");   // "head", "grid"
        QTest::addColumn<bool>("editedFirst");
        QTest::addColumn<bool>("numbered");   // the chain numbers the lines
        for (const bool numbered : {true, false})
            for (const bool mdi : {false, true})
                for (int lines = 1; lines <= 3; ++lines)
                    for (const char *focus : {"head", "grid"})
                        QTest::newRow(qPrintable(QString("%1, %2 lines, focus in the %3%4")
                                                     .arg(mdi ? "MDI" : "top-level")
                                                     .arg(lines)
                                                     .arg(focus, numbered ? "" : ", lines not numbered")))
                            << mdi << lines << QString(focus) << false << numbered;
        QTest::newRow("top-level, after a saved edit") << false << 2 << "grid" << true << true;
        QTest::newRow("MDI, after a saved edit") << true << 3 << "head" << true << true;
        QTest::newRow("top-level, after a saved edit, lines not numbered") << false << 2 << "head" << true << false;
    }
    void aCloneHoldsItsSourcesLines()
    {
        QFETCH(bool, mdi);
        QFETCH(int, lines);
        QFETCH(QString, focus);
        QFETCH(bool, editedFirst);
        QFETCH(bool, numbered);
        LinesFixture k(mdi, lines);
        NavOrdersFixture &f = k.f;
        QVERIFY(f.form);
        if (!numbered) {
            f.form->NumberLines = false;
            f.form->ChainLines->SetSlaveSerialFld(nullptr);
        }
        const QString source = OrdersProcess::orderERI(1);
        QCOMPARE(f.current(), source);
        if (editedFirst) {
            f.key(Qt::Key_F3);
            k.goToRow(0);
            QVERIFY(TypeIntoCell(k.grid(), "QTY", "7"));
            f.key(Qt::Key_F7);
            QCOMPARE(f.takeBoxes(), QStringList());
        }
        const QStringList sourceLines = storedLines(f.fx, source);
        QCOMPARE(sourceLines.size(), lines);
        if (focus == "grid")
            k.goToRow(0);
        else
            f.form->EdtCode->setFocus();
        f.key(Qt::Key_F5);
        QCOMPARE(f.state(), 3);
        QCOMPARE(shownLines(f.form), sourceLines);
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList());
        QCOMPARE(f.state(), 1);
        const QString clone = f.current();
        QVERIFY(clone != source);
        QCOMPARE(storedLines(f.fx, clone), sourceLines);
        QCOMPARE(storedLines(f.fx, source), sourceLines);
        QCOMPARE(shownLines(f.form), sourceLines);
    }

    // A grid with a fixed band (the item in it, the quantity beside it): Enter after the
    // item goes on to the quantity on the same row, and what is typed there is saved.
    void enterCrossesTheFixedBand_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<bool>("newOrder");
        QTest::newRow("top-level, a line added") << false << false;
        QTest::newRow("MDI, a line added") << true << false;
        QTest::newRow("top-level, a new order") << false << true;
        QTest::newRow("MDI, a new order") << true << true;
    }
    void enterCrossesTheFixedBand()
    {
        QFETCH(bool, mdi);
        QFETCH(bool, newOrder);
        LinesFixture k(mdi);
        NavOrdersFixture &f = k.f;
        QVERIFY(f.form);
        KxnDBGrid *grid = k.grid();
        grid->SetBandCount(2);
        grid->columnByFieldName("SERIAL")->setBandIndex(0);
        grid->columnByFieldName("ITEM")->setBandIndex(0);
        grid->columnByFieldName("QTY")->setBandIndex(1);
        grid->columnByFieldName("PRICE")->setBandIndex(1);
        QVERIFY(!grid->frozenView()->isHidden());
        QStringList typed;
        if (newOrder) {
            f.key(Qt::Key_F2);
            f.type("N1");
            k.goToRow(0);
        } else {
            f.key(Qt::Key_F3);
            typed = storedLines(f.fx, OrdersProcess::orderERI(1));
            k.goToRow(k.lines()->rowCount() - 1);
            QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("PRICE")));
            grid->editCurrent();
            f.key(Qt::Key_Return);   // past the last cell: a new row
        }
        QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("ITEM")));
        grid->editCurrent();
        QVERIFY(grid->frozenView()->isEditing());
        // "B2 Enter 5 Enter F7", as typed.
        f.type("B2");
        f.key(Qt::Key_Return);
        QCOMPARE(grid->focusedColumn(), grid->columnByFieldName("QTY"));
        QCOMPARE(k.lines()->recNo(), k.lines()->rowCount());
        f.type("5");
        f.key(Qt::Key_Return);
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList());
        QCOMPARE(f.state(), 1);
        typed << "B2×5";
        QCOMPARE(storedLines(f.fx, f.current()), typed);
    }

    // Text pasted into a one-line edit keeps its first line, without control characters:
    // the order's code as the head shows it and as it is saved.
    void pastedTextIsOneLine_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("code");
        QTest::newRow("lines of a list") << "N77\r\nN78\r\n" << "N77";
        QTest::newRow("a line feed") << "N77\nx" << "N77";
        QTest::newRow("cells of a row") << "N7\t7" << "N77";
    }
    void pastedTextIsOneLine()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, code);
        LinesFixture k(false);
        NavOrdersFixture &f = k.f;
        QVERIFY(f.form);
        f.key(Qt::Key_F3);
        auto *edit = f.form->EdtCode;
        edit->setFocus();
        edit->selectAll();
        QGuiApplication::clipboard()->setText(pasted);
        f.key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), code);
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList());
        QCOMPARE(f.fx.value("SELECT CODE FROM ORDERS WHERE ERI=?", {OrdersProcess::orderERI(1)}).toString(), code);
        // A cell of the grid takes the first line as well.
        f.key(Qt::Key_F3);
        k.goToRow(0);
        QVERIFY(k.grid()->setFocusedColumn(k.grid()->columnByFieldName("ITEM")));
        k.grid()->editCurrent();
        QGuiApplication::clipboard()->setText("B2\r\nA1\r\n");
        auto *cell = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(cell);
        cell->selectAll();
        f.key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(cell->text(), QString("B2"));
        f.key(Qt::Key_Return);
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList());
        QCOMPARE(storedLines(f.fx, OrdersProcess::orderERI(1)).value(0), QString("B2×1"));
    }
};

QTEST_MAIN(TestOrdersLines)
#include "tst_orderslines.moc"
