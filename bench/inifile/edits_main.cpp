// Random histories of edits of GBK and UTF-8 INI files through IniFile, each step checked
// against the model of what every key must read as (the test runs a fixed set of seeds).
//   bench_inifile_edits [first seed] [histories] [steps]
// The first seed defaults to one taken from the clock; it is printed, so a failure repeats.
#include "tests/support/IniEditHistory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const quint32 first = args.size() > 1 ? args.at(1).toUInt() : quint32(QDateTime::currentMSecsSinceEpoch());
    const int histories = args.size() > 2 ? args.at(2).toInt() : 1000;
    const int steps = args.size() > 3 ? args.at(3).toInt() : 60;
    QTemporaryDir dir;
    QElapsedTimer t;
    t.start();
    int failures = 0;
    long switched = 0;
    long refused = 0;
    for (int i = 0; i < histories; ++i) {
        const IniEditHistory::Result r = IniEditHistory::run(dir.filePath(QStringLiteral("h.ini")), first + quint32(i), steps);
        switched += r.gbkSavedAsUtf8;
        refused += r.refusals;
        if (!r.failure.isEmpty()) {
            ++failures;
            std::printf("FAIL %s\n", r.failure.toUtf8().constData());
        }
    }
    std::printf("seeds %u..%u, %d steps each: %d failed; %ld GBK saves kept readable as UTF-8, %ld refusals; %.1f s\n",
                first, first + quint32(histories) - 1, steps, failures, switched, refused, t.elapsed() / 1000.0);
    return failures ? 1 : 0;
}
