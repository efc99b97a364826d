/*
 * Fills reports built in code against a throwaway database table, then checks both the prepared
 * pages and the text of the PDF written from them. Each test designs a Report on m_form and saves
 * and reads it back into a second Report through reload. It fills that copy with ReportFiller and
 * hands it to fillAndExport, which writes the PDF into m_dir, checks it with qpdf and splits its
 * text by page. initTestCase must run first: it creates the ROWS table and the QryRows and QryCust
 * queries that the bands name, and it skips the whole case when the PDF tools are missing.
 */
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportFile.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PdfOutput.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/QpdfTools.h"
#include "tests/support/ReportTemplateParts.h"
#include "tests/support/TempCatalogue.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace kx;

namespace {

// The report read again from its saved template, as a report form loads it.
void reload(Report &from, Report &to)
{
    // Round trip through the saved form, so each test fills what a stored template keeps and not
    // only what the in-memory design holds; to is filled from the bytes that write returns.
    ReportFile::read(to, ReportFile::write(from));
}

// The bottom margin of a prepared page, in report units from the page's top.
double marginLine(const PreparedPage &p)
{
    // marginBottom is in tenths of a millimetre and 254 of them make an inch, so it turns into
    // units through kUnitsPerInch / 254; a margin of 254 puts the line exactly kUnitsPerInch units
    // above the page's bottom edge.
    return p.heightUnits - p.marginBottom * double(kUnitsPerInch) / 254.0;
}

} // namespace

class TestReportPages : public QObject
{
    Q_OBJECT
    TempCatalogue m_cat;
    // Owner of the queries added by addQuery; every Report in the tests is built on it, so their
    // bands reach QryRows, QryCust and the others by name.
    QObject m_form;
    // PDFs written by the tests go here and are removed with the directory when the test object is
    // destroyed.
    QTemporaryDir m_dir;

    // Fills the report, writes it as PDF and gives the text of each page; the file
    // passes qpdf's check.
    QStringList fillAndExport(Report &report, PreparedReport &prepared, const QString &name)
    {
        // prepared is an out-parameter so the caller can compare the prepared objects with the PDF
        // text of the same fill.
        prepared = ReportFiller(report).prepare();
        const QString file = m_dir.filePath(name + QStringLiteral(".pdf"));
        PdfOutput::write(prepared, file);
        QString said;
        // The first check only collects qpdf's report, to print it as a warning; the second,
        // inside the lambda, records the failure.
        if (!qpdfCheck(file, &said))
            qWarning().noquote() << said;
        // QVERIFY2 returns from the function it is in, and that function has to return void, so it
        // sits in a lambda; a failed check is recorded and the page texts are still returned.
        [&] { QVERIFY2(qpdfCheck(file), qPrintable(said)); }();
        // The text splits at form feeds; a last piece holding only blanks comes after the final
        // page's break and is dropped, so one entry stands for one page.
        QStringList pages = pdfText(file).split(u'\f');
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QSKIP in initTestCase skips every test of the case, since they all need the PDF tools.
        if (!popplerInstalled() || !qpdfInstalled())
            QSKIP("poppler-utils or qpdf is not installed");
        QVERIFY(m_dir.isValid());
        m_cat.open(QStringLiteral("PAGES"), QStringLiteral("pages"));
        // 300 numbered rows, enough for the list to run over several pages on either paper size
        // below.
        m_cat.exec(QStringLiteral("pages"), QStringLiteral("CREATE TABLE ROWS(N INTEGER, CUST VARCHAR(10))"));
        for (int i = 1; i <= 300; ++i)
            m_cat.exec(QStringLiteral("pages"), QStringLiteral("INSERT INTO ROWS VALUES(?, ?)"), {i, QStringLiteral("C%1").arg(i)});
        addQuery(&m_form, QStringLiteral("QryRows"), QStringLiteral("pages"), QStringLiteral("SELECT N, CUST FROM ROWS ORDER BY N"));
        // QryCust gives the first five rows only, so a band that asks for a new page after each
        // row makes five pages.
        addQuery(&m_form, QStringLiteral("QryCust"), QStringLiteral("pages"),
                 QStringLiteral("SELECT N, CUST FROM ROWS WHERE N <= 5 ORDER BY N"));
    }

