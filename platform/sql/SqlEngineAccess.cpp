/*
 * Reaches the SQLite engine behind a Qt connection to ask whether its main database file was
 * moved, and gives that failure's engine code as text.
 */
#include "platform/sql/SqlEngineAccess.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

namespace KxSql {

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    return KxSqlEngine::connectionOf(db);
}

bool sqliteFileMoved(const QSqlDatabase &db)
{
    sqlite3 *handle = db.isOpen() ? sqliteHandle(db) : nullptr;
    if (!handle)
        return false;
    int moved = 0;
    // A failed file-control call is read as "not moved", never as an error.
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK)
        return false;
    return moved != 0;
}

QString sqliteFileMovedCode()
{
    return QString::number(SQLITE_READONLY_DBMOVED);
}

} // namespace KxSql
