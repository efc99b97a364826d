/*
 * Reads browse layouts and detail field sets from the repository and builds count and key
 * statements from a browse query's own parts. resolveLayoutName supplies the name that loadLayout
 * looks up. whereOf joins the query's where parts and expands their macros once, for both
 * countStatement and masterKeysStatement, so the count and the key list cover the same rows as the
 * browse query.
 */
#include "framework/ui/panels/KxBrowseSql.h"

#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxPD.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/panels/KxPanelContext.h"
#include "framework/ui/panels/KxSqlText.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <QRegularExpression>

QString KxBrowseSql::resolveLayoutName(const QString &layoutName, const QString &processERI, const QString &tableName)
{
    // A name that is only whitespace counts as no name.
    if (!layoutName.trimmed().isEmpty())
        return layoutName.trimmed();
    KxnRepository *rps = Repository();
    if (!rps || !rps->Active())
        return {};
    QString prc = processERI;
    // Without a process ERI, the table's default process from the data dictionary is used; without
    // a dictionary the result stays empty.
    if (prc.isEmpty() && DD())
        prc = DD()->GetTblDefPrc(DD()->GetTblERI(tableName));
    if (prc.isEmpty())
        return {};
    const QString layERI = rps->GetLinkItemValue(prc, QStringLiteral("P_GRDLAY"));
    if (layERI.isEmpty())
        return {};
    return rps->GetSQLValue(QStringLiteral("SELECT NAME FROM P_LAY WHERE ERI=:ERI"), {layERI}).trimmed();
}

KxBrowseLayout KxBrowseSql::loadLayout(const QString &name)
{
    KxBrowseLayout lay;
    KxnRepository *rps = Repository();
    if (name.isEmpty() || !rps || !rps->Active())
        return lay;
    auto q = rps->OpenSQL(QStringLiteral("SELECT FIELDS,GROUPFIELDS,BRWSQLSELECT,BRWSQLFROM,BRWSQLWHERE2,BRWSQLORDERBY0 "
                                         "FROM P_LAY WHERE NAME=:NAME"),
                          {name});
    // With no matching row, found stays false and every text stays empty.
    if (!q || q->eof())
        return lay;
    lay.found = true;
    lay.name = name;
    lay.fields = q->fieldByName(QStringLiteral("FIELDS"))->asString();
    lay.groupFields = q->fieldByName(QStringLiteral("GROUPFIELDS"))->asString();
    lay.select = q->fieldByName(QStringLiteral("BRWSQLSELECT"))->asString().trimmed();
    lay.from = q->fieldByName(QStringLiteral("BRWSQLFROM"))->asString().trimmed();
    lay.where2 = q->fieldByName(QStringLiteral("BRWSQLWHERE2"))->asString().trimmed();
    lay.orderBy0 = q->fieldByName(QStringLiteral("BRWSQLORDERBY0"))->asString().trimmed();
    return lay;
}

QString KxBrowseSql::whereOf(KxnQuery *query)
{
    if (!query)
        return {};
    const QString where = KxJoinWhereParts({query->SQLWhere0(), query->SQLWhere(), query->SQLWhere1(),
                                            query->SQLWhere2(), query->SQLWhere3(), query->SQLWhereP(),
                                            query->SQLWhereC(), query->SQLWherePerm()});
    // Macros are expanded only for a non-empty condition, with the engine of the query's own
    // connection.
    return where.isEmpty() ? where : ExpandSQLMacros(where, KxPanelContext::engineOf(query));
}

QString KxBrowseSql::countStatement(KxnQuery *query)
{
    if (!query || query->SQLSelect().trimmed().isEmpty() || query->SQLFrom().trimmed().isEmpty())
        return {};
    const QString where = whereOf(query);
    // The order part is left out because it does not change a count.
    const QString tail = query->SQLFrom() + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    static const QRegularExpression distinctOrTop(QStringLiteral("^\\s*(DISTINCT|TOP)\\b"),
                                                  QRegularExpression::CaseInsensitiveOption);
    // A select list that changes the number of rows is counted as a whole.
    if (distinctOrTop.match(query->SQLSelect()).hasMatch())
        return QStringLiteral("SELECT COUNT(*) FROM (SELECT %1 FROM %2) KXCOUNT").arg(query->SQLSelect(), tail);
    return QStringLiteral("SELECT COUNT(*) FROM ") + tail;
}

QString KxBrowseSql::masterKeysStatement(KxnQuery *query)
{
    if (!query || query->SQLFrom().trimmed().isEmpty())
        return {};
    const QString where = whereOf(query);
    // The ERI column is qualified by the qualifier taken from the FROM text, so it is unambiguous
    // when the FROM joins tables.
    return QStringLiteral("SELECT %1.ERI FROM %2").arg(KxPanelContext::qualifierOf(query->SQLFrom()), query->SQLFrom())
           + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
}

KxDetailFieldSets KxBrowseSql::detailFieldSets(const QString &processName)
{
    KxDetailFieldSets sets;
    KxnRepository *rps = Repository();
    if (processName.trimmed().isEmpty() || !rps || !rps->Active())
        return sets;
    QString prcERI;
    // The process ERI comes from the process info by name first; when that gives nothing, P_PRC is
    // queried by name.
    if (const KxnPDInfo *pd = PDInfo())
        prcERI = pd->GetPrcERIByName(processName.trimmed()).toString();
    if (prcERI.isEmpty())
        prcERI = rps->GetSQLValue(QStringLiteral("SELECT ERI FROM P_PRC WHERE NAME=:NAME"), {processName.trimmed()}).trimmed();
    const QString setERI = prcERI.isEmpty() ? QString() : rps->GetLinkItemValue(prcERI, QStringLiteral("P_TrDispFld"));
    if (setERI.isEmpty())
        return sets;
    auto q = rps->OpenSQL(QStringLiteral("SELECT FLDSET_MST,FLDSET_DTL FROM P_TRFLDSET WHERE ERI=:ERI"), {setERI});
    if (!q || q->eof())
        return sets;
    const QString linked = q->fieldByName(QStringLiteral("FLDSET_MST"))->asString().trimmed();
    const QString full = q->fieldByName(QStringLiteral("FLDSET_DTL"))->asString().trimmed();
    // An empty column keeps the "*" default instead of naming no fields.
    if (!linked.isEmpty())
        sets.linked = linked;
    if (!full.isEmpty())
        sets.full = full;
    return sets;
}

QString KxBrowseSql::fieldNameOfEntry(const QString &entry)
{
    // The entry is upper-cased before " AS " is searched, so "x as code" matches; the alias after
    // AS wins, then any qualifier is dropped, so "X AS T.C" gives C and "a.code" gives CODE.
    QString e = entry.trimmed().toUpper();
    const int as = e.indexOf(QLatin1String(" AS "));
    if (as >= 0)
        e = e.mid(as + 4).trimmed();
    const int dot = e.indexOf(u'.');
    if (dot >= 0)
        e = e.mid(dot + 1);
    return e.trimmed();
}
