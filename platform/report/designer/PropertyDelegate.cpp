/*
 * Gives the property list's value column special editors, chosen through PropertyKinds by the
 * property's name, which is read from NameRole. The three steps follow Qt's delegate order:
 * createEditor builds the widget, setEditorData loads it from the integer or string in ValueRole,
 * and setModelData writes the result back to ValueRole, never to the display text. Bit-set editors
 * tie each check box to its bit through the object name "Bit<n>", so loading and saving need no
 * other bookkeeping. Properties of the Plain kind fall back to the default text editor.
 */
#include "platform/report/designer/PropertyDelegate.h"

#include "platform/report/designer/PropertyKinds.h"
#include "platform/report/model/ReportTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QPixmap>

namespace kx {

namespace {

PropertyKinds::Kind delegateKind(const QModelIndex &index)
{
    // The kind comes from the name alone, so a property's type plays no part in which editor it
    // gets.
    return PropertyKinds::kindOf(index.data(PropertyDelegate::NameRole).toString());
}

QComboBox *choiceBox(QWidget *parent, const char *name, const QList<QPair<int, QString>> &choices)
{
    // Each entry shows its text and carries its code as item data, which setModelData ORs into the
    // value.
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const auto &c : choices)
        box->addItem(c.second, c.first);
    return box;
}

} // namespace

QWidget *PropertyDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    const PropertyKinds::Kind kind = delegateKind(index);
    switch (kind) {
    case PropertyKinds::FrameSides:
    case PropertyKinds::FontStyles:
    case PropertyKinds::Alignment: {
        auto *editor = new QWidget(parent);
        editor->setObjectName(QStringLiteral("BitsEditor"));
        // A plain widget paints no background by default, so without auto-fill the cell's text
        // would show through. Strong focus lets the editor keep the keyboard while it is open.
        editor->setAutoFillBackground(true);
        editor->setFocusPolicy(Qt::StrongFocus);
        auto *row = new QHBoxLayout(editor);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(4);
        // Alignment gets two code lists plus one check box for the vertical-text bit; the other
        // bit sets get one box per bit.
        if (kind == PropertyKinds::Alignment) {
            row->addWidget(choiceBox(editor, "Horizontal", PropertyKinds::horizontalAlignments()));
            row->addWidget(choiceBox(editor, "Vertical", PropertyKinds::verticalAlignments()));
            auto *turned = new QCheckBox(QStringLiteral("直书"), editor);
            turned->setObjectName(QStringLiteral("Bit%1").arg(MemoAlign::Vertical));
            row->addWidget(turned);
        } else {
            for (const auto &b : PropertyKinds::bits(kind)) {
                auto *box = new QCheckBox(b.second, editor);
                // The bit value is kept in the object name: a bit of 4 gives "Bit4", and mid(3)
                // reads 4 back.
                box->setObjectName(QStringLiteral("Bit%1").arg(b.first));
                row->addWidget(box);
            }
        }
        row->addStretch();
        return editor;
    }
    case PropertyKinds::FrameLine: {
        auto *box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("FrameLine"));
        // The entries are in line-style order, so the list index is itself the stored code.
        box->addItems(PropertyKinds::frameLines());
        return box;
    }
    case PropertyKinds::Colour: {
        auto *box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("Colour"));
        box->setEditable(true);
        for (const auto &c : PropertyKinds::namedColours()) {
            QPixmap swatch(12, 12);
            // clNone gets a transparent swatch rather than a colour converted from it.
            swatch.fill(c.second == clNone ? QColor(Qt::transparent) : TColorToQColor(c.second));
            box->addItem(QIcon(swatch), c.first, c.second);
        }
        return box;
    }
    case PropertyKinds::FontName: {
        auto *box = new QFontComboBox(parent);
        box->setObjectName(QStringLiteral("FontName"));
        return box;
    }
    case PropertyKinds::Plain:
        break;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void PropertyDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const PropertyKinds::Kind kind = delegateKind(index);
    // The value is read as an integer for every kind; FontName reads the same role again as a
    // string below.
    const int value = index.data(ValueRole).toInt();
    switch (kind) {
    case PropertyKinds::FrameSides:
    case PropertyKinds::FontStyles:
    case PropertyKinds::Alignment:
        for (QCheckBox *box : editor->findChildren<QCheckBox *>())
            box->setChecked(value & box->objectName().mid(3).toInt());
        if (kind == PropertyKinds::Alignment) {
            auto *h = editor->findChild<QComboBox *>(QStringLiteral("Horizontal"));
            auto *v = editor->findChild<QComboBox *>(QStringLiteral("Vertical"));
            // An alignment code found in neither list selects the first entry rather than none.
            h->setCurrentIndex(qMax(0, h->findData(PropertyKinds::horizontalOf(value))));
            v->setCurrentIndex(qMax(0, v->findData(PropertyKinds::verticalOf(value))));
        }
        return;
    case PropertyKinds::FrameLine:
        static_cast<QComboBox *>(editor)->setCurrentIndex(value);
        return;
    case PropertyKinds::Colour:
        // The colour is shown as text, so setModelData parses whatever text is there, whether
        // picked or typed.
        static_cast<QComboBox *>(editor)->setEditText(PropertyKinds::describe(kind, value));
        return;
    case PropertyKinds::FontName:
        static_cast<QComboBox *>(editor)->setEditText(index.data(ValueRole).toString());
        return;
    case PropertyKinds::Plain:
        break;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void PropertyDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const PropertyKinds::Kind kind = delegateKind(index);
    switch (kind) {
    case PropertyKinds::FrameSides:
    case PropertyKinds::FontStyles:
    case PropertyKinds::Alignment: {
        // The value is rebuilt from scratch: each checked box ORs in its bit, and for alignment
        // each list ORs in its current code.
        int value = 0;
        for (const QCheckBox *box : editor->findChildren<QCheckBox *>())
            if (box->isChecked())
                value |= box->objectName().mid(3).toInt();
        if (kind == PropertyKinds::Alignment)
            for (const QComboBox *box : editor->findChildren<QComboBox *>())
                value |= box->currentData().toInt();
        model->setData(index, value, ValueRole);
        return;
    }
    case PropertyKinds::FrameLine:
        model->setData(index, static_cast<QComboBox *>(editor)->currentIndex(), ValueRole);
        return;
    case PropertyKinds::Colour: {
        int colour = 0;
        // Text that doesn't parse as a colour writes nothing, leaving the stored value as it was.
        if (PropertyKinds::parseColour(static_cast<QComboBox *>(editor)->currentText(), colour))
            model->setData(index, colour, ValueRole);
        return;
    }
    case PropertyKinds::FontName:
        model->setData(index, static_cast<QComboBox *>(editor)->currentText().trimmed(), ValueRole);
        return;
    case PropertyKinds::Plain:
        break;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void PropertyDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    // Check-box rows and lists are wider than the cell's text, so the editor may grow past the
    // cell to its size hint.
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    // Check boxes and lists need more room than the cell's text.
    editor->setMinimumWidth(editor->sizeHint().width());
}

} // namespace kx
