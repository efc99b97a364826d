// 1. The relation view of a document with 200 related documents in "MUTI" mode (10
//    targets with 9 targets each, 10 sources with 9 sources each), drawn on the shown
//    relation panel (until the drawing is complete: the queued connector work done),
//    against the same relation queries run bare (prepared QSqlQuery on the same SQLite
//    file) and the nodes laid out by the layout function, without widgets (goal: 3x).
//    Then a document with 800 targets (goal: under 200 ms), the same with 5,000 targets
//    (goal: drawn, painted and closed about linearly: at most about 6.25x the times of 800
//    for 6.25x the documents) and a chain of 3,000 documents, each drawn on the shown panel.
// 2. Opening a diagram of 2,000 blocks and 2,000 lines in the diagram viewer (read,
//    prepared, drawn once, in place of the one shown before) against the kernel's own
//    load, scene and draw of the same file (antialiased as the viewer draws), freed after.
// Prints the median of each and the ratios (the goals: at most 3x and 1.3x). Times are the
// main thread's processor time, so that other work on a shared machine does not count.
// Usage: bench_relations [rounds [targets [chain [large]]]]   (large: the second fan, 5,000)
#include "framework/ui/diagram/KxDiagramBlocks.h"
#include "framework/ui/diagram/KxDiagramLines.h"
#include "framework/ui/diagram/KxPNS.h"
#include "framework/ui/diagram/fmPNS.h"
#include "framework/ui/relations/KxRelPanel.h"
#include "framework/ui/relations/KxnVchrRelLayout.h"
#include "framework/ui/relations/KxnVchrRelNode.h"
#include "framework/data/controller/KxnVchrRelRecorder.h"
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramFile.h"
#include "platform/diagram/DiagramScene.h"
#include "tests/ui/support_pns.h"
#include "tests/ui/support_relations.h"

#include <QApplication>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// The main thread's processor time: on a machine shared with other work the wall clock
// counts the waits for a processor too (all work measured here runs on this thread).
class CpuTimer
{
public:
    void start() { m_start = now(); }
    void restart() { start(); }
    qint64 nsecsElapsed() const { return now() - m_start; }

private:
    static qint64 now()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    qint64 m_start = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// --- 1. relation view ------------------------------------------------------------------------

constexpr int Fan = 10;   // first-level sources and targets
constexpr int Deep = 9;   // further documents under each

void seedRelations(RelationFixture &fx)
{
    int n = 0;
    fx.addDocument(relfx::SALES, ++n, QStringLiteral("ROOT"));
    const QString root = relfx::eri(relfx::SALES, 1);
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < Fan; ++i) {
            ++n;
            fx.addDocument(relfx::SALES, n, QStringLiteral("S%1").arg(n));
            const QString first = relfx::eri(relfx::SALES, n);
            side == 0 ? fx.relate(first, root) : fx.relate(root, first);
            for (int j = 0; j < Deep; ++j) {
                ++n;
                fx.addDocument(relfx::SALES, n, QStringLiteral("S%1").arg(n));
                const QString further = relfx::eri(relfx::SALES, n);
                side == 0 ? fx.relate(further, first) : fx.relate(first, further);
            }
        }
    }
}

// What the view does for every document, done by hand with prepared statements.
class BareRelations
{
public:
    BareRelations()
        : m_db(QSqlDatabase::database(QStringLiteral("TOVIN")))
        , m_targets(m_db)
        , m_sources(m_db)
        , m_exists(m_db)
        , m_row(m_db)
        , m_partner(m_db)
    {
        m_targets.prepare(QStringLiteral("SELECT TRGERI,MASTTRGERI FROM VCHRREL WHERE MASTSRCERI=?"));
        m_sources.prepare(QStringLiteral("SELECT SRCERI,MASTSRCERI FROM VCHRREL WHERE MASTTRGERI=?"));
        m_exists.prepare(QStringLiteral("SELECT ERI FROM SALES WHERE ERI=?"));
        m_row.prepare(QStringLiteral("SELECT * FROM SALES WHERE ERI=?"));
        m_partner.prepare(QStringLiteral("SELECT ABBR FROM CUSTOMER WHERE CODE=?"));
    }

