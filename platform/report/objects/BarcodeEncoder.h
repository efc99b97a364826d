#pragma once
// kx::BarcodeEncoder: the bar patterns of the bar code kinds the report engine
// draws, as strings of modules ('1' bar, '0' space) from the first bar to the last,
// quiet zones not included.
//   Code 39:  digits, capitals, space and - . $ / + %; start and stop "*" added;
//             a wide element is 3 modules, a narrow one 1, a gap of 1 between
//             characters.
//   Code 128: printable ASCII (code set B), all-digit texts of even length in code
//             set C; start, check symbol (modulo 103) and stop added.
//   EAN-13:   12 digits (the check digit is added) or 13 (the check digit must be
//             right).
// Texts a kind cannot carry are errors naming the character.

#include <QString>

namespace kx {

class BarcodeEncoder
{
public:
    static QString code39(const QString &text);
    static QString code128(const QString &text);
    // The full 13 digits of an EAN-13 text (the check digit added or checked).
    static QString ean13Digits(const QString &text);
    static QString ean13(const QString &text);
    // Modules by kind name ("Code39", "Code128", "EAN13"); throws ReportError for
    // an unknown kind or a text the kind cannot carry.
    static QString encode(const QString &kind, const QString &text);

    // The element patterns, for tests: Code 39 as 9 elements 'n'/'w' (bar first),
    // Code 128 symbol values 0..106 as element widths.
    static QString code39Pattern(QChar c);
    static const char *code128Pattern(int value);
};

} // namespace kx
