#pragma once

// KxTypeAheadPopup: the small list under a cell or an edit (or above it when it does
// not fit) that shows the master records matching what is typed. It runs its statement
// on the default database and shows the rows without a header. A grid cell's list sizes
// itself per domain ("lookupGrid.ini", or by the environment's type-ahead level) and
// keeps a size the user gives it by its corner grip; a button edit's list has a fixed
// size by the level (setEditSize). A row taken by a click or by Enter is picked().

#include "framework/ui/grid/KxTypeAheadQuery.h"

#include <QFrame>
#include <QPointer>

#include <array>
#include <memory>

class QTableView;

namespace kx {
class DataSetModel;
class DataSource;
class Query;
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

    // Runs the statement; the rows it gives replace the list. Throws the database's
    // error (the list is then empty).
    void run(const KxTypeAheadStatement &statement);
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

Q_SIGNALS:
    void picked(const QString &code);
    // The user left the list upwards or with Esc: the cell takes the keys again.
    void backToCell();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyColumnWidths();

    QString m_domain;
    QTableView *m_table = nullptr;
    std::unique_ptr<kx::Query> m_query;
    std::unique_ptr<kx::DataSource> m_source;
    kx::DataSetModel *m_model = nullptr;
    QWidget *m_grip = nullptr;
};
