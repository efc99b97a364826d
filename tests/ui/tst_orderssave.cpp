// Saving an order as a user does: through the launcher, the record navigator's keys, the
// form's edits and its lines' grid. A document saved once is saved again; deleted right
// after a save it takes its lines with it; a line another program changed meanwhile
// refuses the save, and a line another program added refuses the delete: each is
// cancelled and the form shows what the database holds.
#include "tests/support/SqlPeer.h"
#include "tests/support/process/GridTyping.h"
#include "tests/ui/support_navfixture.h"

#include "framework/ui/edits/KXDbBtnEdt.h"
#include "platform/vcl/Field.h"

#include <QtTest>

namespace {

// The lines of an order as the database holds them: "serial item qty" in serial order.
QStringList storedLines(OrdersProcess &fx, const QString &order)
{
    return fx.value("SELECT group_concat(L, '|') FROM (SELECT SERIAL || ' ' || ITEM || ' ' || QTY AS L "
                    "FROM ORDERLINE WHERE MASTERI=? ORDER BY SERIAL)",
                    {order})
        .toString()
        .split(u'|', Qt::SkipEmptyParts);
}

// The lines the form shows, in the same form.
QStringList shownLines(TOrdersForm *form)
{
    QStringList out;
    kx::DataSet *q = reinterpret_cast<kx::DataSet *>(form->QryLines);
    const kx::Field *serial = q->findField("SERIAL"), *item = q->findField("ITEM"), *qty = q->findField("QTY");
    for (int row = 0; row < q->rowCount(); ++row)
        out << q->valueAt(row, serial).toString() + u' ' + q->valueAt(row, item).toString() + u' '
                   + q->valueAt(row, qty).toString();
    return out;
}

} // namespace

class TestOrdersSave : public QObject
{
    Q_OBJECT

    static void typeIntoCell(KxnDBGrid *grid, const QString &column, const QString &text)
    {
        QVERIFY(TypeIntoCell(grid, column, text));
    }

    // The grid's row of a line (0-based), made current.
    static void goToLine(TOrdersForm *form, int row)
    {
        form->GridLines->setFocus();
        kx::DataSet *q = reinterpret_cast<kx::DataSet *>(form->QryLines);
        q->setRecNo(row + 1);
    }

    // One change of the lines as a user makes it in the grid while the order is edited.
    static void changeLines(NavOrdersFixture &f, const QString &change)
    {
        KxnDBGrid *grid = f.form->GridLines;
        if (change == QLatin1String("line changed")) {
            goToLine(f.form, 0);
            typeIntoCell(grid, "QTY", "11");
        } else if (change == QLatin1String("line added")) {
            goToLine(f.form, 1);
            grid->setFocus();
            QTest::keyClick(grid->view(), Qt::Key_Insert); // a blank line before line 2
            goToLine(f.form, 1);
            typeIntoCell(grid, "ITEM", "B2");
            typeIntoCell(grid, "QTY", "5");
        } else if (change == QLatin1String("line deleted")) {
            goToLine(f.form, 1);
            QTest::keyClick(grid->view(), Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(f.takeBoxes(), QStringList{"要删除选择的资料吗 ?"});
        }
    }

    static void changeCustomer(NavOrdersFixture &f, const QString &code)
    {
        f.form->EdtCust->setFocus();
        f.form->EdtCust->selectAll();
        f.type(code);
    }

    static NavOrdersFixture *makeFixture()
    {
        auto *f = new NavOrdersFixture(2, false);
        f->fx.exec("DELETE FROM ORDERLINE");
        f->fx.seedOrders(0, 0);
        for (int o = 1; o <= 2; ++o)
            for (int s = 1; s <= 2; ++s)
                f->fx.exec("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,?,?,?,?)",
                           {OrdersProcess::lineERI(o, s), OrdersProcess::orderERI(o), s, QString("A1"), s, 1});
        f->openForm();
        f->nav->isContinueInsert = false;
        return f;
    }

private Q_SLOTS:
    void aSavedDocumentIsSavedAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("line changed") << "line changed" << QStringList{"1 A1 11", "2 A1 2"};
        // A line inserted stays where it was typed: the chain numbers the lines as shown.
        QTest::newRow("line added") << "line added" << QStringList{"0 A1 1", "1 B2 5", "2 A1 2"};
        QTest::newRow("line deleted") << "line deleted" << QStringList{"1 A1 1"};
    }

