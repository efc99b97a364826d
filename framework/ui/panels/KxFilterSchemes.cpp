#include "framework/ui/panels/KxFilterSchemes.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/panels/KxPanelContext.h"
#include "framework/ui/panels/KxSqlText.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <QDebug>

#include <exception>

namespace {

KxFilterScheme filterSchemeFromRow(kx::Query &q)
{
    KxFilterScheme s;
    s.eri = q.fieldByName(QStringLiteral("ERI"))->asString().trimmed();
    s.owner = q.fieldByName(QStringLiteral("OWNER"))->asString().trimmed();
    s.name = q.fieldByName(QStringLiteral("NAME"))->asString().trimmed();
    s.tsql = q.fieldByName(QStringLiteral("TSQL"))->asString();
    s.active = q.fieldByName(QStringLiteral("ACTIVE"))->asInteger();
    return s;
}

void filterSchemesLog(const char *what, const std::exception &e)
{
    qWarning("query schemes: %s: %s", what, e.what());
}

} // namespace

bool KxFilterSchemes::isSharedOwner(const QString &owner)
{
    return owner == QLatin1String("0000") || owner.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0;
}

bool KxFilterSchemes::mayModify(const QString &owner, const QString &user)
{
    if (user.isEmpty())
        return false;
    if (owner.compare(user, Qt::CaseInsensitive) == 0)
        return true;
    return isSharedOwner(owner) && KxPanelContext::isAdministrator(user);
}

bool KxFilterSchemes::defaultScheme(int processNr, const QString &user, KxFilterScheme &scheme)
{
    if (processNr == 0)
        return false;
    try {
        auto q = OpenDBSQL(QStringLiteral("SELECT TOP 1 ERI,OWNER,NAME,TSQL,ACTIVE FROM LOOKUPDEF1 WHERE ACTIVE=1 AND "
                                          "(OWNER='0000' OR OWNER='admin' OR OWNER=:USR) AND PROCESS=:PRC "
                                          "ORDER BY (CASE OWNER WHEN '0000' THEN 1 WHEN 'admin' THEN 2 ELSE 0 END)"),
                           {user, processNr});
        if (!q)
            return false;
        scheme = filterSchemeFromRow(*q);
        return true;
    } catch (const std::exception &e) {
        filterSchemesLog("the default scheme cannot be read", e);
        return false;
    }
}

QList<KxFilterScheme> KxFilterSchemes::schemesOfProcess(int processNr, bool *ok)
{
    QList<KxFilterScheme> out;
    if (ok)
        *ok = true;
    try {
        auto q = OpenDBSQL(QStringLiteral("SELECT ERI,OWNER,NAME,TSQL,ACTIVE FROM LOOKUPDEF1 WHERE PROCESS=:PRC ORDER BY ERI"),
                           {processNr});
        for (; q && !q->eof(); q->next())
            out << filterSchemeFromRow(*q);
    } catch (const std::exception &e) {
        filterSchemesLog("the schemes cannot be read", e);
        if (ok)
            *ok = false;
    }
    return out;
}

bool KxFilterSchemes::schemeByERI(const QString &eri, KxFilterScheme &scheme)
{
    try {
        auto q = OpenDBSQL(QStringLiteral("SELECT ERI,OWNER,NAME,TSQL,ACTIVE FROM LOOKUPDEF1 WHERE ERI=:ERI"), {eri});
        if (!q)
            return false;
        scheme = filterSchemeFromRow(*q);
        return true;
    } catch (const std::exception &e) {
        filterSchemesLog("a scheme cannot be read", e);
        return false;
    }
}

QList<KxFilterLine> KxFilterSchemes::linesOf(const QString &schemeERI)
{
    QList<KxFilterLine> out;
    auto q = OpenDBSQL(QStringLiteral("SELECT RELATION,LEFTQUOTE,FLD,CALC,DATA1,DATA2,RIGHTQUOTE FROM LOOKUPDEF2 "
                                      "WHERE MASTERI=:ERI ORDER BY SERIAL"),
                       {schemeERI});
    for (; q && !q->eof(); q->next()) {
        KxFilterLine l;
        l.relation = q->fieldByName(QStringLiteral("RELATION"))->asInteger();
        l.leftQuote = q->fieldByName(QStringLiteral("LEFTQUOTE"))->asInteger() == 1;
        l.fld = q->fieldByName(QStringLiteral("FLD"))->asString().trimmed();
        l.calc = q->fieldByName(QStringLiteral("CALC"))->asString().trimmed();
        l.data1 = q->fieldByName(QStringLiteral("DATA1"))->asString();
        l.data2 = q->fieldByName(QStringLiteral("DATA2"))->asString();
        l.rightQuote = q->fieldByName(QStringLiteral("RIGHTQUOTE"))->asInteger() == 1;
        out << l;
    }
    return out;
}

