/*
 * Builds the value-column editors of the inspector's tree from an item's KindRole and ChoicesRole,
 * and loads and reads them as text. It hands that text to the inspector's SetPropertyText instead
 * of writing the model. A refused value that comes with a cause is shown in a warning after the
 * edit ends.
 */
#include "framework/ui/diagram/KxnPropertyDelegate.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/ui/diagram/KxnPropertyInspector.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <limits>

KxnPropertyDelegate::KxnPropertyDelegate(KxnPropertyInspector *inspector)
    : QStyledItemDelegate(inspector)
    , m_inspector(inspector)
{
}

QWidget *KxnPropertyDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Only the value column of a property line is edited; category lines carry no NameRole and get
    // no editor.
    if (index.column() != 1 || index.data(NameRole).toString().isEmpty())
        return nullptr;
    switch (index.data(KindRole).toInt()) {
    case Choice: {
        auto *box = new QComboBox(parent);
        box->addItems(index.data(ChoicesRole).toStringList());
        return box;
    }
    case Integer: {
        auto *spin = new QSpinBox(parent);
        // The full int range, so any integer value loads without clamping.
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        return spin;
    }
    case Real: {
        auto *spin = new QDoubleSpinBox(parent);
        // Real values are edited within ±1e9 with 3 decimals.
        spin->setRange(-1e9, 1e9);
        spin->setDecimals(3);
        return spin;
    }
    case MultiLine:
        return new QPlainTextEdit(parent);
    default:
        return new QLineEdit(parent);
    }
}

void KxnPropertyDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    // The editor's kind is found by cast in turn; text that does not convert, as for toInt, loads
    // as 0.
    if (auto *box = qobject_cast<QComboBox *>(editor))
        box->setCurrentText(text);
    else if (auto *spin = qobject_cast<QSpinBox *>(editor))
        spin->setValue(text.toInt());
    else if (auto *real = qobject_cast<QDoubleSpinBox *>(editor))
        real->setValue(text.toDouble());
    else if (auto *lines = qobject_cast<QPlainTextEdit *>(editor))
        lines->setPlainText(text);
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(text);
}

void KxnPropertyDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    QString text;
    if (auto *box = qobject_cast<QComboBox *>(editor))
        text = box->currentText();
    else if (auto *spin = qobject_cast<QSpinBox *>(editor))
        text = QString::number(spin->value());
    else if (auto *real = qobject_cast<QDoubleSpinBox *>(editor))
        text = QString::number(real->value(), 'g', 15);
    else if (auto *lines = qobject_cast<QPlainTextEdit *>(editor))
        text = lines->toPlainText();
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        text = line->text();
    QString cause;
    // The model argument is not used: the inspector writes the objects and refreshes the shown
    // text itself. A refusal without a cause stays silent.
    if (!m_inspector->SetPropertyText(index.data(NameRole).toString(), text, &cause) && !cause.isEmpty()) {
        // Said once the editor has closed: a box shown while it commits would take its
        // focus and commit it again.
        QMetaObject::invokeMethod(
            m_inspector, [cause] { ShowKxnWarning(cause); }, Qt::QueuedConnection);
    }
}

void KxnPropertyDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &) const
{
    QRect r = option.rect;
    // A multi-line editor is four rows tall and at least 64 pixels: a 20-pixel row gives 80, a
    // 14-pixel row gives 64.
    if (qobject_cast<QPlainTextEdit *>(editor))
        r.setHeight(std::max(r.height() * 4, 64));
    editor->setGeometry(r);
}
