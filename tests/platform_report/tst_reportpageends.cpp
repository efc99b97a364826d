// The bands that end a page or a group - a column footer, a page footer whose text
// grows with the page's total, a group footer - stretched with long texts or fixed,
// on A4 and A5 paper, filled from a real table and written to PDF: no band ends below
// the bottom margin or lies over another (the bands' placed rectangles compared),
// every word of every page is in the file on that page inside its memo, each total
// is the total of the rows printed where it says, and qpdf finds the file sound.
// A band that grows and moves to the next page shows the page it prints on, and so
// do the totals its script keeps.
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportFile.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PdfOutput.h"
#include "tests/support/PlacedReportChecks.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/QpdfTools.h"
#include "tests/support/ReportTemplateParts.h"
#include "tests/support/TempCatalogue.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace kx;

namespace {

constexpr int kRows = 300;

int amountOf(int n)
{
    return n % 17 + 1;
}

int groupOf(int n)
{
    return (n - 1) / 23 + 1;
}

// The note of a row: one word, a few rows a dozen (their band grows).
QString noteOf(int n)
{
    QStringList words;
    for (int w = 0; w < (n % 11 == 0 ? 12 : 1); ++w)
        words << QStringLiteral("n%1w%2").arg(n).arg(w);
    return words.join(u' ');
}

QString words(const QString &prefix, int count)
{
    QStringList out;
    for (int w = 1; w <= count; ++w)
        out << prefix + QString::number(w);
    return out.join(u' ');
}

// The numbers a memo's text shows after a word ("PFS123" gives 123 for "PFS").
int valueAfter(const QString &text, const QString &word)
{
    const auto m = QRegularExpression(QStringLiteral("\\b%1(-?\\d+)").arg(word)).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : INT_MIN;
}

void reload(Report &from, Report &to)
{
    ReportFile::read(to, ReportFile::write(from));
}

} // namespace

class TestReportPageEnds : public QObject
{
    Q_OBJECT
    TempCatalogue m_cat;
    QObject m_form;
    QTemporaryDir m_dir;

