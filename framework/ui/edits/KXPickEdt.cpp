/*
 * Editable combo box whose list is replaced as a whole through Items. Because of NoInsert, typing
 * never adds an entry.
 */
#include "framework/ui/edits/KXPickEdt.h"

#include "framework/ui/edits/KxEditLook.h"

KxnPickEdit::KxnPickEdit(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    resize(width(), KxEditLook::EditHeight);
    setFont(KxEditLook::font());
    KxEditLook::apply(this, Qt::white, KxEditLook::darkGreen(), Qt::white);
}

QStringList KxnPickEdit::items() const
{
    QStringList list;
    for (int i = 0; i < count(); ++i)
        list << itemText(i);
    return list;
}

void KxnPickEdit::setItems(const QStringList &items)
{
    // The typed text is saved and put back, since clear() empties it along with the list.
    const QString text = currentText();
    clear();
    addItems(items);
    setEditText(text);
}
