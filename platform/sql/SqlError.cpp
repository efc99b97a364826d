/*
 * Turns Qt SQL failures into exceptions classified by the engine's own code, and into the sentence
 * a user reads. ThrowSqlError takes the code from SqlFailureCode, builds the message from
 * SqlErrorReason and lets ClassifySqlFailure pick SqlConnectionError, SqlBusyError or SqlError.
 * For SQLite the code is the extended result code; for ODBC it is the SQLSTATEs read from the
 * failed statement's or the connection's diagnostic records, which the handle's next call clears,
 * so it must be read at once. SqlFailureUserText later reads the same code again to choose the
 * text and logs the engine's words.
 */
#include "platform/sql/SqlError.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QLoggingCategory>
#include <QSqlResult>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcSqlFailure, "kx.sql.failure")

namespace {

// Only QODBC is told apart by name; any other driver's native code is parsed as a SQLite extended
// result code.
bool isOdbc(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QODBC");
}

// The ODBC handle a QVariant of QODBC holds (its statement or its connection).
SQLHANDLE odbcHandle(const QVariant &handle)
{
    // QODBC hands its handles as a QVariant of type void*; anything else gives null, which
    // sqlStates turns into an empty code.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "void*") != 0)
        return nullptr;
    return *static_cast<const SQLHANDLE *>(handle.constData());
}

// The SQLSTATEs of the diagnostic records a failed call left on the handle.
QString sqlStates(SQLSMALLINT type, SQLHANDLE handle)
{
    QStringList states;
    if (!handle)
        return {};
    // Records are numbered from 1, and SQLGetDiagRec fails after the last one, ending the loop.
    // Only the five-character state is asked for; the message buffer is left null.
    for (SQLSMALLINT i = 1; i <= 16; ++i) {
        SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, nullptr, 0, &length)))
            break;
        states << QString::fromLatin1(reinterpret_cast<const char *>(state));
    }
    return states.join(u';');
}

} // namespace

// The base is initialized first, so what() gets message's UTF-8 before message is moved into
// m_message.
SqlError::SqlError(QString message, QString statement, QString nativeCode, QString reason)
    : std::runtime_error(message.toStdString())
    , m_message(std::move(message))
    , m_statement(std::move(statement))
    , m_nativeCode(std::move(nativeCode))
    , m_reason(std::move(reason))
{
}

QString SqlErrorReason(const QSqlError &error)
{
    const QString database = error.databaseText().trimmed();
    return database.isEmpty() ? error.driverText().trimmed() : database;
}

QString SqlFailureCode(const QSqlDatabase &db, const QSqlError &error, const QSqlQuery *q)
{
    if (!isOdbc(db))
        return error.nativeErrorCode();
    // A closed ODBC connection has no handle to ask; the empty code still reads as ConnectionLost,
    // because ClassifySqlFailure checks isOpen first.
    if (!db.isOpen())
        return {};
    // QODBC gives the driver's native error number; the class of the failure is in the
    // SQLSTATEs, which the diagnostic records keep until the handle's next call.
    if (q && q->result())
        return sqlStates(SQL_HANDLE_STMT, odbcHandle(q->result()->handle()));
    return db.driver() ? sqlStates(SQL_HANDLE_DBC, odbcHandle(db.driver()->handle())) : QString();
}

SqlFailureKind ClassifySqlFailure(const QSqlDatabase &db, const QString &code)
{
    if (!db.isValid() || !db.isOpen())
        return SqlFailureKind::ConnectionLost;
    if (isOdbc(db)) {
        // Example: "01000;08S01" is ConnectionLost through its second state, while "42S02" is
        // Refused.
        const QStringList states = code.split(u';', Qt::SkipEmptyParts);
        for (const QString &state : states)
            if (state.trimmed().startsWith(QLatin1String("08")))
                return SqlFailureKind::ConnectionLost;
        return SqlFailureKind::Refused;
    }
    bool ok = false;
    const int extended = code.toInt(&ok);
    if (!ok)
        return SqlFailureKind::Refused;
    // Compared whole before masking: its primary code is SQLITE_READONLY, which the switch below
    // would leave as Refused.
    if (extended == SQLITE_READONLY_DBMOVED)
        return SqlFailureKind::ConnectionLost;
    // The low byte of an extended code is its primary code. For example, 2067 (0x813) masks to 19,
    // SQLITE_CONSTRAINT, and falls to Refused.
    switch (extended & 0xFF) {
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
        return SqlFailureKind::ConnectionLost;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return SqlFailureKind::Busy;
    default:
        return SqlFailureKind::Refused;
    }
}

namespace {

// Both ThrowSqlError overloads come here, so they build and classify alike. Example: prefix
// "Commit" with the reason "database is locked" gives the message "Commit: database is locked",
// while reason keeps only the database's words.
[[noreturn]] void throwClassified(const QSqlDatabase &db, const QSqlError &error, const QString &code,
                                  const QString &statement, const QString &prefix)
{
    QString text = SqlErrorReason(error);
    // A closed connection often carries no text; naming the connection keeps the message from
    // being empty.
    if (text.isEmpty() && !db.isOpen())
        text = QStringLiteral("The connection %1 is not open").arg(db.connectionName());
    const QString message = prefix.isEmpty() ? text : prefix + QStringLiteral(": ") + text;
    switch (ClassifySqlFailure(db, code)) {
    case SqlFailureKind::ConnectionLost: throw SqlConnectionError(message, statement, code, text);
    case SqlFailureKind::Busy: throw SqlBusyError(message, statement, code, text);
    case SqlFailureKind::Refused: break;
    }
    throw SqlError(message, statement, code, text);
}

} // namespace

