#include "framework/report/export/KxPdfPageRange.h"

#include <QSet>

#include <algorithm>

namespace {

// A page number of the text: digits only, 1 or more.
bool rangePageNumber(const QString &text, int &number)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    bool ok = false;
    number = text.toInt(&ok);
    return ok && number >= 1;
}

bool failRange(const QString &text, const QString &why, QString *error)
{
    if (error)
        *error = QStringLiteral("页次「%1」不正确：%2。请输入页次，例：1,3,5-12").arg(text, why);
    return false;
}

// The plain form of a character typed with a Chinese input method or a word
// processor: full-width digits, commas and dashes, the ideographic comma "、", the
// minus sign and the en and em dashes. Every other character stays as it is (so
// circled, superscript or other-script digits are no page numbers).
QChar plainRangeChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'０' && u <= u'９')
        return QChar(char16_t(u'0' + (u - u'０')));
    if (u == u'，' || u == u'、')
        return u',';
    if (u == u'－' || u == u'–' || u == u'—' || u == u'−' || u == u'～' || u == u'~')
        return u'-';
    return c;
}

// Reads the text into ranges [from, to]; to is -1 for "to the last page". Blanks
// around numbers are ignored; a blank between two digits ("1 2") is refused rather
// than joining them into one number.
bool readPageRanges(const QString &text, QList<QPair<int, int>> &ranges, QString *error)
{
    QString compact;
    bool blankAfterDigit = false;
    for (QChar c : text) {
        if (c.isSpace()) {
            blankAfterDigit = !compact.isEmpty() && compact.back().isDigit();
            continue;
        }
        c = plainRangeChar(c);
        if (blankAfterDigit && c >= u'0' && c <= u'9')
            return failRange(text, QStringLiteral("页次中间有空白，请以逗号分开"), error);
        blankAfterDigit = false;
        compact += c;
    }
    if (compact.isEmpty())
        return true;
    for (const QString &part : compact.split(u',')) {
        if (part.isEmpty())
            return failRange(text, QStringLiteral("逗号之间缺少页次"), error);
        const qsizetype dash = part.indexOf(u'-');
        int from = 0, to = 0;
        if (dash < 0) {
            if (!rangePageNumber(part, from))
                return failRange(text, QStringLiteral("「%1」不是页次").arg(part), error);
            ranges.append({from, from});
            continue;
        }
        const QString head = part.left(dash), tail = part.mid(dash + 1);
        if (!rangePageNumber(head, from))
            return failRange(text, QStringLiteral("「%1」缺少起始页次").arg(part), error);
        if (tail.isEmpty()) {
            ranges.append({from, -1});
            continue;
        }
        if (!rangePageNumber(tail, to))
            return failRange(text, QStringLiteral("「%1」不是页次范围").arg(part), error);
        if (to < from)
            return failRange(text, QStringLiteral("「%1」的结束页次小于起始页次").arg(part), error);
        ranges.append({from, to});
    }
    return true;
}

} // namespace

bool KxnPdfPageRange::check(const QString &text, QString *error)
{
    QList<QPair<int, int>> ranges;
    return readPageRanges(text, ranges, error);
}

bool KxnPdfPageRange::parse(const QString &text, int pageCount, QList<int> &pages, QString *error)
{
    pages.clear();
    QList<QPair<int, int>> ranges;
    if (!readPageRanges(text, ranges, error))
        return false;
    QSet<int> chosen;
    for (const auto &r : ranges) {
        const int last = qMin(r.second < 0 ? pageCount : r.second, pageCount);
        for (int p = r.first; p <= last; ++p)
            chosen.insert(p);
    }
    pages = QList<int>(chosen.begin(), chosen.end());
    std::sort(pages.begin(), pages.end());
    return true;
}
