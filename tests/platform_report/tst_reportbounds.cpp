// Templates that would make a fill run without end: bands and lines taller than
// the page, huge geometry. Every fill ends, each record on a page of its own at
// most, with nothing printed outside the page's body.
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/LineView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/model/SubReportView.h"
#include "platform/report/render/PageRenderer.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/vcl/Query.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/ReportTemplateParts.h"
#include "tests/support/TempCatalogue.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace kx;

namespace {

// Stops a fill that has printed far more objects than the test can need: without
// it, a fill without end would run until memory runs out.
struct RunawayGuard
{
    int printed = 0;
    explicit RunawayGuard(Report &report, int limit)
    {
        report.OnBeforePrint = [this, limit](ReportView *) {
            if (++printed > limit)
                throw ReportError(QStringLiteral("runaway fill"));
        };
    }
};

} // namespace

class TestReportBounds : public QObject
{
    Q_OBJECT
    TempCatalogue m_cat;
    QTemporaryDir m_dir;
    QObject m_form;
    static constexpr int kLabels = 5;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_cat.open(QStringLiteral("RPT"), QStringLiteral("rpt"));
        m_cat.exec(QStringLiteral("rpt"), QStringLiteral("CREATE TABLE LABELS(SERIAL INTEGER)"));
        for (int s = 1; s <= kLabels; ++s)
            m_cat.exec(QStringLiteral("rpt"), QStringLiteral("INSERT INTO LABELS VALUES(?)"), {s});
        addQuery(&m_form, QStringLiteral("QryLabels"), QStringLiteral("rpt"),
                 QStringLiteral("SELECT SERIAL FROM LABELS ORDER BY SERIAL"));
    }

    // Labels whose one line of text, or whose object, is taller than the label's
    // body: each label is clipped to its page and the fill ends; the label's text is
    // in the written PDF, one label a page.
    void tallerThanThePage_data()
    {
        QTest::addColumn<int>("paperWidth");   // tenths of a mm
        QTest::addColumn<int>("paperHeight");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<bool>("stretched");
        QTest::addColumn<int>("memoHeight");   // units
        QTest::addColumn<QString>("extra");    // another object of the band
        QTest::newRow("60x30 mm label, 72-point digits") << 600 << 300 << 30 << 72 << true << 30 << "";
        QTest::newRow("40x20 mm label, 2 mm margins, 48-point text") << 400 << 200 << 20 << 48 << true << 20 << "";
        QTest::newRow("fixed memo taller than the label") << 600 << 300 << 30 << 72 << false << 113 << "";
        QTest::newRow("fixed memo 2e9 units high") << 600 << 300 << 30 << 10 << false << 2000000000 << "";
        QTest::newRow("stretched memo beside a line 2e9 high") << 600 << 300 << 30 << 10 << true << 20 << "line";
        QTest::newRow("band 2e9 high") << 600 << 300 << 30 << 10 << false << 20 << "band";
        QTest::newRow("band of the largest height") << 600 << 300 << 30 << 10 << false << 20 << "largest band";
        QTest::newRow("band and memo 2e9 down the page") << 600 << 300 << 30 << 10 << false << 113 << "far down";
    }
    void tallerThanThePage()
    {
        QFETCH(int, paperWidth);
        QFETCH(int, paperHeight);
        QFETCH(int, margin);
        QFETCH(int, fontSize);
        QFETCH(bool, stretched);
        QFETCH(int, memoHeight);
        QFETCH(QString, extra);
        Report report(&m_form);
        ReportPage *page = report.addPage();
        page->setPaper(ReportPage::kCustomPaper, paperWidth, paperHeight);
        page->setMargins(margin, margin, margin, margin);
        // A page header that each new page prints, so the guard sees pages made.
        addBand(page, BandType::PageHeader, 0, 1, QStringLiteral("Mark"));
        addMemo(page, QStringLiteral("MarkMemo"), 0, 0, 10, 1, QString());
        BandView *band = addBand(page, BandType::MasterData, 10, 20, QStringLiteral("Label"), QStringLiteral("QryLabels"));
        MemoView *memo = addMemo(page, QStringLiteral("Digits"), 0, 10, 200, memoHeight, QStringLiteral("#[QryLabels.\"SERIAL\"]"));
        // A font of known metrics: the text is read back from the page, and a font
        // standing in for Arial (Nimbus Sans) sets the 72-point line's baseline below
        // the label's edge.
        memo->setFontName(QStringLiteral("DejaVu Sans"));
        memo->setFontSize(fontSize);
        memo->setStretched(stretched);
        if (extra == QLatin1String("line")) {
            auto *line = new LineView(page);
            line->setName(QStringLiteral("Rule"));
            line->setGeometry(0, 10, 0, 2000000000);
            line->setStretched(true);
        } else if (extra == QLatin1String("band")) {
            band->setGeometry(0, 10, 700, 2000000000);
        } else if (extra == QLatin1String("largest band")) {
            band->setGeometry(0, 10, 700, std::numeric_limits<int>::max());
        } else if (extra == QLatin1String("far down")) {
            band->setGeometry(0, 2000000000, 700, 20);
            memo->setGeometry(0, 2000000000, 200, memoHeight);
        }
        RunawayGuard guard(report, 1000);
        PreparedReport r;
        try {
            r = ReportFiller(report).prepare();
        } catch (const ReportError &e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(r.pageCount(), kLabels);
        const int bodyTop = int(std::lround(margin * 96.0 / 254.0));
        const int bodyBottom = r.pages[0].heightUnits - bodyTop;
        for (int p = 0; p < r.pageCount(); ++p)
            for (const PreparedObject &o : r.pages[p].objects) {
                QVERIFY2(o.top >= bodyTop - 1 && o.top + o.height <= bodyBottom + 1,
                         qPrintable(QStringLiteral("page %1: %2 at %3, %4 high").arg(p + 1).arg(o.name).arg(o.top).arg(o.height)));
                if (o.name == QLatin1String("Digits"))
                    QCOMPARE(o.text, QStringLiteral("#%1").arg(p + 1));
            }
        if (!popplerInstalled())
            QSKIP("poppler-utils are not installed");
        const QString pdf = m_dir.filePath(QStringLiteral("labels.pdf"));
        PdfOutput::write(r, pdf);
        const QStringList pages = pdfText(pdf).split(QChar(u'\f'));
        for (int p = 0; p < kLabels; ++p)
            QVERIFY2(pages.value(p).contains(QStringLiteral("#%1").arg(p + 1)), qPrintable(pages.value(p)));
    }

    // Header and footer bands that take the whole page leave no room for a data
    // band: the fill fails naming the band, or the end band whose stretched text
    // grew it over the page, with that text's object.
    void noRoomForTheBody_data()
    {
        QTest::addColumn<QString>("grown");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("names");
        QTest::newRow("header and footer") << QString() << "Label: no room on the page" << QString();
        QTest::newRow("stretched page footer") << "page footer" << "BigFooter: grows to "
                                               << "with FooterText and leaves no room on the page for Label";
        QTest::newRow("stretched column footer") << "column footer" << "ColumnEnd: grows to "
                                                 << "with FooterText and leaves no room on the page for Label";
    }
    void noRoomForTheBody()
    {
        QFETCH(QString, grown);
        QFETCH(QString, start);
        QFETCH(QString, names);
        Report report(&m_form);
        ReportPage *page = report.addPage();
        page->setPaper(ReportPage::kCustomPaper, 600, 300);
        page->setMargins(30, 30, 30, 30);
        if (grown.isEmpty()) {
            addBand(page, BandType::PageHeader, 0, 60, QStringLiteral("BigHeader"));
            addBand(page, BandType::PageFooter, 200, 60, QStringLiteral("BigFooter"));
        } else {
            // A footer of one line whose text, 600 words, is taller than any page.
            addBand(page, grown == QLatin1String("page footer") ? BandType::PageFooter : BandType::ColumnFooter, 200, 20,
                    grown == QLatin1String("page footer") ? QStringLiteral("BigFooter") : QStringLiteral("ColumnEnd"));
            QStringList words;
            for (int i = 0; i < 600; ++i)
                words << QStringLiteral("word%1").arg(i);
            addMemo(page, QStringLiteral("FooterText"), 0, 200, 200, 18, words.join(u' ') + QStringLiteral(" END[PAGE#]"))
                ->setStretched(true);
        }
        addBand(page, BandType::MasterData, 100, 20, QStringLiteral("Label"), QStringLiteral("QryLabels"));
        addMemo(page, QStringLiteral("Digits"), 0, 100, 200, 20, QStringLiteral("[QryLabels.\"SERIAL\"]"));
        RunawayGuard guard(report, 1000);
        try {
            ReportFiller(report).prepare();
            QFAIL("the fill went through");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().startsWith(start), qPrintable(e.message()));
            QVERIFY2(e.message().contains(names), qPrintable(e.message()));
        }
    }

    // Templates that make unbounded work end with an error naming the limit or the
    // cause: variables made of variables that double with each level, more pages
    // than a report may have, subreports printing one another, subreports nested
    // too deep.
    void limitsEndTheFill_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("self-multiplying variables") << "variables" << "needs more than 10000 variable evaluations";
        QTest::newRow("pages") << "pages" << "the report has more than 3 pages, the most one report may have";
        QTest::newRow("subreport cycle") << "cycle" << "Sub2: subreports print one another without end (Sub1 -> Sub2)";
        QTest::newRow("subreports nested too deep") << "nested" << "subreports nested deeper than 8 levels";
    }
    void limitsEndTheFill()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Report report(&m_form);
        ReportPage *page = report.addPage();
        page->setPaper(ReportPage::kCustomPaper, 600, 300);
        addBand(page, BandType::MasterData, 0, 20, QStringLiteral("Label"), QStringLiteral("QryLabels"));
        MemoView *memo = addMemo(page, QStringLiteral("Digits"), 0, 0, 200, 20, QStringLiteral("#[QryLabels.\"SERIAL\"]"));
        ReportFiller filler(report);
        if (kind == QLatin1String("variables")) {
            // V20 is V19 + V19 ...: 2^20 evaluations of V0 for one text.
            report.setVariable(QStringLiteral("V0"), QStringLiteral("1"));
            for (int v = 1; v <= 20; ++v)
                report.setVariable(QStringLiteral("V%1").arg(v), QStringLiteral("V%1 + V%1").arg(v - 1));
            memo->setMemo({QStringLiteral("[V20]")});
        } else if (kind == QLatin1String("pages")) {
            page->setMargins(0, 0, 0, 0);
            report.pages().first()->findView(QStringLiteral("Label"))->setProp(QStringLiteral("NewPageAfter"), true);
            FillLimits limits;
            limits.maxPages = 3;
            filler.setLimits(limits);
        } else {
            // Pages 1, 2 ... each holding a subreport of the next; the cycle's last
            // page prints the first again.
            const int pages = kind == QLatin1String("cycle") ? 2 : 11;
            for (int p = 1; p <= pages; ++p) {
                ReportPage *holder = report.pages().value(p);
                if (!holder)
                    holder = report.addPage();
                addBand(holder, BandType::ReportTitle, 0, 20, QStringLiteral("Title%1").arg(p));
                auto *sub = new SubReportView(holder);
                sub->setName(QStringLiteral("Sub%1").arg(p));
                sub->setGeometry(0, 0, 100, 20);
                sub->setSubPage(p == pages && kind == QLatin1String("cycle") ? 1 : p + 1);
                if (p == pages && kind != QLatin1String("cycle")) {
                    ReportPage *last = report.addPage();
                    addBand(last, BandType::ReportTitle, 0, 20, QStringLiteral("LastTitle"));
                    addMemo(last, QStringLiteral("Deep"), 0, 0, 100, 20, QStringLiteral("deep"));
                }
            }
            addBand(page, BandType::ReportTitle, 200, 20, QStringLiteral("Title0"));
            auto *first = new SubReportView(page);
            first->setName(QStringLiteral("Sub0"));
            first->setGeometry(0, 200, 100, 20);
            first->setSubPage(1);
            if (kind == QLatin1String("cycle"))
                delete first;
        }
        RunawayGuard guard(report, 100000);
        try {
            ReportFiller &f = filler;
            f.prepare();
            QFAIL("the fill went through");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // A fill reports each page it makes, and ends at once when cancelled (here by
    // its progress handler, as a window's cancel button would).
    void progressAndCancel()
    {
        Report report(&m_form);
        ReportPage *page = report.addPage();
        page->setPaper(ReportPage::kCustomPaper, 600, 300);
        addBand(page, BandType::MasterData, 0, 20, QStringLiteral("Label"), QStringLiteral("QryLabels"))->setNewPageAfter(true);
        addMemo(page, QStringLiteral("Digits"), 0, 0, 200, 20, QStringLiteral("#[QryLabels.\"SERIAL\"]"));
        {
            ReportFiller filler(report);
            QList<int> pages;
            filler.OnProgress = [&](const FillProgress &p) { pages << p.pages; };
            const PreparedReport r = filler.prepare();
            QVERIFY(pages.size() >= r.pageCount());
            for (int p = 0; p < r.pageCount(); ++p)
                QVERIFY2(pages.contains(p), qPrintable(QString::number(p)));
        }
        ReportFiller filler(report);
        int calls = 0;
        filler.OnProgress = [&](const FillProgress &p) {
            ++calls;
            if (p.pages == 2)
                filler.cancel();
        };
        try {
            filler.prepare();
            QFAIL("the fill went through");
        } catch (const ReportError &e) {
            QCOMPARE(e.message(), ReportFiller::cancelledMessage());
        }
        QVERIFY(filler.isCancelled());
        QCOMPARE(calls, 3);
    }

    // A memo's text never reaches outside its object, on the screen's 96 dpi and at
    // a printer's 300: a line well inside is drawn as it is, one that runs over the
    // object's edges (too long, too tall, glyphs from another font) is cut there.
    void memoTextStaysInsideItsObject_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("alignment");
        QTest::newRow("short line") << "Amount 1,234.50" << 10 << 200 << 20 << 0;
        QTest::newRow("right aligned") << "1,234.50" << 10 << 120 << 18 << int(MemoAlign::Right);
        QTest::newRow("Chinese") << "订单金额合计" << 10 << 200 << 20 << 0;
        QTest::newRow("accented capitals") << "ÅÉÎ ĴŐ Ǻ" << 12 << 200 << 20 << 0;
        QTest::newRow("one word wider than the object") << "WWWWWWWWWWWWWWWWWWWWWWWW" << 10 << 60 << 20 << 0;
        QTest::newRow("wraps below the object") << "words enough to wrap onto lines below" << 10 << 80 << 16 << 0;
        QTest::newRow("taller than the object") << "Tall 42" << 28 << 200 << 14 << 0;
        QTest::newRow("centred, wider both ways") << "WWWWWWWWWWWWWWWWWWWWWWWW" << 10 << 60 << 20 << int(MemoAlign::Center);
        QTest::newRow("emoji") << "ok 😀😀" << 20 << 200 << 22 << 0;
    }
    void memoTextStaysInsideItsObject()
    {
        QFETCH(QString, text);
        QFETCH(int, fontSize);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, alignment);
        PreparedObject o;
        o.kind = QStringLiteral("Memo");
        o.left = 40;
        o.top = 30;
        o.width = width;
        o.height = height;
        o.text = text;
        o.font.size = fontSize;
        o.alignment = alignment;
        for (const double dpi : {96.0, 300.0}) {
            const double scale = dpi / 96.0;
            QImage img(int((o.left + width + 120) * scale), int((o.top + height + 80) * scale), QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            PageRenderer::beginUnits(p, dpi);
            PageRenderer::drawObject(p, o);
            p.end();
            // Half a unit around the object for edge pixels the clip smooths.
            const QRectF allowed = QRectF(o.left - 0.5, o.top - 0.5, width + 1.0, height + 1.0);
            int inside = 0;
            for (int y = 0; y < img.height(); ++y) {
                const QRgb *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
                for (int x = 0; x < img.width(); ++x) {
                    if (row[x] == qRgb(255, 255, 255))
                        continue;
                    const QPointF unit((x + 0.5) / scale, (y + 0.5) / scale);
                    QVERIFY2(allowed.contains(unit), qPrintable(QStringLiteral("%1 dpi: ink at %2,%3 units outside %4,%5 %6x%7")
                                                                    .arg(dpi).arg(unit.x()).arg(unit.y())
                                                                    .arg(o.left).arg(o.top).arg(width).arg(height)));
                    ++inside;
                }
            }
            QVERIFY2(inside > 0, "no text drawn");
        }
    }
};

QTEST_MAIN(TestReportBounds)
#include "tst_reportbounds.moc"
