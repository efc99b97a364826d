/*
 * Exports a prepared report to a spreadsheet workbook as a report export filter. Between
 * OnBeginDoc and OnEndDoc each page's objects are copied into m_objects and placed in the layout
 * optimizer, shifted down by the heights of the block's earlier pages. Every m_pagesInBlock pages,
 * and once at the end, FlushBlock turns the optimizer's grid into one sheet's columns, rows,
 * merges and cells. The workbook is saved only when the report's after-export event, redirected in
 * OnBeginDoc, calls SaveWorkbook, which restores the event and releases the workbook. A memo text
 * can become a number or a date only when it matches the spreadsheet's own printed form exactly.
 */
#include "framework/report/export/JsExcelExport.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/KxCellsCutWarning.h"
#include "framework/report/export/fmFrExcelExpDialog.h"
#include "platform/report/export/CellPlan.h"
#include "platform/report/export/SpreadsheetFormat.h"
#include "platform/report/export/XlsxWorkbook.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/vcl/DelphiFormat.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QUrl>

#include <cmath>

namespace {

// A reserve for m_objects, not a limit, because append grows past it.
constexpr int kObjectCapacity = 2048;
constexpr int kEventsEvery = 200; // objects written between two looks at the event queue
constexpr int kSpreadsheetDigits = 15; // significant digits a spreadsheet keeps of a number

// TColor (0x00BBGGRR, or a system colour) to 0xRRGGBB.
int toRgb(TColor c)
{
    const TColor v = ColorToRGB(c);
    return (GetRValue(v) << 16) | (GetGValue(v) << 8) | GetBValue(v);
}

// The date format of report texts (FormatRptDate writes yyyy/mm/dd), whatever the
// machine's settings.
const DelphiFormatSettings &reportDateSettings()
{
    static const DelphiFormatSettings fs = [] {
        DelphiFormatSettings s = DelphiFormatSettings::chinese();
        s.dateSeparator = u'/';
        s.shortDateFormat = QStringLiteral("yyyy/M/d");
        s.timeSeparator = u':';
        return s;
    }();
    return fs;
}

} // namespace

TJsFrExcelExport::TJsFrExcelExport(QObject *owner)
    : kx::ExportFilter(owner)
{
    m_objects.reserve(kObjectCapacity);
    // Only an object of exactly this class registers the filter, so a subclass does not register
    // under this caption and mask.
    if (metaObject() == &TJsFrExcelExport::staticMetaObject)
        registerFilter(this, QString::fromLatin1(kCaption), QString::fromLatin1(kMask));
}

TJsFrExcelExport::~TJsFrExcelExport()
{
    unregisterClass(QString::fromLatin1(staticMetaObject.className()));
}

void TJsFrExcelExport::setCreateSeparated(bool on)
{
    // Separate sheets force one page per block, whatever value is set later.
    m_createSeparated = on;
    if (on)
        m_pagesInBlock = 1;
}

void TJsFrExcelExport::SetPagesInBlock(int value)
{
    // Example with 10 pages: a value of 0 gives 10, 15 gives 10, 3 stays 3, and any value gives 1
    // when separate sheets are on. Without a report, m_reportPageCount is used.
    const int pages = report() ? report()->pageCount() : m_reportPageCount;
    if (m_createSeparated)
        value = 1;
    else if (value <= 0)
        value = pages;
    else if (pages > 0 && value >= pages)
        value = pages;
    // A result of 0, from 0 pages and a value of 0 or less, turns off per-page flushing in
    // OnEndPage, so everything goes into one block that OnEndDoc flushes.
    m_pagesInBlock = qMax(0, value);
}

int TJsFrExcelExport::ShowModal()
{
    // With no dialog, the current settings are used as if the dialog had been accepted.
    if (!m_showDialog)
        return QDialog::Accepted;
    TKxnFrExcelExpDialog dialog;
    const int result = dialog.exec();
    if (result == QDialog::Accepted)
        applyDialog(dialog);
    return result;
}

