// The record navigator's print, relation and search menus on the orders form: the reports
// linked to the process and the record's print history, the PRINT caption of a record
// printed before, printing at once, and the document transfer into another process with
// its approval and rights checks.

#include "support_navfixture.h"

#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/transfer/KxTrItemParser.h"
#include "framework/data/transfer/KxTrMapParser.h"
#include "framework/data/transfer/KxGrpRptParser.h"
#include "framework/data/util/KXDButil.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/edits/KXDbEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/navigator/fmKxShowPrnHis.h"
#include "framework/ui/relations/KxRelPanel.h"
#include "framework/ui/relations/KxnVchrRelNode.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/Field.h"

#include <QDir>
#include <QMenu>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Repository rows the menus read (the first three characters of an ERI are its table's
// number in base 36: P_SYM 5, P_LNK 6, P_TRANSMAP 9, P_TRANSITEM 10, P_LAY 11).
const QString kSymReports = QStringLiteral("0050000000000011");
const QString kSymLayout = QStringLiteral("0050000000000012");
const QString kSymOut = QStringLiteral("0050000000000013");
const QString kSymIn = QStringLiteral("0050000000000014");
// The transfer item and its field map: the fixture links this item to the map under the
// P_Trans_Mst relation name, and the relation tests link the item to the orders process under
// kSymOut.
const QString kItemShip = QStringLiteral("00A0000000000001");
const QString kItemBack = QStringLiteral("00A0000000000002");
const QString kMapShip = QStringLiteral("0090000000000001");
// A layout row; once linked to the list report under kSymLayout, that report applies the layout to
// the orders grid instead of opening a report form.
const QString kLayout = QStringLiteral("00B0000000000001");

// A report's form: it opens when a report of the print menu is clicked.
class TNavReportForm : public TKxnForm
{
    Q_OBJECT
};

// The shipping form, the destination of the orders' transfer: a shipment (SHIPMENT) made
// from an order, with its own controller and record navigator. Its data open with it.
class TNavShipForm : public TKxnForm
{
    Q_OBJECT
public:
    // The query is configured and then marked loaded, and the controller is bound between
    // beginLoading and Loaded. The navigator gets the controller and first editor before OpenData
    // runs, so the data open with the navigator already in place.
    TNavShipForm()
    {
        setObjectName("ShipForm");
        Module = new kx::DataModule(this);
        Query = new KxnQuery(Module);
        Query->setObjectName("QryShip");
        Query->setDatabaseName("TOVIN");
        Query->SetTableNr(104);
        // SRCERI and CUSTCODE are the destination fields named in the P_TRANSMAP row, so a
        // transfer fills them from the order's ERI and CUST.
        Query->SetSQLSelect("ERI,CUSTCODE,SRCERI,EDITORCODE,LASTUPD");
        Query->SetSQLFrom("SHIPMENT");
        Query->SetSQLOrderBy("ERI");
        Query->Loaded();
        Query->SetOpMaster(true);
        Source = new KxnDataSrc(Module);
        Source->setDataSet(Query);
        Source->setAutoEdit(false);
        Ctl = new KxnDBController(Module);
        Ctl->beginLoading();
        Ctl->SetDataSource(Source);
        Ctl->Loaded();
        auto *layout = new QVBoxLayout(this);
        auto *dock = new KxnNavigatorDock(this);
        Nav = new KxnDBNavigator(dock);
        dock->layout()->addWidget(Nav);
        layout->addWidget(dock);
        Cust = new KxnDbEdit(this);
        Cust->setDataSource(Source);
        Cust->setDataField("CUSTCODE");
        layout->addWidget(Cust);
        Nav->SetUseButtons(0x7FFF);
        Nav->SetDBController(Ctl);
        // The customer editor is the navigator's first editor.
        Nav->SetFirstEditor(Cust);
        Nav->isContinueInsert = false;
        Ctl->OpenData(true);
    }
    // The members are public so the transfer tests can reach the shipping form's query and
    // navigator through the launched process.
    kx::DataModule *Module;
    KxnQuery *Query;
    KxnDataSrc *Source;
    KxnDBController *Ctl;
    KxnDBNavigator *Nav;
    KxnDbEdit *Cust;
};

// Orders fixture with three processes added: two reports and the shipping destination. It also
// creates the SHIPMENT and VCHRREL tables, the repository tables for layouts and transfers, and
// the symbol rows the menus look up.
struct MenuFixture : NavOrdersFixture
{
    // ERIs returned by addProcess, used as link items and as the transfer item's PRCERI.
    QString reportList, reportDetail, shipping;

