/*
 * Shows type-ahead lookup rows in a table, in a frame that is a child of the form and sits beside
 * a cell. lookUp turns a KxTypeAheadStatement into a read request and either hands it to a
 * background SqlReadThread, whose answer comes back later through arrived, or runs it at once.
 * Both paths end in takeResult, which fills the in-memory data set behind the model, shows the
 * frame and emits listed or failed. Only the id of the newest request is accepted, so older
 * answers are dropped. settle lets a caller wait for the pending answer. Picks leave as picked (a
 * click or Enter), and a return to the cell leaves as backToCell.
 */
#include "framework/ui/grid/KxTypeAheadPopup.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/grid/KxGridValueRules.h"
#include "framework/ui/grid/KxLookupGridSettings.h"
#include "platform/sql/SqlReadThread.h"
#include "platform/vcl/CurrentRowLink.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Params.h"
#include "platform/vcl/Query.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QSizeGrip>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcTypeAhead, "kx.ui.grid.typeahead")

namespace {

constexpr int kTypeAheadFirstColumnWidth = 120;

// A statement of KxTypeAheadQuery (":NAME" parameters, values in the order the names first
// appear) as the reader runs it: "?" markers, a value for each, as the engine takes it.
SqlReadThread::Statement KxTypeAheadReadStatement(const QString &sql, const QVariantList &values, bool sqlite)
{
    // toPositional lists the name of every marker, repeats included, while the values hold one
    // entry per distinct name in first-appearance order, matched without regard to case. For ":C
    // OR :N OR :c" the names are C, N, c, the order is C, N, and values [v0, v1] give the markers
    // v0, v1, v0.
    QStringList names;
    SqlReadThread::Statement st;
    st.sql = kx::Params::toPositional(sql, &names);
    QStringList order; // upper-cased, in the order the names first appear
    for (const QString &n : std::as_const(names))
        if (!order.contains(n.toUpper()))
            order.append(n.toUpper());
    for (const QString &n : std::as_const(names))
        st.values.append(kx::Query::engineValue(values.value(order.indexOf(n.toUpper())), sqlite, n));
    return st;
}

// The codes that begin with the text first: a full list of them is the answer.
SqlReadThread::Request KxTypeAheadReadRequest(const KxTypeAheadStatement &statement, bool sqlite)
{
    SqlReadThread::Request request;
    if (!statement.prefixSql.isEmpty()) {
        // enough is set only when there is a prefix statement, and then to KxTypeAheadQuery's row
        // limit; that statement is placed ahead of the main one.
        request.statements.append(KxTypeAheadReadStatement(statement.prefixSql, statement.prefixValues, sqlite));
        request.enough = KxTypeAheadQuery::kRowLimit;
    }
    request.statements.append(KxTypeAheadReadStatement(statement.sql, statement.values, sqlite));
    return request;
}

} // namespace

