/*
 * Builds report templates in code, fills them with ReportFiller from queries over a temporary
 * catalogue, and checks the prepared pages object by object. initTestCase creates the ITEMS, LINES
 * and DOCS tables and the QryMain, QryDetail and QryDocs queries on m_form. Every test creates its
 * Report on m_form, so initTestCase must run first. dump, placed and descrs flatten a PreparedPage
 * into strings or pointers that tests compare with expected layouts. Positions are in units of 96
 * per inch and paper sizes and margins in tenths of a millimetre: 127 mm of paper is 480 units,
 * and a 10 mm margin is 38 units.
 */
#include "platform/report/fill/MemoLayout.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/LineView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/model/SubReportView.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/vcl/Query.h"
#include "tests/support/FixedClock.h"
#include "tests/support/ReportTemplateParts.h"
#include "tests/support/TempCatalogue.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace kx;

namespace {

// The objects of a page as "name@top=text", in order.
QStringList dump(const PreparedPage &p)
{
    QStringList out;
    for (const PreparedObject &o : p.objects)
        out << QStringLiteral("%1@%2=%3").arg(o.name).arg(o.top).arg(o.text);
    return out;
}

// A page of custom paper 210 mm wide (480 units high by default) with margins in
// tenths of a millimetre.
ReportPage *customPage(Report &report, int left, int top, int right, int bottom, int heightTenthMm = 1270)
{
    ReportPage *page = report.addPage();
    // 1270 tenths of a millimetre is 127 mm, which at 96 units per inch gives the 480 units
    // masterDetailGroups checks.
    page->setPaper(ReportPage::kCustomPaper, 2100, heightTenthMm);
    page->setMargins(left, top, right, bottom);
    return page;
}

// The objects of a page as "name@left,top=text", "!red" after a red text; the
// objects named in skip are left out.
QStringList placed(const PreparedPage &p, const QString &skip = QString())
{
    QStringList out;
    for (const PreparedObject &o : p.objects)
        if (o.name != skip)
            out << QStringLiteral("%1@%2,%3=%4%5").arg(o.name).arg(o.left).arg(o.top).arg(o.text,
                                                                                      o.font.color == clRed ? QStringLiteral("!red") : QString());
    return out;
}

// The stretched description memos of a page.
QList<const PreparedObject *> descrs(const PreparedPage &p)
{
    QList<const PreparedObject *> out;
    for (const PreparedObject &o : p.objects)
        if (o.name == QLatin1String("Descr"))
            out << &o;
    return out;
}

} // namespace

