/*
 * Keeps per-kind decimals, rounding mode and display format behind one atomically swapped settings
 * source, with built-in defaults while none is installed. Codes such as "A" or "'IP'" map to
 * kinds, and a kind selects how RoundValue cuts a value's decimal digits before FormatFloat shows
 * it. RoundValue works on the 15-digit decimal text of a double and rebuilds the double from the
 * kept digits.
 */
#include "framework/core/text/KxNumKind.h"

#include "platform/vcl/Decimal.h"
#include "platform/vcl/DelphiFormat.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {
std::atomic<const KxNumSettingsSource *> g_source{nullptr};

const KxNumKindSettings &defaultSettings()
{
    static const KxNumKindSettings settings = KxNumKindSettings::defaults();
    return settings;
}

int validKind(int kind)
{
    // Any kind outside 0..12 reads as Amount, so a bad index never reaches the settings arrays.
    return (kind >= 0 && kind < KxNumKind::Count) ? kind : KxNumKind::Amount;
}
} // namespace

KxNumKindSettings KxNumKindSettings::defaults()
{
    KxNumKindSettings s;
    for (int k = 0; k < KxNumKind::Count; ++k) {
        s.decimals[size_t(k)] = 4;
        s.roundMode[size_t(k)] = 4;
        s.thousands[size_t(k)] = true;
    }
    s.decimals[KxNumKind::Integer] = 0;
    s.roundMode[KxNumKind::Integer] = 0;
    s.decimals[KxNumKind::TwoDecimals] = 2;
    s.roundMode[KxNumKind::TwoDecimals] = 2;
    return s;
}

QString KxNumKindSettings::format(int kind) const
{
    const size_t k = size_t(validKind(kind));
    return buildFormat(thousands[k], zeroPadded, decimals[k]);
}

QString KxNumKindSettings::buildFormat(bool thousands, bool zeroPadded, int decimals)
{
    QString f = QStringLiteral("0");
    if (thousands)
        f.prepend(u',');
    if (decimals > 0)
        f += u'.' + QString(decimals, zeroPadded ? u'0' : u'#');
    return f;
}

void SetNumSettingsSource(const KxNumSettingsSource *source)
{
    g_source.store(source);
}

void ClearNumSettingsSource(const KxNumSettingsSource *source)
{
    const KxNumSettingsSource *expected = source;
    // Clears only while source is still the installed one, so destroying an older source never
    // removes a newer one.
    g_source.compare_exchange_strong(expected, nullptr);
}

const KxNumSettingsSource *NumSettingsSource()
{
    return g_source.load();
}

int NumKindDecimals(int kind)
{
    kind = validKind(kind);
    const KxNumSettingsSource *s = g_source.load();
    return s ? s->numDecimals(kind) : defaultSettings().decimals[size_t(kind)];
}

int NumKindRoundMode(int kind)
{
    kind = validKind(kind);
    const KxNumSettingsSource *s = g_source.load();
    return s ? s->numRoundMode(kind) : defaultSettings().roundMode[size_t(kind)];
}

QString NumKindFormat(int kind)
{
    kind = validKind(kind);
    if (const KxNumSettingsSource *s = g_source.load())
        return s->numFormat(kind);
    // Built once from the defaults and read only while no source is installed, since an installed
    // source answers first.
    static const std::array<QString, KxNumKind::Count> formats = [] {
        std::array<QString, KxNumKind::Count> f;
        for (int k = 0; k < KxNumKind::Count; ++k)
            f[size_t(k)] = defaultSettings().format(k);
        return f;
    }();
    return formats[size_t(kind)];
}

int GetNumKind(const QString &code)
{
    static constexpr struct { char16_t text[3]; int kind; } codes[] = {
        {u"Q", 1}, {u"P", 2}, {u"A", 3}, {u"T", 4}, {u"X", 5}, {u"C", 6}, {u"R", 7},
        {u"M", 8}, {u"IP", 9}, {u"IA", 10}, {u"0", 11}, {u"2", 12},
    };
    for (const auto &c : codes) {
        if (code == QStringView(c.text))
            return c.kind;
    }
    return KxNumKind::Amount;
}

