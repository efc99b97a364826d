#pragma once

// KxnSQLMonitor: hands each SQL statement run on one database to an event,
// filtered by statement kind. The database utilities own one and write the
// texts into the database trace log when tracing is on.
//
// The statements come from the statement hook of platform/sql, which every
// statement of the framework passes; the monitor takes those of its
// Database's connection. A handler that throws never disturbs the statement.

#include "platform/vcl/Database.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class SqlHookListener;

enum KxAdvanceTraceOption : int {
    kxatSelect = 0x01,
    kxatUpdate = 0x02,
    kxatDelete = 0x04,
    kxatInsert = 0x08,
    kxatAll = 0x10,
};
using KxAdvanceTraceOptions = int; // set of KxAdvanceTraceOption

class KxnSQLMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QString Session READ Session WRITE SetSession)
    Q_PROPERTY(QObject *Database READ DatabaseObject WRITE SetDatabaseObject)
    Q_PROPERTY(int TraceOptions READ TraceOptions WRITE SetTraceOptions)
    Q_PROPERTY(int AdvTraceOptions READ AdvTraceOptions WRITE SetAdvTraceOptions)

public:
    // Trace flags: prepare, execute, error, statement, data in.
    static constexpr int DefaultTraceOptions = 527;
    static constexpr int AllAdvTraceOptions = kxatSelect | kxatUpdate | kxatDelete | kxatInsert | kxatAll;
    // Flags of TraceOptions that deliver statement texts / error texts.
    static constexpr int TraceStatementFlags = 0x1 | 0x2 | 0x8;
    static constexpr int TraceErrorFlag = 0x4;

    explicit KxnSQLMonitor(QObject *owner = nullptr);
    ~KxnSQLMonitor() override;

    std::function<void(QObject *sender, const QString &sqlTrace)> OnSQLTraceEvent;

    bool Active() const { return m_active; }
    // Activating needs a session and a connected database of that session;
    // otherwise "Cannot open trace when the session or database are closed".
    void SetActive(bool on);

    // The session the database must belong to (kx::Database::SessionName).
    QString Session() const { return m_session; }
    void SetSession(const QString &session);
    kx::Database *Database() const { return m_database; }
    void SetDatabase(kx::Database *database);
    QObject *DatabaseObject() const;
    void SetDatabaseObject(QObject *database);

    int TraceOptions() const { return m_traceOptions; }
    void SetTraceOptions(int options) { m_traceOptions = options; }
    int AdvTraceOptions() const { return m_advOptions; }
    void SetAdvTraceOptions(int options);

    // The filter of the trace callback: true when a text of this kind reaches the event.
    static bool Accepts(int advOptions, const QString &sqlTrace);

private:
    void deliver(const QString &text);

    bool m_active = false;
    QString m_session;
    QPointer<kx::Database> m_database;
    QMetaObject::Connection m_databaseGone;
    int m_traceOptions = DefaultTraceOptions;
    int m_advOptions = AllAdvTraceOptions;
    std::unique_ptr<SqlHookListener> m_listener;
};
