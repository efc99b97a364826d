/*
 * Runs a query over a temporary table, rebuilding SQL from select, from, where and order-by parts
 * whenever one is set. The table supplies the connection, the domains that format fields, and the
 * answer to the one message handled. Loading builds the SQL, applies domains and rebuilds lookup
 * items. Opening hooks OnValidate on data fields so that OnFldValidate fires unless the table is
 * initialing. Calculated fields refresh lookup items while the table's lookup query is active.
 */
#include "framework/data/query/KxISTmpQuery.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KXLookupItem.h"
#include "platform/sql/SqlDialect.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QScopeGuard>

using kx::Field;

KxnISTmpQuery::KxnISTmpQuery(QObject *owner)
    : ExtQuery(owner)
{
    close();
    m_table = new KxnISTmpTable(this);
    m_table->setObjectName(QStringLiteral("TempTable"));
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &arg, int &result) {
        HandleMsg(msg, arg, result);
    });
}

KxnISTmpQuery::~KxnISTmpQuery()
{
    // Only fields still alive lose their handler, because each QPointer goes null once its field
    // is deleted.
    for (const auto &f : std::as_const(m_hookedFields))
        if (f)
            f->OnValidate = nullptr;
    m_lookupItems.clear();
    // The query's rows go before the table they were read from.
    kx::RunCleanupQuietly("temporary query closed while leaving", [this] { close(); });
}

void KxnISTmpQuery::SetCreateTempTable(bool on)
{
    m_table->SetCreateTempTable(on);
    // The connection and From switch to the table only once the table reports that it is created;
    // turning the option off changes neither.
    if (on && m_table->isCreated()) {
        setDatabaseName(m_table->databaseName());
        SetSQLFrom(m_table->tableName());
    }
}

void KxnISTmpQuery::SetReGenSQLLookups(bool)
{
    QStringList defs;
    BuildLookupItems(this, defs);
    m_lookupDefs = defs;
}

QList<KxnLookupItem *> KxnISTmpQuery::LookupItems() const
{
    QList<KxnLookupItem *> out;
    for (const auto &i : m_lookupItems)
        out << i.get();
    return out;
}

// --- SQL parts ----------------------------------------------------------------------------

void KxnISTmpQuery::setPart(QString &store, const QString &value, bool upper, const char *partName)
{
    // toUpper also changes non-ASCII letters; the event gets the value as given.
    store = upper ? value.toUpper() : value;
    BuildSQL();
    if (OnSQLPartChanged)
        OnSQLPartChanged(this, QString::fromLatin1(partName), value);
}

void KxnISTmpQuery::setWherePart(QString &store, const QString &value, const char *partName)
{
    KxCheckWherePart(QString::fromLatin1(partName), value);
    setPart(store, value, false, partName);
}

QString KxnISTmpQuery::MergeOrderBy(const QString &orderBy0, const QString &orderBy)
{
    QStringList items;
    // Split at the commas between items only (not inside parentheses, literals or names).
    for (const QString &raw : SqlDialect::splitList(orderBy0 + u',' + orderBy)) {
        const QString item = raw.trimmed();
        if (!item.isEmpty() && !items.contains(item))
            items << item;
    }
    return items.join(u',');
}

QString KxnISTmpQuery::BuildSQL()
{
    // During loading, only the call from loaded, flagged by m_inLoaded, builds; this query has no
    // C or Perm parts and expands no macros.
    if (m_select.isEmpty() || m_from.isEmpty() || (isLoading() && !m_inLoaded))
        return {};
    QString text = QStringLiteral("SELECT ") + m_select + QStringLiteral(" FROM ") + m_from;
    const QString where = KxJoinWhereParts({m_where0, m_where, m_where1, m_where2, m_where3, m_whereP});
    if (!where.isEmpty())
        text += QStringLiteral(" WHERE ") + where;
    const QString order = MergeOrderBy(m_orderBy0, m_orderBy);
    if (!order.isEmpty())
        text += QStringLiteral(" ORDER BY ") + order;
    setSql({text});
    return text;
}

// --- set-up ---------------------------------------------------------------------------------

void KxnISTmpQuery::loaded()
{
    m_inLoaded = true;
    {
        auto guard = qScopeGuard([this] { m_inLoaded = false; });
        BuildSQL();
    }
    setSessionName(GetDefaultSessionName());
    applyDomains();
    rebuildLookups();
    ExtQuery::loaded();
}

void KxnISTmpQuery::applyDomains()
{
    KxApplyFieldDomains(fields(), m_table->Domains(), [this](Field *f) { hookFieldValidation(f); }, true);
}

void KxnISTmpQuery::hookFieldValidation(Field *f)
{
    // Only data fields without a handler are hooked, so an existing OnValidate is kept and
    // repeated opens do not re-hook.
    if (!f || f->fieldKind() != kx::FieldKind::Data || f->OnValidate)
        return;
    // Dead entries are pruned before each addition so the list does not keep growing.
    m_hookedFields.removeIf([](const QPointer<Field> &p) { return p.isNull(); });
    m_hookedFields << QPointer<Field>(f);
    f->OnValidate = [this](Field &field) {
        if (!m_table->isInitialing() && OnFldValidate)
            OnFldValidate(*this, field, field.fieldName());
    };
}

void KxnISTmpQuery::rebuildLookups()
{
    KxRebuildLookupItems(this, m_lookupDefs, m_lookupQuery, m_lookupItems);
}

// --- messages -------------------------------------------------------------------------------

void KxnISTmpQuery::HandleMsg(const QString &msg, const QVariant &arg, int &result)
{
    result = 0;
    // Only CHKRQRFLD, matched case-insensitively, is answered, by forwarding it upper-cased to the
    // table's message object; all other messages answer 0.
    if (msg.compare(QLatin1String(KxMsg::CHKRQRFLD), Qt::CaseInsensitive) == 0)
        result = m_table->KxMsgObj()->DoMsg(this, QString::fromLatin1(KxMsg::CHKRQRFLD).toUpper(), arg);
}

// --- dataset hooks --------------------------------------------------------------------------

void KxnISTmpQuery::doAfterOpen()
{
    for (Field *f : fields())
        hookFieldValidation(f);
    applyDomains(); // fields made at open get their formats too
    ExtQuery::doAfterOpen();
}

void KxnISTmpQuery::doOnCalcFields()
{
    if (m_table->isActiveLookupQuery())
        for (const auto &item : m_lookupItems)
            item->Refresh();
    ExtQuery::doOnCalcFields();
}