    // A page footer whose stretched memo grows with its text: the room it takes is
    // kept free on every page, it ends at the bottom margin, and its last words are
    // on every page of the file.
    void growingPageFooter_data()
    {
        QTest::addColumn<int>("paperHeight"); // tenths of a mm, 0 for A4
        QTest::addColumn<int>("words");
        QTest::newRow("A4") << 0 << 120;
        // 1270 tenths of a millimetre is 127 mm; this shorter page gets half the words.
        QTest::newRow("127 mm") << 1270 << 60;
    }
    void growingPageFooter()
    {
        QFETCH(int, paperHeight);
        QFETCH(int, words);
        Report design(&m_form);
        ReportPage *page = design.addPage();
        // paperHeight 0 takes paper 9 in the else branch; any other value sets custom paper 2100
        // wide and that high.
        if (paperHeight)
            page->setPaper(ReportPage::kCustomPaper, 2100, paperHeight);
        else
            page->setPaper(9);
        page->setMargins(100, 100, 100, 100);
        addBand(page, BandType::MasterData, 40, 20, QStringLiteral("Rows"), QStringLiteral("QryRows"));
        addMemo(page, QStringLiteral("Row"), 0, 40, 300, 20, QStringLiteral("row [QryRows.\"N\"]"));
        addBand(page, BandType::PageFooter, 100, 20, QStringLiteral("Footer"));
        QStringList text;
        // Words note1 up to noteN, so the footer memo wraps over several lines and has to stretch
        // well past its designed 20 units.
        for (int w = 1; w <= words; ++w)
            text << QStringLiteral("note%1").arg(w);
        MemoView *foot = addMemo(page, QStringLiteral("Foot"), 0, 100, 300, 20,
                                 QStringLiteral("page [PAGE#] %1 FOOTEND[PAGE#]").arg(text.join(u' ')));
        foot->setStretched(true);
        Report report(&m_form);
        reload(design, report);
        PreparedReport prepared;
        const QStringList pages = fillAndExport(report, prepared, QStringLiteral("footer%1").arg(paperHeight));
        // More than two pages, so pages between the first and the last are checked too.
        QVERIFY(prepared.pageCount() > 2);
        QCOMPARE(pages.size(), prepared.pageCount());
        for (int p = 0; p < prepared.pageCount(); ++p) {
            const PreparedPage &pp = prepared.pages[p];
            const PreparedObject *footer = nullptr;
            int rowsBottom = 0;
            // Every object other than the footer memo counts as a row; rowsBottom ends as the
            // lowest bottom edge among them.
            for (const PreparedObject &o : pp.objects) {
                if (o.name == QLatin1String("Foot"))
                    footer = &o;
                else
                    rowsBottom = qMax(rowsBottom, o.top + o.height);
            }
            QVERIFY(footer);
            QVERIFY2(footer->height > 20, "the footer grew");
            // It ends at the bottom margin, under the rows.
            QVERIFY2(std::abs(footer->top + footer->height - marginLine(pp)) <= 1,
                     qPrintable(QStringLiteral("page %1: footer ends at %2, margin at %3").arg(p + 1).arg(footer->top + footer->height).arg(marginLine(pp))));
            // The rows end at or above the footer's top, so the room the grown footer takes is
            // kept free of rows.
            QVERIFY(rowsBottom <= footer->top);
            // Whitespace is removed so the checks do not depend on where the wrapped text broke
            // its lines or how the extracted text spaces words.
            const QString words = QString(pages[p]).remove(QRegularExpression(QStringLiteral("\\s")));
            QVERIFY2(words.contains(QStringLiteral("FOOTEND%1").arg(p + 1)), qPrintable(pages[p]));
            // The last note word on each page shows that the whole grown text reached every page
            // and none was cut off at its end.
            QVERIFY(words.contains(QStringLiteral("note%1").arg(text.size())));
        }
    }

