#pragma once

// TLSImg: the company logo as the system keeps it (SYSCTRL.PIC): one byte of picture
// kind (0 bitmap, 1 JPEG, 2 icon, 3 metafile), four bytes the reader skips, then the
// picture in the file format of its kind. Any other kind, or bytes that are not a
// picture of a kind a picture object can show, give no picture.

#include <QByteArray>

class TLSImg
{
public:
    // Reads the blob: the kind byte, or -1 when the blob is shorter than its header;
    // Picture() holds the picture's file bytes (empty for no picture).
    int Load(const QByteArray &blob);
    QByteArray Picture() const { return m_picture; }
    bool IsEmpty() const { return m_picture.isEmpty(); }

private:
    QByteArray m_picture;
};
