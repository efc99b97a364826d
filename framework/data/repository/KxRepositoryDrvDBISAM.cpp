/*
 * Implements the ISAM driver over one kx::Database and one shared kx::Query, both children of the
 * driver. Construction names a session and the database, points the shared query at that database
 * by name, and registers the driver. SetActive(true) builds connection settings from the
 * environment in connectDatabase and opens the database; SetActive(false) closes the query and the
 * database. RunQuery is the common path: it rebinds a query to the driver's database, sets the
 * text, binds the values and opens it. OpenSQL, OpenSharedSQL and firstValue build on RunQuery,
 * while ExecSQL runs on a fresh query of its own.
 */
#include "framework/data/repository/KxRepositoryDrvDBISAM.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/util/KXDButil.h"
#include "platform/sql/ConnectionSettings.h"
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

constexpr const char *kVendor = "ISAM";

// Falls back to a fixed name when no environment object exists; the result prefixes both the
// database name and the repository file name.
QString systemName()
{
    KxnSystemInfo *sys = SysInfo();
    return sys ? sys->System : QStringLiteral("TOVIN");
}

QString nextSessionName()
{
    // Atomic, so drivers built on different threads still get distinct names; the pre-increment
    // makes the first name end in 1.
    static std::atomic<int> counter{0};
    return QStringLiteral("RepositorySession%1").arg(++counter);
}

// The repository file of the folder; the program reads it, never makes it, so a missing
// folder or file is an error.
QString existingRepositoryFile(const QString &folder)
{
    // The path is built first, but it is returned only when both the folder and the file exist. A
    // failure raises EDatabaseError naming the folder for the first check and the file for the
    // second.
    const QString file = PathPolicy::childFile(folder, KxnRepositoryDrvDBISAM::RepositoryFileName(systemName()));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw kx::EDatabaseError(QStringLiteral("Repository 路径 [") + folder + QStringLiteral("] 不合法 !"));
    if (!QFileInfo(file).isFile())
        throw kx::EDatabaseError(QStringLiteral("Repository 路径 [") + file + QStringLiteral("] 不合法 !"));
    return QFileInfo(file).absoluteFilePath();
}

} // namespace

KxnRepositoryDrvDBISAM::KxnRepositoryDrvDBISAM(QObject *owner)
    : KxnRepositoryDrv(owner)
    , m_sessionName(nextSessionName())
{
    setVendorName(QLatin1String(kVendor));
    // The database and the shared query are children of the driver, so they are deleted with it.
    m_database = new kx::Database(systemName() + QStringLiteral("REPOSITORY"), this);
    m_database->setSessionName(m_sessionName);
    m_shared = new kx::Query(this);
    m_shared->setDatabaseName(m_database->databaseName());

    // With a global repository the driver registers directly; otherwise it waits in the
    // environment's bag as ISAM with the RPS.AddDriver value until a repository takes it.
    if (KxnSystemInfo *sys = SysInfo())
        sys->DriverName = QLatin1String(kVendor);
    if (KxnRepository *rps = Repository())
        rps->RegisterDriver(this);
    else if (KxnSystemInfo *sys = SysInfo())
        sys->Registry()->SetVarObj(QLatin1String(kVendor), QLatin1String(KxReg::RPS_ADDDRIVER), this);
}

KxnRepositoryDrvDBISAM::~KxnRepositoryDrvDBISAM()
{
    // Both connections are closed before the driver leaves, the same two ways it joined: through
    // the repository, or by removing its bag entry through DelVarIfObj.
    kx::RunCleanupQuietly("repository driver: databases closed while leaving", [this] {
        m_shared->close();
        m_database->close();
    });
    if (KxnRepository *rps = Repository())
        rps->UnregisterDriver(this);
    else if (KxnSystemInfo *sys = SysInfo())
        sys->Registry()->DelVarIfObj(QLatin1String(kVendor), this);
}

QString KxnRepositoryDrvDBISAM::RepositoryFileName(const QString &system)
{
    return system + QStringLiteral("REPOSITORY.sqlite");
}

void KxnRepositoryDrvDBISAM::SetActive(bool value)
{
    // Repeating the current value does nothing, so activating an active driver never reconnects;
    // Reconnect forces a reconnect by going false and then true.
    if (value == Active())
        return;
    storeActive(value);
    if (!value) {
        m_shared->close();
        m_database->close();
        return;
    }
    // The flag is already set when connecting starts; if connectDatabase throws, the flag is
    // cleared and the exception passes on, so a failed activation leaves the driver inactive.
    try {
        connectDatabase();
    } catch (...) {
        storeActive(false);
        throw;
    }
}

