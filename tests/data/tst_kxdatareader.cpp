/*
 * Tests KxnDataReader, which loads a transfer document written by KxnDataPacker and exposes its
 * Master and Detail record sets as source datasets. With mapping groups it copies their fields
 * into destination queries, gives the copies new ERIs and carries the source's clause rows along.
 * Each test builds a TOVIN catalogue with order, sale, clause and helper tables, then installs
 * system info, an ERI generator, a fixed clock and a message-box recorder. Documents are usually
 * made with the pack helper. The cases cover auto-apply and manual runs, compare mode, handlers
 * that refuse or drop rows, how field text becomes typed values, carriage returns, nesting depth,
 * and refused documents and maps.
 */
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KxXMLDefinition.h"
#include "framework/data/transfer/KxArticleTarget.h"
#include "framework/data/transfer/KxDataPacker.h"
#include "framework/data/transfer/KxDataReader.h"
#include "framework/data/transfer/KxTrMapParser.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempCatalogue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kx;

namespace {

// The ERI of the first order inserted in init, which pack sends by default.
const QString SRC_ERI = QStringLiteral("A000000000000001");
// The first order's NAME. It closes a CDATA section and opens a CUSTCODE element, so it would
// forge a field if written raw; after the transfer it must come back as this exact plain text.
const QString FORGED = QStringLiteral("甲]]></CUSTNAME><CUSTCODE><![CDATA[FORGED");

// A minimal article target: the reader asks it for an article type and a dataset. In the
// manual-mode test the single clause row of type 0 ends up in that dataset.
class ArtTarget : public KxnArticleTarget
{
public:
    ArtTarget(int type, DataSet *set) : m_type(type), m_set(set) {}
    int ArticleType() const override { return m_type; }
    DataSet *ArtQuery() const override { return m_set; }

private:
    int m_type;
    // Not owned; the test keeps the dataset alive for as long as the target is used.
    DataSet *m_set;
};

} // namespace

