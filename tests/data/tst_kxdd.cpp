/*
 * Qt Test suite for the data dictionary (KxnDD) over a seeded repository fixture. It covers table
 * look-ups by name, number and ERI, caption suffix stripping, table schemas read from the
 * repository or from a file, the XML definition reader, and schema cache reference counts.
 * initTestCase builds one fixture and stores a GBK-encoded customer schema in P_XML. Each test
 * then creates a fresh driver, repository and dictionary, mostly through start(), and cleanup()
 * destroys them after every test. Activating the repository is what loads the dictionary, and the
 * global DD() and KxQueryDictionary() accessors reach it until it is destroyed.
 */
#include "support_repository.h"

#include "framework/core/msg/KXVarPack.h"
#include "framework/data/query/KxQueryDictionary.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxXMLDefinition.h"
#include "framework/data/repository/KxXMLTbSchema.h"
#include "platform/sql/SqlStatement.h"

#include <QFile>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QtTest>

namespace {

// The schema the tests read back: a table caption, condition CD, three fields with COST carrying
// CG="Y", a unique PK index on CODE, and one domain AREACODE used by field AREA, which refers to
// AREA.CODE and holds the selection list A, B.
const char *kCustomerSchema =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
    "<CUSTOMER CP=\"客户主档\"><CD>ISDEL=0</CD>\n"
    " <FD><CODE DM=\"CUSTCODE\" CP=\"客户编号\"/><COST DM=\"AMOUNT\" CG=\"Y\"/><AREA DM=\"AREACODE\"/></FD>\n"
    " <IX><PK UNQ=\"Y\">CODE</PK></IX>\n"
    " <DM><AREACODE><RT TB=\"AREA\" FD=\"CODE\"/><SL><I>A</I><I>B</I></SL></AREACODE></DM>\n"
    "</CUSTOMER>";

// Gives the GBK bytes that the fixture stores and the file test writes, so the reader has to
// decode GBK to get the Chinese captions back.
QByteArray gbk(const QString &text)
{
    QStringEncoder enc("GBK");
    return enc.encode(text);
}

} // namespace

// Members are owned here so that cleanup() can tear them down in a fixed order whether a test
// passes or fails.
class TestKxDD : public QObject
{
    Q_OBJECT

    std::unique_ptr<RepositoryFixture> m_fx;
    // Driver, repository and dictionary are recreated by each test and reset by cleanup() in the
    // reverse of their creation order.
    std::unique_ptr<KxnRepositoryDrvDBISAM> m_drv;
    std::unique_ptr<KxnRepository> m_rps;
    std::unique_ptr<KxnDD> m_dd;

    // Shared setup: the dictionary must exist before SetActive so that activation loads it. A
    // failed QVERIFY here returns only from this helper, so the test records the failure but keeps
    // running.
    void start()
    {
        m_drv = std::make_unique<KxnRepositoryDrvDBISAM>();
        m_rps = std::make_unique<KxnRepository>();
        m_dd = std::make_unique<KxnDD>();
        m_rps->SetActive(true);
        QVERIFY(m_rps->Active());
    }

private Q_SLOTS:
    // One seeded repository for every test; each test builds its own driver,
    // repository and dictionary over it.
    void initTestCase()
    {
        // One fixture for the whole run; per-test data is added and removed by the tests
        // themselves.
        m_fx = std::make_unique<RepositoryFixture>();
        m_fx->seedStandard();
        // Stored under the key SCHEMA_CUSTOMER. GetSchema("CUSTOMER") and
        // KxLoadXMLDefinition("SCHEMA_CUSTOMER") both reach this row in later tests.
        m_fx->exec({"INSERT INTO P_XML VALUES ('SCHEMA_CUSTOMER', ?)"}, {gbk(QString::fromUtf8(kCustomerSchema))});
    }
    // The dictionary goes first. Destroying it clears DD() and KxQueryDictionary(), so the next
    // test starts with no global dictionary.
    void cleanup()
    {
        m_dd.reset();
        m_rps.reset();
        m_drv.reset();
    }
    void cleanupTestCase() { m_fx.reset(); }

