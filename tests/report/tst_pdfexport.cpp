/*
 * Exercises the framework's PDF export: parsing of typed page ranges, the basic and advanced
 * filters writing prepared reports, the options dialog's page choice, its memory of the last
 * range, refusal of malformed ranges and its font lists, and link detection with its address
 * encoding. Reports come either from numberedPages, built directly as prepared pages, or from a
 * Report designed in code, written and read back through ReportFile and filled. Files go to a
 * temporary directory owned by the test object and are read back with the poppler tools and, where
 * installed, qpdf.
 */
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/report/export/FormExportPDFOptions.h"
#include "framework/report/export/KxPdfPageRange.h"
#include "framework/report/export/Kx_frAdvExportPDF.h"
#include "framework/report/export/Kx_frBasicExportPDF.h"
#include "framework/ui/controls/KxGrpBox.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXEdt.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportFile.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/report/render/TextLinks.h"
#include "platform/report/model/ReportError.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/QpdfTools.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QInputMethodEvent>
#include <QtTest>

using namespace kx;

namespace {

// A prepared memo 600 by 24 at left 40. Its name is built from top, so memos at different tops get
// distinct names, and two at the same top share one.
PreparedObject memoAt(const QString &text, int top)
{
    PreparedObject o;
    o.kind = QStringLiteral("Memo");
    o.name = QStringLiteral("Memo%1").arg(top);
    o.text = text;
    o.left = 40;
    o.top = top;
    o.width = 600;
    o.height = 24;
    o.font.name = QStringLiteral("Arial");
    o.frameTyp = FrameSide::Bottom;
    return o;
}

// Pages numbered in their text ("第 N 页"), with a Chinese line on each.
PreparedReport numberedPages(int count)
{
    // pdfinfo later reads this title back from the written file's information.
    PreparedReport r;
    r.title = QStringLiteral("订单清单");
    for (int i = 1; i <= count; ++i) {
        PreparedPage p;
        // The PAGEMARK number is unique per page, so pdftotext shows which pages were written.
        // count is 1 or 3 in this file, so PAGEMARK1 is never a prefix of a longer mark.
        p.objects << memoAt(QStringLiteral("PAGEMARK%1 第 %1 页").arg(i), 40)
                  << memoAt(QStringLiteral("客户名称：上海化工有限公司"), 80);
        r.pages << p;
    }
    return r;
}

} // namespace

