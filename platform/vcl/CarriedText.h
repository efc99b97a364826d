#pragma once

#include <QString>

namespace kx {

// What a file can carry of a text: the one place every writer asks before it writes a
// text, and where its refusal finds the words for the character.
//  - XML 1.0 carries every character but the control characters other than tab, line
//    feed and carriage return, U+FFFE/U+FFFF and halves of surrogate pairs (an
//    unpaired half is no character at all). XML writers escape those (XmlText).
//  - A code page file (GBK, GB18030, Big5, UTF-8) carries the characters its encoding
//    maps both ways; an unpaired half of a surrogate pair it never carries. Writers of
//    such files refuse a text that holds another, naming where it stands.
class CarriedText
{
public:
    // The first UTF-16 unit XML cannot carry; -1 when XML carries the whole text.
    static qsizetype firstNotInXml(const QString &text);
    // The first half of a surrogate pair without its other half; -1 when there is none.
    static qsizetype firstHalfPair(QStringView text);
    // The first UTF-16 unit of a character the encoding (a name QStringEncoder knows)
    // cannot write and read back as the same character; -1 when it carries the whole
    // text (and for an encoding this program does not know).
    static qsizetype firstNotInEncoding(const QString &text, const char *encoding);
    // The character at `at` as a message names it: "U+D800 (character 2)", or with the
    // character shown when it is one ("\"€\" U+20AC (character 5)").
    static QString describe(const QString &text, qsizetype at);
};

} // namespace kx
