/*
 * Implements the data dictionary. Load reads P_SYM into the ERI list, and P_TBL into a
 * WEIGHT-ordered list plus three first-wins indexes (by upper-cased name, number and ERI) that the
 * table look-ups read. Field ERIs, single columns and default processes are asked of the
 * repository on each call. Schemas live in a cache keyed by SchemaKey, with a use count that
 * GetSchema raises and ReleaseSchema lowers. The constructor makes the instance global, a
 * repository client and the installed query dictionary, and DoMessage reloads on repository
 * activation.
 */
#include "framework/data/repository/KXDD.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxRepositoryQueryDictionary.h"
#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

// A guarded pointer, so DD() yields null once the global dictionary is destroyed.
QPointer<KxnDD> g_dd;

// A column of P_TBL or P_TBLFLD: a plain name only.
void checkColumnName(const QString &column)
{
    // The column is pasted into the SQL text rather than bound. So only a letter or underscore
    // followed by up to 63 letters, digits or underscores passes: "NAME" passes, while "NAME,ERI"
    // throws.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    if (!plain.match(column).hasMatch())
        throw kx::EDatabaseError(QStringLiteral("Column name refused: %1").arg(column));
}

QString upperName(const QString &name)
{
    return name.trimmed().toUpper();
}

} // namespace

KxnDD *DD()
{
    return g_dd.data();
}

KxnDD::KxnDD(QObject *owner)
    : QObject(owner)
{
    // The message object routes every message to DoMessage and stores its return value as the
    // result.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *sender, const QString &msg, const QVariant &arg,
                                          int &result) { result = DoMessage(sender, msg, arg); });
    m_eris = new KxnDDERIs(this);
    SetAsGlobal(this);
    AddRPSClient(this);
    m_queryView = std::make_unique<KxnRepositoryQueryDictionary>(this);
    // Installed last, once the view exists. The destructor removes it only while it is still the
    // installed one.
    KxSetQueryDictionary(m_queryView.get());
}

KxnDD::~KxnDD()
{
    // Another dictionary may have installed its own view since, so only this instance's view is
    // removed.
    if (KxQueryDictionary() == m_queryView.get())
        KxSetQueryDictionary(nullptr);
    // Counts go to zero before the cache is emptied; holders of a shared_ptr keep their schema
    // alive.
    ClearSchemas();
    // The global slot is cleared only while it still points here.
    if (g_dd == this)
        SetAsGlobal(nullptr);
    DelRPSClient(this);
}

QObject *KxnDD::KxMsgObj() const
{
    return m_msgObj;
}

void KxnDD::SetAsGlobal(KxnDD *dictionary)
{
    // A non-null dictionary is registered as the system singleton. With null, the previous one is
    // unregistered. Without system info, only the pointer changes.
    KxnDD *old = g_dd.data();
    g_dd = dictionary;
    KxnSystemInfo *sys = SysInfo();
    if (!sys)
        return;
    if (dictionary)
        sys->RegisterSingleton(QLatin1String(KxReg::KXNDD), dictionary);
    else if (old)
        sys->UnregisterSingleton(QLatin1String(KxReg::KXNDD), old);
}

int KxnDD::DoMessage(QObject *, const QString &msg, const QVariant &)
{
    if (KxMsg::is(msg, KxMsg::SYSINFOCHANGED)) {
        if (KxnSystemInfo *sys = SysInfo())
            g_dd = qobject_cast<KxnDD *>(sys->Singleton(QLatin1String(KxReg::KXNDD)));
    } else if (KxMsg::is(msg, KxMsg::RPS_ACTIVE)) {
        Load();
    }
    return 0;
}

