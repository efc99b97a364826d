#pragma once

// kx::UpdateResolver: writes one record of a dataset to its table at once
// (write-through), the one place where INSERT, UPDATE and DELETE by key are
// built from a dataset's fields.
//
//   UpdateResolver r;
//   r.setTarget(db, "ITEMS", {"ID"});
//   r.apply(dataSet, UpdateKind::Modify); // fields: new values, oldValue(): the key
//
// Table and key names are checked against a strict identifier pattern before
// they enter the text; values are always bound. UPDATE and DELETE find the row
// by the old values of the key fields (a null key value matches IS NULL) and
// throw EDatabaseError when no row was written, so a row changed or removed by
// someone else is never silently missed. Statements are prepared once per
// text and kept while the target stays the same.

#include "platform/vcl/DataSetTypes.h"

#include <QSqlDatabase>
#include <QStringList>

#include <map>
#include <memory>

class QSqlQuery;

namespace kx {

class DataSet;
class Field;

class UpdateResolver
{
public:
    UpdateResolver();
    ~UpdateResolver();
    UpdateResolver(const UpdateResolver &) = delete;
    UpdateResolver &operator=(const UpdateResolver &) = delete;

    // keyFields empty: the table's primary key, else every data field.
    void setTarget(const QSqlDatabase &db, const QString &tableName, const QStringList &keyFields = {});
    void reset(); // forgets the target and the prepared statements
    bool hasTarget() const { return !m_table.isEmpty(); }
    QString tableName() const { return m_table; }
    QStringList keyFields() const { return m_keys; }

    // Writes the dataset's current record; returns the rows written (1).
    int apply(DataSet &dataSet, UpdateKind kind);

    // Letters, digits and "_", not starting with a digit; optionally one "owner." prefix.
    static bool isValidIdentifier(const QString &name);
    // The primary key columns of a table, in key order (empty when it has none).
    static QStringList primaryKey(const QSqlDatabase &db, const QString &tableName);

private:
    QSqlQuery &prepared(const QString &sql);
    // The dataset's data fields, checked; the answer of the last call is kept while the
    // same fields under the same names come again (rows are written one after another).
    const QList<Field *> &dataFields(DataSet &dataSet);

    QSqlDatabase m_db;
    bool m_sqlite = true;   // the target's engine is not SQL Server
    QVariantList m_values;  // the values bound for the record being written
    QString m_table;
    QStringList m_keys;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_statements;
    QList<Field *> m_shapeFields;
    QStringList m_shapeNames;
    QString m_insertSql;                 // for m_shapeFields
    QSqlQuery *m_insertQuery = nullptr;  // prepared m_insertSql, owned by m_statements
};

} // namespace kx
