#pragma once
// kx::ReportFiller: fills a report template with the data sets of its owner and
// gives the prepared report.
//
// Bands: page header, report title (first page, under the page header), page footer
// (the footer at the page's bottom margin unless its script sets CURY), column
// header and footer, master/detail/subdetail data with their headers and footers,
// group headers (a new group starts when the header's GroupCondition changes) and
// footers (paired inner to outer), and the report summary. A band that does not fit
// above the page footer starts a new page. A detail data set that is a query gets
// the current master record's values for its parameters of the same names and is
// opened again for each master record.
//
// Totals: SUM(expr), AVG(expr), MIN(expr), MAX(expr) and COUNT() in a footer or the
// summary accumulate over the records of the footer's data band (a detail footer's
// detail band, a subdetail footer's subdetail band, the master band for the others)
// or of the data band named by a second argument, since that footer was last
// printed. A record counts on the page its band is printed on.
//
// Objects are placed from the page's left and top margins. Filling leaves the
// template as it was: what scripts change is put back before each pass and at the
// end.
//
// Scripts of bands and memos run before the object prints. Special variables: PAGE#,
// TOTALPAGES, LINE#, DATE, TIME, FREESPACE, CURY (assignable), PAGEHEIGHT, PAGEWIDTH.
// Reports that use TOTALPAGES are filled twice.

#include "platform/report/expr/MemoTemplate.h"
#include "platform/report/expr/ReportScript.h"
#include "platform/report/fill/PreparedReport.h"

#include <QHash>
#include <QPointer>

namespace kx {

class BandView;
class DataSet;
class Report;
class ReportPage;
class ReportView;

class ReportFiller : public ScriptContext
{
public:
    explicit ReportFiller(Report &report);
    ~ReportFiller() override;

    // Throws ReportError naming the object and the cause.
    PreparedReport prepare();
    // True when the last prepare needed two passes.
    bool usedTwoPasses() const { return m_twoPasses; }

    bool name(const QString &name, QVariant &value) override;
    bool member(const QString &owner, const QString &member, QVariant &value) override;
    bool aggregate(const ExprNode &call, QVariant &result) override;
    void assign(const QString &owner, const QString &name, const QVariant &value) override;

private:
    struct PageBands;
    struct Total;

    void fillPass();
    void fillPage(ReportPage &page);
    void startPage();
    void endPage();
    // Prints a band; record is the data band whose current record the band shows,
    // counted into the totals once the band's page is known.
    void printBand(BandView *band, BandView *record = nullptr);
    void runDataBand(BandView *data, BandView *header, BandView *footer, int level);
    void linkDetail(DataSet &detail, DataSet *master);
    void emitView(ReportView &view, int top);
    void accumulate(BandView *dataBand);
    void resetTotals(BandView *footer);
    const MemoTemplate &memoTemplate(ReportView &view);
    const ReportScript &script(ReportView &view);
    void runScript(ReportView &view);
    void collectTotals(ReportView &view, const MemoTemplate &t);
    void dropTotals(const ReportView &view);
    bool usesTotalPages();
    [[noreturn]] void rethrow(const ReportView &view, const QString &message) const;

    Report &m_report;
    PreparedReport m_out;
    bool m_twoPasses = false;
    int m_totalPages = 0;
    int m_pageNo = 0;
    int m_lineNo = 0;
    int m_cury = 0;
    int m_left = 0; // the page's left margin, units
    bool m_curySet = false;
    bool m_pageOpen = false;
    bool m_pageFresh = false;
    ReportPage *m_page = nullptr;
    PageBands *m_bands = nullptr;
    ReportView *m_current = nullptr;
    QPointer<DataSet> m_masterDataSet;
    template <typename T>
    struct Parsed
    {
        QStringList lines; // the text it was parsed from
        T parsed;
    };
    QHash<const ReportView *, Parsed<MemoTemplate>> m_templates;
    QHash<const ReportView *, Parsed<ReportScript>> m_scripts;
    QHash<QString, ExprPtr> m_variableExprs; // upper-case name
    QHash<QString, QVariant> m_runtimeVars;  // upper-case name, set by scripts
    QHash<const BandView *, ExprPtr> m_groupExprs;
    QHash<const ExprNode *, Total *> m_totals;
    QList<Total *> m_totalList;
    int m_variableDepth = 0;
};

} // namespace kx
