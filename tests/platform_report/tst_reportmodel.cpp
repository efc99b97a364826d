/*
 * Checks the report model: templates are saved to XML and loaded back unchanged, and object kinds
 * that are not available, bad values and malformed files are refused with set messages.
 * buildTemplate fills one template with a memo, band, picture, line, subreport and an outside
 * add-in kind. Several tests load it, so the Stamp kind must first be registered in initTestCase.
 * Further tests cover the hook that rewrites display formats during a load, lookups of objects,
 * properties and data sets by name, paper numbers, conversion of number formats to spreadsheet
 * ones, the cell grid that LayoutOptimizer builds from object rectangles, and the errors of
 * XlsxWorkbook for cells past the sheet.
 */
#include "platform/report/export/LayoutOptimizer.h"
#include "platform/report/export/SpreadsheetFormat.h"
#include "platform/report/export/XlsxWorkbook.h"
#include "platform/report/model/AddInView.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/LineView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/PictureView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/model/SubReportView.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace kx;

namespace {

// An add-in kind registered from outside the engine.
class StampView : public AddInView
{
    Q_OBJECT
    Q_PROPERTY(bool Checked MEMBER m_checked)
public:
    // The kind name passed here must match the name registered in initTestCase and the element
    // name used for this object in the template.
    StampView() : AddInView(QStringLiteral("Stamp")) {}
    // Exposed as the Checked property; templateRoundTripIsByteIdentical reads it back as true
    // after a save and a load.
    bool m_checked = false;
};

// Sets at least one value of each kind the round trip checks; the second page, on custom paper of
// 1000 by 1500, makes two pages.
void buildTemplate(Report &r)
{
    r.setTitle(QStringLiteral("库存报表"));
    r.setInitialZoom(Report::ZoomPageWidth);
    // The value holds a doubled quote and the characters < > &, which the XML must escape and
    // restore exactly.
    r.setVariable(QStringLiteral("ReportTitle"), QStringLiteral("'It''s <stock> & more'"));
    // A bool true is read back as the text "True".
    r.setVariable(QStringLiteral("CostPermission"), true);
    ReportPage *p = r.addPage();
    p->setPaper(9);
    // In landscape, paperWidth stays 2100 while widthUnits gives the turned width (1123 in the
    // round-trip test).
    p->setOrientation(ReportPage::Landscape);
    p->setMargins(100, 150, 100, 150);
    auto *b = new BandView(p);
    b->setName(QStringLiteral("Band1"));
    b->setBandType(BandType::MasterData);
    // The band spans 100 to 120, so Memo1 at top 100 is inside it and bandOf returns Band1.
    b->setGeometry(0, 100, 700, 20);
    b->setDataSet(QStringLiteral("QryMain"));
    auto *m = new MemoView(p);
    m->setName(QStringLiteral("Memo1"));
    m->setGeometry(10, 100, 120, 20);
    m->setMemo({QStringLiteral("[QryMain.\"CODE\"]"), QStringLiteral("第二行")});
    // 'A' is the format that formatHookRunsForEveryMemo replaces in its hook.
    m->setDisplayFormat(QStringLiteral("'A'"));
    m->setFontName(QStringLiteral("WenQuanYi Zen Hei"));
    m->setFontStyle(FontStyle::Bold);
    m->setAlignment(MemoAlign::Right | MemoAlign::Middle);
    m->setFrameTyp(FrameSide::All);
    m->setFrameWidth(1.5);
    m->setHighlightCondition(QStringLiteral("Value < 0"));
    m->setCostEffect(true);
    m->setScript({QStringLiteral("begin"), QStringLiteral("  Visible := True"), QStringLiteral("end")});
    auto *pic = new PictureView(p);
    pic->setName(QStringLiteral("PictureCompany"));
    // A 4-by-4 red image; the round trip checks pixel (1, 1) to confirm the picture data survives
    // the file.
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    pic->setPicture(img);
    auto *line = new LineView(p);
    line->setName(QStringLiteral("Line1"));
    line->setGeometry(0, 130, 700, 0);
    auto *sub = new SubReportView(p);
    sub->setName(QStringLiteral("Sub1"));
    sub->setSubPage(1);
    // StampView here has no parent argument in its constructor, so the parent is set afterwards to
    // place it on the page.
    auto *cb = new StampView;
    cb->setParent(p);
    cb->setName(QStringLiteral("Check1"));
    cb->m_checked = true;
    r.addPage()->setPaper(ReportPage::kCustomPaper, 1000, 1500);
}

} // namespace

