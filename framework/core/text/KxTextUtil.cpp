/*
 * Offers string helpers for replacing, trimming, line splitting and tokenising, plus byte-level
 * helpers for GBK/GB18030 text that step over double-byte characters so a trail byte is never
 * taken for a delimiter or quote. The line functions split through textLines, and SplitToList
 * first turns a custom delimiter into CR LF so the same line rules apply.
 */
#include "framework/core/text/KxTextUtil.h"

#include "platform/vcl/DelphiFormat.h"

#include <algorithm>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Lines of a text as a string list reads them: CR LF, CR or LF end a line; a final line
// break adds no empty line.
QStringList textLines(const QString &text)
{
    QStringList lines;
    const int n = text.size();
    int start = 0;
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            // CR LF counts as one break; without this skip "a\r\nb" would give an empty line
            // between "a" and "b".
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

} // namespace

QString ReplaceAllStr(const QString &text, const QString &oldText, const QString &newText)
{
    // An empty oldText returns the text unchanged instead of reaching QString::replace.
    if (oldText.isEmpty())
        return text;
    QString out = text;
    return out.replace(oldText, newText, Qt::CaseSensitive);
}

QString ReplaceCharByStr(const QString &text, QChar ch, const QString &replacement)
{
    QString out = text;
    return out.replace(ch, replacement);
}

QString ProcessQuote(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('\''), QLatin1String("''"));
}

QString RemoveChar(const QString &text, QChar ch)
{
    QString out = text;
    return out.remove(ch);
}

QString TrimLeftChar(const QString &text, QChar ch)
{
    int i = 0;
    while (i < text.size() && text.at(i) == ch)
        ++i;
    return text.mid(i);
}

QString TrimRightChar(const QString &text, QChar ch)
{
    int n = text.size();
    while (n > 0 && text.at(n - 1) == ch)
        --n;
    return text.left(n);
}

QString TrimChar(const QString &text, QChar ch)
{
    return TrimRightChar(TrimLeftChar(text, ch), ch);
}

QString StripLineEnd(const QString &text)
{
    // Only a text ending in CR LF changes: the CR LF and the blanks right before it go, so "ab
    // \r\n" gives "ab"; blanks at the end of other texts stay.
    if (!text.endsWith(CRLF))
        return text;
    int n = text.size() - 2;
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return text.left(n);
}

QString TrimRightCRLF(const QString &text)
{
    int n = text.size();
    while (n > 0 && (text.at(n - 1) == QLatin1Char('\r') || text.at(n - 1) == QLatin1Char('\n')))
        --n;
    // Trailing CR and LF go first so TrimRight then reaches the blanks before them: "a \r\n\r\n"
    // gives "a".
    return TrimRight(text.left(n));
}

QString CopyBeforeChar(const QString &text, QChar ch)
{
    const int p = text.indexOf(ch);
    return p < 0 ? text : text.left(p);
}

QString FetchToken(QString &text, QChar delimiter)
{
    const int p = text.indexOf(delimiter);
    if (p < 0) {
        QString token = text;
        text.clear();
        return token;
    }
    QString token = text.left(p);
    int q = p;
    // The whole run of delimiters after the token is consumed, so "a,,b" yields "a" and leaves
    // "b"; without a delimiter the text is returned whole and emptied.
    while (q < text.size() && text.at(q) == delimiter)
        ++q;
    text.remove(0, q);
    return token;
}

QStringList SplitToList(const QString &text, const QString &delimiter)
{
    if (delimiter.isEmpty())
        return textLines(text);
    QString t = text;
    // Turning the delimiter into CR LF reuses textLines, so CR or LF already in the text also
    // split and a trailing delimiter adds no empty item: "a;b;" with ";" gives "a" and "b".
    return textLines(t.replace(delimiter, CRLF));
}

int GetMemoLineCount(const QString &text, const QString &delimiter)
{
    if (text.isEmpty())
        return 0;
    if (delimiter == CRLF)
        return int(textLines(text).size());
    QString t = text;
    // CR LF pairs are removed before counting, so they neither split nor count when another
    // delimiter is used.
    return int(SplitToList(t.remove(CRLF), delimiter).size());
}

QString GetMemoLine(const QString &text, int index)
{
    const QStringList lines = textLines(text);
    return index >= 0 && index < lines.size() ? lines.at(index) : QString();
}

QString CombineMemoLines(const QString &text)
{
    return textLines(text).join(QString());
}

QByteArray ReverseStr(const QByteArray &text)
{
    QByteArray out = text;
    std::reverse(out.begin(), out.end());
    return out;
}