    // Fills, writes the PDF file and checks what every variant must hold: the file is
    // sound, the bands keep to their places, every word is where it belongs, every
    // row prints once in order, and the rows each page shows.
    void fillAndCheck(Report &report, PreparedReport &prepared, QList<QList<int>> &rowsOfPage)
    {
        try {
            prepared = ReportFiller(report).prepare();
        } catch (const ReportError &e) {
            QFAIL(qPrintable(e.message()));
        }
        const QString file = m_dir.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        PdfOutput::write(prepared, file);
        QString said;
        QVERIFY2(qpdfCheck(file, &said), qPrintable(said));
        const QStringList bands = bandFaults(prepared);
        QVERIFY2(bands.isEmpty(), qPrintable(bands.mid(0, 5).join(u'\n')));
        const QStringList words = wordFaults(prepared, pdfWords(file));
        QVERIFY2(words.isEmpty(), qPrintable(words.mid(0, 5).join(u'\n')));
        rowsOfPage.clear();
        QList<int> all;
        QString notes;
        for (const PreparedPage &p : prepared.pages) {
            rowsOfPage.append(QList<int>());
            for (const PreparedObject &o : p.objects) {
                if (o.name == QLatin1String("DataRow")) {
                    rowsOfPage.last().append(valueAfter(o.text, QStringLiteral("ROW")));
                    all.append(rowsOfPage.last().last());
                }
                if (o.name == QLatin1String("DataNote"))
                    notes += o.text + u' ';
            }
        }
        QList<int> expected;
        QStringList allNotes;
        for (int n = 1; n <= kRows; ++n) {
            expected << n;
            allNotes << noteOf(n);
        }
        QCOMPARE(all, expected);
        QCOMPARE(wordsOf(notes), wordsOf(allNotes.join(u' ')));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!popplerInstalled() || !qpdfInstalled())
            QSKIP("poppler-utils or qpdf is not installed");
        QVERIFY(m_dir.isValid());
        m_cat.open(QStringLiteral("ENDS"), QStringLiteral("ends"));
        m_cat.exec(QStringLiteral("ends"), QStringLiteral("CREATE TABLE ROWS_(N INTEGER, GRP INTEGER, AMT INTEGER, NOTE VARCHAR(400))"));
        for (int n = 1; n <= kRows; ++n)
            m_cat.exec(QStringLiteral("ends"), QStringLiteral("INSERT INTO ROWS_ VALUES(?, ?, ?, ?)"),
                       {n, groupOf(n), amountOf(n), noteOf(n)});
        addQuery(&m_form, QStringLiteral("QryRows"), QStringLiteral("ends"),
                 QStringLiteral("SELECT N, GRP, AMT, NOTE FROM ROWS_ ORDER BY N"));
    }

    void endBands_data()
    {
        QTest::addColumn<QString>("band");
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("stretched");
        for (const char *band : {"column footer", "page footer", "group footer"})
            for (const auto &[paperName, paper] : {std::pair{"A4", 9}, std::pair{"A5", 11}})
                for (bool stretched : {true, false})
                    QTest::addRow("%s %s %s", band, paperName, stretched ? "stretched" : "fixed")
                        << QString::fromLatin1(band) << paper << stretched;
    }
    void endBands()
    {
        QFETCH(QString, band);
        QFETCH(int, paper);
        QFETCH(bool, stretched);
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(paper);
        page->setMargins(100, 100, 100, 100);
        auto bandWithRule = [&](BandType type, int top, int height, const QString &name, const QString &dataSet = QString()) {
            BandView *b = addBand(page, type, top, height, name, dataSet);
            addBandRule(page, b);
            return b;
        };
        bandWithRule(BandType::PageHeader, 0, 24, QStringLiteral("Head"));
        addMemo(page, QStringLiteral("HeadMemo"), 10, 0, 300, 20, QStringLiteral("HEAD P[PAGE#]"));
        const bool group = band == QLatin1String("group footer");
        if (group) {
            BandView *gh = bandWithRule(BandType::GroupHeader, 30, 20, QStringLiteral("GrpHead"));
            gh->setGroupCondition(QStringLiteral("QryRows.\"GRP\""));
            addMemo(page, QStringLiteral("GrpHeadMemo"), 10, 30, 300, 20, QStringLiteral("GH[QryRows.\"GRP\"]"));
        }
        bandWithRule(BandType::MasterData, 60, 20, QStringLiteral("Data"), QStringLiteral("QryRows"));
        addMemo(page, QStringLiteral("DataRow"), 10, 60, 100, 20, QStringLiteral("ROW[QryRows.\"N\"]"));
        addMemo(page, QStringLiteral("DataNote"), 120, 60, 300, 20, QStringLiteral("[QryRows.\"NOTE\"]"))->setStretched(true);
        if (group) {
            bandWithRule(BandType::GroupFooter, 90, 20, QStringLiteral("GrpFoot"));
            const QString text = QStringLiteral("GF[QryRows.\"GRP\"] GFS[SUM(QryRows.\"AMT\")]")
                                 + (stretched ? u' ' + words(QStringLiteral("gw"), 40) : QString());
            addMemo(page, QStringLiteral("GrpFootMemo"), 10, 90, 300, 20, text)->setStretched(stretched);
        }
        if (band == QLatin1String("column footer")) {
            bandWithRule(BandType::ColumnFooter, 120, 20, QStringLiteral("ColFoot"));
            const QString text = stretched ? words(QStringLiteral("cf"), 50) + QStringLiteral(" CFS[SUM(QryRows.\"AMT\")] CFEND[PAGE#]")
                                           : QStringLiteral("CFS[SUM(QryRows.\"AMT\")] CFEND[PAGE#]");
            addMemo(page, QStringLiteral("ColFootMemo"), 10, 120, 300, 20, text)->setStretched(stretched);
        }
        bandWithRule(BandType::PageFooter, 200, 20, QStringLiteral("PageFoot"));
        if (band == QLatin1String("page footer")) {
            // A remark the footer shows once the page's total passes a value, in a
            // page subtotal memo that wraps when it grows.
            const QString remark = words(QStringLiteral("rk"), 30);
            const QString text = stretched ? QStringLiteral("本页小计： PFS[SUM(QryRows.\"AMT\")] [IF(SUM(QryRows.\"AMT\") > 200, '%1', '')] PFEND[PAGE#]").arg(remark)
                                           : QStringLiteral("PFS[SUM(QryRows.\"AMT\")] PFEND[PAGE#]");
            addMemo(page, QStringLiteral("PageFootMemo"), 10, 200, 300, 20, text)->setStretched(stretched);
        } else {
            addMemo(page, QStringLiteral("PageFootMemo"), 10, 200, 300, 20, QStringLiteral("PAGE [PAGE#] OF [TOTALPAGES] PFEND[PAGE#]"));
        }
        Report report(&m_form);
        reload(design, report);

        PreparedReport prepared;
        QList<QList<int>> rowsOfPage;
        fillAndCheck(report, prepared, rowsOfPage);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(prepared.pageCount() > 1);
        int remarks = 0;
        for (int p = 0; p < prepared.pageCount(); ++p) {
            int pageSum = 0;
            for (int n : rowsOfPage[p])
                pageSum += amountOf(n);
            QString footer, column;
            for (const PreparedObject &o : prepared.pages[p].objects) {
                if (o.name == QLatin1String("PageFootMemo"))
                    footer += o.text + u' ';
                if (o.name == QLatin1String("ColFootMemo"))
                    column += o.text + u' ';
            }
            QCOMPARE(valueAfter(footer, QStringLiteral("PFEND")), p + 1);
            if (band == QLatin1String("page footer")) {
                QCOMPARE(valueAfter(footer, QStringLiteral("PFS")), pageSum);
                remarks += footer.contains(QLatin1String("rk30"));
                QCOMPARE(footer.contains(QLatin1String("rk30")), stretched && pageSum > 200);
            }
            if (band == QLatin1String("column footer")) {
                QCOMPARE(valueAfter(column, QStringLiteral("CFS")), pageSum);
                QCOMPARE(valueAfter(column, QStringLiteral("CFEND")), p + 1);
                if (stretched)
                    QCOMPARE(wordsOf(column).mid(0, 50), wordsOf(words(QStringLiteral("cf"), 50)));
            }
        }
        if (band == QLatin1String("page footer") && stretched)
            QVERIFY2(remarks > 0 && remarks < prepared.pageCount(), "the remark should grow the footer on some pages only");
        if (group) {
            // Each group's footer, after the group's last row, shows its total.
            QHash<int, int> groupSums;
            for (int n = 1; n <= kRows; ++n)
                groupSums[groupOf(n)] += amountOf(n);
            int footers = 0;
            for (const PreparedPage &p : prepared.pages)
                for (const PreparedObject &o : p.objects)
                    if (o.name == QLatin1String("GrpFootMemo") && valueAfter(o.text, QStringLiteral("GF")) != INT_MIN) {
                        const int g = valueAfter(o.text, QStringLiteral("GF"));
                        QCOMPARE(valueAfter(o.text, QStringLiteral("GFS")), groupSums.value(g));
                        ++footers;
                    }
            QCOMPARE(footers, groupSums.size());
        }
    }

    // A row whose note makes its band taller than the room left moves to the next
    // page whole, and shows that page: its [PAGE#], and the page total its band's
    // script keeps (the page header starts it, the footer prints it).
    void movedBandShowsItsPage_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("scripts");
        QTest::newRow("A4") << 9 << false;
        QTest::newRow("A5") << 11 << false;
        QTest::newRow("A4, page total kept by scripts") << 9 << true;
        QTest::newRow("A5, page total kept by scripts") << 11 << true;
    }
    void movedBandShowsItsPage()
    {
        QFETCH(int, paper);
        QFETCH(bool, scripts);
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(paper);
        page->setMargins(100, 100, 100, 100);
        BandView *head = addBand(page, BandType::PageHeader, 0, 24, QStringLiteral("Head"));
        addMemo(page, QStringLiteral("HeadMemo"), 10, 0, 300, 20, QStringLiteral("HEAD P[PAGE#]"));
        BandView *data = addBand(page, BandType::MasterData, 60, 20, QStringLiteral("Data"), QStringLiteral("QryRows"));
        addMemo(page, QStringLiteral("DataRow"), 10, 60, 100, 20, QStringLiteral("ROW[QryRows.\"N\"] AT[PAGE#]"));
        // Rows with a long note grow to more than the rows above them leave.
        addMemo(page, QStringLiteral("DataNote"), 120, 60, 60, 20, QStringLiteral("[QryRows.\"NOTE\"]"))->setStretched(true);
        addBand(page, BandType::PageFooter, 200, 20, QStringLiteral("Foot"));
        QString foot = QStringLiteral("TOTAL[SUM(QryRows.\"AMT\")]");
        if (scripts) {
            head->setScript({QStringLiteral("PageSum := 0")});
            data->setScript({QStringLiteral("PageSum := PageSum + QryRows.\"AMT\"")});
            foot += QStringLiteral(" SCRIPTSUM[PageSum]");
        }
        addMemo(page, QStringLiteral("FootMemo"), 10, 200, 300, 20, foot);
        Report report(&m_form);
        reload(design, report);
        PreparedReport prepared;
        try {
            prepared = ReportFiller(report).prepare();
        } catch (const ReportError &e) {
            QFAIL(qPrintable(e.message()));
        }
        const QString file = m_dir.filePath(QStringLiteral("moved.pdf"));
        PdfOutput::write(prepared, file);
        QStringList pages = pdfText(file).split(u'\f');
        int moved = 0;
        for (int p = 0; p < prepared.pageCount(); ++p) {
            int pageSum = 0;
            QString footer;
            for (const PreparedObject &o : prepared.pages[p].objects) {
                if (o.name == QLatin1String("DataRow")) {
                    QCOMPARE(valueAfter(o.text, QStringLiteral("AT")), p + 1);
                    QVERIFY2(pages.value(p).contains(QStringLiteral("AT%1").arg(p + 1)), qPrintable(pages.value(p)));
                    pageSum += amountOf(valueAfter(o.text, QStringLiteral("ROW")));
                }
                if (o.name == QLatin1String("FootMemo"))
                    footer = o.text;
            }
            QCOMPARE(valueAfter(footer, QStringLiteral("TOTAL")), pageSum);
            if (scripts)
                QCOMPARE(valueAfter(footer, QStringLiteral("SCRIPTSUM")), pageSum);
            if (p > 0) {
                // The first row of a page that moved: one with a long note.
                for (const PreparedObject &o : prepared.pages[p].objects)
                    if (o.name == QLatin1String("DataRow")) {
                        moved += valueAfter(o.text, QStringLiteral("ROW")) % 11 == 0;
                        break;
                    }
            }
        }
        QVERIFY2(moved > 0, "no band grew and moved to the next page: the test needs one");
    }
};

QTEST_MAIN(TestReportPageEnds)
#include "tst_reportpageends.moc"