QString ResolveNumFormat(const QString &displayFormat)
{
    if (displayFormat.size() < 3 || displayFormat.size() > 4 || !displayFormat.startsWith(u'\'')
        || !displayFormat.endsWith(u'\''))
        return displayFormat;
    const QString code = displayFormat.mid(1, displayFormat.size() - 2);
    static const QStringList known = {"P", "Q", "A", "T", "X", "C", "R", "M", "IP", "IA", "0", "2"};
    // This check keeps an unknown quoted code such as "'Z'" unchanged instead of letting
    // GetNumKind turn it into the amount format.
    if (!known.contains(code))
        return displayFormat;
    return NumKindFormat(GetNumKind(code));
}

double RoundValue(int decimals, int mode, double value)
{
    if (!std::isfinite(value))
        return value;
    if (decimals < 0)
        decimals = 0;
    // A value that already is k / 10^decimals with k of at most 15 digits is its own
    // result: its 15-digit text has no digit to drop and reads back as the same double
    // (value is the nearest double to k / 10^decimals, the division being exact-rounded).
    // Zero gives +0 as the digit path does.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (decimals <= 15) {
        if (value == 0.0)
            return 0.0;
        const double scaled = value * kPow10[decimals];
        // For RoundValue(2, 0, 1.25) scaled is 125, a whole number, and 125 / 100 gives 1.25 back,
        // so the value is returned untouched.
        if (std::fabs(scaled) < 1e15 && scaled == std::trunc(scaled) && scaled / kPow10[decimals] == value)
            return value;
    }
    TFloatRec rec;
    FloatToDecimal(rec, value, 15);
    if (rec.count == 0)
        return 0.0;
    char digits[TFloatRec::kMaxDigits + 2];
    std::memcpy(digits, rec.digits, size_t(rec.count));
    int n = rec.count;
    int exponent = rec.exponent;
    // rec holds the value as 0.<digits> times 10^exponent: 1.23456 gives digits 123456 and
    // exponent 1, so with 2 decimals keep is 3 and the dropped digit '4' leaves 1.23.
    const int keep = exponent + decimals; // digits that stay
    if (keep < n) {
        bool up;
        if (mode < 1)
            up = keep >= 0 && digits[keep] >= '5';
        else
            up = mode == 1 && value >= 0; // a dropped digit is never zero (no trailing zeros)
        // Every digit is dropped: the result is 0 or one unit of the last kept place, as 0.006
        // with 2 decimals becoming digit 1 with exponent -1, that is 0.01.
        if (keep <= 0) {
            if (!up)
                return 0.0;
            digits[0] = '1';
            n = 1;
            exponent = 1 - decimals;
        } else {
            n = keep;
            // A true result is taken as a carry past the leading digit: one digit is kept and the
            // exponent grows by one.
            if (up && IncrementDecimalDigits(digits, n)) {
                n = 1;
                ++exponent;
            }
        }
    }
    // Back to binary: "-0.<digits>e<exponent>", read correctly rounded.
    char text[64];
    char *p = text;
    if (rec.negative)
        *p++ = '-';
    *p++ = '0';
    *p++ = '.';
    std::memcpy(p, digits, size_t(n));
    p += n;
    *p++ = 'e';
    p = std::to_chars(p, text + sizeof text, exponent).ptr;
    double result = 0.0;
    // from_chars reads the text correctly rounded, so the kept decimal digits come back as their
    // nearest double.
    std::from_chars(text, p, result);
    return result;
}

Decimal RoundValue(int decimals, int mode, const Decimal &value)
{
    if (decimals < 0)
        decimals = 0;
    // Same mapping as the double overload: below 1 half away from zero, 1 away from zero for
    // non-negative values, anything else truncation.
    Decimal::RoundMode m = Decimal::RoundMode::Truncate;
    if (mode < 1)
        m = Decimal::RoundMode::HalfAwayFromZero;
    else if (mode == 1 && !value.isNegative())
        m = Decimal::RoundMode::AwayFromZero;
    return value.round(decimals, m);
}

double RoundByNumKind(const QString &code, double value)
{
    const int kind = GetNumKind(code);
    return RoundValue(NumKindDecimals(kind), NumKindRoundMode(kind), value);
}

QString FormatByNumKind(const QString &code, double value)
{
    const int kind = GetNumKind(code);
    // Rounding by the kind's mode comes before FormatFloat, so a truncating kind shows its
    // truncated digits.
    return FormatFloat(NumKindFormat(kind), RoundValue(NumKindDecimals(kind), NumKindRoundMode(kind), value));
}
