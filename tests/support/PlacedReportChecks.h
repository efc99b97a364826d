#pragma once

// Checks of a filled report against what a reader of its pages must find: the bands as
// placed on each page (each band of a test template holds a stretched rule down its
// left edge, named after the band with "Rule", whose placed parts are the band's
// rectangles), and the words of its memos in the PDF file written from it, each on
// its page inside its memo's rectangle. Each check answers the faults it found, empty
// when there are none.

#include "platform/report/fill/PreparedReport.h"
#include "platform/report/model/LineView.h"
#include "platform/report/model/ReportPage.h"
#include "tests/support/PopplerTools.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <algorithm>

// A stretched rule down a band's left edge: its placed parts mark the band's rectangle.
inline kx::LineView *addBandRule(kx::ReportPage *page, const kx::ReportView *band)
{
    auto *rule = new kx::LineView(page);
    rule->setName(band->name() + QStringLiteral("Rule"));
    rule->setGeometry(0, band->top(), 0, band->height());
    rule->setStretched(true);
    return rule;
}

struct PlacedBand
{
    QString band;
    int page = 0;
    int top = 0, bottom = 0;
};

// The bottom margin of a prepared page, in report units from the page's top.
inline double bottomMarginLine(const kx::PreparedPage &p)
{
    return p.heightUnits - p.marginBottom * kx::kUnitsPerInch / 254.0;
}

inline double topMarginLine(const kx::PreparedPage &p)
{
    return p.marginTop * kx::kUnitsPerInch / 254.0;
}

inline QList<PlacedBand> placedBands(const kx::PreparedReport &report)
{
    QList<PlacedBand> out;
    for (int p = 0; p < report.pageCount(); ++p)
        for (const kx::PreparedObject &o : report.pages[p].objects)
            if (o.isLine() && o.name.endsWith(QLatin1String("Rule")))
                out.append({o.name.chopped(4), p, o.top, o.top + o.height});
    return out;
}

// Every band within its page's margins, no two bands of a page overlapping, every
// object of a band (named after it) inside the band's rectangle. except: bands not
// checked (an overlay lies under the others).
inline QStringList bandFaults(const kx::PreparedReport &report, const QStringList &except = {})
{
    QStringList faults;
    const QList<PlacedBand> bands = placedBands(report);
    for (int i = 0; i < bands.size(); ++i) {
        const PlacedBand &b = bands[i];
        if (except.contains(b.band))
            continue;
        const kx::PreparedPage &page = report.pages[b.page];
        if (b.bottom > bottomMarginLine(page) + 0.5 || b.top < topMarginLine(page) - 0.5)
            faults << QStringLiteral("page %1: %2 lies from %3 to %4, outside the margins (%5 to %6)")
                          .arg(b.page + 1)
                          .arg(b.band)
                          .arg(b.top)
                          .arg(b.bottom)
                          .arg(topMarginLine(page))
                          .arg(bottomMarginLine(page));
        for (int j = i + 1; j < bands.size(); ++j) {
            const PlacedBand &c = bands[j];
            if (c.page != b.page || except.contains(c.band))
                continue;
            if (qMax(b.top, c.top) < qMin(b.bottom, c.bottom))
                faults << QStringLiteral("page %1: %2 (%3 to %4) overlaps %5 (%6 to %7)")
                              .arg(b.page + 1)
                              .arg(b.band)
                              .arg(b.top)
                              .arg(b.bottom)
                              .arg(c.band)
                              .arg(c.top)
                              .arg(c.bottom);
        }
    }
    // Objects follow their band's rule in the page's list until the next band's rule.
    for (int p = 0; p < report.pageCount(); ++p) {
        const PlacedBand *current = nullptr;
        for (const kx::PreparedObject &o : report.pages[p].objects) {
            if (o.isLine() && o.name.endsWith(QLatin1String("Rule"))) {
                current = nullptr;
                for (const PlacedBand &b : bands)
                    if (b.page == p && b.band == o.name.chopped(4) && b.top == o.top)
                        current = &b;
                continue;
            }
            if (!current || except.contains(current->band) || !o.name.startsWith(current->band))
                continue;
            if (o.top < current->top || o.top + o.height > current->bottom)
                faults << QStringLiteral("page %1: %2 (%3 to %4) reaches out of its band %5 (%6 to %7)")
                              .arg(p + 1)
                              .arg(o.name)
                              .arg(o.top)
                              .arg(o.top + o.height)
                              .arg(current->band)
                              .arg(current->top)
                              .arg(current->bottom);
        }
    }
    return faults;
}