void KxnDD::Load()
{
    KxnRepository *rps = Repository();
    if (!rps)
        return;
    {
        // P_SYM is read into the ERI list before the table indexes are cleared.
        std::unique_ptr<kx::Query> symbols = rps->OpenSQL(QStringLiteral("SELECT ERI,NAME FROM P_SYM"));
        m_eris->LoadFrom(symbols.get());
    }
    // All four are emptied before the query runs. If it cannot be opened, the dictionary stays
    // empty and IsLoaded is false.
    m_tables.clear();
    m_byName.clear();
    m_byNr.clear();
    m_byERI.clear();
    // ORDER BY WEIGHT makes the first-wins rule below pick the lowest number. Rows NAME "Cust" at
    // 5 and "CUST" at 9 both key as "CUST", and byName answers the one at 5.
    std::unique_ptr<kx::Query> q =
        rps->OpenSQL(QStringLiteral("SELECT ERI,WEIGHT,NAME,TBLNAME,CAPTION,CONDITION FROM P_TBL ORDER BY WEIGHT"));
    if (!q)
        return;
    for (q->first(); !q->eof(); q->next()) {
        auto info = std::make_shared<KxnDDTblInfo>();
        info->ERI = q->fieldByName(QStringLiteral("ERI"))->asString();
        info->NR = q->fieldByName(QStringLiteral("WEIGHT"))->asInteger();
        info->NA = q->fieldByName(QStringLiteral("NAME"))->asString().trimmed();
        info->TB = q->fieldByName(QStringLiteral("TBLNAME"))->asString().trimmed();
        // A row without TBLNAME uses its NAME as table name.
        if (info->TB.isEmpty())
            info->TB = info->NA;
        info->CP = q->fieldByName(QStringLiteral("CAPTION"))->asString();
        info->CD = q->fieldByName(QStringLiteral("CONDITION"))->asString();
        m_tables.append(info);
        // Two rows sharing a name, a number or an ERI: every look-up answers the first
        // (in table-number order), as a look-up through the list of rows does.
        const QString name = upperName(info->NA);
        if (!m_byName.contains(name))
            m_byName.insert(name, info);
        if (!m_byNr.contains(info->NR))
            m_byNr.insert(info->NR, info);
        if (!m_byERI.contains(info->ERI))
            m_byERI.insert(info->ERI, info);
    }
}

QList<KxnDDTblInfo> KxnDD::Tables() const
{
    // Returns copies of the rows, so callers cannot change the cached records.
    QList<KxnDDTblInfo> list;
    for (const auto &t : m_tables)
        list.append(*t);
    return list;
}

const KxnDDTblInfo *KxnDD::byName(const QString &tableName) const
{
    // Uses the same trim and upper-casing as Load, so " cust " finds the row stored under "CUST".
    const auto it = m_byName.constFind(upperName(tableName));
    return it == m_byName.cend() ? nullptr : it.value().get();
}

const KxnDDTblInfo *KxnDD::byNr(int tableNr) const
{
    const auto it = m_byNr.constFind(tableNr);
    return it == m_byNr.cend() ? nullptr : it.value().get();
}

QVariant KxnDD::attrOf(const KxnDDTblInfo *info, const QString &attr)
{
    // Attribute names are trimmed and upper-cased, so " nr " asks for NR.
    const QString a = attr.trimmed().toUpper();
    if (!info)
        return a == QLatin1String("NR") ? QVariant(0) : QVariant(QString());
    if (a == QLatin1String("ERI"))
        return info->ERI;
    if (a == QLatin1String("NR"))
        return info->NR;
    if (a == QLatin1String("NA"))
        return info->NA;
    if (a == QLatin1String("TB"))
        return info->TB;
    if (a == QLatin1String("CP"))
        return info->CP;
    if (a == QLatin1String("CD"))
        return info->CD;
    return QString();
}

QVariant KxnDD::GetTblAttr(const QString &tableName, const QString &attr) const
{
    return attrOf(byName(tableName), attr);
}

QVariant KxnDD::GetTblAttrByNr(int tableNr, const QString &attr) const
{
    return attrOf(byNr(tableNr), attr);
}

QString KxnDD::GetTblERI(const QString &tableName) const
{
    return GetTblAttr(tableName, QStringLiteral("ERI")).toString();
}

QString KxnDD::GetTblERIByNr(int tableNr) const
{
    return GetTblAttrByNr(tableNr, QStringLiteral("ERI")).toString();
}

int KxnDD::GetTblNrByTblERI(const QString &tblERI) const
{
    // An unknown ERI gives 0, the same value attrOf gives for NR of an unknown table.
    const auto it = m_byERI.constFind(tblERI);
    return it == m_byERI.cend() ? 0 : it.value()->NR;
}