bool KxFilterSchemes::compileStored(const KxFilterScheme &scheme, const QString &masterTable, QString &statement,
                                    QString &error)
{
    QString storedMaster, detail;
    if (!scheme.tsql.trimmed().isEmpty() && !KxFilterSql::tablesOf(scheme.tsql, storedMaster, detail)) {
        error = QStringLiteral("查询方案 \"%1\" 的内容不正确，无法套用！").arg(scheme.name);
        return false;
    }
    const QString master = masterTable.trimmed().toUpper();
    if (!storedMaster.isEmpty() && storedMaster != master) {
        error = QStringLiteral("查询方案 \"%1\" 不是此资料表的方案！").arg(scheme.name);
        return false;
    }
    try {
        if (!KxFilterSql::compile(linesOf(scheme.eri), master, detail, {}, statement, error)) {
            error = QStringLiteral("查询方案 \"%1\"：").arg(scheme.name) + error;
            return false;
        }
    } catch (const std::exception &e) {
        error = QStringLiteral("查询方案 \"%1\" 读取失败：%2").arg(scheme.name, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool KxFilterSchemes::schemeCondition(const KxFilterScheme &scheme, const QString &masterTable,
                                      const QString &qualifier, QString &condition, QString &error)
{
    QString statement;
    if (!compileStored(scheme, masterTable, statement, error))
        return false;
    condition = statement.isEmpty() ? QString() : KxSqlText::schemeExists(statement, qualifier);
    return true;
}

void KxFilterSchemes::keepOneDefault(const QString &user, int processNr, const QString &eri)
{
    ExecDBSQL(QStringLiteral("UPDATE LOOKUPDEF1 SET ACTIVE=0 WHERE OWNER=:USR AND PROCESS=:PRC AND ERI<>:ERI"),
              {user, processNr, eri});
}

bool KxFilterSchemes::applyToDataSet(kx::DataSet *dataSet, const KxFilterScheme &scheme, bool applyToData,
                                     QString &error)
{
    const QString from = GetStrPropDef(dataSet, QStringLiteral("SQLFrom"), QString());
    const QString table = FromClauseTableName(from).section(u' ', 0, 0);
    QString condition;
    if (!schemeCondition(scheme, table, KxPanelContext::qualifierOf(from), condition, error))
        return false;
    SetStrPropValue(dataSet, QStringLiteral("SQLWherePub"), condition);
    if (applyToData) {
        SetStrPropValue(dataSet, QStringLiteral("SQLWhere"), KxSqlText::join({condition}));
        ApplySQLOrderBy(dataSet, QString());
    }
    return true;
}

void KxFilterSchemes::clearFromDataSet(kx::DataSet *dataSet, const QString &orderBy, bool applyToData)
{
    SetStrPropValue(dataSet, QStringLiteral("SQLWherePub"), QString());
    if (applyToData) {
        SetStrPropValue(dataSet, QStringLiteral("SQLWhere"), QString());
        ApplySQLOrderBy(dataSet, orderBy);
    }
}

bool KxFilterSchemes::applyDefault(kx::DataSet *dataSet, int processNr, const QString &user)
{
    if (!dataSet || !GetStrPropDef(dataSet, QStringLiteral("SQLWherePub"), QString()).trimmed().isEmpty())
        return false;
    const QString table =
        FromClauseTableName(GetStrPropDef(dataSet, QStringLiteral("SQLFrom"), QString())).section(u' ', 0, 0);
    if (table.isEmpty() || table == QLatin1String("LOOKUPDEF1"))
        return false;
    KxFilterScheme scheme;
    if (!defaultScheme(processNr, user, scheme))
        return false;
    QString error;
    if (!applyToDataSet(dataSet, scheme, true, error)) {
        qWarning("query schemes: %s", qPrintable(error));
        return false;
    }
    return true;
}
