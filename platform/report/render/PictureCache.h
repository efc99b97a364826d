#pragma once
// kx::PictureCache: pictures decoded once by their content. Prepared objects carry a
// picture as the bytes of its file; every page that shows the same picture (a logo
// in the page header) gets the same decoded image from here, so it is decoded once
// per report, and a PDF file holds it once (the PDF writer embeds an image once,
// however often it is drawn). Decoding runs under an allocation limit, so a picture
// that claims a huge size is no picture rather than an exhausted memory. Drawing may
// run on a worker thread (PDF output): the cache is shared and locked.

#include <QByteArray>
#include <QImage>

namespace kx {

class PictureCache
{
public:
    // What a decoder may allocate for one picture, in MiB.
    static constexpr int kAllocationLimitMb = 128;

    // The decoded picture of a file's bytes, from the cache when it was decoded
    // before; null for bytes that are no picture Qt reads.
    static QImage image(const QByteArray &fileBytes);
    // Decodes without the cache, under the allocation limit; null when the bytes are
    // no picture.
    static QImage decode(const QByteArray &fileBytes);
};

} // namespace kx
