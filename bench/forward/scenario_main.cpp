// The generated runs of the forwarding test (tests/app/ForwarderScenario.h) for any seeds:
//   ./build/bench/forward/bench_forward_scenario [first seed=1] [seeds=100] [weather|odderis|both] [ticks=80]
// Prints every mismatch with its seed and the shape of its run, and the count of runs with
// one; exits with 1 when there is any.
#include "tests/app/ForwarderScenario.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const quint32 first = argc > 1 ? QByteArray(argv[1]).toUInt() : 1;
    const int seeds = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 100;
    const QByteArray which = argc > 3 ? QByteArray(argv[3]) : QByteArray("both");
    const int ticks = argc > 4 ? qMax(1, QByteArray(argv[4]).toInt()) : 80;
    int failed = 0;
    int posts = 0;
    for (quint32 seed = first; seed < first + quint32(seeds); ++seed) {
        QList<QPair<const char *, ForwarderScenario::Result>> results;
        if (which == "weather" || which == "both")
            results.append({"weather", ForwarderScenario::weather(seed, ticks)});
        if (which == "odderis" || which == "both")
            results.append({"odd identifiers", ForwarderScenario::oddEris(seed)});
        for (const auto &[name, r] : std::as_const(results)) {
            posts += r.posts;
            if (r.mismatches.isEmpty())
                continue;
            ++failed;
            std::printf("seed %u, %s (%s):\n", seed, name, qPrintable(r.shape));
            for (const QString &m : r.mismatches)
                std::printf("  %s\n", m.toUtf8().constData());
        }
    }
    std::printf("%d seeds from %u: %d runs with mismatches, %d posts in all\n", seeds, first, failed, posts);
    return failed == 0 ? 0 : 1;
}
