#include "platform/sql/SqlStatement.h"
#include "platform/sql/SqlWriteMark.h"

#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlEngineAccess.h"
#include "platform/sql/SqlDialect.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSqlResult>
#include <QStringDecoder>
#include <QSqlDriver>
#include <QSqlError>
#include <QScopeGuard>

#include <map>
#include <vector>

#include <sqlite3.h>

namespace {

QMutex s_hookMutex;
std::map<int, SqlHook::Listener> s_listeners;
int s_nextId = 1;
bool s_hasListeners = false; // guarded by s_hookMutex

// The rows each embedded connection's statements reported changing themselves (what
// SqlWriteMark calls direct changes), by engine connection.
QMutex s_directMutex;
QHash<sqlite3 *, qint64> s_directChanges; // guarded by s_directMutex

// After a statement ran on conn: when the connection's total change count moved, the
// statement changed rows (itself, or through its triggers and foreign-key actions), and
// the engine's count of the statement's own rows is added. A statement that moved nothing
// leaves the count alone (the engine's count then still tells an earlier statement's).
void countReportedRows(sqlite3 *conn, qint64 totalBefore)
{
    if (!conn || sqlite3_total_changes64(conn) == totalBefore)
        return;
    const qint64 rows = sqlite3_changes64(conn);
    QMutexLocker lock(&s_directMutex);
    s_directChanges[conn] += rows;
}

qint64 reportedRows(sqlite3 *conn)
{
    QMutexLocker lock(&s_directMutex);
    return s_directChanges.value(conn, 0);
}

qint64 totalChanges(sqlite3 *conn)
{
    return conn ? sqlite3_total_changes64(conn) : 0;
}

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
    sqlite3 *conn = KxSql::sqliteHandle(db);
    const qint64 before = totalChanges(conn);
    const bool ok = q.exec();
    countReportedRows(conn, before);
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

namespace {

sqlite3_stmt *statementHandle(const QSqlQuery &q)
{
    return KxSqlEngine::statementOf(q);
}

// A value QSQLite binds as NULL: an invalid or null variant, a null text or bytes.
bool isNullValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.metaType().id()) {
    case QMetaType::QString: return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray *>(v.constData())->isNull();
    default: return false;
    }
}

bool isAscii(const unsigned char *p, int n)
{
    unsigned char any = 0;
    for (int i = 0; i < n; ++i)
        any |= p[i];
    return any < 0x80;
}

enum class TextKind { Ascii, Unicode, EngineOnly };

// ASCII, other text of whole characters, or text left to the engine's own translation:
// text holding surrogate code units (paired or not), and text starting with a byte-order
// mark, which the engine drops from UTF-16.
TextKind textKind(const QString &text)
{
    char16_t any = 0;
    bool surrogates = false;
    for (const QChar c : text) {
        any |= c.unicode();
        surrogates |= c.isSurrogate();
    }
    if (any < 0x80)
        return TextKind::Ascii;
    return surrogates || text.front().unicode() == 0xFEFF ? TextKind::EngineOnly : TextKind::Unicode;
}

// A text column as QSQLite reads it (the engine's UTF-16 of the value). The engine's
// UTF-8 is decoded here instead, without the engine's character-by-character translation
// (which dominated reading): plain ASCII as it is, other valid UTF-8 by Qt's decoder,
// which gives the same characters (a leading byte-order mark is kept, as the engine keeps
// it). Bytes that are not valid UTF-8 are left to the engine, whose reading of them
// differs from Qt's.
QString columnText(sqlite3_stmt *stmt, int column)
{
    const unsigned char *u8 = sqlite3_column_text(stmt, column);
    const int n = sqlite3_column_bytes(stmt, column);
    if (u8 && isAscii(u8, n))
        return QString::fromLatin1(reinterpret_cast<const char *>(u8), n);
    if (u8) {
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QString text = decoder.decode(QByteArrayView(reinterpret_cast<const char *>(u8), n));
        if (!decoder.hasError())
            return text;
    }
    return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(stmt, column)),
                   sqlite3_column_bytes16(stmt, column) / qsizetype(sizeof(QChar)));
}