class TestReportFill : public QObject
{
    Q_OBJECT
    TempCatalogue m_cat;
    QObject m_form;
    Query *m_main = nullptr;
    Query *m_detail = nullptr;
    Query *m_docs = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        m_cat.open(QStringLiteral("RPT"), QStringLiteral("rpt"));
        m_cat.exec(QStringLiteral("rpt"), QStringLiteral("CREATE TABLE ITEMS(CODE VARCHAR(10), GRP VARCHAR(5), AMOUNT FLOAT)"));
        m_cat.exec(QStringLiteral("rpt"), QStringLiteral("CREATE TABLE LINES(CODE VARCHAR(10), LINE INTEGER, QTY INTEGER)"));
        const QList<QVariantList> items = {{"A1", "A", 1.0}, {"A2", "A", 2.0}, {"B1", "B", 10.0}, {"B2", "B", 20.0},
                                           {"B3", "B", 30.0}, {"B4", "B", 40.0}, {"B5", "B", 50.0}, {"C1", "C", 0.5}};
        for (const QVariantList &i : items) {
            m_cat.exec(QStringLiteral("rpt"), QStringLiteral("INSERT INTO ITEMS VALUES(?, ?, ?)"), i);
            m_cat.exec(QStringLiteral("rpt"), QStringLiteral("INSERT INTO LINES VALUES(?, 1, 5)"), {i[0]});
        }
        m_cat.exec(QStringLiteral("rpt"), QStringLiteral("INSERT INTO LINES VALUES('A1', 2, 7)"));
        // Ordered by group, then code, so the groups come as A with 2 items, B with 5 and C with
        // 1, with amounts summing to 153.5.
        m_main = addQuery(&m_form, QStringLiteral("QryMain"), QStringLiteral("rpt"),
                          QStringLiteral("SELECT CODE, GRP, AMOUNT FROM ITEMS ORDER BY GRP, CODE"));
        // Descriptions of 2, 12, 1 and 40 lines.
        m_cat.exec(QStringLiteral("rpt"), QStringLiteral("CREATE TABLE DOCS(CODE VARCHAR(10), DESCR VARCHAR(2000))"));
        const QList<int> lineCounts = {2, 12, 1, 40};
        for (int d = 0; d < lineCounts.size(); ++d) {
            QStringList lines;
            for (int l = 1; l <= lineCounts[d]; ++l)
                lines << QStringLiteral("D%1 line %2").arg(d + 1).arg(l);
            m_cat.exec(QStringLiteral("rpt"), QStringLiteral("INSERT INTO DOCS VALUES(?, ?)"),
                       {QStringLiteral("D%1").arg(d + 1), lines.join(u'\n')});
        }
        m_docs = addQuery(&m_form, QStringLiteral("QryDocs"), QStringLiteral("rpt"),
                          QStringLiteral("SELECT CODE, DESCR FROM DOCS ORDER BY CODE"));
        m_detail = addQuery(&m_form, QStringLiteral("QryDetail"), QStringLiteral("rpt"),
                            QStringLiteral("SELECT LINE, QTY FROM LINES WHERE CODE = :CODE ORDER BY LINE"));
    }

    // Custom paper 480 units high without margins: the page footer's top is 460.
    void masterDetailGroups()
    {
        Report report(&m_form);
        ReportPage *page = customPage(report, 0, 0, 0, 0);
        QCOMPARE(page->heightUnits(), 480);
        addBand(page, BandType::PageHeader, 0, 30, QStringLiteral("Header"));
        addMemo(page, QStringLiteral("Head"), 0, 5, 300, 20, QStringLiteral("Header [PAGE#] of [TOTALPAGES]"));
        addBand(page, BandType::GroupHeader, 40, 20, QStringLiteral("GroupHead"))->setGroupCondition(QStringLiteral("QryMain.\"GRP\""));
        addMemo(page, QStringLiteral("Grp"), 0, 40, 300, 20, QStringLiteral("Group [QryMain.\"GRP\"]"));
        addBand(page, BandType::MasterData, 60, 20, QStringLiteral("Master"), QStringLiteral("QryMain"));
        addMemo(page, QStringLiteral("Code"), 0, 60, 100, 20, QStringLiteral("[LINE#]. [QryMain.\"CODE\"]"));
        addMemo(page, QStringLiteral("Amount"), 100, 60, 100, 20, QStringLiteral("[QryMain.\"AMOUNT\"]"), QStringLiteral(",0.00"));
        addBand(page, BandType::DetailData, 80, 20, QStringLiteral("Detail"), QStringLiteral("QryDetail"));
        addMemo(page, QStringLiteral("Line"), 20, 80, 200, 20,
                QStringLiteral("[QryMain.\"CODE\"] line [QryDetail.\"LINE\"] x [QryDetail.\"QTY\"]"));
        addBand(page, BandType::GroupFooter, 100, 20, QStringLiteral("GroupFoot"));
        addMemo(page, QStringLiteral("Total"), 0, 100, 300, 20, QStringLiteral("Total [SUM(QryMain.\"AMOUNT\")] in [COUNT()]"),
                QStringLiteral("0.00"));
        addBand(page, BandType::PageFooter, 200, 20, QStringLiteral("Footer"));
        addMemo(page, QStringLiteral("Foot"), 0, 200, 300, 20, QStringLiteral("Page [PAGE#]"));

        // [TOTALPAGES] in the header needs the page count, hence two passes.
        ReportFiller filler(report);
        const PreparedReport r = filler.prepare();
        QVERIFY(filler.usedTwoPasses());
        QCOMPARE(r.pageCount(), 2);
        const QStringList page1 = dump(r.pages[0]);
        // Bands print one under another from the top: the 30-unit page header, then the group
        // header at 30 and the first master at 50. A memo keeps its offset inside its band, so
        // Head prints at 5.
        QCOMPARE(page1.first(), QStringLiteral("Head@5=Header 1 of 2"));
        QVERIFY(page1.contains(QStringLiteral("Grp@30=Group A")));
        QVERIFY(page1.contains(QStringLiteral("Code@50=1. A1")));
        QVERIFY(page1.contains(QStringLiteral("Line@90=A1 line 2 x 7")));
        QVERIFY(page1.contains(QStringLiteral("Amount@110=2.00")));
        // The memo's '0.00' format applies to every number it shows, so COUNT() prints as 2.00.
        QVERIFY(page1.contains(QStringLiteral("Total@150=Total 3.00 in 2.00")));
        QVERIFY(page1.contains(QStringLiteral("Total@390=Total 150.00 in 5.00")));
        // C1's master fits at 430..450, but its detail line would end at 470, past the footer at
        // 460, so the line moves to page 2 at 30.
        QVERIFY2(page1.contains(QStringLiteral("Code@430=8. C1")), qPrintable(page1.join(u'\n')));
        QCOMPARE(page1.last(), QStringLiteral("Foot@460=Page 1"));
        QCOMPARE(dump(r.pages[1]), (QStringList{QStringLiteral("Head@5=Header 2 of 2"), QStringLiteral("Line@30=C1 line 1 x 5"),
                                                QStringLiteral("Total@50=Total 0.50 in 1.00"), QStringLiteral("Foot@460=Page 2")}));
        // Positions and page records.
        const PreparedObject &amount = r.pages[0].objects[3];
        QCOMPARE(amount.name, QStringLiteral("Amount"));
        QCOMPARE(amount.left, 100);
        QCOMPARE(amount.displayFormat, QStringLiteral(",0.00"));
        QCOMPARE(r.pages[1].paperNumber, ReportPage::kCustomPaper);

        // Saved and loaded equal; found texts.
        const QString file = QDir::temp().filePath(QStringLiteral("kx_prepared_test.kxp"));
        r.saveToFile(file);
        PreparedReport loaded;
        loaded.loadFromFile(file);
        QFile::remove(file);
        QVERIFY(loaded == r);
        int p = 0, o = 0;
        // findText ignores case and writes the page and object of the match into p and o;
        // searching again from the next object finds nothing more.
        QVERIFY(loaded.findText(QStringLiteral("c1 line"), p, o));
        QCOMPARE(p, 1);
        QCOMPARE(loaded.pages[p].objects[o].name, QStringLiteral("Line"));
        ++o;
        QVERIFY(!loaded.findText(QStringLiteral("c1 line"), p, o));

        // The PDF reads back with the same texts.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString pdf = QDir::temp().filePath(QStringLiteral("kx_prepared_test.pdf"));
        PdfOutput::write(r, pdf);
        QProcess proc;
        // '-layout' keeps the printed lines together and '-' sends the text to standard output,
        // with one form feed per page, hence the count of 2.
        proc.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(proc.waitForFinished(20000));
        const QString text = QString::fromUtf8(proc.readAllStandardOutput());
        QFile::remove(pdf);
        QCOMPARE(text.count(QChar(u'\f')), 2);
        QVERIFY2(text.contains(QStringLiteral("Header 1 of 2")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Total 150.00 in 5.00")));
        // Section 1 is the text after the first form feed, that is page 2.
        QVERIFY(text.section(QChar(u'\f'), 1, 1).contains(QStringLiteral("C1 line 1 x 5")));
    }

    // Margins of 10 mm left and top and 5 mm at the bottom (38, 38 and 19 units) on
    // paper 480 units high. Page footer totals count the records printed on their
    // page (the master band of B4 breaks the page: it counts on page 2), detail
    // footer totals count the detail lines of their master, and a script that makes
    // the last row red makes only that row red, whether the report fills once or
    // twice (with "page N of M"). The template is left as it was.
    void totalsOnePassAndTwoPass_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("twoPasses");
        QTest::addColumn<QStringList>("headers");
        QTest::newRow("one pass") << "Page [PAGE#]" << false << QStringList{"Page 1", "Page 2"};
        QTest::newRow("two passes") << "Page [PAGE#] of [TOTALPAGES]" << true << QStringList{"Page 1 of 2", "Page 2 of 2"};
    }
    // With margins of 38, 38 and 19 the body starts at 58 and the page footer at 480 - 19 - 20 =
    // 441. A record takes 30 for the master, 20 per detail line and 20 for the detail footer: 70
    // units, 90 for A1. B3's footer ends at 428, and B4's master would end at 458, past 441, so B4
    // opens page 2.
    void totalsOnePassAndTwoPass()
    {
        QFETCH(QString, header);
        QFETCH(bool, twoPasses);
        QFETCH(QStringList, headers);
        Report report(&m_form);
        ReportPage *page = customPage(report, 100, 100, 100, 50);
        addBand(page, BandType::PageHeader, 0, 20, QStringLiteral("PH"));
        addMemo(page, QStringLiteral("Head"), 0, 0, 300, 20, header);
        addBand(page, BandType::MasterData, 30, 30, QStringLiteral("Master"), QStringLiteral("QryMain"));
        addMemo(page, QStringLiteral("Code"), 0, 30, 100, 20, QStringLiteral("[QryMain.\"CODE\"]"));
        MemoView *amount = addMemo(page, QStringLiteral("Amount"), 100, 30, 100, 20, QStringLiteral("[QryMain.\"AMOUNT\"]"),
                                   QStringLiteral("0.00"));
        amount->setScript({QStringLiteral("if QryMain.\"CODE\" = 'C1' then FontColor := 255")});
        addBand(page, BandType::DetailData, 70, 20, QStringLiteral("Detail"), QStringLiteral("QryDetail"));
        addMemo(page, QStringLiteral("Line"), 20, 70, 100, 20, QStringLiteral("[QryDetail.\"QTY\"]"));
        addBand(page, BandType::DetailFooter, 100, 20, QStringLiteral("DF"));
        addMemo(page, QStringLiteral("DSum"), 0, 100, 100, 20, QStringLiteral("[SUM(QryDetail.\"QTY\")]"));
        addBand(page, BandType::PageFooter, 200, 20, QStringLiteral("PF"));
        addMemo(page, QStringLiteral("PSum"), 0, 200, 100, 20, QStringLiteral("[SUM(QryMain.\"AMOUNT\")] [COUNT()]"),
                QStringLiteral("0.00"));
        const QByteArray before = report.toXml();

        ReportFiller filler(report);
        const PreparedReport r = filler.prepare();
        QCOMPARE(filler.usedTwoPasses(), twoPasses);
        QCOMPARE(r.pageCount(), 2);
        QCOMPARE(r.pages[0].objects.first().text, headers[0]);
        QCOMPARE(r.pages[1].objects.first().text, headers[1]);
        // Page sums: 1 + 2 + 10 + 20 + 30 = 63 over 5 records on page 1, and 40 + 50 + 0.5 = 90.5
        // over 3 on page 2.
        QCOMPARE(placed(r.pages[0], QStringLiteral("Head")),
                 (QStringList{"Code@38,58=A1", "Amount@138,58=1.00", "Line@58,88=5", "Line@58,108=7", "DSum@38,128=12",
                              "Code@38,148=A2", "Amount@138,148=2.00", "Line@58,178=5", "DSum@38,198=5",
                              "Code@38,218=B1", "Amount@138,218=10.00", "Line@58,248=5", "DSum@38,268=5",
                              "Code@38,288=B2", "Amount@138,288=20.00", "Line@58,318=5", "DSum@38,338=5",
                              "Code@38,358=B3", "Amount@138,358=30.00", "Line@58,388=5", "DSum@38,408=5",
                              "PSum@38,441=63.00 5.00"}));
        QCOMPARE(placed(r.pages[1], QStringLiteral("Head")),
                 (QStringList{"Code@38,58=B4", "Amount@138,58=40.00", "Line@58,88=5", "DSum@38,108=5",
                              "Code@38,128=B5", "Amount@138,128=50.00", "Line@58,158=5", "DSum@38,178=5",
                              "Code@38,198=C1", "Amount@138,198=0.50!red", "Line@58,228=5", "DSum@38,248=5",
                              "PSum@38,441=90.50 3.00"}));
        // Filling changed nothing in the template.
        QCOMPARE(amount->fontColor(), clBlack);
        QCOMPARE(report.toXml(), before);
    }

    // Stretched memos grow with their text and push the bands below; a stretched
    // line and a stretched frame follow the band's height; a band taller than the
    // room left breaks between lines and goes on over the next pages; nothing
    // reaches into the page footer and no line is lost or printed twice.
    void stretchingMemosPushAndBreak()
    {
        Report report(&m_form);
        ReportPage *page = customPage(report, 100, 100, 100, 50);
        addBand(page, BandType::PageHeader, 0, 20, QStringLiteral("PH"));
        addMemo(page, QStringLiteral("Head"), 0, 0, 300, 20, QStringLiteral("Page [PAGE#] of [TOTALPAGES]"));
        addBand(page, BandType::MasterData, 40, 20, QStringLiteral("Doc"), QStringLiteral("QryDocs"));
        addMemo(page, QStringLiteral("Code"), 0, 40, 60, 20, QStringLiteral("[QryDocs.\"CODE\"]"));
        MemoView *descr = addMemo(page, QStringLiteral("Descr"), 60, 40, 300, 20, QStringLiteral("[QryDocs.\"DESCR\"]"));
        descr->setStretched(true);
        descr->setFrameTyp(FrameSide::All);
        auto *rule = new LineView(page);
        rule->setName(QStringLiteral("Rule"));
        rule->setGeometry(370, 40, 0, 20);
        rule->setStretched(true);
        addMemo(page, QStringLiteral("Fixed"), 400, 40, 60, 20, QStringLiteral("fixed"));
        addBand(page, BandType::MasterFooter, 80, 20, QStringLiteral("MF"));
        addMemo(page, QStringLiteral("End"), 0, 80, 100, 20, QStringLiteral("End"));
        addBand(page, BandType::PageFooter, 200, 20, QStringLiteral("PF"));
        addMemo(page, QStringLiteral("Foot"), 0, 200, 100, 20, QStringLiteral("[PAGE#]"));

        // D1 to D3 and the start of D4 fill page 1, D4's lines fill page 2, and D4 ends on page 3
        // followed by the master footer.
        const PreparedReport r = ReportFiller(report).prepare();
        QCOMPARE(r.pageCount(), 3);
        // The body runs from 38 + 20 = 58 down to 480 - 19 - 20 = 441.
        const int bodyTop = 38 + 20, footerTop = 480 - 19 - 20;
        // The height one line takes in the default font; the bounds only assert that one line fits
        // a 20-unit memo.
        const int lineHeight = MemoLayout::heightFor(1, ReportFont());
        QVERIFY(lineHeight > 10 && lineHeight < 20);
        // The texts of each page, in order.
        auto texts = [](const PreparedPage &p) {
            QStringList out;
            for (const PreparedObject &o : p.objects)
                out << o.name + u'=' + QString(o.text).replace(u'\n', u'|');
            return out;
        };
        const QStringList page1 = texts(r.pages[0]);
        QCOMPARE(page1.mid(0, 13),
                 (QStringList{"Head=Page 1 of 3", "Code=D1", "Descr=D1 line 1|D1 line 2", "Rule=", "Fixed=fixed", "Code=D2",
                              "Descr=D2 line 1|D2 line 2|D2 line 3|D2 line 4|D2 line 5|D2 line 6|D2 line 7|D2 line 8|"
                              "D2 line 9|D2 line 10|D2 line 11|D2 line 12",
                              "Rule=", "Fixed=fixed", "Code=D3", "Descr=D3 line 1", "Rule=", "Fixed=fixed"}));
        QCOMPARE(page1.last(), QStringLiteral("Foot=1"));
        QCOMPARE(texts(r.pages[2]).last(), QStringLiteral("Foot=3"));
        QCOMPARE(texts(r.pages[2]).at(texts(r.pages[2]).size() - 2), QStringLiteral("End=End"));

        // The 40 lines of D4 once each, in order, over the three pages; D4's code
        // and fixed memo only where the band starts.
        QStringList d4;
        int d4Codes = 0;
        for (const PreparedPage &p : r.pages)
            for (const PreparedObject &o : p.objects) {
                if (o.name == QLatin1String("Descr") && o.text.startsWith(QLatin1String("D4")))
                    d4 << o.text.split(u'\n');
                d4Codes += o.name == QLatin1String("Code") && o.text == QLatin1String("D4");
            }
        QCOMPARE(d4.size(), 40);
        for (int l = 0; l < 40; ++l)
            QCOMPARE(d4[l], QStringLiteral("D4 line %1").arg(l + 1));
        QCOMPARE(d4Codes, 1);

        // Descr and Rule objects are listed in band order, so each pair's top must equal the
        // running sum of the heights above it.
        for (int p = 0; p < r.pageCount(); ++p) {
            int y = p == 0 ? bodyTop : bodyTop; // the bands follow one another from the body's top
            QList<const PreparedObject *> descrs, rules;
            for (const PreparedObject &o : r.pages[p].objects) {
                if (o.name == QLatin1String("Foot")) {
                    QCOMPARE(o.top, footerTop);
                    continue;
                }
                if (o.name == QLatin1String("Head"))
                    continue;
                QVERIFY2(o.top + o.height <= footerTop, qPrintable(QStringLiteral("page %1: %2 reaches into the footer").arg(p + 1).arg(o.name)));
                // Nothing prints left of the 38-unit margin.
                QCOMPARE(o.left >= 38, true);
                if (o.name == QLatin1String("Descr"))
                    descrs << &o;
                if (o.name == QLatin1String("Rule"))
                    rules << &o;
                if (o.name == QLatin1String("Fixed"))
                    QCOMPARE(o.height, 20);
            }
            QCOMPARE(descrs.size(), rules.size());
            for (int i = 0; i < descrs.size(); ++i) {
                // Each band starts where the one above it ends.
                QCOMPARE(descrs[i]->top, y);
                // A stretched memo is never shorter than its design height of 20 or than its lines
                // need.
                QVERIFY(descrs[i]->height >= qMax(20, MemoLayout::heightFor(int(descrs[i]->text.count(u'\n')) + 1, ReportFont())));
                QCOMPARE(rules[i]->top, y);
                // The stretched rule follows the band's height, which its stretched Descr sets.
                QVERIFY2(rules[i]->height == descrs[i]->height,
                         qPrintable(QStringLiteral("page %1: %2").arg(p + 1).arg(texts(r.pages[p]).join(u' '))));
                y += descrs[i]->height;
            }
        }
        // Page 1 breaks D4 in the room under D3; page 2 is full of D4's lines.
        QCOMPARE(descrs(r.pages[0]).last()->top + descrs(r.pages[0]).last()->height, footerTop);
        // Page 2's only Descr is a piece of D4 filling the whole body: 441 - 58 = 383 units.
        QCOMPARE(descrs(r.pages[1]).size(), 1);
        QCOMPARE(descrs(r.pages[1]).first()->height, footerTop - bodyTop);
    }

    // A band that grew too tall for the room left moves whole to the next page
    // unless it allows splitting.
    void grownBandMovesOrSplits_data()
    {
        QTest::addColumn<bool>("allowSplit");
        QTest::addColumn<int>("d2Page");
        // Without splitting, D2's 12 lines cannot fit in the 11 left under D1, so D2 starts page
        // index 1; with splitting it starts on page 0.
        QTest::newRow("moves whole") << false << 1;
        QTest::newRow("splits") << true << 0;
    }
    void grownBandMovesOrSplits()
    {
        QFETCH(bool, allowSplit);
        QFETCH(int, d2Page);
        Report report(&m_form);
        ReportPage *page = report.addPage();
        // Room for 13 lines: D1 (2 lines) and 11 more, not for D2's 12.
        const int room = MemoLayout::heightFor(13, ReportFont()) + 1;
        // Converts units back to tenths of a millimetre (254 tenths per inch over 96 units per
        // inch), rounded up so the page is not shorter than room.
        page->setPaper(ReportPage::kCustomPaper, 2100, int(std::ceil(room * 254.0 / 96.0)));
        page->setMargins(0, 0, 0, 0);
        // Guards the arithmetic above: the page holds 13 lines but not 14.
        QVERIFY(page->heightUnits() >= room && page->heightUnits() < MemoLayout::heightFor(14, ReportFont()));
        BandView *doc = addBand(page, BandType::MasterData, 0, 10, QStringLiteral("Doc"), QStringLiteral("QryDocs"));
        doc->setAllowSplit(allowSplit);
        addMemo(page, QStringLiteral("Descr"), 0, 0, 300, 10, QStringLiteral("[QryDocs.\"DESCR\"]"))->setStretched(true);
        const PreparedReport r = ReportFiller(report).prepare();
        int firstD2Page = -1;
        for (int p = 0; p < r.pageCount() && firstD2Page < 0; ++p)
            for (const PreparedObject &o : r.pages[p].objects)
                if (o.text.startsWith(QLatin1String("D2 line 1\n")))
                    firstD2Page = p;
        QCOMPARE(firstD2Page, d2Page);
    }

    // A subreport prints the bands of its page from its place, moved right by its
    // left edge; the band under it follows the subreport; the subreport's page is
    // not printed as a page of its own.
    void subReport()
    {
        Report report(&m_form);
        // Paper 2970 tenths tall keeps everything on one page; margins of 100 are 38 units.
        ReportPage *page = customPage(report, 100, 100, 100, 100, 2970);
        addBand(page, BandType::ReportTitle, 0, 40, QStringLiteral("Title"));
        addMemo(page, QStringLiteral("TitleMemo"), 0, 0, 200, 20, QStringLiteral("Items"));
        auto *sub = new SubReportView(page);
        sub->setName(QStringLiteral("Sub"));
        // Placed at 200,10 inside the title band, so its bands start at 38 + 10 = 48 and its memos
        // move right to 38 + 200 + 10 = 248.
        sub->setGeometry(200, 10, 300, 20);
        // Index of the report page whose bands the subreport prints; pageCount of 1 shows that
        // page does not print on its own.
        sub->setSubPage(1);
        addBand(page, BandType::ReportSummary, 100, 20, QStringLiteral("Summary"));
        // SUM with a band name adds up the records SubData printed: all 8 amounts, 153.5.
        addMemo(page, QStringLiteral("After"), 0, 100, 200, 20, QStringLiteral("After [SUM(QryMain.\"AMOUNT\", SubData)]"));
        ReportPage *subPage = report.addPage();
        addBand(subPage, BandType::MasterData, 0, 20, QStringLiteral("SubData"), QStringLiteral("QryMain"));
        addMemo(subPage, QStringLiteral("SubCode"), 10, 0, 100, 20, QStringLiteral("[LINE#] [QryMain.\"CODE\"]"));
        addBand(subPage, BandType::MasterFooter, 20, 20, QStringLiteral("SubFooter"));
        addMemo(subPage, QStringLiteral("SubTotal"), 10, 20, 100, 20, QStringLiteral("[SUM(QryMain.\"AMOUNT\")]"));
        const PreparedReport r = ReportFiller(report).prepare();
        QCOMPARE(r.pageCount(), 1);
        QStringList expected{"TitleMemo@38,38=Items"};
        for (int i = 0; i < 8; ++i)
            expected << QStringLiteral("SubCode@248,%1=%2 %3").arg(48 + 20 * i).arg(i + 1).arg(QStringList{"A1", "A2", "B1", "B2", "B3", "B4", "B5", "C1"}[i]);
        // The 8 rows fill 48..208, the sub footer follows at 208, and the summary follows the
        // subreport at 228.
        expected << "SubTotal@248,208=153.5" << "After@38,228=After 153.5";
        QCOMPARE(placed(r.pages[0]), expected);
    }

    // "Page N of M" and totals in headers: a group header shows its group's total
    // and count, the page header the total of its page, the title the report's.
    void pageCountAndHeaderTotals()
    {
        Report report(&m_form);
        ReportPage *page = customPage(report, 100, 100, 100, 50);
        addBand(page, BandType::PageHeader, 0, 20, QStringLiteral("PH"));
        addMemo(page, QStringLiteral("Head"), 0, 0, 400, 20,
                QStringLiteral("Page [PAGE#] of [TOTALPAGES]: [FORMATFLOAT('0.00', SUM(QryMain.\"AMOUNT\"))]"));
        addBand(page, BandType::ReportTitle, 20, 20, QStringLiteral("Title"));
        addMemo(page, QStringLiteral("Grand"), 0, 20, 300, 20, QStringLiteral("All [SUM(QryMain.\"AMOUNT\")] in [COUNT()]"),
                QStringLiteral("0.00"));
        addBand(page, BandType::GroupHeader, 40, 20, QStringLiteral("GH"))->setGroupCondition(QStringLiteral("QryMain.\"GRP\""));
        addMemo(page, QStringLiteral("Grp"), 0, 40, 300, 20,
                QStringLiteral("[QryMain.\"GRP\"]: [SUM(QryMain.\"AMOUNT\")] in [COUNT()]"), QStringLiteral("0.00"));
        addBand(page, BandType::MasterData, 60, 60, QStringLiteral("Master"), QStringLiteral("QryMain"));
        addMemo(page, QStringLiteral("Code"), 0, 60, 100, 20, QStringLiteral("[QryMain.\"CODE\"]"));
        addBand(page, BandType::GroupFooter, 120, 20, QStringLiteral("GF"));
        addMemo(page, QStringLiteral("GrpEnd"), 0, 120, 300, 20, QStringLiteral("[SUM(QryMain.\"AMOUNT\")]"), QStringLiteral("0.00"));
        addBand(page, BandType::PageFooter, 200, 20, QStringLiteral("PF"));

        // Headers show totals of records printed below them, which needs the second pass: group
        // B's header shows 150.00 although B4 and B5 print on page 2.
        ReportFiller filler(report);
        const PreparedReport r = filler.prepare();
        QVERIFY(filler.usedTwoPasses());
        QCOMPARE(r.pageCount(), 2);
        // Master bands are 60 tall: B3 ends at 438, and B4 would end at 498, past the footer at
        // 441. The page header shows its own page's total, 63.00.
        QCOMPARE(placed(r.pages[0]),
                 (QStringList{"Head@38,38=Page 1 of 2: 63.00", "Grand@38,58=All 153.50 in 8.00", "Grp@38,78=A: 3.00 in 2.00",
                              "Code@38,98=A1", "Code@38,158=A2", "GrpEnd@38,218=3.00", "Grp@38,238=B: 150.00 in 5.00",
                              "Code@38,258=B1", "Code@38,318=B2", "Code@38,378=B3"}));
        QCOMPARE(placed(r.pages[1]),
                 (QStringList{"Head@38,38=Page 2 of 2: 90.50", "Code@38,58=B4", "Code@38,118=B5", "GrpEnd@38,178=150.00",
                              "Grp@38,198=C: 0.50 in 1.00", "Code@38,218=C1", "GrpEnd@38,278=0.50"}));
    }

    // A group footer shows the last record of its own group: the group's name in the
    // footer is the group that ended, not the one that starts.
    void groupFooterShowsItsGroup()
    {
        Report report(&m_form);
        // Paper 5000 tenths tall keeps all three groups on one page.
        ReportPage *page = customPage(report, 100, 100, 100, 50, 5000);
        addBand(page, BandType::GroupHeader, 0, 20, QStringLiteral("GH"))->setGroupCondition(QStringLiteral("QryMain.\"GRP\""));
        addMemo(page, QStringLiteral("Grp"), 0, 0, 300, 20, QStringLiteral("[QryMain.\"GRP\"]"));
        addBand(page, BandType::MasterData, 20, 20, QStringLiteral("Master"), QStringLiteral("QryMain"));
        addMemo(page, QStringLiteral("Code"), 0, 20, 100, 20, QStringLiteral("[QryMain.\"CODE\"]"));
        addBand(page, BandType::GroupFooter, 40, 20, QStringLiteral("GF"));
        addMemo(page, QStringLiteral("GrpEnd"), 0, 40, 300, 20,
                QStringLiteral("[QryMain.\"GRP\"] ends with [QryMain.\"CODE\"]: [COUNT()]"));
        const PreparedReport r = ReportFiller(report).prepare();
        QStringList ends;
        for (const PreparedObject &o : r.pages[0].objects)
            if (o.name == QLatin1String("GrpEnd"))
                ends << o.text;
        QCOMPARE(ends, (QStringList{"A ends with A2: 2", "B ends with B5: 5", "C ends with C1: 1"}));
    }

    // The overlay band prints on every page at its place in the design, under the
    // page's other objects.
    void overlayOnEveryPage()
    {
        Report report(&m_form);
        ReportPage *page = customPage(report, 100, 100, 100, 50);
        // The overlay's design place is taken from the page margins, not the band flow: Draft
        // prints at 38 + 50 = 88, 38 + 300 = 338 on each page and comes first in the object list.
        addBand(page, BandType::Overlay, 300, 40, QStringLiteral("Over"));
        addMemo(page, QStringLiteral("Draft"), 50, 300, 200, 40, QStringLiteral("DRAFT [PAGE#]"));
        addBand(page, BandType::MasterData, 0, 80, QStringLiteral("Master"), QStringLiteral("QryMain"));
        addMemo(page, QStringLiteral("Code"), 0, 0, 100, 20, QStringLiteral("[QryMain.\"CODE\"]"));
        const PreparedReport r = ReportFiller(report).prepare();
        // No page footer, so the body ends at 480 - 19 = 461; 80-unit masters from 38 put B3 at
        // 358..438, and B4 would end at 518, so B4 opens page 2.
        QCOMPARE(r.pageCount(), 2);
        QCOMPARE(placed(r.pages[0]).first(), QStringLiteral("Draft@88,338=DRAFT 1"));
        QCOMPARE(placed(r.pages[0]).at(1), QStringLiteral("Code@38,38=A1"));
        QCOMPARE(placed(r.pages[1]).first(), QStringLiteral("Draft@88,338=DRAFT 2"));
        QCOMPARE(placed(r.pages[1]).at(1), QStringLiteral("Code@38,38=B4"));
    }

    void columnAndMasterBands()
    {
        Report report(&m_form);
        ReportPage *page = customPage(report, 0, 0, 0, 0);
        addBand(page, BandType::PageHeader, 0, 30, QStringLiteral("PH"));
        addMemo(page, QStringLiteral("PageHead"), 0, 0, 100, 20, QStringLiteral("P[PAGE#]"));
        addBand(page, BandType::ColumnHeader, 40, 20, QStringLiteral("CH"));
        addMemo(page, QStringLiteral("Cols"), 0, 40, 100, 20, QStringLiteral("Code"));
        addBand(page, BandType::MasterHeader, 60, 20, QStringLiteral("MH"));
        addMemo(page, QStringLiteral("ListHead"), 0, 60, 100, 20, QStringLiteral("List"));
        addBand(page, BandType::MasterData, 80, 60, QStringLiteral("MD"), QStringLiteral("QryMain"));
        addMemo(page, QStringLiteral("Code"), 0, 80, 100, 20, QStringLiteral("[QryMain.\"CODE\"]"));
        addBand(page, BandType::MasterFooter, 140, 20, QStringLiteral("MF"));
        addMemo(page, QStringLiteral("Sum"), 0, 140, 100, 20, QStringLiteral("[SUM(QryMain.\"AMOUNT\")]"));
        addBand(page, BandType::PageFooter, 200, 20, QStringLiteral("PF"));
        // No margins, and the memo-less page footer sits at 460.
        const PreparedReport r = ReportFiller(report).prepare();
        QCOMPARE(r.pageCount(), 2);
        // Bands at 0, 30 and 50, then 60-unit masters from 70: B4 ends at 430, and B5 would end at
        // 490, past 460.
        QCOMPARE(dump(r.pages[0]),
                 (QStringList{QStringLiteral("PageHead@0=P1"), QStringLiteral("Cols@30=Code"), QStringLiteral("ListHead@50=List"),
                              QStringLiteral("Code@70=A1"), QStringLiteral("Code@130=A2"), QStringLiteral("Code@190=B1"),
                              QStringLiteral("Code@250=B2"), QStringLiteral("Code@310=B3"), QStringLiteral("Code@370=B4")}));
        // Page 2 repeats the page and column headers but not the master header; the master footer
        // follows C1 with the unformatted sum 153.5.
        QCOMPARE(dump(r.pages[1]),
                 (QStringList{QStringLiteral("PageHead@0=P2"), QStringLiteral("Cols@30=Code"), QStringLiteral("Code@50=B5"),
                              QStringLiteral("Code@110=C1"), QStringLiteral("Sum@170=153.5")}));
    }

    void errorsNameTheMemo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown variable") << "[Nope]" << "Bad: unknown variable 'Nope'";
        QTest::newRow("syntax") << "[1 +]" << "Bad: unexpected end at position 4 of '1 +'";
        QTest::newRow("unknown field") << "[QryMain.\"NOPE\"]" << "Bad: unknown field or property QryMain.NOPE";
    }
    // Parse and evaluation errors alike leave prepare with the memo's name in front.
    void errorsNameTheMemo()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        Report report(&m_form);
        ReportPage *page = report.addPage();
        addBand(page, BandType::MasterData, 0, 20, QStringLiteral("Master"), QStringLiteral("QryMain"));
        addMemo(page, QStringLiteral("Bad"), 0, 0, 100, 20, text);
        try {
            ReportFiller(report).prepare();
            QFAIL("no error");
        } catch (const ReportError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    void variablesAndPageFooterScript()
    {
        // The fixed clock makes [DATE] print 2024/05/01.
        FixedClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 30)));
        Report report(&m_form);
        // Variable values are expressions: the quotes make 'Stock' a text, and 2 and 15 are
        // numbers.
        report.setVariable(QStringLiteral("ReportTitle"), QStringLiteral("'Stock'"));
        report.setVariable(QStringLiteral("MemoRptArtLine"), QStringLiteral("2"));
        report.setVariable(QStringLiteral("MemoRptArtHeight"), QStringLiteral("15"));
        ReportPage *page = customPage(report, 0, 0, 0, 0);
        addBand(page, BandType::ReportTitle, 0, 20, QStringLiteral("Title"));
        addMemo(page, QStringLiteral("TitleMemo"), 0, 0, 300, 20, QStringLiteral("[ReportTitle] [DATE]"), QStringLiteral("yyyy/mm/dd"));
        // The script sets Height to 2 * 15 = 30 for the band and MemoRptArticle, and, with
        // FREESPACE over 30, sets CURY to 480 - 30 = 450, so the article prints at 450 with height
        // 30.
        BandView *footer = addBand(page, BandType::PageFooter, 100, 40, QStringLiteral("KxnPageFooter4RptArt"));
        footer->setScript({QStringLiteral("begin"), QStringLiteral("  Height                := [MemoRptArtLine * MemoRptArtHeight]"),
                           QStringLiteral("  MemoRptArticle.Height := Height"),
                           QStringLiteral("  if [FREESPACE] > [MemoRptArtLine * MemoRptArtHeight] then"),
                           QStringLiteral("    CURY := PageHeight - Height;"), QStringLiteral("end")});
        addMemo(page, QStringLiteral("MemoRptArticle"), 0, 100, 300, 40, QStringLiteral("article"));
        ReportFiller filler(report);
        const PreparedReport r = filler.prepare();
        // No [TOTALPAGES] anywhere, so a single pass is enough.
        QVERIFY(!filler.usedTwoPasses());
        QCOMPARE(dump(r.pages[0]), (QStringList{QStringLiteral("TitleMemo@0=Stock 2024/05/01"),
                                                QStringLiteral("MemoRptArticle@450=article")}));
        QCOMPARE(r.pages[0].objects[1].height, 30);
    }

    void highlightAndInvisible()
    {
        Report report(&m_form);
        ReportPage *page = report.addPage();
        addBand(page, BandType::MasterData, 0, 20, QStringLiteral("Master"), QStringLiteral("QryMain"));
        MemoView *m = addMemo(page, QStringLiteral("Amt"), 0, 0, 100, 20, QStringLiteral("[QryMain.\"AMOUNT\"]"));
        m->setHighlightCondition(QStringLiteral("QryMain.\"AMOUNT\" >= 40"));
        m->setHighlightFontColor(clRed);
        m->setHighlightFillColor(clYellow);
        MemoView *hidden = addMemo(page, QStringLiteral("Hidden"), 100, 0, 100, 20, QStringLiteral("x"));
        // The memo is found by name regardless of case: 'hidden' matches Hidden.
        QVERIFY(report.setViewProp(QStringLiteral("hidden"), QStringLiteral("VISIBLE"), false));
        QVERIFY(!hidden->visible());
        auto *line = new LineView(page);
        // A line inside the master band repeats with each record.
        line->setGeometry(0, 19, 200, 0);
        QStringList beforePrint;
        report.OnBeforePrint = [&](ReportView *v) { beforePrint << v->kind(); };
        const PreparedReport r = ReportFiller(report).prepare();
        // 8 records each print Amt and the line, giving 16 objects; Hidden prints nowhere, and
        // OnBeforePrint fires once per printed object.
        QCOMPARE(r.pages[0].objects.size(), 16);
        QCOMPARE(beforePrint.size(), 16);
        int red = 0;
        for (const PreparedObject &o : r.pages[0].objects)
            if (o.isMemo() && o.font.color == clRed) {
                ++red;
                QCOMPARE(o.fillColor, clYellow);
            }
        // Only amounts 40 and 50 meet the >= 40 condition, and each highlighted memo also takes
        // the yellow fill.
        QCOMPARE(red, 2);
    }
};

QTEST_MAIN(TestReportFill)
#include "tst_reportfill.moc"
