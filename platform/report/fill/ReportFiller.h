#pragma once
// kx::ReportFiller: fills a report template with the data sets of its owner and
// gives the prepared report.
//
// Bands: page header, report title (first page, under the page header), page footer
// (the footer ends at the page's bottom margin unless its script sets CURY), overlay
// (every page, at its place in the design, under the other objects), column header
// and footer (the column footer right under the page's last band, above the page
// footer), master/detail/subdetail data with their headers and footers, group
// headers (a new group starts when the header's GroupCondition changes) and footers
// (paired inner to outer), and the report summary. A band that does not fit above
// the column and page footer starts a new page. A band that asks for a new page
// after it starts one only when another band prints, and not after the report's
// last record: the group footers, the footer and the summary that follow it print on
// its page, and no page is started after the last band. A detail data set that is a
// query gets the current master record's values for its parameters of the same names
// and is opened again for each master record.
//
// The page's end bands (column footer, page footer): their scripts run and their
// objects are laid out when a page starts, after its headers, and the room they take,
// grown with their stretched texts, is kept free below the body. When they may take
// another height from one layout to the next (a script, a stretched memo, an add-in
// object), they are laid out again with the page's values (its totals, the band's
// record counted) before each band of the body is placed, and print as laid out for
// the page's last band: a band they would then cover moves to the next page; when
// they leave no room on an empty page the fill fails naming the footer.
//
// Stretching: a stretched memo grows with its text (MemoLayout), a stretched memo
// or line keeps its distance to its band's bottom, and the band grows with its
// objects and pushes the bands below. A band that grew past the room left moves to
// the next page, or splits there when it allows splitting or is taller than a
// page: memos break between lines, lines and frames continue on the next page. A
// band that moves to the next page (or starts there, when nothing but the tops of
// its lines and frames would show on the page it leaves) runs its script and is
// evaluated again there, the variables its scripts set on the page it left put
// back: it shows the page it prints on. A stretched memo of turned text (Vertical
// alignment) grows along its height until its lines, broken along that height, lie
// side by side within its width; it does not break across pages, and one whose text
// its width cannot hold fails the fill naming it. A memo of fixed size whose box
// does not show one line of its font down to its baseline fails the fill naming it
// (checked once for its font and box; a box of no height shows nothing, as a hidden
// memo); a longer text than its box holds is drawn to
// the box's last line, which ends in an ellipsis.
// What cannot get onto an empty page (a line of text taller than the page's body,
// an object taller than the page) is clipped to the page, so every page takes
// some of the band and a fill always ends; a clip that would drop content whole
// (lines of text below the first, an object below the page, any of a turned text)
// fails the fill naming the object instead. A page whose header and footer bands
// leave no room for the others fails the fill naming the band that had to print.
//
// Subreports: a subreport object prints the bands of the page it names (title,
// data bands with their headers, footers and groups, summary) from its place in its
// band, moved right by its left edge; the band below follows the longer of the two.
// In a data band it prints for each record, its first data band linked to that
// record as a detail is to its master.
// Pages that are subreports are not printed as pages of their own.
//
// Add-in objects (check box, shape, bar code, rich text, rounded rectangle, cross
// table, and kinds registered from outside) are prepared by their ReportObjectKind.
//
// Totals: SUM(expr), AVG(expr), MIN(expr), MAX(expr) and COUNT() in a footer or the
// summary accumulate over the records of the footer's data band (a detail footer's
// detail band, a subdetail footer's subdetail band, the master band for the others)
// or of the data band named by a second argument (COUNT's only argument: COUNT(Band)),
// a band of any page, since that footer was last
// printed. A record counts on the page its band is finally printed on: a band that
// grew and moved to the next page counts there, a band that splits counts where it
// starts. In a header (group,
// page, master, detail, column header, report title) a total shows the total of
// what the header heads: the group, the page, the list, the whole report.
//
// Subreports that print one another fail the fill naming the subreport that closes
// the circle; subreports nest at most 8 deep.
//
// Filling reports its progress and can be cancelled; it ends with a ReportError at
// the limits of FillLimits (pages, variable evaluations of one expression).
//
// Scripts of bands and memos run before the object prints. Special variables: PAGE#,
// TOTALPAGES, LINE#, DATE, TIME, FREESPACE, CURY (assignable), PAGEHEIGHT, PAGEWIDTH.
// Reports that use TOTALPAGES or totals in headers are filled again: each pass
// prints the page count and the header totals of the pass before, until a pass
// makes the count and the totals it printed (usually the second); one that does not
// settle within a few passes fails.
//
// Objects are placed from the page's left and top margins. Filling leaves the
// template as it was: what scripts change is put back before each pass and at the
// end.

