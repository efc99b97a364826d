/*
 * Builds a two-page stock list as a PreparedReport in memory, with no filler or database, and
 * drives the parts that take such a report. These are the ReportPreview widget and its
 * PreviewCanvas (keys, zoom modes, hover hints, clicks, find, save and open), the text, CSV and
 * image export filters, PageRenderer and PdfOutput drawing memo text, and ReportPrinter's
 * page-order and page-list helpers. Each test builds its own report from twoPages, often changing
 * one object first, so the tests share only m_dir. Widget tests show the preview and wait for it
 * to be exposed before reading viewport sizes or sending events.
 */
#include "platform/report/export/CsvExportFilter.h"
#include "platform/report/export/ImageExportFilter.h"
#include "platform/report/export/TextExportFilter.h"
#include "platform/report/fill/MemoLayout.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/render/PageRenderer.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/report/render/PreviewCanvas.h"
#include "platform/report/render/ReportPreview.h"
#include "platform/report/render/ReportPrinter.h"

#include <QAction>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QToolBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QStringDecoder>
#include <QtTest>

using namespace kx;

namespace {

// Builds a memo object directly, framed at the bottom unless the caller changes it; no filler
// takes part, so the tests set every field they rely on.
PreparedObject memo(const QString &name, const QString &text, int left, int top, int width = 150, int height = 24)
{
    PreparedObject o;
    o.kind = QStringLiteral("Memo");
    o.name = name;
    o.text = text;
    o.left = left;
    o.top = top;
    o.width = width;
    o.height = height;
    o.frameTyp = FrameSide::Bottom;
    return o;
}

// Two pages of a small list with a title, a header row and a page footer.
PreparedReport twoPages()
{
    // Each page holds 126 objects in order: the title at index 0, four header cells at 1 to 4,
    // then 30 rows of Code, Name, Qty and Amount from index 5, then the footer. n runs on across
    // pages, so page 1 lists Article 0 to 29 and page 2 Article 30 to 59.
    PreparedReport r;
    r.title = QStringLiteral("库存报表");
    int n = 0;
    for (int page = 1; page <= 2; ++page) {
        PreparedPage p;
        PreparedObject title = memo(QStringLiteral("Title"), QStringLiteral("库存报表 Stock list"), 38, 38, 718, 40);
        title.font.size = 16;
        title.font.style = FontStyle::Bold;
        title.alignment = MemoAlign::Center | MemoAlign::Middle;
        title.frameTyp = 0;
        p.objects << title;
        const QStringList heads = {QStringLiteral("编号 Code"), QStringLiteral("品名 Name"), QStringLiteral("数量 Qty"),
                                   QStringLiteral("金额 Amount")};
        for (int c = 0; c < 4; ++c) {
            // Header cells are 170 units wide from x 38 (38 to 208, 208 to 378, 378 to 548, 548 to
            // 718), all at y 90 to 116.
            PreparedObject h = memo(QStringLiteral("Head%1").arg(c), heads[c], 38 + c * 170, 90, 170, 26);
            h.fillColor = clSilver;
            h.frameTyp = FrameSide::All;
            h.font.style = FontStyle::Bold;
            p.objects << h;
        }
        for (int row = 0; row < 30; ++row, ++n) {
            // Rows start right under the header, 28 units apart: row 0 at 116, row 29 at 928.
            const int y = 116 + row * 28;
            // Code is n padded to four digits, C0000 for n 0; Qty cycles through 1 to 7.
            p.objects << memo(QStringLiteral("Code"), QStringLiteral("C%1").arg(n, 4, 10, QChar(u'0')), 38, y, 170, 28)
                      << memo(QStringLiteral("Name"), QStringLiteral("Article %1").arg(n), 208, y, 170, 28)
                      << memo(QStringLiteral("Qty"), QString::number(n % 7 + 1), 378, y, 170, 28);
            PreparedObject amt = memo(QStringLiteral("Amount"), QStringLiteral("%1.50").arg(n * 3), 548, y, 170, 28);
            amt.alignment = MemoAlign::Right;
            // n 3, 13, 23 and so on get a red amount.
            if (n % 10 == 3)
                amt.font.color = clRed;
            p.objects << amt;
        }
        p.objects << memo(QStringLiteral("Foot"), QStringLiteral("第 %1 页 / 共 2 页").arg(page), 38, 1060, 718, 24);
        r.pages << p;
    }
    return r;
}

QString pdfText(const QString &file)
{
    QProcess p;
    // -layout keeps the columns' placement; the output comes from stdout, read once pdftotext ends
    // or 20 seconds pass.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestReportPreview : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void keysAndPages()
    {
        ReportPreview preview;
        preview.resize(900, 700);
        preview.setReport(twoPages());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.page(), 0);
        QVERIFY(!preview.actPrior->isEnabled());
        // Keys go to the canvas; PageDown on the last page leaves it there, and Next is disabled
        // on that page.
        QTest::keyClick(preview.canvas(), Qt::Key_PageDown);
        QCOMPARE(preview.page(), 1);
        QVERIFY(!preview.actNext->isEnabled());
        QTest::keyClick(preview.canvas(), Qt::Key_PageDown);
        QCOMPARE(preview.page(), 1);
        QTest::keyClick(preview.canvas(), Qt::Key_Home);
        QCOMPARE(preview.page(), 0);
        QTest::keyClick(preview.canvas(), Qt::Key_End);
        QCOMPARE(preview.page(), 1);
        QTest::keyClick(preview.canvas(), Qt::Key_PageUp);
        QCOMPARE(preview.page(), 0);
        preview.actNext->trigger();
        QCOMPARE(preview.page(), 1);
        preview.actFirst->trigger();
        QCOMPARE(preview.page(), 0);
        const double z = preview.canvas()->zoom();
        // Plus zooms by a factor of 1.25 and Minus undoes it exactly.
        QTest::keyClick(preview.canvas(), Qt::Key_Plus);
        QCOMPARE(preview.canvas()->zoom(), z * 1.25);
        QTest::keyClick(preview.canvas(), Qt::Key_Minus);
        QCOMPARE(preview.canvas()->zoom(), z);
    }

