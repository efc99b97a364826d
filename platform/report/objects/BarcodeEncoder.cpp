/*
 * Turns a text into a string of '1' bar and '0' space modules for Code 39, Code 128 or EAN-13,
 * using fixed pattern tables indexed by character or symbol value. encode normalises the kind name
 * and hands the text to code39, code128 or ean13. ean13 first runs ean13Digits to validate and
 * complete the digits. Code 39 expands 'n'/'w' element letters itself, while Code 128 goes through
 * barcodeModules, which expands digit widths. Each text a kind cannot carry ends in a ReportError
 * thrown before any output is returned.
 */
#include "platform/report/objects/BarcodeEncoder.h"

#include "platform/report/model/ReportError.h"

#include <QList>

#include <cstring>

namespace kx {

namespace {

// Position i in this string names the character whose pattern is kCode39[i]; both hold 44 entries,
// so code39Pattern turns the strchr offset into a table index.
const char *const kCode39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
const char *const kCode39[] = {
    "nnnwwnwnn", "wnnwnnnnw", "nnwwnnnnw", "wnwwnnnnn", "nnnwwnnnw", "wnnwwnnnn", "nnwwwnnnn", "nnnwnnwnw",
    "wnnwnnwnn", "nnwwnnwnn", "wnnnnwnnw", "nnwnnwnnw", "wnwnnwnnn", "nnnnwwnnw", "wnnnwwnnn", "nnwnwwnnn",
    "nnnnnwwnw", "wnnnnwwnn", "nnwnnwwnn", "nnnnwwwnn", "wnnnnnnww", "nnwnnnnww", "wnwnnnnwn", "nnnnwnnww",
    "wnnnwnnwn", "nnwnwnnwn", "nnnnnnwww", "wnnnnnwwn", "nnwnnnwwn", "nnnnwnwwn", "wwnnnnnnw", "nwwnnnnnw",
    "wwwnnnnnn", "nwnnwnnnw", "wwnnwnnnn", "nwwnwnnnn", "nwnnnnwnw", "wwnnnnwnn", "nwwnnnwnn", "nwnwnwnnn",
    "nwnwnnnwn", "nwnnnwnwn", "nnnwnwnwn", "nwnnwnwnn"};

// Indexed by Code 128 symbol value 0..106; each entry lists element widths bar first, and only the
// last entry has seven widths.
const char *const kCode128[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};
// Symbol values that code128 puts before the data for code sets B and C, and after the check
// symbol.
constexpr int kStartB = 104, kStartC = 105, kStop = 106;

// Rows are indexed by digit; kEanL and kEanG serve the left half, chosen per digit by kEanParity,
// and kEanR serves the right half.
const char *const kEanL[] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                             "0110001", "0101111", "0111011", "0110111", "0001011"};
const char *const kEanG[] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                             "0111001", "0000101", "0010001", "0001001", "0010111"};
const char *const kEanR[] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                             "1001110", "1010000", "1000100", "1001000", "1110100"};
// Indexed by the first EAN-13 digit, which gets no pattern of its own: letter k says whether left
// digit k+1 uses kEanL or kEanG.
const char *const kEanParity[] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                  "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// Element widths (bar first) to modules.
QString barcodeModules(const char *widths)
{
    QString out;
    bool bar = true;
    // Widths alternate bar, space, bar and so on; e.g. "212" gives "11", "0", "11", so "11011".
    for (const char *p = widths; *p; ++p, bar = !bar)
        out += QString(*p - '0', bar ? u'1' : u'0');
    return out;
}

[[noreturn]] void barcodeCannotCarry(const QString &kind, QChar c)
{
    throw ReportError(QStringLiteral("%1 cannot carry the character '%2'").arg(kind, QString(c)));
}

bool barcodeAllDigits(const QString &t)
{
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    // An empty text counts as not all digits, so an empty EAN-13 text fails the digit check.
    return !t.isEmpty();
}

} // namespace

QString BarcodeEncoder::code39Pattern(QChar c)
{
    // Only characters below 128 are looked up, since the char cast would otherwise fold them onto
    // ASCII codes.
    const char *p = c.unicode() < 128 ? strchr(kCode39Chars, char(c.unicode())) : nullptr;
    // strchr also matches the terminating NUL, so the code-0 test keeps '\0' from producing an
    // offset one past the table's end.
    return p && c.unicode() ? QString::fromLatin1(kCode39[p - kCode39Chars]) : QString();
}

const char *BarcodeEncoder::code128Pattern(int value)
{
    return value >= 0 && value <= kStop ? kCode128[value] : nullptr;
}