#include "platform/report/expr/MemoTemplate.h"
#include "platform/report/expr/ReportScript.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/objects/ObjectFillContext.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>

namespace kx {

// How far a fill has come: the pass (from 1), the pages made in it and the records
// printed since the fill started.
struct FillProgress
{
    int pass = 0;
    int pages = 0;
    qint64 records = 0;
};

// Limits that end a fill with a ReportError naming the limit.
struct FillLimits
{
    int maxPages = 100000;              // pages of one pass
    int maxVariableEvaluations = 10000; // report variables evaluated for one expression
};

class BandView;
class DataSet;
class Report;
class ReportPage;
class ReportView;
class SubReportView;

class ReportFiller : public ScriptContext, private ObjectFillContext
{
public:
    explicit ReportFiller(Report &report);
    ~ReportFiller() override;

    // Throws ReportError naming the object and the cause.
    PreparedReport prepare();

    // Progress: called for each page a pass starts and, while the fill works on, at
    // least every 50 ms of its work (records, variables, the SQL statements the
    // report's functions run); on the filling thread. A handler may call cancel().
    std::function<void(const FillProgress &progress)> OnProgress;
    // Ends the fill at its next check (a record, a page, a variable, a step of a
    // running statement) with a ReportError whose message is cancelledMessage(). Any
    // thread may call it.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }
    static QString cancelledMessage();
    void setLimits(const FillLimits &limits) { m_limits = limits; }
    const FillLimits &limits() const { return m_limits; }
    // For work inside a fill on its thread (a report function's SQL): reports the
    // fill's progress when due and throws the fill's ReportError once it was
    // cancelled; does nothing outside a fill.
    static void checkpoint();
    // As checkpoint, without throwing: false once the fill was cancelled (for a
    // database's progress handler, which interrupts the statement then).
    static bool keepGoing();
    // The report being filled on this thread (the innermost fill), nullptr outside a
    // fill: the report that functions called from its expressions act on.
    static Report *fillingReport();
    // True when the last prepare filled the report more than once; passes() says how
    // often.
    bool usedTwoPasses() const { return m_pass > 1; }
    int passes() const { return m_pass; }
    // A view's object before it is filled: kind, name, geometry as designed, frame
    // and fill.
    static PreparedObject baseObject(const ReportView &view);

    bool name(const QString &name, QVariant &value) override;
    bool member(const QString &owner, const QString &member, QVariant &value) override;
    bool aggregate(const ExprNode &call, QVariant &result) override;
    void assign(const QString &owner, const QString &name, const QVariant &value) override;
    void callMethod(const QString &owner, const QString &method, const QVariantList &args) override;

private:
    struct PageBands;
    struct Total;
    struct Stats;
    struct Item;
    template <typename T>
    struct Parsed
    {
        QStringList lines; // the text it was parsed from
        T parsed;
    };

    // ObjectFillContext
    QString text(ReportView &view, bool html) override;
    QVariant evaluate(ReportView &view, const QString &expression) override;
    DataSet *dataSet(const QString &name) override;

