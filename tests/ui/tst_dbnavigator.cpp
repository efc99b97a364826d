// The record navigator on the orders form: its buttons per state, the keys a user types,
// the permission letters and the creator rule, posting (aborted, continued), the editor
// that refuses its value, and the application's error handler.

#include "support_navfixture.h"

#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/ui/controls/KxSharedImages.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/Field.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QtTest>

namespace {

// A form that records the messages it gets (the source of a transfer hears "TransFinished").
class TNavProbeForm : public TKxnForm
{
    Q_OBJECT
public:
    // Appends the message name and its argument as "name=argument" before the base handler runs,
    // so the form keeps its usual handling and a test can match a whole entry such as
    // "TransFinished=ORDERS" as one string.
    void HandleMsg(QObject *sender, const QString &msg, const QVariant &arg, int &result) override
    {
        received << msg + u'=' + arg.toString();
        TKxnForm::HandleMsg(sender, msg, arg, result);
    }
    // Filled in arrival order and never cleared by the form itself; the transfer tests filter it
    // by message name, without regard to case.
    QStringList received;
};

// Settings store with the switches of a test.
struct NavSettings
{
    // Activates a fresh settings store holding the one switch a test names, e.g. "EDITABLE" with
    // value "1", and installs it as the process-wide profile, so a form opened afterwards reads
    // the switch from it.
    NavSettings(const QString &name, const QString &value)
    {
        store.SetActive(true);
        store.AddSysInfo(name, name, value, QStringLiteral("0"), 1);
        SetProfile(&store);
    }
    // Uninstalling on destruction keeps the switch from reaching later tests; the object has to
    // outlive every read of the switch during its test.
    ~NavSettings() { SetProfile(nullptr); }
    KxnProfile store;
};

// Runs f from the event loop rather than from the test's own stack, so an exception it throws goes
// to the application's error handling instead of failing the test; the 30 ms wait lets the
// zero-delay timer fire and the handler record its message box before the test checks it.
void throwFromTheLoop(std::function<void()> f)
{
    QTimer::singleShot(0, qApp, std::move(f));
    QTest::qWait(30);
}

// The refusal text of the rights check; %1 takes the word of the denied action, e.g.
// kDenied.arg("删除") for a delete, and the tests compare whole boxes against it.
const QString kDenied = QStringLiteral("您无%1的权限，请洽系统管理者！");

} // namespace