    // Builds the objects by hand instead of calling start(), so it can check their state before
    // activation.
    void activationLoadsTheDictionary()
    {
        m_drv = std::make_unique<KxnRepositoryDrvDBISAM>();
        m_rps = std::make_unique<KxnRepository>();
        m_dd = std::make_unique<KxnDD>();
        QVERIFY(!m_dd->IsLoaded());
        // DD() already points at the new dictionary before it is loaded, and the query view exists
        // but reports itself unavailable until activation.
        QCOMPARE(DD(), m_dd.get());
        QVERIFY(KxQueryDictionary());
        QVERIFY(!KxQueryDictionary()->IsAvailable());
        m_rps->SetActive(true);
        QVERIFY(m_dd->IsLoaded());
        // The seeded P_TBL holds two tables: CUSTOMER with number 100 and AREA with number 101.
        QCOMPARE(m_dd->Tables().size(), 2);
        QCOMPARE(m_dd->ERIs()->Asso_ReferTo, seed::SYM_REFERTO);
        QCOMPARE(m_dd->ERIs()->Asso_Inherit, seed::SYM_INHERIT);
        QCOMPARE(m_dd->ERIs()->P_DMNVD, QString());   // missing from P_SYM
        // SymbolNames is a fixed list of 44 names, from Asso_Inherit to P_DMNVD.
        QCOMPARE(KxnDDERIs::SymbolNames().size(), 44);
        QCOMPARE(KxnDDERIs::SymbolNames().first(), QString("Asso_Inherit"));
        QCOMPARE(KxnDDERIs::SymbolNames().last(), QString("P_DMNVD"));

        KxnQueryDictionary *view = KxQueryDictionary();
        QVERIFY(view->IsAvailable());
        QCOMPARE(view->TableNameOfNr(100), QString("CUSTOMER"));
        // Name look-up ignores case ("area" finds 101). An unknown name gives -1 here, whereas
        // GetTblAttrByNr gives 0 for an unknown number.
        QCOMPARE(view->TableNrOfName("area"), 101);
        QCOMPARE(view->TableNrOfName("NOPE"), -1);
        const QString custRecord = "02S0000000000001";   // table number 100
        QCOMPARE(view->TableNameOfERI(custRecord), QString("CUSTOMER"));
        // The short caption is the stored caption 客户主档 with its 主档 suffix cut off; the
        // repository's GetTblCapOfRecERI returns the caption in full.
        QCOMPARE(view->ShortTableCaptionOfERI(custRecord), QString("客户"));
        QCOMPARE(KxnDD::GetShortTblCapOfRecERI(custRecord), QString("客户"));
        QCOMPARE(m_rps->GetTblCapOfRecERI(custRecord), QString("客户主档"));
        QCOMPARE(m_dd->GetDefPrcOfRecERI(custRecord), seed::PRC_A);
        QCOMPARE(m_rps->GetTblDefPrc(seed::TBL_CUSTOMER), seed::PRC_A);

        // Destroying the dictionary unregisters both global accessors.
        m_dd.reset();
        QVERIFY(!KxQueryDictionary());
        QVERIFY(!DD());
    }

