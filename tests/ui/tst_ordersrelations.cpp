// The sample orders process transfers an order into a second process (sales, made as a
// data module from its definition) and the relation view of each document shows the
// other: the framework queries record the relation through the relation recorder.
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxVchrRelCtl.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/transfer/KxTrItemParser.h"
#include "framework/data/transfer/KxTrMapParser.h"
#include "framework/ui/relations/KxnVchrRelNode.h"
#include "framework/data/controller/KxnVchrRelRecorder.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/grid/KxDBArtGrid.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSource.h"

#include <QTabBar>
#include <QtTest>

namespace {

// Repository ERIs: the first three characters are the table number in base 36
// (P_TBL 1, P_SYM 5, P_LNK 6, P_PRC 8, P_TRANSMAP 9, P_TRANSITEM 10).
const QString SYM_DTL = "0050000000000011";
const QString SYM_OUT = "0050000000000012";
const QString MAP_MST = "0090000000000001";
const QString MAP_DTL = "0090000000000002";
const QString ITEM = "00A0000000000001";
const QString PRC_SALES = "0080000000000021";
const QString TBL_SALES = "0010000000000021";
const QString TBL_SALESLINE = "0010000000000022";
const QString TBL_VCHRREL = "0010000000000023";
constexpr int SalesNr = 103, SalesLineNr = 104, VchrRelNr = 110;

KxnQuery *salesQuery(QObject *owner, const QString &select, const QString &from, int tableNr, bool master)
{
    auto *q = new KxnQuery(owner);
    q->setObjectName(from.toLower());
    q->setProperty("DatabaseName", "TOVIN");
    q->SetTableNr(tableNr);
    q->SetSQLSelect(select);
    q->SetSQLFrom(from);
    q->SetSQLOrderBy("ERI");
    q->Loaded();
    q->SetOpMaster(master);
    return q;
}

// The sales process's data module: the sale and its lines through a controller, as its
// definition (BONAME) makes it.
QObject *newSalesModule()
{
    auto *module = new kx::DataModule;
    KxnQuery *sale = salesQuery(module, "ERI,CODE,CUST,SRCERI,EDITORCODE,LASTUPD", "SALES", SalesNr, true);
    KxnQuery *lines = salesQuery(module, "ERI,MASTERI,SERIAL,QTY,SRCERI,ITEM", "SALESLINE", SalesLineNr, false);
    auto *srcSale = new kx::DataSource(module);
    srcSale->setDataSet(sale);
    auto *srcLines = new kx::DataSource(module);
    srcLines->setDataSet(lines);
    auto *chain = new KxnDBChain(module);
    chain->beginLoading();
    chain->SetDataSourceMaster(srcSale);
    chain->SetDataSourceSlave(srcLines);
    chain->SetFldNamesMaster("ERI");
    chain->SetFldNamesSlave("MASTERI");
    chain->SetActive(true);
    chain->Loaded();
    lines->open();
    auto *ctl = new KxnDBController(module);
    ctl->beginLoading();
    ctl->SetDataSource(srcSale);
    ctl->Loaded();
    ctl->SetProcess("SALES");
    ctl->OpenData(true);
    return module;
}

// The second process (sales), its tables and dictionary rows, the transfer from orders
// to it and the relation table made by relationDDL (none when empty).
void setUpSales(OrdersProcess &fx, const QString &relationDDL)
{
    fx.exec("CREATE TABLE SALES (ERI VARCHAR(16) PRIMARY KEY, CODE VARCHAR(12), CUST VARCHAR(10), "
            "SRCERI VARCHAR(16), EDITORCODE VARCHAR(10), LASTUPD VARCHAR(12))");
    fx.exec("CREATE TABLE SALESLINE (ERI VARCHAR(16) PRIMARY KEY, MASTERI VARCHAR(16), SERIAL INTEGER, QTY INTEGER, "
            "SRCERI VARCHAR(16), ITEM VARCHAR(20))");
    fx.exec("DROP TABLE CUSTOMER");   // the fixture's customers give way to these
    fx.exec("CREATE TABLE CUSTOMER (ERI VARCHAR(16), CODE VARCHAR(10), ABBR VARCHAR(40))");
    fx.exec("INSERT INTO CUSTOMER VALUES ('0000000000000001','C1','华北贸易')");
    if (!relationDDL.isEmpty())
        fx.exec(relationDDL);
    // The second process, its tables in the dictionary and the transfer from orders.
    for (const QString &sql : QStringList{
             "ALTER TABLE P_LNK ADD RELNAME VARCHAR(40)",
             "ALTER TABLE P_PRC ADD ISTRANART INTEGER",
             "CREATE TABLE P_TRANSMAP (ERI VARCHAR(16), FLDSRC VARCHAR(200), FLDDST VARCHAR(200), TBLSRC VARCHAR(40), "
             "TBLDST VARCHAR(40), MASTFLD VARCHAR(40))",
             "CREATE TABLE P_TRANSITEM (ERI VARCHAR(16), NAME VARCHAR(40), ISCURRENTDAY INTEGER, ISAUTOAPPLY INTEGER, "
             "PRCERI VARCHAR(16), ISCOMPARE INTEGER, ISTRANART INTEGER, ISSHOWPLUSMSG INTEGER)",
             "INSERT INTO K_TBL VALUES (9,'P_TRANSMAP'),(10,'P_TRANSITEM')",
             "INSERT INTO P_SYM VALUES ('" + SYM_DTL + "','P_Trans_Dtl'),('" + SYM_OUT + "','P_Trans_out')",
             "INSERT INTO P_TBL VALUES ('" + TBL_SALES + "',103,'SALES','','销货单主档',''),('" + TBL_SALESLINE
                 + "',104,'SALESLINE','','销货单明细',''),('" + TBL_VCHRREL + "',110,'VCHRREL','','单据关系','')",
             "INSERT INTO P_PRC (ERI,WEIGHT,NAME,CAPTION,CLASSNAME,MAPPKG,BONAME,DESCRIPTION,ISTRANART) VALUES ('"
                 + PRC_SALES + "',103,'SALES','销货单','TSalesForm','','TSalesDM','',0)",
             "INSERT INTO P_TRANSITEM VALUES ('" + ITEM + "','转销货',0,1,'" + PRC_SALES + "',0,0,0)",
             "INSERT INTO P_TRANSMAP VALUES ('" + MAP_MST + "','ERI;CODE;CUST','SRCERI;CODE;CUST','ORDERS','SALES',''),"
             "('" + MAP_DTL + "','ERI;SERIAL;QTY','SRCERI;SERIAL;QTY','ORDERLINE','SALESLINE','MASTERI')",
             "INSERT INTO P_LNK (ERI,GRPERI,ITMERI,RELERI,WEIGHT,RELNAME) VALUES ('0060000000000011','" + ITEM + "','"
                 + MAP_MST + "','',1,'P_Trans_Mst'),('0060000000000012','" + MAP_MST + "','" + MAP_DTL + "','"
                 + SYM_DTL + "',1,'P_Trans_Dtl')",
             "INSERT INTO P_LNK (ERI,GRPERI,ITMERI,RELERI,WEIGHT,RELNAME) VALUES ('0060000000000013','" + TBL_SALES
                 + "','" + PRC_SALES + "','0050000000000001',1,NULL)",
         })
        fx.execRepository(sql);
    fx.dictionary()->Load();
    KxClassRegistry::RegisterClass("TSalesDM", [](QObject *) { return newSalesModule(); });
}

const QString RelationTable = "CREATE TABLE VCHRREL (ERI VARCHAR(16) PRIMARY KEY, TRGERI VARCHAR(16), "
                              "MASTTRGERI VARCHAR(16), SRCERI VARCHAR(16), MASTSRCERI VARCHAR(16))";

// The transfer item "转销货" of the current order, as the navigator's transfer menu sends it.
QStringList transferToSales()
{
    return {"Trans_Mode=OUT", "DstERI=" + PRC_SALES, "DstPrcName=SALES", "DstTransItemERI=" + ITEM, "isCurrentDay=0",
            "isAutoApply=1",  "isCompare=0",          "isTranArt=0",      "isShowPlusMsg=0"};
}

// A transfer from sales back to orders, into the open orders form (not applied by
// itself): the sale's code and customer, its lines' numbers and quantities.
const QString MAP_BACK_MST = "0090000000000003";
const QString MAP_BACK_DTL = "0090000000000004";
const QString ITEM_BACK = "00A0000000000002";

void setUpSalesToOrders(OrdersProcess &fx)
{
    for (const QString &sql : QStringList{
             "INSERT INTO P_TRANSITEM VALUES ('" + ITEM_BACK + "','转订单',0,0,'" + OrdersProcess::PrcOrdersERI
                 + "',0,1,0)",
             "INSERT INTO P_TRANSMAP VALUES ('" + MAP_BACK_MST + "','CODE;CUST','CODE;CUST','SALES','ORDERS',''),"
             "('" + MAP_BACK_DTL + "','SERIAL;QTY;ITEM','SERIAL;QTY;ITEM','SALESLINE','ORDERLINE','MASTERI')",
             "INSERT INTO P_LNK (ERI,GRPERI,ITMERI,RELERI,WEIGHT,RELNAME) VALUES ('0060000000000021','" + ITEM_BACK
                 + "','" + MAP_BACK_MST + "','',1,'P_Trans_Mst'),('0060000000000022','" + MAP_BACK_MST + "','"
                 + MAP_BACK_DTL + "','" + SYM_DTL + "',1,'P_Trans_Dtl')",
         })
        fx.execRepository(sql);
    fx.dictionary()->Load();
}

QStringList transferToOrders(bool clauses)
{
    return {"Trans_Mode=OUT",
            "DstERI=" + OrdersProcess::PrcOrdersERI,
            QStringLiteral("DstPrcName=") + OrdersProcess::ProcessName,
            "DstTransItemERI=" + ITEM_BACK,
            "isCurrentDay=0",
            "isAutoApply=0",
            "isCompare=0",
            QStringLiteral("isTranArt=") + (clauses ? "1" : "0"),
            "isShowPlusMsg=0"};
}

} // namespace