    // "New page after" on the data band: one page per customer and none after the
    // last one, whatever follows the band; "page N of M" counts the pages printed.
    void newPageAfterTheLastBand_data()
    {
        QTest::addColumn<bool>("withSummary");
        QTest::newRow("page footer only") << false;
        QTest::newRow("with a footer and a summary") << true;
    }
    void newPageAfterTheLastBand()
    {
        QFETCH(bool, withSummary);
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        // With five customers and a new page after each one, exactly five pages must come out, so
        // no empty page may follow the last band.
        addBand(page, BandType::MasterData, 40, 20, QStringLiteral("Cust"), QStringLiteral("QryCust"))->setNewPageAfter(true);
        addMemo(page, QStringLiteral("Name"), 0, 40, 300, 20, QStringLiteral("customer [QryCust.\"CUST\"]"));
        if (withSummary) {
            addBand(page, BandType::MasterFooter, 70, 20, QStringLiteral("Foot"))->setNewPageAfter(true);
            addMemo(page, QStringLiteral("Count"), 0, 70, 300, 20, QStringLiteral("customers [COUNT(Cust)]"));
            addBand(page, BandType::ReportSummary, 100, 20, QStringLiteral("Summary"))->setNewPageAfter(true);
            addMemo(page, QStringLiteral("End"), 0, 100, 300, 20, QStringLiteral("end of list"));
        }
        addBand(page, BandType::PageFooter, 200, 20, QStringLiteral("PF"));
        addMemo(page, QStringLiteral("PageNo"), 0, 200, 300, 20, QStringLiteral("page [PAGE#] of [TOTALPAGES]"));
        Report report(&m_form);
        reload(design, report);
        PreparedReport prepared;
        const QStringList pages = fillAndExport(report, prepared, QStringLiteral("newpage%1").arg(withSummary));
        // The page footer reads "page N of 5" on each page, so TOTALPAGES has to count only the
        // pages that were kept.
        QCOMPARE(prepared.pageCount(), 5);
        QCOMPARE(pages.size(), 5);
        for (int p = 0; p < 5; ++p) {
            QVERIFY2(pages[p].contains(QStringLiteral("customer C%1").arg(p + 1)), qPrintable(pages[p]));
            QVERIFY2(pages[p].contains(QStringLiteral("page %1 of 5").arg(p + 1)), qPrintable(pages[p]));
        }
        if (withSummary) {
            // The master footer and the summary share the last customer's page in spite of their
            // own new-page flags.
            QVERIFY(pages[4].contains(QStringLiteral("customers 5")));
            QVERIFY(pages[4].contains(QStringLiteral("end of list")));
        }
    }

