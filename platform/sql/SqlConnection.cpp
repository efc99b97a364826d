#include "platform/sql/SqlConnection.h"

#include "platform/sql/SqlError.h"
#include "platform/sql/SqlFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QMutex s_engineMutex;
QHash<QString, SqlEngine> s_engines;

QString scrubbed(QString text, const QString &password)
{
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("***"));
    return text;
}

// Checks what goes into a file path; creates the data folder.
void prepareDataFolder(const ConnectionSettings &s)
{
    if (!ConnectionSettings::isValidCatalogueName(s.catalogue))
        throw SqlError(QStringLiteral("Invalid catalogue name \"%1\"").arg(s.catalogue));
    if (s.dataFolder.isEmpty())
        throw SqlError(QStringLiteral("No data folder configured for catalogue %1").arg(s.catalogue));
    if (s.engine == SqlEngine::OdbcSQLite) {
        for (QChar c : s.dataFolder) {
            if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}') || c.unicode() < 0x20)
                throw SqlError(QStringLiteral("Data folder \"%1\" cannot be passed to the ODBC driver").arg(s.dataFolder));
        }
    }
    // The catalogues hold personal data (phone numbers, messages): a folder made here is
    // the owner's only, and so is every catalogue file with its journal files.
    if (!QFileInfo::exists(s.dataFolder)) {
        if (!QDir().mkpath(s.dataFolder))
            throw SqlError(QStringLiteral("Cannot create data folder \"%1\"").arg(s.dataFolder));
        QFile::setPermissions(s.dataFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QString file = s.sqliteFilePath();
    if (!QFileInfo::exists(file)) {
        // An empty file is an empty database; SQLite gives its WAL and shared-memory files
        // the database file's mode.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly) && !QFileInfo::exists(file))
            throw SqlError(QStringLiteral("Cannot create catalogue file \"%1\": %2").arg(file, f.errorString()));
    }
    for (const QString &path : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm"),
                                file + QStringLiteral("-journal")}) {
        const QFileInfo fi(path);
        if (fi.exists() && (fi.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)))
            QFile::setPermissions(path, ownerOnly);
    }
}

void execPragma(QSqlDatabase &db, const QString &pragma)
{
    QSqlQuery q(db);
    if (!q.exec(pragma))
        throw SqlError(QStringLiteral("Cannot configure database: %1").arg(q.lastError().text()), pragma,
                       q.lastError().nativeErrorCode());
}

} // namespace

QSqlDatabase SqlConnection::open(const QString &connectionName, const ConnectionSettings &settings)
{
    if (connectionName.isEmpty())
        throw SqlError(QStringLiteral("A connection needs a name"));
    close(connectionName);

    const bool sqliteFile = settings.engine != SqlEngine::SqlServer;
    if (sqliteFile)
        prepareDataFolder(settings);

    QString failure;
    QString nativeCode;
    {
        QSqlDatabase db;
        if (settings.engine == SqlEngine::SQLite) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
            db.setDatabaseName(settings.sqliteFilePath());
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMax(0, settings.busyTimeoutMs)));
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
            db.setDatabaseName(settings.odbcConnectString());
            if (settings.loginTimeoutSec > 0)
                db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1")
                                         .arg(settings.loginTimeoutSec));
        }
        if (!db.isValid()) {
            failure = QStringLiteral("The Qt SQL driver for %1 is not available").arg(ConnectionSettings::engineName(settings.engine));
        } else if (!db.open()) {
            failure = db.lastError().text();
            nativeCode = db.lastError().nativeErrorCode();
        } else {
            try {
                if (settings.engine == SqlEngine::SQLite) {
                    execPragma(db, QStringLiteral("PRAGMA journal_mode=WAL"));
                    execPragma(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
                    if (!SqlFunctions::registerOn(db))
                        throw SqlError(QStringLiteral("Cannot register the T-SQL functions"));
                } else if (settings.engine == SqlEngine::OdbcSQLite) {
                    execPragma(db, QStringLiteral("PRAGMA busy_timeout=%1").arg(qMax(0, settings.busyTimeoutMs)));
                }
            } catch (const SqlError &e) {
                failure = e.message();
                nativeCode = e.nativeCode();
                db.close();
            }
        }
        if (failure.isEmpty()) {
            QMutexLocker lock(&s_engineMutex);
            s_engines.insert(connectionName, settings.engine);
            return db;
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
    const QString where = sqliteFile ? QDir::toNativeSeparators(settings.sqliteFilePath())
                                     : settings.catalogue + QStringLiteral(" on ") + settings.effectiveServer();
    throw SqlError(scrubbed(QStringLiteral("Cannot open %1 database %2: %3")
                                .arg(ConnectionSettings::engineName(settings.engine), where, failure),
                            settings.password),
                   {}, nativeCode);
}

void SqlConnection::close(const QString &connectionName)
{
    {
        QMutexLocker lock(&s_engineMutex);
        s_engines.remove(connectionName);
    }
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool SqlConnection::isOpen(const QString &connectionName)
{
    return QSqlDatabase::contains(connectionName) && QSqlDatabase::database(connectionName, false).isOpen();
}

SqlEngine SqlConnection::engineOf(const QSqlDatabase &db)
{
    {
        QMutexLocker lock(&s_engineMutex);
        const auto it = s_engines.constFind(db.connectionName());
        if (it != s_engines.constEnd())
            return *it;
    }
    if (db.driverName() == QLatin1String("QODBC"))
        return db.databaseName().startsWith(QLatin1String("DRIVER={SQLite"), Qt::CaseInsensitive)
            ? SqlEngine::OdbcSQLite
            : SqlEngine::SqlServer;
    return SqlEngine::SQLite;
}
