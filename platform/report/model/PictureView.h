#pragma once
// kx::PictureView: a picture. The picture is kept as the bytes of its file (PNG,
// JPEG, BMP ...), so the template stays self-contained; the image is decoded on use.

#include "platform/report/model/ReportView.h"

#include <QByteArray>
#include <QImage>

namespace kx {

class PictureView : public ReportView
{
    Q_OBJECT
    Q_PROPERTY(QByteArray Picture READ pictureData WRITE setPictureData)
    Q_PROPERTY(bool Stretched MEMBER m_stretched)
    Q_PROPERTY(bool Center MEMBER m_center)
    Q_PROPERTY(bool KeepAspect MEMBER m_keepAspect)

public:
    explicit PictureView(QObject *parent = nullptr);
    QString kind() const override { return QStringLiteral("Picture"); }

    QByteArray pictureData() const { return m_data; }
    void setPictureData(const QByteArray &data) { m_data = data; }
    void setPicture(const QImage &image); // stored as PNG; a null image clears it
    QImage picture() const;
    bool stretched() const { return m_stretched; }
    bool center() const { return m_center; }
    bool keepAspect() const { return m_keepAspect; }

private:
    QByteArray m_data;
    bool m_stretched = true;
    bool m_center = false;
    bool m_keepAspect = true;
};

} // namespace kx