class TestReportModel : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Registers a factory under "Stamp" so that templates naming that kind can be loaded,
        // including the one written from buildTemplate.
        ReportView::registerKind(QStringLiteral("Stamp"), [] { return new StampView; });
    }

    // Save, load and save again must give identical bytes, and the loaded values must equal those
    // written in buildTemplate.
    void templateRoundTripIsByteIdentical()
    {
        Report a;
        buildTemplate(a);
        const QString file = m_dir.filePath(QStringLiteral("stock.frf"));
        a.saveToFile(file);
        Report b;
        b.loadFromFile(file);
        const QString file2 = m_dir.filePath(QStringLiteral("stock2.frf"));
        b.saveToFile(file2);
        QFile f1(file), f2(file2);
        QVERIFY(f1.open(QIODevice::ReadOnly) && f2.open(QIODevice::ReadOnly));
        const QByteArray bytes = f1.readAll();
        QCOMPARE(f2.readAll(), bytes);
        QVERIFY(bytes.startsWith("<?xml"));
        // Read back as written.
        QCOMPARE(b.title(), QStringLiteral("库存报表"));
        QCOMPARE(b.initialZoom(), int(Report::ZoomPageWidth));
        // Variable names and object names are found without regard to case: "reporttitle" and
        // "memo1" find what was set as ReportTitle and Memo1.
        QCOMPARE(b.variable(QStringLiteral("reporttitle")), QStringLiteral("'It''s <stock> & more'"));
        QCOMPARE(b.variable(QStringLiteral("CostPermission")), QStringLiteral("True"));
        QCOMPARE(b.pages().size(), 2);
        ReportPage *p = b.pages().first();
        QCOMPARE(p->paperNumber(), 9);
        QCOMPARE(p->paperWidth(), 2100);
        QVERIFY(p->isLandscape());
        QCOMPARE(p->widthUnits(), 1123);
        auto *m = qobject_cast<MemoView *>(b.findObject(QStringLiteral("memo1")));
        QVERIFY(m);
        QCOMPARE(m->memo(), (QStringList{QStringLiteral("[QryMain.\"CODE\"]"), QStringLiteral("第二行")}));
        QCOMPARE(m->frameWidth(), 1.5);
        QVERIFY(m->costEffect());
        QCOMPARE(m->alignment(), MemoAlign::Right | MemoAlign::Middle);
        QCOMPARE(m->script().size(), 3);
        QCOMPARE(p->bandOf(m)->name(), QStringLiteral("Band1"));
        auto *pic = qobject_cast<PictureView *>(b.findObject(QStringLiteral("PictureCompany")));
        QVERIFY(pic);
        QCOMPARE(pic->picture().pixelColor(1, 1), QColor(Qt::red));
        auto *cb = qobject_cast<StampView *>(b.findObject(QStringLiteral("Check1")));
        QVERIFY(cb);
        QVERIFY(cb->m_checked);
        QCOMPARE(qobject_cast<SubReportView *>(b.findObject(QStringLiteral("Sub1")))->subPage(), 1);
        QCOMPARE(b.pages().last()->paperNumber(), ReportPage::kCustomPaper);
        QCOMPARE(b.pages().last()->paperHeight(), 1500);
    }

    // A template that uses an object kind this build does not have does not load,
    // and the message names the object and its kind.
    void unknownKindDoesNotLoad_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("chart") << "Chart" << "line 2: Chart1: object kind 'Chart' is not available (charts are not drawn by this report engine)";
        QTest::newRow("OLE") << "OLE" << "line 2: Chart1: object kind 'OLE' is not available (OLE objects exist only on Windows)";
        QTest::newRow("unregistered add-in") << "AdvPicture" << "line 2: Chart1: object kind 'AdvPicture' is not available";
    }
    void unknownKindDoesNotLoad()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // The kind string becomes the element name, so the object Chart1 is declared with that
        // kind.
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KxReport Version=\"1\">"
                               "<Page><" + kind.toUtf8() + " Name=\"Chart1\" Left=\"5\"/></Page></KxReport>";
        Report r;
        try {
            r.loadFromXml(xml);
            // Reached only if the load did not throw.
            QFAIL("no error");
        } catch (const ReportError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    // The engine's add-in kinds load and save with their properties.
    void addInKindsRoundTrip()
    {
        // One element for each add-in kind of the engine, each with attributes of its own.
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KxReport Version=\"1\"><Page>"
                               "<Barcode Name=\"Bar1\" BarType=\"EAN13\" ShowText=\"false\"/>"
                               "<CheckBox Name=\"Chk\" Checked=\"true\" CheckStyle=\"1\"/>"
                               "<Shape Name=\"Oval\" ShapeType=\"2\"/><RoundRect Name=\"RR\" Radius=\"5\"/>"
                               "<RichText Name=\"Rich\" Stretched=\"true\"/>"
                               "<CrossTable Name=\"Cross\" DataSet=\"QryMain\" RowField=\"GRP\"/></Page></KxReport>";
        Report r;
        r.loadFromXml(xml);
        QCOMPARE(r.findObject(QStringLiteral("Bar1"))->prop(QStringLiteral("BarType")).toString(), QStringLiteral("EAN13"));
        QCOMPARE(r.findObject(QStringLiteral("Bar1"))->prop(QStringLiteral("ShowText")).toBool(), false);
        QCOMPARE(r.findObject(QStringLiteral("Chk"))->prop(QStringLiteral("CheckStyle")).toInt(), 1);
        QCOMPARE(r.findObject(QStringLiteral("Oval"))->prop(QStringLiteral("ShapeType")).toInt(), 2);
        QCOMPARE(r.findObject(QStringLiteral("RR"))->prop(QStringLiteral("Radius")).toInt(), 5);
        QCOMPARE(r.findObject(QStringLiteral("Cross"))->prop(QStringLiteral("RowField")).toString(), QStringLiteral("GRP"));
        // Empty kept properties mean each attribute was taken up by its kind, none set aside as
        // unknown.
        for (const QString &name : {QStringLiteral("Bar1"), QStringLiteral("Chk"), QStringLiteral("Oval"),
                                    QStringLiteral("RR"), QStringLiteral("Rich"), QStringLiteral("Cross")})
            QVERIFY2(r.findObject(name)->keptProperties().isEmpty(), qPrintable(name));
        // Loading the written XML and writing it again must give the same bytes.
        Report again;
        again.loadFromXml(r.toXml());
        QCOMPARE(again.toXml(), r.toXml());
    }

    // Every text of a template comes back from a save and a load as it was, in
    // lines (memo, script), in attributes of objects and of the report, and in
    // variables; what is loaded is saved again byte for byte.
    void everyTextRoundTrips_data()
    {
        // Each row is one awkward text: line ends, control characters, NUL, non-characters,
        // unpaired surrogates, escape-like backslashes, markup and characters outside the basic
        // plane.
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb");
        QTest::newRow("lone CR") << QStringLiteral("a\rb\r");
        QTest::newRow("LF and tab") << QStringLiteral("\ta\nb\t");
        QTest::newRow("blanks at the ends") << QStringLiteral("  a  ");
        QTest::newRow("control characters") << QStringLiteral("a") + QChar(1) + QStringLiteral("b") + QChar(0x1F);
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        QTest::newRow("non-characters") << QString(QChar(0xFFFE)) + QChar(0xFFFF);
        QTest::newRow("unpaired surrogate") << QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y") + QChar(0xDC00);
        QTest::newRow("escape-like text with a control") << QStringLiteral("\\u0041\\\\") + QChar(2);
        QTest::newRow("escape-like text alone") << QStringLiteral("C:\\u0041\\x");
        QTest::newRow("markup") << QStringLiteral("<a href=\"x\">&amp;</a> ]]> 'q'");
        QTest::newRow("outside the basic plane") << QStringLiteral("𠀀 😀 한글");
    }
    void everyTextRoundTrips()
    {
        QFETCH(QString, text);
        Report a;
        a.setTitle(text);
        // The text is also part of a variable's name, so names round-trip as well as values.
        a.setVariable(QStringLiteral("V") + text, text);
        ReportPage *p = a.addPage();
        auto *m = new MemoView(p);
        m->setName(QStringLiteral("M1"));
        // The text is placed as the first and the last line around "second", so any extra split or
        // join of lines changes the count or order and fails the comparison.
        m->setMemo({text, QStringLiteral("second"), text});
        m->setScript({text});
        m->setFontName(text);
        m->setHighlightCondition(text);
        const QByteArray xml = a.toXml();
        Report b;
        b.loadFromXml(xml);
        QCOMPARE(b.title(), text);
        // Exactly one variable must come back; a name that splits or merges would give another
        // count.
        QCOMPARE(b.variables().size(), 1);
        QCOMPARE(b.variables().first().first, QStringLiteral("V") + text);
        QCOMPARE(b.variables().first().second, text);
        auto *m2 = qobject_cast<MemoView *>(b.findObject(QStringLiteral("M1")));
        QVERIFY(m2);
        QCOMPARE(m2->memo(), (QStringList{text, QStringLiteral("second"), text}));
        QCOMPARE(m2->script(), QStringList{text});
        QCOMPARE(m2->fontName(), text);
        QCOMPARE(m2->highlightCondition(), text);
        QCOMPARE(b.toXml(), xml);
    }

    // Attributes and elements this build does not know are kept by their exact
    // names, whatever the names hold, and the saved file loads again with them.
    void unknownAttributesAreKept()
    {
        // Non-ASCII attribute names on the report, page and memo, character references for CR LF,
        // lower and mixed case names, and an unknown child element holding lines.
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<KxReport Version=\"1\" 报表名称=\"库存\" ÄÖ=\"1\">"
                               "<Page 页边=\"5\"><Memo Name=\"M1\" 名称=\"值&#13;&#10;二\" class=\"a\" Class2=\"b\">"
                               "<注释 Type=\"Lines\"><Line>一</Line><Line>二</Line></注释></Memo></Page></KxReport>";
        Report r;
        r.loadFromXml(xml);
        QCOMPARE(r.keptProperties().value(QStringLiteral("报表名称")).toString(), QStringLiteral("库存"));
        QCOMPARE(r.keptProperties().value(QStringLiteral("ÄÖ")).toString(), QStringLiteral("1"));
        QCOMPARE(r.pages().first()->keptProperties().value(QStringLiteral("页边")).toString(), QStringLiteral("5"));
        ReportView *m = r.findObject(QStringLiteral("M1"));
        QVERIFY(m);
        // Four kept entries on M1: 名称, class, Class2 and the element 注释.
        QCOMPARE(m->keptProperties().entries().size(), 4);
        // The references &#13;&#10; are read as CR LF.
        QCOMPARE(m->keptProperties().value(QStringLiteral("名称")).toString(), QStringLiteral("值\r\n二"));
        QCOMPARE(m->keptProperties().value(QStringLiteral("class")).toString(), QStringLiteral("a"));
        // The unknown element's Line children are kept as a list of strings.
        QCOMPARE(m->keptProperties().value(QStringLiteral("注释")).toStringList(), (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
        // Kept values are held in keptProperties, not as dynamic properties of the QObject.
        QVERIFY(m->dynamicPropertyNames().isEmpty());
        const QByteArray saved = r.toXml();
        Report again;
        again.loadFromXml(saved);
        QCOMPARE(again.toXml(), saved);
        QCOMPARE(again.findObject(QStringLiteral("M1"))->keptProperties(), m->keptProperties());
        QCOMPARE(again.keptProperties(), r.keptProperties());
        QCOMPARE(again.pages().first()->keptProperties(), r.pages().first()->keptProperties());
    }

    // The hook is set before loadFromXml because it runs during the load; it receives each memo
    // and its display format by reference and may change the format.
    void formatHookRunsForEveryMemo()
    {
        Report a;
        buildTemplate(a);
        Report b;
        QStringList seen;
        b.OnFormatMemo = [&](MemoView *m, QString &format) {
            seen << m->name() + u'=' + format;
            if (format == QStringLiteral("'A'"))
                format = QStringLiteral("#,##0.00");
        };
        b.loadFromXml(a.toXml());
        // Memo1 is the only memo in the template, so the hook runs exactly once.
        QCOMPARE(seen, QStringList{QStringLiteral("Memo1='A'")});
        auto *m = qobject_cast<MemoView *>(b.findObject(QStringLiteral("Memo1")));
        // The hook's change becomes the resolved format, while displayFormat and the saved XML
        // keep the template's 'A'.
        QCOMPARE(m->resolvedFormat(), QStringLiteral("#,##0.00"));
        QCOMPARE(m->displayFormat(), QStringLiteral("'A'"));
        QVERIFY(b.toXml().contains("DisplayFormat=\"'A'\""));
    }

    void badTemplates_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a template") << QByteArray("<Other/>") << "not a report template";
        QTest::newRow("newer version") << QByteArray("<KxReport Version=\"9\"/>") << "template version 9 is not supported";
        QTest::newRow("bad value") << QByteArray("<KxReport Version=\"1\"><Page><Memo Name=\"M\" Left=\"x\"/></Page></KxReport>")
                                   << "M: bad value of Left";
        // A malformed file reports the XML parser's message with its line.
        QTest::newRow("malformed") << QByteArray("<KxReport Version=\"1\"><Page>") << "line 1: Premature end of document.";
    }
    void badTemplates()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        Report r;
        try {
            r.loadFromXml(xml);
            QFAIL("no error");
        } catch (const ReportError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    void setViewPropAndDataSets()
    {
        // The data set and data source are children of the form, and the report is created as a
        // child of the same form so that findDataSet can reach them.
        QObject form;
        auto *ds = new DataSet(&form);
        ds->setObjectName(QStringLiteral("TblMain"));
        auto *src = new DataSource(&form);
        src->setObjectName(QStringLiteral("SrcMain"));
        src->setDataSet(ds);
        auto *r = new Report(&form);
        buildTemplate(*r);
        // A data set is found by its own name in any case, or through a data source's name to the
        // data set it points at; an unknown name gives nullptr.
        QCOMPARE(r->findDataSet(QStringLiteral("tblmain")), ds);
        QCOMPARE(r->findDataSet(QStringLiteral("SrcMain")), ds);
        QCOMPARE(r->findDataSet(QStringLiteral("Nothing")), nullptr);
        // Property names are matched without regard to case; setting the display format changes
        // the resolved format at once.
        QVERIFY(r->setViewProp(QStringLiteral("Memo1"), QStringLiteral("DISPLAYFORMAT"), QStringLiteral("0.0")));
        QCOMPARE(qobject_cast<MemoView *>(r->findObject(QStringLiteral("Memo1")))->resolvedFormat(), QStringLiteral("0.0"));
        // Setting Memo from a string replaces all lines with that one string.
        QVERIFY(r->setViewProp(QStringLiteral("Memo1"), QStringLiteral("Memo"), QStringLiteral("-")));
        QCOMPARE(r->findObject(QStringLiteral("Memo1"))->memo(), QStringList{QStringLiteral("-")});
        // An unknown property or an unknown object gives false.
        QVERIFY(!r->setViewProp(QStringLiteral("Memo1"), QStringLiteral("NoSuch"), 1));
        QVERIFY(!r->setViewProp(QStringLiteral("Nobody"), QStringLiteral("Visible"), false));
    }

    // Paper numbers map to sizes in tenths of a millimetre; only the custom number 256 takes the
    // passed 1000 by 500, the standard ones ignore them.
    void paperByWindowsNumber_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("A4") << 9 << 2100 << 2970;
        QTest::newRow("Letter") << 1 << 2159 << 2794;
        QTest::newRow("A3") << 8 << 2970 << 4200;
        QTest::newRow("custom") << 256 << 1000 << 500;
    }
    void paperByWindowsNumber()
    {
        QFETCH(int, number);
        QFETCH(int, width);
        QFETCH(int, height);
        ReportPage p;
        p.setPaper(number, 1000, 500);
        QCOMPARE(p.paperWidth(), width);
        QCOMPARE(p.paperHeight(), height);
        QCOMPARE(p.pageSize().windowsId(), number == 256 ? 256 : number);
    }

    // Each row pairs a format in the report's own notation with the expected spreadsheet format.
    void spreadsheetFormats_data()
    {
        QTest::addColumn<QString>("delphi");
        QTest::addColumn<QString>("sheet");
        // A leading comma asks for thousands grouping and becomes #,##0; a quoted literal such as
        // '元' becomes "元"; nn for minutes becomes mm; each section between semicolons is converted
        // separately.
        QTest::newRow("thousands") << ",0.00" << "#,##0.00";
        QTest::newRow("already spreadsheet-like") << "#,##0.00" << "#,##0.00";
        QTest::newRow("plain") << "0.00" << "0.00";
        QTest::newRow("integer thousands") << ",0" << "#,##0";
        QTest::newRow("sections") << ",0.00;-,0.00;0" << "#,##0.00;-#,##0.00;0";
        QTest::newRow("literal") << "0.00'元'" << "0.00\"元\"";
        QTest::newRow("date") << "yyyy/mm/dd" << "yyyy/mm/dd";
        QTest::newRow("minutes") << "hh:nn" << "hh:mm";
        QTest::newRow("empty") << "" << "";
    }
    void spreadsheetFormats()
    {
        QFETCH(QString, delphi);
        QFETCH(QString, sheet);
        QCOMPARE(SpreadsheetNumberFormat(delphi), sheet);
    }

    // Objects are given as left, top, right, bottom and tag, as the checks on object(2) show.
    void optimizerGrid()
    {
        LayoutOptimizer opt;
        opt.addObject({0, 0, 100, 20, 0});
        opt.addObject({100, 0, 150, 20, 1});
        opt.addObject({2, 20, 150, 40, 2}); // 2 units off the first edge
        // Without optimising, the column edges are 0, 2, 100 and 150, giving 3 columns, the first
        // only 2 wide.
        opt.optimize(LayoutOptimizer::optNone);
        QCOMPARE(opt.colCount(), 3);
        QCOMPARE(opt.colWidth(0), 2);
        // With optSmart the 2-unit sliver is merged, leaving edges 0, 100 and 150: 2 columns, the
        // first 100 wide.
        opt.optimize(LayoutOptimizer::optSmart);
        QCOMPARE(opt.colCount(), 2);
        QCOMPARE(opt.colWidth(0), 100);
        QCOMPARE(opt.rowCount(), 2);
        // Object 2 then covers columns 0 to 2 and row 1 to 2 (end indices exclusive), and keeps
        // its tag.
        const LayoutOptimizer::Object &o = opt.object(2);
        QCOMPARE(o.left, 0);
        QCOMPARE(o.right, 2);
        QCOMPARE(o.top, 1);
        QCOMPARE(o.bottom, 2);
        QCOMPARE(o.tag, 2);
    }

    // 1000 objects 3 units wide give 1001 column edges; with a cap of 400 the grid must shrink to
    // at most 400 columns, yet more than 100.
    void optimizerPieceCap()
    {
        LayoutOptimizer opt;
        opt.setMaxPieces(0, 400);
        for (int i = 0; i < 1000; ++i)
            opt.addObject({i * 3, 0, i * 3 + 3, 10, i});
        opt.optimize(LayoutOptimizer::optNone);
        QVERIFY(opt.colCount() <= 400);
        QVERIFY(opt.colCount() > 100);
    }

    // A write the workbook refuses is an error naming the cell, not a silent loss.
    void workbookWriteFailureIsAnError_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("message");
        QTest::newRow("row past the sheet") << 1048576 << 0 << "cell (row 1048577, column 1)";
        QTest::newRow("column past the sheet") << 0 << 16384 << "cell (row 1, column 16385)";
    }
    void workbookWriteFailureIsAnError()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, message);
        XlsxWorkbook book;
        const int sheet = book.addSheet(QStringLiteral("1"));
        // The last row (zero-based 1048575) is written without error, so the limit is exactly one
        // past it.
        book.addString(sheet, 1048575, 0, 0, QStringLiteral("last row"));
        // String, number and empty cells are tried in turn; each must throw an error whose message
        // starts with the cell and ": ".
        for (int kind = 0; kind < 3; ++kind) {
            try {
                if (kind == 0)
                    book.addString(sheet, row, column, 0, QStringLiteral("lost"));
                else if (kind == 1)
                    book.addDouble(sheet, row, column, 0, 1.5);
                else
                    book.addEmpty(sheet, row, column, 0);
                QFAIL("no error");
            } catch (const ReportError &e) {
                QVERIFY2(e.message().startsWith(message + QStringLiteral(": ")), qPrintable(e.message()));
            }
        }
    }

    // Object 0 spans 0 to 100 by 0 to 40 and object 1 spans 50 to 150 by 20 to 60, so edges 0, 50,
    // 100, 150 across and 0, 20, 40, 60, 80 down.
    void optimizerNeverOverlapsMerges()
    {
        LayoutOptimizer opt;
        opt.addObject({0, 0, 100, 40, 0});
        opt.addObject({50, 20, 150, 60, 1}); // overlaps the first
        opt.addObject({0, 60, 150, 80, 2});
        opt.optimize(LayoutOptimizer::optNone);
        const auto a = opt.object(0), b = opt.object(1);
        // Object 0 gets a 2-by-2 merge; object 1 would cover cell (1, 1) that is already merged,
        // so it stays a single cell.
        QCOMPARE(a.right - a.left, 2);
        QCOMPARE(a.bottom - a.top, 2);
        QCOMPARE(b.right - b.left, 1); // written unmerged in its first cell
        QCOMPARE(b.bottom - b.top, 1);
        QCOMPARE(opt.object(2).right - opt.object(2).left, 3);
    }
};

QTEST_MAIN(TestReportModel)
#include "tst_reportmodel.moc"
