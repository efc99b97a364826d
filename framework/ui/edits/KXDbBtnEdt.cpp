/*
 * Data-aware line edit with a lookup button. A KxnDbEditBinding calls back loadFromField,
 * storeToField and applyState to move the field's value in and out and to lock or free the edit.
 * KxEditTypeAhead handles typing in code domains, and the message object turns AFTERSELECTED into
 * the AfterSelected callback. storeToField runs ValidateEdit before writing, so a refused text
 * never reaches the field. Errors from the lookup, the type-ahead and the commit all go to the
 * binding's reportError.
 */
#include "framework/ui/edits/KXDbBtnEdt.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/edits/KxEditLook.h"
#include "framework/ui/edits/KxEditPopupMenu.h"
#include "framework/ui/edits/KxEditTypeAhead.h"
#include "framework/ui/edits/KxLookupHook.h"
#include "framework/ui/grid/KxGridValueRules.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>

KxnDbBtnEdit::KxnDbBtnEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_msgObj(new KxnMsgObj(this,
                             [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &) {
                                 // Only AFTERSELECTED is handled; any other message, or an unset
                                 // AfterSelected, is ignored.
                                 if (KxMsg::is(msg, KxMsg::AFTERSELECTED) && AfterSelected)
                                     AfterSelected(this);
                             }))
{
    m_binding = new KxnDbEditBinding(this, {[this] { loadFromField(); }, [this] { storeToField(); },
                                            [this] { applyState(); }});
    m_menu = new KxnEditPopupMenu(this, KxnEditPopupMenu::kxcsCut);
    // The menu asks the binding before it cuts or pastes, so the clipboard obeys the same rights
    // as typing.
    m_menu->Writable = [this] { return m_binding->canChange(); };
    m_menu->BeginChange = [this] { return m_binding->beginChange(); };
    m_menu->AddOpenRecord([this] { return canOpenRecord(); }, [this] { openRecord(); });
    m_button = addAction(KxEditLook::dotsIcon(), QLineEdit::TrailingPosition);
    m_button->setToolTip(QStringLiteral("查询 (Shift+F4)"));
    connect(m_button, &QAction::triggered, this, &KxnDbBtnEdit::DoLookup);
    // textEdited fires only for user typing, so a setText from loading does not mark the field as
    // changed.
    connect(this, &QLineEdit::textEdited, this, [this] { m_binding->changed(); });

    m_typeAhead = new KxEditTypeAhead(this);
    m_typeAhead->Domain = [this] { return domain(); };
    // The type-ahead works only while the edit may be changed right now.
    m_typeAhead->CanChange = [this] { return m_binding->allowEdit() && m_binding->canChange(); };
    m_typeAhead->OnPicked = [this](const QString &code) { takePickedCode(code); };
    m_typeAhead->OnLeft = [this] {
        // The focus went from the list elsewhere: the edit is left now.
        try {
            m_binding->commit();
        } catch (const std::exception &e) {
            m_binding->reportError(e);
        }
    };
    m_typeAhead->OnError = [this](const std::exception &e) { m_binding->reportError(e); };
    // Installed after the binding's, so it sees the keys and the focus first.
    installEventFilter(this);

    resize(width(), KxEditLook::EditHeight);
    setFont(KxEditLook::font());
    // Sets the initial lock and button state before any data source is bound.
    applyState();
}

KxnDbBtnEdit::~KxnDbBtnEdit()
{
    m_typeAhead->end();
}

QObject *KxnDbBtnEdit::KxMsgObj() const
{
    return m_msgObj;
}

QString KxnDbBtnEdit::domain() const
{
    const kx::DataSet *ds = m_binding->dataSet();
    // Empty without a data set or a field; otherwise the domain is looked up in the data set's
    // Domains property by field name.
    return ds && !dataField().isEmpty() ? KxDomainOf(ds->property("Domains").toStringList(), dataField()) : QString();
}

void KxnDbBtnEdit::loadFromField()
{
    m_binding->loadLineEdit(this);
}

