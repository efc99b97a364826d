#pragma once

#include "platform/sql/ConnectionSettings.h"

#include <QSqlDatabase>
#include <QString>

// Opens the named Qt SQL connections the framework works on.
//  - SQLite (default): <dataFolder>/<catalogue>.sqlite, created on first use, WAL
//    journal, busy time-out, T-SQL functions registered (SqlFunctions).
//  - SqlServer: QODBC through FreeTDS, login time-out from the settings.
//  - OdbcSQLite: QODBC through the SQLite ODBC driver (the ODBC path on a local file).
// No message of this class ever contains the password or the connection string.
class SqlConnection
{
public:
    // Opens (or re-opens) the named Qt SQL connection. SQLite: creates the folder and file,
    // WAL, busy time-out, registers the T-SQL functions. Throws SqlError with the cause
    // (never containing the password) on failure.
    static QSqlDatabase open(const QString &connectionName, const ConnectionSettings &settings);
    // Closes and removes the Qt connection (a scratch file too), and the reader connections
    // beside it once what they still read is read.
    static void close(const QString &connectionName);
    static bool isOpen(const QString &connectionName);
    // A second connection on the catalogue file of mainName, with the settings it was
    // opened with (the reader connections of SqlReadConnections). Throws SqlError when
    // mainName is not an embedded catalogue file opened by open().
    static QSqlDatabase openBeside(const QString &connectionName, const QString &mainName);
    // True for an embedded catalogue file (WAL) opened by open().
    static bool isCatalogueFile(const QString &connectionName);

    // Scratch databases (SQLite, T-SQL functions registered, engine SQLite):
    //  - openScratch: a private temporary file (owner-only, in the temporary
    //    folder), removed with its journal files when the connection closes.
    //  - openMemory: the in-memory database shared by every connection of the
    //    process opened this way (file:kxmem?mode=memory&cache=shared), by
    //    default as the named connection "Memory". Its tables live while at
    //    least one such connection is open.
    static QSqlDatabase openScratch(const QString &connectionName);
    static QString scratchFilePath(const QString &connectionName); // empty when not a scratch connection
    static QSqlDatabase openMemory(const QString &connectionName = memoryConnectionName());
    static QString memoryConnectionName() { return QStringLiteral("Memory"); }
    static QString memoryDatabaseUri() { return QStringLiteral("file:kxmem?mode=memory&cache=shared"); }

    // The engine behind a connection (SQLite for connections this class did not open
    // and whose driver is QSQLITE; SqlServer for other QODBC connections).
    static SqlEngine engineOf(const QSqlDatabase &db);
};
