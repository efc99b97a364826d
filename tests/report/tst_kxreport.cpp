// The framework's report component: field references of memos, report dates, the
// numeric-kind format hook, variables and properties by name, record counts, pictures,
// and drill-down links (built from the dictionary and from template scripts).
#include "framework/core/text/KxNumKind.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/component/KxRptFunctionLibrary.h"
#include "framework/report/component/frAdvPicture.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/PictureView.h"
#include "platform/report/model/ReportPage.h"
#include "platform/vcl/Query.h"
#include "tests/support/TempCatalogue.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/RptTemplateBuilder.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Kind formats that tell the kinds apart.
class DistinctKindFormats : public KxNumSettingsSource
{
public:
    // Both the decimals and the format just echo the kind number, so a resolved format "kindN"
    // shows which kind a memo picked.
    int numDecimals(int kind) const override { return kind; }
    int numRoundMode(int) const override { return 0; }
    QString numFormat(int kind) const override { return QStringLiteral("kind%1").arg(kind); }
};

QByteArray pngBytes(int w, int h)
{
    // A solid red w x h image encoded as PNG in memory, written to a file by loadPictureFile.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

// The texts of the objects of a prepared page by object name.
QString preparedText(const kx::PreparedReport &r, const QString &name)
{
    for (const kx::PreparedPage &p : r.pages)
        for (const kx::PreparedObject &o : p.objects)
            if (o.name == name)
                return o.text;
    return QStringLiteral("<none>");
}

} // namespace

class TestKxReport : public QObject
{
    Q_OBJECT

    TempCatalogue m_cat;

    // A form holding queries over ITEMS (3 rows) and an unopened one.
    QObject *makeForm(QObject *parent, int rows)
    {
        // The form owns its queries, so deleting the parent frees them. rows caps the IDs: ITEMS
        // holds five rows, so 3 opens three rows and 5 opens five.
        auto *form = new QObject(parent);
        auto *q = new kx::Query(form);
        q->setObjectName(QStringLiteral("QryItems"));
        q->setDatabaseName(QStringLiteral("rpt"));
        q->setSql({QStringLiteral("SELECT CODE, NAME FROM ITEMS WHERE ID <= %1 ORDER BY CODE").arg(rows)});
        q->open();
        // QryClosed is never opened, which is why its record count is 0.
        auto *closed = new kx::Query(form);
        closed->setObjectName(QStringLiteral("QryClosed"));
        closed->setDatabaseName(QStringLiteral("rpt"));
        closed->setSql({QStringLiteral("SELECT CODE FROM ITEMS")});
        return form;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Registered before any report is loaded, so template scripts can call the functions and
        // templates can hold AdvPicture objects.
        KxnRptFunctionLibrary::Register();
        TfrAdvPictureObject::Register();
        // The catalogue RPT is reached as database "rpt"; ITEMS gets IDs 1 to 5 with codes I1 to
        // I5.
        m_cat.open(QStringLiteral("RPT"), QStringLiteral("rpt"));
        m_cat.exec(QStringLiteral("rpt"), QStringLiteral("CREATE TABLE ITEMS (ID INTEGER, CODE VARCHAR(10), NAME VARCHAR(40))"));
        for (int i = 1; i <= 5; ++i)
            m_cat.exec(QStringLiteral("rpt"), QStringLiteral("INSERT INTO ITEMS VALUES (?,?,?)"),
                       {i, QStringLiteral("I%1").arg(i), QStringLiteral("Item %1").arg(i)});
    }