    void zoomModes()
    {
        ReportPreview preview;
        preview.resize(900, 700);
        preview.setReport(twoPages());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        PreviewCanvas *c = preview.canvas();
        const QSize vp = c->viewport()->size();
        QCOMPARE(c->zoom(), 1.0);
        QVERIFY(preview.actZoom100->isChecked());
        preview.actZoomWidth->trigger();
        QCOMPARE(c->zoomMode(), PreviewCanvas::ZoomPageWidth);
        // Page width leaves 20 pixels of the viewport free and fits the page's 794 units into the
        // rest.
        QCOMPARE(c->zoom(), double(c->viewport()->width() - 20) / 794);
        preview.actZoomPage->trigger();
        // Whole page: both the 1123-unit height and the 794-unit width fit within the viewport
        // less 20, with 1e-9 allowed for rounding.
        QVERIFY(c->zoom() * 1123 <= c->viewport()->height() - 20 + 1e-9);
        QVERIFY(c->zoom() * 794 <= c->viewport()->width() - 20 + 1e-9);
        preview.setZoomMode(PreviewCanvas::ZoomTwoPages);
        QCOMPARE(c->pagesShown(), 2);
        QVERIFY(preview.actZoomTwo->isChecked());
        QVERIFY(!preview.actZoom100->isChecked());
        QVERIFY(!preview.actNext->isEnabled()); // both pages are shown
        Q_UNUSED(vp);
        // The second page's title is under the mouse in the right half.
        const double zoom = c->zoom();
        // A point 400 units in and 50 down on the second page; the title spans x 38 to 756 and y
        // 38 to 78 on every page, so the hit must be page 1's Title.
        const QPoint inSecond(c->viewport()->width() / 2 + 20 + int(400 * zoom), 10 + int(50 * zoom));
        int page = -1;
        const PreparedObject *o = c->objectAt(inSecond, &page);
        QVERIFY(o);
        QCOMPARE(page, 1);
        QCOMPARE(o->name, QStringLiteral("Title"));
        // When the environment variable is set, it names a file that the two-page view's
        // screenshot is saved to.
        if (!qEnvironmentVariableIsEmpty("KX_REPORT_SCREENSHOT"))
            preview.grab().save(qEnvironmentVariable("KX_REPORT_SCREENSHOT"));
    }