void KxnRepositoryDrvDBISAM::connectDatabase()
{
    KxnSystemInfo *sys = SysInfo();
    const QString catalogue = systemName() + QStringLiteral("REPOSITORY");
    ConnectionSettings s;
    // Without an environment object the type counts as PATH with an empty folder, which
    // existingRepositoryFile rejects.
    const QString type = sys ? sys->GetRepositoryType() : QStringLiteral("PATH");
    if (type == QLatin1String("PATH")) {
        const QString file = existingRepositoryFile(sys ? sys->GetRepositoryPath() : QString());
        s.engine = SqlEngine::SQLite;
        s.dataFolder = QFileInfo(file).absolutePath();
        s.catalogue = QFileInfo(file).completeBaseName();
    } else {
        // A remote repository is reached through an ODBC connection: SQL Server through
        // FreeTDS unless the configuration names another engine or ODBC driver.
        const QString engineName = sys->GetConfigValue(QStringLiteral("RepositoryEngine"), QStringLiteral("SqlServer"));
        const std::optional<SqlEngine> engine = ConnectionSettings::engineFromName(engineName);
        // Only the two ODBC engines pass: a name the settings do not know, or plain SQLite, raises
        // EDatabaseError naming the configured value.
        if (!engine || *engine == SqlEngine::SQLite)
            throw kx::EDatabaseError(QStringLiteral("Repository: RepositoryEngine \"%1\" is no ODBC connection "
                                                    "(SqlServer or OdbcSQLite)")
                                         .arg(engineName));
        s.engine = *engine;
        s.odbcDriver = sys->GetConfigValue(QStringLiteral("RepositoryOdbcDriver")).trimmed();
        s.user = sys->GetConfigValue(QStringLiteral("RepositoryUser"), QStringLiteral("Admin"));
        s.password = sys->GetConfigValue(QStringLiteral("RepositoryPassword"), QStringLiteral("QrTolve"));
        if (s.engine == SqlEngine::OdbcSQLite) {
            // The repository file of the repository folder, through the SQLite ODBC driver.
            const QString file = existingRepositoryFile(sys->GetRepositoryPath());
            s.dataFolder = QFileInfo(file).absolutePath();
            s.catalogue = QFileInfo(file).completeBaseName();
        } else {
            const QString host = sys->GetRepositoryHost();
            bool portOk = false;
            const int port = sys->GetRepositoryPort().toInt(&portOk);
            // The port is appended only when it parses as a positive integer: host db1 with port
            // 1433 gives db1,1433, while port text abc or 0 leaves db1.
            s.server = portOk && port > 0 ? QStringLiteral("%1,%2").arg(host).arg(port) : host;
            s.catalogue = catalogue;
        }
    }
    // Closing first means new settings are never applied to a connection that is still open.
    m_database->close();
    m_database->setSettings(s);
    m_database->open();
    if (s.engine != SqlEngine::SqlServer) {
        // Every committed change reaches the disk before the statement returns.
        QSqlDatabase db = m_database->connection();
        QSqlQuery q(db);
        if (!KxSql::exec(db, q, QStringLiteral("PRAGMA synchronous=FULL")))
            ThrowSqlError(db, q, QStringLiteral("PRAGMA synchronous=FULL"), QStringLiteral("Repository"));
    }
}

QString KxnRepositoryDrvDBISAM::GetSessionName() { return m_sessionName; }

QString KxnRepositoryDrvDBISAM::GetDatabaseName() { return m_database->databaseName(); }

QObject *KxnRepositoryDrvDBISAM::GetSession() { return nullptr; }

kx::Database *KxnRepositoryDrvDBISAM::GetDatabase() { return m_database; }

kx::Query *KxnRepositoryDrvDBISAM::GetQuery() { return m_shared; }

void KxnRepositoryDrvDBISAM::Reconnect()
{
    SetActive(false);
    SetActive(true);
}

kx::Query *KxnRepositoryDrvDBISAM::CreateQuery()
{
    // A child of the driver, so the query lives until the driver is deleted unless the caller
    // frees it sooner.
    auto *q = new kx::Query(this);
    q->setDatabaseName(GetDatabaseName());
    return q;
}