    void aSavedDocumentIsSavedAgain()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, lines);
        std::unique_ptr<NavOrdersFixture> f(makeFixture());
        QVERIFY(f->form);
        const QString order = OrdersProcess::orderERI(1);
        // F3, a change of the lines, F7.
        f->key(Qt::Key_F3);
        QCOMPARE(f->state(), 2);
        changeLines(*f, change);
        f->key(Qt::Key_F7);
        QCOMPARE(f->takeBoxes(), QStringList());
        QCOMPARE(f->state(), 1);
        QCOMPARE(storedLines(f->fx, order), lines);
        QCOMPARE(shownLines(f->form), lines);
        QVERIFY(!reinterpret_cast<kx::DataSet *>(f->form->QryLines)->updatesPending());
        // F3, the head changed, F7: saved too, the lines as they were.
        f->key(Qt::Key_F3);
        QCOMPARE(f->state(), 2);
        changeCustomer(*f, "C2");
        f->key(Qt::Key_F7);
        QCOMPARE(f->takeBoxes(), QStringList());
        QCOMPARE(f->state(), 1);
        QCOMPARE(f->fx.value("SELECT CUST FROM ORDERS WHERE ERI=?", {order}).toString(), QString("C2"));
        const QStringList stored = storedLines(f->fx, order);
        QCOMPARE(stored.size(), lines.size());
        QCOMPARE(stored, lines);
        QCOMPARE(shownLines(f->form), stored);
        QVERIFY(!reinterpret_cast<kx::DataSet *>(f->form->QryLines)->updatesPending());
    }

    void deletedRightAfterItsSaveTheOrderTakesItsLines_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::newRow("head saved") << "head";
        QTest::newRow("line saved") << "line changed";
        QTest::newRow("line added") << "line added";
        QTest::newRow("new order saved") << "new";
    }

    void deletedRightAfterItsSaveTheOrderTakesItsLines()
    {
        QFETCH(QString, saved);
        std::unique_ptr<NavOrdersFixture> f(makeFixture());
        QVERIFY(f->form);
        if (saved == QLatin1String("new")) {
            f->key(Qt::Key_F2);
            f->type("N900");
            typeIntoCell(f->form->GridLines, "ITEM", "A10");
            typeIntoCell(f->form->GridLines, "QTY", "4");
        } else {
            f->key(Qt::Key_F3);
            if (saved == QLatin1String("head"))
                changeCustomer(*f, "C2");
            else
                changeLines(*f, saved);
        }
        f->key(Qt::Key_F7);
        QCOMPARE(f->takeBoxes(), QStringList());
        QCOMPARE(f->state(), 1);
        const QString order = f->current();
        const int lines = f->fx.value("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI=?", {order}).toInt();
        const int all = f->fx.value("SELECT COUNT(*) FROM ORDERLINE").toInt();
        QVERIFY(lines > 0);
        // F4 at once, "Yes": the order and its lines are gone; the other order keeps its own.
        f->key(Qt::Key_F4);
        QCOMPARE(f->takeBoxes(), QStringList{"删除这笔资料吗 ?"});
        QCOMPARE(f->fx.value("SELECT COUNT(*) FROM ORDERS WHERE ERI=?", {order}).toInt(), 0);
        QCOMPARE(f->fx.value("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI=?", {order}).toInt(), 0);
        QCOMPARE(f->fx.value("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI NOT IN (SELECT ERI FROM ORDERS)").toInt(), 0);
        QCOMPARE(f->fx.value("SELECT COUNT(*) FROM ORDERLINE").toInt(), all - lines);
    }

    void aLineAnotherProgramChangedCancelsTheSave_data()
    {
        QTest::addColumn<bool>("unattended");
        QTest::newRow("boxes shown") << false;
        QTest::newRow("unattended") << true;
    }

    void aLineAnotherProgramChangedCancelsTheSave()
    {
        QFETCH(bool, unattended);
        std::unique_ptr<NavOrdersFixture> f(makeFixture());
        QVERIFY(f->form);
        f->fx.sys()->RunAsDaemon = unattended;
        const QString order = OrdersProcess::orderERI(1);
        SqlPeer other(f->fx.dataFolder(), "TOVIN");
        // The user changes line 1; meanwhile another program changes the same line.
        f->key(Qt::Key_F3);
        goToLine(f->form, 0);
        typeIntoCell(f->form->GridLines, "QTY", "5");
        QCOMPARE(other.exec("UPDATE ORDERLINE SET QTY=99 WHERE ERI=?", {OrdersProcess::lineERI(1, 1)}), 1);
        f->key(Qt::Key_F7);
        // Refused: the user is told (once, unless nobody looks), the edit is cancelled and
        // the form shows what the database holds.
        QCOMPARE(f->takeBoxes(), unattended ? QStringList() : QStringList{"资料已被其他使用者修改 !"});
        QVERIFY(f->form->DBCtlOrders->isUpdateAborted());
        QCOMPARE(f->state(), 1);
        QVERIFY(!f->nav->isEditing());
        QCOMPARE(storedLines(f->fx, order), (QStringList{"1 A1 99", "2 A1 2"}));
        QCOMPARE(shownLines(f->form), storedLines(f->fx, order));
        QVERIFY(!reinterpret_cast<kx::DataSet *>(f->form->QryLines)->updatesPending());
        // Tried again on what it now shows, the save goes through.
        f->key(Qt::Key_F3);
        goToLine(f->form, 0);
        typeIntoCell(f->form->GridLines, "QTY", "7");
        f->key(Qt::Key_F7);
        QCOMPARE(f->takeBoxes(), QStringList());
        QVERIFY(!f->form->DBCtlOrders->isUpdateAborted());
        QCOMPARE(storedLines(f->fx, order), (QStringList{"1 A1 7", "2 A1 2"}));
        QCOMPARE(shownLines(f->form), storedLines(f->fx, order));
    }


    // Another program added a line to the order after the form last read it: deleting the
    // order would leave that line without its order. The delete is refused whole, the
    // user told that another user changed the record, and the form shows what the
    // database holds; deleted again from there, the order goes with all its lines.
    void aLineAnotherProgramAddedRefusesTheDelete_data()
    {
        QTest::addColumn<bool>("savedFirst");
        QTest::newRow("read when the form opened") << false;
        QTest::newRow("read again by a save") << true;
    }

    void aLineAnotherProgramAddedRefusesTheDelete()
    {
        QFETCH(bool, savedFirst);
        std::unique_ptr<NavOrdersFixture> f(makeFixture());
        QVERIFY(f->form);
        const QString order = OrdersProcess::orderERI(1);
        SqlPeer other(f->fx.dataFolder(), "TOVIN");
        if (savedFirst) {
            f->key(Qt::Key_F3);
            changeCustomer(*f, "C2");
            f->key(Qt::Key_F7);
            QCOMPARE(f->takeBoxes(), QStringList());
            QCOMPARE(f->state(), 1);
        }
        QCOMPARE(shownLines(f->form), (QStringList{"1 A1 1", "2 A1 2"}));
        QCOMPARE(other.exec("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,3,'A10',3,1)",
                            {OrdersProcess::lineERI(1, 3), order}),
                 1);
        const int all = f->fx.value("SELECT COUNT(*) FROM ORDERLINE").toInt();
        f->key(Qt::Key_F4);
        QCOMPARE(f->takeBoxes(), (QStringList{"删除这笔资料吗 ?", "资料已被其他使用者修改 !"}));
        QCOMPARE(f->fx.value("SELECT COUNT(*) FROM ORDERS WHERE ERI=?", {order}).toInt(), 1);
        QCOMPARE(f->fx.value("SELECT COUNT(*) FROM ORDERLINE").toInt(), all);
        QCOMPARE(f->state(), 1);
        QCOMPARE(f->current(), order);
        QCOMPARE(storedLines(f->fx, order), (QStringList{"1 A1 1", "2 A1 2", "3 A10 3"}));
        QCOMPARE(shownLines(f->form), storedLines(f->fx, order));
        // Deleted again on what it now shows: the order and every line go.
        f->key(Qt::Key_F4);
        QCOMPARE(f->takeBoxes(), QStringList{"删除这笔资料吗 ?"});
        QCOMPARE(f->fx.value("SELECT COUNT(*) FROM ORDERS WHERE ERI=?", {order}).toInt(), 0);
        QCOMPARE(f->fx.value("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI NOT IN (SELECT ERI FROM ORDERS)").toInt(), 0);
        QCOMPARE(f->fx.value("SELECT COUNT(*) FROM ORDERLINE").toInt(), all - 3);
    }

    // After a save another program refused, a save the document itself refuses (no line
    // left) says why and keeps the form editing: the earlier refusal does not turn it into
    // a cancel.
    void aSaveRefusedAfterAnAbortedOneKeepsEditing()
    {
        std::unique_ptr<NavOrdersFixture> f(makeFixture());
        QVERIFY(f->form);
        const QString order = OrdersProcess::orderERI(1);
        SqlPeer other(f->fx.dataFolder(), "TOVIN");
        f->key(Qt::Key_F3);
        changeCustomer(*f, "C2");
        other.exec("UPDATE ORDERS SET CUST='C10', LASTUPD='240101000000' WHERE ERI=?", {order});
        f->key(Qt::Key_F7);
        QCOMPARE(f->takeBoxes(), QStringList{"资料已被其他使用者修改 !"});
        QCOMPARE(f->state(), 1);
        // Edited again, every line deleted, saved: refused, still editing, nothing written.
        f->key(Qt::Key_F3);
        for (int i = 0; i < 2; ++i) {
            goToLine(f->form, 0);
            QTest::keyClick(f->form->GridLines->view(), Qt::Key_Delete, Qt::ControlModifier);
        }
        QCOMPARE(f->takeBoxes(), (QStringList{"要删除选择的资料吗 ?", "要删除选择的资料吗 ?"}));
        f->key(Qt::Key_F7);
        QCOMPARE(f->takeBoxes(), QStringList{"明细资料不可空白 !"});
        QCOMPARE(f->state(), 2);
        QVERIFY(!f->form->DBCtlOrders->isUpdateAborted());
        QCOMPARE(storedLines(f->fx, order), (QStringList{"1 A1 1", "2 A1 2"}));
    }
};

QTEST_MAIN(TestOrdersSave)
#include "tst_orderssave.moc"
