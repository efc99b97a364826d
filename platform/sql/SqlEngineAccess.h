#pragma once

// The embedded engine behind Qt SQL's objects, for the data layer's own work that goes
// past QSqlQuery (rows read straight from the engine, the rest of a result moved into a
// temporary table). Only platform/sql uses it.

#include "platform/sql/SqlStatement.h"

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace KxSqlEngine {

// The engine statement of a query of the SQLite driver; null for another driver or before
// the query was prepared.
sqlite3_stmt *statementOf(const QSqlQuery &q);
// The engine connection of a connection of the SQLite driver; null for another driver.
sqlite3 *connectionOf(const QSqlDatabase &db);
// Reads the rows of stmt from the step result rc on, values as QSQLite gives them (see
// KxSql::fetchRest). With maxRows > 0 it stops after that many rows when the engine has
// another (More: the statement stands on that row, not yet read).
KxSql::FetchResult readRows(sqlite3_stmt *stmt, int rc, int width, const std::function<void(QVariantList &&)> &row,
                            QSqlError &error, int maxRows);
// The error of a failed engine call on a connection, worded as QSQLite words a failed step
// (its text the engine's message, its native code the engine's extended result code).
QSqlError engineError(sqlite3 *connection, const QString &what);

} // namespace KxSqlEngine

// The SQLite engine behind a Qt connection, for what QSQLite does not offer.
namespace KxSql {

// The connection's sqlite3 handle; null when db is not an open SQLite connection.
sqlite3 *sqliteHandle(const QSqlDatabase &db);

// Whether the main database file of the SQLite connection db was removed or renamed
// since it was opened (the engine then goes on writing into the unlinked file without
// an error in WAL mode). False for any other engine or a closed connection.
bool sqliteFileMoved(const QSqlDatabase &db);
// The engine's code for a database file moved under its connection (READONLY_DBMOVED),
// as SqlError::nativeCode() carries it; ClassifySqlFailure reads it as ConnectionLost.
QString sqliteFileMovedCode();

} // namespace KxSql
