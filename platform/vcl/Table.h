#pragma once

// kx::Table: every row and column of one table, opened by its name.
//
//   kx::Table t;  t.setDatabaseName("TOVIN");  t.setTableName("ITEMS");
//   t.open();  t.edit();  t.fieldByName("QTY")->setValue(2);  t.post(); // written at once
//
// A table is live: without cached updates post and delete write through at
// once (UpdateResolver, by the table's primary key unless UpdateKeyFields
// says otherwise); ReadOnly refuses changes.
//
// Structure: tableDefs() holds field and index definitions; updateTableDefs()
// reads them from the database, createTable() makes the table from them,
// deleteTable() drops it, exists() asks whether it is there:
//
//   kx::Table ref;  ref.setDatabaseName("TOVIN");  ref.setTableName("ITEMS");  ref.updateTableDefs();
//   kx::Table tmp;  tmp.setDatabaseName("Memory"); tmp.setTableName("ITEMS_TMP");
//   tmp.setTableDefs(ref.tableDefs());  tmp.createTable();  tmp.open();

#include "platform/sql/SqlStructure.h"
#include "platform/vcl/Query.h"

namespace kx {

class Table : public Query
{
    Q_OBJECT
    Q_PROPERTY(QString TableName READ tableName WRITE setTableName)

public:
    explicit Table(QObject *owner = nullptr);

    QString tableName() const { return m_tableName; }
    // Closes the table; the name is checked (letters, digits, "_", one "owner." prefix).
    virtual void setTableName(const QString &name);

    QString updateTableName() const override { return m_tableName; }

    const TableDefs &tableDefs() const { return m_defs; }
    void setTableDefs(const TableDefs &defs) { m_defs = defs; }
    // Reads the definitions of the table from the database (throws when it is missing).
    void updateTableDefs();
    // Creates the table from tableDefs() (closed table; throws with the cause).
    void createTable();
    // Closes and drops the table; a missing table is not an error.
    void deleteTable();
    bool exists() const;

private:
    QSqlDatabase structureConnection() const;

    QString m_tableName;
    TableDefs m_defs;
};

} // namespace kx
