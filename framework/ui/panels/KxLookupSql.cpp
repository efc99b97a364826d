/*
 * Builds the pieces of a lookup statement, not the statement itself. readDefinition and
 * readLookupCondition fetch stored SQL fragments from P_SQL and P_TBL. plan merges them with the
 * caller's input into a KxLookupPlan whose where parts stay separate, so each source's condition
 * can be replaced on its own. classFilter joins the class tree's condition to a base condition.
 */
#include "framework/ui/panels/KxLookupSql.h"

#include "framework/data/repository/KXRepository.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/panels/KxQuickSearchSql.h"
#include "framework/ui/panels/KxSqlText.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

KxLookupDefinition KxLookupSql::readDefinition(const QString &prefix, const QString &table)
{
    KxLookupDefinition def;
    KxnRepository *rps = Repository();
    // Without an active repository or a table name the result is a definition with found false,
    // the same as when no row matches.
    if (!rps || !rps->Active() || table.isEmpty())
        return def;
    auto q = rps->OpenSQL(QStringLiteral("SELECT SQLSELECT,SQLFROM,SQLWHERE FROM P_SQL WHERE NAME=:NAME"),
                          {prefix + table});
    if (!q || q->eof())
        return def;
    def.found = true;
    def.select = q->fieldByName(QStringLiteral("SQLSELECT"))->asString().trimmed();
    def.from = q->fieldByName(QStringLiteral("SQLFROM"))->asString().trimmed();
    def.where = q->fieldByName(QStringLiteral("SQLWHERE"))->asString().trimmed();
    return def;
}

QString KxLookupSql::readLookupCondition(const QString &table)
{
    KxnRepository *rps = Repository();
    if (!rps || !rps->Active() || table.isEmpty())
        return {};
    return rps->GetSQLValue(QStringLiteral("SELECT LOOKUPFIELDCON FROM P_TBL WHERE NAME=:NAME"), {table}).trimmed();
}

KxLookupPlan KxLookupSql::plan(const KxLookupPlanInput &in)
{
    CheckSqlIdentifier(in.table);
    // Table and key names are pasted into statement text, so they go through CheckSqlIdentifier
    // first; "*" and an empty key are not identifiers and skip it.
    if (in.keyField != QLatin1String("*") && !in.keyField.isEmpty())
        CheckSqlIdentifier(in.keyField);
    KxLookupPlan p;
    QString list = in.selectList.trimmed();
    p.from = in.table;
    if (list.isEmpty()) {
        if (in.definition.found && !in.definition.select.isEmpty()) {
            list = in.definition.select;
            if (!in.definition.from.isEmpty())
                p.from = in.definition.from;
            p.where3 = in.definition.where;
            // The key column must be in the list for the lookup to return it, so when no element
            // of the definition's list resolves to the key, table.key is prepended. Example: table
            // CUSTOMER, key CODE and list "NAME,ADDR" give "CUSTOMER.CODE,NAME,ADDR"; topN 20 then
            // makes it "TOP 20 CUSTOMER.CODE,NAME,ADDR".
            bool hasKey = false;
            for (const QString &e : KxQuickSearchSql::splitSelectList(list))
                hasKey = hasKey || KxQuickSearchSql::resolveExpression(e, in.keyField).size() > 0;
            if (!hasKey && in.keyField != QLatin1String("*") && !in.keyField.isEmpty())
                list = in.table + u'.' + in.keyField + u',' + list;
        } else {
            list = QStringLiteral("*");
        }
    }
    if (in.topN > 0)
        list = QStringLiteral("TOP %1 ").arg(in.topN) + list;
    p.select = list;
    p.where2 = in.callerWhere.trimmed();
    p.whereC = in.lookupCondition.trimmed();
    if (in.warehouseRestricted && FromClauseTableName(p.from) == QLatin1String("GODOWN"))
        p.wherePerm = QStringLiteral("EXISTS(SELECT ERI FROM GWNSTAFF WHERE MASTERI=GODOWN.ERI AND STAFF=%1)")
                          .arg(KxSqlText::quote(in.user));
    // A comma or JOIN in the FROM text means several tables, so the default order column is
    // qualified with the table name: key CODE orders by "CUSTOMER.CODE" over a join, by "CODE"
    // otherwise.
    p.joinedFrom = p.from.contains(u',') || p.from.contains(QLatin1String("JOIN"), Qt::CaseInsensitive);
    if (!in.orderBy.trimmed().isEmpty())
        p.orderBy0 = in.orderBy.trimmed();
    else if (in.keyField == QLatin1String("*"))
        p.orderBy0 = p.joinedFrom ? in.table + QStringLiteral(".WEIGHT") : QStringLiteral("WEIGHT");
    else if (!in.keyField.isEmpty())
        p.orderBy0 = p.joinedFrom ? in.table + u'.' + in.keyField : in.keyField;
    return p;
}

QString KxLookupSql::classFilter(const QString &base, bool isAll, const QString &code, const QStringList &codes,
                                 bool isClassTable)
{
    if (isAll)
        return KxSqlText::join({base});
    const QString column = isClassTable ? QStringLiteral("CODE") : QStringLiteral("CLAS");
    QString cond;
    // More than one code means a class with descendants, filtered with IN; otherwise the single
    // code is compared, so codes {"01","0101"} give CLAS IN ('01','0101').
    if (codes.size() > 1) {
        QStringList quoted;
        for (const QString &c : codes)
            quoted << KxSqlText::quote(c);
        cond = column + QStringLiteral(" IN (") + quoted.join(u',') + u')';
    } else {
        cond = column + QStringLiteral(" = ") + KxSqlText::quote(code);
    }
    return KxSqlText::join({base, cond});
}