    PageBands &bandsOf(ReportPage &page);
    void fillPass();
    void fillPage(ReportPage &page);
    void printBody();
    void startPage();
    void endPage();
    struct PageEnd;
    PageEnd layOutPageEnd();
    bool pageEndGrows();
    int pageBottom() const;
    void commitPageEnd(const PageEnd &end);
    [[noreturn]] void failPageEnd(const PageEnd &end, const BandView &band) const;
    [[noreturn]] void failNoRoom(const BandView &band) const;
    void countAlone(BandView *record);
    void newPage();
    // Prints a band; record is the data band whose current record the band shows,
    // counted into the totals once the band's page is known.
    void printBand(BandView *band, BandView *record = nullptr);
    QList<Item> prepareBand(BandView &band, int &height);
    void prepareView(ReportView &view, const BandView &band, QList<Item> &out);
    void place(const QList<Item> &items);
    bool split(const QList<Item> &items, int room, int pageRoom, QList<Item> &part, QList<Item> &rest) const;
    static QList<Item> clipped(const QList<Item> &items, int room);
    void failOnDropped(const QList<Item> &items, int room) const;
    void checkFixedBox(const ReportView &view, const PreparedObject &o);
    static int turnedHeight(const PreparedObject &o);
    static bool carriesOn(const QList<Item> &rest);
    static void splitFilledText(const PreparedObject &o, const QStringList &lines, int fit, PreparedObject &part,
                                PreparedObject &rest);
    static bool shows(const QList<Item> &part);
    void printSubReport(SubReportView &sub, int top);
    void runDataBand(BandView *data, BandView *header, BandView *footer, int level);
    void linkDetail(DataSet &detail, DataSet *master);
    void accumulate(BandView *dataBand);
    void resetTotals(BandView *footer);
    void openHeaderTotals(BandView *header);
    void closeHeaderTotals();
    const MemoTemplate &memoTemplate(ReportView &view);
    const ReportScript &script(ReportView &view);
    void runScript(ReportView &view);
    void collectTotals(ReportView &view, const MemoTemplate &t);
    void dropTotals(const ReportView &view);
    bool needsTwoPasses();
    void progress(bool force);
    void checkSubReportCycles(const QList<ReportPage *> &pages);
    [[noreturn]] void rethrow(const ReportView &view, const QString &message) const;

    Report &m_report;
    PreparedReport m_out;
    int m_pass = 0;
    FillLimits m_limits;
    std::atomic<bool> m_cancelled{false};
    QElapsedTimer m_sinceProgress;
    qint64 m_records = 0;
    int m_variableEvaluations = 0;
    int m_totalPages = 0;
    int m_pageNo = 0;
    int m_lineNo = 0;
    int m_cury = 0;
    int m_left = 0;      // the page's left margin, units
    int m_xOffset = 0;   // a subreport's left edge
    int m_bodyTop = 0;   // where the bands start on the page below its headers
    int m_bottomLimit = 0; // where the page's end bands (column and page footer) start, as last laid out
    std::unique_ptr<PageEnd> m_pageEnd; // those bands as laid out with the page's last band
    int m_subDepth = 0;
    bool m_curySet = false;
    bool m_pageOpen = false;
    bool m_breakPending = false; // a band asked for a new page after it
    bool m_pageFresh = false;
    ReportPage *m_page = nullptr;      // the page being printed
    PageBands *m_pageBands = nullptr;  // its page header, footer, overlay ...
    PageBands *m_bands = nullptr;      // the bands being printed (the page's or a subreport's)
    ReportView *m_current = nullptr;
    QPointer<DataSet> m_masterDataSet;
    QHash<const ReportPage *, PageBands *> m_allBands;
    QHash<const ReportView *, BandView *> m_bandOf; // the band of each view of the pages seen
    QSet<const ReportPage *> m_subPages;
    QHash<const ReportView *, Parsed<MemoTemplate>> m_templates;
    QHash<const ReportView *, Parsed<ReportScript>> m_scripts;
    QHash<QString, ExprPtr> m_viewExprs;     // an object's own expressions
    QHash<QString, Parsed<ExprPtr>> m_variableExprs; // upper-case name; parsed again when a function changes the text
    QHash<QString, QVariant> m_runtimeVars;  // upper-case name, set by scripts
    QHash<const BandView *, ExprPtr> m_groupExprs;
    // Whether a memo of fixed size shows a line of its font, for its font and box as
    // last seen.
    struct FixedBox
    {
        ReportFont font;
        int box = 0;
        bool holds = false;
    };
    QHash<const ReportView *, FixedBox> m_fixedBoxes;
    QHash<const ExprNode *, Total *> m_totals;
    QList<Total *> m_totalList;
    int m_variableDepth = 0;
};

} // namespace kx
