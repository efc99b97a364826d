/*
 * Holds the repository connection through a driver object and the lookups built on it. Activation
 * may switch to the driver registered for the environment's vendor, opens it, and reads K_TBL into
 * two maps between upper-case table names and table numbers. It rebuilds the P_SYM cache when
 * query mode is on and then announces RPS_ACTIVE to the client message objects. Symbol names
 * resolve to ERIs through a per-activation map, the P_SYM cache or SQL, and the link helpers walk
 * P_LNK rows by group, item and relation ERI. Drivers and clients can also arrive through the
 * environment registry before the core exists.
 */
#include "framework/data/repository/KxRepositoryCore.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/Field.h"
#include "platform/win/PathPolicy.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRepository, "kx.repository")

void KxRepositoryDebugLog(const QString &text)
{
    // Always written at warning level to the "kx.repository" category, and also to DBUtil's debug
    // log when a util object exists.
    qCWarning(lcRepository).noquote() << text;
    if (KxnDBUtil *util = DBUtil())
        util->WriteDebugLog(text);
}

namespace {

QString upperKey(const QString &name)
{
    return name.trimmed().toUpper();
}

QString errorText(const std::exception &e)
{
    // Database errors give their own message; any other exception's what() is decoded as UTF-8.
    if (auto *d = dynamic_cast<const kx::EDatabaseError *>(&e))
        return d->message();
    return QString::fromUtf8(e.what());
}

} // namespace

KxnRepositoryCore::KxnRepositoryCore(QObject *owner)
    : QObject(owner)
    , m_ownDriver(new KxnRepositoryDrv(this))
{
    // Done at construction so drivers and clients left in the environment registry before the core
    // existed are picked up.
    takePendingEntries();
}

KxnRepositoryCore::~KxnRepositoryCore()
{
    m_symCache.reset();
}

void KxnRepositoryCore::takePendingEntries()
{
    KxnSystemInfo *sys = SysInfo();
    if (!sys || !sys->Registry())
        return;
    KxnVarPack *bag = sys->Registry();
    // Each call takes a fresh snapshot and walks it from its end. It picks entries whose value
    // equals the tag, ignoring case, and deletes each picked entry from the registry even when its
    // object is gone. apply runs only for objects that are still alive.
    const auto take = [bag](const char *value, const std::function<void(QObject *)> &apply) {
        const auto lines = bag->Snapshot();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->value.compare(QLatin1String(value), Qt::CaseInsensitive) != 0)
                continue;
            QObject *obj = it->object.data();
            bag->DelVar(it->name);
            if (obj)
                apply(obj);
        }
    };
    // Adds run before removes, so a driver or client with both an add and a remove pending ends up
    // removed.
    take(KxReg::RPS_ADDDRIVER, [this](QObject *o) { RegisterDriver(qobject_cast<KxnRepositoryDrv *>(o)); });
    take(KxReg::RPS_DELDRIVER, [this](QObject *o) { UnregisterDriver(qobject_cast<KxnRepositoryDrv *>(o)); });
    take(KxReg::RPS_ADDCLIENT, [this](QObject *o) { AddClient(o); });
    take(KxReg::RPS_DELCLIENT, [this](QObject *o) { RemoveClient(o); });
}

KxnRepositoryDrv *KxnRepositoryCore::DBDriver() const
{
    // The selected driver while it lives, otherwise the core's own driver, so callers never get
    // null.
    return m_driver ? m_driver.data() : m_ownDriver;
}

void KxnRepositoryCore::SetDBDriver(KxnRepositoryDrv *driver)
{
    if (driver == m_driver.data())
        return;
    m_driver = driver;
    // An inactive core only records the driver; it is opened at the next activation.
    if (m_active)
        Reconnect();
}

void KxnRepositoryCore::Reconnect()
{
    SetActive(false);
    SetActive(true);
}

