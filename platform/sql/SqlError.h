#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

// A database failure with its cause. what() is the UTF-8 of message().
// The message never contains a password: SqlConnection scrubs it before throwing.
//
// A failure is classified once, where it is raised, by the engine's own code (see
// ClassifySqlFailure) and thrown as one of three types that travel unchanged to whoever
// decides what to do:
//  - SqlError: the engine refused the statement (a constraint, a trigger's RAISE, a full
//    disk, a syntax error); the caller shows the reason and keeps the user's edit;
//  - SqlBusyError: another connection held the lock past the busy time-out; trying again
//    later may succeed;
//  - SqlConnectionError: the database is gone or broken (the connection is closed or was
//    never opened, the file cannot be opened, is not a database, fails to read or write,
//    is corrupt, or was removed; ODBC's connection exceptions).
class SqlError : public std::runtime_error
{
public:
    // nativeCode: the engine's code, SQLite's extended result code ("2067") or ODBC's
    // SQLSTATEs (";"-separated), empty when there is none.
    // reason: the database's own words without a prefix (a trigger's RAISE text), empty
    // when they are not known apart from message.
    SqlError(QString message, QString statement = {}, QString nativeCode = {}, QString reason = {});

    QString message() const { return m_message; }
    QString reason() const { return m_reason.isEmpty() ? m_message : m_reason; }
    QString statement() const { return m_statement; }
    QString nativeCode() const { return m_nativeCode; }

private:
    QString m_message;
    QString m_statement;
    QString m_nativeCode;
    QString m_reason;
};

// Another connection holds the database's write lock, and the busy time-out ran out.
class SqlBusyError : public SqlError
{
public:
    using SqlError::SqlError;
};

// The database cannot be reached: the connection could not be opened, is closed, or the
// database is gone or broken. Programs end on it (the record navigator's error handler
// closes the main window) instead of showing it as one more refused statement.
class SqlConnectionError : public SqlError
{
public:
    using SqlError::SqlError;
};

enum class SqlFailureKind
{
    Refused,        // the statement was refused; the database is fine
    Busy,           // the lock was not obtained within the busy time-out
    ConnectionLost, // the database is gone or broken
};

// The engine's own words for a failure: the database's text ("UNIQUE constraint failed:
// ORDERS.CODE"), or the driver's text only when the database gave none (a connection
// that would not open). QSqlError::text() joins both, so a refusal would end in the
// driver's "Unable to fetch row".
QString SqlErrorReason(const QSqlError &error);

// The engine's code of a failure on db: SQLite's extended result code as the driver gives
// it; for ODBC the SQLSTATEs of the diagnostic records of the failed statement q (or, for
// an operation of the connection itself, q null, of the connection), ";"-separated.
QString SqlFailureCode(const QSqlDatabase &db, const QSqlError &error, const QSqlQuery *q = nullptr);
// What a failure on db means, from the engine's code (never from Qt's error type, which
// QSQLITE sets to ConnectionError for every failing step, nor from words in the text):
//  - a connection that is not open: ConnectionLost;
//  - SQLite: CANTOPEN, NOTADB, IOERR, CORRUPT and READONLY_DBMOVED (the file was removed)
//    ConnectionLost; BUSY and LOCKED Busy; anything else (a full disk too) Refused;
//  - ODBC: a SQLSTATE of class 08 ConnectionLost; anything else Refused.
SqlFailureKind ClassifySqlFailure(const QSqlDatabase &db, const QString &code);

// What the user reads of a database failure, in Chinese, by its class and the engine's
// code (the same code ClassifySqlFailure reads); the engine's or driver's own text goes to
// the log, never into a box:
//  - the database gone or broken, another user holding the lock: their one sentence each;
//  - a trigger's RAISE: its own text (the words the database's author wrote for users);
//  - a constraint (unique, check, not null, foreign key): "资料违反数据库的限制，未能储存";
//  - a table or column missing (SQLite's plain SQLITE_ERROR, ODBC's class 42): the database's
//    structure does not match the program;
//  - a full database or disk, a database that may not be written: their own sentence;
//  - anything else: the database refused the operation.
QString SqlFailureUserText(const SqlError &failure);

// Whether failure is a SqlConnectionError (the database is gone or broken).
bool IsSqlConnectionLost(const std::exception_ptr &failure);

// A failure classified elsewhere (a read in another thread) as the type its kind names,
// ready to travel as an exception.
std::exception_ptr MakeSqlFailure(SqlFailureKind kind, const QString &message, const QString &statement = {},
                                  const QString &nativeCode = {});

// Raises the failure of statement q on db as the type its class names (above); message
// its SqlErrorReason (or prefix + ": " + it), nativeCode the engine's code.
[[noreturn]] void ThrowSqlError(const QSqlDatabase &db, const QSqlQuery &q, const QString &statement,
                                const QString &prefix = {});
// The same for a failure without a statement object (a transaction command of the
// connection, rows read straight from the engine).
[[noreturn]] void ThrowSqlError(const QSqlDatabase &db, const QSqlError &error, const QString &statement,
                                const QString &prefix = {});
