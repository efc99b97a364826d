#pragma once
// kx::PropertyDelegate: the editors of the property list's value column for the
// properties PropertyKinds knows: check boxes for frame sides and font styles, two
// lists and a check box for alignment, a list of line styles, a colour list (a
// colour may be typed as "#rrggbb") and the font list. The value goes to the item's
// ValueRole as the code the template stores; other properties are edited as text.

#include <QStyledItemDelegate>

namespace kx {

class PropertyDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The item data holding the property's name and its value as stored.
    enum Role { NameRole = Qt::UserRole + 10, ValueRole };

    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace kx