// Binds the values as QSQLite does. False when a value is of a kind left to QSQLite.
// Text is bound as the UTF-8 the engine stores (the same characters as QSQLite's UTF-16,
// without the engine translating them character by character); text with surrogate code
// units keeps the engine's own translation. The bytes of utf8 must live until the
// statement was run, unless `copied` (a statement that may be left part-read reads its
// values while it runs on): the engine then keeps copies.
bool bindDirect(sqlite3_stmt *stmt, const QVariantList &values, std::vector<QByteArray> &utf8, bool copied = false)
{
    const sqlite3_destructor_type keep = copied ? SQLITE_TRANSIENT : SQLITE_STATIC;
    utf8.reserve(size_t(values.size()));
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        int rc = SQLITE_OK;
        if (isNullValue(v)) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else {
            switch (v.metaType().id()) {
            case QMetaType::QString: {
                const QString *text = static_cast<const QString *>(v.constData());
                const TextKind kind = textKind(*text);
                if (kind != TextKind::EngineOnly) {
                    utf8.push_back(kind == TextKind::Ascii ? text->toLatin1() : text->toUtf8());
                    rc = sqlite3_bind_text(stmt, i + 1, utf8.back().constData(), int(utf8.back().size()), keep);
                } else {
                    rc = sqlite3_bind_text16(stmt, i + 1, text->utf16(), int(text->size() * sizeof(QChar)), keep);
                }
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray *bytes = static_cast<const QByteArray *>(v.constData());
                rc = sqlite3_bind_blob(stmt, i + 1, bytes->constData(), int(bytes->size()), keep);
                break;
            }
            case QMetaType::Int:
            case QMetaType::Bool: rc = sqlite3_bind_int(stmt, i + 1, v.toInt()); break;
            case QMetaType::Double: rc = sqlite3_bind_double(stmt, i + 1, v.toDouble()); break;
            case QMetaType::UInt:
            case QMetaType::LongLong: rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong()); break;
            default: return false; // dates, times and the rest: as QSQLite binds them
            }
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

// Binds the values as QSQLite does and runs the statement once. False when a value is
// of a kind left to QSQLite or the engine did not finish the statement; the statement
// is reset either way and holds no values afterwards.
bool stepDirect(sqlite3 *conn, sqlite3_stmt *stmt, const QVariantList &values, int &rowsAffected)
{
    if (sqlite3_reset(stmt) != SQLITE_OK)
        return false;
    const auto done = [stmt](bool ok) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return ok;
    };
    std::vector<QByteArray> utf8;
    if (!bindDirect(stmt, values, utf8))
        return done(false);
    const qint64 before = totalChanges(conn);
    const int rc = sqlite3_step(stmt);
    countReportedRows(conn, before);
    if (rc != SQLITE_DONE)
        return done(false);
    rowsAffected = sqlite3_changes(conn);
    return done(true);
}

FetchResult readRows(sqlite3_stmt *stmt, int rc, int width, const std::function<void(QVariantList &&)> &row,
                     QSqlError &error, int maxRows)
{
    return KxSqlEngine::readRows(stmt, rc, width, row, error, maxRows);
}

} // namespace

bool execPrepared(const QSqlDatabase &db, QSqlQuery &q, const QVariantList &values, int &rowsAffected)
{
    // Only a statement of the SQLite driver has an engine statement handle.
    if (!hasListeners()) {
        sqlite3_stmt *stmt = statementHandle(q);
        sqlite3 *conn = stmt ? KxSql::sqliteHandle(db) : nullptr;
        if (stmt && conn && sqlite3_column_count(stmt) == 0 && sqlite3_bind_parameter_count(stmt) == values.size()
            && stepDirect(conn, stmt, values, rowsAffected))
            return true;
    }
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!exec(db, q))
        return false;
    rowsAffected = q.numRowsAffected();
    return true;
}

FetchResult fetchRest(QSqlQuery &q, int width, const std::function<void(QVariantList &&)> &row, QSqlError &error,
                      int maxRows)
{
    if (!q.driver() || q.driver()->handle().typeName() == nullptr
        || qstrcmp(q.driver()->handle().typeName(), "sqlite3*") != 0 || !q.isSelect())
        return FetchResult::NotDirect;
    sqlite3_stmt *stmt = statementHandle(q);
    // Reals read as integers are left to QSQLite.
    if (!stmt || q.numericalPrecisionPolicy() == QSql::LowPrecisionInt32
        || q.numericalPrecisionPolicy() == QSql::LowPrecisionInt64)
        return FetchResult::NotDirect;
    return readRows(stmt, sqlite3_step(stmt), width, row, error, maxRows);
}

FetchResult fetchMore(const QSqlQuery &q, int width, const std::function<void(QVariantList &&)> &row,
                      QSqlError &error, int maxRows)
{
    sqlite3_stmt *stmt = statementHandle(q);
    // A statement finalized (its connection closed) or reset meanwhile has lost its place.
    if (!stmt || !sqlite3_stmt_busy(stmt)) {
        error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                          QStringLiteral("The statement was ended before all its rows were read"),
                          QSqlError::ConnectionError);
        return FetchResult::Failed;
    }
    return readRows(stmt, SQLITE_ROW, width, row, error, maxRows);
}

void endRead(const QSqlQuery &q)
{
    if (sqlite3_stmt *stmt = statementHandle(q))
        sqlite3_reset(stmt);
}

bool inTransaction(const QSqlDatabase &db)
{
    sqlite3 *conn = KxSql::sqliteHandle(db);
    return conn && sqlite3_get_autocommit(conn) == 0;
}

bool isReadQuery(const QSqlQuery &q)
{
    sqlite3_stmt *stmt = statementHandle(q);
    return stmt && sqlite3_column_count(stmt) > 0 && sqlite3_stmt_readonly(stmt);
}

