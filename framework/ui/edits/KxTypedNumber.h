#pragma once

#include <QString>

namespace kx {
class Field;
}

// How a number typed into a data-aware edit or a grid cell is read, one reading for both:
// blanks around it go, "," separators go when they group the digits in threes
// ("1,234.5"; "1,5" stays as typed and is refused), and what is left must be a value the
// field holds as typed (its type's range, a declared DECIMAL's digits before and after the
// point, the significant digits its database keeps; no infinity, no NaN).
// Returns the plain text to store; throws kx::EDatabaseError with
// "输入值不合法，请按 Esc 键重新输入!" otherwise.
QString KxTypedNumberText(const kx::Field &field, const QString &typed);

// "输入值不合法，请按 Esc 键重新输入!": the words an edit or a cell refuses a typed value with.
QString KxInvalidInputText();
