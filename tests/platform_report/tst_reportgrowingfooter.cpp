// A page footer that grows (a stretched memo of a few to many words, with or without
// a field of the master data set whose text differs from row to row) on A4 and on
// 127 mm paper: every page ends with the footer's last words, and the footer ends
// above the bottom margin, in the prepared pages and in the PDF file; every row
// prints once. The master data set need not be open before the fill: the report
// opens it before anything of the first page prints, the page footer included
// (whose room is known when the page starts), in one pass or two (page N of M).
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PdfOutput.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/QpdfTools.h"
#include "tests/support/ReportTemplateParts.h"
#include "tests/support/TempCatalogue.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace kx;

// Fixture whose catalogue and temporary directory last for every row of footer; each row writes
// foot.frf and foot.pdf to the same paths, so a row overwrites the files of the row before it.
class TestReportGrowingFooter : public QObject
{
    Q_OBJECT
    TempCatalogue m_cat;
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Fills ROWS_ with 120 rows whose NOTE length varies, so a footer that carries the note
    // changes height from page to page.
    void initTestCase()
    {
        m_cat.open(QStringLiteral("FOOT"), QStringLiteral("foot"));
        m_cat.exec(QStringLiteral("foot"), QStringLiteral("CREATE TABLE ROWS_(N INTEGER, NOTE VARCHAR(2000))"));
        for (int i = 1; i <= 120; ++i) {
            QStringList note;
            // The first matching test picks the word count: row 14 gets 60 words, row 9 gets 25,
            // row 10 gets one, and row 21 gets 60 because the multiple-of-7 test comes first.
            for (int w = 0; w < (i % 7 == 0 ? 60 : i % 3 == 0 ? 25 : 1); ++w)
                note << QStringLiteral("n%1w%2").arg(i).arg(w);
            m_cat.exec(QStringLiteral("foot"), QStringLiteral("INSERT INTO ROWS_ VALUES(?, ?)"), {i, note.join(u' ')});
        }
    }

