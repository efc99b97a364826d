#include "platform/report/render/TextLinks.h"

#include <QByteArray>

namespace kx {

namespace {

const QString kStarts[] = {QStringLiteral("https://"), QStringLiteral("http://"), QStringLiteral("mailto:"),
                           QStringLiteral("www.")};

bool isAsciiAlnum(QChar c)
{
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

// Whether a character may be part of an address in running text.
bool continuesAddress(QChar c)
{
    if (c.isSpace() || c.category() == QChar::Other_Control)
        return false;
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u != u'<' && u != u'>' && u != u'"' && u != u'\'';
    // Chinese letters go on (a path or a query may hold them); full-width and other
    // non-ASCII punctuation and symbols end the address.
    return !c.isPunct() && !c.isSymbol() && c.category() != QChar::Other_Format;
}

// Trailing characters that end a sentence rather than an address: punctuation, and a
// closing bracket whose opening bracket is not in the address. The brackets are
// counted once, so a long run of them is trimmed in linear time.
int trimmedLength(const QString &text, int start, int length)
{
    static const QString closers = QStringLiteral(")]}"), openers = QStringLiteral("([{");
    int open[3] = {0, 0, 0}, close[3] = {0, 0, 0};
    for (int k = start; k < start + length; ++k) {
        const QChar c = text.at(k);
        if (const qsizetype o = openers.indexOf(c); o >= 0)
            ++open[o];
        else if (const qsizetype cl = closers.indexOf(c); cl >= 0)
            ++close[cl];
    }
    while (length > 0) {
        const QChar last = text.at(start + length - 1);
        if (QStringLiteral(".,;:!?").contains(last)) {
            --length;
            continue;
        }
        const qsizetype k = closers.indexOf(last);
        if (k >= 0 && close[k] > open[k]) {
            --close[k];
            --length;
            continue;
        }
        break;
    }
    return length;
}

// Whether the text after the scheme names somewhere: a host for web addresses, a
// mailbox with "@" for mail.
bool namesSomewhere(const QString &address)
{
    const QString lower = address.toLower();
    if (lower.startsWith(QLatin1String("mailto:"))) {
        const QString box = address.mid(7).section(u'?', 0, 0);
        const qsizetype at = box.indexOf(u'@');
        return at > 0 && at + 1 < box.size();
    }
    QString rest;
    if (lower.startsWith(QLatin1String("https://")))
        rest = address.mid(8);
    else if (lower.startsWith(QLatin1String("http://")))
        rest = address.mid(7);
    else if (lower.startsWith(QLatin1String("www.")))
        rest = address.mid(4);
    else
        return false;
    qsizetype end = 0;
    while (end < rest.size() && !QStringLiteral("/?#\\").contains(rest.at(end)))
        ++end;
    for (qsizetype i = 0; i < end; ++i)
        if (rest.at(i).isLetterOrNumber())
            return true;
    return false;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Percent-encodes what a PDF string or a URL must not carry as it is.
QString encoded(const QString &address)
{
    static const QByteArray plain = QByteArrayLiteral("-._~:/?#[]@!$&*+,;=");
    const QByteArray bytes = address.toUtf8();
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        const bool escape = c == '%' && i + 2 < bytes.size() && isHex(bytes.at(i + 1)) && isHex(bytes.at(i + 2));
        if (alnum || plain.contains(c) || escape)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

} // namespace

QString TextLinks::target(const QString &address)
{
    if (!namesSomewhere(address))
        return {};
    QString full = address;
    if (full.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        full.prepend(QStringLiteral("http://"));
    return encoded(full);
}

QList<TextLinks::Link> TextLinks::find(const QString &text)
{
    QList<Link> out;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        int startLength = 0;
        if (i == 0 || !isAsciiAlnum(text.at(i - 1)))
            for (const QString &s : kStarts)
                if (QStringView(text).mid(i).startsWith(s, Qt::CaseInsensitive)) {
                    startLength = int(s.size());
                    break;
                }
        if (startLength == 0) {
            ++i;
            continue;
        }
        int end = i + startLength;
        while (end < n && continuesAddress(text.at(end)))
            ++end;
        const int length = trimmedLength(text, i, end - i);
        // An address longer than any a viewer follows is no link.
        const QString t = length > startLength && length <= kMaxAddressLength ? target(text.mid(i, length)) : QString();
        if (!t.isEmpty())
            out.append({i, length, t});
        i = qMax(end, i + 1);
    }
    return out;
}

} // namespace kx
