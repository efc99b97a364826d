#pragma once

// kx::Database: a named database connection as the framework sees it.
//
// DatabaseName is the name queries use (their DatabaseName) and the name of
// the Qt SQL connection. With settings (setSettings) open() opens the
// connection through SqlConnection; without, it attaches to a Qt connection of
// that name opened elsewhere.
//
// Without settings and without such a Qt connection, open() looks the alias
// (AliasName, else DatabaseName) up in the alias file set by setAliasFile().
//
// Transactions nest: the first startTransaction() begins the database
// transaction (read committed on SQL Server; on SQLite immediate, so that it waits
// up to the busy time-out for another connection's write lock instead of failing
// at its first write), each inner one sets a savepoint.
// commit() of an inner level keeps its work in the outer transaction;
// rollback() of an inner level undoes only that level's work. InTransaction
// is tracked here, because Qt SQL has no such flag.

#include "platform/sql/ConnectionSettings.h"

#include <QObject>
#include <QSqlDatabase>

#include <functional>
#include <optional>

namespace kx {

class Database : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ databaseName WRITE setDatabaseName)
    Q_PROPERTY(QString AliasName READ aliasName WRITE setAliasName)
    Q_PROPERTY(QString SessionName READ sessionName WRITE setSessionName)
    Q_PROPERTY(bool Connected READ connected WRITE setConnected)
    Q_PROPERTY(bool InTransaction READ inTransaction)
    Q_PROPERTY(int TransactionLevel READ transactionLevel)

public:
    explicit Database(QObject *owner = nullptr);
    Database(const QString &databaseName, QObject *owner = nullptr);
    ~Database() override;

    std::function<void(Database &)> AfterConnect;
    std::function<void(Database &)> BeforeDisconnect;

    QString databaseName() const { return m_databaseName; }
    virtual void setDatabaseName(const QString &name); // only while closed
    QString aliasName() const { return m_aliasName; }
    void setAliasName(const QString &name) { m_aliasName = name; }
    QString sessionName() const { return m_sessionName; }
    virtual void setSessionName(const QString &name) { m_sessionName = name; }

    void setSettings(const ConnectionSettings &settings) { m_settings = settings; }
    std::optional<ConnectionSettings> settings() const { return m_settings; }

    void open();   // throws SqlError / EDatabaseError with the cause
    // Failures are classified (SqlError.h): a connection that is not connected raises
    // SqlConnectionError, a lock not obtained within the busy time-out SqlBusyError.
    void close();  // rolls back a pending transaction
    bool connected() const;
    void setConnected(bool on) { on ? open() : close(); }
    QSqlDatabase connection() const;

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_level > 0; }
    int transactionLevel() const { return m_level; }

    // The live Database object of that name (case-insensitive), or nullptr.
    static Database *find(const QString &databaseName);

    // The alias file open() consults, and what it does not hold (password, time-outs).
    static void setAliasFile(const QString &iniFileName, const ConnectionSettings &defaults = {});
    static QString aliasFile();

private:
    void execControl(const QString &sql);
    // The connection; SqlConnectionError when it is not connected.
    QSqlDatabase connectedOrThrow() const;
    // Commits or rolls back the database transaction (the outermost level).
    void endTransaction(bool commit);
    void report(const QString &sql, bool ok, const QString &error);

    QString m_databaseName;
    QString m_aliasName;
    QString m_sessionName = QStringLiteral("Default");
    std::optional<ConnectionSettings> m_settings;
    bool m_ownsConnection = false;
    bool m_attached = false;
    int m_level = 0;
};

} // namespace kx
