#pragma once

#include "framework/ui/edits/KxDbEditBinding.h"

// The published properties every data-aware edit shares, answered by its binding. An
// edit inherits them beside its Qt editor, declares them as Q_PROPERTY (DataSource,
// DataField, isAllowEdit, RTChkFdPerm, LockEditByPerm, GroupControlKey,
// GroupControlValue) and creates its binding in its constructor.
class KxnDbEditProperties
{
public:
    KxnDbEditBinding *binding() const { return m_binding; }

    QObject *dataSource() const { return m_binding->dataSource(); }
    void setDataSource(QObject *source) { m_binding->setDataSource(source); }
    QString dataField() const { return m_binding->dataField(); }
    void setDataField(const QString &name) { m_binding->setDataField(name); }
    kx::Field *field() const { return m_binding->field(); }

    bool isAllowEdit() const { return m_binding->allowEdit(); }
    void setAllowEdit(bool on) { m_binding->setAllowEdit(on); }
    // Always reads False; writing it runs the field-rights check.
    bool rtChkFdPerm() const { return false; }
    void setRTChkFdPerm(bool) { m_binding->checkFieldRights(m_checksCostRight); }
    bool lockEditByPerm() const { return m_binding->lockEditByPerm(); }
    QString groupControlKey() const { return m_binding->groupControlKey(); }
    void setGroupControlKey(const QString &key) { m_binding->setGroupControlKey(key); }
    bool groupControlValue() const { return m_binding->groupControlValue(); }
    void setGroupControlValue(bool on) { m_binding->setGroupControlValue(on); }

protected:
    KxnDbEditProperties() = default;
    // The edit is going: its binding stops calling it before the editor part goes.
    ~KxnDbEditProperties()
    {
        if (m_binding)
            m_binding->detach();
    }
    KxnDbEditBinding *m_binding = nullptr;
    bool m_checksCostRight = false;   // the rights check also hides a cost field
};
