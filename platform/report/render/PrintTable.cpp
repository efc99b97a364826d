/*
 * Builds a table report from a data set's visible fields, then fills, previews or prints it.
 * BuildReport stacks bands from the top: an optional title in the page header, a framed column
 * header, a master-data band with one memo per field and a page footer with the page count.
 * Prepare checks that the data set is open, builds into the owned report and fills it; ShowReport
 * and PrintReport both go through Prepare. The link object, named dataSetName(), carries the data
 * set as a property, which is how the built report's expressions reach it by name.
 */
#include "platform/report/render/PrintTable.h"

#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/ReportPreview.h"
#include "platform/report/render/ReportPrinter.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QDialog>
#include <QVBoxLayout>

#include <cmath>

namespace kx {

namespace {

// Report units of one character of a field's display width.
constexpr double kUnitsPerChar = 7.0;
// Report units added to each column beyond its characters.
constexpr int kColumnPadding = 8;

// The memo is created with the page as its parent; vertical centring is always added to the given
// horizontal alignment.
MemoView *tableMemo(ReportPage *page, const QString &name, const QRect &rect, const QString &text,
                    const ReportFont &font, int frame, int alignment)
{
    auto *m = new MemoView(page);
    m->setName(name);
    m->setGeometry(rect.left(), rect.top(), rect.width(), rect.height());
    m->setMemo({text});
    m->setFont(font);
    m->setFrameTyp(frame);
    m->setAlignment(alignment | MemoAlign::Middle);
    return m;
}

// Bands start at x 0 and span the printable width passed in.
BandView *tableBand(ReportPage *page, const QString &name, BandType type, int top, int height, int width)
{
    auto *b = new BandView(page);
    b->setName(name);
    b->setBandType(type);
    b->setGeometry(0, top, width, height);
    return b;
}

// A row for a line of the font: its size in report units and room around it.
int rowHeight(const ReportFont &font)
{
    // Points become report units, get 1.4 times that for line spacing rounded up, plus 6 units of
    // room.
    return int(std::ceil(font.size * kUnitsPerInch / 72.0 * 1.4)) + 6;
}

} // namespace

// Both objects are children of the table and go with it; the link's name is the one the data
// expressions use.
PrintTable::PrintTable(QObject *owner)
    : QObject(owner)
    , m_link(new QObject(this))
    , m_report(new Report(this))
{
    setObjectName(QStringLiteral("frPrintTable1"));
    m_link->setObjectName(dataSetName());
}

PrintTable::~PrintTable() = default;

// Kept as a QPointer, so a data set deleted later reads as null and BuildReport throws.
void PrintTable::setDataSet(DataSet *dataSet)
{
    m_dataSet = dataSet;
    m_link->setProperty("DataSet", QVariant::fromValue<QObject *>(dataSet));
}

// All checks come before report.clear(), so a failed build leaves the report as it was. Fitting:
// two fields of display width 10 and 20 give 78 and 148 units, total 226; on a 700-unit width the
// scale 3.097 makes them about 242 and 458. Fitting widens as well as narrows, and MinColumnWidth
// is applied again after scaling, so the sum can pass the width.
void PrintTable::BuildReport(Report &report) const
{
    if (!m_dataSet)
        throw ReportError(QStringLiteral("print table: no data set"));
    QList<Field *> fields;
    for (Field *f : m_dataSet->fields())
        if (f->visible())
            fields.append(f);
    if (fields.isEmpty())
        throw ReportError(QStringLiteral("print table: %1 has no visible field").arg(m_dataSet->objectName()));

    report.clear();
    report.setTitle(Title);
    ReportPage *page = report.addPage();
    page->setPaper(PaperNumber);
    page->setOrientation(Landscape ? ReportPage::Landscape : ReportPage::Portrait);
    page->setMargins(MarginTenthMm, MarginTenthMm, MarginTenthMm, MarginTenthMm);
    // The page width less the left and right margins, converted from tenths of a millimetre and
    // rounded.
    const int width = page->widthUnits() - 2 * int(std::lround(unitsFromTenthMm(MarginTenthMm)));

    // Column widths from the display widths, fitted to the page.
    QList<double> widths;
    double total = 0;
    for (Field *f : fields) {
        widths << qMax<double>(MinColumnWidth, f->displayWidth() * kUnitsPerChar + kColumnPadding);
        total += widths.last();
    }
    if (FitWidth && total > 0) {
        const double scale = width / total;
        for (double &w : widths)
            w = qMax<double>(MinColumnWidth, w * scale);
    }

    // Running vertical position; each band is placed right below the last.
    int top = 0;
    const int titleHeight = rowHeight(TitleFont) + 8;
    const int headerHeight = rowHeight(HeaderFont);
    const int bodyHeight = rowHeight(BodyFont);
    if (!Title.isEmpty()) {
        BandView *title = tableBand(page, QStringLiteral("BandTitle"), BandType::PageHeader, top, titleHeight, width);
        title->setPrintOnFirstPage(true);
        tableMemo(page, QStringLiteral("MemoTitle"), QRect(0, top, width, titleHeight), Title, TitleFont, 0,
                  MemoAlign::Center);
        top += titleHeight;
    }
    tableBand(page, QStringLiteral("BandHeader"), BandType::ColumnHeader, top, headerHeight, width);
    double x = 0;
    for (int i = 0; i < fields.size(); ++i) {
        // Edges come from the rounded running x, so rounding never piles up: widths 78.4 and 78.4
        // give cells 0 to 78 and 78 to 157, touching with no gap.
        const QRect cell(int(std::lround(x)), top, int(std::lround(x + widths[i])) - int(std::lround(x)), headerHeight);
        tableMemo(page, QStringLiteral("MemoHeader%1").arg(i + 1), cell, fields[i]->displayLabel(), HeaderFont,
                  FrameSide::All, MemoAlign::Center);
        x += widths[i];
    }
    top += headerHeight;
    BandView *data = tableBand(page, QStringLiteral("BandData"), BandType::MasterData, top, bodyHeight, width);
    data->setDataSet(dataSetName());
    x = 0;
    for (int i = 0; i < fields.size(); ++i) {
        const QRect cell(int(std::lround(x)), top, int(std::lround(x + widths[i])) - int(std::lround(x)), bodyHeight);
        // The memo text is an expression on the data set's name with the field name quoted;
        // numeric fields align right.
        tableMemo(page, QStringLiteral("MemoField%1").arg(i + 1), cell,
                  QStringLiteral("[%1.\"%2\"]").arg(dataSetName(), fields[i]->fieldName()), BodyFont, FrameSide::All,
                  fields[i]->isNumeric() ? MemoAlign::Right : MemoAlign::Left);
        x += widths[i];
    }
    top += bodyHeight;
    // Footer text uses the [PAGE#] and [TOTALPAGES] variables, right aligned.
    tableBand(page, QStringLiteral("BandFooter"), BandType::PageFooter, top, bodyHeight, width);
    tableMemo(page, QStringLiteral("MemoPage"), QRect(0, top, width, bodyHeight),
              QStringLiteral("第 [PAGE#] 页，共 [TOTALPAGES] 页"), BodyFont, 0, MemoAlign::Right);
}

// A null data set passes this check and then fails in BuildReport with "no data set".
PreparedReport PrintTable::Prepare()
{
    if (m_dataSet && !m_dataSet->active())
        throw ReportError(QStringLiteral("print table: %1 is not open").arg(m_dataSet->objectName()));
    BuildReport(*m_report);
    ReportFiller filler(*m_report);
    return filler.prepare();
}

// The dialog lives on the stack and owns the preview; the preview holds its own copy of the
// prepared report, so it stays valid while the dialog runs.
void PrintTable::ShowReport(QWidget *parent)
{
    const PreparedReport prepared = Prepare();
    QDialog window(parent);
    window.setWindowTitle(Title.isEmpty() ? QStringLiteral("报表预览") : Title);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *preview = new ReportPreview(&window);
    preview->setReport(prepared);
    layout->addWidget(preview);
    window.resize(900, 700);
    window.exec();
}

// An empty page list with one uncollated copy prints every page once.
void PrintTable::PrintReport(QPrinter &printer)
{
    ReportPrinter::print(Prepare(), printer, {}, 1, false);
}

} // namespace kx