void KxnRepositoryCore::SetActive(bool value)
{
    if (value == m_active)
        return;
    // The driver is read before the flag changes; deactivation only closes it and keeps the maps.
    KxnRepositoryDrv *driver = DBDriver();
    m_active = value;
    if (!value) {
        driver->SetActive(false);
        return;
    }
    // Both maps, the symbol map and the two table numbers are reset before each activation, so
    // nothing from an earlier repository survives.
    m_nameMap.clear();
    m_nrMap.clear();
    m_symbols.clear();
    m_lnkNr = m_symNr = 0;
    try {
        activate(driver);
    } catch (const std::exception &e) {
        KxRepositoryDebugLog(QStringLiteral("Repository activation failed: %1").arg(errorText(e)));
        m_active = false;
        try {
            DBDriver()->SetActive(false);
        } catch (const std::exception &e2) {
            KxRepositoryDebugLog(QStringLiteral("Repository driver could not be closed: %1").arg(errorText(e2)));
        }
        m_symCache.reset();
        m_qryMode = false;
    }
}

void KxnRepositoryCore::activate(KxnRepositoryDrv *driver)
{
    // The driver registered under the environment's database vendor becomes current.
    if (KxnSystemInfo *sys = SysInfo()) {
        // Switches only when a live driver is registered under DriverName and differs from the
        // current one. The key is upper-cased, so "isam" finds "ISAM".
        if (KxnRepositoryDrv *chosen = RegisteredDriver(sys->DriverName); chosen && chosen != driver) {
            m_driver = chosen;
            driver = chosen;
        }
    }
    // Clients hear RPS_ACTIVE only after the driver is open and the table catalogue is loaded.
    driver->SetActive(true);
    loadCatalogue(driver);
    // m_qryMode survives deactivation; it is cleared first so SetisQryMode(true) is not skipped by
    // its same-value check and rebuilds the P_SYM cache on the new connection.
    if (m_qryMode) {
        m_qryMode = false;
        m_symCache.reset();
        SetisQryMode(true);
    }
    NotifyClients(QString::fromLatin1(KxMsg::RPS_ACTIVE));
}

void KxnRepositoryCore::loadCatalogue(KxnRepositoryDrv *driver)
{
    kx::Query *q = driver->OpenSharedSQL(QStringLiteral("SELECT WEIGHT,NAME FROM K_TBL"));
    // Without a query, the catalogue stays empty and both table numbers stay 0, with no error.
    if (!q)
        return;
    kx::Field *weight = q->fieldByName(QStringLiteral("WEIGHT"));
    kx::Field *name = q->fieldByName(QStringLiteral("NAME"));
    for (q->first(); !q->eof(); q->next()) {
        // A row with WEIGHT 12 and NAME " p_sym" gives m_nameMap["P_SYM"] = "12" and m_nrMap["12"]
        // = "P_SYM".
        const QString nr = QString::number(weight->asInteger());
        const QString table = upperKey(name->asString());
        m_nameMap.insert(table, nr);
        m_nrMap.insert(nr, table);
    }
    q->close();
    // GetTableNr throws when P_LNK or P_SYM is missing from K_TBL, which makes SetActive's catch
    // end the activation.
    m_lnkNr = GetTableNr(QStringLiteral("P_LNK"));
    m_symNr = GetTableNr(QStringLiteral("P_SYM"));
}

void KxnRepositoryCore::SetisQryMode(bool value)
{
    if (value == m_qryMode)
        return;
    if (!value) {
        m_symCache.reset();
        m_qryMode = false;
        return;
    }
    // The whole of P_SYM, in ERI order, is held by the core; query mode turns on only when the
    // query opened.
    m_symCache = DBDriver()->OpenSQL(QStringLiteral("SELECT * FROM P_SYM ORDER BY ERI"));
    m_qryMode = m_symCache != nullptr;
}

// These forward straight to the current driver.
QString KxnRepositoryCore::GetSessionName() { return DBDriver()->GetSessionName(); }
QString KxnRepositoryCore::GetConnection() { return DBDriver()->GetConnection(); }
kx::Query *KxnRepositoryCore::CreateQuery() { return DBDriver()->CreateQuery(); }
void KxnRepositoryCore::ExecSQL(const QString &sql, const QVariantList &values) { DBDriver()->ExecSQL(sql, values); }

bool KxnRepositoryCore::RunQuery(kx::DataSet *dataSet, const QString &sql, const QVariantList &values)
{
    return DBDriver()->RunQuery(dataSet, sql, values);
}

