#pragma once

// A memo's text broken into lines (MemoLayout::lines) against one layout of the whole
// paragraph, for random long paragraphs: Thai (breaks from a dictionary, no blanks),
// Arabic (letters shaped by their neighbours), emoji sequences (families, flags, skin
// tones, keycaps), Chinese, Latin words and runs without a break opportunity, with
// and without blanks, at random widths and fonts. The memo lines test runs fixed
// seeds, the report benchmark any seed.

#include "platform/report/fill/MemoLayout.h"
#include "platform/report/model/ReportTypes.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

// The lines of one layout of each whole paragraph, as MemoLayout breaks them
// (slightly less than the width, the blank at a break left out).
inline QStringList wholeParagraphLines(const QString &text, const kx::ReportFont &f, double objectWidth)
{
    QStringList out;
    const double width = qMax(1.0, objectWidth - 2 * kx::MemoLayout::kPadX - 1.0);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &paragraph : text.split(u'\n')) {
        if (paragraph.isEmpty()) {
            out.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, kx::MemoLayout::font(f, kx::kUnitsPerInch), &kx::MemoLayout::unitDevice());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            out.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    for (QString &l : out)
        while (l.endsWith(u' '))
            l.chop(1);
    return out;
}

// The pieces random paragraphs of each kind are made of.
inline const QList<QPair<QString, QStringList>> &memoTextKinds()
{
    static const QList<QPair<QString, QStringList>> kinds = {
        {QStringLiteral("thai"),
         {QStringLiteral("ภาษา"), QStringLiteral("ไทย"), QStringLiteral("เป็น"), QStringLiteral("ที่"), QStringLiteral("ไม่มี"),
          QStringLiteral("การ"), QStringLiteral("เว้นวรรค"), QStringLiteral("ระหว่าง"), QStringLiteral("คำ"),
          QStringLiteral("ใบแจ้งหนี้"), QStringLiteral("สินค้า"), QStringLiteral("ราคา"), QStringLiteral("กรุงเทพมหานคร"),
          QStringLiteral("สวัสดีครับ"), QStringLiteral("ประเทศ"), QStringLiteral("๑๒๓")}},
        {QStringLiteral("arabic"),
         {QStringLiteral("فاتورة"), QStringLiteral("رقم"), QStringLiteral("المبلغ"), QStringLiteral("الإجمالي"),
          QStringLiteral("لشركة"), QStringLiteral("التجارة"), QStringLiteral("العامة"), QStringLiteral("والمقاولات"),
          QStringLiteral("١٢٣٤"), QStringLiteral("(ABC-12)")}},
        {QStringLiteral("emoji"),
         {QString::fromUtf8("👨‍👩‍👧‍👦"), QString::fromUtf8("🇨🇳"), QString::fromUtf8("🇺🇸"), QString::fromUtf8("👍🏽"),
          QString::fromUtf8("1️⃣"), QString::fromUtf8("❤️"), QString::fromUtf8("🏳️‍🌈"), QString::fromUtf8("😀"),
          QString::fromUtf8("👩🏿‍💻"), QString::fromUtf8("✔")}},
        {QStringLiteral("chinese"),
         {QStringLiteral("不锈钢"), QStringLiteral("管件"), QStringLiteral("配螺纹"), QStringLiteral("与密封圈，"),
          QStringLiteral("订单编号"), QStringLiteral("。"), QStringLiteral("（甲乙）"), QStringLiteral("12345")}},
        {QStringLiteral("latin"),
         {QStringLiteral("stainless"), QStringLiteral("steel"), QStringLiteral("fitting"), QStringLiteral("ORD-000123"),
          QStringLiteral("12345678901234567890"), QStringLiteral("http://erp.example.com/x?id=1"), QStringLiteral("))"),
          QStringLiteral("Ärger"), QStringLiteral("über"), QStringLiteral("1.234,56")}},
    };
    return kinds;
}

// A random paragraph of one kind (or a mix), of a few times the length the memo
// layout takes a window at a time, with blanks between the pieces or without.
inline QString randomLongParagraph(QRandomGenerator &rng, QString &kind)
{
    const auto &kinds = memoTextKinds();
    const int k = rng.bounded(int(kinds.size()) + 1);
    kind = k < kinds.size() ? kinds[k].first : QStringLiteral("mixed");
    const int blankPercent = QList<int>{0, 0, 10, 50, 90}.at(rng.bounded(5));
    kind += QStringLiteral(", %1% blanks").arg(blankPercent);
    const int length = kx::MemoLayout::kLongParagraph + rng.bounded(3 * kx::MemoLayout::kLongParagraph);
    QString out;
    while (out.size() < length) {
        const QStringList &pieces = kinds[k < kinds.size() ? k : rng.bounded(int(kinds.size()))].second;
        out += pieces.at(rng.bounded(int(pieces.size())));
        if (rng.bounded(100) < blankPercent)
            out += u' ';
    }
    return out;
}

// The first way lines() differs from one layout of the whole text for a few random
// paragraphs of the seed, or where lineStarts() does not find a line in the text;
// empty when none.
inline QString memoLinesMismatch(quint32 seed, int paragraphs = 3)
{
    QRandomGenerator rng(seed);
    static const QStringList fonts = {QStringLiteral("Arial"), QStringLiteral("宋体"), QStringLiteral("DejaVu Sans")};
    for (int n = 0; n < paragraphs; ++n) {
        QString kind;
        const QString text = randomLongParagraph(rng, kind);
        kx::ReportFont f;
        f.name = fonts.at(rng.bounded(int(fonts.size())));
        f.size = QList<int>{8, 9, 10, 12, 16}.at(rng.bounded(5));
        const int width = 40 + rng.bounded(680);
        const QString where = QStringLiteral("seed %1, paragraph %2 (%3, %4 characters), %5 %6, width %7")
                                  .arg(seed).arg(n + 1).arg(kind).arg(text.size()).arg(f.name).arg(f.size).arg(width);
        const QStringList lines = kx::MemoLayout::lines(text, f, width);
        const QStringList expected = wholeParagraphLines(text, f, width);
        for (qsizetype i = 0; i < qMax(lines.size(), expected.size()); ++i)
            if (lines.value(i) != expected.value(i))
                return QStringLiteral("%1: line %2 of %3 (%4 expected) differs: \"%5\" instead of \"%6\"")
                    .arg(where).arg(i + 1).arg(lines.size()).arg(expected.size())
                    .arg(lines.value(i).left(60), expected.value(i).left(60));
        const QList<qsizetype> starts = kx::MemoLayout::lineStarts(text, lines);
        if (starts.size() != lines.size())
            return QStringLiteral("%1: the lines are not found in the text").arg(where);
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (text.mid(starts[i], lines[i].size()) != lines[i])
                return QStringLiteral("%1: line %2 is not where it is said to start").arg(where).arg(i + 1);
    }
    return QString();
}
