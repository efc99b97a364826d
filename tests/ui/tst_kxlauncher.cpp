/*
 * Drives KxnLauncher against a seeded repository and a separate TOVIN catalogue, through form
 * classes registered once per run that either record their messages in g_log or fail while being
 * created. init builds the chain in a fixed order: repository fixture and box recorder, then seed,
 * the catalogue rows, database utility, database, repository driver, repository and dictionary,
 * and last the MDI area and launcher. cleanup frees the launcher and area first and the fixture
 * and recorder last. The tests run processes by name or ERI and check rights, failure boxes,
 * opening records by key or ERI, requests between processes, broadcasts, external programs, info
 * files, packages and data modules against g_log or recorded boxes.
 */
#include "tests/data/support_repository.h"
#include "tests/support/TempCatalogue.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXVerInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/runtime/KXPackage.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxPD.h"
#include "framework/data/repository/KxXMLPcSchema.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Query.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlDatabase>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// ERIs: the first three characters are the table number in base 36.
const QString PRC_CUST = "0080000000000001";
// After the prefix comes the number, so 008 is table 8, which seed's K_TBL maps to P_PRC; likewise
// 001, 002, 005 and 006 name P_TBL, P_TBLFLD, P_SYM and P_LNK.
const QString PRC_ORD = "0080000000000002";
const QString PRC_TOOL = "0080000000000003";
const QString PRC_PKG = "0080000000000004";
// These processes each fail at a different step: no registered class, an empty class name, a
// constructor that throws, a database error that only mentions a connection, and a closed
// connection.
const QString PRC_NOCLASS = "0080000000000005";
const QString PRC_BAD = "0080000000000006";
const QString PRC_NOINFO = "0080000000000007";
const QString PRC_CONN = "0080000000000008";
const QString PRC_LOST = "0080000000000009";
const QString TBL_CUSTOMER = "0010000000000001";   // table 100 = "02S"
const QString TBL_ORDERS = "0010000000000002";     // table 101 = "02T"
const QString TBL_ORDERDTL = "0010000000000003";   // table 102 = "02U"
const QString SYM_DEFPRC = "0050000000000004";
// Row ERIs carry their table's number: 02S is 2 × 36 + 28 = 100, CUSTOMER, while 02T and 02U give
// 101 and 102 for ORDERS and ORDERDTL.
const QString CUST_A = "02S0000000000001";
const QString CUST_B = "02S0000000000002";
const QString ORD_1 = "02T0000000000001";
const QString DTL_1 = "02U0000000000001";

// Shared by every TTestForm; init clears it, and tests clear it again before a broadcast so only
// that broadcast's entries are compared.
QStringList g_log;   // "<form caption>:<message>[:<argument>]"

// A small form that records what it receives; "CLOSEOTHER" closes the form named in
// its argument.
class TTestForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
public:
    // Builds the message object with a handler that logs each message under the form's tag and
    // answers it; the object is exposed through the KxMsgObj property.
    explicit TTestForm(const QString &tag)
        : m_msgObj(new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &arg, int &r) {
            // The argument is appended only when its text is non-empty, so a message without one
            // logs as tag:message.
            g_log << m_tag + ":" + msg + (arg.toString().isEmpty() ? QString() : ":" + arg.toString());
            // Setting r marks the message as answered; the broadcast test reads it back as its
            // result.
            r = 1;
            // CLOSEOTHER deletes the form of the process whose name is the argument, which is how
            // one handler closes another process in the middle of a broadcast.
            if (KxMsg::is(msg, "CLOSEOTHER"))
                for (KxnProcess *p : Launcher()->Processes())
                    if (p->Name() == arg.toString())
                        delete p->Form();
        })),
          m_tag(tag)
    {
    }
    QObject *KxMsgObj() const { return m_msgObj; }

private:
    KxnMsgObj *m_msgObj;
    QString m_tag;
};

} // namespace

class TestKxLauncher : public QObject
{
    Q_OBJECT
    std::unique_ptr<RepositoryFixture> m_fx;
    std::unique_ptr<TempCatalogue> m_cat;
    std::unique_ptr<kx::Database> m_db;
    std::unique_ptr<KxnDBUtil> m_util;
    std::unique_ptr<KxnRepositoryDrvDBISAM> m_drv;
    std::unique_ptr<KxnRepository> m_rps;
    std::unique_ptr<KxnDD> m_dd;
    std::unique_ptr<QMdiArea> m_area;
    std::unique_ptr<KxnLauncher> m_launcher;
    std::unique_ptr<KxMsgBoxRecorder> m_boxes;   // every box is recorded; none is shown

