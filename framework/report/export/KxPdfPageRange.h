#pragma once

// KxnPdfPageRange: the page ranges of the PDF export, as a user types them: page
// numbers from 1 and ranges separated by commas ("1,3,5-12"); "5-" runs to the last
// page; blanks around numbers are ignored; an empty text means every page. Full-width
// digits, commas and dashes ("１,３", "５－"), the ideographic comma "、" and the minus
// sign and en dash ("1−3", "1–3") read as plain ones. Pages are written in the
// report's order whatever the order of the text ("3,1" writes 1 and 3).
//
// Anything else is refused with a message saying what is wrong: a lone "-", an empty
// entry ("1,,3"), a letter, a digit that is no plain or full-width one ("①", "²"), a
// blank inside a number ("1 2", never read as 12), a page 0, or a range running
// backwards ("12-5").

#include <QList>
#include <QString>

class KxnPdfPageRange
{
public:
    // Whether the text is well formed; the reason goes to error when it is not.
    static bool check(const QString &text, QString *error = nullptr);
    // The page numbers the text selects in a report of pageCount pages, ascending,
    // each once (pages past the end are left out); empty for an empty text (every
    // page). False, with the reason in error, for a malformed text.
    static bool parse(const QString &text, int pageCount, QList<int> &pages, QString *error = nullptr);
    // The hint the options window shows beside the pages edit.
    static QString hint() { return QStringLiteral("(请输入页次，例：1,3,5-12)"); }
};