std::unique_ptr<kx::Query> KxnRepositoryCore::OpenSQL(const QString &sql, const QVariantList &values)
{
    return DBDriver()->OpenSQL(sql, values);
}

kx::Query *KxnRepositoryCore::OpenSharedSQL(const QString &sql, const QVariantList &values)
{
    return DBDriver()->OpenSharedSQL(sql, values);
}

QString KxnRepositoryCore::GetSQLValue(const QString &sql, const QVariantList &values)
{
    return DBDriver()->GetSQLValue(sql, values);
}

QVariant KxnRepositoryCore::GetSQLVariant(const QString &sql, const QVariantList &values)
{
    std::unique_ptr<kx::Query> q = DBDriver()->OpenSQL(sql, values);
    // A null QVariant when no query came back or it has no columns; otherwise the first field's
    // value.
    if (!q || q->fieldCount() == 0)
        return {};
    return q->field(0)->value();
}

int KxnRepositoryCore::GetTableNr(const QString &tableName) const
{
    bool ok = false;
    // The lookup trims and upper-cases, so " p_lnk" finds "P_LNK". An unknown name gives "", which
    // fails toInt and throws with '' in the message.
    const QString text = m_nameMap.value(upperKey(tableName));
    const int nr = text.toInt(&ok);
    if (!ok)
        throw kx::EDatabaseError(QStringLiteral("'%1' is not a valid integer value (table %2 is not in K_TBL)")
                                     .arg(text, tableName));
    return nr;
}

bool KxnRepositoryCore::HasTable(const QString &tableName) const
{
    return m_nameMap.contains(upperKey(tableName));
}

QString KxnRepositoryCore::GetTableNameOfERI(const QString &eri) const
{
    const int nr = KxnERI::TableNrOfERI(eri);
    // A negative number means the ERI carries no table number; an unknown number also gives an
    // empty name.
    if (nr < 0)
        return {};
    return m_nrMap.value(QString::number(nr));
}

QString KxnRepositoryCore::GetERIField(const QString &eri, const QString &fieldName)
{
    const QString table = GetTableNameOfERI(eri);
    if (table.isEmpty())
        return {};
    // The field name is upper-cased and checked because it is formatted into the SQL text below.
    const QString field = fieldName.trimmed().toUpper();
    CheckSqlIdentifier(field);
    // In query mode, P_SYM fields come from the cache without SQL, and a null value becomes an
    // empty string.
    if (m_qryMode && m_symCache && table == QLatin1String("P_SYM")) {
        const QVariant v = m_symCache->lookup(QStringLiteral("ERI"), eri, field);
        return v.isNull() ? QString() : v.toString();
    }
    // The table name from K_TBL is also formatted into the SQL, so a name that is not an
    // identifier is logged and refused.
    if (!IsSqlIdentifier(table)) {
        KxRepositoryDebugLog(QStringLiteral("Table name %1 of K_TBL refused").arg(table));
        return {};
    }
    // Field "name" on a P_SYM ERI runs "SELECT NAME FROM P_SYM WHERE ERI=:ERI" with the ERI bound.
    return GetSQLValue(QStringLiteral("SELECT %1 FROM %2 WHERE ERI=:ERI").arg(field, table), {eri});
}

void KxnRepositoryCore::SplitSymbolName(const QString &fullName, QString &tableName, QString &name)
{
    // Splits at the first colon only: "p_usr:Admin" gives "P_USR" and "Admin", and a plain "Admin"
    // gives "P_SYM" and "Admin"; the name part keeps its case.
    const int colon = fullName.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        tableName = fullName.left(colon).toUpper();
        name = fullName.mid(colon + 1);
    } else {
        tableName = QStringLiteral("P_SYM");
        name = fullName;
    }
}

QString KxnRepositoryCore::checkedSymbolTable(const QString &tableName) const
{
    const QString table = upperKey(tableName);
    // A table is accepted only if it starts with "P_", is in the loaded catalogue and is an
    // identifier. While the catalogue is empty, every table is refused.
    if (table.startsWith(QLatin1String("P_")) && HasTable(table) && IsSqlIdentifier(table))
        return table;
    return {};
}

