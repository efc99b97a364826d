#pragma once

// Texts a user meets, for the tests of what the program writes and reads back: single
// UTF-16 code units (a half of a surrogate pair, U+FFFF) and the pieces random texts are
// made of.

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <initializer_list>

// The code units as they stand, halves of surrogate pairs included.
inline QString codeUnits(std::initializer_list<char16_t> list)
{
    return QString(reinterpret_cast<const QChar *>(list.begin()), qsizetype(list.size()));
}

// Blanks of every kind, halves of surrogate pairs, U+FFFE/U+FFFF, control characters, line
// breaks of every kind, markup, escapes, emoji, CJK and Hangul, a formula, a BOM.
inline QStringList userTextPieces()
{
    return {u" "_qs,          u"\t"_qs,
            codeUnits({0x3000}), codeUnits({0xD800}), codeUnits({0xDC00}), codeUnits({0xFFFF}), codeUnits({0xFFFE}),
            codeUnits({0x01}), u"\r\n"_qs,        u"\n"_qs,  u"\r"_qs,  u"<&\"'>"_qs, u"\\u0041"_qs,
            u"\\"_qs,         QString::fromUtf8("😀"), u"€"_qs, u"한국어"_qs, u"中文"_qs, u"=1+1"_qs,
            u"a"_qs,          codeUnits({0x85}), codeUnits({0x2028}), codeUnits({0xFEFF})};
}

// A text of fewer than `most` pieces drawn from `pieces`.
inline QString randomText(QRandomGenerator &rng, const QStringList &pieces, int most)
{
    QString t;
    const int n = rng.bounded(most);
    for (int i = 0; i < n; ++i)
        t += pieces.at(rng.bounded(int(pieces.size())));
    return t;
}
