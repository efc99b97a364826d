#pragma once

// The structure of a table: its field and index definitions, read from the
// engine's catalogue and written back as CREATE TABLE / CREATE INDEX.
//
//   TableDefs defs = SqlStructure::read(db, "EVENTS");      // SQLite: PRAGMA, SQL Server: sys.* views
//   SqlStructure::create(scratch, "EVENTS_TMP", defs);      // same columns, keys and indexes
//   SqlStructure::drop(scratch, "EVENTS_TMP");
//
// A field's type is kept as declared ("DECIMAL", "VARCHAR", ...) with its
// size (characters of a text type, digits of a decimal) and scale, so a table
// copied between engines keeps its declaration. Text columns that a table is
// created with on SQLite compare as SQL Server's default collation does
// (SqlDialect::textCollation).
//
// Table, field and index names are identifiers from data: they are checked
// against a strict pattern (letters, digits, '_', not starting with a digit)
// before they enter a statement; values are always bound.

#include "platform/sql/SqlStatement.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct SqlFieldDef
{
    QString name;
    QString typeName;     // upper case, without size: "VARCHAR", "DECIMAL", "INT"; empty: untyped
    int size = 0;         // characters (text types), digits (DECIMAL/NUMERIC), 0: none declared
    int scale = 0;        // digits after the point (DECIMAL/NUMERIC)
    bool required = false; // NOT NULL
    bool autoIncrement = false;
    QString defaultExpression; // as declared (SQL text), empty: none

    // A declaration as written in CREATE TABLE: "DECIMAL(18, 2)", "nvarchar(40)", "INT".
    static SqlFieldDef fromDeclaration(const QString &name, const QString &declaredType);
    // "VARCHAR(20)", "DECIMAL(18,2)", "INT": the type as declared again.
    QString declaration() const;
    bool isText() const; // CHAR, VARCHAR, NCHAR, NVARCHAR, TEXT, NTEXT

    bool operator==(const SqlFieldDef &) const = default;
};

struct SqlIndexDef
{
    QString name;           // empty for an SQLite INTEGER PRIMARY KEY (no index object)
    QStringList fields;     // in key order
    QList<bool> descending; // per field
    bool primary = false;
    bool unique = false;    // true for the primary key too

    bool operator==(const SqlIndexDef &) const = default;
};

struct TableDefs
{
    QList<SqlFieldDef> fields;
    QList<SqlIndexDef> indexes; // the primary key first when there is one

    const SqlFieldDef *field(const QString &name) const; // case-insensitive, nullptr when missing
    const SqlIndexDef *primaryKey() const;
    bool operator==(const TableDefs &) const = default;
};

class SqlStructure
{
public:
    // True when the name is a plain identifier: [A-Za-z_][A-Za-z0-9_]* (at most 128 characters).
    static bool isValidIdentifier(const QString &name);

    static bool exists(const QSqlDatabase &db, const QString &table);
    // Field and index definitions of the table. Throws SqlError when the table
    // does not exist or the name is not an identifier.
    static TableDefs read(const QSqlDatabase &db, const QString &table);
    static QList<SqlFieldDef> readFields(const QSqlDatabase &db, const QString &table);
    static QList<SqlIndexDef> readIndexes(const QSqlDatabase &db, const QString &table);

    // Creates the table with its primary key and indexes (index names are made
    // unique for the new table: <table>_<index>). Throws SqlError with the cause.
    static void create(const QSqlDatabase &db, const QString &table, const TableDefs &defs);
    // Drops the table; a missing table is not an error.
    static void drop(const QSqlDatabase &db, const QString &table);

    // The statements, as they are sent (tests read them; values are bound: the table name).
    static QString createTableSql(SqlEngine engine, const QString &table, const TableDefs &defs);
    static QStringList createIndexSql(SqlEngine engine, const QString &table, const TableDefs &defs);
    static QString sqlServerFieldsSql();
    static QString sqlServerIndexesSql();
};
