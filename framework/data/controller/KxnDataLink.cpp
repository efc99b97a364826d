#include "framework/data/controller/KxnDataLink.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/query/KxAdoQuery.h"
#include "platform/vcl/DataSet.h"

KxnDataLink::KxnDataLink(QObject *owner) : m_owner(owner) {}

bool KxnDataLink::silenced() const
{
    // Asked on every data event: the framework's own queries answer from their member, any
    // other dataset through its published property.
    kx::DataSet *ds = dataSet();
    if (!ds)
        return false;
    if (const auto *q = qobject_cast<const KxnQuery *>(ds))
        return q->isFalseState;
    if (const auto *q = qobject_cast<const KxnAdoQry *>(ds))
        return q->isFalseState;
    return GetBoolPropDef(ds, QStringLiteral("isFalseState"), false);
}

void KxnDataLink::activeChanged()
{
    kx::DataLink::activeChanged();
    if (OnActiveChanged && !silenced())
        OnActiveChanged(m_owner, this);
}

void KxnDataLink::editingChanged()
{
    kx::DataLink::editingChanged();
    if (OnEditingChanged && !silenced())
        OnEditingChanged(m_owner, this);
}

void KxnDataLink::dataSetChanged()
{
    kx::DataLink::dataSetChanged();
    if (OnDataSetChanged && !silenced())
        OnDataSetChanged(m_owner, this);
}

void KxnDataLink::recordChanged(kx::Field *field)
{
    kx::DataLink::recordChanged(field);
    if (OnRecordChanged && !silenced())
        OnRecordChanged(m_owner, field);
}
