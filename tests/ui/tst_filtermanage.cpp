// The query-scheme editor and the stored schemes on the sample process: the default
// scheme's owners in order, ownership on edit and delete, saving compiles the lines
// (refusing what does not compile or does not fit) and keeps one default per user, and
// "应用" puts the scheme on the browse data set as its SQLWherePub.

#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/edits/KXDbEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/KxFilterSchemes.h"
#include "framework/ui/panels/KxFilterSql.h"
#include "framework/ui/panels/KxFormFilterManage.h"
#include "framework/ui/panels/dataFilterManage.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QtTest>

// Tests stored query schemes and the scheme editor on the sample orders process. It covers which
// owner's scheme counts as the default, who may change or delete a scheme, how saving compiles
// condition lines into SQL or refuses them, and how applying a scheme narrows the browse data set.
// Each test seeds an OrdersProcess and its panels and adds schemes with OrdersPanels::addScheme.
// Most tests then open the orders form and bind a TKxnFormFilterManage to its browse set, master
// and detail queries and process 101. The editor is driven through ButtonClick, its navigator or
// its toolbar. A KxMsgBoxRecorder captures the message boxes that would otherwise be shown, with
// RunAsDaemon cleared first.
class TestFilterManage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultSchemeOwnersInOrder_data()
    {
        QTest::addColumn<QStringList>("owners");
        QTest::addColumn<QString>("expected");
        // The login user's own scheme wins over the shared "0000" one and the "admin" one.
        QTest::newRow("user first") << QStringList{"admin", "0000", "tom"} << "tom";
        QTest::newRow("then 0000") << QStringList{"admin", "0000", "ann"} << "0000";
        QTest::newRow("then admin") << QStringList{"admin", "ann"} << "admin";
        // When no scheme belongs to the user, "0000" or "admin", no default is found and the owner
        // stays empty.
        QTest::newRow("none of them") << QStringList{"ann"} << "";
    }

    void defaultSchemeOwnersInOrder()
    {
        QFETCH(QStringList, owners);
        QFETCH(QString, expected);
        OrdersProcess fx;
        OrdersPanels::seed(fx);
        for (const QString &o : owners)
            OrdersPanels::addScheme(fx, o, "方案 " + o, 1, {});
        KxFilterScheme s;
        // The return value is true exactly when an owner is expected.
        QCOMPARE(KxFilterSchemes::defaultScheme(101, "tom", s), !expected.isEmpty());
        QCOMPARE(s.owner, expected);
        // Process 0 has no default scheme even for the same user.
        QVERIFY(!KxFilterSchemes::defaultScheme(0, "tom", s));   // no process: none
    }

    void ownership_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("own") << "tom" << "tom" << true;
        QTest::newRow("another user's") << "tom" << "ann" << false;
        // The shared "0000" owner may be changed by "admin" alone, and a scheme owned by "admin"
        // by nobody else.
        QTest::newRow("shared, not admin") << "tom" << "0000" << false;
        QTest::newRow("shared admin's, not admin") << "tom" << "admin" << false;
        QTest::newRow("shared, admin") << "admin" << "0000" << true;
        // Being "admin" grants no right over another named user's scheme.
        QTest::newRow("another user's, admin") << "admin" << "tom" << false;
        // One rule for the administrator's id, the warehouse right's: exactly "admin".
        QTest::newRow("shared, Admin") << "Admin" << "0000" << false;
    }

    void ownership()
    {
        QFETCH(QString, user);
        QFETCH(QString, owner);
        QFETCH(bool, allowed);
        // The pure rule is checked first, before the editor is exercised with the same pair.
        QCOMPARE(KxFilterSchemes::mayModify(owner, user), allowed);
        // The editor holds to it for edit and delete alike.
        OrdersProcess fx;
        fx.seedOrders(3, 1);
        OrdersPanels::seed(fx);
        fx.sys()->LoginUserId = user;
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        const QString eri = OrdersPanels::addScheme(fx, owner, "方案", 0, {{"A.CODE", "=", "O001"}});
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        TKxnFormFilterManage editor;
        editor.Bind(form->DBCtlOrders->Cursor()->Current(), form->QryOrders, form->QryLines, 101);
        // The editor lists only the user's own schemes and shared ones. For admin with tom's
        // scheme the rule above is still checked, but the editor part ends here.
        const bool listed = owner == user || KxFilterSchemes::isSharedOwner(owner);
        QCOMPARE(editor.DM()->KxnQueryFilterManage1->locate("ERI", eri), listed);
        if (!listed)
            return;   // another user's schemes are not even listed
        editor.ButtonClick("EDIT");
        // EDIT moves the header query to state 2 only when allowed. When refused it stays at 1.
        QCOMPARE(GetOrdPropDef(editor.DM()->KxnQueryFilterManage1, "DataState", 1), allowed ? 2 : 1);
        // Cancelling first makes DELETE start from browsing, whether or not EDIT took effect.
        editor.ButtonClick("CANCEL");
        editor.ButtonClick("DELETE");
        // A refused delete leaves the scheme's row in LOOKUPDEF1.
        QCOMPARE(fx.value("SELECT COUNT(*) FROM LOOKUPDEF1 WHERE ERI=?", {eri}).toInt(), allowed ? 0 : 1);
        bool warned = false;
        for (const KxMsgBoxRequest &r : boxes.requests)
            warned = warned || r.text == "只能修改自己的过滤条件！";
        // The refusal message appears exactly when the action is not allowed.
        QCOMPARE(warned, !allowed);
    }

    void savingCompilesAndKeepsOneDefault()
    {
        OrdersProcess fx;
        fx.seedOrders(6, 2);
        OrdersPanels::seed(fx);
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        const QString old = OrdersPanels::addScheme(fx, "tom", "旧", 1, {});
        const QString shared = OrdersPanels::addScheme(fx, "0000", "共用", 1, {});
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        kx::DataSet *browse = form->DBCtlOrders->Cursor()->Current();
        TKxnFormFilterManage editor;
        editor.Bind(browse, form->QryOrders, form->QryLines, 101);
        // The editor offers master fields (A.) and detail fields (B.), but not B.MASTERI, the
        // detail's link to the master.
        QVERIFY(editor.DM()->FieldValues.contains("A.CODE"));
        QVERIFY(editor.DM()->FieldValues.contains("B.QTY"));
        QVERIFY(!editor.DM()->FieldValues.contains("B.MASTERI"));
        editor.ButtonClick("NEW");
        KxnQuery *s1 = editor.DM()->KxnQueryFilterManage1;
        KxnQuery *s2 = editor.DM()->KxnQueryFilterManage2;
        // A new scheme is owned by the login user.
        QCOMPARE(s1->findField("OWNER")->asString(), QString("tom"));
        s1->findField("NAME")->setAsString("新方案");
        s1->findField("ACTIVE")->setValue(1);
        s2->append();
        s2->findField("FLD")->setAsString("A.AMOUNT");
        s2->findField("CALC")->setAsString("BETWEEN");
        s2->findField("DATA1")->setAsString("200");
        s2->post();
        // BETWEEN without its second value is refused when saving.
        editor.ButtonClick("POST");
        // The save is refused and the header stays in state 3, so the scheme can be corrected and
        // saved again.
        QCOMPARE(GetOrdPropDef(s1, "DataState", 1), 3);
        QVERIFY(!boxes.requests.isEmpty());
        // The message names the missing second value of BETWEEN.
        QVERIFY2(boxes.requests.last().text.contains("两个值"), qPrintable(boxes.requests.last().text));
        s2->edit();
        s2->findField("DATA2")->setAsString("400");
        s2->post();
        s2->append();
        s2->findField("FLD")->setAsString("B.QTY");
        s2->findField("CALC")->setAsString(">");
        s2->findField("DATA1")->setAsString("1");
        s2->post();
        editor.ButtonClick("POST");
        QCOMPARE(GetOrdPropDef(s1, "DataState", 1), 1);
        const QString eri = s1->findField("ERI")->asString();
        // The lines compile into a DISTINCT select of master ERIs over a left join to the detail.
        // The BETWEEN line is parenthesised, values are quoted as strings, and the lines are
        // joined with AND.
        QCOMPARE(fx.value("SELECT TSQL FROM LOOKUPDEF1 WHERE ERI=?", {eri}).toString(),
                 QString("SELECT DISTINCT A.ERI FROM ORDERS A LEFT OUTER JOIN ORDERLINE B ON A.ERI=B.MASTERI "
                         "WHERE (A.AMOUNT BETWEEN '200' AND '400') AND B.QTY > '1'"));
        // Saving a new default clears tom's earlier default, while the shared owner's default is
        // left at 1.
        QCOMPARE(fx.value("SELECT ACTIVE FROM LOOKUPDEF1 WHERE ERI=?", {old}).toInt(), 0);
        QCOMPARE(fx.value("SELECT ACTIVE FROM LOOKUPDEF1 WHERE ERI=?", {shared}).toInt(), 1);
        // "应用": the scheme (compiled again) becomes the browse set's scheme condition.
        QVERIFY(editor.UseScheme());
        // The compiled select is wrapped as an EXISTS condition in the browse set's SQLWherePub.
        QVERIFY(GetStrPropDef(browse, "SQLWherePub", "").startsWith("EXISTS (SELECT 1 FROM (SELECT DISTINCT A.ERI"));
        QCOMPARE(browse->recordCount(), 2);   // 200.50 and 300.50 (400.50 is above 400)
    }

    // The browse page's strip lays its slots out in two rows: "预览打印" sits on a row of
    // its own under them, over no chooser or edit, and the strip is tall enough to show it.
    void previewButtonSitsUnderATwoRowStrip()
    {
        OrdersProcess fx;
        fx.seedOrders(3, 1);
        OrdersPanels::seed(fx);
        for (const char *name : {"甲", "乙", "丙"})
            OrdersPanels::addScheme(fx, "tom", name, 0, {{"A.AMOUNT", ">=", "100"}});
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        TKxnFormFilterManage editor;
        editor.Bind(form->DBCtlOrders->Cursor()->Current(), form->QryOrders, form->QryLines, 101);
        editor.resize(760, 460);
        editor.show();
        editor.Pages()->setCurrentIndex(0);
        KxnDBBrwPanel *list = editor.BrowsePanel();
        // The list page builds its widgets after being shown, so the test waits up to five seconds
        // for it.
        QVERIFY(QTest::qWaitFor([list] { return list->isBuilt(); }, 5000));
        // Lets pending layout events run so the geometries below are final.
        QCoreApplication::processEvents();
        KxnDBIsPanel *strip = list->IsPanel();
        QVERIFY(strip->isTwoRows());
        auto *preview = strip->findChild<KxnCapsuleBtn *>(list->objectName() + "PreviewBtn");
        QVERIFY(preview && preview->isVisible());
        // The strip is tall enough to contain the whole preview button.
        QVERIFY(strip->rect().contains(preview->geometry()));
        // Every slot is checked, but hidden choosers and edits are skipped because their geometry
        // is not on screen.
        for (int slot = 0; slot < KxnDBIsPanel::SlotCount; ++slot) {
            for (QWidget *w : {static_cast<QWidget *>(strip->Chooser(slot)), static_cast<QWidget *>(strip->TextEdit(slot))}) {
                if (w->isVisible())
                    QVERIFY2(!w->geometry().intersects(preview->geometry()),
                             qPrintable(QString("slot %1 overlaps the preview button").arg(slot + 1)));
            }
        }
    }

    // The editor's browse page lists the schemes in its grid, and its record navigator
    // moves from scheme to scheme: edit and "应用" act on the scheme it shows.
    void navigatorReachesEveryScheme()
    {
        OrdersProcess fx;
        fx.seedOrders(6, 1);
        OrdersPanels::seed(fx);
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        OrdersPanels::addScheme(fx, "tom", "全部大于一百", 0, {{"A.AMOUNT", ">=", "100"}});
        OrdersPanels::addScheme(fx, "tom", "三百以上", 0, {{"A.AMOUNT", ">=", "300"}});
        OrdersPanels::addScheme(fx, "tom", "第二单", 0, {{"A.CODE", "=", "O002"}});
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        kx::DataSet *browse = form->DBCtlOrders->Cursor()->Current();
        TKxnFormFilterManage editor;
        editor.Bind(browse, form->QryOrders, form->QryLines, 101);
        editor.resize(760, 460);
        editor.show();
        editor.Pages()->setCurrentIndex(0);
        // Saving while only browsing must not raise any message. The check at the end covers this.
        editor.ButtonClick("POST");
        KxnDBBrwPanel *list = editor.BrowsePanel();
        QVERIFY(QTest::qWaitFor([list] { return list->isBuilt(); }, 5000));
        KxnDBGrid *grid = list->MasterGrid();
        QVERIFY(!grid->visibleColumns().isEmpty());
        QVERIFY(grid->columnByFieldName("NAME") && grid->columnByFieldName("NAME")->visible());
        // The grid lists all three of tom's schemes.
        QCOMPARE(grid->view()->model()->rowCount(), 3);

        auto *nav = editor.findChild<KxnDBNavigator *>();
        QVERIFY(nav);
        QVERIFY(nav->Button(kxdbnvNext) && nav->Button(kxdbnvLast) && nav->Button(kxdbnvClone));
        // The editor opens on the first scheme, and Next moves the name edit to the second.
        QCOMPARE(editor.NameEdit()->text(), QString("全部大于一百"));
        nav->Button(kxdbnvNext)->click();
        QCOMPARE(editor.NameEdit()->text(), QString("三百以上"));
        nav->Button(kxdbnvEdit)->click();
        // Edit acts on the scheme the navigator shows, the second one.
        QCOMPARE(GetOrdPropDef(editor.DM()->KxnQueryFilterManage1, "DataState", 1), 2);
        QCOMPARE(editor.DM()->KxnQueryFilterManage1->findField("NAME")->asString(), QString("三百以上"));
        nav->Button(kxdbnvCancel)->click();
        QCOMPARE(GetOrdPropDef(editor.DM()->KxnQueryFilterManage1, "DataState", 1), 1);
        KxnNavigatorBtn *use = editor.Toolbar()->FindButton("USE");
        QVERIFY(use && use->isVisible());
        use->click();
        QCOMPARE(GetStrPropDef(browse, "SQLWherePub", "").contains("EXISTS"), true);
        // The shown scheme, AMOUNT >= 300, is applied: four orders remain, and the editor closes.
        QCOMPARE(browse->recordCount(), 4);   // 300.50 .. 600.50
        QVERIFY(!editor.isVisible());
        QStringList texts;
        for (const KxMsgBoxRequest &r : boxes.requests)
            texts << r.text;
        // The whole sequence raised no message box. Any text is printed if one appears.
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join(" | ")));
    }

    // Lines show their number from 1; a new scheme's blank first line is not kept; saving
    // while a scheme is only browsed (the old toolbar's "存档") does nothing and says nothing.
    void linesFromOneWithoutBlankLine()
    {
        OrdersProcess fx;
        fx.seedOrders(6, 1);
        OrdersPanels::seed(fx);
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes(6);
        OrdersPanels::addScheme(fx, "tom", "三百以上", 0, {{"A.AMOUNT", ">=", "300"}});
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        TKxnFormFilterManage editor;
        editor.Bind(form->DBCtlOrders->Cursor()->Current(), form->QryOrders, form->QryLines, 101);
        editor.resize(760, 460);
        editor.show();
        editor.Pages()->setCurrentIndex(1);
        KxnDBGrid *grid = editor.ConditionGrid();
        KxnDBGridColumn *serial = grid->columnByFieldName("SERIAL");
        QVERIFY(serial && serial->visible());
        QAbstractItemModel *model = grid->view()->model();
        // Finds the "序号" column by its header and returns the text shown in the given row, or "no
        // column" when no such header exists.
        const auto serialShown = [&](int row) {
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->headerData(c, Qt::Horizontal).toString() == "序号")
                    return model->index(row, c).data().toString();
            return QString("no column");
        };
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(serialShown(0), QString("1"));
        // Only browsing: POST saves nothing and raises no message.
        editor.ButtonClick("POST");   // browsing: nothing to save
        QVERIFY(boxes.requests.isEmpty());

        auto *nav = editor.findChild<KxnDBNavigator *>();
        QVERIFY(nav);
        nav->Button(kxdbnvNew)->click();
        KxnQuery *s1 = editor.DM()->KxnQueryFilterManage1;
        KxnQuery *s2 = editor.DM()->KxnQueryFilterManage2;
        // A new scheme starts with a single blank line, shown as 1.
        QCOMPARE(model->rowCount(), 1);   // the blank line to type into
        QCOMPARE(serialShown(0), QString("1"));
        s1->findField("NAME")->setAsString("第二单");
        s2->append();
        s2->findField("FLD")->setAsString("A.CODE");
        s2->findField("CALC")->setAsString("=");
        s2->findField("DATA1")->setAsString("O002");
        s2->post();
        // The typed line is the second row and shows 2.
        QCOMPARE(serialShown(1), QString("2"));
        nav->Button(kxdbnvPost)->click();
        QCOMPARE(GetOrdPropDef(s1, "DataState", 1), 1);
        const QString eri = s1->findField("ERI")->asString();
        // After saving, only the typed line is stored. The blank first line was dropped.
        QCOMPARE(fx.value("SELECT COUNT(*) FROM LOOKUPDEF2 WHERE MASTERI=?", {eri}).toInt(), 1);
        // It is stored as 0 although it is shown as 1, so the grid shows the stored serial plus
        // one.
        QCOMPARE(fx.value("SELECT SERIAL FROM LOOKUPDEF2 WHERE MASTERI=?", {eri}).toInt(), 0);
        QCOMPARE(fx.value("SELECT FLD FROM LOOKUPDEF2 WHERE MASTERI=?", {eri}).toString(), QString("A.CODE"));
        QStringList texts;
        for (const KxMsgBoxRequest &r : boxes.requests)
            texts << r.text;
        QVERIFY2(!texts.join("|").contains("not in edit"), qPrintable(texts.join(" | ")));
    }

    // With the data dictionary loaded a scheme names only its tables and fields.
    void compilerTakesOnlyDictionaryNames_data()
    {
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("field");
        // Each refusal is a fragment of the expected error. An empty string is contained in any
        // error, so it only asks that compilation succeed.
        QTest::addColumn<QString>("refusal");   // empty: compiles
        QTest::newRow("known") << "ORDERS" << "ORDERLINE" << "B.QTY" << "";
        QTest::newRow("known field, master") << "ORDERS" << "" << "A.AMOUNT" << "";
        QTest::newRow("unknown table") << "NOSUCH" << "" << "A.CODE" << "资料字典中没有资料表";
        QTest::newRow("unknown detail table") << "ORDERS" << "NOLINES" << "A.CODE" << "资料字典中没有资料表";
        QTest::newRow("unknown field") << "ORDERS" << "" << "A.NOSUCH" << "栏位";
        // A is the master table's alias, so a detail-only field named under A is refused.
        QTest::newRow("a field of the other table") << "ORDERS" << "ORDERLINE" << "A.QTY" << "栏位";
    }
    void compilerTakesOnlyDictionaryNames()
    {
        QFETCH(QString, master);
        QFETCH(QString, detail);
        QFETCH(QString, field);
        QFETCH(QString, refusal);
        OrdersProcess fx;
        OrdersPanels::seed(fx);
        KxFilterLine line;
        line.fld = field;
        line.calc = "=";
        line.data1 = "1";
        QString sql, error;
        // Compiles a single "= '1'" line against the given master and detail tables, with no extra
        // argument.
        QCOMPARE(KxFilterSql::compile({line}, master, detail, {}, sql, error), refusal.isEmpty());
        QVERIFY2(error.contains(refusal), qPrintable(error));
    }

    void tooLongStatementIsRefused()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        OrdersPanels::seed(fx);
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        TKxnFormFilterManage editor;
        editor.Bind(form->DBCtlOrders->Cursor()->Current(), form->QryOrders, form->QryLines, 101);
        editor.ButtonClick("NEW");
        editor.DM()->KxnQueryFilterManage1->findField("NAME")->setAsString("长");
        KxnQuery *s2 = editor.DM()->KxnQueryFilterManage2;
        s2->append();
        s2->findField("FLD")->setAsString("A.NOTE");
        s2->findField("CALC")->setAsString("LIKE");
        // Five LIKE lines of 150 characters each make a statement the save refuses as too long.
        s2->findField("DATA1")->setAsString(QString(150, u'长'));
        s2->post();
        for (int i = 0; i < 4; ++i) {
            s2->append();
            s2->findField("FLD")->setAsString("A.NOTE");
            s2->findField("CALC")->setAsString("LIKE");
            s2->findField("DATA1")->setAsString(QString(150, u'长'));
            s2->post();
        }
        editor.ButtonClick("POST");
        // Nothing is written to LOOKUPDEF1, and the last message reports the statement as too
        // long.
        QCOMPARE(fx.value("SELECT COUNT(*) FROM LOOKUPDEF1").toInt(), 0);
        QVERIFY2(!boxes.requests.isEmpty() && boxes.requests.last().text.contains("太长"),
                 qPrintable(boxes.requests.isEmpty() ? QString() : boxes.requests.last().text));
    }
};

QTEST_MAIN(TestFilterManage)
#include "tst_filtermanage.moc"
