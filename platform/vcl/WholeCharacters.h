#pragma once

#include <QString>

namespace kx {

// The longest start of the text that fits in the given number of UTF-16 units and ends
// between two characters as the reader sees them: extended grapheme clusters, the
// characters a cursor steps over. A flag, an emoji joined by zero-width joiners, a letter
// with its combining marks, a Burmese or Hangul syllable is kept whole or left out whole
// (a letter is never kept without the marks that change it).
QString leftWholeCharacters(const QString &text, qsizetype units);

} // namespace kx
