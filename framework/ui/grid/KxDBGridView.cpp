#include "framework/ui/grid/KxDBGridView.h"

#include "framework/core/boxes/KxColorUtil.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxAfterScrollOff.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "framework/ui/grid/KxGridGroupModel.h"
#include "framework/ui/grid/KxGridHeader.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QPainter>
#include <QScrollBar>

#include <utility>

namespace {
constexpr int kGridViewGroupIndent = 16; // pixels per group level
}

KxDBGridView::KxDBGridView(KxnDBGrid *grid, bool fixedBand, QWidget *parent)
    : QTreeView(parent), m_grid(grid), m_fixedBand(fixedBand)
{
    setHeader(new KxGridHeader(this));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setIndentation(0);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setFrameShape(QFrame::NoFrame);
    setTextElideMode(Qt::ElideRight);
    setAllColumnsShowFocus(false);
    header()->setStretchLastSection(false);
    if (fixedBand) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

bool KxDBGridView::editIndex(const QModelIndex &index)
{
    return edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

void KxDBGridView::keyPressEvent(QKeyEvent *event)
{
    if (m_grid->handleKey(event))
        return;
    QTreeView::keyPressEvent(event);
}

bool KxDBGridView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!m_grid->canEditIndex(index))
        return false;
    return QTreeView::edit(index, trigger, event);
}

void KxDBGridView::keyboardSearch(const QString &search)
{
    m_grid->autoSearch(search);
}

void KxDBGridView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(KxGridGroupModel::IsGroupRole).toBool()) {
        drawGroupRow(painter, option.rect, index);
        return;
    }
    QTreeView::drawRow(painter, option, index);
}

