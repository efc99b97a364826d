#pragma once

#include "framework/ui/edits/KxDbEditProperties.h"

#include <QLineEdit>

#include <functional>

class KxEditTypeAhead;
class KxnEditPopupMenu;
class KxnMsgObj;

// The framework's data-aware edit with a lookup button. It shows and edits one field of
// its data source and obeys the field rights as every data-aware edit does (hidden
// behind "-" without the see right, locked without the edit right, whatever the group
// control says later).
//
// Its button, and Shift+F4, open the lookup window for the field (the table and field
// the data dictionary says the field refers to; LookupSQLWhere, LookupSQLOrderBy and
// LookupGridGroupFields go along) while isAutoLookup, isAllowEdit and the record is being
// edited or inserted; BeforeSelect fires first, and the lookup's "AFTERSELECTED" fires
// AfterSelected.
//
// Typing into it looks the code up as the grid does (KxEditTypeAhead) when the field's
// domain is a code domain. Leaving it checks the text: an unfinished mask gives
// "输入的值不合法，请用 Escape 键放弃后重新输入!", a warehouse code ("GWNCODE") must be one
// the user may use, trailing blanks go, and a looked-up code replaces the typed text.
// Its popup menu offers the clipboard and "开启资料" for the record the value names.
class KxnDbBtnEdit : public QLineEdit, public KxnDbEditProperties
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(QObject *DataSource READ dataSource WRITE setDataSource)
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(bool isAllowEdit READ isAllowEdit WRITE setAllowEdit)
    Q_PROPERTY(bool isAutoLookup MEMBER m_autoLookup)
    Q_PROPERTY(QString LookupSQLWhere MEMBER m_lookupWhere)
    Q_PROPERTY(QString LookupSQLOrderBy MEMBER m_lookupOrderBy)
    Q_PROPERTY(QString LookupGridGroupFields MEMBER m_lookupGroupFields)
    Q_PROPERTY(bool isForeignerOpenable MEMBER m_foreignerOpenable)
    Q_PROPERTY(bool isForeignerFixed MEMBER m_foreignerFixed)
    Q_PROPERTY(QString EditForTable MEMBER m_editForTable)
    Q_PROPERTY(QString EditForTableCnd MEMBER m_editForTableCnd)
    Q_PROPERTY(QString EditForField MEMBER m_editForField)
    Q_PROPERTY(bool RTChkFdPerm READ rtChkFdPerm WRITE setRTChkFdPerm)
    Q_PROPERTY(bool LockEditByPerm READ lockEditByPerm)
    Q_PROPERTY(QString GroupControlKey READ groupControlKey WRITE setGroupControlKey)
    Q_PROPERTY(bool GroupControlValue READ groupControlValue WRITE setGroupControlValue)
public:
    explicit KxnDbBtnEdit(QWidget *parent = nullptr);
    ~KxnDbBtnEdit() override;

    QObject *KxMsgObj() const;
    KxnEditPopupMenu *popupMenu() const { return m_menu; }
    KxEditTypeAhead *typeAhead() const { return m_typeAhead; }
    // The field's domain (the data set's Domains); empty when none.
    QString domain() const;

    // The button (and Shift+F4): opens the lookup window as described above.
    void DoLookup();
    // The checks before the text goes into the field (see above); throws with the text
    // to show.
    void ValidateEdit();
    bool canOpenRecord();
    void openRecord();

    std::function<void(KxnDbBtnEdit *sender)> BeforeSelect;
    std::function<void(KxnDbBtnEdit *sender)> AfterSelected;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadFromField();
    void storeToField();
    void applyState();
    void takePickedCode(const QString &code);

    KxnMsgObj *m_msgObj;
    KxnEditPopupMenu *m_menu;
    KxEditTypeAhead *m_typeAhead;
    QAction *m_button;
    bool m_autoLookup = true;
    QString m_lookupWhere, m_lookupOrderBy, m_lookupGroupFields;
    bool m_foreignerOpenable = true;
    bool m_foreignerFixed = false;
    QString m_editForTable, m_editForTableCnd, m_editForField;
};
