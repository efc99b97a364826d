// The life of orders as a whole: a few hundred random steps of users on the orders form
// (opened through the launcher, top-level or inside the host's MDI area, one form or two
// forms of the program side by side) and of another program on the same catalogue, with
// and without triggers of the catalogue that change other orders as one is saved, from
// fixed seeds, each step checked (OrdersLifeCycle). The long run of the same steps is
// bench/orderslife.
#include "tests/support/process/OrdersLifeCycle.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/ui/launcher/KxLauncher.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

class TestOrdersLife : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomStepsKeepTheFormAndTheDatabaseTrue_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("inMdiArea");
        QTest::addColumn<int>("forms");
        QTest::addColumn<bool>("triggers");
        QTest::newRow("seed 1, top-level") << quint32(1) << false << 1 << false;
        QTest::newRow("seed 2, in the host's MDI area") << quint32(2) << true << 1 << false;
        QTest::newRow("seed 3, catalogue triggers") << quint32(3) << false << 1 << true;
        QTest::newRow("seed 4, two forms in the host's MDI area, catalogue triggers") << quint32(4) << true << 2 << true;
    }

    void randomStepsKeepTheFormAndTheDatabaseTrue()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, inMdiArea);
        QFETCH(int, forms);
        QFETCH(bool, triggers);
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
        QList<TOrdersForm *> opened;
        for (int i = 0; i < forms; ++i) {
            const QString process = i == 0 ? QString() : QStringLiteral("ORDERS%1").arg(i + 1);
            if (i > 0)
                fx.addProcess(process, QLatin1String(TOrdersForm::ClassName), QStringLiteral("订单%1").arg(i + 1));
            TOrdersForm *form = fx.openForm(process);
            QVERIFY(form);
            QVERIFY(!opened.contains(form));
            opened << form;
        }
        TOrdersForm *form = opened.first();
        if (inMdiArea)
            area.setActiveSubWindow(qobject_cast<QMdiSubWindow *>(form->parentWidget()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        OrdersLifeCycle::Report report;
        {
            OrdersLifeCycle::Options options;
            options.catalogueTriggers = triggers;
            OrdersLifeCycle life(fx, opened, boxes, seed, options);
            report = life.run(150);
        }
        for (const QString &m : std::as_const(report.mismatches))
            qWarning("%s", qPrintable(m));
        QCOMPARE(report.mismatches, QStringList());
        QCOMPARE(report.steps, 150);
        // The steps that matter most ran.
        for (const char *action : {"save", "edit", "new", "delete", "add a line", "change a line", "cancel"})
            QVERIFY2(report.actions.value(QLatin1String(action)) > 0, action);
        if (forms > 1)
            QVERIFY(report.actions.value(QStringLiteral("go to another form")) > 0);
        if (triggers)
            for (const char *change : {"rename", "delete", "add"})
                QVERIFY2(report.triggered.value(QLatin1String(change)) > 0, change);
        boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };
        fx.launcher()->CloseAll();
    }
};

QTEST_MAIN(TestOrdersLife)
#include "tst_orderslife.moc"
