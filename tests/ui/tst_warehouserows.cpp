// A user denied the warehouse right "G" lists only the orders of his own warehouse in
// every window that lists orders: the browse page, the query window of the record
// navigator ("普通查询"), a lookup on the orders opened from another form, and the search
// page's range; no search of those windows lifts it. The lookup counts the rights of the
// process whose form opened it, whichever window is active.

#include "support_navfixture.h"
#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/TOrdersFormPages.h"

#include "framework/data/repository/KxPD.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/edits/KxLookupHook.h"
#include "framework/ui/navigator/KxDbNavigatorHooks.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "framework/ui/panels/KXDBSrhPanel.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/fmDbSrhItem.h"
#include "framework/ui/panels/fmLookupWnd.h"
#include "platform/vcl/DataSet.h"

#include <QLineEdit>
#include <QtTest>

namespace {

// The warehouses of the orders a data set lists, read from the table by ERI.
QStringList warehousesOf(OrdersProcess &fx, kx::DataSet *ds)
{
    QStringList out;
    for (ds->first(); !ds->eof(); ds->next())
        out << fx.value("SELECT GWN FROM ORDERS WHERE ERI=?", {GetRecordERI(ds)}).toString();
    ds->first();
    out.removeDuplicates();
    out.sort();
    return out;
}

template<class Window>
Window *shownWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(w); window && window->isVisible())
            return window;
    return nullptr;
}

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

} // namespace

class TestWarehouseRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        RegisterLookupWnd();
    }

    void cleanup()
    {
        DBNavigatorHooks() = {};
        SetLookupControlValueHandler({});
        TFormLookupWnd::SetModalRunner({});
        KxnDBSrhPanel::SetInputRunner({});
        SetProfile(nullptr);
    }

    void everyWindowListsOnlyTheUsersWarehouse()
    {
        NavOrdersFixture f(12, false);
        OrdersPanels::seed(f.fx);
        OrdersPanels::addWarehouses(f.fx);   // tom works in W1: the odd orders
        const QString delivery = f.fx.addProcess("DELIVERY", "TOrdersForm", "出货");
        KxnPrcRights rights;
        // No process registry: each process has the number of its P_PRC row.
        rights.SetDenied("101", "G");
        rights.SetDenied(f.fx.repositoryValue("SELECT WEIGHT FROM P_PRC WHERE ERI=?", {delivery}).toString(), "G");
        // The orders form declares its warehouse field by its domain.
        f.fx.launcher()->OnProcessCreated = [](KxnLauncher *, KxnProcess *p) {
            if (auto *orders = qobject_cast<TOrdersForm *>(p->Form()))
                orders->QryOrders->SetDomains({"GWN=GWNCODE"});
        };
        QVERIFY(f.openForm());
        TOrdersForm *form = f.form;
        const QStringList own{"W1"};

        // The browse page.
        form->Panels->Control->setCurrentIndex(0);
        KxnDBBrwPanel *brw = form->Panels->Browse;
        QVERIFY(QTest::qWaitFor([brw] { return brw->isBuilt(); }, 5000));
        QCOMPARE(brw->BrowseDataSet()->recordCount(), 6);
        QCOMPARE(warehousesOf(f.fx, brw->BrowseDataSet()), own);

        // The query window of the navigator's normal search, and its quick searches.
        f.nav->Button(kxdbnvFind)->click();
        QMenu *menu = f.nav->SearchMenu();
        QVERIFY(menu);
        QAction *normal = NavMenuItem(menu, "普通查询");
        QVERIFY(normal);
        menu->hide();
        normal->trigger();
        auto *query = shownWindow<TFormLookupWnd>();
        QVERIFY(query);
        QCOMPARE(query->Query()->recordCount(), 6);
        QCOMPARE(warehousesOf(f.fx, query->Query()), own);
        for (const QString &typed : {QString("*"), QString(), QString("O01")}) {
            query->IsPanel()->TextEdit(0)->setText(typed);
            QVERIFY(query->IsPanel()->Search());
            QCOMPARE(warehousesOf(f.fx, query->Query()), own);
        }
        QCOMPARE(query->Query()->recordCount(), 1);   // O011, not O010 nor O012
        query->close();

        // The search page's range over every order.
        KxnDBSrhPanel::SetInputRunner([](TFormDbSrhItem *item) {
            qobject_cast<QLineEdit *>(item->FirstEdit(0))->setText("O001");
            qobject_cast<QLineEdit *>(item->SecondEdit(0))->setText("O012");
            return int(QDialog::Accepted);
        });
        form->Panels->Control->setCurrentIndex(1);
        form->Panels->Search->LinkClicked("IQR:0");
        QCOMPARE(brw->BrowseDataSet()->recordCount(), 6);
        QCOMPARE(warehousesOf(f.fx, brw->BrowseDataSet()), own);

        // A lookup on the orders from the form of another process.
        TOrdersForm *other = f.fx.openForm("DELIVERY");
        QVERIFY(other && other != form);
        QStringList looked{"not shown"};
        int rows = -1;
        TFormLookupWnd::SetModalRunner([&](TFormLookupWnd *w) {
            rows = w->Query()->recordCount();
            looked = warehousesOf(f.fx, w->Query());
            w->IsPanel()->TextEdit(0)->setText("*");
            w->IsPanel()->Search();
            looked += warehousesOf(f.fx, w->Query());
            looked.removeDuplicates();
            return int(QDialog::Rejected);
        });
        orderCodeEdit(other)->DoLookup();
        QCOMPARE(rows, 6);
        QCOMPARE(looked, own);
        QVERIFY(f.takeBoxes().isEmpty());
    }

    // The rights of the lookup are those of the process whose form opened it, whichever
    // form is the active window.
    void lookupCountsTheOpenersProcess_data()
    {
        QTest::addColumn<QString>("denied");   // the process denied "G"
        QTest::addColumn<int>("rows");
        QTest::newRow("the opener denied, the active form not") << "DELIVERY" << 3;
        QTest::newRow("the active form denied, the opener not") << "ORDERS" << 6;
    }
    void lookupCountsTheOpenersProcess()
    {
        QFETCH(QString, denied);
        QFETCH(int, rows);
        OrdersProcess fx;
        fx.seedOrders(6, 1);
        OrdersPanels::seed(fx);
        OrdersPanels::addWarehouses(fx);
        const QString delivery = fx.addProcess("DELIVERY", "TOrdersForm", "出货");
        KxnPDInfo registry;
        registry.AddPrc(OrdersProcess::PrcOrdersERI, 11, "ORDERS", "订单");
        registry.AddPrc(delivery, 12, "DELIVERY", "出货");
        KxnPrcRights rights;
        rights.SetDenied(denied == "ORDERS" ? "11" : "12", "G");
        TOrdersForm *opener = fx.openForm("DELIVERY");
        QVERIFY(opener);
        KxnBtnEdit *edit = orderCodeEdit(opener);
        TOrdersForm *active = fx.openForm();
        QVERIFY(active && active != opener);
        active->show();
        active->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(active));
        int seen = -1;
        TFormLookupWnd::SetModalRunner([&seen](TFormLookupWnd *w) {
            seen = w->Query()->recordCount();
            return int(QDialog::Rejected);
        });
        edit->DoLookup();
        QCOMPARE(seen, rows);
    }
};

QTEST_MAIN(TestWarehouseRows)
#include "tst_warehouserows.moc"
