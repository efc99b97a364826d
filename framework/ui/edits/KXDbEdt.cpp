/*
 * Data-aware line edit. The binding calls loadFromField, storeToField and applyState, and
 * storeToField validates first, so a masked text that is not yet acceptable never reaches the
 * field. Unlike the button edit it checks the cost right and has no lookup or type-ahead. A
 * numeric field reads its text through KxTypedNumberText.
 */
#include "framework/ui/edits/KXDbEdt.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/edits/KxEditLook.h"
#include "framework/ui/edits/KxEditPopupMenu.h"
#include "framework/ui/edits/KxTypedNumber.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"


KxnDbEdit::KxnDbEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // Of the edits shown, only this one turns on the cost-right check.
    m_checksCostRight = true;
    m_binding = new KxnDbEditBinding(this, {[this] { loadFromField(); }, [this] { storeToField(); },
                                            [this] { applyState(); }});
    m_menu = new KxnEditPopupMenu(this, KxnEditPopupMenu::kxcsCut);
    m_menu->Writable = [this] { return m_binding->canChange(); };
    m_menu->BeginChange = [this] { return m_binding->beginChange(); };
    m_menu->AddOpenRecord([this] { return canOpenRecord(); }, [this] { openRecord(); });
    connect(this, &QLineEdit::textEdited, this, [this] { m_binding->changed(); });
    resize(width(), KxEditLook::EditHeight);
    setFont(KxEditLook::font());
    applyState();
}

void KxnDbEdit::loadFromField()
{
    m_binding->loadLineEdit(this);
}

void KxnDbEdit::ValidateEdit()
{
    // Without a mask any text passes. A text such as "A01  " is then stored as "A01".
    if (!inputMask().isEmpty() && !hasAcceptableInput())
        throw kx::EDatabaseError(KxInvalidInputText());
    const QString t = KxnDbEditBinding::withoutTrailingBlanks(text());
    // setText runs only on a real change, so cursor and selection survive otherwise.
    if (t != text())
        setText(t);
}

void KxnDbEdit::storeToField()
{
    ValidateEdit();
    kx::Field *f = field();
    if (!f)
        return;
    // A number is read as a grid cell reads it: one the field cannot hold is refused in the
    // form's words, before the field's own checks run; the typed text stays in the edit.
    f->setText(f->isNumeric() ? KxTypedNumberText(*f, text()) : text());
}

void KxnDbEdit::applyState()
{
    m_binding->applyLineEditState(this);
}

bool KxnDbEdit::canOpenRecord()
{
    // m_foreignerFixed defaults to true here, unlike in the button edit.
    return m_binding->canOpenRecord(text(), m_foreignerOpenable, m_foreignerFixed, m_editForTable, m_editForField);
}

void KxnDbEdit::openRecord()
{
    m_binding->openRecord(text(), m_editForTable, m_editForField, m_editForTableCnd);
}
