// The browse panel of the orders form with real data: the where-part rule for a user
// denied the warehouse right through searches, "*", a scheme and "全部", and the one user
// exempt from it; restrictions that cannot be worked out showing nothing; the count equal
// to the rows shown with every where part set; the detail pane's lines of exactly the
// orders every where part lets through; batch delete and batch approval going on past a
// record that fails, and batch delete keeping the creator rule; the undo right of batch
// approval; barcode printing through a fake program; the preview drawn to PDF.

#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/process/TOrdersFormPages.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/query/KxAdoQuery.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxFieldRights.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KxBarcodePrint.h"
#include "framework/ui/panels/KxComponentPrinter.h"
#include "framework/ui/panels/KxDBInquiryBtn.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include "framework/ui/launcher/KxnRequestInfo.h"

#include <QFile>
#include <QFrame>
#include <QPointer>
#include <QMenu>
#include <QItemSelectionModel>
#include <QPrinter>
#include <QProcess>
#include <QStringDecoder>
#include <QtTest>

namespace {

// The warehouses of the orders the browse page shows, read from the table.
QStringList shownWarehouses(OrdersProcess &fx, kx::DataSet *browse)
{
    // Each order's warehouse is read straight from ORDERS by its ERI, not from the browse fields.
    // The data set is rewound afterwards so later checks start at the first row. Duplicates are
    // removed so that a restricted result compares equal to exactly {"W1"}.
    QStringList out;
    for (browse->first(); !browse->eof(); browse->next())
        out << fx.value("SELECT GWN FROM ORDERS WHERE ERI=?", {GetRecordERI(browse)}).toString();
    browse->first();
    out.removeDuplicates();
    return out;
}

// The orders form opened next has GWN of domain GWNCODE, the field the warehouse right binds.
void giveOrdersTheWarehouseDomain(OrdersProcess &fx)
{
    // The hook runs for each process the launcher creates, so it must be installed before the form
    // is opened. Without the domain, the denied warehouse right has no field to bind to.
    fx.launcher()->OnProcessCreated = [](KxnLauncher *, KxnProcess *p) {
        if (auto *f = qobject_cast<TOrdersForm *>(p->Form()))
            f->QryOrders->SetDomains({"GWN=GWNCODE"});
    };
}

// The previous selection is cleared first. Whole rows are then selected in the order listed, so
// {3, 1} selects rows 3 and 1 in that sequence.
void selectRows(KxnDBGrid *grid, const QList<int> &rows)
{
    QItemSelectionModel *sel = grid->view()->selectionModel();
    sel->clearSelection();
    for (int r : rows)
        sel->select(grid->view()->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

class TestBrwPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The confirm hook, the copies asker and the profile are set through static calls and outlive
    // a test. Resetting them here keeps one test's fakes out of the next.
    void cleanup()
    {
        KxnDBBrwPanel::SetConfirm({});
        KxnDBBrwPanel::SetCopiesAsker({});
        SetProfile(nullptr);
    }

    // Eight orders split across two warehouses, and the user is denied right G on process 101, so
    // only W1's four orders show. The check lambda compares both the data set's count and the
    // panel's shown count, and looks at warehouses only when there are rows.
    void warehouseRestrictionSurvivesEverySearch()
    {
        OrdersProcess fx;
        fx.seedOrders(8, 1);
        OrdersPanels::seed(fx);
        OrdersPanels::addWarehouses(fx);
        OrdersPanels::addScheme(fx, "tom", "大单", 0, {{"A.AMOUNT", ">=", "200"}});
        KxnPrcRights rights;
        rights.SetDenied("101", "G");   // no process registry: the orders process has the number of its P_PRC row
        giveOrdersTheWarehouseDomain(fx);
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBBrwPanel *brw = form->Panels->Browse;
        kx::DataSet *browse = brw->BrowseDataSet();
        KxnDBIsPanel *is = brw->IsPanel();
        const auto check = [&](int rows) {
            QCOMPARE(browse->recordCount(), rows);
            QCOMPARE(brw->ShowRecordCount(), rows);
            if (rows)
                QCOMPARE(shownWarehouses(fx, browse), QStringList{"W1"});
        };
        check(4);
        // The first search slot is CODE. "O00" matches every code from O001 to O008, and "*" and
        // an empty text search without limit, so all three searches keep the same four rows.
        QCOMPARE(is->SlotField(0).toUpper(), QString("CODE"));
        is->TextEdit(0)->setText("O00");
        QVERIFY(is->Search());
        check(4);
        is->TextEdit(0)->setText("*");
        QVERIFY(is->Search());
        check(4);
        is->TextEdit(0)->setText("");
        QVERIFY(is->Search());
        check(4);
        // The scheme applies on top of the restriction and stays through the next search.
        QVERIFY(brw->InqBtn()->BuildMenu());
        QCOMPARE(brw->InqBtn()->SchemeERIs().size(), 1);
        // Choice 1000 is the first saved scheme and 0 is "全部". The scheme's AMOUNT >= 200 goes
        // into SQLWherePub, on top of the restriction, which cuts the four W1 orders to three.
        QVERIFY(brw->InqBtn()->Choose(1000));
        QCOMPARE(brw->InqBtn()->text(), QString("大单"));
        QVERIFY(!GetStrPropDef(browse, "SQLWherePub", "").isEmpty());
        check(3);
        QCOMPARE(is->CountButton()->text(), QString("共 3 笔"));
        is->TextEdit(0)->setText("O0");
        QVERIFY(is->Search());
        check(3);
        // "全部" clears the scheme, never the restriction.
        QVERIFY(brw->InqBtn()->Choose(0));
        QVERIFY(GetStrPropDef(browse, "SQLWherePub", "").isEmpty());
        check(4);
        // O002 exists, but it is not one of W1's orders, so the restriction still hides it and the
        // search shows none.
        is->TextEdit(0)->setText("O002");
        QVERIFY(is->Search());
        check(0);
    }

    // An empty setting means the default exempt user, admin, and the name is matched with case, so
    // "Admin" is not exempt. The user tom sees his warehouse's 3 of 6 orders. A named user
    // replaces admin, and "-" exempts nobody.
    void exemptUserIsNotRestricted_data()
    {
        QTest::addColumn<QString>("setting"); // WarehouseExemptUser; empty: not in the configuration
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("rows");
        QTest::newRow("admin by default") << "" << "admin" << 6;
        QTest::newRow("Admin is another user") << "" << "Admin" << 0;
        QTest::newRow("a staffed user") << "" << "tom" << 3;
        QTest::newRow("the setting names another user") << "ann" << "ann" << 6;
        QTest::newRow("admin once another is named") << "ann" << "admin" << 0;
        QTest::newRow("nobody exempt") << "-" << "admin" << 0;
    }
    void exemptUserIsNotRestricted()
    {
        QFETCH(QString, setting);
        QFETCH(QString, user);
        QFETCH(int, rows);
        OrdersProcess fx;
        fx.seedOrders(6, 1);
        OrdersPanels::seed(fx);
        OrdersPanels::addWarehouses(fx);
        OrdersPanels::setWarehouseExemptUser(fx, setting);
        // The login user must be set before the form opens, because the restriction is worked out
        // when browsing starts.
        fx.sys()->LoginUserId = user;
        KxnPrcRights rights;
        rights.SetDenied("101", "G");
        giveOrdersTheWarehouseDomain(fx);
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        QCOMPARE(form->Panels->Browse->BrowseDataSet()->recordCount(), rows);
    }

    // The domain names no real field, so the warehouse restriction cannot be turned into a where
    // part. Rather than showing everything, the browse shows zero rows, keeps the error text and
    // raises a box, which the recorder catches.
    void restrictionsThatCannotBeWorkedOutShowNothing()
    {
        OrdersProcess fx;
        fx.seedOrders(4, 1);
        OrdersPanels::seed(fx);
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        KxnPrcRights rights;
        rights.SetDenied("101", "G");
        fx.launcher()->OnProcessCreated = [](KxnLauncher *, KxnProcess *p) {
            if (auto *f = qobject_cast<TOrdersForm *>(p->Form()))
                f->QryOrders->SetDomains({"GWN;DROP=GWNCODE"});   // not a field name
        };
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        QCOMPARE(form->Panels->Browse->BrowseDataSet()->recordCount(), 0);
        QVERIFY(!form->Panels->Browse->LastRestrictionError().isEmpty());
        QVERIFY(!boxes.requests.isEmpty());
    }

    // At 800 and 1024 pixels the strips of the browse page and of its detail page keep
    // their search button, match box and count whole.
    void stripsKeepTheirButtonsWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("800") << 800;
        QTest::newRow("1024") << 1024;
    }
    // 120 orders with two lines each give enough rows to fill both the browse strip and the detail
    // strip. The test resizes the form, then waits until the first detail grid is visible, and
    // processes events so the layout has settled before geometry is read.
    void stripsKeepTheirButtonsWhole()
    {
        QFETCH(int, width);
        OrdersProcess fx;
        fx.seedOrders(120, 2);
        OrdersPanels::seed(fx);
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        form->resize(width, 600);
        KxnDBBrwPanel *brw = form->Panels->Browse;
        brw->ShowDetailPages(true);
        QTRY_VERIFY(brw->DetailGrid(0) && brw->DetailGrid(0)->isVisible());
        QApplication::processEvents();
        QList<KxnDBIsPanel *> strips;
        for (KxnDBIsPanel *is : form->findChildren<KxnDBIsPanel *>())
            if (is->isVisible())
                strips << is;
        // Only visible strips are kept, since hidden search panels may exist elsewhere in the
        // form.
        QCOMPARE(strips.size(), 2);   // the browse list's and the detail page's
        for (KxnDBIsPanel *is : strips) {
            is->ShowCount();
            for (QAbstractButton *b : {static_cast<QAbstractButton *>(is->SearchButton()),
                                       static_cast<QAbstractButton *>(is->MatchBox()),
                                       static_cast<QAbstractButton *>(is->CountButton())}) {
                const QString what = is->objectName() + " " + b->text();
                QVERIFY2(b->isVisible(), qPrintable(what));
                // geometry().right() is x + width - 1, so a value below the strip's width means
                // the button ends inside the strip.
                QVERIFY2(b->geometry().right() < is->width(), qPrintable(what + QString(" ends at %1 of %2").arg(b->geometry().right()).arg(is->width())));
                // The button must be at least as wide as its own text, so the caption is not
                // clipped.
                QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()), qPrintable(what));
            }
            QVERIFY(is->TextEdit(0)->isVisible());
        }
    }

    void countEqualsRowsWithEveryWherePart()
    {
        OrdersProcess fx;
        fx.seedOrders(10, 1);
        OrdersPanels::seed(fx);
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        auto *q = qobject_cast<KxnQuery *>(form->Panels->Browse->BrowseDataSet());
        QVERIFY(q);
        // The query is closed before every where part is set and reopened once, so all seven parts
        // apply together to both the rows and the count.
        q->close();
        q->SetSQLWhere0("AMOUNT > 100");
        q->SetSQLWhere2("CODE <> 'O004'");
        q->SetSQLWhere3("NOTE LIKE '%张%'");
        q->SetSQLWhereC("CUST <> 'C1'");
        q->SetSQLWhereP("ORDDATE >= '2024-05-01'");
        q->SetSQLWherePerm("ERI <> '" + OrdersProcess::orderERI(9) + "'");
        q->SetSQLWhere("CODE LIKE 'O%'");
        q->open();
        // 10 orders: not O001 (100.50 is above 100 too), not O004, not C1 (O001, O008), not O009.
        const int rows = q->recordCount();
        QCOMPARE(rows, 6);
        QCOMPARE(form->Panels->Browse->ShowRecordCount(), rows);
        QCOMPARE(form->Panels->Browse->RecCountBtn()->text(), QString("共 6 笔"));
    }

    // There are 12 orders. "O00" matches orders 1 to 9, the scheme drops order 1, and the
    // restriction keeps the odd orders, W1's. Together they leave 3, 5, 7 and 9.
    void detailPaneFollowsEveryWherePart_data()
    {
        QTest::addColumn<QString>("search");  // typed into the quick search's code (SQLWhere)
        QTest::addColumn<bool>("scheme");     // the query scheme "大单" (AMOUNT >= 200, SQLWherePub) chosen
        QTest::addColumn<bool>("restricted"); // no warehouse right: tom's warehouse W1 (odd orders)
        QTest::addColumn<QList<int>>("orders");
        QTest::newRow("none") << "" << false << false << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        QTest::newRow("a quick search") << "O00" << false << false << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("a scheme") << "" << true << false << QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        QTest::newRow("the warehouse restriction") << "" << false << true << QList<int>{1, 3, 5, 7, 9, 11};
        QTest::newRow("all three") << "O00" << true << true << QList<int>{3, 5, 7, 9};
    }
    void detailPaneFollowsEveryWherePart()
    {
        QFETCH(QString, search);
        QFETCH(bool, scheme);
        QFETCH(bool, restricted);
        QFETCH(QList<int>, orders);
        OrdersProcess fx;
        // Each order has two lines, so the expected list names each order's ERI twice.
        fx.seedOrders(12, 2);
        OrdersPanels::seed(fx);
        OrdersPanels::addWarehouses(fx);
        OrdersPanels::addScheme(fx, "tom", "大单", 0, {{"A.AMOUNT", ">=", "200"}});
        KxnPrcRights rights;
        if (restricted)
            rights.SetDenied("101", "G");
        giveOrdersTheWarehouseDomain(fx);
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBBrwPanel *brw = form->Panels->Browse;
        if (scheme) {
            QVERIFY(brw->InqBtn()->BuildMenu());
            QVERIFY(brw->InqBtn()->Choose(1000));
        }
        if (!search.isEmpty()) {
            brw->IsPanel()->TextEdit(0)->setText(search);
            QVERIFY(brw->IsPanel()->Search());
        }
        // The master list is checked first, so a wrong detail result cannot hide a wrong master
        // filter.
        QCOMPARE(brw->BrowseDataSet()->recordCount(), orders.size());
        brw->ShowDetailPages(true);
        brw->SetLinkedDisplay(false);   // the lines of every order listed
        kx::DataSet *lines = brw->DetailGrid(0)->dataSet();
        QStringList masters;
        for (lines->first(); !lines->eof(); lines->next())
            masters << lines->findField("MASTERI")->asString();
        masters.sort();
        QStringList expected;
        for (int n : orders)
            expected << OrdersProcess::orderERI(n) << OrdersProcess::orderERI(n);
        expected.sort();
        QCOMPARE(masters, expected);
    }

    // The controller's reference check refuses order 2 with the name of the using table. Of the
    // three selected orders, the other two are deleted, leaving 3 of 5. The three records report
    // 25, 50 and 75 to OnBatchAction, for a sum of 150.
    void batchDeleteGoesOnPastARecordThatFails()
    {
        OrdersProcess fx;
        fx.seedOrders(5, 1);
        OrdersPanels::seed(fx);
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        const QString refused = OrdersProcess::orderERI(2);
        form->DBCtlOrders->CheckDelRefs = [refused](kx::DataSet *ds, const QString &) {
            return GetRecordERI(ds) == refused ? QString("订单明细") : QString();
        };
        int percentagesSeen = 0;
        form->Panels->Browse->OnBatchAction = [&percentagesSeen](KxnDBBrwPanel *, const QString &, QString &, int pct) {
            percentagesSeen += pct;
        };
        // The confirm hook answers yes only to the exact delete question and title. Any other
        // wording returns false and nothing would be deleted.
        KxnDBBrwPanel::SetConfirm([](const QString &text, const QString &title) {
            return text == "确定删除所选择之资料 ?" && title == "请确定";
        });
        selectRows(form->Panels->Browse->MasterGrid(), {0, 1, 2});
        form->Panels->Browse->ButtonClick("DELALL");
        QCOMPARE(percentagesSeen, 25 + 50 + 75);
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS").toInt(), 3);
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS WHERE ERI=?", {refused}).toInt(), 1);
        bool reported = false;
        for (const KxMsgBoxRequest &r : boxes.requests)
            reported = reported || (r.text.contains("1 笔资料未处理") && r.text.contains(refused));
        QStringList texts;
        for (const KxMsgBoxRequest &r : boxes.requests)
            texts << r.text;
        QVERIFY2(reported, qPrintable(texts.join(" | ")));
        // One report at the end, carrying the controller's reason; no box in the middle.
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains("订单明细"), qPrintable(texts.first()));
    }

    void batchDeleteKeepsTheCreatorRule_data()
    {
        QTest::addColumn<QString>("creator"); // EDITORCODE of the middle order; the user is tom
        QTest::addColumn<bool>("deleted");
        QTest::newRow("another user's") << "bob" << false;
        QTest::newRow("own") << "tom" << true;
        // The database compares: the framework's text columns ignore letter case.
        QTest::newRow("own, stored in another case") << "TOM" << true;
        QTest::newRow("no creator") << "" << true;
    }
    void batchDeleteKeepsTheCreatorRule()
    {
        QFETCH(QString, creator);
        QFETCH(bool, deleted);
        OrdersProcess fx;
        fx.seedOrders(3, 1);
        OrdersPanels::seed(fx);
        const QString middle = OrdersProcess::orderERI(2);
        // Only the middle order gets the row's creator and the others get tom. So only the middle
        // order can be refused, and an empty creator is treated as none and does not block
        // deletion.
        fx.exec("UPDATE ORDERS SET EDITORCODE=CASE WHEN ERI=? THEN ? ELSE 'tom' END", {middle, creator});
        auto profile = OrdersPanels::profile(fx, {{"EDITABLE", "1"}});
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBBrwPanel::SetConfirm([](const QString &, const QString &) { return true; });
        selectRows(form->Panels->Browse->MasterGrid(), {0, 1, 2});
        form->Panels->Browse->ButtonClick("DELALL");
        // With the middle order refused, one row remains. Otherwise all three are gone.
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS").toInt(), deleted ? 0 : 1);
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS WHERE ERI=?", {middle}).toInt(), deleted ? 0 : 1);
        QStringList texts;
        for (const KxMsgBoxRequest &r : boxes.requests)
            texts << r.text;
        const QString refusal = QString("[%1] 只有制单人才可删除或修改").arg(middle);
        // The refusal line "[ERI] reason" appears in a box exactly when the middle order survives.
        QCOMPARE(texts.join(" | ").contains(refusal), !deleted);
    }

    void batchApprovalGoesOnPastARecordThatFails()
    {
        OrdersProcess fx;
        fx.seedOrders(5, 1);
        OrdersPanels::seed(fx);
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        const QString refused = OrdersProcess::orderERI(3);
        // The trigger aborts any SCRUTINY update of order 3 with its own message. The batch
        // approval must report that message and carry on with orders 4 and 5.
        fx.exec(QString("CREATE TRIGGER REFUSE_APPROVAL BEFORE UPDATE OF SCRUTINY ON ORDERS WHEN OLD.ERI='%1' "
                        "BEGIN SELECT RAISE(ABORT,'locked by the auditors'); END")
                    .arg(refused));
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBBrwPanel *brw = form->Panels->Browse;
        // The line uses the same format Parse accepts: name B, caption, kind 1 and the batch
        // command.
        brw->SetUseButtons({"B=覆核,1,BATCHSCRUTINY"});
        selectRows(brw->MasterGrid(), {0, 1, 2, 3, 4});
        brw->ButtonClick("B");
        QStringList approved;
        for (int n = 1; n <= 5; ++n)
            if (!fx.value("SELECT SCRUTINY FROM ORDERS WHERE ERI=?", {OrdersProcess::orderERI(n)}).toString().isEmpty())
                approved << QString::number(n);
        QCOMPARE(approved, (QStringList{"1", "2", "4", "5"}));
        // Approval writes the login user's name into SCRUTINY, checked here on an order approved
        // after the failure.
        QCOMPARE(fx.value("SELECT SCRUTINY FROM ORDERS WHERE ERI=?", {OrdersProcess::orderERI(4)}).toString(),
                 fx.sys()->LoginUserName);
        QStringList texts;
        for (const KxMsgBoxRequest &r : boxes.requests)
            texts << r.text;
        QCOMPARE(texts.size(), 1);   // one report at the end
        QVERIFY2(texts.first().contains("1 笔资料未处理") && texts.first().contains(refused)
                     && texts.first().contains("locked by the auditors"),
                 qPrintable(texts.join(" | ")));
    }

    // Each batch command needs its own right letter: D for delete, K for undoing approval, S for
    // approval. A missing right gives exactly one box with the listed message.
    void batchRightsAreChecked_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("denied");
        QTest::addColumn<QString>("message");
        QTest::newRow("delete needs D") << "B=删除,1,BATCHDELETE" << "D" << "无删除权限 !";
        QTest::newRow("undo needs K") << "B=解覆核,1,BATCHENGLECT" << "K" << "无 覆核/解覆核 权限 !";
        QTest::newRow("approve needs S") << "B=覆核,1,BATCHSCRUTINY" << "S" << "无 覆核/解覆核 权限 !";
    }

    void batchRightsAreChecked()
    {
        QFETCH(QString, line);
        QFETCH(QString, denied);
        QFETCH(QString, message);
        OrdersProcess fx;
        fx.seedOrders(3, 1);
        OrdersPanels::seed(fx);
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnPrcRights rights;
        rights.SetDenied("101", denied);
        form->Panels->Browse->SetUseButtons({line});
        bool asked = false;
        // The assignment records that the confirm hook was reached. The rights check must come
        // first, so the hook is never asked and no order is touched.
        KxnDBBrwPanel::SetConfirm([&asked](const QString &, const QString &) { return asked = true; });
        selectRows(form->Panels->Browse->MasterGrid(), {0, 1});
        form->Panels->Browse->ButtonClick("B");
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests.first().text, message);
        QVERIFY(!asked);
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS").toInt(), 3);
    }

    // The profile turns barcode printing on for ORDERS and sets where the CSV goes. The program is
    // found through Bin/Barcode.ini's MainExe.
    void barcodeFileAndProgram()
    {
        OrdersProcess fx;
        fx.seedOrders(4, 1);
        OrdersPanels::seed(fx);
        const QString csvFolder = fx.home() + "/barcode";
        auto profile = OrdersPanels::profile(fx, {{"BARCODE_ACTIVE", "1"}, {"BARCODE_SUPPORT_TBLS", "ORDERS,PRODUCT"},
                                                  {"BARCODE_CSV_PATH", csvFolder}});
        // The fake barcode program writes its arguments, one a line.
        const QString argsFile = fx.home() + "/args.txt";
        const QString script = fx.home() + "/Bin/barcode.sh";
        QFile s(script);
        QVERIFY(s.open(QIODevice::WriteOnly));
        // The script writes its arguments to a .part file and renames it, so the wait below only
        // ever sees a complete file.
        s.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(argsFile).toUtf8());
        s.close();
        s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile ini(fx.home() + "/Bin/Barcode.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[Barcode]\r\nMainExe=%1\r\n").arg(script).toUtf8());
        ini.close();
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBGrid *grid = form->Panels->Browse->MasterGrid();
        QStringList items;
        for (QAction *a : grid->LayoutMenu()->actions())
            items << a->text();
        QVERIFY(items.contains("条码打印(设计)"));
        QVERIFY(items.contains("条码打印(直接打印)"));

        selectRows(grid, {3, 1});
        // A cancelled copies question stops before any CSV is written.
        KxnDBBrwPanel::SetCopiesAsker([](QWidget *, int &copies) { return false; });   // Cancel
        form->Panels->Browse->BarcodePrint(grid, 902);
        QVERIFY(!QFile::exists(csvFolder + "/ORDERS.csv"));
        KxnDBBrwPanel::SetCopiesAsker([](QWidget *, int &copies) {
            copies = 3;
            return true;
        });
        form->Panels->Browse->BarcodePrint(grid, 902);
        // The program is waited for rather than checked at once, because it may still be running
        // after BarcodePrint returns.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(argsFile); }, 5000));
        QFile args(argsFile);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The program receives two arguments, the CSV's full path first.
        QCOMPARE(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
                 (QStringList{csvFolder + "/ORDERS.csv", "/TOVINING"}));
        QFile csv(csvFolder + "/ORDERS.csv");
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // The CSV is GBK text with CRLF line ends: a header, then one line per selected row. The
        // last column is 份数, holding the copies count 3. The quotes are optional in the match.
        const QString text = QStringDecoder("GBK").decode(csv.readAll());
        const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(0).contains(QRegularExpression(",\"?份数\"?$")), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).contains(QRegularExpression(",\"?3\"?$")), qPrintable(lines.at(1)));
        // Rows 3 and 1 were selected in that order, but the file lists them in grid order: row 1
        // (order 2) before row 3 (order 4).
        QVERIFY(lines.at(1).contains(OrdersProcess::orderERI(2)));   // row order: the grid's
        QVERIFY(lines.at(2).contains(OrdersProcess::orderERI(4)));
    }

    // The barcode file of a detail grid holds only what the user may see: no field the
    // rights hide, and no quotes (its format has none).
    void barcodeFileHoldsWhatTheUserSees()
    {
        // A script that just exits 0 is enough here, because only the CSV's contents are checked.
        OrdersProcess fx;
        fx.seedOrders(2, 2);
        OrdersPanels::seed(fx);
        const QString csvFolder = fx.home() + "/barcode";
        auto profile = OrdersPanels::profile(fx, {{"BARCODE_ACTIVE", "1"}, {"BARCODE_SUPPORT_TBLS", "ORDERS"},
                                                  {"BARCODE_CSV_PATH", csvFolder}});
        const QString script = fx.home() + "/Bin/barcode.sh";
        QFile sh(script);
        QVERIFY(sh.open(QIODevice::WriteOnly));
        sh.write("#!/bin/sh\nexit 0\n");
        sh.close();
        sh.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile ini(fx.home() + "/Bin/Barcode.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[Barcode]\r\nMainExe=%1\r\n").arg(script).toUtf8());
        ini.close();
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnFieldRights rights;
        // The field key is built from the data module's class name, the table and the field.
        // Denying S on ORDERLINE.PRICE hides the column, and the file must then leave it out too.
        rights.SetDenied(KxnFieldRights::FieldKey(form->DMOrders->metaObject()->className(), "ORDERLINE", "PRICE"), "S");
        KxnDBBrwPanel *brw = form->Panels->Browse;
        brw->ShowDetailPages(true);
        KxnDBGrid *lines = brw->DetailGrid(0);
        QVERIFY(lines);
        QVERIFY(!lines->columnByFieldName("PRICE"));
        selectRows(lines, {1, 0});
        brw->BarcodePrint(lines, 901);
        QFile csv(csvFolder + "/ORDERLINE.csv");
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QStringDecoder("GBK").decode(csv.readAll());
        const QStringList rows = text.split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 3);
        QVERIFY2(!rows.first().split(',').contains("PRICE"), qPrintable(rows.first()));
        QVERIFY2(rows.first().split(',').contains("QTY"), qPrintable(rows.first()));
        // The header ends with the 份数 column even in a detail grid's file.
        QVERIFY2(rows.first().endsWith(",份数"), qPrintable(rows.first()));
        QVERIFY2(!text.contains('"'), qPrintable(text));
    }

    // The barcode file is code page 936 and nothing else: the euro sign goes in as 0x80,
    // a character GBK lacks (Hangul, an emoji, U+FFFF, half of a surrogate pair) refuses
    // the file with a message naming the row, the field and the character, and the
    // previous file stays byte for byte.
    void barcodeFileIsOneCodePage_data()
    {
        // Rows that write must round-trip through GBK. Rows that refuse must name the character,
        // written as its U+ code and its 1-based position in the value.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("named");   // the character a refusal names
        QTest::newRow("the euro sign") << QStringLiteral("€5 欧元") << true << QString();
        QTest::newRow("blanks only") << QStringLiteral(" ") + QChar(0x3000) << true << QString();
        QTest::newRow("5000 characters") << QString(5000, QChar(0x6D41)) << true << QString();
        QTest::newRow("Hangul") << QStringLiteral("한국어") << false << QStringLiteral("\"한\" U+D55C (character 1)");
        QTest::newRow("an emoji") << QString::fromUcs4(U"ok \U0001F600") << false
                                  << QString::fromUcs4(U"\"\U0001F600\" U+1F600 (character 4)");
        QTest::newRow("an emoji after Chinese") << QStringLiteral("中文") + QString::fromUcs4(U"\U0001F600") << false
                                                << QString::fromUcs4(U"\"\U0001F600\" U+1F600 (character 3)");
        QTest::newRow("Hangul after Chinese") << QStringLiteral("条码한") << false
                                              << QStringLiteral("\"한\" U+D55C (character 3)");
        QTest::newRow("U+FFFF") << QStringLiteral("x") + QChar(0xFFFF) << false << QStringLiteral("U+FFFF (character 2)");
        QTest::newRow("U+FFFF after Chinese") << QStringLiteral("中") + QChar(0xFFFF) << false
                                              << QStringLiteral("U+FFFF (character 2)");
        QTest::newRow("half of a pair inside") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << false
                                               << QStringLiteral("U+D800 (character 2)");
        QTest::newRow("a lone second half") << QStringLiteral("a") + QChar(0xDC00) << false
                                            << QStringLiteral("U+DC00 (character 2)");
    }
    // The query reads ORDERS directly in CODE order, so the second row written is the one with the
    // largest code.
    void barcodeFileIsOneCodePage()
    {
        QFETCH(QString, value);
        QFETCH(bool, written);
        QFETCH(QString, named);
        OrdersProcess fx;
        fx.seedOrders(2, 1);
        const QString folder = fx.home() + "/barcode";
        kx::Query q;
        q.setDatabaseName("TOVIN");
        q.setSql({"SELECT ERI, CODE, NOTE FROM ORDERS ORDER BY CODE"});
        q.setCachedUpdates(true);   // a row edited here stays in the data set
        q.open();
        // The bookmarks are taken again after each reopen or edit, so writeCsv always gets
        // positions valid in the current data set.
        const auto bookmarks = [&q] {
            QList<quint64> out;
            for (q.first(); !q.eof(); q.next())
                out << q.bookmark();
            return out;
        };
        // The first file written here is the baseline that a refused write must leave byte for
        // byte.
        const QString file = KxBarcodePrint::writeCsv(&q, {"CODE", "NOTE"}, bookmarks(), folder, "ORDERS", 2);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        bool whole = true;
        for (const QChar c : value)
            whole = whole && !c.isSurrogate();
        // A value with a surrogate is put straight into the cached row rather than through SQL.
        // The QCOMPARE after the post confirms the data set holds it unchanged.
        if (whole) {
            // The second row: the message names it.
            fx.exec("UPDATE ORDERS SET NOTE=? WHERE CODE=(SELECT MAX(CODE) FROM ORDERS)", {value});
            q.close();
            q.open();
        } else {
            q.last();
            q.edit();
            q.fieldByName("NOTE")->setAsString(value);
            q.post();
            QCOMPARE(q.fieldByName("NOTE")->asString(), value);
        }
        QString refused;
        try {
            // A refusal arrives as a std::exception, and its what() text is read as UTF-8.
            KxBarcodePrint::writeCsv(&q, {"CODE", "NOTE"}, bookmarks(), folder, "ORDERS", 2);
        } catch (const std::exception &e) {
            refused = QString::fromUtf8(e.what());
        }
        // Neither outcome may leave a .part file behind. On refusal, the old file is compared
        // unchanged.
        QVERIFY(!QFile::exists(file + ".part"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        if (!written) {
            QVERIFY2(refused.contains(QStringLiteral("第 2 笔")) && refused.contains("NOTE") && refused.contains(named),
                     qPrintable(refused));
            QCOMPARE(bytes, before);
            return;
        }
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        // One code page: GBK reads every byte, and the text is there as it was.
        QStringDecoder gbk("GBK");
        const QString text = gbk(bytes);
        // hasError confirms that every byte of the file decoded as GBK.
        QVERIFY(!gbk.hasError());
        const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(2).contains(value), qPrintable(lines.at(2).left(80)));
        if (value.contains(QChar(0x20AC)))
            QVERIFY(bytes.contains("\x80" "5"));
    }

    // Without a barcode program the items are disabled and say why; asked anyway, the
    // panel says why.
    void barcodeItemsSayWhyWithoutAProgram()
    {
        // No Bin/Barcode.ini is written here, so no barcode program is configured.
        OrdersProcess fx;
        fx.seedOrders(2, 1);
        OrdersPanels::seed(fx);
        auto profile = OrdersPanels::profile(fx, {{"BARCODE_ACTIVE", "1"}, {"BARCODE_SUPPORT_TBLS", "ORDERS"},
                                                  {"BARCODE_CSV_PATH", fx.home() + "/barcode"}});
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBGrid *grid = form->Panels->Browse->MasterGrid();
        int items = 0;
        for (QAction *a : grid->LayoutMenu()->actions())
            if (a->text().startsWith("条码打印")) {
                ++items;
                // Both barcode items stay in the menu, disabled, with the reason in their tooltip.
                QVERIFY(!a->isEnabled());
                QVERIFY2(a->toolTip().contains("未设定条码程序"), qPrintable(a->toolTip()));
            }
        QCOMPARE(items, 2);
        selectRows(grid, {0});
        // Asked to print anyway, the panel raises exactly one box giving the same reason.
        form->Panels->Browse->BarcodePrint(grid, 901);
        QCOMPARE(boxes.requests.size(), 1);
        QVERIFY(boxes.requests.first().text.contains("未设定条码程序"));
    }

    // The detail pages show the field set of the display (linked or full) of the process
    // TransInProcess names, and each field under the rights of its own table; the dotted
    // separator shows with the pages.
    void detailColumnsFollowFieldSetsAndOwnRights_data()
    {
        // Field sets apply only when TransInProcess names the process: the master set for the
        // linked display, the detail set for the full one. A right hides a field only under its
        // own table, so ORDERS.QTY does not hide the lines' QTY.
        QTest::addColumn<QString>("transIn");
        QTest::addColumn<QString>("denied");   // TABLE.FIELD the user may not see
        QTest::addColumn<QStringList>("linked");
        QTest::addColumn<QStringList>("full");
        const QStringList all{"SERIAL", "ITEM", "QTY", "PRICE"};
        QTest::newRow("every field") << "" << "" << all << all;
        QTest::newRow("a right on the line's price") << "" << "ORDERLINE.PRICE" << QStringList{"SERIAL", "ITEM", "QTY"}
                                                      << QStringList{"SERIAL", "ITEM", "QTY"};
        QTest::newRow("a right on the order's QTY") << "" << "ORDERS.QTY" << all << all;
        QTest::newRow("field sets") << "ORDERS" << "" << QStringList{"ITEM", "QTY"} << QStringList{"SERIAL", "ITEM", "PRICE"};
        QTest::newRow("field sets and a right") << "ORDERS" << "ORDERLINE.PRICE" << QStringList{"ITEM", "QTY"}
                                                << QStringList{"SERIAL", "ITEM"};
    }
    void detailColumnsFollowFieldSetsAndOwnRights()
    {
        QFETCH(QString, transIn);
        QFETCH(QString, denied);
        QFETCH(QStringList, linked);
        QFETCH(QStringList, full);
        OrdersProcess fx;
        fx.seedOrders(3, 2);
        OrdersPanels::seed(fx);
        // The repository rows link a field-set record to the orders process through a symbol named
        // P_TrDispFld. Those linked sets drive the field-sets rows.
        fx.execRepository("CREATE TABLE P_TRFLDSET (ERI VARCHAR(16), FLDSET_MST VARCHAR(400), FLDSET_DTL VARCHAR(400))");
        fx.execRepository("INSERT INTO P_TRFLDSET VALUES ('0AX0000000000001','ITEM,QTY','SERIAL,ITEM,PRICE')");
        fx.execRepository("INSERT INTO P_SYM VALUES ('0050000000000009','P_TrDispFld')");
        fx.execRepository("INSERT INTO P_LNK VALUES (?,?,?,?,?)", {QString("0060000000000009"), OrdersProcess::PrcOrdersERI,
                                                                  QString("0AX0000000000001"), QString("0050000000000009"), 1});
        // The process name is set as the process is created, before the panel builds its detail
        // pages.
        fx.launcher()->OnProcessCreated = [transIn](KxnLauncher *, KxnProcess *p) {
            if (auto *f = qobject_cast<TOrdersForm *>(p->Form()))
                f->Panels->Browse->TransInProcess = transIn;
        };
        KxnFieldRights rights;
        if (!denied.isEmpty())
            rights.SetDenied(KxnFieldRights::FieldKey(QString::fromLatin1(kx::DataModule::staticMetaObject.className()),
                                                      denied.section('.', 0, 0), denied.section('.', 1)),
                             "S");
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        // The rights key above is built from kx::DataModule's class name. That only matches
        // because the form's data module is of exactly that class, which this compare confirms.
        QCOMPARE(QString::fromLatin1(form->DMOrders->metaObject()->className()),
                 QString::fromLatin1(kx::DataModule::staticMetaObject.className()));
        KxnDBBrwPanel *brw = form->Panels->Browse;
        // The dotted separator exists from the start but stays hidden until the detail pages are
        // shown.
        QVERIFY(brw->SlaveSptLine());
        QVERIFY(brw->SlaveSptLine()->isHidden());
        brw->ShowDetailPages(true);
        QVERIFY(!brw->SlaveSptLine()->isHidden());
        const auto shown = [brw] {
            QStringList names;
            for (KxnDBGridColumn *c : brw->DetailGrid(0)->visibleColumns())
                names << c->fieldName().toUpper();
            return names;
        };
        QCOMPARE(shown(), linked);
        brw->SetLinkedDisplay(false);
        QCOMPARE(shown(), full);
        brw->SetLinkedDisplay(true);
        QCOMPARE(shown(), linked);
        brw->ShowDetailPages(false);
        QVERIFY(brw->SlaveSptLine()->isHidden());
    }

    // A detail page whose data set is not a framework query (an ADO query) has its where
    // parts cleared by name when the display switches, as a framework query's are: the full
    // display lists every line of its table, the linked one the lines of the current order.
    void otherDetailDataSetsLoseTheirWherePartsOnSwitching()
    {
        OrdersProcess fx;
        fx.seedOrders(3, 2);
        OrdersPanels::seed(fx);
        // QPointer becomes null if the data module deletes the query, so QVERIFY(ado) checks it
        // still exists after the form opens.
        QPointer<KxnAdoQry> ado;
        fx.launcher()->OnProcessCreated = [&ado](KxnLauncher *, KxnProcess *p) {
            auto *f = qobject_cast<TOrdersForm *>(p->Form());
            if (!f)
                return;
            ado = new KxnAdoQry(f->DMOrders);
            ado->setObjectName("AdoLines");
            ado->isRPS = false;   // the catalogue's own connection, not the repository's
            ado->SetConnection("TOVIN");
            ado->SetSQLSelect("ERI,MASTERI,SERIAL,ITEM");
            ado->SetSQLFrom("ORDERLINE");
            ado->SetSQLOrderBy("MASTERI,SERIAL");
            ado->SetSQLWhere0("SERIAL=1");
            ado->SetSQLWhere("ITEM<>'NONE'");
            ado->Loaded();
            auto *src = new kx::DataSource(f->DMOrders);
            src->setDataSet(ado);
            auto *chain = new KxnDBChain(f->DMOrders);
            chain->setObjectName("ChainAdoLines");
            // The chain's master, slave, key fields and active state are all set between
            // beginLoading and Loaded.
            chain->beginLoading();
            chain->SetDataSourceMaster(f->DSOrders);
            chain->SetDataSourceSlave(src);
            chain->SetFldNamesMaster("ERI");
            chain->SetFldNamesSlave("MASTERI");
            chain->SetActive(true);
            chain->Loaded();
        };
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        QVERIFY(ado);
        KxnDBBrwPanel *brw = form->Panels->Browse;
        brw->ShowDetailPages(true);
        QVERIFY(brw->DetailGrid(1));
        // The ADO query's page is the second detail page, after the orders' own lines.
        QCOMPARE(brw->DetailGrid(1)->dataSet(), static_cast<kx::DataSet *>(ado.data()));
        const auto masters = [&ado] {
            QStringList out;
            for (ado->first(); !ado->eof(); ado->next())
                out << ado->findField("MASTERI")->asString();
            out.sort();
            return out;
        };
        brw->SetLinkedDisplay(false);
        QCOMPARE(ado->SQLWhere0(), QString());
        QCOMPARE(ado->SQLWhere(), QString());
        QVERIFY(ado->active());
        QCOMPARE(masters(), (QStringList{OrdersProcess::orderERI(1), OrdersProcess::orderERI(1), OrdersProcess::orderERI(2),
                                         OrdersProcess::orderERI(2), OrdersProcess::orderERI(3), OrdersProcess::orderERI(3)}));
        brw->SetLinkedDisplay(true);
        QCOMPARE(ado->SQLWhere0(), QString());
        QCOMPARE(ado->SQLWhere(), QString());
        const QString current = GetRecordERI(brw->BrowseDataSet());
        QCOMPARE(masters(), (QStringList{current, current}));
    }

    // The CATCH request asks for the CODE field of several rows. Rows 2 and 0 are selected, yet
    // the reply lists O001 then O003 in grid order, joined by CRLF.
    void pickRequestIsAnsweredOnce()
    {
        OrdersProcess fx;
        fx.seedOrders(4, 1);
        OrdersPanels::seed(fx);
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnRequestInfo request;
        request.SetParam("MULTISELECT", "1");
        request.SetParam("CATCHFLD", "CODE");
        selectRows(form->Panels->Browse->MasterGrid(), {2, 0});
        SendKxnMsg(form, form->DBCtlOrders, "CATCH", QVariant::fromValue<QObject *>(&request));
        QVERIFY(request.IsReplied());
        QCOMPARE(request.ReplyText(), QString("O001\r\nO003"));
        selectRows(form->Panels->Browse->MasterGrid(), {1});
        // The request is already answered, so a new selection and a second answer leave the first
        // reply in place.
        form->Panels->Browse->AnswerPick(&request);   // a second answer is not given
        QCOMPARE(request.ReplyText(), QString("O001\r\nO003"));
    }

    // 120 orders force more than one page. The count Print returns must match both pdfinfo's page
    // count and the "第 1 页 共 N 页" footer.
    void previewPrintsEveryRowWithHeaderAndPages()
    {
        OrdersProcess fx;
        fx.seedOrders(120, 1);
        OrdersPanels::seed(fx);
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnComponentPrinter printer;
        printer.SetGrid(form->Panels->Browse->MasterGrid());
        printer.PrintTitle = "订单";
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        const QString file = fx.home() + "/preview.pdf";
        pdf.setOutputFileName(file);
        const int pages = printer.Print(&pdf);
        QVERIFY(pages > 1);
        QProcess info;
        info.start("pdfinfo", {file});
        QVERIFY(info.waitForFinished(10000));
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QString("Pages:\\s+%1\\b").arg(pages))));
        QProcess text;
        text.start("pdftotext", {"-layout", file, "-"});
        QVERIFY(text.waitForFinished(10000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(out.contains("打印时间:"));
        QVERIFY(out.contains(QString("第 1 页 共 %1 页").arg(pages)));
        // O120 is the last order, so finding it shows every row was printed.
        QVERIFY(out.contains("O120"));
        // Each # in the bracketed header is replaced in turn by the page number and the page
        // total, and the brackets themselves are dropped.
        QCOMPARE(KxnComponentPrinter::ExpandHeader("页次: [第 # 页 共 # 页]", 2, 5, QDateTime()), QString("页次: 第 2 页 共 5 页"));
    }
};

QTEST_MAIN(TestBrwPanel)
#include "tst_brwpanel.moc"
