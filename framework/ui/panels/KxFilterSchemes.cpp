/*
 * Reads query schemes from LOOKUPDEF1, and their lines from LOOKUPDEF2, with bound values. It
 * compiles a scheme's lines again through KxFilterSql for the table a data set reads, and installs
 * the result in the data set's SQLWherePub and SQLWhere parts. The read helpers turn a database
 * exception into a logged warning and a false or empty result. The applying helpers save the data
 * set's old parts and put them back when an open fails. Two dynamic properties on the data set
 * carry state between calls: the name of the scheme in force, and a flag that limits applyDefault
 * to one try.
 */
#include "framework/ui/panels/KxFilterSchemes.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/panels/KxPanelContext.h"
#include "framework/ui/panels/KxSqlText.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <QDebug>

#include <exception>

namespace {

// The dynamic property of a data set naming the scheme in force.
const char *const kSchemeNameProperty = "KxSchemeName";
// The dynamic property of a data set marking that its default scheme was tried.
const char *const kDefaultTriedProperty = "KxSchemeDefaultTried";

// Maps the current row of q. ERI, OWNER and NAME are trimmed so that comparisons against them
// ignore trailing blanks. TSQL is kept as read, because tablesOf parses it whole.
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
    // The comparison is exact and case-sensitive, unlike mayModify's comparison of owner with
    // user.
    return owner == QLatin1String("0000") || owner == QLatin1String("admin");
}

bool KxFilterSchemes::mayModify(const QString &owner, const QString &user)
{
    // An empty user may modify nothing, not even a scheme whose owner is also empty.
    if (user.isEmpty())
        return false;
    // Example: owner "abc" and user "ABC" match here. A shared owner's scheme needs an
    // administrator user in addition.
    if (owner.compare(user, Qt::CaseInsensitive) == 0)
        return true;
    return isSharedOwner(owner) && KxPanelContext::isAdministrator(user);
}

bool KxFilterSchemes::defaultScheme(int processNr, const QString &user, KxFilterScheme &scheme)
{
    // Process number 0 never has a default; no query is run.
    if (processNr == 0)
        return false;
    try {
        // The ORDER BY ranks the user's own scheme 0, "0000" 1 and "admin" 2. TOP 1 therefore
        // picks the user's ACTIVE scheme before a shared one. The values are listed in the order
        // :USR and :PRC appear in the text.
        auto q = OpenDBSQL(QStringLiteral("SELECT TOP 1 ERI,OWNER,NAME,TSQL,ACTIVE FROM LOOKUPDEF1 WHERE ACTIVE=1 AND "
                                          "(OWNER='0000' OR OWNER='admin' OR OWNER=:USR) AND PROCESS=:PRC "
                                          "ORDER BY (CASE OWNER WHEN '0000' THEN 1 WHEN 'admin' THEN 2 ELSE 0 END)"),
                           {user, processNr});
        // A null q is taken to mean that no row was found.
        if (!q)
            return false;
        scheme = filterSchemeFromRow(*q);
        return true;
    } catch (const std::exception &e) {
        filterSchemesLog("the default scheme cannot be read", e);
        return false;
    }
}

