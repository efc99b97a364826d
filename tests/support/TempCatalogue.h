#pragma once

#include "platform/sql/ConnectionSettings.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>

// A temporary data folder holding SQLite catalogue files (<folder>/<catalogue>.sqlite).
// Connections opened through it are closed and removed when it goes away.
class TempCatalogue
{
public:
    TempCatalogue();
    ~TempCatalogue();
    TempCatalogue(const TempCatalogue &) = delete;
    TempCatalogue &operator=(const TempCatalogue &) = delete;

    QString dataFolder() const;
    // Settings for a catalogue in this folder (engine SQLite unless given).
    ConnectionSettings settings(const QString &catalogue, SqlEngine engine = SqlEngine::SQLite) const;
    // Opens through SqlConnection (throws SqlError on failure).
    QSqlDatabase open(const QString &catalogue, const QString &connectionName,
                      SqlEngine engine = SqlEngine::SQLite);
    // Runs T-SQL through KxSql::exec on the named connection; throws SqlError with the
    // driver's message when the statement fails.
    void exec(const QString &connectionName, const QString &sql, const QVariantList &bindings = {});

    // Creates a table as the framework does (SqlStructure: text columns compare
    // without regard to letter case on SQLite). columns: "NAME TYPE[ NOT NULL]".
    void createTable(const QString &connectionName, const QString &table, const QStringList &columns,
                     const QStringList &primaryKey = {});

private:
    QTemporaryDir m_dir;
    QStringList m_connections;
};
