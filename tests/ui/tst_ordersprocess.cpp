// The sample orders process opened as a user opens it: through the launcher, from its
// definition in the repository, as a framework form bound to its process.

#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Field.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QtTest>

class TestOrdersProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensAsFrameworkFormShowingTheFirstOrder()
    {
        OrdersProcess fx;
        fx.seedOrders(3, 2);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        QVERIFY(qobject_cast<TKxnForm *>(form));
        QVERIFY(form->Activated());
        QCOMPARE(form->Process()->Name(), QString("ORDERS"));
        QCOMPARE(form->PrcName(), QString("ORDERS"));
        QCOMPARE(form->windowTitle(), QString("订单"));
        // The controller opened the data when the form woke up: the first order and its lines.
        QVERIFY(form->QryOrders->active());
        QCOMPARE(form->EdtCode->text(), QString("O001"));
        QCOMPARE(form->QryLines->recordCount(), 2);
        QCOMPARE(form->GridLines->dataSetModel()->rowCount(), 2);
        // The process description relabels the customer's caption.
        QCOMPARE(form->LblCust->text(), QString("订货客户"));
        // The record navigator's controller shows the first order.
        QCOMPARE(form->GetCurrentERI(), OrdersProcess::orderERI(1));
    }

    void orderEnteredThroughTheControllerIsSaved()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        KxnDBController *ctl = form->DBCtlOrders;
        SendKxnMsg(form, ctl, QLatin1String(KxMsg::APPEND));
        QCOMPARE(GetOrdPropDef(form->QryOrders, "DataState", 1), 3);
        form->QryOrders->findField("CODE")->setAsString("N100");
        form->QryOrders->findField("CUST")->setAsString("C9");
        form->QryOrders->findField("NOTE")->setAsString("加急");
        form->QryOrders->findField("ORDDATE")->setAsDateTime(QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
        QCOMPARE(form->EdtCode->text(), QString("N100"));   // the form follows the record
        // The line the new order was given, filled in: an order holds its lines.
        QCOMPARE(form->QryLines->rowCount(), 1);
        form->QryLines->findField("ITEM")->setAsString("A1");
        form->QryLines->findField("QTY")->setAsInteger(4);
        SendKxnMsg(form, ctl, QLatin1String(KxMsg::POST));
        QCOMPARE(GetOrdPropDef(form->QryOrders, "DataState", 1), 1);

        const QString eri = form->QryOrders->findField("ERI")->asString();
        QVERIFY(eri.startsWith("02T"));
        QCOMPARE(fx.value("SELECT CODE FROM ORDERS WHERE ERI=?", {eri}).toString(), QString("N100"));
        QCOMPARE(fx.value("SELECT NOTE FROM ORDERS WHERE ERI=?", {eri}).toString(), QString("加急"));
        QCOMPARE(fx.value("SELECT EDITORCODE FROM ORDERS WHERE ERI=?", {eri}).toString(), QString("tom"));
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS").toInt(), 2);
        QCOMPARE(fx.value("SELECT ITEM || '×' || QTY FROM ORDERLINE WHERE MASTERI=?", {eri}).toString(), QString("A1×4"));
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI=?", {eri}).toInt(), 1);
    }

    void opensAsASubWindowOfTheHostsMdiArea()
    {
        OrdersProcess fx;
        fx.seedOrders(2, 1);
        QMdiArea area;
        area.resize(800, 600);
        area.show();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        fx.launcher()->SetMdiArea(&area);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);   // woken up when its sub-window became the active one
        QCOMPARE(area.activeSubWindow()->widget(), form);
        QCOMPARE(form->EdtCode->text(), QString("O001"));
        QCOMPARE(fx.launcher()->CurrentProcess(), form->Process());
        fx.launcher()->CloseAll();
    }

    void runningTheOpenProcessAgainKeepsOneForm()
    {
        OrdersProcess fx;
        TOrdersForm *first = fx.openForm();
        QVERIFY(first);
        QCOMPARE(fx.openForm(), first);
        QCOMPARE(fx.launcher()->ProcessCount(), 1);
        // Closing the form ends the process.
        QVERIFY(first->close());
        QTRY_COMPARE(fx.launcher()->ProcessCount(), 0);
    }
};

QTEST_MAIN(TestOrdersProcess)
#include "tst_ordersprocess.moc"