void KxnRepositoryCore::CacheSymbolERI(const QString &name, const QString &eri)
{
    QString table, bare;
    SplitSymbolName(name, table, bare);
    // "Admin" and "P_SYM: admin" both use the key "P_SYM:ADMIN", so they share one entry.
    m_symbols.insert(table + QLatin1Char(':') + upperKey(bare), eri);
}

bool KxnRepositoryCore::GetCachedSymbolERI(const QString &name, QString &eri) const
{
    QString table, bare;
    SplitSymbolName(name, table, bare);
    const auto it = m_symbols.constFind(table + QLatin1Char(':') + upperKey(bare));
    if (it == m_symbols.cend())
        return false;
    eri = it.value();
    return true;
}

QString KxnRepositoryCore::GetSymbolERI(const QString &name)
{
    QString eri;
    // A cached hit needs no connection.
    if (GetCachedSymbolERI(name, eri))
        return eri;
    QString tablePart, bare;
    SplitSymbolName(name, tablePart, bare);
    // A name with nothing after the colon, such as "P_SYM:", gives an empty ERI.
    if (bare.isEmpty())
        return {};
    const QString table = checkedSymbolTable(tablePart);
    if (table.isEmpty()) {
        // Logged only while active, because an inactive core has an empty catalogue and would
        // refuse every table.
        if (m_active)
            KxRepositoryDebugLog(QStringLiteral("Symbol %1: %2 is not a repository table").arg(name, tablePart));
        return {};
    }
    if (m_qryMode && m_symCache && table == QLatin1String("P_SYM")) {
        // locate matches ignoring case and moves the cache cursor to the found row before its ERI
        // is read.
        if (m_symCache->locate(QStringLiteral("NAME"), bare, kx::DataSet::CaseInsensitive))
            eri = m_symCache->fieldByName(QStringLiteral("ERI"))->asString();
    } else {
        // Both sides are upper-cased, which gives the same case-insensitive match as the cache
        // path.
        eri = GetSQLValue(QStringLiteral("SELECT ERI FROM %1 WHERE UPPER(NAME)=:NAME").arg(table), {upperKey(bare)});
    }
    // Empty results are not cached, so an unknown symbol is queried again on each call; the map is
    // cleared at each activation.
    if (!eri.isEmpty())
        CacheSymbolERI(name, eri);
    return eri;
}

bool KxnRepositoryCore::FillLinkItemsByERI(QStringList &list, const QString &grpERI, const QString &fieldName,
                                           const QString &relERI)
{
    list.clear();
    // An empty field name means the raw ERIs are wanted.
    const QString field = fieldName.isEmpty() ? QStringLiteral("ERI") : fieldName;
    std::unique_ptr<kx::Query> q = OpenSQL(
        QStringLiteral("SELECT ITMERI,WEIGHT FROM P_LNK WHERE GRPERI=:GRPERI AND RELERI=:RELERI ORDER BY WEIGHT"),
        {grpERI, relERI});
    if (!q)
        return false;
    QStringList items;
    kx::Field *itm = q->fieldByName(QStringLiteral("ITMERI"));
    for (q->first(); !q->eof(); q->next())
        items.append(itm->asString());
    // The item ERIs are gathered and the query released before GetERIField runs its own query for
    // each item.
    q.reset();
    for (const QString &item : std::as_const(items)) {
        // "ERI" in any case returns the ERIs as they are. For other fields, items whose value is
        // empty are dropped, so the list can be shorter than the link rows; the result is true
        // only when something was added.
        if (field.compare(QLatin1String("ERI"), Qt::CaseInsensitive) == 0) {
            list.append(item);
        } else {
            const QString v = GetERIField(item, field);
            if (!v.isEmpty())
                list.append(v);
        }
    }
    return !list.isEmpty();
}

bool KxnRepositoryCore::FillLinkItems(QStringList &list, const QString &grpERI, const QString &fieldName,
                                      const QString &relName)
{
    // An unknown relation name resolves to an empty ERI, which is then bound as RELERI.
    return FillLinkItemsByERI(list, grpERI, fieldName, GetSymbolERI(relName));
}

