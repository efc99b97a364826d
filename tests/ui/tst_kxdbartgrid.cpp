// The clause grid on the orders form of the sample process, driven through the form's
// real controller: which clauses it shows, how they are numbered, picked from clause
// sets, cloned, written inside the order's save and deleted inside its delete.
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/ExQuery.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/ui/edits/KxLookupHook.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/grid/KxDBArtGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Field.h"
#include "tests/support/SqlPeer.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTabBar>
#include <QtTest>

#include <memory>

// Each test opens the orders form on a fresh process seeded in init and acts through the form's
// controller; GridArtBottom holds an order's TYPE '1' clauses and GridArtTop its TYPE '0' clauses,
// as the first test's expectations show.
class TestKxDBArtGrid : public QObject
{
    Q_OBJECT

    std::unique_ptr<OrdersProcess> fx;
    // Catches the message boxes the code raises; tests read its requests and may set answerWith to
    // choose the answer a box gets.
    std::unique_ptr<KxMsgBoxRecorder> boxes;
    // Cleared in cleanup before fx is reset; clausesAreReadWhenThePageShowsOrTheyAreAskedFor
    // points it at a newly opened form after closing all forms.
    TOrdersForm *form = nullptr;

    KxnDBController *ctl() const { return form->DBCtlOrders; }
    // The form is passed as the message's source, and the controller is the receiver.
    void command(const char *name) { SendKxnMsg(form, ctl(), QLatin1String(name)); }
    // Clause texts as a grid shows them, in order, with their line numbers ("1 text").
    static QStringList shown(KxnDBArticleGrid *grid)
    {
        // Rows are read by index through textAt rather than by moving the query. For example, a
        // row with SERIAL 2 and STRING 底二 gives "2 底二".
        QStringList out;
        ExtQuery *q = grid->ArtQuery();
        const kx::Field *serial = q->findField("SERIAL");
        const kx::Field *text = q->findField("STRING");
        for (int row = 0; row < q->rowCount(); ++row)
            out << q->textAt(row, serial, false) + ' ' + q->textAt(row, text, false);
        return out;
    }
    // The stored clauses of an order and type, in line order.
    QStringList stored(const QString &order, const QString &type)
    {
        QStringList out;
        // Counts the rows, then asks for each serial from 1 to that count, so the list matches an
        // expected one only when the serials run 1..n without gaps.
        const int n = fx->value("SELECT COUNT(*) FROM VCHRART WHERE SRCERI=? AND TYPE=?", {order, type}).toInt();
        for (int serial = 1; serial <= n; ++serial)
            out << QString::number(serial) + ' '
                       + fx->value("SELECT STRING FROM VCHRART WHERE SRCERI=? AND TYPE=? AND SERIAL=?",
                                   {order, type, serial})
                             .toString();
        return out;
    }
    void addClause(const QString &eri, const QString &order, const char *type, int serial, const QString &text)
    {
        // Any empty order string is stored as NULL, so init's clauses 无主 (QString()) and 空主 ("")
        // both get a NULL SRCERI.
        fx->exec("INSERT INTO VCHRART (ERI,SRCERI,TYPE,SERIAL,STRING) VALUES (?,?,?,?,?)",
                 {eri, order.isEmpty() ? QVariant() : QVariant(order), QString::fromLatin1(type), serial, text});
    }
    void typeClause(KxnDBArticleGrid *grid, const QString &text)
    {
        // Appends a line to the grid's query, sets its text and posts it there; the tests show
        // nothing reaches VCHRART until the order itself is posted.
        grid->AppendArticle();
        grid->ArtQuery()->findField("STRING")->setAsString(text);
        grid->ArtQuery()->post();
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<OrdersProcess>();
        fx->sys()->RunAsDaemon = false; // boxes go to the recorder
        // Made after RunAsDaemon is turned off, so the boxes raised from here on are recorded.
        boxes = std::make_unique<KxMsgBoxRecorder>(6);
        fx->seedOrders(2, 1);
        const QString o1 = OrdersProcess::orderERI(1), o2 = OrdersProcess::orderERI(2);
        // Order 1 gets three bottom clauses and one top clause, order 2 gets one bottom clause,
        // and two clauses belong to no order. That makes seven rows in VCHRART, the count
        // aNewOrderStartsWithTheDefaultSet checks at its end.
        addClause("0270000000000001", o1, "1", 1, "底一");
        addClause("0270000000000002", o1, "1", 2, "底二");
        addClause("0270000000000003", o1, "1", 3, "底三");
        addClause("0270000000000004", o1, "0", 1, "头一");
        addClause("0270000000000005", o2, "1", 1, "乙底");
        addClause("0270000000000006", QString(), "1", 1, "无主");
        addClause("0270000000000007", "", "1", 1, "空主");
        // The form opens on order 1, as the tests assert through GetCurrentERI.
        form = fx->openForm();
        QVERIFY(form);
        // The tests drive the controller itself: its record navigator does not ask whether
        // to save what it did not start.
        ctl()->isNeedConfirmSave = false;
    }
    void cleanup()
    {
        // Drops the handler that pickingASet installs, so the next test starts without it.
        SetLookupControlValueHandler({});
        // An order still being edited is dropped before the form closes.
        if (form && GetOrdPropDef(form->QryOrders, "DataState", 1) != 1)
            command(KxMsg::CANCEL);
        form = nullptr;
        // The form pointer is cleared and the recorder is freed before the process fixture, which
        // goes last.
        boxes.reset();
        fx.reset();
    }

