// Memos whose text is turned or runs past their box, filled from a real table and
// shown through the engine's PDF output, both framework PDF filters and the preview:
//  - a stretched memo of turned text is laid out along its height, grown until its
//    lines lie side by side within its width, and every word of it shows (it lost
//    most of them, wrapped as if it ran across); one that no page can hold is refused
//    naming it, and so is a turned memo too narrow for one line;
//  - a fixed memo whose text runs past its box shows the lines it holds, the last
//    ending in an ellipsis, and no hidden text (it was cut without a sign, its hidden
//    lines left in the file's text); a box too small for one line of its font is
//    refused naming the memo (a 72-point "000001" printed as the top of "00").
#include "framework/report/export/Kx_frAdvExportPDF.h"
#include "framework/report/export/Kx_frBasicExportPDF.h"
#include "platform/report/fill/MemoLayout.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportFile.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/report/render/ReportPreview.h"
#include "tests/support/DrawnTextRecorder.h"
#include "tests/support/PlacedReportChecks.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/QpdfTools.h"
#include "tests/support/ReportTemplateParts.h"
#include "tests/support/TempCatalogue.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kx;

namespace {

QString words(const QString &prefix, int count)
{
    QStringList out;
    for (int w = 1; w <= count; ++w)
        out << prefix + QString::number(w);
    return out.join(u' ');
}

void reload(Report &from, Report &to)
{
    ReportFile::read(to, ReportFile::write(from));
}

QStringList sorted(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

} // namespace

class TestMemoBoxes : public QObject
{
    Q_OBJECT
    TempCatalogue m_cat;
    QObject m_form;
    QTemporaryDir m_dir;

    // The prepared report through the engine's PDF output, the basic and the
    // advanced filter: each file sound, every word of a memo inside the memo on its
    // page (cut memos up to their ellipsis). The files' words of each page.
    QList<QList<QList<PdfWord>>> exportAll(PreparedReport &prepared, const QStringList &cut)
    {
        QList<QList<QList<PdfWord>>> out;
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
        for (const QString &file : {engine, viaBasic, viaAdvanced}) {
            const QString name = QFileInfo(file).fileName();
            QString said;
            [&] { QVERIFY2(qpdfCheck(file, &said), qPrintable(name + QStringLiteral(": ") + said)); }();
            out.append(pdfWords(file));
            const QStringList faults = wordFaults(prepared, out.last(), cut);
            [&] { QVERIFY2(faults.isEmpty(), qPrintable(name + QStringLiteral(": ") + faults.mid(0, 4).join(u'\n'))); }();
        }
        return out;
    }

    // The words the preview shows whole on each page.
    QList<QStringList> previewWords(const PreparedReport &prepared)
    {
        QList<QStringList> out;
        ReportPreview preview;
        preview.resize(1000, 1300);
        preview.setReport(prepared);
        preview.canvas()->setZoomMode(PreviewCanvas::Zoom100);
        preview.show();
        if (!QTest::qWaitForWindowExposed(&preview))
            return out;
        for (int p = 0; p < prepared.pageCount(); ++p) {
            preview.canvas()->setPage(p);
            DrawnTextRecorder recorder(preview.canvas()->viewport()->size());
            preview.canvas()->viewport()->render(&recorder);
            out.append(recorder.wholeWords());
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!popplerInstalled() || !qpdfInstalled())
            QSKIP("poppler-utils or qpdf is not installed");
        QVERIFY(m_dir.isValid());
        m_cat.open(QStringLiteral("BOXES"), QStringLiteral("boxes"));
        m_cat.exec(QStringLiteral("boxes"), QStringLiteral("CREATE TABLE NOTES(N INTEGER, NOTE VARCHAR(4000))"));
        for (int n = 1; n <= 6; ++n)
            m_cat.exec(QStringLiteral("boxes"), QStringLiteral("INSERT INTO NOTES VALUES(?, ?)"),
                       {n, words(QStringLiteral("r%1w").arg(n), n % 2 ? 3 : 25)});
        m_cat.exec(QStringLiteral("boxes"), QStringLiteral("INSERT INTO NOTES VALUES(?, ?)"),
                   {7, QStringLiteral("see http://example.cn/r7 for r7w1 r7w2 r7w3 r7w4 r7w5 r7w6 r7w7 r7w8 r7w9 r7w10 r7w11 r7w12")});
        addQuery(&m_form, QStringLiteral("QryNotes"), QStringLiteral("boxes"), QStringLiteral("SELECT N, NOTE FROM NOTES ORDER BY N"));
    }