void KxnDbBtnEdit::ValidateEdit()
{
    // Without a mask any text passes this step.
    if (!inputMask().isEmpty() && !hasAcceptableInput())
        throw kx::EDatabaseError(QStringLiteral("输入的值不合法，请用 Escape 键放弃后重新输入!"));
    QString t = KxnDbEditBinding::withoutTrailingBlanks(text());
    // The comparison ignores case, and the warehouse check runs on the text with trailing blanks
    // already removed.
    if (domain().compare(QLatin1String("GWNCODE"), Qt::CaseInsensitive) == 0)
        KxGridValueRules::checkWarehouseRight(KxGridValueRules::processNameOf(this), t);
    // The type-ahead may replace the typed text with a looked-up code.
    t = m_typeAhead->validate(t);
    // A code is one of a record the user may use, at every type-ahead level.
    t = KxGridValueRules::typedCode(field(), domain(), t, QString());
    // setText runs only on a real change, so an unchanged text keeps its cursor and selection.
    if (t != text())
        setText(t);
}

void KxnDbBtnEdit::storeToField()
{
    ValidateEdit();
    // Without a field, the validated text stays only in the edit.
    if (kx::Field *f = field())
        f->setText(text());
}

void KxnDbBtnEdit::applyState()
{
    m_binding->applyLineEditState(this);
    // The button follows the binding's allowEdit alone; the read-only state is checked again in
    // DoLookup.
    m_button->setEnabled(m_binding->allowEdit());
}

void KxnDbBtnEdit::DoLookup()
{
    // Every refusal here is silent: no message is shown and no request is sent.
    if (!isAllowEdit() || !m_autoLookup || dataField().isEmpty() || isReadOnly())
        return;
    kx::DataSet *ds = m_binding->dataSet();
    if (!ds)
        return;
    // The data set's DataState property, when present, takes precedence over its state number;
    // only 2 and 3 let the lookup open.
    const int state = GetOrdPropDef(ds, QStringLiteral("DataState"), ds->stateNumber());
    if (state != 2 && state != 3)
        return;
    // The type-ahead is ended so it does not compete with the lookup window.
    m_typeAhead->end();
    if (BeforeSelect)
        BeforeSelect(this);
    KxnLookupRequest request;
    request.control = this;
    request.table = GetLogicalTableName(ds);
    request.keyField = dataField();
    request.sqlWhere = m_lookupWhere;
    request.isMultiSelect = false;
    request.isAllowPrcSearch = true;
    request.buttons = 7;
    request.orderBy = m_lookupOrderBy;
    request.groupFields = m_lookupGroupFields;
    // A failing lookup is reported through the binding instead of escaping the button's slot.
    try {
        LookupFieldValue(request);
    } catch (const std::exception &e) {
        m_binding->reportError(e);
    }
}

void KxnDbBtnEdit::takePickedCode(const QString &code)
{
    // The code is taken only if the edit is already editable or the binding can start a change;
    // otherwise the pick is dropped.
    if (!m_binding->editable() && !m_binding->beginChange())
        return;
    setText(code);
    m_binding->changed();
    // Focus comes back from the list, and end(false) moves the cursor to the end without
    // selecting.
    setFocus(Qt::OtherFocusReason);
    end(false);
}

bool KxnDbBtnEdit::canOpenRecord()
{
    // m_foreignerFixed defaults to false here, unlike in KxnDbEdit.
    return m_binding->canOpenRecord(text(), m_foreignerOpenable, m_foreignerFixed, m_editForTable, m_editForField);
}

void KxnDbBtnEdit::openRecord()
{
    m_binding->openRecord(text(), m_editForTable, m_editForField, m_editForTableCnd);
}

bool KxnDbBtnEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Only events of the edit itself are handled here.
    if (watched != this)
        return QLineEdit::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only the Shift bit is tested, so Shift+F4 opens the lookup even with other modifiers
        // held.
        if (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::ShiftModifier)) {
            key->accept(); // used up, whether a lookup opens or not
            DoLookup();
            return true;
        }
        // Keys reach the type-ahead only while isAllowEdit holds, and a key it uses never reaches
        // the line edit.
        if (isAllowEdit() && m_typeAhead->key(key)) {
            key->accept();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && m_typeAhead->focusInList()) {
        // Into the lookup list: the edit is not left (its value is not written yet).
        QLineEdit::focusOutEvent(static_cast<QFocusEvent *>(event));
        // Returning true keeps the binding's filter from seeing this focus-out, so nothing is
        // committed, while the line edit still gets its own focus-out handling.
        return true;
    }
    return QLineEdit::eventFilter(watched, event);
}
