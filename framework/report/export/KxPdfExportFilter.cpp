/*
 * Writes the prepared report to PDF one page at a time, driven by the export's begin-document,
 * page, data and end-document calls. OnBeginDoc must run first: it settles the standard font, asks
 * selectPages which pages to write and creates the page writer, which every later call uses.
 * OnBeginPage decides per page whether the objects that follow are written. OnData draws each
 * object of a chosen page, switching a memo to the standard font only when fitsInFont allows.
 * OnEndDoc releases and finishes the writer, flushes a file stream and may open the file.
 */
#include "framework/report/export/KxPdfExportFilter.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxFonts.h"
#include "platform/report/fill/MemoLayout.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/render/PdfPageWriter.h"

#include <QDesktopServices>
#include <QFileDevice>
#include <QUrl>

KxnPdfExportFilter::KxnPdfExportFilter(QObject *owner)
    : kx::ExportFilter(owner)
{
}

KxnPdfExportFilter::~KxnPdfExportFilter() = default;

QString KxnPdfExportFilter::standardFontName()
{
    const KxnSystemInfo *sys = SysInfo();
    if (sys && !sys->FontName.trimmed().isEmpty())
        return sys->FontName;
    return QStringLiteral("宋体");
}

QList<int> KxnPdfExportFilter::selectPages(int pageCount)
{
    Q_UNUSED(pageCount);
    // The base filter selects no pages, and an empty list means every page; subclasses override
    // this to pass a user's choice.
    return {};
}

void KxnPdfExportFilter::OnBeginDoc()
{
    ExportFilter::OnBeginDoc();
    m_writer.reset(); // a document left over from an export that failed
    m_pageSelected = false;
    KxEnsureFontSubstitutions();
    m_fontName = standardFontName();
    const kx::PreparedReport *prepared = report();
    // selectPages may throw, and it runs before the new writer exists, so after a failed choice
    // m_writer stays null and OnBeginPage selects no page.
    m_selected = selectPages(prepared ? prepared->pageCount() : 0);
    m_writer = std::make_unique<kx::PdfPageWriter>(stream(), fileName(), prepared ? prepared->title : QString());
}

void KxnPdfExportFilter::OnBeginPage()
{
    const kx::PreparedPage *page = currentPageRecord();
    // The selection counts pages from 1, so the page index is shifted by one; with no writer or no
    // page record nothing on the page is drawn.
    m_pageSelected = m_writer && page && (m_selected.isEmpty() || m_selected.contains(currentPage() + 1));
    if (m_pageSelected)
        m_writer->beginPage(*page);
}

void KxnPdfExportFilter::OnData(const kx::PreparedObject &object)
{
    if (!m_pageSelected)
        return;
    if (!object.isMemo()) {
        m_writer->drawObject(object);
        return;
    }
    kx::PreparedObject memo = object;
    if (fitsInFont(object, m_fontName))
        memo.font.name = m_fontName;
    drawMemo(*m_writer, memo);
}

// Whether the memo's text, laid out again in another font at the memo's width, lies
// within the memo's height as the fill made it for the memo's own font (or needs no
// more room in it than in its own font, for a text cut as designed).
bool KxnPdfExportFilter::fitsInFont(const kx::PreparedObject &memo, const QString &fontName)
{
    if (memo.text.isEmpty() || memo.font.name == fontName)
        return true;
    // A vertical memo's lines run along its height, so width and height are swapped before laying
    // it out.
    const bool vertical = memo.alignment & kx::MemoAlign::Vertical;
    const double width = vertical ? memo.height : memo.width;
    const double height = vertical ? memo.width : memo.height;
    const auto needs = [&](const kx::ReportFont &f) {
        const int lines = int(kx::MemoLayout::lines(memo.text, f, width).size());
        return kx::MemoLayout::heightFor(lines, f)
               + (vertical ? 0 : kx::MemoLayout::topRoom(memo.text, f, memo.frameTyp, memo.frameWidth));
    };
    kx::ReportFont other = memo.font;
    other.name = fontName;
    const int inOther = needs(other);
    // Example: height 30, standard font needs 36, own font needs 40 (cut as designed) gives true,
    // since 36 is not more than 40.
    return inOther <= height || inOther <= needs(memo.font);
}

void KxnPdfExportFilter::drawMemo(kx::PdfPageWriter &writer, const kx::PreparedObject &memo)
{
    writer.drawObject(memo);
}

void KxnPdfExportFilter::OnEndDoc()
{
    ExportFilter::OnEndDoc();
    if (!m_writer)
        return;
    // Moving the writer out first leaves m_writer empty even if finish throws, so a later OnEndDoc
    // does not finish it again.
    const auto writer = std::move(m_writer);
    m_pageSelected = false;
    writer->finish(); // an error abandons the document and passes on
    if (auto *file = qobject_cast<QFileDevice *>(stream()))
        file->flush();
    // An export to a stream with no file name has nothing to open.
    if (openAfterExport() && !fileName().isEmpty()) {
        if (OnOpenFile)
            OnOpenFile(fileName());
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(fileName()));
    }
}
