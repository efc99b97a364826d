#include "framework/ui/grid/KxTypeAhead.h"

#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxTypeAheadPopup.h"
#include "framework/ui/grid/KxTypeAheadQuery.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableView>

#include <utility>

KxTypeAhead::KxTypeAhead(KxnDBGrid *grid) : QObject(grid), m_grid(grid)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });
}

KxTypeAhead::~KxTypeAhead()
{
    delete m_popup.data();
}

KxTypeAheadPopup *KxTypeAhead::popup() const
{
    return m_popup;
}

QString KxTypeAhead::domainOf(const KxnDBGridColumn *column) const
{
    if (!SysInfo() || SysInfo()->TypeAheadLevel <= 0 || !column)
        return {};
    const kx::DataSet *ds = m_grid->dataSet();
    const QString domain = ds ? KxDomainOf(ds->property("Domains").toStringList(), column->fieldName()) : QString();
    return KxTypeAheadQuery::isDomain(domain) ? domain.toUpper() : QString();
}

void KxTypeAhead::attach(QLineEdit *editor, KxnDBGridColumn *column)
{
    const QString domain = domainOf(column);
    if (!editor || domain.isEmpty())
        return;
    if (m_popup && m_domain != domain)
        end();
    m_editor = editor;
    m_column = column;
    m_domain = domain;
    m_steps = 0;
    m_chosen.clear();
    connect(editor, &QLineEdit::textEdited, this, &KxTypeAhead::textEdited);
}

void KxTypeAhead::textEdited(const QString &text)
{
    if (!m_editor || m_domain.isEmpty())
        return;
    if (m_steps == 0)
        m_chosen.clear();
    ++m_steps;
    QWidget *form = m_grid->window();
    if (!m_popup) {
        m_popup = new KxTypeAheadPopup(form, m_domain);
        connect(m_popup, &KxTypeAheadPopup::picked, this, &KxTypeAhead::pick);
        connect(m_popup, &KxTypeAheadPopup::backToCell, this, [this] {
            if (m_editor)
                m_editor->setFocus();
        });
        connect(m_popup, &KxTypeAheadPopup::failed, this, [this](const QString &error) {
            // A database gone ends the program as everywhere else (the one handler tells it).
            const std::exception_ptr failure = m_popup ? m_popup->failure() : std::exception_ptr();
            if (failure && IsSqlConnectionLost(failure)) {
                KxnHandleAppException(m_grid, failure);
                return;
            }
            // A refusal reads as every database failure does (in Chinese, by its class).
            QString text = error;
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception &e) {
                    text = KxnExceptionText(e);
                } catch (...) {
                }
            }
            m_grid->showError(text);
        });
    }
    kx::Database *db = GetDefaultDatabase();
    const SqlEngine engine = db ? KxSql::engineOf(db->connection()) : SqlEngine::SQLite;
    const QString user = SysInfo() ? SysInfo()->LoginUserId : QString();
    // The list shows beside the cell when its rows arrive; typing goes on meanwhile.
    const QRect cell = m_editor->geometry();
    m_popup->lookUp(KxTypeAheadQuery::build(m_domain, text, user, m_grid->SearchSqlWhere(), engine),
                    QRect(m_editor->parentWidget()->mapTo(form, cell.topLeft()), cell.size()));
}

bool KxTypeAhead::editorKey(QKeyEvent *event)
{
    if (!m_editor || m_domain.isEmpty())
        return false;
    if (event->key() == Qt::Key_Escape) {
        if (m_popup) {
            m_popup->cancel();
            m_popup->hide();
        }
        m_steps = 0;
        return false; // the editor goes back to the cell's value as always
    }
    if (event->key() == Qt::Key_Down && m_steps > 0 && m_popup && !m_editor->text().isEmpty()) {
        m_popup->settle(); // the list of the text typed
    }
    if (event->key() == Qt::Key_Down && m_steps > 0 && m_popup && m_popup->rowCount() > 0
        && !m_editor->text().isEmpty()) {
        m_popup->show();
        m_popup->table()->setFocus();
        m_popup->table()->setCurrentIndex(m_popup->model()->index(0, 0));
        return true;
    }
    return false;
}

QString KxTypeAhead::validate(KxnDBGridColumn *column, const QString &text)
{
    if (m_steps <= 0 || column != m_column || m_picking)
        return text;
    QString result = text;
    if (!m_chosen.isEmpty()) {
        result = m_chosen;
    } else if (!text.trimmed().isEmpty() && m_popup) {
        // The list of the text typed last: its first code. A text that matched nothing is
        // refused and stays in the cell; the run goes on. A list that does not come leaves
        // the text as typed (the grid checks it as a code). A blank text is no code.
        if (m_popup->settle()) {
            if (m_popup->rowCount() == 0)
                m_popup->hide();
            result = m_popup->codeFor(text);
        }
        m_popup->cancel();
    }
    m_steps = 0;
    m_chosen.clear();
    if (m_popup)
        m_popup->hide();
    return result;
}

void KxTypeAhead::pick(const QString &code)
{
    if (code.isEmpty() || !m_column)
        return;
    kx::DataSet *ds = m_grid->dataSet();
    kx::Field *field = m_column->field();
    m_steps = 0;
    m_chosen = code;
    if (m_popup)
        m_popup->hide();
    // The typed text goes; the code picked is the value.
    if (KxDBGridView *view = m_grid->viewFor(m_grid->sectionOf(m_column)); view && m_editor)
        view->cancelEditor(m_editor);
    m_grid->view()->setFocus();
    if (!ds || !field)
        return;
    m_picking = true;
    auto done = qScopeGuard([this] { m_picking = false; });
    try {
        ds->edit();
        field->setAsString(code);
        ds->post();
    } catch (const std::exception &) {
        const std::exception_ptr failure = std::current_exception();
        // A code the data set refuses leaves the field empty.
        kx::Field::FieldEvent validate = std::exchange(field->OnValidate, nullptr);
        try {
            if (ds->state() != kx::DataSetState::Browse)
                field->clear();
        } catch (const std::exception &) {
        }
        field->OnValidate = std::move(validate);
        m_grid->showFailure(failure);
    }
}

void KxTypeAhead::focusChanged(QWidget *now)
{
    if (!m_popup || !now)
        return;
    // Into the popup or back into the grid: the run goes on.
    if (m_popup->isAncestorOf(now) || now == m_popup || m_grid->isAncestorOf(now))
        return;
    end();
}

void KxTypeAhead::end()
{
    m_steps = 0;
    m_chosen.clear();
    delete m_popup.data();
}
