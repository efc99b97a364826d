#include "platform/report/fill/ReportFiller.h"

#include "platform/report/fill/TemplateState.h"

#include "platform/report/expr/ExprParser.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/LineView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/PictureView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <cmath>

namespace kx {

namespace {
constexpr int kMaxVariableDepth = 32;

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
} // namespace

struct ReportFiller::PageBands
{
    BandView *title = nullptr, *summary = nullptr, *pageHeader = nullptr, *pageFooter = nullptr;
    BandView *columnHeader = nullptr, *columnFooter = nullptr;
    BandView *data[3] = {}, *header[3] = {}, *footer[3] = {};
    QList<BandView *> groupHeaders, groupFooters; // outer first; footers paired outer first
    QHash<const BandView *, QList<ReportView *>> views;
    int bottomLimit = 0;

    // The data band whose records a total without a band name counts: a detail or
    // subdetail footer counts its own level; group footers, the master footer, the
    // page and column footers and the summary count the master records.
    BandView *dataBandOf(const BandView *footer) const
    {
        switch (footer->bandType()) {
        case BandType::DetailFooter: return data[1];
        case BandType::SubDetailFooter: return data[2];
        default: return data[0];
        }
    }
};

struct ReportFiller::Total
{
    const ReportView *owner = nullptr; // the object whose text holds the call
    const ExprNode *call = nullptr;
    QString kind;            // SUM, AVG, MIN, MAX, COUNT
    BandView *footer = nullptr;
    BandView *dataBand = nullptr;
    QString dataBandName;
    double sum = 0, min = 0, max = 0;
    qint64 count = 0;
};

ReportFiller::ReportFiller(Report &report)
    : m_report(report)
{
}

ReportFiller::~ReportFiller()
{
    qDeleteAll(m_totalList);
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

// Registers the totals a footer's memo uses.
void ReportFiller::collectTotals(ReportView &view, const MemoTemplate &t)
{
    BandView *band = view.page() ? view.page()->bandOf(&view) : nullptr;
    std::function<void(const ExprNode &)> walk = [&](const ExprNode &n) {
        if (n.kind == ExprNode::Call && isAggregateName(n.name)) {
            if (!band || !isFooter(band->bandType()))
                throw ReportError(QStringLiteral("%1 is allowed only in footers and the summary").arg(n.name.toUpper()));
            auto *total = new Total;
            total->owner = &view;
            total->call = &n;
            total->kind = n.name.toUpper();
            total->footer = band;
            if (n.args.size() > 1 && n.args[1]->kind == ExprNode::Name)
                total->dataBandName = n.args[1]->name;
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

bool ReportFiller::usesTotalPages()
{
    for (ReportPage *page : m_report.pages())
        for (ReportView *v : page->views()) {
            if (!qobject_cast<BandView *>(v) && memoTemplate(*v).uses(QStringLiteral("TOTALPAGES")))
                return true;
            if (v->script().join(u' ').contains(QStringLiteral("TOTALPAGES"), Qt::CaseInsensitive))
                return true;
        }
    for (const auto &var : m_report.variables())
        if (var.second.contains(QStringLiteral("TOTALPAGES"), Qt::CaseInsensitive))
            return true;
    return false;
}

PreparedReport ReportFiller::prepare()
{
    // Each pass starts from the template as loaded, and the template is given back
    // unchanged, whatever the scripts set.
    TemplateState state(m_report);
    m_twoPasses = usesTotalPages();
    m_totalPages = 0;
    fillPass();
    if (m_twoPasses) {
        m_totalPages = m_out.pageCount();
        state.restore();
        fillPass();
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
        t->sum = t->min = t->max = 0;
        t->count = 0;
    }
    for (ReportPage *page : m_report.pages())
        fillPage(*page);
}

void ReportFiller::fillPage(ReportPage &page)
{
    PageBands bands;
    m_page = &page;
    m_bands = &bands;
    for (BandView *b : page.bands()) {
        bands.views.insert(b, page.viewsOf(b));
        switch (b->bandType()) {
        case BandType::ReportTitle: bands.title = b; break;
        case BandType::ReportSummary: bands.summary = b; break;
        case BandType::PageHeader: bands.pageHeader = b; break;
        case BandType::PageFooter: bands.pageFooter = b; break;
        case BandType::ColumnHeader: bands.columnHeader = b; break;
        case BandType::ColumnFooter: bands.columnFooter = b; break;
        case BandType::MasterHeader: bands.header[0] = b; break;
        case BandType::MasterData: bands.data[0] = b; break;
        case BandType::MasterFooter: bands.footer[0] = b; break;
        case BandType::DetailHeader: bands.header[1] = b; break;
        case BandType::DetailData: bands.data[1] = b; break;
        case BandType::DetailFooter: bands.footer[1] = b; break;
        case BandType::SubDetailHeader: bands.header[2] = b; break;
        case BandType::SubDetailData: bands.data[2] = b; break;
        case BandType::SubDetailFooter: bands.footer[2] = b; break;
        case BandType::GroupHeader: bands.groupHeaders.append(b); break;
        case BandType::GroupFooter: bands.groupFooters.prepend(b); break;
        default: break;
        }
    }
    auto byTop = [](BandView *a, BandView *b) { return a->top() < b->top(); };
    std::sort(bands.groupHeaders.begin(), bands.groupHeaders.end(), byTop);
    std::sort(bands.groupFooters.begin(), bands.groupFooters.end(), [](BandView *a, BandView *b) {
        return a->top() > b->top();
    });
    for (Total *t : m_totalList) {
        t->dataBand = bands.dataBandOf(t->footer);
        if (!t->dataBandName.isEmpty())
            if (auto *b = qobject_cast<BandView *>(page.findView(t->dataBandName)))
                t->dataBand = b;
    }
    for (BandView *g : bands.groupHeaders) {
        if (!m_groupExprs.contains(g)) {
            try {
                m_groupExprs.insert(g, ExprParser::parse(g->groupCondition()));
            } catch (const ReportError &e) {
                rethrow(*g, e.message());
            }
        }
    }

    startPage();
    if (bands.title)
        printBand(bands.title);
    if (bands.data[0])
        runDataBand(bands.data[0], bands.header[0], bands.footer[0], 0);
    if (bands.summary)
        printBand(bands.summary);
    endPage();
    m_bands = nullptr;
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
    m_out.pages.append(std::move(p));
    m_left = int(std::lround(unitsFromTenthMm(m_page->marginLeft())));
    ++m_pageNo;
    m_pageOpen = true;
    m_cury = int(std::lround(unitsFromTenthMm(m_page->marginTop())));
    m_bands->bottomLimit = m_page->heightUnits() - int(std::lround(unitsFromTenthMm(m_page->marginBottom())))
                           - (m_bands->pageFooter && m_bands->pageFooter->visible() ? m_bands->pageFooter->height() : 0)
                           - (m_bands->columnFooter ? m_bands->columnFooter->height() : 0);
    if (m_bands->pageHeader && (m_pageNo > 1 || m_bands->pageHeader->printOnFirstPage()))
        printBand(m_bands->pageHeader);
    if (m_bands->columnHeader)
        printBand(m_bands->columnHeader);
    m_pageFresh = true;
}

void ReportFiller::endPage()
{
    if (!m_pageOpen)
        return;
    m_pageOpen = false;
    if (m_bands->columnFooter)
        printBand(m_bands->columnFooter);
    if (BandView *footer = m_bands->pageFooter) {
        m_curySet = false;
        runScript(*footer);
        if (footer->visible()) {
            if (!m_curySet)
                m_cury = m_page->heightUnits() - int(std::lround(unitsFromTenthMm(m_page->marginBottom())))
                         - footer->height();
            for (ReportView *v : m_bands->views.value(footer))
                emitView(*v, m_cury + v->top() - footer->top());
            m_cury += footer->height();
        }
        resetTotals(footer);
    }
}

void ReportFiller::printBand(BandView *band, BandView *record)
{
    const bool pageBand = band->bandType() == BandType::PageFooter || band->bandType() == BandType::ColumnFooter
                          || band->bandType() == BandType::PageHeader || band->bandType() == BandType::ColumnHeader;
    m_curySet = false;
    runScript(*band);
    if (!band->visible()) {
        if (record)
            accumulate(record);
        return;
    }
    if (!pageBand && !m_pageFresh && m_cury + band->height() > m_bands->bottomLimit) {
        endPage();
        startPage();
    }
    // A record counts on the page it is printed on, after any break its band made.
    if (record)
        accumulate(record);
    if (!pageBand)
        m_pageFresh = false;
    for (ReportView *v : m_bands->views.value(band))
        emitView(*v, m_cury + v->top() - band->top());
    m_cury += band->height();
    if (isFooter(band->bandType()))
        resetTotals(band);
    if (band->newPageAfter() && !pageBand) {
        endPage();
        startPage();
    }
}

void ReportFiller::linkDetail(DataSet &detail, DataSet *master)
{
    auto *query = qobject_cast<Query *>(&detail);
    if (!query || !master)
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

void ReportFiller::runDataBand(BandView *data, BandView *header, BandView *footer, int level)
{
    DataSet *ds = nullptr;
    if (!data->dataSet().isEmpty()) {
        ds = m_report.findDataSet(data->dataSet());
        if (!ds)
            rethrow(*data, QStringLiteral("data set '%1' not found").arg(data->dataSet()));
    }
    QPointer<DataSet> outer = m_masterDataSet;
    if (level > 0 && ds)
        linkDetail(*ds, outer);
    if (ds && !ds->active())
        ds->open();
    const bool hasRecords = !ds || !ds->isEmpty();
    if (!hasRecords)
        return;
    if (header)
        printBand(header);
    const QList<BandView *> groups = level == 0 ? m_bands->groupHeaders : QList<BandView *>();
    QList<QVariant> groupValues;
    const int savedLine = m_lineNo;
    m_lineNo = 0;
    bool first = true;
    if (ds)
        ds->first();
    while (ds ? !ds->eof() : first) {
        m_masterDataSet = ds;
        // Group breaks: close inner groups from the changed level on, open them again.
        int changed = groups.size();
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
            if (!first)
                for (int g = int(groups.size()) - 1; g >= changed; --g)
                    if (g < m_bands->groupFooters.size())
                        printBand(m_bands->groupFooters[g]);
            for (int g = changed; g < groups.size(); ++g)
                printBand(groups[g]);
        }
        groupValues = values;
        ++m_lineNo;
        printBand(data, data);
        if (level + 1 < 3 && m_bands->data[level + 1]) {
            const int line = m_lineNo;
            runDataBand(m_bands->data[level + 1], m_bands->header[level + 1], m_bands->footer[level + 1], level + 1);
            m_lineNo = line;
            m_masterDataSet = ds;
        }
        first = false;
        if (ds)
            ds->next();
    }
    for (int g = int(groups.size()) - 1; g >= 0; --g)
        if (g < m_bands->groupFooters.size())
            printBand(m_bands->groupFooters[g]);
    if (footer)
        printBand(footer);
    m_lineNo = savedLine;
    m_masterDataSet = outer;
}

void ReportFiller::accumulate(BandView *dataBand)
{
    for (Total *t : m_totalList) {
        if (t->dataBand != dataBand)
            continue;
        ++t->count;
        if (t->kind == QLatin1String("COUNT") || t->call->args.isEmpty())
            continue;
        double v = 0;
        try {
            v = ExprNode::toNumber(t->call->args[0]->evaluate(*this));
        } catch (const ReportError &e) {
            rethrow(*t->footer, e.message());
        }
        if (t->count == 1) {
            t->min = t->max = v;
        } else {
            t->min = qMin(t->min, v);
            t->max = qMax(t->max, v);
        }
        t->sum += v;
    }
}

void ReportFiller::resetTotals(BandView *footer)
{
    if (footer->bandType() == BandType::ReportSummary)
        return;
    for (Total *t : m_totalList)
        if (t->footer == footer) {
            t->sum = t->min = t->max = 0;
            t->count = 0;
        }
}

bool ReportFiller::aggregate(const ExprNode &call, QVariant &result)
{
    const Total *t = m_totals.value(&call);
    if (!t)
        return false;
    if (t->kind == QLatin1String("COUNT"))
        result = t->count;
    else if (t->kind == QLatin1String("SUM"))
        result = t->sum;
    else if (t->kind == QLatin1String("AVG"))
        result = t->count ? t->sum / double(t->count) : 0.0;
    else if (t->kind == QLatin1String("MIN"))
        result = t->min;
    else
        result = t->max;
    return true;
}

void ReportFiller::emitView(ReportView &view, int top)
{
    m_curySet = false;
    if (!view.visible())
        return;
    runScript(view);
    if (!view.visible())
        return;
    if (m_report.OnBeforePrint)
        m_report.OnBeforePrint(&view);
    PreparedObject o;
    o.kind = view.kind();
    o.name = view.name();
    o.left = m_left + view.left();
    o.top = top;
    o.width = view.width();
    o.height = view.height();
    o.frameTyp = view.frameTyp();
    o.frameColor = view.frameColor();
    o.frameStyle = int(view.frameStyle());
    o.frameWidth = view.frameWidth();
    o.fillColor = view.fillColor();
    if (auto *pic = qobject_cast<PictureView *>(&view)) {
        o.picture = pic->pictureData();
    } else if (!qobject_cast<LineView *>(&view)) {
        auto *memo = qobject_cast<MemoView *>(&view);
        ReportView *saved = m_current;
        m_current = &view;
        try {
            o.text = memoTemplate(view).evaluate(*this, memo ? memo->resolvedFormat() : QString());
            if (memo) {
                o.displayFormat = memo->resolvedFormat();
                o.font = memo->font();
                o.alignment = memo->alignment();
                const MemoHighlight &h = memo->highlight();
                if (!h.condition.trimmed().isEmpty() && ExprParser::parse(h.condition)->evaluate(*this).toBool()) {
                    o.font.color = h.fontColor;
                    o.font.style = h.fontStyle;
                    o.fillColor = h.fillColor;
                }
            }
        } catch (const ReportError &e) {
            m_current = saved;
            rethrow(view, e.message());
        }
        m_current = saved;
        const QVariant pic = view.keptProperties().value(QStringLiteral("Picture"));
        if (pic.metaType().id() == QMetaType::QByteArray)
            o.picture = pic.toByteArray();
    }
    m_out.pages.last().objects.append(std::move(o));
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
    if (u == QLatin1String("FREESPACE")) { value = qint64(m_bands ? m_bands->bottomLimit - m_cury : 0); return true; }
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
        auto it = m_variableExprs.find(u);
        if (it == m_variableExprs.end()) {
            const QString text = m_report.variable(n);
            it = m_variableExprs.insert(u, text.trimmed().isEmpty() ? nullptr : ExprParser::parse(text));
        }
        if (!*it) {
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
        value = (*it)->evaluate(*this);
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

void ReportFiller::assign(const QString &owner, const QString &n, const QVariant &value)
{
    if (owner.isEmpty()) {
        if (n.compare(QLatin1String("CURY"), Qt::CaseInsensitive) == 0) {
            m_cury = int(ExprNode::toNumber(value));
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
