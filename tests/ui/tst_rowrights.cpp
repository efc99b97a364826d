// A user reaches only the orders he may see through every window that lists or opens
// orders: the browse page, the record navigator's first/next/last/prior, the query window
// "普通查询", a lookup on the orders from another form, a record opened by its ERI (the
// relation view's and the diagram's links), the search page's range and the relation
// view, which draws an order he may not see without its detail lines and never opens it.
// Two users: tom denied the warehouse right "G" (he works in W1: the odd orders) and tom
// under the staff and editor filter ("PERMISSION" on, his editor list 'tom': the even
// orders, entered by him). Each window is used before the browse page was ever shown (the
// form opens on another page) and after it was, with the form top-level and in an MDI area.

#include "support_navfixture.h"
#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/TOrdersFormPages.h"

#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/controller/KxnVchrRelRecorder.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/edits/KxLookupHook.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/navigator/KxDbNavigatorHooks.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "framework/ui/panels/KXDBSrhPanel.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/fmDbSrhItem.h"
#include "framework/ui/panels/fmLookupWnd.h"
#include "framework/ui/relations/KxRelPanel.h"
#include "framework/ui/relations/KxnVchrRelNode.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QtTest>

#include <memory>

namespace {

constexpr int kOrders = 12;

// The ERIs a data set lists, in its order, read without moving it.
QStringList erisOf(kx::DataSet *ds)
{
    QStringList out;
    if (!ds || !ds->active())
        return out;
    const kx::Field *eri = ds->findField("ERI");
    for (int row = 0; eri && row < ds->rowCount(); ++row)
        out << ds->valueAt(row, eri).toString().trimmed();
    return out;
}

QStringList sorted(QStringList list)
{
    list.removeDuplicates();
    list.sort();
    return list;
}

template<class Window>
Window *shownWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(w); window && window->isVisible())
            return window;
    return nullptr;
}

// The orders form of a restricted user, with a second process on the same form class
// (whose forms look orders up) and the relation table.
struct RowsFixture : NavOrdersFixture
{
    std::unique_ptr<KxnPrcRights> rights;
    std::unique_ptr<KxnProfile> settings;
    QStringList allowed, denied;

    explicit RowsFixture(const QString &restriction)
        : NavOrdersFixture(kOrders, false)
    {
        OrdersPanels::seed(fx);
        OrdersPanels::addWarehouses(fx);   // W1 (tom): the odd orders, W2 (ann): the even ones
        const QString delivery = fx.addProcess("DELIVERY", "TOrdersForm", "出货");
        // Every order was entered by the staff of its warehouse.
        fx.exec("UPDATE ORDERS SET EDITORCODE=CASE WHEN GWN='W1' THEN 'ann' ELSE 'tom' END");
        fx.exec("ALTER TABLE STAFFER ADD STAFFS VARCHAR(200)");
        fx.exec("ALTER TABLE STAFFER ADD EDITORS VARCHAR(200)");
        bool odd = true;
        if (restriction == "G") {
            rights = std::make_unique<KxnPrcRights>();
            // No process registry: each process has the number of its P_PRC row.
            rights->SetDenied("101", "G");
            rights->SetDenied(fx.repositoryValue("SELECT WEIGHT FROM P_PRC WHERE ERI=?", {delivery}).toString(), "G");
        } else {
            fx.exec("UPDATE STAFFER SET EDITORS=? WHERE CODE='tom'", {QString("'tom'")});
            settings = OrdersPanels::profile(fx, {{"PERMISSION", "1"}});
            odd = false;
        }
        for (int n = 1; n <= kOrders; ++n)
            ((n % 2 == 1) == odd ? allowed : denied) << OrdersProcess::orderERI(n);
        // The relation table, known to the dictionary.
        fx.exec("CREATE TABLE VCHRREL (ERI VARCHAR(16) PRIMARY KEY, TRGERI VARCHAR(16), MASTTRGERI VARCHAR(16), "
                "SRCERI VARCHAR(16), MASTSRCERI VARCHAR(16))");
        fx.execRepository("INSERT INTO P_TBL (ERI,WEIGHT,NAME,TBLNAME,CAPTION,CONDITION) VALUES "
                          "('0010000000000023',110,'VCHRREL','','单据关系','')");
        fx.dictionary()->Load();
    }

    ~RowsFixture()
    {
        delete GetVchrRelCtl();   // it asks the next fixture's dictionary anew
    }

    KxnDBCursor *cursor() const { return form->DBCtlOrders->Cursor(); }

    // The order the form holds, after checking the record's data set holds no other.
    QString shown() const
    {
        const QStringList held = erisOf(form->QryOrders);
        return held.size() == 1 ? held.first() : QString("%1 orders held").arg(held.size());
    }
};