    // Rows whose expected value is an int demand an int result. An unknown attribute gives an
    // empty string; an unknown table gives 0 for NR and an empty string for the others.
    void getTblAttr_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("attr");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("NR") << "CUSTOMER" << "NR" << QVariant(100);
        QTest::newRow("NR any case") << "customer" << "nr" << QVariant(100);
        QTest::newRow("NA") << "Customer" << "NA" << QVariant("CUSTOMER");
        // CUSTOMER has no table name of its own, so TB answers with NAME; AREA has AREATBL stored
        // and returns it.
        QTest::newRow("TB falls back to NAME") << "CUSTOMER" << "TB" << QVariant("CUSTOMER");
        QTest::newRow("TB") << "AREA" << "TB" << QVariant("AREATBL");
        QTest::newRow("CP") << "CUSTOMER" << "CP" << QVariant("客户主档");
        QTest::newRow("CD") << "CUSTOMER" << "CD" << QVariant("ISDEL=0");
        QTest::newRow("ERI") << "AREA" << "ERI" << QVariant(seed::TBL_AREA);
        QTest::newRow("unknown attribute") << "CUSTOMER" << "XX" << QVariant("");
        QTest::newRow("unknown table NR") << "NOPE" << "NR" << QVariant(0);
        QTest::newRow("unknown table CP") << "NOPE" << "CP" << QVariant("");
    }
    // Each row runs on a freshly loaded dictionary.
    void getTblAttr()
    {
        QFETCH(QString, table);
        QFETCH(QString, attr);
        QFETCH(QVariant, expected);
        start();
        const QVariant v = m_dd->GetTblAttr(table, attr);
        QCOMPARE(v.toString(), expected.toString());
        // Checks the type as well as the text, so an NR answered as the string "100" fails.
        QCOMPARE(v.typeId() == QMetaType::Int, expected.typeId() == QMetaType::Int);
    }

    void lookupsByNumberAndERI()
    {
        start();
        // By-number look-ups: 101 is AREA, and an unknown number 999 yields 0.
        QCOMPARE(m_dd->GetTblERIByNr(101), seed::TBL_AREA);
        QCOMPARE(m_dd->GetTblAttrByNr(999, "NR").toInt(), 0);
        QCOMPARE(m_dd->GetTblNrByTblERI(seed::TBL_AREA), 101);
        // ERI look-up is case-sensitive, unlike name look-up, so the lower-cased ERI matches
        // nothing and gives 0.
        QCOMPARE(m_dd->GetTblNrByTblERI(seed::TBL_AREA.toLower()), 0);
        QCOMPARE(m_dd->GetTblNameByTblERI(seed::TBL_CUSTOMER), QString("CUSTOMER"));
        // Field ERI from table and field names, both matched without regard to case; an unknown
        // field gives an empty string.
        QCOMPARE(m_dd->GetFldERI("customer", "code"), QString("0020000000000001"));
        QCOMPARE(m_dd->GetFldERI("CUSTOMER", "NOPE"), QString());
        QCOMPARE(m_dd->GetFldColumn("0020000000000001", "CAPTION"), QString("客户编号"));
        // The column name is matched without regard to case ("tblname").
        QCOMPARE(m_dd->GetTblColumn(seed::TBL_AREA, "tblname"), QString("AREATBL"));
        // A column argument that carries more SQL than a column name raises EDatabaseError instead
        // of returning a value.
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, m_dd->GetTblColumn(seed::TBL_AREA, "NAME FROM P_TBL --"));
    }

    // Rows sharing a name, a number or an ERI: every look-up answers the first row, by
    // table number, whichever way it is asked.
    void sharedNamesAndNumbersAnswerTheFirstRow()
    {
        // TWIN and twin share a name that differs only in case, NRA and NRB share number 300, and
        // ERIA and ERIB share one ERI.
        m_fx->exec({"INSERT INTO P_TBL VALUES ('0010000000000091',210,'TWIN','','第一','A=1'),"
                    "('0010000000000092',211,'twin','TWIN2','第二','A=2'),"
                    "('0010000000000093',300,'NRA','','甲',''),('0010000000000094',300,'NRB','','乙',''),"
                    "('0010000000000095',400,'ERIA','','丙',''),('0010000000000095',401,'ERIB','','丁','')"});
        // The guard deletes the added rows even when a QCOMPARE returns early, so later tests see
        // only the seeded tables.
        const auto drop = qScopeGuard([this] {
            m_fx->exec({"DELETE FROM P_TBL WHERE ERI IN ('0010000000000091','0010000000000092','0010000000000093',"
                        "'0010000000000094','0010000000000095')"});
        });
        // Started after the insert so that loading the dictionary picks up the extra rows.
        start();
        // A shared name: the row of number 210, by name as by its ERI.
        QCOMPARE(m_dd->GetTblERI("TWIN"), QString("0010000000000091"));
        QCOMPARE(m_dd->GetTblAttr("twin", "NR").toInt(), 210);
        QCOMPARE(m_dd->GetTblAttr("Twin", "CP").toString(), QString("第一"));
        // Row 210 has an empty table name, so TB falls back to its name TWIN.
        QCOMPARE(m_dd->GetTblAttr("TWIN", "TB").toString(), QString("TWIN"));
        QCOMPARE(m_dd->GetTblNameByTblERI(m_dd->GetTblERI("TWIN")), QString("TWIN"));
        QCOMPARE(m_dd->GetTblAttrByNr(211, "CP").toString(), QString("第二"));   // still found by its own number
        // A shared number: the first of the two in the dictionary's list, whichever way.
        QString first;
        // The test does not fix which of the two rows with number 300 is first, so it reads the
        // dictionary's own order and checks every look-up against that.
        for (const KxnDDTblInfo &t : m_dd->Tables())
            if (t.NR == 300 && first.isEmpty())
                first = t.ERI;
        QVERIFY(!first.isEmpty());
        QCOMPARE(m_dd->GetTblERIByNr(300), first);
        QCOMPARE(m_dd->GetTblNrByTblERI(first), 300);
        // Round trip: number to name, then name back to ERI, lands on the same row.
        QCOMPARE(m_dd->GetTblERI(m_dd->GetTblAttrByNr(300, "NA").toString()), first);
        // A shared ERI: the row of number 400.
        QCOMPARE(m_dd->GetTblNameByTblERI("0010000000000095"), QString("ERIA"));
        QCOMPARE(m_dd->GetTblNrByTblERI("0010000000000095"), 400);
        // ERIB is still found by its own name and number, even though its ERI resolves to ERIA.
        QCOMPARE(m_dd->GetTblAttr("ERIB", "NR").toInt(), 401);
    }

    void stripCaptionSuffix_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        // Each row shows one cut; for example 主档 is removed as a unit, so 客户主档 becomes 客户.
        QTest::newRow("主档") << "客户主档" << "客户";
        QTest::newRow("副档") << "订单副档" << "订单";
        QTest::newRow("档") << "库存档" << "库存";
        QTest::newRow("资料表") << "地区资料表" << "地区";
        QTest::newRow("主资料表") << "客户主资料表" << "客户";
        // The first 档 sits at position 0 of 档案资料表, so cutting there leaves an empty string.
        QTest::newRow("both: cut at 档") << "档案资料表" << "";
        // Only the trailing 档 goes; the 资料表 left in front is not stripped a second time.
        QTest::newRow("both later") << "员工资料表档" << "员工资料表";
        QTest::newRow("none") << "客户" << "客户";
        QTest::newRow("empty") << "" << "";
    }
    void stripCaptionSuffix()
    {
        QFETCH(QString, caption);
        // QTEST compares the result with the row's "expected" column.
        QTEST(KxnDD::StripCaptionSuffix(caption), "expected");
    }

    void gbkSchemaFromRepository()
    {
        start();
        // Created before the first GetSchema, so every P_XML read from here on is counted.
        Counter counter;
        auto schema = m_dd->GetSchema("CUSTOMER");
        QVERIFY(schema->IsLoaded());
        QCOMPARE(schema->TableName(), QString("CUSTOMER"));
        QCOMPARE(schema->GetTableAttr("CP"), QString("客户主档"));
        QCOMPARE(schema->GetTableAttr("CD"), QString("ISDEL=0"));
        QCOMPARE(schema->GetTableAttr("NA"), QString("CUSTOMER"));
        QCOMPARE(schema->GetFieldAttr("COST", "CG"), QString("Y"));
        // Field names match without regard to case, and NA returns the name as stored (COST).
        QCOMPARE(schema->GetFieldAttr("cost", "NA"), QString("COST"));
        const QDomElement domain = schema->GetFieldDomainNode("AREA");
        QCOMPARE(KxnXMLTbSchema::GetNodeAttr(domain, "RT/TB"), QString("AREA"));
        // A list node joins the text of each item with CRLF after every item; a plain attribute
        // read on the same node returns an empty string.
        QCOMPARE(KxnXMLTbSchema::GetNodeAttrList(domain, "SL"), QString("A\r\nB\r\n"));
        QCOMPARE(KxnXMLTbSchema::GetNodeAttr(domain, "SL"), QString());
        QCOMPARE(KxnXMLTbSchema::GetNodeAttrText(schema->NdIndexes().first(), "IT"), QString("CODE"));
        QCOMPARE(schema->SchemaFieldNames(), (QStringList{"CODE", "COST", "AREA"}));
        QCOMPARE(schema->NdDomains().size(), 1);
        // An empty domain name or an unknown field gives a null node and does not raise.
        QVERIFY(schema->GetDomainNode("").isNull());
        QVERIFY(schema->GetFieldNode("NOPE").isNull());
        // The first load reads P_XML exactly once.
        QCOMPARE(counter.count("P_XML"), 1);

        // The same name in another form is the same cached object; the same name again
        // does not reload.
        QCOMPARE(m_dd->GetSchema("tovin..customer,rest").get() == schema.get(), false);
        QCOMPARE(m_dd->GetSchema("customer,rest"), schema);
        schema->SetTableName("CUSTOMER");
        QCOMPARE(counter.count("P_XML"), 2);   // "tovin..customer" is another cache key
        // A schema built on its own drops the qualifier before "..", so TableName reports
        // CUSTOMER.
        KxnXMLTbSchema qualified;
        qualified.SetTableName("TOVIN..CUSTOMER");
        QCOMPARE(qualified.TableName(), QString("CUSTOMER"));

        // A missing schema raises and leaves a loaded schema unchanged.
        try {
            // Loading a missing table raises with the table name in the message and keeps the
            // schema loaded before.
            qualified.SetTableName("NOPE");
            QFAIL("no error");
        } catch (const kx::EDatabaseError &e) {
            QCOMPARE(e.message(), QString("NOPE schema not found !"));
        }
        QCOMPARE(qualified.TableName(), QString("CUSTOMER"));
        QVERIFY(qualified.IsLoaded());
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, m_dd->GetSchema("NOPE"));
        // Two cache entries remain, CUSTOMER and the qualified key; the failed NOPE load adds
        // none.
        QCOMPARE(m_dd->CachedSchemaCount(), 2);
    }

    void schemaFileTakesPrecedence()
    {
        start();
        // The file is named after the definition key and placed in the fixture folder.
        QFile file(QDir(m_fx->folder()).filePath("SCHEMA_CUSTOMER.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Only the caption differs from the stored copy, so the caption read back shows which
        // source was used.
        file.write(gbk(QString::fromUtf8(kCustomerSchema).replace("客户主档", "文件客户档")));
        file.close();
        KxXMLDefinitionSource source;
        QDomDocument doc;
        QVERIFY(KxLoadXMLDefinition("SCHEMA_CUSTOMER", doc, nullptr, &source));
        QCOMPARE(source, KxXMLDefinitionSource::File);
        // This test's dictionary starts with an empty cache, so the schema is read now and comes
        // from the file.
        auto schema = m_dd->GetSchema("CUSTOMER");
        QCOMPARE(schema->GetTableAttr("CP"), QString("文件客户档"));
        QVERIFY(file.remove());
        // Once the file is gone, the key in lower case still finds the repository row.
        QVERIFY(KxLoadXMLDefinition("schema_customer", doc, nullptr, &source));
        QCOMPARE(source, KxXMLDefinitionSource::Repository);
    }

    void elementNamesMayBeginWithADigit()
    {
        QDomDocument doc;
        QString error;
        // Plain XML rejects element names that begin with a digit; this reader accepts them and
        // keeps attributes and children.
        QVERIFY2(KxParseXMLDefinition("<P><0A1B2C3D4E5F6G7H X=\"1\"><I>t</I></0A1B2C3D4E5F6G7H><N/></P>", doc, &error),
                 qPrintable(error));
        const QDomElement e = doc.documentElement().firstChildElement();
        QCOMPARE(e.tagName(), QString("0A1B2C3D4E5F6G7H"));
        QCOMPARE(e.attribute("X"), QString("1"));
        QCOMPARE(e.nextSiblingElement().tagName(), QString("N"));
        // A mismatched end tag fails, and the error text reports a line.
        QVERIFY(!KxParseXMLDefinition("<P><A></P>", doc, &error));
        QVERIFY(error.contains("line"));
        // A UTF-8 file is read as UTF-8, anything else as GBK.
        QCOMPARE(KxDecodeXMLDefinitionBytes("<?xml version=\"1.0\" encoding=\"utf-8\"?><A>" + QString("档").toUtf8() + "</A>"),
                 QString("<?xml version=\"1.0\" encoding=\"utf-8\"?><A>档</A>"));
        // Bytes with no declaration are decoded as GBK.
        QCOMPARE(KxDecodeXMLDefinitionBytes(gbk("<A>档</A>")), QString("<A>档</A>"));
    }

    // Only the names of start and end tags are read as names that may begin with a digit;
    // text, CDATA, comments, attribute values and instructions stay exactly as written.
    void definitionTextIsReadAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outline");
        // Outline syntax is described in definitionTextIsReadAsWritten.
        QTest::newRow("digit names") << "<P><0A1B X=\"1\"><I>t</I></0A1B><N/></P>" << "P(0A1B[X=1](I(\"t\")),N)";
        QTest::newRow("digit name after blanks and line ends") << "<P>\r\n  <1A\r\n  X=\"2\"/>\r\n</P>" << "P(1A[X=2])";
        QTest::newRow("less-than and digit in CDATA") << "<P><C><![CDATA[ISDEL<1 AND A<2]]></C></P>"
                                                      << "P(C(<ISDEL<1 AND A<2>))";
        QTest::newRow("CDATA holding a tag") << "<P><C><![CDATA[</C><1>]]></C></P>" << "P(C(<</C><1>>))";
        QTest::newRow("comment") << "<P><!-- a<1 --><C>x</C></P>" << "P(!( a<1 ),C(\"x\"))";
        QTest::newRow("attribute value with > and <1 escaped") << "<P><0A a=\"x>y&lt;1\" b='>'/></P>"
                                                               << "P(0A[a=x>y<1][b=>])";
        QTest::newRow("escaped text") << "<P>ISDEL&lt;1</P>" << "P(\"ISDEL<1\")";
        // Names that already begin with _kxdigit_ come back unchanged, whether a digit or a letter
        // follows.
        QTest::newRow("name that begins with the mark") << "<P><_kxdigit_1/><_kxdigit_x>v</_kxdigit_x></P>"
                                                        << "P(_kxdigit_1,_kxdigit_x(\"v\"))";
        QTest::newRow("instruction") << "<?xml version=\"1.0\"?><?pi a<1?><P/>" << "?(pi a<1),P";
        // The entity e expands to a>b inside element 1, and the ATTLIST default gives P its
        // attribute x.
        QTest::newRow("declaration with an internal subset")
            << "<!DOCTYPE P [<!ENTITY e \"a>b\"><!-- ] > --><!ATTLIST P x CDATA \">\">]><P><1>&e;</1></P>"
            << "!( ] > ),P[x=>](1(\"a>b\"))";   // the reader reports the subset's comment
        // Text made only of blanks and line ends is dropped, but a CDATA section holding one blank
        // stays.
        QTest::newRow("blank text dropped, CDATA blanks kept") << "<P>\r\n <A/> <![CDATA[ ]]></P>" << "P(A,< >)";
        // In the loop below, "<P>" takes 3 characters, so pad 65533 starts "<1/>" at index 65536.
        // The 40 rows place the tags before, across and after that point.
        QTest::newRow("long text") << "<P><1>" + QString(200000, u'x') + "<![CDATA[<1]]></1></P>"
                                   << "P(1(\"" + QString(200000, u'x') + "\",<<1>))";
        // The text reaches the reader in pieces: digit names on every position near the end
        // of a piece of 64 K characters.
        for (int pad = 65500; pad < 65540; ++pad)
            QTest::addRow("digit name after %d characters", pad)
                << "<P>" + QString(pad, u'x') + "<1/><2></2></P>" << "P(\"" + QString(pad, u'x') + "\",1,2)";
    }
    void definitionTextIsReadAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(QString, outline);
        QDomDocument doc;
        QString error;
        QVERIFY2(KxParseXMLDefinition(text, doc, &error), qPrintable(error));
        // Elements as name[attributes](children), text in quotes, CDATA in <>, comments
        // as !(), instructions as ?().
        std::function<QString(const QDomNode &)> show = [&show](const QDomNode &node) -> QString {
            // Checked before isText so that CDATA sections keep their own <> form in the outline.
            if (node.isCDATASection())
                return "<" + node.nodeValue() + ">";
            if (node.isText())
                return "\"" + node.nodeValue() + "\"";
            if (node.isComment())
                return "!(" + node.nodeValue() + ")";
            if (node.isProcessingInstruction())
                return "?(" + node.nodeName() + " " + node.nodeValue() + ")";
            QString out = node.nodeName();
            const QDomNamedNodeMap attrs = node.attributes();
            QStringList names;
            for (int i = 0; i < attrs.count(); ++i)
                names << attrs.item(i).nodeName();
            // Sorted so that the outline does not depend on the order of the attribute map.
            names.sort();
            for (const QString &n : std::as_const(names))
                out += "[" + n + "=" + node.toElement().attribute(n) + "]";
            QStringList children;
            for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
                children << show(c);
            // Childless elements print their bare name, as N does in "P(...,N)".
            return children.isEmpty() ? out : out + "(" + children.join(",") + ")";
        };
        QStringList top;
        // Walks the document's top-level nodes, so instructions and doctype comments appear before
        // the root; the xml declaration gives no entry in the expected outlines.
        for (QDomNode c = doc.firstChild(); !c.isNull(); c = c.nextSibling())
            top << show(c);
        QCOMPARE(top.join(","), outline);
    }

    // Elements nested deeper than the limit are refused with an error that says so, however
    // deep they go; at the limit they are read.
    void definitionNestingLimit_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the limit") << KxXMLMaxDepth << true;
        QTest::newRow("one level more") << KxXMLMaxDepth + 1 << false;
        QTest::newRow("100,000 levels") << 100000 << false;
    }
    void definitionNestingLimit()
    {
        QFETCH(int, levels);
        QFETCH(bool, read);
        QString text;
        // Even levels open <1B> and odd levels open <A>, so the root is 1B. The closing loop runs
        // backwards so that each end tag matches its start tag.
        for (int i = 0; i < levels; ++i)
            text += i % 2 ? "<A>" : "<1B>";
        for (int i = levels - 1; i >= 0; --i)
            text += i % 2 ? "</A>" : "</1B>";
        QDomDocument doc;
        QString error;
        QCOMPARE(KxParseXMLDefinition(text, doc, &error), read);
        if (read) {
            int depth = 0;
            // Follows the first-child chain; each level has exactly one child element.
            for (QDomElement e = doc.documentElement(); !e.isNull(); e = e.firstChildElement())
                ++depth;
            QCOMPARE(depth, levels);
            QCOMPARE(doc.documentElement().tagName(), QString("1B"));
        } else {
            // Refused documents must name the limit, for example "deeper than N levels" with N =
            // KxXMLMaxDepth.
            QVERIFY2(error.contains(QString("deeper than %1 levels").arg(KxXMLMaxDepth)), qPrintable(error));
        }
    }

    void schemaReferenceCounts()
    {
        start();
        // With keeping off, a schema leaves the cache when its count reaches zero.
        m_dd->SetKeepSchemaCache(false);
        auto a = m_dd->GetSchema("CUSTOMER");
        auto b = m_dd->GetSchema("customer");
        QCOMPARE(a, b);
        // Each GetSchema adds one reference to the same cached object.
        QCOMPARE(a->RefCount(), 2);
        m_dd->ReleaseSchema("CUSTOMER", false);
        QCOMPARE(a->RefCount(), 1);
        QCOMPARE(m_dd->CachedSchemaCount(), 1);
        m_dd->ReleaseSchema("CUSTOMER", false);
        // The cache entry is gone, but the shared pointer a still holds a usable schema.
        QCOMPARE(m_dd->CachedSchemaCount(), 0);
        QVERIFY(a->IsLoaded());   // the holder keeps it

        m_dd->SetKeepSchemaCache(true);
        auto c = m_dd->GetSchema("CUSTOMER");
        m_dd->GetSchema("CUSTOMER");
        m_dd->ReleaseSchema("CUSTOMER", false);
        m_dd->ReleaseSchema("CUSTOMER", false);
        // With keeping on, releases that are not forced leave the count unchanged.
        QCOMPARE(c->RefCount(), 2);   // kept at any count
        // A forced release lowers the count and flags the schema; the second forced release
        // removes it from the cache.
        m_dd->ReleaseSchema("CUSTOMER", true);
        QCOMPARE(c->RefCount(), 1);
        QVERIFY(c->ReleasedByForce());
        m_dd->ReleaseSchema("CUSTOMER", true);
        QCOMPARE(m_dd->CachedSchemaCount(), 0);
    }

    void queryKeepsItsSchemaAcrossClearSchemas()
    {
        start();
        // The query view takes its own reference, so the GetSchema below raises the count to 2.
        std::shared_ptr<const KxnTableSchemaView> view = KxQueryDictionary()->TableSchema("CUSTOMER");
        QVERIFY(view);
        QVERIFY(!KxQueryDictionary()->TableSchema("NOPE"));
        QCOMPARE(m_dd->GetSchema("CUSTOMER")->RefCount(), 2);
        // Clearing empties the cache, but the view still holds its schema and keeps answering.
        m_dd->ClearSchemas();
        QCOMPARE(m_dd->CachedSchemaCount(), 0);
        QCOMPARE(view->SchemaTableName(), QString("CUSTOMER"));
        QCOMPARE(view->SchemaFieldAttr("COST", "CG"), QString("Y"));
        QCOMPARE(view->SchemaFieldNames().size(), 3);
        // A new schema of the same table is another object; dropping the old one leaves it alone.
        auto fresh = m_dd->GetSchema("CUSTOMER");
        m_dd->SetKeepSchemaCache(false);
        // Dropping the view releases the old object; the new one keeps its count of 1.
        view.reset();
        QCOMPARE(fresh->RefCount(), 1);
        QCOMPARE(m_dd->CachedSchemaCount(), 1);
        // Released through the view: the count goes down.
        auto held = KxQueryDictionary()->TableSchema("CUSTOMER");
        QCOMPARE(fresh->RefCount(), 2);
        held.reset();
        QCOMPARE(fresh->RefCount(), 1);
    }

    void fieldReferences()
    {
        start();
        // reserved starts as "x" to show that a successful call clears it.
        QString reserved = "x", table, field;
        QVERIFY(m_dd->GetFldReferTo("CUSTOMER", "AREA", reserved, table, field));
        QCOMPARE(table, QString("AREA"));
        QCOMPARE(field, QString("CODE"));
        QCOMPARE(reserved, QString());
        // A field with no reference returns false and clears the output table name.
        QVERIFY(!m_dd->GetFldReferTo("CUSTOMER", "CODE", reserved, table, field));
        QCOMPARE(table, QString());
        QVERIFY(!m_dd->GetFldReferTo("CUSTOMER", "", reserved, table, field));
        // An empty field name just returns false, but an unknown table raises.
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, m_dd->GetFldReferTo("NOPE", "X", reserved, table, field));
    }

private:
    // Records the SQL of every statement run while it lives. count() returns how many statements
    // contain the text, ignoring case, not how many times it occurs, so two statements that each
    // mention P_XML give 2.
    struct Counter
    {
        QStringList statements;
        SqlHookListener listener{[this](const SqlStatementEvent &e) { statements.append(e.sql); }};
        int count(const QString &part) const
        {
            int n = 0;
            for (const QString &s : statements)
                n += s.contains(part, Qt::CaseInsensitive) ? 1 : 0;
            return n;
        }
    };
};

// The moc include is needed because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestKxDD)
#include "tst_kxdd.moc"
