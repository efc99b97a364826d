#include "framework/ui/edits/KxEditTypeAhead.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/grid/KxTypeAheadPopup.h"
#include "framework/ui/grid/KxTypeAheadQuery.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Database.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTableView>

Q_LOGGING_CATEGORY(lcEditTypeAhead, "kx.ui.edits.typeahead")

KxEditTypeAhead::KxEditTypeAhead(QLineEdit *edit) : QObject(edit), m_edit(edit)
{
    connect(edit, &QLineEdit::textEdited, this, &KxEditTypeAhead::textEdited);
    connect(qApp, &QApplication::focusChanged, this, &KxEditTypeAhead::focusChanged);
}

KxEditTypeAhead::~KxEditTypeAhead()
{
    delete m_popup.data();
}

KxTypeAheadPopup *KxEditTypeAhead::popup() const
{
    return m_popup;
}

QString KxEditTypeAhead::activeDomain() const
{
    if (!SysInfo() || SysInfo()->TypeAheadLevel <= 0 || !Domain)
        return {};
    const QString domain = Domain();
    return KxTypeAheadQuery::isDomain(domain) ? domain.toUpper() : QString();
}

bool KxEditTypeAhead::focusInList() const
{
    QWidget *focus = QApplication::focusWidget();
    return m_popup && focus && (focus == m_popup || m_popup->isAncestorOf(focus));
}

void KxEditTypeAhead::textEdited(const QString &text)
{
    if (!m_edit || (CanChange && !CanChange()))
        return;
    if (activeDomain().isEmpty()) {
        end();
        return;
    }
    ++m_steps;
    run(text);
}

bool KxEditTypeAhead::run(const QString &text)
{
    const QString domain = activeDomain();
    QWidget *form = m_edit->window();
    if (m_popup && (m_popup->domain() != domain || m_popup->parentWidget() != form))
        end();
    if (!m_popup) {
        m_popup = new KxTypeAheadPopup(form, domain);
        m_popup->setEditSize(SysInfo() ? SysInfo()->TypeAheadLevel : 1);
        connect(m_popup, &KxTypeAheadPopup::picked, this, &KxEditTypeAhead::pick);
        connect(m_popup, &KxTypeAheadPopup::backToCell, this, [this] {
            if (m_edit)
                m_edit->setFocus(Qt::OtherFocusReason);
        });
        connect(m_popup, &KxTypeAheadPopup::failed, this, &KxEditTypeAhead::failedLookup);
    }
    kx::Database *db = GetDefaultDatabase();
    const SqlEngine engine = db ? KxSql::engineOf(db->connection()) : SqlEngine::SQLite;
    const QString user = SysInfo() ? SysInfo()->LoginUserId : QString();
    // The list shows under the edit when its rows arrive; typing goes on meanwhile.
    m_popup->lookUp(KxTypeAheadQuery::build(domain, text, user, QString(), engine),
                    QRect(m_edit->mapTo(form, QPoint(0, 0)), m_edit->size()));
    return m_popup && !m_popup->pending() ? m_popup->isVisible() : true;
}

void KxEditTypeAhead::failedLookup(const QString &error)
{
    const std::exception_ptr failure = m_popup ? m_popup->failure() : std::exception_ptr();
    if (m_popup)
        m_popup->hide();
    if (!OnError) {
        qCWarning(lcEditTypeAhead).noquote() << "type-ahead lookup failed:" << error;
        return;
    }
    // The failure travels as the classifier named it: a database gone ends the program
    // as everywhere else, a refused statement is this edit's refusal.
    try {
        if (failure)
            std::rethrow_exception(failure);
        throw kx::EDatabaseError(error);
    } catch (const std::exception &e) {
        OnError(e);
    }
}

bool KxEditTypeAhead::key(QKeyEvent *event)
{
    if (!m_edit)
        return false;
    const int k = event->key();
    if (k == Qt::Key_Escape) {
        end();
        return false; // the edit goes back to the field's value as always
    }
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        if (m_steps > 0 && m_popup && !m_edit->text().isEmpty() && m_popup->settle()) {
            if (m_popup->rowCount() == 0)
                return false; // a text that matched nothing: storing it refuses it (validate)
            m_edit->setText(m_popup->currentCode());
        }
        m_steps = 0;
        end();
        return false; // the form moves on as after any edit
    }
    if (k != Qt::Key_Down || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    if (m_popup && m_popup->pending())
        m_popup->settle(); // the list of the text typed may still be coming
    const bool listShown = m_popup && m_popup->isVisible();
    if (!m_edit->text().isEmpty() && !listShown)
        return false;
    if (activeDomain().isEmpty() || (CanChange && !CanChange()))
        return false;
    if (!listShown) {
        ++m_steps;
        run(m_edit->text());
    }
    // Down goes into the list of the text typed: it is waited for.
    if (!m_popup || !m_popup->settle() || !m_popup->isVisible())
        return true;
    if (m_popup->rowCount() > 0) {
        QTableView *table = m_popup->table();
        table->setFocus(Qt::OtherFocusReason);
        table->setCurrentIndex(m_popup->model()->index(0, 0));
    }
    return true;
}

QString KxEditTypeAhead::validate(const QString &text)
{
    if (m_steps <= 0) {
        end();
        return text;
    }
    QString result = text;
    // The list of the text typed last: its current code. A text that matched nothing is
    // refused and stays in the edit; the run goes on. A list that does not come leaves the
    // text as typed.
    if (!text.isEmpty() && m_popup && m_popup->settle()) {
        if (m_popup->rowCount() == 0)
            m_popup->hide();
        result = m_popup->codeFor(text);
    }
    m_steps = 0;
    end();
    return result;
}

void KxEditTypeAhead::pick(const QString &code)
{
    if (code.isEmpty())
        return;
    m_steps = 0;
    // The list goes once its click or key has been handled.
    if (m_popup) {
        m_popup->hide();
        m_popup->deleteLater();
        m_popup = nullptr;
    }
    if (OnPicked)
        OnPicked(code);
}

void KxEditTypeAhead::focusChanged(QWidget *old, QWidget *now)
{
    if (!m_popup || !m_edit || !now)
        return;
    if (now == m_edit || now == m_popup || m_popup->isAncestorOf(now))
        return;
    const bool fromList = old && (old == m_popup || m_popup->isAncestorOf(old));
    if (fromList && OnLeft)
        OnLeft(); // takes the list's current code first
    end();
}

void KxEditTypeAhead::end()
{
    delete m_popup.data();
    m_popup = nullptr;
}