    void mouseOverAndClick()
    {
        ReportPreview preview;
        preview.resize(900, 700);
        preview.setReport(twoPages());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        PreviewCanvas *c = preview.canvas();
        QStringList clicked;
        // Only Code cells set a hint and a hand cursor; every other object leaves the canvas's
        // defaults in place.
        c->OnMouseOverObject = [](const PreparedObject &o, QString &hint, Qt::CursorShape &cursor) {
            if (o.name == QStringLiteral("Code")) {
                hint = QStringLiteral("开启资料");
                cursor = Qt::PointingHandCursor;
            }
        };
        c->OnObjectClick = [&](const PreparedObject &o) { clicked << o.name + u'=' + o.text; };
        // At the initial zoom of 1.0 the 794-unit page is centred, so x0 is its left edge; the
        // page starts 10 pixels down.
        const int x0 = (c->viewport()->width() - 794) / 2;
        // x 60 lies in the Code column (38 to 208) and y 116 + 5 in the first row, whose Code is
        // C0000.
        const QPoint onCode(x0 + 60, 10 + 116 + 5);
        QTest::mouseMove(c->viewport(), onCode);
        QCOMPARE(c->viewport()->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(c->viewport()->toolTip(), QStringLiteral("开启资料"));
        QTest::mouseClick(c->viewport(), Qt::LeftButton, {}, onCode);
        QCOMPARE(clicked, QStringList{QStringLiteral("Code=C0000")});
        // x 400 falls in the Qty column, which sets no hint, so the cursor must return to the
        // arrow and the tooltip be cleared.
        QTest::mouseMove(c->viewport(), QPoint(x0 + 400, 10 + 116 + 5));
        QCOMPARE(c->viewport()->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(c->viewport()->toolTip().isEmpty());
    }

    void findSaveOpen()
    {
        ReportPreview preview;
        preview.setReport(twoPages());
        // The search ignores case: "article 35" finds Article 35 (n 35, page index 1), and there
        // is no second match because n stops at 59.
        QVERIFY(preview.find(QStringLiteral("article 35")));
        QCOMPARE(preview.page(), 1);
        QVERIFY(!preview.findNext());
        preview.firstPage();
        // This character is in each page's footer, so the first match is on page 0 and the next on
        // page 1.
        QVERIFY(preview.find(QStringLiteral("页")));
        QCOMPARE(preview.page(), 0);
        QVERIFY(preview.findNext());
        QCOMPARE(preview.page(), 1);

        const QString frp = m_dir.filePath(QStringLiteral("saved.frp"));
        // Saved to an .frp file and opened by a second preview, the report must compare equal to
        // the first.
        preview.saveTo(frp);
        ReportPreview other;
        other.openFile(frp);
        QVERIFY(other.report() == preview.report());
        QCOMPARE(other.pageCount(), 2);

        // With printing off, print and save are disabled but find is not.
        preview.setPrintEnabled(false);
        QVERIFY(!preview.actPrint->isEnabled());
        QVERIFY(!preview.actSave->isEnabled());
        QVERIFY(preview.actFind->isEnabled());

        auto *setup = new QAction(QStringLiteral("页面设定"), &preview);
        preview.addButton(setup);
        QVERIFY(preview.toolBar()->actions().contains(setup));
    }

    void textAndCsvFilters()
    {
        PreparedReport r = twoPages();
        TextExportFilter text;
        CsvExportFilter csv;
        // findByMask returns the CSV filter constructed just above, so a filter object can be
        // found by its mask while it exists.
        QVERIFY(ExportFilter::findByMask(QStringLiteral("*.csv")) == &csv);
        const QString txt = m_dir.filePath(QStringLiteral("out.txt")), csvFile = m_dir.filePath(QStringLiteral("out.csv"));
        // Index 5 is the first row's Code memo; a comma and quotes in it test CSV quoting.
        r.pages[0].objects[5].text = QStringLiteral("C0000, \"x\"");
        r.exportTo(text, txt);
        r.exportTo(csv, csvFile);
        QFile t(txt), c(csvFile);
        QVERIFY(t.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
        const QString tt = QString::fromUtf8(t.readAll());
        // Two pages give one form feed, the one between them.
        QCOMPARE(tt.count(u'\f'), 1);
        const QStringList lines = tt.split(u'\n');
        QCOMPARE(lines[0].trimmed(), QStringLiteral("库存报表 Stock list"));
        QVERIFY(lines[1].startsWith(QStringLiteral("    编号 Code")));
        // The system's code page, as the grid's CSV export writes it.
        QStringDecoder gb18030("GB18030");
        // The CSV file is decoded as GB18030 and split into records at CRLF; record 1 is the
        // header row and record 2 the first data row.
        const QStringList records = QString(gb18030.decode(c.readAll())).split(QStringLiteral("\r\n"));
        QVERIFY(!gb18030.hasError());
        QCOMPARE(records[1], QStringLiteral("编号 Code,品名 Name,数量 Qty,金额 Amount"));
        // The field with a comma and quotes is wrapped in quotes with the inner quotes doubled;
        // Article 0, 1 and 0.50 follow from n 0.
        QCOMPARE(records[2], QStringLiteral("\"C0000, \"\"x\"\"\",Article 0,1,0.50"));
    }

    // A value a spreadsheet would run as a formula is written as text ("'" in front);
    // numbers and plain texts are not touched.
    void csvGuardsFormulas_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        // A leading =, + or @ gets an apostrophe in front; the formula row is also quoted because
        // it holds commas and quotes.
        QTest::newRow("formula") << "=HYPERLINK(\"http://x\",\"y\")" << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
        QTest::newRow("plus") << "+cmd|' /C calc'!A0" << "'+cmd|' /C calc'!A0";
        QTest::newRow("at") << "@SUM(1)" << "'@SUM(1)";
        // A leading minus that starts a number is left as it is.
        QTest::newRow("negative number") << "-12.5" << "-12.5";
        QTest::newRow("text") << "订单 O001" << "订单 O001";
    }
    void csvGuardsFormulas()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        PreparedReport r = twoPages();
        r.pages[0].objects[5].text = text;
        CsvExportFilter csv;
        const QString file = m_dir.filePath(QStringLiteral("guard.csv"));
        r.exportTo(csv, file);
        QFile c(file);
        QVERIFY(c.open(QIODevice::ReadOnly));
        QStringDecoder gb18030("GB18030");
        const QStringList records = QString(gb18030.decode(c.readAll())).split(QStringLiteral("\r\n"));
        // section keeps all but the last three fields (Name, Qty and Amount), so a first field
        // with commas inside comes back whole.
        QCOMPARE(records[2].section(u',', 0, -4), written);
    }

    void pictureFilter()
    {
        PreparedReport r = twoPages();
        ImageExportFilter png("PNG");
        const QString file = m_dir.filePath(QStringLiteral("page.png"));
        r.exportTo(png, file);
        // The first page is written to the given name and the second to the name pageFileName
        // gives for page 2.
        const QImage first(file), second(ImageExportFilter::pageFileName(file, 2));
        // Each page image is 794 by 1123 pixels.
        QCOMPARE(first.size(), QSize(794, 1123));
        QCOMPARE(second.size(), QSize(794, 1123));
        // (5, 5) lies outside every object, so it is paper white.
        QCOMPARE(first.pixelColor(5, 5), QColor(Qt::white));
        // (190, 110) lies in the first header cell (x 38 to 208, y 90 to 116), filled with
        // clSilver; the colour value's low byte is red, the next byte green and the third blue.
        QCOMPARE(first.pixelColor(190, 110), QColor(clSilver & 0xFF, (clSilver >> 8) & 0xFF, (clSilver >> 16) & 0xFF));
        if (!qEnvironmentVariableIsEmpty("KX_REPORT_PAGE_PNG"))
            QFile::copy(file, qEnvironmentVariable("KX_REPORT_PAGE_PNG"));
    }

    // A memo just high enough for its line shows the whole line on a raster device:
    // drawn in the height it needs or 40 units higher, its rows look the same.
    void rasterTextIsWhole_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("lines");
        QTest::newRow("10 pt at 96 dpi") << 96.0 << 10 << 16 << 1;
        QTest::newRow("10 pt at 144 dpi") << 144.0 << 10 << 16 << 1;
        QTest::newRow("10 pt at 300 dpi") << 300.0 << 10 << 16 << 1;
        QTest::newRow("12 pt at 96 dpi") << 96.0 << 12 << 19 << 1;
        // A stretched memo's lines in the height the filler measured for them.
        ReportFont f;
        QTest::newRow("6 lines at 96 dpi") << 96.0 << 10 << MemoLayout::heightFor(6, f) << 6;
        QTest::newRow("6 lines at 300 dpi") << 300.0 << 10 << MemoLayout::heightFor(6, f) << 6;
        f.size = 9;
        QTest::newRow("6 lines of 9 pt at 600 dpi") << 600.0 << 9 << MemoLayout::heightFor(6, f) << 6;
    }
    void rasterTextIsWhole()
    {
        QFETCH(double, dpi);
        QFETCH(int, fontSize);
        QFETCH(int, height);
        QFETCH(int, lines);
        // Descenders, a capital and a Chinese character put ink near the top and the bottom of
        // every line.
        const QString text = QStringList(lines, QStringLiteral("gjpqy Ag 库")).join(u'\n');
        auto render = [&](int memoHeight) {
            // The image is 60 units taller than the memo, scaled by dpi / 96; at 96 dpi and height
            // 16 it is 152 by 76 pixels, and the crop below keeps 26 rows.
            const int side = int(std::ceil((60 + height) * dpi / 96.0));
            QImage img(side * 2, side, QImage::Format_RGB32);
            img.fill(Qt::white);
            PreparedObject o = memo(QStringLiteral("M"), text, 10, 10, 180, memoHeight);
            o.frameTyp = 0;
            o.font.size = fontSize;
            QPainter p(&img);
            PageRenderer::beginUnits(p, dpi);
            PageRenderer::drawObject(p, o);
            p.end();
            // The rows of the short memo only.
            return img.copy(0, 0, img.width(), int(std::floor((10 + height) * dpi / 96.0)));
        };
        // tall has 40 spare units below its text, so nothing is clipped; the fitted memo must give
        // identical pixels in the rows it covers.
        const QImage tall = render(height + 40), fitted = render(height);
        QImage blank(tall.size(), tall.format());
        blank.fill(Qt::white);
        // A blank image would match as well, so the text must have drawn something.
        QVERIFY(tall != blank);
        QCOMPARE(fitted, tall);
    }

