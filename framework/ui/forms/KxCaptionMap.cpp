/*
 * Reads the "old=new" relabelling pairs from a process description, gives the description back
 * without that directive, and applies the pairs to a caption. Both readers find the directive
 * between the first two "#"; with no "#" at all, the pairs come from the whole description, while
 * the readable text is that whole description unchanged.
 */
#include "framework/ui/forms/KxCaptionMap.h"

#include <QStringList>

namespace {

QString captionWithoutBlanks(QString text)
{
    // Only the ASCII space goes; a tab or other blank still counts in the comparison.
    text.remove(QLatin1Char(' '));
    return text;
}

} // namespace

KxnCaptionPairs KxCaptionMapPairs(const QString &description)
{
    QString text = description;
    const qsizetype first = text.indexOf(QLatin1Char('#'));
    if (first >= 0) {
        text = text.mid(first + 1);
        const qsizetype second = text.indexOf(QLatin1Char('#'));
        if (second >= 0)
            text.truncate(second);
    }
    KxnCaptionPairs pairs;
    if (text.isEmpty())
        return pairs;
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString &item : items) {
        // Split at the first "=": "a=b=c" gives old "a" and new "b=c".
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq >= 0)
            pairs.append({item.left(eq), item.mid(eq + 1)});
    }
    return pairs;
}

QString KxCaptionMapReadableText(const QString &description)
{
    const qsizetype first = description.indexOf(QLatin1Char('#'));
    if (first < 0)
        return description;
    const qsizetype second = description.indexOf(QLatin1Char('#'), first + 1);
    QString text = description.left(first);
    if (second >= 0)
        text += description.mid(second + 1);
    return text.trimmed();
}

QString KxMapCaption(const QString &caption, const KxnCaptionPairs &pairs)
{
    QString result = caption;
    for (const auto &[oldText, newText] : pairs) {
        QString bare = captionWithoutBlanks(result);
        const bool starred = bare.endsWith(QLatin1Char('*'));
        if (starred)
            bare.chop(1);
        // Example: caption "数 量 *" against old "数量" becomes the new text plus "*".
        if (bare == captionWithoutBlanks(oldText))
            result = starred ? newText + QLatin1Char('*') : newText;
    }
    return result;
}