    void showsTheClausesOfTheOrderShownApartByType()
    {
        // The tester checks the grid's model against Qt's item-model rules for the rest of the
        // test, including while NEXT replaces its rows.
        QAbstractItemModelTester tester(form->GridArtBottom->dataSetModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(shown(form->GridArtBottom), QStringList({"1 底一", "2 底二", "3 底三"}));
        QCOMPARE(shown(form->GridArtTop), QStringList({"1 头一"}));
        QCOMPARE(form->GridArtBottom->columnByFieldName("SERIAL")->shownCaption(), QString("行号"));
        QCOMPARE(form->GridArtBottom->columnByFieldName("STRING")->shownCaption(), QString("条文内容"));
        // Moving to order 2 reloads both grids: one bottom clause, and no top clause at all.
        command("NEXT");
        QCOMPARE(shown(form->GridArtBottom), QStringList({"1 乙底"}));
        QCOMPARE(shown(form->GridArtTop), QStringList());
    }

    // A refresh reads the clauses of the order shown again, as it reads the order: what
    // another program or another form of the program saved meanwhile is shown.
    void aRefreshReadsTheClausesAgain_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("another program") << "another program";
        QTest::newRow("another form of the program") << "another form";
    }
    void aRefreshReadsTheClausesAgain()
    {
        QFETCH(QString, writer);
        const QString o1 = OrdersProcess::orderERI(1);
        QCOMPARE(ctl()->GetCurrentERI(), o1);
        if (writer == "another program") {
            // SqlPeer writes through its own connection, so this form learns of the new row only
            // by reading again.
            SqlPeer other(fx->dataFolder(), "TOVIN");
            other.exec("INSERT INTO VCHRART (ERI,SRCERI,TYPE,SERIAL,STRING) VALUES ('0270000000000008',?,'1',4,'底四')",
                       {o1});
        } else {
            // A second process entry of the same form class opens a second form. It also starts on
            // order 1 and saves the fourth clause through its own grid and controller.
            fx->addProcess("ORDERS2", QLatin1String(TOrdersForm::ClassName), "订单二");
            TOrdersForm *other = fx->openForm("ORDERS2");
            QVERIFY(other && other != form);
            other->DBCtlOrders->isNeedConfirmSave = false;
            QCOMPARE(other->DBCtlOrders->GetCurrentERI(), o1);
            SendKxnMsg(other, other->DBCtlOrders, QLatin1String(KxMsg::EDIT));
            typeClause(other->GridArtBottom, "底四");
            SendKxnMsg(other, other->DBCtlOrders, QLatin1String(KxMsg::POST));
            // That save has finished: the other form's orders query is back at DataState 1.
            QCOMPARE(GetOrdPropDef(other->QryOrders, "DataState", 1), 1);
        }
        // Both ways leave the same four rows stored before this form refreshes.
        QCOMPARE(stored(o1, "1"), QStringList({"1 底一", "2 底二", "3 底三", "4 底四"}));
        // REFRESH keeps order 1 current. The bottom grid gains the fourth clause, and the top grid
        // is unchanged.
        command("REFRESH");
        QCOMPARE(ctl()->GetCurrentERI(), o1);
        QCOMPARE(shown(form->GridArtBottom), QStringList({"1 底一", "2 底二", "3 底三", "4 底四"}));
        QCOMPARE(shown(form->GridArtTop), QStringList({"1 头一"}));
    }

