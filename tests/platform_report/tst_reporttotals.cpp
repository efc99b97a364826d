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
#include "tests/support/TempCatalogue.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace kx;

namespace {

BandView *addBand(ReportPage *page, BandType type, int top, int height, const QString &name,
                  const QString &dataSet = QString())
{
    auto *b = new BandView(page);
    b->setName(name);
    b->setBandType(type);
    b->setGeometry(0, top, 700, height);
    b->setDataSet(dataSet);
    return b;
}

MemoView *addMemo(ReportPage *page, const QString &name, int left, int top, int width, int height,
                  const QString &text)
{
    auto *m = new MemoView(page);
    m->setName(name);
    m->setGeometry(left, top, width, height);
    m->setMemo({text});
    return m;
}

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
    static const QRegularExpression foot(QStringLiteral("FOOT (\\d+\\.\\d\\d) N (\\d+)"));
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
    static void addRowsBand(ReportPage *page, int top, const QString &bandName, bool allowSplit = false)
    {
        addBand(page, BandType::MasterData, top, 20, bandName, QStringLiteral("QryRows"))->setAllowSplit(allowSplit);
        addMemo(page, bandName + QStringLiteral("Code"), 0, top, 120, 20,
                QStringLiteral("R[FORMATFLOAT('000', QryRows.\"SERIAL\")] [FORMATFLOAT('0.00', QryRows.\"AMOUNT\")]"));
        addMemo(page, bandName + QStringLiteral("Name"), 120, top, 200, 20, QStringLiteral("[QryRows.\"NAME\"]"))
            ->setStretched(true);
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
        m_rows = new Query(&m_form);
        m_rows->setObjectName(QStringLiteral("QryRows"));
        m_rows->setDatabaseName(QStringLiteral("rpt"));
        m_rows->setSqlText(QStringLiteral("SELECT SERIAL, NAME, AMOUNT FROM ROWS ORDER BY SERIAL"));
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
        addMemo(page, QStringLiteral("MemoRptArticle"), 0, 200, 400, 20, article.join(u'\n'));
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
};

QTEST_MAIN(TestReportTotals)
#include "tst_reporttotals.moc"
