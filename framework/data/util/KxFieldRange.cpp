/*
 * Returns the smallest or largest value of a column, optionally filtered by a where clause,
 * through a one-column MIN or MAX query. Value results fall back to empty text. Date results fall
 * back to today at midnight, and the latest date is widened to the end of its day.
 */
#include "framework/data/util/KxFieldRange.h"

#include "framework/data/query/KXQuery.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/Field.h"

namespace {

// The first field of MIN or MAX over the column; an invalid value for no row or a null.
QVariant rangeValue(const char *function, const QString &tableName, const QString &fieldName, const QString &where,
                    QDateTime *asDate = nullptr)
{
    // Names are trimmed, upper-cased and checked before entering the statement; the where text is
    // passed as given.
    const QString table = tableName.trimmed().toUpper();
    const QString field = fieldName.trimmed().toUpper();
    CheckSqlIdentifier(table);
    CheckSqlIdentifier(field);
    KxnQuery q;
    if (KxnDBUtil *util = DBUtil())
        q.setDatabaseName(util->DefaultDatabaseName());
    // For "MAX", " amount" and " orders" this selects "MAX(AMOUNT) AS RESULTVALUE" from ORDERS.
    q.SetSQLSelect(QStringLiteral("%1(%2) AS RESULTVALUE").arg(QLatin1String(function), field));
    q.SetSQLFrom(table);
    q.SetSQLWhere(where);
    q.open();
    if (q.isEmpty() || q.fieldCount() == 0)
        return {};
    q.first();
    kx::Field *result = q.field(0);
    if (result->isNull())
        return {};
    // The date is filled only when a non-null value was found, so callers must also check the
    // returned value.
    if (asDate)
        *asDate = result->asDateTime();
    return result->value();
}

QDateTime today()
{
    return QDateTime(Clock::today(), QTime(0, 0));
}

} // namespace

QVariant GetFieldMinValue(const QString &tableName, const QString &fieldName, const QString &where)
{
    const QVariant v = rangeValue("MIN", tableName, fieldName, where);
    // An empty text, rather than an invalid value, stands for no row or a null.
    return v.isValid() ? v : QVariant(QString());
}

QVariant GetFieldMaxValue(const QString &tableName, const QString &fieldName, const QString &where)
{
    const QVariant v = rangeValue("MAX", tableName, fieldName, where);
    return v.isValid() ? v : QVariant(QString());
}

QDateTime GetFieldMinDate(const QString &tableName, const QString &fieldName, const QString &where)
{
    QDateTime value;
    // An invalid date time is treated the same as no value.
    if (!rangeValue("MIN", tableName, fieldName, where, &value).isValid() || !value.isValid())
        return today();
    return value;
}

QDateTime GetFieldMaxDate(const QString &tableName, const QString &fieldName, const QString &where)
{
    QDateTime value;
    if (!rangeValue("MAX", tableName, fieldName, where, &value).isValid() || !value.isValid())
        return today();
    // A latest value of 10:30 on some day becomes 23:59:59.999 of that day, so a comparison up to
    // it covers the whole day.
    return QDateTime(value.date(), QTime(23, 59, 59, 999));
}
