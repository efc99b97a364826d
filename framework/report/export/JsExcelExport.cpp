#include "framework/report/export/JsExcelExport.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/report/export/fmFrExcelExpDialog.h"
#include "platform/report/export/SpreadsheetFormat.h"
#include "platform/report/export/XlsxWorkbook.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/vcl/DelphiFormat.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QUrl>

namespace {

constexpr int kObjectCapacity = 2048;
constexpr int kEventsEvery = 200; // objects written between two looks at the event queue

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
    if (metaObject() == &TJsFrExcelExport::staticMetaObject)
        registerFilter(this, QString::fromLatin1(kCaption), QString::fromLatin1(kMask));
}

TJsFrExcelExport::~TJsFrExcelExport()
{
    unregisterClass(QString::fromLatin1(staticMetaObject.className()));
}

void TJsFrExcelExport::setCreateSeparated(bool on)
{
    m_createSeparated = on;
    if (on)
        m_pagesInBlock = 1;
}

void TJsFrExcelExport::SetPagesInBlock(int value)
{
    const int pages = report() ? report()->pageCount() : m_reportPageCount;
    if (m_createSeparated)
        value = 1;
    else if (value <= 0)
        value = pages;
    else if (pages > 0 && value >= pages)
        value = pages;
    m_pagesInBlock = qMax(0, value);
}

int TJsFrExcelExport::ShowModal()
{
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
        m_savedAfterExport = m_exportReport->OnAfterExport;
        m_exportReport->OnAfterExport = [this](const QString &fileName) { SaveWorkbook(fileName); };
    }
    m_optimizer.reset();
    m_optimizer.setMaxPieces(0, 400);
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
    m_total += m_max;
    m_max = 0;
}

