/*
 * Paints list-widget rows with DrawEtchedListItem and leaves other views to the standard delegate;
 * each row is 6 pixels taller than the standard size hint.
 */
#include "framework/ui/diagram/KxnEtchedItemDelegate.h"

#include "framework/core/boxes/KxColorUtil.h"

#include <QListWidget>
#include <QPainter>

void KxnEtchedItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *list = qobject_cast<const QListWidget *>(option.widget);
    if (!list) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    DrawEtchedListItem(*painter, *list, index.row(), option.rect);
}

QSize KxnEtchedItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    return {base.width(), base.height() + 6};
}
