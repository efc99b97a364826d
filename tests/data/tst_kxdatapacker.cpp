/*
 * Tests KxnDataPacker, which writes open datasets into a transfer XML document. Each test builds a
 * temporary TOVIN catalogue, opens queries through the query helper, adds a master and optional
 * detail sets to a packer and inspects the bytes it writes. The golden document fixes the exact
 * layout byte for byte. The other cases check these rules: values supplied by a handler or holding
 * unusual characters go out as CDATA, so no markup can be smuggled in; an empty master or a field
 * name that is not an XML name is refused; and the two static helpers behave as specified.
 */
#include "framework/core/env/KXSysInfo.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/transfer/KxDataPacker.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "tests/support/TempCatalogue.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kx;

class TestKxDataPacker : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Created in init in this order and reset in cleanup in reverse, so the database and utility
    // go before the catalogue they read, and the global system info is uninstalled before it is
    // destroyed.
    std::unique_ptr<KxnSystemInfo> m_sys;
    std::unique_ptr<TempCatalogue> m_cat;
    std::unique_ptr<KxnDBUtil> m_util;
    std::unique_ptr<Database> m_db;

    // The packer copies the logical name ("ORDERMST_L") and the table name into each RecordSet's
    // LOGTBLName and TBLName attributes, as the golden document shows; ordering by ERI makes the
    // first master row the current one after open.
    std::unique_ptr<KxnQuery> query(const QString &select, const QString &from, const QString &where = {})
    {
        auto q = std::make_unique<KxnQuery>();
        q->setDatabaseName("TOVIN");
        q->SetLogicalTableName(from + "_L");
        q->SetSQLSelect(select);
        q->SetSQLFrom(from);
        q->SetSQLWhere(where);
        q->SetSQLOrderBy("ERI");
        q->Loaded();
        q->open();
        return q;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // The Bin directory must exist because the system options point the executable path at it.
        QDir().mkpath(m_dir->path() + "/Bin");
        KxnSystemInfoOptions opt;
        opt.exePath = m_dir->path() + "/Bin";
        opt.runAsDaemon = true;
        m_sys = std::make_unique<KxnSystemInfo>(opt);
        // Installs the system info globally for the framework code; cleanup uninstalls it again.
        SetSysInfo(m_sys.get());
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open("TOVIN", "TOVIN");
        m_cat->exec("TOVIN", "CREATE TABLE ORDERMST (ERI VARCHAR(16) PRIMARY KEY, CODE VARCHAR(10), NAME VARCHAR(40), "
                             "SDATE DATE, PIC BLOB)");
        m_cat->exec("TOVIN", "CREATE TABLE ORDERDTL (ERI VARCHAR(16) PRIMARY KEY, MASTERI VARCHAR(16), QTY INTEGER, "
                             "NOTE TEXT, PIC BLOB)");
        // The NAME value holds a CDATA end marker, angle brackets, an ampersand and a quote, and
        // PIC is a blob; the golden document shows the marker split and every PIC column left out.
        m_cat->exec("TOVIN", "INSERT INTO ORDERMST VALUES ('A000000000000001','O1','a]]>b<c>&\"',NULL,X'00FF10')");
        m_cat->exec("TOVIN", "INSERT INTO ORDERMST VALUES ('A000000000000002','O2','Second',NULL,NULL)");
        m_cat->exec("TOVIN", "INSERT INTO ORDERDTL VALUES ('B000000000000001','A000000000000001',3,'line',X'01')");
        // An all-null detail row, written as self-closing elements with no CDATA.
        m_cat->exec("TOVIN", "INSERT INTO ORDERDTL VALUES ('B000000000000002','A000000000000001',NULL,NULL,NULL)");
        // The bound note contains the control character U+0001, which the golden document shows
        // dropped from the CDATA text.
        m_cat->exec("TOVIN", "INSERT INTO ORDERDTL VALUES ('B000000000000003','A000000000000001',5,?,NULL)",
                    {QString("多行" + QString(QChar(1)) + "备注")});
        m_util = std::make_unique<KxnDBUtil>();
        m_db = std::make_unique<Database>("TOVIN");
        m_db->open();
    }
    void cleanup()
    {
        m_db.reset();
        m_util.reset();
        m_cat.reset();
        SetSysInfo(nullptr);
        m_sys.reset();
        m_dir.reset();
    }

    // Master with three detail rows: the exact bytes (a DATE column is "ftDate", a TEXT
    // column "ftMemo"). The master copy reads only the current record; the form's unsaved
    // edit is not in the document.
    void goldenDocument()
    {
        auto master = query("ERI,CODE,NAME,SDATE,PIC", "ORDERMST");
        QVERIFY(master->locate("ERI", "A000000000000001"));
        // The CODE edit is never posted, so the packer reads the stored "O1" and not "UNSAVED".
        master->edit();
        master->fieldByName("CODE")->setAsString("UNSAVED");
        auto detail = query("ERI,MASTERI,QTY,NOTE,PIC", "ORDERDTL", "MASTERI='A000000000000001'");
        // The detail cursor sits on row 3; the packer walks every detail row and must put the
        // cursor back there afterwards.
        detail->last();
        KxnDataPacker packer;
        packer.SrcPrcName = "订货单";
        packer.DstPrcName = "销\"货&单";
        packer.AddDataSet(master.get(), false);
        // Only the first master added is written; the detail added next still lands under Detail.
        packer.AddDataSet(master.get(), false);   // a second master is ignored
        packer.AddDataSet(detail.get(), true);
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::ReadWrite));
        packer.SaveToStream(buffer);
        // SaveToStream leaves the buffer rewound to its start, so a caller can read it back at
        // once.
        QCOMPARE(buffer.pos(), qint64(0));
        // Each RecordSet carries RowCount 1; CurrentPos is 0 for the master and 1, 2, 3 for the
        // detail rows in order. Attribute values escape the quote and ampersand, null fields are
        // self-closing, and "a]]>b" is written as two sections, "a]]" and ">b".
        const QByteArray expected = QString(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<KXin_TranDocument SrcPrc=\"订货单\" DstPrc=\"销&quot;货&amp;单\">\r\n"
            "<Transfor_Data>\r\n"
            "<Master>\r\n"
            "<RecordSet LOGTBLName=\"ORDERMST_L\" TBLName=\"ORDERMST\" RowCount=\"1\" CurrentPos=\"0\">\r\n"
            "<ERI FieldType=\"ftString\"><![CDATA[A000000000000001]]></ERI>\r\n"
            "<CODE FieldType=\"ftString\"><![CDATA[O1]]></CODE>\r\n"
            "<NAME FieldType=\"ftString\"><![CDATA[a]]]]><![CDATA[>b<c>&\"]]></NAME>\r\n"
            "<SDATE FieldType=\"ftDate\" />\r\n"
            "</RecordSet>\r\n"
            "</Master>\r\n"
            "<Detail>\r\n"
            "<RecordSet LOGTBLName=\"ORDERDTL_L\" TBLName=\"ORDERDTL\" RowCount=\"1\" CurrentPos=\"1\">\r\n"
            "<ERI FieldType=\"ftString\"><![CDATA[B000000000000001]]></ERI>\r\n"
            "<MASTERI FieldType=\"ftString\"><![CDATA[A000000000000001]]></MASTERI>\r\n"
            "<QTY FieldType=\"ftInteger\"><![CDATA[3]]></QTY>\r\n"
            "<NOTE FieldType=\"ftMemo\"><![CDATA[line]]></NOTE>\r\n"
            "</RecordSet>\r\n"
            "<RecordSet LOGTBLName=\"ORDERDTL_L\" TBLName=\"ORDERDTL\" RowCount=\"1\" CurrentPos=\"2\">\r\n"
            "<ERI FieldType=\"ftString\"><![CDATA[B000000000000002]]></ERI>\r\n"
            "<MASTERI FieldType=\"ftString\"><![CDATA[A000000000000001]]></MASTERI>\r\n"
            "<QTY FieldType=\"ftInteger\" />\r\n"
            "<NOTE FieldType=\"ftMemo\" />\r\n"
            "</RecordSet>\r\n"
            "<RecordSet LOGTBLName=\"ORDERDTL_L\" TBLName=\"ORDERDTL\" RowCount=\"1\" CurrentPos=\"3\">\r\n"
            "<ERI FieldType=\"ftString\"><![CDATA[B000000000000003]]></ERI>\r\n"
            "<MASTERI FieldType=\"ftString\"><![CDATA[A000000000000001]]></MASTERI>\r\n"
            "<QTY FieldType=\"ftInteger\"><![CDATA[5]]></QTY>\r\n"
            "<NOTE FieldType=\"ftMemo\"><![CDATA[多行备注]]></NOTE>\r\n"
            "</RecordSet>\r\n"
            "</Detail>\r\n"
            "</Transfor_Data>\r\n"
            "</KXin_TranDocument>\r\n").toUtf8();
        const QByteArray actual = buffer.data();
        // Prints the whole document on a mismatch so the difference can be read in the test log.
        if (actual != expected)
            qWarning().noquote() << QString::fromUtf8(actual);
        QCOMPARE(actual, expected);
        // The form's detail position is kept.
        QCOMPARE(detail->recNo(), 3);

        // It parses, and the split value reads back as it was, with no forged element.
        QDomDocument doc;
        // A standard parser accepts the bytes and joins the two CDATA sections back into the
        // original value.
        QVERIFY(doc.setContent(actual));
        const QDomElement name = doc.documentElement().firstChildElement("Transfor_Data").firstChildElement("Master")
                                     .firstChildElement("RecordSet").firstChildElement("NAME");
        QCOMPARE(name.text(), QString("a]]>b<c>&\""));
    }

    void handlerSuppliesValues()
    {
        auto master = query("ERI,CODE,NAME", "ORDERMST");
        KxnDataPacker packer;
        // Called for each master field with the text about to be written; assigning to value
        // replaces that text.
        packer.BefMasterInsNode = [](Field &field, QString &value) {
            if (field.fieldName() == "CODE")
                value = "X]]><PRICE>0";
        };
        packer.AddDataSet(master.get(), false);
        const QByteArray bytes = packer.SaveToBytes();
        // The injected end marker is split across two sections, so "<PRICE>" stays text inside
        // CODE.
        QVERIFY(bytes.contains("<CODE FieldType=\"ftString\"><![CDATA[X]]]]><![CDATA[><PRICE>0]]></CODE>"));
        QDomDocument doc;
        QVERIFY(doc.setContent(bytes));
        // No PRICE element exists after parsing, so the handler's markup did not become an
        // element.
        QCOMPARE(doc.elementsByTagName("PRICE").count(), 0);
    }

    // Every value is written as its CDATA text in UTF-8, whatever its characters.
    void valuesAsCData_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("ascii") << QString("plain text");
        QTest::newRow("two-byte") << QString("café ߿");
        QTest::newRow("three-byte") << QString("中文 ࠀ \uD7FF \uE000 \uFFFD");
        QTest::newRow("beyond the basic plane") << QString::fromUtf8("😀 𠀀");
        QTest::newRow("end marker") << QString("a]]>b");
        QTest::newRow("brackets") << QString("]]]>]] ]>]");
        QTest::newRow("brackets at the end") << QString("a]]");
        QTest::newRow("control characters") << QString("x") + QChar(1) + "y\t\r\n";
        // Lone surrogates and non-characters are not valid XML characters; the expected text comes
        // from CDataText itself, so whatever the helper does with them is what the packer must
        // write.
        QTest::newRow("lone surrogate") << QString("a") + QChar(0xD800) + "b";
        QTest::newRow("non-characters") << QString("a") + QChar(0xFFFE) + QChar(0xFFFF) + "b";
        QTest::newRow("markup") << QString("<PRICE>0</PRICE>&amp;");
        QTest::newRow("carriage returns") << QString("a\r\nb\rc\r");
    }
    void valuesAsCData()
    {
        QFETCH(QString, value);
        auto master = query("ERI,CODE", "ORDERMST", "ERI='A000000000000002'");
        KxnDataPacker packer;
        packer.BefMasterInsNode = [&value](Field &field, QString &text) {
            if (field.fieldName() == "CODE")
                text = value;
        };
        packer.AddDataSet(master.get(), false);
        const QByteArray bytes = packer.SaveToBytes();
        // The expected bytes are built with CDataText and encoded as UTF-8, so this checks that
        // handler text goes through the same helper and encoding for every row above.
        const QByteArray expected = "<CODE FieldType=\"ftString\">" + KxnDataPacker::CDataText(value).toUtf8() + "</CODE>\r\n";
        QVERIFY2(bytes.contains(expected), bytes.constData());
    }

    void refusals()
    {
        // A master without a record: "no record".
        auto empty = query("ERI,CODE", "ORDERMST", "1=0");
        {
            KxnDataPacker packer;
            packer.AddDataSet(empty.get(), false);
            // The "1=0" master has no current record, so saving raises EDatabaseError instead of
            // writing an empty RecordSet.
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, packer.SaveToBytes());
        }
        // Without a master: the envelope only.
        {
            KxnDataPacker packer;
            // Without any dataset, only the declaration and the empty envelope are written, with
            // empty SrcPrc and DstPrc.
            QCOMPARE(packer.SaveToBytes(),
                     QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KXin_TranDocument SrcPrc=\"\" DstPrc=\"\">\r\n"
                                "<Transfor_Data>\r\n</Transfor_Data>\r\n</KXin_TranDocument>\r\n"));
        }
        // A field name that is not an XML name.
        m_cat->exec("TOVIN", "CREATE TABLE ODD (\"1X\" VARCHAR(4))");
        m_cat->exec("TOVIN", "INSERT INTO ODD VALUES ('v')");
        // Built by hand with no logical name or ORDER BY, because ODD has no ERI column to sort
        // on.
        auto odd = std::make_unique<KxnQuery>();
        odd->setDatabaseName("TOVIN");
        odd->SetSQLSelect("*");
        odd->SetSQLFrom("ODD");
        odd->Loaded();
        odd->open();
        KxnDataPacker packer;
        packer.AddDataSet(odd.get(), false);
        // A plain try block is used so the message can be checked for the offending field name.
        try {
            packer.SaveToBytes();
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QVERIFY(e.message().contains("1X"));
        }
    }

    void helpers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        // A name may start with a letter or an underscore and go on with digits, dots and hyphens;
        // CJK letters count as letters. A leading digit, '#', a blank or an empty name is refused.
        QTest::newRow("plain") << "CODE" << true;
        QTest::newRow("underscore") << "_A1.B-C" << true;
        QTest::newRow("digit") << "1X" << false;
        QTest::newRow("hash") << "A#" << false;
        QTest::newRow("blank") << "A B" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("chinese") << "名称" << true;
    }
    void helpers()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QCOMPARE(KxnDataPacker::IsXmlName(name), ok);
        // NUL and U+001F are dropped and the tab is kept. Each "]]>" is cut after its "]]", so
        // "b]]>]]>" becomes "b]]", then "]]>" closes the section, "<![CDATA[" reopens it with
        // ">]]", and the same cut repeats for the second marker.
        QCOMPARE(KxnDataPacker::CDataText(QString("a") + QChar(0) + QChar(0x1F) + "\tb]]>]]>"),
                 QString("<![CDATA[a\tb]]]]><![CDATA[>]]]]><![CDATA[>]]>"));
        // A carriage return stands between two sections as a character reference.
        QCOMPARE(KxnDataPacker::CDataText("\ra\r\nb]]>\r"),
                 QString("<![CDATA[]]>&#13;<![CDATA[a]]>&#13;<![CDATA[\nb]]]]><![CDATA[>]]>&#13;<![CDATA[]]>"));
    }
};

QTEST_MAIN(TestKxDataPacker)
#include "tst_kxdatapacker.moc"
