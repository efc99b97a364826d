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
    if (!characters.isAtBoundary())
        units = qMax<qsizetype>(characters.toPreviousBoundary(), 0);
    return text.left(units);
}

} // namespace kx
