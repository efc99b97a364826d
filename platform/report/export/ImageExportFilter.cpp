/*
 * Renders each exported page to an image: OnBeginPage clears a page record, OnData collects its
 * objects, and OnEndPage paints them on white at the set resolution and writes the picture, the
 * first page to the export stream and later pages to numbered files beside it.
 */
#include "platform/report/export/ImageExportFilter.h"

#include "platform/report/model/ReportError.h"
#include "platform/report/render/PageRenderer.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace kx {

ImageExportFilter::ImageExportFilter(const QByteArray &format, QObject *parent)
    : ExportFilter(parent)
    , m_format(format.toUpper())
{
    // The format was uppercased, so "jpg" registers the JPEG entry; any other format registers the
    // PNG one.
    if (m_format == "JPEG" || m_format == "JPG")
        registerFilter(this, QStringLiteral("JPEG picture (*.jpg)"), QStringLiteral("*.jpg"));
    else
        registerFilter(this, QStringLiteral("PNG picture (*.png)"), QStringLiteral("*.png"));
}

QString ImageExportFilter::pageFileName(const QString &fileName, int page)
{
    // Page 1 keeps the export name; pageFileName("out/r.png", 3) gives "out/r_3.png".
    if (page <= 1)
        return fileName;
    const QFileInfo fi(fileName);
    return fi.dir().filePath(QStringLiteral("%1_%2.%3").arg(fi.completeBaseName()).arg(page).arg(fi.suffix()));
}

void ImageExportFilter::OnEndPage()
{
    ++m_pageNo;
    const PreparedPage *record = currentPageRecord();
    // Without a page record the size falls back to 794 x 1123 units.
    const int w = record ? record->widthUnits : 794, h = record ? record->heightUnits : 1123;
    // Units are taken at 96 per inch; at 192 dpi a 794-unit page becomes 1588 pixels wide.
    const double scale = m_dpi / 96.0;
    QImage img(int(w * scale), int(h * scale), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(m_dpi / 0.0254));
    img.setDotsPerMeterY(int(m_dpi / 0.0254));
    img.fill(Qt::white);
    {
        // The painter is scoped so painting ends before the image is saved.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        PageRenderer::beginUnits(p, m_dpi);
        PageRenderer::drawPage(p, m_page);
    }
    // Qt's writer is named "JPEG", so "JPG" is mapped to it.
    const char *fmt = m_format == "JPG" ? "JPEG" : m_format.constData();
    const bool ok = m_pageNo == 1 ? img.save(stream(), fmt) : img.save(pageFileName(fileName(), m_pageNo), fmt);
    if (!ok)
        throw ReportError(QStringLiteral("%1: page %2 cannot be written").arg(fileName()).arg(m_pageNo));
}

} // namespace kx