QString BarcodeEncoder::code39(const QString &text)
{
    QString out;
    // The start and stop '*' are added here, so a '*' anywhere but the two ends must have come
    // from the text and is refused.
    const QString full = u'*' + text + u'*';
    for (int i = 0; i < full.size(); ++i) {
        if (full[i] == u'*' && i != 0 && i != full.size() - 1)
            barcodeCannotCarry(QStringLiteral("Code 39"), full[i]);
        const QString pattern = code39Pattern(full[i]);
        if (pattern.isEmpty())
            barcodeCannotCarry(QStringLiteral("Code 39"), full[i]);
        // A one-module space separates characters; none precedes the first character or follows
        // the last.
        if (i > 0)
            out += u'0';
        bool bar = true;
        for (QChar e : pattern) {
            // A 'w' element is 3 modules and an 'n' 1, alternating bar and space; e.g. a pattern
            // starting "wn" yields "1110" for those two elements.
            out += QString(e == u'w' ? 3 : 1, bar ? u'1' : u'0');
            bar = !bar;
        }
    }
    return out;
}

QString BarcodeEncoder::code128(const QString &text)
{
    if (text.isEmpty())
        throw ReportError(QStringLiteral("Code 128 needs a text"));
    QList<int> values;
    // All-digit texts of even length use set C, one symbol per digit pair ("0815" gives 8 and 15);
    // odd-length digit texts fall back to set B.
    if (barcodeAllDigits(text) && text.size() % 2 == 0) {
        values << kStartC;
        for (int i = 0; i < text.size(); i += 2)
            values << text.mid(i, 2).toInt();
    } else {
        values << kStartB;
        for (QChar c : text) {
            if (c.unicode() < 32 || c.unicode() > 127)
                barcodeCannotCarry(QStringLiteral("Code 128"), c);
            // Set B values are the character code minus 32, so a space is 0 and code 127 is 95.
            values << c.unicode() - 32;
        }
    }
    // The start symbol counts with weight 1 and the i-th data symbol with weight i; e.g. "12" in
    // set C gives 105 + 1*12 = 117, and 117 % 103 = 14 is appended before the stop.
    int check = values.first();
    for (int i = 1; i < values.size(); ++i)
        check += i * values[i];
    values << check % 103 << kStop;
    QString out;
    for (int v : values)
        out += barcodeModules(kCode128[v]);
    return out;
}

QString BarcodeEncoder::ean13Digits(const QString &text)
{
    // Surrounding spaces are dropped, and the trimmed digits are what the caller gets back.
    const QString t = text.trimmed();
    if (!barcodeAllDigits(t) || (t.size() != 12 && t.size() != 13))
        throw ReportError(QStringLiteral("EAN-13 needs 12 or 13 digits, not '%1'").arg(t));
    int sum = 0;
    // Weights alternate 1, 3 from the first digit, and the outer % 10 turns a sum ending in 0 into
    // check 0 instead of 10; e.g. "123456789012" sums to 92, so the check is 8.
    for (int i = 0; i < 12; ++i)
        sum += (t[i].unicode() - '0') * (i % 2 ? 3 : 1);
    const QChar check = QChar(u'0' + (10 - sum % 10) % 10);
    if (t.size() == 13 && t[12] != check)
        throw ReportError(QStringLiteral("EAN-13 '%1': the check digit should be %2").arg(t, QString(check)));
    // A 13-digit text that passed comes back unchanged, since its last digit equals check.
    return t.left(12) + check;
}

QString BarcodeEncoder::ean13(const QString &text)
{
    const QString d = ean13Digits(text);
    // The first digit shows up only in which left digits use the L or G table.
    const char *parity = kEanParity[d[0].unicode() - '0'];
    // Start guard, six left digits, centre guard, six right digits, end guard: 3 + 42 + 5 + 42 + 3
    // = 95 modules.
    QString out = QStringLiteral("101");
    for (int i = 1; i <= 6; ++i)
        out += QString::fromLatin1(parity[i - 1] == 'L' ? kEanL[d[i].unicode() - '0'] : kEanG[d[i].unicode() - '0']);
    out += QStringLiteral("01010");
    for (int i = 7; i <= 12; ++i)
        out += QString::fromLatin1(kEanR[d[i].unicode() - '0']);
    out += QStringLiteral("101");
    return out;
}

QString BarcodeEncoder::encode(const QString &kind, const QString &text)
{
    // Case, hyphens and spaces are ignored, so "code-128" and "Code 128" both pick Code 128; the
    // error still shows the name as given.
    const QString k = kind.toUpper().remove(u'-').remove(u' ');
    if (k == QLatin1String("CODE39"))
        return code39(text);
    if (k == QLatin1String("CODE128"))
        return code128(text);
    if (k == QLatin1String("EAN13"))
        return ean13(text);
    throw ReportError(QStringLiteral("bar code kind '%1' is not available (Code39, Code128, EAN13)").arg(kind));
}

} // namespace kx
