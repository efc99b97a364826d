/*
 * Parses a stored logo blob. Byte 0 is the kind and bytes 1 to 4 are skipped. The rest is kept
 * only when the tag from TaggedStream agrees with the kind. Kinds above 3 return with no picture.
 */
#include "framework/report/form/TLSImg.h"

#include "framework/report/component/frAdvPicture.h"

int TLSImg::Load(const QByteArray &blob)
{
    m_picture.clear();
    if (blob.size() < 5)
        return -1;
    const int kind = static_cast<unsigned char>(blob.at(0));
    if (kind > 3)
        return kind;
    const QByteArray bytes = blob.mid(5);
    // The stored kind must match what the bytes are.
    const QByteArray tag = TfrAdvPictureView::TaggedStream(bytes).left(4);
    const bool fits = (kind == 0 && tag == "BMP ") || (kind == 1 && tag == "JPEG") || (kind == 2 && tag == "ICO ")
        || (kind == 3 && (tag == "WMF " || tag == "EMF "));
    if (fits)
        m_picture = bytes;
    return kind;
}
