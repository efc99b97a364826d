/*
 * Tests the spreadsheet export filter by running prepared reports through it, either into a
 * recording writer that logs each call as text or into a real file that is then unzipped and
 * parsed. RecordingBook stands in for the workbook writer, and KeptBook copies the recorder into
 * the test at save time. exportRecorded wires that recorder in through the filter's writer
 * factory. Many tests then compare the logged sheet, page-setup, font, merge and cell calls with
 * expected lines, and the others check the filter's static text conversions or its options dialog.
 * A message-box sink installed once for the whole run records every box the export would show.
 */
#include "framework/report/export/JsExcelExport.h"
#include "framework/report/export/fmFrExcelExpDialog.h"
#include "framework/core/boxes/KXMsgBox.h"
#include "platform/report/export/XlsxWorkbook.h"
#include "platform/report/fill/PreparedReport.h"
#include "tests/support/ZipPart.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace kx;

namespace {

// Records every call of the filter, as text, per sheet.
class RecordingBook : public WorkbookWriter
{
public:
    // Each entry is one writer call with its arguments joined by spaces, so tests can match exact
    // lines or filter them with regular expressions.
    QStringList calls;
    QStringList sheets;
    // Index 0 is a default decoration, so the first decoration added gets index 1 and a cell
    // written with 0 uses the default.
    QList<CellDecoration> decorations{CellDecoration{}};
    // Index 0 is an empty format, so the first real format added gets index 1, which the
    // decoration's format field then refers to.
    QStringList formats{QString()};
    // Filled only by addString, with one list per sheet, indexed by the number addSheet returned.
    QList<QStringList> texts; // per sheet, the strings written

    void reserveSheets(int count) override { calls << QStringLiteral("reserve %1").arg(count); }
    int sheetCount() const override { return int(sheets.size()); }
    int addSheet(const QString &name) override
    {
        calls << QStringLiteral("sheet %1").arg(name);
        sheets << name;
        // Adds a text list in step with the sheet name so that texts[sheet] in addString stays in
        // range.
        texts.append(QStringList());
        return int(sheets.size()) - 1;
    }
    int addFont(const QString &name, int size, int rgb, bool italic, bool strikeOut, int weight,
                bool underline) override
    {
        // The colour is written as six zero-padded hex digits, then the italic, strike-out and
        // underline flags as three 0/1 digits with no spaces, then the weight; black upright
        // weight 400 gives "000000 000 400".
        calls << QStringLiteral("font %1 %2 %3 %4%5%6 %7").arg(name).arg(size).arg(rgb, 6, 16, QChar(u'0'))
                     .arg(int(italic)).arg(int(strikeOut)).arg(int(underline)).arg(weight);
        // Always returns 1 because the tests read fonts only from the call log.
        return 1;
    }
    int addFormat(const QString &format) override
    {
        formats << format;
        calls << QStringLiteral("format %1").arg(format);
        // Returns the new format's index; after the initial empty entry the first format gets 1.
        return int(formats.size()) - 1;
    }
    int addDecoration(const CellDecoration &d) override
    {
        decorations << d;
        // Stores the full decoration so tests can look up the index passed with a cell and check
        // its border, fill and alignment fields.
        return int(decorations.size()) - 1;
    }
    void setLandscape(int sheet, bool landscape) override
    {
        calls << QStringLiteral("landscape %1 %2").arg(sheet).arg(int(landscape));
    }
    void setMargins(int sheet, double l, double r, double t, double b) override
    {
        calls << QStringLiteral("margins %1 %2 %3 %4 %5").arg(sheet).arg(l).arg(r).arg(t).arg(b);
    }
    void setColumn(int sheet, int column, int width) override
    {
        calls << QStringLiteral("column %1 %2 %3").arg(sheet).arg(column).arg(width);
    }
    void setRow(int sheet, int row, int height) override
    {
        calls << QStringLiteral("row %1 %2 %3").arg(sheet).arg(row).arg(height);
    }
    void mergeCells(int sheet, int c0, int r0, int c1, int r1) override
    {
        calls << QStringLiteral("merge %1 %2 %3 %4 %5").arg(sheet).arg(c0).arg(r0).arg(c1).arg(r1);
    }
    void addEmpty(int sheet, int row, int column, int decoration) override
    {
        calls << QStringLiteral("empty %1 %2 %3 %4").arg(sheet).arg(row).arg(column).arg(decoration);
    }
    void addString(int sheet, int row, int column, int decoration, const QString &text) override
    {
        calls << QStringLiteral("string %1 %2 %3 %4 %5").arg(sheet).arg(row).arg(column).arg(decoration).arg(text);
        // Records the text under its sheet so tests can count the strings written on each sheet.
        texts[sheet] << text;
    }
    void addDouble(int sheet, int row, int column, int decoration, double value) override
    {
        calls << QStringLiteral("double %1 %2 %3 %4 %5").arg(sheet).arg(row).arg(column).arg(decoration).arg(value);
    }
    // Logs only the file name, without the temporary directory, so expected lines stay the same on
    // every run.
    void save(const QString &fileName) override { calls << QStringLiteral("save %1").arg(QFileInfo(fileName).fileName()); }
};

// Builds a Memo object with the given text and geometry, in the report's units, and leaves every
// other property at its default.
PreparedObject memo(const QString &text, int left, int top, int width, int height)
{
    PreparedObject o;
    o.kind = QStringLiteral("Memo");
    o.text = text;
    o.left = left;
    o.top = top;
    o.width = width;
    o.height = height;
    return o;
}

// Builds a report of count pages, each holding one 100 by 20 memo at (40, 40) with the text P1,
// P2, and so on, so each page yields exactly one string.
PreparedReport pagesOf(int count)
{
    PreparedReport r;
    for (int i = 1; i <= count; ++i) {
        PreparedPage p;
        p.objects << memo(QStringLiteral("P%1").arg(i), 40, 40, 100, 20);
        r.pages << p;
    }
    return r;
}

// The writer is freed after saving: a factory that hands out a recorder which copies
// itself to the test at save time.
class KeptBook : public RecordingBook
{
public:
    explicit KeptBook(RecordingBook *out) : m_out(out) {}
    void save(const QString &fileName) override
    {
        RecordingBook::save(fileName);
        *m_out = *this;
    }

private:
    // Not owned; it points into the caller's stack frame, which outlives the export run.
    RecordingBook *m_out;
};

RecordingBook exportRecorded(PreparedReport &r, TJsFrExcelExport &filter, const QString &file)
{
    // The factory lambda holds this by reference, so the copy made in KeptBook::save lands here
    // before the function returns.
    RecordingBook record;
    // Turns off the dialog and the open-after-export step so the run needs no user and opens no
    // file.
    filter.setShowDialog(false);
    filter.setOpenAfterDone(false);
    filter.setWriterFactory([&record] { return std::make_unique<KeptBook>(&record); });
    r.exportTo(filter, file);
    return record;
}

} // namespace