// ok is set to true up front and only the catch clears it. An empty list with ok true means the
// process has no schemes the user may see.
QList<KxFilterScheme> KxFilterSchemes::schemesOfProcess(int processNr, const QString &user, bool *ok)
{
    QList<KxFilterScheme> out;
    if (ok)
        *ok = true;
    try {
        // Here :PRC comes before :USR in the text, and the values are listed in that same order.
        auto q = OpenDBSQL(QStringLiteral("SELECT ERI,OWNER,NAME,TSQL,ACTIVE FROM LOOKUPDEF1 WHERE PROCESS=:PRC AND "
                                          "(OWNER='0000' OR OWNER='admin' OR OWNER=:USR) ORDER BY ERI"),
                           {processNr, user});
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
        // ERI is treated as the key: only the first row is read, and a null q means no such
        // scheme.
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
    // Unlike the other readers, this one lets a database exception propagate. compileStored
    // catches it and reports it with the scheme's name.
    auto q = OpenDBSQL(QStringLiteral("SELECT RELATION,LEFTQUOTE,FLD,CALC,DATA1,DATA2,RIGHTQUOTE FROM LOOKUPDEF2 "
                                      "WHERE MASTERI=:ERI ORDER BY SERIAL"),
                       {schemeERI});
    for (; q && !q->eof(); q->next()) {
        KxFilterLine l;
        l.relation = q->fieldByName(QStringLiteral("RELATION"))->asInteger();
        // A quote flag counts only when the stored value is exactly 1. FLD and CALC are trimmed.
        // DATA1 and DATA2 are kept as stored; compile trims them only to test whether they are
        // blank.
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

bool KxFilterSchemes::isSchemeOf(const KxFilterScheme &scheme, const QString &masterTable)
{
    QString storedMaster, detail;
    // tableName normalises the caller's name the same way the stored one was normalised. For
    // example, "orders" and "[ORDERS]" both compare as "ORDERS". The detail table is parsed but
    // plays no part here.
    return KxFilterSql::tablesOf(scheme.tsql, storedMaster, detail)
           && storedMaster == KxFilterSql::tableName(masterTable);
}

bool KxFilterSchemes::compileStored(const KxFilterScheme &scheme, const QString &masterTable, QString &statement,
                                    QString &error)
{
    // The stored statement names the tables the scheme was made for; one that names none
    // belongs to no table.
    QString storedMaster, detail;
    if (!KxFilterSql::tablesOf(scheme.tsql, storedMaster, detail)) {
        // An empty TSQL is reported as a scheme of another table, while a non-empty TSQL that does
        // not parse is reported as malformed content.
        error = scheme.tsql.trimmed().isEmpty()
                    ? QStringLiteral("查询方案 \"%1\" 不是此资料表的方案！").arg(scheme.name)
                    : QStringLiteral("查询方案 \"%1\" 的内容不正确，无法套用！").arg(scheme.name);
        return false;
    }
    const QString master = KxFilterSql::tableName(masterTable);
    // An empty master, such as one that tableName rejected, is also reported as belonging to
    // another table.
    if (master.isEmpty() || storedMaster != master) {
        error = QStringLiteral("查询方案 \"%1\" 不是此资料表的方案！").arg(scheme.name);
        return false;
    }
    try {
        // The detail table comes from the stored statement, not from the caller. The field list is
        // empty, so every field the dictionary knows is allowed. KxFilterSql errors are prefixed
        // with the scheme's name.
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
    // The given ERI keeps its ACTIVE value. Only this user's rows for the process are cleared;
    // rows of the shared owners are not touched.
    ExecDBSQL(QStringLiteral("UPDATE LOOKUPDEF1 SET ACTIVE=0 WHERE OWNER=:USR AND PROCESS=:PRC AND ERI<>:ERI"),
              {user, processNr, eri});
}

QString KxFilterSchemes::appliedSchemeName(kx::DataSet *dataSet)
{
    // A scheme counts as in force only while SQLWherePub is non-blank. The name property alone is
    // not enough.
    if (!dataSet || GetStrPropDef(dataSet, QStringLiteral("SQLWherePub"), QString()).trimmed().isEmpty())
        return {};
    return dataSet->property(kSchemeNameProperty).toString();
}

bool KxFilterSchemes::applyToDataSet(kx::DataSet *dataSet, const KxFilterScheme &scheme, bool applyToData,
                                     QString &error)
{
    const QString from = GetStrPropDef(dataSet, QStringLiteral("SQLFrom"), QString());
    // The table is the text before the first space of what FromClauseTableName returns, so
    // anything after the name is dropped. For example, "ORDERS O" gives "ORDERS".
    const QString table = FromClauseTableName(from).section(u' ', 0, 0);
    QString statement;
    if (!compileStored(scheme, table, statement, error))
        return false;
    const QString condition =
        statement.isEmpty() ? QString() : KxSqlText::schemeExists(statement, KxPanelContext::qualifierOf(from));
    // The scheme takes its place only once its statement has opened; until then, and when
    // it fails, the data set keeps the parts it had.
    const QString oldPub = GetStrPropDef(dataSet, QStringLiteral("SQLWherePub"), QString());
    const QString oldWhere = GetStrPropDef(dataSet, QStringLiteral("SQLWhere"), QString());
    const QString oldOrder = GetStrPropDef(dataSet, QStringLiteral("SQLOrderBy"), QString());
    const bool wasActive = dataSet->active();
    try {
        if (applyToData) {
            dataSet->close();
            SetStrPropValue(dataSet, QStringLiteral("SQLWherePub"), condition);
            // With applyToData, the scheme's condition replaces SQLWhere entirely, so earlier
            // search conditions are lost, and the ordering is cleared.
            SetStrPropValue(dataSet, QStringLiteral("SQLWhere"), KxSqlText::join({condition}));
            SetStrPropValue(dataSet, QStringLiteral("SQLOrderBy"), QString());
            dataSet->open();
        } else {
            // Not reopened now: the statement is tried on its own before it is kept.
            if (!statement.isEmpty())
                HasDBSQLRows(QStringLiteral("SELECT 1 FROM (%1) KXPROBE WHERE 1=0").arg(statement));
            SetStrPropValue(dataSet, QStringLiteral("SQLWherePub"), condition);
        }
    } catch (const std::exception &e) {
        // The error text is set first, so that a failure while restoring can be appended to it
        // after "&".
        error = QStringLiteral("查询方案 \"%1\" 无法套用：%2").arg(scheme.name, KxnDbEditBinding::errorText(e));
        try {
            dataSet->close();
            SetStrPropValue(dataSet, QStringLiteral("SQLWherePub"), oldPub);
            SetStrPropValue(dataSet, QStringLiteral("SQLWhere"), oldWhere);
            SetStrPropValue(dataSet, QStringLiteral("SQLOrderBy"), oldOrder);
            // The data set is reopened if it was open before, or if applyToData closed it. A data
            // set that was closed and applied without applyToData stays closed.
            if (wasActive || applyToData)
                dataSet->open();
        } catch (const std::exception &again) {
            error += QStringLiteral("&") + KxnDbEditBinding::errorText(again);
        }
        return false;
    }
    // The name is recorded only after success, so appliedSchemeName never reports a refused
    // scheme.
    dataSet->setProperty(kSchemeNameProperty, scheme.name);
    return true;
}

bool KxFilterSchemes::refuseFailingScheme(kx::DataSet *dataSet, const QString &whereBefore,
                                          const std::exception &cause, QString &error)
{
    // When no scheme is in force, the data set is not touched.
    const QString name = appliedSchemeName(dataSet);
    if (name.isEmpty())
        return false;
    const QString pub = GetStrPropDef(dataSet, QStringLiteral("SQLWherePub"), QString());
    const QString whereNow = GetStrPropDef(dataSet, QStringLiteral("SQLWhere"), QString());
    // The where parts before, the scheme's own part left out.
    const QString schemePart = KxSqlText::join({pub});
    QString where = whereBefore.trimmed();
    if (!schemePart.isEmpty()) {
        if (where == schemePart)
            where.clear();
        where.remove(QStringLiteral(" AND ") + schemePart);
        where.remove(schemePart + QStringLiteral(" AND "));
    }
    try {
        // The data set is reopened without the scheme. If this open fails too, the scheme was not
        // the cause.
        dataSet->close();
        SetStrPropValue(dataSet, QStringLiteral("SQLWherePub"), QString());
        SetStrPropValue(dataSet, QStringLiteral("SQLWhere"), where);
        dataSet->open();
    } catch (const std::exception &e) {
        filterSchemesLog("the list does not open without the scheme either", e);
        try {
            // The scheme's parts are put back but the data set is not reopened, so it is left
            // closed.
            dataSet->close();
            SetStrPropValue(dataSet, QStringLiteral("SQLWherePub"), pub);
            SetStrPropValue(dataSet, QStringLiteral("SQLWhere"), whereNow);
        } catch (const std::exception &again) {
            filterSchemesLog("the scheme's parts are not put back", again);
        }
        return false;
    }
    // On success, the engine's message for cause goes only to the log. error repeats it through
    // KxnDbEditBinding::errorText, together with the scheme's name.
    filterSchemesLog(qPrintable(QStringLiteral("the scheme \"%1\" no longer opens and is taken off").arg(name)), cause);
    dataSet->setProperty(kSchemeNameProperty, QString());
    error = QStringLiteral("查询方案 \"%1\" 无法套用：%2").arg(name, KxnDbEditBinding::errorText(cause));
    return true;
}

void KxFilterSchemes::clearFromDataSet(kx::DataSet *dataSet, const QString &orderBy, bool applyToData)
{
    // Without applyToData, only SQLWherePub and the name are cleared; SQLWhere and the ordering
    // are kept.
    SetStrPropValue(dataSet, QStringLiteral("SQLWherePub"), QString());
    dataSet->setProperty(kSchemeNameProperty, QString());
    if (applyToData) {
        SetStrPropValue(dataSet, QStringLiteral("SQLWhere"), QString());
        ApplySQLOrderBy(dataSet, orderBy);
    }
}

bool KxFilterSchemes::applyDefault(kx::DataSet *dataSet, int processNr, const QString &user, QString *error)
{
    if (error)
        error->clear();
    // A data set that already has a condition is left alone without setting the tried flag. A
    // later call can therefore still try once the condition has been cleared.
    if (!dataSet || !GetStrPropDef(dataSet, QStringLiteral("SQLWherePub"), QString()).trimmed().isEmpty())
        return false;
    // Once per data set: the browse page and its strip both ask, and a scheme the user
    // took off ("全部") or that was refused is not put back.
    if (dataSet->property(kDefaultTriedProperty).toBool())
        return false;
    // The flag is set before any lookup. A missing table, a missing default or a failed apply each
    // use up the one try.
    dataSet->setProperty(kDefaultTriedProperty, true);
    const QString table =
        FromClauseTableName(GetStrPropDef(dataSet, QStringLiteral("SQLFrom"), QString())).section(u' ', 0, 0);
    // LOOKUPDEF1 itself is excluded, so the list of schemes is never filtered by a scheme.
    if (table.isEmpty() || table == QLatin1String("LOOKUPDEF1"))
        return false;
    KxFilterScheme scheme;
    if (!defaultScheme(processNr, user, scheme))
        return false;
    // The default scheme of the process applies only to the table its statement names. A
    // statement naming no table (none stored) belongs to none; one that cannot be read is
    // said, not passed over.
    QString storedMaster, detail;
    // An empty TSQL falls through to isSchemeOf, which quietly returns false. A non-empty TSQL
    // that does not parse is logged, with at most 200 characters of it, and reported in error.
    if (!scheme.tsql.trimmed().isEmpty() && !KxFilterSql::tablesOf(scheme.tsql, storedMaster, detail)) {
        const QString why = QStringLiteral("查询方案 \"%1\" 的内容不正确，无法套用！").arg(scheme.name);
        qWarning("query schemes: the default scheme %s names no table this program reads: %s",
                 qPrintable(scheme.eri), qPrintable(scheme.tsql.left(200)));
        if (error)
            *error = why;
        return false;
    }
    if (!isSchemeOf(scheme, table))
        return false;
    QString why;
    // With applyToData true, the default replaces SQLWhere and the data set is reopened.
    if (!applyToDataSet(dataSet, scheme, true, why)) {
        qWarning("query schemes: %s", qPrintable(why));
        if (error)
            *error = why;
        return false;
    }
    return true;
}
