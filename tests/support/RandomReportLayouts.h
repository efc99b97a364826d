#pragma once

// Random report templates over the rows of one table, filled and written to PDF, and
// what must hold of each: a page header, title, column header, group header and
// footer, data band, summary, column footer and page footer, each present or not,
// with memos side by side of random fonts, sizes, frames and alignments (turned ones
// among them), stretched or fixed, and footers whose texts grow with the page's
// totals, on paper from A4 down to small labels. Every report is either refused
// naming one of its objects, or:
//   - every band lies within its page's margins and over no other band, every object
//     inside its band;
//   - every row prints once, each of its memos once, on the page where its band
//     starts or after, and shows that page's number;
//   - each page footer and column footer shows the total and the count of the rows
//     whose bands start on its page, and its page; each group footer its group's
//     total, the summary the whole total;
//   - the PDF file is sound, and holds every word of every memo on its page inside
//     the memo, once for each time the memo is placed; a fixed memo whose text runs
//     past its box shows its words up to one that ends in an ellipsis.
// The test runs a fixed seed; bench/report runs any (./bench_report [reports] layout
// [seed]).

#include "platform/report/fill/MemoLayout.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportFile.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PdfOutput.h"
#include "tests/support/PlacedReportChecks.h"
#include "tests/support/QpdfTools.h"
#include "tests/support/ReportTemplateParts.h"
#include "tests/support/TempCatalogue.h"

#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace random_layouts {

constexpr int kRows = 90;

inline int groupOf(int n)
{
    return 1 + (n - 1) / 7;
}

inline int amountOf(int n)
{
    return (n * 7) % 19 + 1;
}

inline QString noteOf(int n)
{
    const int count = (n * 13) % 9 == 0 ? 30 : n % 5;
    QStringList words;
    for (int w = 0; w < count; ++w)
        words << QStringLiteral("n%1w%2").arg(n).arg(w);
    return words.join(u' ');
}

// The table LAYROWS on the connection, and the form's query QryLay over it.
inline void createTable(TempCatalogue &cat, const QString &connection, QObject *form)
{
    cat.exec(connection, QStringLiteral("CREATE TABLE LAYROWS(N INTEGER, GRP INTEGER, AMT INTEGER, NOTE VARCHAR(400))"));
    for (int n = 1; n <= kRows; ++n)
        cat.exec(connection, QStringLiteral("INSERT INTO LAYROWS VALUES(?, ?, ?, ?)"), {n, groupOf(n), amountOf(n), noteOf(n)});
    addQuery(form, QStringLiteral("QryLay"), connection, QStringLiteral("SELECT N, GRP, AMT, NOTE FROM LAYROWS ORDER BY N"));
}

struct Outcome
{
    QString description; // the template, in short
    QString refusal;     // the fill's error when it refused the template
    int pages = 0;
    QStringList faults;
};

class Generator
{
public:
    explicit Generator(quint32 seed)
        : m_rng(seed)
    {
    }

    int pick(int lo, int hi) { return int(m_rng.bounded(lo, hi + 1)); }
    bool chance(double p) { return m_rng.generateDouble() < p; }
    template <typename T>
    T oneOf(std::initializer_list<T> list)
    {
        return *(list.begin() + pick(0, int(list.size()) - 1));
    }

