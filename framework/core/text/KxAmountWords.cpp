/*
 * Turns a double into written amounts: Chinese capital money text, plain Chinese numerals, English
 * numerals and English "say total" text. Each form rejects non-finite values and turns the double
 * into an exact Decimal through its 15-significant-digit text, so the digits worked on are the
 * ones the framework shows. Money text is built one digit and one place unit at a time and then
 * cleaned by ordered string replacements; the other forms walk the integer digits in groups of
 * four (Chinese) or three (English). Amounts beyond the largest unit raise AmountRangeError.
 */
#include "framework/core/text/KxAmountWords.h"

#include "platform/vcl/Decimal.h"

#include <QStringList>

#include <cmath>

namespace {

const QString MoneyDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
// Read from the last place: index 0 is 分 for the last fen digit; the fifteen units allow at most
// fifteen fen digits, up to 9999999999999.99 yuan.
const QString MoneyUnits = QStringLiteral("分角元拾佰仟万拾佰仟亿拾佰仟万");
// The plain form's digits, with "参" for three as the framework's texts have it.
const QString PlainDigits = QStringLiteral("零壹贰参肆伍陆柒捌玖");
const QString PlainUnitsInGroup[4] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"),
                                      QStringLiteral("仟")};
const QString GroupUnits[4] = {QString(), QStringLiteral("万"), QStringLiteral("亿"),
                               QStringLiteral("兆")};

void requireFinite(double value, const char *routine)
{
    if (!std::isfinite(value))
        throw AmountRangeError(QStringLiteral("%1: the amount is not a number").arg(QLatin1String(routine)));
}

// The value as the framework writes it (15 significant digits), as an exact decimal.
Decimal decimalOf(double value)
{
    // For example the double nearest 1.005 becomes exactly 1.005, so the fen rounding below gives
    // 1.01 rather than 1.00.
    return Decimal::fromDouble(value, Decimal::DoubleText::Digits15);
}

QString replaceAll(QString text, const QString &from, const QString &to)
{
    return text.replace(from, to);
}

// Runs of 零 become one.
void collapseZeros(QString &text)
{
    const QString twice = QStringLiteral("零零");
    while (text.contains(twice))
        text.replace(twice, QStringLiteral("零"));
}

} // namespace

