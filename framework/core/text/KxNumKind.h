#pragma once

// Numeric kinds and exact decimal rounding.
//
// Every numeric field of the framework belongs to a numeric kind (quantity,
// price, amount ...). The environment object holds, per kind, the number of
// decimals, the rounding mode and the display format; amounts are rounded on
// their decimal digits, never in binary floating point.
//
// Settings source: the routines here read the per-kind settings through
// KxNumSettingsSource. The environment object (KxnSystemInfo) implements it and
// installs itself with SetNumSettingsSource() when it is created, and removes
// itself with ClearNumSettingsSource() when it is destroyed. While no source is
// installed the framework's defaults apply (KxNumKindSettings::defaults()).

#include <QString>

#include <array>

class Decimal;

// Kind indices (0..12). Index 0 is never produced by a code.
namespace KxNumKind {
inline constexpr int Any = 0, Quantity = 1, Price = 2, Amount = 3, Total = 4, Tax = 5, Percent = 6,
                     Rate = 7, Measure = 8, InvPrice = 9, InvAmount = 10, Integer = 11, TwoDecimals = 12;
inline constexpr int Count = 13;
}

// The per-kind numeric settings, as the environment object keeps them.
struct KxNumKindSettings
{
    std::array<int, KxNumKind::Count> decimals{};
    std::array<int, KxNumKind::Count> roundMode{};
    std::array<bool, KxNumKind::Count> thousands{};
    bool zeroPadded = true;

    // Kinds 0-10: 4 decimals, mode 4, thousands; kind 11: 0 decimals, mode 0;
    // kind 12: 2 decimals, mode 2; thousands on everywhere.
    static KxNumKindSettings defaults();

    // The display format of a kind: ",0.0000" for the default kinds 0-10.
    QString format(int kind) const;

    // "0"; with thousands "," in front; with decimals > 0 "." and that many
    // "0" (zero-padded) or "#".
    static QString buildFormat(bool thousands, bool zeroPadded, int decimals);
};

// Read access to the per-kind settings (implemented by the environment object).
// Kinds passed in are always 0..12.
class KxNumSettingsSource
{
public:
    virtual ~KxNumSettingsSource() = default;
    virtual int numDecimals(int kind) const = 0;
    virtual int numRoundMode(int kind) const = 0;
    virtual QString numFormat(int kind) const = 0;
};

// Installs the source the routines below read (null: the defaults).
void SetNumSettingsSource(const KxNumSettingsSource *source);
// Removes the source when it is the installed one (for destructors).
void ClearNumSettingsSource(const KxNumSettingsSource *source);
const KxNumSettingsSource *NumSettingsSource();

// Per-kind settings from the installed source or the defaults; kinds outside
// 0..12 read as kind 3 (amount).
int NumKindDecimals(int kind);
int NumKindRoundMode(int kind);
QString NumKindFormat(int kind);

// "Q" 1, "P" 2, "A" 3, "T" 4, "X" 5, "C" 6, "R" 7, "M" 8, "IP" 9, "IA" 10, "0" 11,
// "2" 12, compared exactly (case-sensitive); anything else 3.
int GetNumKind(const QString &code);

// A display format that is a kind code in single quotes ("'P'") becomes that
// kind's display format; any other text is returned unchanged.
QString ResolveNumFormat(const QString &displayFormat);

// Exact decimal rounding of the value's 15-significant-digit text (the text
// FloatToStr shows): mode below 1 rounds half away from zero; mode 1 rounds
// values >= 0 up (away from zero) and truncates negative ones; mode 2 and above
// truncate. A negative decimals count counts as 0. NaN and infinities pass
// through unchanged. Uses no heap memory.
double RoundValue(int decimals, int mode, double value);
// The same rounding on an exact decimal value.
Decimal RoundValue(int decimals, int mode, const Decimal &value);

// RoundValue with the decimals and rounding mode of the code's kind.
double RoundByNumKind(const QString &code, double value);

// The value rounded by kind and formatted (FormatFloat) with the kind's display
// format: FormatByNumKind("A", 1234.56789) is "1,234.5678" with the defaults.
QString FormatByNumKind(const QString &code, double value);
