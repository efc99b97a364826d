#pragma once

#include "framework/ui/edits/KxCustomDateEdit.h"
#include "framework/ui/edits/KxDbEditProperties.h"

class KxnEditPopupMenu;

// The framework's data-aware date edit. A text that is no date is refused when the
// value goes into the field: the edit keeps the text typed, selected, to be corrected,
// raises "无效的日期!" and sets the environment's IsDateRefused, so that the base form's
// next Enter stays in the edit (and a save stays refused while the text is no date); a
// date typed or picked afresh, or leaving the edit with an accepted date, clears the flag
// (whichever way of leaving found the refusal). A stored value that is no date shows
// empty, marked by a grey note naming it. The field rights apply as to every data-aware
// edit (without the cost check).
class KxnDbDateEdit : public KxnCustomDateEdit, public KxnDbEditProperties
{
    Q_OBJECT
    Q_PROPERTY(QObject *DataSource READ dataSource WRITE setDataSource)
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    Q_PROPERTY(bool isAllowEdit READ isAllowEdit WRITE setAllowEdit)
    Q_PROPERTY(bool RTChkFdPerm READ rtChkFdPerm WRITE setRTChkFdPerm)
    Q_PROPERTY(bool LockEditByPerm READ lockEditByPerm)
    Q_PROPERTY(QString GroupControlKey READ groupControlKey WRITE setGroupControlKey)
    Q_PROPERTY(bool GroupControlValue READ groupControlValue WRITE setGroupControlValue)
public:
    explicit KxnDbDateEdit(QWidget *parent = nullptr);

    KxnEditPopupMenu *popupMenu() const { return m_menu; }

    // The date check before the text goes into the field (see above).
    void ValidateEdit();

protected:
    bool canDropDown() const override;
    void datePicked(const QDate &value) override;

private:
    void loadFromField();
    void storeToField();
    void applyState();
    QString fieldDateText() const;

    KxnEditPopupMenu *m_menu;
};
