#include "platform/report/render/PictureCache.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QMutex>

namespace kx {

namespace {

// Decoded pictures by the bytes of their files (the key shares the bytes of the
// prepared object that shows the picture; a hit compares them whole), at most 64 MiB
// of images (cost in KiB).
struct Cache
{
    QMutex mutex;
    QCache<QByteArray, QImage> images{64 * 1024};
};

Cache &cache()
{
    static Cache c;
    return c;
}

} // namespace

QImage PictureCache::decode(const QByteArray &fileBytes)
{
    if (fileBytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(fileBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMb);
    QImage img;
    if (!reader.read(&img))
        return {};
    return img;
}

QImage PictureCache::image(const QByteArray &fileBytes)
{
    if (fileBytes.isEmpty())
        return {};
    Cache &c = cache();
    {
        QMutexLocker lock(&c.mutex);
        if (const QImage *img = c.images.object(fileBytes))
            return *img;
    }
    const QImage img = decode(fileBytes);
    QMutexLocker lock(&c.mutex);
    // A picture that was no picture is remembered too (as a null image).
    c.images.insert(fileBytes, new QImage(img), int(qMax<qsizetype>(1, img.sizeInBytes() / 1024)));
    return img;
}

} // namespace kx
