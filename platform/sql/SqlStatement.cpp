#include "platform/sql/SqlStatement.h"

#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlDialect.h"

#include <QMutex>
#include <QSqlResult>
#include <QSqlDriver>
#include <QSqlError>

#include <map>

#include <sqlite3.h>

namespace {

QMutex s_hookMutex;
std::map<int, SqlHook::Listener> s_listeners;
int s_nextId = 1;
bool s_hasListeners = false; // guarded by s_hookMutex

bool hasListeners()
{
    QMutexLocker lock(&s_hookMutex);
    return s_hasListeners;
}

struct PreparedText
{
    QString tsql;
    QString engineSql;
};

// QSqlQuery has no user data: the caller's text is remembered per query object, so
// exec() can report both forms, also when a prepared query runs several times. An
// entry counts only while the query still holds the text it was prepared with.
QMutex s_textMutex;
std::map<const void *, PreparedText> s_prepared;

void rememberText(const QSqlQuery &q, const QString &tsql, const QString &engineSql)
{
    QMutexLocker lock(&s_textMutex);
    if (s_prepared.size() > 4096) // queries that ended without exec: forget them
        s_prepared.clear();
    s_prepared[&q] = PreparedText{tsql, engineSql};
}

PreparedText takeText(const QSqlQuery &q)
{
    QMutexLocker lock(&s_textMutex);
    auto it = s_prepared.find(&q);
    if (it == s_prepared.end() || it->second.engineSql != q.lastQuery())
        return PreparedText{q.lastQuery(), q.lastQuery()};
    return it->second;
}

void forgetText(const QSqlQuery &q)
{
    QMutexLocker lock(&s_textMutex);
    s_prepared.erase(&q);
}

} // namespace

int SqlHook::addListener(Listener listener)
{
    QMutexLocker lock(&s_hookMutex);
    const int id = s_nextId++;
    s_listeners.emplace(id, std::move(listener));
    s_hasListeners = true;
    return id;
}

void SqlHook::removeListener(int id)
{
    QMutexLocker lock(&s_hookMutex);
    s_listeners.erase(id);
    s_hasListeners = !s_listeners.empty();
}

void SqlHook::notify(const SqlStatementEvent &event)
{
    // Copy under the lock, call outside it: a listener may add or remove listeners.
    std::vector<Listener> listeners;
    {
        QMutexLocker lock(&s_hookMutex);
        listeners.reserve(s_listeners.size());
        for (const auto &[id, l] : s_listeners)
            listeners.push_back(l);
    }
    for (const Listener &l : listeners)
        l(event);
}

namespace KxSql {

SqlEngine engineOf(const QSqlDatabase &db)
{
    return SqlConnection::engineOf(db);
}

QString translate(const QSqlDatabase &db, const QString &tsql)
{
    switch (engineOf(db)) {
    case SqlEngine::SQLite:
        return SqlDialect::toSQLite(tsql, SqlDialect::Functions::Registered);
    case SqlEngine::OdbcSQLite:
        return SqlDialect::toSQLite(tsql, SqlDialect::Functions::Missing);
    case SqlEngine::SqlServer:
        break;
    }
    return tsql;
}

bool prepare(const QSqlDatabase &db, QSqlQuery &q, const QString &tsql)
{
    const QString engineSql = translate(db, tsql);
    rememberText(q, tsql, engineSql);
    const bool ok = q.prepare(engineSql);
    if (!ok) {
        // A statement that does not prepare is still reported: the trace shows it.
        SqlStatementEvent ev;
        ev.connectionName = db.connectionName();
        ev.sql = tsql;
        ev.engineSql = engineSql;
        ev.ok = false;
        ev.error = q.lastError().text();
        forgetText(q);
        SqlHook::notify(ev);
    }
    return ok;
}

bool exec(const QSqlDatabase &db, QSqlQuery &q)
{
    QElapsedTimer timer;
    timer.start();
    const bool ok = q.exec();
    const qint64 usec = timer.nsecsElapsed() / 1000;
    if (!hasListeners())
        return ok;
    const PreparedText text = takeText(q);
    SqlStatementEvent ev;
    ev.connectionName = db.connectionName();
    ev.sql = text.tsql;
    ev.engineSql = text.engineSql;
    ev.bindings = q.boundValues();
    ev.ok = ok;
    if (!ok)
        ev.error = q.lastError().text();
    ev.elapsedUsec = usec;
    SqlHook::notify(ev);
    return ok;
}

bool exec(const QSqlDatabase &db, QSqlQuery &q, const QString &tsql, const QVariantList &bindings)
{
    if (!prepare(db, q, tsql))
        return false;
    for (const QVariant &v : bindings)
        q.addBindValue(v);
    return exec(db, q);
}

QStringList declaredTypes(const QSqlQuery &q)
{
    QStringList out;
    const QSqlResult *result = q.result();
    if (!result)
        return out;
    const QVariant handle = result->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return out;
    sqlite3_stmt *stmt = *static_cast<sqlite3_stmt *const *>(handle.constData());
    if (!stmt)
        return out;
    const int n = sqlite3_column_count(stmt);
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const char *decl = sqlite3_column_decltype(stmt, i);
        out.append(decl ? QString::fromUtf8(decl) : QString());
    }
    return out;
}

} // namespace KxSql
