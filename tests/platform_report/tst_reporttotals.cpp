// Totals of filled reports against the data: each report is filled from a SQLite
// table, written as PDF, and read back with pdftotext; the totals a page prints
// (in its header and its footer) must be the sums of the rows printed on that page,
// and the rows of all pages must be the table's rows, each once.
#include "platform/report/fill/MemoLayout.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/model/SubReportView.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/vcl/Query.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/ReportTemplateParts.h"
#include "tests/support/TempCatalogue.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace kx;

namespace {

// Cents, so that sums compare exactly.
qint64 cents(const QString &amount)
{
    return qint64(std::llround(amount.toDouble() * 100));
}

// What one page of the PDF shows: its rows (serial -> cents), and the totals and
// counts printed in its header and footer (-1 when absent).
struct PageText
{
    QMap<int, qint64> rows;
    qint64 headSum = -1, headCount = -1, footSum = -1, footCount = -1;
    int pageNo = -1, pageOf = -1; // "page N of M"
    qint64 rowSum() const
    {
        qint64 s = 0;
        for (qint64 v : rows)
            s += v;
        return s;
    }
};

// The pages of a PDF whose rows print "R<serial> <amount>", whose header prints
// "HEAD <sum> N <count>" and whose footer "FOOT <sum> N <count>".
QList<PageText> readPages(const QString &pdf)
{
    QList<PageText> out;
    const QStringList pages = pdfText(pdf).split(QChar(u'\f'));
    static const QRegularExpression row(QStringLiteral("R(\\d{3}) (\\d+\\.\\d\\d)"));
    static const QRegularExpression head(QStringLiteral("HEAD (\\d+\\.\\d\\d) N (\\d+)"));
    static const QRegularExpression foot(QStringLiteral("\\bFOOT (\\d+\\.\\d\\d) N (\\d+)"));
    static const QRegularExpression pageOf(QStringLiteral("page (\\d+) of (\\d+)"));
    for (const QString &text : pages) {
        if (text.trimmed().isEmpty())
            continue;
        PageText p;
        auto it = row.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            p.rows.insert(m.captured(1).toInt(), cents(m.captured(2)));
        }
        if (const auto m = head.match(text); m.hasMatch()) {
            p.headSum = cents(m.captured(1));
            p.headCount = m.captured(2).toInt();
        }
        if (const auto m = foot.match(text); m.hasMatch()) {
            p.footSum = cents(m.captured(1));
            p.footCount = m.captured(2).toInt();
        }
        if (const auto m = pageOf.match(text); m.hasMatch()) {
            p.pageNo = m.captured(1).toInt();
            p.pageOf = m.captured(2).toInt();
        }
        out << p;
    }
    return out;
}

QString describe(const QList<PageText> &pages)
{
    QStringList out;
    for (int i = 0; i < pages.size(); ++i) {
        const PageText &p = pages[i];
        QStringList serials;
        for (int s : p.rows.keys())
            serials << QString::number(s);
        out << QStringLiteral("page %1 (printed %9 of %10): rows %2 (%3 = %4 cents), head %5/%6, foot %7/%8")
                   .arg(i + 1)
                   .arg(serials.join(u','))
                   .arg(p.rows.size())
                   .arg(p.rowSum())
                   .arg(p.headSum)
                   .arg(p.headCount)
                   .arg(p.footSum)
                   .arg(p.footCount)
                   .arg(p.pageNo)
                   .arg(p.pageOf);
    }
    return out.join(u'\n');
}

} // namespace

class TestReportTotals : public QObject
{
    Q_OBJECT
    TempCatalogue m_cat;
    QTemporaryDir m_dir;
    QObject m_form;
    Query *m_rows = nullptr;
    Query *m_orders = nullptr;
    Query *m_lines = nullptr;

