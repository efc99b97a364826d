#pragma once

#include "platform/sql/SqlStatement.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The framework writes T-SQL. SQLite receives it through here: the one place that
// rewrites what SQLite cannot parse. Text inside string literals, quoted
// identifiers and comments is never changed.
//
//   ISNULL(a,b)                 -> IFNULL(a,b)
//   SELECT [DISTINCT] TOP n ... -> SELECT [DISTINCT] ... LIMIT n   (also TOP (n), also in sub-queries)
//   catalogue..table            -> table   (also catalogue.dbo.table and dbo.table)
//   N'text'                     -> 'text'
//   table WITH (NOLOCK)         -> table
//   CONVERT(varchar, x)         -> CAST(x AS TEXT)  (two arguments and a plain type only)
//
// When the T-SQL functions cannot be registered on the connection (the SQLite
// ODBC driver gives no access to the engine), the functions that the framework's
// statements use are rewritten into SQLite expressions as well:
//   LEN(x) -> LENGTH(RTRIM(x,' ')), DATALENGTH(x) -> LENGTH(CAST(x AS BLOB)),
//   GETDATE() -> STRFTIME('%Y-%m-%d %H:%M:%f','now','localtime'), CHARINDEX(a,b) -> INSTR(b,a).
class SqlDialect
{
public:
    enum class Functions { Registered, Missing };

    static QString toSQLite(const QString &tsql);   // ISNULL( -> IFNULL(, TOP n -> LIMIT n, cat..table -> table, ...
    static QString toSQLite(const QString &tsql, Functions functions);

    // SQL Server compares text without regard to letter case (its default
    // collation); text columns created on SQLite get the built-in NOCASE
    // collation so "=", IN, LIKE and ORDER BY give the same rows. Built in, so
    // the files stay usable from the sqlite3 shell. Empty for SQL Server.
    // The clause to append to a text column's type, with its leading blank.
    static QString textCollation(SqlEngine engine);

    // A date-time as a quoted literal every engine reads the same way under every
    // locale and language setting: 'YYYY-MM-DD HH:MM:SS' on SQLite (the text dates
    // are stored as), 'YYYYMMDD HH:MM:SS' on SQL Server.
    static QString dateTimeLiteral(const QDateTime &value, SqlEngine engine);

    // SQLite keeps a DECIMAL or NUMERIC column's value as a 64-bit integer when it is
    // whole and fits, otherwise as a binary double, which gives back every number of at
    // most 15 significant digits exactly (and no more in general). True when the value
    // in plain notation ("-12.5", "0.0001", "123000") is one SQLite keeps exactly.
    static constexpr int kSQLiteExactDigits = 15;
    static bool sqliteKeepsDecimal(QStringView plain);

    // Where a string literal or quoted name that opens at text[open] (one of ' " ` [)
    // ends, read as T-SQL reads it: "[" closes with "]", and a doubled closing mark
    // inside ('' "" `` ]]) stands for one. The index just past the closing mark, or -1
    // when the text ends before it closes.
    static qsizetype quotedEnd(QStringView text, qsizetype open);

    // The statements of a text holding several, split at ';' outside string
    // literals, quoted names and comments, in order, each trimmed; pieces
    // holding only blanks and comments are dropped.
    static QStringList splitStatements(const QString &sql);

    // The items of a comma-separated list (a select list, an order-by list), split at the
    // commas outside parentheses, string literals, quoted names and comments, each as it
    // stands (not trimmed): "SUBSTR(A,1,2),B" gives "SUBSTR(A,1,2)" and "B". An empty text
    // gives one empty item.
    static QStringList splitList(const QString &list);

    // A statement counting the rows of a SELECT: "SELECT COUNT(*) FROM (select)", the
    // select's own closing ORDER BY left out (it changes the order, not the rows; kept
    // when it holds a parameter, so the parameters stay the same). Order clauses inside
    // parentheses, strings, quoted names and comments stay as they are.
    static QString countStatement(const QString &select);
};
