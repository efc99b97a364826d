#pragma once

// kx::FieldDataLink: the link of a control that shows and edits one field of the
// current record.
//
//   link.setDataSource(source);  link.setFieldName("CODE");
//   link.OnDataChange = [&] { edit->setText(link.field() ? link.field()->text() : QString()); };
//   link.OnUpdateData = [&] { link.field()->setText(edit->text()); };
//   // when the user types:  if (link.edit()) link.modified();
//
// OnDataChange runs whenever the shown value may differ: the field is found or lost,
// the record moves, a cancel, or another writer changes the field. OnUpdateData runs
// when the data set wants the control's pending value (posting, updateRecord()); it
// may throw to refuse the value, which leaves the control modified.

#include "platform/vcl/DataLink.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace kx {

class FieldDataLink : public DataLink
{
public:
    FieldDataLink() = default;

    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    // The field of that name in the linked data set; null while inactive or unknown.
    Field *field() const { return m_field; }

    // The control may change the value: the link is active and not read-only, the field
    // is a data field that is not read-only, and the data set can be modified.
    bool canModify() const;
    // Puts the data set into Edit (AutoEdit) when the value may change; true when the
    // link is editing afterwards.
    bool edit();
    // The control now holds a value that the field does not.
    void modified() { m_modified = true; }
    bool isModified() const { return m_modified; }
    // Shows the field's value again, dropping the control's pending value.
    void reset();
    // Writes the control's pending value into the field now (through the data set, so
    // every control of the record writes its own).
    void updateRecord();

    std::function<void()> OnDataChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnEditingChange;
    std::function<void()> OnActiveChange;

    bool showsData() const override { return true; }

protected:
    void activeChanged() override;
    void editingChanged() override;
    void layoutChanged() override;
    void recordChanged(Field *field) override;
    void updateData() override;

private:
    void updateField();
    void resolveField();

    QString m_fieldName;
    QPointer<Field> m_field;
    bool m_modified = false;
};

} // namespace kx