// A button edit on a form that looks an order's code up, as a form of another process has.
KxnBtnEdit *orderCodeEdit(QWidget *form)
{
    auto *edit = new KxnBtnEdit(form);
    edit->setObjectName("EdtOrderRef");
    edit->setEditForTable("ORDERS");
    edit->setProperty("EditForField", "CODE");
    edit->show();
    return edit;
}

// --- the windows: each answers the orders it let the user reach -------------------------------

QStringList throughBrowsePage(RowsFixture &f)
{
    f.form->Panels->Control->setCurrentIndex(0);
    KxnDBBrwPanel *brw = f.form->Panels->Browse;
    if (!QTest::qWaitFor([brw] { return brw->isBuilt(); }, 5000))
        return {"the browse page was not built"};
    return erisOf(brw->BrowseDataSet());
}

QStringList throughNavigator(RowsFixture &f)
{
    QStringList reached;
    const auto press = [&](int button) {
        f.nav->DoButtonAction(button, false);
        reached << f.shown();
    };
    press(kxdbnvFirst);
    for (int i = 0; i < kOrders + 2; ++i)
        press(kxdbnvNext);
    press(kxdbnvLast);
    for (int i = 0; i < kOrders + 2; ++i)
        press(kxdbnvPrev);
    return reached;
}

QStringList throughQueryWindow(RowsFixture &f)
{
    f.nav->Button(kxdbnvFind)->click();
    QMenu *menu = f.nav->SearchMenu();
    QAction *normal = menu ? NavMenuItem(menu, "普通查询") : nullptr;
    if (!normal)
        return {"no 普通查询"};
    menu->hide();
    normal->trigger();
    auto *query = shownWindow<TFormLookupWnd>();
    if (!query)
        return {"no query window"};
    QStringList reached = erisOf(query->Query());
    // No search of the window lifts the restriction; moving in it moves the form.
    for (const QString &typed : {QString("*"), QString(), QString("O0")}) {
        query->IsPanel()->TextEdit(0)->setText(typed);
        query->IsPanel()->Search();
        reached += erisOf(query->Query());
        kx::DataSet *rows = query->Query();
        for (rows->first(); !rows->eof(); rows->next())
            reached << f.shown();
    }
    query->close();
    return reached;
}

QStringList throughLookup(RowsFixture &f)
{
    TOrdersForm *other = f.fx.openForm("DELIVERY");
    if (!other || other == f.form)
        return {"no second form"};
    QStringList reached{"the lookup did not open"};
    TFormLookupWnd::SetModalRunner([&reached](TFormLookupWnd *w) {
        reached = erisOf(w->Query());
        for (const QString &typed : {QString("*"), QString()}) {
            w->IsPanel()->TextEdit(0)->setText(typed);
            w->IsPanel()->Search();
            reached += erisOf(w->Query());
        }
        return int(QDialog::Rejected);
    });
    orderCodeEdit(other)->DoLookup();
    TFormLookupWnd::SetModalRunner({});
    return reached;
}

QStringList throughOpenRecordByERI(RowsFixture &f)
{
    QStringList reached;
    for (int n = 1; n <= kOrders; ++n) {
        const QString before = f.shown();
        f.fx.launcher()->OpenRecordByERI(OrdersProcess::orderERI(n));
        reached << f.shown();
        const QStringList boxes = f.takeBoxes();
        if (f.allowed.contains(OrdersProcess::orderERI(n))) {
            // An order the user may see is the one shown, without a word.
            if (f.shown() != OrdersProcess::orderERI(n))
                return {"order " + QString::number(n) + " not shown"};
            if (!boxes.isEmpty())
                return {"order " + QString::number(n) + " said " + boxes.join('|')};
        } else {
            // Another order is refused once, by a box, and the form stays where it was.
            if (boxes != QStringList{QStringLiteral("您无查看此单据的权限，请洽系统管理者！")})
                return {"order " + QString::number(n) + " refused with " + boxes.join('|')};
            if (f.shown() != before)
                return {"order " + QString::number(n) + " moved the form"};
        }
    }
    return reached;
}

QStringList throughSearchPage(RowsFixture &f)
{
    KxnDBSrhPanel::SetInputRunner([](TFormDbSrhItem *item) {
        qobject_cast<QLineEdit *>(item->FirstEdit(0))->setText("O001");
        qobject_cast<QLineEdit *>(item->SecondEdit(0))->setText("O012");
        return int(QDialog::Accepted);
    });
    f.form->Panels->Control->setCurrentIndex(1);
    f.form->Panels->Search->LinkClicked("IQR:0");
    KxnDBSrhPanel::SetInputRunner({});
    return erisOf(f.cursor()->Current());
}

