/*
 * Decides whether the logged-in user may change or delete a record under the creator rule. IsOn
 * reads the profile switch. Allows takes the data set's table name, reads each creator field that
 * the data set has for the record, and has the database compare each non-empty stored value with
 * the user.
 */
#include "framework/data/rights/KxCreatorRule.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/DataSet.h"

#include <QPair>

bool KxCreatorRule::IsOn()
{
    return Profile() && Profile()->GetSysInfoBool(QStringLiteral("EDITABLE"), false);
}

// A null data set, or one with neither field, allows the record. The first stored creator that
// does not match refuses it.
bool KxCreatorRule::Allows(kx::DataSet *dataSet, const QString &eri)
{
    if (!dataSet)
        return true;
    const KxnSystemInfo *sys = SysInfo();
    const QList<QPair<QString, QString>> creators{
        {QStringLiteral("EDITORCODE"), sys ? sys->LoginUserId : QString()},
        {QStringLiteral("EDITOR"), sys ? sys->LoginUserName : QString()}};
    QString table;
    for (const auto &[field, user] : creators) {
        if (!dataSet->findField(field))
            continue;
        if (table.isEmpty()) {
            // Only the first word of the table name is kept, so "ORDERS O" gives "ORDERS". It is
            // checked before it is put into the statement text.
            table = GetDataSetTableName(dataSet).section(u' ', 0, 0, QString::SectionSkipEmpty);
            CheckSqlIdentifier(table);
        }
        const QString stored =
            GetDBSQLStr(QStringLiteral("SELECT %1 FROM %2 WHERE ERI=:ERI").arg(field, table), {eri}).trimmed();
        // An empty stored creator leaves that field unchecked.
        if (stored.isEmpty())
            continue;
        if (!HasDBSQLRows(QStringLiteral("SELECT ERI FROM %2 WHERE %1=:USERNAME AND ERI=:ERI").arg(field, table),
                          {user, eri}))
            return false;
    }
    return true;
}
