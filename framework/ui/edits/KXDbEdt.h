#pragma once

#include "framework/ui/edits/KxDbEditProperties.h"

#include <QLineEdit>

class KxnEditPopupMenu;

// The framework's data-aware text edit: shows and edits one field of its data source,
// obeys the field rights (hidden behind "-" without the see right or as a cost field of
// a process without the cost right; locked without the edit right), refuses a text its
// mask does not accept with "输入值不合法，请按 Esc 键重新输入!" (Esc brings the field's value
// back; a masked text is typed over from its first place after every load), and offers the
// clipboard and "开启资料" for the record its value points to.
class KxnDbEdit : public QLineEdit, public KxnDbEditProperties
{
    Q_OBJECT
    Q_PROPERTY(QObject *DataSource READ dataSource WRITE setDataSource)
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(bool isAllowEdit READ isAllowEdit WRITE setAllowEdit)
    Q_PROPERTY(bool RTChkFdPerm READ rtChkFdPerm WRITE setRTChkFdPerm)
    Q_PROPERTY(bool LockEditByPerm READ lockEditByPerm)
    Q_PROPERTY(bool CostEffect READ costEffect WRITE setCostEffect)
    Q_PROPERTY(QString GroupControlKey READ groupControlKey WRITE setGroupControlKey)
    Q_PROPERTY(bool GroupControlValue READ groupControlValue WRITE setGroupControlValue)
    Q_PROPERTY(bool isForeignerOpenable MEMBER m_foreignerOpenable)
    Q_PROPERTY(bool isForeignerFixed MEMBER m_foreignerFixed)
    Q_PROPERTY(QString EditForTable MEMBER m_editForTable)
    Q_PROPERTY(QString EditForField MEMBER m_editForField)
    Q_PROPERTY(QString EditForTableCnd MEMBER m_editForTableCnd)
public:
    explicit KxnDbEdit(QWidget *parent = nullptr);

    bool costEffect() const { return m_binding->costEffect(); }
    void setCostEffect(bool on) { m_binding->setCostEffect(on); }

    KxnEditPopupMenu *popupMenu() const { return m_menu; }

    // The validation step before the text goes into the field: raises "输入值不合法，请按
    // Esc 键重新输入!" when the edit mask is not filled as it requires; then drops trailing
    // blanks.
    void ValidateEdit();
    // Whether "开启资料" is offered now (derives the referenced table and field from the data
    // dictionary unless they are fixed), and opening that record through the launcher.
    bool canOpenRecord();
    void openRecord();

private:
    void loadFromField();
    void storeToField();
    void applyState();

    KxnEditPopupMenu *m_menu;
    bool m_foreignerOpenable = true;
    bool m_foreignerFixed = true;
    QString m_editForTable, m_editForField, m_editForTableCnd;
};
