/*
 * Keeps the settings store: an environment SQLite database in the profile folder and an optional
 * per-user database in a subfolder, both opened on activation. Activation derives the folder and
 * opens the environment database. It creates any missing tables and copies SYSTEMINFO into an
 * in-memory name-to-value map. Then, when a user folder name is set, it loads the fallback
 * default-report list from the "default" subfolder and opens the user's own database. OpenSQL,
 * CreateQuery, ExecSQL and GetValue do nothing, or give their default, while the store is
 * inactive. Writes to SYSTEMINFO end with a reopen so the map matches the file.
 */
#include "framework/data/repository/KxProfile.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/data/repository/KxRepositoryCore.h"
#include "framework/data/util/KXDButil.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "platform/win/PathPolicy.h"
#include "platform/vcl/ScopeCleanup.h"
#include "platform/sql/SqlError.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

// A QPointer, so the global reads null once the installed store is destroyed, even if
// SetProfile(nullptr) is never called.
QPointer<KxnProfile> g_profile;

int nextStoreNr()
{
    // Starts at 1 and is incremented atomically, so each store built in the process gets a number
    // no other store got.
    static std::atomic<int> counter{0};
    return ++counter;
}

bool isFolder(const QString &folder)
{
    // An empty path counts as no folder before QFileInfo is asked.
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

// The profile folder without its first whole component named "Server".
QString withoutServerComponent(const QString &folder)
{
    const QString native = PathPolicy::fromWindows(folder);
    // Keeps a leading "//" or "/" that the split below would drop. For example "/data/Server/kx"
    // gives lead "/" and parts [data, Server, kx], and the result is "/data/kx".
    const QString lead = native.startsWith(QLatin1String("//")) ? QStringLiteral("//")
                       : native.startsWith(QLatin1Char('/'))    ? QStringLiteral("/")
                                                                : QString();
    QStringList parts = native.mid(lead.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        // Only the first match is removed, ignoring case: "/a/server/b/Server" becomes
        // "/a/b/Server".
        if (parts[i].compare(QLatin1String("Server"), Qt::CaseInsensitive) == 0) {
            parts.removeAt(i);
            break;
        }
    }
    return PathPolicy::folder(lead + parts.join(QLatin1Char('/')));
}

void execOn(kx::Database *db, const QString &sql)
{
    QSqlDatabase con = db->connection();
    QSqlQuery q(con);
    // A failed statement is passed to ThrowSqlError with the SQL text and the database name.
    if (!KxSql::exec(con, q, sql))
        ThrowSqlError(con, q, sql, db->databaseName());
}

} // namespace

KxnProfile *Profile()
{
    return g_profile.data();
}

void SetProfile(KxnProfile *profile)
{
    g_profile = profile;
}

KxnProfile::KxnProfile(QObject *owner)
    : QObject(owner)
{
    // Both databases share the number, so a store's pair is named e.g. KxnProfileEnv3 and
    // KxnProfileUser3.
    const int nr = nextStoreNr();
    m_envDb = new kx::Database(QStringLiteral("KxnProfileEnv%1").arg(nr), this);
    m_userDb = new kx::Database(QStringLiteral("KxnProfileUser%1").arg(nr), this);
}

KxnProfile::~KxnProfile()
{
    // The user database is closed before the environment database.
    kx::RunCleanupQuietly("KxnProfile: databases closed while leaving", [this] {
        m_userDb->close();
        m_envDb->close();
    });
    // The global is cleared only when it still points at this store; a different installed store
    // is left alone.
    if (g_profile == this)
        g_profile = nullptr;
}

QString KxnProfile::GetDatabaseName() const
{
    return m_envDb->databaseName();
}

kx::Database *KxnProfile::userDatabase() const
{
    // The user database is used only while a user folder name is set and its connection is open.
    // Otherwise, for example after an activation that failed before the user database was opened,
    // queries go to the environment database.
    return !m_userFolder.isEmpty() && m_userDb->connected() ? m_userDb : m_envDb;
}

QString KxnProfile::GetUserDatabaseName() const
{
    return userDatabase()->databaseName();
}

QString KxnProfile::profileFolder()
{
    // Taken once from the environment, so reopening never cuts the folder again.
    if (m_originalFolder.isEmpty()) {
        if (KxnSystemInfo *sys = SysInfo())
            m_originalFolder = sys->GetProfilePath();
    }
    // The cut is recomputed from the untouched original on every call. A non-empty result is
    // written back as the environment's profile path.
    const QString folder = withoutServerComponent(m_originalFolder);
    if (KxnSystemInfo *sys = SysInfo(); sys && !folder.isEmpty())
        sys->SetProfilePath(folder);
    return folder;
}

