/*
 * Covers the add-in objects of the report engine. The first tests check the bar code encoders
 * directly: the Code 39 and Code 128 symbol tables, module counts, check symbols, the EAN-13
 * layout and their errors, and that PageRenderer draws the modules as bars. The next test
 * registers an outside kind through StampObject and fills a report that uses every add-in kind
 * against the SALES query kept in m_form. It then dumps the prepared objects, draws the page and
 * round-trips the prepared report. The rich text tests write PDF files and check the link targets
 * kept in them, and they cover cancelling a long layout and the limit on nested tables. The last
 * test checks that a bad bar code value fails the fill with the object's name.
 */
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportFile.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/objects/BarcodeEncoder.h"
#include "platform/report/objects/BarcodeObject.h"
#include "platform/report/objects/CheckBoxObject.h"
#include "platform/report/objects/CrossTableObject.h"
#include "platform/report/objects/ReportObjectKind.h"
#include "platform/report/objects/RichTextObject.h"
#include "platform/report/objects/ShapeObject.h"
#include "platform/report/render/PageRenderer.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/vcl/Query.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/QpdfTools.h"
#include "tests/support/ReportTemplateParts.h"
#include "tests/support/TempCatalogue.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace kx;

namespace {

// Builds a band 700 wide at the given top: an empty data set name gives a report title band, any
// other a master data band. Its name comes from the top, so top 200 gives Band200.
BandView *dataBand(ReportPage *page, int top, int height, const QString &dataSet)
{
    auto *b = new BandView(page);
    b->setName(QStringLiteral("Band%1").arg(top));
    b->setBandType(dataSet.isEmpty() ? BandType::ReportTitle : BandType::MasterData);
    b->setGeometry(0, top, 700, height);
    b->setDataSet(dataSet);
    return b;
}

// Creates a view of any type on the page, with name and geometry, and sets a one-line memo only
// when text is given.
template <typename View>
View *addView(ReportPage *page, const QString &name, int left, int top, int width, int height,
              const QString &text = QString())
{
    auto *v = new View(page);
    v->setName(name);
    v->setGeometry(left, top, width, height);
    if (!text.isEmpty())
        v->setMemo({text});
    return v;
}

// An add-in kind registered from outside the engine, as a picture object would be.
class StampView : public AddInView
{
    Q_OBJECT
    Q_PROPERTY(QString Word MEMBER m_word)
public:
    // The kind name must match the one StampObject::kind returns and the one StampObject::create
    // builds.
    explicit StampView(QObject *parent = nullptr) : AddInView(QStringLiteral("Stamp"), parent) {}
    // Exposed as the Word property; the filler copies it into the prepared text, so the dump shows
    // PAID.
    QString m_word = QStringLiteral("PAID");
};

// An object kind defined outside the engine: create makes the design-time view, prepare fills the
// prepared entry, and draw paints it.
class StampObject : public ReportObjectKind
{
public:
    QString kind() const override { return QStringLiteral("Stamp"); }
    QString hint() const override { return QStringLiteral("Insert a stamp"); }
    ReportView *create() const override { return new StampView; }
    void prepare(ReportView &view, ObjectFillContext &, QList<PreparedObject> &out) const override
    {
        // Writes into the first entry of out: the word becomes the text and Angle 30 goes into its
        // data, where addInsFill reads it.
        out.first().text = static_cast<StampView &>(view).m_word;
        out.first().data.insert(QStringLiteral("Angle"), 30);
    }
    void draw(QPainter &painter, const PreparedObject &o) const override
    {
        // A red fill, which addInsFill finds at a pixel inside a stamp's rectangle.
        painter.fillRect(QRectF(o.left, o.top, o.width, o.height), Qt::red);
    }
};

} // namespace

