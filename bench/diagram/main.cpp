// Loads a diagram of 2,000 styled blocks and 2,000 lines from its file and draws it
// once offscreen, beside a bare QGraphicsScene with as many rectangle and line items
// drawn the same way. Prints both times and their ratio (the goal: at most 3x).
// Then a hostile file: 100,000 blocks stacked in one place, loaded into a scene and
// drawn once (or refused), with the time and the growth of the process's memory
// (the goal: within 2 s and 500 MB).
// Usage: bench_diagram [rounds]
#include "framework/ui/diagram/KxDiagramBlocks.h"
#include "framework/ui/diagram/KxDiagramLines.h"
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramFile.h"
#include "platform/diagram/DiagramRegistry.h"
#include "platform/diagram/DiagramScene.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QImage>
#include <QPainter>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// 50 columns by 40 rows give 2,000 cells of 100 by 60. A 60 by 30 block sits at each cell's
// top-left, leaving gaps of 40 across and 30 down. The area is 5000 by 2400.
constexpr int Columns = 50;
constexpr int Rows = 40;   // 2,000 blocks
constexpr double StepX = 100, StepY = 60, W = 60, H = 30;
const QRectF Area(0, 0, Columns * StepX, Rows * StepY);
// This is exactly half the area on each axis, so rendering scales the scene by 0.5 with the same
// aspect ratio.
const QSize ImageSize(2500, 1200);   // drawn at half size

// Cells are numbered row by row: i = 123 lies in column 23, row 2, at (2300, 120).
QRectF cell(int i) { return QRectF((i % Columns) * StepX, (i / Columns) * StepY, W, H); }

QByteArray makeFile()
{
    Diagram d;
    for (int i = 0; i < Columns * Rows; ++i) {
        // The kind cycles with i mod 3, giving 667 process, 667 decision and 666 document blocks.
        KxnDgmBlockBase *b = (i % 3 == 0) ? static_cast<KxnDgmBlockBase *>(new KxnDgmProcessBlock)
                             : (i % 3 == 1) ? static_cast<KxnDgmBlockBase *>(new KxnDgmDecisionBlock)
                                            : static_cast<KxnDgmBlockBase *>(new KxnDgmDocumentBlock);
        b->setInitStyle(true);
        // Lines find their blocks by these names, B0 to B1999, so the names must match the ones
        // the line loop builds.
        b->setName(QStringLiteral("B%1").arg(i));
        b->setRect(cell(i));
        b->setStrings(QStringLiteral("步骤 %1").arg(i));
        d.add(b);
    }
    for (int i = 0; i < Columns * Rows; ++i) {
        auto *l = new KxnDgmLine;
        l->setInitStyle(true);
        l->setSourceBlock(QStringLiteral("B%1").arg(i));
        // To the right neighbour, or down at the end of a row.
        const int to = (i % Columns == Columns - 1) ? (i + Columns) % (Columns * Rows) : i + 1;
        // In the last column the target is the block below, e.g. 49 to 99. The bottom-right block
        // 1999 wraps to 49, so there are 2,000 lines and every target exists.
        l->setTargetBlock(QStringLiteral("B%1").arg(to));
        d.add(l);
    }
    // Every run loads from these same bytes, so building and saving stay out of the timings.
    return DiagramFile::save(d);
}

