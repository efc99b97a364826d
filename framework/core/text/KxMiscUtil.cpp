/*
 * Provides a wrapping integer power, freeing of objects owned by string-list lines, and extraction
 * of text between markers; the returning ExtractBetween wraps the output-parameter form.
 */
#include "framework/core/text/KxMiscUtil.h"

#include "platform/vcl/DelphiFormat.h"

#include <QPointer>
#include <QSet>

int IntPower(int base, int exponent)
{
    // Unsigned 32-bit multiplication wraps on overflow: IntPower(2, 32) gives 0.
    quint32 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= quint32(base);
    return int(result);
}

void FreeStringsObjects(KxStringObjectList &list)
{
    // Objects are gathered, then deleted after the list is cleared; the set stops a doubly listed
    // object being deleted twice, and a QPointer turns null once an earlier deletion freed its
    // object.
    QList<QPointer<QObject>> owned;
    QSet<QObject *> seen;
    for (const auto &line : std::as_const(list)) {
        if (line.second && !seen.contains(line.second)) {
            seen.insert(line.second);
            owned.append(QPointer<QObject>(line.second));
        }
    }
    list.clear();
    for (const QPointer<QObject> &object : std::as_const(owned))
        delete object.data(); // null when freeing an earlier one already freed it
}

void FreeStringsAndObjects(KxStringObjectList *&list)
{
    if (!list)
        return;
    FreeStringsObjects(*list);
    delete list;
    list = nullptr;
}

void ExtractBetween(const QString &text, const QString &beginMark, const QString &endMark,
                    QString &result, bool toEnd)
{
    result.clear();
    const QString s = Trim(text);
    if (s.isEmpty() || beginMark.isEmpty() || endMark.isEmpty())
        return;
    const qsizetype p = s.indexOf(beginMark);
    if (p < 0)
        return;
    const qsizetype start = p + beginMark.size();
    QString masked = s;
    // Blanks ending in '&' keep masked as long as s, so indices match: "a:b:c" with ":" gives
    // masked "a&b:c", q 3, result "b".
    masked.replace(p, beginMark.size(), QString(beginMark.size() - 1, u' ') + u'&');
    const qsizetype q = masked.indexOf(endMark);
    if (q >= 0) {
        if (q >= start)
            result = s.mid(start, q - start);
    } else if (toEnd) {
        result = s.mid(start);
    }
}

QString ExtractBetween(const QString &text, const QString &beginMark, const QString &endMark, bool toEnd)
{
    QString result;
    ExtractBetween(text, beginMark, endMark, result, toEnd);
    return result;
}
