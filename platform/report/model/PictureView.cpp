/*
 * Converts between a QImage and the stored file bytes. Setting an image re-encodes it as PNG, and
 * reading decodes whatever format the bytes hold.
 */
#include "platform/report/model/PictureView.h"

#include <QBuffer>

namespace kx {

PictureView::PictureView(QObject *parent)
    : ReportView(parent)
{
}

void PictureView::setPicture(const QImage &image)
{
    // The data is cleared first, so a null image leaves no picture rather than the previous one.
    m_data.clear();
    if (image.isNull())
        return;
    QBuffer buf(&m_data);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
}

QImage PictureView::picture() const
{
    // Empty bytes, or bytes that do not decode, give a null image.
    return m_data.isEmpty() ? QImage() : QImage::fromData(m_data);
}

} // namespace kx