void KxnProfile::SetActive(bool value)
{
    // Asking for the current state returns at once, so SetActive(true) on an active store reloads
    // nothing.
    if (value == m_active)
        return;
    // Both databases are closed and the map emptied before the flag changes, so each activation
    // starts from an empty state.
    m_userDb->close();
    m_envDb->close();
    m_settings.clear();
    m_active = value;
    if (!value)
        return;
    try {
        activate();
    } catch (...) {
        m_active = false;
        m_userDb->close();
        m_envDb->close();
        m_settings.clear();
        throw;
    }
}

void KxnProfile::Reopen()
{
    // On an inactive store the first call is a no-op, so Reopen just activates.
    SetActive(false);
    SetActive(true);
}

void KxnProfile::openDatabase(kx::Database *db, const QString &folder)
{
    // Closing first lets one Database object be pointed at another folder; activate uses m_userDb
    // for "default" and then for the user's folder.
    db->close();
    ConnectionSettings s;
    s.engine = SqlEngine::SQLite;
    s.dataFolder = folder;
    // The complete base name of "profile.sqlite" is "profile", so every folder's database is
    // catalogue "profile" in that folder.
    s.catalogue = QFileInfo(FileName()).completeBaseName();
    db->setSettings(s);
    db->setSessionName(m_sessionName);
    db->open();
}

void KxnProfile::ensureTables(kx::Database *db, bool environment)
{
    // CREATE TABLE IF NOT EXISTS leaves existing tables and rows as they are; only a new file or a
    // missing table gets an empty table.
    if (environment) {
        execOn(db, QStringLiteral("CREATE TABLE IF NOT EXISTS SYSTEMINFO (ERI VARCHAR(16) PRIMARY KEY, "
                                  "NAME VARCHAR(60), VALUE VARCHAR(255), DESCRIPTION VARCHAR(255), "
                                  "READONLY VARCHAR(1), WEIGHT INTEGER)"));
        execOn(db, QStringLiteral("CREATE TABLE IF NOT EXISTS REPOSITORIES (WEIGHT INTEGER PRIMARY KEY, "
                                  "DBVENDOR VARCHAR(20), DBCTYPE VARCHAR(20), DBHOST VARCHAR(60), "
                                  "DBNAME VARCHAR(60), DBUSER VARCHAR(60), DBPASS VARCHAR(60), "
                                  "PROTOCOL VARCHAR(20), PORTNR VARCHAR(10), PATH VARCHAR(255), "
                                  "LANGUAGE VARCHAR(10), EXTRAOPTIONS VARCHAR(255))"));
    } else {
        // User databases get only P_DEFRPT.
        execOn(db, QStringLiteral("CREATE TABLE IF NOT EXISTS P_DEFRPT (PRCNAME VARCHAR(60), DEFRPTNAME VARCHAR(60))"));
    }
}

void KxnProfile::activate()
{
    m_folder = profileFolder();
    // The environment database is never opened on a path that is not an existing folder.
    if (!isFolder(m_folder))
        throw kx::EDatabaseError(QStringLiteral("环境参数路径 [%1] 不合法 !").arg(m_folder));
    openDatabase(m_envDb, m_folder);
    ensureTables(m_envDb, true);
    {
        kx::Query q;
        q.setDatabaseName(m_envDb->databaseName());
        q.setSqlText(QStringLiteral("SELECT NAME,VALUE FROM SYSTEMINFO"));
        q.open();
        kx::Field *name = q.fieldByName(QStringLiteral("NAME"));
        kx::Field *value = q.fieldByName(QStringLiteral("VALUE"));
        // When several rows share a NAME, the first row read wins because later ones are skipped.
        for (q.first(); !q.eof(); q.next())
            if (!m_settings.contains(name->asString()))
                m_settings.insert(name->asString(), value->asString());
    }
    // Without a user folder name, activation ends with only the environment database open, and
    // userDatabase() returns it.
    if (m_userFolder.isEmpty())
        return;
    // The fallback list is read only while it is empty. So it is read once per store, unless
    // "default" has no P_DEFRPT rows, in which case every activation reads it again.
    if (m_defaultReports.isEmpty()) {
        const QString folder = PathPolicy::childFolder(m_folder, QStringLiteral("default"));
        if (!isFolder(folder))
            throw kx::EDatabaseError(QStringLiteral("路径: [%1] 找不到或档案毁损 !").arg(folder));
        openDatabase(m_userDb, folder);
        ensureTables(m_userDb, false);
        LoadDefaultReports(m_defaultReports);
        // Closed so that openDatabase below can point m_userDb at the user's folder.
        m_userDb->close();
    }
    // The user folder name is one folder component, never a path.
    const bool plainName = m_userFolder == PathPolicy::safeFileComponent(m_userFolder);
    // A name that safeFileComponent changes yields an empty folder. isFolder then fails, and the
    // message shows the name instead of a joined path.
    const QString folder = plainName ? PathPolicy::childFolder(m_folder, m_userFolder) : QString();
    if (!isFolder(folder))
        throw kx::EDatabaseError(QStringLiteral("使用者: %1 设定路径 [%2] 不合法 !")
                                     .arg(m_userFolder, plainName ? folder : m_userFolder));
    openDatabase(m_userDb, folder);
    ensureTables(m_userDb, false);
}

