/*
 * Implements a named connection that either opens its own Qt SQL connection, from explicit
 * settings or an alias file entry, or attaches to one opened elsewhere. m_attached says whether
 * this object is in use; m_ownsConnection says whether close() must also close the Qt connection.
 * Each Database registers itself in a process-wide list that find() searches. A counter tracks
 * transaction nesting: level 1 is the database transaction, and each deeper level is a savepoint
 * named after its level, so the commit or rollback of an inner level addresses the savepoint that
 * startTransaction set for it.
 */
#include "platform/vcl/Database.h"

#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlEngineAccess.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/DatabaseAliases.h"

#include <QSqlError>
#include <QSqlQuery>

namespace kx {

namespace {

QList<Database *> &registry()
{
    // A function-local static is built on first use, so a Database constructed during static
    // initialisation still finds the list ready.
    static QList<Database *> list;
    return list;
}

struct AliasConfig
{
    QString file;
    ConnectionSettings defaults;
};

AliasConfig &aliasConfig()
{
    static AliasConfig config;
    return config;
}

// Level 2 gives kx_level_2. The name depends only on the level, so the savepoint set when entering
// level n is found again when leaving it.
QString savepointName(int level) { return QStringLiteral("kx_level_%1").arg(level); }

} // namespace

// The named constructor delegates here, so every object is registered; the destructor removes it
// before closing.
Database::Database(QObject *owner) : QObject(owner) { registry().append(this); }

Database::Database(const QString &databaseName, QObject *owner) : Database(owner)
{
    m_databaseName = databaseName;
}

Database::~Database()
{
    registry().removeOne(this);
    try {
        close();
    } catch (...) {
        // A failing rollback while the program tears down has nobody left to tell.
    }
}

Database *Database::find(const QString &databaseName)
{
    // The first registered object whose name matches, ignoring case, is returned.
    for (Database *d : registry())
        if (d->m_databaseName.compare(databaseName, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

void Database::setAliasFile(const QString &iniFileName, const ConnectionSettings &defaults)
{
    // Applies to every later open() of any Database that needs an alias; connections already open
    // are not touched.
    aliasConfig() = AliasConfig{iniFileName, defaults};
}

QString Database::aliasFile() { return aliasConfig().file; }

void Database::setDatabaseName(const QString &name)
{
    // The name is also the Qt connection's name, which connected() and connection() look up, so
    // renaming while connected would lose the connection.
    if (connected())
        throw EDatabaseError(QStringLiteral("Cannot change DatabaseName of a connected database"));
    m_databaseName = name;
}

bool Database::connected() const
{
    // All three conditions are needed: m_attached stays true even if the Qt connection was closed
    // or removed elsewhere.
    return m_attached && QSqlDatabase::contains(m_databaseName) && QSqlDatabase::database(m_databaseName, false).isOpen();
}

// Passing false stops Qt from opening the connection as a side effect of the lookup.
QSqlDatabase Database::connection() const { return QSqlDatabase::database(m_databaseName, false); }

void Database::open()
{
    if (connected())
        return;
    if (m_databaseName.isEmpty())
        throw EDatabaseError(QStringLiteral("Database has no DatabaseName"));
    // Order of choice: explicit settings first, then an existing Qt connection of that name,
    // attached but not owned, and the alias file last.
    if (m_settings) {
        SqlConnection::open(m_databaseName, *m_settings);
        m_ownsConnection = true;
    } else if (!QSqlDatabase::contains(m_databaseName)) {
        // For example, DatabaseName "Main" with no AliasName looks up the alias "Main".
        const QString alias = m_aliasName.isEmpty() ? m_databaseName : m_aliasName;
        std::optional<ConnectionSettings> s;
        if (!aliasConfig().file.isEmpty())
            s = DatabaseAliases(aliasConfig().file).connectionSettings(alias, aliasConfig().defaults);
        if (!s)
            throw EDatabaseError(QStringLiteral("Database '%1' has no connection settings and no alias '%2'")
                                     .arg(m_databaseName, alias));
        SqlConnection::open(m_databaseName, *s);
        m_ownsConnection = true;
    } else {
        QSqlDatabase db = QSqlDatabase::database(m_databaseName, false);
        // A registered but closed connection is opened here, yet it stays unowned, so close()
        // leaves it open.
        if (!db.isOpen() && !db.open())
            throw SqlConnectionError(QStringLiteral("Cannot connect to database '%1': %2").arg(m_databaseName, db.lastError().text()),
                                     {}, db.lastError().nativeErrorCode());
        m_ownsConnection = false;
    }
    m_attached = true;
    // A fresh attach always starts outside any transaction.
    m_level = 0;
    // AfterConnect runs after m_attached is set, so the handler already sees connected() as true.
    if (AfterConnect)
        AfterConnect(*this);
}

void Database::close()
{
    if (!m_attached)
        return;
    // If BeforeDisconnect throws, close() stops before anything has changed.
    if (BeforeDisconnect)
        BeforeDisconnect(*this);
    // A pending transaction is rolled back before detaching. A failed rollback is only reported,
    // not thrown, so close() still detaches.
    if (m_level > 0 && connected()) {
        QSqlDatabase db = connection();
        const bool ok = db.rollback();
        report(QStringLiteral("ROLLBACK TRANSACTION"), ok, ok ? QString() : db.lastError().text());
    }
    m_level = 0;
    m_attached = false;
    // Only a connection this object opened is closed; an attached one stays open for whoever
    // opened it.
    if (m_ownsConnection)
        SqlConnection::close(m_databaseName);
    m_ownsConnection = false;
}

void Database::report(const QString &sql, bool ok, const QString &error)
{
    SqlStatementEvent ev;
    ev.connectionName = m_databaseName;
    ev.sql = sql;
    ev.engineSql = sql;
    ev.ok = ok;
    ev.error = error;
    SqlHook::notify(ev);
}

void Database::execControl(const QString &sql)
{
    QSqlDatabase db = connection();
    QSqlQuery q(db);
    // A failure becomes the classified exception from ThrowSqlError, carrying the statement text.
    if (!KxSql::exec(db, q, sql))
        ThrowSqlError(db, q, sql);
}

QSqlDatabase Database::connectedOrThrow() const
{
    if (!connected())
        throw SqlConnectionError(QStringLiteral("Database '%1' is not connected").arg(m_databaseName));
    return connection();
}

void Database::endTransaction(bool commit)
{
    QSqlDatabase db = connectedOrThrow();
    const QString command = commit ? QStringLiteral("COMMIT TRANSACTION") : QStringLiteral("ROLLBACK TRANSACTION");
    // On SQLite the transaction was begun by a statement, not db.transaction(), so it is ended by
    // a statement as well.
    if (KxSql::engineOf(db) == SqlEngine::SQLite) {
        QSqlQuery q(db);
        const bool ok = q.exec(command);
        report(command, ok, ok ? QString() : q.lastError().text());
        if (!ok)
            ThrowSqlError(db, q, command, commit ? QStringLiteral("Commit failed") : QStringLiteral("Rollback failed"));
        return;
    }
    const bool ok = commit ? db.commit() : db.rollback();
    report(command, ok, ok ? QString() : db.lastError().text());
    if (!ok)
        ThrowSqlError(db, db.lastError(), command, commit ? QStringLiteral("Commit failed") : QStringLiteral("Rollback failed"));
}

void Database::startTransaction()
{
    QSqlDatabase db = connectedOrThrow();
    const SqlEngine engine = KxSql::engineOf(db);
    // Only the outermost level sets the isolation level and begins the real transaction.
    if (m_level == 0) {
        if (engine == SqlEngine::SqlServer)
            execControl(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"));
        if (engine == SqlEngine::SQLite) {
            // Every transaction of the framework writes. Begun deferred, it would take the
            // write lock only at its first write, after it has read: when another
            // connection has written meanwhile the engine refuses at once, without the
            // busy time-out. Begun immediate, it waits for the lock up to the time-out.
            const QString command = QStringLiteral("BEGIN IMMEDIATE TRANSACTION");
            QSqlQuery q(db);
            const bool ok = q.exec(command);
            report(command, ok, ok ? QString() : q.lastError().text());
            if (!ok)
                ThrowSqlError(db, q, command, QStringLiteral("Cannot start a transaction"));
            // In WAL mode the engine writes into a removed or renamed file without an error:
            // a save would report success into a file nobody reads. The database is gone.
            if (KxSql::sqliteFileMoved(db)) {
                QSqlQuery end(db);
                end.exec(QStringLiteral("ROLLBACK TRANSACTION"));
                const QString message =
                    QStringLiteral("Cannot start a transaction: the database file '%1' was removed or moved")
                        .arg(db.databaseName());
                report(command, false, message);
                throw SqlConnectionError(message, command, KxSql::sqliteFileMovedCode());
            }
        } else {
            const bool ok = db.transaction();
            report(QStringLiteral("BEGIN TRANSACTION"), ok, ok ? QString() : db.lastError().text());
            if (!ok)
                ThrowSqlError(db, db.lastError(), QStringLiteral("BEGIN TRANSACTION"),
                              QStringLiteral("Cannot start a transaction"));
        }
    } else {
        // For example, at level 1 this sets kx_level_2, with SAVE TRANSACTION on SQL Server and
        // SAVEPOINT elsewhere.
        execControl(engine == SqlEngine::SqlServer ? QStringLiteral("SAVE TRANSACTION %1").arg(savepointName(m_level + 1))
                                                   : QStringLiteral("SAVEPOINT %1").arg(savepointName(m_level + 1)));
    }
    // The level rises only after the begin or savepoint has succeeded; each failure above throws
    // first and leaves the level unchanged.
    ++m_level;
}

void Database::commit()
{
    if (m_level == 0)
        throw EDatabaseError(QStringLiteral("Database '%1' is not in a transaction").arg(m_databaseName));
    QSqlDatabase db = connectedOrThrow();
    if (m_level == 1) {
        endTransaction(true); // on failure the transaction is still open: the caller rolls it back
    } else if (KxSql::engineOf(db) != SqlEngine::SqlServer) {
        execControl(QStringLiteral("RELEASE SAVEPOINT %1").arg(savepointName(m_level)));
    }
    // If endTransaction throws, this is skipped and the level stays 1, so the caller can still
    // roll back.
    --m_level;
}

void Database::rollback()
{
    if (m_level == 0)
        throw EDatabaseError(QStringLiteral("Database '%1' is not in a transaction").arg(m_databaseName));
    if (m_level == 1) {
        // Zeroed before the rollback runs, so a failing rollback does not leave the object
        // counting an open transaction.
        m_level = 0; // whatever the answer, the transaction is over
        endTransaction(false);
        return;
    }
    QSqlDatabase db = connectedOrThrow();
    // For example, at level 3 this rolls back and releases kx_level_3, leaving level 2. The level
    // drops before the statements run, so it has dropped even if they throw.
    const QString sp = savepointName(m_level);
    --m_level;
    if (KxSql::engineOf(db) == SqlEngine::SqlServer) {
        execControl(QStringLiteral("ROLLBACK TRANSACTION %1").arg(sp));
    } else {
        execControl(QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(sp));
        // Rolling back to a savepoint keeps it; releasing it removes it, so the same name can be
        // set again when this level is next entered.
        execControl(QStringLiteral("RELEASE SAVEPOINT %1").arg(sp));
    }
}

} // namespace kx