void KxnRepositoryDrvDBISAM::PrepareDataSet(kx::DataSet *dataSet)
{
    if (auto *q = qobject_cast<kx::Query *>(dataSet))
        q->setDatabaseName(GetDatabaseName());
}

void KxnRepositoryDrvDBISAM::SetDataSetLive(kx::DataSet *dataSet, bool live)
{
    // Any other data set is made read-only when live is false and writable when live is true.
    if (auto *q = qobject_cast<kx::Query *>(dataSet))
        q->setRequestLive(live);
    else if (dataSet)
        dataSet->setReadOnly(!live);
}

void KxnRepositoryDrvDBISAM::SetQuerySQL(kx::DataSet *query, const QString &sql)
{
    if (auto *q = qobject_cast<kx::Query *>(query))
        q->setSqlText(sql);
}

void KxnRepositoryDrvDBISAM::SetQueryParam(kx::DataSet *query, int index, const QVariant &value)
{
    // An index outside the query's parameters is ignored instead of raising.
    if (auto *q = qobject_cast<kx::Query *>(query); q && index >= 0 && index < q->paramCount())
        q->params()[index].setValue(value);
}

void KxnRepositoryDrvDBISAM::OpenDataSet(kx::DataSet *query)
{
    if (auto *q = qobject_cast<kx::Query *>(query))
        q->open();
}

void KxnRepositoryDrvDBISAM::ExecQuery(kx::DataSet *query)
{
    if (auto *q = qobject_cast<kx::Query *>(query))
        q->execSQL();
}

bool KxnRepositoryDrvDBISAM::RunQuery(kx::DataSet *dataSet, const QString &sql, const QVariantList &values)
{
    auto *q = qobject_cast<kx::Query *>(dataSet);
    // An inactive driver, or a data set that is not a kx::Query, gives false without touching the
    // data set.
    if (!Active() || !q)
        return false;
    // Closing and rebinding first let a query that is already in use take a new statement, as
    // OpenSharedSQL does with the shared query.
    q->close();
    q->setDatabaseName(GetDatabaseName());
    q->setSqlText(sql);
    BindQueryValues(*q, values);
    q->open();
    // True only when the result has at least one row; an empty result still leaves the query open.
    return !q->isEmpty();
}

std::unique_ptr<kx::Query> KxnRepositoryDrvDBISAM::OpenSQL(const QString &sql, const QVariantList &values)
{
    if (!Active())
        return nullptr;
    // The query has no parent and the unique_ptr owns it; it is dropped when the result is empty,
    // so callers get null instead of an empty query.
    auto q = std::make_unique<kx::Query>();
    if (!RunQuery(q.get(), sql, values))
        return nullptr;
    return q;
}

kx::Query *KxnRepositoryDrvDBISAM::OpenSharedSQL(const QString &sql, const QVariantList &values)
{
    // Reuses the one shared query, so a caller still walking the query from an earlier call loses
    // its position.
    return RunQuery(m_shared, sql, values) ? m_shared : nullptr;
}

QVariant KxnRepositoryDrvDBISAM::firstValue(const QString &sql, const QVariantList &values)
{
    std::unique_ptr<kx::Query> q = OpenSQL(sql, values);
    // No row or no column gives an invalid QVariant, which GetSQLValue turns into an empty string
    // and GetSQLInteger into 0.
    if (!q || q->fieldCount() == 0)
        return {};
    q->first();
    return q->field(0)->value();
}

QString KxnRepositoryDrvDBISAM::GetSQLValue(const QString &sql, const QVariantList &values)
{
    const QVariant v = firstValue(sql, values);
    // A NULL field also gives an empty string, so NULL and empty text look the same to callers.
    return v.isNull() ? QString() : v.toString();
}

int KxnRepositoryDrvDBISAM::GetSQLInteger(const QString &sql, const QVariantList &values)
{
    return firstValue(sql, values).toInt();
}

void KxnRepositoryDrvDBISAM::ExecSQL(const QString &sql, const QVariantList &values)
{
    // An empty statement does nothing: re-running the previous text could repeat a DELETE.
    if (!Active() || sql.trimmed().isEmpty())
        return;
    // The query is local, so executing never disturbs the shared query or a caller's open data
    // set, and it is destroyed when the call ends.
    kx::Query q;
    q.setDatabaseName(GetDatabaseName());
    q.setSqlText(sql);
    BindQueryValues(q, values);
    q.execSQL();
}