QString FormatChNum(bool money, double value)
{
    requireFinite(value, "FormatChNum");
    if (money) {
        const Decimal amount = decimalOf(value);
        // The amount in fen, rounded half away from zero.
        QString fen = amount.abs().toFixed(2, Decimal::RoundMode::HalfAwayFromZero);
        fen.remove(QLatin1Char('.'));
        // Leading zeros go so that digits and units line up from the top: 0.05 gives "005", then
        // "5".
        while (fen.size() > 1 && fen.startsWith(QLatin1Char('0')))
            fen.remove(0, 1);
        // More places than units means the amount reaches past the top 万.
        if (fen.size() > MoneyUnits.size())
            throw AmountRangeError(QStringLiteral("FormatChNum: %1 is beyond the largest money unit")
                                       .arg(amount.toString()));
        // A negative amount that rounds to no fen, such as -0.004, gets no 负.
        const bool negative = amount < Decimal(0) && fen != QLatin1String("0");

        QString r;
        const int n = int(fen.size());
        // For 1020.50 the fen "102050" gives 壹仟零佰贰拾零元伍角零分 here, and the replacements below turn it
        // into 壹仟零贰拾元伍角整.
        for (int i = 0; i < n; ++i) {
            r += MoneyDigits.at(fen.at(i).digitValue());
            r += MoneyUnits.at(n - 1 - i);
        }
        // Order matters: 零 before an in-group unit or 角 shrinks to 零 and a zero fen becomes 整,
        // then runs of 零 collapse, and only then is 零 dropped before 亿, 万 and 元.
        r = replaceAll(r, QStringLiteral("零仟"), QStringLiteral("零"));
        r = replaceAll(r, QStringLiteral("零佰"), QStringLiteral("零"));
        r = replaceAll(r, QStringLiteral("零拾"), QStringLiteral("零"));
        r = replaceAll(r, QStringLiteral("零角"), QStringLiteral("零"));
        r = replaceAll(r, QStringLiteral("零分"), QStringLiteral("整"));
        collapseZeros(r);
        r = replaceAll(r, QStringLiteral("零亿"), QStringLiteral("亿"));
        r = replaceAll(r, QStringLiteral("零万"), QStringLiteral("万"));
        r = replaceAll(r, QStringLiteral("零元"), QStringLiteral("元"));
        // Only a zero amount reaches this: "0" gives 零分, then 整.
        if (r == QStringLiteral("整"))
            return QStringLiteral("零元整");
        // For 100000000 the text here is 壹亿万元零整; this makes 壹亿零元零整, and the steps below give 壹亿元整.
        r = replaceAll(r, QStringLiteral("亿万"), QStringLiteral("亿零"));
        // An empty 万 group after 亿 left "亿零零..." when a 零 already stood for the
        // empty places below it: one 零 stands for the whole run.
        collapseZeros(r);
        // A whole number of 亿 leaves "亿零元" here; the yuan need no 零 before them.
        r = replaceAll(r, QStringLiteral("零元"), QStringLiteral("元"));
        // A whole amount such as 100 reaches 壹佰元零整 here and ends as 壹佰元整.
        r = replaceAll(r, QStringLiteral("零整"), QStringLiteral("整"));
        return negative ? QStringLiteral("负") + r : r;
    }

    // Plain numerals of the number as the framework writes it.
    if (std::fabs(value) >= 1e15)
        throw AmountRangeError(QStringLiteral("FormatChNum: %1 is beyond the largest numeral group")
                                   .arg(decimalOf(value).toString()));
    QString text = decimalOf(value).toString();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text.remove(0, 1);
    }
    const int point = int(text.indexOf(QLatin1Char('.')));
    const QString intDigits = point < 0 ? text : text.left(point);
    const QString fracDigits = point < 0 ? QString() : text.mid(point + 1);

    QString result;
    // Starting as true, trailing zeros of the number write nothing.
    bool lastZero = true;   // carries across groups
    const int digitCount = int(intDigits.size());
    for (int group = 0; group * 4 < digitCount; ++group) {
        QString groupText;
        for (int k = 0; k < 4; ++k) {
            const int pos = digitCount - 1 - (group * 4 + k);   // from the least significant digit
            if (pos < 0)
                break;
            const int d = intDigits.at(pos).digitValue();
            if (d == 0) {
                // A zero at the low end of a group writes no 零, so 105000 reads 壹拾万伍仟; inside a
                // group, 1005 reads 壹仟零伍, one 零 for the run.
                if (!lastZero && k != 0)
                    groupText.prepend(PlainDigits.at(0));
                lastZero = true;
            } else {
                groupText.prepend(PlainUnitsInGroup[k]);
                groupText.prepend(PlainDigits.at(d));
                lastZero = false;
            }
        }
        if (!groupText.isEmpty())
            result.prepend(groupText + GroupUnits[group]);
        else if (!result.isEmpty() && !result.startsWith(PlainDigits.at(0)))
            result.prepend(PlainDigits.at(0));
    }
    if (!fracDigits.isEmpty()) {
        result += QStringLiteral("点");
        for (const QChar c : fracDigits)
            result += PlainDigits.at(c.digitValue());
    }
    // Only zero leaves this empty, since the fraction is already appended.
    if (result.isEmpty())
        result = PlainDigits.at(0);
    // A value below one has no integer text: 0.5 gives 点伍, then 零点伍.
    if (result.startsWith(QStringLiteral("点")))
        result.prepend(PlainDigits.at(0));
    if (negative)
        result.prepend(QStringLiteral("负"));
    return result;
}

