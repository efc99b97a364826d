#pragma once
// Texts written for a spreadsheet program: a value it would run as a formula (it
// begins with "=", "+", "-", "@", a tab or a carriage return and is not a finite number) is
// written with a leading "'" so that it stays text. The grid's CSV export and the
// report's CSV export guard their values this way, each as it is written (after line
// breaks are folded).

#include <QString>

namespace kx {

bool looksLikeSpreadsheetFormula(const QString &value);
// The value, guarded when it looks like a formula.
QString spreadsheetSafeText(const QString &value);

} // namespace kx