class TestJsExcelExport : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Filled by the sink installed in initTestCase and cleared before each test by init.
    QList<KxMsgBoxRequest> m_told; // every box the export would show
    QString file(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // Every message box goes to this sink for the whole test run; returning 1 answers the box
        // without showing a window.
        SetKxnMsgBoxSink([this](const KxMsgBoxRequest &q) {
            m_told << q;
            return 1;
        });
    }
    void init() { m_told.clear(); }

    // Checks that the filter registers itself while it exists and is found by its mask, carries
    // the expected caption and starts with its default options.
    void registersWithCaptionAndMask()
    {
        {
            TJsFrExcelExport f;
            ExportFilter *found = ExportFilter::findByMask(QStringLiteral("*.xlsx"));
            QCOMPARE(found, &f);
            bool captioned = false;
            for (const auto &e : ExportFilter::registered())
                captioned |= e.caption == QStringLiteral("TOVIN Excel export (*.xlsx)");
            QVERIFY(captioned);
            QCOMPARE(f.property("OpenAfterDone").toBool(), true);
            QCOMPARE(f.property("ShowDialog").toBool(), true);
            QCOMPARE(f.property("PagesInBlock").toInt(), 0);
            QCOMPARE(f.property("BlockIsEmpty").toBool(), true);
        }
        // After the inner scope has destroyed the filter, the mask finds nothing, so the filter
        // unregisters when it is destroyed.
        QCOMPARE(ExportFilter::findByMask(QStringLiteral("*.xlsx")), nullptr);
    }

    void sheetsPerBlock_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("pagesInBlock");
        QTest::addColumn<bool>("separated");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QList<int>>("perSheet");
        // The reserved count in each row equals page count divided by the block size, plus one:
        // 5/2+1 = 3, 4/2+1 = 3, a block of 0 meaning all 3 pages gives 3/3+1 = 2, and separated
        // gives 3/1+1 = 4.
        QTest::addColumn<int>("reserved");
        QTest::newRow("5 pages, 2 per sheet") << 5 << 2 << false << QStringList{"1", "2", "3"} << QList<int>{2, 2, 1} << 3;
        // With 4 pages split two per sheet the last block is full, so no third, empty sheet is
        // added even though 3 are reserved.
        QTest::newRow("4 pages, 2 per sheet: no empty sheet") << 4 << 2 << false << QStringList{"1", "2"} << QList<int>{2, 2} << 3;
        QTest::newRow("all pages in one") << 3 << 0 << false << QStringList{"1"} << QList<int>{3} << 2;
        // Separated sheets put one page on each sheet and ignore the block size of 2.
        QTest::newRow("separated whatever the block") << 3 << 2 << true << QStringList{"1", "2", "3"} << QList<int>{1, 1, 1} << 4;
    }
    void sheetsPerBlock()
    {
        QFETCH(int, pages);
        QFETCH(int, pagesInBlock);
        QFETCH(bool, separated);
        QFETCH(QStringList, sheets);
        QFETCH(QList<int>, perSheet);
        QFETCH(int, reserved);
        PreparedReport r = pagesOf(pages);
        TJsFrExcelExport f;
        // The page count must be set before SetPagesInBlock, because a block size of 0 or too
        // large a block is resolved against it (see setPagesInBlock).
        f.setCurrentReportPageCount(pages);
        f.SetPagesInBlock(pagesInBlock);
        f.setCreateSeparated(separated);
        const RecordingBook rec = exportRecorded(r, f, file(QStringLiteral("blocks.xlsx")));
        QCOMPARE(rec.sheets, sheets);
        // The reserve call must come before any sheet is added.
        QCOMPARE(rec.calls.first(), QStringLiteral("reserve %1").arg(reserved));
        QList<int> counts;
        // Each page writes one string, so the number of strings per sheet equals the number of
        // pages on that sheet.
        for (const QStringList &t : rec.texts)
            counts << int(t.size());
        QCOMPARE(counts, perSheet);
        QCOMPARE(rec.calls.last(), QStringLiteral("save blocks.xlsx"));
    }

    // Checks that pages placed on one sheet stack downwards: each page starts below the lowest
    // bottom edge of the page before it.
    void pagesStackInOneSheet()
    {
        // Page 2's objects sit below page 1's largest bottom edge.
        PreparedReport r = pagesOf(2);
        // The added memo has its bottom edge at 200 + 20 = 220, which is the largest bottom edge
        // on page 1.
        r.pages[0].objects << memo(QStringLiteral("low"), 40, 200, 100, 20);
        TJsFrExcelExport f;
        const RecordingBook rec = exportRecorded(r, f, file(QStringLiteral("stack.xlsx")));
        const QStringList strings = rec.calls.filter(QRegularExpression(QStringLiteral("^string")));
        QCOMPARE(strings.size(), 3);
        QVERIFY(strings[0].startsWith(QStringLiteral("string 0 0 0 ")));   // P1
        QVERIFY(strings[1].startsWith(QStringLiteral("string 0 2 0 ")));   // low, after the gap row
        // P1 sits in row 0 and low sits in row 2 after the empty gap row 1; page 2 is then offset
        // by 220, so P2's top of 40 becomes 260, which lands in row 4 after another gap row.
        QVERIFY(strings[2].startsWith(QStringLiteral("string 0 4 0 ")));   // P2 at 220 + 40
    }

    // Checks the exact call sequence for a one-page, one-object report, which pins down the page
    // setup, the size conversions and the order in which the writer is driven.
    void callOrderAndPageSetup()
    {
        PreparedReport r = pagesOf(1);
        r.pages[0].orientation = 1;
        // In the expected margins line the values 254, 127, 508 and 0 come out as 1, 0.5, 2 and 0,
        // so margins are divided by 254.
        r.pages[0].marginLeft = 254;
        r.pages[0].marginRight = 127;
        r.pages[0].marginTop = 508;
        r.pages[0].marginBottom = 0;
        // 2000 x 35 = 70000 is larger than 65535, so the expected column width of 70000 shows that
        // the width is not cut to 16 bits.
        r.pages[0].objects[0].width = 2000; // wider than a 16-bit width x 35 holds
        TJsFrExcelExport f;
        const RecordingBook rec = exportRecorded(r, f, file(QStringLiteral("order.xlsx")));
        const QStringList expected = {
            QStringLiteral("reserve 1"),
            QStringLiteral("sheet 1"),
            QStringLiteral("landscape 0 1"),
            QStringLiteral("margins 0 1 0.5 2 0"),
            QStringLiteral("column 0 0 70000"),
            QStringLiteral("row 0 0 313"),
            QStringLiteral("font Arial 10 000000 000 400"),
            QStringLiteral("merge 0 0 0 0 0").left(0) + QStringLiteral("string 0 0 0 1 P1"),
            QStringLiteral("save order.xlsx"),
        };
        QCOMPARE(rec.calls, expected);
    }

    // Lays out A, B and C in two columns over rows 0 and 1, then puts big at 100 by 40 under them;
    // D and E at x 100 add a third column and split big's height into two rows, so big covers
    // columns 0 to 1 and rows 2 to 3.
    void mergesATwoByTwoObject()
    {
        PreparedReport r;
        PreparedPage p;
        p.objects << memo(QStringLiteral("A"), 0, 0, 50, 20) << memo(QStringLiteral("B"), 50, 0, 50, 20)
                  << memo(QStringLiteral("C"), 0, 20, 50, 20) << memo(QStringLiteral("big"), 0, 40, 100, 40)
                  << memo(QStringLiteral("D"), 100, 40, 30, 20) << memo(QStringLiteral("E"), 100, 60, 30, 20);
        // Gives big a frame on all four sides so each edge of the merged range must carry a
        // border.
        p.objects[3].frameTyp = FrameSide::All;
        r.pages << p;
        TJsFrExcelExport f;
        const RecordingBook rec = exportRecorded(r, f, file(QStringLiteral("merge.xlsx")));
        const QStringList merges = rec.calls.filter(QRegularExpression(QStringLiteral("^merge")));
        // Writer arguments are sheet, first column, first row, last column and last row, so "merge
        // 0 0 2 1 3" means columns 0 to 1 and rows 2 to 3 on sheet 0.
        QCOMPARE(merges, QStringList{QStringLiteral("merge 0 0 2 1 3")});
        // Every cell of the range written once, with the borders of its own edges;
        // the text in the first cell.
        QMap<QString, CellDecoration> cells;
        for (const QString &call : rec.calls) {
            const QStringList f = call.split(u' ');
            // In the empty and string lines, field 2 is the row, field 3 the column and field 4
            // the decoration index; this keeps only rows 2 and up in columns 0 and 1, which is
            // big's range.
            if ((f[0] == QLatin1String("empty") || f[0] == QLatin1String("string")) && f[2].toInt() >= 2 && f[3].toInt() <= 1) {
                const QString at = f[2] + u',' + f[3];
                // A cell written twice inside the range fails the test and prints the duplicate
                // call.
                QVERIFY2(!cells.contains(at), qPrintable(call));
                cells.insert(at, rec.decorations.at(f[4].toInt()));
            }
        }
        QCOMPARE(cells.keys(), (QStringList{"2,0", "2,1", "3,0", "3,1"}));
        QVERIFY(rec.calls.filter(QRegularExpression(QStringLiteral("^string 0 2 0 \\d+ big$"))).size() == 1);
        for (const CellDecoration &d : cells)
            QVERIFY(d.merged);
        // Outer edges carry style 1 and inner edges style 0; for example, cell 2,0 is top-left, so
        // it has top and left borders but no bottom border, because row 3 lies below it.
        QCOMPARE(cells["2,0"].top.style, 1);
        QCOMPARE(cells["2,0"].left.style, 1);
        QCOMPARE(cells["2,0"].bottom.style, 0);
        QCOMPARE(cells["2,1"].right.style, 1);
        QCOMPARE(cells["3,0"].bottom.style, 1);
        QCOMPARE(cells["3,1"].bottom.style, 1);
        QCOMPARE(cells["3,1"].right.style, 1);
        QCOMPARE(cells["3,1"].top.style, 0);
    }

    // Each row gives the text, whether ConvertCellText accepts it, the number expected and whether
    // it is read as a date.
    void tryToConvert_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("converts");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("isDate");
        QTest::newRow("negative decimal") << "-12.5" << true << -12.5 << false;
        QTest::newRow("zero") << "0" << true << 0.0 << false;
        QTest::newRow("zero point five") << "0.5" << true << 0.5 << false;
        QTest::newRow("large integer") << "1234567" << true << 1234567.0 << false;
        // Only a text that a number cell shows as it is becomes a number.
        QTest::newRow("plus sign stays text") << "+3" << false << 0.0 << false;
        QTest::newRow("leading point stays text") << ".5" << false << 0.0 << false;
        QTest::newRow("leading zeros stay text") << "0012" << false << 0.0 << false;
        QTest::newRow("leading zero before a point stays text") << "007.5" << false << 0.0 << false;
        QTest::newRow("negative with leading zero stays text") << "-012" << false << 0.0 << false;
        QTest::newRow("trailing zero stays text") << "1.50" << false << 0.0 << false;
        QTest::newRow("exponent stays text") << "1e3" << false << 0.0 << false;
        // Twenty digits are beyond what a double holds, so the text stays as it is.
        QTest::newRow("beyond a double's digits stays text") << "12345678901234567890" << false << 0.0 << false;
        // A spreadsheet keeps 15 significant digits: more stay text even when a double
        // holds them exactly.
        QTest::newRow("fifteen digits") << "123456789012345" << true << 123456789012345.0 << false;
        // The 15 significant digits are followed only by zeros, so the value still converts even
        // though it has 18 digits in total.
        QTest::newRow("fifteen digits then zeros") << "123456789012345000" << true << 123456789012345000.0 << false;
        // The sixteenth significant digit here is 6, which makes 16 significant digits, so the
        // text stays text.
        QTest::newRow("eighteen digits a double holds stays text") << "123456789012345600" << false << 0.0 << false;
        QTest::newRow("sixteen digits stays text") << "1234567890123456" << false << 0.0 << false;
        QTest::newRow("sixteen digits after the point stays text") << "0.1234567890123456" << false << 0.0 << false;
        QTest::newRow("sixteen digits across the point stays text") << "-1234567890.123456" << false << 0.0 << false;
        // Leading zeros after the point are not significant, so 15 significant digits remain and
        // the text converts.
        QTest::newRow("fifteen digits after leading zeros") << "0.000123456789012345" << true << 0.000123456789012345 << false;
        QTest::newRow("letters") << "ABC" << false << 0.0 << false;
        QTest::newRow("TRUE stays text") << "TRUE" << false << 0.0 << false;
        // A date with no time converts to a whole day number, and isDate is set.
        QTest::newRow("date") << "2024/05/01" << true << 45413.0 << true;
        // Twelve noon adds half a day, so 45413 becomes 45413.5.
        QTest::newRow("date and time") << "2024/05/01 12:00" << true << 45413.5 << true;
        QTest::newRow("comma is no decimal separator") << "12,5" << false << 0.0 << false;
        QTest::newRow("digits then text") << "12 pcs" << false << 0.0 << false;
        QTest::newRow("minus infinity") << "-INF" << false << 0.0 << false;
        QTest::newRow("plus infinity") << "+inf" << false << 0.0 << false;
        QTest::newRow("beyond a double") << "1e400" << false << 0.0 << false;
        QTest::newRow("no-break space inside") << QStringLiteral("12") + QChar(0xA0) + QStringLiteral("34") << false << 0.0 << false;
        // Day numbers as a spreadsheet counts them: day 1 is 1900-01-01, day 60 its
        // 29 February 1900; no day before 1900.
        QTest::newRow("first day of 1900") << "1900/01/01" << true << 1.0 << true;
        QTest::newRow("28 February 1900") << "1900/02/28" << true << 59.0 << true;
        // 1 March 1900 gives 61, not 60, because day 60 is the 29 February 1900 that the comment
        // above counts.
        QTest::newRow("1 March 1900") << "1900/03/01" << true << 61.0 << true;
        QTest::newRow("noon of 2 January 1900") << "1900/01/02 12:00" << true << 2.5 << true;
        QTest::newRow("before 1900 stays text") << "1899/12/31" << false << 0.0 << false;
    }
    void tryToConvert()
    {
        QFETCH(QString, text);
        QFETCH(bool, converts);
        QFETCH(double, value);
        QFETCH(bool, isDate);
        double v = 0;
        bool date = false;
        // ConvertCellText is static, so it is tested without any export; value and isDate are
        // checked only when the text converts.
        QCOMPARE(TJsFrExcelExport::ConvertCellText(text, v, date), converts);
        if (converts) {
            QCOMPARE(v, value);
            QCOMPARE(date, isDate);
        }
    }

    // With conversion on, only -12.5 is written through addDouble; the other texts, including the
    // formula-like one, go through addString unchanged.
    void tryToConvertWritesNumbers()
    {
        PreparedReport r;
        PreparedPage p;
        p.objects << memo(QStringLiteral("-12.5"), 0, 0, 50, 20) << memo(QStringLiteral("ABC"), 50, 0, 50, 20)
                  << memo(QStringLiteral("=SUM(A1:A9)"), 100, 0, 50, 20) << memo(QStringLiteral("-INF"), 150, 0, 50, 20)
                  << memo(QStringLiteral("0012"), 200, 0, 50, 20);
        r.pages << p;
        TJsFrExcelExport f;
        f.setTryToConvert(true);
        const RecordingBook rec = exportRecorded(r, f, file(QStringLiteral("convert.xlsx")));
        // Decoration indices run 1 to 5 in object order because each object adds its own
        // decoration; -INF is in column 3 and so carries index 4.
        QVERIFY2(rec.calls.contains(QStringLiteral("string 0 0 3 4 -INF")), qPrintable(rec.calls.join(u'\n')));
        QVERIFY(rec.calls.contains(QStringLiteral("string 0 0 4 5 0012")));
        QVERIFY(rec.calls.contains(QStringLiteral("double 0 0 0 1 -12.5")));
        QVERIFY(rec.calls.contains(QStringLiteral("string 0 0 1 2 ABC")));
        QVERIFY(rec.calls.contains(QStringLiteral("string 0 0 2 3 =SUM(A1:A9)")));
    }

    // Texts longer than a cell holds are cut at a whole character, and the user is told
    // once, after the file is written, how many cells were cut; "0012" stays the text
    // "0012" in the written file with number conversion on.
    void longTextsAreCutAndCounted()
    {
        // The flag is two symbols outside the BMP, each a surrogate pair of two UTF-16 units, so
        // it counts as one character but four units.
        const QString flag = QStringLiteral("\U0001F1E8\U0001F1F3"); // one character, four units
        PreparedReport r;
        PreparedPage p;
        // The 40000-unit text is cut to kMaxCellText; the b text is kMaxCellText - 2 + 4 units
        // long, and because the flag cannot be split it is dropped whole, leaving kMaxCellText - 2
        // b's; the c text fits exactly and is not cut; so two cells are cut.
        p.objects << memo(QString(40000, u'a'), 0, 0, 50, 20)
                  << memo(QString(XlsxWorkbook::kMaxCellText - 2, u'b') + flag, 50, 0, 50, 20)
                  << memo(QString(XlsxWorkbook::kMaxCellText, u'c'), 100, 0, 50, 20)
                  << memo(QStringLiteral("0012"), 150, 0, 50, 20);
        r.pages << p;
        // A reference, so it also sees boxes recorded after the clear further down.
        const QList<KxMsgBoxRequest> &told = m_told;
        TJsFrExcelExport f;
        f.setShowDialog(false);
        f.setOpenAfterDone(false);
        f.setTryToConvert(true);
        const QString out = file(QStringLiteral("cut.xlsx"));
        // This run uses the filter's default writer, so a real file is written and can be read
        // back with ZipPart.
        r.exportTo(f, out);
        // Only one box is shown for the whole export, after saving, whatever the number of cut
        // cells.
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().kind, int(kxmkWarning));
        // The warning must name the count of cut cells and contain the limit text 32,767.
        QVERIFY2(told.first().text.contains(QStringLiteral("2 个储存格")) && told.first().text.contains(QStringLiteral("32,767")),
                 qPrintable(told.first().text));
        const QByteArray strings = ZipPart(out, QStringLiteral("xl/sharedStrings.xml"));
        QVERIFY(strings.contains("<t>" + QByteArray(XlsxWorkbook::kMaxCellText, 'a') + "</t>"));
        QVERIFY(strings.contains("<t>" + QByteArray(XlsxWorkbook::kMaxCellText - 2, 'b') + "</t>"));
        QVERIFY(strings.contains("<t>" + QByteArray(XlsxWorkbook::kMaxCellText, 'c') + "</t>"));
        // The leading zeros survive with conversion on, so the value is stored as a shared string
        // and not as a number.
        QVERIFY(strings.contains("<t>0012</t>"));

        // Nothing cut: nothing said.
        m_told.clear();
        PreparedReport shortOnes;
        PreparedPage q;
        q.objects << memo(QString(XlsxWorkbook::kMaxCellText, u'd'), 0, 0, 50, 20);
        shortOnes.pages << q;
        // Reuses the same filter, whose options are still set, for a text exactly at the limit,
        // which is not cut.
        shortOnes.exportTo(f, file(QStringLiteral("whole.xlsx")));
        QVERIFY(told.isEmpty());
    }

    void cleanCellText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cleaned");
        // Each row gives the raw text and what CleanCellText must return; line breaks are also
        // checked inside the text, not only at the end.
        QTest::newRow("CR LF at the end") << "Total\r\n" << "Total";
        QTest::newRow("inner line break kept") << "a\r\nb" << "a\nb";
        QTest::newRow("only one LF dropped") << "a\n\n" << "a";
        // No-break spaces are removed, not turned into plain spaces, so 1 000 with a no-break
        // space becomes 1000.
        QTest::newRow("no-break spaces") << QStringLiteral("1\u00A0000") << "1000";
        QTest::newRow("control 1") << QStringLiteral("\u0001x\u0001") << "x";
        QTest::newRow("trimmed") << "  x  " << "x";
        QTest::newRow("empty") << "" << "";
    }
    void cleanCellText()
    {
        QFETCH(QString, text);
        QFETCH(QString, cleaned);
        QCOMPARE(TJsFrExcelExport::CleanCellText(text), cleaned);
    }

    // Each row maps a frame style and line width to the border code that BorderStyle must return;
    // widths between steps fall into the lower step, for example 1.5 solid matches 1 and 2.5 solid
    // matches 2.
    void borderStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("code");
        QTest::newRow("solid thin") << 0 << 0.5 << 7;
        QTest::newRow("solid 1") << 0 << 1.0 << 1;
        QTest::newRow("solid 1.5") << 0 << 1.5 << 1;
        QTest::newRow("solid 2") << 0 << 2.0 << 2;
        QTest::newRow("solid 2.5") << 0 << 2.5 << 2;
        QTest::newRow("solid 3") << 0 << 3.0 << 5;
        QTest::newRow("dash 1") << 1 << 1.0 << 3;
        QTest::newRow("dash 1.5") << 1 << 1.5 << 8;
        QTest::newRow("dot 1") << 2 << 1.0 << 4;
        QTest::newRow("dot 1.5") << 2 << 1.5 << 8;
        QTest::newRow("dash-dot 1") << 3 << 1.0 << 9;
        QTest::newRow("dash-dot 2") << 3 << 2.0 << 10;
        QTest::newRow("dash-dot 2.5") << 3 << 2.5 << 13;
        QTest::newRow("dash-dot-dot 1") << 4 << 1.0 << 11;
        QTest::newRow("dash-dot-dot 1.5") << 4 << 1.5 << 12;
        QTest::newRow("double") << 5 << 1.0 << 6;
        // An unknown style gives code 0.
        QTest::newRow("other") << 9 << 1.0 << 0;
    }
    void borderStyles()
    {
        QFETCH(int, style);
        QFETCH(double, width);
        QFETCH(int, code);
        QCOMPARE(TJsFrExcelExport::BorderStyle(style, width), code);
    }

    void displayFormatAndColours()
    {
        PreparedReport r;
        PreparedPage p;
        // One object carries a display format, a partial frame, colours, bold italic and
        // right/middle/vertical alignment, to check how each is carried into the format, font and
        // decoration.
        PreparedObject o = memo(QStringLiteral("1234.5"), 0, 0, 60, 20);
        o.displayFormat = QStringLiteral(",0.00");
        o.frameTyp = FrameSide::Top | FrameSide::Right;
        o.frameColor = clRed;
        o.fillColor = clYellow;
        o.font.color = clBlue;
        o.font.style = FontStyle::Bold | FontStyle::Italic;
        o.alignment = MemoAlign::Right | MemoAlign::Middle | MemoAlign::Vertical;
        p.objects << o;
        r.pages << p;
        TJsFrExcelExport f;
        f.setTryToConvert(true);
        const RecordingBook rec = exportRecorded(r, f, file(QStringLiteral("fmt.xlsx")));
        // The display format ,0.00 is turned into the spreadsheet pattern #,##0.00.
        QVERIFY(rec.calls.contains(QStringLiteral("format #,##0.00")));
        // The blue font is written as 0000ff; the flags 100 mean italic only, and bold raises the
        // weight to 700.
        QVERIFY(rec.calls.contains(QStringLiteral("font Arial 10 0000ff 100 700")));
        // The memo's decoration is the last one added, because it is the only object on the page.
        const CellDecoration &d = rec.decorations.last();
        // The red frame colour arrives as 0xFF0000, and only the top and right sides get a border.
        QCOMPARE(d.top.color, 0xFF0000);
        QCOMPARE(d.right.style, 1);
        QCOMPARE(d.left.style, 0);
        QCOMPARE(d.bottom.style, 0);
        QVERIFY(d.fill);
        QCOMPARE(d.fillColor, 0xFFFF00);
        QCOMPARE(d.hAlign, 3);
        QCOMPARE(d.vAlign, 1);
        QCOMPARE(d.rotation, 90);
        // 1 is the index of the one format added, since index 0 is the empty default in the
        // recorder.
        QCOMPARE(d.format, 1);
    }

    // With frames and font properties ignored, the framed, formatted memo adds no decoration, font
    // or format, and its cell uses default decoration 0.
    void ignoreFramesAndFonts()
    {
        PreparedReport r;
        PreparedPage p;
        PreparedObject o = memo(QStringLiteral("x"), 0, 0, 60, 20);
        o.displayFormat = QStringLiteral("0.00");
        o.frameTyp = FrameSide::All;
        p.objects << o;
        r.pages << p;
        TJsFrExcelExport f;
        f.setIgnoreFrames(true);
        f.setIgnoreFontProps(true);
        const RecordingBook rec = exportRecorded(r, f, file(QStringLiteral("plain.xlsx")));
        QCOMPARE(rec.decorations.size(), 1);
        QVERIFY(rec.calls.filter(QRegularExpression(QStringLiteral("^(font|format)"))).isEmpty());
        QVERIFY(rec.calls.contains(QStringLiteral("string 0 0 0 0 x")));
    }

    // The Shape keeps its text and is written like a memo, the Picture writes no cell, and the
    // Line produces one empty cell in row 2.
    void linesAndOtherObjects()
    {
        PreparedReport r;
        PreparedPage p;
        PreparedObject line;
        line.kind = QStringLiteral("Line");
        line.left = 0;
        line.top = 30;
        line.width = 100;
        line.height = 0;
        PreparedObject shape = memo(QStringLiteral("shape text"), 0, 0, 100, 20);
        shape.kind = QStringLiteral("Shape"); // becomes a memo
        PreparedObject pic = memo(QString(), 0, 40, 100, 20);
        pic.kind = QStringLiteral("Picture"); // writes nothing
        p.objects << shape << line << pic;
        r.pages << p;
        TJsFrExcelExport f;
        const RecordingBook rec = exportRecorded(r, f, file(QStringLiteral("line.xlsx")));
        QVERIFY(rec.calls.contains(QStringLiteral("string 0 0 0 1 shape text")));
        // The last decoration recorded must carry top and left borders of style 1.
        const CellDecoration &d = rec.decorations.last();
        QCOMPARE(d.top.style, 1);
        QCOMPARE(d.left.style, 1);
        QVERIFY(rec.calls.filter(QRegularExpression(QStringLiteral("^empty 0 2 0 "))).size() == 1);
        // Only two cell writes in total: the shape's string and one empty cell.
        QCOMPARE(rec.calls.filter(QRegularExpression(QStringLiteral("^(string|empty|double)"))).size(), 2);
    }

    // No writer factory is set here, so a real file is written and the events run on the real file
    // name.
    void afterExportEventRunsFirstAndIsGivenBack()
    {
        PreparedReport r = pagesOf(1);
        QStringList order;
        r.OnAfterExport = [&](const QString &name) { order << QStringLiteral("report ") + QFileInfo(name).fileName(); };
        TJsFrExcelExport f;
        f.setShowDialog(false);
        f.OnOpenFile = [&](const QString &name) {
            order << QStringLiteral("open ") + QFileInfo(name).fileName();
            return true;
        };
        r.exportTo(f, file(QStringLiteral("event.xlsx")));
        // The report's after-export event must fire before the filter's open-file callback.
        QCOMPARE(order, (QStringList{QStringLiteral("report event.xlsx"), QStringLiteral("open event.xlsx")}));
        QVERIFY(QFileInfo(file(QStringLiteral("event.xlsx"))).size() > 0);
        order.clear();
        f.setOpenAfterDone(false);
        r.exportTo(f, file(QStringLiteral("event2.xlsx")));
        // With open-after-done off, the open callback is skipped but the report's event still
        // fires.
        QCOMPARE(order, QStringList{QStringLiteral("report event2.xlsx")});
    }

    // Exports two pages of overlapping objects in smart layout mode to a real file, then parses
    // each XML part to check that the file is well formed.
    void overlappingObjectsGiveAValidFile()
    {
        PreparedReport r;
        for (int page = 0; page < 2; ++page) {
            PreparedPage p;
            // wide and over overlap, inside lies within both, and the last text is 45000 units
            // long, so it must be cut.
            p.objects << memo(QStringLiteral("wide"), 0, 0, 200, 40) << memo(QStringLiteral("over"), 100, 20, 200, 40)
                      << memo(QStringLiteral("inside"), 150, 30, 20, 5) << memo(QStringLiteral("=1+1"), 0, 60, 80, 20)
                      << memo(QString(5000, u'x') + QString(40000, u'y'), 80, 60, 80, 20);
            p.objects[0].frameTyp = FrameSide::All;
            p.objects[1].fillColor = clSilver;
            r.pages << p;
        }
        TJsFrExcelExport f;
        f.setShowDialog(false);
        f.setOpenAfterDone(false);
        f.setOptimizationMode(LayoutOptimizer::optSmart);
        const QString out = file(QStringLiteral("overlap.xlsx"));
        r.exportTo(f, out);
        const QByteArray sheet = ZipPart(out, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY2(!sheet.isEmpty(), "unzip gave no sheet");
        for (const QString &part : {QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/styles.xml"),
                                   QStringLiteral("xl/sharedStrings.xml"), QStringLiteral("docProps/app.xml")}) {
            // Reads each part to its end; any malformed XML leaves an error in the reader.
            QXmlStreamReader x(ZipPart(out, part));
            while (!x.atEnd())
                x.readNext();
            QVERIFY2(!x.hasError(), qPrintable(part + QStringLiteral(": ") + x.errorString()));
        }
        // Merged ranges are pairwise disjoint and span more than one cell.
        struct Rect { int c0, r0, c1, r1; };
        QList<Rect> merges;
        QXmlStreamReader x(sheet);
        bool hasFormula = false;
        // Turns a cell reference into a 1-based column and a row, treating letters as base 26; for
        // example, AB12 gives 1*26 + 2 = 28 and row 12.
        auto cell = [](QStringView ref, int &c, int &row) {
            c = 0;
            int i = 0;
            while (i < ref.size() && ref[i].isLetter())
                c = c * 26 + (ref[i++].unicode() - 'A' + 1);
            row = ref.mid(i).toInt();
        };
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            // An f element would mean a formula; =1+1 must be stored as text instead.
            if (x.name() == QStringLiteral("f"))
                hasFormula = true;
            if (x.name() == QStringLiteral("mergeCell")) {
                const QStringList ends = x.attributes().value(QStringLiteral("ref")).toString().split(u':');
                QCOMPARE(ends.size(), 2);
                Rect rc;
                cell(ends[0], rc.c0, rc.r0);
                cell(ends[1], rc.c1, rc.r1);
                // A single-cell merge range fails this check.
                QVERIFY(rc.c1 > rc.c0 || rc.r1 > rc.r0);
                merges << rc;
            }
        }
        QVERIFY(!x.hasError());
        QVERIFY(!hasFormula);
        QVERIFY(merges.size() >= 2);
        for (int i = 0; i < merges.size(); ++i)
            for (int j = i + 1; j < merges.size(); ++j) {
                const Rect &a = merges[i], &b = merges[j];
                // Two ranges are apart if one ends before the other starts, either in columns or
                // in rows.
                const bool apart = a.c1 < b.c0 || b.c1 < a.c0 || a.r1 < b.r0 || b.r1 < a.r0;
                QVERIFY2(apart, "merged ranges overlap");
            }
        // The over-long text is cut to the cell limit.
        const QByteArray strings = ZipPart(out, QStringLiteral("xl/sharedStrings.xml"));
        // The first kMaxCellText units are kept: all 5000 x's followed by kMaxCellText - 5000 y's.
        QVERIFY(strings.contains(QByteArray(5000, 'x') + QByteArray(XlsxWorkbook::kMaxCellText - 5000, 'y') + "</t>"));
        QVERIFY(strings.contains("<t>=1+1</t>"));
        QCOMPARE(m_told.size(), 1);
        // One box is shown for the whole export, and it counts two cut cells, one long text on
        // each page.
        QVERIFY2(m_told.first().text.contains(QStringLiteral("2 个储存格")), qPrintable(m_told.first().text));
    }

    // A framed background behind a block of texts, two texts on the same spot and
    // texts partly over a frame: in the written file every text is the value of a
    // cell that no merged range hides, and the background's frame is drawn as
    // borders.
    void everyTextIsInAVisibleCell_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("no optimisation") << int(LayoutOptimizer::optNone);
        QTest::newRow("smart") << int(LayoutOptimizer::optSmart);
        QTest::newRow("smart align") << int(LayoutOptimizer::optSmartAlign);
    }
    void everyTextIsInAVisibleCell()
    {
        QFETCH(int, mode);
        PreparedReport r;
        QStringList expected;
        for (int page = 0; page < 2; ++page) {
            PreparedPage p;
            PreparedObject frame = memo(QString(), 0, 0, 400, 200);
            frame.frameTyp = FrameSide::All;
            frame.fillColor = clSilver;
            p.objects << frame;
            for (int i = 0; i < 17; ++i) {
                const QString t = QStringLiteral("P%1-%2").arg(page).arg(i);
                // Lays out 17 texts in four columns 95 units apart and rows 36 units apart, so
                // text i sits in column i % 4 and row i / 4; text 16 starts a fifth row at top 154
                // inside the 400 by 200 frame.
                p.objects << memo(t, 10 + (i % 4) * 95, 10 + (i / 4) * 36, 90, 30);
                expected << t;
            }
            // Two objects on one spot, and one just 2 units beside it.
            p.objects << memo(QStringLiteral("same A%1").arg(page), 10, 200, 80, 20)
                      << memo(QStringLiteral("same B%1").arg(page), 10, 200, 80, 20)
                      << memo(QStringLiteral("near%1").arg(page), 12, 202, 80, 20);
            expected << QStringLiteral("same A%1").arg(page) << QStringLiteral("same B%1").arg(page)
                     << QStringLiteral("near%1").arg(page);
            // A titled frame: a text with a frame around other texts.
            PreparedObject titled = memo(QStringLiteral("title%1").arg(page), 0, 240, 300, 80);
            titled.frameTyp = FrameSide::All;
            p.objects << titled << memo(QStringLiteral("in%1").arg(page), 0, 260, 100, 20);
            expected << QStringLiteral("title%1").arg(page) << QStringLiteral("in%1").arg(page);
            r.pages << p;
        }
        TJsFrExcelExport f;
        f.setShowDialog(false);
        f.setOpenAfterDone(false);
        f.setOptimizationMode(LayoutOptimizer::Mode(mode));
        const QString out = file(QStringLiteral("visible%1.xlsx").arg(mode));
        r.exportTo(f, out);

        // Shared strings are read in file order, so a cell's v value is an index into this list.
        QStringList shared;
        QXmlStreamReader ss(ZipPart(out, QStringLiteral("xl/sharedStrings.xml")));
        while (!ss.atEnd())
            if (ss.readNext() == QXmlStreamReader::StartElement && ss.name() == QStringLiteral("t"))
                shared << ss.readElementText();
        auto cellOf = [](QStringView ref, int &c, int &row) {
            c = 0;
            int i = 0;
            while (i < ref.size() && ref[i].isLetter())
                c = c * 26 + (ref[i++].unicode() - 'A' + 1);
            row = ref.mid(i).toInt();
        };
        struct Rect { int c0, r0, c1, r1; };
        QList<Rect> merges;
        // Maps a column and row to the shared string stored in that cell.
        QMap<QPair<int, int>, QString> values;
        int bordered = 0;
        QXmlStreamReader x(ZipPart(out, QStringLiteral("xl/worksheets/sheet1.xml")));
        QPair<int, int> at;
        bool shares = false;
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == QStringLiteral("c")) {
                cellOf(x.attributes().value(QStringLiteral("r")), at.first, at.second);
                shares = x.attributes().value(QStringLiteral("t")) == QStringLiteral("s");
                // A cell with a style attribute is counted as bordered; at least one is needed to
                // show that the frames are drawn.
                bordered += x.attributes().hasAttribute(QStringLiteral("s"));
            } else if (x.name() == QStringLiteral("v") && shares) {
                QVERIFY2(!values.contains(at), "a cell is written twice");
                values.insert(at, shared.value(x.readElementText().toInt()));
            } else if (x.name() == QStringLiteral("mergeCell")) {
                const QStringList ends = x.attributes().value(QStringLiteral("ref")).toString().split(u':');
                Rect rc;
                cellOf(ends[0], rc.c0, rc.r0);
                cellOf(ends[1], rc.c1, rc.r1);
                merges << rc;
            }
        }
        QVERIFY(!x.hasError());
        QVERIFY(bordered > 0);
        for (const QString &t : expected) {
            bool found = false;
            for (auto it = values.cbegin(); it != values.cend() && !found; ++it) {
                // Two texts may share one cell joined by line breaks, so the cell value is split
                // and each line is compared.
                if (!it.value().split(u'\n').contains(t))
                    continue;
                found = true;
                for (const Rect &m : merges) {
                    const bool inside = it.key().first >= m.c0 && it.key().first <= m.c1 && it.key().second >= m.r0
                                        && it.key().second <= m.r1;
                    const bool first = it.key().first == m.c0 && it.key().second == m.r0;
                    // A text inside a merged range is visible only if it sits in the range's
                    // top-left cell.
                    QVERIFY2(!inside || first, qPrintable(t + QStringLiteral(" is hidden under a merged range")));
                }
            }
            QVERIFY2(found, qPrintable(t + QStringLiteral(" is in no cell")));
        }
    }

    // Checks the options dialog's defaults and enabling, and how applyDialog turns its controls
    // into the filter's options.
    void optionsWindow()
    {
        TKxnFrExcelExpDialog d;
        QCOMPARE(d.windowTitle(), QStringLiteral("TOVIN 汇出 Excel"));
        QCOMPARE(d.MaskEditPageCount->text(), QStringLiteral("0"));
        QVERIFY(d.MaskEditPageCount->isEnabled());
        d.KxnChkboxCrtSheet4EachPg->click();
        // Ticking one sheet per page disables the page count edit; the next click enables it
        // again.
        QVERIFY(!d.MaskEditPageCount->isEnabled());
        d.KxnChkboxCrtSheet4EachPg->click();
        // An empty page count is then read as 0, meaning all pages.
        d.MaskEditPageCount->clear();
        d.KxnChkboxOptimal->setChecked(true);
        d.KxnChkboxConvert->setChecked(true);
        d.KxnChkboxIgnoreFont->setChecked(true);
        d.KxnChkboxOpenFileOnDown->setChecked(false);
        TJsFrExcelExport f;
        f.setCurrentReportPageCount(7);
        f.SetPagesInBlock(3);
        f.applyDialog(d);
        // applyDialog writes 0 back into the cleared edit, and the block size becomes 7, the
        // report's page count.
        QCOMPARE(d.MaskEditPageCount->text(), QStringLiteral("0"));
        QCOMPARE(f.pagesInBlock(), 7);
        QCOMPARE(f.optimizationMode(), LayoutOptimizer::optSmart);
        QVERIFY(f.tryToConvert());
        QVERIFY(f.ignoreFontProps());
        QVERIFY(!f.ignoreFrames());
        QVERIFY(!f.openAfterDone());
        QVERIFY(!f.createSeparated());
        d.KxnChkboxCrtSheet4EachPg->setChecked(true);
        d.MaskEditPageCount->setText(QStringLiteral("5"));
        f.applyDialog(d);
        QVERIFY(f.createSeparated());
        // With separate sheets on, the block size becomes 1 whatever the edit holds.
        QCOMPARE(f.pagesInBlock(), 1);
    }

    // Each row gives the report's page count, the value set and the block size expected: 0 means
    // all pages, and a larger value is capped at the page count.
    void setPagesInBlock_data()
    {
        QTest::addColumn<int>("reportPages");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("result");
        QTest::newRow("0 is all pages") << 5 << 0 << 5;
        QTest::newRow("0 without a report") << 0 << 0 << 0;
        QTest::newRow("more than the pages") << 5 << 9 << 5;
        QTest::newRow("smaller stays") << 5 << 2 << 2;
    }
    void setPagesInBlock()
    {
        QFETCH(int, reportPages);
        QFETCH(int, value);
        QFETCH(int, result);
        TJsFrExcelExport f;
        f.setCurrentReportPageCount(reportPages);
        f.SetPagesInBlock(value);
        QCOMPARE(f.pagesInBlock(), result);
    }
};

QTEST_MAIN(TestJsExcelExport)
#include "tst_jsexcelexport.moc"