    // Turned memos in every band of a list, stretched or fixed, of a few or many
    // words, in two fonts and three alignments.
    void turnedMemos_data()
    {
        QTest::addColumn<bool>("stretched");
        QTest::addColumn<int>("count");      // words of the title memo
        QTest::addColumn<int>("width");      // of the title memo
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QString>("refusal"); // the start of the fill's error, empty when it fills
        for (const char *font : {"DejaVu Sans", "WenQuanYi Zen Hei"})
            for (int alignment : {MemoAlign::Left, MemoAlign::Center | MemoAlign::Middle, MemoAlign::Right | MemoAlign::Bottom}) {
                QTest::addRow("stretched, 60 words, %s, alignment %d", font, alignment)
                    << true << 60 << 120 << QString::fromLatin1(font) << alignment << QString();
                QTest::addRow("stretched, 540 words, wide, %s, alignment %d", font, alignment)
                    << true << 540 << 640 << QString::fromLatin1(font) << alignment << QString();
            }
        QTest::newRow("stretched, 540 words, narrow: no page holds it")
            << true << 540 << 120 << QStringLiteral("DejaVu Sans") << 0 << QStringLiteral("TitleMemo: its turned text");
        QTest::newRow("fixed, 8 words") << false << 8 << 40 << QStringLiteral("DejaVu Sans") << 0 << QString();
        QTest::newRow("fixed, too narrow for a line") << false << 8 << 10 << QStringLiteral("DejaVu Sans") << 0
                                                       << QStringLiteral("TitleMemo: its box is");
        QTest::newRow("stretched, too narrow for a line") << true << 8 << 10 << QStringLiteral("DejaVu Sans") << 0
                                                           << QStringLiteral("TitleMemo: its width");
    }
    void turnedMemos()
    {
        QFETCH(bool, stretched);
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(QString, font);
        QFETCH(int, alignment);
        QFETCH(QString, refusal);
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        page->setMargins(100, 100, 100, 100);
        addBand(page, BandType::ReportTitle, 0, 100, QStringLiteral("Title"));
        MemoView *title = addMemo(page, QStringLiteral("TitleMemo"), 0, 0, width, stretched ? 100 : 300, words(QStringLiteral("tw"), count));
        addBand(page, BandType::MasterData, 120, 40, QStringLiteral("Data"), QStringLiteral("QryNotes"));
        MemoView *row = addMemo(page, QStringLiteral("DataRow"), 0, 120, 100, 20, QStringLiteral("ROW[QryNotes.\"N\"]"));
        MemoView *note = addMemo(page, QStringLiteral("DataNote"), 120, 120, 50, 40, QStringLiteral("[QryNotes.\"NOTE\"]"));
        addBand(page, BandType::PageFooter, 300, 60, QStringLiteral("Foot"));
        MemoView *foot = addMemo(page, QStringLiteral("FootMemo"), 0, 300, 40, 60, QStringLiteral("PG[PAGE#]"));
        for (MemoView *m : {title, note, foot}) {
            m->setAlignment(alignment | MemoAlign::Vertical);
            m->setFontName(font);
        }
        row->setFontName(font);
        title->setStretched(stretched);
        note->setStretched(true);
        Report report(&m_form);
        reload(design, report);
        PreparedReport prepared;
        try {
            prepared = ReportFiller(report).prepare();
            QVERIFY2(refusal.isEmpty(), "the fill should have been refused");
        } catch (const ReportError &e) {
            QVERIFY2(!refusal.isEmpty() && e.message().startsWith(refusal), qPrintable(e.message()));
            return;
        }
        // The turned memos are laid out along their heights: their boxes hold them.
        for (const PreparedPage &p : prepared.pages)
            for (const PreparedObject &o : p.objects)
                if (o.alignment & MemoAlign::Vertical) {
                    bool cut = true;
                    MemoLayout::shownLines(o.text, o.font, o.height, MemoLayout::linesShown(o.font, o.width), &cut);
                    QVERIFY2(!cut, qPrintable(o.name + QStringLiteral(" does not hold its text")));
                }
        const QList<QList<QList<PdfWord>>> files = exportAll(prepared, {});
        if (QTest::currentTestFailed())
            return;
        const QList<QStringList> shown = previewWords(prepared);
        QCOMPARE(shown.size(), prepared.pageCount());
        for (int p = 0; p < prepared.pageCount(); ++p) {
            QStringList want;
            for (const PreparedObject &o : prepared.pages[p].objects)
                if (o.isMemo())
                    want += wordsOf(o.text);
            QCOMPARE(sorted(shown[p]), sorted(want));
        }
        QCOMPARE(files.size(), 3);
    }

