/*
 * Plain date edit built on the custom date edit. Loaded applies EditType once: today's date, or
 * the smallest or largest date of a column. showEvent runs Loaded on the first showing and logs a
 * failure instead of letting it escape. adjustDate is called by setDate for every valid date, and
 * it clamps dates only when the edit sits below a report form.
 */
#include "framework/ui/edits/KXDateEdt.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/data/util/KxFieldRange.h"
#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/edits/KxEditLook.h"
#include "framework/ui/edits/KxEditPopupMenu.h"
#include "platform/vcl/Clock.h"

#include <QDebug>

KxnDateEdit::KxnDateEdit(QWidget *parent)
    : KxnCustomDateEdit(parent, QStringLiteral("Fixedsys"))
    , m_menu(new KxnEditPopupMenu(this, KxnEditPopupMenu::kxcsCutOut))
{
    KxEditLook::apply(this, Qt::white, KxEnv::lighten(KxEnv::schemeColor(KxEnv::kxcFont), 16), Qt::white);
}

void KxnDateEdit::Loaded()
{
    if (m_loaded)
        return;
    // m_loaded is set before the work, so a query that throws still counts as loaded and is not
    // retried on a later showing.
    m_loaded = true;
    switch (m_editType) {
    case kxdtedToday:
        setDate(Clock::today());
        break;
    case kxdtedBegin:
    case kxdtedEnd:
        // Without both a table and a field the date is left as it is.
        if (!m_editForTable.isEmpty() && !m_editForField.isEmpty()) {
            const QDateTime d = m_editType == kxdtedBegin
                                    ? GetFieldMinDate(m_editForTable, m_editForField, m_editForTableCnd)
                                    : GetFieldMaxDate(m_editForTable, m_editForField, m_editForTableCnd);
            // An invalid result clears the text, since setDate shows an invalid date as empty.
            setDate(d.date());
        }
        break;
    case kxdtedNone:
        break;
    }
}

void KxnDateEdit::showEvent(QShowEvent *e)
{
    KxnCustomDateEdit::showEvent(e);
    if (m_loaded)
        return;
    try {
        Loaded();
    } catch (const std::exception &ex) {
        qWarning().noquote() << "KxnDateEdit" << objectName() << ": no date of" << m_editForTable << m_editForField
                             << ":" << KxnDbEditBinding::errorText(ex);
    }
}

bool KxnDateEdit::isOnReportForm() const
{
    // Walks every ancestor, not only the direct parent, so an edit inside a panel of a report form
    // counts too.
    for (const QObject *o = parent(); o; o = o->parent())
        if (o->inherits("TKxnRptForm"))
            return true;
    return false;
}

void KxnDateEdit::adjustDate(QDate &value)
{
    if (m_omitSysInfoDate || !isOnReportForm())
        return;
    // The minimum is applied first and the closing date second. With closing date D, any value up
    // to and including D becomes D plus one day.
    if (const KxnSystemInfo *info = SysInfo(); info && info->MinEditDate.isValid() && value < info->MinEditDate.date())
        value = info->MinEditDate.date();
    const QDate closed = KxEnv::current().closeDate;
    if (closed.isValid() && value <= closed)
        value = closed.addDays(1);
}
