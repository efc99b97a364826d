#include "framework/ui/panels/KxComponentPrinter.h"

#include "framework/ui/grid/KXDBGrid.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScopeGuard>

namespace {

struct ComponentPrinterColumn
{
    QString field, caption;
    double width = 0;
};

} // namespace

KxnComponentPrinter::KxnComponentPrinter(QObject *owner)
    : QObject(owner)
{
}

KxnComponentPrinter::~KxnComponentPrinter()
{
    delete m_printer;
}

QString KxnComponentPrinter::ExpandHeader(const QString &text, int page, int pageCount, const QDateTime &now)
{
    QString out = text;
    out.replace(QStringLiteral("[打印日期和时间]"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    out.replace(QStringLiteral("[第 # 页 共 # 页]"), QStringLiteral("第 %1 页 共 %2 页").arg(page).arg(pageCount));
    return out;
}

int KxnComponentPrinter::Print(QPrinter *printer)
{
    kx::DataSet *ds = m_grid ? m_grid->dataSet() : nullptr;
    if (!printer || !ds)
        return 0;
    printer->setPageOrientation(Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QList<ComponentPrinterColumn> columns;
    for (KxnDBGridColumn *c : m_grid->visibleColumns())
        if (ds->findField(c->fieldName()))
            columns.append({c->fieldName(), c->caption(), double(qMax(c->width(), 30))});
    // Every row, in the data set's order; the position is restored afterwards.
    QList<QStringList> rows;
    const kx::DataSet::Bookmark at = ds->bookmark();
    ds->disableControls();
    {
        auto restore = qScopeGuard([ds, at] {
            if (at && ds->bookmarkValid(at))
                ds->gotoBookmark(at);
            ds->enableControls();
        });
        for (ds->first(); !ds->eof(); ds->next()) {
            QStringList r;
            for (const ComponentPrinterColumn &c : columns)
                r << ds->findField(c.field)->displayText();
            rows << r;
        }
    }
    QPainter p;
    if (!p.begin(printer))
        return 0;
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    const double scale = printer->resolution() / 96.0;
    QFont body(m_grid->font());
    body.setPointSizeF(qMax(7.0, body.pointSizeF()));
    p.setFont(body);
    const double rowH = QFontMetricsF(body, printer).height() * 1.5;
    QFont title(body);
    title.setPointSize(TitleFontSize);
    const double titleH = QFontMetricsF(title, printer).height() * 1.6;
    double total = 0;
    for (const ComponentPrinterColumn &c : columns)
        total += c.width * scale;
    const double fit = total > page.width() ? page.width() / total : 1.0;
    const double tableW = total * fit;
    const double left = (page.width() - tableW) / 2;   // centred
    const double top = rowH * 1.5 + titleH;
    const int perPage = qMax(1, int((page.height() - top - rowH) / rowH) - 1);
    const int pageCount = qMax(1, int((rows.size() + perPage - 1) / perPage));
    const QDateTime now = Clock::now();
    for (int pg = 0; pg < pageCount; ++pg) {
        if (pg > 0)
            printer->newPage();
        p.setFont(body);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, page.width() / 2, rowH), Qt::AlignLeft | Qt::AlignVCenter,
                   ExpandHeader(HeaderLeft, pg + 1, pageCount, now));
        p.drawText(QRectF(page.width() / 2, 0, page.width() / 2, rowH), Qt::AlignRight | Qt::AlignVCenter,
                   ExpandHeader(HeaderRight, pg + 1, pageCount, now));
        p.setFont(title);
        p.drawText(QRectF(0, rowH * 1.2, page.width(), titleH), Qt::AlignCenter, PrintTitle);
        p.setFont(body);
        double y = top;
        const auto drawRow = [&](const QStringList &cells, const QColor &fill) {
            double x = left;
            for (int i = 0; i < columns.size(); ++i) {
                const QRectF cell(x, y, columns.at(i).width * scale * fit, rowH);
                p.fillRect(cell, fill);
                p.setPen(Qt::gray);
                p.drawRect(cell);
                p.setPen(Qt::black);
                p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, cells.value(i));
                x += cell.width();
            }
            y += rowH;
        };
        QStringList captions;
        for (const ComponentPrinterColumn &c : columns)
            captions << c.caption;
        drawRow(captions, HeaderColor);
        for (int r = pg * perPage; r < qMin(int(rows.size()), (pg + 1) * perPage); ++r)
            drawRow(rows.at(r), r % 2 ? EvenColor : OddColor);
    }
    p.end();
    return pageCount;
}

bool KxnComponentPrinter::PageSetup(QWidget *parent)
{
    if (!m_printer)
        m_printer = new QPrinter(QPrinter::HighResolution);
    m_printer->setPageOrientation(Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPageSetupDialog dlg(m_printer, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    Landscape = m_printer->pageLayout().orientation() == QPageLayout::Landscape;
    return true;
}

void KxnComponentPrinter::Preview(QWidget *parent)
{
    if (!m_printer)
        m_printer = new QPrinter(QPrinter::HighResolution);
    m_printer->setDocName(PrintTitle);
    QPrintPreviewDialog dlg(m_printer, parent);
    dlg.setWindowTitle(PreviewCaption.isEmpty() ? PrintTitle : PreviewCaption);
    dlg.setWindowState(Qt::WindowMaximized);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *printer) { Print(printer); });
    dlg.exec();
}