    QList<QRect> draw(const QString &root, const QPoint &rootPos)
    {
        m_places.clear();
        m_eris.clear();
        m_texts.clear();
        add(root, -1, 0);
        expand(0, true);
        expand(0, false);
        return KxnVchrRelLayout::Place(m_places, rootPos);
    }

private:
    void add(const QString &eri, int parent, int level)
    {
        m_eris.append(eri);
        m_places.append({parent, level, QSize(140, 100)});
        m_row.bindValue(0, eri);
        m_row.exec();
        if (m_row.next()) {
            const QSqlRecord r = m_row.record();
            m_texts << r.value(QStringLiteral("SDATE")).toDate().toString(QStringLiteral("yyyy/MM/dd"))
                    << r.value(QStringLiteral("CODE")).toString() << r.value(QStringLiteral("EDITOR")).toString();
            m_partner.bindValue(0, r.value(QStringLiteral("CUST")));
            m_partner.exec();
            if (m_partner.next())
                m_texts << m_partner.value(0).toString();
        }
    }
    void expand(int index, bool targets)
    {
        QSqlQuery &q = targets ? m_targets : m_sources;
        q.bindValue(0, m_eris.at(index));
        q.exec();
        QStringList found;
        while (q.next())
            if (!found.contains(q.value(1).toString()))
                found << q.value(1).toString();
        for (const QString &eri : std::as_const(found)) {
            if (m_eris.contains(eri))
                continue;
            m_exists.bindValue(0, eri);
            m_exists.exec();
            if (!m_exists.next())
                continue;
            const int child = int(m_places.size());
            add(eri, index, targets ? 2 : 1);
            expand(child, targets);
        }
    }

    QSqlDatabase m_db;
    QSqlQuery m_targets, m_sources, m_exists, m_row, m_partner;
    QList<KxnVchrRelPlace> m_places;
    QStringList m_eris;
    QStringList m_texts;
};

// The view's own queries (the recorder) along the same walk, without widgets.
int recorderWalk(KxnVchrRelRecorder &rel, const QString &eri, bool targets, QStringList &seen)
{
    int drawn = 0;
    for (const QString &next : targets ? rel.GetTargets(eri) : rel.GetSources(eri)) {
        if (seen.contains(next) || !rel.RecordExists(next))
            continue;
        seen << next;
        rel.ReadDocument(next);
        drawn += 1 + recorderWalk(rel, next, targets, seen);
    }
    return drawn;
}

// The relation page as the form shows it: a tab of a page control, on screen.
struct ShownPanel
{
    QTabWidget pages;
    KxnRelPanel *panel = nullptr;
    ShownPanel()
    {
        pages.resize(1200, 800);
        auto *sheet = new QWidget;
        panel = new KxnRelPanel(sheet);
        panel->resize(1180, 760);
        pages.addTab(sheet, QStringLiteral("关系"));
        pages.show();
        QApplication::processEvents();
    }
};

// Draws a document's relation view on the shown panel: the milliseconds the drawing took
// (nodes and lines placed) and, in *painted, until it is also painted (the events in hand
// done); in *closed the milliseconds its closing took (every node and line freed, the
// events in hand done); the number of nodes.
double drawShown(ShownPanel &shown, const QString &root, int *nodes, double *painted = nullptr,
                 double *closed = nullptr)
{
    CpuTimer t;
    t.start();
    KxnVchrRelNode *view = shown.panel->Draw(root);
    const double ms = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    if (painted)
        *painted = t.nsecsElapsed() / 1e6;
    *nodes = view->Drawing()->count();
    t.restart();
    delete view;
    QApplication::processEvents();
    if (closed)
        *closed = t.nsecsElapsed() / 1e6;
    return ms;
}

