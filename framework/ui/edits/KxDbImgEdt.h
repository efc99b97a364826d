#pragma once

#include "framework/ui/edits/KxCustomImgEdit.h"
#include "framework/ui/edits/KxDbEditProperties.h"

// The framework's data-aware image edit: the item whose value the field holds. Its list
// drops down (mouse, or the blank key) only while the record is being edited or
// inserted; a chosen item goes into the field at once. Writing _ClickToSetSelectValues
// fills the items from the select values of the field's domain (a framework query's
// Domains, the repository's P_DMN). The field rights apply as to every data-aware edit
// (without the cost check).
class KxnDBImgEdit : public KxnCustomImgEdit, public KxnDbEditProperties
{
    Q_OBJECT
    Q_PROPERTY(QObject *DataSource READ dataSource WRITE setDataSource)
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    Q_PROPERTY(bool isAllowEdit READ isAllowEdit WRITE setAllowEdit)
    Q_PROPERTY(bool RTChkFdPerm READ rtChkFdPerm WRITE setRTChkFdPerm)
    Q_PROPERTY(bool LockEditByPerm READ lockEditByPerm)
    Q_PROPERTY(QString GroupControlKey READ groupControlKey WRITE setGroupControlKey)
    Q_PROPERTY(bool GroupControlValue READ groupControlValue WRITE setGroupControlValue)
    Q_PROPERTY(bool _ClickToSetSelectValues READ clickToSetSelectValues WRITE setClickToSetSelectValues)
public:
    explicit KxnDBImgEdit(QWidget *parent = nullptr);

    bool clickToSetSelectValues() const { return false; }
    // Fills the items from the domain of the bound field (see above).
    void setClickToSetSelectValues(bool);

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void loadFromField();
    void storeToField();
    void applyState();
    void userChose();
};