    // A NULL, empty or invalid date field formats as empty text; the fill goes on
    // and the valid dates print.
    void nullDatesFormatEmpty()
    {
        m_cat.exec(QStringLiteral("pages"), QStringLiteral("CREATE TABLE DATES(N INTEGER, D DATE)"));
        // Rows 1 and 2 hold NULL and an empty string, row 4 text that is no date, and row 5 a day
        // its month does not have; only row 3 holds a valid date.
        const QList<QVariantList> rows = {{1, QVariant()}, {2, QStringLiteral("")}, {3, QStringLiteral("2026-03-01")},
                                          {4, QStringLiteral("not a date")}, {5, QStringLiteral("2026-02-30")}};
        for (const QVariantList &r : rows)
            m_cat.exec(QStringLiteral("pages"), QStringLiteral("INSERT INTO DATES VALUES(?, ?)"), r);
        addQuery(&m_form, QStringLiteral("QryDates"), QStringLiteral("pages"), QStringLiteral("SELECT N, D FROM DATES ORDER BY N"));
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        addBand(page, BandType::MasterData, 40, 20, QStringLiteral("Dates"), QStringLiteral("QryDates"));
        addMemo(page, QStringLiteral("Date"), 0, 40, 400, 20,
                QStringLiteral("date [QryDates.\"N\"] <[FORMATDATETIME('yyyy-mm-dd', QryDates.\"D\")]>"));
        Report report(&m_form);
        reload(design, report);
        PreparedReport prepared;
        const QStringList pages = fillAndExport(report, prepared, QStringLiteral("dates"));
        QCOMPARE(pages.size(), 1);
        QStringList printed;
        // The page holds only the five Date memos in fill order, so the list of texts must match
        // exactly.
        for (const PreparedObject &o : prepared.pages[0].objects)
            printed << o.text;
        QCOMPARE(printed, (QStringList{"date 1 <>", "date 2 <>", "date 3 <2026-03-01>", "date 4 <>", "date 5 <>"}));
        // Each expected line must also reach the PDF's text.
        for (const QString &line : std::as_const(printed))
            QVERIFY2(pages[0].contains(line), qPrintable(pages[0]));
    }