    // Creates the repository tables in the fixture database: K_TBL maps table numbers to names,
    // P_PRC lists processes with their class, MAPPKG and BONAME, and P_LNK ties each table to its
    // default process through the P_TBLDEFPRC symbol. ORDERDTL links to the ORDERS process, which
    // opening a detail ERI relies on, and P_PKG gets no rows.
    void seed()
    {
        // The package named in PKGFORM's MAPPKG; P_PKG holds no row for it.
        const QString pkg = "KXTESTPKG";
        m_fx->exec({
            "CREATE TABLE K_TBL (WEIGHT INTEGER, NAME VARCHAR(40))",
            "CREATE TABLE P_SYM (ERI VARCHAR(16), NAME VARCHAR(60))",
            "CREATE TABLE P_LNK (ERI VARCHAR(16), GRPERI VARCHAR(16), ITMERI VARCHAR(16), RELERI VARCHAR(16), WEIGHT INTEGER)",
            "CREATE TABLE P_TBL (ERI VARCHAR(16), WEIGHT INTEGER, NAME VARCHAR(40), TBLNAME VARCHAR(40), CAPTION VARCHAR(60), CONDITION VARCHAR(200))",
            "CREATE TABLE P_TBLFLD (ERI VARCHAR(16), TBLERI VARCHAR(16), NAME VARCHAR(40), CAPTION VARCHAR(60))",
            "CREATE TABLE P_PRC (ERI VARCHAR(16), WEIGHT INTEGER, NAME VARCHAR(40), CAPTION VARCHAR(60), CLASSNAME VARCHAR(60), MAPPKG VARCHAR(200), BONAME VARCHAR(60))",
            "CREATE TABLE P_PKG (ERI VARCHAR(16), NAME VARCHAR(40), PRELOADPKGS VARCHAR(200))",
            "CREATE TABLE P_XML (NAME VARCHAR(60), XMLTEXT BLOB)",
            "INSERT INTO K_TBL VALUES (1,'P_TBL'),(2,'P_TBLFLD'),(5,'P_SYM'),(6,'P_LNK'),(7,'P_XML'),(8,'P_PRC')",
            "INSERT INTO P_SYM VALUES ('" + SYM_DEFPRC + "','P_TBLDEFPRC')",
            "INSERT INTO P_TBL VALUES ('" + TBL_CUSTOMER + "',100,'CUSTOMER','','客户主档',''),('" + TBL_ORDERS
                + "',101,'ORDERS','','订单主档',''),('" + TBL_ORDERDTL + "',102,'ORDERDTL','','订单明细','')",
            "INSERT INTO P_TBLFLD VALUES ('0020000000000001','" + TBL_CUSTOMER + "','CODE','客户编号'),"
            "('0020000000000002','" + TBL_ORDERDTL + "','MASTERI','订单')",
            "INSERT INTO P_PRC VALUES ('" + PRC_CUST + "',11,'CUSTOMER','客户资料','TTestCustForm','','TTestDM'),"
            "('" + PRC_ORD + "',12,'ORDERS','订单','TTestOrderForm','',''),"
            "('" + PRC_TOOL + "',13,'TOOL','工具','TTool','TOOL.EXE [I] [U] [C] /x=[S] [P] [V]',''),"
            "('" + PRC_PKG + "',14,'PKGFORM','模组作业','TKxTestPkgForm','" + pkg + "',''),"
            "('" + PRC_NOCLASS + "',15,'NOCLASS','无类','TMissingForm','',''),"
            "('" + PRC_BAD + "',16,'BADFORM','坏作业','TThrowingForm','',''),"
            "('" + PRC_NOINFO + "',17,'NOINFO','无资讯','','',''),"
            "('" + PRC_CONN + "',18,'CONNFORM','连接作业','TConnWordForm','',''),"
            "('" + PRC_LOST + "',19,'LOSTFORM','断线作业','TLostForm','','')",
            "INSERT INTO P_LNK VALUES ('0060000000000001','" + TBL_CUSTOMER + "','" + PRC_CUST + "','" + SYM_DEFPRC
                + "',1),('0060000000000002','" + TBL_ORDERS + "','" + PRC_ORD + "','" + SYM_DEFPRC
                + "',1),('0060000000000003','" + TBL_ORDERDTL + "','" + PRC_ORD + "','" + SYM_DEFPRC + "',1)",
        });
    }

private Q_SLOTS:
    // Registers the classes once for the whole run: two recording forms, two constructors that
    // throw, one that breaks the TOVIN connection, and the data module factory named by CUSTOMER's
    // BONAME.
    void initTestCase()
    {
        KxClassRegistry::RegisterClass("TTestCustForm", [](QObject *) { return new TTestForm("CUST"); });
        KxClassRegistry::RegisterClass("TTestOrderForm", [](QObject *) { return new TTestForm("ORD"); });
        KxClassRegistry::RegisterClass("TThrowingForm", [](QObject *) -> QObject * {
            throw std::runtime_error("form needs table GOODS");
        });
        // A message that merely mentions a connection is not a lost connection.
        KxClassRegistry::RegisterClass("TConnWordForm", [](QObject *) -> QObject * {
            // The error text has CONNECT only inside a field name; the launcher must report an
            // ordinary creation failure, not the lost-connection text.
            throw kx::EDatabaseError("Field 'CONNECTTIME' not found");
        });
        // The database really went away while the form was made: its connection is
        // closed, and the form's query opens on it.
        KxClassRegistry::RegisterClass("TLostForm", [](QObject *) -> QObject * {
            // Closes the existing TOVIN connection without adding a new one, then opens a query on
            // it, so the failure comes from the database while the form is made.
            QSqlDatabase::database("TOVIN", false).close();
            kx::Query q;
            q.setDatabaseName("TOVIN");
            q.setSqlText("SELECT * FROM CUSTOMER");
            q.open();
            return nullptr;
        });
        // Data modules are plain objects parented to the object the launcher passes in.
        KxClassRegistry::RegisterClass("TTestDM", [](QObject *o) { return new QObject(o); });
    }