QString KxnDD::GetTblNameByTblERI(const QString &tblERI) const
{
    const auto it = m_byERI.constFind(tblERI);
    return it == m_byERI.cend() ? QString() : it.value()->NA;
}

QString KxnDD::GetTblColumn(const QString &tblERI, const QString &column)
{
    KxnRepository *rps = Repository();
    if (!rps)
        return {};
    checkColumnName(column);
    // The column name is checked, then upper-cased into the text; the ERI is bound as a parameter.
    return rps->GetSQLValue(QStringLiteral("SELECT %1 FROM P_TBL WHERE ERI=:ERI").arg(column.toUpper()), {tblERI});
}

QString KxnDD::GetTblDefPrc(const QString &tblERI)
{
    KxnRepository *rps = Repository();
    // An empty ERI returns before the repository is asked.
    if (!rps || tblERI.isEmpty())
        return {};
    return rps->GetLinkItemValue(tblERI, QStringLiteral("P_TBLDEFPRC"), QStringLiteral("ERI"));
}

QString KxnDD::GetTblERIOfRecERI(const QString &recERI) const
{
    // The table number comes from the record ERI; a number with no P_TBL row gives an empty ERI.
    return GetTblAttrByNr(KxnERI::TableNrOfERI(recERI), QStringLiteral("ERI")).toString();
}

QString KxnDD::GetTblNameOfRecERI(const QString &recERI) const
{
    // Gives TB, the table name, not the dictionary NAME.
    return GetTblAttrByNr(KxnERI::TableNrOfERI(recERI), QStringLiteral("TB")).toString();
}

QString KxnDD::GetTblCapOfRecERI(const QString &recERI) const
{
    return GetTblAttrByNr(KxnERI::TableNrOfERI(recERI), QStringLiteral("CP")).toString();
}

QString KxnDD::GetDefPrcOfRecERI(const QString &recERI)
{
    const QString tblERI = GetTblERIOfRecERI(recERI);
    return tblERI.isEmpty() ? QString() : GetTblDefPrc(tblERI);
}

QString KxnDD::GetFldERIByTblERI(const QString &tblERI, const QString &fieldName)
{
    KxnRepository *rps = Repository();
    if (!rps || tblERI.isEmpty() || fieldName.trimmed().isEmpty())
        return {};
    // Both sides are upper-cased, so field names match regardless of case.
    return rps->GetSQLValue(QStringLiteral("SELECT ERI FROM P_TBLFLD WHERE TBLERI=:TBLERI AND UPPER(NAME)=:NAME"),
                            {tblERI, upperName(fieldName)});
}

QString KxnDD::GetFldERI(const QString &tableName, const QString &fieldName)
{
    const QString field = m_upperCaseNames ? fieldName.toUpper() : fieldName;
    // An unknown table gives an empty table ERI, which GetFldERIByTblERI answers with empty
    // without a query.
    return GetFldERIByTblERI(GetTblERI(tableName), field);
}

QString KxnDD::GetFldColumn(const QString &fldERI, const QString &column)
{
    KxnRepository *rps = Repository();
    if (!rps)
        return {};
    checkColumnName(column);
    return rps->GetSQLValue(QStringLiteral("SELECT %1 FROM P_TBLFLD WHERE ERI=:ERI").arg(column.toUpper()), {fldERI});
}

QString KxnDD::SchemaKey(const QString &tableName) const
{
    // "Orders, alias" gives "Orders", then "ORDERS" with the flag on. With the flag off, "orders"
    // and "ORDERS" are two cache entries.
    const QString name = tableName.section(QLatin1Char(','), 0, 0).trimmed();
    return m_upperCaseNames ? name.toUpper() : name;
}

std::shared_ptr<KxnXMLTbSchema> KxnDD::GetSchema(const QString &tableName)
{
    const QString key = SchemaKey(tableName);
    // A missing key yields a null pointer, so the first request creates and caches a schema named
    // by the key.
    std::shared_ptr<KxnXMLTbSchema> schema = m_schemas.value(key);
    if (!schema) {
        // A schema that fails to load is freed here, never cached half-made.
        auto fresh = std::make_shared<KxnXMLTbSchema>(this);
        fresh->SetTableName(key);
        schema = fresh;
        m_schemas.insert(key, schema);
    }
    // Every call adds one user, including the call that created the entry, so each call needs a
    // matching ReleaseSchema.
    schema->SetRefCount(schema->RefCount() + 1);
    return schema;
}

