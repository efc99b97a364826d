#pragma once

#include <QPixmap>
#include <QStringList>
#include <QVector>

// A host program's image list of button glyphs with, parallel to the images,
// the upper-case glyph names and their captions.
struct KxnSharedImageList
{
    QVector<QPixmap> images;
    QStringList names;
    QStringList captions;
};

// The process-wide image list; null unless a host program registers one (the SMS server does not).
KxnSharedImageList *SharedImageList();
void SetSharedImageList(KxnSharedImageList *list);

// Caption := empty; the upper-cased name is looked up; when found the caption at
// that position (when there is one) and the image are returned. Answers whether found.
bool GetSharedImage(const KxnSharedImageList *list, const QString &name, QPixmap &bitmap, QString &caption);