class TestOrdersRelations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A program just started records the relation of its first transfer: the framework's
    // start-up installed the recorder. Without the relation table, or with one of an older
    // layout lacking the master columns, the transfer is saved all the same and nothing is
    // recorded.
    void transferInAFreshProgram_data()
    {
        QTest::addColumn<QString>("relationDDL");
        QTest::newRow("relation table") << RelationTable;
        QTest::newRow("no relation table") << QString();
        QTest::newRow("relation table without master columns")
            << "CREATE TABLE VCHRREL (ERI VARCHAR(16) PRIMARY KEY, TRGERI VARCHAR(16), SRCERI VARCHAR(16))";
    }
    void transferInAFreshProgram()
    {
        QFETCH(QString, relationDDL);
        const bool relationTable = relationDDL == RelationTable;
        QVERIFY(!KxVchrRelCtl());   // nothing before the program starts
        OrdersProcess fx(OrdersProcess::StartUp::Framework);
        fx.seedOrders(1, 2);
        fx.sys()->RunAsDaemon = false;   // boxes go to the recorder
        KxMsgBoxRecorder boxes;
        setUpSales(fx, relationDDL);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        SendKxnMsg(nullptr, form->DBCtlOrders, "RELATION", transferToSales());
        QCOMPARE(boxes.requests.size(), 0);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM SALES"), 1);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM SALESLINE"), 2);
        const QString order = OrdersProcess::orderERI(1);
        const QString sale = GetDBSQLStr("SELECT ERI FROM SALES");
        QCOMPARE(GetDBSQLStr("SELECT SRCERI FROM SALES"), order);
        if (relationTable) {
            // The sale and each of its lines are recorded, all by the two documents.
            QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM VCHRREL"), 3);
            QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM VCHRREL WHERE MASTTRGERI=:S AND MASTSRCERI=:O", {sale, order}), 3);
        } else if (!relationDDL.isEmpty()) {
            QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM VCHRREL"), 0);
        }
        delete GetKxnTrMapParser();
        delete GetKxnTrItemParser();
    }

    void transferredOrderAndSaleShowEachOther()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 2);
        fx.sys()->RunAsDaemon = false;   // boxes go to the recorder
        KxMsgBoxRecorder boxes;
        setUpSales(fx, RelationTable);
        KxnVchrRelRecorder *rel = GetVchrRelCtl();
        QCOMPARE(rel->TableNr(), VchrRelNr);

        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        SendKxnMsg(nullptr, form->DBCtlOrders, "RELATION", transferToSales());
        QCOMPARE(boxes.requests.size(), 0);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM SALESLINE"), 2);
        const QString order = OrdersProcess::orderERI(1);
        const QString sale = GetDBSQLStr("SELECT ERI FROM SALES");
        QCOMPARE(GetDBSQLStr("SELECT SRCERI FROM SALES"), order);
        // One relation of the two documents, however many rows were copied.
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM VCHRREL WHERE MASTTRGERI=:S AND MASTSRCERI=:O", {sale, order}),
                 GetDBSQLInt("SELECT COUNT(*) FROM VCHRREL"));
        QVERIFY(GetDBSQLInt("SELECT COUNT(*) FROM VCHRREL") >= 1);

        QWidget area;
        area.resize(800, 500);
        KxnVchrRelNode *ofOrder = KxnVchrRelNode::Draw(&area, order);
        QCOMPARE(ofOrder->TargetNodes().size(), 1);
        QCOMPARE(ofOrder->TargetNodes().first()->ERI(), sale);
        QCOMPARE(ofOrder->TargetNodes().first()->Title(), QStringLiteral("销货单主档"));
        QCOMPARE(ofOrder->Title(), QStringLiteral("订单主档"));
        delete ofOrder;
        KxnVchrRelNode *ofSale = KxnVchrRelNode::Draw(&area, sale);
        QCOMPARE(ofSale->SourceNodes().size(), 1);
        QCOMPARE(ofSale->SourceNodes().first()->ERI(), order);
        QCOMPARE(ofSale->SourceNodes().first()->DetailTexts().at(1), QStringLiteral("单号:O001"));
        QCOMPARE(ofSale->DetailTexts().at(2), QStringLiteral("对象:华北贸易"));
        delete ofSale;
        delete rel;
        delete GetKxnTrMapParser();
        delete GetKxnTrItemParser();
    }

    // A sale transferred into the open orders form: the new order there holds the sale's
    // clauses, top and bottom apart, whether its clauses page is shown or not, and the
    // user's F7 saves them with it. Without "isTranArt" none are copied.
    void aTransferIntoTheOpenFormBringsTheClauses_data()
    {
        QTest::addColumn<bool>("clauses");
        QTest::addColumn<bool>("pageShown");
        QTest::newRow("clauses, their page shown") << true << true;
        QTest::newRow("clauses, their page not shown") << true << false;
        QTest::newRow("no clauses asked for") << false << true;
    }
    void aTransferIntoTheOpenFormBringsTheClauses()
    {
        QFETCH(bool, clauses);
        QFETCH(bool, pageShown);
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        fx.sys()->RunAsDaemon = false;   // boxes go to the recorder
        KxMsgBoxRecorder boxes;
        setUpSales(fx, RelationTable);
        setUpSalesToOrders(fx);
        const QString sale = "0SA0000000000001";
        fx.exec("INSERT INTO SALES (ERI,CODE,CUST) VALUES (?,'S001','C1')", {sale});
        // The lines carry their items: an order's line without one is no line.
        fx.exec("INSERT INTO SALESLINE (ERI,MASTERI,SERIAL,QTY,ITEM) VALUES ('0SL0000000000001',?,1,7,'A1'),"
                "('0SL0000000000002',?,2,9,'B2')",
                {sale, sale});
        fx.exec("INSERT INTO VCHRART (ERI,SRCERI,TYPE,SERIAL,STRING) VALUES ('0SA0000000000011',?,'0',1,'销头一'),"
                "('0SA0000000000012',?,'1',1,'销底一'),('0SA0000000000013',?,'1',2,'销底二')",
                {sale, sale, sale});
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        form->DBCtlOrders->isNeedConfirmSave = false;
        if (pageShown) {
            const auto choose = [](QTabWidget *pages, QWidget *page) {
                QTabBar *tabs = pages->tabBar();
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pages->indexOf(page)).center());
            };
            choose(form->findChild<QTabWidget *>("Pages"), form->PagesLines->parentWidget());
            choose(form->PagesLines, form->PageClauses);
            QVERIFY(form->GridArtBottom->isVisible());
        }
        std::unique_ptr<QObject> sales(newSalesModule());
        auto *salesCtl = sales->findChild<KxnDBController *>();
        QVERIFY(salesCtl);
        SendKxnMsg(nullptr, salesCtl, "RELATION", transferToOrders(clauses));
        QCOMPARE(boxes.requests.size(), 0);
        QCOMPARE(GetOrdPropDef(form->QryOrders, "DataState", 1), 3);   // a new order, not saved yet
        QCOMPARE(form->QryOrders->fieldByName("CODE")->asString(), QString("S001"));
        const QString order = form->GetCurrentERI();
        QVERIFY(!order.isEmpty());
        // Saved as the user saves it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, Qt::Key_F7);
        QCOMPARE(boxes.requests.size(), 0);
        QCOMPARE(GetOrdPropDef(form->QryOrders, "DataState", 1), 1);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI=:O", {order}), 2);
        const auto stored = [&order](const char *type) {
            QStringList out;
            std::unique_ptr<kx::Query> q = OpenDBSQL("SELECT SERIAL,STRING FROM VCHRART WHERE SRCERI=:O AND TYPE=:T "
                                                     "ORDER BY SERIAL",
                                                     {order, QString::fromLatin1(type)});
            if (!q)
                return out; // no row
            for (q->first(); !q->eof(); q->next())
                out << q->fields().at(0)->asString() + ' ' + q->fields().at(1)->asString();
            return out;
        };
        QCOMPARE(stored("0"), clauses ? QStringList({"1 销头一"}) : QStringList());
        QCOMPARE(stored("1"), clauses ? QStringList({"1 销底一", "2 销底二"}) : QStringList());
        // The sale keeps its own.
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM VCHRART WHERE SRCERI=:S", {sale}), 3);
        delete GetKxnTrMapParser();
        delete GetKxnTrItemParser();
    }
};

QTEST_MAIN(TestOrdersRelations)
#include "tst_ordersrelations.moc"