void TJsFrExcelExport::OnData(const kx::PreparedObject &object)
{
    kx::PreparedObject copy = object;
    static const QStringList kept = {QStringLiteral("Memo"), QStringLiteral("Line"), QStringLiteral("RichText"),
                                     QStringLiteral("Picture"), QStringLiteral("Chart")};
    if (!kept.contains(copy.kind))
        copy.kind = QStringLiteral("Memo");
    if (copy.isLine()) {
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
    rec.tag = int(m_objects.size());
    m_optimizer.addObject(rec);
    m_objects.append(std::move(copy));
}

void TJsFrExcelExport::OnEndPage()
{
    m_optimizer.pageBreak();
    if (m_pagesInBlock > 0 && m_pageCounter % m_pagesInBlock == 0) {
        FlushBlock();
        ResetBlock();
    }
}

void TJsFrExcelExport::OnEndDoc()
{
    if (m_optimizer.objectCount() > 0)
        FlushBlock();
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
    const int sheet = m_book->sheetCount() < m_sheetCounter ? m_book->addSheet(QString::number(m_sheetCounter))
                                                           : m_sheetCounter - 1;
    m_optimizer.optimize(m_optimizationMode);
    if (const kx::PreparedPage *page = currentPageRecord()) {
        m_book->setLandscape(sheet, page->isLandscape());
        m_book->setMargins(sheet, page->marginLeft / 254.0, page->marginRight / 254.0, page->marginTop / 254.0,
                           page->marginBottom / 254.0);
    }
    for (int i = 0; i < m_optimizer.colCount(); ++i)
        m_book->setColumn(sheet, i, m_optimizer.colWidth(i) * 35);
    for (int k = 0; k < m_optimizer.rowCount(); ++k)
        m_book->setRow(sheet, k, int(m_optimizer.rowHeight(k) / 1.275 * 20));
    for (int i = 0; i < m_optimizer.objectCount(); ++i) {
        const kx::LayoutOptimizer::Object &r = m_optimizer.object(i);
        const kx::PreparedObject &o = m_objects[r.tag];
        if (o.isMemo())
            WriteMemoCell(sheet, r, o);
        else if (o.kind == QLatin1String("RichText"))
            WriteRichCell(sheet, r, o);
        else if (o.isLine())
            WriteLineCell(sheet, r, o);
        if ((i + 1) % kEventsEvery == 0 && QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
}

int TJsFrExcelExport::BorderStyle(int frameStyle, double w)
{
    switch (kx::FrameStyle(frameStyle)) {
    case kx::FrameStyle::Solid:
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

int TJsFrExcelExport::AddDecoration(int font, int format, const kx::PreparedObject &o, bool multiCell)
{
    kx::CellDecoration d;
    d.font = font;
    d.format = format;
    const int style = BorderStyle(o.frameStyle, o.frameWidth);
    const int color = toRgb(o.frameColor);
    auto side = [&](int bit) {
        return (o.frameTyp & bit) ? kx::CellBorder{style, color} : kx::CellBorder{};
    };
    d.top = side(kx::FrameSide::Top);
    d.left = side(kx::FrameSide::Left);
    d.right = side(kx::FrameSide::Right);
    d.bottom = side(kx::FrameSide::Bottom);
    d.fill = kx::hasFill(o.fillColor);
    d.fillColor = d.fill ? toRgb(o.fillColor) : 0;
    if (o.isMemo()) {
        d.hAlign = (o.alignment & kx::MemoAlign::Right) ? 3 : (o.alignment & kx::MemoAlign::Center) ? 2 : 1;
        d.vAlign = (o.alignment & kx::MemoAlign::Middle) ? 1 : (o.alignment & kx::MemoAlign::Bottom) ? 2 : 0;
        d.rotation = (o.alignment & kx::MemoAlign::Vertical) ? 90 : 0;
    }
    d.merged = multiCell;
    return m_book->addDecoration(d);
}

int TJsFrExcelExport::addFont(const kx::ReportFont &f)
{
    return m_book->addFont(f.name, f.size, toRgb(f.color), f.style & kx::FontStyle::Italic,
                           f.style & kx::FontStyle::StrikeOut, (f.style & kx::FontStyle::Bold) ? 700 : 400,
                           f.style & kx::FontStyle::Underline);
}

namespace {
struct Range
{
    int c0, r0, c1, r1; // inclusive
    bool multi() const { return c1 > c0 || r1 > r0; }
};
Range inclusive(const kx::LayoutOptimizer::Object &r)
{
    return {r.left, r.top, r.right > 0 ? r.right - 1 : 0, r.bottom > 0 ? r.bottom - 1 : 0};
}
} // namespace

// Merges a multi-cell range and, unless frames are ignored, gives its border cells
// the decoration.
void TJsFrExcelExport::writeRange(int sheet, const kx::LayoutOptimizer::Object &obj, int decoration)
{
    const Range r = inclusive(obj);
    if (!r.multi())
        return;
    m_book->mergeCells(sheet, r.c0, r.r0, r.c1, r.r1);
    if (m_ignoreFrames)
        return;
    for (int c = r.c0 + 1; c <= r.c1; ++c) {
        m_book->addEmpty(sheet, r.r0, c, decoration);
        if (r.r1 != r.r0)
            m_book->addEmpty(sheet, r.r1, c, decoration);
    }
    for (int row = r.r0 + 1; row <= r.r1; ++row) {
        m_book->addEmpty(sheet, row, r.c0, decoration);
        if (r.c1 != r.c0)
            m_book->addEmpty(sheet, row, r.c1, decoration);
    }
}

void TJsFrExcelExport::WriteMemoCell(int sheet, const kx::LayoutOptimizer::Object &obj, const kx::PreparedObject &o)
{
    const Range r = inclusive(obj);
    int font = 0, format = 0;
    if (!m_ignoreFontProps) {
        const QString fmt = kx::SpreadsheetNumberFormat(o.displayFormat);
        format = fmt.isEmpty() ? 0 : m_book->addFormat(fmt);
        font = addFont(o.font);
    }
    const QString text = CleanCellText(o.text);
    double number = 0;
    bool isDate = false;
    const bool asNumber = m_tryToConvert && ConvertCellText(text, number, isDate);
    // A date without a format of its own shows as a date, not as its day count.
    if (asNumber && isDate && format == 0 && !m_ignoreFontProps)
        format = m_book->addFormat(QStringLiteral("yyyy/m/d"));
    const int decoration = m_ignoreFrames ? 0 : AddDecoration(font, format, o, r.multi());
    writeRange(sheet, obj, decoration);
    if (text.isEmpty())
        m_book->addEmpty(sheet, r.r0, r.c0, decoration);
    else if (asNumber)
        m_book->addDouble(sheet, r.r0, r.c0, decoration, number);
    else
        m_book->addString(sheet, r.r0, r.c0, decoration, text);
}

void TJsFrExcelExport::WriteRichCell(int sheet, const kx::LayoutOptimizer::Object &obj, const kx::PreparedObject &o)
{
    const Range r = inclusive(obj);
    const int font = m_ignoreFontProps ? 0 : addFont(o.font);
    const int decoration = m_ignoreFrames ? 0 : AddDecoration(font, 0, o, r.multi());
    writeRange(sheet, obj, decoration);
    const QString text = CleanCellText(o.text);
    if (text.isEmpty())
        m_book->addEmpty(sheet, r.r0, r.c0, decoration);
    else
        m_book->addString(sheet, r.r0, r.c0, decoration, text);
}

void TJsFrExcelExport::WriteLineCell(int sheet, const kx::LayoutOptimizer::Object &obj, kx::PreparedObject o)
{
    const Range r = inclusive(obj);
    o.frameTyp = kx::FrameSide::All;
    const int decoration = m_ignoreFrames ? 0 : AddDecoration(0, 0, o, r.multi());
    writeRange(sheet, obj, decoration);
    m_book->addEmpty(sheet, r.r0, r.c0, decoration);
}

QString TJsFrExcelExport::CleanCellText(const QString &text)
{
    QString t = text;
    t.remove(QChar(1));
    t.remove(u'\r');
    if (t.endsWith(u'\n'))
        t.chop(1);
    t.remove(QChar(0xA0));
    return t.trimmed();
}

bool TJsFrExcelExport::ConvertCellText(const QString &text, double &value, bool &isDate)
{
    isDate = false;
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (!(c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9')))
        return false;
    bool ok = false;
    const double d = QLocale::c().toDouble(text, &ok);
    if (ok) {
        value = d;
        return true;
    }
    QDateTime dt;
    if (TryStrToDateTime(text, dt, reportDateSettings())) {
        value = DateTimeToDelphi(dt);
        isDate = true;
        return true;
    }
    return false;
}

void TJsFrExcelExport::SaveWorkbook(const QString &fileName)
{
    // The report's own after-export event runs first and is given back.
    auto saved = std::move(m_savedAfterExport);
    m_savedAfterExport = nullptr;
    if (m_exportReport)
        m_exportReport->OnAfterExport = saved;
    m_exportReport = nullptr;
    if (saved)
        saved(fileName);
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
    if (m_openAfterDone) {
        const QString target = this->fileName().isEmpty() ? fileName : this->fileName();
        const bool opened = OnOpenFile ? OnOpenFile(target) : QDesktopServices::openUrl(QUrl::fromLocalFile(target));
        if (!opened)
            ShowKxnError(QStringLiteral("%1: no program opens this file").arg(target));
    }
}
