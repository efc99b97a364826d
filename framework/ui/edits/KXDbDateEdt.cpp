#include "framework/ui/edits/KXDbDateEdt.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/edits/KxEditLook.h"
#include "framework/ui/edits/KxEditPopupMenu.h"
#include "platform/vcl/Field.h"

namespace {

// The refusal is over: the next Enter of the form goes on as usual.
void KxDateRefusalOver()
{
    if (KxnSystemInfo *info = SysInfo())
        info->IsDateRefused = false;
}

} // namespace

KxnDbDateEdit::KxnDbDateEdit(QWidget *parent)
    : KxnCustomDateEdit(parent, QStringLiteral("宋体"))
{
    m_binding = new KxnDbEditBinding(this, {[this] { loadFromField(); }, [this] { storeToField(); },
                                            [this] { applyState(); }});
    m_binding->Left = KxDateRefusalOver;
    m_menu = new KxnEditPopupMenu(this, KxnEditPopupMenu::kxcsCutOut);
    m_menu->Writable = [this] { return m_binding->canChange(); };
    m_menu->BeginChange = [this] { return m_binding->beginChange(); };
    // A date typed after a refusal (whichever way of leaving found it) is a new one: the
    // Enter that follows stores it and moves on.
    connect(this, &QLineEdit::textEdited, this, [this] {
        KxDateRefusalOver();
        m_binding->changed();
    });
    applyState();
}

QString KxnDbDateEdit::fieldDateText() const
{
    const kx::Field *f = field();
    if (!f || f->isNull())
        return {};
    try {
        const QDateTime value = f->asDateTime();
        // A stored text that is no date is no date shown (never the zero date).
        return value.isValid() ? FormatDate(value.date()) : QString();
    } catch (const std::exception &) {
        return {};
    }
}

void KxnDbDateEdit::loadFromField()
{
    const QString shown = fieldDateText();
    const kx::Field *f = field();
    const bool noDate = shown.isEmpty() && f && !f->isNull();
    // The mark names what is stored, as it was read.
    const QString note = noDate ? QStringLiteral("无效的日期: ") + f->rawOldValue().toString().trimmed() : QString();
    if (placeholderText() != note)
        setPlaceholderText(note);
    if (shown != text())   // the same text again would lose the selection being typed over
        setText(shown);
}

void KxnDbDateEdit::ValidateEdit()
{
    QDate d;
    if (text().trimmed().isEmpty() || ParseDate(text(), d))
        return;
    // The typed text stays, to be corrected: shown the field's date instead, the next save
    // would store that (or no date) without a word.
    selectAll();
    if (KxnSystemInfo *info = SysInfo())
        info->IsDateRefused = true;
    throw kx::EDatabaseError(QStringLiteral("无效的日期!"));
}

void KxnDbDateEdit::storeToField()
{
    ValidateEdit();
    kx::Field *f = field();
    if (!f)
        return;
    const QDate d = date();
    if (!d.isValid())
        f->clear();
    else
        f->setAsDateTime(QDateTime(d, QTime(0, 0)));
}

void KxnDbDateEdit::applyState()
{
    setReadOnly(!m_binding->editable());
    const QColor colour = KxEditLook::stateColour(this, m_binding->allowEdit());
    KxEditLook::apply(this, colour, KxEnv::lighten(KxEnv::schemeColor(KxEnv::kxcFont), 16), colour);
}

bool KxnDbDateEdit::canDropDown() const
{
    return m_binding->canChange();
}

void KxnDbDateEdit::datePicked(const QDate &value)
{
    if (!m_binding->editable() && !m_binding->beginChange())
        return;
    setDate(value);
    KxDateRefusalOver();
    m_binding->changed();
}
