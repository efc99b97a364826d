#pragma once

// Delphi format masks applied to an exact decimal (FormatFloat in DelphiFormat.h reads a
// double): the decimal's own digits are rounded, half away from zero as Delphi rounds,
// never a double's, so FormatFloat("#,##0.00", 9999999999999999.99) shows
// "9,999,999,999,999,999.99" where a double would show "10,000,000,000,000,000.00".
// The masks read as FormatFloat reads them; an empty mask gives the decimal's plain text.

#include <QString>

class Decimal;

QString FormatFloat(const QString &format, const Decimal &value);