    void init()
    {
        g_log.clear();
        m_fx = std::make_unique<RepositoryFixture>();
        m_fx->sys()->RunAsDaemon = false;   // boxes go to the recorder instead of raising
        m_boxes = std::make_unique<KxMsgBoxRecorder>();
        seed();
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open("TOVIN", "TOVIN");
        m_cat->exec("TOVIN", "CREATE TABLE CUSTOMER (ERI VARCHAR(16), CODE VARCHAR(20))");
        // CUST_A's code contains a quote, so opening it by key shows the value is bound rather
        // than pasted into SQL text.
        m_cat->exec("TOVIN", "INSERT INTO CUSTOMER VALUES (?, ?)", {CUST_A, "O'Brien"});
        m_cat->exec("TOVIN", "INSERT INTO CUSTOMER VALUES (?, ?)", {CUST_B, "B02"});
        m_cat->exec("TOVIN", "CREATE TABLE ORDERS (ERI VARCHAR(16))");
        m_cat->exec("TOVIN", "INSERT INTO ORDERS VALUES (?)", {ORD_1});
        m_cat->exec("TOVIN", "CREATE TABLE ORDERDTL (ERI VARCHAR(16), MASTERI VARCHAR(16))");
        // The detail row points at ORD_1 through MASTERI.
        m_cat->exec("TOVIN", "INSERT INTO ORDERDTL VALUES (?, ?)", {DTL_1, ORD_1});
        m_util = std::make_unique<KxnDBUtil>();
        m_db = std::make_unique<kx::Database>("TOVIN");
        m_db->open();

        m_drv = std::make_unique<KxnRepositoryDrvDBISAM>();
        m_rps = std::make_unique<KxnRepository>();
        m_dd = std::make_unique<KxnDD>();
        m_rps->SetActive(true);
        // Both are asserted here, so a broken setup fails in init rather than inside a launcher
        // test.
        QVERIFY(m_rps->Active());
        QVERIFY(m_dd->IsLoaded());

        m_area = std::make_unique<QMdiArea>();
        m_area->resize(800, 600);
        m_area->show();
        // The launcher opens its forms as subwindows of this area, whose subwindow count the tests
        // check.
        m_launcher = std::make_unique<KxnLauncher>();
        m_launcher->SetMdiArea(m_area.get());
    }

    void cleanup()
    {
        // The launcher goes first, closing its forms while the repository and database they used
        // still exist.
        m_launcher.reset();
        m_area.reset();
        FreeKxnXMLPcSchemas();
        m_dd.reset();
        m_rps.reset();
        m_drv.reset();
        m_db.reset();
        m_util.reset();
        m_cat.reset();
        m_fx.reset();
        m_boxes.reset();
    }

    void runningTwiceKeepsOneInstance()
    {
        // Run by name; Nr comes from P_PRC's WEIGHT, 11 for CUSTOMER, and the form receives
        // SetProcess and a PrcName property.
        KxnProcess *p = m_launcher->RunProcess("CUSTOMER");
        QVERIFY(p);
        QCOMPARE(p->Nr(), 11);
        QCOMPARE(p->Caption(), QString("客户资料"));
        QCOMPARE(p->Form()->property("PrcName").toString(), QString("CUSTOMER"));
        QVERIFY(g_log.contains("CUST:SetProcess"));
        // A second run returns the same process and makes it current, with still one subwindow and
        // drawing enabled.
        QCOMPARE(m_launcher->RunProcess("CUSTOMER"), p);
        QCOMPARE(m_launcher->ProcessCount(), 1);
        QCOMPARE(m_area->subWindowList().size(), 1);
        QCOMPARE(m_launcher->CurrentProcess(), p);
        QVERIFY(m_area->updatesEnabled());
    }

