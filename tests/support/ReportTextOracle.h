#pragma once

// Reports of random texts filled from a table, and what must hold of them: the
// preview's search finds every word and every pair of neighbouring words a page shows
// on that page, however the fill broke the texts into lines (between words, or inside
// a word longer than a line). The report tests run fixed seeds, the report benchmark
// any seed.

#include "platform/report/fill/PreparedReport.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportPage.h"
#include "tests/support/ReportTemplateParts.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

// A random field text: Latin words, long codes and 18-digit numbers (longer than a
// narrow memo's line), Chinese runs and short numbers, apart by one or two blanks or a
// line break; now and then a number alone, a date, or an empty text.
inline QString randomFieldText(QRandomGenerator &rng)
{
    static const QStringList words = {
        QStringLiteral("stainless"), QStringLiteral("steel"), QStringLiteral("elbow"), QStringLiteral("thread"),
        QStringLiteral("seal"), QStringLiteral("order"), QStringLiteral("Ärger"), QStringLiteral("über"),
        QStringLiteral("不锈钢管件"), QStringLiteral("密封圈"), QStringLiteral("订单编号甲乙丙丁戊己庚辛"), QStringLiteral("12.5"),
        QStringLiteral("x"), QStringLiteral("of"), QStringLiteral("ORD-2024-000123-XYZ-77"), QStringLiteral("A0001"),
        QStringLiteral("123456789012345678"), QStringLiteral("9007199254740993"), QStringLiteral("(see)"),
        QStringLiteral("internationalisation"), QStringLiteral("pipe"), QStringLiteral("gasket"), QStringLiteral("-42")};
    switch (rng.bounded(12)) {
    case 0:
        return QString::number(rng.bounded(100000)) + (rng.bounded(2) ? QStringLiteral(".5") : QString());
    case 1:
        return QStringLiteral("123456789012345678");
    case 2:
        return QStringLiteral("%1/%2/%3").arg(1899 + rng.bounded(130)).arg(1 + rng.bounded(12), 2, 10, QChar(u'0'))
            .arg(1 + rng.bounded(28), 2, 10, QChar(u'0'));
    case 3:
        return QString();
    default:
        break;
    }
    QString out;
    const int n = 1 + rng.bounded(rng.bounded(4) == 0 ? 120 : 16);
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            const int gap = rng.bounded(20);
            out += gap == 0 ? QStringLiteral("\n") : gap == 1 ? QStringLiteral("  ") : QStringLiteral(" ");
        }
        QString w = words.at(rng.bounded(int(words.size())));
        if (rng.bounded(6) == 0)
            w += QString::number(rng.bounded(1000));
        out += w;
    }
    return out;
}

// A list report of two memos a record: "Val", stretched, of a random width (so its
// text is broken into lines, some words inside), and "Code", of fixed height, side by
// side, on A4 or A5.
inline void buildRandomTextTemplate(kx::Report &design, QRandomGenerator &rng, const QString &query)
{
    kx::ReportPage *page = design.addPage();
    page->setPaper(rng.bounded(2) ? 9 : 11); // A4, A5
    page->setMargins(100, 100, 100, 100);
    addBand(page, kx::BandType::MasterData, 40, 20, QStringLiteral("Rows"), query);
    const int width = 60 + rng.bounded(240);
    kx::MemoView *val = addMemo(page, QStringLiteral("Val"), 0, 40, width, 20, QStringLiteral("[%1.\"V\"]").arg(query));
    val->setStretched(true);
    addMemo(page, QStringLiteral("Code"), width + 20, 40, 100, 20, QStringLiteral("[%1.\"C\"]").arg(query));
}

// The words of a text (blanks and line breaks part them).
inline QStringList textWords(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}

// What the preview's search must find, for the memo of a name in a list report whose
// records held the texts: each record printed that memo once, or in parts over
// consecutive pages (its text told apart from the next record's by the characters
// shown, blanks aside). Every word of a record's text, and every pair of neighbouring
// words, that one part shows (the line breaks the fill put in taken out) is found on
// that part's page when the search starts at the page's top, and, for a memo that
// shows its whole text (stretched), that page of the PDF file (pdfPages: its text by
// page, in drawing order) holds its characters. The mismatches, empty when none.
inline QStringList searchMismatches(const kx::PreparedReport &report, const QStringList &pdfPages, const QString &memo,
                                    const QStringList &records, bool showsAll = true)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    struct Part
    {
        int page;
        qsizetype end; // where it ends in the record's text without blanks
    };
    // The memo's parts, in page order.
    QList<std::pair<int, QString>> parts;
    for (int p = 0; p < report.pageCount(); ++p)
        for (const kx::PreparedObject &o : report.pages[p].objects)
            if (o.name == memo)
                parts.append({p, QString(o.text).remove(blanks)});
    QStringList pdf;
    for (const QString &page : pdfPages)
        pdf << QString(page).remove(blanks);
    QStringList out;
    qsizetype next = 0;
    for (const QString &record : records) {
        const QString bare = QString(record).remove(blanks);
        QList<Part> shown;
        qsizetype covered = 0;
        do {
            if (next >= parts.size() || !QStringView(bare).sliced(covered).startsWith(parts[next].second))
                return out << QStringLiteral("%1: the parts printed do not give \"%2\"").arg(memo, record.left(100));
            covered += parts[next].second.size();
            shown.append({parts[next].first, covered});
            ++next;
        } while (covered < bare.size());
        // The words and pairs of neighbouring words, with where they lie.
        const QStringList words = textWords(record);
        QList<qsizetype> at;
        qsizetype offset = 0;
        for (const QString &w : words) {
            at << offset;
            offset += w.size();
        }
        for (qsizetype i = 0; i < words.size(); ++i) {
            for (const qsizetype last : {i, i + 1}) {
                if (last >= words.size())
                    continue;
                const qsizetype from = at[i], to = at[last] + words[last].size();
                const QString wanted = last == i ? words[i] : words[i] + u' ' + words[last];
                const Part *part = nullptr;
                qsizetype partFrom = 0;
                for (const Part &pt : std::as_const(shown)) {
                    if (from >= partFrom && to <= pt.end)
                        part = &pt;
                    partFrom = pt.end;
                }
                if (!part)
                    continue; // over two pages
                if (showsAll && !pdf.value(part->page).contains(QString(wanted).remove(u' ')))
                    out << QStringLiteral("page %1 shows \"%2\" but its PDF page does not").arg(part->page + 1).arg(wanted);
                int page = part->page, object = 0;
                if (!report.findText(wanted, page, object))
                    out << QStringLiteral("\"%1\" (shown on page %2) is not found").arg(wanted).arg(part->page + 1);
                else if (page != part->page)
                    out << QStringLiteral("\"%1\" (shown on page %2) is found on page %3 first")
                               .arg(wanted).arg(part->page + 1).arg(page + 1);
            }
        }
    }
    return out;
}
