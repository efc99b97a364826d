#pragma once

#include <QString>

namespace kx {

// The longest start of the text that fits in the given number of UTF-16 units and ends
// between two characters as the reader sees them (grapheme clusters): a flag or an emoji
// joined by zero-width joiners is kept whole or left out. Combining marks past the end are
// left out alone: the letter before them stays as it is (a mark never takes the letter it
// would have changed away with it).
QString leftWholeCharacters(const QString &text, qsizetype units);

} // namespace kx
