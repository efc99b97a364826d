#pragma once

// kx::Table: every row and column of one table, opened by its name.
//
//   kx::Table t;  t.setDatabaseName("TOVIN");  t.setTableName("ITEMS");
//   t.open();  t.edit();  t.fieldByName("QTY")->setValue(2);  t.post(); // written at once
//
// A table is live: without cached updates post and delete write through at
// once (UpdateResolver, by the table's primary key unless UpdateKeyFields
// says otherwise); ReadOnly refuses changes.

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

private:
    QString m_tableName;
};

} // namespace kx