void draw(QGraphicsScene &scene)
{
    QImage img(ImageSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    // Maps the whole area onto the whole image. The painter ends when `p` goes out of scope,
    // before the image is destroyed.
    scene.render(&p, QRectF(QPointF(0, 0), ImageSize), Area);
}

// One timer gives three phases: load, scene build (built minus loaded) and draw (total minus
// built); the total is returned. A failed load is only reported, and the scene is still built from
// whatever `d` holds.
double diagramRun(const QByteArray &file, const DiagramRegistry &registry, bool caching, bool noIndex = false)
{
    QElapsedTimer t;
    t.start();
    Diagram d;
    QString error;
    if (!DiagramFile::load(d, file, registry, &error))
        std::fprintf(stderr, "load failed: %s\n", qPrintable(error));
    const double loaded = t.nsecsElapsed() / 1e6;
    DiagramScene scene(&d);
    scene.setBlockCaching(caching);
    if (noIndex)
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    scene.setSceneRect(Area);
    const double built = t.nsecsElapsed() / 1e6;
    draw(scene);
    const double total = t.nsecsElapsed() / 1e6;
    std::printf("  diagram%s%s: load %.1f ms, scene %.1f ms, draw %.1f ms\n", caching ? " (block caching)" : "",
                noIndex ? " (no index)" : "", loaded, built - loaded, total - built);
    return total;
}

// The same cells and neighbour rule with plain items: yellow rectangles and 2-wide red lines
// between cell centres, 2,000 of each, matching the diagram's counts.
double bareRun()
{
    QElapsedTimer t;
    t.start();
    QGraphicsScene scene;
    scene.setSceneRect(Area);
    for (int i = 0; i < Columns * Rows; ++i)
        scene.addRect(cell(i), QPen(Qt::black), QBrush(Qt::yellow));
    for (int i = 0; i < Columns * Rows; ++i) {
        const int to = (i % Columns == Columns - 1) ? (i + Columns) % (Columns * Rows) : i + 1;
        scene.addLine(QLineF(cell(i).center(), cell(to).center()), QPen(Qt::red, 2));
    }
    draw(scene);
    return t.nsecsElapsed() / 1e6;
}

// Takes a copy and returns the upper middle value. main guarantees at least one round, so the
// vector is never empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The process's resident memory in MB (Linux), or -1.
double residentMB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    // The second statm field counts resident pages; multiplying by 4096 assumes 4 KiB pages, so
    // 25,600 pages give 100 MB. Where the file is missing or too short, -1 comes back.
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096 / (1024.0 * 1024.0) : -1;
}

// The file is built and its diagram destroyed inside the first scope, before the baseline is
// taken. Memory is then sampled only after load and after draw, and `peak` keeps the larger
// sample.
void stackedRun(const DiagramRegistry &registry, int count)
{
    QByteArray file;
    {
        Diagram d;
        QList<DiagramControl *> blocks;
        for (int i = 0; i < count; ++i) {
            auto *b = new KxnDgmProcessBlock;
            b->setInitStyle(true);
            b->setName(QStringLiteral("B%1").arg(i));
            // Every block gets the same rectangle, so all of them lie on top of one another.
            b->setRect(QRectF(100, 100, W, H));
            blocks << b;
        }
        d.addAll(blocks);
        file = DiagramFile::save(d);
    }
    const double before = residentMB();
    QElapsedTimer t;
    t.start();
    double peak = before;
    QString error;
    bool loaded = false;
    {
        Diagram d;
        // A refused file skips the scene, so the time then covers the load alone, and the error is
        // printed after a colon.
        loaded = DiagramFile::load(d, file, registry, &error);
        peak = std::max(peak, residentMB());
        if (loaded) {
            DiagramScene scene(&d);
            scene.setBlockCaching(true);
            draw(scene);
            peak = std::max(peak, residentMB());
        }
    }
    std::printf("%d stacked blocks (%lld bytes): %s in %.1f ms, memory grown by at most %.0f MB%s%s\n", count,
                static_cast<long long>(file.size()), loaded ? "loaded and drawn" : "refused", t.nsecsElapsed() / 1e6,
                peak - before, loaded ? "" : ": ", qPrintable(error));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // atoi gives 0 for a non-number, which is raised to 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    DiagramRegistry registry;
    RegisterKxDiagramBlocks(registry);
    RegisterKxDiagramLines(registry);
    QElapsedTimer t;
    t.start();
    const QByteArray file = makeFile();
    std::printf("diagram file: %d blocks, %d lines, %lld bytes (built and saved in %.1f ms)\n", Columns * Rows,
                Columns * Rows, static_cast<long long>(file.size()), t.nsecsElapsed() / 1e6);
    std::vector<double> ours, cached, unindexed, bare;
    for (int r = 0; r < rounds; ++r) {
        // The four runs are interleaved within each round rather than grouped by variant.
        ours.push_back(diagramRun(file, registry, false));
        cached.push_back(diagramRun(file, registry, true));
        unindexed.push_back(diagramRun(file, registry, false, true));
        bare.push_back(bareRun());
    }
    // The ratio compares the plain diagram run, without caching and with the index, against the
    // bare scene.
    const double a = median(ours), c = median(cached), n = median(unindexed), b = median(bare);
    std::printf("load + draw, median of %d: diagram kernel %.1f ms (with block caching %.1f ms, without index %.1f ms), "
                "bare QGraphicsScene %.1f ms, ratio %.2fx\n",
                rounds, a, c, n, b, a / b);
    stackedRun(registry, 100000);
    // The second run uses the loader's own object limit as the count.
    stackedRun(registry, DiagramFile::MaxObjects);
    return 0;
}