void KxnDD::ReleaseSchema(const QString &tableName, bool force)
{
    // With the cache kept and no force, releases are ignored and counts only grow.
    if (m_keepSchemaCache && !force)
        return;
    const QString key = SchemaKey(tableName);
    const auto it = m_schemas.find(key);
    if (it == m_schemas.end())
        return;
    KxnXMLTbSchema *schema = it.value().get();
    // Example: at count 2, a forced release gives 1, so the entry stays but is marked released by
    // force. A further release brings it to 0 and erases it.
    schema->SetRefCount(schema->RefCount() - 1);
    if (schema->RefCount() <= 0) {
        schema->SetRefCount(0);
        m_schemas.erase(it);
    } else if (force) {
        schema->SetReleasedByForce(true);
    }
}

void KxnDD::releaseHeldSchema(const KxnXMLTbSchema *schema)
{
    // Only the instance the cache still holds is released. A schema dropped by ClearSchemas and
    // created anew under the same name is left alone.
    const auto it = m_schemas.constFind(SchemaKey(schema->TableName()));
    if (it != m_schemas.cend() && it.value().get() == schema)
        ReleaseSchema(schema->TableName(), false);
}

void KxnDD::ClearSchemas()
{
    for (const auto &schema : std::as_const(m_schemas))
        schema->SetRefCount(0);
    m_schemas.clear();
}

bool KxnDD::GetFldReferTo(const QString &tableName, const QString &fieldName, QString &reserved,
                          QString &referTable, QString &referField)
{
    reserved.clear();
    referTable.clear();
    referField.clear();
    // Blank names return false before any schema is fetched, so no use is counted.
    if (tableName.trimmed().isEmpty() || fieldName.trimmed().isEmpty())
        return false;
    const std::shared_ptr<KxnXMLTbSchema> schema = GetSchema(tableName);
    // The guard releases the schema on the way out, whether the look-ups below return or throw. It
    // passes the raw table name, which ReleaseSchema keys through SchemaKey again.
    struct ReleaseGuard
    {
        KxnDD *dd;
        QString name;
        ~ReleaseGuard()
        {
            kx::RunCleanupQuietly("schema release", [this] { dd->ReleaseSchema(name, false); });
        }
    } guard{this, tableName};
    const QDomElement domain = schema->GetFieldDomainNode(fieldName);
    referTable = KxnXMLTbSchema::GetNodeAttr(domain, QStringLiteral("RT/TB"));
    referField = KxnXMLTbSchema::GetNodeAttr(domain, QStringLiteral("RT/FD"));
    // A missing RT, TB or FD gives empty strings, and so false.
    return !referTable.isEmpty() && !referField.isEmpty();
}

QString KxnDD::StripCaptionSuffix(const QString &caption)
{
    static const QStringList first{QStringLiteral("主档"), QStringLiteral("副档"), QStringLiteral("档")};
    static const QStringList second{QStringLiteral("主资料表"), QStringLiteral("副资料表"), QStringLiteral("资料表")};
    // The first list is tried in full before the second, and within a list earlier suffixes win:
    // "客户主档" is cut at 主档 to "客户", not at 档.
    for (const QStringList *suffixes : {&first, &second}) {
        for (const QString &suffix : *suffixes) {
            // The cut is made at the first occurrence even when it lies mid-caption, so any text
            // after it is dropped too.
            const int at = caption.indexOf(suffix);
            if (at >= 0)
                return caption.left(at);
        }
    }
    return caption;
}

QString KxnDD::GetShortTblCapOfRecERI(const QString &recERI)
{
    KxnRepository *rps = Repository();
    if (!rps)
        return {};
    // The caption comes from the repository's own GetTblCapOfRecERI, not from this dictionary's
    // loaded tables, so the static call needs no instance.
    return StripCaptionSuffix(rps->GetTblCapOfRecERI(recERI));
}