inline QStringList wordsOf(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The words of the PDF file against the memos of the prepared pages: each word of a
// memo on its page, once for each time a memo holds it, inside the memo's rectangle;
// no word where no memo holds it. A memo whose text runs past its box (cutMemos, by
// name) may show its words only up to a word ending in an ellipsis ("…"), the words
// it shows then in the order of its text.
inline QStringList wordFaults(const kx::PreparedReport &report, const QList<QList<PdfWord>> &pdf,
                              const QStringList &cutMemos = {})
{
    QStringList faults;
    if (pdf.size() != report.pageCount())
        return {QStringLiteral("the file has %1 pages, the report %2").arg(pdf.size()).arg(report.pageCount())};
    constexpr double pt = 72.0 / kx::kUnitsPerInch;
    static const QChar ellipsis(0x2026);
    for (int p = 0; p < report.pageCount(); ++p) {
        const QList<kx::PreparedObject> &objects = report.pages[p].objects;
        // Each word of the file to the memo whose rectangle holds its centre.
        QHash<int, QList<PdfWord>> found;
        for (const PdfWord &w : pdf[p]) {
            const QPointF c = w.box.center() / pt;
            int owner = -1;
            for (int i = 0; i < objects.size() && owner < 0; ++i) {
                const kx::PreparedObject &o = objects[i];
                if (o.isMemo() && !o.text.isEmpty() && QRectF(o.left, o.top, o.width, o.height).contains(c))
                    owner = i;
            }
            if (owner < 0)
                faults << QStringLiteral("page %1: the word %2 lies where no memo holds text").arg(p + 1).arg(w.text);
            else
                found[owner].append(w);
        }
        for (int i = 0; i < objects.size(); ++i) {
            const kx::PreparedObject &o = objects[i];
            if (!o.isMemo() || o.text.isEmpty())
                continue;
            QList<PdfWord> shown = found.value(i);
            const bool turned = o.alignment & kx::MemoAlign::Vertical;
            // Reading order: lines from the top (a turned text's from the left), words
            // along them.
            std::sort(shown.begin(), shown.end(), [&](const PdfWord &a, const PdfWord &b) {
                if (turned) {
                    if (qAbs(a.box.center().x() - b.box.center().x()) > 2)
                        return a.box.center().x() < b.box.center().x();
                    return a.box.center().y() > b.box.center().y();
                }
                if (qAbs(a.box.center().y() - b.box.center().y()) > 2)
                    return a.box.center().y() < b.box.center().y();
                return a.box.center().x() < b.box.center().x();
            });
            QStringList got;
            for (const PdfWord &w : std::as_const(shown))
                got << w.text;
            const QStringList want = wordsOf(o.text);
            const QString where = QStringLiteral("page %1: %2").arg(p + 1).arg(o.name);
            if (cutMemos.contains(o.name)) {
                // The words up to the mark, in order; the mark's word a beginning of
                // the next word.
                const qsizetype mark = got.indexOf(QRegularExpression(QStringLiteral(".*%1$").arg(ellipsis)));
                const qsizetype whole = mark < 0 ? got.size() : mark;
                bool ok = whole <= want.size() && got.mid(0, whole) == want.mid(0, whole);
                if (mark < 0)
                    ok = ok && got == want;
                else
                    ok = ok && mark == got.size() - 1 && whole < want.size()
                         && want[whole].startsWith(got[mark].chopped(1));
                if (!ok)
                    faults << QStringLiteral("%1 shows [%2], its text is [%3]").arg(where, got.join(u' '), want.join(u' '));
                continue;
            }
            QStringList a = got, b = want;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (a != b)
                faults << QStringLiteral("%1 shows [%2], its text is [%3]").arg(where, got.join(u' '), want.join(u' '));
        }
    }
    return faults;
}
