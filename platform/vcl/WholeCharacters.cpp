#include "platform/vcl/WholeCharacters.h"

#include <QTextBoundaryFinder>

namespace kx {

QString leftWholeCharacters(const QString &text, qsizetype units)
{
    if (units >= text.size())
        return text;
    if (units <= 0)
        return QString();
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(units);
    if (characters.isAtBoundary())
        return text.left(units);
    // Combining marks past the end are left out; the character they would have changed
    // stays as it is ("e" + U+0301 cut after the "e" keeps the "e").
    if (!text.at(units).isLowSurrogate() && !text.at(units - 1).isHighSurrogate()
        && text.at(units - 1) != QChar(0x200D)) {
        const char32_t next = QChar::surrogateToUcs4(text.at(units), units + 1 < text.size() ? text.at(units + 1) : QChar());
        const char32_t at = text.at(units).isHighSurrogate() ? next : char32_t(text.at(units).unicode());
        if (QChar::isMark(at))
            return text.left(units);
    }
    units = qMax<qsizetype>(characters.toPreviousBoundary(), 0);
    return text.left(units);
}

} // namespace kx