void KxDBGridView::drawGroupRow(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    const int level = index.data(KxGridGroupModel::GroupLevelRole).toInt();
    QRect row(0, rect.top(), viewport()->width(), rect.height());
    // Each deeper level a little lighter, so nested groups read apart.
    const QColor fill = m_grid->schemeColor(kxcGrdGrpNode).lighter(100 + 6 * level);
    painter->fillRect(row, fill);
    painter->setPen(m_grid->schemeColor(kxcGrdLine));
    painter->drawLine(row.bottomLeft(), row.bottomRight());
    const QColor text = ReadableTextColor(m_grid->schemeColor(kxcGrdGrpNodeFont), fill);
    const int x = level * kGridViewGroupIndent + 4;
    const int s = 8;
    const QRect arrow(x, row.center().y() - s / 2, s, s);
    QPolygon tri;
    if (isExpanded(index))
        tri << arrow.topLeft() << arrow.topRight() << QPoint(arrow.center().x(), arrow.bottom());
    else
        tri << arrow.topLeft() << arrow.bottomLeft() << QPoint(arrow.right(), arrow.center().y());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(text);
    painter->drawPolygon(tri);
    painter->restore();
    // With a fixed band the caption goes right of it, whole: the band's view draws no caption.
    if (m_fixedBand)
        return;
    int textLeft = x + s + 6;
    if (m_fixedWidth > 0)
        textLeft = qMax(textLeft, m_fixedWidth + 6);
    const QString field = index.data(KxGridGroupModel::GroupFieldRole).toString();
    const KxnDBGridColumn *column = m_grid->columnByFieldName(field);
    const QString caption = column ? column->shownCaption() : field;
    const QString label = QStringLiteral("%1 : %2 (%3)")
                              .arg(caption, index.data(KxGridGroupModel::GroupValueRole).toString())
                              .arg(index.data(KxGridGroupModel::GroupCountRole).toInt());
    painter->setPen(text);
    painter->drawText(row.adjusted(textLeft, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
}

void KxDBGridView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // The indent of the records of a group: the group colour, as a margin.
    if (rect.width() > 0 && !index.data(KxGridGroupModel::IsGroupRole).toBool())
        painter->fillRect(rect, m_grid->schemeColor(kxcGrdGrpNode).lighter(115));
}

void KxDBGridView::contextMenuEvent(QContextMenuEvent *event)
{
    m_grid->PopupLayoutMenu(event->globalPos());
    event->accept();
}

void KxDBGridView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.data(KxGridGroupModel::IsGroupRole).toBool()) {
        const int x = index.data(KxGridGroupModel::GroupLevelRole).toInt() * kGridViewGroupIndent;
        if (event->position().x() >= x && event->position().x() < x + kGridViewGroupIndent + 4) {
            setExpanded(index.sibling(index.row(), 0), !isExpanded(index.sibling(index.row(), 0)));
            event->accept();
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void KxDBGridView::mouseReleaseEvent(QMouseEvent *event)
{
    // The end of a row drag moves the data set once more: no scroll event for it.
    if (state() == DragSelectingState) {
        KxAfterScrollOff quiet(m_grid->dataSet());
        QTreeView::mouseReleaseEvent(event);
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

QModelIndex KxDBGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTreeView::moveCursor(cursorAction, modifiers);
    // Left and right move between the columns of both bands, whichever view has the focus.
    if (m_fixedBand && (cursorAction == MoveLeft || cursorAction == MoveRight) && currentIndex().isValid()) {
        KxDBGridView *main = m_grid->view();
        if (main && main != this) {
            const QModelIndex other = main->moveCursor(cursorAction, modifiers);
            if (other.isValid())
                return other;
        }
    }
    return next;
}

void KxDBGridView::doItemsLayout()
{
    // The fixed band's view lays out its rows once it shows: hidden (a grid without a
    // fixed band) it would lay out every row for nothing.
    if (m_fixedBand && isHidden()) {
        m_layoutWhenShown = true;
        return;
    }
    auto *rows = qobject_cast<KxGridGroupModel *>(model());
    if (rows)
        rows->setLayingOut(true);
    const auto laidOut = qScopeGuard([rows] {
        if (rows)
            rows->setLayingOut(false);
    });
    const int count = rows ? rows->rowCount() : 0;
    const int rowHeight = count > 0 ? sizeHintForRow(0) : 0;
    const bool full = rowHeight > 0 && qint64(count) * rowHeight > viewport()->height();
    if (!full) {
        QTreeView::doItemsLayout();
        return;
    }
    rows->setFetchHeld(true);
    const auto release = qScopeGuard([rows] { rows->setFetchHeld(false); });
    QTreeView::doItemsLayout();
}

void KxDBGridView::showEvent(QShowEvent *event)
{
    QTreeView::showEvent(event);
    // Laid out at once: the grid matches the band's scrolling to the main view's next.
    if (std::exchange(m_layoutWhenShown, false))
        doItemsLayout();
}

void KxDBGridView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QTreeView::scrollTo(index, hint);
    if (m_fixedBand || m_fixedWidth <= 0 || !index.isValid())
        return;
    // A cell outside the fixed band must not end up under it.
    KxDBGridView *fixed = m_grid->frozenView();
    if (fixed && !fixed->isHidden() && !fixed->isColumnHidden(index.column()))
        return;
    const QRect r = visualRect(index);
    if (r.isValid() && r.left() < m_fixedWidth)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r.left() - m_fixedWidth);
}

void KxDBGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    // The view that shows the new column takes the focus, so typing edits there.
    if (hasFocus() && current.isValid() && m_grid->viewFor(current.column()) != this) {
        if (KxDBGridView *other = m_grid->viewFor(current.column()))
            other->setFocus();
    }
}

void KxDBGridView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // A record's move selects its row once the data set opened again; the base class asks
    // the rectangle of every cell selected and unselected, which lays the rows out there
    // and then, once per record. The paint lays them out anyway, as many moves as there
    // were: the viewport is painted whole. Accessibility hears of the selection as before.
    if (QAccessible::isActive()) {
        QTreeView::selectionChanged(selected, deselected);
        return;
    }
    if (isVisible() && updatesEnabled())
        viewport()->update();
}

bool KxDBGridView::submitEditor(QWidget *editor)
{
    auto *delegate = qobject_cast<KxGridDelegate *>(itemDelegate());
    commitData(editor);
    if (delegate && delegate->refused(editor))
        return false;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void KxDBGridView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    auto *delegate = qobject_cast<KxGridDelegate *>(itemDelegate());
    if (delegate && delegate->refused(editor) && hint != QAbstractItemDelegate::RevertModelCache) {
        // A refused value keeps its editor open on its cell.
        const QModelIndex cell = delegate->refusedIndex();
        if (cell.isValid() && currentIndex() != cell)
            selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
        editor->setFocus();
        return;
    }
    if (delegate && delegate->refused(editor))
        delegate->clearRefusal();
    QTreeView::closeEditor(editor, hint);
}