    // Builds the template on the page; fixed gets the names of its fixed memos.
    void build(kx::Report &report, QStringList &fixed, QString &description)
    {
        using namespace kx;
        ReportPage *page = report.addPage();
        struct Paper
        {
            const char *name;
            int number, width, height;
        };
        const Paper paper = oneOf<Paper>({{"A4", 9, 0, 0}, {"A5", 11, 0, 0}, {"A6", 70, 0, 0}, {"label 100x80 mm", 256, 1000, 800},
                                          {"A5 landscape", 11, 0, 0}});
        if (paper.number == ReportPage::kCustomPaper)
            page->setPaper(paper.number, paper.width, paper.height);
        else
            page->setPaper(paper.number);
        if (QLatin1String(paper.name).endsWith(QLatin1String("landscape")))
            page->setOrientation(1);
        page->setMargins(pick(30, 200), pick(30, 200), pick(30, 200), pick(30, 200));
        description = QStringLiteral("%1, margins %2/%3/%4/%5;")
                          .arg(QLatin1String(paper.name))
                          .arg(page->marginLeft())
                          .arg(page->marginTop())
                          .arg(page->marginRight())
                          .arg(page->marginBottom());
        m_bodyWidth = page->widthUnits() - int(unitsFromTenthMm(page->marginLeft() + page->marginRight()));
        m_page = page;
        m_fixed = &fixed;
        m_description = &description;
        int top = 0;
        const bool grouped = chance(0.5);
        const auto add = [&](BandType type, const QString &name, const QString &text, double stretch) {
            top = addBand(type, name, top, text, stretch);
        };
        if (chance(0.7))
            add(BandType::PageHeader, QStringLiteral("Head"), QStringLiteral("H%1P[PAGE#]"), 0.3);
        if (chance(0.3))
            add(BandType::ReportTitle, QStringLiteral("Title"), QStringLiteral("T%1w1 T%1w2 T%1w3 T%1w4 T%1w5 T%1w6"), 0.5);
        if (chance(0.3))
            add(BandType::ColumnHeader, QStringLiteral("ColHead"), QStringLiteral("CH%1P[PAGE#]"), 0.2);
        if (grouped) {
            add(BandType::GroupHeader, QStringLiteral("GrpHead"), QStringLiteral("GH[QryLay.\"GRP\"]m%1"), 0.3);
            m_lastBand->setGroupCondition(QStringLiteral("QryLay.\"GRP\""));
        }
        add(BandType::MasterData, QStringLiteral("Data"), QStringLiteral("R[QryLay.\"N\"]m%1p[PAGE#] [QryLay.\"NOTE\"]"), 0.6);
        m_lastBand->setDataSet(QStringLiteral("QryLay"));
        m_lastBand->setAllowSplit(chance(0.3));
        if (grouped && chance(0.8))
            add(BandType::GroupFooter, QStringLiteral("GrpFoot"), QStringLiteral("GF[QryLay.\"GRP\"]m%1 GS[SUM(QryLay.\"AMT\")]"), 0.5);
        if (chance(0.3))
            add(BandType::ReportSummary, QStringLiteral("Summary"), QStringLiteral("SU%1 TS[SUM(QryLay.\"AMT\")]"), 0.5);
        const auto footer = [&](const QString &prefix) {
            QString text = prefix + QStringLiteral("%1S[SUM(QryLay.\"AMT\")] ") + prefix + QStringLiteral("%1C[COUNT()] ") + prefix
                           + QStringLiteral("%1E[PAGE#]");
            if (chance(0.6)) {
                QStringList remark;
                for (int w = 1, n = pick(4, 40); w <= n; ++w)
                    remark << QStringLiteral("rk%1").arg(w);
                text += QStringLiteral(" [IF(SUM(QryLay.\"AMT\") > %1, '%2', '')]").arg(pick(20, 160)).arg(remark.join(u' '));
            }
            return text;
        };
        if (chance(0.4))
            add(BandType::ColumnFooter, QStringLiteral("ColFoot"), footer(QStringLiteral("CF")), 0.5);
        if (chance(0.7))
            add(BandType::PageFooter, QStringLiteral("PageFoot"), footer(QStringLiteral("PF")), 0.5);
    }

private:
    // A band of one to three memos side by side, each showing the text (%1 its
    // number); answers where the next band goes in the design.
    int addBand(kx::BandType type, const QString &name, int top, const QString &text, double stretch)
    {
        using namespace kx;
        BandView *band = ::addBand(m_page, type, top, 10, name);
        LineView *rule = addBandRule(m_page, band);
        m_lastBand = band;
        const int memos = qMin(pick(1, 3), qMax(1, m_bodyWidth / 90));
        const int slot = m_bodyWidth / memos;
        int bottom = 10;
        *m_description += QStringLiteral(" %1:").arg(name);
        for (int k = 1; k <= memos; ++k) {
            ReportFont font;
            font.name = QString::fromLatin1(oneOf<const char *>({"DejaVu Sans", "DejaVu Serif", "WenQuanYi Zen Hei"}));
            font.size = oneOf({7, 8, 9, 10, 11, 12, 14, 16, 20});
            const bool turned = chance(0.15);
            const bool stretched = chance(stretch);
            // Room for the longest word of the texts on one line: a word is never
            // broken, so each can be found whole.
            const auto longest = [&] { return int(std::ceil(MemoLayout::advance(QStringLiteral("PF3S1234W"), font))) + 2 * MemoLayout::kPadX + 4; };
            while (font.size > 7 && longest() > (turned ? 200 : slot - 4))
                font.size -= 1;
            const double line = MemoLayout::lineHeight(font);
            int width = qMax(longest(), int(slot * (0.5 + 0.45 * m_rng.generateDouble())) - 4);
            // Now and then a fixed box too small for a line of its font.
            const double lines = chance(0.01) ? 0.7 : 1.0 + 2.0 * m_rng.generateDouble();
            int height = stretched ? pick(8, 30) : int(std::ceil(line * lines));
            if (turned) {
                width = qMin(slot - 4, int(std::ceil(line * (stretched ? pick(2, 6) : lines))) + pick(0, 6));
                height = qMax(longest(), pick(40, 200));
            }
            auto *memo = ::addMemo(m_page, QStringLiteral("%1M%2").arg(name).arg(k), (k - 1) * slot + 2, top + 2, width, height,
                                   text.arg(k));
            memo->setFont(font);
            memo->setStretched(stretched);
            memo->setAlignment(oneOf({0, 1, 2}) | oneOf({0, 8, 16}) | (turned ? MemoAlign::Vertical : 0));
            memo->setFrameTyp(oneOf({0, 0, FrameSide::All, FrameSide::Top, FrameSide::Bottom}));
            if (!stretched)
                m_fixed->append(memo->name());
            bottom = qMax(bottom, height + 2 + pick(0, 6));
            *m_description += QStringLiteral(" %1 %2pt %3x%4%5%6").arg(memo->name()).arg(font.size).arg(width).arg(height)
                                  .arg(stretched ? QStringLiteral(" stretched") : QString())
                                  .arg(turned ? QStringLiteral(" turned") : QString());
        }
        band->setGeometry(0, top, band->width(), bottom);
        rule->setGeometry(0, top, 0, bottom);
        return top + bottom + 10;
    }

