/*
 * Replaces a dataset's platform lookup fields with one parameterised query per lookup table, and
 * caches the results. KxnLookupItemObj parses a definition into key fields, lookup fields and SQL
 * parts. It also remembers the key values last bound and the values last written.
 * KxnLookupItem::Refresh uses that object to serve the current record from the last values, from a
 * recently-used cache of key texts, or from the query. BuildLookupItems produces the definitions
 * by grouping existing lookup fields and turning them into calculated fields.
 */
#include "framework/data/util/KXLookupItem.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DelphiFormat.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <QRegularExpression>

namespace {

// Two missing values (invalid or null) count as equal, a missing value never equals a present one,
// and other values compare with QVariant's own equality.
bool sameKey(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    return a == b;
}

QStringList splitNames(const QString &text, QChar separator)
{
    QStringList out;
    for (const QString &s : text.split(separator))
        if (!s.isEmpty())
            out << s;
    return out;
}

} // namespace

// A null dataset or empty definition leaves every list empty, so KeysUnchanged is false and
// BuildSQL returns empty text, and Refresh then does nothing.
KxnLookupItemObj::KxnLookupItemObj(kx::DataSet *dataSet, const QString &definition) : m_dataSet(dataSet)
{
    if (dataSet && !definition.isEmpty())
        parse(definition);
}

kx::Field *KxnLookupItemObj::keyField(const QString &name) const
{
    kx::Field *f = m_dataSet->findField(name);
    if (!f)
        throw kx::EDatabaseError(Format(QStringLiteral("Lookup: Key Field %s NOT Found!"), {name}));
    return f;
}

kx::Field *KxnLookupItemObj::resultField(const QString &name) const
{
    kx::Field *f = m_dataSet->findField(name);
    if (!f)
        throw kx::EDatabaseError(Format(QStringLiteral("Lookup: Result Field %s NOT Found!"), {name}));
    return f;
}

// Traced with "CUST;SHOP:CNAME:DB:CUSTOMER:ID;SHOPID:NAME": key fields CUST and SHOP, database DB,
// table CUSTOMER, lookup keys ID and SHOPID, result NAME, lookup field CNAME. Fewer than six parts
// leaves the object unparsed.
void KxnLookupItemObj::parse(const QString &definition)
{
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    QString def = definition;
    def.remove(blanks);
    const QStringList parts = def.toUpper().split(u':');
    if (parts.size() < 6)
        return;
    m_keyFieldNames = splitNames(parts.at(0), u';');
    m_databaseName = parts.at(2);
    m_lookupTable = parts.at(3);
    m_resultFields = parts.at(5);
    // With a single key field the fourth part is kept whole rather than split.
    m_lookupKeys = m_keyFieldNames.size() <= 1 ? QStringList{parts.at(4)} : splitNames(parts.at(4), u';');
    // Every last key starts unset, so the first KeysUnchanged is false and the first Refresh
    // always looks the values up.
    m_lastKeys.assign(size_t(m_keyFieldNames.size()), std::nullopt);

    CheckSqlIdentifier(m_lookupTable);
    for (const QString &k : std::as_const(m_lookupKeys))
        CheckSqlIdentifier(k);
    for (const QString &r : splitNames(m_resultFields, u','))
        CheckSqlIdentifier(r);

    // keyField and resultField throw for a name the dataset lacks, so a bad definition makes the
    // constructor throw.
    for (const QString &k : std::as_const(m_keyFieldNames))
        m_keyFields << keyField(k);
    for (const QString &name : splitNames(parts.at(1), u',')) {
        kx::Field *f = resultField(name);
        // A lookup field named twice is kept once, so lookup field k lines up with result column
        // k.
        if (!m_lookupFields.contains(QPointer<kx::Field>(f)))
            m_lookupFields << f;
    }
    // One null slot per lookup field, filled by SetCachedValue.
    m_cached = QVariantList(m_lookupFields.size());
}

QList<kx::Field *> KxnLookupItemObj::plain(const QList<QPointer<kx::Field>> &fields)
{
    QList<kx::Field *> out;
    for (const QPointer<kx::Field> &f : fields)
        out << f.data();
    return out;
}

