// Rich texts (HTML memos) filled from a saved template and exported: the engine's
// PDF, both framework PDF filters and the preview hold every piece of the text once.
// A stretched rich text taller than a page goes on over the following pages, broken
// between its lines, within each page's margins (it used to be cut at the page's end,
// its further text lost without a word); neighbouring links of any targets keep
// their text, and only http, https and mailto links reach the file.

#include "framework/report/export/JsExcelExport.h"
#include "framework/report/export/Kx_frAdvExportPDF.h"
#include "framework/report/export/Kx_frBasicExportPDF.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportFile.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/objects/RichTextObject.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/report/render/ReportPreview.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/QpdfTools.h"
#include "tests/support/ReportTemplateParts.h"
#include "tests/support/XlsxCells.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace kx;

class TestRichTextPages : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping in initTestCase skips every test of the class.
        if (!popplerInstalled() || !qpdfInstalled())
            QSKIP("poppler-utils and qpdf are needed");
    }

    void wholeText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("pieces"); // each in the text once, in order
        QTest::addColumn<QStringList>("uris");   // link targets the file must hold
        QTest::addColumn<bool>("pages");         // more than one page
        // Only the http link has to reach the file, with its non-ASCII host percent-encoded; the
        // file and ftp links drop out, while all three texts stay joined.
        QTest::newRow("adjacent links of three schemes")
            << QStringLiteral("<a href=\"http://例子.com/\">aq</a><a href=\"file:///c:/x\">bq</a><a href=\"ftp://x/\">cq</a>")
            << QStringList{QStringLiteral("aqbqcq")} << QStringList{QStringLiteral("http://%E4%BE%8B%E5%AD%90.com/")} << false;
        // Only the mailto link with an address has to appear; the fragment, empty and script links
        // must leave no URI outside the allowed schemes, yet all their texts remain.
        QTest::newRow("fragment, mail and empty links")
            << QStringLiteral("<a href=\"#top\">xq</a><a href=\"mailto:a@b.cn\">yq</a><a href=\"mailto:\">zq</a><a href=\"\">eq</a>"
                              "<a href=\"javascript:alert(1)\">fq</a>")
            << QStringList{QStringLiteral("xqyqzqeqfq")} << QStringList{QStringLiteral("mailto:a@b.cn")} << false;
        QStringList paragraphs, pieces;
        for (int i = 0; i < 300; ++i) {
            // The x after each number makes the markers unique: para1x cannot match inside
            // para10x, so counting each piece once is exact.
            paragraphs << QStringLiteral("<p>para%1x words after it</p>").arg(i);
            pieces << QStringLiteral("para%1x").arg(i);
        }
        QTest::newRow("300 paragraphs") << paragraphs.join(QString()) << pieces << QStringList{} << true;
        QString links;
        QStringList linkPieces;
        for (int i = 0; i < 200; ++i) {
            // Two adjacent links per line; whitespace is removed before the search, so the pair
            // appears as one joined piece such as site0xdoc0x.
            links += QStringLiteral("<p><a href=\"http://h%1.cn/\">site%1x</a><a href=\"file:///c:/%1\">doc%1x</a></p>").arg(i);
            linkPieces << QStringLiteral("site%1xdoc%1x").arg(i);
        }
        QTest::newRow("200 lines of adjacent links") << links << linkPieces
                                                     << QStringList{QStringLiteral("http://h0.cn/"), QStringLiteral("http://h199.cn/")} << true;
        QString chinese;
        QStringList chinesePieces;
        for (int i = 0; i < 120; ++i) {
            chinese += QStringLiteral("<p>第%1段：不锈钢管件配螺纹与密封圈，订单编号甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥。</p>").arg(i);
            chinesePieces << QStringLiteral("第%1段").arg(i);
        }
        QTest::newRow("120 Chinese paragraphs") << chinese << chinesePieces << QStringList{} << true;
        // A table of 150 rows, long enough to continue past the first page.
        QString table = QStringLiteral("<table border=\"1\">");
        QStringList rows;
        for (int i = 0; i < 150; ++i) {
            table += QStringLiteral("<tr><td>row%1x</td><td>value</td></tr>").arg(i);
            rows << QStringLiteral("row%1x").arg(i);
        }
        QTest::newRow("table of 150 rows") << table + QStringLiteral("</table>") << rows << QStringList{} << true;
    }
    void wholeText()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, uris);
        QFETCH(bool, pages);
        QObject form;
        Report designed(&form);
        ReportPage *page = designed.addPage();
        page->setPaper(9);
        // Margins of 100 on every side; the bottom one is checked against each part below.
        page->setMargins(100, 100, 100, 100);
        addBand(page, BandType::ReportTitle, 0, 60, QStringLiteral("Title"));
        auto *rich = new RichTextView(page);
        rich->setName(QStringLiteral("Rich"));
        rich->setGeometry(0, 0, 600, 60);
        rich->setMemo({html});
        // Stretched, so the 60-unit view grows to hold its whole text and continues onto further
        // pages.
        rich->setStretched(true);
        const QString tpl = m_dir.filePath(QStringLiteral("rich.frf"));
        // Saved and loaded again, so the report is filled from the template as read back from the
        // file, not from the designed objects.
        designed.saveToFile(tpl);
        Report report(&form);
        report.loadFromFile(tpl);

        PreparedReport prepared;
        try {
            prepared = ReportFiller(report).prepare();
        } catch (const ReportError &e) {
            QFAIL(qPrintable(e.message()));
        }
        // Compares only whether the report runs past one page, not the page count.
        QCOMPARE(prepared.pageCount() > 1, pages);
        // Every part lies within its page's margins, and the parts' texts together
        // hold every piece once.
        QString plain;
        for (const PreparedPage &p : prepared.pages) {
            // Converts the bottom margin to page units, with 254 margin units to an inch, and
            // takes it off the page height; the 0.5 below allows for rounding.
            const double bottom = p.heightUnits - p.marginBottom * double(kUnitsPerInch) / 254.0;
            for (const PreparedObject &o : p.objects) {
                QVERIFY2(o.top + o.height <= bottom + 0.5, qPrintable(QStringLiteral("%1 ends at %2, the margin at %3")
                                                                          .arg(o.kind).arg(o.top + o.height).arg(bottom)));
                plain += o.text;
            }
        }
        // Whitespace is removed so that line breaks added by the layout cannot split a piece.
        plain.remove(QRegularExpression(QStringLiteral("\\s")));
        for (const QString &piece : pieces)
            QVERIFY2(plain.count(piece) == 1, qPrintable(QStringLiteral("the prepared text holds %1 %2 times").arg(piece).arg(plain.count(piece))));

        const QString engine = m_dir.filePath(QStringLiteral("engine.pdf"));
        PdfOutput::write(prepared, engine);
        KxfrBasicPDFExport basic;
        basic.OnOpenFile = [](const QString &) { return true; };
        const QString viaBasic = m_dir.filePath(QStringLiteral("basic.pdf"));
        prepared.exportTo(basic, viaBasic);
        KxfrAdvancePDFExport advanced;
        advanced.setOpenAfterExport(false);
        const QString viaAdvanced = m_dir.filePath(QStringLiteral("advanced.pdf"));
        prepared.exportTo(advanced, viaAdvanced);
        // Each of the three PDFs must pass qpdf's check, match the prepared page count, and hold
        // every piece once and in order, since each search starts just after the previous match.
        for (const QString &file : {engine, viaBasic, viaAdvanced}) {
            const QString name = QFileInfo(file).fileName();
            QString said;
            QVERIFY2(qpdfCheck(file, &said), qPrintable(name + QStringLiteral(": ") + said));
            QCOMPARE(pdfPageCount(file), prepared.pageCount());
            const QString text = pdfText(file).remove(QRegularExpression(QStringLiteral("\\s")));
            qsizetype from = 0;
            for (const QString &piece : pieces) {
                const qsizetype at = text.indexOf(piece, from);
                QVERIFY2(at >= 0, qPrintable(QStringLiteral("%1 lacks %2: %3").arg(name, piece, text.left(200))));
                QVERIFY2(text.count(piece) == 1, qPrintable(QStringLiteral("%1 holds %2 %3 times").arg(name, piece).arg(text.count(piece))));
                from = at + piece.size();
            }
            const PdfActions actions = pdfActions(file);
            QVERIFY2(actions.error.isEmpty(), qPrintable(actions.error));
            // pdfActions gathers the link URIs and any disallowed actions; none of the latter may
            // appear, and every URI must use http, https or mailto.
            QVERIFY(actions.forbidden.isEmpty());
            for (const QString &uri : actions.uris)
                QVERIFY2(uri.startsWith(QLatin1String("http://")) || uri.startsWith(QLatin1String("https://"))
                             || uri.startsWith(QLatin1String("mailto:")),
                         qPrintable(name + QStringLiteral(": ") + uri));
            for (const QString &uri : uris)
                QVERIFY2(actions.uris.contains(uri), qPrintable(name + QStringLiteral(" lacks the link ") + uri));
        }

        // The preview shows every page.
        ReportPreview preview;
        preview.resize(800, 600);
        preview.setReport(prepared);
        // Each page is grabbed from the preview in turn, and no grab may yield a null pixmap.
        for (int p = 0; p < prepared.pageCount(); ++p) {
            preview.canvas()->setPage(p);
            QVERIFY(!preview.grab().isNull());
        }
    }

    // A rich text over some thirty pages is laid out once while it fills and at most
    // once more while it is written (not once for each part); the spreadsheet export
    // writes each part's paragraphs as filled: a cell's lines are whole paragraphs,
    // but for the paragraph it starts or ends with when one is broken between pages.
    void partsAreLaidOutOnceAndKeepTheirParagraphs()
    {
        QObject form;
        Report designed(&form);
        ReportPage *page = designed.addPage();
        page->setPaper(9);
        page->setMargins(100, 100, 100, 100);
        addBand(page, BandType::ReportTitle, 0, 60, QStringLiteral("Title"));
        QString html;
        QStringList paragraphs;
        for (int i = 0; i < 480; ++i) {
            paragraphs << QStringLiteral("Paragraph %1: stainless steel elbow with thread and seal, 不锈钢管件配螺纹与密封圈, "
                                         "order %1 of the list, see its lines and prices below.").arg(i);
            html += QStringLiteral("<p>%1</p>").arg(paragraphs.last());
        }
        auto *rich = new RichTextView(page);
        rich->setName(QStringLiteral("Rich"));
        // Half the width of wholeText's view, so the 480 paragraphs wrap onto more than twenty
        // pages.
        rich->setGeometry(0, 0, 300, 60);
        rich->setMemo({html});
        rich->setStretched(true);
        Report report(&form);
        // The template is written and read back through ReportFile, so the filled report holds
        // only what the file stores.
        ReportFile::read(report, ReportFile::write(designed));

        // documentsLaidOut is a running counter, so only its growth from this point is measured.
        const int before = RichTextObject::documentsLaidOut();
        const PreparedReport prepared = ReportFiller(report).prepare();
        QVERIFY(prepared.pageCount() > 20);
        // Exactly one layout while filling, however many pages the parts cover.
        QCOMPARE(RichTextObject::documentsLaidOut() - before, 1);
        const QString engine = m_dir.filePath(QStringLiteral("once.pdf"));
        PdfOutput::write(prepared, engine);
        // Writing the PDF may add at most one more layout, not one for each part.
        QVERIFY(RichTextObject::documentsLaidOut() - before <= 2);
        QCOMPARE(pdfPageCount(engine), prepared.pageCount());

        TJsFrExcelExport excel;
        excel.setShowDialog(false);
        excel.setOpenAfterDone(false);
        const QString book = m_dir.filePath(QStringLiteral("parts.xlsx"));
        // exportTo runs on a copy, because prepared is const.
        PreparedReport exported = prepared;
        exported.exportTo(excel, book);
        const QList<XlsxCell> cells = XlsxSheetCells(book).values();
        // One cell per page, since each page holds one part of the rich text.
        QCOMPARE(cells.size(), qsizetype(prepared.pageCount()));
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const QStringList lines = cells[c].text.split(u'\n');
            for (qsizetype l = 0; l < lines.size(); ++l) {
                const bool whole = paragraphs.contains(lines[l]);
                const bool atAnEnd = l == 0 || l == lines.size() - 1;
                // A line must be a whole paragraph; only the first or last line of a cell may be a
                // fragment, still found in the source HTML, of a paragraph broken between pages.
                QVERIFY2(whole || (atAnEnd && html.contains(lines[l])),
                         qPrintable(QStringLiteral("cell %1, line %2: \"%3\"").arg(c + 1).arg(l + 1).arg(lines[l])));
            }
        }
    }
};

QTEST_MAIN(TestRichTextPages)
#include "tst_richtextpages.moc"