// The relation view of the order shown, related to every other order. An order the user
// may not see is drawn without its detail lines and does not open.
QStringList throughRelationView(RowsFixture &f)
{
    const QString root = f.form->GetCurrentERI();
    int n = 0;
    for (int i = 1; i <= kOrders; ++i)
        if (OrdersProcess::orderERI(i) != root)
            f.fx.exec("INSERT INTO VCHRREL VALUES (?,?,?,?,?)",
                      {QString("032%1").arg(++n, 13, 10, QLatin1Char('0')), OrdersProcess::orderERI(i),
                       OrdersProcess::orderERI(i), root, root});
    auto *panel = new KxnRelPanel;
    const int tab = f.form->PagesLines->addTab(panel, "关系图");
    f.form->PagesLines->setTabVisible(tab, false);
    f.nav->SetRelPanel(panel);
    f.nav->DrawRelationView();
    auto *drawn = qobject_cast<KxnVchrRelNode *>(f.nav->RelationRoot());
    if (!drawn)
        return {"nothing drawn"};
    QStringList reached;
    for (KxnVchrRelNode *node : drawn->Drawing()->nodes()) {
        const QString number = node->DetailTexts().at(1);
        const bool linesShown = node->DetailLinesShown().contains(true);
        if (node->IsDenied()) {
            // The table only: no line, nothing read, no number to click, and no opening.
            if (linesShown || number != "单号:" || !node->NumberLineRect().isEmpty()
                || !node->HintAt(node->rect().center()).isEmpty())
                reached << node->ERI() + " shows " + node->DetailTexts().join(u' ');
            if (node->Title() != "订单主档")
                reached << node->ERI() + " titled " + node->Title();
            node->OpenDocument();
            reached << f.shown();
        } else {
            if (!linesShown || number == "单号:" || node->NumberLineRect().isEmpty())
                reached << node->ERI() + " drawn without its lines";
            reached << node->ERI();
        }
    }
    return reached;
}

} // namespace

class TestRowRights : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { RegisterLookupWnd(); }

    void cleanup()
    {
        DBNavigatorHooks() = {};
        SetLookupControlValueHandler({});
        TFormLookupWnd::SetModalRunner({});
        KxnDBSrhPanel::SetInputRunner({});
        SetProfile(nullptr);
    }

    void everyWindowReachesOnlyTheUsersOrders_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("restriction");   // "G" or "PERMISSION"
        QTest::addColumn<bool>("browsedFirst");     // the browse page was shown before
        QTest::addColumn<bool>("mdi");
        // Windows that list the orders list exactly the user's; the others reach no other.
        const QStringList windows{"browse page", "navigator", "query window", "lookup", "OpenRecordByERI",
                                  "search page", "relation view"};
        for (const QString &restriction : {QString("G"), QString("PERMISSION")})
            for (const QString &window : windows)
                for (const bool browsedFirst : {false, true})
                    for (const bool mdi : {false, true}) {
                        if (mdi && browsedFirst)
                            continue;
                        QTest::addRow("%s, %s, %s%s", qPrintable(window), qPrintable(restriction),
                                      browsedFirst ? "after the browse page" : "before the browse page",
                                      mdi ? ", MDI" : "")
                            << window << restriction << browsedFirst << mdi;
                    }
    }
    void everyWindowReachesOnlyTheUsersOrders()
    {
        QFETCH(QString, window);
        QFETCH(QString, restriction);
        QFETCH(bool, browsedFirst);
        QFETCH(bool, mdi);
        QMdiArea area;   // outlives the process
        RowsFixture f(restriction);
        if (mdi) {
            area.resize(1024, 700);
            area.show();
            QVERIFY(QTest::qWaitForWindowExposed(&area));
            f.fx.launcher()->SetMdiArea(&area);
        }
        QVERIFY(f.openForm());
        QCOMPARE(f.form->Panels->Browse->isBuilt(), false);   // the form opens on another page
        if (browsedFirst)
            QCOMPARE(sorted(throughBrowsePage(f)), f.allowed);
        // The order shown from the start is one of the user's.
        QVERIFY2(f.allowed.contains(f.shown()), qPrintable(f.shown()));

        const QStringList reached = window == "browse page"       ? throughBrowsePage(f)
                                    : window == "navigator"       ? throughNavigator(f)
                                    : window == "query window"    ? throughQueryWindow(f)
                                    : window == "lookup"          ? throughLookup(f)
                                    : window == "OpenRecordByERI" ? throughOpenRecordByERI(f)
                                    : window == "search page"     ? throughSearchPage(f)
                                                                  : throughRelationView(f);
        // Every window reaches each of the user's orders and no other.
        QCOMPARE(sorted(reached), f.allowed);
        QVERIFY2(f.allowed.contains(f.shown()), qPrintable(f.shown()));
        QVERIFY(f.takeBoxes().isEmpty());
    }
};

QTEST_MAIN(TestRowRights)
#include "tst_rowrights.moc"