KxTypeAheadPopup::KxTypeAheadPopup(QWidget *form, const QString &domain)
    : QFrame(form), m_domain(domain.toUpper()), m_rows(std::make_unique<kx::DataSet>()),
      m_source(std::make_unique<kx::DataSource>())
{
    setObjectName(QStringLiteral("lookup"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    setMinimumSize(101, 21);
    setMaximumSize(999, 999);
    m_source->setDataSet(m_rows.get());
    m_model = new kx::DataSetModel(this);
    m_model->setDataSource(m_source.get());
    m_table = new QTableView(this);
    m_table->setModel(m_model);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    // The row height is the font height plus 2, but never less than 15 pixels.
    m_table->verticalHeader()->setDefaultSectionSize(qMax(15, m_table->fontMetrics().height() + 2));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setFont(KxEnv::frameworkFont());
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this); // its width sets the columns' widths
    kx::CurrentRowLink::attach(m_table); // the current row is the query's record
    connect(m_table, &QAbstractItemView::clicked, this, [this] {
        if (!currentCode().isEmpty())
            Q_EMIT picked(currentCode());
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(m_table);
    m_grip = new QSizeGrip(this);
    m_grip->installEventFilter(this);
    // Without a saved size the level scales the default; without SysInfo the level is 1, which
    // gives 400 by 250. The frame stays hidden until rows arrive.
    const QSize saved = KxLookupGridSettings::size(m_domain);
    resize(saved.isValid() ? saved : defaultSize(SysInfo() ? SysInfo()->TypeAheadLevel : 1));
    hide();
}

KxTypeAheadPopup::~KxTypeAheadPopup()
{
    delete m_reader; // what it still reads is interrupted
    // Member objects are destroyed before the QObject base deletes the child model, so the model
    // is detached here; otherwise it would still point at m_source and m_rows after they are gone.
    m_model->setDataSource(nullptr);
}

QSize KxTypeAheadPopup::defaultSize(int level)
{
    // The scale is 1 + (level - 1) / 10. For level 3 it is 1.2, which gives 480 by 300; editSize
    // gives 300 by 153 for the same level.
    const double x = (level - 1) / 10.0 + 1;
    return QSize(int(std::lround(400 * x)), int(std::lround(250 * x)));
}

QSize KxTypeAheadPopup::editSize(int level)
{
    const double x = (level - 1) / 10.0 + 1;
    return QSize(int(std::lround(250 * x)), int(std::lround(127.5 * x)));
}

void KxTypeAheadPopup::setEditSize(int level)
{
    // Without the grip the user cannot resize the frame, so a popup of edit size never reaches the
    // grip's release handler that saves the size.
    m_grip->hide();
    resize(editSize(level));
}

QPoint KxTypeAheadPopup::placement(const QRect &cell, const QSize &size, int formHeight)
{
    // Below the cell is preferred while the frame's bottom stays more than 36 pixels above the
    // form's bottom; otherwise it goes above with a 3 pixel gap. Example: a cell at 100..119, a
    // height of 300 and a form of 350 fit neither way, and 230 is at least 100, so y is 120.
    const int below = cell.bottom() + 1;
    if (below + size.height() < formHeight - 36)
        return QPoint(cell.left(), below);
    const int above = cell.top() - size.height() - 3;
    if (above >= 0)
        return QPoint(cell.left(), above);
    // Neither fits: the side with more room, never above the form's top.
    return QPoint(cell.left(), formHeight - below >= cell.top() ? below : 0);
}

QList<int> KxTypeAheadPopup::columnWidths(int clientWidth, int columns, const std::array<int, 4> &percents)
{
    QList<int> out;
    if (columns <= 0)
        return out;
    // Column 0 takes percents[0]. With two columns the second takes the rest, and percents[1] is
    // ignored. With three, the third takes the rest. From four on, columns past the fourth copy
    // the fourth's width. For a width of 500 and the defaults, three columns get 150, 200 and 150.
    const auto part = [clientWidth](int percent) { return int(std::lround(clientWidth * percent / 100.0)); };
    out.append(part(percents[0]));
    if (columns == 2) {
        out.append(clientWidth - out.first());
    } else if (columns == 3) {
        out.append(part(percents[1]));
        out.append(clientWidth - out.at(0) - out.at(1));
    } else if (columns >= 4) {
        for (int i = 1; i < 4; ++i)
            out.append(part(percents[size_t(i)]));
        for (int i = 4; i < columns; ++i)
            out.append(out.at(3));
    }
    return out;
}

void KxTypeAheadPopup::applyColumnWidths()
{
    const int columns = m_model->columnCount();
    if (columns == 0)
        return;
    m_table->setColumnWidth(0, kTypeAheadFirstColumnWidth);
    const QList<int> widths = columnWidths(m_table->viewport()->width(), columns, KxLookupGridSettings::percents(m_domain));
    for (qsizetype c = 0; c < widths.size(); ++c)
        m_table->setColumnWidth(int(c), widths.at(c));
}

void KxTypeAheadPopup::lookUp(const KxTypeAheadStatement &statement, const QRect &cell)
{
    m_cell = cell;
    m_error.clear();
    m_failure = nullptr;
    kx::Database *database = kx::Database::find(DBUtil() ? DBUtil()->DefaultDatabaseName() : GetDefaultAliasName());
    const QSqlDatabase db = database ? database->connection() : QSqlDatabase();
    const bool sqlite = KxSql::engineOf(db) != SqlEngine::SqlServer;
    const SqlReadThread::Request request = KxTypeAheadReadRequest(statement, sqlite);
    if (SqlReadThread::canReadBeside(db)) {
        // A reader is tied to one connection, so it is rebuilt when the default database's
        // connection name changes.
        if (m_reader && m_readerConnection != db.connectionName()) {
            delete m_reader;
            m_reader = nullptr;
        }
        if (!m_reader) {
            m_reader = new SqlReadThread(db, this);
            m_readerConnection = db.connectionName();
            connect(m_reader, &SqlReadThread::ready, this, &KxTypeAheadPopup::arrived);
        }
        // The id is kept so that arrived and settle take only this answer.
        m_request = m_reader->request(request);
        m_pending = true;
        return;
    }
    // Elsewhere the statement runs here and now.
    if (!db.isValid() || !db.isOpen()) {
        // With no open database the list is emptied and failed is emitted with a connection-lost
        // failure; KxTypeAhead hands such a failure to the application's exception handler.
        m_request = 0;
        m_pending = false;
        // The database is gone: the lookup fails as any statement on it does.
        m_error = QStringLiteral("Database '%1' is not connected").arg(database ? database->databaseName() : QString());
        m_failure = MakeSqlFailure(SqlFailureKind::ConnectionLost, m_error);
        fill({}, {});
        Q_EMIT failed(m_error);
        return;
    }
    SqlReadThread::Result result = SqlReadThread::runHere(db, request);
    takeResult(std::move(result));
}

void KxTypeAheadPopup::arrived(quint64 id)
{
    // Answers to superseded requests, or arriving when nothing is pending, are ignored.
    if (!m_reader || !m_pending || id != m_request)
        return;
    SqlReadThread::Result result = m_reader->take(id);
    if (result.id != id)
        return;
    takeResult(std::move(result));
}

void KxTypeAheadPopup::takeResult(SqlReadThread::Result &&result)
{
    m_pending = false;
    m_error = result.error;
    m_failure = result.failure();
    // The list is refilled even on an error, so old rows never stay shown for a new text; an error
    // keeps the frame where it is.
    fill(result.columns, std::move(result.rows));
    if (!m_error.isEmpty()) {
        Q_EMIT failed(m_error);
        return;
    }
    // run passes an empty cell, so a lookup made through it never shows the frame.
    if (!m_cell.isEmpty())
        showAt(m_cell);
    Q_EMIT listed();
}

bool KxTypeAheadPopup::settle(int msecs)
{
    if (!m_pending)
        return true;
    // The reader is absent here when the last request went through the synchronous path; that path
    // clears m_pending, so it returns above.
    if (!m_reader || !m_reader->wait(m_request, msecs)) {
        qCWarning(lcTypeAhead).noquote() << "the type-ahead list did not come within" << msecs << "ms";
        return false;
    }
    arrived(m_request);
    // This can still be false when arrived refused the answer because its id did not match.
    return !m_pending;
}

void KxTypeAheadPopup::fill(const QStringList &columns, std::vector<QVariantList> &&rows)
{
    // The fields are rebuilt only when the column names differ, so successive lookups of one
    // domain keep the same fields.
    m_rows->close();
    bool same = m_rows->fieldCount() == columns.size();
    for (int i = 0; same && i < columns.size(); ++i)
        same = m_rows->field(i)->fieldName() == columns.at(i);
    if (!same) {
        while (m_rows->fieldCount() > 0)
            delete m_rows->field(m_rows->fieldCount() - 1);
        for (const QString &c : columns)
            m_rows->addField(c, kx::FieldType::String);
    }
    // With no columns the data set stays closed, so rowCount reports 0 and currentCode is empty.
    if (m_rows->fieldCount() == 0)
        return;
    // Every value as the text it reads as; a null stays null.
    for (QVariantList &row : rows)
        for (QVariant &v : row)
            v = v.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.toString());
    m_rows->open();
    m_rows->appendLoadedRows(std::move(rows));
    applyColumnWidths();
    // The first row is made current, which is the code that Enter and codeFor take when the user
    // has not moved.
    if (m_model->rowCount() > 0)
        m_table->selectionModel()->setCurrentIndex(m_model->index(0, 0), QItemSelectionModel::ClearAndSelect
                                                                             | QItemSelectionModel::Rows);
}

void KxTypeAheadPopup::run(const KxTypeAheadStatement &statement)
{
    lookUp(statement, {});
    // A timeout throws; otherwise a failure stored by takeResult is rethrown to the caller.
    if (!settle())
        throw kx::EDatabaseError(QStringLiteral("The list of codes did not come in time"));
    if (m_failure)
        std::rethrow_exception(m_failure);
}

int KxTypeAheadPopup::rowCount() const
{
    return m_rows->active() ? m_rows->rowCount() : 0;
}

QString KxTypeAheadPopup::currentCode() const
{
    // The code comes from a column named CODE; a statement without one, or with no rows, yields an
    // empty code.
    const kx::Field *code = m_rows->active() ? m_rows->findField(QStringLiteral("CODE")) : nullptr;
    return code && !m_rows->isEmpty() ? code->asString() : QString();
}

QString KxTypeAheadPopup::codeFor(const QString &typed) const
{
    // refuseUnknownCode always throws, so a code is returned only when rows are listed. typed is
    // used only for the message.
    if (rowCount() == 0)
        KxGridValueRules::refuseUnknownCode(typed);
    return currentCode();
}

void KxTypeAheadPopup::showAt(const QRect &cell)
{
    const QWidget *form = parentWidget();
    move(placement(cell, size(), form ? form->height() : 0));
    raise();
    show();
    // The layout is activated first, so the viewport already has its final width when the column
    // widths are computed from it.
    layout()->activate();
    applyColumnWidths();
}

void KxTypeAheadPopup::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The grip is not in the layout, so it is moved to the bottom-right corner by hand and raised
    // above the table.
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    m_grip->raise();
}

bool KxTypeAheadPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grip && event->type() == QEvent::MouseButtonRelease) {
        // The size the user gave stays for the domain.
        applyColumnWidths();
        try {
            KxLookupGridSettings::saveSize(m_domain, size());
        } catch (const std::exception &e) {
            qCWarning(lcTypeAhead).noquote() << e.what();
        }
    } else if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int row = m_table->currentIndex().row();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !currentCode().isEmpty()) {
            Q_EMIT picked(currentCode());
            return true;
        }
        // Esc, or Up on the first row (or with no current row), returns to the cell; other keys
        // reach the table as usual.
        if (key->key() == Qt::Key_Escape || (key->key() == Qt::Key_Up && row <= 0)) {
            Q_EMIT backToCell();
            return true;
        }
    } else if (watched == m_table->viewport() && event->type() == QEvent::Resize) {
        // The widths follow the viewport's width, so every resize of it recomputes them.
        applyColumnWidths();
    }
    return QFrame::eventFilter(watched, event);
}
