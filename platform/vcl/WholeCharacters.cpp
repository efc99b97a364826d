#include "platform/vcl/WholeCharacters.h"

#include <unicode/ubrk.h>

#include <cstdint>
#include <memory>

namespace kx {

namespace {

struct BreakIteratorClose
{
    void operator()(UBreakIterator *it) const { ubrk_close(it); }
};

// ICU's character iterator: the extended grapheme clusters of the Unicode text
// segmentation rules (Qt 6.4's boundary finder splits Burmese syllables and some flags).
// One per thread, given each text in turn.
UBreakIterator *characterIterator()
{
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorClose> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator *made = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, BreakIteratorClose>(U_SUCCESS(status) ? made : nullptr);
    }();
    return it.get();
}

// The cut as far as UTF-16 alone tells: never inside a surrogate pair.
QString leftWholeCodePoints(const QString &text, qsizetype units)
{
    if (text.at(units).isLowSurrogate() && text.at(units - 1).isHighSurrogate())
        --units;
    return text.left(units);
}

} // namespace

QString leftWholeCharacters(const QString &text, qsizetype units)
{
    if (units >= text.size())
        return text;
    if (units <= 0)
        return QString();
    UBreakIterator *it = characterIterator();
    if (!it || text.size() > INT32_MAX)
        return leftWholeCodePoints(text, units);
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(it, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return leftWholeCodePoints(text, units);
    // The last boundary at or before `units`. ICU takes an offset inside a surrogate pair
    // as the pair's start, so the search starts there.
    qsizetype cut = units;
    if (text.at(units).isLowSurrogate() && text.at(units - 1).isHighSurrogate())
        --cut;
    if (!ubrk_isBoundary(it, int32_t(cut))) {
        const int32_t before = ubrk_preceding(it, int32_t(cut));
        cut = before == UBRK_DONE ? 0 : before;
    }
    // The iterator keeps no pointer to the text past this call.
    ubrk_setText(it, nullptr, 0, &status);
    return text.left(cut);
}

} // namespace kx
