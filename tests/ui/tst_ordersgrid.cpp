// The orders process with its lines in the framework grid: lines typed in the grid (the
// item's code looked up by typing) are saved with the order; the lines' tree page.
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "framework/ui/grid/KxTypeAhead.h"
#include "framework/ui/grid/KxTypeAheadPopup.h"
#include "platform/vcl/Field.h"

#include <QLineEdit>
#include <QtTest>

class TestOrdersGrid : public QObject
{
    Q_OBJECT

    // Types into the focused cell of the grid as a person does, then presses Enter.
    static void typeIntoCell(KxnDBGrid *grid, const QString &text)
    {
        grid->editCurrent();
        auto *delegate = qobject_cast<KxGridDelegate *>(grid->view()->itemDelegate());
        auto *editor = delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
        QVERIFY(editor);
        editor->selectAll();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(editor, Qt::Key_Return);
    }

private Q_SLOTS:
    void linesTypedInTheGridAreSavedWithTheOrder()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        fx.sys()->TypeAheadLevel = 1;
        KxMsgBoxRecorder boxes(6);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        KxnDBController *ctl = form->DBCtlOrders;
        SendKxnMsg(form, ctl, QLatin1String(KxMsg::APPEND));
        form->QryOrders->findField("CODE")->setAsString("N200");
        form->QryOrders->findField("CUST")->setAsString("C1");
        form->QryOrders->findField("ORDDATE")->setAsDateTime(QDateTime(QDate(2024, 6, 3), QTime(0, 0)));

        KxnDBGrid *grid = form->GridLines;
        grid->SetEditMode(true, false);
        grid->SetCanAppend(false); // the test ends the lines itself: Enter adds none
        grid->SetCanInsert(false);
        // The new order comes with its first line, blank, being inserted.
        QCOMPARE(form->QryLines->rowCount(), 1);
        QCOMPARE(form->QryLines->state(), kx::DataSetState::Insert);
        form->QryLines->findField("SERIAL")->setAsInteger(1);
        QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("ITEM")));
        typeIntoCell(grid, "a1"); // the list puts the exact code first
        QVERIFY(!grid->typeAhead()->popup() || !grid->typeAhead()->popup()->isVisible());
        QCOMPARE(grid->focusedColumn()->fieldName(), QString("QTY"));
        typeIntoCell(grid, "3");
        typeIntoCell(grid, "1,234.5");
        QCOMPARE(form->QryLines->findField("ITEM")->asString(), QString("A1"));
        QVERIFY(boxes.requests.isEmpty());

        SendKxnMsg(form, ctl, QLatin1String(KxMsg::POST));
        QCOMPARE(GetOrdPropDef(form->QryOrders, "DataState", 1), 1);
        const QString order = form->QryOrders->findField("ERI")->asString();
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI=?", {order}).toInt(), 1);
        QCOMPARE(fx.value("SELECT ITEM FROM ORDERLINE WHERE MASTERI=?", {order}).toString(), QString("A1"));
        QCOMPARE(fx.value("SELECT QTY FROM ORDERLINE WHERE MASTERI=?", {order}).toInt(), 3);
        QCOMPARE(fx.value("SELECT PRICE FROM ORDERLINE WHERE MASTERI=?", {order}).toDouble(), 1234.5);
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
