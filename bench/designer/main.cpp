// See CMakeLists.txt for what is measured.
#include "platform/report/designer/DesignCanvas.h"
#include "platform/report/designer/DesignDocument.h"
#include "platform/report/designer/ReportDesigner.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PageRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

using namespace kx;

namespace {

// A list page: a title, a header row, twelve data bands' worth of memos (framed,
// with field expressions), totals, and a footer: `objects` objects in all.
void buildTemplate(Report &report, int objects)
{
    // Only memos advance `made`; bands come on top of that count. Each band holds up to eight
    // memos, so 200 objects give 25 bands with tops 0, 40, ..., 960.
    ReportPage *page = report.addPage();
    page->setPaper(9);
    int made = 0;
    int top = 0;
    while (made < objects) {
        auto *band = new BandView(page);
        // The band number follows from its top, which grows by 40 per band: top 80 gives Band3.
        band->setName(QStringLiteral("Band%1").arg(top / 40 + 1));
        // Only the first band, at top 0, is a report title; every later band is master data.
        band->setBandType(top == 0 ? BandType::ReportTitle : BandType::MasterData);
        band->setGeometry(0, top, 718, 36);
        // The second condition can end a band early, so 203 objects give 26 bands, the last
        // holding three memos.
        for (int c = 0; c < 8 && made < objects; ++c, ++made) {
            auto *m = new MemoView(page);
            m->setName(QStringLiteral("Memo%1").arg(made + 1));
            // Memos are 88 apart and 86 wide, leaving a 2-unit gap, and sit 6 below the band top.
            // Eight columns end at 7*88+86 = 702, inside the band's width of 718.
            m->setGeometry(c * 88, top + 6, 86, 24);
            // The text carries a field expression for column c plus the running number `made`, so
            // no two memos share text.
            m->setMemo({QStringLiteral("[QryMain.\"FIELD%1\"] 栏位 %2").arg(c).arg(made)});
            m->setFrameTyp(FrameSide::All);
            m->setFontName(QStringLiteral("宋体"));
        }
        // Bands are 36 high and step by 40, leaving 4 units between them.
        top += 40;
    }
}

// The bare counterpart: a plain widget that draws the page's objects with the page
// renderer, no designer around it.
class BarePage : public QWidget
{
public:
    // Only a reference is kept, so the report must outlive the widget. In main, `bare` is declared
    // before `page` and is therefore destroyed after it.
    explicit BarePage(Report &report) : m_report(report) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.translate(38, 38);
        // Needs at least one page. Only the first page's views are drawn, and the template has
        // exactly one page.
        for (ReportView *v : m_report.pages().first()->views()) {
            // Each view is copied field by field into the form the page renderer takes, so no
            // designer state takes part in the drawing.
            PreparedObject o;
            o.kind = v->kind();
            o.left = v->left();
            o.top = v->top();
            o.width = v->width();
            o.height = v->height();
            o.frameTyp = v->frameTyp();
            // Only memos carry text and font; bands are drawn from geometry and frame alone.
            if (auto *m = qobject_cast<MemoView *>(v)) {
                o.text = m->memo().join(u'\n');
                o.font = m->font();
            }
            PageRenderer::drawObject(p, o);
        }
    }

private:
    Report &m_report;
};

// Takes the list by value, so sorting leaves the caller's list alone. The list must not be empty.
// For an even count it returns the upper middle value, e.g. index 2 of 4.
qint64 median(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // A platform the caller already set is kept; otherwise offscreen is used, so the run needs no
    // display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // An argument that is not a number converts to 0.
    const int objects = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 200;
    const int rounds = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 7;
    // The template file lives in a temporary directory that is removed when `dir` goes out of
    // scope at the end of main.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.frf"));
    {
        Report report;
        buildTemplate(report, objects);
        report.saveToFile(file);
    }

    QList<qint64> openMs, moveMs, undoMs, bareOpenMs, bareMoveMs, nudgeUndoMs;
    qsizetype historyBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        Report report;
        QElapsedTimer t;
        t.start();
        report.loadFromFile(file);
        ReportDesigner designer(&report);
        designer.document()->setFileName(file);
        designer.resize(1200, 900);
        designer.show();
        // repaint() paints at once, and processEvents handles what show() queued, so the timer
        // stops only after the first paint.
        designer.canvas()->viewport()->repaint();
        app.processEvents();
        openMs << t.elapsed();

        t.restart();
        designer.document()->selectAll();
        // Shifts every object by 8 on both axes as one step, which the undo below reverts.
        designer.document()->moveSelection(8, 8);
        designer.canvas()->viewport()->repaint();
        app.processEvents();
        moveMs << t.elapsed();

        t.restart();
        designer.document()->undo();
        designer.canvas()->viewport()->repaint();
        app.processEvents();
        undoMs << t.elapsed();
        designer.document()->setModified(false);

        // 300 nudges of one memo: what the history keeps, and undoing all it keeps.
        DesignDocument *doc = designer.document();
        // The memo is reselected before each nudge, so the history gets 300 separate one-unit
        // moves. The byte count is read before any of them is undone.
        ReportView *memo = report.findObject(QStringLiteral("Memo1"));
        for (int i = 0; i < 300; ++i) {
            doc->select(memo);
            doc->moveSelection(0, 1);
        }
        // Only the last round's byte count reaches the report; it is not a median.
        historyBytes = doc->historyBytes();
        t.restart();
        // Undoes until nothing is left, so the timing covers every step the history kept.
        while (doc->canUndo())
            doc->undo();
        app.processEvents();
        nudgeUndoMs << t.elapsed();
        doc->setModified(false);

        // The same work without the designer: load and paint; move every object and paint.
        t.restart();
        // The timer restarts before loading, so the bare open time covers the same load, show and
        // paint as the designer's.
        Report bare;
        bare.loadFromFile(file);
        BarePage page(bare);
        page.resize(1200, 900);
        page.show();
        page.repaint();
        app.processEvents();
        bareOpenMs << t.elapsed();
        t.restart();
        // The same 8,8 shift, done directly through setGeometry with no selection and no undo
        // record.
        for (ReportView *v : bare.pages().first()->views())
            v->setGeometry(v->left() + 8, v->top() + 8, v->width(), v->height());
        page.repaint();
        app.processEvents();
        bareMoveMs << t.elapsed();
    }
    QTextStream out(stdout);
    out << "template of " << objects << " objects, median of " << rounds << " rounds:\n";
    out << "  open (load, window, first paint): " << median(openMs) << " ms (goal: under 100); bare load and paint "
        << median(bareOpenMs) << " ms\n";
    out << "  select all and move (one undo step, repaint): " << median(moveMs)
        << " ms (goal: under 100); bare move and paint " << median(bareMoveMs) << " ms\n";
    out << "  undo of the move (repaint): " << median(undoMs) << " ms\n";
    out << "  300 nudges of one object: history keeps " << historyBytes << " bytes ("
        << DesignDocument::kUndoLimit << " steps); undoing them " << median(nudgeUndoMs) << " ms\n";
    return 0;
}
