#pragma once

// KxSqlText: the one place where the panels turn typed values into the text of a
// where part. Where parts are SQL text that the framework queries carry from part to
// part, so their values cannot be bound; every value that enters one goes through
// here:
//
//   - text between single quotes with every quote doubled (quote);
//   - a LIKE pattern whose own wildcards are escaped, so "50%" searches for the
//     percent sign (likePattern; the clause carries ESCAPE '\', which SQL Server and
//     SQLite read alike, "[" included);
//   - numbers read with the C locale and refused when they are not numbers;
//   - dates through the engine's literal (SqlDialect), never a locale-dependent
//     "MM/DD/YYYY" text.
//
// Conditions are collected in a list and joined (join): each in parentheses, joined
// with " AND ", a leading "and" of an old-style part (" and EXISTS ...") dropped, so
// no condition is ever glued to its neighbour.

#include "platform/sql/SqlStatement.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class KxSqlText
{
public:
    // 'text' with every ' doubled.
    static QString quote(const QString &value);
    // What in a typed value no statement can search for, as the refusal names it: "NUL"
    // for a NUL character, "不完整的字元" for half of a surrogate pair (no character, the
    // engine cannot compare it); empty when every character can be searched for.
    static QString unsearchableCharacter(const QString &value);
    // The value with %, _, [ and \ escaped by "\" and the wildcards asked for around it,
    // quoted, followed by " ESCAPE '\'".
    static QString likePattern(const QString &value, bool anyBefore, bool anyAfter);
    // The number in canonical form ("-12.5"); false (and out untouched) for anything that
    // is not a plain decimal number (a sign, digits, one point; blanks around allowed).
    static bool parseNumber(const QString &text, QString &out);
    // A date (midnight) or a date-time as the engine's literal.
    static QString dateLiteral(const QDate &date, SqlEngine engine);
    static QString dateTimeLiteral(const QDateTime &value, SqlEngine engine);

    // Strips blanks and one leading "AND" word of an old-style part.
    static QString bareCondition(const QString &condition);
    // The conditions (empty ones dropped) each in parentheses, joined with " AND ".
    static QString join(const QStringList &conditions);

    // The EXISTS condition that applies a query scheme's statement (which returns the
    // ERI of the matching master records) to a data set whose rows are qualified by
    // qualifier (the table, or its alias).
    static QString schemeExists(const QString &statement, const QString &qualifier);
};
