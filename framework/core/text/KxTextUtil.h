#pragma once

// Plain text routines shared across the framework.
//
// Two families:
//  - routines on QString (text inside the program);
//  - the double-byte routines TrimBrokenDBCS, InsertBeforeChar, SplitCSVLine and ReverseStr,
//    which work on GBK bytes (code page 936) exactly as files and sockets carry them. Bytes
//    are paired from the start of the text: a lead byte (0x81..0xFE) and the byte after it
//    form one character, so a trail byte such as 0x5C ("\") is never taken for a character
//    of its own. GB18030 text works the same way: its four-byte codes are two such pairs
//    (lead byte and digit), and no byte of them is a quote, comma or backslash.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

// The digit alphabets of the record identifiers.
inline constexpr const char *Base36Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr const char *Base62Chars =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// True for a GBK lead byte.
inline bool IsGbkLeadByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

// ---- text -----------------------------------------------------------------------------------
QString ReplaceAllStr(const QString &text, const QString &oldText, const QString &newText);   // case-sensitive
QString ReplaceCharByStr(const QString &text, QChar ch, const QString &replacement);
inline int IntMin(int a, int b) { return a < b ? a : b; }
inline int IntMax(int a, int b) { return a > b ? a : b; }
QString ProcessQuote(const QString &text);   // every ' doubled, for SQL literals
QString RemoveChar(const QString &text, QChar ch);
QString TrimLeftChar(const QString &text, QChar ch);
QString TrimRightChar(const QString &text, QChar ch);
QString TrimChar(const QString &text, QChar ch);
// When the text ends with CR LF: that CR LF and the blanks directly before it removed.
QString StripLineEnd(const QString &text);
// Trailing CR and LF removed, then trailing blanks and control characters (<= 0x20).
QString TrimRightCRLF(const QString &text);
// The part before the first ch; the whole text when ch does not occur.
QString CopyBeforeChar(const QString &text, QChar ch);
// When delimiter occurs in text: returns the part before the first one and deletes it from
// text together with that delimiter and all delimiters directly following. Otherwise returns
// the whole text and text becomes empty.
QString FetchToken(QString &text, QChar delimiter);
// The text with every delimiter made a line break, cut into lines (CR LF, CR or LF end a
// line; a break at the very end adds no empty line).
QStringList SplitToList(const QString &text, const QString &delimiter);
// 0 for an empty text; with delimiter CR LF the number of lines; otherwise the number of
// lines of SplitToList after all CR LFs were removed.
int GetMemoLineCount(const QString &text, const QString &delimiter);
// Line number index (from 0) of the text; empty when there is no such line.
QString GetMemoLine(const QString &text, int index);
// The text's lines joined without separators.
QString CombineMemoLines(const QString &text);

// ---- GBK bytes --------------------------------------------------------------------------------
// The bytes in reverse order.
QByteArray ReverseStr(const QByteArray &text);
// When the text ends with a character whose last bytes are missing (a lead byte without its
// trail byte, or the start of a four-byte GB18030 code: lead byte, digit, lead byte, digit),
// those bytes are deleted and replacement appended.
QByteArray TrimBrokenDBCS(const QByteArray &text, const QByteArray &replacement = {});
// Inserts insertion before every occurrence of the single byte ch that is a character of its
// own (not the trail byte of a double-byte character).
QByteArray InsertBeforeChar(const QByteArray &text, char ch, const QByteArray &insertion);
// Splits one comma-separated line into its fields: double quotes around a field (a quote
// inside quotes is a plain character unless a comma, or blanks and a comma, follow; one
// followed by blanks and anything else is dropped and the blanks kept), and a backslash
// escaping the next byte when that byte is one of escapeChars. An empty line gives
// one empty field. With doubledQuotes, two quotes inside quotes stand for one quote. With
// maxFields 0 or more, splitting stops as soon as the line proves to hold more fields than
// that: the list then holds maxFields + 1 entries and the rest of the line is not read.
QByteArrayList SplitCSVLine(const QByteArray &line, const QByteArray &escapeChars = {},
                            bool doubledQuotes = false, qsizetype maxFields = -1);
