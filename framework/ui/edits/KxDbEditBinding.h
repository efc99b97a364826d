#pragma once

// KxnDbEditBinding: what the framework's data-aware edits share. It binds the edit to
// one field of a data source (the edit's published DataSource and DataField), keeps the
// edit's rights state (isAllowEdit, LockEditByPerm, CostEffect, the group-control pair)
// and runs the field-rights check:
//
//   - a field the user may not see ("S"), and with the cost check a cost field of a
//     process without the cost right "C", hides the edit behind a framework panel
//     captioned "-";
//   - a field the user may not edit ("E") locks the edit: isAllowEdit stays False from
//     then on, whatever the group control says.
//
// The edit supplies how its value moves between the control and the field; the binding
// calls it as the data set moves, edits, posts and cancels. For a text edit it also
// watches the keyboard and the focus: a key that would change the text first puts the
// record into edit (and is swallowed when that is refused), Esc drops a pending text,
// entering shows the field's edit text, and leaving writes the text into the field
// (a refused text is reported and the edit keeps the focus).

#include "framework/ui/controls/KXPanel.h"
#include "platform/vcl/FieldDataLink.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace kx {
class DataSet;
class DataSource;
class Field;
} // namespace kx

class KxnDbEditBinding : public QObject
{
    Q_OBJECT
public:
    struct Host
    {
        std::function<void()> load;       // shows the field's value (no field: an empty value)
        std::function<void()> store;      // writes the control's value into the field; may throw
        std::function<void()> stateChanged;   // editable() or the colours may have changed
    };

    KxnDbEditBinding(QWidget *edit, Host host);

    QObject *dataSource() const;
    void setDataSource(QObject *source);   // a kx::DataSource; anything else unbinds
    QString dataField() const { return m_link.fieldName(); }
    void setDataField(const QString &name);
    kx::Field *field() const { return m_link.field(); }
    kx::DataSet *dataSet() const { return m_link.dataSet(); }
    kx::FieldDataLink &link() { return m_link; }

    bool allowEdit() const { return m_allowEdit; }
    // Forced to False while LockEditByPerm is set.
    void setAllowEdit(bool on);
    bool lockEditByPerm() const { return m_lockByPerm; }
    bool costEffect() const { return m_costEffect; }
    void setCostEffect(bool on) { m_costEffect = on; }
    QString groupControlKey() const { return m_groupKey; }
    void setGroupControlKey(const QString &key) { m_groupKey = key; }
    bool groupControlValue() const { return m_groupValue; }
    // With a group key the value becomes isAllowEdit (still subject to the rights lock).
    void setGroupControlValue(bool on);

    // The field-rights check (withCost: also hides a cost field of a process without the
    // cost right). Runs only when bound to a field of a data set that a data module owns.
    void checkFieldRights(bool withCost);
    // The panel covering the hidden edit; null while the edit is not hidden.
    KxnPanel *hidingPanel() const { return m_panel; }

    // The class name of the data module owning the data set and the data set's table
    // (upper-cased); empty when either is missing.
    QString moduleName() const;
    QString tableName() const;

    // The user may type now: isAllowEdit, and the link is editing.
    bool editable() const { return m_allowEdit && m_link.editing(); }
    // The user may start a change: isAllowEdit and the field can be modified.
    bool canChange() const { return m_allowEdit && m_link.canModify(); }
    // The user is about to change the value: puts the data set into Edit; false when
    // the change is refused. An edit the data source would start by itself (AutoEdit) on
    // a framework form first passes the form's checks (TKxnForm::CheckAutoEdit: the
    // record navigator's rights of its EDIT and NEW buttons).
    bool beginChange();
    // The control's value differs from the field's now.
    void changed()
    {
        m_shownRefusal.clear();
        m_link.modified();
    }
    // Writes a pending value into the field (leaving the edit, Enter); may throw.
    void commit();
    // Drops a pending value and shows the field's again.
    void reset()
    {
        m_shownRefusal.clear();
        m_link.reset();
    }
    // The edit is hidden because the user may not see its field ("S"): it shows no value.
    bool hiddenByRights() const { return m_hiddenByRights; }

    // Shows the field's value in a line edit: its edit text while the edit has the focus
    // and the value may change, else its display text; a text field's size limits the
    // length. The same text again is not set (it would drop the selection being typed over);
    // a masked text is typed over from its first place after it is set.
    void loadLineEdit(QLineEdit *edit) const;
    // A line edit's state: read-only unless editable(), white while isAllowEdit and the
    // parent's colour darkened otherwise, with a border of the same colour.
    void applyLineEditState(QLineEdit *edit) const;
    // The text without its trailing blanks.
    static QString withoutTrailingBlanks(const QString &text);

    // "开启资料": whether the record the edit's text names may be opened now (a text, a
    // launcher, openable). Unless the names are fixed or the table is "*", table and
    // field are first taken from the data dictionary's reference of the bound field.
    bool canOpenRecord(const QString &text, bool openable, bool fixed, QString &table, QString &field) const;
    // Opens it through the launcher: with table "*" the record whose ERI the data set's
    // field `field` holds, else the record of the table whose field is the text (the
    // text travels as a bound value; the launcher checks the names).
    void openRecord(const QString &text, const QString &table, const QString &field, const QString &condition) const;

    // Runs after the user left the edit and its value was accepted.
    std::function<void()> Left;

    // Stops calling the edit and leaves the data source (the edit is being destroyed).
    void detach();

    // Reports a refused value from an event handler: the error box, then the edit takes
    // the focus back with its text selected. A refusal found again before its box was
    // shown (the focus move and the save that follows it), or found by a save for the same
    // text left unchanged since its box (Tab, then F7), is shown once.
    void reportError(const std::exception &e);
    static QString errorText(const std::exception &e);
    // Keys that change a text: printable text, deletions, paste, cut, undo, redo.
    static bool isChangingKey(const QKeyEvent *e);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool filterKey(QKeyEvent *e);
    void leave();
    void load();
    void clearShownValue();
    // A refusal as the box names it, with the text it refused.
    QString refusalOf(const std::exception &e) const;
    void hideBehindPanel();
    bool costRightMissing() const;

    QPointer<QWidget> m_edit;
    Host m_host;
    kx::FieldDataLink m_link;
    bool m_allowEdit = true;
    bool m_lockByPerm = false;
    bool m_costEffect = false;
    QString m_groupKey;
    bool m_groupValue = false;
    bool m_refusalPending = false;
    bool m_hiddenByRights = false;
    bool m_leftByProgram = false;   // the focus leaving now was taken by the program
    bool m_committing = false;      // the edit itself is writing its value (leaving it, Enter)
    QString m_shownRefusal;   // the refusal whose box was shown, with the text it refused
    QPointer<KxnPanel> m_panel;
};
