// The long walk through the doors of the orders form (the test ui/tst_doorrights walks a
// few fixed seeds):
//   bench_doorrights [seed] [steps] [walks] [mdi] [letters] [lists]
// From `seed` (default 1), `walks` walks (default 20) of `steps` steps each (default 200),
// each for a user denied random operation letters, with seeds seed, seed+1, ...; `mdi` 1
// opens the forms in an MDI host (default: every other walk); `letters` are the letters
// denied in every walk (default "?": random letters per walk); `lists` 1 turns the editor
// lists on, changed by another program (default: every third walk). Prints every mismatch with
// the model, the steps of each kind and the time, and exits with 1 when any check failed.

#include "support_doorwalk.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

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
    if (qEnvironmentVariableIsEmpty("KX_DOORS_VERBOSE"))
        qInstallMessageHandler(quietHandler);
    const quint32 seed = argc > 1 ? QByteArray(argv[1]).toUInt() : 1;
    const int steps = argc > 2 ? QByteArray(argv[2]).toInt() : 200;
    const int walks = argc > 3 ? qMax(1, QByteArray(argv[3]).toInt()) : 20;
    const int mdi = argc > 4 ? QByteArray(argv[4]).toInt() : -1;
    const QString deny = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QStringLiteral("?");
    const int lists = argc > 6 ? QByteArray(argv[6]).toInt() : -1;
    int mismatches = 0;
    QMap<QString, int> kinds;
    QElapsedTimer t;
    t.start();
    for (int w = 0; w < walks; ++w) {
        const quint32 s = seed + quint32(w);
        const DoorWalk::Result r = DoorWalk::run(s, steps, mdi < 0 ? (w % 2 == 1) : mdi != 0, deny,
                                                 lists < 0 ? (w % 3 == 2) : lists != 0);
        for (auto it = r.kinds.cbegin(); it != r.kinds.cend(); ++it)
            kinds[it.key()] += it.value();
        std::printf("%s: %d steps, %d mismatches\n", qPrintable(r.denied), r.steps, int(r.mismatches.size()));
        for (const QString &line : r.mismatches)
            std::printf("  %s\n", qPrintable(line));
        mismatches += int(r.mismatches.size());
    }
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        std::printf("%-14s %d\n", qPrintable(it.key()), it.value());
    std::printf("%d walks in %.1f s, %d mismatches\n", walks, t.elapsed() / 1000.0, mismatches);
    return mismatches == 0 ? 0 : 1;
}
