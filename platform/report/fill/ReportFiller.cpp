#include "platform/report/fill/ReportFiller.h"

#include "platform/report/expr/ExprParser.h"
#include "platform/report/expr/NumberSum.h"
#include "platform/report/fill/MemoLayout.h"
#include "platform/report/fill/TemplateState.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/LineView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/PictureView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/model/SubReportView.h"
#include "platform/report/objects/ReportObjectKind.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <cmath>

namespace kx {

namespace {
constexpr int kMaxVariableDepth = 32;
constexpr int kMaxSubReportDepth = 8;
// Passes a report that prints its page count or header totals may take before the
// counts it prints are the counts it makes.
constexpr int kMaxPasses = 6;
// Geometry beyond this (about a kilometre in report units) is taken as this, so
// that sums of positions and heights never overflow.
constexpr int kMaxExtent = 1 << 22;

int bounded(qint64 v)
{
    return int(qBound(qint64(-kMaxExtent), v, qint64(kMaxExtent)));
}

int heightOf(const ReportView &v)
{
    return bounded(v.height());
}

bool isAggregateName(const QString &n)
{
    static const QStringList names = {QStringLiteral("SUM"), QStringLiteral("AVG"), QStringLiteral("MIN"),
                                      QStringLiteral("MAX"), QStringLiteral("COUNT")};
    return names.contains(n.toUpper());
}

bool isFooter(BandType t)
{
    switch (t) {
    case BandType::ReportSummary:
    case BandType::PageFooter:
    case BandType::MasterFooter:
    case BandType::DetailFooter:
    case BandType::SubDetailFooter:
    case BandType::GroupFooter:
    case BandType::ColumnFooter:
        return true;
    default:
        return false;
    }
}

// Bands whose totals are the totals of what follows them.
bool isHeader(BandType t)
{
    switch (t) {
    case BandType::ReportTitle:
    case BandType::PageHeader:
    case BandType::MasterHeader:
    case BandType::DetailHeader:
    case BandType::SubDetailHeader:
    case BandType::GroupHeader:
    case BandType::ColumnHeader:
        return true;
    default:
        return false;
    }
}

bool isPageBand(BandType t)
{
    return t == BandType::PageHeader || t == BandType::PageFooter || t == BandType::ColumnHeader
           || t == BandType::ColumnFooter || t == BandType::Overlay;
}

int unitsOf(int tenthMm)
{
    return int(std::lround(unitsFromTenthMm(tenthMm)));
}

QString escapeHtml(const QString &s)
{
    return s.toHtmlEscaped();
}
} // namespace

struct ReportFiller::PageBands
{
    BandView *title = nullptr, *summary = nullptr, *pageHeader = nullptr, *pageFooter = nullptr;
    BandView *columnHeader = nullptr, *columnFooter = nullptr, *overlay = nullptr;
    BandView *data[3] = {}, *header[3] = {}, *footer[3] = {};
    QList<BandView *> groupHeaders, groupFooters; // outer first; footers paired outer first
    QHash<const BandView *, QList<ReportView *>> views;
    int endGrows = -1; // whether the column and page footer may change height (unknown: -1)

