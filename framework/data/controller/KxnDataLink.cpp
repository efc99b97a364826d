/*
 * Forwards the four data-link notifications to the event slots after the base handling, with the
 * owner as sender, unless the linked dataset is in its false state.
 */
#include "framework/data/controller/KxnDataLink.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/query/KxQueryFlags.h"
#include "platform/vcl/DataSet.h"

KxnDataLink::KxnDataLink(QObject *owner) : m_owner(owner) {}

bool KxnDataLink::silenced() const
{
    // Read anew at each notification, so events resume as soon as the query leaves that state.
    return KxIsQueryFalseState(dataSet());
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