class TestReportObjects : public QObject
{
    Q_OBJECT
    TempCatalogue m_cat;
    QObject m_form;

private Q_SLOTS:
    // Four sales rows sorted by REGION and MONTH DESC give N Jan, N Jan, N Feb, S Jan, because
    // "Jan" sorts after "Feb".
    void initTestCase()
    {
        m_cat.open(QStringLiteral("OBJ"), QStringLiteral("obj"));
        m_cat.exec(QStringLiteral("obj"), QStringLiteral("CREATE TABLE SALES(REGION VARCHAR(5), MONTH VARCHAR(3), AMOUNT FLOAT, PAID INTEGER, EAN VARCHAR(13))"));
        // Every row has the same 12-digit EAN, to which the encoder adds the check digit 1.
        const QList<QVariantList> rows = {{"N", "Jan", 10.0, 1, "400638133393"}, {"N", "Feb", 5.0, 0, "400638133393"},
                                          {"S", "Jan", 7.5, 0, "400638133393"}, {"N", "Jan", 2.5, 1, "400638133393"}};
        for (const QVariantList &r : rows)
            m_cat.exec(QStringLiteral("obj"), QStringLiteral("INSERT INTO SALES VALUES(?, ?, ?, ?, ?)"), r);
        addQuery(&m_form, QStringLiteral("QrySales"), QStringLiteral("obj"),
                 QStringLiteral("SELECT REGION, MONTH, AMOUNT, PAID, EAN FROM SALES ORDER BY REGION, MONTH DESC"));
    }

    void code39Patterns()
    {
        // 3 wide elements of 9; letters, digits, - . space * with 2 wide bars,
        // $ / + % with none; all different.
        QSet<QString> seen;
        // 44 characters, each with a pattern of 9 elements, bars at even positions and spaces at
        // odd ones.
        for (QChar c : QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*")) {
            const QString p = BarcodeEncoder::code39Pattern(c);
            QCOMPARE(p.size(), 9);
            QCOMPARE(p.count(u'w'), 3);
            int wideBars = 0;
            for (int i = 0; i < 9; i += 2)
                wideBars += p[i] == u'w';
            // Wide bars are counted at even indices only: two for letters, digits, '-', '.', space
            // and '*', none for $ / + %.
            QCOMPARE(wideBars, QStringLiteral("$/+%").contains(c) ? 0 : 2);
            seen.insert(p);
        }
        QCOMPARE(seen.size(), 44);
        // "*A*": three characters of 15 modules and two gaps.
        const QString m = BarcodeEncoder::code39(QStringLiteral("A"));
        // A wide element is 3 modules and a narrow one 1, so 6 narrow and 3 wide make 15; two
        // narrow gaps join the three characters: 47.
        QCOMPARE(m.size(), 3 * 15 + 2);
        QVERIFY(m.startsWith(QStringLiteral("100010111011101"))); // * = n w n n w n w n n
    }

    void code128Patterns()
    {
        // Every symbol is 11 modules of 3 bars and 3 spaces; the stop is 13.
        QSet<QString> seen;
        // Values 0 to 105 are the symbols; each pattern gives 6 widths, alternately bar and space,
        // summing to 11 modules.
        for (int v = 0; v < 106; ++v) {
            const QString p = QString::fromLatin1(BarcodeEncoder::code128Pattern(v));
            QCOMPARE(p.size(), 6);
            int sum = 0;
            for (QChar c : p)
                sum += c.unicode() - '0';
            QCOMPARE(sum, 11);
            seen.insert(p);
        }
        QCOMPARE(seen.size(), 106);
        // Value 106 is the stop: 7 widths summing to 13.
        QCOMPARE(QString::fromLatin1(BarcodeEncoder::code128Pattern(106)), QStringLiteral("2331112"));
    }

