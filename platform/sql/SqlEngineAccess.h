#pragma once

struct sqlite3;
class QSqlDatabase;
class QString;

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
