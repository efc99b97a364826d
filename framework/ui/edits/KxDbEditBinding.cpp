#include "framework/ui/edits/KxDbEditBinding.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/rights/KxFieldRights.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/edits/KxEditLook.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/edits/KxWholeCharacters.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "platform/sql/SqlError.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWidget>
#include <QDebug>

KxnDbEditBinding::KxnDbEditBinding(QWidget *edit, Host host)
    : QObject(edit)
    , m_edit(edit)
    , m_host(std::move(host))
{
    m_link.OnDataChange = [this] { load(); };
    m_link.OnUpdateData = [this] {
        if (!m_host.store)
            return;
        try {
            m_host.store();
        } catch (const kx::EAbort &) {
            throw;
        } catch (const std::exception &e) {
            // A save finding again the refusal the user has been told of (or is about to be,
            // from leaving the edit) for the same text is refused without a second box.
            if (!m_committing && (m_refusalPending || refusalOf(e) == m_shownRefusal))
                throw kx::EAbort();
            throw;
        }
    };
    m_link.OnEditingChange = [this] {
        if (m_host.stateChanged)
            m_host.stateChanged();
    };
    m_link.OnActiveChange = m_link.OnEditingChange;
    if (edit)
        edit->installEventFilter(this);
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        KxKeepWholeCharacters(line);   // cut at the field's size
}

bool KxnDbEditBinding::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return QObject::eventFilter(watched, event);
    const bool text = qobject_cast<QLineEdit *>(watched) != nullptr;
    switch (event->type()) {
    case QEvent::KeyPress:
        return text && filterKey(static_cast<QKeyEvent *>(event));
    case QEvent::InputMethod:
        // A committed input-method text (Chinese typing) is a change like a key.
        if (text && !static_cast<QInputMethodEvent *>(event)->commitString().isEmpty() && !editable()
            && !beginChange()) {
            event->accept();
            return true;
        }
        break;
    case QEvent::FocusIn:
        if (text && !m_link.isModified())
            load();   // the edit text instead of the display text
        break;
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            // The focus taken by the program (a save, a command) rather than by the user.
            m_leftByProgram = reason == Qt::OtherFocusReason;
            leave();
            m_leftByProgram = false;
        }
        break;
    }
    case QEvent::ParentChange:
        if (m_host.stateChanged)
            m_host.stateChanged();   // the colours follow the new parent
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool KxnDbEditBinding::filterKey(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_link.isModified()) {
        reset();
        if (auto *line = qobject_cast<QLineEdit *>(m_edit.data()))
            line->selectAll();
        e->accept();
        return true;
    }
    if (isChangingKey(e) && !editable() && !beginChange()) {
        e->accept();   // swallowed: the value may not change now
        return true;
    }
    return false;
}

void KxnDbEditBinding::leave()
{
    try {
        commit();
        if (Left)
            Left();
        if (!m_link.isModified())
            load();   // the display text again
    } catch (const std::exception &e) {
        reportError(e);
    }
}

void KxnDbEditBinding::load()
{
    // An edit hidden by the rights never holds the value, not even in its hidden text.
    if (m_hiddenByRights)
        clearShownValue();
    else if (m_host.load)
        m_host.load();
}

void KxnDbEditBinding::clearShownValue()
{
    QWidget *edit = m_edit;
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        line->clear();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(edit))
        plain->clear();
    else if (auto *rich = qobject_cast<QTextEdit *>(edit))
        rich->clear();
    else if (auto *combo = qobject_cast<QComboBox *>(edit))
        combo->setCurrentIndex(-1);
    else if (auto *button = qobject_cast<QAbstractButton *>(edit); button && button->isCheckable()) {
        const QSignalBlocker quiet(button);
        button->setChecked(false);
    }
}

QObject *KxnDbEditBinding::dataSource() const
{
    return m_link.dataSource();
}

void KxnDbEditBinding::setDataSource(QObject *source)
{
    auto *s = qobject_cast<kx::DataSource *>(source);
    if (s == m_link.dataSource())
        return;
    m_link.setDataSource(s);
    // Another source may show another data set while the link stays active.
    const QString name = m_link.fieldName();
    m_link.setFieldName(QString());
    m_link.setFieldName(name);
    if (m_host.stateChanged)
        m_host.stateChanged();
}

void KxnDbEditBinding::setDataField(const QString &name)
{
    m_link.setFieldName(name);
    if (m_host.stateChanged)
        m_host.stateChanged();
}

void KxnDbEditBinding::setAllowEdit(bool on)
{
    if (m_lockByPerm)
        on = false;
    m_allowEdit = on;
    if (m_edit)
        m_edit->setFocusPolicy(m_panel ? Qt::NoFocus : on ? Qt::StrongFocus : Qt::ClickFocus);
    if (m_host.stateChanged)
        m_host.stateChanged();
}