void TJsFrExcelExport::applyDialog(const TKxnFrExcelExpDialog &d)
{
    m_openAfterDone = d.KxnChkboxOpenFileOnDown->isChecked();
    setCreateSeparated(d.KxnChkboxCrtSheet4EachPg->isChecked());
    // An empty page count is written back to the dialog as "0", which SetPagesInBlock turns into
    // all pages. The dialog is const, but its edit is reached through a pointer, so its text can
    // still be set.
    if (d.MaskEditPageCount->text().trimmed().isEmpty())
        d.MaskEditPageCount->setText(QStringLiteral("0"));
    SetPagesInBlock(d.MaskEditPageCount->text().trimmed().toInt());
    m_ignoreFontProps = d.KxnChkboxIgnoreFont->isChecked();
    m_ignoreFrames = d.KxnChkboxIgnoreFrame->isChecked();
    m_tryToConvert = d.KxnChkboxConvert->isChecked();
    m_optimizationMode = d.KxnChkboxOptimal->isChecked() ? kx::LayoutOptimizer::optSmart
                                                        : kx::LayoutOptimizer::optNone;
}

void TJsFrExcelExport::OnBeginDoc()
{
    ExportFilter::OnBeginDoc();
    m_exportReport = report();
    if (m_exportReport) {
        // The report's own handler is kept and replaced. SaveWorkbook puts it back and calls it
        // before saving.
        m_savedAfterExport = m_exportReport->OnAfterExport;
        m_exportReport->OnAfterExport = [this](const QString &fileName) { SaveWorkbook(fileName); };
    }
    m_optimizer.reset();
    m_optimizer.setMaxPieces(0, 400);
    // A writer factory, when one is set, supplies the workbook. Otherwise an XlsxWorkbook is used.
    m_book = m_writerFactory ? m_writerFactory() : std::make_unique<kx::XlsxWorkbook>();
    const int pages = exportPageCount();
    // Capacity only: sheets are added as blocks are written, so no empty sheet is left.
    m_book->reserveSheets(m_pagesInBlock != 0 ? pages / m_pagesInBlock + 1 : pages);
    m_sheetCounter = 0;
    m_pageCounter = 0;
    m_total = 0;
    m_max = 0;
    ResetBlock();
}

void TJsFrExcelExport::OnBeginPage()
{
    ++m_pageCounter;
    // The previous page's lowest bottom is added, so each page is placed below the last in the
    // same block. Example: if page 1 reaches 1000, page 2's objects start at 1000. ResetBlock sets
    // the offset back to 0 for a new sheet.
    m_total += m_max;
    m_max = 0;
}

void TJsFrExcelExport::OnData(const kx::PreparedObject &object)
{
    kx::PreparedObject copy = object;
    static const QStringList kept = {QStringLiteral("Memo"), QStringLiteral("Line"), QStringLiteral("RichText"),
                                     QStringLiteral("Picture"), QStringLiteral("Chart")};
    // Any kind outside the list is exported as a memo.
    if (!kept.contains(copy.kind))
        copy.kind = QStringLiteral("Memo");
    if (copy.isLine()) {
        // A zero-width or zero-height line is given 1, so it still covers a cell.
        if (copy.width == 0)
            copy.width = 1;
        if (copy.height == 0)
            copy.height = 1;
    }
    m_max = qMax(m_max, copy.top + copy.height);
    kx::LayoutOptimizer::Object rec;
    rec.left = copy.left;
    rec.top = copy.top + m_total;
    rec.right = copy.left + copy.width;
    rec.bottom = copy.top + copy.height + m_total;
    // The tag is the index the copy gets at the append below. Those two steps must stay in this
    // order.
    rec.tag = int(m_objects.size());
    m_optimizer.addObject(rec);
    m_objects.append(std::move(copy));
}

void TJsFrExcelExport::OnEndPage()
{
    m_optimizer.pageBreak();
    // Example with blocks of 3: flushes happen after pages 3, 6 and 9, and page 10 is flushed by
    // OnEndDoc.
    if (m_pagesInBlock > 0 && m_pageCounter % m_pagesInBlock == 0) {
        FlushBlock();
        ResetBlock();
    }
}

