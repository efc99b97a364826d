// The orders process with its lines in the framework grid: an order typed into its edits
// (the customer's code looked up by typing), its lines typed in the grid (the item's code
// looked up by typing) and its clauses typed in the clause grid are saved together; the
// lines' tree page.
#include "support_navfixture.h"

#include "tests/support/process/GridTyping.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/ui/support_edittyping.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/edits/KXDbDateEdt.h"
#include "framework/ui/edits/KxDbImgEdt.h"
#include "framework/ui/edits/KxEditTypeAhead.h"
#include "framework/ui/grid/KxDBArtGrid.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "framework/ui/grid/KxTypeAhead.h"
#include "framework/ui/grid/KxTypeAheadPopup.h"
#include "platform/vcl/DataSetModel.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "tests/support/process/TOrdersFormPages.h"
#include "framework/core/env/KXSysInfo.h"
#include "platform/vcl/Field.h"

#include <QClipboard>
#include <QAbstractButton>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

#include <cmath>

class TestOrdersGrid : public QObject
{
    Q_OBJECT

    static void typeIntoCell(KxnDBGrid *grid, const QString &text) { QVERIFY(TypeIntoFocusedCell(grid, text)); }
    // The orders form opened on its order in edit state (F3), the lines' grid shown.
    static bool editOrderLines(NavOrdersFixture &f, KxnDBGrid *&grid)
    {
        if (!f.openForm())
            return false;
        f.key(Qt::Key_F3);
        grid = f.form->GridLines;
        f.form->PagesLines->setCurrentWidget(grid);
        return f.nav->isEditing();
    }

private Q_SLOTS:
    void anOrderTypedIntoItsEditsAndGridsIsSavedWhole()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        fx.sys()->TypeAheadLevel = 1;
        KxMsgBoxRecorder boxes(6);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        KxnDBController *ctl = form->DBCtlOrders;
        // Browsing, typing changes nothing: the controller starts every edit.
        form->EdtCode->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(form->EdtCode->hasFocus());
        typeText(form->EdtCode, "X");
        QCOMPARE(form->EdtCode->text(), QString("O001"));
        SendKxnMsg(form, ctl, QLatin1String(KxMsg::APPEND));

        // The order's fields, typed as a person types them; Enter moves on.
        const auto typeInto = [](QWidget *edit, const QString &text) {
            edit->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(edit->hasFocus());
            if (auto *line = qobject_cast<QLineEdit *>(edit))
                line->selectAll();
            typeText(edit, text);
        };
        typeInto(form->EdtCode, "N200");
        pressKey(form->EdtCode, Qt::Key_Return);
        typeInto(form->EdtDate, "2024/6/3");
        pressKey(form->EdtDate, Qt::Key_Return);
        typeInto(form->EdtCust, "c1");
        KxTypeAheadPopup *customers = form->EdtCust->typeAhead()->popup();
        QTRY_VERIFY(customers && customers->isVisible()); // the list shows when its rows arrive
        QCOMPARE(customers->model()->rowCount(), 2); // C1 and C10; the exact code first
        pressKey(form->EdtCust, Qt::Key_Return);
        QCOMPARE(form->QryOrders->findField("CUST")->asString(), QString("C1"));
        typeInto(form->EdtStatus, "确认");
        QTest::mouseClick(form->ChkUrgent, Qt::LeftButton, {}, QPoint(6, form->ChkUrgent->height() / 2));
        QVERIFY(form->ChkUrgent->isChecked());