// Each test builds its own fixture, drives the navigator by keys, clicks or DoButtonAction, then
// checks database rows, the state code and recorded boxes; in these tests state 1 follows a save,
// 2 follows F3 and 3 follows F2.
class TestDbNavigator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row names a state, the button names expected to be visible in it in navigator order,
    // and whether the separator before the edit group is shown.
    void buttonsShowPerState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("editGroupSeparator");
        QTest::newRow("browsing records") << "records"
                                          << QStringList{"SEARCH", "LEFTEST", "LEFT",   "RIGHT",    "RIGHTEST", "NEW",
                                                         "CLONE",  "EDIT",    "DELETE", "PRINT", "RELATION", "CLOSE"}
                                          << true;
        QTest::newRow("browsing an empty cursor") << "empty" << QStringList{"NEW", "CLOSE"} << true;
        QTest::newRow("editing") << "editing" << QStringList{"RELATION", "POST", "CANCEL", "CLOSE"} << false;
        QTest::newRow("inactive") << "inactive" << QStringList{"CLOSE"} << false;
    }
    // The empty row uses a fixture with no orders, the editing row enters it by F2 (state 3) and
    // the inactive row closes the query; the four separators exist in every state, shown or
    // hidden.
    void buttonsShowPerState()
    {
        QFETCH(QString, state);
        NavOrdersFixture f(state == "empty" ? 0 : 2);
        QVERIFY(f.form);
        if (state == "editing") {
            f.key(Qt::Key_F2);
            QCOMPARE(f.state(), 3);
        } else if (state == "inactive") {
            f.form->QryOrders->close();
        }
        QTEST(f.shownButtons(), "shown");
        // The New button still exists when it is hidden (editing, inactive), so hidden buttons are
        // created, not left out.
        QVERIFY(f.nav->Button(kxdbnvNew));
        QFETCH(bool, editGroupSeparator);
        const QList<KxnSeparaterBtn *> seps = f.nav->findChildren<KxnSeparaterBtn *>();
        QCOMPARE(seps.size(), 4);
        // The separators: after the caption, before the edit group, before print, before close.
        QCOMPARE(!seps.at(1)->isHidden(), editGroupSeparator);
        QVERIFY(!seps.at(3)->isHidden());
        // F10 while the new order is untouched ends the test with no pending record and, per the
        // note, no question asked.
        if (state == "editing")
            f.key(Qt::Key_F10);   // closing asks nothing: nothing was typed
    }

    void moveButtonsFollowTheCursor()
    {
        // With two orders and the cursor on the first, First is disabled and Next enabled; Ctrl+E
        // moves to the last order, order 2, which enables Prev and disables Last.
        NavOrdersFixture f(2);
        QVERIFY(!f.nav->Button(kxdbnvFirst)->isEnabled());
        QVERIFY(f.nav->Button(kxdbnvNext)->isEnabled());
        f.key(Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(f.current(), OrdersProcess::orderERI(2));
        QVERIFY(f.nav->Button(kxdbnvPrev)->isEnabled());
        QVERIFY(!f.nav->Button(kxdbnvLast)->isEnabled());
    }

    void useButtonsKeepTheSearchButton_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("useSearch");
        QTest::addColumn<int>("expected");
        // The three rows: with the search switch on, a mask holding Next gains Find; a mask
        // without Next gets no Find; with the switch off, Find is taken out even when the mask
        // asks for it.
        const int next = KxnDBNavBit(kxdbnvNext), find = KxnDBNavBit(kxdbnvFind), post = KxnDBNavBit(kxdbnvPost);
        QTest::newRow("next brings search") << next << true << (next | find);
        QTest::newRow("no next, no search") << post << true << post;
        QTest::newRow("search kept out") << (next | find) << false << next;
    }
    void useButtonsKeepTheSearchButton()
    {
        QFETCH(int, buttons);
        QFETCH(bool, useSearch);
        KxnDBNavigator nav;
        // The switch is set before the mask, so SetUseButtons applies it; the later toggle checks
        // that the mask bit and the button object change together.
        nav.SetIsUseSearchBtn(useSearch);
        nav.SetUseButtons(buttons);
        QTEST(nav.UseButtons(), "expected");
        QCOMPARE(nav.GetButton(kxdbnvFind) != nullptr, bool(nav.UseButtons() & KxnDBNavBit(kxdbnvFind)));
        // Switching the search button on adds it, off takes it away.
        nav.SetIsUseSearchBtn(!useSearch);
        QCOMPARE(bool(nav.UseButtons() & KxnDBNavBit(kxdbnvFind)), !useSearch);
        QCOMPARE(nav.GetButton(kxdbnvFind) != nullptr, !useSearch);
    }

    void narrowScreenGivesNarrowMoveButtons()
    {
        QWidget host;
        auto *nav = new KxnDBNavigator(&host);
        // With this mask every button the checks reach is built, including Catch.
        nav->SetUseButtons(0x7FFF);
        // The lite layout depends on the offscreen platform's 800-pixel screen; on another screen
        // width these sizes would not be expected.
        QCOMPARE(nav->screen()->geometry().width(), 800);   // the offscreen screen
        QVERIFY(nav->isLiteScreen());
        // Every move button from Find to Last is 40 wide with a one-character caption, while New
        // keeps its full caption, glyph and shortcut tooltip at 52 by 32.
        for (int i = kxdbnvFind; i <= kxdbnvLast; ++i) {
            QCOMPARE(nav->Button(i)->width(), 40);
            QCOMPARE(nav->Button(i)->text().size(), 1);
        }
        QCOMPARE(nav->Button(kxdbnvFirst)->text(), QString("首"));
        QCOMPARE(nav->Button(kxdbnvNew)->width(), 52);
        QCOMPARE(nav->Button(kxdbnvNew)->height(), 32);
        QCOMPARE(nav->Button(kxdbnvNew)->text(), QString("新增"));
        QVERIFY(!nav->Button(kxdbnvNew)->glyph().isNull());
        QCOMPARE(nav->Button(kxdbnvNew)->toolTip(), QString("快速键:F2"));
        // Catch is built but hidden because no request is registered for this navigator.
        QVERIFY(nav->Button(kxdbnvCatch)->isHidden());   // no request
    }

    void aRegisteredImageListWins()
    {
        KxnSharedImageList images;
        QPixmap glyph(16, 16);
        glyph.fill(Qt::red);
        images.images = {glyph};
        images.names = {"NEW"};
        images.captions = {"建立"};
        // The list is installed only while the buttons are built; uninstalling it before the
        // checks shows that the buttons keep what they took at build time.
        SetSharedImageList(&images);
        KxnDBNavigator nav;
        nav.SetUseButtons(KxnDBNavBit(kxdbnvNew) | KxnDBNavBit(kxdbnvPost));
        SetSharedImageList(nullptr);
        // A button named in the list takes that entry's caption and glyph (red at its centre);
        // Post, which the list does not name, keeps its default caption.
        QCOMPARE(nav.Button(kxdbnvNew)->text(), QString("建立"));
        QCOMPARE(nav.Button(kxdbnvNew)->glyph().toImage().pixelColor(8, 8), QColor(Qt::red));
        QCOMPARE(nav.Button(kxdbnvPost)->text(), QString("存档"));   // the list lacks it
    }

    // --- keys and the database ---------------------------------------------------------------

    void keysDriveTheOrdersForm()
    {
        NavOrdersFixture f(2);
        QVERIFY(f.form);
        // With continue-insert off, a save returns to browsing instead of starting the next new
        // order (compare continueInsertStartsTheNextOrder).
        f.nav->isContinueInsert = false;
        // F2: a new order, the code edit has the focus.
        f.key(Qt::Key_F2);
        QCOMPARE(f.state(), 3);
        QCOMPARE(QApplication::focusWidget(), f.form->EdtCode);
        QCOMPARE(f.orderCount(), 2);
        QVERIFY(f.typeLine());
        f.type("P300");
        f.form->EdtCust->setFocus();
        f.type("C10");
        // F7: saved, the form browses the new order.
        f.key(Qt::Key_F7);
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.orderCount(), 3);
        const QString saved = f.current();
        // The saved order is checked in the database by its ERI, not only on screen; its line is
        // found through MASTERI.
        QCOMPARE(f.fx.value("SELECT CODE FROM ORDERS WHERE ERI=?", {saved}).toString(), QString("P300"));
        QCOMPARE(f.fx.value("SELECT CUST FROM ORDERS WHERE ERI=?", {saved}).toString(), QString("C10"));
        QCOMPARE(f.fx.value("SELECT ITEM FROM ORDERLINE WHERE MASTERI=?", {saved}).toString(), QString("A1"));
        // The log holds exactly one entry for the add, keyed by the saved ERI.
        QCOMPARE(f.log, (QStringList{"A|[" + saved + "]"}));
        // Ctrl+B, Ctrl+N: the first order, then the next one (by code).
        f.key(Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(f.current(), OrdersProcess::orderERI(1));
        f.key(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(f.current(), OrdersProcess::orderERI(2));
        QCOMPARE(f.form->EdtCode->text(), QString("O002"));
        // F4 and "No": nothing is deleted; F4 and "Yes": the order is gone.
        f.boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };
        f.key(Qt::Key_F4);
        QCOMPARE(f.takeBoxes(), QStringList{"删除这笔资料吗 ?"});
        QCOMPARE(f.orderCount(), 3);
        f.boxes.answerWith = nullptr;
        f.key(Qt::Key_F4);
        QCOMPARE(f.takeBoxes(), QStringList{"删除这笔资料吗 ?"});
        QCOMPARE(f.orderCount(), 2);
        QCOMPARE(f.fx.value("SELECT COUNT(*) FROM ORDERS WHERE ERI=?", {OrdersProcess::orderERI(2)}).toInt(), 0);
        // The delete entry carries the record label with the order's code, unlike the add entry.
        QVERIFY(f.log.contains("D|[" + OrdersProcess::orderERI(2) + "] (订单:O002)"));
    }

    // A move shows the order it reaches once: an edit takes the order's value in one change
    // (never emptied on the way), the lines grid lays its rows out once at most.
    void aMoveShowsTheOrderOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from"); // the order shown before the move
        QTest::addColumn<int>("to");
        QTest::newRow("next") << int(Qt::Key_N) << 1 << 2;
        QTest::newRow("first") << int(Qt::Key_B) << 2 << 1;
    }
    void aMoveShowsTheOrderOnce()
    {
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, to);
        NavOrdersFixture f(3);
        QVERIFY(f.form);
        // Ctrl+B then from-1 presses of Ctrl+N reach the starting order; the spies are attached
        // only after that, so they count the move under test alone.
        f.key(Qt::Key_B, Qt::ControlModifier);
        for (int i = 1; i < from; ++i)
            f.key(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(f.current(), OrdersProcess::orderERI(from));
        QSignalSpy code(f.form->EdtCode, &QLineEdit::textChanged);
        QSignalSpy lines(f.form->GridLines->dataSetModel(), &QAbstractItemModel::modelReset);
        f.key(Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(f.current(), OrdersProcess::orderERI(to));
        QCOMPARE(code.size(), 1);
        // The one change carries the new code directly, e.g. to=2 gives "O002" through arg(2, 3,
        // 10, '0'); an emptying step on the way would make two changes.
        QCOMPARE(code.first().first().toString(), QString("O%1").arg(to, 3, 10, QChar('0')));
        QVERIFY2(lines.size() <= 1, qPrintable(QString::number(lines.size())));
        QCOMPARE(f.form->GridLines->dataSetModel()->rowCount(), 1);
    }

    void anOrderIsChangedByKeys()
    {
        NavOrdersFixture f(2);
        QVERIFY(f.form);
        // F3 gives state 2 and isEditing; selectAll makes the typed customer replace the old one.
        f.key(Qt::Key_F3);
        QCOMPARE(f.state(), 2);
        QVERIFY(f.nav->isEditing());
        f.form->EdtCust->setFocus();
        f.form->EdtCust->selectAll();
        f.type("C2");
        f.key(Qt::Key_F7);
        QCOMPARE(f.state(), 1);
        QVERIFY(!f.nav->isEditing());
        QCOMPARE(f.fx.value("SELECT CUST FROM ORDERS WHERE ERI=?", {OrdersProcess::orderERI(1)}).toString(), QString("C2"));
        QCOMPARE(f.shownButtons().contains("NEW"), true);
        // An edit logs an update entry with the record label, then a save entry keyed by ERI.
        QCOMPARE(f.log, (QStringList{"U|[" + OrdersProcess::orderERI(1) + "] (订单:O001)", "S|[" + OrdersProcess::orderERI(1) + "]"}));
    }

    void aRefusedEditShowsWhatRefusedIt_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("silent abort (a locked record)") << true << QStringList();
        QTest::newRow("an error") << false << QStringList{"EDatabaseError:单据已结案."};
    }
    void aRefusedEditShowsWhatRefusedIt()
    {
        QFETCH(bool, silent);
        NavOrdersFixture f(1);
        QVERIFY(f.form);
        // BefEdit runs before the edit starts; the silent row aborts before the throw is reached,
        // so only the other row shows a box, built as the exception class name, a colon, the text
        // and a period.
        f.form->DBCtlOrders->BefEdit = [silent](KxnDBController *) {
            if (silent)
                kx::Abort();
            throw kx::EDatabaseError(QStringLiteral("单据已结案"));
        };
        f.key(Qt::Key_F3);
        QTEST(f.takeBoxes(), "boxes");
        // Whichever way the edit is refused, the form stays browsing, and the code edit takes
        // focus only by click.
        QCOMPARE(f.state(), 1);
        QVERIFY(!f.nav->isEditing());
        QCOMPARE(f.form->EdtCode->focusPolicy(), Qt::ClickFocus);   // the form browses
    }

    void rightsDenyingDeleteAndEdit()
    {
        NavOrdersFixture f(2);
        QVERIFY(f.form);
        f.nav->isContinueInsert = false;
        KxnPrcRights rights;
        // Denying D and U refuses delete and edit, each with its own denial box; after the texts
        // are taken no request is left, and adding is still allowed.
        rights.SetDenied("101", "DU");   // the orders process is number 101
        f.key(Qt::Key_F3);
        QCOMPARE(f.state(), 1);
        f.key(Qt::Key_F4);
        QCOMPARE(f.orderCount(), 2);
        QCOMPARE(f.takeBoxes(), (QStringList{kDenied.arg("修改"), kDenied.arg("删除")}));
        QCOMPARE(f.boxes.requests.size(), 0);
        // Adding stays allowed.
        f.key(Qt::Key_F2);
        QVERIFY(f.typeLine());
        f.type("N400");
        f.key(Qt::Key_F7);
        QCOMPARE(f.orderCount(), 3);
        QCOMPARE(f.fx.value("SELECT COUNT(*) FROM ORDERS WHERE CODE='N400'").toInt(), 1);
        QVERIFY(f.takeBoxes().isEmpty());
    }

    void eachLetterRefusesWithItsWord_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("word");
        // Each permission letter with the button it guards and the word put into the refusal text;
        // A guards both new and clone.
        QTest::newRow("query") << "I" << int(kxdbnvNext) << "查询";
        QTest::newRow("add") << "A" << int(kxdbnvNew) << "新增";
        QTest::newRow("clone") << "A" << int(kxdbnvClone) << "新增";
        QTest::newRow("edit") << "U" << int(kxdbnvEdit) << "修改";
        QTest::newRow("delete") << "D" << int(kxdbnvDelete) << "删除";
        QTest::newRow("print") << "P" << int(kxdbnvPrint) << "打印";
        QTest::newRow("transfer") << "R" << int(kxdbnvRelation) << "抛转";
    }
    void eachLetterRefusesWithItsWord()
    {
        QFETCH(QString, letter);
        QFETCH(int, button);
        QFETCH(QString, word);
        NavOrdersFixture f(2);
        QVERIFY(f.form);
        KxnPrcRights rights;
        rights.SetDenied("101", letter);
        // The button's action is run directly rather than by a key; the refusal comes as one box
        // titled "权限控管" of kind 2.
        f.nav->DoButtonAction(button, false);
        QCOMPARE(f.boxes.requests.size(), 1);
        QCOMPARE(f.boxes.requests.first().text, kDenied.arg(word));
        QCOMPARE(f.boxes.requests.first().title, QString("权限控管"));
        QCOMPARE(f.boxes.requests.first().kind, 2);
        // Nothing ran: still the first order, browsing, no menu open.
        QCOMPARE(f.current(), OrdersProcess::orderERI(1));
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.orderCount(), 2);
        // The print menu may not exist or must be hidden, and no transfer menu was built, so a
        // refused action opens nothing.
        QVERIFY(!f.nav->PrintMenu() || !f.nav->PrintMenu()->isVisible());
        QVERIFY(!f.nav->TransOutMenu());
        QVERIFY(f.log.isEmpty());
    }

    void aRefusedDeleteKeepsTheEdit()
    {
        NavOrdersFixture f(1);
        QVERIFY(f.form);
        KxnPrcRights rights;
        rights.SetDenied("101", "D");
        f.key(Qt::Key_F2);
        f.type("N500");
        QVERIFY(f.nav->isEditing());
        // Delete is asked for while a new order is being typed; only the delete is refused, so
        // state 3 and the typed order remain.
        f.nav->DoButtonAction(kxdbnvDelete, true);
        QCOMPARE(f.takeBoxes(), QStringList{kDenied.arg("删除")});
        // Only the delete is refused: the new order is still being typed.
        QVERIFY(f.nav->isEditing());
        QCOMPARE(f.state(), 3);
        QCOMPARE(f.orderCount(), 1);
    }

    void creatorRuleProtectsOthersDocuments_data()
    {
        QTest::addColumn<QString>("creator");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("allowed");
        // Rows pair the stored creator with the logged-in user: another user's order is refused,
        // an empty creator allows, a quote in a name still matches, and a user name built as SQL
        // text does not match another creator.
        QTest::newRow("another user's") << "bob" << "tom" << false;
        QTest::newRow("own") << "tom" << "tom" << true;
        // The database compares: the framework's text columns ignore letter case.
        QTest::newRow("own, stored in another case") << "TOM" << "tom" << true;
        QTest::newRow("no creator") << "" << "tom" << true;
        QTest::newRow("quote in the name") << "o'neil" << "o'neil" << true;
        QTest::newRow("crafted name") << "bob" << "x' OR '1'='1" << false;
    }
    void creatorRuleProtectsOthersDocuments()
    {
        QFETCH(QString, creator);
        QFETCH(QString, user);
        QFETCH(bool, allowed);
        // The fixture is built without opening the form, so the creator column and the EDITABLE
        // switch are in place before openForm reads them.
        NavOrdersFixture f(1, false);
        f.fx.exec("UPDATE ORDERS SET EDITORCODE=?", {creator});
        NavSettings settings("EDITABLE", "1");
        QVERIFY(f.openForm());
        f.fx.sys()->LoginUserId = user;
        QStringList statements;
        // Every statement the database sees is collected so the loop below can check that the user
        // name never appears literally in SQL text.
        SqlHookListener hook([&statements](const SqlStatementEvent &e) { statements << e.sql; });
        f.key(Qt::Key_F4);
        QCOMPARE(f.orderCount(), allowed ? 0 : 1);
        const QStringList shown = f.takeBoxes();
        QCOMPARE(shown, allowed ? QStringList{"删除这笔资料吗 ?"} : QStringList{"只有制单人才可删除或修改"});
        for (const QString &sql : std::as_const(statements))
            QVERIFY2(!sql.contains(user), qPrintable(sql));   // values are bound
    }

    void aRequestIsAppliedAndCaught()
    {
        NavOrdersFixture f(3, false);
        KxnRequestInfo request;
        // Four parameters: the field to catch, the starting value, an extra condition and an
        // order; the request is registered for the orders process before the form opens so the
        // form applies it.
        request.SetParams({"CATCHFLD=CODE", "BEGINVALUE=O002", "WHERE2=CUST IN ('C1','C2')", "ORDERBY=CODE DESC"});
        request.SetWaiting(true);
        request.RegisterFor(OrdersProcess::PrcOrdersERI);
        QVERIFY(f.openForm());
        // The request's rows, in its order, starting at the value asked for.
        QCOMPARE(f.current(), OrdersProcess::orderERI(2));
        // Two rows match the customer condition; in descending code order the form starts on order
        // 2, and Ctrl+E then reaches order 1.
        QCOMPARE(f.form->DBCtlOrders->Cursor()->OwnQuery()->recordCount(), 2);
        QVERIFY(f.form->OnLookupDetailMode());
        QVERIFY(!f.nav->Button(kxdbnvCatch)->isHidden());
        f.key(Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(f.current(), OrdersProcess::orderERI(1));   // descending
        // Catching answers with the record's code and closes the form.
        QPointer<QWidget> form(f.form);
        f.nav->Button(kxdbnvCatch)->click();
        QVERIFY(request.IsReplied());
        QVERIFY(!request.IsCancelled());
        QCOMPARE(request.ReplyText(), QString("O001"));
        QVERIFY(!form || !form->isVisible());
    }

    // --- posting -------------------------------------------------------------------------------

    void anAbortedPostReportsNothing()
    {
        NavOrdersFixture f(2);
        QVERIFY(f.form);
        // A second process whose form is the probe, created through the class registry, is started
        // so that it can receive the transfer report.
        f.fx.addProcess("SOURCE", "TNavProbeForm", "来源单");
        KxClassRegistry::RegisterClass("TNavProbeForm", [](QObject *) -> QObject * { return new TNavProbeForm; });
        KxnProcess *source = f.fx.launcher()->RunProcess("SOURCE");
        QVERIFY(source);
        auto *probe = qobject_cast<TNavProbeForm *>(source->Form());
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        // A new order is saved; the next save of it is to report to the source.
        f.nav->isContinueInsert = false;
        f.key(Qt::Key_F2);
        QVERIFY(f.typeLine());
        f.type("N600");
        f.key(Qt::Key_F7);
        QCOMPARE(f.orderCount(), 3);
        const QString eri = f.current();
        // The first save is only setup; clearing the log and turning continue-insert on afterwards
        // make the later checks about the failing save alone.
        f.log.clear();
        f.nav->isContinueInsert = true;
        SendKxnMsg(f.form, f.nav, "SettrSrcPrcName", QString("SOURCE"));
        // The order is edited (through the controller), and meanwhile another user deletes it.
        SendKxnMsg(f.form, f.form->DBCtlOrders, "Edit");
        QCOMPARE(f.state(), 2);
        f.form->EdtCode->setFocus();
        f.type("X");
        // Deleting the row behind the form's back makes the coming save fail with the
        // record-deleted box.
        f.fx.exec("DELETE FROM ORDERS WHERE ERI=?", {eri});
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList{"资料已被删除 !"});
        // A failed save reports nothing to the source, starts no next order, clears the source
        // name and leaves the form browsing with two orders.
        QVERIFY(f.log.isEmpty());                  // no "A" or "S" for a save that did not happen
        QVERIFY(probe->received.filter("TransFinished", Qt::CaseInsensitive).isEmpty());
        QVERIFY(!f.nav->isInContinueInsert());      // no new record started
        QVERIFY(!f.nav->isEditing());
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.orderCount(), 2);
        QVERIFY(f.nav->TransSrcPrcName().isEmpty());
        KxClassRegistry::UnregisterClass("TNavProbeForm");
    }

    void aSavedOrderReportsToItsTransferSource()
    {
        NavOrdersFixture f(1);
        f.fx.addProcess("SOURCE", "TNavProbeForm", "来源单");
        KxClassRegistry::RegisterClass("TNavProbeForm", [](QObject *) -> QObject * { return new TNavProbeForm; });
        KxnProcess *source = f.fx.launcher()->RunProcess("SOURCE");
        auto *probe = qobject_cast<TNavProbeForm *>(source->Form());
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        f.nav->isContinueInsert = false;
        f.key(Qt::Key_F2);
        // The source is set while the new order is being typed; the successful save sends
        // TransFinished with argument ORDERS to the probe and clears the source name.
        SendKxnMsg(f.form, f.nav, "SettrSrcPrcName", QString("SOURCE"));
        QVERIFY(f.typeLine());
        f.type("N700");
        f.key(Qt::Key_F7);
        QCOMPARE(probe->received.filter("TransFinished", Qt::CaseInsensitive), QStringList{"TransFinished=ORDERS"});
        QVERIFY(f.nav->TransSrcPrcName().isEmpty());
        KxClassRegistry::UnregisterClass("TNavProbeForm");
    }

    void continueInsertStartsTheNextOrder()
    {
        NavOrdersFixture f(1);
        QVERIFY(f.form);
        // Continue-insert is on in this fixture; the first F2 is an ordinary insert, and only a
        // save starts the next one.
        QVERIFY(f.nav->isContinueInsert);
        f.key(Qt::Key_F2);
        QVERIFY(!f.nav->isInContinueInsert());
        QVERIFY(f.typeLine());
        f.type("N800");
        f.key(Qt::Key_F7);
        QCOMPARE(f.orderCount(), 2);
        // After the save the form is at once inserting again, with focus on an empty code edit.
        QCOMPARE(f.state(), 3);   // the next new order
        QVERIFY(f.nav->isInContinueInsert());
        QCOMPARE(QApplication::focusWidget(), f.form->EdtCode);
        QVERIFY(f.form->EdtCode->text().isEmpty());
        // A click clears it; cancelling asks nothing for an untouched order.
        f.nav->Button(kxdbnvCancel)->click();
        QVERIFY(!f.nav->isInContinueInsert());
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.orderCount(), 2);
    }

    void anEditorThatRefusesItsValueStopsTheSave()
    {
        NavOrdersFixture f(1);
        QVERIFY(f.form);
        f.nav->isContinueInsert = false;
        // CODE rejects any value not starting with N, throwing from its validation.
        f.form->QryOrders->findField("CODE")->OnValidate = [](kx::Field &code) {
            if (!code.asString().startsWith(u'N'))
                throw kx::EDatabaseError(QStringLiteral("单号须以 N 开头"));
        };
        f.key(Qt::Key_F2);
        QVERIFY(f.typeLine());
        f.type("X12");
        // F7 triggers validation when focus leaves the code edit; the box is raised later, hence
        // the polling wait, and focus returns to the code edit.
        f.key(Qt::Key_F7);   // leaving the code edit fails: nothing is saved
        QCOMPARE(f.orderCount(), 1);
        QCOMPARE(f.state(), 3);
        QTRY_VERIFY(!f.boxes.requests.isEmpty());
        QCOMPARE(f.takeBoxes(), QStringList{"单号须以 N 开头"});
        // The edit has the focus again; corrected, the order saves.
        QTRY_COMPARE(QApplication::focusWidget(), f.form->EdtCode);
        f.form->EdtCode->selectAll();
        f.type("N12");
        f.key(Qt::Key_F7);
        QCOMPARE(f.orderCount(), 2);
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.fx.value("SELECT COUNT(*) FROM ORDERS WHERE CODE='N12'").toInt(), 1);
    }

    void closingWhileEditingAsksToSave_data()
    {
        // Rows give the answer to the save question, the expected order count and whether the form
        // closes; the row names read 6 as yes, 7 as no and 2 as cancel.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("orders");
        QTest::addColumn<bool>("closed");
        QTest::newRow("yes: saved") << 6 << 2 << true;
        QTest::newRow("no: dropped") << 7 << 1 << true;
        QTest::newRow("cancel: stays") << 2 << 1 << false;
    }
    void closingWhileEditingAsksToSave()
    {
        QFETCH(int, answer);
        NavOrdersFixture f(1);
        QVERIFY(f.form);
        f.nav->isContinueInsert = false;
        f.key(Qt::Key_F2);
        QVERIFY(f.typeLine());
        f.type("N901");
        f.boxes.answerWith = [answer](const KxMsgBoxRequest &) { return answer; };
        QPointer<QWidget> form(f.form);
        f.key(Qt::Key_F10);
        QCOMPARE(f.takeBoxes(), QStringList{"储存编辑中的资料吗 ?"});
        QTEST(f.orderCount(), "orders");
        QTEST(!form->isVisible(), "closed");
        // When cancel keeps the form open, it is closed answering 7 so the test ends without a
        // pending new order.
        if (form && form->isVisible()) {
            f.boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };
            f.form->close();
        }
    }

    // --- errors -------------------------------------------------------------------------------

    void errorsAreClassifiedByType_data()
    {
        QTest::addColumn<int>("thrown");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // Each row throws one kind of error and expects its class and shown text; the plain texts
        // show a period added after "重复" but none after "!".
        QTest::newRow("silent abort") << 0 << int(KxnAppErrorClass::Silent) << "";
        QTest::newRow("lost database connection")
            << 1 << int(KxnAppErrorClass::ConnectionLost) << "连接服务器失败！程序将关闭，请联系管理员或稍后再试。";
        // A 10060 inside a runtime error's text stays an ordinary message; only the connection
        // error type is classed as lost.
        QTest::newRow("a text with 10060 error") << 2 << int(KxnAppErrorClass::Message) << "单号 10060 error 重复.";
        QTest::newRow("ends with a mark below '.'") << 3 << int(KxnAppErrorClass::Message) << "单据需复核后方可抛转!";
        // A statement error is shown by a fixed text, not by the database's own message.
        QTest::newRow("statement error") << 4 << int(KxnAppErrorClass::Message) << "数据库拒绝了这项操作，未能完成.";
        QTest::newRow("not a std::exception") << 5 << int(KxnAppErrorClass::Foreign) << "";
    }
    void errorsAreClassifiedByType()
    {
        QFETCH(int, thrown);
        std::exception_ptr error;
        try {
            switch (thrown) {
            case 0: kx::Abort();
            case 1: throw SqlConnectionError("Cannot connect to database 'TOVIN': timed out (10060)");
            case 2: throw KxnRuntimeError("单号 10060 error 重复");
            case 3: throw KxnRuntimeError("单据需复核后方可抛转!");
            case 4: throw SqlError("no such table: X", "SELECT * FROM X");
            default: throw 10060;
            }
        } catch (...) {
            error = std::current_exception();
        }
        // The error travels as a std::exception_ptr, so the same classification serves thrown
        // values that are not std::exception, such as the int.
        const KxnAppErrorClass c = KxnClassifyAppError(error);
        QTEST(int(c.kind), "kind");
        QTEST(c.text, "text");
    }

    void theHandlerClosesTheMainWindowOnlyForALostConnection()
    {
        KxMsgBoxRecorder boxes;
        QMainWindow main;
        // The main window is installed so the handler has one to close on a lost connection.
        SetMainForm(&main);
        main.show();
        QWidget form;
        auto *nav = new KxnDBNavigator(&form);
        // With a navigator alive its handler shows the text with a period added and leaves the
        // main window open.
        throwFromTheLoop([] { throw KxnRuntimeError("单号 10060 error"); });
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests.first().text, QString("单号 10060 error."));
        QVERIFY(main.isVisible());
        // An abort shows no box, so the count stays at one.
        throwFromTheLoop([] { kx::Abort(); });
        QCOMPARE(boxes.requests.size(), 1);
        throwFromTheLoop([] { throw SqlConnectionError("Cannot open SqlServer database TOVIN on db1: timeout"); });
        QCOMPARE(boxes.requests.size(), 2);
        QCOMPARE(boxes.requests.last().text, QString("连接服务器失败！程序将关闭，请联系管理员或稍后再试。"));
        // The main window is hidden after the connection box, hence the polling wait.
        QTRY_VERIFY(!main.isVisible());
        // Without a navigator the framework's own box shows the text as it is.
        delete nav;
        throwFromTheLoop([] { throw KxnRuntimeError("保存失败"); });
        QCOMPARE(boxes.requests.last().text, QString("保存失败"));
        SetMainForm(nullptr);
    }

    void theLastNavigatorHandlesErrorsUntilItGoes()
    {
        KxMsgBoxRecorder boxes;
        QWidget form;
        // Errors go to the most recently created navigator; after it is deleted the earlier one
        // takes over, and after both the framework's own box shows the bare text.
        auto *first = new KxnDBNavigator(&form);
        auto *second = new KxnDBNavigator(&form);
        throwFromTheLoop([] { throw KxnRuntimeError("格式错误"); });
        delete second;
        throwFromTheLoop([] { throw KxnRuntimeError("格式错误"); });
        delete first;
        throwFromTheLoop([] { throw KxnRuntimeError("格式错误"); });
        // The navigators add the period; after the last one the framework's box shows the text.
        QStringList texts;
        for (const KxMsgBoxRequest &r : std::as_const(boxes.requests))
            texts << r.text;
        QCOMPARE(texts, (QStringList{"格式错误.", "格式错误.", "格式错误"}));
    }
};

int main(int argc, char **argv)
{
    // The framework application object is created here instead of by QTEST_MAIN, since the
    // error-handler tests go through it.
    KxnApplication app(argc, argv);
    TestDbNavigator test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dbnavigator.moc"
