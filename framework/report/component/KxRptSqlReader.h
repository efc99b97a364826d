#pragma once

// KxnRptSqlReader: the SQL that report templates run through the report functions
// (KXNQRSTRFLD, KXNQRINTFLD, KXNQRFLOATFLD, KXNQRDATEFLD). A template is code that a
// user may have chosen, so its SQL may only read: a statement must be one SELECT
// (nothing after a ";" but blanks), and it runs on the report functions' connection
// (TFrFucUtil, the account set's connection string) inside a transaction that is
// always rolled back. Without that connection nothing runs and the value is empty.
// While a report fills, a statement that runs long reports the fill's progress and
// is interrupted when the fill is cancelled (the fill then ends as cancelled).

#include <QString>
#include <QVariant>

class KxnRptSqlReader
{
public:
    // True for one statement that begins with the word SELECT (quoted texts and
    // comments may hold anything).
    static bool IsReadOnlyStatement(const QString &sql);
    // The first column of the first row; an invalid value when no row comes back or no
    // connection exists. Throws kx::ReportError for a statement that is not a single
    // SELECT and for one the database refuses (naming the cause).
    static QVariant FirstValue(const QString &sql);
};