namespace {

const char *const Ones[20] = {"Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven",
                              "Eight", "Nine", "Ten", "Eleven", "Twelve", "Thirteen", "Fourteen",
                              "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
const char *const Tens[10] = {"", "", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy",
                              "Eighty", "Ninety"};
const char *const Scales[5] = {"", "Thousand", "Million", "Billion", "Trillion"};

// Words of 1..999.
QString hundredsWords(int n)
{
    QStringList parts;
    if (n >= 100) {
        // 342 gives "Three Hundred Forty-Two".
        parts << QLatin1String(Ones[n / 100]) << QStringLiteral("Hundred");
        n %= 100;
    }
    if (n >= 20) {
        QString t = QLatin1String(Tens[n / 10]);
        if (n % 10)
            t += QLatin1Char('-') + QLatin1String(Ones[n % 10]);
        parts << t;
    } else if (n > 0) {
        parts << QLatin1String(Ones[n]);
    }
    return parts.join(QLatin1Char(' '));
}

// Words of a non-negative integer given as decimal digits (at most 15 digits).
QString integerWords(const QString &digits)
{
    QString d = digits;
    while (d.size() > 1 && d.startsWith(QLatin1Char('0')))
        d.remove(0, 1);
    if (d.isEmpty() || d == QLatin1String("0"))
        return QLatin1String(Ones[0]);
    QStringList parts;
    const int n = int(d.size());
    // Groups of three from the right, the first possibly shorter: 1002003 gives "One Million Two
    // Thousand Three".
    const int groups = (n + 2) / 3;
    for (int g = groups - 1; g >= 0; --g) {
        const int end = n - g * 3;
        const int start = qMax(0, end - 3);
        const int value = d.mid(start, end - start).toInt();
        // An all-zero group is skipped with its scale word, so 1000005 has no "Thousand".
        if (value == 0)
            continue;
        parts << hundredsWords(value);
        if (g > 0)
            parts << QLatin1String(Scales[g]);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString FormatEnNum(double value)
{
    requireFinite(value, "FormatEnNum");
    if (std::fabs(value) >= 1e15)
        throw AmountRangeError(QStringLiteral("FormatEnNum: %1 is beyond Trillions")
                                   .arg(decimalOf(value).toString()));
    QString text = decimalOf(value).toString();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text.remove(0, 1);
    }
    const int point = int(text.indexOf(QLatin1Char('.')));
    QString words = integerWords(point < 0 ? text : text.left(point));
    if (point >= 0) {
        words += QStringLiteral(" Point");
        // The fraction is read digit by digit: 3.25 gives "Three Point Two Five".
        for (const QChar c : text.mid(point + 1))
            words += QLatin1Char(' ') + QLatin1String(Ones[c.digitValue()]);
    }
    return negative ? QStringLiteral("Minus ") + words : words;
}

QString FormatEngSayTotal(bool currencyAfter, const QString &currency, int digits, double value)
{
    requireFinite(value, "FormatEngSayTotal");
    // More than nine decimals raise; a negative count is treated as none.
    if (digits > 9)
        throw AmountRangeError(QStringLiteral("FormatEngSayTotal: %1 decimals are too many").arg(digits));
    digits = qMax(0, digits);
    if (std::fabs(value) >= 1e15)
        throw AmountRangeError(QStringLiteral("FormatEngSayTotal: %1 is beyond Trillions")
                                   .arg(decimalOf(value).toString()));
    // Round the whole amount first, so that 12.999 with 2 decimals says Thirteen.
    const Decimal rounded = decimalOf(value).round(digits, Decimal::RoundMode::HalfEven);
    // toFixed pads to exactly the given decimals, so 2.5 with two gives "2.50", whose fraction
    // "50" is said as "Fifty".
    const QString text = rounded.abs().toFixed(digits, Decimal::RoundMode::HalfEven);
    const int point = int(text.indexOf(QLatin1Char('.')));
    const QString intDigits = point < 0 ? text : text.left(point);
    const QString fracDigits = point < 0 ? QString() : text.mid(point + 1);

    QString words = integerWords(intDigits);
    // The sign comes from the rounded amount, not from the original value.
    if (rounded < Decimal(0))
        words.prepend(QStringLiteral("Minus "));
    const QString fraction = fracDigits.isEmpty() ? QString() : integerWords(fracDigits);
    // No fraction, or one of all zeros such as "12.00", returns only the integer words, without
    // the currency word.
    if (fracDigits.isEmpty() || fracDigits.toLongLong() == 0)
        return words;
    return QStringLiteral("%1 %2 %3")
        .arg(words + QStringLiteral(" And"), currencyAfter ? fraction : currency,
             currencyAfter ? currency : fraction);
}
