/*
 * A line edit with a trailing dots button and Shift+F4 that ask for a lookup of a key field in a
 * table, and a popup-menu entry that opens the record named by the typed key. On first show, an
 * edit set up as a range start or end fills itself with the field's minimum or maximum. An
 * AFTERSELECTED message calls AfterSelected, and an edit for the ACCSUBJ table adds the point
 * after the first four digits.
 */
#include "framework/ui/edits/KXBtnEdt.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/util/KxFieldRange.h"
#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/edits/KxEditLook.h"
#include "framework/ui/edits/KxEditPopupMenu.h"
#include "framework/ui/edits/KxLookupHook.h"
#include "framework/ui/launcher/KxLauncher.h"

#include <QAction>
#include <QDebug>
#include <QKeyEvent>

// Messages other than AFTERSELECTED are ignored and leave the result untouched. The popup menu's
// open-record entry is enabled by canOpenRecord and runs openRecord.
KxnBtnEdit::KxnBtnEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_msgObj(new KxnMsgObj(this,
                             [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &) {
                                 if (KxMsg::is(msg, KxMsg::AFTERSELECTED) && AfterSelected)
                                     AfterSelected(this);
                             }))
    , m_menu(new KxnEditPopupMenu(this, KxnEditPopupMenu::kxcsCut))
{
    resize(width(), KxEditLook::EditHeight);
    setFont(KxEditLook::font());
    KxEditLook::apply(this, Qt::white, KxEnv::schemeColor(KxEnv::kxcFont), Qt::white);
    QAction *button = addAction(KxEditLook::dotsIcon(), QLineEdit::TrailingPosition);
    button->setToolTip(QStringLiteral("查询 (Shift+F4)"));
    connect(button, &QAction::triggered, this, &KxnBtnEdit::DoLookup);
    m_menu->AddOpenRecord([this] { return canOpenRecord(); }, [this] { openRecord(); });
}

QObject *KxnBtnEdit::KxMsgObj() const
{
    return m_msgObj;
}

// The table name is matched ignoring case; the flag drives the point added in keyReleaseEvent.
void KxnBtnEdit::setEditForTable(const QString &table)
{
    m_editForTable = table;
    if (table.compare(QLatin1String("ACCSUBJ"), Qt::CaseInsensitive) == 0)
        m_forSubjNo = true;
}

// Runs once: the flag is set before the query, so a query that throws is not tried again on a
// later show. The begin type takes the minimum, any other type the maximum; the none type or a
// missing table or field leaves the text alone.
void KxnBtnEdit::Loaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_editType == kxbtedNone || m_editForTable.isEmpty() || m_editForField.isEmpty())
        return;
    const QVariant v = m_editType == kxbtedBegin ? GetFieldMinValue(m_editForTable, m_editForField, m_editForTableCnd)
                                                 : GetFieldMaxValue(m_editForTable, m_editForField, m_editForTableCnd);
    setText(v.toString());
}

// Errors from the query are logged with the edit's name, table and field rather than passed on, so
// showing the edit never fails.
void KxnBtnEdit::showEvent(QShowEvent *e)
{
    QLineEdit::showEvent(e);
    if (m_loaded)
        return;
    try {
        Loaded();
    } catch (const std::exception &ex) {
        qWarning().noquote() << "KxnBtnEdit" << objectName() << ": no value of" << m_editForTable << m_editForField
                             << ":" << KxnDbEditBinding::errorText(ex);
    }
}

// Returns silently without table, field, repository or lookup handler. BeforeSelect runs before
// the request is built, so what it changes on the edit is read into the request; selection is
// single, and process search is allowed unless detail is disabled.
void KxnBtnEdit::DoLookup()
{
    if (m_editForTable.isEmpty() || m_editForField.isEmpty() || !Repository() || !HasLookupControlValueHandler())
        return;
    if (BeforeSelect)
        BeforeSelect(this);
    KxnLookupRequest request;
    request.control = this;
    request.table = m_editForTable;
    request.keyField = m_editForField;
    request.sqlWhere = m_editForTableCnd;
    request.isMultiSelect = false;
    request.isAllowPrcSearch = !m_disableDetail;
    request.buttons = 7;
    LookupControlValue(request);
}

// Enables the menu entry only with typed text, the openable flag, a launcher and both table and
// field names.
bool KxnBtnEdit::canOpenRecord() const
{
    return !text().isEmpty() && m_foreignerOpenable && Launcher() && !m_editForTable.isEmpty()
        && !m_editForField.isEmpty();
}

void KxnBtnEdit::openRecord()
{
    // The typed key travels as a bound value; the launcher checks the names.
    if (KxnLauncher *launcher = Launcher())
        launcher->OpenRecordByKey(m_editForTable, m_editForField, m_editForTableCnd, text());
}

void KxnBtnEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::ShiftModifier)) {
        e->accept();   // swallowed, whether a lookup opens or not
        DoLookup();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// Runs after the base handler has applied the key: typing 1102 gives 1102. with the cursor at the
// end; deleting the point back to four digits adds it again on the next release.
void KxnBtnEdit::keyReleaseEvent(QKeyEvent *e)
{
    QLineEdit::keyReleaseEvent(e);
    // Account subjects are typed as four digits, a point and the sub-number.
    if (m_forSubjNo && text().size() == 4 && !text().contains(u'.')) {
        setText(text() + QLatin1Char('.'));
        end(false);
    }
}