// Also false when there are no key fields or a key field has gone away.
bool KxnLookupItemObj::KeysUnchanged() const
{
    if (m_keyFields.isEmpty())
        return false;
    for (int k = 0; k < m_keyFields.size(); ++k) {
        const auto &last = m_lastKeys[size_t(k)];
        kx::Field *f = m_keyFields.at(k);
        if (!f || !last || !sameKey(*last, f->value()))
            return false;
    }
    return true;
}

QString KxnLookupItemObj::KeyText() const
{
    QString text;
    for (const auto &p : m_keyFields) {
        const QVariant v = p ? p->value() : QVariant();
        // Each key becomes its type id (-1 for a null), a colon, its text and a control separator,
        // so the same text under different types gives different cache keys.
        text += QString::number(v.isNull() ? -1 : v.typeId()) + u':' + v.toString() + QChar(0x1F);
    }
    return text;
}

void KxnLookupItemObj::SetParams(kx::Params &params)
{
    for (int k = 0; k < m_keyFields.size(); ++k) {
        kx::Field *f = m_keyFields.at(k);
        const QVariant value = f ? f->value() : QVariant();
        // The key is remembered even when params has no matching entry; Refresh relies on this
        // when it passes an empty list on a cache hit.
        m_lastKeys[size_t(k)] = value;
        if (kx::Param *p = params.findParam(QStringLiteral("Param%1").arg(k))) {
            if (f)
                p->dataType = f->dataType();
            p->setValue(value);
        }
    }
}

QString KxnLookupItemObj::BuildSQL() const
{
    // Refuses a definition that could not bind a lookup key to every key field.
    if (m_keyFields.isEmpty() || m_lookupFields.isEmpty() || m_lookupKeys.isEmpty()
        || m_lookupKeys.size() < m_keyFields.size() || m_resultFields.isEmpty())
        return {};
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(m_resultFields, m_lookupTable);
    for (int k = 0; k < m_keyFields.size(); ++k) {
        if (k > 0)
            sql += QStringLiteral(" AND ");
        // For two keys the traced definition gives "SELECT NAME FROM CUSTOMER WHERE  (ID=:Param0)
        // AND  (SHOPID=:Param1) ".
        sql += QStringLiteral(" (%1=:Param%2) ").arg(m_lookupKeys.at(k)).arg(k);
    }
    return sql;
}

void KxnLookupItemObj::SetCachedValue(int index, const QVariant &value)
{
    if (index >= 0 && index < m_cached.size())
        m_cached[index] = value;
}

QVariant KxnLookupItemObj::LookupFieldValue(int index) const
{
    kx::Field *f = m_lookupFields.value(index);
    return f ? f->value() : QVariant();
}

void KxnLookupItemObj::SetLookupFieldValue(int index, const QVariant &value)
{
    if (kx::Field *f = m_lookupFields.value(index))
        f->setCalculatedValue(value);
}

// m_obj is declared before m_query, so the definition is parsed before its database name is read
// here.
KxnLookupItem::KxnLookupItem(kx::DataSet *dataSet, const QString &definition, kx::Query *lookupQuery)
    : m_obj(dataSet, definition), m_query(lookupQuery)
{
    if (m_query && m_query->databaseName().isEmpty())
        m_query->setDatabaseName(m_obj.DatabaseName().isEmpty() ? GetDefaultAliasName() : m_obj.DatabaseName());
}

