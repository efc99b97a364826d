// Rounds of the program's end meeting a loop of the orders form (the test
// ui/tst_ordersclosewaitsforloops plays a few from fixed seeds):
//   bench_closewaits [seed] [rounds]
// Opens the sample orders process (offscreen unless a platform is set) and plays `rounds`
// rounds (default 200) drawn from `seed` (default 1): each opens the form through the
// launcher, types, opens a loop of the form, lets CloseMainForm arrive and answers the
// question (OrdersCloseRound). Prints every round that broke a rule, with what broke, and
// the count of rounds of each loop; exits with 1 when any round broke one.

#include "tests/support/process/OrdersCloseRound.h"
#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"

#include "framework/core/boxes/KxnApplication.h"

#include <QElapsedTimer>
#include <QMap>

#include <cstdio>
#include <random>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KxnApplication app(argc, argv);
    const quint32 seed = argc > 1 ? QByteArray(argv[1]).toUInt() : 1;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 200;
    int broken = 0;
    QMap<QString, int> loops;
    QElapsedTimer t;
    t.start();
    {
        OrdersProcess fx(OrdersProcess::StartUp::Framework);   // the program's own start-up
        fx.seedOrders(3, 2);
    OrdersPanels::seed(fx);   // the customers' lookup definition
        std::mt19937 generator(seed);
        for (int i = 1; i <= rounds; ++i) {
            const OrdersCloseRound round = OrdersCloseRound::random(generator, i);
            ++loops[round.describe().section(u',', 2, 2).trimmed()];
            const QStringList mismatches = round.run(fx);
            if (!mismatches.isEmpty()) {
                ++broken;
                std::printf("round %d (%s):\n  %s\n", i, qPrintable(round.describe()),
                            qPrintable(mismatches.join(QStringLiteral("\n  "))));
            }
        }
    }
    for (auto it = loops.cbegin(); it != loops.cend(); ++it)
        std::printf("%-40s %d\n", qPrintable(it.key()), it.value());
    std::printf("seed %u: %d rounds in %.1f s, %d broke a rule\n", seed, rounds, t.elapsed() / 1000.0, broken);
    return broken == 0 ? 0 : 1;
}