QStringList KxnRepositoryCore::GetLinkItemERIs(const QString &grpERI, const QString &relName)
{
    QStringList list;
    // Both wrappers drop the success flag and return only the list.
    FillLinkItems(list, grpERI, QStringLiteral("ERI"), relName);
    return list;
}

QStringList KxnRepositoryCore::GetLinkItemValues(const QString &grpERI, const QString &relName,
                                                 const QString &fieldName)
{
    QStringList list;
    FillLinkItems(list, grpERI, fieldName, relName);
    return list;
}

bool KxnRepositoryCore::FillLinkGroupsByERI(QStringList &list, const QString &itmERI, const QString &fieldName,
                                            const QString &relERI)
{
    list.clear();
    // Mirrors FillLinkItemsByERI with the roles swapped: it collects GRPERI values for the given
    // item and relation, ordered by WEIGHT.
    const QString field = fieldName.isEmpty() ? QStringLiteral("ERI") : fieldName;
    std::unique_ptr<kx::Query> q = OpenSQL(
        QStringLiteral("SELECT GRPERI,WEIGHT FROM P_LNK WHERE ITMERI=:ITMERI AND RELERI=:RELERI ORDER BY WEIGHT"),
        {itmERI, relERI});
    if (!q)
        return false;
    QStringList groups;
    kx::Field *grp = q->fieldByName(QStringLiteral("GRPERI"));
    for (q->first(); !q->eof(); q->next())
        groups.append(grp->asString());
    // Released before the per-group field lookups run their own queries.
    q.reset();
    for (const QString &group : std::as_const(groups)) {
        if (field.compare(QLatin1String("ERI"), Qt::CaseInsensitive) == 0) {
            list.append(group);
        } else {
            const QString v = GetERIField(group, field);
            if (!v.isEmpty())
                list.append(v);
        }
    }
    return !list.isEmpty();
}

QString KxnRepositoryCore::GetLinkItemValueByERI(const QString &grpERI, const QString &relERI,
                                                 const QString &fieldName)
{
    const QString field = fieldName.isEmpty() ? QStringLiteral("ERI") : fieldName;
    std::unique_ptr<kx::Query> q = OpenSQL(
        QStringLiteral("SELECT ITMERI,WEIGHT FROM P_LNK WHERE GRPERI=:GRPERI AND RELERI=:RELERI ORDER BY WEIGHT"),
        {grpERI, relERI});
    if (!q)
        return {};
    // Only the link with the lowest WEIGHT is used.
    q->first();
    const QString item = q->fieldByName(QStringLiteral("ITMERI"))->asString();
    q.reset();
    // An empty item, or a request for "ERI", returns the item without a second lookup.
    if (item.isEmpty() || field.compare(QLatin1String("ERI"), Qt::CaseInsensitive) == 0)
        return item;
    return GetERIField(item, field);
}

QString KxnRepositoryCore::GetLinkItemValue(const QString &grpERI, const QString &relName, const QString &fieldName)
{
    return GetLinkItemValueByERI(grpERI, GetSymbolERI(relName), fieldName);
}

QString KxnRepositoryCore::GetLinkERI(const QString &grpERI, const QString &itmERI, const QString &relERI)
{
    // Returns the link row's own ERI, not the item's.
    return GetSQLValue(
        QStringLiteral("SELECT ERI FROM P_LNK WHERE GRPERI=:GRPERI AND ITMERI=:ITMERI AND RELERI=:RELERI"),
        {grpERI, itmERI, relERI});
}

