// The long run of the orders' life (the test ui/tst_orderslife runs a few hundred steps):
//   bench_orderslife [seed] [steps]
// Opens the sample orders process through the launcher (offscreen unless a platform is
// set), runs `steps` random steps (default 20,000) of users and of another program from
// `seed` (default 1), checking after each step, and prints every mismatch, the steps of
// each kind and the count of mismatches. Exits with 1 when any check failed.

#include "tests/support/process/OrdersLifeCycle.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/ui/launcher/KxLauncher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

namespace {

// The form's own warnings (offscreen windows, editors) would bury the report: they are
// shown only with KX_LIFE_VERBOSE set.
void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtFatalMsg || type == QtCriticalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("KX_LIFE_VERBOSE"))
        qInstallMessageHandler(quietHandler);
    const quint32 seed = argc > 1 ? QByteArray(argv[1]).toUInt() : 1;
    const int steps = argc > 2 ? QByteArray(argv[2]).toInt() : 20000;
    int mismatches = 0;
    {
        KxMsgBoxRecorder boxes(6);
        OrdersProcess fx;
        fx.sys()->RunAsDaemon = false;
        fx.seedOrders(6, 2);
        TOrdersForm *form = fx.openForm();
        if (!form) {
            std::fprintf(stderr, "the orders form did not open\n");
            return 2;
        }
        form->activateWindow();
        QTest::qWaitForWindowActive(form);
        QElapsedTimer t;
        t.start();
        OrdersLifeCycle::Report report;
        {
            OrdersLifeCycle life(fx, form, boxes, seed);
            report = life.run(steps);
        }
        for (const QString &m : std::as_const(report.mismatches))
            std::printf("%s\n", qPrintable(m));
        for (auto it = report.actions.cbegin(); it != report.actions.cend(); ++it)
            std::printf("%-36s %7d\n", qPrintable(it.key()), it.value());
        mismatches = int(report.mismatches.size());
        std::printf("seed %u: %d steps in %.1f s, %d mismatches\n", seed, report.steps, t.elapsed() / 1000.0,
                    mismatches);
        boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };
        fx.launcher()->CloseAll();
    }
    return mismatches == 0 ? 0 : 1;
}