void TJsFrExcelExport::OnEndDoc()
{
    if (m_optimizer.objectCount() > 0)
        FlushBlock();
    // The sheet counter is reset, so the next document's first block writes to sheet 1 again.
    m_sheetCounter = 0;
    ResetBlock();
    ExportFilter::OnEndDoc();
}

void TJsFrExcelExport::ResetBlock()
{
    m_objects.clear();
    m_objects.reserve(kObjectCapacity);
    m_total = 0;
    m_max = 0;
    m_optimizer.reset();
}

void TJsFrExcelExport::FlushBlock()
{
    if (m_optimizer.objectCount() == 0 || !m_book)
        return;
    ++m_sheetCounter;
    // A new sheet is added only when the book has fewer sheets than the counter. Otherwise the
    // existing sheet at counter − 1 is reused.
    const int sheet = m_book->sheetCount() < m_sheetCounter ? m_book->addSheet(QString::number(m_sheetCounter))
                                                           : m_sheetCounter - 1;
    m_optimizer.optimize(m_optimizationMode);
    if (const kx::PreparedPage *page = currentPageRecord()) {
        m_book->setLandscape(sheet, page->isLandscape());
        // Example: a margin of 254 becomes 1.0.
        m_book->setMargins(sheet, page->marginLeft / 254.0, page->marginRight / 254.0, page->marginTop / 254.0,
                           page->marginBottom / 254.0);
    }
    for (int i = 0; i < m_optimizer.colCount(); ++i)
        m_book->setColumn(sheet, i, m_optimizer.colWidth(i) * 35);
    for (int k = 0; k < m_optimizer.rowCount(); ++k)
        m_book->setRow(sheet, k, int(m_optimizer.rowHeight(k) / 1.275 * 20));
    WriteCells(sheet);
}

