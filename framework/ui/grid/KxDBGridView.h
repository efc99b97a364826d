#pragma once

// KxDBGridView: a view of a KxnDBGrid. The grid has a main view and, while it
// has a fixed band, a second view laid over the main view's left part that
// shows only the fixed band's columns and scrolls with it vertically. Both show
// the grid's rows (a tree: group rows are the parent rows) with one selection,
// and hand keys, menus and editing decisions to the grid.

#include <QTreeView>

class KxnDBGrid;

class KxDBGridView : public QTreeView
{
    Q_OBJECT

public:
    KxDBGridView(KxnDBGrid *grid, bool fixedBand, QWidget *parent);

    KxnDBGrid *grid() const { return m_grid; }
    bool isFixedBand() const { return m_fixedBand; }
    // Opens the editor of an index (a public entry to edit()).
    bool editIndex(const QModelIndex &index);
    // The width the fixed band covers on the main view (0 without one).
    void setFixedBandWidth(int width) { m_fixedWidth = width; }
    int fixedBandWidth() const { return m_fixedWidth; }
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // QTreeView reads another batch of rows on every layout and lays out again once they
    // came; a view whose rows fill it reads more only as it scrolls to the end. The fixed
    // band's view lays out only while it shows.
    void doItemsLayout() override;
    void keyboardSearch(const QString &search) override;
    // A rectangle of an index in viewport coordinates (visualRect is protected in parts).
    QRect cellRect(const QModelIndex &index) const { return visualRect(index); }
    bool isEditing() const { return state() == EditingState; }
    // Writes the open editor's value and closes it; false (the editor left open)
    // when the value was refused.
    bool submitEditor(QWidget *editor);
    // Closes an editor without writing its value.
    void cancelEditor(QWidget *editor) { closeEditor(editor, QAbstractItemDelegate::RevertModelCache); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // The rows whose selection changed are painted again: the viewport whole, without
    // asking each cell's rectangle (which lays out the rows at once after every reset).
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void showEvent(QShowEvent *event) override;

private:
    void drawGroupRow(QPainter *painter, const QRect &rect, const QModelIndex &index) const;

    KxnDBGrid *m_grid;
    bool m_fixedBand;
    int m_fixedWidth = 0;
    bool m_layoutWhenShown = false;
};
