#pragma once

#include <QString>

namespace kx {

// Texts in this program's XML files (report templates, diagrams). XML 1.0 cannot carry
// every text a user can hold: control characters other than tab, line feed and
// carriage return, U+FFFE/U+FFFF and halves of surrogate pairs (from a UTF-16 or UTF-7
// source). Such a text is written escaped, and the file marks it so: "\" becomes
// "\\" and every UTF-16 unit XML cannot carry becomes "\uXXXX"; any other text is
// written as it is.
class XmlText
{
public:
    // True when XML 1.0 carries the text as it is.
    static bool carries(const QString &text);
    static QString escape(const QString &text);
    // The text an escaped one stands for; false when it holds an escape this program
    // does not write (*out is then undefined).
    static bool unescape(const QString &text, QString *out);
};

} // namespace kx
