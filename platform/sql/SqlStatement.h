#pragma once

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>

// The SQL engine behind a connection. The framework writes T-SQL; SQL Server
// takes it as written, SQLite gets it through SqlDialect::translate.
enum class SqlEngine
{
    SQLite,     // QSQLITE, the embedded default
    SqlServer,  // QODBC + FreeTDS
    OdbcSQLite, // QODBC + the SQLite ODBC driver (exercises the ODBC code path in tests)
};

// One statement as it passed the data layer: what the caller wrote, what the
// engine received, and how it ended.
struct SqlStatementEvent
{
    QString connectionName;
    QString sql;           // as the caller wrote it (T-SQL)
    QString engineSql;     // as the engine received it
    QVariantList bindings; // bound values in order
    bool ok = true;
    QString error;
    qint64 elapsedUsec = 0;
};

// Every statement passes this hook: the SQL trace, the SQL monitor and tests watch it.
class SqlHook
{
public:
    using Listener = std::function<void(const SqlStatementEvent &)>;
    static int addListener(Listener listener);
    static void removeListener(int id);
    static void notify(const SqlStatementEvent &event);
};

// RAII listener registration.
class SqlHookListener
{
public:
    explicit SqlHookListener(SqlHook::Listener listener) : m_id(SqlHook::addListener(std::move(listener))) {}
    ~SqlHookListener() { SqlHook::removeListener(m_id); }
    SqlHookListener(const SqlHookListener &) = delete;
    SqlHookListener &operator=(const SqlHookListener &) = delete;

private:
    int m_id;
};

// Runs T-SQL on a connection opened by SqlConnection: translates for the engine,
// binds values positionally or by name, reports to SqlHook. On failure the
// QSqlQuery carries lastError() as usual.
namespace KxSql {

SqlEngine engineOf(const QSqlDatabase &db);

// Translate T-SQL for the connection's engine (identity for SQL Server).
QString translate(const QSqlDatabase &db, const QString &tsql);

// Prepares the translated text on q (q must be constructed on db).
bool prepare(const QSqlDatabase &db, QSqlQuery &q, const QString &tsql);

// Executes a query prepared by prepare(); reports the statement to SqlHook.
bool exec(const QSqlDatabase &db, QSqlQuery &q);

// Runs a query prepared by prepare() again with new positional values and gives the
// rows it changed. A statement that returns no rows on the embedded engine (QSQLITE)
// goes straight to the engine while no SqlHook listener watches: binding through
// QSqlQuery names every position anew on each run. Values bind as QSQLite binds them;
// a failure, or a value of a kind this path does not bind itself, runs the statement
// through QSqlQuery, so errors read the same. Returns false on failure (q.lastError()).
bool execPrepared(const QSqlDatabase &db, QSqlQuery &q, const QVariantList &values, int &rowsAffected);

// The rows of a query that exec() ran on the embedded engine (QSQLITE), read straight
// from the engine statement after the query's first row was read with next(): QSqlQuery
// copies each row into a cache first. Values come as QSQLite gives them: integer as
// qlonglong, real as double, text as QString, blob as QByteArray, NULL as a null
// QString. row(values) is called for each row with `width` reserved. Answers NotDirect,
// reading nothing, for another engine or driver (read on with next()); Failed with the
// error worded as QSQLite words it when the engine fails part-way. With maxRows (> 0) it
// stops after that many rows and answers More while rows remain: the statement stays
// where it stopped, and the next call reads on from there.
enum class FetchResult { NotDirect, Done, Failed, More };
FetchResult fetchRest(QSqlQuery &q, int width, const std::function<void(QVariantList &&)> &row, QSqlError &error,
                      int maxRows = -1);

// True while a hook listener watches the statements (the trace, the monitor, a test).
bool isWatched();
// How many times the engine prepared the statement of a query again (the tables it
// reads changed); -1 for another driver.
int reprepareCount(const QSqlQuery &q);
// Reads on a statement that fetchRest, runAgain or an earlier fetchMore left with More:
// the row it stands on first, then as fetchRest does (maxRows alike). Failed when the
// statement was reset or finalized meanwhile (its connection closed).
FetchResult fetchMore(const QSqlQuery &q, int width, const std::function<void(QVariantList &&)> &row,
                      QSqlError &error, int maxRows = -1);
// Runs a SELECT that exec() prepared and ran before on the embedded engine (QSQLITE)
// again, with new positional values, straight on the engine statement, and reads every
// row as fetchRest does: begin() once the statement runs, then row(values) for each
// row. Answers NotDirect, having called nothing, while a hook listener watches, for
// another driver or connection, for a value of a kind not bound straight, or when the
// engine prepared the statement again since reprepareCount gave `reprepares` and it
// now reads other columns (names or declared types; the tables changed): the caller
// prepares and runs it anew. Prepared again on the same columns (a new LIKE pattern
// does that), it reads on. maxRows as fetchRest takes it: More leaves the statement
// part-read, fetchMore reads on.
FetchResult runAgain(const QSqlDatabase &db, QSqlQuery &q, const QVariantList &values, int reprepares, int width,
                     const std::function<void()> &begin, const std::function<void(QVariantList &&)> &row,
                     QSqlError &error, int maxRows = -1);

// Ends a statement that fetchRest, runAgain or fetchMore left part-read (More): the
// engine statement is reset, its preparation kept. Nothing for another driver.
void endRead(const QSqlQuery &q);
// True while a transaction is open on an embedded connection (QSQLITE): its reads see
// its own writes not yet committed. False for other drivers.
bool inTransaction(const QSqlDatabase &db);
// True for a query prepared on the embedded engine (QSQLITE) whose statement only reads
// and returns rows (a SELECT, not a write or a transaction command). False for other
// drivers.
bool isReadQuery(const QSqlQuery &q);

// prepare + bind (positional '?' or ':NAME' in order) + exec.
bool exec(const QSqlDatabase &db, QSqlQuery &q, const QString &tsql, const QVariantList &bindings = {});

// The declared types of the result columns of a prepared query on the embedded
// engine (QSQLITE): "DECIMAL(18,2)" for a column read straight from a table
// column, empty for an expression. An empty list for other drivers.
QStringList declaredTypes(const QSqlQuery &q);

} // namespace KxSql
