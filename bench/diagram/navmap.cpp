// The navigation window of the diagram viewer on a diagram that links to many others.
// An installation with a catalogue of that many diagrams and a home diagram with one
// block per link is shown in the viewer ("HOME": read, prepared, its map drawn); then
// the navigation window is opened and painted once offscreen. Prints the median times
// for 100, 400 and 1,000 targets (the goal: 1,000 well under a second).
// Usage: bench_diagramnav [rounds]
#include "framework/core/env/KXSysInfo.h"
#include "framework/ui/diagram/KxDiagramBlocks.h"
#include "framework/ui/diagram/KxPNS.h"
#include "framework/ui/diagram/fmDiagramRel.h"
#include "framework/ui/diagram/fmPNS.h"
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Lays out a temporary installation: bin, system and diagram folders, a system info object
// registered globally, a home diagram MAIN with one linked block per target, and a catalogue
// listing MAIN and D0 to Dn-1.
struct Installation
{
    // Members are destroyed in reverse order, so `sys` is freed before the temporary directory is
    // removed. Before either, the destructor clears the global pointer.
    QTemporaryDir home;
    std::unique_ptr<KxnSystemInfo> sys;
    QString catalogue;

    explicit Installation(int targets)
    {
        const QDir dir(home.path());
        dir.mkpath(QStringLiteral("Binaries/Bin"));
        dir.mkpath(QStringLiteral("System/Diagrams/STD"));
        KxnSystemInfoOptions opt;
        opt.exePath = dir.filePath(QStringLiteral("Binaries/Bin"));
        opt.runAsDaemon = true;
        opt.runUpdater = false;
        sys = std::make_unique<KxnSystemInfo>(opt);
        sys->RunAsDaemon = false;
        sys->SystemVariant = QStringLiteral("STD");
        sys->SetSystemPath(dir.filePath(QStringLiteral("System")));
        sys->SetProfilePath(dir.filePath(QStringLiteral("Profile")));
        SetSysInfo(sys.get());
        sys->LoginUserId = QStringLiteral("tom");

        Diagram main;
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PNS><Params><Home NA=\"MAIN\"/></Params><Items>"
                         "<MAIN FI=\"\" CP=\"总流程\"/>";
        for (int i = 0; i < targets; ++i) {
            auto *b = new KxnDgmProcessBlock;
            b->setInitStyle(true);
            b->setName(QStringLiteral("B%1").arg(i));
            // 40 blocks per row, spaced 130 across and 80 down, so 1,000 targets fill 25 rows.
            b->setRect(QRectF((i % 40) * 130, (i / 40) * 80, 120, 60));
            b->setStrings(QStringLiteral("流程 %1").arg(i));
            // Each block links to diagram Di, and the same iteration adds Di to the catalogue, so
            // the map's node count can be checked against `targets`.
            b->setTarget(QStringLiteral("D%1").arg(i));
            b->setTargetType(QStringLiteral("DG"));
            main.add(b);
            // Both %1 placeholders take i.
            xml += QStringLiteral("<D%1 FI=\"\" CP=\"子流程 %1\"/>").arg(i).toUtf8();
        }
        QString error;
        // The file goes under the STD folder set as SystemVariant, named MAIN as the catalogue's
        // Home entry names it. A failed write aborts the run.
        if (!DiagramFile::saveToFile(main, dir.filePath(QStringLiteral("System/Diagrams/STD/MAIN.pnd")), &error))
            qFatal("cannot write the diagram: %s", qPrintable(error));
        catalogue = dir.filePath(QStringLiteral("pns.xml"));
        QFile f(catalogue);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the catalogue");
        // The closing tags complete the catalogue; the file closes when `f` goes out of scope.
        f.write(xml + "</Items></PNS>\n");
    }
    ~Installation() { SetSysInfo(nullptr); }
};

struct Times
{
    double shown = 0;   // viewer: home diagram read and prepared
    double opened = 0;  // navigation window shown and painted
};

// Every run builds a fresh installation, and timing starts only after setup.
Times openRun(int targets)
{
    Installation inst(targets);
    KxnPNS pns;
    pns.SetPnsFileName(inst.catalogue);
    QElapsedTimer t;
    t.start();
    pns.ShowPnsViewer(QStringLiteral("HOME"));
    auto *viewer = static_cast<TFormPNS *>(pns.PnsViewer());
    // Spins the event loop until the viewer shows MAIN; if it never does, the loop never ends.
    while (viewer->ShownName() != QLatin1String("MAIN"))
        QApplication::processEvents();
    Times out;
    out.shown = t.nsecsElapsed() / 1e6;
    t.restart();
    viewer->ToggleNavigationWindow();
    QApplication::processEvents();
    // grab() forces a paint into a pixmap even offscreen; the pixmap is thrown away.
    viewer->NavigationWindow()->grab();
    out.opened = t.nsecsElapsed() / 1e6;
    // The check runs after timing and aborts when the map's node count differs from `targets`.
    if (viewer->NavigationWindow()->TargetNodes().size() != targets)
        qFatal("the map shows %d targets", int(viewer->NavigationWindow()->TargetNodes().size()));
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // The "together" figure is the sum of the two medians, not the median of per-run sums.
    for (const int targets : {100, 400, 1000}) {
        std::vector<double> shown, opened;
        for (int r = 0; r < rounds; ++r) {
            const Times t = openRun(targets);
            shown.push_back(t.shown);
            opened.push_back(t.opened);
        }
        std::printf("%d targets, median of %d: diagram shown and prepared %.1f ms, navigation window opened and "
                    "painted %.1f ms, together %.1f ms\n",
                    targets, rounds, median(shown), median(opened), median(shown) + median(opened));
    }
    return 0;
}
