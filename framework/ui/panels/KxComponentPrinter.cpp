/*
 * Paints the bound grid's data set as a paged table on a QPrinter, and wraps that in Qt's preview
 * and page-setup dialogs. LoadStyles reads the print styles once for this object and the grid-link
 * styles once per title. applyPrintStyle copies the current print style's paper, orientation and
 * margins onto a printer. Print copies every row into memory, works out where the pages break,
 * then draws the header, title, captions and rows of each page. Preview, PageSetup, DesignReport
 * and DefinePrintStyles each call LoadStyles first, and the OnExec hooks replace their modal exec
 * calls.
 */
#include "framework/ui/panels/KxComponentPrinter.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/panels/KxDefinePrintStyles.h"
#include "framework/ui/panels/KxGridReportLink.h"
#include "framework/ui/panels/KxPrintStyleManager.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QAction>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScopeGuard>
#include <QToolBar>

namespace {

// A grid column that is visible and whose field exists in the data set, captured once per Print
// call.
struct ComponentPrinterColumn
{
    QString field, caption;
    // The grid width in screen pixels, at least 30. Print multiplies it by the printer-to-96-dpi
    // scale and by the fit factor.
    double width = 0;
};

} // namespace

KxnComponentPrinter::KxnComponentPrinter(QObject *owner)
    : QObject(owner)
    , m_link(new KxnGridReportLink(this))
    , m_styles(new KxnPrintStyleManager(this))
{
    // The link and the style manager are QObject children of this printer and are destroyed with
    // it. The QPrinter itself is created only on first use.
    m_styles->setStorageName(StyleStorageName());
    m_link->Styles.GridLineColor = QColorToTColor(QColor(Qt::gray));
    // The style the link uses for a name with no assigned style: the grid's font plus the
    // printer's own colour for that name. "Caption" gets TitleFontSize instead of a colour, and
    // "Content" and any other name keep only the font.
    m_link->DefaultStyle = [this](const QString &name) {
        KxnPrintStyle s;
        QFont font = m_grid ? m_grid->font() : QFont();
        // pointSizeF() is below 7 also when the font is sized in pixels (it is then -1). In that
        // case the point size the font actually resolves to is used, but never less than 7.
        if (font.pointSizeF() < 7)
            font.setPointSizeF(qMax(7.0, QFontInfo(font).pointSizeF()));
        s.SetFont(font);
        s.FONTCharset = KxnPrintStyle::BoundedCharset(KxEnv::current().fontCharset);
        if (name == QLatin1String("Header"))
            s.Color = QColorToTColor(HeaderColor);
        else if (name == QLatin1String("ContentOdd"))
            s.Color = QColorToTColor(OddColor);
        else if (name == QLatin1String("ContentEven"))
            s.Color = QColorToTColor(EvenColor);
        else if (name == QLatin1String("Caption"))
            s.FontSize = TitleFontSize;
        return s;
    };
}

KxnComponentPrinter::~KxnComponentPrinter()
{
    // Only the owned printer needs deleting; the link and the style manager go with the QObject
    // children.
    delete m_printer;
}

