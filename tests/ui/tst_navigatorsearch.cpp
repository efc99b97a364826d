// The record navigator of the orders form with the windows it searches through: "普通查询"
// opens the query window, whose rows move the form's order; "高级查询" shows the browse
// page and opens the scheme editor, whose "应用" filters the browse list and shows on the
// saved-query button; the catch button answers a pick of one order or of several orders
// selected in the browse list, once.

#include "support_navfixture.h"
#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/TOrdersFormPages.h"

#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXDateEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/edits/KxLookupHook.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "framework/ui/navigator/KxDbNavigatorHooks.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "framework/ui/panels/KxDBInquiryBtn.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/KxFormFilterManage.h"
#include "framework/ui/panels/dataFilterManage.h"
#include "framework/ui/panels/fmLookupWnd.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {

// The orders form with its panels' tables and the navigator; the browse page built.
struct SearchFixture : NavOrdersFixture
{
    explicit SearchFixture(int orders)
        : NavOrdersFixture(orders, false)
    {
        OrdersPanels::seed(fx);
    }

    bool open()
    {
        if (!openForm())
            return false;
        form->Panels->Control->setCurrentIndex(0);
        KxnDBBrwPanel *browse = form->Panels->Browse;
        return QTest::qWaitFor([browse] { return browse->isBuilt(); }, 5000);
    }

    KxnDBBrwPanel *browse() const { return form->Panels->Browse; }

    // Chooses an item of the search menu as the user does: SEARCH, then the item.
    void search(const QString &item)
    {
        nav->Button(kxdbnvFind)->click();
        QMenu *menu = nav->SearchMenu();
        QVERIFY(menu);
        QCOMPARE(NavMenuTexts(menu), (QStringList{"普通查询", "高级查询"}));
        QAction *action = NavMenuItem(menu, item);
        QVERIFY(action);
        menu->hide();
        action->trigger();
    }
};

template<class Window>
Window *shownWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(w); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

class TestNavigatorSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        RegisterLookupWnd();
        RegisterFilterManage();
    }

    void cleanup()
    {
        DBNavigatorHooks() = {};
        SetLookupControlValueHandler({});
        SetProfile(nullptr);
    }

    void normalSearchOpensTheQueryWindowThatMovesTheOrder()
    {
        SearchFixture f(5);
        QVERIFY(f.open());
        f.search("普通查询");
        auto *w = shownWindow<TFormLookupWnd>();
        QVERIFY(w);
        QCOMPARE(w->Table(), QString("ORDERS"));
        QCOMPARE(w->Query()->recordCount(), 5);
        QVERIFY(w->Query()->locate("CODE", "O004"));
        QCOMPARE(f.current(), OrdersProcess::orderERI(4));
        QCOMPARE(f.form->EdtCode->text(), QString("O004"));
        QPointer<TFormLookupWnd> gone(w);
        w->close();
        QTRY_VERIFY(!gone);
        QVERIFY(f.takeBoxes().isEmpty());
    }

    // The query window goes with the form that opened it, in a window and in an MDI area:
    // closed by the user, by the launcher's CloseAll, with the MDI child; no window is
    // left searching a closed form's data.
    void queryWindowGoesWithItsForm_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("how");
        QTest::newRow("window: form closed") << false << "close";
        QTest::newRow("window: launcher CloseAll") << false << "closeall";
        QTest::newRow("MDI: child window closed") << true << "close";
        QTest::newRow("MDI: launcher CloseAll") << true << "closeall";
    }
    void queryWindowGoesWithItsForm()
    {
        QFETCH(bool, mdi);
        QFETCH(QString, how);
        QMdiArea area;   // outlives the process
        SearchFixture f(5);
        if (mdi) {
            area.resize(1024, 700);
            area.show();
            QVERIFY(QTest::qWaitForWindowExposed(&area));
            f.fx.launcher()->SetMdiArea(&area);
        }
        QVERIFY(f.open());
        f.search("普通查询");
        QPointer<TFormLookupWnd> w = shownWindow<TFormLookupWnd>();
        QVERIFY(w);
        QCOMPARE(w->Query()->recordCount(), 5);
        QPointer<TOrdersForm> form = f.form;
        if (how == "closeall") {
            f.fx.launcher()->CloseAll();
        } else if (mdi) {
            QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
            QVERIFY(sub);
            sub->close();
        } else {
            form->close();
        }
        QTRY_VERIFY(!form);
        QTRY_VERIFY(!w);   // closed and deleted
        QVERIFY(!shownWindow<TFormLookupWnd>());
        QVERIFY(f.takeBoxes().isEmpty());
    }

    // A slot of the query window given another field through its chooser drops the value
    // typed for the former one: the next search asks for the new field by what is typed
    // for it, and for the former field no more.
    void queryWindowSlotFollowsItsNewField_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("before");     // typed (text) or "date:yyyy-MM-dd"
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<QString>("field");      // the new field's label
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<QString>("where");
        QTest::newRow("customer to amount") << 2 << "C3" << 1 << "金额" << "300.50" << 3 << "(AMOUNT >= 300.50)";
        QTest::newRow("date to amount") << 1 << "date:2024-05-04" << 3 << "金额" << "400.50" << 2 << "(AMOUNT >= 400.50)";
        QTest::newRow("amount to customer") << 3 << "300.50" << 3 << "客户" << "C4" << 1 << "LIKE '%C4%'";
    }
    void queryWindowSlotFollowsItsNewField()
    {
        QFETCH(int, slot);
        QFETCH(QString, before);
        QFETCH(int, rowsBefore);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, rowsAfter);
        QFETCH(QString, where);
        SearchFixture f(5);
        f.fx.execRepository("INSERT INTO P_SQL VALUES ('QR_ORDERS','CODE,ORDDATE,CUST,AMOUNT','ORDERS','')");
        QVERIFY(f.open());
        f.search("普通查询");
        auto *w = shownWindow<TFormLookupWnd>();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        KxnDBIsPanel *strip = w->IsPanel();
        QCOMPARE(strip->SlotField(3), QString("AMOUNT"));

        // A value for the slot's field, searched with Enter.
        QWidget *edit = strip->TextEdit(slot);
        if (before.startsWith("date:")) {
            edit = strip->DateEdit(slot);
            strip->DateEdit(slot)->setDate(QDate::fromString(before.mid(5), Qt::ISODate));
        } else {
            QTest::keyClicks(edit, before);
        }
        QVERIFY(edit->isVisible());
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(w->Query()->recordCount(), rowsBefore);

        // Another field for the slot, chosen with the mouse.
        QTest::mouseClick(strip->Chooser(slot), Qt::LeftButton);
        QMenu *menu = strip->FieldMenu();
        QTRY_VERIFY(menu->isVisible());
        QAction *choice = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == field)
                choice = a;
        QVERIFY(choice);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(choice).center());
        QTRY_VERIFY(!menu->isVisible());
        KxnEdit *text = strip->TextEdit(slot);
        QVERIFY(text->isVisible());
        QVERIFY(!strip->DateEdit(slot)->isVisible());
        QCOMPARE(text->text(), QString());
        QVERIFY(!strip->DateEdit(slot)->date().isValid());
        QCOMPARE(w->Query()->recordCount(), rowsBefore);   // as searched, until the next search

        // The new field searched by what is typed for it.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(text));
        QTest::keyClicks(text, typed);
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(strip->LastError(), QString());
        QCOMPARE(w->Query()->recordCount(), rowsAfter);
        const QString condition = GetStrPropDef(w->Query(), "SQLWhere", "");
        QVERIFY2(condition.contains(where) && condition.count(" AND ") == 0, qPrintable(condition));
        QVERIFY(f.takeBoxes().isEmpty());
        w->close();
    }

    void advancedSearchAppliesASchemeShownOnTheSchemeButton()
    {
        SearchFixture f(5);
        OrdersPanels::addScheme(f.fx, "tom", "大额", 0, {{"A.AMOUNT", ">=", "300"}});
        QVERIFY(f.open());
        KxnDBInqBtn *inq = f.browse()->InqBtn();
        QCOMPARE(inq->text(), QString("全部"));
        f.form->Panels->Control->setCurrentIndex(2);   // the order's own page
        // The user applies the scheme in the editor ("应用").
        bool used = false;
        QTimer driver;
        connect(&driver, &QTimer::timeout, &driver, [&] {
            if (auto *editor = shownWindow<TKxnFormFilterManage>()) {
                driver.stop();
                QCOMPARE(editor->DM()->KxnQueryFilterManage1->findField("NAME")->asString(), QString("大额"));
                editor->ButtonClick("USE");
                used = true;
            }
        });
        driver.start(10);
        f.search("高级查询");
        QVERIFY(used);
        QVERIFY(!shownWindow<TKxnFormFilterManage>());
        QCOMPARE(f.form->Panels->Control->currentIndex(), 0);   // the browse page is shown
        kx::DataSet *list = f.browse()->BrowseDataSet();
        QCOMPARE(list->recordCount(), 3);   // 300.50, 400.50, 500.50
        QVERIFY(GetStrPropDef(list, "SQLWherePub", "").contains("EXISTS (SELECT 1 FROM (SELECT DISTINCT A.ERI"));
        QCOMPARE(inq->text(), QString("大额"));
        QCOMPARE(f.browse()->IsPanel()->CountButton()->text(), QString("共 3 笔"));
        QVERIFY(f.takeBoxes().isEmpty());
    }

    void catchAnswersAPickOnce_data()
    {
        QTest::addColumn<QString>("multiSelect");
        QTest::addColumn<QString>("reply");
        QTest::newRow("one order: the current one") << "" << "O002";
        QTest::newRow("several: the rows picked in the list") << "1" << "O001\r\nO003";
    }
    void catchAnswersAPickOnce()
    {
        QFETCH(QString, multiSelect);
        SearchFixture f(4);
        KxnRequestInfo request;
        request.SetParams({"CATCHFLD=CODE", "BEGINVALUE=O002", "MULTISELECT=" + multiSelect});
        request.SetWaiting(true);
        int replies = 0;
        request.OnReplied = [&replies](KxnRequestInfo *, bool) { ++replies; };
        request.RegisterFor(OrdersProcess::PrcOrdersERI);
        QVERIFY(f.open());
        QCOMPARE(f.current(), OrdersProcess::orderERI(2));
        KxnDBGrid *grid = f.browse()->MasterGrid();
        QItemSelectionModel *sel = grid->view()->selectionModel();
        for (int row : {2, 0})
            sel->select(grid->view()->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QPointer<QWidget> form(f.form);
        f.nav->Button(kxdbnvCatch)->click();
        QCOMPARE(replies, 1);
        QVERIFY(!request.IsCancelled());
        QTEST(request.ReplyText(), "reply");
        QVERIFY(!form || !form->isVisible());
    }
};

QTEST_MAIN(TestNavigatorSearch)
#include "tst_navigatorsearch.moc"