void KxnDbEditBinding::setGroupControlValue(bool on)
{
    m_groupValue = on;
    if (!m_groupKey.isEmpty())
        setAllowEdit(on);
}

QString KxnDbEditBinding::moduleName() const
{
    kx::DataSet *ds = dataSet();
    QObject *owner = ds ? ds->parent() : nullptr;
    if (!qobject_cast<kx::DataModule *>(owner))
        return {};
    return QString::fromLatin1(owner->metaObject()->className());
}

QString KxnDbEditBinding::tableName() const
{
    return GetDataSetTableName(dataSet());
}

void KxnDbEditBinding::checkFieldRights(bool withCost)
{
    if (!m_link.dataSource() || !dataSet() || dataField().isEmpty())
        return;
    const QString module = moduleName();
    const QString table = tableName();
    if (module.isEmpty() || table.isEmpty())
        return;
    bool hide = !IsFieldAllowed(module, table, dataField(), QStringLiteral("S"));
    if (!hide && withCost) {
        auto *query = qobject_cast<KxnQuery *>(dataSet());
        const bool costField = m_costEffect || (query && query->IsFldPermDenied(dataField()));
        hide = costField && costRightMissing();
    }
    if (hide) {
        m_lockByPerm = true;
        m_hiddenByRights = true;
        hideBehindPanel();
        clearShownValue();
    }
    if (!m_lockByPerm && !IsFieldAllowed(module, table, dataField(), QStringLiteral("E")))
        m_lockByPerm = true;
    if (m_lockByPerm)
        setAllowEdit(false);
}

bool KxnDbEditBinding::costRightMissing() const
{
    KxnLauncher *launcher = Launcher();
    if (!launcher)
        return false;   // no launcher, no process to ask: the right is granted
    // The process whose form holds the edit; else the one the user works in.
    KxnProcess *process = KxnFormProcessOf(m_edit);
    if (!process)
        process = launcher->CurrentProcess();
    return process && !IsPrcPermitted(process->Name(), QStringLiteral("C"));
}

void KxnDbEditBinding::hideBehindPanel()
{
    QWidget *edit = m_edit;
    if (!edit)
        return;
    if (!m_panel && edit->parentWidget()) {
        QWidget *parent = edit->parentWidget();
        auto *panel = new KxnPanel(parent);
        panel->setObjectName(edit->objectName().isEmpty() ? QString() : edit->objectName() + QStringLiteral("Hidden"));
        panel->setCaption(QStringLiteral("-"));
        panel->setBevelOuter(KxnPanel::bvNone);
        panel->setBevelInner(KxnPanel::bvNone);
        panel->setTransparent(false);
        panel->setColor(KxEnv::darken(KxEditLook::parentColour(edit), 16));
        panel->setFont(KxEditLook::font());
        QPalette pal = panel->palette();
        pal.setColor(QPalette::WindowText, KxEnv::schemeColor(KxEnv::kxcFont));
        panel->setPalette(pal);
        const QRect g = edit->geometry();
        panel->setGeometry(g.left(), g.top() + 1, g.width(), qMax(1, g.height() - 2));
        if (QLayout *layout = parent->layout()) {
            if (QLayoutItem *old = layout->replaceWidget(edit, panel))
                delete old;
        }
        panel->setVisible(!edit->isHidden());
        m_panel = panel;
    }
    edit->hide();
    edit->setFocusPolicy(Qt::NoFocus);
}

void KxnDbEditBinding::detach()
{
    m_host = {};
    Left = nullptr;
    if (m_edit)
        m_edit->removeEventFilter(this);
    m_link.setDataSource(nullptr);
}

bool KxnDbEditBinding::beginChange()
{
    if (!m_allowEdit)
        return false;
    // An edit the data source would start by itself passes the form's checks first.
    kx::DataSet *ds = dataSet();
    const kx::DataSource *source = m_link.dataSource();
    TKxnForm *form = KxnFormOf(m_edit);
    if (form && ds && source && source->autoEdit() && ds->state() == kx::DataSetState::Browse && m_link.canModify()) {
        try {
            if (!form->CheckAutoEdit(ds))
                return false;
        } catch (const std::exception &e) {
            reportError(e);   // the check itself failed (its statement): nothing starts
            return false;
        }
    }
    return m_link.edit();
}

void KxnDbEditBinding::commit()
{
    QScopedValueRollback<bool> committing(m_committing, true);
    m_link.updateRecord();
    m_shownRefusal.clear();
}

QString KxnDbEditBinding::refusalOf(const std::exception &e) const
{
    const auto *line = qobject_cast<const QLineEdit *>(m_edit.data());
    return errorText(e) + u'\n' + (line ? line->text() : QString());
}