    void encodings_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modules");
        QTest::addColumn<QString>("error");
        // Code 128: start, data, check, stop (11 each, the stop 13).
        QTest::newRow("Code128 text") << "Code128" << "Ab-1" << 11 * 6 + 13 << "";
        // Set C packs digit pairs: 3 pairs plus start and check give 5 symbols of 11, then the
        // stop.
        QTest::newRow("Code128 digits in set C") << "CODE128" << "123456" << 11 * 5 + 13 << "";
        // Five digits stay in set B one by one: start, 5, check = 7 symbols of 11, then the stop.
        QTest::newRow("Code128 odd digits in set B") << "Code128" << "12345" << 11 * 7 + 13 << "";
        QTest::newRow("Code128 non-ASCII") << "Code128" << "品" << 0 << "Code 128 cannot carry the character '品'";
        // "*AB-12*" is 7 characters of 15 modules with 6 gaps.
        QTest::newRow("Code39") << "Code39" << "AB-12" << 7 * 15 + 6 << "";
        QTest::newRow("Code39 lower case") << "Code39" << "ab" << 0 << "Code 39 cannot carry the character 'a'";
        QTest::newRow("Code39 star inside") << "Code39" << "A*B" << 0 << "Code 39 cannot carry the character '*'";
        // EAN-13 is always 95 modules; 12 digits get a check digit computed for them.
        QTest::newRow("EAN-13 of 12 digits") << "EAN13" << "400638133393" << 95 << "";
        QTest::newRow("EAN-13 checked") << "EAN-13" << "4006381333931" << 95 << "";
        QTest::newRow("EAN-13 wrong check digit") << "EAN13" << "4006381333932" << 0
                                                 << "EAN-13 '4006381333932': the check digit should be 1";
        QTest::newRow("EAN-13 letters") << "EAN13" << "40063813339X" << 0 << "EAN-13 needs 12 or 13 digits, not '40063813339X'";
        QTest::newRow("unknown kind") << "QR" << "x" << 0 << "bar code kind 'QR' is not available (Code39, Code128, EAN13)";
    }
    void encodings()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, modules);
        QFETCH(QString, error);
        try {
            const QString m = BarcodeEncoder::encode(kind, text);
            QVERIFY2(error.isEmpty(), "no error");
            QCOMPARE(m.size(), modules);
            // Every valid symbol begins and ends with a bar module.
            QVERIFY(m.startsWith(u'1') && m.endsWith(u'1'));
        } catch (const ReportError &e) {
            QCOMPARE(e.message(), error);
        }
    }

    void code128CheckSymbol()
    {
        // "Ab": start B (104) + 1*33 ('A') + 2*66 ('b') = 269, 269 mod 103 = 63.
        const QString m = BarcodeEncoder::code128(QStringLiteral("Ab"));
        // Start, 'A' and 'b' take modules 0 to 32, so the check symbol occupies 33 to 43.
        const QString check = m.mid(33, 11);
        QString expected;
        bool bar = true;
        // The expected modules are built from the widths of symbol 63, starting with a bar and
        // switching at each width.
        for (const char *p = BarcodeEncoder::code128Pattern(63); *p; ++p, bar = !bar)
            expected += QString(*p - '0', bar ? u'1' : u'0');
        QCOMPARE(check, expected);
    }

    // Start guard 3 modules, 6 left digits of 7, centre guard 5 at 45, 6 right digits of 7 and end
    // guard 3: 95 in all.
    void ean13Structure()
    {
        const QString m = BarcodeEncoder::ean13(QStringLiteral("400638133393"));
        QCOMPARE(m.left(3), QStringLiteral("101"));
        QCOMPARE(m.mid(45, 5), QStringLiteral("01010"));
        QCOMPARE(m.right(3), QStringLiteral("101"));
        // First digit 4: parity L G L L G G; the second digit 0 in L is 0001101.
        QCOMPARE(m.mid(3, 7), QStringLiteral("0001101"));
        // The third digit 0 in G is 0100111; the last digit (check 1) in R is 1100110.
        QCOMPARE(m.mid(10, 7), QStringLiteral("0100111"));
        // The last right-hand digit starts at 3 + 42 + 5 + 35 = 85.
        QCOMPARE(m.mid(85, 7), QStringLiteral("1100110"));
    }

    // Drawn at two pixels a module, the bars read back as the modules.
    void barcodeDrawsItsModules()
    {
        PreparedObject o;
        o.kind = QStringLiteral("Barcode");
        o.left = 10;
        o.top = 10;
        const QString modules = BarcodeEncoder::ean13(QStringLiteral("400638133393"));
        // Two pixels per module: 95 modules give 190 pixels.
        o.width = int(modules.size()) * 2;
        o.height = 40;
        o.data.insert(QStringLiteral("Modules"), modules);
        // No text is drawn, so only bars can darken the sampled row.
        o.data.insert(QStringLiteral("ShowText"), false);
        QImage img(o.width + 20, 60, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        PageRenderer::drawObject(p, o);
        p.end();
        QString read;
        // Samples the second pixel of each module at y 30, inside the bars' height of 10 to 50,
        // and reads dark as 1.
        for (int m = 0; m < modules.size(); ++m)
            read += qGray(img.pixel(10 + 2 * m + 1, 30)) < 128 ? u'1' : u'0';
        QCOMPARE(read, modules);
    }

    // The add-ins prepared by the filler: a check box from an expression, a bar code
    // from a field, a shape, a rich text with an escaped value, a cross table, and
    // a kind registered from outside the engine.
    void addInsFill()
    {
        // Adds the kind before the report is built; the lower-case lookup shows kind names are
        // matched without regard to case.
        ReportObjectKind::add(std::make_shared<StampObject>());
        QVERIFY(ReportView::isKindRegistered(QStringLiteral("stamp")));
        Report report(&m_form);
        ReportPage *page = report.addPage();
        page->setMargins(0, 0, 0, 0);
        dataBand(page, 0, 200, QString());
        // The cross table sits in the title band: with a row header and cells 60 wide, its columns
        // start at 0, 60, 120 and 180.
        auto *cross = addView<CrossTableView>(page, QStringLiteral("Cross"), 0, 10, 400, 50);
        cross->m_dataSet = QStringLiteral("QrySales");
        cross->m_rowField = QStringLiteral("REGION");
        cross->m_columnField = QStringLiteral("MONTH");
        cross->m_cellField = QStringLiteral("AMOUNT");
        cross->m_cellFormat = QStringLiteral("0.00");
        cross->m_cellWidth = 60;
        cross->m_rowHeaderWidth = 60;
        // The data band starts at 200, 40 high, so the four records print at 200, 240, 280 and
        // 320.
        dataBand(page, 200, 40, QStringLiteral("QrySales"));
        addView<CheckBoxView>(page, QStringLiteral("Paid"), 0, 200, 20, 20, QStringLiteral("[QrySales.\"PAID\"]"));
        auto *bar = addView<BarcodeView>(page, QStringLiteral("Ean"), 30, 200, 190, 40, QStringLiteral("[QrySales.\"EAN\"]"));
        bar->setBarType(QStringLiteral("EAN13"));
        addView<ShapeView>(page, QStringLiteral("Oval"), 230, 200, 20, 20)->setShapeType(ShapeView::Ellipse);
        // The text in the bracketed expression is a literal, so its markup comes out as plain
        // text: the prepared text is "N <i>&".
        addView<RichTextView>(page, QStringLiteral("Rich"), 260, 200, 200, 20,
                              QStringLiteral("<b>[QrySales.\"REGION\"]</b> [' <i>&']"));
        addView<StampView>(page, QStringLiteral("Stamp1"), 470, 200, 40, 20);
        const PreparedReport r = ReportFiller(report).prepare();
        QCOMPARE(r.pageCount(), 1);
        QStringList dump;
        for (const PreparedObject &o : r.pages[0].objects) {
            QString line = QStringLiteral("%1:%2@%3,%4=%5").arg(o.kind, o.name).arg(o.left).arg(o.top).arg(o.text);
            if (o.kind == QLatin1String("CheckBox"))
                line += o.data.value(QStringLiteral("Checked")).toBool() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
            if (o.kind == QLatin1String("Barcode"))
                line += QStringLiteral(" %1 modules").arg(o.data.value(QStringLiteral("Modules")).toString().size());
            if (o.kind == QLatin1String("Stamp"))
                line += QStringLiteral(" %1").arg(o.data.value(QStringLiteral("Angle")).toInt());
            dump << line;
        }
        // The cross table: rows N, S; columns Jan, Feb (as they first appear), totals.
        const QStringList table{"Memo:Cross.Corner@0,10=",       "Memo:Cross.Column@60,10=Jan",  "Memo:Cross.Column@120,10=Feb",
                                "Memo:Cross.Column@180,10=合计", "Memo:Cross.Row@0,28=N",        "Memo:Cross.Cell@60,28=12.50",
                                "Memo:Cross.Cell@120,28=5.00",   "Memo:Cross.Cell@180,28=17.50", "Memo:Cross.Row@0,46=S",
                                "Memo:Cross.Cell@60,46=7.50",    "Memo:Cross.Cell@120,46=",      "Memo:Cross.Cell@180,46=7.50",
                                "Memo:Cross.Row@0,64=合计",      "Memo:Cross.Cell@60,64=20.00",  "Memo:Cross.Cell@120,64=5.00",
                                "Memo:Cross.Cell@180,64=25.00"};
        QCOMPARE(dump.mid(0, table.size()), table);
        // The title band grew with the table (4 rows of 18 from 10): the data rows
        // start under it.
        const QStringList rows = dump.mid(table.size());
        // Five objects for each of the four records.
        QCOMPARE(rows.size(), 4 * 5);
        // The bar code's text shows the value with its check digit added, 4006381333931.
        QCOMPARE(rows.mid(0, 5), (QStringList{"CheckBox:Paid@0,200= [x]", "Barcode:Ean@30,200=4006381333931 95 modules",
                                              "Shape:Oval@230,200=", "RichText:Rich@260,200=N <i>&", "Stamp:Stamp1@470,200=PAID 30"}));
        QCOMPARE(rows.at(5), QStringLiteral("CheckBox:Paid@0,240= [x]"));
        // The third record is N Feb with PAID 0, so its box is unchecked; the first two are the N
        // Jan rows, both paid.
        QCOMPARE(rows.at(10), QStringLiteral("CheckBox:Paid@0,280= [ ]"));
        // Every kind draws without error.
        QImage img(800, 400, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        PageRenderer::drawPage(p, r.pages[0]);
        p.end();
        // (480, 250) lies inside the second record's stamp, which covers 470 to 510 by 240 to 260.
        QCOMPARE(img.pixelColor(480, 250), QColor(Qt::red));
        // The prepared report keeps the add-ins' data through a save and a load.
        PreparedReport loaded;
        loaded.fromBytes(r.toBytes());
        // Compares the prepared report after toBytes and fromBytes with the original.
        QVERIFY(loaded == r);
    }

    // Links in rich text: the written PDF passes qpdf's check and holds URI actions
    // with encoded targets only; a link of another scheme is no link.
    void richTextLinksStayURIs()
    {
        if (!qpdfInstalled())
            QSKIP("qpdf is not installed");
        Report report(&m_form);
        ReportPage *page = report.addPage();
        dataBand(page, 0, 100, QString());
        // The first target holds parentheses and PDF-like names, the second uses javascript:, and
        // the third has non-ASCII characters and a backslash.
        addView<RichTextView>(page, QStringLiteral("Rich"), 0, 0, 600, 100,
                              QStringLiteral("<a href=\"http://a/)/S/JavaScript/JS(app.alert(1)\">one</a> "
                                             "<a href=\"javascript:app.alert(2)\">two</a> "
                                             "<a href=\"https://erp.example.com/订单\\x\">three</a>"));
        const PreparedReport r = ReportFiller(report).prepare();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rich.pdf"));
        PdfOutput::write(r, file);
        QString said;
        QVERIFY2(qpdfCheck(file, &said), qPrintable(said));
        const PdfActions actions = pdfActions(file);
        QVERIFY2(actions.error.isEmpty() && actions.forbidden.isEmpty(), qPrintable(actions.error + actions.forbidden.join(u' ')));
        // Only two URI actions: the javascript: link is dropped.
        QCOMPARE(actions.kinds, (QStringList{"/URI", "/URI"}));
        QStringList uris = actions.uris;
        uris.sort();
        // Parentheses become %28 and %29, and the Chinese characters and backslash are
        // percent-encoded as UTF-8 bytes.
        QCOMPARE(uris, (QStringList{"http://a/%29/S/JavaScript/JS%28app.alert%281%29",
                                    "https://erp.example.com/%E8%AE%A2%E5%8D%95%5Cx"}));
    }

    // Neighbouring links whose targets change (dropped or encoded) in a table of rich
    // texts: the template is saved and read again, filled, the prepared report saved
    // and opened again, and written as PDF. Every word is in the file, which passes
    // qpdf's check and carries the allowed targets only. (A fill that never ends
    // fails the run by its time limit.)
    void richTextNeighbouringLinks_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QStringList>("uris");
        // A non-ASCII host is percent-encoded as UTF-8, while the file: and ftp: links are
        // dropped.
        QTest::newRow("idn, file, ftp")
            << QStringLiteral("<a href=\"http://例子.com/\">alpha</a><a href=\"file:///c:/x\">beta</a><a href=\"ftp://x/\">gamma</a>")
            << QStringLiteral("alphabetagamma") << QStringList{QStringLiteral("http://%E4%BE%8B%E5%AD%90.com/")};
        // Fragment links and a mailto: with no address give no URI.
        QTest::newRow("fragment, bare mailto, fragment")
            << QStringLiteral("<a href=\"#top\">delta</a><a href=\"mailto:\">epsilon</a><a href=\"#end\">zeta</a>")
            << QStringLiteral("deltaepsilonzeta") << QStringList();
        QTest::newRow("script around a kept link")
            << QStringLiteral("<a href=\"javascript:x\">eta</a><a href=\"https://a.example/(1)\">theta</a><a href=\"javascript:y\">iota</a>")
            << QStringLiteral("etathetaiota") << QStringList{QStringLiteral("https://a.example/%281%29")};
        // Sixty links alternating between #n and ftp:, none of which is kept, with their words run
        // together.
        QString many, words;
        for (int i = 0; i < 60; ++i) {
            many += QStringLiteral("<a href=\"%1\">w%2</a>").arg(i % 2 ? QStringLiteral("ftp://h/") : QStringLiteral("#n")).arg(i);
            words += QStringLiteral("w%1").arg(i);
        }
        QTest::newRow("sixty in a row") << many << words << QStringList();
    }
    void richTextNeighbouringLinks()
    {
        QFETCH(QString, html);
        QFETCH(QString, words);
        QFETCH(QStringList, uris);
        if (!qpdfInstalled() || !popplerInstalled())
            QSKIP("qpdf or poppler-utils is not installed");
        // The design is written to XML inside its own scope and read into a fresh report, so the
        // fill uses only what the file holds.
        QByteArray xml;
        {
            Report design(&m_form);
            ReportPage *page = design.addPage();
            dataBand(page, 0, 30, QString());
            addView<RichTextView>(page, QStringLiteral("Rich"), 0, 0, 600, 20, html)->setStretched(true);
            // The same text in a cell of a table, in the summary below.
            addBand(page, BandType::ReportSummary, 30, 30, QStringLiteral("Summary"));
            addView<RichTextView>(page, QStringLiteral("InTable"), 0, 30, 600, 20,
                                  QStringLiteral("<table border=1><tr><td>%1</td></tr><tr><td>end</td></tr></table>").arg(html))
                ->setStretched(true);
            xml = ReportFile::write(design);
        }
        Report report(&m_form);
        ReportFile::read(report, xml);
        const PreparedReport filled = ReportFiller(report).prepare();
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("rich.prp"));
        filled.saveToFile(saved);
        PreparedReport opened;
        opened.loadFromFile(saved);
        // Two objects on the first page: Rich in the title and InTable in the summary.
        QCOMPARE(opened.pages[0].objects.size(), 2);
        // The links sit next to each other without spaces, so their words join into one string.
        QCOMPARE(opened.pages[0].objects[0].text, words);
        const QString file = dir.filePath(QStringLiteral("rich.pdf"));
        PdfOutput::write(opened, file);
        QString said;
        QVERIFY2(qpdfCheck(file, &said), qPrintable(said));
        // The words as the file holds them, wherever a line broke.
        const QString text = pdfText(file).remove(QRegularExpression(QStringLiteral("\\s")));
        // Whitespace is removed because a line may break inside the run of words; the words appear
        // once in each of the two objects.
        QCOMPARE(text.count(words), 2);
        QVERIFY(text.contains(QStringLiteral("end")));
        const PdfActions actions = pdfActions(file);
        QVERIFY2(actions.error.isEmpty() && actions.forbidden.isEmpty(), qPrintable(actions.error + actions.forbidden.join(u' ')));
        // Each object carries the same links, so every allowed URI appears twice.
        QStringList expected = uris + uris;
        expected.sort();
        QStringList got = actions.uris;
        got.sort();
        QCOMPARE(got, expected);
    }

    // A rich text of many links takes a while to lay out: a cancel during it ends the
    // fill there (the second progress report can only come from inside the layout).
    void richTextLayoutCanBeCancelled()
    {
        QString html;
        // 20000 links make the layout long enough to report progress from inside it.
        for (int i = 0; i < 20000; ++i)
            html += QStringLiteral("<a href=\"ftp://h/%1\">w%1</a> ").arg(i);
        Report report(&m_form);
        ReportPage *page = report.addPage();
        dataBand(page, 0, 30, QString());
        addView<RichTextView>(page, QStringLiteral("Many"), 0, 0, 600, 20, html)->setStretched(true);
        ReportFiller filler(report);
        int reports = 0;
        filler.OnProgress = [&](const FillProgress &) {
            // Cancels on the second progress report, which comes from inside the layout.
            if (++reports == 2)
                filler.cancel();
        };
        try {
            filler.prepare();
            QFAIL("the fill was not cancelled");
        } catch (const ReportError &e) {
            // The cancel error carries the object's name in front of the filler's cancel message.
            QCOMPARE(e.message(), QStringLiteral("Many: ") + ReportFiller::cancelledMessage());
        }
        // Exactly two reports: the fill ended at the cancel and reported nothing after it.
        QCOMPARE(reports, 2);
    }

    // Tables nested deeper than the rich text accepts fail the fill at once, naming
    // the object; at the limit the text fills.
    void richTextTableDepthIsBounded_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("fills");
        // Rows at the limit, one level above it and at 20 levels; only the first should fill.
        QTest::newRow("at the limit") << RichTextObject::kMaxTableDepth << true;
        QTest::newRow("one deeper") << RichTextObject::kMaxTableDepth + 1 << false;
        QTest::newRow("20 levels") << 20 << false;
    }
    void richTextTableDepthIsBounded()
    {
        QFETCH(int, depth);
        QFETCH(bool, fills);
        QString html = QStringLiteral("inner");
        // Each pass wraps the previous html in one more table, so depth passes give depth levels.
        for (int d = 0; d < depth; ++d)
            html = QStringLiteral("<table border=1><tr><td>%1</td><td>x</td></tr><tr><td>y</td></tr></table>").arg(html);
        // tableDepth must count the nesting the loop built before the fill is tried.
        QCOMPARE(RichTextObject::tableDepth(html), depth);
        Report report(&m_form);
        ReportPage *page = report.addPage();
        dataBand(page, 0, 100, QString());
        addView<RichTextView>(page, QStringLiteral("Nested"), 0, 0, 600, 100, html)->setStretched(true);
        try {
            const PreparedReport r = ReportFiller(report).prepare();
            QVERIFY(fills);
            QVERIFY(r.pages[0].objects.first().text.contains(QStringLiteral("inner")));
        } catch (const ReportError &e) {
            QVERIFY2(!fills, qPrintable(e.message()));
            // The error names the object and the limit.
            QCOMPARE(e.message(), QStringLiteral("Nested: tables nested deeper than %1 levels").arg(RichTextObject::kMaxTableDepth));
        }
    }

    void badBarcodeNamesTheObject()
    {
        Report report(&m_form);
        ReportPage *page = report.addPage();
        dataBand(page, 0, 40, QString());
        // "12AB" is neither 12 nor 13 digits, so the encoder refuses it during the fill.
        addView<BarcodeView>(page, QStringLiteral("Bar9"), 0, 0, 100, 40, QStringLiteral("12AB"))->setBarType(QStringLiteral("EAN13"));
        try {
            ReportFiller(report).prepare();
            QFAIL("no error");
        } catch (const ReportError &e) {
            // The encoder's message is prefixed with the object's name, "Bar9: ".
            QCOMPARE(e.message(), QStringLiteral("Bar9: EAN-13 needs 12 or 13 digits, not '12AB'"));
        }
    }
};

QTEST_MAIN(TestReportObjects)
#include "tst_reportobjects.moc"