    QRandomGenerator m_rng;
    kx::ReportPage *m_page = nullptr;
    kx::BandView *m_lastBand = nullptr;
    QStringList *m_fixed = nullptr;
    QString *m_description = nullptr;
    int m_bodyWidth = 0;
};

// The numbers of the tokens of a text: prefix followed by digits, each with the
// digits and what follows up to a blank.
inline QList<QRegularExpressionMatch> tokens(const QString &text, const QString &pattern)
{
    QList<QRegularExpressionMatch> out;
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

// Checks the prepared report against the rows of the table.
inline QStringList modelFaults(const kx::PreparedReport &r)
{
    QStringList faults;
    // Rows: R<n>m<k>p<page>; a row counts on the first page that shows one of its memos.
    QMap<int, int> firstPage;
    QHash<QString, int> seen;
    QHash<int, QSet<int>> shownPages;
    for (int p = 0; p < r.pageCount(); ++p)
        for (const kx::PreparedObject &o : r.pages[p].objects)
            for (const auto &m : tokens(o.text, QStringLiteral("\\bR(\\d+)m(\\d+)p(\\d+)\\b"))) {
                const int n = m.captured(1).toInt();
                ++seen[m.captured(1) + u'm' + m.captured(2)];
                if (!firstPage.contains(n) || p < firstPage[n])
                    firstPage[n] = p;
                shownPages[n].insert(m.captured(3).toInt());
            }
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() != 1)
            faults << QStringLiteral("the memo of row and memo %1 prints %2 times").arg(it.key()).arg(it.value());
    for (int n = 1; n <= kRows; ++n) {
        if (!firstPage.contains(n)) {
            faults << QStringLiteral("row %1 does not print").arg(n);
            continue;
        }
        if (shownPages[n] != QSet<int>{firstPage[n] + 1})
            faults << QStringLiteral("row %1 starts on page %2 and shows the pages %3")
                          .arg(n)
                          .arg(firstPage[n] + 1)
                          .arg([&] {
                              QStringList l;
                              for (int v : shownPages[n])
                                  l << QString::number(v);
                              return l.join(u',');
                          }());
    }
    QMap<int, int> pageSum, pageCount;
    for (auto it = firstPage.cbegin(); it != firstPage.cend(); ++it) {
        pageSum[it.value()] += amountOf(it.key());
        ++pageCount[it.value()];
    }
    QMap<int, int> groupSum;
    int total = 0;
    for (int n = 1; n <= kRows; ++n) {
        groupSum[groupOf(n)] += amountOf(n);
        total += amountOf(n);
    }
    QMap<int, int> groupFooters;
    for (int p = 0; p < r.pageCount(); ++p)
        for (const kx::PreparedObject &o : r.pages[p].objects) {
            for (const QString &f : {QStringLiteral("PF"), QStringLiteral("CF")}) {
                for (const auto &m : tokens(o.text, QStringLiteral("\\b%1\\d+S(-?[\\d.]+)").arg(f)))
                    if (m.captured(1).toDouble() != pageSum.value(p))
                        faults << QStringLiteral("page %1: %2 shows the total %3 of rows totalling %4")
                                      .arg(p + 1).arg(o.name, m.captured(1)).arg(pageSum.value(p));
                for (const auto &m : tokens(o.text, QStringLiteral("\\b%1\\d+C(\\d+)").arg(f)))
                    if (m.captured(1).toInt() != pageCount.value(p))
                        faults << QStringLiteral("page %1: %2 counts %3 of %4 rows")
                                      .arg(p + 1).arg(o.name, m.captured(1)).arg(pageCount.value(p));
                for (const auto &m : tokens(o.text, QStringLiteral("\\b%1\\d+E(\\d+)").arg(f)))
                    if (m.captured(1).toInt() != p + 1)
                        faults << QStringLiteral("page %1: %2 shows the page %3").arg(p + 1).arg(o.name, m.captured(1));
            }
            for (const auto &m : tokens(o.text, QStringLiteral("\\b(?:H|CH)\\d+P(\\d+)")))
                if (m.captured(1).toInt() != p + 1)
                    faults << QStringLiteral("page %1: %2 shows the page %3").arg(p + 1).arg(o.name, m.captured(1));
            for (const auto &m : tokens(o.text, QStringLiteral("\\bGF(\\d+)m1\\s+GS(-?[\\d.]+)"))) {
                ++groupFooters[m.captured(1).toInt()];
                if (m.captured(2).toDouble() != groupSum.value(m.captured(1).toInt()))
                    faults << QStringLiteral("the footer of group %1 shows %2, the group totals %3")
                                  .arg(m.captured(1), m.captured(2)).arg(groupSum.value(m.captured(1).toInt()));
            }
            for (const auto &m : tokens(o.text, QStringLiteral("\\bTS(-?[\\d.]+)")))
                if (m.captured(1).toDouble() != total)
                    faults << QStringLiteral("the summary shows %1 of %2").arg(m.captured(1)).arg(total);
        }
    for (auto it = groupFooters.cbegin(); it != groupFooters.cend(); ++it)
        if (it.value() != 1)
            faults << QStringLiteral("the footer of group %1 prints %2 times").arg(it.key()).arg(it.value());
    return faults;
}

// One random report: built from the seed, saved and loaded as a template, filled on
// the form's query, written to the file and checked.
inline Outcome run(quint32 seed, QObject *form, const QString &pdfFile)
{
    Outcome out;
    QStringList fixed;
    kx::Report design(form);
    Generator(seed).build(design, fixed, out.description);
    kx::Report report(form);
    kx::ReportFile::read(report, kx::ReportFile::write(design));
    kx::PreparedReport prepared;
    try {
        prepared = kx::ReportFiller(report).prepare();
    } catch (const kx::ReportError &e) {
        out.refusal = e.message();
        // A refusal names an object or band of the template.
        const QString named = out.refusal.section(u':', 0, 0);
        if (!report.findObject(named))
            out.faults << QStringLiteral("refused without naming an object: %1").arg(out.refusal);
        return out;
    }
    out.pages = prepared.pageCount();
    out.faults += bandFaults(prepared);
    out.faults += modelFaults(prepared);
    kx::PdfOutput::write(prepared, pdfFile);
    QString said;
    if (!qpdfCheck(pdfFile, &said))
        out.faults << QStringLiteral("qpdf: ") + said;
    out.faults += wordFaults(prepared, pdfWords(pdfFile), fixed);
    return out;
}

} // namespace random_layouts