    // A one-line memo of fixed size showing notes of 3 to 25 words (one with an
    // address, through the advanced filter's links): the notes that do not fit end
    // in an ellipsis where the box ends, in every output; nothing of them shows
    // below the box.
    void fixedMemoShowsItsCut_data()
    {
        QTest::addColumn<int>("lines"); // the box's height in lines
        QTest::addColumn<int>("alignment");
        QTest::newRow("one line") << 1 << 0;
        QTest::newRow("two lines") << 2 << 0;
        QTest::newRow("two lines, centred in the middle") << 2 << (MemoAlign::Center | MemoAlign::Middle);
        QTest::newRow("three lines, at the bottom") << 3 << MemoAlign::Bottom;
    }
    void fixedMemoShowsItsCut()
    {
        QFETCH(int, lines);
        QFETCH(int, alignment);
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        page->setMargins(100, 100, 100, 100);
        addBand(page, BandType::MasterData, 0, 60, QStringLiteral("Data"), QStringLiteral("QryNotes"));
        addMemo(page, QStringLiteral("DataRow"), 0, 0, 100, 20, QStringLiteral("ROW[QryNotes.\"N\"]"));
        MemoView *note = addMemo(page, QStringLiteral("DataNote"), 120, 0, 180, MemoLayout::heightFor(lines, ReportFont()),
                                 QStringLiteral("[QryNotes.\"NOTE\"]"));
        note->setAlignment(alignment);
        note->setFrameTyp(FrameSide::All);
        Report report(&m_form);
        reload(design, report);
        PreparedReport prepared = ReportFiller(report).prepare();
        const QList<QList<QList<PdfWord>>> files = exportAll(prepared, {QStringLiteral("DataNote")});
        if (QTest::currentTestFailed())
            return;
        // The notes longer than the box end in the mark, the others show whole, in
        // each file.
        int longer = 0;
        for (int n = 1; n <= 7; ++n) {
            const QString text = n < 7 ? words(QStringLiteral("r%1w").arg(n), n % 2 ? 3 : 25)
                                       : QStringLiteral("see http://example.cn/r7 for r7w1 r7w2 r7w3 r7w4 r7w5 r7w6 r7w7 r7w8 r7w9 r7w10 r7w11 r7w12");
            longer += MemoLayout::lines(text, ReportFont(), 180).size() > lines;
        }
        QVERIFY(longer >= 3);
        for (const QList<QList<PdfWord>> &file : files) {
            QStringList all;
            for (const QList<PdfWord> &p : file)
                for (const PdfWord &w : p)
                    all << w.text;
            const int marks = int(all.filter(QChar(0x2026)).size());
            QCOMPARE(marks, longer);
            QVERIFY(all.contains(QStringLiteral("r1w3")) && all.contains(QStringLiteral("r5w3")));
            QVERIFY(!all.contains(QStringLiteral("r2w25")));
        }
        // The preview shows what the files show.
        const QList<QStringList> shown = previewWords(prepared);
        QCOMPARE(shown.size(), prepared.pageCount());
        for (int p = 0; p < prepared.pageCount(); ++p) {
            QStringList inFile;
            for (const PdfWord &w : files[0][p])
                inFile << w.text;
            QCOMPARE(sorted(shown[p]), sorted(inFile));
        }
    }

    // A label whose box cannot show one line of its font is refused naming it,
    // however its data runs; one whose box holds a line prints its number whole.
    void labelTooSmallForItsFont_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("refused");
        QTest::newRow("72-point digits in 60 units") << 60 << true;
        QTest::newRow("72-point digits in 120 units") << 120 << false;
    }
    void labelTooSmallForItsFont()
    {
        QFETCH(int, height);
        QFETCH(bool, refused);
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(ReportPage::kCustomPaper, 1200, 500);
        page->setMargins(0, 0, 0, 0);
        addBand(page, BandType::MasterData, 0, 160, QStringLiteral("Labels"), QStringLiteral("QryNotes"));
        MemoView *label = addMemo(page, QStringLiteral("Label"), 0, 0, 440, height, QStringLiteral("[FORMATFLOAT('000000', QryNotes.\"N\")]"));
        label->setFontName(QStringLiteral("DejaVu Sans"));
        label->setFontSize(72);
        Report report(&m_form);
        reload(design, report);
        PreparedReport prepared;
        try {
            prepared = ReportFiller(report).prepare();
            QVERIFY2(!refused, "the label's number printed cut");
        } catch (const ReportError &e) {
            QVERIFY2(refused, qPrintable(e.message()));
            QVERIFY2(e.message().startsWith(QStringLiteral("Label: its box is 60 units high, too small for one line of its 72-point font")),
                     qPrintable(e.message()));
            return;
        }
        const QString file = m_dir.filePath(QStringLiteral("labels.pdf"));
        PdfOutput::write(prepared, file);
        const QStringList faults = wordFaults(prepared, pdfWords(file));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QVERIFY(pdfText(file).contains(QStringLiteral("000007")));
    }
};

QTEST_MAIN(TestMemoBoxes)
#include "tst_memoboxes.moc"