    MenuFixture()
        : NavOrdersFixture(2, false)
    {
        // The launcher builds forms from the class name stored with a process, so both names must
        // be registered before any menu is used; the destructor removes them again.
        KxClassRegistry::RegisterClass("TNavReportForm", [](QObject *) -> QObject * { return new TNavReportForm; });
        KxClassRegistry::RegisterClass("TNavShipForm", [](QObject *) -> QObject * { return new TNavShipForm; });
        // The detail report is added before the list report, and the menus also show it first,
        // even though linkReports links the list report first.
        reportDetail = fx.addProcess("RPTDETAIL", "TNavReportForm", "订单明细表");
        reportList = fx.addProcess("RPTLIST", "TNavReportForm", "订单列表");
        shipping = fx.addProcess("SHIPPING", "TNavShipForm", "出货单");
        fx.exec("CREATE TABLE SHIPMENT (ERI VARCHAR(16) PRIMARY KEY, CUSTCODE VARCHAR(10), SRCERI VARCHAR(16), "
                "EDITORCODE VARCHAR(10), LASTUPD VARCHAR(12))");
        // The document relations the relation view reads and a transfer writes.
        fx.exec("CREATE TABLE VCHRREL (ERI VARCHAR(16) PRIMARY KEY, TRGERI VARCHAR(16), MASTTRGERI VARCHAR(16), "
                "SRCERI VARCHAR(16), MASTSRCERI VARCHAR(16))");
        // P_LNK gets a RELNAME column, and the three new repository tables hold layouts, field
        // maps and transfer items.
        for (const char *sql : {
                 "ALTER TABLE P_LNK ADD COLUMN RELNAME VARCHAR(40)",
                 "CREATE TABLE P_LAY (ERI VARCHAR(16), FIELDS VARCHAR(400))",
                 "CREATE TABLE P_TRANSMAP (ERI VARCHAR(16), FLDSRC VARCHAR(200), FLDDST VARCHAR(200), "
                 "TBLSRC VARCHAR(40), TBLDST VARCHAR(40), MASTFLD VARCHAR(40))",
                 "CREATE TABLE P_TRANSITEM (ERI VARCHAR(16), NAME VARCHAR(40), ISCURRENTDAY INTEGER, "
                 "ISAUTOAPPLY INTEGER, PRCERI VARCHAR(16), ISCOMPARE INTEGER, ISTRANART INTEGER, "
                 "ISSHOWPLUSMSG INTEGER)"})
            fx.execRepository(QString::fromLatin1(sql));
        // Each P_SYM row names a symbol ERI that P_LNK rows use as RELERI: P_PRCRPT marks reports,
        // P_GRDLAY layouts, P_Trans_out and P_Trans_in the transfer directions.
        const QString sym = "INSERT INTO P_SYM VALUES (?,?)";
        fx.execRepository(sym, {kSymReports, "P_PRCRPT"});
        fx.execRepository(sym, {kSymLayout, "P_GRDLAY"});
        fx.execRepository(sym, {kSymOut, "P_Trans_out"});
        fx.execRepository(sym, {kSymIn, "P_Trans_in"});
        // The item's PRCERI is the shipping process's ERI, which makes SHIPPING the transfer's
        // destination; all its flag columns are 0.
        fx.execRepository("INSERT INTO P_TRANSITEM VALUES (?,?,0,0,?,0,0,0)", {kItemShip, "转出货", shipping});
        // The fields pair up by position: ERI goes to SRCERI and CUST to CUSTCODE, from ORDERS to
        // SHIPMENT, with an empty master field.
        fx.execRepository("INSERT INTO P_TRANSMAP VALUES (?,'ERI;CUST','SRCERI;CUSTCODE','ORDERS','SHIPMENT','')",
                          {kMapShip});
        link("0060000000000101", kItemShip, kMapShip, QString(), "P_Trans_Mst");
    }
    ~MenuFixture()
    {
        KxClassRegistry::UnregisterClass("TNavReportForm");
        KxClassRegistry::UnregisterClass("TNavShipForm");
    }

