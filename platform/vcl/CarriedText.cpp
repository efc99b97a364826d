#include "platform/vcl/CarriedText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kx {

qsizetype CarriedText::firstNotInXml(const QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20) {
            if (c != u'\t' && c != u'\n' && c != u'\r')
                return i;
        } else if (c == 0xFFFE || c == 0xFFFF) {
            return i;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !text[i + 1].isLowSurrogate())
                return i;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return i;
        }
    }
    return -1;
}

qsizetype CarriedText::firstHalfPair(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        else
            return i;
    }
    return -1;
}

namespace {

// Whether the encoding writes the piece and reads it back as the same text. The encoder
// and decoder are made for each piece: Qt's converters keep their error flag once they
// met a character they cannot convert, even after resetState(), so a converter reused
// after one failure would fail every later piece too.
bool carriesPiece(QStringView piece, const char *encoding)
{
    QStringEncoder enc(encoding, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = enc.encode(piece);
    if (enc.hasError())
        return false;
    QStringDecoder dec(encoding, QStringDecoder::Flag::Stateless);
    const QString back = dec.decode(bytes);
    return !dec.hasError() && back == piece;
}

} // namespace

qsizetype CarriedText::firstNotInEncoding(const QString &text, const char *encoding)
{
    if (!QStringEncoder(encoding).isValid() || !QStringDecoder(encoding).isValid())
        return -1;
    const qsizetype n = text.size();
    // Plain ASCII is carried by every encoding this program writes.
    qsizetype i = 0;
    while (i < n && text[i].unicode() < 0x80)
        ++i;
    if (i == n)
        return -1;
    // Whole text first: most texts are carried, and then one pass says so. A half of a
    // surrogate pair is no character: no encoding carries it (some drop one at the end of
    // a text without a word).
    if (firstHalfPair(QStringView(text).sliced(i)) < 0 && carriesPiece(text, encoding))
        return -1;
    // Then character by character, to name the first one that is not.
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            continue;
        qsizetype len = 1;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !text[i + 1].isLowSurrogate())
                return i;
            len = 2;
        } else if (QChar::isLowSurrogate(c)) {
            return i;
        }
        if (!carriesPiece(QStringView(text).sliced(i, len), encoding))
            return i;
        i += len - 1;
    }
    return -1;
}

QString CarriedText::describe(const QString &text, qsizetype at)
{
    if (at < 0 || at >= text.size())
        return QString();
    const QChar c = text[at];
    char32_t code = c.unicode();
    bool whole = !c.isSurrogate();
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        code = QChar::surrogateToUcs4(c, text[at + 1]);
        whole = true;
    }
    const QString number = QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
    const QString where = QStringLiteral("(character %1)").arg(at + 1);
    if (whole && code >= 0x20 && code != 0xFFFE && code != 0xFFFF && !QChar::isSpace(code))
        return QStringLiteral("\"%1\" %2 %3").arg(QString::fromUcs4(&code, 1), number, where);
    return number + u' ' + where;
}

} // namespace kx