// Lays the block's memos, rich texts and lines on their cells (CellPlan: a text in
// a cell of its own, frames as borders, merged ranges only where nothing else is)
// and writes every cell once.
void TJsFrExcelExport::WriteCells(int sheet)
{
    QList<kx::CellPlan::Item> items;
    QList<int> objectOf; // item -> index into m_objects
    QStringList texts;   // item -> cleaned text
    for (int i = 0; i < m_optimizer.objectCount(); ++i) {
        const kx::LayoutOptimizer::Object &r = m_optimizer.object(i);
        kx::PreparedObject o = m_objects[r.tag];
        const bool rich = o.kind == QLatin1String("RichText");
        if (!o.isMemo() && !rich && !o.isLine())
            continue; // pictures and charts write nothing
        if (o.isLine())
            o.frameTyp = kx::FrameSide::All;
        kx::CellPlan::Item item;
        item.c0 = r.left;
        item.r0 = r.top;
        // Right and bottom are exclusive. Example: left 2 and right 5 give columns 2 to 4, and
        // zero width gives column 2 only.
        item.c1 = r.right > r.left ? r.right - 1 : r.left;
        item.r1 = r.bottom > r.top ? r.bottom - 1 : r.top;
        // The value as filled, without the line breaks the fill put in to draw it.
        const QString text = o.isLine() ? QString() : CleanCellText(o.unwrappedText());
        item.hasText = !text.isEmpty();
        // With frames ignored, the items have no borders or fill, so the plan draws none.
        if (!m_ignoreFrames) {
            item.frameSides = o.frameTyp;
            item.border = kx::CellBorder{BorderStyle(o.frameStyle, o.frameWidth), toRgb(o.frameColor)};
            item.fill = kx::hasFill(o.fillColor);
            item.fillColor = item.fill ? toRgb(o.fillColor) : 0;
        }
        items.append(item);
        objectOf.append(r.tag);
        texts.append(text);
    }
    kx::CellPlan plan;
    plan.plan(items);
    for (const kx::CellPlan::Merge &m : plan.merges())
        m_book->mergeCells(sheet, m.c0, m.r0, m.c1, m.r1);
    int written = 0;
    for (const kx::CellPlan::Cell &cell : plan.cells()) {
        // A cell whose item is below 0 belongs to no object. It carries only borders or fill and
        // has no font, format or number.
        const kx::PreparedObject *o = cell.item >= 0 ? &m_objects[objectOf[cell.item]] : nullptr;
        QString text = cell.item >= 0 ? texts[cell.item] : QString();
        // Texts joined into a cell are added after its own text, one per line. Example: "A" and
        // "B" give "A\nB".
        for (int j : cell.joined)
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + texts[j];
        int font = 0, format = 0;
        double number = 0;
        bool asNumber = false;
        if (o) {
            if (!m_ignoreFontProps) {
                const QString fmt = o->isMemo() ? kx::SpreadsheetNumberFormat(o->displayFormat) : QString();
                format = fmt.isEmpty() ? 0 : m_book->addFormat(fmt);
                font = addFont(o->font);
            }
            bool isDate = false;
            // Whether it is a number is seen before the no-break spaces go: "12 34" is
            // no number.
            asNumber = o->isMemo() && cell.joined.isEmpty() && m_tryToConvert
                       && ConvertCellText(CleanCellText(o->unwrappedText(), false), number, isDate);
            // A date without a format of its own shows as a date, not as its day count.
            if (asNumber && isDate && format == 0 && !m_ignoreFontProps)
                format = m_book->addFormat(QStringLiteral("yyyy/m/d"));
        }
        int decoration = 0;
        if (!m_ignoreFrames) {
            kx::CellDecoration d;
            d.font = font;
            d.format = format;
            if (o && o->isMemo()) {
                // Right alignment gives 3, centre gives 2 and anything else gives 1. Middle gives
                // 1 vertically, bottom gives 2 and anything else gives 0.
                d.hAlign = (o->alignment & kx::MemoAlign::Right) ? 3 : (o->alignment & kx::MemoAlign::Center) ? 2 : 1;
                d.vAlign = (o->alignment & kx::MemoAlign::Middle) ? 1 : (o->alignment & kx::MemoAlign::Bottom) ? 2 : 0;
                d.rotation = (o->alignment & kx::MemoAlign::Vertical) ? 90 : 0;
            }
            d.top = cell.top;
            d.left = cell.left;
            d.right = cell.right;
            d.bottom = cell.bottom;
            d.fill = cell.fill;
            d.fillColor = cell.fillColor;
            d.merged = cell.mergedBy >= 0;
            decoration = m_book->addDecoration(d);
        } else if (text.isEmpty()) {
            // With frames ignored, every decoration is 0, so an empty cell would add nothing and
            // is skipped.
            continue; // nothing to show without decorations
        }
        if (text.isEmpty())
            m_book->addEmpty(sheet, cell.row, cell.column, decoration);
        else if (asNumber)
            m_book->addDouble(sheet, cell.row, cell.column, decoration, number);
        else
            m_book->addString(sheet, cell.row, cell.column, decoration, text);
        // The event queue is served once every 200 written cells during a long block.
        if (++written % kEventsEvery == 0 && QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
}

int TJsFrExcelExport::BorderStyle(int frameStyle, double w)
{
    switch (kx::FrameStyle(frameStyle)) {
    case kx::FrameStyle::Solid:
        // Example for a solid frame: a width of 0.5 gives 7, 1 gives 1, 2 gives 2 and 3 gives 5.
        // Any style not listed gives 0.
        return w < 1 ? 7 : w <= 1.5 ? 1 : w <= 2.5 ? 2 : 5;
    case kx::FrameStyle::Dash:
        return w >= 1.5 ? 8 : 3;
    case kx::FrameStyle::Dot:
        return w >= 1.5 ? 8 : 4;
    case kx::FrameStyle::DashDot:
        return w < 1.5 ? 9 : w >= 2.5 ? 13 : 10;
    case kx::FrameStyle::DashDotDot:
        return w >= 1.5 ? 12 : 11;
    case kx::FrameStyle::Double:
        return 6;
    }
    return 0;
}

int TJsFrExcelExport::addFont(const kx::ReportFont &f)
{
    // Bold sets a weight of 700, and any other style gives 400.
    return m_book->addFont(f.name, f.size, toRgb(f.color), f.style & kx::FontStyle::Italic,
                           f.style & kx::FontStyle::StrikeOut, (f.style & kx::FontStyle::Bold) ? 700 : 400,
                           f.style & kx::FontStyle::Underline);
}

QString TJsFrExcelExport::CleanCellText(const QString &text, bool noBreakSpaces)
{
    QString t = text;
    // Example: " 1\r\n" becomes " 1\n" after the '\r' goes, then " 1" after the chop, and "1"
    // after trimming. Only one trailing '\n' is removed.
    t.remove(QChar(1));
    t.remove(u'\r');
    if (t.endsWith(u'\n'))
        t.chop(1);
    if (noBreakSpaces)
        t.remove(QChar(0xA0));
    return t.trimmed();
}

bool TJsFrExcelExport::ConvertCellText(const QString &text, double &value, bool &isDate)
{
    isDate = false;
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    // Only a sign, a point or a digit can start a number or a date, so any other first character
    // skips both parsers.
    if (!(c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9')))
        return false;
    bool ok = false;
    // The C locale reads '.' as the decimal point and accepts no group separators.
    const double d = QLocale::c().toDouble(text, &ok);
    if (ok) {
        // A number cell shows its number as the spreadsheet prints it: only a text that
        // is that print becomes a number. "0012", "+3", "1.50", "1e3" and digits beyond
        // a double's precision stay text; a cell cannot hold an infinity.
        if (!std::isfinite(d) || QString::number(d, 'f', QLocale::FloatingPointShortest) != text)
            return false;
        // A spreadsheet keeps 15 significant digits of a number: one with more would
        // show other digits than the report's, even when a double holds it exactly.
        int first = -1, last = -1, digits = 0;
        // Only the digits from the first nonzero digit to the last nonzero digit count. Example:
        // "0.00123" counts 3 and "1000" counts 1. An all-zero text such as "0" passes.
        for (int i = 0; i < text.size(); ++i) {
            if (!text.at(i).isDigit())
                continue;
            if (text.at(i) != u'0') {
                if (first < 0)
                    first = digits;
                last = digits;
            }
            ++digits;
        }
        if (first >= 0 && last - first + 1 > kSpreadsheetDigits)
            return false;
        value = d;
        return true;
    }
    QDateTime dt;
    // A text that is not a number is tried as a date in the report's fixed "/" format, whatever
    // the locale.
    if (TryStrToDateTime(text, dt, reportDateSettings())) {
        // A spreadsheet counts its days from 1900-01-01 as day 1 and holds a 29 February
        // 1900: a day before 1900-03-01 is one less than its day count here, and a
        // day before 1900 has no number at all (it stays text).
        if (dt.date() < QDate(1900, 1, 1))
            return false;
        value = DateTimeToDelphi(dt);
        if (dt.date() < QDate(1900, 3, 1))
            value -= 1;
        isDate = true;
        return true;
    }
    return false;
}

void TJsFrExcelExport::SaveWorkbook(const QString &fileName)
{
    // The report's own after-export event runs first and is given back.
    auto saved = std::move(m_savedAfterExport);
    // The report gets its own handler back, so later exports of the report do not call this filter
    // again.
    m_savedAfterExport = nullptr;
    if (m_exportReport)
        m_exportReport->OnAfterExport = saved;
    m_exportReport = nullptr;
    // The original handler runs before the workbook is saved.
    if (saved)
        saved(fileName);
    // The guard resets the block and drops the workbook on every exit, including the early return
    // and an exception thrown by save.
    struct Release
    {
        TJsFrExcelExport *self;
        ~Release()
        {
            self->ResetBlock();
            self->m_book.reset();
        }
    } release{this};
    if (!m_book)
        return;
    m_book->save(fileName);
    ShowKxnCellsCutWarning(m_book->cutTexts());
    if (m_openAfterDone) {
        // The filter's own file name takes priority over the name the event passes.
        const QString target = this->fileName().isEmpty() ? fileName : this->fileName();
        // An OnOpenFile hook, when set, opens the file. Otherwise the desktop's handler for the
        // local URL is used.
        const bool opened = OnOpenFile ? OnOpenFile(target) : QDesktopServices::openUrl(QUrl::fromLocalFile(target));
        if (!opened)
            ShowKxnError(QStringLiteral("%1: no program opens this file").arg(target));
    }
}
