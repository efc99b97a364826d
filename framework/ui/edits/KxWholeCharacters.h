#pragma once

class QLineEdit;

// A line edit's maximum length counts UTF-16 units, so text cut at it can end in part of
// a character (half an emoji's surrogate pair, one letter of a flag, an emoji sequence
// without its end, a letter without its accent). Installed on an edit, typed or committed
// text that would not fit whole is cut before the first character that does not fit, as
// the field cuts it (kx::leftWholeCharacters); half a pair left by any other insertion
// goes at once. The maximum length is the column's width as the query writer counts it
// (bytes of code page 936: a Chinese character takes two), so no typed character is
// dropped on saving. What the user sees, and what is stored, is whole characters.
void KxKeepWholeCharacters(QLineEdit *edit);
//
// The edit holds one line: text put in with line breaks (pasted from a list or a
// spreadsheet) keeps what comes before the first break, and control characters (a tab
// between two cells) are taken out, as a key never types them.
