#pragma once

// KxnRptSqlReader: the SQL that report templates run through the report functions
// (KXNQRSTRFLD, KXNQRINTFLD, KXNQRFLOATFLD, KXNQRDATEFLD). A template is code that a
// user may have chosen, so its SQL may only read: a statement must be one SELECT,
// maybe after WITH and its table expressions (nothing after a ";" but blanks), and it runs on the report functions' connection
// (TFrFucUtil, the account set's connection string) inside a transaction that is
// always rolled back. Without that connection nothing runs and the value is empty.
// While a report fills, a statement that runs long reports the fill's progress and
// is interrupted when the fill is cancelled (the fill then ends as cancelled). In a
// fill no one watches (no progress window can show) a statement is ended after the
// environment's ReportSqlTimeLimit seconds (300 unless configured) and the fill fails
// naming the function.

#include <QString>
#include <QVariant>

class KxnRptSqlReader
{
public:
    // True for one statement that begins with the word SELECT, or with WITH and
    // common table expressions that are SELECTs (or VALUES) followed by a SELECT
    // (quoted texts and comments may hold anything).
    static bool IsReadOnlyStatement(const QString &sql);
    // The first column of the first row; an invalid value when no row comes back or no
    // connection exists. Throws kx::ReportError for a statement that is not a single
    // SELECT and for one the database refuses (naming the cause).
    // function: the report function that runs it (named in errors).
    static QVariant FirstValue(const QString &sql, const QString &function = QString());
    // The seconds a statement may run now: the environment's ReportSqlTimeLimit in a
    // fill no one watches, 0 (no limit) otherwise.
    static int TimeLimitSeconds();
};
