// Random histories of the catalogue lock from any seed (see tests/support/CatalogueLockHistory.h).
//   bench_cataloguelock [first seed] [histories] [steps]
// The first seed defaults to one taken from the clock; it is printed, so a failure repeats.
#include "tests/support/CatalogueLockHistory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const quint32 first = args.size() > 1 ? args.at(1).toUInt() : quint32(QDateTime::currentMSecsSinceEpoch());
    const int histories = args.size() > 2 ? args.at(2).toInt() : 200;
    const int steps = args.size() > 3 ? args.at(3).toInt() : 200;
    QElapsedTimer t;
    t.start();
    int failures = 0;
    long replaced = 0, planted = 0, rounds = 0;
    for (int i = 0; i < histories; ++i) {
        const CatalogueLockHistory::Result r = CatalogueLockHistory::run(first + quint32(i), steps);
        replaced += r.replaced;
        planted += r.planted;
        rounds += r.rounds;
        if (!r.failure.isEmpty()) {
            ++failures;
            std::printf("FAIL %s\n", r.failure.toUtf8().constData());
        }
    }
    std::printf("seeds %u..%u, %d steps each: %d failed; %ld catalogues made anew, %ld things planted, %ld rounds; "
                "%.1f s\n",
                first, first + quint32(histories) - 1, steps, failures, replaced, planted, rounds, t.elapsed() / 1000.0);
    return failures ? 1 : 0;
}