// Replaces every occurrence of the two placeholders. For page 2 of 5, the page placeholder becomes
// "第 2 页 共 5 页". Other text is left as it is.
QString KxnComponentPrinter::ExpandHeader(const QString &text, int page, int pageCount, const QDateTime &now)
{
    QString out = text;
    out.replace(QStringLiteral("[打印日期和时间]"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    out.replace(QStringLiteral("[第 # 页 共 # 页]"), QStringLiteral("第 %1 页 共 %2 页").arg(page).arg(pageCount));
    return out;
}

QPrinter *KxnComponentPrinter::ownPrinter()
{
    // Created once at high resolution and reused, so what PageSetup chooses on it carries into
    // Preview.
    if (!m_printer)
        m_printer = new QPrinter(QPrinter::HighResolution);
    return m_printer;
}

void KxnComponentPrinter::LoadStyles()
{
    const QString title = PrintTitle.trimmed();
    // Nothing is read again while the trimmed title stays the same.
    if (m_stylesLoaded && title == m_loadedTitle)
        return;
    // The print styles are read only on the first call; a later change of title rereads only the
    // link styles.
    if (!m_stylesLoaded) {
        // The print styles are the printer's, whatever it prints.
        try {
            // When load answers false, two defaults are installed, the landscape one first, and
            // the current index follows Landscape.
            if (!m_styles->load()) {
                m_styles->styles = {{QStringLiteral("横向 A4"), 9, true, QMarginsF(10, 10, 10, 10)},
                                    {QStringLiteral("直向 A4"), 9, false, QMarginsF(10, 10, 10, 10)}};
                m_styles->setCurrentIndex(Landscape ? 0 : 1);
            }
        } catch (const KxnRuntimeError &e) {
            // A read error is only reported. m_stylesLoaded still becomes true below, so the read
            // is not retried.
            ShowKxnWarning(QStringLiteral("~~") + e.text());
        }
    }
    m_stylesLoaded = true;
    m_loadedTitle = title;
    // Starts from a fresh set with grey lines, so the styles of a previous title do not carry into
    // a title that has none saved.
    KxnGridLinkStyles read;
    read.GridLineColor = QColorToTColor(QColor(Qt::gray));
    try {
        LoadGridLinkStyles(title, read);
    } catch (const KxnRuntimeError &e) {
        ShowKxnWarning(QStringLiteral("~~") + e.text());
    }
    // Assigned even after an error, so whatever was read before the failure replaces the link's
    // styles.
    m_link->Styles = read;
}

void KxnComponentPrinter::applyPrintStyle(QPrinter *printer)
{
    // A negative index means no print style is in use. Only the orientation from Landscape is
    // applied, and the printer keeps its paper and margins.
    const int current = m_styles->currentIndex();
    if (current < 0) {
        printer->setPageOrientation(Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        return;
    }
    const KxnPrintStyleEntry &style = m_styles->styles.at(current);
    // QPageSize::id(int) maps a Windows paper number. A number it does not know comes back as
    // Custom, and A4 is used instead.
    const QPageSize::PageSizeId id = QPageSize::id(style.PaperNumber);
    printer->setPageSize(QPageSize(id == QPageSize::Custom ? QPageSize::A4 : id));
    printer->setPageOrientation(style.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer->setPageMargins(style.MarginsMm, QPageLayout::Millimeter);
    // Landscape follows the style, so the fallback path and PageSetup see the same orientation.
    Landscape = style.Landscape;
}

int KxnComponentPrinter::Print(QPrinter *printer)
{
    kx::DataSet *ds = m_grid ? m_grid->dataSet() : nullptr;
    // With no printer or no grid data set, nothing is drawn and 0 pages are answered.
    if (!printer || !ds)
        return 0;
    LoadStyles();
    applyPrintStyle(printer);
    QList<ComponentPrinterColumn> columns;
    for (KxnDBGridColumn *c : m_grid->visibleColumns())
        if (ds->findField(c->fieldName()))
            columns.append({c->fieldName(), c->caption(), double(qMax(c->width(), 30))});
    // Every row, in the data set's order; the position is restored afterwards.
    QList<QStringList> rows;
    // The current position is bookmarked and bound controls are disabled while every row is
    // walked. The cleanup runs when the block ends, even if reading a row throws. It returns to
    // the bookmark only if that is still valid, and it always re-enables the controls.
    const kx::DataSet::Bookmark at = ds->bookmark();
    ds->disableControls();
    {
        auto restore = kx::Cleanup("position after printing", [ds, at] {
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
    const KxnGridLinkStyles &look = m_link->Styles;
    const KxnPrintStyle header = m_link->EffectiveStyle(QStringLiteral("Header"));
    const KxnPrintStyle content = m_link->EffectiveStyle(QStringLiteral("Content"));
    const KxnPrintStyle odd = m_link->EffectiveStyle(QStringLiteral("ContentOdd"));
    const KxnPrintStyle even = m_link->EffectiveStyle(QStringLiteral("ContentEven"));
    const KxnPrintStyle caption = m_link->EffectiveStyle(QStringLiteral("Caption"));
    // Forces at least 7 points; a pixel-sized font, whose point size reads as -1, becomes 7
    // points.
    const auto readable = [](QFont f) {
        f.setPointSizeF(qMax(7.0, f.pointSizeF()));
        return f;
    };
    QPainter p;
    if (!p.begin(printer))
        return 0;
    // The paintable area in device pixels. Drawing below treats 0,0 as its top-left corner.
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    // Converts the grid's 96-dpi widths to printer pixels: at 1200 dpi the scale is 12.5, so a
    // 100-pixel column becomes 1250.
    const double scale = printer->resolution() / 96.0;
    const QFont body = readable(content.Font());
    const QFont headFont = readable(header.Font());
    const QFont title = readable(caption.Font());
    const double rowH = QFontMetricsF(body, printer).height() * 1.5;
    const double headerH = qMax(rowH, QFontMetricsF(headFont, printer).height() * 1.5);
    const double titleH = QFontMetricsF(title, printer).height() * 1.6;
    double total = 0;
    for (const ComponentPrinterColumn &c : columns)
        total += c.width * scale;
    // fit shrinks all columns in proportion when the table is wider than the page, and never
    // widens them: a total of 3000 on a 2400-wide page gives 0.8.
    const double fit = total > page.width() ? page.width() / total : 1.0;
    const double tableW = total * fit;
    const double left = (page.width() - tableW) / 2;   // centred
    // What a page shows above its rows: the title and the column captions print on
    // the first page, and on every page when the link says so.
    const auto titleOn = [&](int pg) { return look.OptionsView.Caption && (pg == 0 || look.OptionsOnEveryPage.Caption); };
    const auto captionsOn = [&](int pg) { return look.OptionsView.Headers && (pg == 0 || look.OptionsOnEveryPage.Headers); };
    // The top of the rows on a page: a band of 1.5 row heights for the header texts, plus the
    // title and the caption row when they show on that page.
    const auto rowsTop = [&](int pg) { return rowH * 1.5 + (titleOn(pg) ? titleH : 0) + (captionsOn(pg) ? headerH : 0); };
    QList<int> firstRow{0};
    while (true) {
        const int pg = int(firstRow.size()) - 1;
        // Rows per page are the room left below rowsTop, less one spare row, divided by rowH, and
        // at least 1. With a page 1000 high, rowH 40 and rowsTop 100, (1000 − 100 − 40) / 40 =
        // 21.5 gives 21.
        const int fits = qMax(1, int((page.height() - rowsTop(pg) - rowH) / rowH));
        const int next = firstRow.last() + fits;
        // firstRow holds each page's first row index, and the loop stops when the next page would
        // start past the last row. For 50 rows at 21 per page, firstRow is [0, 21, 42], giving 3
        // pages. With no rows there is still one page carrying the header texts.
        if (next >= rows.size())
            break;
        firstRow.append(next);
    }
    const int pageCount = int(firstRow.size());
    // One timestamp is taken, so every page shows the same print time.
    const QDateTime now = Clock::now();
    const QColor lines = TColorToQColor(look.GridLineColor);
    for (int pg = 0; pg < pageCount; ++pg) {
        if (pg > 0)
            printer->newPage();
        p.setFont(body);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, page.width() / 2, rowH), Qt::AlignLeft | Qt::AlignVCenter,
                   ExpandHeader(HeaderLeft, pg + 1, pageCount, now));
        p.drawText(QRectF(page.width() / 2, 0, page.width() / 2, rowH), Qt::AlignRight | Qt::AlignVCenter,
                   ExpandHeader(HeaderRight, pg + 1, pageCount, now));
        double y = rowH * 1.5;
        if (titleOn(pg)) {
            p.setFont(title);
            p.setPen(TColorToQColor(caption.FontColor));
            // The title box starts at 1.2 row heights, inside the header band, while y moves down
            // by titleH from 1.5 row heights.
            p.drawText(QRectF(0, rowH * 1.2, page.width(), titleH), Qt::AlignCenter, PrintTitle);
            y += titleH;
        }
        // Fills, frames and writes each cell with a 3-pixel inset, then moves the shared y down by
        // h. The cell widths use the same scale and fit as the table width.
        const auto drawRow = [&](const QStringList &cells, const KxnPrintStyle &style, const QFont &font, double h) {
            p.setFont(font);
            double x = left;
            for (int i = 0; i < columns.size(); ++i) {
                const QRectF cell(x, y, columns.at(i).width * scale * fit, h);
                p.fillRect(cell, TColorToQColor(style.Color));
                p.setPen(lines);
                p.drawRect(cell);
                p.setPen(TColorToQColor(style.FontColor));
                p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, cells.value(i));
                x += cell.width();
            }
            y += h;
        };
        if (captionsOn(pg)) {
            QStringList captions;
            for (const ComponentPrinterColumn &c : columns)
                captions << c.caption;
            drawRow(captions, header, headFont, headerH);
        }
        const int last = pg + 1 < pageCount ? firstRow.at(pg + 1) : int(rows.size());
        for (int r = firstRow.at(pg); r < last; ++r) {
            // Index 0, the first row, takes the "ContentOdd" style. The text colour always comes
            // from "Content", whatever the odd or even style says.
            KxnPrintStyle row = r % 2 ? even : odd;
            row.FontColor = content.FontColor;
            drawRow(rows.at(r), row, body, rowH);
        }
    }
    p.end();
    // Answers the number of pages drawn; it is 0 when the painter could not begin on the printer.
    return pageCount;
}

bool KxnComponentPrinter::PageSetup(QWidget *parent)
{
    LoadStyles();
    QPrinter *printer = ownPrinter();
    applyPrintStyle(printer);
    KxnNestedLoop nested;
    QPageSetupDialog dlg(printer, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QPageLayout layout = printer->pageLayout();
    // The accepted layout is written back into the print style in use. windowsId() gives the
    // number that applyPrintStyle reads back through QPageSize::id. The styles are not saved here.
    Landscape = layout.orientation() == QPageLayout::Landscape;
    // The paper, orientation and margins belong to the print style in use.
    if (m_styles->currentIndex() >= 0) {
        KxnPrintStyleEntry &style = m_styles->styles[m_styles->currentIndex()];
        style.PaperNumber = layout.pageSize().windowsId();
        style.Landscape = Landscape;
        style.MarginsMm = layout.margins(QPageLayout::Millimeter);
    }
    return true;
}

bool KxnComponentPrinter::DesignReport(QWidget *parent)
{
    LoadStyles();
    // The designer opens over the given widget; when confirmed, the link's styles are saved under
    // the title.
    m_link->DesignerParent = parent;
    try {
        // Errors from the designer or from saving are reported, and false is answered.
        return DesignReportAndSaveStyles(m_link);
    } catch (const KxnRuntimeError &e) {
        ShowKxnError(QStringLiteral("~~") + e.text());
    } catch (const std::exception &e) {
        ShowKxnError(QStringLiteral("~~") + QString::fromUtf8(e.what()));
    }
    return false;
}

bool KxnComponentPrinter::DefinePrintStyles(QWidget *parent)
{
    LoadStyles();
    KxnNestedLoop nested;
    TKxDefinePrintStyles dialog(m_styles, parent);
    // Answers true whatever the dialog or the hook answered.
    OnExecDefineStyles ? OnExecDefineStyles(dialog) : dialog.exec();
    return true;
}

void KxnComponentPrinter::Preview(QWidget *parent)
{
    LoadStyles();
    QPrinter *printer = ownPrinter();
    printer->setDocName(PrintTitle);
    KxnNestedLoop nested;
    QPrintPreviewDialog dlg(printer, parent);
    dlg.setWindowTitle(PreviewCaption.isEmpty() ? PrintTitle : PreviewCaption);
    dlg.setWindowState(Qt::WindowMaximized);
    // Each repaint of the preview runs Print again, which rereads every row of the data set.
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) { Print(p); });
    // Finds Qt's inner preview widget to force a redraw; if none is found, nothing happens.
    const auto refresh = [&dlg] {
        if (auto *view = dlg.findChild<QPrintPreviewWidget *>())
            view->updatePreview();
    };
    auto *design = new QAction(QStringLiteral("报表设定"), &dlg);
    design->setObjectName(QStringLiteral("actDesignReport"));
    // After the designer closes, the preview is redrawn so changed styles show. LoadStyles does
    // not reread them, because the title is unchanged.
    connect(design, &QAction::triggered, this, [this, &dlg, refresh] {
        DesignReport(&dlg);
        refresh();
    });
    auto *define = new QAction(QStringLiteral("定义打印样式"), &dlg);
    define->setObjectName(QStringLiteral("actDefinePrintStyles"));
    connect(define, &QAction::triggered, this, [this, &dlg, refresh] {
        DefinePrintStyles(&dlg);
        refresh();
    });
    // The two commands go on the dialog's own toolbar when one is found; otherwise they are added
    // to the dialog's action list.
    if (auto *bar = dlg.findChild<QToolBar *>()) {
        bar->addSeparator();
        bar->addAction(design);
        bar->addAction(define);
    } else {
        dlg.addActions({design, define});
    }
    OnExecPreview ? OnExecPreview(dlg) : dlg.exec();
}
