// The life of orders as a whole: a few hundred random steps of users on the orders form
// (opened through the launcher, inside the host's MDI area) and of another program on the
// same catalogue, from fixed seeds, each step checked (OrdersLifeCycle). The long run of
// the same steps is bench/orderslife.
#include "tests/support/process/OrdersLifeCycle.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/ui/launcher/KxLauncher.h"

#include <QMdiArea>
#include <QtTest>

class TestOrdersLife : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomStepsKeepTheFormAndTheDatabaseTrue_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("inMdiArea");
        QTest::newRow("seed 1, top-level") << quint32(1) << false;
        QTest::newRow("seed 2, in the host's MDI area") << quint32(2) << true;
    }

    void randomStepsKeepTheFormAndTheDatabaseTrue()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, inMdiArea);
        KxMsgBoxRecorder boxes(6);
        OrdersProcess fx;
        fx.sys()->RunAsDaemon = false; // boxes reach the recorder
        fx.seedOrders(6, 2);
        QMdiArea area;
        if (inMdiArea) {
            area.resize(900, 700);
            area.show();
            QVERIFY(QTest::qWaitForWindowActive(&area));
            fx.launcher()->SetMdiArea(&area);
        }
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        OrdersLifeCycle::Report report;
        {
            OrdersLifeCycle life(fx, form, boxes, seed);
            report = life.run(150);
        }
        for (const QString &m : std::as_const(report.mismatches))
            qWarning("%s", qPrintable(m));
        QCOMPARE(report.mismatches, QStringList());
        QCOMPARE(report.steps, 150);
        // The steps that matter most ran.
        for (const char *action : {"save", "edit", "new", "delete", "add a line", "change a line", "cancel"})
            QVERIFY2(report.actions.value(QLatin1String(action)) > 0, action);
        boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };
        fx.launcher()->CloseAll();
    }
};

QTEST_MAIN(TestOrdersLife)
#include "tst_orderslife.moc"
