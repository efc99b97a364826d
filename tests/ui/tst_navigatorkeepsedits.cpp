// What the user typed into a document is kept until the user says otherwise: the question
// "储存编辑中的资料吗 ?" answered Yes keeps the form open when the save did not happen (a
// value an edit or a grid cell refuses stops it), No drops and Cancel keeps without another
// box, a refused right refuses only the action and gives the focus back, a save or cancel
// sent by the form's own code ends the navigator's edit mode without asking while a post
// into the data set's cache does not, and Esc in the favourites window asks as closing
// does; Enter in the date edit stores a corrected date at once. The orders form is opened
// through the launcher, top-level and inside a host's MDI area.

#include "support_navfixture.h"

#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/edits/KXDbDateEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "framework/ui/navigator/fmFavorite.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>

namespace {

const QString kAskSave = QStringLiteral("储存编辑中的资料吗 ?");
const QString kDenied = QStringLiteral("您无%1的权限，请洽系统管理者！");
const QString kRefusedCode = QStringLiteral("单号须以 N 开头");
const QString kUnknownCode = QStringLiteral("输入的代号不存在:%1，请修正或按 Esc 键放弃!");

// The orders form opened top-level or as a sub-window of the host's MDI area, its order
// code refusing a code that does not begin with N.
struct KeptEditsFixture
{
    QMdiArea area;   // outlives the process: its forms close first
    NavOrdersFixture f{1, false};

    explicit KeptEditsFixture(bool mdi)
    {
        if (mdi) {
            area.resize(900, 700);
            area.show();
            QVERIFY(QTest::qWaitForWindowActive(&area));
            f.fx.launcher()->SetMdiArea(&area);
        }
        QVERIFY(f.openForm());
        f.nav->isContinueInsert = false;
        f.form->QryOrders->findField("CODE")->OnValidate = [](kx::Field &code) {
            if (!code.asString().startsWith(u'N'))
                throw kx::EDatabaseError(kRefusedCode);
        };
    }

    bool formShown(const QPointer<TOrdersForm> &form) const { return form && form->isVisible(); }
};

void addPlacements()
{
    QTest::addColumn<bool>("mdi");
    QTest::newRow("top-level") << false;
    QTest::newRow("mdi") << true;
}

// The favourites table with one favourite (number 2, "订单"), known to the dictionary.
void FavouritesTable(NavOrdersFixture &f)
{
    f.fx.exec("CREATE TABLE SHORTCUT (ERI VARCHAR(16) PRIMARY KEY, TYPE SMALLINT, STAFF VARCHAR(10), "
              "SGROUP VARCHAR(20), NR SMALLINT, DESCRIP VARCHAR(40), SKEY VARCHAR(40), LASTUPD VARCHAR(12))");
    f.fx.execRepository("INSERT INTO P_TBL VALUES ('0010000000000009',120,'SHORTCUT','','常用作业','')");
    f.fx.dictionary()->Load();
    f.fx.exec("INSERT INTO SHORTCUT VALUES ('03C0000000000001',0,'tom','',2,'订单','ORDERS','')");
}

// The editor of the product cell of the order's lines, opened and focused.
QLineEdit *openProductCell(NavOrdersFixture &f)
{
    KxnDBGrid *grid = f.form->GridLines;
    f.form->PagesLines->setCurrentWidget(grid);
    grid->setFocus();
    if (!grid->setFocusedColumn(grid->columnByFieldName("ITEM")))
        return nullptr;
    grid->editCurrent();
    auto *delegate = qobject_cast<KxGridDelegate *>(grid->view()->itemDelegate());
    return delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
}

} // namespace