    // ORDERS and their lines OLINES(ORDERNO, SERIAL, NAME, AMOUNT): order o has
    // lineCount(o) lines; serials run on over all orders.
    void seedOrders(int orders, const std::function<int(int order)> &lineCount)
    {
        m_orders->close();
        m_lines->close();
        m_cat.exec(QStringLiteral("rpt"), QStringLiteral("DELETE FROM ORDERS"));
        m_cat.exec(QStringLiteral("rpt"), QStringLiteral("DELETE FROM OLINES"));
        int serial = 0;
        for (int o = 1; o <= orders; ++o) {
            m_cat.exec(QStringLiteral("rpt"), QStringLiteral("INSERT INTO ORDERS VALUES(?)"), {o});
            for (int l = 0; l < lineCount(o); ++l) {
                ++serial;
                const QString name = serial % 3 == 0 ? QStringLiteral("Item %1\nsecond line").arg(serial)
                                                      : QStringLiteral("Item %1").arg(serial);
                m_cat.exec(QStringLiteral("rpt"), QStringLiteral("INSERT INTO OLINES VALUES(?, ?, ?, ?)"),
                           {o, serial, name, double((serial * 29) % 97) + (serial % 4) * 0.25});
            }
        }
    }

    // The lines of each order (order -> serial -> cents).
    QMap<int, QMap<int, qint64>> orderLines() const
    {
        QMap<int, QMap<int, qint64>> out;
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("rpt")));
        q.exec(QStringLiteral("SELECT ORDERNO, SERIAL, AMOUNT FROM OLINES"));
        while (q.next())
            out[q.value(0).toInt()].insert(q.value(1).toInt(), qint64(std::llround(q.value(2).toDouble() * 100)));
        return out;
    }

    // ROWS(SERIAL, NAME, AMOUNT): the names of the serials for which long() holds
    // have longLines lines, the others one.
    void seedRows(int count, const std::function<bool(int serial)> &isLong, int longLines = 2)
    {
        m_rows->close();
        m_cat.exec(QStringLiteral("rpt"), QStringLiteral("DELETE FROM ROWS"));
        for (int s = 1; s <= count; ++s) {
            QStringList name{QStringLiteral("Item %1").arg(s)};
            for (int l = 2; isLong(s) && l <= longLines; ++l)
                name << QStringLiteral("line %1 of %2").arg(l).arg(s);
            const double amount = double((s * 37) % 101) + (s % 4) * 0.25;
            m_cat.exec(QStringLiteral("rpt"), QStringLiteral("INSERT INTO ROWS VALUES(?, ?, ?)"), {s, name.join(u'\n'), amount});
        }
    }

    // The table's rows (serial -> cents).
    QMap<int, qint64> tableRows() const
    {
        QMap<int, qint64> out;
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("rpt")));
        q.exec(QStringLiteral("SELECT SERIAL, AMOUNT FROM ROWS"));
        while (q.next())
            out.insert(q.value(0).toInt(), qint64(std::llround(q.value(1).toDouble() * 100)));
        return out;
    }

    // A list page: the rows band with the row's serial and amount (fixed) and its
    // name (stretched), in a data band of the page itself or of a subreport.
    static void addRowsBand(ReportPage *page, int top, const QString &bandName, bool allowSplit = false,
                            const QString &dataSet = QStringLiteral("QryRows"), BandType type = BandType::MasterData)
    {
        addBand(page, type, top, 20, bandName, dataSet)->setAllowSplit(allowSplit);
        addMemo(page, bandName + QStringLiteral("Code"), 0, top, 120, 20,
                QStringLiteral("R[FORMATFLOAT('000', %1.\"SERIAL\")] [FORMATFLOAT('0.00', %1.\"AMOUNT\")]").arg(dataSet));
        addMemo(page, bandName + QStringLiteral("Name"), 120, top, 200, 20, QStringLiteral("[%1.\"NAME\"]").arg(dataSet))
            ->setStretched(true);
    }

    // The orders with their lines: the orders' data band and under each order its
    // lines, as a detail band ("Lines") or through a subreport ("SubLines"), whose
    // footer prints the order's total; the page footer prints the page's total.
    static void addOrdersTemplate(Report &report, int paperHeight, bool subreport)
    {
        ReportPage *page = report.addPage();
        page->setPaper(ReportPage::kCustomPaper, 2100, paperHeight);
        page->setMargins(100, 100, 100, 50);
        const QString lines = subreport ? QStringLiteral("SubLines") : QStringLiteral("Lines");
        addBand(page, BandType::MasterData, 0, 24, QStringLiteral("Orders"), QStringLiteral("QryOrders"));
        addMemo(page, QStringLiteral("Order"), 0, 0, 90, 20, QStringLiteral("ORDER [QryOrders.\"ORDERNO\"]"));
        addBand(page, BandType::PageFooter, 200, 20, QStringLiteral("PF"));
        addMemo(page, QStringLiteral("Foot"), 0, 200, 400, 20,
                QStringLiteral("FOOT [FORMATFLOAT('0.00', SUM(QryLines.\"AMOUNT\", %1))] N [COUNT(%1)]").arg(lines));
        addBand(page, BandType::ReportSummary, 100, 20, QStringLiteral("Summary"));
        addMemo(page, QStringLiteral("Total"), 0, 100, 400, 20,
                QStringLiteral("TOTAL [FORMATFLOAT('0.00', SUM(QryLines.\"AMOUNT\", %1))] N [COUNT(%1)] ORDERS [COUNT(Orders)]")
                    .arg(lines));
        ReportPage *linesPage = page;
        int top = 30;
        BandType type = BandType::DetailData, footerType = BandType::DetailFooter;
        if (subreport) {
            auto *sub = new SubReportView(page);
            sub->setName(QStringLiteral("SubReport"));
            sub->setGeometry(100, 0, 400, 20);
            sub->setSubPage(1);
            linesPage = report.addPage();
            top = 0;
            type = BandType::MasterData;
            footerType = BandType::MasterFooter;
        }
        addRowsBand(linesPage, top, lines, false, QStringLiteral("QryLines"), type);
        addBand(linesPage, footerType, top + 30, 20, lines + QStringLiteral("Footer"));
        addMemo(linesPage, lines + QStringLiteral("Total"), 0, top + 30, 300, 20,
                QStringLiteral("SUBFOOT [FORMATFLOAT('0.00', SUM(QryLines.\"AMOUNT\"))] N [COUNT()]"));
    }

    QList<PageText> fillAndRead(Report &report, const QString &name, bool expectTwoPasses)
    {
        ReportFiller filler(report);
        const PreparedReport prepared = filler.prepare();
        if (filler.usedTwoPasses() != expectTwoPasses)
            qWarning("two passes: %d", int(filler.usedTwoPasses()));
        const QString pdf = m_dir.filePath(name + QStringLiteral(".pdf"));
        PdfOutput::write(prepared, pdf);
        const QList<PageText> pages = readPages(pdf);
        if (pages.size() != prepared.pageCount())
            qWarning("the PDF has %d pages, the report %d", int(pages.size()), prepared.pageCount());
        return pages;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (!popplerInstalled())
            QSKIP("poppler-utils (pdftotext) are not installed");
        m_cat.open(QStringLiteral("RPT"), QStringLiteral("rpt"));
        m_cat.exec(QStringLiteral("rpt"), QStringLiteral("CREATE TABLE ROWS(SERIAL INTEGER, NAME VARCHAR(200), AMOUNT FLOAT)"));
        m_rows = addQuery(&m_form, QStringLiteral("QryRows"), QStringLiteral("rpt"),
                          QStringLiteral("SELECT SERIAL, NAME, AMOUNT FROM ROWS ORDER BY SERIAL"));
        m_cat.exec(QStringLiteral("rpt"), QStringLiteral("CREATE TABLE ORDERS(ORDERNO INTEGER)"));
        m_cat.exec(QStringLiteral("rpt"),
                   QStringLiteral("CREATE TABLE OLINES(ORDERNO INTEGER, SERIAL INTEGER, NAME VARCHAR(200), AMOUNT FLOAT)"));
        m_orders = addQuery(&m_form, QStringLiteral("QryOrders"), QStringLiteral("rpt"),
                            QStringLiteral("SELECT ORDERNO FROM ORDERS ORDER BY ORDERNO"));
        // The subreport's rows: the lines of the order its master band prints.
        m_lines = addQuery(&m_form, QStringLiteral("QryLines"), QStringLiteral("rpt"),
                           QStringLiteral("SELECT SERIAL, NAME, AMOUNT FROM OLINES WHERE ORDERNO = :ORDERNO ORDER BY SERIAL"));
    }

    // A row whose name wraps and whose band no longer fits moves to the next page:
    // it counts there, in the page footer's total and in the page header's (filled
    // in two passes), whether the rows are the page's own or a subreport's. A row
    // whose band splits counts on the page where it starts.
    void pageTotalsCountRowsWhereTheyPrint_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("longEvery"); // every n-th name has longLines lines
        QTest::addColumn<int>("longLines");
        QTest::addColumn<int>("paperHeight"); // tenths of a mm
        QTest::addColumn<bool>("headerTotals");
        QTest::addColumn<bool>("subreport");
        const QList<std::pair<int, int>> names{{1, 2}, {2, 2}, {3, 2}, {4, 25}};
        for (const auto &[every, lines] : names) {
            for (int height : {1270, 1300, 1330, 1360}) {
                const QString tag = QStringLiteral("%1 lines every %2, paper %3").arg(lines).arg(every).arg(height);
                if (every == 1)
                    QTest::newRow(qPrintable(tag + QStringLiteral(", footer"))) << 90 << every << lines << height << false << false;
                QTest::newRow(qPrintable(tag + QStringLiteral(", header and footer")))
                    << 90 << every << lines << height << true << false;
                QTest::newRow(qPrintable(tag + QStringLiteral(", subreport"))) << 90 << every << lines << height << true << true;
            }
        }
    }
    void pageTotalsCountRowsWhereTheyPrint()
    {
        QFETCH(int, rows);
        QFETCH(int, longEvery);
        QFETCH(int, longLines);
        QFETCH(int, paperHeight);
        QFETCH(bool, headerTotals);
        QFETCH(bool, subreport);
        seedRows(rows, [&](int s) { return s % longEvery == 0; }, longLines);
        const bool split = longLines > 2;
        Report report(&m_form);
        ReportPage *page = report.addPage();
        page->setPaper(ReportPage::kCustomPaper, 2100, paperHeight);
        page->setMargins(100, 100, 100, 50);
        // The rows' data band, named in the totals when it is a subreport's.
        const QString rowsBand = subreport ? QStringLiteral("SubRows") : QStringLiteral("Rows");
        const QString of = subreport ? QStringLiteral(", SubRows") : QString();
        const QString totals = QStringLiteral("[FORMATFLOAT('0.00', SUM(QryRows.\"AMOUNT\"%1))] N [SUM(1%1)]").arg(of);
        addBand(page, BandType::PageHeader, 0, 20, QStringLiteral("PH"));
        addMemo(page, QStringLiteral("Head"), 0, 0, 400, 20,
                headerTotals ? QStringLiteral("HEAD ") + totals : QStringLiteral("page [PAGE#]"));
        if (subreport) {
            addBand(page, BandType::ReportTitle, 30, 20, QStringLiteral("Title"));
            auto *sub = new SubReportView(page);
            sub->setName(QStringLiteral("Sub"));
            sub->setGeometry(0, 30, 400, 20);
            sub->setSubPage(1);
        } else {
            addRowsBand(page, 30, rowsBand, split);
        }
        addBand(page, BandType::PageFooter, 200, 20, QStringLiteral("PF"));
        addMemo(page, QStringLiteral("Foot"), 0, 200, 400, 20, QStringLiteral("FOOT ") + totals);
        if (subreport)
            addRowsBand(report.addPage(), 0, rowsBand, split);

        const QList<PageText> pages = fillAndRead(report, QStringLiteral("totals"), headerTotals);
        QVERIFY(pages.size() >= 3);
        QMap<int, qint64> printed;
        for (int p = 0; p < pages.size(); ++p) {
            const PageText &page = pages[p];
            const QString where = QStringLiteral("page %1 of\n%2").arg(p + 1).arg(describe(pages));
            QVERIFY2(page.footSum == page.rowSum() && page.footCount == page.rows.size(), qPrintable(where));
            if (headerTotals)
                QVERIFY2(page.headSum == page.rowSum() && page.headCount == page.rows.size(), qPrintable(where));
            for (auto it = page.rows.begin(); it != page.rows.end(); ++it) {
                QVERIFY2(!printed.contains(it.key()), qPrintable(where));
                printed.insert(it.key(), it.value());
            }
        }
        QCOMPARE(printed, tableRows());
    }

    // A stretched memo in the page header wraps differently once it shows the page
    // total and the page count of the pass before (the first pass knows neither): the
    // report fills again until every page prints its own number, the count of pages
    // made, and the totals of its own rows.
    void passesSettleOnWhatTheyPrint_data()
    {
        QTest::addColumn<int>("paperHeight");
        QTest::addColumn<int>("rows");
        for (int height : {1270, 1330, 1390})
            for (int rows : {60, 150})
                QTest::newRow(qPrintable(QStringLiteral("paper %1, %2 rows").arg(height).arg(rows))) << height << rows;
    }
    void passesSettleOnWhatTheyPrint()
    {
        QFETCH(int, paperHeight);
        QFETCH(int, rows);
        seedRows(rows, [](int s) { return s % 3 == 0; });
        Report report(&m_form);
        ReportPage *page = report.addPage();
        page->setPaper(ReportPage::kCustomPaper, 2100, paperHeight);
        page->setMargins(100, 100, 100, 50);
        const QString sum = QStringLiteral("[FORMATFLOAT('0.00', SUM(QryRows.\"AMOUNT\"))]");
        addBand(page, BandType::PageHeader, 0, 40, QStringLiteral("PH"));
        addMemo(page, QStringLiteral("Head"), 0, 0, 300, 20, QStringLiteral("HEAD ") + sum + QStringLiteral(" N [COUNT()]"));
        // One line while the total is 0.00 and the count 0, two once they are known.
        const QString note = QStringLiteral("note %1 of pages %2 wraps");
        int width = 60;
        while (MemoLayout::lines(note.arg(QStringLiteral("0.00")).arg(0), ReportFont(), width).size() > 1)
            ++width;
        QCOMPARE(MemoLayout::lines(note.arg(QStringLiteral("1234.50")).arg(12), ReportFont(), width).size(), 2);
        addMemo(page, QStringLiteral("Note"), 0, 20, width, 20, note.arg(sum, QStringLiteral("[TOTALPAGES]")))->setStretched(true);
        addRowsBand(page, 50, QStringLiteral("Rows"));
        addBand(page, BandType::PageFooter, 200, 20, QStringLiteral("PF"));
        addMemo(page, QStringLiteral("Foot"), 0, 200, 400, 20,
                QStringLiteral("FOOT ") + sum + QStringLiteral(" N [COUNT()] page [PAGE#] of [TOTALPAGES]"));

        const QList<PageText> pages = fillAndRead(report, QStringLiteral("passes"), true);
        QMap<int, qint64> printed;
        for (int p = 0; p < pages.size(); ++p) {
            const PageText &page = pages[p];
            const QString where = QStringLiteral("page %1 of\n%2").arg(p + 1).arg(describe(pages));
            QVERIFY2(page.pageNo == p + 1 && page.pageOf == pages.size(), qPrintable(where));
            QVERIFY2(page.headSum == page.rowSum() && page.headCount == page.rows.size(), qPrintable(where));
            QVERIFY2(page.footSum == page.rowSum() && page.footCount == page.rows.size(), qPrintable(where));
            printed.insert(page.rows);
        }
        QCOMPARE(printed, tableRows());
    }

    // The footer article: the page footer's script (as the report form writes it)
    // sets the footer's height from the article's lines. The body of every page ends
    // above the article, and the page totals in the footer are the page's rows.
    void footerArticleKeepsItsRoom_data()
    {
        QTest::addColumn<int>("articleLines");
        QTest::addColumn<int>("paperHeight");
        for (int lines : {1, 3, 6})
            for (int height : {1270, 1330})
                QTest::newRow(qPrintable(QStringLiteral("%1 lines, paper %2").arg(lines).arg(height))) << lines << height;
    }
    void footerArticleKeepsItsRoom()
    {
        QFETCH(int, articleLines);
        QFETCH(int, paperHeight);
        seedRows(70, [](int s) { return s % 4 == 0; });
        Report report(&m_form);
        report.setVariable(QStringLiteral("MemoRptArtLine"), QString::number(articleLines));
        report.setVariable(QStringLiteral("MemoRptArtHeight"), QStringLiteral("16"));
        ReportPage *page = report.addPage();
        page->setPaper(ReportPage::kCustomPaper, 2100, paperHeight);
        page->setMargins(100, 100, 100, 50);
        addRowsBand(page, 0, QStringLiteral("Rows"));
        BandView *footer = addBand(page, BandType::PageFooter, 200, 20, QStringLiteral("KxnPageFooter4RptArt"));
        footer->setScript({QStringLiteral("begin"), QStringLiteral("  Height                := [MemoRptArtLine * MemoRptArtHeight]"),
                           QStringLiteral("  MemoRptArticle.Height := Height"),
                           QStringLiteral("  if [FREESPACE] > [MemoRptArtLine * MemoRptArtHeight] then"),
                           QStringLiteral("    CURY := PageHeight - Height;"), QStringLiteral("end")});
        QStringList article;
        for (int l = 1; l <= articleLines; ++l)
            article << QStringLiteral("ARTICLE line %1").arg(l);
        // The article's lines are 16 units apart in a font of known metrics (a font
        // standing in for Arial, such as Nimbus Sans, needs more than 16 units a line).
        addMemo(page, QStringLiteral("MemoRptArticle"), 0, 200, 400, 20, article.join(u'\n'))->setFontName(QStringLiteral("DejaVu Sans"));
        addMemo(page, QStringLiteral("Foot"), 420, 200, 200, 16,
                QStringLiteral("FOOT [FORMATFLOAT('0.00', SUM(QryRows.\"AMOUNT\"))] N [COUNT()]"));

        const PreparedReport prepared = ReportFiller(report).prepare();
        for (int p = 0; p < prepared.pageCount(); ++p) {
            int articleTop = -1, bodyBottom = 0;
            for (const PreparedObject &o : prepared.pages[p].objects) {
                if (o.name == QLatin1String("MemoRptArticle")) {
                    articleTop = o.top;
                    QCOMPARE(o.height, articleLines * 16);
                } else if (o.name.startsWith(QLatin1String("Rows"))) {
                    bodyBottom = qMax(bodyBottom, o.top + o.height);
                }
            }
            QVERIFY2(articleTop >= 0 && bodyBottom <= articleTop,
                     qPrintable(QStringLiteral("page %1: the body ends at %2, the article starts at %3").arg(p + 1).arg(bodyBottom).arg(articleTop)));
        }
        const QString pdf = m_dir.filePath(QStringLiteral("article.pdf"));
        PdfOutput::write(prepared, pdf);
        const QList<PageText> pages = readPages(pdf);
        QCOMPARE(pages.size(), prepared.pageCount());
        QMap<int, qint64> printed;
        for (int p = 0; p < pages.size(); ++p) {
            QVERIFY2(pages[p].footSum == pages[p].rowSum() && pages[p].footCount == pages[p].rows.size(),
                     qPrintable(describe(pages)));
            printed.insert(pages[p].rows);
        }
        QCOMPARE(printed, tableRows());
        QCOMPARE(pdfText(pdf).count(QStringLiteral("ARTICLE line %1").arg(articleLines)), prepared.pageCount());
    }

    // A subreport in the orders' data band prints the lines of each order under it:
    // each order's lines are the table's lines of that order, its subreport footer
    // their total, and the page footers count the lines printed on their page.
    void subreportFollowsItsMaster_data()
    {
        QTest::addColumn<int>("orders");
        QTest::addColumn<int>("paperHeight");
        QTest::addColumn<bool>("subreport");
        QTest::newRow("3 orders, one page") << 3 << 2970 << true;
        QTest::newRow("12 orders over pages") << 12 << 1270 << true;
        QTest::newRow("12 orders, other page breaks") << 12 << 1330 << true;
        QTest::newRow("detail band, 12 orders over pages") << 12 << 1270 << false;
    }
    void subreportFollowsItsMaster()
    {
        QFETCH(int, orders);
        QFETCH(int, paperHeight);
        QFETCH(bool, subreport);
        seedOrders(orders, [](int o) { return o == 2 ? 0 : 1 + (o * 5) % 9; });
        Report report(&m_form);
        addOrdersTemplate(report, paperHeight, subreport);

        const PreparedReport prepared = ReportFiller(report).prepare();
        const QString pdf = m_dir.filePath(QStringLiteral("orders.pdf"));
        PdfOutput::write(prepared, pdf);
        // The text in reading order: each order, its lines, its subreport footer.
        static const QRegularExpression token(
            QStringLiteral("ORDER (\\d+)|R(\\d{3}) (\\d+\\.\\d\\d)|SUBFOOT (\\d+\\.\\d\\d) N (\\d+)"));
        QMap<int, QMap<int, qint64>> printed;
        QList<int> ordersSeen;
        int order = -1;
        auto it = token.globalMatch(pdfText(pdf));
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.capturedLength(1)) {
                order = m.captured(1).toInt();
                ordersSeen << order;
            } else if (m.capturedLength(2)) {
                QVERIFY(order > 0);
                printed[order].insert(m.captured(2).toInt(), cents(m.captured(3)));
            } else {
                const QMap<int, qint64> lines = printed.value(order);
                qint64 sum = 0;
                for (qint64 v : lines)
                    sum += v;
                QVERIFY2(cents(m.captured(4)) == sum && m.captured(5).toInt() == lines.size(),
                         qPrintable(QStringLiteral("order %1: %2").arg(order).arg(m.captured(0))));
            }
        }
        QList<int> all;
        for (int o = 1; o <= orders; ++o)
            all << o;
        QCOMPARE(ordersSeen, all);
        QCOMPARE(printed, orderLines());
        // The summary counts the lines of the band it names, and the orders.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("rpt")));
        QVERIFY(q.exec(QStringLiteral("SELECT SUM(AMOUNT), COUNT(*) FROM OLINES")) && q.next());
        const QString total = QStringLiteral("TOTAL %1 N %2 ORDERS %3")
                                  .arg(q.value(0).toDouble(), 0, 'f', 2)
                                  .arg(q.value(1).toInt())
                                  .arg(orders);
        QVERIFY2(pdfText(pdf).contains(total), qPrintable(total));
        const QList<PageText> pages = readPages(pdf);
        for (int p = 0; p < pages.size(); ++p)
            QVERIFY2(pages[p].footSum == pages[p].rowSum() && pages[p].footCount == pages[p].rows.size(),
                     qPrintable(describe(pages)));
    }

    // A total naming a band that the report does not have fails naming its object.
    void totalOfAnUnknownBand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("COUNT") << "[COUNT(Nope)]" << "Total: COUNT names no band of the report: Nope";
        QTest::newRow("SUM") << "[SUM(QryLines.\"AMOUNT\", Nope)]" << "Total: SUM names no band of the report: Nope";
        QTest::newRow("not a band") << "[COUNT(Order)]" << "Total: COUNT names no band of the report: Order";
    }
    void totalOfAnUnknownBand()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        seedOrders(2, [](int) { return 2; });
        Report report(&m_form);
        addOrdersTemplate(report, 2970, false);
        qobject_cast<MemoView *>(report.findObject(QStringLiteral("Total")))->setMemo({text});
        try {
            ReportFiller(report).prepare();
            QFAIL("the fill went through");
        } catch (const ReportError &e) {
            QCOMPARE(e.message(), message);
        }
    }
};

QTEST_MAIN(TestReportTotals)
#include "tst_reporttotals.moc"