    void parseFieldRef_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("dataSet");
        QTest::addColumn<QString>("field");
        QTest::newRow("field") << "[QryMain.\"CODE\"]" << true << "QryMain" << "CODE";
        // Blanks around each part are trimmed, and text after the closing bracket is ignored,
        // whereas text before the opening bracket fails the parse.
        QTest::newRow("blanks trimmed") << "[ QryMain . \" CODE \" ] more" << true << "QryMain" << "CODE";
        QTest::newRow("second bracket") << "[[x.\"A\"]" << false << "" << "";
        QTest::newRow("caption in front") << "Caption [Q.\"A\"]" << false << "" << "";
        QTest::newRow("missing quote") << "[Q.\"A]" << false << "" << "";
        QTest::newRow("no dot") << "[Q\"A\"]" << false << "" << "";
        QTest::newRow("no closing bracket") << "[Q.\"A\"" << false << "" << "";
        QTest::newRow("empty field") << "[Q.\"\"]" << false << "" << "";
    }
    void parseFieldRef()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        // Both outputs start as "old"; the empty expected values on failure show that
        // ParseFieldRef clears them.
        QString dataSet = QStringLiteral("old"), field = QStringLiteral("old");
        QCOMPARE(ParseFieldRef(text, dataSet, field), ok);
        QTEST(dataSet, "dataSet");
        QTEST(field, "field");
    }

    void formatRptDate()
    {
        // Dates are written as yyyy/MM/dd.
        QCOMPARE(FormatRptDate(QDate(2024, 5, 1)), QStringLiteral("2024/05/01"));
        // 1899-12-30 and a null date both give an empty string.
        QCOMPARE(FormatRptDate(QDate(1899, 12, 30)), QString());
        QCOMPARE(FormatRptDate(QDate()), QString());
    }

    // A memo whose format is a quoted kind code shows the environment's format of
    // that kind; the template keeps the format as stored.
    void formatHook_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("amount") << "'A'" << "kind3";
        QTest::newRow("tax") << "'X'" << "kind5";
        QTest::newRow("invoice amount") << "'IA'" << "kind10";
        QTest::newRow("integer") << "'0'" << "kind11";
        QTest::newRow("plain mask") << ",0.00" << ",0.00";
        QTest::newRow("unknown code") << "'Z'" << "'Z'";
    }
    void formatHook()
    {
        QFETCH(QString, stored);
        DistinctKindFormats formats;
        // The formats source is installed only for this test and cleared at its end, since formats
        // is a local that goes out of scope.
        SetNumSettingsSource(&formats);
        KxnReport report;
        RptTemplateBuilder t(report);
        t.memo(QStringLiteral("Amount"), 0, 0, 100, 20, QStringLiteral("[1234.5]"))->setDisplayFormat(stored);
        // A round trip through XML shows that the stored format survives as written while
        // resolvedFormat maps it.
        report.loadFromXml(report.toXml());
        auto *memo = qobject_cast<kx::MemoView *>(report.findObject(QStringLiteral("Amount")));
        QCOMPARE(memo->displayFormat(), stored);
        QTEST(memo->resolvedFormat(), "shown");
        ClearNumSettingsSource(&formats);
    }

    // Adding a link twice keeps one, updated; only a new link marks its memo (red for
    // a key, blue otherwise, underlined, the highlight too); removing it unmarks.
    void foreigners()
    {
        KxnReport report;
        report.isHyperForeigner = true;
        RptTemplateBuilder t(report);
        kx::MemoView *code = t.memo(QStringLiteral("MemoCode"), 0, 0, 100, 20, QStringLiteral("[Q.\"CODE\"]"));
        kx::MemoView *cust = t.memo(QStringLiteral("MemoCust"), 0, 20, 100, 20, QStringLiteral("[Q.\"CUST\"]"));
        // The flag marks a key link, which is red; the condition travels with the link.
        report.AddForeigner(QStringLiteral("MemoCode"), QStringLiteral("ORDERS.CODE"), true, QStringLiteral("ISDEL=0"));
        report.AddForeigner(QStringLiteral("MemoCust"), QStringLiteral(" CUSTOMER . CODE "), false, QString());
        QCOMPARE(code->fontColor(), clRed);
        QCOMPARE(cust->fontColor(), clBlue);
        QVERIFY(cust->fontStyle() & kx::FontStyle::Underline);
        QVERIFY(cust->highlightFontStyle() & kx::FontStyle::Underline);
        QCOMPARE(cust->highlightFontColor(), clBlue);
        // Lookup by memo name ignores case, and the blanks around table and field are trimmed.
        QCOMPARE(*report.Foreigner(QStringLiteral("memocust")),
                 (KxnReportForeignerSpec{QStringLiteral("CUSTOMER"), QStringLiteral("CODE"), QString()}));

        // The colour is changed before the update so the test can see that an update leaves it
        // alone.
        cust->setFontColor(clGreen);
        // Adding for a memo that already has a link replaces table, field and condition, and the
        // count stays at 2.
        report.AddForeigner(QStringLiteral("MemoCust"), QStringLiteral("VENDOR.NO"), true, QStringLiteral("X=1"));
        QCOMPARE(report.ForeignerCount(), 2);
        QCOMPARE(*report.Foreigner(QStringLiteral("MemoCust")),
                 (KxnReportForeignerSpec{QStringLiteral("VENDOR"), QStringLiteral("NO"), QStringLiteral("X=1")}));
        QCOMPARE(cust->fontColor(), clGreen); // an update leaves the look alone
        // Without "." the table and field stay as they were.
        report.AddForeigner(QStringLiteral("MemoCust"), QStringLiteral("nodot"), false, QString());
        QCOMPARE(report.Foreigner(QStringLiteral("MemoCust"))->ForTable, QStringLiteral("VENDOR"));

        // Deleting a link restores black, removes the underline and sets the highlight back to
        // black.
        report.DelForeigner(QStringLiteral("MemoCode"));
        QVERIFY(!report.Foreigner(QStringLiteral("MemoCode")));
        QCOMPARE(code->fontColor(), clBlack);
        QVERIFY(!(code->fontStyle() & kx::FontStyle::Underline));
        QCOMPARE(code->highlightFontColor(), clBlack);

        // Clearing empties the list; MemoCust keeps the green it was given.
        report.ClearForeigners();
        QCOMPARE(report.ForeignerCount(), 0);
        QCOMPARE(cust->fontColor(), clGreen);
    }

    // A link that names no table or field is no link and marks nothing.
    void foreignerWithoutTableIsNoLink()
    {
        KxnReport report;
        report.isHyperForeigner = true;
        RptTemplateBuilder t(report);
        kx::MemoView *memo = t.memo(QStringLiteral("MemoX"), 0, 0, 100, 20, QStringLiteral("[Q.\"X\"]"));
        // Neither "no dot" nor an empty field after the dot adds a link.
        report.AddForeigner(QStringLiteral("MemoX"), QStringLiteral("NOFIELD"), false, QString());
        report.AddForeigner(QStringLiteral("MemoX"), QStringLiteral("TABLE."), false, QString());
        QCOMPARE(report.ForeignerCount(), 0);
        QCOMPARE(memo->fontColor(), clBlack);
        // With isForeignerOpenable off, even a well-formed T.F adds nothing.
        report.isForeignerOpenable = false;
        report.AddForeigner(QStringLiteral("MemoX"), QStringLiteral("T.F"), false, QString());
        QCOMPARE(report.ForeignerCount(), 0);
    }

    // The component's own settings belong to the form that holds it: a template keeps
    // the report's title and zoom, never the component's template name or drill-down
    // settings.
    void templateLeavesComponentSettings()
    {
        KxnReport designed;
        designed.ReportName = QStringLiteral("DESIGNED");
        designed.isForeignerOpenable = false;
        designed.setTitle(QStringLiteral("销售"));
        RptTemplateBuilder t(designed);
        const QByteArray xml = designed.toXml();
        // Neither component setting is written into the template.
        QVERIFY(!xml.contains("ReportName"));
        QVERIFY(!xml.contains("isForeignerOpenable"));
        KxnReport onForm;
        onForm.ReportName = QStringLiteral("ONFORM");
        onForm.ForeignerMasterFld = QStringLiteral("NO");
        onForm.loadFromXml(xml);
        // Loading keeps the form's own values; isForeignerOpenable is true even though the
        // designed report had it off.
        QCOMPARE(onForm.ReportName, QStringLiteral("ONFORM"));
        QCOMPARE(onForm.ForeignerMasterFld, QStringLiteral("NO"));
        QVERIFY(onForm.isForeignerOpenable);
        QCOMPARE(onForm.title(), QStringLiteral("销售"));
        // A template written with them keeps them as unknown attributes.
        QByteArray old = xml;
        // Adds a ReportName attribute to the root element, as a template written with it would
        // have.
        old.replace("<KxReport Version=\"1\"", "<KxReport Version=\"1\" ReportName=\"OLD\"");
        onForm.loadFromXml(old);
        QCOMPARE(onForm.ReportName, QStringLiteral("ONFORM"));
        // The attribute is not applied, but it is written back on the next save.
        QVERIFY(onForm.toXml().contains("ReportName=\"OLD\""));
    }

    void setViewPropAndDictVar()
    {
        DistinctKindFormats formats;
        SetNumSettingsSource(&formats);
        KxnReport report;
        RptTemplateBuilder t(report);
        kx::MemoView *memo = t.memo(QStringLiteral("Memo1"), 0, 0, 100, 20, QStringLiteral("x"));
        // Object and property names are both matched without regard to case; 'Q' resolves through
        // DistinctKindFormats to kind1.
        report.SetViewProp(QStringLiteral("Memo1"), QStringLiteral("displayformat"), QStringLiteral("'Q'"));
        QCOMPARE(memo->displayFormat(), QStringLiteral("'Q'"));
        QCOMPARE(memo->resolvedFormat(), QStringLiteral("kind1"));
        report.SetViewProp(QStringLiteral("MEMO1"), QStringLiteral("Visible"), false);
        QVERIFY(!memo->visible());
        // An unknown object name is ignored.
        report.SetViewProp(QStringLiteral("Missing"), QStringLiteral("Visible"), false); // nothing happens
        ClearNumSettingsSource(&formats);

        QStringList seen;
        // The hook runs once per SetDictVar with the report, the name and the value by reference;
        // whatever it leaves in value is what gets stored.
        report.OnSetDictVar = [&](KxnReport *sender, const QString &name, QVariant &value) {
            QCOMPARE(sender, &report);
            seen << name;
            if (name == QLatin1String("Changed"))
                value = QStringLiteral("'by hook'");
        };
        // Values are expression texts, hence the inner quotes.
        report.SetDictVar(QStringLiteral("Plain"), QStringLiteral("'text'"));
        report.SetDictVar(QStringLiteral("Changed"), QStringLiteral("'given'"));
        QCOMPARE(seen, (QStringList{QStringLiteral("Plain"), QStringLiteral("Changed")}));
        QCOMPARE(report.variable(QStringLiteral("Changed")), QStringLiteral("'by hook'"));
    }

    // A text given as a literal evaluates back to itself whatever quotes it holds.
    void quotedLiteralEvaluatesBack_data()
    {
        QTest::addColumn<QString>("text");
        // The rows cover a single quote, text that would read as a concatenation around a function
        // call if left unquoted, text that would read as a variable reference, and the empty text.
        QTest::newRow("quote") << "O'Brien";
        QTest::newRow("expression attempt") << "x'+KXNQRSTRFLD('DELETE FROM ITEMS')+'";
        QTest::newRow("brackets") << "[CompanyName] ''";
        QTest::newRow("empty") << "";
    }
    void quotedLiteralEvaluatesBack()
    {
        QFETCH(QString, text);
        QObject owner;
        KxnReport report(&owner);
        RptTemplateBuilder t(report);
        // A ReportTitle band prints once, so Shown appears exactly once.
        t.band(kx::BandType::ReportTitle, 0, 20, QStringLiteral("Title"));
        t.memo(QStringLiteral("Shown"), 0, 0, 600, 20, QStringLiteral("[Typed]"));
        // QuotedLiteral turns raw text into an expression that evaluates back to that text.
        report.SetDictVar(QStringLiteral("Typed"), KxnReport::QuotedLiteral(text));
        QCOMPARE(preparedText(report.PrepareReport(), QStringLiteral("Shown")), text);
    }

    void recordCountAndMasterDataSet()
    {
        QObject parent;
        QObject *form = makeForm(&parent, 3);
        KxnReport report(form);
        // Data-set names are matched without regard to case; makeForm opened three rows.
        QCOMPARE(report.GetDataSetRecordCount(QStringLiteral("qryitems")), 3);
        QCOMPARE(report.GetDataSetRecordCount(QStringLiteral("QryClosed")), 0);
        QCOMPARE(report.GetDataSetRecordCount(QStringLiteral("Missing")), 0);
        // There is no master data set until a MasterData band names one.
        QVERIFY(!report.GetMasterDataSet());
        RptTemplateBuilder t(report);
        t.band(kx::BandType::MasterData, 0, 20, QStringLiteral("Master"), QStringLiteral("QryItems"));
        // The band's data-set name resolves to the query object on the report's form.
        QCOMPARE(report.GetMasterDataSet(), form->findChild<kx::DataSet *>(QStringLiteral("QryItems")));
    }

    // A picture file goes into the engine's picture object and the framework's
    // AdvPicture; a missing file, a file that is no picture and an object that is no
    // picture change nothing.
    void loadPictureFile()
    {
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("logo.png"));
        const QString text = dir.filePath(QStringLiteral("logo.txt"));
        QFile f(png);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(20, 10));
        f.close();
        QFile t2(text);
        QVERIFY(t2.open(QIODevice::WriteOnly));
        t2.write("no picture");
        t2.close();
        KxnReport report;
        RptTemplateBuilder t(report);
        // Both picture kinds are placed directly on the page and found by name.
        auto *pic = new kx::PictureView(t.page());
        pic->setName(QStringLiteral("Pic"));
        auto *adv = new TfrAdvPictureView(t.page());
        adv->setName(QStringLiteral("Adv"));
        kx::MemoView *memo = t.memo(QStringLiteral("Memo"), 0, 0, 10, 10, QStringLiteral("m"));

        // A file that is no picture goes to Pic and a missing file goes to Adv; neither loads.
        report.LoadPictureFile(text, QStringLiteral("Pic"));
        report.LoadPictureFile(dir.filePath(QStringLiteral("missing.png")), QStringLiteral("Adv"));
        QVERIFY(pic->pictureData().isEmpty());
        QVERIFY(adv->IsEmpty());
        report.LoadPictureFile(png, QStringLiteral("Pic"));
        report.LoadPictureFile(png, QStringLiteral("Adv"));
        // The memo is not a picture object, and its text is unchanged.
        report.LoadPictureFile(png, QStringLiteral("Memo"));
        QCOMPARE(pic->picture().size(), QSize(20, 10));
        QCOMPARE(adv->Image().size(), QSize(20, 10));
        QCOMPARE(memo->memo(), QStringList{QStringLiteral("m")});
    }

    // Drill-down links from the dictionary: a field with a foreign reference links to
    // the record it refers to, the master's own key to the master record; a memo with a
    // caption in front of the field, a data set that does not exist and a table the
    // dictionary does not know give none. The schemas taken are listed for release.
    void buildForeigners()
    {
        OrdersProcess fx;
        // Rewrites the ORDERS schema: CUST takes domain CUSTCODE, whose reference points at
        // CUSTOMER.CODE, and ERI is the unique primary key.
        fx.execRepository(QStringLiteral("UPDATE P_XML SET XMLTEXT=? WHERE NAME='SCHEMA_ORDERS'"),
                          {QByteArray("<ORDERS><FD><ERI TP=\"C\" LN=\"16\"/><CODE TP=\"C\" LN=\"12\"/>"
                                      "<CUST TP=\"C\" LN=\"10\" DM=\"CUSTCODE\"/></FD><IX><PK UNQ=\"Y\">ERI</PK></IX>"
                                      "<DM><CUSTCODE><RT TB=\"CUSTOMER\" FD=\"CODE\"/></CUSTCODE></DM></ORDERS>")});
        // Gives ORDERS the table condition that its own links carry.
        fx.execRepository(QStringLiteral("UPDATE P_TBL SET CONDITION='ISDEL=0' WHERE NAME='ORDERS'"));
        // Switching the repository off and on makes it reload the changed schema and table rows.
        fx.repository()->SetActive(false);
        fx.repository()->SetActive(true);
        QObject form;
        auto *orders = new kx::Query(&form);
        orders->setObjectName(QStringLiteral("QryOrders"));
        orders->setDatabaseName(QStringLiteral("TOVIN"));
        orders->setSql({QStringLiteral("SELECT ERI,CODE,CUST FROM ORDERS O")});
        auto *holder = new QObject(&form); // data sets may lie deeper than the form's own
        auto *more = new kx::Query(holder);
        more->setObjectName(QStringLiteral("QryMore"));
        more->setDatabaseName(QStringLiteral("TOVIN"));
        more->setSql({QStringLiteral("SELECT CODE,CUST FROM ORDERS WHERE CODE > 'O'")});
        auto *lines = new kx::Query(&form);
        lines->setObjectName(QStringLiteral("QryLines"));
        lines->setDatabaseName(QStringLiteral("TOVIN"));
        lines->setSql({QStringLiteral("SELECT ITEM FROM ORDERLINE")});
        auto *other = new kx::Query(&form);
        other->setObjectName(QStringLiteral("QryOther"));
        other->setDatabaseName(QStringLiteral("TOVIN"));
        // NOSUCHTABLE is unknown to the dictionary, so QryOther's CODE gets no link.
        other->setSql({QStringLiteral("SELECT 1 AS CODE FROM NOSUCHTABLE")});

        KxnReport report(&form);
        report.isHyperForeigner = true;
        RptTemplateBuilder t(report);
        t.band(kx::BandType::MasterData, 0, 100, QStringLiteral("Master"), QStringLiteral("QryOrders"));
        t.memo(QStringLiteral("MemoCode"), 0, 0, 100, 20, QStringLiteral("[QryOrders.\"CODE\"]"));
        // Lower-case data-set and field names still resolve.
        t.memo(QStringLiteral("MemoCust"), 0, 20, 100, 20, QStringLiteral("[qryorders.\"cust\"]"));
        t.memo(QStringLiteral("MemoCaption"), 0, 40, 100, 20, QStringLiteral("Code: [QryOrders.\"CODE\"]"));
        t.memo(QStringLiteral("MemoItem"), 0, 60, 100, 20, QStringLiteral("[QryLines.\"ITEM\"]"));
        t.memo(QStringLiteral("MemoMissing"), 0, 80, 100, 20, QStringLiteral("[QryNone.\"CODE\"]"));
        t.memo(QStringLiteral("MemoOther"), 0, 80, 100, 20, QStringLiteral("[QryOther.\"CODE\"]"));
        t.memo(QStringLiteral("MemoMoreCode"), 100, 0, 100, 20, QStringLiteral("[QryMore.\"CODE\"]"));
        t.memo(QStringLiteral("MemoMoreCust"), 100, 20, 100, 20, QStringLiteral("[QryMore.\"CUST\"]"));
        // A stale link set before the build is gone afterwards, so BuildForeigners replaces
        // earlier links rather than adding to them.
        report.AddForeigner(QStringLiteral("MemoItem"), QStringLiteral("STALE.LINK"), false, QString());

        QStringList schemas;
        report.BuildForeigners(schemas);
        // QryMore is not the master: its CODE is no key link.
        QCOMPARE(report.ForeignerNames(), (QStringList{QStringLiteral("MemoCode"), QStringLiteral("MemoCust"),
                                                       QStringLiteral("MemoMoreCust")}));
        // MemoCode sits on the master data set and links to ORDERS itself, as a key (red),
        // carrying the table's condition.
        QCOMPARE(*report.Foreigner(QStringLiteral("MemoCode")),
                 (KxnReportForeignerSpec{QStringLiteral("ORDERS"), QStringLiteral("CODE"), QStringLiteral("ISDEL=0")}));
        // MemoCust links through its domain to CUSTOMER.CODE: not a key (blue), with no condition.
        QCOMPARE(*report.Foreigner(QStringLiteral("MemoCust")),
                 (KxnReportForeignerSpec{QStringLiteral("CUSTOMER"), QStringLiteral("CODE"), QString()}));
        QCOMPARE(qobject_cast<kx::MemoView *>(report.findObject(QStringLiteral("MemoCode")))->fontColor(), clRed);
        QCOMPARE(qobject_cast<kx::MemoView *>(report.findObject(QStringLiteral("MemoCust")))->fontColor(), clBlue);
        // ORDERS is read by both QryOrders and QryMore, yet it is listed once.
        QCOMPARE(schemas, QStringList{QStringLiteral("ORDERS")});

        report.isForeignerOpenable = false;
        // With links not openable, a rebuild drops every link.
        report.BuildForeigners(schemas);
        QCOMPARE(report.ForeignerCount(), 0);
    }

    // The functions act on the report being filled: with two reports made, filling
    // the first sets its own variables, counts its own data set and gets its own links,
    // though the second was made last.
    void functionsActOnTheFilledReport()
    {
        QObject parent;
        QObject *formA = makeForm(&parent, 3);
        QObject *formB = makeForm(&parent, 5);
        // Both reports get the same template. The title script sets Who from Owner and adds a link
        // to MemoWho; the memos show Who, the record count of QryItems and a comparison of Who
        // with its expected value.
        auto build = [](KxnReport &report) {
            RptTemplateBuilder t(report);
            kx::BandView *title = t.band(kx::BandType::ReportTitle, 0, 60, QStringLiteral("Title"));
            title->setScript({QStringLiteral("begin"), QStringLiteral("  KxnAssignStr('Who', 'report ' + Owner)"),
                              QStringLiteral("  KXNADDFOREIGNER('MemoWho', 'ITEMS.CODE', '')"), QStringLiteral("end")});
            t.memo(QStringLiteral("MemoWho"), 0, 0, 300, 20, QStringLiteral("[Who]"));
            t.memo(QStringLiteral("MemoCount"), 0, 20, 300, 20, QStringLiteral("[KXNRECORDCOUNT('QryItems')]"));
            t.memo(QStringLiteral("MemoSame"), 0, 40, 300, 20, QStringLiteral("[KxnCompareStr('Who', 'report ' + Owner)]"));
        };
        KxnReport a(formA), b(formB);
        build(a);
        build(b);
        // Owner and Who are set as quoted expression texts.
        a.SetDictVar(QStringLiteral("Owner"), QStringLiteral("'A'"));
        b.SetDictVar(QStringLiteral("Owner"), QStringLiteral("'B'"));
        a.SetDictVar(QStringLiteral("Who"), QStringLiteral("''"));
        b.SetDictVar(QStringLiteral("Who"), QStringLiteral("''"));

        const kx::PreparedReport &r = a.PrepareReport();
        QCOMPARE(preparedText(r, QStringLiteral("MemoWho")), QStringLiteral("report A"));
        // Three, from formA's query, not five from formB's.
        QCOMPARE(preparedText(r, QStringLiteral("MemoCount")), QStringLiteral("3"));
        QCOMPARE(preparedText(r, QStringLiteral("MemoSame")), QStringLiteral("True"));
        // The variable is stored as a quoted expression text.
        QCOMPARE(a.variable(QStringLiteral("Who")), QStringLiteral("'report A'"));
        QVERIFY(a.Foreigner(QStringLiteral("MemoWho")));
        // b keeps its empty Who and has no links, so filling a touched only a.
        QCOMPARE(b.variable(QStringLiteral("Who")), QStringLiteral("''"));
        QCOMPARE(b.ForeignerCount(), 0);

        // Filling b counts five rows, from formB's query.
        QCOMPARE(preparedText(b.PrepareReport(), QStringLiteral("MemoCount")), QStringLiteral("5"));
        // Outside a fill the functions touch no report.
        QVERIFY(!KxnRptFunctionLibrary::TargetReport());
    }
};

QTEST_MAIN(TestKxReport)
#include "tst_kxreport.moc"