    // Every link row gets WEIGHT 1; an empty rel or relName is stored as given.
    void link(const QString &eri, const QString &group, const QString &item, const QString &rel,
              const QString &relName = QString())
    {
        fx.execRepository("INSERT INTO P_LNK (ERI,GRPERI,ITMERI,RELERI,RELNAME,WEIGHT) VALUES (?,?,?,?,?,1)",
                          {eri, group, item, rel, relName});
    }
    // Both reports are linked to the orders process under the report symbol, which is what fills
    // the print menu.
    void linkReports()
    {
        link("0060000000000011", OrdersProcess::PrcOrdersERI, reportList, kSymReports);
        link("0060000000000012", OrdersProcess::PrcOrdersERI, reportDetail, kSymReports);
    }
    // The history ERI is "01W" plus the order number zero-padded to 13 digits, giving 16
    // characters; for example, order 1 gives "01W0000000000001". Each print is stored as made by
    // user tom.
    void printed(int order)
    {
        fx.exec("INSERT INTO PRNHISTORY (ERI,DATAERI,PRNUSER,PRNTIME) VALUES (?,?,?,?)",
                {QStringLiteral("01W%1").arg(order, 13, 10, QLatin1Char('0')), OrdersProcess::orderERI(order),
                 QStringLiteral("tom"), QDateTime(QDate(2024, 6, 1), QTime(9, 30))});
    }
    // Runs the print button's action as a click would and returns the navigator's print menu; the
    // tests check whether it popped up.
    QMenu *pressPrint()
    {
        nav->DoButtonAction(kxdbnvPrint, false);
        return nav->PrintMenu();
    }
};

// The settings store; with a profile folder also the login user's own database (default
// reports).
struct MenuSettings
{
    // Without a folder, only the settings store is installed. With one, the default and tom
    // folders are created and tom becomes the user folder. SetProfile installs the store, and the
    // destructor uninstalls it before the member dies.
    explicit MenuSettings(const QString &profileFolder = {})
    {
        if (!profileFolder.isEmpty()) {
            // The folder is joined by plain concatenation, so it must end with a separator for
            // these to become subfolders.
            QDir().mkpath(profileFolder + QStringLiteral("default"));
            QDir().mkpath(profileFolder + QStringLiteral("tom"));
            store.SetUserFolder(QStringLiteral("tom"));
        }
        store.SetActive(true);
        SetProfile(&store);
    }
    ~MenuSettings() { SetProfile(nullptr); }
    KxnProfile store;
};

} // namespace

class TestDbNavigatorMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The menu texts are the captions with two trailing spaces, and "-" marks a separator. The
    // history item appears only after a separator when the record has prints, and the no-print
    // caption replaces the reports when none are linked.
    void printMenuOffersTheReportsAndTheHistory_data()
    {
        QTest::addColumn<bool>("reports");
        QTest::addColumn<bool>("history");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("no report, never printed") << false << false << QStringList{"此作业无打印  "};
        QTest::newRow("no report, printed") << false << true << QStringList{"此作业无打印  ", "-", "历史打印"};
        QTest::newRow("reports, never printed") << true << false << QStringList{"订单明细表  ", "订单列表  "};
        QTest::newRow("reports, printed") << true << true
                                          << QStringList{"订单明细表  ", "订单列表  ", "-", "历史打印"};
    }
    // Links and history rows are written before the form opens, so the menu is built from them.
    // Pressing print pops the menu up and shows no message box.
    void printMenuOffersTheReportsAndTheHistory()
    {
        QFETCH(bool, reports);
        QFETCH(bool, history);
        MenuFixture f;
        if (reports)
            f.linkReports();
        if (history)
            f.printed(1);
        QVERIFY(f.openForm());
        QMenu *menu = f.pressPrint();
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        QTEST(NavMenuTexts(menu), "items");
        menu->hide();
        QVERIFY(f.takeBoxes().isEmpty());
    }

    // A report's caption is shown as written: its '&' is no mnemonic.
    void aReportCaptionKeepsItsAmpersand()
    {
        // The caption is changed in P_PRC before the form opens, so the menu picks it up when it
        // is built.
        MenuFixture f;
        f.linkReports();
        f.fx.execRepository("UPDATE P_PRC SET CAPTION='R&D 订单' WHERE NAME='RPTLIST'");
        QVERIFY(f.openForm());
        QMenu *menu = f.pressPrint();
        QVERIFY(menu && menu->isVisible());
        QStringList shown;
        for (const QAction *a : menu->actions()) {
            if (!a->isVisible() || a->isSeparator())
                continue;
            // A single '&' would make a mnemonic, so an empty mnemonic shows the ampersand is kept
            // as text. iconText is trimmed to drop the two trailing spaces.
            QVERIFY2(QKeySequence::mnemonic(a->text()).isEmpty(), qPrintable(a->text()));
            shown << a->iconText().trimmed();
        }
        QCOMPARE(shown, (QStringList{"订单明细表", "R&D 订单"}));
        menu->hide();
        QVERIFY(f.takeBoxes().isEmpty());
    }

    // Order 1 has a print row. QTRY_VERIFY allows the printed flag to be set some time after
    // openForm returns.
    void thePrintCaptionTellsAPrintedRecord()
    {
        MenuFixture f;
        f.printed(1);
        QVERIFY(f.openForm());
        KxnNavigatorBtn *print = f.nav->Button(kxdbnvPrint);
        QTRY_VERIFY(f.nav->isPrintedBefore());
        // Red, and a red that reads on the navigator.
        QCOMPARE(print->fontColor().hue(), 0);
        QVERIFY(print->fontColor().saturation() > 100);
        QCOMPARE(print->captionColor(), print->fontColor());
        int lookups = 0;
        // Counts every statement touching PRNHISTORY, meaning each print-history lookup.
        SqlHookListener hook([&lookups](const SqlStatementEvent &e) {
            if (e.sql.contains("PRNHISTORY"))
                ++lookups;
        });
        // Ctrl+N moves to a record without prints, so the caption falls back to the scheme's
        // process caption colour.
        f.key(Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(!f.nav->isPrintedBefore());
        QCOMPARE(print->fontColor(), KxEnv::schemeColor(KxEnv::kxcPrcCapFont));
        // Moving back and forth quickly asks once, for the record the cursor rests on.
        QTest::qWait(100);
        lookups = 0;
        // The three moves end on the printed record. Exactly one lookup shows that the quick moves
        // are folded into a single query for the final record.
        f.key(Qt::Key_B, Qt::ControlModifier);
        f.key(Qt::Key_N, Qt::ControlModifier);
        f.key(Qt::Key_B, Qt::ControlModifier);
        QTRY_VERIFY(f.nav->isPrintedBefore());
        QCOMPARE(lookups, 1);
    }

    // One row per print, whatever STAFFER holds for the user's code.
    void printHistoryWindowShowsTheRecordsPrints_data()
    {
        // A VALUES list inserted verbatim into STAFFER; the second row repeats each code to show
        // duplicates do not multiply the grid rows.
        QTest::addColumn<QString>("staffers");
        QTest::newRow("one row per code") << "('tom','汤姆'),('amy','艾米')";
        QTest::newRow("a code in two rows") << "('tom','汤姆'),('amy','艾米'),('tom','汤姆'),('amy','艾米')";
    }
    // Four prints belong to order 1 and one to order 2, which the window leaves out. User zed has
    // no STAFFER row.
    void printHistoryWindowShowsTheRecordsPrints()
    {
        QFETCH(QString, staffers);
        MenuFixture f;
        f.fx.exec("CREATE TABLE STAFFER (CODE VARCHAR(10), CNAME VARCHAR(20))");
        f.fx.exec("INSERT INTO STAFFER VALUES " + staffers);
        const QString insert = "INSERT INTO PRNHISTORY (ERI,DATAERI,PRNUSER,PRNTIME) VALUES (?,?,?,?)";
        const auto at = [](int day, int hour) { return QDateTime(QDate(2024, 6, day), QTime(hour, 0)); };
        f.fx.exec(insert, {"01W0000000000001", OrdersProcess::orderERI(1), "tom", at(3, 9)});
        f.fx.exec(insert, {"01W0000000000002", OrdersProcess::orderERI(1), "amy", at(4, 9)});
        f.fx.exec(insert, {"01W0000000000003", OrdersProcess::orderERI(1), "tom", at(1, 8)});
        f.fx.exec(insert, {"01W0000000000004", OrdersProcess::orderERI(2), "amy", at(2, 9)});
        f.fx.exec(insert, {"01W0000000000005", OrdersProcess::orderERI(1), "zed", at(5, 9)});
        TKxShowPrnHis window;
        window.SetDataERI(OrdersProcess::orderERI(1));
        QCOMPARE(window.windowTitle(), QString("历史打印"));
        QCOMPARE(window.KxnNavigator1->prcCaption(), QString("历史打印"));
        // The grid shows three columns: user code, user name and print time.
        const QAbstractItemModel *model = window.KxnDBGrid1->view()->model();
        QCOMPARE(model->columnCount(), 3);
        QStringList headers, rows;
        for (int c = 0; c < 3; ++c)
            headers << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"打印使用者", "使用者名称", "打印时间"}));
        // Each row is joined as code|name|time for one comparison.
        for (int r = 0; r < model->rowCount(); ++r)
            rows << model->index(r, 0).data().toString() + u'|' + model->index(r, 1).data().toString() + u'|'
                        + model->index(r, 2).data().toString();
        // By user, then by time; an unknown user has no name.
        QCOMPARE(rows, (QStringList{"amy|艾米|2024/06/04 09:00:00", "tom|汤姆|2024/06/01 08:00:00",
                                    "tom|汤姆|2024/06/03 09:00:00", "zed||2024/06/05 09:00:00"}));
        // The toolbar's close button closes it.
        window.show();
        // The navigator's CLOSE button hides the window.
        window.KxnNavigator1->FindButton("CLOSE")->click();
        QVERIFY(!window.isVisible());
    }

    // The stored default report NOSUCH matches no linked report. F6 then prints at once without a
    // menu, launching the first report with the orders process as its caller. It records the
    // report's name under PRNIMMEDPRCNA and logs one print.
    void printingAtOnceTakesTheFirstReportForAnUnknownDefault()
    {
        MenuFixture f;
        f.linkReports();
        MenuSettings settings(f.fx.profileFolder());
        // Stored in the user's own settings database, which the profile folder makes available.
        settings.store.ExecSQL("INSERT INTO P_DEFRPT (PRCNAME,DEFRPTNAME) VALUES (:P,:R)", {"ORDERS", "NOSUCH"});
        QVERIFY(f.openForm());
        KxnProcess *orders = f.form->Process();
        f.key(Qt::Key_F6);
        QVERIFY(!f.nav->PrintMenu()->isVisible());   // no menu
        KxnProcess *report = f.fx.launcher()->FindProcess("RPTDETAIL");
        QVERIFY(report);                             // the first report (by name)
        QCOMPARE(report->Caller(), orders);
        QVERIFY(!f.fx.launcher()->FindProcess("RPTLIST"));
        QCOMPARE(f.fx.sys()->Registry()->GetVar(KxReg::PRNIMMEDPRCNA).toString(), QString("RPTDETAIL"));
        QCOMPARE(f.log, QStringList{"P|"});
    }

    // The rights object is created after the form opens, and the print right is denied before F6.
    // F6 then yields a single no-right box and launches no report.
    void aRefusedPrintPrintsNothingAtOnce()
    {
        MenuFixture f;
        f.linkReports();
        QVERIFY(f.openForm());
        f.pressPrint()->hide();   // the default report is chosen
        KxnPrcRights rights;
        rights.SetDenied("101", "P");
        f.key(Qt::Key_F6);
        QCOMPARE(f.takeBoxes(), QStringList{"您无打印的权限，请洽系统管理者！"});
        QVERIFY(!f.fx.launcher()->FindProcess("RPTDETAIL"));
    }

    // FIELDS lists the visible grid fields separated by newlines. Triggering the list report
    // applies them: CODE stays shown, AMOUNT is hidden, and no RPTLIST process starts.
    void aReportWithALayoutSetsTheLayout()
    {
        MenuFixture f;
        f.linkReports();
        f.fx.execRepository("INSERT INTO P_LAY VALUES (?,?)", {kLayout, "CODE\nCUST"});
        f.link("0060000000000021", f.reportList, kLayout, kSymLayout);
        QVERIFY(f.openForm());
        QMenu *menu = f.pressPrint();
        NavMenuItem(menu, "订单列表  ")->trigger();
        QVERIFY(f.form->QryOrders->findField("CODE")->visible());
        QVERIFY(!f.form->QryOrders->findField("AMOUNT")->visible());
        QVERIFY(!f.fx.launcher()->FindProcess("RPTLIST"));   // a layout, not a report form
        // A report without layout opens its form for this process.
        NavMenuItem(menu, "订单明细表  ")->trigger();
        QVERIFY(f.fx.launcher()->FindProcess("RPTDETAIL"));
        menu->hide();
    }

    // The print menu built on the first press keeps its single no-print item after links are
    // added. Setting the process again rebuilds it with both reports.
    void theProcessChangeRebuildsTheMenus()
    {
        MenuFixture f;
        QVERIFY(f.openForm());
        f.pressPrint()->hide();
        QCOMPARE(NavMenuTexts(f.nav->PrintMenu()), QStringList{"此作业无打印  "});
        f.linkReports();
        f.nav->SetProcess(f.form->Process());
        QCOMPARE(NavMenuTexts(f.pressPrint()), (QStringList{"订单明细表  ", "订单列表  "}));
        f.nav->PrintMenu()->hide();
    }

    // --- relation menus and transfers -----------------------------------------------------------

    void relationMenusFollowTheState()
    {
        // The shipping item is linked as a transfer out of the orders process.
        MenuFixture f;
        f.link("0060000000000031", OrdersProcess::PrcOrdersERI, kItemShip, kSymOut, "P_Trans_out");
        QVERIFY(f.openForm());
        // Browsing: the transfers out.
        f.nav->DoButtonAction(kxdbnvRelation, false);
        QMenu *out = f.nav->TransOutMenu();
        QVERIFY(out && out->isVisible());
        // The submenu is rendered as title [items]; the leading separator stands where the
        // relation view would be listed.
        QCOMPARE(NavMenuTexts(out), QStringList{"转 出 [-,出货单  ]"});
        out->hide();
        // No transfer-in menu exists while browsing.
        QVERIFY(!f.nav->TransInMenu());
        // Editing: the transfers in; none are defined, so nothing pops up.
        f.key(Qt::Key_F2);
        f.nav->DoButtonAction(kxdbnvRelation, false);
        QVERIFY(f.nav->TransInMenu());
        QVERIFY(f.nav->TransInMenu()->actions().isEmpty());
        QVERIFY(!out->isVisible());
        f.key(Qt::Key_F10);
    }

    // Without transfers out and without a relation panel there is nothing to offer: no empty submenu.
    void noTransferOutPopsNothingUp()
    {
        // No transfer-out link and no relation panel: the menu exists but is empty and never
        // shows, and no message box appears.
        MenuFixture f;
        QVERIFY(f.openForm());
        f.nav->DoButtonAction(kxdbnvRelation, false);
        QMenu *out = f.nav->TransOutMenu();
        QVERIFY(out);
        QVERIFY(out->actions().isEmpty());
        QVERIFY(!out->isVisible());
        QVERIFY(f.takeBoxes().isEmpty());
    }

    // The relation panel sits on a hidden tab of the form's page control. Once the navigator knows
    // the panel, the transfer-out menu lists the relation view first.
    void theRelationViewIsDrawnOnTheRelationPanel()
    {
        MenuFixture f;
        f.link("0060000000000031", OrdersProcess::PrcOrdersERI, kItemShip, kSymOut, "P_Trans_out");
        QVERIFY(f.openForm());
        auto *panel = new KxnRelPanel;
        const int tab = f.form->PagesLines->addTab(panel, "关系图");
        f.form->PagesLines->setTabVisible(tab, false);
        f.nav->SetRelPanel(panel);
        // Browsing, the transfer-out menu offers the view first.
        f.nav->DoButtonAction(kxdbnvRelation, false);
        f.nav->TransOutMenu()->hide();
        QCOMPARE(NavMenuTexts(f.nav->TransOutMenu()), QStringList{"转 出 [抛转关系图  ,-,出货单  ]"});
        NavMenuItem(f.nav->TransOutMenu(), "抛转关系图  ")->trigger();
        // Triggering the view shows the panel's tab, binds the panel to this navigator, and roots
        // the view at the current record, order 1.
        QVERIFY(f.form->PagesLines->isTabVisible(tab));
        QCOMPARE(panel->RecordNavigator(), f.nav);
        auto *root = qobject_cast<KxnVchrRelNode *>(f.nav->RelationRoot());
        QVERIFY(root);
        QCOMPARE(root->ERI(), OrdersProcess::orderERI(1));
        // The panel's own "close" goes back to the detail page and frees the view.
        SendKxnMsg(panel, f.nav, "DETAILPAGE");
        QVERIFY(!f.nav->RelationRoot());
        QVERIFY(f.takeBoxes().isEmpty());
    }

    // Clicking the first transfer-out entry chooses SHIPPING as the destination and launches its
    // form. The map fills the new record there, and the source process name is kept until the
    // shipment is posted.
    void aTransferGoesThrough()
    {
        MenuFixture f;
        f.link("0060000000000031", OrdersProcess::PrcOrdersERI, kItemShip, kSymOut, "P_Trans_out");
        QVERIFY(f.openForm());
        f.nav->DoButtonAction(kxdbnvRelation, false);
        f.nav->TransOutMenu()->hide();
        f.nav->RelationClick(KxnDBNavRelMode::kxdbrmTransOut, 0);
        QCOMPARE(f.nav->TransferChoice().DstPrcName, QString("SHIPPING"));
        KxnProcess *shipping = f.fx.launcher()->FindProcess("SHIPPING");
        QVERIFY(shipping);
        auto *ship = qobject_cast<TNavShipForm *>(shipping->Form());
        QVERIFY(ship);
        // The shipment is made from the order and waits in the shipping form to be saved.
        QCOMPARE(GetOrdPropDef(ship->Query, "DataState", 1), 3);
        QVERIFY(ship->Nav->isEditing());
        QCOMPARE(ship->Query->findField("SRCERI")->asString(), OrdersProcess::orderERI(1));
        QCOMPARE(ship->Query->findField("CUSTCODE")->asString(), QString("C1"));
        QCOMPARE(ship->Nav->TransSrcPrcName(), QString("ORDERS"));
        QVERIFY(!ship->Nav->isPermSuspended());
        QVERIFY(f.takeBoxes().isEmpty());
        // Saved there, it reports back to the orders.
        ship->Nav->DoButtonAction(kxdbnvPost, false);
        // Posting writes one shipment for order 1, clears the source process name, and logs an
        // "R|" entry on the orders side.
        QCOMPARE(f.fx.value("SELECT COUNT(*) FROM SHIPMENT WHERE SRCERI=?", {OrdersProcess::orderERI(1)}).toInt(), 1);
        QVERIFY(ship->Nav->TransSrcPrcName().isEmpty());
        QVERIFY(f.log.contains("R|"));
    }

    // Each row names the cause and the expected message boxes, with CRLF inside a box shown as
    // '&'.
    void aTransferIsRefused_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("box");
        QTest::newRow("unapproved document") << "approval" << "单据需复核后方可抛转!";
        QTest::newRow("no insert right in the destination")
            << "rights" << "您无新增的权限，请洽系统管理者！&(出货单)";
    }
    // The approval case sets CHECK_SCRUTINY to 1 in a settings store. The rights case denies "A"
    // on the shipping process's WEIGHT once the form is open. Both objects are declared after the
    // fixture, so they are destroyed before it.
    void aTransferIsRefused()
    {
        QFETCH(QString, why);
        MenuFixture f;
        f.link("0060000000000031", OrdersProcess::PrcOrdersERI, kItemShip, kSymOut, "P_Trans_out");
        std::unique_ptr<MenuSettings> settings;
        std::unique_ptr<KxnPrcRights> rights;
        if (why == "approval") {
            settings = std::make_unique<MenuSettings>();
            settings->store.AddSysInfo("CHECK_SCRUTINY", "抛转需复核", "1", "0", 1);
        } else {
            rights = std::make_unique<KxnPrcRights>();
        }
        QVERIFY(f.openForm());
        if (rights)
            rights->SetDenied(Repository()->GetSQLValue("SELECT WEIGHT FROM P_PRC WHERE ERI=:ERI", {f.shipping}), "A");
        f.nav->DoButtonAction(kxdbnvRelation, false);
        f.nav->TransOutMenu()->hide();
        QAction *item = NavMenuItem(f.nav->TransOutMenu(), "出货单  ");
        QVERIFY(item);
        // trigger() takes the user's path, so the refusal ends up as a message box rather than
        // escaping the test.
        item->trigger();   // as the user clicks it: the error goes to the error handler
        QTEST(f.takeBoxes().join("|").replace("\r\n", "&"), "box");
        // A refused transfer launches no shipping form and writes no shipment.
        QVERIFY(!f.fx.launcher()->FindProcess("SHIPPING"));
        QCOMPARE(f.fx.value("SELECT COUNT(*) FROM SHIPMENT").toInt(), 0);
    }
};

int main(int argc, char **argv)
{
    // The application object exists before the test object and before qExec runs the slots.
    KxnApplication app(argc, argv);
    TestDbNavigatorMenus test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbnavigatormenus.moc"
