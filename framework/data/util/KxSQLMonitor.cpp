/*
 * Hands SQL statements seen by the platform's statement hook to OnSQLTraceEvent while the monitor
 * is active. SetActive checks session and database, then installs a SqlHookListener whose callback
 * filters by connection and TraceOptions; deliver then filters by the AdvTraceOptions kinds.
 * SetSession and SetDatabase deactivate before changing what is watched, so tracing must be
 * switched on again after either changes.
 */
#include "framework/data/util/KxSQLMonitor.h"

#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/DataSetTypes.h"

#include <mutex>

namespace {

// Activation and deactivation of every monitor are serialised.
std::mutex &monitorMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

KxnSQLMonitor::KxnSQLMonitor(QObject *owner) : QObject(owner) {}

KxnSQLMonitor::~KxnSQLMonitor()
{
    try {
        SetActive(false);
    } catch (...) {
    }
}

void KxnSQLMonitor::SetActive(bool on)
{
    if (on == m_active)
        return;
    // Only activation is checked, and the database's session name must equal m_session ignoring
    // case, e.g. session "Main" accepts a database of session "MAIN".
    if (on && (m_session.isEmpty() || !m_database || !m_database->connected()
               || m_database->sessionName().compare(m_session, Qt::CaseInsensitive) != 0))
        throw kx::EDatabaseError(QStringLiteral("Cannot open trace when the session or database are closed"));
    std::lock_guard<std::mutex> lock(monitorMutex());
    m_active = on;
    if (on) {
        // The callback holds a guarded pointer, so a call that arrives after the monitor is
        // destroyed finds self null and returns.
        QPointer<KxnSQLMonitor> self(this);
        m_listener = std::make_unique<SqlHookListener>([self](const SqlStatementEvent &ev) {
            if (!self || !self->m_active || !self->m_database)
                return;
            // Statements of other connections are dropped; the event's connection name is compared
            // with the database's name, ignoring case.
            if (ev.connectionName.compare(self->m_database->databaseName(), Qt::CaseInsensitive) != 0)
                return;
            if (self->m_traceOptions & TraceStatementFlags)
                self->deliver(ev.sql);
            if (!ev.ok && (self->m_traceOptions & TraceErrorFlag) && self)
                self->deliver(QStringLiteral("Error: %1").arg(ev.error));
        });
    } else {
        m_listener.reset();
    }
}

bool KxnSQLMonitor::Accepts(int advOptions, const QString &sqlTrace)
{
    if (advOptions & kxatAll)
        return true;
    // Upper-casing makes the keyword test case-insensitive, e.g. advOptions kxatUpdate with
    // "select updated_at from t" matches because "UPDATE" occurs inside "UPDATED_AT".
    const QString upper = sqlTrace.toUpper();
    // First match in this order; a substring anywhere counts.
    if ((advOptions & kxatSelect) && upper.contains(QLatin1String("SELECT")))
        return true;
    if ((advOptions & kxatUpdate) && upper.contains(QLatin1String("UPDATE")))
        return true;
    if ((advOptions & kxatDelete) && upper.contains(QLatin1String("DELETE")))
        return true;
    if ((advOptions & kxatInsert) && upper.contains(QLatin1String("INSERT")))
        return true;
    return false;
}

void KxnSQLMonitor::deliver(const QString &text)
{
    if (!OnSQLTraceEvent)
        return;
    try {
        if (Accepts(m_advOptions, text))
            OnSQLTraceEvent(this, text);
    } catch (...) {
        // A failing trace handler must never reach the statement it watches.
    }
}

void KxnSQLMonitor::SetSession(const QString &session)
{
    if (session == m_session)
        return;
    // The session comes out inactive; a database of another session (compared ignoring case) is
    // dropped, one of the same session is kept.
    SetActive(false);
    m_session = session;
    if (m_database && m_database->sessionName().compare(m_session, Qt::CaseInsensitive) != 0)
        SetDatabase(nullptr);
}

void KxnSQLMonitor::SetDatabase(kx::Database *database)
{
    if (database == m_database)
        return;
    SetActive(false);
    // The old database's destroyed connection is cut, so its later destruction cannot clear the
    // new database.
    QObject::disconnect(m_databaseGone);
    m_database = database;
    if (database)
        m_databaseGone = connect(database, &QObject::destroyed, this, [this] {
            m_active = false;
            m_listener.reset();
            m_database = nullptr;
        });
}

QObject *KxnSQLMonitor::DatabaseObject() const { return m_database; }

void KxnSQLMonitor::SetDatabaseObject(QObject *database) { SetDatabase(qobject_cast<kx::Database *>(database)); }

void KxnSQLMonitor::SetAdvTraceOptions(int options)
{
    // kxatAll in the argument stores every flag, e.g. 0x10 becomes 0x1F; otherwise the value is
    // kept as given.
    m_advOptions = (options & kxatAll) ? AllAdvTraceOptions : options;
}