    void execByERI()
    {
        // Run by process ERI; the launcher records the last ERI and the number, 12 from P_PRC.
        KxnProcess *p = m_launcher->ExecProcess(PRC_ORD);
        QVERIFY(p);
        QCOMPARE(p->Name(), QString("ORDERS"));
        QCOMPARE(p->ERI(), PRC_ORD);
        QCOMPARE(m_launcher->LastERI(), PRC_ORD);
        QCOMPARE(m_launcher->LastNr(), 12);
        QVERIFY(m_launcher->FindProcess("ORDERS") == p);
        QVERIFY(!m_launcher->FindProcess("orders"));   // exact comparison
    }

    void aModalProcessBlocksNonModalRuns()
    {
        // The third argument asks for a modal run; while it is open a non-modal run is refused and
        // returns null.
        KxnProcess *modal = m_launcher->ExecProcess(PRC_CUST, false, true);
        QVERIFY(modal && modal->Modal());
        QCOMPARE(m_launcher->RunProcess("ORDERS"), nullptr);
        QCOMPARE(m_launcher->ProcessCount(), 1);
    }

    void failuresShowTheirBoxes_data()
    {
        // Each text joins its lines with & in place of CRLF; only LOSTFORM, whose connection
        // really closed, gets the lost-connection text.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("unregistered") << "NOCLASS" << "无类&(NOCLASS : TMissingForm)&&此作业未注册, 无法执行.";
        QTest::newRow("no class name") << "NOINFO" << "无资讯&[NOINFO]&&作业资讯不全(ClassName), 无法执行.";
        QTest::newRow("creation fails with its cause")
            << "BADFORM" << "坏作业&(BADFORM)&&无法开启.&form needs table GOODS";
        QTest::newRow("a word is not a lost connection")
            << "CONNFORM" << "连接作业&(CONNFORM)&&无法开启.&Field 'CONNECTTIME' not found";
        QTest::newRow("lost connection") << "LOSTFORM" << "LOSTFORM 无法执行.&(数据库连接失败，请重新登陆系统。)";
    }
    // Every failure shows one box, titled with the system name and timing out after 10000 ms, and
    // leaves no process, drawing re-enabled and the launcher idle.
    void failuresShowTheirBoxes()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        KxMsgBoxRecorder boxes;
        QCOMPARE(m_launcher->RunProcess(name), nullptr);
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests.first().text, QString(text).replace("&", "\r\n"));
        QCOMPARE(boxes.requests.first().title, QString("TOVIN"));   // an empty title shows the system's name
        QCOMPARE(boxes.requests.first().timeoutMs, 10000);
        QVERIFY(m_area->updatesEnabled());   // drawing resumed after a failed creation
        QCOMPARE(m_launcher->ProcessCount(), 0);
        QVERIFY(!m_launcher->Busy());
        // silent: nothing shown
        m_launcher->SetSilent(true);
        QCOMPARE(m_launcher->RunProcess(name), nullptr);
        // In silent mode the same failure still returns null but adds no box.
        QCOMPARE(boxes.requests.size(), 1);
    }

    void theActivityLogFollowsTheProcess()
    {
        QStringList log;
        // OpenLog receives the process number and returns the log's ERI, here LOG12 for ORDERS.
        m_launcher->Services.OpenLog = [&](int nr) {
            log << "open " + QString::number(nr);
            return QString("LOG%1").arg(nr);
        };
        m_launcher->Services.LogAction = [&](const QString &eri, const QString &action, const QString &content) {
            log << eri + " " + action + " " + content;
        };
        m_launcher->Services.CloseLog = [&](const QString &eri) { log << "close " + eri; };
        QPointer<KxnProcess> p = m_launcher->RunProcess("ORDERS");
        QVERIFY(p);
        QCOMPARE(p->LogERI(), QString("LOG12"));
        // Actions are logged under the log ERI, not the process ERI.
        p->LogAction("PRINT", "A4");
        // Deleting the form ends the process, which closes its log; the QPointer confirms the
        // process object is gone.
        delete p->Form();
        QVERIFY(p.isNull());
        QCOMPARE(log, (QStringList{"open 12", "LOG12 PRINT A4", "close LOG12"}));
    }

    void theFrameworkObjectsAnswerByDefault()
    {
        // The process schema in the repository folder gives the definition and makes it modal.
        QFile xml(m_fx->folder() + "/P_PRC.xml");
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KXN><PROCESS>"
                  "<ORDERS NR=\"42\" CP=\"订单(定义)\" CL=\"TTestOrderForm\" AT=\"M\"/></PROCESS></KXN>\n");
        xml.close();
        // NR 42, the caption and AT=M from the schema take the place of P_PRC's 12 and a non-modal
        // run.
        KxnProcess *p = m_launcher->RunProcess("ORDERS");
        QVERIFY(p);
        QCOMPARE(p->Nr(), 42);
        QCOMPARE(p->Caption(), QString("订单(定义)"));
        QVERIFY(p->Modal());
        // The rights object of the host, through the process registry's number.
        KxnPDInfo registry;
        // With no Services hook set in this test, these local registry and rights objects decide:
        // number 11 is denied the run action X.
        registry.AddPrc(PRC_CUST, 11, "CUSTOMER", "客户资料");
        KxnPrcRights rights;
        rights.SetDenied("11", "X");
        KxMsgBoxRecorder boxes;
        // The modal ORDERS would block a non-modal run, so its form is deleted first.
        delete p->Form();
        QCOMPARE(m_launcher->RunProcess("CUSTOMER"), nullptr);
        QCOMPARE(boxes.requests.size(), 1);
        // The refusal box carries the rights title.
        QCOMPARE(boxes.requests.first().title, QString("权限控管"));
    }

    // The run right is checked under the number of the definition the launcher read,
    // whether or not the process registry lists the process.
    void runRightUsesTheDefinitionsNumber_data()
    {
        QTest::addColumn<bool>("registered");  // the process registry lists ORDERS (number 12)
        QTest::addColumn<bool>("schema");      // a process schema gives ORDERS the number 42
        QTest::addColumn<QString>("denied");   // the rights line denying "X"
        QTest::addColumn<bool>("runs");
        QTest::newRow("registered, denied") << true << false << "12" << false;
        QTest::newRow("only in P_PRC, denied") << false << false << "12" << false;
        QTest::newRow("only in P_PRC, other number denied") << false << false << "0" << true;
        // With the schema, 42 is the number checked: denying 42 blocks the run, denying 12 does
        // not.
        QTest::newRow("schema number denied") << false << true << "42" << false;
        QTest::newRow("schema number allowed") << false << true << "12" << true;
    }
    void runRightUsesTheDefinitionsNumber()
    {
        QFETCH(bool, registered);
        QFETCH(bool, schema);
        QFETCH(QString, denied);
        QFETCH(bool, runs);
        if (schema) {
            // The QFile closes when the block ends, before the launcher reads the schema.
            QFile xml(m_fx->folder() + "/P_PRC.xml");
            QVERIFY(xml.open(QIODevice::WriteOnly));
            xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KXN><PROCESS>"
                      "<ORDERS NR=\"42\" CP=\"订单\" CL=\"TTestOrderForm\"/></PROCESS></KXN>\n");
        }
        KxnPDInfo registry;
        if (registered)
            registry.AddPrc(PRC_ORD, 12, "ORDERS", "订单");
        KxnPrcRights rights;
        // One denied number for the run action X per row.
        rights.SetDenied(denied, "X");
        KxMsgBoxRecorder boxes;
        KxnProcess *p = m_launcher->RunProcess("ORDERS");
        QCOMPARE(p != nullptr, runs);
        // A refused run shows exactly one box with the no-rights text; an allowed one shows none.
        QCOMPARE(boxes.requests.size(), runs ? 0 : 1);
        if (!runs)
            QCOMPARE(boxes.requests.first().text, QString("您无执行此作业的权限，请洽系统管理者！"));
    }

    void deniedRunShowsTheRightsBox()
    {
        KxMsgBoxRecorder boxes;
        // The hook receives process name, number and action and here refuses only ORDERS number 12
        // running, so CUSTOMER still runs afterwards.
        m_launcher->Services.IsPrcPermitted = [](const QString &name, int nr, const QString &action) {
            return !(name == "ORDERS" && nr == 12 && action == "X");
        };
        QCOMPARE(m_launcher->RunProcess("ORDERS"), nullptr);
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests.first().text, QString("您无执行此作业的权限，请洽系统管理者！"));
        QCOMPARE(boxes.requests.first().title, QString("权限控管"));
        QVERIFY(m_launcher->RunProcess("CUSTOMER"));
    }

    void withoutRepository()
    {
        KxMsgBoxRecorder boxes;
        // Freeing the dictionary and repository leaves the launcher with no definitions, which it
        // reports in a box instead of running.
        m_dd.reset();
        m_rps.reset();
        QCOMPARE(m_launcher->RunProcess("CUSTOMER"), nullptr);
        QCOMPARE(boxes.requests.first().text, QString("找不到系统定义."));
    }

    void aPackageWithoutP_PKGRowStillLoads()
    {
        // The package folder is made under the fixture home and set as the package path, readable
        // and writable by the owner only.
        QDir(m_fx->home()).mkpath("Pkg");
        const QString pkg = m_fx->home() + "/Pkg/";
        m_fx->sys()->SetPkgPath(pkg);
        QFile::setPermissions(pkg, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The built test package is copied under a library name; P_PKG has no row for it, yet it
        // must load.
        QVERIFY(QFile::copy(KX_TEST_PACKAGE, pkg + "libKXTESTPKG.so"));
        KxMsgBoxRecorder boxes;
        m_fx->sys()->AutoLoadPackages = true;
        QPointer<KxnProcess> p = m_launcher->RunProcess("PKGFORM");
        QVERIFY2(p, boxes.requests.isEmpty() ? "" : qPrintable(boxes.requests.first().text));
        QCOMPARE(m_launcher->Packages().size(), 1);
        // A lookup by KXTESTPKG.BPL finds the loaded library.
        QCOMPARE(m_launcher->FindPackage("KXTESTPKG.BPL"), m_launcher->Packages().first());
        QCOMPARE(qobject_cast<QWidget *>(p->Form())->windowTitle(), QString("KxTestPkgForm"));
        QPointer<QObject> form = p->Form();
        // The launcher's end unloads the package, freeing its form first.
        m_launcher.reset();
        QVERIFY(form.isNull());
        // Unloading also removes the class the package registered.
        QVERIFY(!KxClassRegistry::HasClass("TKxTestPkgForm"));
    }

    void aRefusedPackageNameIsReported()
    {
        KxMsgBoxRecorder boxes;
        // MAPPKG now climbs out with parent steps; the launcher refuses the name with one box.
        m_fx->exec({"UPDATE P_PRC SET MAPPKG='..\\..\\x' WHERE NAME='PKGFORM'"});
        m_fx->sys()->AutoLoadPackages = true;
        QCOMPARE(m_launcher->RunProcess("PKGFORM"), nullptr);
        QCOMPARE(boxes.requests.size(), 1);
        QVERIFY2(boxes.requests.first().text.contains("不合法"), qPrintable(boxes.requests.first().text));
    }

    void openRecordByKeyBindsTheValue()
    {
        // Arguments are table, key field, extra condition and value; the quoted value finds CUST_A
        // and the form is told to LOCATE it.
        KxnProcess *p = m_launcher->OpenRecordByKey("CUSTOMER", "CODE", "", "O'Brien");
        QVERIFY(p);
        QCOMPARE(p->Name(), QString("CUSTOMER"));
        QVERIFY(g_log.contains("CUST:LOCATE:" + CUST_A));
        QVERIFY(m_launcher->OpeningRecord());
        // an injection finds nothing
        QCOMPARE(m_launcher->OpenRecordByKey("CUSTOMER", "CODE", "", "x' OR '1'='1"), nullptr);
        // a condition from the definition narrows
        QCOMPARE(m_launcher->OpenRecordByKey("CUSTOMER", "CODE", "ERI<>'" + CUST_A + "'", "O'Brien"), nullptr);
        // names that are not the dictionary's
        QCOMPARE(m_launcher->OpenRecordByKey("CUSTOMER", "CODE='' OR 1=1 --", "", "x"), nullptr);
        // Table and field names are checked against the dictionary: SQLITE_MASTER is no dictionary
        // table, and NAME is no CUSTOMER field since P_TBLFLD lists only CODE.
        QCOMPARE(m_launcher->OpenRecordByKey("SQLITE_MASTER", "NAME", "", "x"), nullptr);
        QCOMPARE(m_launcher->OpenRecordByKey("CUSTOMER", "NAME", "", "x"), nullptr);
    }

    void openRecordByERIOfADetailLocatesTheMaster()
    {
        // DTL_1's prefix names ORDERDTL, which P_LNK ties to the ORDERS process; the form is then
        // told to locate the master row ORD_1 that MASTERI names.
        KxnProcess *p = m_launcher->OpenRecordByERI(DTL_1);
        QVERIFY(p);
        QCOMPARE(p->Name(), QString("ORDERS"));
        QVERIFY(g_log.contains("ORD:LOCATE:" + ORD_1));
        // A quoted ERI and a lower-case prefix both find nothing, and no second process opens.
        QCOMPARE(m_launcher->OpenRecordByERI("02S' OR '1'='1"), nullptr);
        QCOMPARE(m_launcher->OpenRecordByERI("02s0000000000001"), nullptr);
        QCOMPARE(m_launcher->ProcessCount(), 1);
    }

    void requestsPassBetweenProcesses()
    {
        QStringList requester;
        // The asker's message object records what the launcher tells it about the request.
        KxnMsgObj asker(nullptr, [&](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &) {
            requester << msg;
        });
        auto *request = new KxnRequestInfo(&asker, &asker);
        request->SetParam("CATCHFLD", "CODE");
        request->SetWaiting(true);
        QList<bool> replies;
        bool connected = false;
        request->OnConnected = [&](KxnRequestInfo *) { connected = true; };
        request->OnReplied = [&](KxnRequestInfo *, bool ok) { replies << ok; };
        // The request is registered for CUSTOMER's process ERI before that process exists; running
        // it picks the request up.
        request->RegisterFor(PRC_CUST);

        KxnProcess *p = m_launcher->RunProcess("CUSTOMER");
        QVERIFY(p);
        QCOMPARE(p->Request(), request);
        QCOMPARE(request->Target(), p);
        QVERIFY(connected);
        // When the process takes the request, the asker hears ProcessConnected and the form
        // RequestInfoChanged.
        QCOMPARE(requester, QStringList{"ProcessConnected"});
        QVERIFY(g_log.contains("CUST:RequestInfoChanged"));
        // Replying sends ProcessRepliedOk to the asker, calls OnReplied with true and keeps the
        // reply text.
        request->ReplyOk("B02");
        QCOMPARE(requester.last(), QString("ProcessRepliedOk"));
        QCOMPARE(replies, QList<bool>{true});
        QCOMPARE(request->ReplyText(), QString("B02"));
        QVERIFY(!request->IsCancelled());

        // A second request, left unanswered when the process closes, is cancelled.
        auto *second = new KxnRequestInfo(&asker, &asker);
        second->SetWaiting(true);
        second->OnReplied = [&](KxnRequestInfo *, bool ok) { replies << ok; };
        second->RegisterFor(PRC_CUST);
        QCOMPARE(m_launcher->RunProcess("CUSTOMER"), p);   // shown again: takes the new one
        QCOMPARE(p->Request(), second);
        // Closing with the second request unanswered cancels it: the asker gets
        // ProcessRepliedCancel and OnReplied false.
        delete p->Form();
        QCOMPARE(m_launcher->ProcessCount(), 0);
        QCOMPARE(requester.last(), QString("ProcessRepliedCancel"));
        QCOMPARE(replies, (QList<bool>{true, false}));
        QVERIFY(second->IsCancelled());
    }

    void aHandlerClosingAnotherProcessDuringABroadcast()
    {
        QVERIFY(m_launcher->RunProcess("CUSTOMER"));
        QVERIFY(m_launcher->RunProcess("ORDERS"));
        g_log.clear();
        int result = 0;
        // ORDERS, opened last, is reached first and closes CUSTOMER, which is then skipped.
        QVERIFY(m_launcher->SendProcessMsg(nullptr, "", "CLOSEOTHER", "CUSTOMER", result));
        QCOMPARE(g_log, QStringList{"ORD:CLOSEOTHER:CUSTOMER"});
        QCOMPARE(m_launcher->ProcessCount(), 1);
        // The result is the value the ORDERS handler set; CUSTOMER's handler never ran.
        QCOMPARE(result, 1);
        QVERIFY(m_launcher->RunProcess("CUSTOMER"));
        g_log.clear();
        // CUSTOMER, run again, is now the newest process, so it answers first.
        QVERIFY(m_launcher->SendProcessMsg(nullptr, "", "PING", {}, result));
        QCOMPARE(g_log, (QStringList{"CUST:PING", "ORD:PING"}));
        // A named target that is not running makes the send return false; a running one returns
        // true.
        QVERIFY(!m_launcher->SendProcessMsg(nullptr, "NOSUCH", "PING", {}, result));
        QVERIFY(m_launcher->SendProcessMsg(nullptr, "ORDERS", "PING", {}, result));
        // CloseAll closes every process and clears the current one.
        m_launcher->CloseAll();
        QCOMPARE(m_launcher->ProcessCount(), 0);
        QCOMPARE(m_launcher->CurrentProcess(), nullptr);
    }

    void runExternalPassesEachMacroAsOneArgument()
    {
        KxnSystemInfo *sys = m_fx->sys();
        sys->SetSystemPath(m_fx->home() + "/");
        sys->SetProfilePath(m_fx->home() + "/Profile/");
        // The user id and company number carry path, quote, space and shell characters that must
        // each arrive as a single argument.
        sys->LoginUserId = "../o'neil x";
        sys->CompanyNr = "7 ; rm -rf";
        sys->System = "TOVIN";
        QDir(m_fx->home()).mkpath("bin");
        const QString out = m_fx->home() + "/argv.txt";
        QFile script(m_fx->home() + "/bin/TOOL");
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes each argument it receives on its own line into the file named by
        // KX_ARGV_OUT.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KX_ARGV_OUT\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("KX_ARGV_OUT", QFile::encodeName(out));

        KxnVersionInfo version;
        QCOMPARE(m_launcher->ExecProcess(PRC_TOOL, false, true), nullptr);   // modal: waits
        QFile args(out);
        QVERIFY(args.open(QIODevice::ReadOnly));
        const QStringList got = QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
        // The info file sits in a profile folder whose name is derived from the user id and stays
        // inside the profile.
        const QString info = m_fx->home() + "/Profile/_._o_neil_x/TOOL.ini";
        // In TOOL's MAPPKG line the macros expand as [I] info file, [U] user id, [C] company
        // number, /x=[S] system, [P] system path and [V] version text, in that order.
        QCOMPARE(got, (QStringList{info, "../o'neil x", "7 ; rm -rf", "/x=TOVIN", m_fx->home() + "/",
                                   version.VersionText()}));
        QVERIFY(QFile::exists(info));
    }

    void infoFileReadsBackByteForByte()
    {
        KxnSystemInfo *sys = m_fx->sys();
        sys->SetSystemPath("/opt/tovin/");
        sys->SetProfilePath(m_fx->home() + "/Profile/");
        sys->SetRepositoryPath("/opt/tovin/Repository/");
        sys->SetHtmlPath("/opt/tovin/Html/");
        sys->Computer = "PC01";
        sys->CurrentDate = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
        sys->CloseDate = QDateTime(QDate(2026, 11, 30), QTime(0, 0));
        sys->CloseMode = 2;
        sys->CompanyNr = "7";
        sys->CompanyName = "达人公司";
        sys->LoginUserId = "tom";
        sys->LoginUserName = "汤姆";
        sys->LoginUserEName = "Tom";
        sys->LoginUserSecurityLevel = 3;
        // The info file name drops the program's extension and sits in the user's profile folder.
        const QString file = KxnLauncher::InfoFileName("TOOL.EXE");
        QCOMPARE(file, m_fx->home() + "/Profile/tom/TOOL.ini");
        KxnLauncher::WriteInfoFile(file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Three sections, SYSTEM, ACCOUNT and PATH, with CRLF line ends, dates written
        // year/month/day and a blank line between sections.
        const QString text = "[SYSTEM]\r\nExeName=" + QCoreApplication::applicationFilePath()
                             + "\r\nComputer=PC01\r\nCurrentDate=2026/12/14\r\nCloseDate=2026/11/30\r\nCloseMode=2\r\n"
                               "RunAsDaemon=0\r\n\r\n[ACCOUNT]\r\nCompanyNr=7\r\nCompanyName=达人公司\r\nDatabase="
                             + m_util->GetDatabaseUNC()
                             + "\r\nLoginUserId=tom\r\nLoginUserName=汤姆\r\nLoginUserEName=Tom\r\n"
                               "LoginUserSecurityLevel=3\r\n\r\n[PATH]\r\nSystemPath=/opt/tovin/\r\n"
                               "RepositoryPath=/opt/tovin/Repository/\r\nProfilePath="
                             + m_fx->home() + "/Profile/\r\nHtmlPath=/opt/tovin/Html/\r\n";
        // The file is GBK-encoded, so it is compared as bytes against the encoded text.
        QCOMPARE(f.readAll(), QStringEncoder("GBK")(text));
    }

    void programsRunOnlyFromTheInstall_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("bare name") << "TOOL.EXE [U]" << true;
        // A bare name resolves inside the system path; an absolute program outside it, or a
        // backslash path climbing out, is refused.
        QTest::newRow("outside") << "/bin/sh -c id" << false;
        QTest::newRow("climbing out") << "bin\\..\\..\\..\\bin\\sh" << false;
    }
    void programsRunOnlyFromTheInstall()
    {
        QFETCH(QString, command);
        QFETCH(bool, allowed);
        m_fx->sys()->SetSystemPath(m_fx->home() + "/");
        bool ok = true;
        // A refused command throws; an accepted one must start with the system path.
        try {
            const QStringList c = KxnLauncher::ExpandCommand(command, "info.ini");
            QVERIFY(c.first().startsWith(m_fx->home() + "/"));
        } catch (const std::exception &) {
            ok = false;
        }
        QCOMPARE(ok, allowed);
    }

    void dataModulesGetDistinctNames()
    {
        // Both modules come from CUSTOMER's BONAME and get distinct names starting with DM.
        QPointer<QObject> a = m_launcher->CreateDataModule("CUSTOMER");
        QPointer<QObject> b = m_launcher->CreateDataModule("CUSTOMER");
        QVERIFY(a && b);
        QVERIFY(a->objectName().startsWith("DM"));
        QVERIFY(a->objectName() != b->objectName());
        delete a;
        delete b;
        KxMsgBoxRecorder boxes;
        QCOMPARE(m_launcher->CreateDataModule("ORDERS"), nullptr);   // no BONAME
        // The missing module is reported in one box.
        QCOMPARE(boxes.requests.size(), 1);
    }

    // The launcher is the transfer host while it lives: open forms by process name and
    // new data modules of processes.
    void theLauncherIsTheTransferHost()
    {
        // While the launcher lives, the global transfer host is the launcher itself.
        QCOMPARE(KxTransferHost(), static_cast<KxnTransferHost *>(m_launcher.get()));
        QCOMPARE(KxTransferHost()->FindProcessForm("CUSTOMER"), nullptr);
        KxnProcess *p = m_launcher->RunProcess("CUSTOMER");
        QVERIFY(p);
        QCOMPARE(KxTransferHost()->FindProcessForm("CUSTOMER"), p->Form());
        // The caller owns the new data module, held here until the test ends.
        std::unique_ptr<QObject> module(KxTransferHost()->NewProcessDataModule("CUSTOMER"));
        QVERIFY(module);
        QVERIFY(module->objectName().startsWith("DM"));
        m_launcher.reset();
        // Once the launcher is gone the global host is null.
        QCOMPARE(KxTransferHost(), nullptr);
    }
};

QTEST_MAIN(TestKxLauncher)
#include "tst_kxlauncher.moc"
