// The data page control: the browse panel of a page shown later is found and built when
// that page is first shown; the controller hears "DBPageChanging"; no page change while
// the record is edited or inserted.

#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"

#include <QTabBar>
#include <QVBoxLayout>
#include <QtTest>

class TestDbPageCtl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Builds a two-tab page control whose second tab holds a browse panel, then checks that
    // Loaded() alone neither finds nor builds that panel and that the first click onto its tab
    // does both and sends one DBPageChanging notice.
    void browsePanelOfALaterPageIsBuiltWhenShown()
    {
        OrdersProcess fx;
        fx.seedOrders(3, 1);
        OrdersPanels::seed(fx);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        QWidget window;
        auto *pages = new KxnDbPageControl(&window);
        auto *first = new QWidget(pages);
        pages->addTab(first, "说明");
        auto *second = new QWidget(pages);
        // The panel's parent is an inner widget of the second page, not the page itself, so the
        // control must search below the page's direct children to find it.
        auto *panel = new KxnDBBrwPanel(new QWidget(second));
        panel->setObjectName("LaterBrw");
        pages->addTab(second, "浏览");
        window.resize(700, 400);
        window.show();
        int changing = 0;
        // The comparison ignores case and its bool result adds 0 or 1, so only DBPageChanging
        // notices raise the count.
        form->DBCtlOrders->OnNotifyClient = [&changing](KxnDBController *, QString &msg) {
            changing += msg.compare(KxMsg::DBCTL_DBPAGECHANGING, Qt::CaseInsensitive) == 0;
        };
        pages->SetDBController(form->DBCtlOrders);
        // The second page has not been shown yet, so no browse panel is known and the panel stays
        // unbuilt.
        pages->Loaded();
        QVERIFY(!pages->BrowsePanel());
        QVERIFY(!panel->isBuilt());
        QTabBar *bar = pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QCOMPARE(pages->currentIndex(), 1);
        // Exactly one notice for the single switch to the second page.
        QCOMPARE(changing, 1);
        QCOMPARE(pages->BrowsePanel(), panel);
        QCOMPARE(panel->DBController(), form->DBCtlOrders);
        QVERIFY(panel->isBuilt());
        // The panel now reads the form's controller data set, which holds the three seeded orders.
        QCOMPARE(panel->BrowseDataSet()->recordCount(), 3);

        // Inserting: the user stays on the page.
        SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::APPEND));
        // After APPEND the query's DataState must read 3, and the tab click below is then refused.
        QCOMPARE(GetOrdPropDef(form->QryOrders, "DataState", 1), 3);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        QCOMPARE(pages->currentIndex(), 1);
        // A refused click leaves no page change pending.
        QVERIFY(!pages->PageChanging());
        // Once the insert is cancelled, the same click onto the first tab goes through.
        SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::CANCEL));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        QCOMPARE(pages->currentIndex(), 0);
        // The handler captures the local counter by reference, so it is cleared before the counter
        // goes out of scope.
        form->DBCtlOrders->OnNotifyClient = nullptr;
    }
};

QTEST_MAIN(TestDbPageCtl)
#include "tst_dbpagectl.moc"
