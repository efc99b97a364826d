// Orders typed by keys (OrdersTyping): random steps of a user on the orders form opened
// through the launcher (top-level, inside the host's MDI area, with the lines' grid in a
// fixed-band layout), from fixed seeds, against a model of what the user typed: the grid
// shows the rows the user made, and every save stores exactly the lines typed or is
// refused with nothing written. The long run with any seed is bench/orderslines.
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/OrdersTyping.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/ui/launcher/KxLauncher.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QtTest>

class TestOrdersTyping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedOrdersAreStoredAsTyped_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("inMdiArea");
        QTest::addColumn<bool>("frozenBand");
        QTest::newRow("seed 1, top-level") << quint32(1) << false << false;
        QTest::newRow("seed 2, in the host's MDI area") << quint32(2) << true << false;
        QTest::newRow("seed 3, a fixed band") << quint32(3) << false << true;
        QTest::newRow("seed 4, a fixed band in the host's MDI area") << quint32(4) << true << true;
    }

    void typedOrdersAreStoredAsTyped()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, inMdiArea);
        QFETCH(bool, frozenBand);
        KxMsgBoxRecorder boxes(6);
        OrdersProcess fx;
        fx.sys()->RunAsDaemon = false; // boxes reach the recorder
        fx.seedOrders(4, 2);
        QMdiArea area;
        if (inMdiArea) {
            area.resize(900, 700);
            area.show();
            QVERIFY(QTest::qWaitForWindowActive(&area));
            fx.launcher()->SetMdiArea(&area);
        }
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        if (inMdiArea)
            area.setActiveSubWindow(qobject_cast<QMdiSubWindow *>(form->parentWidget()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        OrdersTyping::Report report;
        {
            OrdersTyping::Options options;
            options.frozenBand = frozenBand;
            OrdersTyping typing(fx, form, boxes, seed, options);
            report = typing.run(200);
        }
        for (const QString &m : std::as_const(report.mismatches))
            qWarning("%s", qPrintable(m));
        QCOMPARE(report.mismatches, QStringList());
        QCOMPARE(report.steps, 200);
        QVERIFY(report.saves > 0);
        for (const char *action : {"new", "edit", "clone", "save", "type a cell, Enter", "Insert", "Esc on a row",
                                   "Enter past the last cell"})
            QVERIFY2(report.actions.value(QLatin1String(action)) > 0, action);
        boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };
        fx.launcher()->CloseAll();
    }
};

QTEST_MAIN(TestOrdersTyping)
#include "tst_orderstyping.moc"
