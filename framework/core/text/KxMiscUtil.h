#pragma once

// Small utilities of the framework: integer powers, string lists that own
// objects, and a marker-based text extractor.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// base multiplied exponent times, as a 32-bit integer (wrapping on overflow like
// the original); an exponent of 0 or less gives 1.
int IntPower(int base, int exponent);

// A string list whose lines may each own an object.
using KxStringObjectList = QList<QPair<QString, QObject *>>;

// Frees every object held by the list (each once, also when listed twice or
// when freeing one frees another) and clears the list.
void FreeStringsObjects(KxStringObjectList &list);
// When the variable is set: FreeStringsObjects, frees the list and sets the variable to null.
void FreeStringsAndObjects(KxStringObjectList *&list);

// The text between the first begin mark and the next end mark of the trimmed text.
// The end mark is searched in a copy in which the begin mark is blanked out, so the
// same mark may open and close ("a:b:c" with ":" and ":" gives "b"). Without an end
// mark the result is the rest of the text when toEnd is set, else empty. An empty
// text or mark, a missing begin mark, or an end mark before the begin mark gives
// an empty result.
void ExtractBetween(const QString &text, const QString &beginMark, const QString &endMark,
                    QString &result, bool toEnd = false);
QString ExtractBetween(const QString &text, const QString &beginMark, const QString &endMark,
                       bool toEnd = false);