QByteArray TrimBrokenDBCS(const QByteArray &text, const QByteArray &replacement)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (IsGbkLeadByte(text.at(i))) {
            // A lead byte followed by a digit starts a four-byte GB18030 code.
            const qsizetype length = i + 1 < n && text.at(i + 1) >= '0' && text.at(i + 1) <= '9' ? 4 : 2;
            // A character cut off at the end is replaced whole: "ab" followed by a lone lead byte
            // gives "ab" plus replacement; a complete text is returned as it is.
            if (i + length > n)
                return text.left(i) + replacement;   // a character whose last bytes are missing
            i += length;
        } else {
            ++i;
        }
    }
    return text;
}

QByteArray InsertBeforeChar(const QByteArray &text, char ch, const QByteArray &insertion)
{
    QByteArray out;
    out.reserve(text.size() + insertion.size() * 4);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = text.at(i);
        // A lead byte and its trail byte are copied as a pair, so a trail byte equal to ch gets no
        // insertion.
        if (IsGbkLeadByte(c) && i + 1 < n) {
            out.append(c).append(text.at(i + 1));
            i += 2;
            continue;
        }
        if (c == ch)
            out.append(insertion);
        out.append(c);
        ++i;
    }
    return out;
}

QByteArrayList SplitCSVLine(const QByteArray &line, const QByteArray &escapeChars, bool doubledQuotes,
                            qsizetype maxFields)
{
    QByteArrayList fields;
    const qsizetype n = line.size();
    // An empty line still yields one empty field.
    if (n == 0) {
        fields << QByteArray();
        return fields;
    }
    QByteArray field;
    field.reserve(n);
    bool inQuotes = false;
    bool escaped = false;
    qsizetype i = 0;
    while (i < n) {
        const char c = line.at(i);
        // 1. a double-byte character goes into the field whole
        if (IsGbkLeadByte(c) && i + 1 < n) {
            field.append(c).append(line.at(i + 1));
            escaped = false;
            i += 2;
            continue;
        }
        // 2. look-ahead: the next byte, or "," after the last; a tab counts as a blank
        char next = i + 1 < n ? line.at(i + 1) : ',';
        if (next == '\t')
            next = ' ';
        // 3. the escaped byte
        if (escaped) {
            field.append(c);
            escaped = false;
            ++i;
            continue;
        }
        // 4. a backslash before an escape character starts an escape and is dropped
        if (c == '\\' && i + 1 < n && escapeChars.contains(next)) {
            // The escaped byte is then taken literally, even a comma or quote: with ',' in
            // escapeChars the text a\,b stays one field "a,b".
            escaped = true;
            ++i;
            continue;
        }
        // 5. a comma ends the field outside quotes
        if (c == ',') {
            if (inQuotes) {
                field.append(c);
            } else {
                fields << field;
                field.clear();
                // With maxFields 2, "a,b,c,d" returns a, b and c when the third comma is read, and
                // d is not in the result.
                if (maxFields >= 0 && fields.size() > maxFields)
                    return fields;   // more fields than allowed: the rest is not split
            }
            ++i;
            continue;
        }
        // 6. double quotes
        if (c == '"') {
            if (!inQuotes) {
                // A quote opens quoting only at the start of a field; later in a field it is kept
                // as a plain byte.
                if (field.isEmpty())
                    inQuotes = true;
                else
                    field.append(c);
                ++i;
                continue;
            }
            if (doubledQuotes && i + 1 < n && line.at(i + 1) == '"') {
                field.append(c);
                i += 2;
                continue;
            }
            if (next == ',') {
                inQuotes = false;
                ++i;
                continue;
            }
            if (next == ' ') {
                // For "x"  ,y the blanks after the closing quote are skipped and i lands on the
                // comma, which step 5 then handles outside quotes, giving x and y.
                qsizetype j = i + 1;
                while (j < n && (line.at(j) == ' ' || line.at(j) == '\t'))
                    ++j;
                if (j < n && line.at(j) == ',') {
                    inQuotes = false;   // the quotes close here; the comma ends the field
                    i = j;
                    continue;
                }
                // Otherwise only the quote is dropped: the blanks after it belong to the
                // value, and the quotes stay open.
                ++i;
                continue;
            }
            field.append(c);
            ++i;
            continue;
        }
        // 7. any other byte
        field.append(c);
        ++i;
    }
    // The last field is added after the loop, so a line ending in a comma ends with an empty
    // field.
    fields << field;
    return fields;
}
