#pragma once

// KxTypeAheadPopup: the small list under a cell or an edit (or above it when it does
// not fit) that shows the master records matching what is typed. It runs its statement
// on the default database and shows the rows without a header. A grid cell's list sizes
// itself per domain ("lookupGrid.ini", or by the environment's type-ahead level) and
// keeps a size the user gives it by its corner grip; a button edit's list has a fixed
// size by the level (setEditSize). A row taken by a click or by Enter is picked().
//
// lookUp() never waits for the database: on an embedded catalogue file the statement runs
// in a thread of its own on a connection of its own (SqlReadThread), and the list shows
// when its rows arrive (listed()); a statement whose text was typed over meanwhile is
// interrupted and its rows never show. Whatever needs the list for the text typed last
// (Enter, Down, leaving the cell) waits for it first (settle()). Elsewhere (SQL Server,
// the ODBC path) lookUp() runs the statement at once. The rows and their order are those
// of KxTypeAheadQuery's statement either way.

#include "framework/ui/grid/KxTypeAheadQuery.h"
#include "platform/sql/SqlReadThread.h"

#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QVariantList>

#include <array>
#include <exception>
#include <memory>
#include <vector>

class QTableView;

namespace kx {
class DataSet;
class DataSetModel;
class DataSource;
}

class KxTypeAheadPopup : public QFrame
{
    Q_OBJECT

public:
    KxTypeAheadPopup(QWidget *form, const QString &domain);
    ~KxTypeAheadPopup() override;

    QString domain() const { return m_domain; }
    QTableView *table() const { return m_table; }
    kx::DataSetModel *model() const { return m_model; }

    // Looks the text up: the rows replace the list when they arrive, and the list shows
    // beside the cell (see showAt) unless `cell` is empty. A failure is failed().
    void lookUp(const KxTypeAheadStatement &statement, const QRect &cell);
    // Waits (at most msecs) until the rows of the last lookUp are in the list; false when
    // they did not come in time.
    bool settle(int msecs = kSettleMs);
    // Whether the rows of the last lookUp are still to come.
    bool pending() const { return m_pending; }
    // The rows still to come are not wanted any more (the list stays as it is).
    void cancel() { m_pending = false; }
    // Runs the statement and waits for its rows; they replace the list. Throws the
    // database's error (the list is then empty).
    void run(const KxTypeAheadStatement &statement);
    // The last lookUp's failure as the exception of its kind; null when it did not fail.
    std::exception_ptr failure() const { return m_failure; }
    int rowCount() const;
    // The CODE of the list's current row (the first after a run); empty without rows.
    QString currentCode() const;
    // The code a typed text stands for: the list's current CODE. A text that matched nothing
    // is refused with a message naming it (kx::EDatabaseError), the same in cells and edits.
    QString codeFor(const QString &typed) const;
    // Shows the list beside a cell (its rectangle in the popup's parent), below it when it fits.
    void showAt(const QRect &cell);

    // Where a popup of a size goes for a cell: below it, or above it when its bottom would
    // come within 36 pixels of the form's bottom (when it fits neither way: on the side
    // with more room, never above the form's top).
    static QPoint placement(const QRect &cell, const QSize &size, int formHeight);
    // The column widths for a client width: percentages of it (see KxLookupGridSettings).
    static QList<int> columnWidths(int clientWidth, int columns, const std::array<int, 4> &percents);
    // The size by the type-ahead level when none is saved: 400 by 250 times (level - 1) / 10 + 1.
    static QSize defaultSize(int level);
    // A button edit's list by the level: 250 by 127.5 times (level - 1) / 10 + 1, rounded.
    static QSize editSize(int level);
    // Gives the list the button edit's size, without the corner grip.
    void setEditSize(int level);

    // How long settle() waits by default: a lookup is one statement over one table.
    static constexpr int kSettleMs = 30000;

Q_SIGNALS:
    // The rows of a lookUp are in the list (shown when it was given a cell).
    void listed();
    // A lookUp failed: the database's error (the list is then empty); failure() holds it
    // as the one classifier named it (a database gone is SqlConnectionError).
    void failed(const QString &error);
    void picked(const QString &code);
    // The user left the list upwards or with Esc: the cell takes the keys again.
    void backToCell();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyColumnWidths();
    // The rows of the latest request (from the thread, or read here) put into the list.
    void arrived(quint64 id);
    // Shows the rows (or the failure) of the statement the list waited for.
    void takeResult(SqlReadThread::Result &&result);
    void fill(const QStringList &columns, std::vector<QVariantList> &&rows);

    QString m_domain;
    QTableView *m_table = nullptr;
    std::unique_ptr<kx::DataSet> m_rows;
    std::unique_ptr<kx::DataSource> m_source;
    kx::DataSetModel *m_model = nullptr;
    QWidget *m_grip = nullptr;
    SqlReadThread *m_reader = nullptr; // made on the first lookUp beside an embedded catalogue file
    QString m_readerConnection;
    quint64 m_request = 0; // the reader's request whose rows the list waits for
    bool m_pending = false;
    QRect m_cell; // where the list shows when its rows arrive (empty: not shown)
    QString m_error;
    std::exception_ptr m_failure;
};