namespace {

// Share mode 2: the folders of PATH before the component that holds "REPOS" are
// replaced by the executable's folder; then every component named "Bin" goes. Only
// whole components are touched; a PATH without such a prefix stays as it is.
QStringList pathParts(const QString &path, QString &lead)
{
    const QString native = PathPolicy::fromWindows(path);
    // A leading "//" or "/" is kept aside, and the rest is split on '/' with empty parts dropped.
    lead = native.startsWith(QLatin1String("//")) ? QStringLiteral("//")
         : native.startsWith(QLatin1Char('/'))    ? QStringLiteral("/")
                                                  : QString();
    return native.mid(lead.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString sharedRepositoryPath(const QString &path, const QString &exeFolder)
{
    QString lead;
    QStringList parts = pathParts(path, lead);
    int at = -1;
    // The first component containing "REPOS" anywhere, in any case, such as "MyRepos", marks the
    // cut.
    for (int i = 0; i < parts.size() && at < 0; ++i)
        if (parts[i].contains(QLatin1String("REPOS"), Qt::CaseInsensitive))
            at = i;
    // Only a cut after the first component replaces the prefix, and only then is the lead taken
    // from the executable's folder.
    if (at > 0) {
        QStringList exeParts = pathParts(exeFolder, lead);
        parts = exeParts + parts.mid(at);
    }
    // For example, PATH "/srv/old/MyRepos/Bin/data" with executable folder "/opt/kx/Bin" gives
    // [opt, kx, Bin, MyRepos, Bin, data]. Dropping every "Bin" leaves "/opt/kx/MyRepos/data".
    parts.removeIf([](const QString &part) { return part.compare(QLatin1String("Bin"), Qt::CaseInsensitive) == 0; });
    return PathPolicy::folder(lead + parts.join(QLatin1Char('/')));
}

QString rowValue(const QStringList &lines, const char *name)
{
    // The key includes '=', so "DBNAME" does not match a "DBNAMEX=" line. The match ignores case,
    // the first match wins, and a missing name gives empty text.
    const QString key = QLatin1String(name) + QLatin1Char('=');
    for (const QString &line : lines)
        if (line.startsWith(key, Qt::CaseInsensitive))
            return line.mid(key.size());
    return {};
}

} // namespace

void KxnRepositoryCore::LoadRepositorySpec(int specNr)
{
    KxnProfile *store = Profile();
    // Needs an installed and active settings store, else it throws.
    if (!store || !store->Active())
        throw kx::EDatabaseError(QStringLiteral("系统设定档未开启!"));
    const QStringList row = store->GetRepository(specNr);
    // No REPOSITORIES row with that WEIGHT throws with the number.
    if (row.isEmpty())
        throw kx::EDatabaseError(QStringLiteral("Repository %1 读取失败 !").arg(specNr));
    KxnSystemInfo *sys = SysInfo();
    // Without an environment object, nothing is copied.
    if (!sys)
        return;
    const QString vendor = rowValue(row, "DBVENDOR");
    // Vendor "RGST", in any case, selects ISAM and clears every connection field and the
    // repository path.
    if (vendor.compare(QLatin1String("RGST"), Qt::CaseInsensitive) == 0) {
        sys->DriverName = QStringLiteral("ISAM");
        sys->RepConnType.clear();
        sys->RepHost.clear();
        sys->RepDatabase.clear();
        sys->RepUser.clear();
        sys->RepPassword.clear();
        sys->RepProtocol.clear();
        sys->RepPort.clear();
        sys->RepLanguage.clear();
        sys->RepOptions.clear();
        sys->SetRepositoryPath(QString());
        return;
    }
    sys->DriverName = vendor;
    sys->RepConnType = rowValue(row, "DBCTYPE");
    // A non-empty DataIP on the environment overrides the row's DBHOST.
    sys->RepHost = sys->DataIP.isEmpty() ? rowValue(row, "DBHOST") : sys->DataIP;
    sys->RepDatabase = rowValue(row, "DBNAME");
    sys->RepUser = rowValue(row, "DBUSER");
    sys->RepPassword = rowValue(row, "DBPASS");
    sys->RepProtocol = rowValue(row, "PROTOCOL");
    sys->RepPort = rowValue(row, "PORTNR");
    sys->RepLanguage = rowValue(row, "LANGUAGE");
    sys->RepOptions = rowValue(row, "EXTRAOPTIONS");
    sys->SetConfigValue(QStringLiteral("Repository"), sys->GetRepositoryName(), true);
    const QString path = rowValue(row, "PATH");
    // Only share mode 2 rewrites the path; any other mode only converts it with fromWindows.
    if (sys->ShareMode == 2)
        sys->SetRepositoryPath(sharedRepositoryPath(path, sys->GetExePath()));
    else
        sys->SetRepositoryPath(PathPolicy::fromWindows(path));
}

void KxnRepositoryCore::AddClient(QObject *component)
{
    if (!component)
        return;
    // The component's message object is tried first and FindKxnMsgObj second; a component with
    // neither is logged and skipped.
    auto *msgObj = qobject_cast<KxnMsgObj *>(GetKxnMsgObj(component));
    if (!msgObj)
        msgObj = FindKxnMsgObj(component);
    if (!msgObj) {
        KxRepositoryDebugLog(QStringLiteral("Repository client %1 has no message object")
                                 .arg(QString::fromLatin1(component->metaObject()->className())));
        return;
    }
    // Adding the same message object again is ignored.
    for (const auto &c : std::as_const(m_clients))
        if (c == msgObj)
            return;
    m_clients.append(msgObj);
    // A client that joins while the core is active gets RPS_ACTIVE at once, since the activation
    // broadcast has already happened.
    if (m_active)
        deliver(msgObj, QString::fromLatin1(KxMsg::RPS_ACTIVE), {});
}

void KxnRepositoryCore::RemoveClient(QObject *component)
{
    if (!component)
        return;
    QObject *msgObj = GetKxnMsgObj(component);
    KxnMsgObj *found = FindKxnMsgObj(component);
    // Removes entries matching either message-object lookup or the component itself, and drops
    // dead entries on the way.
    m_clients.removeIf([&](const QPointer<KxnMsgObj> &c) {
        return !c || c.data() == msgObj || c.data() == found || c.data() == component;
    });
}

int KxnRepositoryCore::ClientCount() const
{
    int n = 0;
    // Counts only live entries; dead ones stay in the list until RemoveClient prunes them.
    for (const auto &c : m_clients)
        n += c ? 1 : 0;
    return n;
}

void KxnRepositoryCore::deliver(KxnMsgObj *client, const QString &msg, const QVariant &arg)
{
    try {
        // A std::exception from a client is logged with its owner's class name and not passed on,
        // so the other clients are still notified.
        client->DoMsg(this, msg, arg);
    } catch (const std::exception &e) {
        const QObject *owner = client->Owner();
        KxRepositoryDebugLog(QStringLiteral("Repository client %1 failed on %2: %3")
                                 .arg(owner ? QString::fromLatin1(owner->metaObject()->className()) : QString(),
                                      msg, errorText(e)));
    }
}

void KxnRepositoryCore::NotifyClients(const QString &msg, const QVariant &arg)
{
    // Iterates a copy, so clients added or removed during DoMsg do not disturb the loop.
    const QList<QPointer<KxnMsgObj>> clients = m_clients;
    for (const auto &c : clients)
        if (c)
            deliver(c.data(), msg, arg);
}

void KxnRepositoryCore::RegisterDriver(KxnRepositoryDrv *driver)
{
    if (!driver)
        return;
    const QString key = upperKey(driver->VendorName());
    // Keyed by upper-cased vendor name; the first live driver under a key is kept, and an entry
    // whose driver has gone is replaced.
    if (m_drivers.contains(key) && m_drivers.value(key))
        return;
    m_drivers.insert(key, driver);
}

void KxnRepositoryCore::UnregisterDriver(KxnRepositoryDrv *driver)
{
    if (!driver)
        return;
    // Removes whatever driver is registered under this driver's vendor name.
    m_drivers.remove(upperKey(driver->VendorName()));
    // If it was current, DBDriver() falls back to the own driver, and the core is marked inactive
    // with the driver closed and close errors logged. The maps are not cleared and clients are not
    // notified.
    if (m_driver == driver) {
        m_driver = nullptr;
        if (m_active) {
            m_active = false;
            try {
                driver->SetActive(false);
            } catch (const std::exception &e) {
                KxRepositoryDebugLog(QStringLiteral("Repository driver could not be closed: %1").arg(errorText(e)));
            }
        }
    }
}

KxnRepositoryDrv *KxnRepositoryCore::RegisteredDriver(const QString &vendorName) const
{
    // Null when nothing is registered under the vendor or the registered driver has been
    // destroyed.
    return m_drivers.value(upperKey(vendorName)).data();
}
