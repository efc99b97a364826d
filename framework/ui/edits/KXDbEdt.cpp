#include "framework/ui/edits/KXDbEdt.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/edits/KxEditLook.h"
#include "framework/ui/edits/KxEditPopupMenu.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Decimal.h"
#include "platform/vcl/Field.h"


KxnDbEdit::KxnDbEdit(QWidget *parent)
    : QLineEdit(parent)
{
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

namespace {

const QString kInvalidInput = QStringLiteral("输入值不合法，请按 Esc 键重新输入!");

} // namespace

void KxnDbEdit::ValidateEdit()
{
    if (!inputMask().isEmpty() && !hasAcceptableInput())
        throw kx::EDatabaseError(kInvalidInput);
    const QString t = KxnDbEditBinding::withoutTrailingBlanks(text());
    if (t != text())
        setText(t);
}

void KxnDbEdit::storeToField()
{
    ValidateEdit();
    kx::Field *f = field();
    if (!f)
        return;
    if (f->isNumeric()) {
        // A number the field cannot hold is refused in the form's words, before the field's
        // own checks run; the typed text stays in the edit to be corrected.
        QVariant value;
        try {
            value = f->storedValueOfText(text());
        } catch (const kx::EDatabaseError &) {
            throw kx::EDatabaseError(kInvalidInput);
        }
        // A declared DECIMAL(p,s) holds p - s digits before the point.
        if (f->dataType() == kx::FieldType::BCD && f->precision() > 0 && f->precision() >= f->size()
            && value.value<Decimal>().abs() >= Decimal::pow10(f->precision() - f->size()))
            throw kx::EDatabaseError(kInvalidInput);
    }
    f->setText(text());
}

void KxnDbEdit::applyState()
{
    m_binding->applyLineEditState(this);
}

bool KxnDbEdit::canOpenRecord()
{
    return m_binding->canOpenRecord(text(), m_foreignerOpenable, m_foreignerFixed, m_editForTable, m_editForField);
}

void KxnDbEdit::openRecord()
{
    m_binding->openRecord(text(), m_editForTable, m_editForField, m_editForTableCnd);
}
