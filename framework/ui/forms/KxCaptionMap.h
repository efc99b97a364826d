#pragma once

// The caption relabelling of a process: its description (P_PRC.DESCRIPTION) may hold,
// between its first two "#", pairs "old=new" separated by ",". A form applies them to
// its labels and grid column captions, so one form class serves several processes.

#include <QList>
#include <QPair>
#include <QString>

using KxnCaptionPairs = QList<QPair<QString, QString>>;

// The pairs of a description: the text between its first two "#" (the text after the
// first "#" when there is no second; the whole text without "#"), split at every ","
// into items; an item with "=" is split at its first "=" into the old and the new text.
// Items without "=" give no pair.
KxnCaptionPairs KxCaptionMapPairs(const QString &description);

// The description as a person reads it: without its relabelling directive (the text from
// its first "#" to its second, both included; to the end when there is no second).
QString KxCaptionMapReadableText(const QString &description);

// A caption after the pairs, in order: the caption is compared with every blank removed
// and a trailing "*" (a required field's mark) set aside; when that equals a pair's old
// text with every blank removed (letter case counts), the caption becomes the pair's new
// text, with the "*" again when it had one. Later pairs see the caption as relabelled.
QString KxMapCaption(const QString &caption, const KxnCaptionPairs &pairs);
