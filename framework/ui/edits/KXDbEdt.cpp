#include "framework/ui/edits/KXDbEdt.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/edits/KxEditLook.h"
#include "framework/ui/edits/KxEditPopupMenu.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QDebug>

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
    const kx::Field *f = field();
    if (f && f->isString() && f->size() > 0 && maxLength() != f->size())
        setMaxLength(f->size());   // (this sets the text again)
    const QString shown = !f ? QString() : hasFocus() && m_binding->canChange() ? f->text() : f->displayText();
    if (shown == text())   // the same text again would lose the selection being typed over
        return;
    setText(shown);
    // A masked text is typed over from its first place: setText leaves the cursor behind
    // the mask's last place, where no key goes in until the user clicks into the edit.
    if (!inputMask().isEmpty())
        setCursorPosition(0);
}

void KxnDbEdit::ValidateEdit()
{
    if (!inputMask().isEmpty() && !hasAcceptableInput())
        throw kx::EDatabaseError(QStringLiteral("输入值不合法，请按 Esc 键重新输入!"));
    QString t = text();
    qsizetype end = t.size();
    while (end > 0 && t.at(end - 1) == u' ')
        --end;
    if (end != t.size()) {
        t.truncate(end);
        setText(t);
    }
}

void KxnDbEdit::storeToField()
{
    ValidateEdit();
    if (kx::Field *f = field())
        f->setText(text());
}

void KxnDbEdit::applyState()
{
    setReadOnly(!m_binding->editable());
    const QColor colour = KxEditLook::stateColour(this, m_binding->allowEdit());
    KxEditLook::apply(this, colour, KxEnv::schemeColor(KxEnv::kxcFont), colour);
}

bool KxnDbEdit::canOpenRecord()
{
    if (text().isEmpty() || !m_foreignerOpenable || !Launcher())
        return false;
    if (!m_foreignerFixed && m_editForTable != QLatin1String("*")) {
        // The field's foreign reference in the data dictionary, asked at every popup.
        QString reserved, table, key;
        KxnDD *dd = DD();
        kx::DataSet *ds = m_binding->dataSet();
        if (dd && ds && !dataField().isEmpty()) {
            try {
                if (dd->GetFldReferTo(GetLogicalTableName(ds), dataField(), reserved, table, key)) {
                    m_editForTable = table;
                    m_editForField = key;
                }
            } catch (const std::exception &e) {
                qWarning().noquote() << "KxnDbEdit: no reference of" << dataField() << ":"
                                     << KxnDbEditBinding::errorText(e);
            }
        }
    }
    return !m_editForTable.isEmpty() && !m_editForField.isEmpty();
}

void KxnDbEdit::openRecord()
{
    KxnLauncher *launcher = Launcher();
    if (!launcher)
        return;
    if (m_editForTable == QLatin1String("*")) {
        kx::DataSet *ds = m_binding->dataSet();
        const kx::Field *eriField = ds ? ds->findField(m_editForField) : nullptr;
        if (eriField)
            launcher->OpenRecordByERI(eriField->asString().trimmed());
        return;
    }
    // The typed key travels as a bound value; the launcher checks the names.
    launcher->OpenRecordByKey(m_editForTable, m_editForField, m_editForTableCnd, text());
}
