#pragma once

// KxnPdfExportFilter: what the framework's two PDF export filters share. Every page
// chosen for the export is written with its own paper through the engine's PDF
// writer; a memo is written in the framework's standard font (the environment's
// FontName, "宋体" without an environment, which the font substitutions map to an
// installed Chinese font; PDF files embed the glyphs they use) when its text, laid
// out again in that font, lies within the height the fill gave it; otherwise it
// keeps its own font, in which the fill laid it out, so no text of it is lost. The
// font is changed on a copy of each object: the prepared report (which a preview
// may show) stays as it was. After the export the file is opened with the desktop's program for
// PDF files when the filter says so; a failure to open it is ignored.

#include "platform/report/export/ExportFilter.h"

#include <functional>
#include <memory>

namespace kx {
class PdfPageWriter;
}

class KxnPdfExportFilter : public kx::ExportFilter
{
    Q_OBJECT
public:
    explicit KxnPdfExportFilter(QObject *owner = nullptr);
    ~KxnPdfExportFilter() override;

    // The environment's standard font, "宋体" when there is no environment.
    static QString standardFontName();
    // Whether a memo's text lies within its height when drawn in another font.
    static bool fitsInFont(const kx::PreparedObject &memo, const QString &fontName);

    void OnBeginDoc() override;
    void OnBeginPage() override;
    void OnData(const kx::PreparedObject &object) override;
    void OnEndDoc() override;

    // Opens the written file (the desktop's program unless a host or a test sets it).
    std::function<bool(const QString &fileName)> OnOpenFile;

protected:
    // The page numbers (from 1) to write in a report of pageCount pages; empty for
    // every page. Throws kx::ReportError when the choice cannot be made.
    virtual QList<int> selectPages(int pageCount);
    // Whether the written file is opened afterwards.
    virtual bool openAfterExport() const { return true; }
    // Draws a memo (already in the standard font).
    virtual void drawMemo(kx::PdfPageWriter &writer, const kx::PreparedObject &memo);

private:
    std::unique_ptr<kx::PdfPageWriter> m_writer;
    QList<int> m_selected;
    bool m_pageSelected = false;
    QString m_fontName;
};
