#pragma once

// Lookup items: one cached, parameterised query per lookup table instead of the
// platform's lookup fields.
//
// A definition has six parts separated by ":" (blanks removed, upper-cased):
//   keys of the dataset (";") : the dataset's lookup fields (",") : database :
//   lookup table : keys of the lookup table (";") : result fields (",")
// e.g. "PRODCODE:PRODNAME,PRODSPEC:TOVIN:PRODUCT:CODE:NAME,SPEC".
//
// Refresh fills the dataset's lookup fields of the current record from
//   SELECT NAME,SPEC FROM PRODUCT WHERE  (CODE=:Param0)
// with the key values bound, and serves an unchanged key set from its cache.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

class KxnLookupItemObj
{
public:
    // Parses the definition when both are given. Raises "Lookup: Key Field %s NOT
    // Found!" / "Lookup: Result Field %s NOT Found!" for a name the dataset lacks,
    // and refuses table and field names that are not plain identifiers.
    KxnLookupItemObj(kx::DataSet *dataSet, const QString &definition);

    kx::DataSet *DataSet() const { return m_dataSet; }
    QString DatabaseName() const { return m_databaseName; }
    QString LookupTable() const { return m_lookupTable; }
    QStringList KeyFieldNames() const { return m_keyFieldNames; }
    QStringList LookupKeys() const { return m_lookupKeys; }
    QString ResultFields() const { return m_resultFields; }
    // Fields that went away (a dataset's default fields after a close) read null.
    QList<kx::Field *> KeyFields() const { return plain(m_keyFields); }
    QList<kx::Field *> LookupFields() const { return plain(m_lookupFields); }

    // Every last key assigned and equal to its key field's current value.
    bool KeysUnchanged() const;
    // The current key values as one text (types included), for the value cache.
    QString KeyText() const;
    // Remembers the key values and binds them to Param0, Param1, ...
    void SetParams(kx::Params &params);
    QString BuildSQL() const;

    int LookupFieldCount() const { return int(m_lookupFields.size()); }
    QVariant CachedValue(int index) const { return m_cached.value(index); }
    void SetCachedValue(int index, const QVariant &value);
    QVariant LookupFieldValue(int index) const;
    void SetLookupFieldValue(int index, const QVariant &value);

private:
    void parse(const QString &definition);
    kx::Field *keyField(const QString &name) const;
    kx::Field *resultField(const QString &name) const;

    QPointer<kx::DataSet> m_dataSet;
    QString m_databaseName, m_lookupTable, m_resultFields;
    QStringList m_keyFieldNames, m_lookupKeys;
    static QList<kx::Field *> plain(const QList<QPointer<kx::Field>> &fields);

    QList<QPointer<kx::Field>> m_keyFields, m_lookupFields;
    std::vector<std::optional<QVariant>> m_lastKeys;
    QVariantList m_cached;
};

class KxnLookupItem
{
public:
    // lookupQuery is not owned; it gets the definition's database when it has none.
    KxnLookupItem(kx::DataSet *dataSet, const QString &definition, kx::Query *lookupQuery);

    KxnLookupItemObj &Obj() { return m_obj; }
    kx::Query *LookupQuery() const { return m_query; }
    // Fills the lookup fields of the dataset's current record (from the cache
    // when the keys did not change; cleared when the lookup finds no row).
    // Results of the last CacheSize key sets are kept, so a grid whose rows
    // repeat keys runs one query per distinct key set.
    void Refresh();
    static constexpr int CacheSize = 256;
    int QueriesRun() const { return m_queriesRun; }
    void ClearCache();

private:
    KxnLookupItemObj m_obj;
    QPointer<kx::Query> m_query;
    QHash<QString, QVariantList> m_cache;
    QStringList m_cacheOrder; // least recently used first
    int m_queriesRun = 0;
};

// Turns the dataset's platform lookup fields into calculated fields and appends one
// definition per group of fields sharing key fields, lookup table and lookup keys.
void BuildLookupItems(kx::DataSet *dataSet, QStringList &list);
