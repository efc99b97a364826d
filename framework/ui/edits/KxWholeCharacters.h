#pragma once

class QLineEdit;

// A line edit's maximum length counts UTF-16 units, so text cut at it can end in half a
// character (the first half of an emoji's surrogate pair). Installed on an edit, the half
// left by a cut goes at once: what the user sees, and what is stored, is whole characters.
void KxKeepWholeCharacters(QLineEdit *edit);