void benchRelations(int rounds)
{
    RelationFixture fx;
    seedRelations(fx);
    const QString root = relfx::eri(relfx::SALES, 1);
    ShownPanel shown;
    QWidget area;
    area.resize(1200, 800);
    std::vector<double> ours, painted, hidden, bare, queries;
    int nodes = 0, bareNodes = 0;
    for (int r = 0; r < rounds; ++r) {
        double p = 0;
        ours.push_back(drawShown(shown, root, &nodes, &p));
        painted.push_back(p);

        CpuTimer t;
        t.start();
        BareRelations b;
        const QList<QRect> rects = b.draw(root, QPoint(530, 350));
        bare.push_back(t.nsecsElapsed() / 1e6);
        bareNodes = int(rects.size());

        t.restart();
        KxnVchrRelNode *view = KxnVchrRelNode::Draw(&area, root);
        hidden.push_back(t.nsecsElapsed() / 1e6);
        delete view;
        QApplication::processEvents();

        t.restart();
        KxnVchrRelRecorder *rel = GetVchrRelCtl();
        const KxnVchrRelRecorder::Batch batch(rel);
        QStringList seen{root};
        rel->ReadDocument(root);
        recorderWalk(*rel, root, true, seen);
        recorderWalk(*rel, root, false, seen);
        queries.push_back(t.nsecsElapsed() / 1e6);
    }
    const double o = median(ours), h = median(hidden), b = median(bare), q = median(queries), p = median(painted);
    std::printf("relation view, %d documents (bare: %d), median of %d: on the shown panel %.1f ms (and painted %.1f ms; "
                "on a hidden area %.1f ms; the view's own queries alone %.1f ms), bare queries and layout %.1f ms, "
                "ratio %.2fx (goal 3x)\n",
                nodes, bareNodes, rounds, o, p, h, q, b, o / b);
    delete GetVchrRelCtl();
}

// A document with many targets, the same with `Large` targets, and a long chain, each
// drawn on the shown panel.
void benchLargeRelations(int rounds, int Targets, int Chain, int Large)
{
    RelationFixture fx;
    int n = 0;
    const auto addFan = [&](int targets) {
        fx.addDocument(relfx::SALES, ++n, QStringLiteral("FAN"));
        const QString fan = relfx::eri(relfx::SALES, n);
        for (int i = 0; i < targets; ++i) {
            ++n;
            fx.addDocument(relfx::SALES, n, QStringLiteral("T%1").arg(n));
            fx.relate(relfx::eri(relfx::SALES, n), fan);
        }
        return fan;
    };
    const QString fan = addFan(Targets);
    const QString large = addFan(Large);
    fx.addDocument(relfx::SALES, ++n, QStringLiteral("CHAIN"));
    const QString chain = relfx::eri(relfx::SALES, n);
    for (int i = 0; i < Chain; ++i) {
        ++n;
        fx.addDocument(relfx::SALES, n, QStringLiteral("C%1").arg(n));
        fx.relate(relfx::eri(relfx::SALES, n), relfx::eri(relfx::SALES, n - 1));
    }
    ShownPanel shown;
    std::vector<double> fanMs, fanPainted, fanClosed, largeMs, largePainted, largeClosed, chainMs, chainPainted;
    int fanNodes = 0, largeNodes = 0, chainNodes = 0;
    for (int r = 0; r < rounds; ++r) {
        double p = 0, c = 0;
        fanMs.push_back(drawShown(shown, fan, &fanNodes, &p, &c));
        fanPainted.push_back(p);
        fanClosed.push_back(c);
        largeMs.push_back(drawShown(shown, large, &largeNodes, &p, &c));
        largePainted.push_back(p);
        largeClosed.push_back(c);
        chainMs.push_back(drawShown(shown, chain, &chainNodes, &p));
        chainPainted.push_back(p);
    }
    std::printf("relation view on the shown panel, median of %d: %d targets %.1f ms (and painted %.1f ms; goal under "
                "200 ms; closed %.1f ms), a chain of %d documents %.1f ms (and painted %.1f ms)\n",
                rounds, fanNodes - 1, median(fanMs), median(fanPainted), median(fanClosed), chainNodes, median(chainMs),
                median(chainPainted));
    const double docs = double(largeNodes) / fanNodes;
    std::printf("relation view on the shown panel, median of %d: %d targets %.1f ms (and painted %.1f ms; closed %.1f "
                "ms); for %.2fx the documents of %d targets: drawn %.2fx, painted %.2fx, closed %.2fx (goal: about "
                "linear)\n",
                rounds, largeNodes - 1, median(largeMs), median(largePainted), median(largeClosed), docs, fanNodes - 1,
                median(largeMs) / median(fanMs), median(largePainted) / median(fanPainted),
                median(largeClosed) / median(fanClosed));
    delete GetVchrRelCtl();
}

