#include "framework/data/controller/KxnDataLink.h"

#include "framework/core/msg/KXMsgObj.h"
#include "platform/vcl/DataSet.h"

KxnDataLink::KxnDataLink(QObject *owner) : m_owner(owner) {}

bool KxnDataLink::silenced() const
{
    return GetBoolPropDef(dataSet(), QStringLiteral("isFalseState"), false);
}

void KxnDataLink::activeChanged()
{
    kx::DataLink::activeChanged();
    if (!silenced() && OnActiveChanged)
        OnActiveChanged(m_owner, this);
}

void KxnDataLink::editingChanged()
{
    kx::DataLink::editingChanged();
    if (!silenced() && OnEditingChanged)
        OnEditingChanged(m_owner, this);
}

void KxnDataLink::dataSetChanged()
{
    kx::DataLink::dataSetChanged();
    if (!silenced() && OnDataSetChanged)
        OnDataSetChanged(m_owner, this);
}

void KxnDataLink::recordChanged(kx::Field *field)
{
    kx::DataLink::recordChanged(field);
    if (!silenced() && OnRecordChanged)
        OnRecordChanged(m_owner, field);
}