bool KxnProfile::OpenSQL(kx::Query *dataSet, const QString &sql, const QVariantList &values)
{
    // Leaves dataSet untouched when the store is inactive or dataSet is null.
    if (!m_active || !dataSet)
        return false;
    dataSet->close();
    // The database is chosen per call, so it follows whether the user database is currently
    // connected.
    dataSet->setDatabaseName(GetUserDatabaseName());
    dataSet->setSqlText(sql);
    BindQueryValues(*dataSet, values);
    dataSet->open();
    dataSet->first();
    // True only when at least one row came back; the data set stays open on its first row either
    // way.
    return !dataSet->isEmpty();
}

std::unique_ptr<kx::Query> KxnProfile::CreateQuery(const QString &sql, const QVariantList &values)
{
    if (!m_active)
        return nullptr;
    auto q = std::make_unique<kx::Query>();
    // Null both when inactive and when the query returns no rows, so callers cannot tell an empty
    // result from an inactive store.
    if (!OpenSQL(q.get(), sql, values))
        return nullptr;
    return q;
}

void KxnProfile::ExecSQL(const QString &sql, const QVariantList &values)
{
    // SQL that is blank or only whitespace is skipped.
    if (!m_active || sql.trimmed().isEmpty())
        return;
    kx::Query q;
    q.setDatabaseName(GetUserDatabaseName());
    q.setSqlText(sql);
    BindQueryValues(q, values);
    q.execSQL();
}

QString KxnProfile::GetValue(const QString &sql, const QString &def, const QVariantList &values)
{
    kx::Query q;
    // def when inactive, when no row came back or when there are no columns; otherwise the first
    // column of the first row as text.
    if (!OpenSQL(&q, sql, values) || q.fieldCount() == 0)
        return def;
    return q.field(0)->asString();
}

QString KxnProfile::GetSysInfo(const QString &name, const QString &def) const
{
    const auto it = m_settings.constFind(name.toUpper());
    return it == m_settings.cend() ? def : it.value();
}

int KxnProfile::GetSysInfoInt(const QString &name, int def) const
{
    // The default goes in as text so a missing setting parses back to it. With def 30: missing
    // gives 30, " 12 " gives 12, and "abc" is logged and gives 30.
    const QString text = GetSysInfo(name, QString::number(def)).trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok)
        return value;
    KxRepositoryDebugLog(QStringLiteral("Setting %1 is not a whole number; %2 is used").arg(name.toUpper()).arg(def));
    return def;
}

bool KxnProfile::GetSysInfoBool(const QString &name, bool def) const
{
    // A missing name yields "1" or "0" from def. Stored "N", "true" or "yes" all give false.
    const QString text = GetSysInfo(name, def ? QStringLiteral("1") : QStringLiteral("0"));
    return text == QLatin1String("1") || text == QLatin1String("Y") || text == QLatin1String("y");
}

void KxnProfile::LoadDefaultReports(QStringList &list)
{
    list.clear();
    kx::Query q;
    // During activate, m_userDb is connected to the "default" folder, so the list is read from
    // there.
    q.setDatabaseName(m_userDb->connected() ? m_userDb->databaseName() : GetUserDatabaseName());
    q.setSqlText(QStringLiteral("SELECT PRCNAME,DEFRPTNAME FROM P_DEFRPT"));
    q.open();
    kx::Field *prc = q.fieldByName(QStringLiteral("PRCNAME"));
    kx::Field *rpt = q.fieldByName(QStringLiteral("DEFRPTNAME"));
    for (q.first(); !q.eof(); q.next())
        list.append(QStringLiteral("%1=%2").arg(prc->asString(), rpt->asString()));
}