// m_dir lives as long as the test object, so every slot writes into one directory and each slot
// uses its own file name there.
class TestPdfExport : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A QSKIP in initTestCase skips the whole test case, not just this function.
        if (!popplerInstalled())
            QSKIP("poppler-utils (pdfinfo, pdftotext, pdffonts) are not installed");
    }

    void pageRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QList<int>>("pages");
        // An empty list stands for every page, not for none, and blank text means the same as
        // empty.
        QTest::newRow("empty: every page") << "" << 3 << true << QList<int>{};
        QTest::newRow("blanks only") << "  " << 3 << true << QList<int>{};
        QTest::newRow("open range") << "2-" << 3 << true << QList<int>{2, 3};
        // The result is ascending whatever the typed order: "3,1" gives {1, 3}.
        QTest::newRow("report order") << "3,1" << 3 << true << QList<int>{1, 3};
        QTest::newRow("mixed") << "1,3,5-12" << 12 << true << QList<int>{1, 3, 5, 6, 7, 8, 9, 10, 11, 12};
        // Pages past pageCount are dropped without making the text invalid: with 3 pages "5-12"
        // adds nothing.
        QTest::newRow("past the end left out") << "1,3,5-12" << 3 << true << QList<int>{1, 3};
        QTest::newRow("blanks and repeats") << " 2 , 1-2 " << 5 << true << QList<int>{1, 2};
        QTest::newRow("single page range") << "4-4" << 5 << true << QList<int>{4};
        QTest::newRow("lone dash") << "-" << 3 << false << QList<int>{};
        QTest::newRow("empty entry") << "1,,3" << 3 << false << QList<int>{};
        QTest::newRow("letter") << "a" << 3 << false << QList<int>{};
        QTest::newRow("backwards") << "12-5" << 12 << false << QList<int>{};
        QTest::newRow("page zero") << "0" << 3 << false << QList<int>{};
        QTest::newRow("no start") << "-3" << 3 << false << QList<int>{};
        QTest::newRow("trailing comma") << "1,3," << 3 << false << QList<int>{};
        QTest::newRow("two dashes") << "1-3-5" << 5 << false << QList<int>{};
        // Full-width digits, the full-width and ideographic commas, the ideographic space and the
        // minus sign are accepted as their ASCII counterparts.
        QTest::newRow("full-width digits and comma") << "１，３" << 3 << true << QList<int>{1, 3};
        QTest::newRow("full-width range") << "２－３" << 5 << true << QList<int>{2, 3};
        QTest::newRow("ideographic comma and blank") << "１、\u3000５－" << 6 << true << QList<int>{1, 5, 6};
        QTest::newRow("minus sign range") << "1\u22123" << 5 << true << QList<int>{1, 2, 3};
        // A blank inside a number invalidates the text, while blanks around the dash are allowed,
        // as the next row shows.
        QTest::newRow("blank inside a number") << "1\u30002" << 20 << false << QList<int>{};
        QTest::newRow("blank between number and dash") << "1 -\u30003" << 5 << true << QList<int>{1, 2, 3};
        // Circled and superscript digits count as no digits at all.
        QTest::newRow("circled digit") << "\u2460" << 3 << false << QList<int>{};
        QTest::newRow("superscript digit") << "\u00b2" << 3 << false << QList<int>{};
    }
    void pageRanges()
    {
        QFETCH(QString, text);
        QFETCH(int, pageCount);
        QFETCH(bool, valid);
        // Preset to {99} so a valid parse must replace it: empty text has to leave the list empty,
        // not untouched.
        QList<int> pages{99};
        QString error;
        QCOMPARE(KxnPdfPageRange::parse(text, pageCount, pages, &error), valid);
        // check must agree with parse on validity, even though it is given no page count.
        QCOMPARE(KxnPdfPageRange::check(text), valid);
        if (valid) {
            QTEST(pages, "pages");
            QVERIFY(error.isEmpty());
        } else {
            // The message quotes the trimmed input and the example "1,3,5-12".
            QVERIFY(error.contains(text.trimmed()));
            QVERIFY(error.contains(QStringLiteral("1,3,5-12")));
        }
    }

    // Pages 2 and 3 of a three-page report: a two-page file, in the standard font,
    // embedded, with the report's title; the prepared report keeps its own fonts.
    void exportsChosenPagesWithTheChineseFontEmbedded()
    {
        PreparedReport report = numberedPages(3);
        // The copy proves the export changes nothing in the report, including the memo fonts that
        // the filter swaps for the standard one.
        const PreparedReport before = report;
        KxfrAdvancePDFExport filter;
        QStringList opened;
        // The filter calls this once, with the written file's path, and carries on because it
        // returns true.
        filter.OnOpenFile = [&](const QString &f) {
            opened << f;
            return true;
        };
        // "2-" is an open range: with three pages it selects 2 and 3, giving a two-page file.
        filter.setPageRange(QStringLiteral("2-"));
        const QString file = path(QStringLiteral("range.pdf"));
        report.exportTo(filter, file);
        QCOMPARE(pdfPageCount(file), 2);
        const QString text = pdfText(file);
        QVERIFY(!text.contains(QStringLiteral("PAGEMARK1")));
        QVERIFY(text.contains(QStringLiteral("PAGEMARK2")));
        QVERIFY(text.contains(QStringLiteral("PAGEMARK3")));
        QVERIFY(text.contains(QStringLiteral("上海化工有限公司")));
        // Either family name counts as the embedded Chinese font. On failure pdffonts' listing is
        // printed.
        QVERIFY2(pdfEmbedsFont(file, QStringLiteral("WenQuanYi")) || pdfEmbedsFont(file, QStringLiteral("CJK")),
                 qPrintable(popplerRun(QStringLiteral("pdffonts"), {file})));
        const QString info = popplerRun(QStringLiteral("pdfinfo"), {file});
        QVERIFY(info.contains(QStringLiteral("订单清单")));
        QCOMPARE(opened, QStringList{file});
        QVERIFY(report == before);
        QCOMPARE(report.pages[0].objects[0].font.name, QStringLiteral("Arial"));
    }

    // Stretched memos in Arial, Times and 宋体 filled from a template: the engine's
    // file and the files of both framework filters (which write memos in the
    // standard font where it fits) hold every word, and pass qpdf's check. A web
    // address in each text sends the advanced filter through its text with links.
    void stretchedMemosKeepEveryWord_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("content");
        // Three fonts by three contents make nine rows.
        for (const QString &font : {QStringLiteral("Arial"), QStringLiteral("Times New Roman"), QStringLiteral("宋体")})
            for (const QString &content : {QStringLiteral("40 lines"), QStringLiteral("120 Latin words"), QStringLiteral("60 CJK words")})
                QTest::addRow("%s, %s", qPrintable(font), qPrintable(content)) << font << content;
    }
    void stretchedMemosKeepEveryWord()
    {
        QFETCH(QString, font);
        QFETCH(QString, content);
        if (!qpdfInstalled())
            QSKIP("qpdf is not installed");
        QStringList words, memoLines;
        if (content == QLatin1String("40 lines")) {
            for (int i = 1; i <= 40; ++i) {
                // Zero-padded to three digits so no word is contained in another: unpadded,
                // "line1" would also be found inside "line12".
                words << QStringLiteral("line%1").arg(i, 3, 10, QLatin1Char('0'));
                memoLines << words.last() + QStringLiteral(" ok");
            }
        } else if (content == QLatin1String("120 Latin words")) {
            for (int i = 1; i <= 120; ++i)
                words << QStringLiteral("word%1").arg(i, 3, 10, QLatin1Char('0'));
            memoLines << words.join(u' ');
        } else {
            // Two characters from two sets, so that no word appears across two others.
            const QString first = QStringLiteral("订客产价数金日仓发税折余库供部员合付账货单"), second = QStringLiteral("甲乙丙");
            for (int i = 0; i < 60; ++i)
                words << QString(first.at(i % 20)) + second.at(i / 20);
            memoLines << words.join(u' ');
        }
        // The address is appended to the last line only, enough to send the advanced filter down
        // its path for text with links.
        memoLines.last() += QStringLiteral(" http://erp.example.com/q");
        Report design;
        ReportPage *page = design.addPage();
        page->setPaper(9);
        auto *band = new BandView(page);
        band->setName(QStringLiteral("Title"));
        band->setBandType(BandType::ReportTitle);
        band->setGeometry(0, 0, 700, 20);
        auto *memo = new MemoView(page);
        memo->setName(QStringLiteral("Text"));
        memo->setGeometry(0, 0, 260, 20);
        memo->setMemo(memoLines);
        memo->setFontName(font);
        // Stretched, the memo grows from its 20 units to hold the text. The height check below
        // proves it did (above 100).
        memo->setStretched(true);
        Report report;
        // The design goes through ReportFile's write and read, so the filled report comes from the
        // template format rather than from the objects built here.
        ReportFile::read(report, ReportFile::write(design));
        PreparedReport prepared = ReportFiller(report).prepare();
        QVERIFY(prepared.pages[0].objects[0].height > 100);

        const QString engine = path(QStringLiteral("engine.pdf")), basic = path(QStringLiteral("basicfont.pdf")),
                      advanced = path(QStringLiteral("advfont.pdf"));
        PdfOutput::write(prepared, engine);
        KxfrBasicPDFExport basicFilter;
        basicFilter.OnOpenFile = [](const QString &) { return true; };
        prepared.exportTo(basicFilter, basic);
        KxfrAdvancePDFExport advancedFilter;
        advancedFilter.OnOpenFile = [](const QString &) { return true; };
        prepared.exportTo(advancedFilter, advanced);
        // Each of the three files must pass qpdf and hold every word once whitespace is stripped,
        // since pdftotext may break lines or insert blanks.
        for (const QString &file : {engine, basic, advanced}) {
            QString said;
            QVERIFY2(qpdfCheck(file, &said), qPrintable(said));
            const QString text = pdfText(file).remove(QRegularExpression(QStringLiteral("\\s")));
            QStringList missing;
            for (const QString &w : std::as_const(words))
                if (!text.contains(w))
                    missing << w;
            QVERIFY2(missing.isEmpty(), qPrintable(QFileInfo(file).fileName() + QStringLiteral(" lost ") + missing.join(u' ')));
        }
    }

    // With no page range set, the basic filter writes all three pages and calls OnOpenFile once.
    void basicFilterWritesEveryPage()
    {
        PreparedReport report = numberedPages(3);
        KxfrBasicPDFExport filter;
        QStringList opened;
        filter.OnOpenFile = [&](const QString &f) {
            opened << f;
            return true;
        };
        const QString file = path(QStringLiteral("basic.pdf"));
        report.exportTo(filter, file);
        QCOMPARE(pdfPageCount(file), 3);
        QCOMPARE(opened, QStringList{file});
    }

    void filtersAreRegistered()
    {
        {
            KxfrBasicPDFExport basic;
            KxfrAdvancePDFExport advanced;
            QStringList captions;
            for (const ExportFilter::Entry &e : ExportFilter::registered())
                if (e.mask == QLatin1String("*.pdf"))
                    captions << e.caption;
            QCOMPARE(captions, QStringList({QStringLiteral("Tovin PDF 文件 (基本输出 *.pdf)"),
                                            QStringLiteral("Tovin PDF 文件 (进阶输出 *.pdf)")}));
        }
        for (const ExportFilter::Entry &e : ExportFilter::registered())
            QVERIFY(e.mask != QLatin1String("*.pdf"));
    }

    // What the options window's page choice becomes.
    void pageChoice_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("shownPage");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("pagesWritten");
        // "All" ignores the typed "3" and writes all three pages.
        QTest::newRow("all") << "all" << 1 << "3" << 3;
        QTest::newRow("current page of a preview") << "current" << 1 << "" << 1;
        // With no shown page (-1), "current" falls back to every page.
        QTest::newRow("current page without a preview") << "current" << -1 << "" << 3;
        QTest::newRow("custom") << "custom" << -1 << "3,1" << 2;
        QTest::newRow("custom, minus sign range") << "custom" << -1 << "1\u22123" << 3;
        // The dialog also takes an en dash as a range dash: "2–3" writes two pages.
        QTest::newRow("custom, en dash range") << "custom" << -1 << "2\u20133" << 2;
    }
    void pageChoice()
    {
        QFETCH(QString, choice);
        QFETCH(int, shownPage);
        QFETCH(QString, typed);
        QFETCH(int, pagesWritten);
        KxfrAdvancePDFExport filter;
        filter.OnOpenFile = [](const QString &) { return true; };
        // The shown page is set before initDialog so the dialog's current-page choice can use it.
        filter.setShownPage(shownPage);
        TFormExportPDFOptions dialog;
        filter.initDialog(dialog);
        dialog.KxnEditPages->setText(typed);
        (choice == QLatin1String("all")       ? dialog.KxnRadioButtonAll
         : choice == QLatin1String("current") ? dialog.KxnRadioButtonCurrent
                                              : dialog.KxnRadioButtonCustom)
            ->setChecked(true);
        // acceptChoices validates the typed range; applyDialog then copies the choices back into
        // the filter used for the export.
        QVERIFY(dialog.acceptChoices());
        filter.applyDialog(dialog);
        PreparedReport report = numberedPages(3);
        const QString file = path(QStringLiteral("choice.pdf"));
        report.exportTo(filter, file);
        QCOMPARE(pdfPageCount(file), pagesWritten);
    }

    // The options window opens with the page choice and the range it was last
    // confirmed with; a full-width range typed there is taken.
    void optionsRememberTheLastRange()
    {
        KxfrAdvancePDFExport filter;
        filter.OnOpenFile = [](const QString &) { return true; };
        {
            TFormExportPDFOptions dialog;
            filter.initDialog(dialog);
            // A fresh filter opens the dialog with "All" chosen.
            QVERIFY(dialog.KxnRadioButtonAll->isChecked());
            dialog.KxnEditPages->setText(QStringLiteral("２－３"));
            dialog.KxnRadioButtonCustom->setChecked(true);
            QVERIFY(dialog.acceptChoices());
            filter.applyDialog(dialog);
        }
        TFormExportPDFOptions again;
        filter.initDialog(again);
        // The second dialog is filled only from the filter, so the choice and the full-width text,
        // kept as typed, survived the first dialog's destruction.
        QVERIFY(again.KxnRadioButtonCustom->isChecked());
        QCOMPARE(again.KxnEditPages->text(), QStringLiteral("２－３"));
        PreparedReport report = numberedPages(3);
        const QString file = path(QStringLiteral("remembered.pdf"));
        report.exportTo(filter, file);
        QCOMPARE(pdfPageCount(file), 2);
    }

    // A malformed custom range keeps the window open with a message.
    void malformedRangeIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("dash") << "-";
        QTest::newRow("empty entry") << "1,,3";
        QTest::newRow("letter") << "a";
        QTest::newRow("backwards") << "12-5";
        QTest::newRow("ideographic space inside a number") << "1\u30002";
        QTest::newRow("blank inside a number") << "1 2";
        QTest::newRow("blank inside a range end") << "1-2 3";
        QTest::newRow("circled digit") << "\u2460";
        QTest::newRow("superscript digit") << "\u00b2";
        QTest::newRow("circled digit in a range") << "1-\u2462";
    }
    void malformedRangeIsRefused()
    {
        QFETCH(QString, typed);
        KxMsgBoxRecorder boxes;
        TFormExportPDFOptions dialog;
        dialog.show();
        bool plain = true;
        // ASCII text is typed key by key. Anything else is delivered as an input-method commit,
        // the way such characters reach the edit.
        for (QChar c : typed)
            plain = plain && c.unicode() < 0x80;
        if (plain) {
            QTest::keyClicks(dialog.KxnEditPages, typed);
        } else {
            // What an input method commits ("１　２", "①").
            QInputMethodEvent commit;
            commit.setCommitString(typed);
            QApplication::sendEvent(dialog.KxnEditPages, &commit);
        }
        // The edit keeps the text exactly as entered, with no filtering or normalising.
        QCOMPARE(dialog.KxnEditPages->text(), typed);
        // The test never checks Custom itself, so typing into the edit must select it.
        QVERIFY(dialog.KxnRadioButtonCustom->isChecked());
        // Lower-case "ok" still reaches the validation: the window stays open, rejected, with one
        // warning quoting the text.
        dialog.KxnNavigator1BtnClick(nullptr, QStringLiteral("ok"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(boxes.requests.size(), 1);
        QVERIFY(boxes.requests[0].text.contains(typed));
        QCOMPARE(boxes.requests[0].kind, int(kxmkWarning));

        dialog.KxnEditPages->setText(QStringLiteral("1-2"));
        // After a valid range "OK" accepts, and the box count stays at one, so no further message
        // is shown.
        dialog.KxnNavigator1BtnClick(nullptr, QStringLiteral("OK"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(boxes.requests.size(), 1);
    }

    void cancelButtonCloses()
    {
        TFormExportPDFOptions dialog;
        dialog.show();
        dialog.KxnNavigator1BtnClick(nullptr, QStringLiteral("CANCEL"));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }

    // A range that selects none of the report's pages fails the export, and the file
    // written before under that name stays as it was, with nothing left beside it.
    void rangeOutsideTheReportFails()
    {
        PreparedReport report = numberedPages(3);
        KxfrAdvancePDFExport filter;
        filter.OnOpenFile = [](const QString &) { return true; };
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("none.pdf"));
        // The first export writes the three pages whose bytes must survive the failed second
        // export.
        report.exportTo(filter, existing);
        QFile before(existing);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        QCOMPARE(pdfPageCount(existing), 3);
        filter.setPageRange(QStringLiteral("5-9"));
        try {
            report.exportTo(filter, existing);
            QFAIL("the export went through");
        } catch (const ReportError &e) {
            QVERIFY(e.message().contains(QStringLiteral("5-9")));
        }
        QFile after(existing);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
        // Hidden files are listed too, so a leftover temporary file beside none.pdf would fail the
        // check.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("none.pdf")});
        // The filter is usable again afterwards.
        filter.setPageRange(QString());
        const QString file = path(QStringLiteral("again.pdf"));
        report.exportTo(filter, file);
        QCOMPARE(pdfPageCount(file), 3);
    }

    void fontLists()
    {
        TFormExportPDFOptions dialog;
        QListWidget *screen = dialog.ListBoxScreenFonts;
        QListWidget *linked = dialog.ListBoxEmbedFonts;
        const int all = screen->count();
        QVERIFY(all > 0);
        QCOMPARE(screen->currentRow(), 0);
        const QString first = screen->item(0)->text();
        // InOneClick moves the current screen font, row 0, into the second list; OutOneClick moves
        // it back.
        dialog.InOneClick();
        QCOMPARE(linked->count(), 1);
        QCOMPARE(linked->item(0)->text(), first);
        QCOMPARE(screen->count(), all - 1);
        dialog.OutOneClick();
        QCOMPARE(linked->count(), 0);
        QCOMPARE(screen->count(), all);
        dialog.InAllClick();
        QCOMPARE(linked->count(), all);
        QCOMPARE(screen->count(), 0);
        dialog.OutAllClick();
        QCOMPARE(screen->count(), all);
        QCOMPARE(linked->count(), 0);

        // The all-fonts box disables both lists, and clicking it again enables them again.
        dialog.KxnChkboxAllFonts->click();
        QVERIFY(!screen->isEnabled());
        QVERIFY(!linked->isEnabled());
        dialog.KxnChkboxAllFonts->click();
        QVERIFY(screen->isEnabled());

        KxfrAdvancePDFExport filter;
        dialog.InOneClick();
        // Fonts in the second list come back from the filter as nonEmbeddedFonts. With all fonts
        // checked that list is empty.
        filter.applyDialog(dialog);
        QCOMPARE(filter.nonEmbeddedFonts(), QStringList{first});
        dialog.KxnChkboxAllFonts->setChecked(true);
        filter.applyDialog(dialog);
        QVERIFY(filter.nonEmbeddedFonts().isEmpty());
        QVERIFY(!filter.protectedPDF());
    }

    void linkDetection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("none") << "客户：上海化工" << QStringList();
        QTest::newRow("web") << "详见 www.tovin.com.cn。" << QStringList{"http://www.tovin.com.cn"};
        QTest::newRow("https and mail")
            << "https://a.example/x?y=1, mailto:sales@example.com" << QStringList{"https://a.example/x?y=1", "mailto:sales@example.com"};
        QTest::newRow("ends at a full-width comma")
            << "网址：https://a.example/订单，请查收" << QStringList{"https://a.example/%E8%AE%A2%E5%8D%95"};
        QTest::newRow("ends at an ideographic space")
            << QStringLiteral("见 www.tovin.com.cn\u3000下单") << QStringList{"http://www.tovin.com.cn"};
        QTest::newRow("ends at full-width brackets")
            << "（https://a.example/x）" << QStringList{"https://a.example/x"};
        QTest::newRow("Chinese query, encoded as UTF-8")
            << "https://erp.example.com/订单?客户=华东 " << QStringList{"https://erp.example.com/%E8%AE%A2%E5%8D%95?%E5%AE%A2%E6%88%B7=%E5%8D%8E%E4%B8%9C"};
        QTest::newRow("backslashes encoded") << "http://intranet\\orders\\1" << QStringList{"http://intranet%5Corders%5C1"};
        QTest::newRow("a run of closing brackets after an address")
            << QStringLiteral("(see https://a.example/(x)") + QString(200000, u')') << QStringList{"https://a.example/%28x%29"};
        QTest::newRow("the longest address")
            << QStringLiteral("http://a.example/") + QString(TextLinks::kMaxAddressLength - 17, u'x')
            << QStringList{QStringLiteral("http://a.example/") + QString(TextLinks::kMaxAddressLength - 17, u'x')};
        QTest::newRow("an address past the longest is text")
            << QStringLiteral("http://a.example/") + QString(TextLinks::kMaxAddressLength - 16, u'x') << QStringList();
        QTest::newRow("parentheses encoded")
            << "http://a/)/S/JavaScript/JS(app.alert(1)x" << QStringList{"http://a/%29/S/JavaScript/JS%28app.alert%281%29x"};
        // %41 is a complete escape and is kept. %zz is not, so its percent becomes %25.
        QTest::newRow("percent kept when encoded, else encoded") << "http://a/%41%zz" << QStringList{"http://a/%41%25zz"};
        QTest::newRow("www and punctuation is no address") << "见 www.，其他 www.; 与 www" << QStringList();
        QTest::newRow("scheme without a host") << "http:// 与 https://)" << QStringList();
        QTest::newRow("mailto without an address") << "mailto: 与 mailto:sales" << QStringList();
        QTest::newRow("other schemes are no links")
            << "ftp://a.example/f javascript:app.alert(1) file:///etc/passwd" << QStringList();
    }
    void linkDetection()
    {
        QFETCH(QString, text);
        // detectLinks is static, so no filter state takes part in finding addresses.
        QTEST(KxfrAdvancePDFExport::detectLinks(text), "links");
    }

    // Hostile addresses in a memo: the written file passes qpdf's check and holds no
    // action but URI actions, whose targets are the encoded addresses; the memo's text
    // is in the file as it was.
    void hostileAddressesStayLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("uris");
        QTest::newRow("JavaScript action")
            << "见 http://a/)/S/JavaScript/JS(app.alert(1)x 处" << QStringList{"http://a/%29/S/JavaScript/JS%28app.alert%281%29x"};
        QTest::newRow("Launch action")
            << "http://a/)/S/Launch/F(calc.exe)/Type/Action>>>>x" << QStringList{"http://a/%29/S/Launch/F%28calc.exe%29/Type/Action"};
        QTest::newRow("unbalanced opening parentheses") << "http://a/((((x" << QStringList{"http://a/%28%28%28%28x"};
        QTest::newRow("unbalanced closing parentheses") << "http://a/))))x" << QStringList{"http://a/%29%29%29%29x"};
        QTest::newRow("backslash escapes")
            << "http://a/\\)/S/JavaScript/JS(app.alert(2))x" << QStringList{"http://a/%5C%29/S/JavaScript/JS%28app.alert%282%29%29x"};
        QTest::newRow("Chinese path") << "https://erp.example.com/订单?号=1" << QStringList{"https://erp.example.com/%E8%AE%A2%E5%8D%95?%E5%8F%B7=1"};
        QTest::newRow("mail with a Chinese subject")
            << "mailto:sales@example.com?subject=订单(1)" << QStringList{"mailto:sales@example.com?subject=%E8%AE%A2%E5%8D%95%281%29"};
        QTest::newRow("JavaScript scheme") << "javascript:app.alert(1)" << QStringList();
    }
    void hostileAddressesStayLinks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, uris);
        // pdfActions and qpdfCheck need qpdf, so the test skips without it.
        if (!qpdfInstalled())
            QSKIP("qpdf is not installed");
        PreparedReport report = numberedPages(1);
        // Placed at top 120, below the page's two memos at 40 and 80.
        report.pages[0].objects << memoAt(text, 120);
        KxfrAdvancePDFExport filter;
        filter.OnOpenFile = [](const QString &) { return true; };
        const QString file = path(QStringLiteral("hostile.pdf"));
        report.exportTo(filter, file);
        QString said;
        QVERIFY2(qpdfCheck(file, &said), qPrintable(said));
        const PdfActions actions = pdfActions(file);
        QVERIFY2(actions.error.isEmpty(), qPrintable(actions.error));
        QVERIFY2(actions.forbidden.isEmpty(), qPrintable(actions.forbidden.join(u' ')));
        // A link over Latin and Chinese text is one annotation per run of glyphs.
        QCOMPARE(QStringList(actions.kinds).filter(QStringLiteral("/URI")).size(), actions.kinds.size());
        // One link can be split into several annotations, one per run of glyphs, so repeats are
        // removed before comparing with the expected targets.
        QStringList targets = actions.uris;
        targets.removeDuplicates();
        QCOMPARE(targets, uris);
        // Compares the first 12 non-blank characters, since extraction may change the blanks.
        QVERIFY(pdfText(file).remove(u' ').contains(QString(text).remove(u' ').left(12)));
    }

    // A memo with an address gets a link in the file, and its text stays text.
    void linksInTheFile()
    {
        PreparedReport report = numberedPages(1);
        report.pages[0].objects << memoAt(QStringLiteral("网址 www.tovin.com.cn 欢迎"), 120);
        KxfrAdvancePDFExport filter;
        filter.OnOpenFile = [](const QString &) { return true; };
        const QString file = path(QStringLiteral("links.pdf"));
        report.exportTo(filter, file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.contains("http://www.tovin.com.cn"));
        QVERIFY(pdfText(file).contains(QStringLiteral("www.tovin.com.cn")));

        // The same filter with detection off must write no link target, even though the memo is
        // unchanged.
        filter.setURLDetection(false);
        const QString plain = path(QStringLiteral("nolinks.pdf"));
        report.exportTo(filter, plain);
        QFile g(plain);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QVERIFY(!g.readAll().contains("http://www.tovin.com.cn"));
    }
};

QTEST_MAIN(TestPdfExport)
#include "tst_pdfexport.moc"
