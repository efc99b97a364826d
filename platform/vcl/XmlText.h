#pragma once

#include <QString>

namespace kx {

// Texts in this program's XML files (report templates, diagrams, report conditions).
// XML 1.0 cannot carry every text a user can hold (CarriedText::firstNotInXml): control
// characters other than tab, line feed and carriage return, U+FFFE/U+FFFF and halves of
// surrogate pairs (from a UTF-16 or UTF-7 source). Such a text is written escaped, and
// the file marks it so: "\" becomes "\\" and every UTF-16 unit XML cannot carry becomes
// "\uXXXX"; any other text is written as it is. Where a reader would lose blanks (a
// text of blanks only, line ends that XML folds), the blanks are escaped as well.
class XmlText
{
public:
    enum Blanks { KeepBlanks, EscapeBlanks };
    // True when XML 1.0 carries the text as it is.
    static bool carries(const QString &text);
    // With EscapeBlanks every blank (QChar::isSpace: space, tab, line ends, U+3000...)
    // is written "\uXXXX" too.
    static QString escape(const QString &text, Blanks blanks = KeepBlanks);
    // The text an escaped one stands for; false when it holds an escape this program
    // does not write (*out is then undefined).
    static bool unescape(const QString &text, QString *out);
};

} // namespace kx
