#include "platform/report/render/PdfOutput.h"

#include "platform/report/fill/PreparedReport.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/render/PageRenderer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace kx {

void PdfOutput::write(const PreparedReport &report, const QString &fileName, const QList<int> &pages,
                      const QString &title)
{
    QList<int> list = pages;
    if (list.isEmpty())
        for (int i = 0; i < report.pageCount(); ++i)
            list.append(i);
    QPdfWriter writer(fileName);
    writer.setTitle(title.isEmpty() ? report.title : title);
    writer.setCreator(QStringLiteral("TOVIN"));
    writer.setResolution(600);
    if (!list.isEmpty())
        writer.setPageLayout(PageRenderer::pageLayout(report.pages.value(list.first())));
    QPainter painter;
    if (!painter.begin(&writer))
        throw ReportError(QStringLiteral("%1: the PDF file cannot be written").arg(fileName));
    bool first = true;
    for (int index : list) {
        if (index < 0 || index >= report.pageCount())
            continue;
        const PreparedPage &page = report.pages[index];
        if (!first) {
            writer.setPageLayout(PageRenderer::pageLayout(page));
            writer.newPage();
        }
        first = false;
        painter.save();
        PageRenderer::beginUnits(painter, writer.resolution());
        PageRenderer::drawPage(painter, page);
        painter.restore();
    }
    painter.end();
}

} // namespace kx
