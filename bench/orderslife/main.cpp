// The long run of the orders' life (the test ui/tst_orderslife runs a few hundred steps):
//   bench_orderslife [seed] [steps] [forms] [triggers]
// Opens the sample orders process through the launcher (offscreen unless a platform is
// set), runs `steps` random steps (default 20,000) of users and of another program from
// `seed` (default 1), checking after each step, and prints every mismatch, the steps of
// each kind and the count of mismatches. Exits with 1 when any check failed. With `forms`
// above 1 (default 1) that many forms of the program are opened side by side in an MDI
// host and the user goes from one to another; `triggers` 1 (default 0) adds triggers of
// the catalogue that change other orders as one is saved.

#include "tests/support/process/OrdersLifeCycle.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/ui/launcher/KxLauncher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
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
    const int forms = argc > 3 ? qMax(1, QByteArray(argv[3]).toInt()) : 1;
    const bool triggers = argc > 4 && QByteArray(argv[4]).toInt() != 0;
    int mismatches = 0;
    {
        KxMsgBoxRecorder boxes(6);
        OrdersProcess fx;
        fx.sys()->RunAsDaemon = false;
        fx.seedOrders(6, 2);
        QMdiArea area;
        if (forms > 1) {
            area.resize(900, 700);
            area.show();
            (void)QTest::qWaitForWindowActive(&area);
            fx.launcher()->SetMdiArea(&area);
        }
        QList<TOrdersForm *> opened;
        for (int i = 0; i < forms; ++i) {
            const QString process = i == 0 ? QString() : QStringLiteral("ORDERS%1").arg(i + 1);
            if (i > 0)
                fx.addProcess(process, QLatin1String(TOrdersForm::ClassName), QStringLiteral("订单%1").arg(i + 1));
            TOrdersForm *form = fx.openForm(process);
            if (!form || opened.contains(form)) {
                std::fprintf(stderr, "the orders form %d did not open\n", i + 1);
                return 2;
            }
            opened << form;
        }
        TOrdersForm *form = opened.first();
        if (forms > 1)
            area.setActiveSubWindow(qobject_cast<QMdiSubWindow *>(form->parentWidget()));
        form->activateWindow();
        QTest::qWaitForWindowActive(form);
        QElapsedTimer t;
        t.start();
        OrdersLifeCycle::Report report;
        {
            OrdersLifeCycle::Options options;
            options.catalogueTriggers = triggers;
            OrdersLifeCycle life(fx, opened, boxes, seed, options);
            report = life.run(steps);
        }
        for (const QString &m : std::as_const(report.mismatches))
            std::printf("%s\n", qPrintable(m));
        for (auto it = report.actions.cbegin(); it != report.actions.cend(); ++it)
            std::printf("%-36s %7d\n", qPrintable(it.key()), it.value());
        for (auto it = report.triggered.cbegin(); it != report.triggered.cend(); ++it)
            std::printf("trigger: %-27s %7d\n", qPrintable(it.key()), it.value());
        mismatches = int(report.mismatches.size());
        std::printf("seed %u, %d form(s)%s: %d steps in %.1f s, %d mismatches\n", seed, forms,
                    triggers ? ", catalogue triggers" : "", report.steps, t.elapsed() / 1000.0, mismatches);
        boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };
        fx.launcher()->CloseAll();
    }
    return mismatches == 0 ? 0 : 1;
}
