#pragma once

#include <QStyledItemDelegate>

class KxnPropertyInspector;

// The value editors of the property inspector: a list of the choices for an enumeration
// and a Boolean, a spin box for numbers, several lines for a text, one line for the
// rest (colours, fonts, point lists, flags, as the diagram file writes them).
class KxnPropertyDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KxnPropertyDelegate(KxnPropertyInspector *inspector);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Item data roles of a property line.
    static constexpr int NameRole = Qt::UserRole + 1;
    static constexpr int KindRole = Qt::UserRole + 2;   // one of Kind
    static constexpr int ChoicesRole = Qt::UserRole + 3;
    enum Kind { Text, MultiLine, Choice, Integer, Real };

private:
    KxnPropertyInspector *m_inspector;
};