    // 32 rows in all: 2 papers, 2 word counts, note field or not, query opened or closed, total
    // page count or not.
    void footer_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("widthMm");
        QTest::addColumn<int>("heightMm");
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("withNote");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("pageCount");
        struct Paper
        {
            const char *name;
            int number, width, height;
        };
        // The short 127 mm page holds few rows, so a footer of 90 words takes a large share of it.
        for (const Paper &paper : {Paper{"A4", 9, 210, 297}, Paper{"127mm", 256, 210, 127}})
            for (int words : {5, 90})
                for (bool note : {false, true})
                    for (bool opened : {true, false})
                        for (bool count : {false, true})
                            QTest::addRow("%s %d words%s%s%s", paper.name, words, note ? " field" : "",
                                          opened ? " opened" : " closed", count ? " of M" : "")
                                << paper.number << paper.width << paper.height << words << note << opened << count;
    }
    void footer()
    {
        QFETCH(int, paper);
        QFETCH(int, widthMm);
        QFETCH(int, heightMm);
        QFETCH(int, words);
        QFETCH(bool, withNote);
        QFETCH(bool, opened);
        QFETCH(bool, pageCount);
        QObject form;
        Query *rows = addQuery(&form, QStringLiteral("QryRows"), QStringLiteral("foot"), QStringLiteral("SELECT N, NOTE FROM ROWS_ ORDER BY N"));
        // When opened is false the query stays closed until the fill opens it.
        if (opened)
            rows->open();
        Report saved(&form);
        ReportPage *page = saved.addPage();
        // Millimetres become tenths of a millimetre: 210 mm is passed as 2100.
        page->setPaper(paper, widthMm * 10, heightMm * 10);
        page->setMargins(100, 100, 100, 100);
        addBand(page, BandType::PageHeader, 0, 30, QStringLiteral("Head"));
        addMemo(page, QStringLiteral("HeadMemo"), 0, 0, 600, 20, QStringLiteral("Header page [PAGE#]"));
        addBand(page, BandType::MasterData, 40, 22, QStringLiteral("Data"), QStringLiteral("QryRows"));
        addMemo(page, QStringLiteral("RowMemo"), 0, 40, 600, 20, QStringLiteral("Row [QryRows.\"N\"]"));
        addBand(page, BandType::PageFooter, 100, 20, QStringLiteral("Foot"));
        // The footer text is built so that its end is known: with 5 words, the note and the count
        // it reads "of [TOTALPAGES] fw1 fw2 fw3 fw4 fw5 last [note] fw5 ENDPAGE[PAGE#]".
        QStringList text;
        if (pageCount)
            text << QStringLiteral("of [TOTALPAGES]");
        for (int w = 1; w <= words; ++w)
            text << QStringLiteral("fw%1").arg(w);
        if (withNote)
            text << QStringLiteral("last [QryRows.\"NOTE\"]");
        // Repeating the last numbered word just before ENDPAGE gives the PDF check a fixed pair,
        // such as "fw5 ENDPAGE3" on page 3, that exists only at the very end of the footer.
        text << QStringLiteral("fw%1").arg(words) << QStringLiteral("ENDPAGE[PAGE#]");
        auto *memo = addMemo(page, QStringLiteral("FootMemo"), 0, 100, 400, 20, text.join(u' '));
        // Stretched lets the memo grow past its 20-unit design height to fit its text, which is
        // what makes the footer grow.
        memo->setStretched(true);
        memo->setFrameTyp(FrameSide::All);
        const QString tpl = m_dir.filePath(QStringLiteral("foot.frf"));
        saved.saveToFile(tpl);
        // The fill runs on the template as read back from the file, not on the objects built in
        // memory.
        Report report(&form);
        report.loadFromFile(tpl);

        PreparedReport prepared;
        try {
            prepared = ReportFiller(report).prepare();
        } catch (const ReportError &e) {
            QFAIL(qPrintable(e.message()));
        }
        // At least two pages, so at least one page break with a footer is covered.
        QVERIFY(prepared.pageCount() >= 2);
        const QString file = m_dir.filePath(QStringLiteral("foot.pdf"));
        PdfOutput::write(prepared, file);
        QString said;
        QVERIFY2(qpdfCheck(file, &said), qPrintable(said));
        QStringList pages = pdfText(file).split(u'\f');
        // pdfText separates pages with form feeds; an empty piece after the last one is dropped
        // before the pages are counted.
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        QCOMPARE(pages.size(), prepared.pageCount());
        int rowsSeen = 0;
        for (int p = 0; p < prepared.pageCount(); ++p) {
            const PreparedPage &pp = prepared.pages[p];
            // Margins are in tenths of a millimetre, 254 to the inch, so the bottom margin of 100
            // lies 100 * kUnitsPerInch / 254 units above the paper's bottom edge.
            const double bottomLimit = pp.heightUnits - pp.marginBottom * double(kUnitsPerInch) / 254.0;
            int footerBottom = -1;
            QString footerText;
            for (const PreparedObject &o : pp.objects) {
                // The footer can come out as several prepared objects; the lowest bottom and the
                // joined text of all of them are checked.
                if (o.name == QLatin1String("FootMemo")) {
                    footerBottom = qMax(footerBottom, o.top + o.height);
                    footerText += o.text + u' ';
                }
                if (o.name == QLatin1String("RowMemo")) {
                    ++rowsSeen;
                    QVERIFY2(o.top + o.height <= pp.heightUnits, "a row beyond the paper");
                }
            }
            QVERIFY2(footerText.contains(QStringLiteral("ENDPAGE%1").arg(p + 1)),
                     qPrintable(QStringLiteral("page %1 footer: %2").arg(p + 1).arg(footerText.right(80))));
            // The half unit allows for comparing a whole-unit bottom with a fractional limit.
            QVERIFY2(footerBottom <= bottomLimit + 0.5,
                     qPrintable(QStringLiteral("page %1: footer ends at %2, margin at %3").arg(p + 1).arg(footerBottom).arg(bottomLimit)));
            // simplified turns line breaks into single spaces, so the last two words still match
            // when the PDF text breaks between them.
            const QString pageText = pages[p].simplified();
            QVERIFY2(pageText.contains(QStringLiteral("fw%1 ENDPAGE%2").arg(words).arg(p + 1)),
                     qPrintable(QStringLiteral("page %1 PDF text: %2").arg(p + 1).arg(pageText.right(120))));
        }
        QCOMPARE(rowsSeen, 120);
    }
};

QTEST_MAIN(TestReportGrowingFooter)
#include "tst_reportgrowingfooter.moc"