        KxnDBGrid *grid = form->GridLines;
        grid->SetEditMode(true, false);
        grid->SetCanAppend(false); // the test ends the lines itself: Enter adds none
        grid->SetCanInsert(false);
        // The new order comes with its first line, blank, being inserted.
        QCOMPARE(form->QryLines->rowCount(), 1);
        // (Numbered as it is added: it is written into the set and edited on.)
        QCOMPARE(form->QryLines->updateStatus(), kx::UpdateStatus::Inserted);
        QVERIFY(form->QryLines->state() == kx::DataSetState::Insert || form->QryLines->state() == kx::DataSetState::Edit);
        form->QryLines->findField("SERIAL")->setAsInteger(1);
        QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("ITEM")));
        typeIntoCell(grid, "a1"); // the list puts the exact code first
        QVERIFY(!grid->typeAhead()->popup() || !grid->typeAhead()->popup()->isVisible());
        QCOMPARE(grid->focusedColumn()->fieldName(), QString("QTY"));
        typeIntoCell(grid, "3");
        typeIntoCell(grid, "1,234.5");
        QCOMPARE(form->QryLines->findField("ITEM")->asString(), QString("A1"));

        // The clauses: one typed and left with Enter, the next still in its cell at the save.
        form->PagesLines->setCurrentWidget(form->PageClauses);
        KxnDBArticleGrid *clauses = form->GridArtBottom;
        QVERIFY(clauses->Editing());
        QVERIFY(clauses->setFocusedColumn(clauses->columnByFieldName("STRING")));
        typeIntoCell(clauses, "货到付款");
        clauses->editCurrent();
        auto *delegate = qobject_cast<KxGridDelegate *>(clauses->view()->itemDelegate());
        auto *editor = delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
        QVERIFY(editor);
        typeText(editor, "含税");
        QVERIFY(boxes.requests.isEmpty());

        SendKxnMsg(form, ctl, QLatin1String(KxMsg::POST));
        QCOMPARE(GetOrdPropDef(form->QryOrders, "DataState", 1), 1);
        const QString order = form->QryOrders->findField("ERI")->asString();
        const auto stored = [&fx, &order](const char *sql) { return fx.value(QLatin1String(sql), {order}).toString(); };
        QCOMPARE(stored("SELECT CODE FROM ORDERS WHERE ERI=?"), QString("N200"));
        QCOMPARE(stored("SELECT CUST FROM ORDERS WHERE ERI=?"), QString("C1"));
        QCOMPARE(stored("SELECT substr(ORDDATE,1,10) FROM ORDERS WHERE ERI=?"), QString("2024-06-03"));
        QCOMPARE(stored("SELECT STATUS FROM ORDERS WHERE ERI=?"), QString("1"));
        QCOMPARE(stored("SELECT URGENT FROM ORDERS WHERE ERI=?"), QString("1"));
        QCOMPARE(stored("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI=?"), QString("1"));
        QCOMPARE(stored("SELECT ITEM FROM ORDERLINE WHERE MASTERI=?"), QString("A1"));
        QCOMPARE(stored("SELECT QTY FROM ORDERLINE WHERE MASTERI=?"), QString("3"));
        QCOMPARE(fx.value("SELECT PRICE FROM ORDERLINE WHERE MASTERI=?", {order}).toDouble(), 1234.5);
        QCOMPARE(stored("SELECT group_concat(SERIAL || ' ' || STRING, '|') FROM "
                        "(SELECT * FROM VCHRART WHERE SRCERI=? AND TYPE='1' ORDER BY SERIAL)"),
                 QString("1 货到付款|2 含税"));
        QCOMPARE(stored("SELECT COUNT(*) FROM VCHRART WHERE SRCERI=? AND TYPE='0'"), QString("0"));
        // The edits show what was saved.
        QCOMPARE(form->EdtCust->text(), QString("C1"));
        QCOMPARE(form->EdtStatus->currentText(), QString("确认"));
    }

    // Copy down fills the rows shown below the current one, in the order the grid shows them.
    void copyDownFollowsTheShownOrder_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::addColumn<QString>("stored");   // "serial=quantity" after copying serial 2's quantity down
        QTest::newRow("as read") << "" << "1=2,2=4,3=4";
        QTest::newRow("sorted descending") << "sort" << "1=4,2=4,3=6";
        QTest::newRow("grouped by item") << "group" << "1=4,2=4,3=4";
    }
    void copyDownFollowsTheShownOrder()
    {
        QFETCH(QString, arrangement);
        QFETCH(QString, stored);
        NavOrdersFixture f(1, false);
        f.fx.exec("UPDATE ORDERLINE SET QTY=2, ITEM='B1'");
        f.fx.exec("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,2,'A1',4,20),(?,?,3,'B1',6,30)",
                  {OrdersProcess::lineERI(1, 2), OrdersProcess::orderERI(1), OrdersProcess::lineERI(1, 3),
                   OrdersProcess::orderERI(1)});
        QVERIFY(f.openForm());
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        KxnDBGrid *grid = f.form->GridLines;
        f.form->PagesLines->setCurrentWidget(grid);
        if (arrangement == "sort")
            grid->setSortField("SERIAL", Qt::DescendingOrder);   // shown 3, 2, 1
        else if (arrangement == "group")
            grid->setGroupFields({"ITEM"});                       // A1: 2; B1: 1, 3
        KxnQuery *lines = f.form->QryLines;
        QVERIFY(lines->locate("SERIAL", 2));
        QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("QTY")));
        grid->DoLayoutCommand(KxnDBGrid::cmdCopyDown);
        QCOMPARE(lines->findField("SERIAL")->asInteger(), 2);   // the current line stays
        f.nav->Button(kxdbnvPost)->click();
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.fx.value("SELECT group_concat(SERIAL||'='||QTY, ',') FROM (SELECT * FROM ORDERLINE ORDER BY SERIAL)")
                     .toString(),
                 stored);
    }

    // Cells typed into in the fixed band and in the main part: each view closes only its own
    // editors (Qt warns when a view is handed another view's editor).
    void cellsTypedIntoBothBandsWarnNothing()
    {
        NavOrdersFixture f(1, false);
        KxnDBGrid *grid = nullptr;
        QVERIFY(editOrderLines(f, grid));
        for (KxnDBGridColumn *c : grid->visibleColumns())
            c->setBandIndex(c->fieldName() == "PRICE" ? 1 : 0);
        grid->SetBandCount(2);
        QTRY_VERIFY(grid->frozenView()->isVisible());
        QTest::failOnWarning(QRegularExpression("does not belong to this view"));
        QVERIFY(TypeIntoCell(grid, "QTY", "7"));      // in the fixed band
        QCOMPARE(f.form->QryLines->findField("QTY")->asInteger(), 7);
        QVERIFY(TypeIntoCell(grid, "PRICE", "9"));    // in the main part; Enter adds a line
        QTRY_VERIFY(grid->frozenView()->isEditing()); // its first cell open in the fixed band
        f.nav->Button(kxdbnvPost)->click();
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.fx.value("SELECT group_concat(QTY||'/'||PRICE) FROM ORDERLINE").toString(), QString("7/9"));
    }

    // A pasted value the cell refuses is said once, whether Enter or a click elsewhere
    // leaves the cell; the editor stays open with the pasted text.
    void aRefusedPasteIsSaidOnce_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::newRow("Enter") << "enter";
        QTest::newRow("another cell clicked") << "click";
    }
    void aRefusedPasteIsSaidOnce()
    {
        QFETCH(QString, leave);
        NavOrdersFixture f(1, false);
        KxnDBGrid *grid = nullptr;
        QVERIFY(editOrderLines(f, grid));
        QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("QTY")));
        grid->editCurrent();
        auto *delegate = qobject_cast<KxGridDelegate *>(grid->view()->itemDelegate());
        auto *editor = qobject_cast<QLineEdit *>(delegate->openEditor());
        QVERIFY(editor);
        QGuiApplication::clipboard()->setText("abc");
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor->text(), QString("abc"));
        f.takeBoxes();
        if (leave == "enter") {
            QTest::keyClick(editor, Qt::Key_Return);
        } else {
            const QModelIndex other = grid->currentIndex().siblingAtColumn(grid->sectionOf(grid->columnByFieldName("PRICE")));
            QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, grid->view()->visualRect(other).center());
        }
        QCoreApplication::processEvents();
        const QStringList said = f.takeBoxes();
        QVERIFY2(said.size() == 1, qPrintable(said.join(" | ")));
        QVERIFY(grid->view()->isEditing());
        editor = qobject_cast<QLineEdit *>(delegate->openEditor());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QString("abc"));
        // The next try is the user's own again: said again, once.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(f.takeBoxes().size(), 1);
    }

    // The column picker opened from the grid: it can be resized (the list takes the room),
    // a long label shows whole (the window opens wide enough; the tooltip holds the line),
    // and one click moves the last line to the top, one the first to the bottom.
    void theColumnPickerSizesAndMovesLines()
    {
        NavOrdersFixture f(1, false);
        QVERIFY(f.openForm());
        KxnDBGrid *grid = f.form->GridLines;
        f.form->PagesLines->setCurrentWidget(grid);
        const QString label = QString(30, u'价') + "（含税，按合同约定的结算币别计）";
        f.form->QryLines->findField("PRICE")->setDisplayLabel(label);
        QStringList seen;   // what the picker showed, in order of checking
        QTimer::singleShot(0, [&] {
            auto *picker = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!picker)
                return;
            auto *list = picker->findChild<QListWidget *>("CheckListBoxFlds");
            const QFontMetrics metrics(list->font());
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem *line = list->item(i);
                if (line->data(Qt::UserRole).toString() == "PRICE") {
                    seen << (line->toolTip() == label + " : PRICE" ? "tooltip whole" : "tooltip " + line->toolTip());
                    seen << (metrics.horizontalAdvance(line->text()) < list->viewport()->width() ? "line whole"
                                                                                                   : "line cut");
                }
            }
            seen << (picker->minimumSize() != picker->maximumSize() ? "resizable" : "fixed");
            const int before = list->width();
            picker->resize(picker->width() + 120, picker->height() + 80);
            QCoreApplication::sendPostedEvents();
            if (QLayout *l = picker->layout())
                l->activate();
            seen << (list->width() >= before + 120 ? "list grew" : "list stayed");
            const int last = list->count() - 1;
            const QString lastName = list->item(last)->data(Qt::UserRole).toString();
            const QString firstName = list->item(0)->data(Qt::UserRole).toString();
            list->setCurrentRow(last);
            if (auto *top = picker->findChild<QAbstractButton *>("KxnTriangleBtnMoveTop"))
                QTest::mouseClick(top, Qt::LeftButton, {}, top->rect().center());
            seen << (list->item(0)->data(Qt::UserRole).toString() == lastName ? "last to top" : "top unchanged");
            list->setCurrentRow(1);
            if (auto *bottom = picker->findChild<QAbstractButton *>("KxnTriangleBtnMoveBottom"))
                QTest::mouseClick(bottom, Qt::LeftButton, {}, bottom->rect().center());
            seen << (list->item(last)->data(Qt::UserRole).toString() == firstName ? "first to bottom"
                                                                                   : "bottom unchanged");
            // "All the way" looks apart from one step, in both directions.
            for (const auto &[end, step] : {std::pair{"KxnTriangleBtnMoveTop", "KxnTriangleBtnMoveUp"},
                                            std::pair{"KxnTriangleBtnMoveBottom", "KxnTriangleBtnMoveDn"}}) {
                auto *a = picker->findChild<QWidget *>(end);
                auto *b = picker->findChild<QWidget *>(step);
                seen << (a && b && a->grab().toImage() != b->grab().toImage() ? "end apart" : "end like step");
            }
            picker->reject();
        });
        grid->DoLayoutCommand(KxnDBGrid::cmdPickColumns);
        QCOMPARE(seen, QStringList({"tooltip whole", "line whole", "resizable", "list grew", "last to top",
                                    "first to bottom", "end apart", "end apart"}));
    }

    // A calculated field's cells are drawn in the scheme's colour for cells the user cannot
    // type into, in the selected current row too (an order of one line: its only row); a
    // data field's there in the highlight's font colour.
    void aCalculatedFieldShowsInItsColour()
    {
        NavOrdersFixture f(1, false);
        QVERIFY(f.openForm());
        KxnQuery *lines = f.form->QryLines;
        lines->close();
        kx::Field *amount = AddDataSetField(lines, "LINEAMT", "D", 0, int(kx::FieldKind::Calculated));
        amount->setDisplayLabel("金额");
        lines->OnCalcFields = [](kx::DataSet &ds) {
            ds.findField("LINEAMT")->setAsFloat(ds.findField("QTY")->asFloat() * ds.findField("PRICE")->asFloat());
        };
        lines->open();
        KxnDBGrid *grid = f.form->GridLines;
        grid->CreateColumn()->setFieldName("LINEAMT");
        f.form->Panels->Control->setCurrentIndex(2);   // the order's own page: head and lines
        f.form->PagesLines->setCurrentWidget(grid);
        QTRY_VERIFY(grid->view()->isVisible());
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        QVERIFY(grid->view()->selectionModel()->isRowSelected(0, QModelIndex()));
        QVERIFY(!lines->findField("LINEAMT")->asString().isEmpty());
        const QImage shot = grid->view()->viewport()->grab().toImage();
        // The text's colour: the darkest pixel of the cell (the glyphs' cores).
        const auto textColour = [&](const QString &field) {
            const QModelIndex cell = grid->view()->model()->index(0, grid->sectionOf(grid->columnByFieldName(field)));
            const QRect r = grid->view()->visualRect(cell).adjusted(2, 2, -2, -2);
            QColor darkest(Qt::white);
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (const QColor c = shot.pixelColor(x, y); c.lightness() < darkest.lightness())
                        darkest = c;
            return darkest;
        };
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
        };
        const QColor readOnly = grid->schemeColor(kxcGrdFontReadOnly);
        const QColor highlight = grid->schemeColor(kxcGrdHighFont);
        const QColor calculated = textColour("LINEAMT");
        const QColor typed = textColour("QTY");
        QVERIFY2(distance(calculated, readOnly) < distance(calculated, highlight), qPrintable(calculated.name()));
        QVERIFY2(distance(typed, highlight) < distance(typed, readOnly), qPrintable(typed.name()));
    }

    // Enter on the last cell adds a line; one nobody typed into is dropped when the order is
    // saved or the line is left, one typed into is saved.
    void aLineEnterAddedIsSavedOnlyWhenTypedInto_data()
    {
        QTest::addColumn<QString>("typed");     // into the new line's item cell; empty: nothing
        QTest::addColumn<bool>("leaveFirst");   // Up to the line before, then save
        QTest::addColumn<QString>("stored");    // the order's items after the save
        QTest::addColumn<bool>("numbered");     // the chain numbers the lines
        QTest::newRow("untouched, saved") << "" << false << "ITEM-1" << true;
        QTest::newRow("untouched, left") << "" << true << "ITEM-1" << false;
        QTest::newRow("untouched, left, lines numbered") << "" << true << "ITEM-1" << true;
        QTest::newRow("typed into") << "B2" << false << "B2,ITEM-1" << true;
    }
    void aLineEnterAddedIsSavedOnlyWhenTypedInto()
    {
        QFETCH(QString, typed);
        QFETCH(bool, leaveFirst);
        QFETCH(QString, stored);
        QFETCH(bool, numbered);
        NavOrdersFixture f(1, false);
        f.fx.sys()->TypeAheadLevel = 0;
        QVERIFY(f.openForm());
        if (!numbered) {
            f.form->NumberLines = false;
            f.form->ChainLines->SetSlaveSerialFld(nullptr);
        }
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        KxnDBGrid *grid = f.form->GridLines;
        f.form->PagesLines->setCurrentWidget(grid);
        f.form->QryLines->last();
        QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("PRICE")));
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), Qt::Key_Return);
        // A new line (numbered as it is added, it is written into the set and edited on).
        QCOMPARE(f.form->QryLines->state(), numbered ? kx::DataSetState::Edit : kx::DataSetState::Insert);
        QCOMPARE(f.form->QryLines->updateStatus(), kx::UpdateStatus::Inserted);
        QCOMPARE(f.form->QryLines->recNo(), 2);
        QCOMPARE(f.form->QryLines->rowCount(), 2);
        if (!typed.isEmpty()) {
            QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("ITEM")));
            typeIntoCell(grid, typed);
        }
        if (leaveFirst) {
            f.form->QryLines->prior();
            // Numbered, it stays in view until the save drops it.
            QCOMPARE(f.form->QryLines->rowCount(), numbered ? 2 : 1);
        }
        f.key(Qt::Key_F7);
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.takeBoxes(), QStringList());
        QCOMPARE(f.fx.value("SELECT group_concat(ITEM, ',') FROM (SELECT ITEM FROM ORDERLINE ORDER BY ITEM)").toString(),
                 stored);
    }

    void treePageSumsTheLinesByItem()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 3);
        fx.exec("UPDATE ORDERLINE SET ITEM='A1' WHERE SERIAL IN (1,3)");
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        form->QryOrders->close();
        form->QryOrders->open(); // the lines as they are now
        form->PagesLines->setCurrentWidget(form->TreeLines);
        QCOMPARE(form->TreeLines->topLevelItemCount(), 2);
        QTreeWidgetItem *a1 = form->TreeLines->topLevelItem(0);
        QCOMPARE(a1->text(0), QString("A1"));
        QCOMPARE(a1->childCount(), 2);
        QCOMPARE(a1->text(2), QString("8")); // quantities 2 and 6
        // The tree list's refresh command fills it again.
        form->TreeLines->clear();
        form->TreeLines->DoLayoutCommand(KxnTreeList::cmdRefresh);
        QCOMPARE(form->TreeLines->topLevelItemCount(), 2);
    }
};

QTEST_MAIN(TestOrdersGrid)
#include "tst_ordersgrid.moc"
