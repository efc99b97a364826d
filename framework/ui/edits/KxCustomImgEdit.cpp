/*
 * A non-editable combo box whose items each carry a value and an image index in their own item
 * data roles, beside the shown description. SetItems rebuilds the list and keeps the shown item by
 * value; SetImages and SetItems both call applyImages, so icons follow whichever was set last.
 */
#include "framework/ui/edits/KxCustomImgEdit.h"

#include "framework/ui/edits/KxEditLook.h"

namespace {

constexpr int ImgEditValueRole = Qt::UserRole;
constexpr int ImgEditImageRole = Qt::UserRole + 1;

} // namespace

KxnCustomImgEdit::KxnCustomImgEdit(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
    resize(width(), KxEditLook::EditHeight);
    setFont(KxEditLook::font());
}

QList<KxnSelectValue> KxnCustomImgEdit::Items() const
{
    QList<KxnSelectValue> items;
    for (int i = 0; i < count(); ++i)
        items.append({itemData(i, ImgEditValueRole).toString(), itemData(i, ImgEditImageRole).toInt(), itemText(i)});
    return items;
}

void KxnCustomImgEdit::SetItems(const QList<KxnSelectValue> &items)
{
    const QString current = value();
    // No index-change signals while the list is rebuilt, including the restore below.
    QSignalBlocker quiet(this);
    clear();
    for (const KxnSelectValue &item : items) {
        addItem(item.description);
        setItemData(count() - 1, item.value, ImgEditValueRole);
        setItemData(count() - 1, item.imageIndex, ImgEditImageRole);
    }
    applyImages();
    // A value missing from the new items gives -1, so no item is shown.
    setCurrentIndex(indexOfValue(current));
}

void KxnCustomImgEdit::SetImages(const QVector<QPixmap> &images)
{
    m_images = images;
    applyImages();
}

void KxnCustomImgEdit::applyImages()
{
    for (int i = 0; i < count(); ++i) {
        const int image = itemData(i, ImgEditImageRole).toInt();
        // An index outside the image list, such as 3 with two images, gets an empty icon.
        setItemIcon(i, image >= 0 && image < m_images.size() ? QIcon(m_images.at(image)) : QIcon());
    }
}

QString KxnCustomImgEdit::value() const
{
    return currentIndex() >= 0 ? itemData(currentIndex(), ImgEditValueRole).toString() : QString();
}

void KxnCustomImgEdit::setValue(const QString &value)
{
    setCurrentIndex(indexOfValue(value));
}

int KxnCustomImgEdit::indexOfValue(const QString &value) const
{
    // Exact match; with duplicate values the first item wins.
    return findData(value, ImgEditValueRole, Qt::MatchExactly);
}