bool isWatched()
{
    return hasListeners();
}

int reprepareCount(const QSqlQuery &q)
{
    sqlite3_stmt *stmt = statementHandle(q);
    return stmt ? sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0) : -1;
}

FetchResult runAgain(const QSqlDatabase &db, QSqlQuery &q, const QVariantList &values, int reprepares, int width,
                     const std::function<void()> &begin, const std::function<void(QVariantList &&)> &row,
                     QSqlError &error, int maxRows)
{
    if (hasListeners() || q.numericalPrecisionPolicy() == QSql::LowPrecisionInt32
        || q.numericalPrecisionPolicy() == QSql::LowPrecisionInt64)
        return FetchResult::NotDirect;
    sqlite3_stmt *stmt = statementHandle(q);
    sqlite3 *conn = stmt ? KxSql::sqliteHandle(db) : nullptr;
    if (!stmt || !conn || sqlite3_db_handle(stmt) != conn || sqlite3_column_count(stmt) == 0
        || sqlite3_bind_parameter_count(stmt) != values.size() || sqlite3_reset(stmt) != SQLITE_OK)
        return FetchResult::NotDirect;
    auto cleared = qScopeGuard([stmt] {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    });
    // The columns as the caller read them: names and declared types.
    const auto columnsOf = [stmt] {
        QList<QByteArray> out;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const char *decl = sqlite3_column_decltype(stmt, i);
            out << QByteArray(sqlite3_column_name(stmt, i)) + '\0' + QByteArray(decl ? decl : "");
        }
        return out;
    };
    const QList<QByteArray> columns = columnsOf();
    std::vector<QByteArray> utf8;
    if (!bindDirect(stmt, values, utf8, maxRows > 0))
        return FetchResult::NotDirect;
    const int first = sqlite3_step(stmt);
    // The engine prepares a statement again when the tables changed meanwhile, and when a
    // value bound as a LIKE or GLOB pattern changed. Its rows stand while it reads the
    // same columns; when it reads others, the caller starts over.
    if (sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0) != reprepares && columnsOf() != columns)
        return FetchResult::NotDirect;
    begin();
    const FetchResult r = readRows(stmt, first, width, row, error, maxRows);
    if (r == FetchResult::More)
        cleared.dismiss(); // the rest is read by fetchMore
    return r;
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
    sqlite3_stmt *stmt = statementHandle(q);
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

SqlWriteMark writeMark(const QSqlDatabase &db)
{
    SqlWriteMark mark;
    sqlite3 *conn = KxSql::sqliteHandle(db);
    if (!conn || !sqlite3_get_autocommit(conn))
        return mark;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(conn, "PRAGMA data_version", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return mark;
    }
    if (sqlite3_step(stmt) == SQLITE_ROW)
        mark.dataVersion = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    if (mark.dataVersion < 0)
        return mark;
    mark.ownChanges = sqlite3_total_changes64(conn);
    mark.directChanges = reportedRows(conn);
    mark.connection = db.connectionName();
    return mark;
}

} // namespace KxSql

namespace KxSqlEngine {

sqlite3_stmt *statementOf(const QSqlQuery &q)
{
    const QSqlResult *result = q.result();
    if (!result)
        return nullptr;
    const QVariant handle = result->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

sqlite3 *connectionOf(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.driver();
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QSqlError engineError(sqlite3 *connection, const QString &what)
{
    return QSqlError(what, QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(connection))),
                     QSqlError::ConnectionError, QString::number(sqlite3_extended_errcode(connection)));
}

KxSql::FetchResult readRows(sqlite3_stmt *stmt, int rc, int width, const std::function<void(QVariantList &&)> &row,
                            QSqlError &error, int maxRows)
{
    using KxSql::FetchResult;
    const int n = sqlite3_column_count(stmt);
    for (int read = 0;; rc = sqlite3_step(stmt)) {
        if (rc == SQLITE_DONE) {
            sqlite3_reset(stmt);
            return FetchResult::Done;
        }
        if (rc != SQLITE_ROW) {
            sqlite3 *conn = sqlite3_db_handle(stmt);
            sqlite3_reset(stmt);
            error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                              QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(conn))),
                              QSqlError::ConnectionError, QString::number(rc));
            return FetchResult::Failed;
        }
        if (maxRows > 0 && read++ == maxRows)
            return FetchResult::More;
        QVariantList values;
        values.reserve(qMax(width, n));
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_BLOB:
                values.append(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                         sqlite3_column_bytes(stmt, i)));
                break;
            case SQLITE_INTEGER: values.append(qlonglong(sqlite3_column_int64(stmt, i))); break;
            case SQLITE_FLOAT: values.append(sqlite3_column_double(stmt, i)); break;
            case SQLITE_NULL: values.append(QVariant(QMetaType::fromType<QString>())); break;
            default: values.append(KxSql::columnText(stmt, i)); break;
            }
        }
        row(std::move(values));
    }
}

} // namespace KxSqlEngine