    // The data band whose records a total without a band name counts: a detail
    // (subdetail) header or footer counts its own level; the others count the
    // master records.
    BandView *dataBandOf(const BandView *band) const
    {
        switch (band->bandType()) {
        case BandType::DetailHeader:
        case BandType::DetailFooter: return data[1];
        case BandType::SubDetailHeader:
        case BandType::SubDetailFooter: return data[2];
        default: return data[0];
        }
    }
};

struct ReportFiller::Stats
{
    NumberSum sum;
    QVariant min = 0.0, max = 0.0; // the lowest and highest number, as they came
    qint64 count = 0;
    bool operator==(const Stats &) const = default;
};

struct ReportFiller::Total
{
    const ReportView *owner = nullptr; // the object whose text holds the call
    const ExprNode *call = nullptr;
    QString kind;                      // SUM, AVG, MIN, MAX, COUNT
    BandView *band = nullptr;          // the footer or header that shows it
    BandView *dataBand = nullptr;
    QString dataBandName;
    Stats current;
    // A header's total: the totals of each time the header printed, made in one
    // pass (made) and shown in the next (shown).
    bool ahead = false;
    int instance = -1;
    QList<Stats> shown, made;
};

// One object of a band being printed, its top relative to the band.
struct ReportFiller::Item
{
    PreparedObject o;
    bool keepsBottom = false; // a stretched memo or line: keeps its distance to the band's bottom
    int bottomGap = 0;        // that distance in the design
    bool wrapped = false;     // the text is already broken into its drawn lines
    bool remainder = false;   // what is left of an object broken at a page's end
    bool broken = false;      // the part of an object broken at a page's end above it
};

// The bands that end a page, the column footer under the body and the page footer
// above the bottom margin, as laid out with the page's values at one time.
struct ReportFiller::PageEnd
{
    bool columnShown = false, footerShown = false;
    QList<Item> columnItems, footerItems;
    int columnHeight = 0, footerHeight = 0;
    int height() const { return columnHeight + footerHeight; }
};

ReportFiller::ReportFiller(Report &report)
    : m_report(report)
    , m_pageEnd(std::make_unique<PageEnd>())
{
}

ReportFiller::~ReportFiller()
{
    qDeleteAll(m_totalList);
    qDeleteAll(m_allBands);
}

void ReportFiller::rethrow(const ReportView &view, const QString &message) const
{
    throw ReportError(QStringLiteral("%1: %2").arg(view.name(), message));
}

const MemoTemplate &ReportFiller::memoTemplate(ReportView &view)
{
    // Parsed once per text: a script may give the object another text.
    const QStringList lines = view.memo();
    auto it = m_templates.find(&view);
    if (it != m_templates.end()) {
        if (it->lines == lines)
            return it->parsed;
        dropTotals(view);
        m_templates.erase(it);
    }
    try {
        MemoTemplate t = MemoTemplate::parse(lines.join(u'\n'));
        collectTotals(view, t);
        return m_templates.insert(&view, {lines, std::move(t)})->parsed;
    } catch (const ReportError &e) {
        dropTotals(view); // those of the text that failed
        rethrow(view, e.message());
    }
}

const ReportScript &ReportFiller::script(ReportView &view)
{
    const QStringList lines = view.script();
    auto it = m_scripts.find(&view);
    if (it != m_scripts.end()) {
        if (it->lines == lines)
            return it->parsed;
        m_scripts.erase(it);
    }
    try {
        return m_scripts.insert(&view, {lines, ReportScript::parse(lines)})->parsed;
    } catch (const ReportError &e) {
        rethrow(view, QStringLiteral("script: ") + e.message());
    }
}

void ReportFiller::runScript(ReportView &view)
{
    if (view.script().isEmpty())
        return;
    const ReportScript &s = script(view);
    ReportView *saved = m_current;
    m_current = &view;
    try {
        s.run(*this);
    } catch (const ReportError &e) {
        m_current = saved;
        rethrow(view, QStringLiteral("script: ") + e.message());
    }
    m_current = saved;
}

// Registers the totals a footer's or header's memo uses.
void ReportFiller::collectTotals(ReportView &view, const MemoTemplate &t)
{
    BandView *band = m_bandOf.value(&view);
    if (!band && !m_bandOf.contains(&view) && view.page())
        band = view.page()->bandOf(&view);
    std::function<void(const ExprNode &)> walk = [&](const ExprNode &n) {
        if (n.kind == ExprNode::Call && isAggregateName(n.name)) {
            if (!band || !(isFooter(band->bandType()) || isHeader(band->bandType())))
                throw ReportError(
                    QStringLiteral("%1 is allowed only in headers, footers and the summary").arg(n.name.toUpper()));
            auto *total = new Total;
            total->owner = &view;
            total->call = &n;
            total->kind = n.name.toUpper();
            total->band = band;
            total->ahead = isHeader(band->bandType());
            // The data band whose records count: named by COUNT's argument or by
            // the second argument of the others.
            const int bandArg = total->kind == QLatin1String("COUNT") ? 0 : 1;
            if (n.args.size() > bandArg) {
                const ExprNode &arg = *n.args[bandArg];
                auto *named = arg.kind == ExprNode::Name ? qobject_cast<BandView *>(m_report.findObject(arg.name)) : nullptr;
                if (!named) {
                    delete total;
                    throw ReportError(QStringLiteral("%1 names no band of the report: %2")
                                          .arg(n.name.toUpper(), arg.kind == ExprNode::Name ? arg.name : QStringLiteral("?")));
                }
                total->dataBandName = named->name();
                total->dataBand = named; // on this page or another (a subreport's)
            } else if (ReportPage *page = band->page()) {
                total->dataBand = bandsOf(*page).dataBandOf(band);
            }
            m_totals.insert(&n, total);
            m_totalList.append(total);
            return;
        }
        for (const ExprPtr &a : n.args)
            walk(*a);
    };
    for (const MemoTemplate::Part &p : t.parts())
        if (p.expr)
            walk(*p.expr);
}

// Forgets the totals of an object's old text.
void ReportFiller::dropTotals(const ReportView &view)
{
    for (auto it = m_totalList.begin(); it != m_totalList.end();) {
        if ((*it)->owner == &view) {
            m_totals.remove((*it)->call);
            delete *it;
            it = m_totalList.erase(it);
        } else {
            ++it;
        }
    }
}

bool ReportFiller::needsTwoPasses()
{
    bool two = false;
    for (ReportPage *page : m_report.pages())
        for (ReportView *v : page->views()) {
            if (!qobject_cast<BandView *>(v) && memoTemplate(*v).uses(QStringLiteral("TOTALPAGES")))
                two = true;
            if (v->script().join(u' ').contains(QStringLiteral("TOTALPAGES"), Qt::CaseInsensitive))
                two = true;
        }
    for (const auto &var : m_report.variables())
        if (var.second.contains(QStringLiteral("TOTALPAGES"), Qt::CaseInsensitive))
            two = true;
    for (const Total *t : m_totalList)
        two |= t->ahead;
    return two;
}

ReportFiller::PageBands &ReportFiller::bandsOf(ReportPage &page)
{
    if (PageBands *b = m_allBands.value(&page))
        return *b;
    auto *bands = new PageBands;
    m_allBands.insert(&page, bands);
    // Each view to its band in one walk over the page (pages may hold many views).
    const QList<BandView *> pageBands = page.bands();
    for (ReportView *v : page.views()) {
        if (qobject_cast<BandView *>(v))
            continue;
        BandView *b = ReportPage::bandOf(v, pageBands);
        m_bandOf.insert(v, b);
        if (b)
            bands->views[b].append(v);
    }
    for (BandView *b : pageBands) {
        switch (b->bandType()) {
        case BandType::ReportTitle: bands->title = b; break;
        case BandType::ReportSummary: bands->summary = b; break;
        case BandType::PageHeader: bands->pageHeader = b; break;
        case BandType::PageFooter: bands->pageFooter = b; break;
        case BandType::ColumnHeader: bands->columnHeader = b; break;
        case BandType::ColumnFooter: bands->columnFooter = b; break;
        case BandType::Overlay: bands->overlay = b; break;
        case BandType::MasterHeader: bands->header[0] = b; break;
        case BandType::MasterData: bands->data[0] = b; break;
        case BandType::MasterFooter: bands->footer[0] = b; break;
        case BandType::DetailHeader: bands->header[1] = b; break;
        case BandType::DetailData: bands->data[1] = b; break;
        case BandType::DetailFooter: bands->footer[1] = b; break;
        case BandType::SubDetailHeader: bands->header[2] = b; break;
        case BandType::SubDetailData: bands->data[2] = b; break;
        case BandType::SubDetailFooter: bands->footer[2] = b; break;
        case BandType::GroupHeader: bands->groupHeaders.append(b); break;
        case BandType::GroupFooter: bands->groupFooters.append(b); break;
        case BandType::CrossHeader:
        case BandType::CrossData:
        case BandType::CrossFooter:
            throw ReportError(QStringLiteral("%1: cross bands are not available; use a cross table object").arg(b->name()));
        default: break;
        }
    }
    std::sort(bands->groupHeaders.begin(), bands->groupHeaders.end(),
              [](BandView *a, BandView *b) { return a->top() < b->top(); });
    std::sort(bands->groupFooters.begin(), bands->groupFooters.end(),
              [](BandView *a, BandView *b) { return a->top() > b->top(); });
    for (BandView *g : bands->groupHeaders) {
        try {
            m_groupExprs.insert(g, ExprParser::parse(g->groupCondition()));
        } catch (const ReportError &e) {
            rethrow(*g, e.message());
        }
    }
    return *bands;
}

namespace {
thread_local Report *t_fillingReport = nullptr;
thread_local ReportFiller *t_filler = nullptr;
// How often a long fill reports its progress (and sees a cancel).
constexpr qint64 kProgressIntervalMs = 50;
}

Report *ReportFiller::fillingReport()
{
    return t_fillingReport;
}

QString ReportFiller::cancelledMessage()
{
    return QStringLiteral("filling cancelled");
}

void ReportFiller::cancel()
{
    m_cancelled.store(true);
}

// Reports progress when it is due (always with force) and ends the fill when it was
// cancelled.
void ReportFiller::progress(bool force)
{
    if (OnProgress && (force || !m_sinceProgress.isValid() || m_sinceProgress.elapsed() >= kProgressIntervalMs)) {
        m_sinceProgress.start();
        OnProgress(FillProgress{m_pass, m_out.pageCount(), m_records});
    }
    if (m_cancelled.load())
        throw ReportError(cancelledMessage());
}

bool ReportFiller::keepGoing()
{
    ReportFiller *f = t_filler;
    if (!f)
        return true;
    try {
        f->progress(false);
    } catch (const ReportError &) {
        return false;
    }
    return true;
}

void ReportFiller::checkpoint()
{
    if (ReportFiller *f = t_filler)
        f->progress(false);
}

// Subreports that print one another (directly or through others) would print
// without end: the first subreport that closes such a circle fails the fill.
void ReportFiller::checkSubReportCycles(const QList<ReportPage *> &pages)
{
    QHash<int, QList<SubReportView *>> subs; // page index -> its subreports
    for (int p = 0; p < pages.size(); ++p)
        for (ReportView *v : pages[p]->views())
            if (auto *sub = qobject_cast<SubReportView *>(v))
                subs[p].append(sub);
    QList<int> state(pages.size(), 0); // 0 unseen, 1 on the path, 2 done
    QStringList path;
    std::function<void(int)> visit = [&](int p) {
        state[p] = 1;
        for (SubReportView *sub : subs.value(p)) {
            const int to = sub->subPage();
            path << sub->name();
            if (state[to] == 1)
                rethrow(*sub, QStringLiteral("subreports print one another without end (%1)").arg(path.join(QStringLiteral(" -> "))));
            if (state[to] == 0)
                visit(to);
            path.removeLast();
        }
        state[p] = 2;
    };
    for (int p = 0; p < pages.size(); ++p)
        if (state[p] == 0)
            visit(p);
}

PreparedReport ReportFiller::prepare()
{
    // Functions called while the report fills act on this report; a fill inside a
    // fill (a function that fills another report) gives the outer one back after.
    struct FillingScope
    {
        Report *saved;
        ReportFiller *savedFiller;
        FillingScope(Report *r, ReportFiller *f)
            : saved(t_fillingReport)
            , savedFiller(t_filler)
        {
            t_fillingReport = r;
            t_filler = f;
        }
        ~FillingScope()
        {
            t_fillingReport = saved;
            t_filler = savedFiller;
        }
    } filling(&m_report, this);
    m_sinceProgress.invalidate();
    m_records = 0;
    // Each pass starts from the template as loaded, and the template is given back
    // unchanged, whatever the scripts set.
    TemplateState state(m_report);
    const QList<ReportPage *> pages = m_report.pages();
    m_subPages.clear();
    for (ReportPage *page : pages) {
        bandsOf(*page);
        for (ReportView *v : page->views())
            if (auto *sub = qobject_cast<SubReportView *>(v)) {
                if (sub->subPage() < 0 || sub->subPage() >= pages.size() || pages[sub->subPage()] == page)
                    rethrow(*sub, QStringLiteral("subreport page %1 does not exist").arg(sub->subPage()));
                m_subPages.insert(pages[sub->subPage()]);
            }
    }
    checkSubReportCycles(pages);
    // A report that prints its page count or totals in headers fills again with the
    // count and the totals of the pass before, until what it prints is what it made:
    // a total or a page count of another width can wrap a stretched memo otherwise,
    // and move rows to other pages than the pass before had them on.
    const bool repeat = needsTwoPasses();
    m_pass = 1;
    m_totalPages = 0;
    fillPass();
    while (repeat) {
        m_totalPages = m_out.pageCount();
        for (Total *t : m_totalList)
            t->shown = t->made;
        ++m_pass;
        state.restore();
        fillPass();
        bool settled = m_out.pageCount() == m_totalPages;
        for (const Total *t : m_totalList)
            settled = settled && (!t->ahead || t->made == t->shown);
        if (settled)
            break;
        if (m_pass >= kMaxPasses)
            throw ReportError(QStringLiteral("the page count and the totals in headers still change after %1 passes "
                                             "(a stretched object in a header wraps with their values)")
                                  .arg(kMaxPasses));
    }
    PreparedReport out = std::move(m_out);
    m_out = PreparedReport();
    out.title = m_report.title();
    return out;
}

void ReportFiller::fillPass()
{
    m_out.clear();
    m_pageNo = 0;
    m_runtimeVars.clear();
    for (Total *t : m_totalList) {
        t->current = Stats();
        t->instance = -1;
        t->made.clear();
    }
    for (ReportPage *page : m_report.pages())
        if (!m_subPages.contains(page))
            fillPage(*page);
    closeHeaderTotals();
}

void ReportFiller::fillPage(ReportPage &page)
{
    m_page = &page;
    m_pageBands = m_bands = &bandsOf(page);
    m_xOffset = 0;
    // The page's master data set is open and on its first record before anything of
    // the page prints: the report title, the page header and the page footer (laid
    // out when the page starts, to know its room) may show its fields, whether or
    // not the form opened it, and every pass starts from the same record.
    if (const BandView *master = m_bands->data[0]; master && !master->dataSet().isEmpty())
        if (DataSet *ds = m_report.findDataSet(master->dataSet())) {
            if (!ds->active())
                ds->open();
            ds->first();
        }
    startPage();
    printBody();
    endPage();
    m_pageBands = m_bands = nullptr;
}

// The title, the data bands and the summary of the current bands.
void ReportFiller::printBody()
{
    if (m_bands->title)
        printBand(m_bands->title);
    if (m_bands->data[0])
        runDataBand(m_bands->data[0], m_bands->header[0], m_bands->footer[0], 0);
    if (m_bands->summary)
        printBand(m_bands->summary);
}

void ReportFiller::startPage()
{
    PreparedPage p;
    p.paperNumber = m_page->paperNumber();
    p.paperWidth = m_page->paperWidth();
    p.paperHeight = m_page->paperHeight();
    p.orientation = m_page->orientation();
    p.bin = m_page->bin();
    p.marginLeft = m_page->marginLeft();
    p.marginTop = m_page->marginTop();
    p.marginRight = m_page->marginRight();
    p.marginBottom = m_page->marginBottom();
    p.widthUnits = m_page->widthUnits();
    p.heightUnits = m_page->heightUnits();
    if (m_out.pageCount() >= m_limits.maxPages)
        throw ReportError(QStringLiteral("the report has more than %1 pages, the most one report may have").arg(m_limits.maxPages));
    progress(true);
    m_out.pages.append(std::move(p));
    ++m_pageNo;
    m_pageOpen = true;
    m_breakPending = false;
    m_left = unitsOf(m_page->marginLeft());
    PageBands *page = m_pageBands;
    // Until the page's end bands are laid out below, the room of the page before.
    m_bottomLimit = pageBottom() - m_pageEnd->height();
    if (page->overlay) {
        // At its place in the design, under everything else of the page.
        m_cury = unitsOf(m_page->marginTop()) + bounded(page->overlay->top());
        printBand(page->overlay);
    }
    m_cury = unitsOf(m_page->marginTop());
    if (page->pageHeader && (m_pageNo > 1 || page->pageHeader->printOnFirstPage()))
        printBand(page->pageHeader);
    if (page->columnHeader)
        printBand(page->columnHeader);
    m_bodyTop = m_cury;
    m_pageFresh = true;
    // The room the page's end bands take as the page starts, laid out after its
    // headers (whose scripts may start what the footers show); bands that grow with
    // the page's values are laid out again before each band of the body is placed.
    commitPageEnd(layOutPageEnd());
}

int ReportFiller::pageBottom() const
{
    return m_page->heightUnits() - unitsOf(m_page->marginBottom());
}

// The column footer and the page footer as they would print now: their scripts run
// (the footer article sets the footer's height from the article's lines) and their
// objects are laid out, stretched objects grown with their texts. What that does to
// CURY and to the variables is undone: the bands print for good when the page ends.
ReportFiller::PageEnd ReportFiller::layOutPageEnd()
{
    PageEnd end;
    PageBands *page = m_pageBands;
    PageBands *const bands = m_bands;
    const int xOffset = m_xOffset;
    const int cury = m_cury;
    const bool curySet = m_curySet;
    const QHash<QString, QVariant> variables = m_runtimeVars;
    const auto restore = [&] {
        m_bands = bands;
        m_xOffset = xOffset;
        m_cury = cury;
        m_curySet = curySet;
        m_runtimeVars = variables;
    };
    // A subreport's band may be the one placed: the page's bands are laid out as the
    // page's, from its left margin.
    m_bands = page;
    m_xOffset = 0;
    try {
        if (BandView *column = page->columnFooter) {
            m_curySet = false;
            runScript(*column);
            if ((end.columnShown = column->visible()))
                end.columnItems = prepareBand(*column, end.columnHeight);
        }
        if (BandView *footer = page->pageFooter) {
            m_curySet = false;
            runScript(*footer);
            if ((end.footerShown = footer->visible()))
                end.footerItems = prepareBand(*footer, end.footerHeight);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return end;
}

// Whether the page's end bands may take another height from one layout to the next:
// a script (the band's or an object's) or an object that grows with its text. Others
// take the same room on every page, laid out once when the page starts.
bool ReportFiller::pageEndGrows()
{
    PageBands *page = m_pageBands;
    if (page->endGrows < 0) {
        page->endGrows = 0;
        for (BandView *band : {page->columnFooter, page->pageFooter}) {
            if (!band)
                continue;
            bool grows = !band->script().isEmpty();
            for (ReportView *v : page->views.value(band)) {
                if (grows)
                    break;
                if (!v->script().isEmpty())
                    grows = true;
                else if (auto *memo = qobject_cast<MemoView *>(v))
                    grows = memo->stretched();
                else if (!qobject_cast<LineView *>(v) && !qobject_cast<PictureView *>(v) && !qobject_cast<SubReportView *>(v))
                    grows = true; // an add-in kind may grow with what it shows
            }
            if (grows)
                page->endGrows = 1;
        }
    }
    return page->endGrows == 1;
}

void ReportFiller::commitPageEnd(const PageEnd &end)
{
    *m_pageEnd = end;
    m_bottomLimit = pageBottom() - end.height();
}

// The page's end bands, grown with the page's values, leave no room for a band on a
// page of its own.
void ReportFiller::failPageEnd(const PageEnd &end, const BandView &band) const
{
    const PageBands *page = m_pageBands;
    const BandView *grown = page->pageFooter && end.footerShown ? page->pageFooter : page->columnFooter;
    if (!grown)
        grown = &band;
    rethrow(*grown, QStringLiteral("grows with the page's values to %1 units and leaves no room for %2")
                        .arg(grown == page->pageFooter ? end.footerHeight : end.columnHeight)
                        .arg(band.name()));
}

// The page's headers and end bands take its whole height. An end band grown past its
// design by an object's text is named with that object; otherwise the band that had
// to print is.
void ReportFiller::failNoRoom(const BandView &band) const
{
    const PageEnd &end = *m_pageEnd;
    const PageBands *page = m_pageBands;
    const struct
    {
        const BandView *band;
        bool shown;
        int height;
        const QList<Item> *items;
    } ends[] = {{page->pageFooter, end.footerShown, end.footerHeight, &end.footerItems},
                {page->columnFooter, end.columnShown, end.columnHeight, &end.columnItems}};
    for (const auto &e : ends) {
        if (!e.band || !e.shown || e.height <= heightOf(*e.band))
            continue;
        // The object reaching lowest is the one that made the band that tall.
        const PreparedObject *lowest = nullptr;
        for (const Item &item : *e.items)
            if (!lowest || item.o.top + item.o.height > lowest->top + lowest->height)
                lowest = &item.o;
        rethrow(*e.band, QStringLiteral("grows to %1 units%2 and leaves no room on the page for %3")
                             .arg(e.height)
                             .arg(lowest && !lowest->name.isEmpty() ? QStringLiteral(" with %1").arg(lowest->name) : QString())
                             .arg(band.name()));
    }
    rethrow(band, QStringLiteral("no room on the page: its header and footer bands take its whole height"));
}

void ReportFiller::endPage()
{
    if (!m_pageOpen)
        return;
    m_pageOpen = false;
    m_breakPending = false;
    PageBands *page = m_pageBands;
    // Bands that grow with the page's values print as they were laid out before the
    // page's last band was placed, the room they took then kept free: the values of
    // a band that then moved on to the next page do not grow them over the body.
    const bool grows = pageEndGrows();
    const PageEnd end = *m_pageEnd;
    if (BandView *column = page->columnFooter) {
        m_curySet = false;
        runScript(*column);
        if (grows ? end.columnShown : column->visible()) {
            int height = end.columnHeight;
            const QList<Item> items = grows ? end.columnItems : prepareBand(*column, height);
            place(items);
            m_cury += height;
        }
        resetTotals(column);
    }
    if (BandView *footer = page->pageFooter) {
        m_curySet = false;
        runScript(*footer);
        const bool placedByScript = m_curySet;
        if (grows ? end.footerShown : footer->visible()) {
            int height = end.footerHeight;
            const QList<Item> items = grows ? end.footerItems : prepareBand(*footer, height);
            // The footer ends at the bottom margin, grown as its texts need.
            if (!placedByScript) {
                const int top = pageBottom() - height;
                // Only a change made to it from elsewhere (another band's script)
                // can make the footer taller than the room kept for it.
                if (top < m_cury)
                    rethrow(*footer, QStringLiteral("is %1 units high when the page ends, more than the %2 units left for it "
                                                    "(a script of another band changed it)")
                                         .arg(height)
                                         .arg(pageBottom() - m_cury));
                m_cury = top;
            }
            place(items);
            m_cury += height;
        }
        resetTotals(footer);
    }
}

void ReportFiller::newPage()
{
    // The bands of a subreport continue on the next page of the page they are on.
    PageBands *bands = m_bands;
    const int xOffset = m_xOffset;
    m_bands = m_pageBands;
    m_xOffset = 0;
    endPage();
    startPage();
    m_bands = bands;
    m_xOffset = xOffset;
}

void ReportFiller::printBand(BandView *band, BandView *record)
{
    if (isPageBand(band->bandType())) {
        // Page header, column header and overlay, where the page puts them.
        m_curySet = false;
        runScript(*band);
        if (!band->visible())
            return;
        if (isHeader(band->bandType()))
            openHeaderTotals(band);
        int height = 0;
        place(prepareBand(*band, height));
        m_cury += height;
        if (isFooter(band->bandType()))
            resetTotals(band);
        return;
    }
    // What the band's script and its objects' scripts set in the variables is set
    // again when the band leaves for the next page: it is evaluated for the page it
    // prints on ([PAGE#], the page's totals), after the page it leaves has ended with
    // the values of its own bands.
    const QHash<QString, QVariant> variables = m_runtimeVars;
    m_curySet = false;
    runScript(*band);
    const auto toNextPage = [&] {
        m_runtimeVars = variables;
        newPage();
        m_curySet = false;
        runScript(*band);
        return band->visible();
    };
    if (band->visible() && m_breakPending && !toNextPage()) {
        countAlone(record);
        return;
    }
    if (!band->visible()) {
        countAlone(record);
        return;
    }
    if (isHeader(band->bandType()))
        openHeaderTotals(band);
    if (m_bottomLimit - m_bodyTop <= 0)
        failNoRoom(*band);
    bool fresh = m_pageFresh;
    if (!fresh && m_cury + heightOf(*band) > m_bottomLimit) {
        if (!toNextPage()) {
            countAlone(record);
            return;
        }
        fresh = true;
    }
    m_pageFresh = false;
    int height = 0;
    QList<Item> items = prepareBand(*band, height);
    int top = m_cury;
    int topPage = m_pageNo;
    const bool grows = pageEndGrows();
    // A record counts on the page where its band is finally printed (where its
    // first part lies when it splits), after every break its grown band made, so
    // the footer of the page it left does not count it.
    bool counted = record == nullptr;
    bool started = false; // a part of the band is placed
    // The band goes to the next page whole and is evaluated there; false when the
    // fill may start no other page.
    const auto startOnNextPage = [&] {
        if (!toNextPage())
            return false;
        fresh = true;
        m_pageFresh = false;
        items = prepareBand(*band, height);
        top = m_cury;
        topPage = m_pageNo;
        return true;
    };
    for (;;) {
        // The page's end bands as they print when this band is the page's last: laid
        // out with the band counted, before the band is placed.
        const bool countsHere = !counted;
        QList<Stats> before;
        if (countsHere && grows) {
            for (const Total *t : std::as_const(m_totalList))
                before.append(t->current);
            accumulate(record);
        }
        const PageEnd end = grows ? layOutPageEnd() : *m_pageEnd;
        const int limit = pageBottom() - end.height();
        const auto commit = [&] {
            if (countsHere && !grows)
                accumulate(record);
            counted = true;
            commitPageEnd(end);
        };
        if (m_cury + height <= limit) {
            commit();
            break;
        }
        if (countsHere && grows)
            for (int t = 0; t < m_totalList.size(); ++t)
                m_totalList[t]->current = before[t];
        const int pageRoom = limit - m_bodyTop;
        if (!fresh && m_cury > m_bodyTop && (pageRoom <= 0 || (!band->allowSplit() && height <= pageRoom))) {
            // Grown past the room left, it fits on a page of its own (or the end
            // bands, grown with this page's values, leave it none here): it moves to
            // the next page whole, and is evaluated there.
            if (!startOnNextPage()) {
                countAlone(record);
                return;
            }
            continue;
        }
        if (pageRoom <= 0)
            failPageEnd(end, *band);
        // Else it splits between lines, page by page.
        const int room = limit - m_cury;
        QList<Item> part, rest;
        const bool progress = split(items, room, pageRoom, part, rest);
        if (!progress && m_cury <= m_bodyTop) {
            // What is left of the band cannot get onto an empty page (a line of
            // text or an object taller than the page): it is clipped to this
            // page, so that every page takes some of the band. What the clip
            // would drop whole (lines of text below the first, an object below
            // the page) fails the fill instead, naming the object.
            failOnDropped(items, room);
            items = clipped(items, room);
            height = room;
            if (countsHere && grows)
                accumulate(record);
            commit();
            break;
        }
        if (!carriesOn(rest)) {
            // Only blank remainders are left (the empty rest of a frame, a line
            // or the band): the band ends with this page.
            items = part;
            height = room;
            if (countsHere && grows)
                accumulate(record);
            commit();
            break;
        }
        if (!started && !shows(part) && m_cury > m_bodyTop) {
            // Nothing of the band would show on this page but the tops of its lines
            // and frames: it starts on the next page, and is evaluated there.
            if (!startOnNextPage()) {
                countAlone(record);
                return;
            }
            continue;
        }
        if (!part.isEmpty()) {
            if (countsHere && grows)
                accumulate(record);
            commit();
        }
        started = true;
        place(part);
        // The page's end bands follow the part (the column footer right under it).
        for (const Item &i : std::as_const(part))
            m_cury = qMax(m_cury, top + i.o.top + i.o.height);
        newPage();
        fresh = true;
        m_pageFresh = false;
        items = rest;
        height = 0;
        for (const Item &i : items)
            height = qMax(height, i.o.top + i.o.height);
        for (Item &i : items)
            if (i.keepsBottom)
                i.o.height = qMax(i.o.height, height - i.bottomGap - i.o.top);
        top = m_cury;
        topPage = m_pageNo;
    }
    place(items);
    m_cury += height;
    const int bottom = m_cury;
    // Subreports print from their place in the band; the next band follows the
    // longer of the band and its subreports.
    for (ReportView *v : m_bands->views.value(band))
        if (auto *sub = qobject_cast<SubReportView *>(v); sub && sub->visible()) {
            const int at = topPage == m_pageNo ? top + sub->top() - band->top() : m_cury;
            printSubReport(*sub, at);
            if (topPage == m_pageNo && m_cury < bottom)
                m_cury = bottom;
        }
    if (isFooter(band->bandType()))
        resetTotals(band);
    // The next page starts when something prints on it: after the last band no
    // page is started.
    if (band->newPageAfter())
        m_breakPending = true;
}

// A record whose band does not print counts on the page being filled; when the
// page's end bands grow with it beyond the room the page has left, it counts on the
// next page instead.
void ReportFiller::countAlone(BandView *record)
{
    if (!record)
        return;
    if (!pageEndGrows()) {
        accumulate(record);
        return;
    }
    for (;;) {
        QList<Stats> before;
        for (const Total *t : std::as_const(m_totalList))
            before.append(t->current);
        accumulate(record);
        const PageEnd end = layOutPageEnd();
        if (m_cury <= pageBottom() - end.height()) {
            commitPageEnd(end);
            return;
        }
        for (int t = 0; t < m_totalList.size(); ++t)
            m_totalList[t]->current = before[t];
        if (m_cury <= m_bodyTop)
            failPageEnd(end, *record);
        newPage();
    }
}

void ReportFiller::printSubReport(SubReportView &sub, int top)
{
    if (m_subDepth >= kMaxSubReportDepth)
        rethrow(sub, QStringLiteral("subreports nested deeper than %1 levels").arg(kMaxSubReportDepth));
    ReportPage *page = m_report.pages().value(sub.subPage());
    PageBands *saved = m_bands;
    const int savedX = m_xOffset;
    const int savedLine = m_lineNo;
    QPointer<DataSet> savedMaster = m_masterDataSet;
    ++m_subDepth;
    m_bands = &bandsOf(*page);
    m_xOffset += sub.left();
    m_cury = top;
    struct Restore
    {
        ReportFiller &f;
        PageBands *bands;
        int x, line;
        QPointer<DataSet> master;
        ~Restore()
        {
            --f.m_subDepth;
            f.m_bands = bands;
            f.m_xOffset = x;
            f.m_lineNo = line;
            f.m_masterDataSet = master;
        }
    } restore{*this, saved, savedX, savedLine, savedMaster};
    printBody();
}

// The objects of a band as printed now (their tops relative to the band), and the
// band's height: grown with stretched objects, which keep their distance to the
// band's bottom.
QList<ReportFiller::Item> ReportFiller::prepareBand(BandView &band, int &height)
{
    QList<Item> items;
    for (ReportView *v : m_bands->views.value(&band))
        if (!qobject_cast<SubReportView *>(v))
            prepareView(*v, band, items);
    height = heightOf(band);
    for (const Item &i : items)
        height = qMax(height, i.o.top + i.o.height);
    for (Item &i : items)
        if (i.keepsBottom)
            i.o.height = qMax(i.o.height, height - i.bottomGap - i.o.top);
    return items;
}

PreparedObject ReportFiller::baseObject(const ReportView &view)
{
    PreparedObject o;
    o.kind = view.kind();
    o.name = view.name();
    o.left = view.left();
    o.top = view.top();
    o.width = view.width();
    o.height = view.height();
    o.frameTyp = view.frameTyp();
    o.frameColor = view.frameColor();
    o.frameStyle = int(view.frameStyle());
    o.frameWidth = view.frameWidth();
    o.fillColor = view.fillColor();
    return o;
}

void ReportFiller::prepareView(ReportView &view, const BandView &band, QList<Item> &out)
{
    const int bandTop = band.top();
    m_curySet = false;
    if (!view.visible())
        return;
    runScript(view);
    if (!view.visible())
        return;
    if (m_report.OnBeforePrint)
        m_report.OnBeforePrint(&view);
    Item item;
    item.o = baseObject(view);
    PreparedObject &o = item.o;
    o.left = bounded(qint64(m_left) + m_xOffset + view.left());
    o.top = bounded(qint64(view.top()) - bandTop);
    o.width = bounded(o.width);
    o.height = heightOf(view);
    const std::shared_ptr<ReportObjectKind> addIn = ReportObjectKind::find(view.kind());
    ReportView *saved = m_current;
    m_current = &view;
    try {
        if (auto *pic = qobject_cast<PictureView *>(&view)) {
            o.picture = pic->pictureData();
        } else if (auto *line = qobject_cast<LineView *>(&view)) {
            item.keepsBottom = line->stretched();
        } else if (auto *memo = qobject_cast<MemoView *>(&view)) {
            o.text = memoTemplate(view).evaluate(*this, memo->resolvedFormat());
            o.displayFormat = memo->resolvedFormat();
            o.font = memo->font();
            o.alignment = memo->alignment();
            const MemoHighlight &h = memo->highlight();
            if (!h.condition.trimmed().isEmpty() && evaluate(view, h.condition).toBool()) {
                o.font.color = h.fontColor;
                o.font.style = h.fontStyle;
                o.fillColor = h.fillColor;
            }
            if (memo->stretched() && (o.alignment & MemoAlign::Vertical)) {
                // A turned text grows along its height, its lines side by side
                // across the memo's width; it is laid out along the height it is
                // finally given when it is drawn.
                if (!o.text.isEmpty())
                    o.height = qMax(o.height, turnedHeight(o));
                item.keepsBottom = true;
            } else if (memo->stretched()) {
                const QStringList lines = MemoLayout::lines(o.text, o.font, o.width);
                QString filled = lines.join(u'\n');
                std::swap(filled, o.text);
                if (filled != o.text)
                    o.filledText = filled;
                o.height = qMax(o.height, MemoLayout::heightFor(int(lines.size()), o.font)
                                              + MemoLayout::topRoom(o.text, o.font, o.frameTyp, o.frameWidth));
                item.keepsBottom = true;
                item.wrapped = true;
            } else if (!o.text.isEmpty()) {
                checkFixedBox(view, o);
            }
        } else if (!addIn) {
            // A kind registered without an object kind of its own prints its text.
            o.text = memoTemplate(view).evaluate(*this);
            const QVariant pic = view.keptProperties().value(QStringLiteral("Picture"));
            if (pic.metaType().id() == QMetaType::QByteArray)
                o.picture = pic.toByteArray();
        }
        if (item.keepsBottom)
            item.bottomGap = bounded(qMax<qint64>(0, qint64(band.height()) - (qint64(view.top()) - bandTop + view.height())));
        if (addIn) {
            QList<PreparedObject> objects{o};
            addIn->prepare(view, *this, objects);
            for (int i = 0; i < objects.size(); ++i) {
                Item extra = item;
                extra.o = objects[i];
                out.append(extra);
            }
            m_current = saved;
            return;
        }
    } catch (const ReportError &e) {
        m_current = saved;
        rethrow(view, e.message());
    }
    m_current = saved;
    out.append(item);
}

// A memo of fixed size whose box does not show one line of its font down to its
// baseline could print its text only cut through its glyphs: the fill fails naming
// it. Measured once for the memo's font and box, not for each record; what a record's longer
// text loses below the box is marked where it is drawn (MemoLayout::shownLines).
void ReportFiller::checkFixedBox(const ReportView &view, const PreparedObject &o)
{
    // A box of no height or width shows nothing of its text, as a hidden memo does
    // (a script hides the footer article so): nothing of it prints cut.
    if (o.height <= 0 || o.width <= 0)
        return;
    const bool turned = o.alignment & MemoAlign::Vertical;
    // Below a frame line on top the text keeps clear of the line (MemoLayout::topRoom,
    // at most half the line's width and a unit).
    const int box = (turned ? o.width : o.height) - 2 * MemoLayout::kPadY
                    - (!turned && (o.frameTyp & FrameSide::Top) ? int(std::ceil(qMax(0.0, o.frameWidth) / 2.0 + 1.0)) : 0);
    auto it = m_fixedBoxes.find(&view);
    if (it == m_fixedBoxes.end() || it->box != box || !(it->font == o.font))
        it = m_fixedBoxes.insert(&view, FixedBox{o.font, box, MemoLayout::holdsOneLine(o.font, box)});
    if (!it->holds)
        throw ReportError(QStringLiteral("its box is %1 units %2, too small for one line of its %3-point font (%4 units): "
                                         "its text would print cut")
                              .arg(box)
                              .arg(turned ? QStringLiteral("wide") : QStringLiteral("high"))
                              .arg(o.font.size)
                              .arg(MemoLayout::heightFor(1, o.font)));
}

// The height a stretched memo of turned text needs: its text broken into lines
// along that height lies side by side within the memo's width. At least its
// designed height. Throws when no height does (its width holds no line, or fewer
// lines than its text has paragraphs).
int ReportFiller::turnedHeight(const PreparedObject &o)
{
    const int across = MemoLayout::linesShown(o.font, o.width - 2 * MemoLayout::kPadY);
    if (across < 1)
        throw ReportError(QStringLiteral("its width of %1 units is too small for one line of its %2-point turned text (%3 units)")
                              .arg(o.width)
                              .arg(o.font.size)
                              .arg(MemoLayout::heightFor(1, o.font)));
    const QStringList paragraphs = o.text.split(u'\n');
    if (paragraphs.size() > across)
        throw ReportError(QStringLiteral("its turned text has %1 lines, its width holds %2 side by side")
                              .arg(paragraphs.size())
                              .arg(across));
    const auto fits = [&](qint64 height) { return MemoLayout::lines(o.text, o.font, double(height), across + 1).size() <= across; };
    qint64 low = qMax(1, o.height);
    if (fits(low))
        return int(low);
    // Each paragraph on a line of its own fits; the least height that fits lies
    // between (lines never grow in number as the height grows).
    double widest = 0;
    for (const QString &p : paragraphs)
        widest = qMax(widest, MemoLayout::advance(p, o.font));
    qint64 high = qint64(std::ceil(widest)) + 2 * MemoLayout::kPadX + 4;
    if (high > kMaxExtent)
        throw ReportError(QStringLiteral("its turned text is longer than a page can be"));
    high = qMax(high, low + 1);
    while (!fits(high)) {
        if (high >= kMaxExtent)
            throw ReportError(QStringLiteral("its turned text is longer than a page can be"));
        high = qMin<qint64>(kMaxExtent, high * 2);
    }
    while (high - low > 1) {
        const qint64 mid = (low + high) / 2;
        (fits(mid) ? high : low) = mid;
    }
    return int(high);
}

void ReportFiller::place(const QList<Item> &items)
{
    QList<PreparedObject> &objects = m_out.pages.last().objects;
    for (const Item &i : items) {
        PreparedObject o = i.o;
        o.top += m_cury;
        objects.append(std::move(o));
    }
}

// Splits a band's objects at room units from its top: what lies above goes to
// part, what lies below to rest (its tops from the split). A stretched memo across
// the split keeps the lines that fit and gives the others to rest; a line or frame
// that follows the band continues in rest; another object across the split moves
// whole to rest. True when the split takes something of the band: an object placed
// whole, a line of text, or enough that the rest fits on an empty page.
bool ReportFiller::split(const QList<Item> &items, int room, int pageRoom, QList<Item> &part, QList<Item> &rest) const
{
    bool progress = false;
    for (const Item &i : items) {
        const PreparedObject &o = i.o;
        if (o.top + o.height <= room) {
            part.append(i);
            progress = true;
            continue;
        }
        if (o.top >= room) {
            Item r = i;
            r.o.top -= room;
            rest.append(r);
            continue;
        }
        const int above = room - o.top;
        // Stretched memos break between lines, lines and frames that follow the
        // band continue; a memo of fixed height moves whole unless it is taller
        // than the room of a whole page. A turned text runs along the memo's whole
        // height: it does not break.
        const bool memo = o.isMemo() || (o.kind == QLatin1String("RoundRect"));
        const bool turned = memo && (o.alignment & MemoAlign::Vertical) && !o.text.isEmpty();
        const bool breaks = o.isLine() || (memo && !turned && (i.wrapped || i.keepsBottom || o.height > pageRoom));
        if (breaks) {
            Item a = i, b = i;
            a.o.height = above;
            a.broken = true;
            b.o.top = 0;
            b.o.height = o.height - above;
            b.remainder = true;
            if (memo && !o.text.isEmpty()) {
                const QStringList lines = i.wrapped ? o.text.split(u'\n') : MemoLayout::lines(o.text, o.font, o.width);
                const double lineHeight = MemoLayout::lineHeight(o.font);
                const int room = MemoLayout::topRoom(o.text, o.font, o.frameTyp, o.frameWidth);
                const int fit = qBound(0, int(std::floor((above - room - 2 * MemoLayout::kPadY) / lineHeight + 1e-6)),
                                       int(lines.size()));
                a.o.text = lines.mid(0, fit).join(u'\n');
                b.o.text = lines.mid(fit).join(u'\n');
                splitFilledText(o, lines, fit, a.o, b.o);
                progress |= fit > 0;
                a.wrapped = b.wrapped = true;
                if (fit < lines.size())
                    b.o.height = qMax(b.o.height, MemoLayout::heightFor(int(lines.size() - fit), o.font)
                                                      + MemoLayout::topRoom(b.o.text, o.font, o.frameTyp, o.frameWidth));
            }
            part.append(a);
            rest.append(b);
            continue;
        }
        // An add-in object that no page holds goes on over the pages when its kind
        // breaks (a rich text, between its lines).
        if (!memo && !o.isLine() && o.height > pageRoom)
            if (const auto kind = ReportObjectKind::find(o.kind)) {
                Item a = i, b = i;
                if (kind->split(o, above, a.o, b.o)) {
                    a.broken = true;
                    b.remainder = true;
                    part.append(a);
                    rest.append(b);
                    progress = true;
                    continue;
                }
            }
        Item r = i;
        r.o.top = 0;
        rest.append(r);
    }
    int restHeight = 0;
    for (const Item &i : rest)
        restHeight = qMax(restHeight, i.o.top + i.o.height);
    return progress || restHeight <= pageRoom;
}

// The text as filled of a memo broken after its first fit lines: each part keeps
// the filled text of the lines it shows (null where that is its text).
void ReportFiller::splitFilledText(const PreparedObject &o, const QStringList &lines, int fit, PreparedObject &part,
                                   PreparedObject &rest)
{
    const QString &filled = o.unwrappedText();
    const QList<qsizetype> starts = MemoLayout::lineStarts(filled, lines);
    if (starts.size() != lines.size()) {
        part.filledText = rest.filledText = QString();
        return;
    }
    part.filledText = fit > 0 ? filled.left(starts[fit - 1] + lines[fit - 1].size()) : QString();
    rest.filledText = fit < lines.size() ? filled.mid(starts[fit]) : QString();
    for (PreparedObject *p : {&part, &rest})
        if (p->filledText == p->text)
            p->filledText = QString();
}

// Whether the part of a split band above a page's end shows something: a line of
// text, or an object placed whole (not the top of a line or frame that goes on).
bool ReportFiller::shows(const QList<Item> &part)
{
    for (const Item &i : part)
        if (!i.o.text.isEmpty() || !i.broken)
            return true;
    return false;
}

// Whether the rest of a split band has more than blank remainders of its objects.
bool ReportFiller::carriesOn(const QList<Item> &rest)
{
    for (const Item &i : rest)
        if (!i.remainder || !i.o.text.isEmpty())
            return true;
    return false;
}

// Fails the fill naming the first object that a clip at room units from the band's
// top would not merely cut at the edge but drop: an object with content lying
// wholly below, or lines of a text that start below (the first line may be cut).
void ReportFiller::failOnDropped(const QList<Item> &items, int room) const
{
    for (const Item &i : items) {
        const PreparedObject &o = i.o;
        const bool hasContent = o.isMemo() ? !o.text.isEmpty() : !(i.remainder || o.isLine());
        if (o.top >= room) {
            if (hasContent)
                throw ReportError(QStringLiteral("%1: does not fit on an empty page and would not print").arg(o.name));
            continue;
        }
        if (!o.isMemo() || o.text.isEmpty() || o.top + o.height <= room)
            continue;
        // A turned text runs along the memo's whole height: a clip cuts every line.
        if (o.alignment & MemoAlign::Vertical)
            throw ReportError(QStringLiteral("%1: its turned text is %2 units long and does not fit on an empty page (%3 units)")
                                  .arg(o.name)
                                  .arg(o.height)
                                  .arg(room - o.top));
        const QStringList lines = i.wrapped ? o.text.split(u'\n') : MemoLayout::lines(o.text, o.font, o.width);
        const double lineHeight = MemoLayout::lineHeight(o.font);
        const double textTop = o.top + MemoLayout::kPadY + MemoLayout::topRoom(o.text, o.font, o.frameTyp, o.frameWidth);
        const int starting = qMax(1, int(std::ceil((room - textTop) / lineHeight - 1e-6)));
        if (lines.size() > starting)
            throw ReportError(QStringLiteral("%1: its text does not fit on an empty page: %2 of its %3 lines would not print")
                                  .arg(o.name)
                                  .arg(lines.size() - starting)
                                  .arg(lines.size()));
    }
}

// A band's objects cut at room units from its top: what starts below is left out,
// what reaches below ends there.
QList<ReportFiller::Item> ReportFiller::clipped(const QList<Item> &items, int room)
{
    QList<Item> out;
    for (const Item &i : items) {
        if (i.o.top >= room)
            continue;
        Item c = i;
        c.o.height = qMin(c.o.height, room - c.o.top);
        out.append(c);
    }
    return out;
}

void ReportFiller::runDataBand(BandView *data, BandView *header, BandView *footer, int level)
{
    DataSet *ds = nullptr;
    if (!data->dataSet().isEmpty()) {
        ds = m_report.findDataSet(data->dataSet());
        if (!ds)
            rethrow(*data, QStringLiteral("data set '%1' not found").arg(data->dataSet()));
    }
    QPointer<DataSet> outer = m_masterDataSet;
    // A detail follows its master record; so does the first data band of a
    // subreport printed in a master's band, once for each master record.
    if ((level > 0 || m_subDepth > 0) && ds)
        linkDetail(*ds, outer);
    if (ds && !ds->active())
        ds->open();
    const bool hasRecords = !ds || !ds->isEmpty();
    if (!hasRecords)
        return;
    PageBands *bands = m_bands;
    if (header)
        printBand(header);
    const QList<BandView *> groups = level == 0 ? bands->groupHeaders : QList<BandView *>();
    QList<QVariant> groupValues;
    const int savedLine = m_lineNo;
    m_lineNo = 0;
    bool first = true;
    if (ds)
        ds->first();
    while (ds ? !ds->eof() : first) {
        m_masterDataSet = ds;
        // Group breaks: close inner groups from the changed level on, open them again.
        int changed = int(groups.size());
        QList<QVariant> values;
        for (int g = 0; g < groups.size(); ++g) {
            ReportView *saved = m_current;
            m_current = groups[g];
            try {
                values.append(m_groupExprs.value(groups[g])->evaluate(*this));
            } catch (const ReportError &e) {
                m_current = saved;
                rethrow(*groups[g], e.message());
            }
            m_current = saved;
            if (changed == groups.size() && (first || values[g] != groupValues[g]))
                changed = g;
        }
        if (changed < groups.size()) {
            if (!first) {
                // The footers of the groups that ended show the last record of their
                // group, not the first of the next one.
                if (ds)
                    ds->prior();
                for (int g = int(groups.size()) - 1; g >= changed; --g)
                    if (g < bands->groupFooters.size())
                        printBand(bands->groupFooters[g]);
                if (ds)
                    ds->next();
            }
            for (int g = changed; g < groups.size(); ++g)
                printBand(groups[g]);
        }
        groupValues = values;
        ++m_lineNo;
        ++m_records;
        progress(false);
        printBand(data, data);
        if (level + 1 < 3 && bands->data[level + 1]) {
            const int line = m_lineNo;
            runDataBand(bands->data[level + 1], bands->header[level + 1], bands->footer[level + 1], level + 1);
            m_lineNo = line;
            m_masterDataSet = ds;
        }
        first = false;
        if (ds)
            ds->next();
    }
    // After the report's last record no new page is asked for: its group footers,
    // its footer and the summary follow on its page.
    const bool lastOfReport = level == 0 && m_subDepth == 0;
    if (lastOfReport)
        m_breakPending = false;
    for (int g = int(groups.size()) - 1; g >= 0; --g)
        if (g < bands->groupFooters.size())
            printBand(bands->groupFooters[g]);
    if (footer)
        printBand(footer);
    if (lastOfReport)
        m_breakPending = false;
    m_lineNo = savedLine;
    m_masterDataSet = outer;
}

void ReportFiller::accumulate(BandView *dataBand)
{
    for (Total *t : m_totalList) {
        if (t->dataBand != dataBand)
            continue;
        Stats &s = t->current;
        ++s.count;
        if (t->kind == QLatin1String("COUNT") || t->call->args.isEmpty())
            continue;
        QVariant v;
        try {
            v = t->call->args[0]->evaluate(*this);
            s.sum.add(v);
        } catch (const ReportError &e) {
            rethrow(*t->band, e.message());
        }
        // Numbers as they are (a 64-bit integer or an exact decimal keeps its digits),
        // anything else as the number it holds.
        if (!ExprNode::isNumber(v))
            v = ExprNode::toNumber(v);
        if (s.count == 1) {
            s.min = s.max = v;
        } else {
            if (ExprNode::compareValues(v, s.min) < 0)
                s.min = v;
            if (ExprNode::compareValues(v, s.max) > 0)
                s.max = v;
        }
    }
}

void ReportFiller::resetTotals(BandView *footer)
{
    if (footer->bandType() == BandType::ReportSummary)
        return;
    for (Total *t : m_totalList)
        if (t->band == footer)
            t->current = Stats();
}

// A header starts what its totals count: the totals of its previous print are
// complete and kept for the second pass.
void ReportFiller::openHeaderTotals(BandView *header)
{
    for (Total *t : m_totalList) {
        if (t->band != header)
            continue;
        if (t->instance >= 0) {
            if (t->made.size() <= t->instance)
                t->made.resize(t->instance + 1);
            t->made[t->instance] = t->current;
        }
        ++t->instance;
        t->current = Stats();
    }
}

void ReportFiller::closeHeaderTotals()
{
    for (Total *t : m_totalList)
        if (t->ahead && t->instance >= 0) {
            if (t->made.size() <= t->instance)
                t->made.resize(t->instance + 1);
            t->made[t->instance] = t->current;
        }
}

bool ReportFiller::aggregate(const ExprNode &call, QVariant &result)
{
    const Total *t = m_totals.value(&call);
    if (!t)
        return false;
    // A header shows the total of what it heads, known from the pass before.
    const Stats s = t->ahead && m_pass > 1 ? t->shown.value(t->instance) : t->current;
    if (t->kind == QLatin1String("COUNT"))
        result = s.count;
    else if (t->kind == QLatin1String("SUM"))
        result = s.sum.value();
    else if (t->kind == QLatin1String("AVG"))
        result = s.count ? s.sum.toDouble() / double(s.count) : 0.0;
    else if (t->kind == QLatin1String("MIN"))
        result = s.min;
    else
        result = s.max;
    return true;
}

QString ReportFiller::text(ReportView &view, bool html)
{
    ReportView *saved = m_current;
    m_current = &view;
    try {
        const QString out = memoTemplate(view).evaluate(*this, QString(), html ? escapeHtml : nullptr);
        m_current = saved;
        return out;
    } catch (...) {
        m_current = saved;
        throw;
    }
}

QVariant ReportFiller::evaluate(ReportView &view, const QString &expression)
{
    const QString key = QString::number(quintptr(&view)) + QChar(0x1F) + expression;
    auto it = m_viewExprs.find(key);
    if (it == m_viewExprs.end())
        it = m_viewExprs.insert(key, ExprParser::parse(expression));
    ReportView *saved = m_current;
    m_current = &view;
    try {
        const QVariant v = (*it)->evaluate(*this);
        m_current = saved;
        return v;
    } catch (...) {
        m_current = saved;
        throw;
    }
}

DataSet *ReportFiller::dataSet(const QString &name)
{
    return m_report.findDataSet(name);
}

void ReportFiller::linkDetail(DataSet &detail, DataSet *master)
{
    auto *query = qobject_cast<Query *>(&detail);
    if (!query || !master || master == &detail)
        return;
    bool linked = false;
    for (Param &p : query->params())
        if (Field *f = master->findField(p.name)) {
            p.setValue(f->value());
            linked = true;
        }
    if (linked || !query->active()) {
        query->close();
        query->open();
    }
}

bool ReportFiller::name(const QString &n, QVariant &value)
{
    const QString u = n.toUpper();
    if (u == QLatin1String("PAGE#")) { value = qint64(m_pageNo); return true; }
    if (u == QLatin1String("TOTALPAGES")) { value = qint64(m_totalPages); return true; }
    if (u == QLatin1String("LINE#")) { value = qint64(m_lineNo); return true; }
    if (u == QLatin1String("DATE")) { value = Clock::today(); return true; }
    if (u == QLatin1String("TIME")) { value = Clock::now().time().toString(QStringLiteral("HH:mm:ss")); return true; }
    if (u == QLatin1String("CURY")) { value = qint64(m_cury); return true; }
    if (u == QLatin1String("FREESPACE")) { value = qint64(m_pageBands ? m_bottomLimit - m_cury : 0); return true; }
    if (u == QLatin1String("PAGEHEIGHT")) { value = qint64(m_page ? m_page->heightUnits() : 0); return true; }
    if (u == QLatin1String("PAGEWIDTH")) { value = qint64(m_page ? m_page->widthUnits() : 0); return true; }
    if (auto it = m_runtimeVars.constFind(u); it != m_runtimeVars.constEnd()) {
        value = *it;
        return true;
    }
    if (m_current) {
        const QVariant v = m_current->prop(n);
        if (v.isValid()) {
            value = v;
            return true;
        }
    }
    if (m_report.hasVariable(n)) {
        const QString text = m_report.variable(n);
        auto it = m_variableExprs.find(u);
        if (it == m_variableExprs.end() || it->lines.value(0) != text)
            it = m_variableExprs.insert(u, {QStringList{text}, text.trimmed().isEmpty() ? nullptr : ExprParser::parse(text)});
        // Held here: evaluating may parse another text of the same variable.
        const ExprPtr expr = it->parsed;
        if (!expr) {
            value = QString();
            return true;
        }
        struct DepthGuard
        {
            int &depth;
            ~DepthGuard() { --depth; }
        } guard{++m_variableDepth};
        if (m_variableDepth > kMaxVariableDepth)
            throw ReportError(QStringLiteral("variable '%1' refers to itself").arg(n));
        // Variables made of variables can multiply the work of one expression
        // beyond any use (each doubling the one before): an expression may evaluate
        // only so many of them.
        if (m_variableDepth == 1)
            m_variableEvaluations = 0;
        if (++m_variableEvaluations > m_limits.maxVariableEvaluations)
            throw ReportError(QStringLiteral("variable '%1' needs more than %2 variable evaluations, the most one expression may make")
                                  .arg(n)
                                  .arg(m_limits.maxVariableEvaluations));
        if ((m_variableEvaluations & 0x3FF) == 0)
            progress(false);
        value = expr->evaluate(*this);
        return true;
    }
    return false;
}

bool ReportFiller::member(const QString &owner, const QString &m, QVariant &value)
{
    if (DataSet *ds = m_report.findDataSet(owner)) {
        Field *f = ds->findField(m);
        if (!f)
            return false;
        value = f->isNull() ? QVariant() : f->value();
        return true;
    }
    if (ReportView *v = m_report.findObject(owner)) {
        value = v->prop(m);
        return value.isValid();
    }
    return false;
}

void ReportFiller::callMethod(const QString &owner, const QString &method, const QVariantList &args)
{
    ReportView *v = m_report.findObject(owner);
    if (!v)
        throw ReportError(QStringLiteral("unknown object '%1'").arg(owner));
    if (!v->callMethod(method, args))
        throw ReportError(QStringLiteral("%1 has no method %2").arg(owner, method));
}

void ReportFiller::assign(const QString &owner, const QString &n, const QVariant &value)
{
    if (owner.isEmpty()) {
        if (n.compare(QLatin1String("CURY"), Qt::CaseInsensitive) == 0) {
            m_cury = bounded(qint64(qBound(-double(kMaxExtent), ExprNode::toNumber(value), double(kMaxExtent))));
            m_curySet = true;
            return;
        }
        if (m_current && m_current->setProp(n, value))
            return;
        m_runtimeVars.insert(n.toUpper(), value);
        return;
    }
    ReportView *v = m_report.findObject(owner);
    if (!v)
        throw ReportError(QStringLiteral("unknown object '%1'").arg(owner));
    if (!v->setProp(n, value))
        throw ReportError(QStringLiteral("%1 has no property %2").arg(owner, n));
}

} // namespace kx
