// The generated round trip of the CSV writer and reader (tests/data/support_csvroundtrip.h)
// from any seed:
//   bench_csv [seed] [files]
// Writes `files` files (default 2,000) of random records from `seed` (default: a new one
// each run, printed), reads each back, prints every mismatch, the counts and the time, and
// exits with 1 when anything differed.
#include "tests/data/support_csvroundtrip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const quint32 seed = argc > 1 ? QByteArray(argv[1]).toUInt() : QRandomGenerator::system()->generate();
    const int files = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 2000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    QElapsedTimer t;
    t.start();
    const csvrt::Outcome outcome = csvrt::run(seed, files, dir.path());
    const double ms = t.nsecsElapsed() / 1e6;
    for (const QString &m : outcome.mismatches)
        std::printf("%s\n", qPrintable(m));
    std::printf("CSV round trip, seed %u: %d files, %d records read back, %d refused, %lld mismatches, %.1f ms\n", seed,
                outcome.files, outcome.records, outcome.refused, static_cast<long long>(outcome.mismatches.size()), ms);
    return outcome.mismatches.isEmpty() ? 0 : 1;
}
