/*
 * Writes the chosen pages of a prepared report to a PDF file. The page list, or every page when it
 * is empty, is walked through one PdfPageWriter, and the output reaches the file only when the
 * save is committed after the writer finishes.
 */
#include "platform/report/render/PdfOutput.h"

#include "platform/report/fill/PreparedReport.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/render/PdfPageWriter.h"

#include <QSaveFile>

namespace kx {

void PdfOutput::write(const PreparedReport &report, const QString &fileName, const QList<int> &pages,
                      const QString &title)
{
    QList<int> list = pages;
    if (list.isEmpty())
        for (int i = 0; i < report.pageCount(); ++i)
            list.append(i);
    // A temporary file replaces the file once the document is complete.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    PdfPageWriter writer(&file, fileName, title.isEmpty() ? report.title : title);
    for (int index : list) {
        // Indices outside the report are skipped rather than raising an error, so a list holding
        // only such indices leaves the writer with no pages.
        if (index < 0 || index >= report.pageCount())
            continue;
        const PreparedPage &page = report.pages[index];
        writer.beginPage(page);
        writer.drawPage(page);
    }
    writer.finish();
    if (!file.commit())
        throw ReportError(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
}

} // namespace kx