bool IsSqlConnectionLost(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        // Rethrowing is the only way to see an exception_ptr's type. Any other exception, SqlError
        // and SqlBusyError included, is swallowed here and gives false.
        std::rethrow_exception(failure);
    } catch (const SqlConnectionError &) {
        return true;
    } catch (...) {
    }
    return false;
}

std::exception_ptr MakeSqlFailure(SqlFailureKind kind, const QString &message, const QString &statement,
                                  const QString &nativeCode)
{
    switch (kind) {
    // No reason is passed, so reason() of the result falls back to message.
    case SqlFailureKind::ConnectionLost: return std::make_exception_ptr(SqlConnectionError(message, statement, nativeCode));
    case SqlFailureKind::Busy: return std::make_exception_ptr(SqlBusyError(message, statement, nativeCode));
    case SqlFailureKind::Refused: break;
    }
    return std::make_exception_ptr(SqlError(message, statement, nativeCode));
}

void ThrowSqlError(const QSqlDatabase &db, const QSqlQuery &q, const QString &statement, const QString &prefix)
{
    const QSqlError error = q.lastError();
    throwClassified(db, error, SqlFailureCode(db, error, &q), statement, prefix);
}

void ThrowSqlError(const QSqlDatabase &db, const QSqlError &error, const QString &statement, const QString &prefix)
{
    throwClassified(db, error, SqlFailureCode(db, error), statement, prefix);
}

namespace {

enum class RefusalKind { Trigger, Constraint, Structure, Full, ReadOnly, Other };

// What a refused statement ran into, from the engine's code: SQLite's extended result code,
// or ODBC's SQLSTATEs (class 23 a constraint, class 42 a missing table or column).
RefusalKind refusalKind(const QString &code)
{
    bool ok = false;
    const int extended = code.toInt(&ok);
    if (ok) {
        // Checked before masking: a trigger's RAISE has the primary code SQLITE_CONSTRAINT and
        // would otherwise read as a plain constraint.
        if (extended == SQLITE_CONSTRAINT_TRIGGER)
            return RefusalKind::Trigger;
        switch (extended & 0xFF) {
        case SQLITE_CONSTRAINT: return RefusalKind::Constraint;
        case SQLITE_ERROR: return RefusalKind::Structure;
        case SQLITE_FULL: return RefusalKind::Full;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH: return RefusalKind::ReadOnly;
        default: return RefusalKind::Other;
        }
    }
    // A code that does not parse as an integer is split as ODBC SQLSTATEs. The first state of
    // class 23 or 42 decides, so "01000;23000" is a constraint.
    const QStringList states = code.split(u';', Qt::SkipEmptyParts);
    for (const QString &state : states) {
        if (state.trimmed().startsWith(QLatin1String("23")))
            return RefusalKind::Constraint;
        if (state.trimmed().startsWith(QLatin1String("42")))
            return RefusalKind::Structure;
    }
    return RefusalKind::Other;
}

} // namespace

QString SqlFailureUserText(const SqlError &failure)
{
    QString text;
    // dynamic_cast finds the subclass the failure was thrown as; a plain SqlError falls through to
    // the engine's code.
    if (dynamic_cast<const SqlConnectionError *>(&failure)) {
        text = QStringLiteral("数据库连接失败，请重新登陆系统。");
    } else if (dynamic_cast<const SqlBusyError *>(&failure)) {
        text = QStringLiteral("其他使用者正在存档，请稍后再试 !");
    } else {
        switch (refusalKind(failure.nativeCode())) {
        case RefusalKind::Trigger:
            // The database's author wrote it for the user; an empty one says what happened.
            text = failure.reason().trimmed();
            if (text.isEmpty())
                text = QStringLiteral("资料违反数据库的限制，未能储存");
            break;
        case RefusalKind::Constraint: text = QStringLiteral("资料违反数据库的限制，未能储存"); break;
        case RefusalKind::Structure:
            text = QStringLiteral("数据库结构不符（缺少资料表或栏位），未能完成，请联系管理员");
            break;
        case RefusalKind::Full: text = QStringLiteral("数据库或磁盘已满，未能储存"); break;
        case RefusalKind::ReadOnly: text = QStringLiteral("数据库不允许写入，未能储存"); break;
        case RefusalKind::Other: text = QStringLiteral("数据库拒绝了这项操作，未能完成"); break;
        }
    }
    // Each call logs the shown sentence together with the engine's code ("none" when empty), the
    // message and the statement, so the log keeps what the box leaves out.
    qCWarning(lcSqlFailure).noquote() << "database failure shown as" << text << "- engine code"
                                      << (failure.nativeCode().isEmpty() ? QStringLiteral("none") : failure.nativeCode())
                                      << "-" << failure.message()
                                      << (failure.statement().isEmpty() ? QString() : QStringLiteral("in ") + failure.statement());
    return text;
}