class TestKxDataReader : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KxnSystemInfo> m_sys;
    std::unique_ptr<TempCatalogue> m_cat;
    std::unique_ptr<KxnDBUtil> m_util;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<FixedClock> m_clock;
    std::unique_ptr<KxMsgBoxRecorder> m_boxes;
    std::unique_ptr<KxnERI> m_eri;

    // tableNr is passed through to SetTableNr (30 and 31 for the sale master and detail, 79 for
    // clauses). The query is live and uncached, so each post reaches the database where the count
    // helper can see it.
    std::unique_ptr<KxnQuery> query(const QString &from, const QString &where = {}, int tableNr = -1)
    {
        auto q = std::make_unique<KxnQuery>();
        q->setDatabaseName("TOVIN");
        q->SetTableNr(tableNr);
        q->SetSQLSelect("*");
        q->SetSQLFrom(from);
        q->SetSQLWhere(where);
        q->SetSQLOrderBy("ERI");
        q->setRequestLive(true);
        q->setCachedUpdates(false);   // every post writes through
        q->Loaded();
        q->open();
        return q;
    }

    // Packs one order and its detail rows, chosen by MASTERI. Both queries are destroyed on
    // return, so the reader works only from the bytes.
    QByteArray pack(const QString &masterEri = SRC_ERI)
    {
        auto master = query("ORDERMST", "ERI='" + masterEri + "'");
        auto detail = query("ORDERDTL", "MASTERI='" + masterEri + "'");
        KxnDataPacker packer;
        packer.AddDataSet(master.get(), false);
        packer.AddDataSet(detail.get(), true);
        return packer.SaveToBytes();
    }

    // One group with a master map and a detail map. The semicolon lists pair up by position, so
    // ERI goes to SRCERI, CODE to CUSTCODE and NAME to CUSTNAME, while the literal 1 gives STATUS
    // "1" (see packAndReadAutoApply). The detail map's last entry, MASTERI, is its master field.
    static QList<KxnTrMappingGroup> groups()
    {
        return {{{"7PR0000000000001", "ERI;CODE;NAME;1", "SRCERI;CUSTCODE;CUSTNAME;STATUS", "ORDERMST", "SALEMST", ""},
                 {"7PR0000000000002", "PROD;QTY", "PROD;QTY", "ORDERDTL", "SALEDTL", "MASTERI"}}};
    }

    // Runs an integer-valued SQL query with positional bound values.
    int count(const QString &sql, const QVariantList &values = {}) { return GetDBSQLInt(sql, values); }

    // Loads the document and gives the reader the sale's master and detail and the maps.
    static void setUp(KxnDataReader &reader, const QByteArray &doc, KxnQuery *mst, KxnQuery *dtl)
    {
        reader.LoadFromStream(doc);
        reader.AddDstDataSet(mst);
        reader.AddDstDataSet(dtl);
        reader.SetMappingGroups(groups());
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(m_dir->path() + "/Bin");
        QDir().mkpath(m_dir->path() + "/Repository");
        KxnSystemInfoOptions opt;
        opt.exePath = m_dir->path() + "/Bin";
        opt.runAsDaemon = true;
        m_sys = std::make_unique<KxnSystemInfo>(opt);
        SetSysInfo(m_sys.get());
        m_sys->RunAsDaemon = false;   // boxes go to the test's sink
        m_sys->SetRepositoryPath(m_dir->path() + "/Repository");
        m_boxes = std::make_unique<KxMsgBoxRecorder>();
        m_eri = std::make_unique<KxnERI>();
        // The ERI generator keeps its sequence in a file in the temporary directory, so each test
        // starts from a fresh sequence.
        m_eri->SetCtlFileName(m_dir->filePath("TOVIN.seq"));
        SetDefaultERI(m_eri.get());
        // The clock's day falls between the two orders' SDATE values: the first order is one day
        // earlier, the second one day later.
        m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open("TOVIN", "TOVIN");
        // SDATE columns are plain text. VCHRART holds the first order's two clause rows: one whose
        // text has an apostrophe (doubled in the SQL) and one with a null AMOUNT. The VCHRPLUS row
        // belongs to the same order. X stays empty and only has to go on existing, and KINDS has
        // one column of each type the reader converts.
        for (const char *sql : {
                 "CREATE TABLE ORDERMST (ERI VARCHAR(16) PRIMARY KEY, CODE VARCHAR(10), NAME VARCHAR(60), SDATE VARCHAR(10), APCODE VARCHAR(4))",
                 "CREATE TABLE ORDERDTL (ERI VARCHAR(16) PRIMARY KEY, MASTERI VARCHAR(16), PROD VARCHAR(10), QTY INTEGER)",
                 "CREATE TABLE SALEMST (ERI VARCHAR(16) PRIMARY KEY, CUSTCODE VARCHAR(10), CUSTNAME VARCHAR(60), SDATE VARCHAR(10), "
                 "SRCERI VARCHAR(16), APCODE VARCHAR(4), STATUS VARCHAR(2))",
                 "CREATE TABLE SALEDTL (ERI VARCHAR(16) PRIMARY KEY, MASTERI VARCHAR(16), PROD VARCHAR(10), QTY INTEGER)",
                 "CREATE TABLE VCHRART (ERI VARCHAR(16) PRIMARY KEY, SRCERI VARCHAR(16), TYPE INTEGER, TEXT VARCHAR(60), AMOUNT REAL, LASTUPD VARCHAR(12))",
                 "CREATE TABLE VCHRPLUS (ERI VARCHAR(16), SRCERI VARCHAR(16))",
                 "CREATE TABLE X (A INTEGER)",
                 "CREATE TABLE KINDS (ERI VARCHAR(16), NAME VARCHAR(8), QTY INTEGER, PRICE FLOAT, DUE DATE, DONE BIT, "
                 "NOTE VARCHAR(20))",
                 "INSERT INTO ORDERMST VALUES ('A000000000000001','O1','甲]]></CUSTNAME><CUSTCODE><![CDATA[FORGED','2026-12-13','AP')",
                 "INSERT INTO ORDERMST VALUES ('A000000000000002','O2','乙','2026-12-15','AP')",
                 "INSERT INTO ORDERDTL VALUES ('B000000000000001','A000000000000001','P1',1),"
                 "('B000000000000002','A000000000000001','P2',2),('B000000000000003','A000000000000001','P3',3)",
                 "INSERT INTO VCHRART VALUES ('C000000000000001','A000000000000001',0,'它''s net 30',1.5,'x'),"
                 "('C000000000000002','A000000000000001',1,'运费',NULL,'x')",
                 "INSERT INTO VCHRPLUS VALUES ('D000000000000001','A000000000000001')",
             })
            m_cat->exec("TOVIN", sql);
        m_util = std::make_unique<KxnDBUtil>();
        m_db = std::make_unique<Database>("TOVIN");
        m_db->open();
    }
    void cleanup()
    {
        // The transfer-map parser is a global that a test may create through SetTransItemERI; it
        // is deleted so none carries into the next test.
        delete GetKxnTrMapParser();
        m_db.reset();
        m_util.reset();
        m_cat.reset();
        m_clock.reset();
        m_boxes.reset();
        SetDefaultERI(nullptr);
        m_eri.reset();
        SetSysInfo(nullptr);
        m_sys.reset();
        m_dir.reset();
    }

    // Pack, read into the other process with auto-apply: master with the forged value as
    // plain text, a constant, the APCODE pair, today's date, details and clause rows (one
    // with an apostrophe) in the database.
    void packAndReadAutoApply()
    {
        // "ERI=''" and "1=0" open both destinations empty, so every row the reader appends is new.
        auto mst = query("SALEMST", "ERI=''", 30);
        auto dtl = query("SALEDTL", "1=0", 31);
        KxnDataReader reader;
        setUp(reader, pack(), mst.get(), dtl.get());
        reader.isAutoApply = true;
        // Collects every box raised during the run; none is expected, even though a VCHRPLUS row
        // exists for this order.
        KxMsgBoxRecorder boxes;
        reader.Execute();
        QCOMPARE(reader.trState(), KxnTrnState::kxtrMake);
        QCOMPARE(count("SELECT COUNT(*) FROM SALEMST"), 1);
        const QString dstEri = GetDBSQLStr("SELECT ERI FROM SALEMST");
        // The sale gets a freshly generated ERI; the source ERI only goes to SRCERI.
        QVERIFY(KxnDataReader::IsValidERI(dstEri));
        QCOMPARE(GetDBSQLStr("SELECT CUSTCODE FROM SALEMST"), QString("O1"));
        QCOMPARE(GetDBSQLStr("SELECT CUSTNAME FROM SALEMST"), FORGED);
        QCOMPARE(GetDBSQLStr("SELECT SRCERI FROM SALEMST"), SRC_ERI);
        QCOMPARE(GetDBSQLStr("SELECT STATUS FROM SALEMST"), QString("1"));
        QCOMPARE(GetDBSQLStr("SELECT APCODE FROM SALEMST"), QString("AP"));
        // An SDATE earlier than the clock's day is moved to that day; manualModeFillsTheGrids
        // shows a later one is kept.
        QCOMPARE(GetDBSQLStr("SELECT SDATE FROM SALEMST"), QString("2026-12-14"));   // yesterday -> today
        QCOMPARE(count("SELECT COUNT(*) FROM SALEDTL WHERE MASTERI=:M", {dstEri}), 3);
        // Three detail rows with quantities 1, 2 and 3 sum to 6.
        QCOMPARE(count("SELECT SUM(QTY) FROM SALEDTL"), 6);
        // Both clause rows are copied, with SRCERI pointing at the new sale instead of the order.
        QCOMPARE(count("SELECT COUNT(*) FROM VCHRART WHERE SRCERI=:S", {dstEri}), 2);
        QCOMPARE(GetDBSQLStr("SELECT TEXT FROM VCHRART WHERE SRCERI=:S AND TYPE=0", {dstEri}), QString("它's net 30"));
        QCOMPARE(count("SELECT COUNT(*) FROM VCHRART WHERE SRCERI=:S AND AMOUNT IS NULL", {dstEri}), 1);
        // A new document is recorded as dsInsert; the compare-mode run below records dsEdit.
        QCOMPARE(m_sys->Registry()->GetValue("tDataState"), QString("dsInsert"));
        QVERIFY(boxes.requests.isEmpty());
    }

    // Mode 0: clause rows into the grids; a tomorrow's date is kept; the VCHRPLUS warning.
    void manualModeFillsTheGrids()
    {
        // Gives the second order one clause row of type 0 and a VCHRPLUS row, so the manual run
        // has something for the grid and a warning to raise.
        m_cat->exec("TOVIN", "INSERT INTO VCHRART VALUES ('C000000000000003','A000000000000002',0,'a',1,'x')");
        m_cat->exec("TOVIN", "INSERT INTO VCHRPLUS VALUES ('D000000000000002','A000000000000002')");
        auto mst = query("SALEMST", "ERI=''", 30);
        auto dtl = query("SALEDTL", "1=0", 31);
        auto art0 = query("VCHRART", "1=0", 79);
        ArtTarget target(0, art0.get());
        KxnDataReader reader;
        setUp(reader, pack("A000000000000002"), mst.get(), dtl.get());
        // Without auto-apply, clause rows go into the targets' datasets instead of the database.
        reader.ArticleTargets = {&target};
        KxMsgBoxRecorder boxes;
        reader.Execute();
        QCOMPARE(reader.trState(), KxnTrnState::kxtrMake);
        // This SDATE is later than the clock's day and is kept as it is.
        QCOMPARE(mst->fieldByName("SDATE")->asString(), QString("2026-12-15"));
        QCOMPARE(art0->recordCount(), 1);
        // The clause row is linked to the ERI that the sale master query holds.
        QCOMPARE(art0->fieldByName("SRCERI")->asString(), mst->fieldByName("ERI")->asString());
        // The single box is the VCHRPLUS warning, checked here by its title.
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests[0].title, QString("抛转提示"));
    }

    // isCompare edits the earlier document and replaces its details; a failing clause
    // insert leaves that document's clause rows as they were.
    void compareModeAndFailingClauses()
    {
        {
            // The first transfer makes the earlier sale that the compare run will edit.
            auto mst = query("SALEMST", "ERI=''", 30);
            auto dtl = query("SALEDTL", "1=0", 31);
            KxnDataReader reader;
            setUp(reader, pack(), mst.get(), dtl.get());
            reader.isAutoApply = true;
            reader.Execute();
        }
        const QString dstEri = GetDBSQLStr("SELECT ERI FROM SALEMST");
        // Multiplies the source quantities by ten, so replaced details sum to 10 + 20 + 30 = 60.
        m_cat->exec("TOVIN", "UPDATE ORDERDTL SET QTY=QTY*10");
        // A third clause row for the order, which the trigger below aborts when the reader copies
        // it.
        m_cat->exec("TOVIN", "INSERT INTO VCHRART VALUES ('C000000000000009','A000000000000001',0,'BAD',0,'x')");
        m_cat->exec("TOVIN", "CREATE TRIGGER NOBAD BEFORE INSERT ON VCHRART WHEN NEW.TEXT='BAD' "
                             "BEGIN SELECT RAISE(ABORT,'bad clause'); END");
        auto mst = query("SALEMST", "ERI=''", 30);
        // The destination detail is opened on the earlier sale's rows, so compare mode can replace
        // them.
        auto dtl = query("SALEDTL", "MASTERI='" + dstEri + "'", 31);
        KxnDataReader reader;
        setUp(reader, pack(), mst.get(), dtl.get());
        reader.isAutoApply = true;
        reader.isCompare = true;
        // The trigger's abort comes out of Execute as an exception, and the run ends in the abort
        // state.
        QVERIFY_THROWS_EXCEPTION(std::exception, reader.Execute());
        QCOMPARE(reader.trState(), KxnTrnState::kxtrAbort);
        QCOMPARE(count("SELECT COUNT(*) FROM SALEMST"), 1);
        // Still three details summing to 60, so the detail replacement stayed while the failed
        // clause step left the two earlier clause rows alone.
        QCOMPARE(count("SELECT COUNT(*) FROM SALEDTL WHERE MASTERI=:M", {dstEri}), 3);
        QCOMPARE(count("SELECT SUM(QTY) FROM SALEDTL"), 60);
        QCOMPARE(count("SELECT COUNT(*) FROM VCHRART WHERE SRCERI=:S", {dstEri}), 2);
        QCOMPARE(m_sys->Registry()->GetValue("tDataState"), QString("dsEdit"));
    }

    // A handler that refuses every row leaves the destination details as they were; a
    // stock exception drops only its row.
    void refusedAndDroppedRows()
    {
        auto mst = query("SALEMST", "ERI=''", 30);
        auto dtl = query("SALEDTL", "1=0", 31);
        // A row already in the destination detail, which the refusing handler must leave
        // untouched.
        dtl->append();
        dtl->fieldByName("ERI")->setAsString("E000000000000001");
        dtl->fieldByName("PROD")->setAsString("KEEP");
        dtl->post();
        {
            KxnDataReader reader;
            setUp(reader, pack(), mst.get(), dtl.get());
            // Refuses every source row on each move, so no detail is copied and the KEEP row is
            // still the only row.
            reader.OnRecordMove = [](DataSet &, bool &isDoIt, int) { isDoIt = false; };
            reader.Execute();
            QCOMPARE(dtl->recordCount(), 1);
            QCOMPARE(dtl->fieldByName("PROD")->asString(), QString("KEEP"));
        }
        KxnDataReader reader;
        setUp(reader, pack(), mst.get(), dtl.get());
        // Throws the stock exception for the P2 row only; the run goes on with the other rows.
        reader.BefRecordPost = [](KxnQuery &dst, const QString &, int) {
            if (dst.fieldByName("PROD")->asString() == "P2")
                throw KxnStockQtyException("库存不足");
        };
        KxMsgBoxRecorder boxes;
        reader.Execute();
        QCOMPARE(dtl->recordCount(), 2);
        QCOMPARE(boxes.requests.size(), 2);   // the stock error and the VCHRPLUS message
        QCOMPARE(boxes.requests[0].text, QString("库存不足"));
    }

    // Field text as the tree reader gives it: text of all descendants, CDATA kept as
    // written, entities resolved, text of blanks alone outside CDATA dropped; a record
    // without a table takes the one before it.
    void fieldTextForms_data()
    {
        // Each row gives the NAME element's raw XML and the text the reader must take from it.
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("<NAME>abc</NAME>") << "abc";
        QTest::newRow("blanks only") << QByteArray("<NAME>   </NAME>") << "";
        QTest::newRow("line break only") << QByteArray("<NAME>\r\n</NAME>") << "";
        QTest::newRow("CDATA blanks") << QByteArray("<NAME><![CDATA[  ]]></NAME>") << "  ";
        // Blanks outside CDATA are kept here because the element also holds other text.
        QTest::newRow("mixed") << QByteArray("<NAME> x <![CDATA[ y ]]> z </NAME>") << " x  y  z ";
        QTest::newRow("nested") << QByteArray("<NAME>a<B>b</B>c</NAME>") << "abc";
        QTest::newRow("entities") << QByteArray("<NAME>&amp;&lt;&#x4E59;</NAME>") << "&<乙";
        QTest::newRow("comment") << QByteArray("<NAME><!-- c --> k </NAME>") << " k ";
        QTest::newRow("empty") << QByteArray("<NAME/>") << "";
        QTest::newRow("split CDATA") << QByteArray("<NAME><![CDATA[a]]]]><![CDATA[>b]]></NAME>") << "a]]>b";
    }
    void fieldTextForms()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, expected);
        // The Other part is not read. The second record set has no TBLName, so it joins ORDERMST
        // as the second record, which makes the record count two.
        const QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KXin_TranDocument SrcPrc=\"\" DstPrc=\"\">"
                               "<Transfor_Data><Other><RecordSet TBLName=\"ORDERDTL\"><PROD>no</PROD></RecordSet></Other>"
                               "<Master><RecordSet LOGTBLName=\"L\" TBLName=\"ORDERMST\" RowCount=\"1\" CurrentPos=\"0\">"
                               "<ERI>A000000000000009</ERI>" + field + "</RecordSet>"
                               "<RecordSet CurrentPos=\"1\"><ERI>A000000000000010</ERI><CODE>second</CODE></RecordSet>"
                               "<RecordSet><ERI>skipped</ERI></RecordSet></Master></Transfor_Data></KXin_TranDocument>";
        KxnDataReader reader;
        reader.LoadFromStream(doc);
        // Source datasets are looked up by the table name from the document's TBLName.
        kx::DataSet *src = reader.SourceDataSet("ORDERMST");
        QVERIFY(src);
        QCOMPARE(src->recordCount(), 2);
        src->first();
        QCOMPARE(src->fieldByName("NAME")->asString(), expected);
        src->next();
        QCOMPARE(src->fieldByName("ERI")->asString(), QString("A000000000000010"));
        QCOMPARE(src->fieldByName("CODE")->asString(), QString("second"));
        QVERIFY(!reader.SourceDataSet("ORDERDTL")); // only Master and Detail parts are read
    }

    // A document whose master records are KINDS rows, each record's fields as given.
    static QByteArray kindsDocument(const QList<QByteArray> &records)
    {
        QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KXin_TranDocument SrcPrc=\"\" DstPrc=\"\">"
                         "<Transfor_Data><Master>";
        for (const QByteArray &fields : records)
            doc += "<RecordSet TBLName=\"KINDS\">" + fields + "</RecordSet>";
        return doc + "</Master></Transfor_Data></KXin_TranDocument>";
    }

    // The reader's source rows hold the values, of the same types, that appending a row
    // and setting each named field's text gives; fields a record does not name stay null.
    void sourceValuesAsSetText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << "NAME" << "abc";
        QTest::newRow("string with blanks") << "NAME" << "  a b ";
        QTest::newRow("string all blank") << "NAME" << "   ";
        QTest::newRow("string empty") << "NAME" << "";
        QTest::newRow("Chinese text") << "NAME" << "甲乙丙";
        // Ten characters into an eight-character NAME column; the reader must keep exactly what
        // setText keeps.
        QTest::newRow("string cut to its size") << "NAME" << "一二三四五六七八九十";
        QTest::newRow("integer") << "QTY" << "42";
        QTest::newRow("integer with blanks") << "QTY" << " -7 ";
        QTest::newRow("integer blank") << "QTY" << "  ";
        QTest::newRow("float") << "PRICE" << "1.5";
        QTest::newRow("float blank") << "PRICE" << " ";
        QTest::newRow("float empty") << "PRICE" << "";
        QTest::newRow("date") << "DUE" << "2026-12-13";
        QTest::newRow("boolean true") << "DONE" << "True";
        QTest::newRow("boolean 0") << "DONE" << "0";
        // A lower-case element name must still reach the PRICE column, just as
        // fieldByName("price") does on the expected query.
        QTest::newRow("name in other case") << "price" << "2.25";
    }
    void sourceValuesAsSetText()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        const QByteArray element = field.toUtf8();
        KxnDataReader reader;
        // The second record names only ERI, so its other fields must stay null.
        reader.LoadFromStream(kindsDocument({"<ERI>K1</ERI><" + element + "><![CDATA[" + text.toUtf8() + "]]></" + element
                                                 + ">",
                                             "<ERI>K2</ERI>"}));
        DataSet *src = reader.SourceDataSet("KINDS");
        QVERIFY(src);
        QCOMPARE(src->recordCount(), 2);
        QCOMPARE(src->recNo(), 1);
        QVERIFY(!src->eof());

        // The oracle query on the same empty table. Cached updates keep its two posted rows out of
        // the database, so KINDS stays empty.
        Query expected;
        expected.setDatabaseName("TOVIN");
        expected.setSqlText("SELECT * FROM KINDS WHERE 1=0");
        expected.open();
        expected.setCachedUpdates(true);
        expected.append();
        expected.fieldByName("ERI")->setText("K1");
        expected.fieldByName(field)->setText(text);
        expected.post();
        expected.append();
        expected.fieldByName("ERI")->setText("K2");
        expected.post();

        // Same field names in the table's column order, even though a record names only some of
        // them.
        QCOMPARE(src->fieldNames(), expected.fieldNames());
        expected.first();
        for (int row = 0; row < 2; ++row) {
            for (Field *f : expected.fields()) {
                const Field *g = src->fieldByName(f->fieldName());
                // Type, nullness, variant type, value and display text are all compared, so the
                // reader must convert the text exactly as setText does.
                QCOMPARE(g->dataType(), f->dataType());
                QCOMPARE(g->isNull(), f->isNull());
                QCOMPARE(g->value().metaType(), f->value().metaType());
                QCOMPARE(g->value(), f->value());
                QCOMPARE(g->asString(), f->asString());
            }
            src->next();
            expected.next();
        }
        // After two moves the source is at its end; first() shows it can be walked again from the
        // start.
        QVERIFY(src->eof());
        src->first();
        QCOMPARE(src->fieldByName("ERI")->asString(), QString("K1"));
    }

    // A text that does not convert gives the error setting it as text gives, and the
    // transfer that reads it ends without writing anything.
    void sourceTextThatDoesNotConvert()
    {
        // The first record converts and the second does not, so the failure comes partway through
        // building the set.
        const QByteArray doc = kindsDocument({"<ERI>K1</ERI><PRICE>1</PRICE>", "<ERI>K2</ERI><PRICE>abc</PRICE>"});
        Query expected;
        expected.setDatabaseName("TOVIN");
        expected.setSqlText("SELECT * FROM KINDS WHERE 1=0");
        expected.open();
        expected.append();
        QString message;
        try {
            // Setting the bad text on the oracle gives the exact message the reader must raise.
            expected.fieldByName("PRICE")->setText("abc");
        } catch (const EDatabaseError &e) {
            message = e.message();
        }
        QVERIFY(!message.isEmpty());

        // Two readers, each asked twice: a failed set is not kept, so every call parses again and
        // raises the same message.
        for (int attempt = 0; attempt < 2; ++attempt) {   // the half-read set is not kept
            KxnDataReader reader;
            reader.LoadFromStream(doc);
            QString got;
            try {
                reader.SourceDataSet("KINDS");
            } catch (const EDatabaseError &e) {
                got = e.message();
            }
            QCOMPARE(got, message);
            got.clear();
            try {
                reader.SourceDataSet("KINDS");
            } catch (const EDatabaseError &e) {
                got = e.message();
            }
            QCOMPARE(got, message);
        }

        auto mst = query("SALEMST", "ERI=''", 30);
        KxnDataReader reader;
        reader.LoadFromStream(doc);
        reader.AddDstDataSet(mst.get());
        // A master-only map from KINDS, so the run has to read the failing set before it can write
        // anything.
        reader.SetMappingGroups({{{"7PR0000000000001", "ERI;NAME", "SRCERI;CUSTNAME", "KINDS", "SALEMST", ""}}});
        reader.isAutoApply = true;
        KxMsgBoxRecorder boxes;
        QString got;
        try {
            reader.Execute();
        } catch (const EDatabaseError &e) {
            got = e.message();
        }
        QCOMPARE(got, message);
        QCOMPARE(reader.trState(), KxnTrnState::kxtrAbort);
        // The conversion error aborts the run before any sale row is written, and no box is shown.
        QCOMPARE(count("SELECT COUNT(*) FROM SALEMST"), 0);
        QVERIFY(boxes.requests.isEmpty());
    }

    // A document with a DTD is read in the same streaming pass; an internal entity is expanded.
    void documentWithDtd()
    {
        const QByteArray doc = "<?xml version=\"1.0\"?><!DOCTYPE KXin_TranDocument [<!ENTITY who \"乙方\">]>"
                               "<KXin_TranDocument><Transfor_Data><Master><RecordSet TBLName=\"ORDERMST\">"
                               "<ERI>A000000000000009</ERI><NAME>&who;</NAME></RecordSet></Master></Transfor_Data>"
                               "</KXin_TranDocument>";
        KxnDataReader reader;
        reader.LoadFromStream(doc);
        // The entity is declared in the DTD and expanded when the NAME text is read.
        kx::DataSet *src = reader.SourceDataSet("ORDERMST");
        QVERIFY(src);
        QCOMPARE(src->fieldByName("NAME")->asString(), QString("乙方"));
    }

    // Carriage returns in text values come through the packer and the reader unchanged,
    // in the packer's own layout and in any other layout of the same document.
    void carriageReturnsSurvive_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("packerLayout");
        for (const bool layout : {true, false}) {
            const char *how = layout ? "packer's layout" : "other line ends";
            QTest::addRow("CR LF, %s", how) << "甲\r\n乙" << layout;
            QTest::addRow("lone CR, %s", how) << "a\rb" << layout;
            QTest::addRow("only CR, %s", how) << "\r" << layout;
            QTest::addRow("CR LF at both ends, %s", how) << "\r\nab\r\n" << layout;
            QTest::addRow("CR beside the end of CDATA, %s", how) << "]]>\r]]>" << layout;
        }
    }
    void carriageReturnsSurvive()
    {
        QFETCH(QString, value);
        QFETCH(bool, packerLayout);
        // Stores the CR-bearing value as the second order's NAME and packs that order.
        m_cat->exec("TOVIN", "UPDATE ORDERMST SET NAME=? WHERE ERI='A000000000000002'", {value});
        QByteArray doc = pack("A000000000000002");
        if (!packerLayout) {
            // The packer writes a CR inside a value as &#13;, so after this replacement no raw CR
            // remains anywhere in the document.
            doc.replace("\r\n", "\n");   // only the markup's line ends: a value has no raw CR
            QVERIFY(!doc.contains('\r'));
        }
        auto mst = query("SALEMST", "ERI=''", 30);
        auto dtl = query("SALEDTL", "1=0", 31);
        KxnDataReader reader;
        setUp(reader, doc, mst.get(), dtl.get());
        DataSet *src = reader.SourceDataSet("ORDERMST");
        QVERIFY(src);
        // The value read back already matches before Execute, and again in the sale after it.
        QCOMPARE(src->fieldByName("NAME")->asString(), value);
        reader.isAutoApply = true;
        reader.isShowPlusMsg = false;
        reader.Execute();
        QCOMPARE(reader.trState(), KxnTrnState::kxtrMake);
        QCOMPARE(GetDBSQLStr("SELECT CUSTNAME FROM SALEMST"), value);
    }

    // In compare mode the earlier document made from the same source loses the detail rows
    // the source no longer has, also when the source has none left.
    void compareModeDropsDetailsTheSourceNoLongerHas_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::newRow("all source details deleted") << 0;
        QTest::newRow("one source detail left") << 1;
    }
    void compareModeDropsDetailsTheSourceNoLongerHas()
    {
        QFETCH(int, remaining);
        // Runs one auto-apply compare transfer of the first order with the detail opened by
        // dtlWhere, and returns the final state.
        const auto transfer = [this](const QString &dtlWhere) {
            auto mst = query("SALEMST", "ERI=''", 30);
            auto dtl = query("SALEDTL", dtlWhere, 31);
            KxnDataReader reader;
            setUp(reader, pack(), mst.get(), dtl.get());
            reader.isAutoApply = true;
            reader.isCompare = true;
            reader.isShowPlusMsg = false;
            reader.Execute();
            return reader.trState();
        };
        // The first run starts with no earlier sale and makes one with three details.
        QCOMPARE(transfer("1=0"), KxnTrnState::kxtrMake);
        const QString dstEri = GetDBSQLStr("SELECT ERI FROM SALEMST");
        QCOMPARE(count("SELECT COUNT(*) FROM SALEDTL WHERE MASTERI=:M", {dstEri}), 3);
        // Deletes source details with QTY above remaining: 0 removes all three (quantities 1, 2,
        // 3), and 1 keeps only the first.
        m_cat->exec("TOVIN", QString("DELETE FROM ORDERDTL WHERE QTY > %1").arg(remaining));
        // The second run opens the earlier sale's details so compare mode can drop the ones that
        // are gone.
        QCOMPARE(transfer("MASTERI='" + dstEri + "'"), KxnTrnState::kxtrMake);
        QCOMPARE(count("SELECT COUNT(*) FROM SALEMST"), 1);
        // Still the same single sale: compare mode edited it instead of making another.
        QCOMPARE(GetDBSQLStr("SELECT ERI FROM SALEMST"), dstEri);
        QCOMPARE(count("SELECT COUNT(*) FROM SALEDTL"), remaining);
        QCOMPARE(count("SELECT COUNT(*) FROM SALEDTL WHERE MASTERI=:M", {dstEri}), remaining);
    }

    // Elements nested deeper than the limit make the document refused before anything is
    // kept, with or without a DTD; at the limit it is read.
    void deepDocumentsAreRefused_data()
    {
        QTest::addColumn<bool>("dtd");
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("refused");
        for (const bool dtd : {false, true}) {
            const char *how = dtd ? "with a DTD" : "without a DTD";
            // The field element is the fifth level: root, data, part, record set, field.
            QTest::addRow("at the limit, %s", how) << dtd << KxXMLMaxDepth - 5 << false;
            QTest::addRow("one level more, %s", how) << dtd << KxXMLMaxDepth - 4 << true;
            // Far past the limit; the refusal and its message must be the same as for one level
            // over.
            QTest::addRow("100,000 levels, %s", how) << dtd << 100000 << true;
        }
    }
    void deepDocumentsAreRefused()
    {
        QFETCH(bool, dtd);
        QFETCH(int, levels);
        QFETCH(bool, refused);
        QByteArray nested;
        for (int i = 0; i < levels; ++i)
            nested += "<X>";
        nested += "deep";
        for (int i = 0; i < levels; ++i)
            nested += "</X>";
        const QByteArray doc = QByteArray("<?xml version=\"1.0\"?>")
                             + (dtd ? "<!DOCTYPE KXin_TranDocument [<!ENTITY who \"乙方\">]>" : "")
                             + "<KXin_TranDocument><Transfor_Data><Master><RecordSet TBLName=\"ORDERMST\">"
                               "<ERI>A000000000000009</ERI><NAME>" + nested + "</NAME></RecordSet></Master>"
                               "</Transfor_Data></KXin_TranDocument>";
        KxnDataReader reader;
        if (!refused) {
            reader.LoadFromStream(doc);
            DataSet *src = reader.SourceDataSet("ORDERMST");
            QVERIFY(src);
            QCOMPARE(src->fieldByName("NAME")->asString(), QString("deep"));
            return;
        }
        try {
            reader.LoadFromStream(doc);
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            // The message starts with the general refusal text and names the depth limit.
            QVERIFY2(e.message().startsWith("XML来源不合法，无法解译，将放弃汇入!"), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QString("deeper than %1 levels").arg(KxXMLMaxDepth)), qPrintable(e.message()));
        }
        // Nothing from the refused document is kept; the reader stays unloaded.
        QVERIFY(!reader.IsLoaded());
    }

    void refusedDocuments()
    {
        auto mst = query("SALEMST", "ERI=''", 30);
        auto dtl = query("SALEDTL", "1=0", 31);
        // A crafted table name never reaches SQL: the document has no master for the map.
        QByteArray crafted = pack();
        // The table name now carries SQL, so no source dataset matches ORDERMST and the map finds
        // no master.
        crafted.replace("TBLName=\"ORDERMST\"", "TBLName=\"ORDERMST; DROP TABLE X\"");
        KxnDataReader reader;
        reader.LoadFromStream(crafted);
        QVERIFY(!reader.SourceDataSet("ORDERMST; DROP TABLE X"));
        reader.AddDstDataSet(mst.get());
        reader.AddDstDataSet(dtl.get());
        reader.SetMappingGroups(groups());
        reader.Execute();
        QCOMPARE(reader.trState(), KxnTrnState::kxtrAbort);
        // COUNT on X succeeds only while the table exists; SALEMST stays empty because the run
        // aborted.
        QCOMPARE(count("SELECT COUNT(*) FROM X"), 0);   // still there
        QCOMPARE(count("SELECT COUNT(*) FROM SALEMST"), 0);

        // An envelope without a master: nothing made.
        KxnDataReader empty;
        // A packer with no datasets gives the bare envelope, so the reader has no master to map.
        empty.LoadFromStream(KxnDataPacker().SaveToBytes());
        empty.AddDstDataSet(mst.get());
        empty.SetMappingGroups(groups());
        empty.Execute();
        QCOMPARE(empty.trState(), KxnTrnState::kxtrAbort);

        // Field lists of different lengths: raised, and the run is an abort.
        KxnDataReader uneven;
        uneven.LoadFromStream(pack());
        uneven.AddDstDataSet(mst.get());
        auto g = groups();
        // One destination field against four source fields; the reader raises the mismatch
        // message.
        g[0][0].fldDst = "SRCERI";
        uneven.SetMappingGroups(g);
        bool afterRan = false;
        // AftExec runs even when Execute raises, and the state is set to abort.
        uneven.AftExec = [&](KxnDataReader &) { afterRan = true; };
        try {
            uneven.Execute();
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(), QString("来源栏位与目的栏位对应数量不相等!"));
        }
        QVERIFY(afterRan);
        QCOMPARE(uneven.trState(), KxnTrnState::kxtrAbort);

        // An unparsable document.
        try {
            KxnDataReader bad;
            // A truncated document is refused while it is loaded, with the general refusal message
            // alone.
            bad.LoadFromStream("<KXin_TranDocument><Transfor_Data>");
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(), QString("XML来源不合法，无法解译，将放弃汇入!"));
        }
        KxnDataReader badEri;
        badEri.LoadFromStream(pack());
        // An item ERI holding a quote and an SQL comment is refused with EDatabaseError.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, badEri.SetTransItemERI("7PR' OR 1=1 --00"));
    }

    // Records of one table may list their fields in any order and hold fields the table
    // lacks; a destination reopened while the rows are copied (its fields made anew)
    // receives the following rows in its new fields.
    void fieldOrderAndReopenedDestination()
    {
        // LF line ends, fields in a different order in each detail record, an EXTRA field that
        // SALEDTL lacks, and a last record that names only PROD.
        const QByteArray doc =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KXin_TranDocument SrcPrc=\"\" DstPrc=\"\">\n<Transfor_Data>\n"
            "<Master><RecordSet LOGTBLName=\"L\" TBLName=\"ORDERMST\"><ERI>A000000000000007</ERI><CODE>O7</CODE>"
            "<NAME>丙</NAME></RecordSet></Master>\n<Detail>\n"
            "<RecordSet TBLName=\"ORDERDTL\"><ERI>B000000000000071</ERI><PROD>P1</PROD><QTY>1</QTY></RecordSet>\n"
            "<RecordSet TBLName=\"ORDERDTL\"><QTY>20</QTY><PROD>P2</PROD><ERI>B000000000000072</ERI></RecordSet>\n"
            "<RecordSet TBLName=\"ORDERDTL\"><ERI>B000000000000073</ERI><EXTRA>x</EXTRA><QTY>300</QTY>"
            "<PROD>P3</PROD></RecordSet>\n"
            "<RecordSet TBLName=\"ORDERDTL\"><PROD>P4</PROD></RecordSet>\n"
            "</Detail>\n</Transfor_Data>\n</KXin_TranDocument>\n";
        auto mst = query("SALEMST", "ERI=''", 30);
        auto dtl = query("SALEDTL", "1=0", 31);
        KxnDataReader reader;
        setUp(reader, doc, mst.get(), dtl.get());
        reader.isAutoApply = true;
        reader.isShowPlusMsg = false;
        KxnQuery *dest = dtl.get();
        // On the second move the destination is closed and reopened, so its Field objects are made
        // anew and the rows that follow must be written through them.
        reader.OnRecordMove = [dest](DataSet &, bool &, int moveCount) {
            if (moveCount == 2) {
                dest->close();
                dest->open();
            }
        };
        KxMsgBoxRecorder boxes;
        reader.Execute();
        QCOMPARE(reader.trState(), KxnTrnState::kxtrMake);
        const QString dstEri = GetDBSQLStr("SELECT ERI FROM SALEMST");
        QCOMPARE(count("SELECT COUNT(*) FROM SALEDTL WHERE MASTERI=:M", {dstEri}), 4);
        // Each quantity matches its own record whatever order the fields came in.
        for (const auto &[prod, qty] : {std::pair{"P1", 1}, {"P2", 20}, {"P3", 300}}) {
            QCOMPARE(count("SELECT QTY FROM SALEDTL WHERE PROD=:P", {QString(prod)}), qty);
        }
        // P4 names no QTY, so its copy has a null quantity.
        QCOMPARE(count("SELECT COUNT(*) FROM SALEDTL WHERE PROD='P4' AND QTY IS NULL"), 1);
        // Reopening reran "1=0", so the dataset shows only the two rows appended after it: P3 and
        // P4.
        QCOMPARE(dtl->recordCount(), 2);   // the rows appended after the reopening
    }

    // The mappings of a transfer item from the transfer-map definition, keyed by its ERI.
    void mappingFromDefinition()
    {
        // The definition goes in the repository path set in init. It holds the transfer item keyed
        // by its ERI, with a master map and a nested detail map.
        QFile file(m_dir->path() + "/Repository/P_TRANSMAP.xml");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><P_TRANSMAP><7PR0000000000001><TRANS_MST><M>"
                   "<ERI>7PR0000000000001</ERI><FLDSRC>ERI;CODE</FLDSRC><FLDDST>SRCERI;CUSTCODE</FLDDST>"
                   "<TBLSRC>ORDERMST</TBLSRC><TBLDST>SALEMST</TBLDST>"
                   "<TRANS_DTL><D><ERI>7PR0000000000002</ERI><FLDSRC>PROD</FLDSRC><FLDDST>PROD</FLDDST>"
                   "<TBLSRC>ORDERDTL</TBLSRC><TBLDST>SALEDTL</TBLDST><MASTFLD>MASTERI</MASTFLD></D></TRANS_DTL>"
                   "</M></TRANS_MST></7PR0000000000001></P_TRANSMAP>");
        file.close();
        KxnDataReader reader;
        reader.LoadFromStream(pack());
        // Reads the item's mappings from the definition through the global transfer-map parser,
        // which cleanup deletes.
        reader.SetTransItemERI("7PR0000000000001");
        const auto g = reader.MappingGroups();
        // One group holding the master map and its detail map, in that order.
        QCOMPARE(g.size(), 1);
        QCOMPARE(g[0].size(), 2);
        QCOMPARE(g[0][0].tblSrc, QString("ORDERMST"));
        QCOMPARE(g[0][1].mastFld, QString("MASTERI"));
        QCOMPARE(g[0][1].fldDst, QString("PROD"));
    }
};

QTEST_MAIN(TestKxDataReader)
#include "tst_kxdatareader.moc"
