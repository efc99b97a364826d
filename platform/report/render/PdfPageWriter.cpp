/*
 * Wraps a QPdfWriter and one QPainter for a PDF written page by page. Each beginPage sets the
 * page's paper and orientation, starts the painter on the first page or opens a new page after it,
 * and rescales to report units. drawPage or drawObject then paint through PageRenderer, and finish
 * ends the painter, which completes the document.
 */
#include "platform/report/render/PdfPageWriter.h"

#include "platform/report/fill/PreparedObject.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/render/PageRenderer.h"

#include <QPdfWriter>

namespace kx {

namespace {
// Drawing positions are report units scaled to the writer's resolution; 600 dots
// per inch keeps them exact to a fraction of a unit.
constexpr int kPdfResolution = 600;
} // namespace

PdfPageWriter::PdfPageWriter(const QString &fileName, const QString &title)
    : m_writer(std::make_unique<QPdfWriter>(fileName))
    , m_name(fileName)
{
    m_writer->setTitle(title);
    m_writer->setCreator(QStringLiteral("TOVIN"));
    m_writer->setResolution(kPdfResolution);
}

PdfPageWriter::PdfPageWriter(QIODevice *device, const QString &name, const QString &title)
    : m_writer(std::make_unique<QPdfWriter>(device))
    , m_name(name)
{
    m_writer->setTitle(title);
    m_writer->setCreator(QStringLiteral("TOVIN"));
    m_writer->setResolution(kPdfResolution);
}

PdfPageWriter::~PdfPageWriter()
{
    if (m_painter.isActive())
        m_painter.end();
}

void PdfPageWriter::beginPage(const PreparedPage &page)
{
    // The layout is set before the painter begins or the new page opens, so that each page takes
    // its own paper size.
    m_writer->setPageLayout(PageRenderer::pageLayout(page));
    if (m_pages == 0) {
        if (!m_painter.begin(m_writer.get()))
            throw ReportError(QStringLiteral("%1: the PDF file cannot be written").arg(m_name));
    } else {
        m_writer->newPage();
    }
    ++m_pages;
    // The transform is reset on each page so the scaling from beginUnits does not build up from
    // one page to the next.
    m_painter.resetTransform();
    PageRenderer::beginUnits(m_painter, m_writer->resolution());
}

void PdfPageWriter::drawObject(const PreparedObject &object)
{
    PageRenderer::drawObject(m_painter, object);
}

void PdfPageWriter::drawPage(const PreparedPage &page)
{
    PageRenderer::drawPage(m_painter, page);
}

void PdfPageWriter::finish()
{
    if (m_pages == 0) {
        // A document without pages still becomes a valid (one blank page) file.
        if (!m_painter.begin(m_writer.get()))
            throw ReportError(QStringLiteral("%1: the PDF file cannot be written").arg(m_name));
    }
    if (m_painter.isActive() && !m_painter.end())
        throw ReportError(QStringLiteral("%1: the PDF file cannot be written").arg(m_name));
}

} // namespace kx
