// The generated tests of text routines from any seed:
//   bench_text [seed] [count]
// Texts cut into whole characters (tests/platform/support_wholecharacters.h): `count`
// random cuts (default 1,000,000); SQL lists split into their items
// (tests/platform/support_sqllists.h): `count` / 10 random lists. The seed is new each run
// unless given (printed either way). Prints every mismatch, the counts and times, and
// exits with 1 when anything differed from its model.
#include "tests/platform/support_sqllists.h"
#include "tests/platform/support_wholecharacters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const quint32 seed = argc > 1 ? QByteArray(argv[1]).toUInt() : QRandomGenerator::system()->generate();
    const int cuts = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 1000000;
    QElapsedTimer t;
    t.start();
    const wholechars::Outcome outcome = wholechars::run(seed, cuts);
    const double ms = t.nsecsElapsed() / 1e6;
    for (const QString &m : outcome.mismatches)
        std::printf("%s\n", qPrintable(m));
    std::printf("whole characters, seed %u: %d cuts, %lld mismatches, %.1f ms (%.2f us a cut)\n", seed, outcome.cuts,
                static_cast<long long>(outcome.mismatches.size()), ms, ms * 1000.0 / outcome.cuts);
    t.restart();
    const sqllists::Outcome lists = sqllists::run(seed, qMax(1, cuts / 10));
    const double listMs = t.nsecsElapsed() / 1e6;
    for (const QString &m : lists.mismatches)
        std::printf("%s\n", qPrintable(m));
    std::printf("SQL lists, seed %u: %d lists, %lld mismatches, %.1f ms\n", seed, lists.lists,
                static_cast<long long>(lists.mismatches.size()), listMs);
    return outcome.mismatches.isEmpty() && lists.mismatches.isEmpty() ? 0 : 1;
}