QString KxnProfile::GetDefaultReport(const QString &process)
{
    if (process.isEmpty())
        return {};
    // The user's own P_DEFRPT row comes first. It goes through GetValue, so it is found only while
    // the store is active.
    const QString own = GetValue(QStringLiteral("SELECT DEFRPTNAME FROM P_DEFRPT WHERE PRCNAME=:PRCNAME"), QString(),
                                 {process});
    if (!own.isEmpty())
        return own;
    // The fallback matches the process name ignoring case, and the first matching line wins:
    // "sales" finds "Sales=Monthly" and returns "Monthly".
    const QString key = process + QLatin1Char('=');
    for (const QString &line : std::as_const(m_defaultReports))
        if (line.startsWith(key, Qt::CaseInsensitive))
            return line.mid(key.size());
    return {};
}

QStringList KxnProfile::RecordToStrings(kx::DataSet *dataSet)
{
    QStringList lines;
    if (!dataSet || !dataSet->active() || dataSet->isEmpty())
        return lines;
    // One "FIELD=text" line per field, in the data set's field order.
    for (kx::Field *f : dataSet->fields())
        lines.append(f->fieldName() + QLatin1Char('=') + f->asString());
    return lines;
}

QStringList KxnProfile::GetRepository(int specNr)
{
    if (!m_active)
        return {};
    kx::Query q;
    // Always the environment database, even when a user database is open.
    q.setDatabaseName(m_envDb->databaseName());
    q.setSqlText(QStringLiteral("SELECT * FROM REPOSITORIES WHERE WEIGHT=:WEIGHT"));
    // WEIGHT is the primary key of REPOSITORIES, so at most one row matches.
    q.paramByName(QStringLiteral("WEIGHT")).setAsInteger(specNr);
    q.open();
    q.first();
    return RecordToStrings(&q);
}

void KxnProfile::AddSysInfo(const QString &name, const QString &description, const QString &value,
                            const QString &readOnly, int weight)
{
    const QString key = name.trimmed().toUpper();
    // The existing-name check uses the loaded map, so it only sees rows that were read at the last
    // activation.
    if (key.isEmpty() || value.isEmpty() || m_settings.contains(key))
        return;
    // The store is deactivated, and the environment database is opened directly, so the insert
    // does not go to a user database.
    SetActive(false);
    // The failure is held so that the database is closed and the store reactivated before the
    // exception is rethrown; after a failed insert the store is active again with a reloaded map,
    // unless reactivation itself throws.
    std::exception_ptr failure;
    try {
        const QString folder = profileFolder();
        if (!isFolder(folder))
            throw kx::EDatabaseError(QStringLiteral("环境参数路径 [%1] 不合法 !").arg(folder));
        openDatabase(m_envDb, folder);
        ensureTables(m_envDb, true);
        kx::Query q;
        q.setDatabaseName(m_envDb->databaseName());
        q.setSqlText(QStringLiteral("INSERT INTO SYSTEMINFO (ERI,NAME,DESCRIPTION,VALUE,READONLY,WEIGHT) "
                                    "VALUES (:ERI,:NAME,:DESCRIPTION,:VALUE,:READONLY,:WEIGHT)"));
        // The values are listed in placeholder order: ERI, NAME, DESCRIPTION, VALUE, READONLY,
        // WEIGHT.
        BindQueryValues(q, {NewERI(0, 2, -1, -1), key, description, value, readOnly, weight});
        q.execSQL();
    } catch (...) {
        failure = std::current_exception();
    }
    m_envDb->close();
    SetActive(true);
    if (failure)
        std::rethrow_exception(failure);
}

void KxnProfile::SetSysInfoValue(const QString &name, const QString &value)
{
    if (!m_active)
        return;
    kx::Query q;
    q.setDatabaseName(m_envDb->databaseName());
    // Matches the trimmed, upper-cased name; when no row has that name, nothing changes.
    q.setSqlText(QStringLiteral("UPDATE SYSTEMINFO SET VALUE=:VALUE WHERE NAME=:NAME"));
    BindQueryValues(q, {value, name.trimmed().toUpper()});
    q.execSQL();
    // Reopening reloads the map, so GetSysInfo sees the new value.
    Reopen();
}