    void anOrderWithoutERIShowsNoClause()
    {
        // With every order gone, a refresh leaves no current ERI, and the ownerless clauses with a
        // NULL SRCERI must not show.
        fx->exec("DELETE FROM ORDERS");
        command("REFRESH");
        QCOMPARE(ctl()->GetCurrentERI(), QString());
        // Neither the clauses of no order nor those of an empty one.
        QCOMPARE(shown(form->GridArtBottom), QStringList());
        QCOMPARE(form->GridArtBottom->DocumentERI(), QString());
    }

    // The clauses page out of sight reads no clauses, neither as the form opens nor while
    // the user moves from order to order; choosing the page reads each grid's clauses once,
    // for the order shown then (with what another program added meanwhile), and so does
    // asking a grid for its query while the page is still hidden.
    void clausesAreReadWhenThePageShowsOrTheyAreAskedFor_data()
    {
        QTest::addColumn<bool>("byThePage");
        QTest::newRow("the user chooses the clauses page") << true;
        QTest::newRow("form code asks the grid for its query") << false;
    }
    void clausesAreReadWhenThePageShowsOrTheyAreAskedFor()
    {
        QFETCH(bool, byThePage);
        // All forms are closed and their deferred deletes run, so the form opened below is a new
        // one and every clause read it makes is counted.
        fx->launcher()->CloseAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList reads;
        // Counts each SELECT on VCHRART and keeps its first bound value, which the expected lists
        // show is the order's ERI.
        SqlHookListener watch([&reads](const SqlStatementEvent &e) {
            if (e.sql.contains(QLatin1String("VCHRART")) && e.sql.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
                reads << e.bindings.value(0).toString();
        });
        form = fx->openForm();
        QVERIFY(form);
        ctl()->isNeedConfirmSave = false;
        QVERIFY(form->isVisible());
        // The form opens with its clauses page hidden, which is the condition under test.
        QVERIFY(!form->PageClauses->isVisible());
        QCOMPARE(reads, QStringList());
        command("NEXT");
        command("PREV");
        // Two moves with the page hidden made no read.
        QCOMPARE(reads, QStringList());
        // Another program adds a clause to the order shown.
        addClause("0270000000000009", OrdersProcess::orderERI(1), "0", 2, "头二");
        if (byThePage) {
            // The order's page, then its clauses page, as the user clicks their tabs.
            const auto choose = [](QTabWidget *pages, QWidget *page) {
                QTabBar *tabs = pages->tabBar();
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pages->indexOf(page)).center());
                QCOMPARE(pages->currentWidget(), page);
            };
            auto *formPages = form->findChild<QTabWidget *>("Pages");
            QVERIFY(formPages);
            // The page holding PagesLines is now shown, but the clauses page is still behind its
            // own tab, so no read happens yet.
            choose(formPages, form->PagesLines->parentWidget());
            QCOMPARE(reads, QStringList());
            choose(form->PagesLines, form->PageClauses);
            QVERIFY(form->GridArtTop->isVisible());
            // One read for each grid, both for order 1.
            QCOMPARE(reads, QStringList({OrdersProcess::orderERI(1), OrdersProcess::orderERI(1)}));
            QCOMPARE(form->GridArtTop->view()->model()->rowCount(), 2);
        }
        QCOMPARE(shown(form->GridArtBottom), QStringList({"1 底一", "2 底二", "3 底三"}));
        QCOMPARE(shown(form->GridArtTop), QStringList({"1 头一", "2 头二"}));
        QCOMPARE(form->GridArtTop->DocumentERI(), OrdersProcess::orderERI(1));
        QCOMPARE(reads, QStringList({OrdersProcess::orderERI(1), OrdersProcess::orderERI(1)}));
        // Shown, the grids follow every move again.
        reads.clear();
        command("NEXT");
        // With the page visible, NEXT reads once for each grid. In the query case the page is
        // still hidden, so the move itself reads nothing and shown below gets order 2's clauses by
        // asking the queries.
        QCOMPARE(reads.size(), byThePage ? 2 : 0);
        QCOMPARE(shown(form->GridArtBottom), QStringList({"1 乙底"}));
        QCOMPARE(shown(form->GridArtTop), QStringList());
    }

    void deletingTheSecondOfThreeRenumbers()
    {
        // EDIT comes first, because deletingNeedsTheOrderEdited shows DeleteArticle does nothing
        // without it.
        command(KxMsg::EDIT);
        KxnDBArticleGrid *grid = form->GridArtBottom;
        // Record 2 is 底二.
        grid->ArtQuery()->setRecNo(2);
        // The remaining lines are renumbered: 底三 goes from serial 3 to 2.
        grid->DeleteArticle();
        QCOMPARE(boxes->requests.size(), 1); // the grid asked before deleting
        QCOMPARE(shown(grid), QStringList({"1 底一", "2 底三"}));
        QCOMPARE(grid->ArtQuery()->findField("STRING")->asString(), QString("底一")); // the one before it
        // Nothing is written before the order is saved.
        QCOMPARE(stored(OrdersProcess::orderERI(1), "1").size(), 3);
        command(KxMsg::POST);
        QCOMPARE(stored(OrdersProcess::orderERI(1), "1"), QStringList({"1 底一", "2 底三"}));
        // The top clause of the same order is left alone.
        QCOMPARE(stored(OrdersProcess::orderERI(1), "0"), QStringList({"1 头一"}));
    }

    void deletingNeedsTheOrderEdited()
    {
        // Without EDIT, neither call changes the grid or raises a box.
        form->GridArtBottom->DeleteArticle();
        form->GridArtBottom->AppendArticle();
        QCOMPARE(shown(form->GridArtBottom).size(), 3);
        QVERIFY(boxes->requests.isEmpty());
    }

    void topAndBottomClausesAreSavedApart()
    {
        // The new order's bottom grid at once holds one empty line in Insert state, which shows as
        // "1 ".
        command(KxMsg::APPEND);
        form->QryOrders->findField("CODE")->setAsString("N1");
        form->QryLines->findField("ITEM")->setAsString("A1");   // the order's line, filled in
        QCOMPARE(shown(form->GridArtBottom), QStringList({"1 "})); // the new order's empty line, being typed
        QCOMPARE(form->GridArtBottom->ArtQuery()->state(), kx::DataSetState::Insert);
        form->GridArtBottom->ArtQuery()->findField("STRING")->setAsString("底");
        typeClause(form->GridArtBottom, "底二");
        // The top grid's empty line is filled in the same way, without a separate post.
        form->GridArtTop->ArtQuery()->findField("STRING")->setAsString("头");
        command(KxMsg::POST);
        QCOMPARE(GetOrdPropDef(form->QryOrders, "DataState", 1), 1);
        const QString order = ctl()->GetCurrentERI();
        QCOMPARE(stored(order, "1"), QStringList({"1 底", "2 底二"}));
        QCOMPARE(stored(order, "0"), QStringList({"1 头"}));
        QCOMPARE(shown(form->GridArtBottom), QStringList({"1 底", "2 底二"}));
        const QString eri = fx->value("SELECT ERI FROM VCHRART WHERE SRCERI=? AND TYPE='0'", {order}).toString();
        QVERIFY(eri.startsWith("027")); // table 79
    }

    void anUntouchedNewLineIsNotSaved()
    {
        // Nothing is typed into either grid's empty line, so POST writes no clause for the new
        // order.
        command(KxMsg::APPEND);
        form->QryOrders->findField("CODE")->setAsString("N2");
        form->QryLines->findField("ITEM")->setAsString("A1");   // the order's line, filled in
        command(KxMsg::POST);
        QCOMPARE(fx->value("SELECT COUNT(*) FROM VCHRART WHERE SRCERI=?", {ctl()->GetCurrentERI()}).toInt(), 0);
    }

    void cloneCopiesUnderNewERIsWrittenOnlyOnPost()
    {
        const QString source = OrdersProcess::orderERI(1);
        command(KxMsg::CLONE);
        const QString clone = ctl()->GetCurrentERI();
        QVERIFY(clone != source);
        // The clone shows the source's clause texts and serials in both grids.
        KxnDBArticleGrid *grid = form->GridArtBottom;
        QCOMPARE(shown(grid), QStringList({"1 底一", "2 底二", "3 底三"}));
        QCOMPARE(shown(form->GridArtTop), QStringList({"1 头一"}));
        ExtQuery *q = grid->ArtQuery();
        QStringList eris;
        for (int row = 0; row < q->rowCount(); ++row) {
            eris << q->textAt(row, q->findField("ERI"), false);
            // Each copy already points at the clone's ERI.
            QCOMPARE(q->textAt(row, q->findField("SRCERI"), false), clone);
        }
        // Three distinct ERIs, one for each copied line.
        QCOMPARE(QSet<QString>(eris.begin(), eris.end()).size(), 3);
        for (const QString &eri : eris) {
            QVERIFY(eri.startsWith("027"));
            // None is an ERI made in init, all of which start with 0270000000000.
            QVERIFY(!eri.startsWith("0270000000000"));
        }
        // The copies exist only in the grid until POST.
        QCOMPARE(fx->value("SELECT COUNT(*) FROM VCHRART WHERE SRCERI=?", {clone}).toInt(), 0);
        form->QryOrders->findField("CODE")->setAsString("C1");
        command(KxMsg::POST);
        QCOMPARE(stored(clone, "1"), QStringList({"1 底一", "2 底二", "3 底三"}));
        QCOMPARE(stored(clone, "0"), QStringList({"1 头一"}));
        // The source order's clauses are unchanged.
        QCOMPARE(stored(source, "1"), QStringList({"1 底一", "2 底二", "3 底三"}));
    }

    void aClauseThatCannotBeWrittenLeavesTheOrderUnsaved()
    {
        // Aborts only an insert whose text is 坏, so the save fails while the order's clauses are
        // being written.
        fx->exec("CREATE TRIGGER REFUSE_CLAUSE BEFORE INSERT ON VCHRART WHEN NEW.STRING='坏' "
                 "BEGIN SELECT RAISE(ABORT, 'clause refused'); END");
        const int orders = fx->value("SELECT COUNT(*) FROM ORDERS").toInt();
        command(KxMsg::APPEND);
        const QString order = ctl()->GetCurrentERI();
        form->QryOrders->findField("CODE")->setAsString("N3");
        form->QryLines->findField("ITEM")->setAsString("A1");   // the order's line, filled in
        // One top clause that would be accepted, and one bottom clause that is refused.
        typeClause(form->GridArtTop, "好");
        form->GridArtBottom->ArtQuery()->findField("STRING")->setAsString("坏");
        // The insert's abort comes back out of command as an exception.
        QVERIFY_THROWS_EXCEPTION(std::exception, command(KxMsg::POST));
        // Neither the order nor any of its clauses.
        QCOMPARE(fx->value("SELECT COUNT(*) FROM ORDERS").toInt(), orders);
        QCOMPARE(fx->value("SELECT COUNT(*) FROM VCHRART WHERE SRCERI=?", {order}).toInt(), 0);
        QCOMPARE(GetOrdPropDef(form->QryOrders, "DataState", 1), 3); // still being entered
        // Corrected, it is saved whole.
        form->GridArtBottom->ArtQuery()->first();
        form->GridArtBottom->ArtQuery()->edit();
        form->GridArtBottom->ArtQuery()->findField("STRING")->setAsString("好了");
        form->GridArtBottom->ArtQuery()->post();
        // The second POST writes the order and both clauses, and nothing of the failed attempt is
        // left over.
        command(KxMsg::POST);
        QCOMPARE(fx->value("SELECT COUNT(*) FROM ORDERS").toInt(), orders + 1);
        QCOMPARE(stored(order, "1"), QStringList({"1 好了"}));
        QCOMPARE(stored(order, "0"), QStringList({"1 好"}));
    }

    void theGridsFollowTheOrdersAfterASaveThatFailedPastItsCommit()
    {
        const QString o1 = OrdersProcess::orderERI(1), o2 = OrdersProcess::orderERI(2);
        // The form's after-save handler fails once the order and its clauses are committed.
        ctl()->OnFinishPost = [](KxnDBController *, bool) { throw KxnRuntimeError("after-save failed"); };
        command(KxMsg::EDIT);
        typeClause(form->GridArtBottom, "底四");
        QVERIFY_THROWS_EXCEPTION(std::exception, command(KxMsg::POST));
        // Cleared at once, so the later POST of order 2 completes.
        ctl()->OnFinishPost = nullptr;
        QCOMPARE(stored(o1, "1"), QStringList({"1 底一", "2 底二", "3 底三", "4 底四"}));
        // The next order shows its own clauses, and a clause typed for it is saved with it.
        command("NEXT");
        QCOMPARE(ctl()->GetCurrentERI(), o2);
        QCOMPARE(shown(form->GridArtBottom), QStringList({"1 乙底"}));
        // The grid's document has moved to order 2. The checks below find 乙二 under o2 and still
        // four clauses under o1.
        QCOMPARE(form->GridArtBottom->DocumentERI(), o2);
        command(KxMsg::EDIT);
        typeClause(form->GridArtBottom, "乙二");
        command(KxMsg::POST);
        QCOMPARE(stored(o2, "1"), QStringList({"1 乙底", "2 乙二"}));
        QCOMPARE(stored(o1, "1").size(), 4);
    }

    void cancelShowsTheStoredClausesAgain()
    {
        command(KxMsg::EDIT);
        typeClause(form->GridArtBottom, "多");
        QCOMPARE(shown(form->GridArtBottom).size(), 4);
        // CANCEL drops the typed fourth line, and the grid shows the three stored clauses again.
        command(KxMsg::CANCEL);
        QCOMPARE(shown(form->GridArtBottom), QStringList({"1 底一", "2 底二", "3 底三"}));
    }

    void deletingTheOrderDeletesItsClausesInItsTransaction()
    {
        const QString o1 = OrdersProcess::orderERI(1);
        // A delete that fails after the clauses went keeps them.
        fx->exec("CREATE TRIGGER KEEP_ORDER BEFORE DELETE ON ORDERS WHEN OLD.CODE='O001' "
                 "BEGIN SELECT RAISE(ABORT, 'order kept'); END");
        // The trigger aborts the order's delete. The checks find all three clauses still stored
        // and shown, so their removal failed along with it.
        QVERIFY_THROWS_EXCEPTION(std::exception, command(KxMsg::DELETE));
        QCOMPARE(stored(o1, "1"), QStringList({"1 底一", "2 底二", "3 底三"}));
        QCOMPARE(shown(form->GridArtBottom), QStringList({"1 底一", "2 底二", "3 底三"}));
        fx->exec("DROP TRIGGER KEEP_ORDER");
        // With the trigger dropped, the order and its clauses go, and the form moves on to order
        // 2.
        command(KxMsg::DELETE);
        QCOMPARE(fx->value("SELECT COUNT(*) FROM VCHRART WHERE SRCERI=?", {o1}).toInt(), 0);
        QCOMPARE(stored(OrdersProcess::orderERI(2), "1"), QStringList({"1 乙底"}));
        QCOMPARE(shown(form->GridArtBottom), QStringList({"1 乙底"})); // the order shown now
    }

    void pickingASet_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("lines");
        // The box's answer for each row: 6 empties the grid before the set's two lines; 7 keeps
        // the three lines and appends the set as 4 and 5.
        QTest::newRow("clear first") << 6 << QStringList{"1 货到三十天内付款。", "2 逾期按日加收万分之五。"};
        QTest::newRow("append after the lines")
            << 7 << QStringList{"1 底一", "2 底二", "3 底三", "4 货到三十天内付款。", "5 逾期按日加收万分之五。"};
    }
    void pickingASet()
    {
        QFETCH(int, answer);
        KxnLookupRequest asked;
        // Records the request, writes the set code PAY into the asking control and returns true,
        // as a choice made.
        SetLookupControlValueHandler([&asked](const KxnLookupRequest &r) {
            asked = r;
            r.control->setProperty("text", QString("PAY"));
            return true;
        });
        KxnDBArticleGrid *grid = form->GridArtBottom;
        grid->PickArticleSet(); // the order is not being edited: no lookup
        QVERIFY(asked.table.isEmpty());
        command(KxMsg::EDIT);
        // Every confirmation box from here on gets this row's answer.
        boxes->answerWith = [answer](const KxMsgBoxRequest &) { return answer; };
        grid->PickArticleSet();
        // The lookup is asked on ARTICLE1 by CODE, listing CODE and NAME.
        QCOMPARE(asked.table, QString("ARTICLE1"));
        QCOMPARE(asked.selectList, QString("CODE,NAME"));
        QCOMPARE(asked.keyField, QString("CODE"));
        // Exactly one confirmation box per pick.
        QCOMPARE(boxes->requests.size(), 1);
        QCOMPARE(boxes->requests.first().text, QString("要先将原先挑选的条文清空吗?"));
        QCOMPARE(boxes->requests.first().title, QString("请确认"));
        QFETCH(QStringList, lines);
        QCOMPARE(shown(grid), lines);
        // The lines are stored on POST exactly as the grid showed them.
        command(KxMsg::POST);
        QCOMPARE(stored(OrdersProcess::orderERI(1), "1"), lines);
    }

    void aSetCodeWithAQuote()
    {
        command(KxMsg::EDIT);
        form->GridArtTop->LoadArticleSet("Q'T");
        QCOMPARE(shown(form->GridArtTop), QStringList({"1 头一", "2 本报价十五日内有效。"}));
        // A code whose quotes would alter a condition pasted from it matches no set, so the grid
        // keeps two lines.
        form->GridArtTop->LoadArticleSet("X' OR '1'='1");
        QCOMPARE(shown(form->GridArtTop).size(), 2);
    }

    void aNewOrderStartsWithTheDefaultSet_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("lines"); // "": the one empty line to type into
        // Empty names: no default set, only the one empty line to type into.
        QTest::newRow("no default") << "" << "" << QStringList{""};
        // ARTDEF.ARTCODE holds PAY, whose set has two lines.
        QTest::newRow("the default set") << "ARTDEF" << "ARTCODE"
                                         << QStringList{"1 货到三十天内付款。", "2 逾期按日加收万分之五。"};
        // OTHER holds NONE, which names no set: the grid stays empty, without even an empty line.
        QTest::newRow("a set that does not exist") << "ARTDEF" << "OTHER" << QStringList{};
        // ARTDEF2 exists in the database but is not entered in the dictionary below, so nothing is
        // read from it.
        QTest::newRow("a table the dictionary does not know") << "ARTDEF2" << "ARTCODE" << QStringList{};
        // A name with a statement appended is not a table name: nothing loads, and nothing runs.
        QTest::newRow("no table name") << "ARTDEF; DELETE FROM VCHRART" << "ARTCODE" << QStringList{};
    }
    void aNewOrderStartsWithTheDefaultSet()
    {
        QFETCH(QString, system);
        QFETCH(QString, field);
        QFETCH(QStringList, lines);
        fx->exec("CREATE TABLE ARTDEF (ARTCODE VARCHAR(10), OTHER VARCHAR(10))");
        fx->exec("INSERT INTO ARTDEF VALUES ('PAY','NONE')");
        fx->exec("CREATE TABLE ARTDEF2 (ARTCODE VARCHAR(10))");
        fx->exec("INSERT INTO ARTDEF2 VALUES ('PAY')");
        // Only ARTDEF and its two fields are entered in the repository, and Load rereads the
        // dictionary.
        fx->execRepository("INSERT INTO P_TBL VALUES ('0010000000000009',120,'ARTDEF','','条文设定','')");
        fx->execRepository("INSERT INTO P_TBLFLD VALUES ('0020000000000091','0010000000000009','ARTCODE','条文',''),"
                           "('0020000000000092','0010000000000009','OTHER','其他','')");
        fx->dictionary()->Load();
        // Set before APPEND, which is when the new order's grid is filled.
        form->GridArtBottom->SetInitialSystem(system);
        form->GridArtBottom->SetInitialField(field);
        command(KxMsg::APPEND);
        if (lines == QStringList{""}) {
            QCOMPARE(form->GridArtBottom->ArtQuery()->state(), kx::DataSetState::Insert);
            QCOMPARE(form->GridArtBottom->ArtQuery()->rowCount(), 1);
        } else {
            QCOMPARE(shown(form->GridArtBottom), lines);
        }
        // Still init's seven rows: no case wrote a clause, and the appended DELETE in the last row
        // did not run.
        QCOMPARE(fx->value("SELECT COUNT(*) FROM VCHRART").toInt(), 7);
    }

    void theMenuFollowsTheOrdersState()
    {
        KxnDBArticleGrid *grid = form->GridArtBottom;
        // Updates the menu first, so the check sees the current state, then keeps only the texts
        // of visible actions.
        const auto visible = [grid] {
            QStringList out;
            grid->UpdateArticleMenu();
            for (QAction *a : grid->ArticleMenu()->actions())
                if (a->isVisible())
                    out << a->text();
            return out;
        };
        QCOMPARE(visible(), QStringList({"刷新条文"}));
        QVERIFY(!grid->Editing());
        command(KxMsg::EDIT);
        // Editing adds the append and delete entries to refresh.
        QCOMPARE(visible(), QStringList({"刷新条文", "追加条文", "删除条文"}));
        QVERIFY(grid->Editing());
        // The command route appends a line just as AppendArticle does, leaving the query in
        // Insert.
        grid->DoArticleCommand(KxnDBArticleGrid::cmdAppendArticle);
        QCOMPARE(grid->ArtQuery()->state(), kx::DataSetState::Insert);
        command(KxMsg::CANCEL);
        // CANCEL ends the order's edit, and the grid's Editing follows it.
        QVERIFY(!grid->Editing());
    }
};

QTEST_MAIN(TestKxDBArtGrid)
#include "tst_kxdbartgrid.moc"