class TestNavigatorKeepsEdits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void yesWithARefusedValueKeepsTheFormAndTheOrder_data() { addPlacements(); }
    void yesWithARefusedValueKeepsTheFormAndTheOrder()
    {
        QFETCH(bool, mdi);
        KeptEditsFixture k(mdi);
        NavOrdersFixture &f = k.f;
        QPointer<TOrdersForm> form(f.form);
        f.key(Qt::Key_F2);
        QVERIFY(f.typeLine());
        f.type("X12");
        f.boxes.answerWith = [](const KxMsgBoxRequest &) { return 6; };
        f.key(Qt::Key_F10);
        // The save was refused by the code edit: the question, the refusal once, and the
        // order still there to be corrected.
        QTRY_COMPARE(f.boxes.requests.size(), 2);
        QTest::qWait(20);
        QCOMPARE(f.takeBoxes(), (QStringList{kAskSave, kRefusedCode}));
        QVERIFY(k.formShown(form));
        QVERIFY(f.nav->isEditing());
        QCOMPARE(f.state(), 3);
        QCOMPARE(f.orderCount(), 1);
        // Corrected, the same question saves it and closes the form.
        QTRY_COMPARE(QApplication::focusWidget(), f.form->EdtCode);
        f.form->EdtCode->selectAll();
        f.type("N12");
        f.key(Qt::Key_F10);
        QCOMPARE(f.takeBoxes(), QStringList{kAskSave});
        QCOMPARE(f.fx.value("SELECT COUNT(*) FROM ORDERS WHERE CODE='N12'").toInt(), 1);
        QTRY_VERIFY(!k.formShown(form));
    }

    void aRefusedRightKeepsTheOrderBeingTyped_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("word");
        QTest::newRow("transfer by F8") << "R" << int(Qt::Key_F8) << "抛转";
        QTest::newRow("delete") << "D" << 0 << "删除";
    }
    void aRefusedRightKeepsTheOrderBeingTyped()
    {
        QFETCH(QString, letter);
        QFETCH(int, key);
        QFETCH(QString, word);
        KeptEditsFixture k(false);
        NavOrdersFixture &f = k.f;
        KxnPrcRights rights;
        rights.SetDenied("101", letter);   // the orders process is number 101
        f.key(Qt::Key_F2);
        QVERIFY(f.typeLine());
        f.type("N500");
        if (key)
            f.key(Qt::Key(key));
        else
            f.nav->DoButtonAction(kxdbnvDelete, true);
        QCOMPARE(f.takeBoxes(), QStringList{kDenied.arg(word)});
        // The order is still being typed, as typed, and the typing goes on where it was.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.form->EdtCode));
        QVERIFY(f.nav->isEditing());
        QCOMPARE(f.state(), 3);
        QCOMPARE(f.form->EdtCode->text(), QString("N500"));
        f.key(Qt::Key_F7);
        QCOMPARE(f.fx.value("SELECT COUNT(*) FROM ORDERS WHERE CODE='N500'").toInt(), 1);
        QVERIFY(!f.nav->isEditing());
    }

    void aPostOrCancelByTheFormsCodeEndsEditModeWithoutAsking_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("orders");
        QTest::newRow("post") << false << QString(KxMsg::POST) << 2;
        QTest::newRow("cancel") << false << QString(KxMsg::CANCEL) << 1;
        QTest::newRow("post in mdi") << true << QString(KxMsg::POST) << 2;
    }
    void aPostOrCancelByTheFormsCodeEndsEditModeWithoutAsking()
    {
        QFETCH(bool, mdi);
        QFETCH(QString, command);
        KeptEditsFixture k(mdi);
        NavOrdersFixture &f = k.f;
        const QStringList browsing = f.shownButtons();
        f.key(Qt::Key_F2);
        QVERIFY(f.typeLine());
        f.type("N600");
        QVERIFY(f.nav->isEditing());
        // Whatever the answer would be, no question may come.
        f.boxes.answerWith = [](const KxMsgBoxRequest &) { return 2; };
        SendKxnMsg(f.form, f.form->DBCtlOrders, command);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QCOMPARE(f.state(), 1);
        QTEST(f.orderCount(), "orders");
        QVERIFY(!f.nav->isEditing());
        QCOMPARE(f.shownButtons(), browsing);
        // Closing now asks nothing either.
        QPointer<TOrdersForm> form(f.form);
        f.key(Qt::Key_F10);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QTRY_VERIFY(!k.formShown(form));
    }

    // Whichever way the refused date was left (Enter, Tab, Shift+Tab, F7 to save), the
    // corrected date is stored by the next Enter, which moves on.
    void enterAfterARefusedDateStoresTheCorrectedDate_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<int>("leaveKey");
        const QList<std::pair<const char *, int>> keys{
            {"Enter", int(Qt::Key_Return)}, {"Tab", int(Qt::Key_Tab)}, {"Shift+Tab", int(Qt::Key_Backtab)}, {"F7", int(Qt::Key_F7)}};
        for (const bool mdi : {false, true})
            for (const auto &[name, key] : keys)
                QTest::newRow(qPrintable(QString("%1, %2").arg(mdi ? "MDI" : "top-level", name))) << mdi << key;
    }
    void enterAfterARefusedDateStoresTheCorrectedDate()
    {
        QFETCH(bool, mdi);
        QFETCH(int, leaveKey);
        KeptEditsFixture k(mdi);
        NavOrdersFixture &f = k.f;
        const QDate before = f.form->QryOrders->findField("ORDDATE")->asDateTime().date();
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        KxnDbDateEdit *date = f.form->EdtDate;
        date->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(date->hasFocus());
        date->selectAll();
        f.type("2024/2/30");
        f.key(Qt::Key(leaveKey), leaveKey == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QTRY_VERIFY(!f.boxes.requests.isEmpty());
        QCOMPARE(f.takeBoxes(), QStringList{"无效的日期!"});
        QVERIFY(f.nav->isEditing());
        QTRY_VERIFY(date->hasFocus());
        QCOMPARE(f.form->QryOrders->findField("ORDDATE")->asDateTime().date(), before);
        // Corrected, the next Enter stores it and moves on.
        date->selectAll();
        f.type("2024/6/2");
        f.key(Qt::Key_Return);
        QCOMPARE(f.form->QryOrders->findField("ORDDATE")->asDateTime().date(), QDate(2024, 6, 2));
        QTRY_VERIFY(!date->hasFocus());
        QCOMPARE(f.takeBoxes(), QStringList{});
        f.key(Qt::Key_F7);
        QCOMPARE(f.fx.value("SELECT COUNT(*) FROM ORDERS WHERE ORDDATE LIKE '2024-06-02%'").toInt(), 1);
    }

    // The refused date holds back the next Enter of its own edit only: once the focus went
    // to another form open beside it (another process's sub-window), Enter there stores
    // and moves on.
    void aRefusedDateHoldsOnlyItsOwnFormsEnter()
    {
        KeptEditsFixture k(true);
        NavOrdersFixture &f = k.f;
        f.key(Qt::Key_F3);
        KxnDbDateEdit *date = f.form->EdtDate;
        date->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(date->hasFocus());
        date->selectAll();
        f.type("2024/2/30");
        f.key(Qt::Key_Tab);
        QTRY_VERIFY(!f.boxes.requests.isEmpty());
        QCOMPARE(f.takeBoxes(), QStringList{"无效的日期!"});

        f.fx.addProcess("ORDERS2", QLatin1String(TOrdersForm::ClassName), "订单二");
        TOrdersForm *other = f.fx.openForm("ORDERS2");
        QVERIFY(other && other != f.form);
        QTRY_VERIFY(other->isActiveWindow() || other->isAncestorOf(QApplication::focusWidget()));
        auto *otherNav = static_cast<KxnDBNavigator *>(other->NavOrders);
        other->EdtCust->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->EdtCust->hasFocus());
        QTest::keyClick(other->EdtCust, Qt::Key_F3);
        QVERIFY(otherNav->isEditing());
        other->EdtCust->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->EdtCust->hasFocus());
        other->EdtCust->selectAll();
        QTest::keyClicks(other->EdtCust, "C2");
        QTest::keyClick(other->EdtCust, Qt::Key_Return);
        QCOMPARE(f.takeBoxes(), QStringList{});
        QTRY_VERIFY(!other->EdtCust->hasFocus());
        QCOMPARE(other->QryOrders->findField("CUST")->asString(), QString("C2"));
    }

    // A post that reached only the data set's cache (the form's code posting the data set
    // itself) saved nothing: the navigator stays editing and closing asks.
    void aPostIntoTheCacheLeavesTheDocumentToBeSaved_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        QTest::newRow("yes: saved") << false << 6 << "C2";
        QTest::newRow("cancel: stays") << false << 2 << "C1";
        QTest::newRow("yes in mdi: saved") << true << 6 << "C2";
    }
    void aPostIntoTheCacheLeavesTheDocumentToBeSaved()
    {
        QFETCH(bool, mdi);
        QFETCH(int, answer);
        KeptEditsFixture k(mdi);
        NavOrdersFixture &f = k.f;
        QPointer<TOrdersForm> form(f.form);
        const QString eri = f.current();
        const QStringList editing = [&] {
            f.key(Qt::Key_F3);
            return f.shownButtons();
        }();
        f.form->EdtCust->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(f.form->EdtCust->hasFocus());
        f.form->EdtCust->selectAll();
        f.type("C2");
        f.key(Qt::Key_Tab);
        kx::DataSet *orders = f.form->QryOrders;
        orders->post();
        QVERIFY(orders->updatesPending());
        QVERIFY(f.nav->isEditing());
        QCOMPARE(f.shownButtons(), editing);
        QCOMPARE(f.state(), 2);
        f.boxes.answerWith = [answer](const KxMsgBoxRequest &) { return answer; };
        f.key(Qt::Key_F10);
        QCOMPARE(f.takeBoxes(), QStringList{kAskSave});
        QTEST(f.fx.value("SELECT CUST FROM ORDERS WHERE ERI=?", {eri}).toString(), "stored");
        if (answer == 2) {
            QVERIFY(k.formShown(form));
            QVERIFY(f.nav->isEditing());
        } else {
            QTRY_VERIFY(!k.formShown(form));
        }
    }

    // A value the product cell refuses stops the save and the close by every door: the
    // refusal is said once, the form stays with the cell's editor open on the typed text,
    // and nothing is written.
    void aRefusedCellValueStopsTheSaveAndTheClose_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("door");
        QTest::addColumn<int>("level");
        for (int level : {0, 1}) {
            const QString at = QStringLiteral(", type-ahead level %1").arg(level);
            QTest::newRow(qPrintable("F7" + at)) << false << "F7" << level;
            QTest::newRow(qPrintable("F10, yes" + at)) << false << "F10" << level;
            QTest::newRow(qPrintable("close(), yes" + at)) << false << "close" << level;
            QTest::newRow(qPrintable("mdi F7" + at)) << true << "F7" << level;
            QTest::newRow(qPrintable("mdi sub-window close, yes" + at)) << true << "subwindow" << level;
        }
    }
    void aRefusedCellValueStopsTheSaveAndTheClose()
    {
        QFETCH(bool, mdi);
        QFETCH(QString, door);
        QFETCH(int, level);
        KeptEditsFixture k(mdi);
        NavOrdersFixture &f = k.f;
        f.fx.sys()->TypeAheadLevel = level;
        QPointer<TOrdersForm> form(f.form);
        f.key(Qt::Key_F2);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.form->EdtCode));
        f.type("N77");
        QPointer<QLineEdit> cell = openProductCell(f);
        QVERIFY(cell);
        QTRY_VERIFY(cell->hasFocus());
        cell->selectAll();
        f.type("zzz");
        f.boxes.answerWith = [](const KxMsgBoxRequest &) { return 6; };
        if (door == "F7" || door == "F10") {
            f.key(door == "F7" ? Qt::Key_F7 : Qt::Key_F10);
        } else if (door == "close") {
            f.form->close();
        } else {
            auto *sub = qobject_cast<QMdiSubWindow *>(f.form->parentWidget());
            QVERIFY(sub);
            sub->close();
        }
        QTRY_VERIFY(!f.boxes.requests.isEmpty());
        QTest::qWait(20);
        const QStringList boxes = f.takeBoxes();
        QCOMPARE(boxes.count(kUnknownCode.arg("zzz")), 1);
        QCOMPARE(boxes.size(), door == "F7" ? 1 : 2);
        QVERIFY(k.formShown(form));
        QVERIFY(f.nav->isEditing());
        QCOMPARE(f.state(), 3);
        QCOMPARE(f.orderCount(), 1);
        QVERIFY(cell);
        QTRY_VERIFY(cell->hasFocus());
        QCOMPARE(cell->text(), QString("zzz"));
    }

    // "No" drops what was typed without checking it, "Cancel" keeps it as typed: neither
    // shows more than the question, whatever the control holding a refused value.
    void noAndCancelShowOnlyTheQuestion_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("answer");
        QTest::newRow("code edit, no") << "code" << 7;
        QTest::newRow("code edit, cancel") << "code" << 2;
        QTest::newRow("product cell, no") << "product" << 7;
        QTest::newRow("product cell, cancel") << "product" << 2;
    }
    void noAndCancelShowOnlyTheQuestion()
    {
        QFETCH(QString, control);
        QFETCH(int, answer);
        KeptEditsFixture k(false);
        NavOrdersFixture &f = k.f;
        QPointer<TOrdersForm> form(f.form);
        f.key(Qt::Key_F2);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.form->EdtCode));
        QPointer<QLineEdit> edit = f.form->EdtCode;
        QString typed = "X12";   // refused by the code's check
        if (control == "product") {
            f.type("N77");
            edit = openProductCell(f);
            QVERIFY(edit);
            QTRY_VERIFY(edit->hasFocus());
            edit->selectAll();
            typed = "zzz";   // no such product
        }
        f.type(typed);
        f.boxes.answerWith = [answer](const KxMsgBoxRequest &) { return answer; };
        f.key(Qt::Key_F10);
        QTest::qWait(50);
        QCOMPARE(f.takeBoxes(), QStringList{kAskSave});
        QCOMPARE(f.orderCount(), 1);
        if (answer == 7) {
            QTRY_VERIFY(!k.formShown(form));
            return;
        }
        QVERIFY(k.formShown(form));
        QVERIFY(f.nav->isEditing());
        QVERIFY(edit);
        QVERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), typed);
    }

    // The favourites window: a caption typed into its grid and stored by Enter is only in
    // the data set's cache; Esc asks, and Yes saves it.
    void enterInTheFavouritesGridThenEscAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("closed");
        QTest::newRow("yes: saved") << 6 << QString::fromUtf8("订单&明细") << true;
        QTest::newRow("cancel: stays") << 2 << QString::fromUtf8("订单") << false;
    }
    void enterInTheFavouritesGridThenEscAsks()
    {
        QFETCH(int, answer);
        NavOrdersFixture f(1, false);
        FavouritesTable(f);
        TFormFavorite window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        KxnDBGrid *grid = window.KxnDBGrid1;
        grid->setFocus();
        window.KxnDBNavigator1->DoButtonAction(kxdbnvEdit, false);
        QVERIFY(window.KxnDBNavigator1->isEditing());
        QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("DESCRIP")));
        grid->editCurrent();
        auto *delegate = qobject_cast<KxGridDelegate *>(grid->view()->itemDelegate());
        QPointer<QLineEdit> cell = delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
        QVERIFY(cell);
        cell->selectAll();
        for (const QChar c : QString::fromUtf8("订单&明细"))
            QTest::sendKeyEvent(QTest::Click, cell, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(cell, Qt::Key_Return);
        // Enter stored the caption in the data set's cache and went on to a new row.
        QVERIFY(static_cast<kx::DataSet *>(window.KxnQueryShortcut)->updatesPending());
        QVERIFY(window.KxnDBNavigator1->isEditing());
        f.boxes.answerWith = [answer](const KxMsgBoxRequest &) { return answer; };
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(f.takeBoxes(), QStringList{kAskSave});
        QTEST(f.fx.value("SELECT DESCRIP FROM SHORTCUT WHERE SKEY='ORDERS'").toString(), "stored");
        QCOMPARE(f.fx.value("SELECT COUNT(*) FROM SHORTCUT").toInt(), 1);
        QTEST(!window.isVisible(), "closed");
        QCOMPARE(window.KxnDBNavigator1->isEditing(), window.isVisible());
        f.boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };
    }

    void escInTheFavouritesWindowAsksAboutTheEdit_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("closed");
        QTest::newRow("yes: saved") << 6 << 9 << true;
        QTest::newRow("no: dropped") << 7 << 2 << true;
        QTest::newRow("cancel: stays") << 2 << 2 << false;
    }
    void escInTheFavouritesWindowAsksAboutTheEdit()
    {
        QFETCH(int, answer);
        NavOrdersFixture f(1, false);
        FavouritesTable(f);
        TFormFavorite window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.KxnDBNavigator1->DoButtonAction(kxdbnvEdit, false);
        QVERIFY(window.KxnDBNavigator1->isEditing());
        window.KxnQueryShortcut->findField("NR")->setAsInteger(9);
        f.boxes.answerWith = [answer](const KxMsgBoxRequest &) { return answer; };
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(f.takeBoxes(), QStringList{kAskSave});
        QTEST(f.fx.value("SELECT NR FROM SHORTCUT WHERE SKEY='ORDERS'").toInt(), "number");
        QTEST(!window.isVisible(), "closed");
        QCOMPARE(window.KxnDBNavigator1->isEditing(), window.isVisible());
        f.boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };
    }
};

int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    TestNavigatorKeepsEdits test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_navigatorkeepsedits.moc"
