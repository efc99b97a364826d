// Query schemes put on the pages of the orders form: a scheme that fails in the database
// (its column dropped from the table since) is refused by its name and leaves the page
// built, unfiltered and searchable, whether it is the default scheme or chosen from the
// saved-query button; a default scheme applies only to the table its statement names, on
// the browse page as in a lookup window's strip.

#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/process/TOrdersFormPages.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/edits/KxLookupHook.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KxDBInquiryBtn.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/fmLookupWnd.h"
#include "platform/sql/SqlConnection.h"
#include "platform/vcl/DataSet.h"

#include <QMenu>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

QStringList boxTexts(const KxMsgBoxRecorder &boxes)
{
    QStringList texts;
    for (const KxMsgBoxRequest &r : boxes.requests)
        texts << r.text;
    return texts;
}

} // namespace

class TestSchemeApply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        RegisterLookupWnd();
    }

    void cleanup()
    {
        SetLookupControlValueHandler({});
        TFormLookupWnd::SetModalRunner({});
        SetProfile(nullptr);
    }

    void failingSchemeLeavesThePageWhole_data()
    {
        QTest::addColumn<bool>("asDefault");   // the user's default scheme, else chosen from the button
        QTest::newRow("the default scheme") << true;
        QTest::newRow("chosen from the menu") << false;
    }
    void failingSchemeLeavesThePageWhole()
    {
        QFETCH(bool, asDefault);
        OrdersProcess fx;
        fx.seedOrders(6, 1);
        OrdersPanels::seed(fx);
        // The dictionary still knows a column that the table no longer has.
        OrdersPanels::addOrdersSchemaField(fx, "<REMARK TP=\"C\" LN=\"40\" CP=\"说明\"/>");
        OrdersPanels::addScheme(fx, "tom", "说明有字", asDefault ? 1 : 0, {{"A.REMARK", "LIKE", "x"}});
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBBrwPanel *brw = form->Panels->Browse;
        kx::DataSet *browse = brw->BrowseDataSet();
        KxnDBInqBtn *inq = brw->InqBtn();
        if (!asDefault) {
            QVERIFY(boxTexts(boxes).isEmpty());
            QVERIFY(inq->BuildMenu());
            QVERIFY(!inq->Choose(1000));
        }
        // Refused by its name, with the cause in Chinese (the engine's words go to the log).
        const QStringList texts = boxTexts(boxes);
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains("\"说明有字\"") && texts.first().contains("数据库结构不符")
                     && !texts.first().contains("no such column"),
                 qPrintable(texts.first()));
        // The page stands: every order, no scheme, the button says so.
        QVERIFY(brw->isBuilt());
        QVERIFY(browse->active());
        QCOMPARE(browse->recordCount(), 6);
        QVERIFY(GetStrPropDef(browse, "SQLWherePub", "").isEmpty());
        QCOMPARE(inq->text(), QString("全部"));
        // Searching works, and "全部" too.
        KxnDBIsPanel *is = brw->IsPanel();
        is->TextEdit(0)->setText("O00");
        QVERIFY(is->Search());
        QCOMPARE(browse->recordCount(), 6);
        is->TextEdit(0)->setText("O002");
        QVERIFY(is->Search());
        QCOMPARE(browse->recordCount(), 1);
        QVERIFY(inq->BuildMenu());
        QVERIFY(inq->Choose(0));
        QCOMPARE(inq->text(), QString("全部"));
        QCOMPARE(boxTexts(boxes).size(), 1);
    }

    // The default scheme opened with the page; then another program drops the column its
    // statement reads. The next search (Enter in the strip) refuses the scheme once, by its
    // name, as at its first open: the list comes back without it, searched as typed, and
    // the button no longer names it.
    void aSchemeThatStopsOpeningAfterThePageWasBuiltIsRefusedOnce()
    {
        OrdersProcess fx;
        fx.seedOrders(6, 1);
        OrdersPanels::seed(fx);
        fx.exec("ALTER TABLE ORDERS ADD COLUMN REMARK VARCHAR(40)");
        fx.exec("UPDATE ORDERS SET REMARK='x' WHERE CODE IN ('O001','O002','O003')");
        OrdersPanels::addOrdersSchemaField(fx, "<REMARK TP=\"C\" LN=\"40\" CP=\"说明\"/>");
        OrdersPanels::addScheme(fx, "tom", "说明有字", 1, {{"A.REMARK", "LIKE", "x"}});
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBBrwPanel *brw = form->Panels->Browse;
        kx::DataSet *browse = brw->BrowseDataSet();
        KxnDBInqBtn *inq = brw->InqBtn();
        QVERIFY2(boxTexts(boxes).isEmpty(), qPrintable(boxTexts(boxes).join(" | ")));
        QCOMPARE(inq->text(), QString("说明有字"));
        QCOMPARE(browse->recordCount(), 3);
        {
            // Another program's connection on the catalogue file.
            QSqlDatabase other = SqlConnection::openBeside("otherprogram", "TOVIN");
            QSqlQuery q(other);
            QVERIFY2(q.exec("ALTER TABLE ORDERS DROP COLUMN REMARK"), qPrintable(q.lastError().text()));
        }
        SqlConnection::close("otherprogram");
        KxnDBIsPanel *is = brw->IsPanel();
        is->TextEdit(0)->setFocus();
        is->TextEdit(0)->setText("O00");
        QTest::keyClick(is->TextEdit(0), Qt::Key_Return);
        const QStringList texts = boxTexts(boxes);
        QVERIFY2(texts.size() == 1, qPrintable(texts.join(" | ")));
        QVERIFY2(texts.first().startsWith("查询方案 \"说明有字\" 无法套用"), qPrintable(texts.first()));
        // The list stands, without the scheme, searched as typed; the button says so.
        QVERIFY(browse->active());
        QCOMPARE(browse->recordCount(), 6);
        QVERIFY(GetStrPropDef(browse, "SQLWherePub", "").isEmpty());
        QCOMPARE(inq->text(), QString("全部"));
        // Searching goes on, and the scheme is not put back.
        is->TextEdit(0)->setText("O002");
        QVERIFY(is->Search());
        QCOMPARE(browse->recordCount(), 1);
        QCOMPARE(boxTexts(boxes).size(), 1);
    }

    // The saved-query button lists the user's own schemes and the shared owners', never
    // another user's private ones.
    void menuListsOwnAndSharedSchemes()
    {
        OrdersProcess fx;
        fx.seedOrders(3, 1);
        OrdersPanels::seed(fx);
        OrdersPanels::addScheme(fx, "tom", "我的", 0, {{"A.CODE", "=", "O001"}});
        OrdersPanels::addScheme(fx, "ann", "安的", 0, {{"A.CODE", "=", "O002"}});
        OrdersPanels::addScheme(fx, "0000", "共用", 0, {{"A.CODE", "=", "O003"}});
        OrdersPanels::addScheme(fx, "admin", "管理者的", 0, {{"A.CODE", "=", "O003"}});
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBInqBtn *inq = form->Panels->Browse->InqBtn();
        QVERIFY(inq->BuildMenu());
        QStringList items;
        for (QAction *a : inq->Menu()->actions())
            items << a->text();
        QCOMPARE(items, (QStringList{"全部", "我的", "共用", "管理者的"}));
    }

    // The default scheme of the orders process applies to the table its statement names:
    // the orders of the browse page or the customers of the lookup opened from the order.
    void defaultSchemeAppliesOnlyToItsTable_data()
    {
        QTest::addColumn<QString>("tsql");      // the stored statement
        QTest::addColumn<QStringList>("line");  // its one line
        QTest::addColumn<int>("orders");        // the browse page's rows
        QTest::addColumn<int>("customers");     // the customer lookup's rows
        QTest::addColumn<QStringList>("said");  // the boxes shown
        const QStringList amount{"A.AMOUNT", ">=", "300"};
        QTest::newRow("names the orders") << "SELECT DISTINCT A.ERI FROM ORDERS A" << amount << 4 << 5 << QStringList();
        // Names as SQL reads them: quoted, the same table.
        QTest::newRow("names the orders quoted") << "SELECT DISTINCT A.ERI FROM \"ORDERS\" A" << amount << 4 << 5
                                                 << QStringList();
        QTest::newRow("names the orders in brackets") << "SELECT DISTINCT A.ERI FROM [orders] A" << amount << 4 << 5
                                                      << QStringList();
        // Written as SQL may write it: the alias after AS, the table in its schema, a
        // comment between the words, a join of the lines.
        QTest::newRow("the orders AS A") << "SELECT DISTINCT A.ERI FROM ORDERS AS A" << amount << 4 << 5 << QStringList();
        QTest::newRow("the orders of main") << "SELECT DISTINCT A.ERI FROM main.ORDERS A" << amount << 4 << 5
                                            << QStringList();
        QTest::newRow("a comment before the alias") << "SELECT DISTINCT A.ERI FROM ORDERS /* orders */ A" << amount << 4
                                                    << 5 << QStringList();
        QTest::newRow("a line comment before the alias") << "SELECT DISTINCT A.ERI FROM ORDERS -- orders\n A" << amount
                                                         << 4 << 5 << QStringList();
        QTest::newRow("the lines joined AS B")
            << "SELECT DISTINCT A.ERI FROM dbo.ORDERS AS A LEFT JOIN ORDERLINE AS B ON A.ERI = B.MASTERI" << amount << 4
            << 5 << QStringList();
        QTest::newRow("names no table") << "" << amount << 6 << 5 << QStringList();
        QTest::newRow("names the customers") << "SELECT DISTINCT A.ERI FROM CUSTOMER A" << QStringList{"A.CLAS", "=", "B"}
                                             << 6 << 1 << QStringList();
        // A statement this program does not read: said, on every list it was asked for.
        QTest::newRow("a statement not read")
            << "SELECT ERI FROM ORDERS" << amount << 6 << 5
            << QStringList{"查询方案 \"三百以上\" 的内容不正确，无法套用！", "查询方案 \"三百以上\" 的内容不正确，无法套用！"};
    }
    void defaultSchemeAppliesOnlyToItsTable()
    {
        QFETCH(QString, tsql);
        QFETCH(QStringList, line);
        QFETCH(int, orders);
        QFETCH(int, customers);
        QFETCH(QStringList, said);
        OrdersProcess fx;
        fx.seedOrders(6, 1);
        OrdersPanels::seed(fx, 5);
        const QString eri = OrdersPanels::addScheme(fx, "tom", "三百以上", 1, {line});
        fx.exec("UPDATE LOOKUPDEF1 SET TSQL=? WHERE ERI=?", {tsql, eri});
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        QCOMPARE(form->Panels->Browse->BrowseDataSet()->recordCount(), orders);
        QCOMPARE(form->Panels->Browse->InqBtn()->text(), orders == 4 ? QString("三百以上") : QString("全部"));
        int listed = -1;
        TFormLookupWnd::SetModalRunner([&listed](TFormLookupWnd *w) {
            listed = w->Query()->recordCount();
            return int(QDialog::Rejected);
        });
        SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::EDIT));   // the customer is picked while editing
        form->Panels->CustLookup->DoLookup();
        const QStringList seen = boxTexts(boxes);
        boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };   // the edit is dropped
        SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::CANCEL));
        QCOMPARE(listed, customers);
        QCOMPARE(seen, said);
    }
};

QTEST_MAIN(TestSchemeApply)
#include "tst_schemeapply.moc"