// --- 2. diagram viewer -----------------------------------------------------------------------

constexpr int Columns = 50;
constexpr int Rows = 40;
const QSize ViewSize(1200, 800);

QRectF cell(int i) { return QRectF((i % Columns) * 100.0, (i / Columns) * 60.0, 60, 30); }

void writeBigDiagram(const QString &file)
{
    Diagram d;
    for (int i = 0; i < Columns * Rows; ++i) {
        KxnDgmTargetBlockBase *b = (i % 2) ? static_cast<KxnDgmTargetBlockBase *>(new KxnDgmProcessBlock)
                                           : static_cast<KxnDgmTargetBlockBase *>(new KxnDgmDocumentBlock);
        b->setInitStyle(true);
        b->setName(QStringLiteral("B%1").arg(i));
        b->setRect(cell(i));
        b->setStrings(QStringLiteral("步骤 %1").arg(i));
        if (i % 10 == 0) {
            b->setTarget(QStringLiteral("PRC%1").arg(i));
            b->setTargetType(QStringLiteral("PC"));
        }
        d.add(b);
    }
    for (int i = 0; i < Columns * Rows; ++i) {
        auto *l = new KxnDgmLine;
        l->setInitStyle(true);
        l->setSourceBlock(QStringLiteral("B%1").arg(i));
        const int to = (i % Columns == Columns - 1) ? (i + Columns) % (Columns * Rows) : i + 1;
        l->setTargetBlock(QStringLiteral("B%1").arg(to));
        d.add(l);
    }
    DiagramFile::saveToFile(d, file);
}

void render(QGraphicsView &view, QImage &image)
{
    image.fill(Qt::white);
    QPainter p(&image);
    view.render(&p);
}

void benchViewer(int rounds)
{
    PnsFixture fx;
    QDir().mkpath(fx.path("System/Diagrams/STD"));
    const QString file = fx.path("System/Diagrams/STD/BIG.pnd");
    writeBigDiagram(file);
    KxnPNS pns;
    pns.SetPnsFileName(fx.writeCatalogue(QStringLiteral("pns.xml"), QStringLiteral("BIG"), {QStringLiteral("BIG=|大图")}));
    pns.LoadPnsFiles();
    TFormPNS viewer(&pns);
    viewer.View()->resize(ViewSize);
    QImage image(ViewSize, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ours, kernel;
    for (int r = 0; r < rounds; ++r) {
        CpuTimer t;
        t.start();
        viewer.LoadDiagramFile(file);
        QApplication::processEvents();   // the queued preparation
        render(*viewer.View(), image);
        ours.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        {
            Diagram d;
            DiagramFile::loadFromFile(d, file, TFormPNS::Registry());
            DiagramScene scene(&d);
            QGraphicsView view(&scene);
            view.resize(ViewSize);
            view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
            view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view.setRenderHint(QPainter::Antialiasing);   // as the viewer draws
            render(view, image);
        }
        // Freed too, as the viewer frees the diagram it shows when it opens the next.
        kernel.push_back(t.nsecsElapsed() / 1e6);
    }
    const double o = median(ours), k = median(kernel);
    std::printf("diagram viewer, %d blocks and %d lines, median of %d: viewer %.1f ms, kernel load and draw %.1f ms, "
                "ratio %.2fx\n",
                Columns * Rows, Columns * Rows, rounds, o, k, o / k);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    benchRelations(rounds);
    benchLargeRelations(std::max(1, rounds / 2), argc > 2 ? atoi(argv[2]) : 800, argc > 3 ? atoi(argv[3]) : 3000,
                        argc > 4 ? atoi(argv[4]) : 5000);
    benchViewer(rounds);
    return 0;
}