    // A memo framed on top: its text keeps clear of the frame line, at least one
    // row of the device's pixels between the line and the first ink of the text,
    // whatever the font, its size and the device's resolution.
    void textKeepsClearOfTheTopFrame_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<QString>("text");
        // 3 resolutions times 2 fonts times 4 sizes times 2 texts make 48 rows.
        for (double dpi : {96.0, 150.0, 300.0})
            for (const QString &font : {QStringLiteral("Arial"), QStringLiteral("宋体")})
                for (int size : {9, 10, 12, 16}) {
                    const QString tag = QStringLiteral("%1 %2 pt at %3 dpi").arg(font).arg(size).arg(dpi);
                    QTest::newRow(qPrintable(tag + QStringLiteral(", Chinese"))) << dpi << font << size << QStringLiteral("库存盘点表");
                    // Accented capitals reach the highest ink, so they test the gap under the
                    // frame line.
                    QTest::newRow(qPrintable(tag + QStringLiteral(", accents"))) << dpi << font << size << QStringLiteral("ÁÉÎ Åjg");
                }
    }
    void textKeepsClearOfTheTopFrame()
    {
        QFETCH(double, dpi);
        QFETCH(QString, font);
        QFETCH(int, fontSize);
        QFETCH(QString, text);
        PreparedObject o = memo(QStringLiteral("M"), text, 10, 10, 180, 40);
        o.frameTyp = FrameSide::Top;
        o.font.name = font;
        o.font.size = fontSize;
        // 60 units high at the device's resolution and four times as wide.
        const int side = int(std::ceil(60 * dpi / 96.0));
        QImage img(side * 4, side, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        PageRenderer::beginUnits(p, dpi);
        PageRenderer::drawObject(p, o);
        p.end();
        const auto inked = [&](int y) {
            // Columns from 14 to 186 units, 4 units in from each side of the memo's 10 to 190; a
            // pixel below gray 200 counts as ink.
            for (int x = int(std::ceil(14 * dpi / 96.0)); x < int(186 * dpi / 96.0); ++x)
                if (qGray(img.pixel(x, y)) < 200)
                    return true;
            return false;
        };
        // The frame line's rows, then the rows down to the text's first ink.
        int y = 0;
        // Scan down from the top: the first inked rows are the frame line, then come blank rows,
        // then the text's first ink.
        while (y < img.height() && !inked(y))
            ++y;
        QVERIFY(y < img.height());
        while (y < img.height() && inked(y))
            ++y;
        int clear = 0;
        while (y < img.height() && !inked(y)) {
            ++clear;
            ++y;
        }
        // The text is there, and not in one with the line.
        QVERIFY2(y < img.height() && clear >= 1, qPrintable(QStringLiteral("the text touches the frame line")));
    }

    // The same in a PDF (fonts there are laid out at another size and scaled):
    // the lines of a stretched memo in the height the filler measured for them
    // show whole.
    void pdfTextIsWhole()
    {
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (pdftoppm.isEmpty())
            QSKIP("pdftoppm (poppler-utils) is not installed");
        QTemporaryDir dir;
        // Broken into lines as the filler breaks a stretched memo, in a memo just
        // wide enough for each line (where a device whose glyphs come out wider
        // would break the lines again).
        const QString phrase = QStringLiteral("stainless steel fitting 不锈钢 管件 with thread and seal");
        // Metrics for the default report font at 96 dpi on the layout's unit device.
        const QFontMetricsF metrics(MemoLayout::font(ReportFont(), 96), &MemoLayout::unitDevice());
        // The width fits the phrase plus padding on both sides and 2 units of slack, so lines()
        // has to break after each phrase and nowhere else.
        const int width = int(std::ceil(metrics.horizontalAdvance(phrase))) + 2 * MemoLayout::kPadX + 2;
        const QStringList broken = MemoLayout::lines((phrase + u' ').repeated(7), ReportFont(), width);
        // Seven repeats joined by blanks come back as exactly seven copies of the phrase.
        QCOMPARE(broken, QStringList(7, phrase));
        const QString text = broken.join(u'\n');
        const int height = MemoLayout::heightFor(int(broken.size()), ReportFont());
        auto rendered = [&](int memoHeight, const QString &name) {
            PreparedReport r;
            PreparedPage p;
            PreparedObject o = memo(QStringLiteral("M"), text, 40, 40, width, memoHeight);
            o.frameTyp = 0;
            p.objects << o;
            r.pages << p;
            const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
            PdfOutput::write(r, pdf);
            QProcess proc;
            // pdftoppm renders at 150 dpi into a single PNG named after the PDF, with no page
            // number in the name.
            proc.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                  pdf, dir.filePath(name)});
            proc.waitForFinished(20000);
            const QImage img(dir.filePath(name + QStringLiteral(".png")));
            // The rows of the fitted memo.
            return img.copy(0, 0, img.width(), int((40 + height) * 150 / 96.0));
        };
        // tall has 60 units to spare; the fitted memo's rows, down to (40 + height) * 150 / 96
        // pixels, must match it.
        const QImage fitted = rendered(height, QStringLiteral("fitted")), tall = rendered(height + 60, QStringLiteral("tall"));
        QVERIFY(!fitted.isNull());
        QCOMPARE(fitted, tall);
    }

    void printOrder_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("collate");
        QTest::addColumn<QList<int>>("order");
        // Collated copies repeat the whole page list; uncollated ones repeat each page in place.
        QTest::newRow("one copy") << QList<int>{0, 1} << 1 << true << QList<int>{0, 1};
        QTest::newRow("collated") << QList<int>{0, 1} << 2 << true << QList<int>{0, 1, 0, 1};
        QTest::newRow("not collated") << QList<int>{0, 1} << 2 << false << QList<int>{0, 0, 1, 1};
    }
    void printOrder()
    {
        QFETCH(QList<int>, pages);
        QFETCH(int, copies);
        QFETCH(bool, collate);
        QFETCH(QList<int>, order);
        QCOMPARE(ReportPrinter::printOrder(pages, copies, collate), order);
    }

    void pageList()
    {
        // Page numbers go in 1-based and come out 0-based; 9 is beyond the 5 pages and x is no
        // number, so both are dropped.
        QCOMPARE(ReportPrinter::parsePageList(QStringLiteral("1, 3-4, 9, x"), 5), (QList<int>{0, 2, 3}));
        // A reversed range is read as 2 to 4.
        QCOMPARE(ReportPrinter::parsePageList(QStringLiteral("4-2"), 5), (QList<int>{1, 2, 3}));
    }

    void printsThroughQPrinter()
    {
        QCOMPARE(ReportPrinter::printerNames().last(), QStringLiteral("虚拟打印机"));
        PreparedReport r = twoPages();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = m_dir.filePath(QStringLiteral("printed.pdf"));
        printer.setOutputFileName(file);
        // Page list {1} is the second page; two collated copies print it twice, as the returned
        // order shows.
        const QList<int> printed = ReportPrinter::print(r, printer, {1}, 2, true);
        QCOMPARE(printed, (QList<int>{1, 1}));
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        // pdftotext drops the blanks around Chinese characters.
        const QString text = pdfText(file).remove(u' ');
        // Two printed pages, each ending in a form feed.
        QCOMPARE(text.count(u'\f'), 2);
        QCOMPARE(text.count(QStringLiteral("第2页/共2页")), 2);
        QVERIFY(!text.contains(QStringLiteral("第1页")));
        // Article59 is the last row of the second page, with its blank removed.
        QVERIFY(text.contains(QStringLiteral("Article59")));
    }
};

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
