#pragma once

#include <QString>

namespace kx {

// The longest start of the text that fits in the given number of UTF-16 units and ends
// between two characters as the reader sees them (grapheme clusters): a flag, an emoji
// joined by zero-width joiners or a letter with its accents is kept whole or left out.
QString leftWholeCharacters(const QString &text, qsizetype units);

} // namespace kx