void KxnDbEditBinding::reportError(const std::exception &e)
{
    // A database gone is no refusal of this value: the program ends, told once by the one
    // handler every other path reaches (the main window closes).
    if (auto *lost = dynamic_cast<const SqlConnectionError *>(&e)) {
        KxnHandleAppException(m_edit, std::make_exception_ptr(*lost));
        return;
    }
    // Whoever took the focus away learns that the value was refused (KxnAppErrorCount).
    KxnCountAppError();
    if (m_refusalPending)
        return;
    m_refusalPending = true;
    const QString text = errorText(e);
    QPointer<QWidget> edit = m_edit;
    const QString refusal = refusalOf(e);
    const bool byProgram = m_leftByProgram;
    // After the focus change that found the error has finished.
    QTimer::singleShot(0, this, [this, text, refusal, byProgram, edit] {
        m_refusalPending = false;
        // A save refusing the value again, unchanged since its box: the user has been told.
        // The user's own next try (Tab, Enter, a click) is said again.
        if (!byProgram || refusal != m_shownRefusal) {
            m_shownRefusal = refusal;
            ShowKxnError(text);
        }
        if (!edit || !edit->isVisible())
            return;
        edit->setFocus(Qt::OtherFocusReason);
        if (auto *line = qobject_cast<QLineEdit *>(edit.data()))
            line->selectAll();
    });
}

QString KxnDbEditBinding::errorText(const std::exception &e)
{
    if (auto *d = dynamic_cast<const kx::EDatabaseError *>(&e))
        return d->message();
    if (auto *r = dynamic_cast<const KxnRuntimeError *>(&e))
        return r->text();
    if (auto *s = dynamic_cast<const SqlError *>(&e))
        return SqlFailureUserText(*s);   // in Chinese by its class; the engine's words to the log
    return QString::fromUtf8(e.what());
}

bool KxnDbEditBinding::isChangingKey(const QKeyEvent *e)
{
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo)
        || e->matches(QKeySequence::Redo) || e->matches(QKeySequence::Delete)
        || e->matches(QKeySequence::DeleteEndOfWord) || e->matches(QKeySequence::DeleteStartOfWord)
        || e->matches(QKeySequence::DeleteEndOfLine) || e->key() == Qt::Key_Backspace)
        return true;
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    const QString text = e->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool KxnDbEditBinding::canOpenRecord(const QString &text, bool openable, bool fixed, QString &table,
                                     QString &field) const
{
    if (text.isEmpty() || !openable || !Launcher())
        return false;
    if (!fixed && table != QLatin1String("*")) {
        // The field's foreign reference in the data dictionary, asked at every popup.
        QString reserved, referTable, referField;
        KxnDD *dd = DD();
        kx::DataSet *ds = dataSet();
        if (dd && ds && !dataField().isEmpty()) {
            try {
                if (dd->GetFldReferTo(GetLogicalTableName(ds), dataField(), reserved, referTable, referField)) {
                    table = referTable;
                    field = referField;
                }
            } catch (const std::exception &e) {
                qWarning().noquote() << "no reference of" << dataField() << ":" << errorText(e);
            }
        }
    }
    return !table.isEmpty() && !field.isEmpty();
}

void KxnDbEditBinding::openRecord(const QString &text, const QString &table, const QString &field,
                                  const QString &condition) const
{
    KxnLauncher *launcher = Launcher();
    if (!launcher)
        return;
    if (table == QLatin1String("*")) {
        kx::DataSet *ds = dataSet();
        const kx::Field *eriField = ds ? ds->findField(field) : nullptr;
        if (eriField)
            launcher->OpenRecordByERI(eriField->asString().trimmed());
        return;
    }
    launcher->OpenRecordByKey(table, field, condition, text);
}

void KxnDbEditBinding::loadLineEdit(QLineEdit *edit) const
{
    if (m_hiddenByRights) {
        edit->clear();
        return;
    }
    const kx::Field *f = field();
    if (f && f->isString() && f->size() > 0 && edit->maxLength() != f->size())
        edit->setMaxLength(f->size());   // (this sets the text again)
    const QString shown = !f ? QString() : edit->hasFocus() && canChange() ? f->text() : f->displayText();
    if (shown == edit->text())   // the same text again would lose the selection being typed over
        return;
    edit->setText(shown);
    // A masked text is typed over from its first place: setText leaves the cursor behind
    // the mask's last place, where no key goes in until the user clicks into the edit.
    if (!edit->inputMask().isEmpty())
        edit->setCursorPosition(0);
}

void KxnDbEditBinding::applyLineEditState(QLineEdit *edit) const
{
    edit->setReadOnly(!editable());
    const QColor colour = KxEditLook::stateColour(edit, m_allowEdit);
    KxEditLook::apply(edit, colour, KxEnv::schemeColor(KxEnv::kxcFont), colour);
}

QString KxnDbEditBinding::withoutTrailingBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    return text.left(end);
}