    // Comparisons of 64-bit integers print as integers compare, at 2^53 and at the
    // limits of the range; an integer and a float compare exactly; NaN equals
    // nothing, itself included.
    void integerComparisons_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<bool>("holds");
        // 2^53 + 1 has no exact double, so a comparison done in floating point would find it equal
        // to 2^53; these rows hold only if both sides stay integers.
        QTest::newRow("2^53 + 1 = 2^53") << "9007199254740993 = 9007199254740992" << false;
        QTest::newRow("2^53 + 1 > 2^53") << "9007199254740993 > 9007199254740992" << true;
        QTest::newRow("2^53 + 1 <> 2^53") << "9007199254740993 <> 9007199254740992" << true;
        // Against a float the integer is compared exactly as well: turned into a double,
        // 9007199254740993 would round to 9007199254740992 and compare equal.
        QTest::newRow("2^53 + 1 = 2^53 as float") << "9007199254740993 = 9007199254740992.0" << false;
        QTest::newRow("2^53 + 1 > 2^53 as float") << "9007199254740993 > 9007199254740992.0" << true;
        QTest::newRow("2^53 as float = 2^53") << "9007199254740992.0 = 9007199254740992" << true;
        QTest::newRow("INT64 max > max - 1") << "9223372036854775807 > 9223372036854775806" << true;
        QTest::newRow("INT64 max = max - 1") << "9223372036854775807 = 9223372036854775806" << false;
        // 9223372036854775808.0 is exactly 2^63, one above INT64 max; converting the max to double
        // rounds it to that same value, so only an exact comparison gives < true and = false.
        QTest::newRow("INT64 max < 2^63 as float") << "9223372036854775807 < 9223372036854775808.0" << true;
        QTest::newRow("INT64 max = 2^63 as float") << "9223372036854775807 = 9223372036854775808.0" << false;
        // INT64 min is written as -max - 1 because 9223372036854775808 does not fit a signed
        // 64-bit literal.
        QTest::newRow("INT64 min < min + 1") << "-9223372036854775807 - 1 < -9223372036854775807" << true;
        QTest::newRow("INT64 min = -2^63 as float") << "-9223372036854775807 - 1 = -9223372036854775808.0" << true;
        QTest::newRow("INT64 min + 1 > -2^63 as float") << "-9223372036854775807 > -9223372036854775808.0" << true;
        QTest::newRow("2 < 2.5") << "2 < 2.5" << true;
        QTest::newRow("3 = 3.0") << "3 = 3.0" << true;
        QTest::newRow("-3 > -3.5") << "-3 > -3.5" << true;
        // 1e308 * 10 overflows to infinity, and infinity minus infinity is NaN; every comparison
        // with it is false except <>.
        QTest::newRow("NaN = NaN") << "(1e308 * 10 - 1e308 * 10) = (1e308 * 10 - 1e308 * 10)" << false;
        QTest::newRow("NaN <> NaN") << "(1e308 * 10 - 1e308 * 10) <> (1e308 * 10 - 1e308 * 10)" << true;
        QTest::newRow("NaN = 1") << "(1e308 * 10 - 1e308 * 10) = 1" << false;
        QTest::newRow("NaN < 1") << "(1e308 * 10 - 1e308 * 10) < 1" << false;
        QTest::newRow("NaN >= 1") << "(1e308 * 10 - 1e308 * 10) >= 1" << false;
        QTest::newRow("1 <= NaN") << "1 <= (1e308 * 10 - 1e308 * 10)" << false;
    }
    void integerComparisons()
    {
        QFETCH(QString, expression);
        QFETCH(bool, holds);
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        addBand(page, BandType::ReportTitle, 40, 20, QStringLiteral("Title"));
        // IF turns the comparison into a word, so the printed text shows which branch was taken.
        addMemo(page, QStringLiteral("Result"), 0, 40, 400, 20, QStringLiteral("result [IF(%1, 'holds', 'fails')]").arg(expression));
        Report report(&m_form);
        reload(design, report);
        PreparedReport prepared;
        const QStringList pages = fillAndExport(report, prepared, QStringLiteral("compare"));
        QCOMPARE(pages.size(), 1);
        const QString expected = holds ? QStringLiteral("result holds") : QStringLiteral("result fails");
        // The first object on the page is checked against the expected word, and the PDF text must
        // carry it too.
        QCOMPARE(prepared.pages[0].objects[0].text, expected);
        QVERIFY2(pages[0].contains(expected), qPrintable(pages[0]));
    }

    // Labels of 72-point numbers on small paper: a number that wraps into lines that
    // cannot get onto an empty page fails the fill naming the label (it printed only
    // its first digits before); a number that fits prints whole on every label.
    void oversizedLabels_data()
    {
        QTest::addColumn<int>("labelWidth");
        QTest::addColumn<bool>("fits");
        QTest::newRow("narrow: the number wraps") << 120 << false;
        QTest::newRow("wide enough") << 420 << true;
    }
    void oversizedLabels()
    {
        QFETCH(int, labelWidth);
        QFETCH(bool, fits);
        Report design(&m_form);
        ReportPage *page = design.addPage();
        // Paper 120 by 27 mm with no margins; the band is 100 units high at the top, and the label
        // stretches to fit its text.
        page->setPaper(ReportPage::kCustomPaper, 1200, 270);
        page->setMargins(0, 0, 0, 0);
        addBand(page, BandType::MasterData, 0, 100, QStringLiteral("Labels"), QStringLiteral("QryCust"));
        MemoView *label = addMemo(page, QStringLiteral("Label"), 0, 0, labelWidth, 100,
                                  QStringLiteral("[FORMATFLOAT('000000', QryCust.\"N\")]"));
        label->setFontSize(72);
        label->setStretched(true);
        Report report(&m_form);
        reload(design, report);
        // A number that cannot fit must stop the fill with a ReportError; a prepare that returns
        // means labels printed only part of their number.
        if (!fits) {
            try {
                ReportFiller(report).prepare();
                QFAIL("the fill printed labels without their whole number");
            } catch (const ReportError &e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("Label: its text does not fit on an empty page")), qPrintable(e.message()));
            }
            return;
        }
        PreparedReport prepared;
        const QStringList pages = fillAndExport(report, prepared, QStringLiteral("labels"));
        QCOMPARE(pages.size(), 5);
        // Five customers give one label per page, each with its whole padded number: page 3 shows
        // 000003.
        for (int p = 0; p < 5; ++p)
            QVERIFY2(pages[p].contains(QStringLiteral("00000%1").arg(p + 1)), qPrintable(pages[p]));
    }
};

QTEST_MAIN(TestReportPages)
#include "tst_reportpages.moc"