void KxnLookupItem::Refresh()
{
    if (!m_query)
        return;
    // The previous lookup's result is left open until the next Refresh closes it here.
    if (m_query->active())
        m_query->close();
    // Same keys as last time: writes back this item's last values without touching the shared
    // cache.
    if (m_obj.KeysUnchanged()) {
        for (int i = 0; i < m_obj.LookupFieldCount(); ++i)
            m_obj.SetLookupFieldValue(i, m_obj.CachedValue(i));
        return;
    }
    const QString sql = m_obj.BuildSQL();
    if (sql.isEmpty())
        return;
    const int n = m_obj.LookupFieldCount();
    const QString key = m_obj.KeyText();
    const auto hit = m_cache.constFind(key);
    // On a cache hit, records the keys and writes the stored values. It then moves the key to the
    // end of the order list as the most recently used.
    if (hit != m_cache.constEnd()) {
        kx::Params none;
        m_obj.SetParams(none); // remembers the keys
        const QVariantList values = hit.value();
        for (int k = 0; k < n; ++k) {
            m_obj.SetCachedValue(k, values.value(k));
            m_obj.SetLookupFieldValue(k, values.value(k));
        }
        m_cacheOrder.removeOne(key);
        m_cacheOrder << key;
        return;
    }
    // Clears the parameters first, so Param names from an earlier statement are not bound again.
    m_query->params().clear();
    m_query->setSqlText(sql);
    m_obj.SetParams(m_query->params());
    m_query->open();
    ++m_queriesRun;
    const bool found = !m_query->isEmpty();
    QVariantList values;
    for (int k = 0; k < n; ++k) {
        // No row, or fewer result columns than lookup fields, gives null for the fields left over.
        const QVariant v = found && k < m_query->fieldCount() ? m_query->field(k)->value() : QVariant();
        values << v;
        m_obj.SetCachedValue(k, v);
        m_obj.SetLookupFieldValue(k, v);
    }
    m_cache.insert(key, values);
    m_cacheOrder << key;
    // After the 257th distinct key text, the oldest one is dropped from both the hash and the
    // order list.
    while (m_cacheOrder.size() > CacheSize)
        m_cache.remove(m_cacheOrder.takeFirst());
}

void KxnLookupItem::ClearCache()
{
    m_cache.clear();
    m_cacheOrder.clear();
}

// Appends to the list without clearing it, one entry per group in the order each group first
// appears.
void BuildLookupItems(kx::DataSet *dataSet, QStringList &list)
{
    if (!dataSet)
        return;
    struct Group
    {
        QString keys, database, table, lookupKeys;
        QStringList names, results;
    };
    QList<QString> order;
    QHash<QString, Group> groups;
    QList<kx::Field *> converted;
    for (kx::Field *f : dataSet->fields()) {
        // Only fields that are lookups and have a lookup dataset, key fields, lookup keys and a
        // result field are converted.
        if (f->fieldKind() != kx::FieldKind::Lookup || !f->lookupDataSet() || f->keyFields().isEmpty()
            || f->lookupKeyFields().isEmpty() || f->lookupResultField().isEmpty())
            continue;
        kx::DataSet *lookup = f->lookupDataSet();
        // Only the first word of the table name is kept, so "CUSTOMER C" groups as CUSTOMER.
        const QString table = GetDataSetTableName(lookup).section(u' ', 0, 0);
        // Example: fields CNAME and CCITY, both keyed by CUSTID on CUSTOMER.ID, share one group.
        // They give "CUSTID:CNAME,CCITY:DB:CUSTOMER:ID:NAME,CITY".
        const QString key = f->keyFields() + u':' + table + u':' + f->lookupKeyFields();
        if (!groups.contains(key)) {
            order << key;
            QString db = GetStrPropDef(lookup, QStringLiteral("DatabaseName"), {});
            groups.insert(key, Group{f->keyFields(), db.isEmpty() ? GetDefaultAliasName() : db, table,
                                     f->lookupKeyFields(), {}, {}});
        }
        Group &g = groups[key];
        g.names << f->fieldName();
        g.results << f->lookupResultField();
        converted << f;
    }
    if (!converted.isEmpty()) {
        // The field kinds are changed while the dataset is closed, and it is reopened only if it
        // was open before.
        const bool wasActive = dataSet->active();
        dataSet->close();
        for (kx::Field *f : std::as_const(converted))
            f->setFieldKind(kx::FieldKind::Calculated);
        if (wasActive)
            dataSet->open();
    }
    for (const QString &key : std::as_const(order)) {
        const Group &g = groups[key];
        list << QStringList{g.keys, g.names.join(u','), g.database, g.table, g.lookupKeys, g.results.join(u',')}
                    .join(u':')
                    .toUpper();
    }
}
