#pragma once

#include "framework/ui/edits/KxDomainValues.h"

#include <QComboBox>
#include <QPixmap>
#include <QVector>

// What the framework's image edits share: a drop-down list of items, each a value
// (what the edit stands for), an image index and a description (what the list shows,
// beside the image of that index when an image list is set).
class KxnCustomImgEdit : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString Value READ value WRITE setValue)
public:
    explicit KxnCustomImgEdit(QWidget *parent = nullptr);

    QList<KxnSelectValue> Items() const;
    void SetItems(const QList<KxnSelectValue> &items);
    void SetImages(const QVector<QPixmap> &images);

    // The value of the shown item; empty when none is shown.
    QString value() const;
    // Shows the item of that value (none when no item has it).
    void setValue(const QString &value);
    int indexOfValue(const QString &value) const;

private:
    void applyImages();

    QVector<QPixmap> m_images;
};
