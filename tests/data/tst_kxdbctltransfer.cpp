#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxTransferHost.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxRepositoryDrvDBISAM.h"
#include "framework/data/transfer/KxDataReader.h"
#include "framework/data/transfer/KxTrItemParser.h"
#include "framework/data/transfer/KxTrMapParser.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "tests/data/support_document.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace kx;

namespace {

// Repository ERIs: the first three characters are the table number in base 36
// (P_SYM 5, P_LNK 6, P_PRC 8, P_TRANSMAP 9, P_TRANSITEM 10).
const QString SYM_DTL = "0050000000000001";
const QString SYM_OUT = "0050000000000002";
const QString MAP_MST = "0090000000000001";
const QString MAP_DTL = "0090000000000002";
const QString ITEM = "00A0000000000001";        // the transfer item (its maps hang on it)
const QString SRC_ITEM = "00A0000000000009";    // the source's automatic transfer key
const QString PRC_SALE = "0080000000000001";
const QString SALE = "销货单";

// One form or data module of a process: master and detail queries, the chain between
// them and the controller of the master.
struct Doc {
    explicit Doc(QObject *owner = nullptr) : module(new DataModule(owner)) {}
    QPointer<DataModule> module;
    KxnQuery *master = nullptr;
    KxnQuery *detail = nullptr;
    KxnDBController *ctl = nullptr;
};

void build(DocumentFixture &fx, Doc &d, const QString &mstFields, const QString &mst, int mstNr,
           const QString &dtlFields, const QString &dtl, int dtlNr, bool withController = true)
{
    d.master = fx.query(mstFields, mst, "ERI", mstNr, true).release();
    d.master->setParent(d.module);
    d.detail = fx.query(dtlFields, dtl, "SERIAL", dtlNr, false).release();
    d.detail->setParent(d.module);
    auto *srcMaster = new DataSource(d.module);
    srcMaster->setDataSet(d.master);
    auto *srcDetail = new DataSource(d.module);
    srcDetail->setDataSet(d.detail);
    auto *chain = new KxnDBChain(d.module);
    chain->beginLoading();
    chain->SetDataSourceMaster(srcMaster);
    chain->SetDataSourceSlave(srcDetail);
    chain->SetFldNamesMaster("ERI");
    chain->SetFldNamesSlave("MASTERI");
    chain->SetActive(true);
    chain->Loaded();
    d.detail->open();
    if (!withController) {
        d.master->open();
        return;
    }
    d.ctl = new KxnDBController(d.module);
    d.ctl->beginLoading();
    d.ctl->SetDataSource(srcMaster);
    d.ctl->Loaded();
    d.ctl->SetProcess(mst);
    d.ctl->OpenData(true);
}

void buildSource(DocumentFixture &fx, Doc &d)
{
    build(fx, d, "ERI,CODE,NAME,CUST,EDITORCODE,LASTUPD", "ORDERS", 7, "ERI,MASTERI,SERIAL,QTY,CUST,NOTE", "ORDERART", 9);
}

void buildSale(DocumentFixture &fx, Doc &d, bool withController = true)
{
    build(fx, d, "ERI,CUSTCODE,CUSTNAME,SRCERI,EDITORCODE,LASTUPD", "SALES", 30, "ERI,MASTERI,SERIAL,QTY", "SALEART", 31,
          withController);
}

// A new sale data module, as the launcher makes one for a transfer.
QObject *newSaleModule(DocumentFixture &fx, bool withController = true)
{
    Doc d;
    buildSale(fx, d, withController);
    return d.module;
}

// The launcher as the transfer sees it: open forms by process name, and new data
// modules made by a factory.
class FakeHost : public KxnTransferHost
{
public:
    FakeHost() { KxSetTransferHost(this); }
    ~FakeHost() override { KxSetTransferHost(nullptr); }
    QObject *FindProcessForm(const QString &prcName) override
    {
        ++finds;
        return forms.value(prcName);
    }
    QObject *NewProcessDataModule(const QString &prcName) override
    {
        ++creates;
        QObject *m = make ? make(prcName) : nullptr;
        made = m;
        return m;
    }
    QHash<QString, QObject *> forms;
    std::function<QObject *(const QString &)> make;
    QPointer<QObject> made;
    int finds = 0;
    int creates = 0;
};

QStringList item(const QString &autoApply, const QString &itemEri = ITEM, const QString &compare = "0")
{
    return {"Trans_Mode=OUT",     "DstERI=" + PRC_SALE, "DstPrcName=" + SALE, "DstTransItemERI=" + itemEri,
            "isCurrentDay=0",     "isAutoApply=" + autoApply, "isCompare=" + compare, "isTranArt=0", "isShowPlusMsg=0"};
}

} // namespace

