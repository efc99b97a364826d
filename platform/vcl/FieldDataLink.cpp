/*
 * Ties a control to one named field of the link's dataset. The field is looked up by name again
 * when the link turns active, the layout changes or the whole record changes; each such lookup
 * clears the pending change and fires OnDataChange. updateData passes a pending change to
 * OnUpdateData once.
 */
#include "platform/vcl/FieldDataLink.h"

#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

namespace kx {

void FieldDataLink::setFieldName(const QString &name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    updateField();
}

bool FieldDataLink::canModify() const
{
    const DataSet *ds = dataSet();
    // Only data fields can be edited: calculated and lookup fields, or a read-only link, field or
    // dataset, refuse.
    return active() && !readOnly() && m_field && m_field->fieldKind() == FieldKind::Data && !m_field->readOnly()
        && ds && ds->canModify();
}

bool FieldDataLink::edit()
{
    if (canModify())
        DataLink::edit();
    return editing();
}

void FieldDataLink::reset()
{
    m_modified = false;
    if (OnDataChange)
        OnDataChange();
}

void FieldDataLink::updateRecord()
{
    DataSet *ds = dataSet();
    // Writes the record only when this control changed it and the dataset is editing.
    if (!m_modified || !ds || !editing())
        return;
    ds->updateRecord();
}

void FieldDataLink::activeChanged()
{
    updateField();
    if (OnActiveChange)
        OnActiveChange();
}

void FieldDataLink::editingChanged()
{
    if (OnEditingChange)
        OnEditingChange();
}

void FieldDataLink::layoutChanged()
{
    updateField();
}

void FieldDataLink::recordChanged(Field *field)
{
    // A change of another field leaves this control alone; nullptr means the whole record.
    if (field && field != m_field)
        return;
    if (!field)
        resolveField();   // the whole record: the data set may be another one by now
    reset();
}

void FieldDataLink::updateData()
{
    if (!m_modified)
        return;
    if (OnUpdateData)
        OnUpdateData();
    m_modified = false;
}

void FieldDataLink::updateField()
{
    resolveField();
    reset();
}

void FieldDataLink::resolveField()
{
    DataSet *ds = active() ? dataSet() : nullptr;
    // An inactive link, an empty name or an unknown name leaves no field.
    m_field = ds && !m_fieldName.isEmpty() ? ds->findField(m_fieldName) : nullptr;
}

} // namespace kx
