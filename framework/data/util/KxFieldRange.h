#pragma once

// The smallest and largest value of a column, read through a framework query on the
// default database of the database utilities:
//   SELECT MIN(FIELD) AS RESULTVALUE FROM TABLE WHERE (where)
//
// The table and field names are checked (CheckSqlIdentifier; kx::EDatabaseError names
// what was refused). The where text is SQL by contract: callers must not put values
// into it, they compare with columns or macros only.

#include <QDateTime>
#include <QString>
#include <QVariant>

// The value; an empty text when no row or a null comes back.
QVariant GetFieldMinValue(const QString &tableName, const QString &fieldName, const QString &where = {});
QVariant GetFieldMaxValue(const QString &tableName, const QString &fieldName, const QString &where = {});
// The value as a date-time; today's date (no time) when no row or a null comes back.
QDateTime GetFieldMinDate(const QString &tableName, const QString &fieldName, const QString &where = {});
// The date of the value at 23:59:59.999, so that the range covers the whole last day;
// today's date (no time) when no row or a null comes back.
QDateTime GetFieldMaxDate(const QString &tableName, const QString &fieldName, const QString &where = {});