class TestKxDBCtlTransfer : public QObject
{
    Q_OBJECT

    std::unique_ptr<DocumentFixture> fx;
    std::unique_ptr<KxnRepositoryDrvDBISAM> drv;
    std::unique_ptr<KxnRepository> rps;

    void repository(const QStringList &statements)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "seed");
            db.setDatabaseName(fx->dir.filePath("Repository/" + KxnRepositoryDrvDBISAM::RepositoryFileName("TOVIN")));
            QVERIFY(db.open());
            for (const QString &sql : statements) {
                QSqlQuery q(db);
                QVERIFY2(q.exec(sql), qPrintable(sql + ": " + q.lastError().text()));
            }
        }
        QSqlDatabase::removeDatabase("seed");
    }

    int count(const QString &sql) { return GetDBSQLInt(sql); }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<DocumentFixture>();
        fx->sys->RunAsDaemon = false;   // boxes go to the test's sink
        fx->dict.names.insert(30, "SALES");
        fx->dict.names.insert(31, "SALEART");
        fx->cat.exec("TOVIN", "CREATE TABLE SALES (ERI VARCHAR(16) PRIMARY KEY, CUSTCODE VARCHAR(10), CUSTNAME VARCHAR(40), "
                              "SRCERI VARCHAR(16), EDITORCODE VARCHAR(10), LASTUPD VARCHAR(12))");
        fx->cat.exec("TOVIN", "CREATE TABLE SALEART (ERI VARCHAR(16) PRIMARY KEY, MASTERI VARCHAR(16), SERIAL INTEGER, "
                              "QTY INTEGER)");
        fx->seedOrders(2, 3);
        QDir().mkpath(fx->dir.filePath("Repository"));
        fx->sys->SetRepositoryPath(fx->dir.filePath("Repository"));
        // The maps of the transfer item in the repository tables (no XML map exists).
        // P_PRC has an ISTRANART column of its own, so the item's must be qualified.
        repository({
            "CREATE TABLE K_TBL (WEIGHT INTEGER, NAME VARCHAR(40))",
            "CREATE TABLE P_SYM (ERI VARCHAR(16), NAME VARCHAR(60))",
            "CREATE TABLE P_LNK (ERI VARCHAR(16), GRPERI VARCHAR(16), ITMERI VARCHAR(16), RELERI VARCHAR(16), "
            "RELNAME VARCHAR(40), WEIGHT INTEGER)",
            "CREATE TABLE P_XML (NAME VARCHAR(60), XMLTEXT BLOB)",
            "CREATE TABLE P_PRC (ERI VARCHAR(16), NAME VARCHAR(40), CAPTION VARCHAR(60), ISTRANART INTEGER)",
            "CREATE TABLE P_TRANSMAP (ERI VARCHAR(16), FLDSRC VARCHAR(200), FLDDST VARCHAR(200), TBLSRC VARCHAR(40), "
            "TBLDST VARCHAR(40), MASTFLD VARCHAR(40))",
            "CREATE TABLE P_TRANSITEM (ERI VARCHAR(16), NAME VARCHAR(40), ISCURRENTDAY INTEGER, ISAUTOAPPLY INTEGER, "
            "PRCERI VARCHAR(16), ISCOMPARE INTEGER, ISTRANART INTEGER, ISSHOWPLUSMSG INTEGER)",
            "INSERT INTO K_TBL VALUES (5,'P_SYM'),(6,'P_LNK'),(7,'P_XML'),(8,'P_PRC'),(9,'P_TRANSMAP'),(10,'P_TRANSITEM')",
            "INSERT INTO P_SYM VALUES ('" + SYM_DTL + "','P_Trans_Dtl'),('" + SYM_OUT + "','P_Trans_out')",
            "INSERT INTO P_PRC VALUES ('" + PRC_SALE + "','" + SALE + "','销货',1)",
            "INSERT INTO P_TRANSITEM VALUES ('" + ITEM + "','转销货',0,1,'" + PRC_SALE + "',0,0,0)",
            "INSERT INTO P_TRANSMAP VALUES ('" + MAP_MST + "','ERI;CODE;NAME','SRCERI;CUSTCODE;CUSTNAME','ORDERS','SALES',''),"
            "('" + MAP_DTL + "','SERIAL;QTY','SERIAL;QTY','ORDERART','SALEART','MASTERI')",
            "INSERT INTO P_LNK VALUES ('0060000000000001','" + ITEM + "','" + MAP_MST + "','','P_Trans_Mst',1),"
            "('0060000000000002','" + MAP_MST + "','" + MAP_DTL + "','" + SYM_DTL + "','P_Trans_Dtl',1),"
            "('0060000000000003','" + SRC_ITEM + "','" + ITEM + "','" + SYM_OUT + "','P_Trans_out',1)",
        });
        drv = std::make_unique<KxnRepositoryDrvDBISAM>();
        rps = std::make_unique<KxnRepository>();
        rps->SetActive(true);
        QVERIFY(rps->Active());
    }
    void cleanup()
    {
        delete GetKxnTrMapParser();
        delete GetKxnTrItemParser();
        rps.reset();
        drv.reset();
        fx.reset();
    }

    // The maps come from P_LNK and P_TRANSMAP; a detail whose row is missing is marked.
    void mappingsFromTheRepository()
    {
        KxnDataReader reader;
        reader.LoadFromStream("<KXin_TranDocument><Transfor_Data/></KXin_TranDocument>");
        reader.SetTransItemERI(ITEM);
        auto g = reader.MappingGroups();
        QCOMPARE(g.size(), 1);
        QCOMPARE(g[0].size(), 2);
        QCOMPARE(g[0][0].eri, MAP_MST);
        QCOMPARE(g[0][0].fldDst, QString("SRCERI;CUSTCODE;CUSTNAME"));
        QCOMPARE(g[0][0].tblSrc, QString("ORDERS"));
        QCOMPARE(g[0][1].tblDst, QString("SALEART"));
        QCOMPARE(g[0][1].mastFld, QString("MASTERI"));
        QVERIFY(!g[0][1].missing);

        repository({"DELETE FROM P_TRANSMAP WHERE ERI='" + MAP_DTL + "'"});
        reader.SetTransItemERI(ITEM);
        g = reader.MappingGroups();
        QCOMPARE(g[0].size(), 2);
        QVERIFY(g[0][1].missing);
        reader.SetTransItemERI("00A0000000000002");   // nothing linked
        QVERIFY(reader.MappingGroups().isEmpty());
    }

    // A definition that names a detail map by its ERI only: the rest comes from its row.
    void aDetailNamedInTheDefinitionComesFromItsRow()
    {
        QFile file(fx->dir.filePath("Repository/P_TRANSMAP.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?><P_TRANSMAP><" + ITEM + "><TRANS_MST><M>"
                    "<ERI>" + MAP_MST + "</ERI><FLDSRC>CODE</FLDSRC><FLDDST>CUSTCODE</FLDDST>"
                    "<TBLSRC>ORDERS</TBLSRC><TBLDST>SALES</TBLDST>"
                    "<TRANS_DTL><D><ERI>" + MAP_DTL + "</ERI></D></TRANS_DTL>"
                    "</M></TRANS_MST></" + ITEM + "></P_TRANSMAP>").toUtf8());
        file.close();
        KxnDataReader reader;
        reader.LoadFromStream("<KXin_TranDocument><Transfor_Data/></KXin_TranDocument>");
        reader.SetTransItemERI(ITEM);
        const auto g = reader.MappingGroups();
        QCOMPARE(g.size(), 1);
        QCOMPARE(g[0].size(), 2);
        QCOMPARE(g[0][0].fldDst, QString("CUSTCODE"));   // the definition's master map
        QCOMPARE(g[0][1].fldSrc, QString("SERIAL;QTY"));  // the detail's P_TRANSMAP row
        QCOMPARE(g[0][1].mastFld, QString("MASTERI"));
        QVERIFY(!g[0][1].missing);
    }

    // The reader's destination data sets are those of the module's controllers and chains.
    void moduleGivesItsControllersAndChains()
    {
        Doc sale;
        buildSale(*fx, sale);
        auto *stray = fx->query("ERI", "SALES", "ERI", 30, false).release();
        stray->setParent(sale.module);
        KxnDataReader reader;
        reader.LoadFromStream("<KXin_TranDocument><Transfor_Data/></KXin_TranDocument>");
        reader.SetDataModule(sale.module);
        reader.SetTransItemERI(ITEM);
        reader.Execute();   // no source record: nothing made, the stray query untouched
        QCOMPARE(reader.trState(), KxnTrnState::kxtrAbort);
        QCOMPARE(sale.master->SQLWhere(), QString("ERI=''"));   // the controller's set was the destination
        QVERIFY(stray->SQLWhere().isEmpty());
        delete sale.module;
    }

    // Automatic transfer into a new data module: the source's saved document goes into
    // SALES and SALEART through the destination controller, TrAftDstFinishPost fires and
    // the module is freed; the destination's events are lent and given back.
    void transOutAutoApply()
    {
        FakeHost host;
        Doc src;
        buildSource(*fx, src);
        KxMsgBoxRecorder boxes;
        QStringList seen;
        QPointer<KxnDBController> dstCtl;
        host.make = [&](const QString &) {
            auto *d = new Doc;
            buildSale(*fx, *d);
            dstCtl = d->ctl;
            d->ctl->TrOnRecordMove = [&seen](DataSet &, bool &, int) { seen << "own"; };
            QObject *m = d->module;
            delete d;
            return m;
        };
        src.ctl->TrOnRecordMove = [&seen](DataSet &s, bool &, int n) {
            seen << s.fieldByName("SERIAL")->asString() + ":" + QString::number(n);
        };
        QString finishedFor;
        src.ctl->TrAftDstFinishPost = [&](KxnDBController *c) { finishedFor = c->TrDstPrcName(); };
        SendKxnMsg(nullptr, src.ctl, "RELATION", item("1"));
        QCOMPARE(host.creates, 1);
        QVERIFY(host.made.isNull());   // freed
        QCOMPARE(finishedFor, SALE);
        QVERIFY(src.ctl->TrDstPrcName().isEmpty());
        QVERIFY(src.ctl->trisShifting);
        QCOMPARE(seen, QStringList({"0:0", "1:1", "2:2"}));
        QCOMPARE(count("SELECT COUNT(*) FROM SALES"), 1);
        QCOMPARE(GetDBSQLStr("SELECT SRCERI FROM SALES"), DocumentFixture::eri(7, 1));
        QCOMPARE(GetDBSQLStr("SELECT CUSTCODE FROM SALES"), QString("O1"));
        QCOMPARE(GetDBSQLStr("SELECT CUSTNAME FROM SALES"), QString("Order 1"));
        QCOMPARE(count("SELECT COUNT(*) FROM SALEART A JOIN SALES S ON A.MASTERI=S.ERI"), 3);
        QCOMPARE(count("SELECT SUM(QTY) FROM SALEART"), 6);
        QVERIFY(boxes.requests.isEmpty());
        delete src.module;
    }

    // Compare mode through the destination's controller and chain: a second transfer of
    // the same order updates the sale it made, and the sale's detail rows go when the order
    // has none left. (The chain's edit of the emptied detail puts in one blank row, as for
    // any document without details; a form whose detail fields are required drops it.)
    void transOutCompareDropsDetailsTheSourceNoLongerHas()
    {
        FakeHost host;
        Doc src;
        buildSource(*fx, src);
        host.make = [&](const QString &) { return newSaleModule(*fx); };
        KxMsgBoxRecorder boxes;
        SendKxnMsg(nullptr, src.ctl, "RELATION", item("1", ITEM, "1"));
        QCOMPARE(count("SELECT COUNT(*) FROM SALES"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM SALEART WHERE QTY > 0"), 3);
        const QString sale = GetDBSQLStr("SELECT ERI FROM SALES");
        fx->cat.exec("TOVIN", "DELETE FROM ORDERART WHERE MASTERI=?", {DocumentFixture::eri(7, 1)});
        SendKxnMsg(nullptr, src.ctl, "RELATION", item("1", ITEM, "1"));
        QCOMPARE(host.creates, 2);
        QCOMPARE(count("SELECT COUNT(*) FROM SALES"), 1);
        QCOMPARE(GetDBSQLStr("SELECT ERI FROM SALES"), sale);
        QCOMPARE(count("SELECT COUNT(*) FROM SALEART WHERE QTY > 0"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM SALEART"), count("SELECT COUNT(*) FROM SALEART WHERE QTY = 0 AND SERIAL = 0"));
        QVERIFY(boxes.requests.isEmpty());
        delete src.module;
    }

    // Into the open form (manual): the record is appended there and left for the user to
    // save; the form's own events, flags and isNeedConfirmSave come back as they were.
    void transOutIntoTheOpenForm_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirming form") << true;
        QTest::newRow("form without confirmation") << false;
    }
    void transOutIntoTheOpenForm()
    {
        QFETCH(bool, confirm);
        FakeHost host;
        Doc src;
        buildSource(*fx, src);
        QObject form;
        Doc sale(&form);
        buildSale(*fx, sale);
        host.forms.insert(SALE, &form);
        sale.ctl->isNeedConfirmSave = confirm;
        sale.ctl->isAutoGenSrcMasterRec = false;
        int own = 0, lent = 0;
        bool confirmDuring = true;
        sale.ctl->TrBefExec = [&own](DataSet *, KxnQuery *, bool &) { ++own; };
        src.ctl->TrBefExec = [&](DataSet *, KxnQuery *, bool &) {
            ++lent;
            confirmDuring = sale.ctl->isNeedConfirmSave;
        };
        KxMsgBoxRecorder boxes;
        SendKxnMsg(nullptr, src.ctl, "RELATION", item("0"));
        QCOMPARE(host.creates, 0);
        QCOMPARE(lent, 2);   // master and detail
        QCOMPARE(own, 0);
        QVERIFY(!confirmDuring);
        QCOMPARE(sale.ctl->isNeedConfirmSave, confirm);
        QVERIFY(!sale.ctl->isAutoGenSrcMasterRec);
        QVERIFY(sale.ctl->TrBefExec);
        bool cont = true;
        sale.ctl->TrBefExec(nullptr, nullptr, cont);
        QCOMPARE(own, 1);
        QCOMPARE(sale.ctl->TrState(), KxnTrnState::kxtrMake);
        QCOMPARE(sale.master->DataState(), 3);
        QCOMPARE(sale.master->fieldByName("CUSTCODE")->asString(), QString("O1"));
        QCOMPARE(sale.detail->recordCount(), 3);
        QCOMPARE(count("SELECT COUNT(*) FROM SALES"), 0);   // not saved yet
        SendKxnMsg(nullptr, sale.ctl, "POST");
        QCOMPARE(count("SELECT COUNT(*) FROM SALES"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM SALEART"), 3);
        QVERIFY(boxes.requests.isEmpty());
        // The source is marked as shifting until its next post.
        QVERIFY(src.ctl->trisShifting);
        SendKxnMsg(nullptr, src.ctl, "EDIT");
        SendKxnMsg(nullptr, src.ctl, "POST");
        QVERIFY(!src.ctl->trisShifting);
        delete src.module;
    }

    // While the reader fills the destination, only the reader's own commands reach its
    // controller: a command from anywhere else (a timer, a second click) is refused.
    void onlyTheReaderCommandsDuringTransIn()
    {
        FakeHost host;
        Doc src;
        buildSource(*fx, src);
        QObject form;
        Doc sale(&form);
        buildSale(*fx, sale);
        host.forms.insert(SALE, &form);
        QObject stranger;
        int moves = 0;
        src.ctl->TrOnRecordMove = [&](DataSet &, bool &, int) {
            ++moves;
            SendKxnMsg(&stranger, sale.ctl, "CANCEL");
            SendKxnMsg(nullptr, sale.ctl, "POST");
        };
        KxMsgBoxRecorder boxes;
        SendKxnMsg(nullptr, src.ctl, "RELATION", item("0"));
        QVERIFY(moves > 0);
        QCOMPARE(sale.ctl->TrState(), KxnTrnState::kxtrMake);
        QCOMPARE(sale.master->DataState(), 3);
        QCOMPARE(sale.detail->recordCount(), 3);
        QCOMPARE(count("SELECT COUNT(*) FROM SALES"), 0);
        QVERIFY(!sale.ctl->isBusy());
        SendKxnMsg(nullptr, sale.ctl, "POST");
        QCOMPARE(count("SELECT COUNT(*) FROM SALES"), 1);
        delete src.module;
    }

    // Paths that end at their clean-up: nothing is written, made modules are freed.
    void transOutEndsAtItsCleanUp_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("boxCount");
        QTest::addColumn<int>("createCount");
        QTest::newRow("no launcher") << "nohost" << 0 << 0;
        QTest::newRow("process cannot be made") << "nomodule" << 0 << 1;
        QTest::newRow("module without a controller") << "noctl" << 1 << 1;
        QTest::newRow("before-transfer handler declines") << "declined" << 0 << 0;
    }
    void transOutEndsAtItsCleanUp()
    {
        QFETCH(QString, setup);
        QFETCH(int, boxCount);
        QFETCH(int, createCount);
        std::unique_ptr<FakeHost> host;
        if (setup != "nohost")
            host = std::make_unique<FakeHost>();
        Doc src;
        buildSource(*fx, src);
        if (setup == "noctl")
            host->make = [this](const QString &) { return newSaleModule(*fx, false); };
        QString declinedFor;
        bool declinedAuto = true;
        if (setup == "declined") {
            src.ctl->TrBeforeTransOut = [&](KxnDBController *, bool isAutoApply, const QString &dst, bool &isDoDefault) {
                declinedFor = dst;
                declinedAuto = isAutoApply;
                isDoDefault = false;
            };
            // An empty master: packing would refuse it, so nothing may be packed.
            src.master->close();
            src.master->SetSQLWhere("1=0");
            src.master->open();
        }
        KxMsgBoxRecorder boxes;
        SendKxnMsg(nullptr, src.ctl, "TRANSOUT", item("1"));
        QCOMPARE(boxes.requests.size(), boxCount);
        if (host) {
            QCOMPARE(host->creates, createCount);
            QVERIFY(host->made.isNull());
            if (setup == "declined")
                QCOMPARE(host->finds, 0);
        }
        if (setup == "declined") {
            QCOMPARE(declinedFor, SALE);
            QVERIFY(!declinedAuto);
        }
        if (setup == "noctl")
            QVERIFY(boxes.requests[0].text.contains(SALE));
        QCOMPARE(count("SELECT COUNT(*) FROM SALES"), 0);
        QCOMPARE(src.ctl->TrState(), KxnTrnState::kxtrMake);   // no TRANSIN ran here
        delete src.module;
    }

    // A destination document in edit refuses the transfer with the error box.
    void destinationInEdit()
    {
        FakeHost host;
        Doc src;
        buildSource(*fx, src);
        QObject form;
        Doc sale(&form);
        buildSale(*fx, sale);
        host.forms.insert(SALE, &form);
        SendKxnMsg(nullptr, sale.ctl, "APPEND");
        sale.master->fieldByName("CUSTCODE")->setAsString("MINE");
        bool lent = false;
        src.ctl->TrBefExec = [&lent](DataSet *, KxnQuery *, bool &) { lent = true; };
        KxMsgBoxRecorder boxes;
        SendKxnMsg(nullptr, src.ctl, "TRANSOUT", item("0"));
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests[0].kind, int(kxmkError));
        QVERIFY(boxes.requests[0].text.startsWith("对象单据正在编修中无法抛转"));
        QVERIFY(boxes.requests[0].text.endsWith("请先存档后再重新执行此单据之抛转"));
        QVERIFY(!lent);
        QVERIFY(!sale.ctl->TrBefExec);
        QCOMPARE(sale.master->fieldByName("CUSTCODE")->asString(), QString("MINE"));
        QCOMPARE(sale.master->DataState(), 3);
        delete src.module;
    }

    // AUTORELATION: an empty ERI does nothing, not even the progress box; otherwise the
    // items linked under P_Trans_out run as automatic transfers behind the progress box.
    void autoRelation_data()
    {
        QTest::addColumn<QString>("eri");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<int>("sales");
        QTest::newRow("empty") << QString() << false << 0;
        QTest::newRow("nothing linked") << QString("00A0000000000003") << true << 0;
        QTest::newRow("linked item") << SRC_ITEM << true << 1;
    }
    void autoRelation()
    {
        QFETCH(QString, eri);
        QFETCH(bool, progress);
        QFETCH(int, sales);
        FakeHost host;
        host.make = [this](const QString &) { return newSaleModule(*fx); };
        Doc src;
        buildSource(*fx, src);
        bool autoDuring = false;
        src.ctl->TrBeforeTransOut = [&](KxnDBController *c, bool isAutoApply, const QString &, bool &) {
            autoDuring = isAutoApply && c->isTrAutoApply();
        };
        fx->sys->Registry()->SetVar("tDataState", "dsInsert");
        KxMsgBoxRecorder boxes;
        SendKxnMsg(nullptr, src.ctl, "AUTORELATION", eri);
        bool sawProgress = false;
        for (const KxMsgBoxRequest &r : std::as_const(boxes.requests)) {
            QVERIFY(r.progress);
            QCOMPARE(r.text, QString("资料传输中..."));
            sawProgress = true;
        }
        QCOMPARE(sawProgress, progress);
        QCOMPARE(fx->sys->Registry()->HasVar("tDataState"), !progress);
        QCOMPARE(autoDuring, sales > 0);
        QVERIFY(!src.ctl->isTrAutoApply());
        QCOMPARE(count("SELECT COUNT(*) FROM SALES"), sales);
        QCOMPARE(count("SELECT COUNT(*) FROM SALEART"), 3 * sales);
        QVERIFY(host.made.isNull());
        delete src.module;
    }
};

QTEST_MAIN(TestKxDBCtlTransfer)
#include "tst_kxdbctltransfer.moc"
