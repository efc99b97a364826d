/*
 * Builds screenshots of the orders form's panels and of the windows reached from it, all from one
 * fixture. The fixture holds 24 orders, panel data, three query schemes for user tom, a settings
 * profile and an HTML search page on disk. The shots follow in order: the browse page at three
 * widths, the customers lookup window, the query-scheme editor and its list, and the search page.
 * settle() runs before each grab.
 */
#include "tests/ui/screenshots_panels.h"

#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/process/TOrdersFormPages.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "framework/ui/panels/KXDBSrhPanel.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/KxFormFilterManage.h"
#include "framework/ui/panels/dataFilterManage.h"
#include "framework/ui/panels/fmLookupWnd.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTreeWidget>

namespace {

// Five rounds of event processing with 20 ms waits, about 100 ms in all, so deferred layout and
// painting land before a grab.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

// The search page, written below as Html/Prc/DbSrh.htm. Its links IQR:0 and IQR:1 are the page's
// query choices, and the PrcDesc cell holds the description text.
const char *kSearchPage =
    "<html><body style=\"font-family:sans-serif\">\r\n<h3>资料查询</h3>\r\n<table border=\"1\" cellpadding=\"6\">\r\n"
    "<tr><td id=\"PrcDesc\">\r\n(作业说明)\r\n</td>\r\n</tr>\r\n</table>\r\n<p>请选择查询方式：</p>\r\n<ul>\r\n"
    "<li><a href=\"IQR:0\">依单号查询</a></li>\r\n<li><a href=\"IQR:1\">依识别码查询</a></li>\r\n</ul>\r\n</body></html>\r\n";

} // namespace

void savePanelScreenshots(const QString &folder)
{
    OrdersProcess fx;
    fx.seedOrders(24, 3);
    OrdersPanels::seed(fx, 14);
    OrdersPanels::addScheme(fx, "tom", "大额订单", 0, {{"A.AMOUNT", ">=", "1000"}});
    OrdersPanels::addScheme(fx, "tom", "C0 客户", 0, {{"A.CUST", "LLIKE", "C0"}});
    OrdersPanels::addScheme(fx, "tom", "第二单", 0, {{"A.CODE", "=", "O002"}});
    // Held in a local for the whole function; SetProfile(nullptr) at the end runs while this
    // profile still exists.
    auto profile = OrdersPanels::profile(fx, {{"FETCHTREE", "1"}});
    QDir().mkpath(fx.home() + "/Html/Prc");
    QFile page(fx.home() + "/Html/Prc/DbSrh.htm");
    if (page.open(QIODevice::WriteOnly))
        page.write(kSearchPage);
    page.close();
    fx.sys()->SetHtmlPath(fx.home() + "/Html/");
    RegisterLookupWnd();

    TOrdersForm *form = fx.openForm();
    if (!form)
        return;
    form->resize(1000, 520);
    form->show();
    form->Panels->Control->setCurrentIndex(0);
    // The browse panel is built after show(). Waiting up to 5 s for isBuilt keeps IsPanel and the
    // grab from reaching an unbuilt page.
    QTest::qWaitFor([form] { return form->Panels->Browse->isBuilt(); }, 5000);
    KxnDBIsPanel *is = form->Panels->Browse->IsPanel();
    is->TextEdit(0)->setText("O01");
    is->Search();
    form->Panels->Browse->ShowDetailPages(true);
    settle();
    form->grab().save(folder + "/browse_search.png");
    // The browse page with its detail pages at the narrow widths of a small screen: the
    // strips keep their buttons and count whole.
    for (const int width : {800, 1024}) {
        form->resize(width, 560);
        settle();
        form->grab().save(folder + QStringLiteral("/browse_%1.png").arg(width));
    }
    // Back to 1000×520, so the later shots of this form match the first one's size.
    form->resize(1000, 520);

    // The runner stands in for the lookup window's modal run. It sizes, expands and shoots the
    // window, then returns Rejected, so ShowLookupWnd returns without a user. It is cleared right
    // after, while folder, captured by reference, is still alive.
    TFormLookupWnd::SetModalRunner([&folder](TFormLookupWnd *w) {
        w->resize(693, 501);
        if (QTreeWidget *tree = w->ClassTree())
            tree->expandAll();
        settle();
        w->grab().save(folder + "/lookup_window.png");
        return int(QDialog::Rejected);
    });
    QString result;
    ShowLookupWnd("CUSTOMER", "", "CODE", "C03", "", true, true, 7, "", "", "", result);
    TFormLookupWnd::SetModalRunner({});

    {
        // The editor lives in this block, so it is destroyed before the search page shot.
        TKxnFormFilterManage editor;
        editor.Bind(form->DBCtlOrders->Cursor()->Current(), form->QryOrders, form->QryLines, 101);
        editor.resize(760, 460);
        editor.show();
        // NEW starts a scheme. Its name goes into the first query, and each condition line is
        // appended and posted to the second: customer LLIKE C0, then amount BETWEEN 500 and 2000.
        editor.ButtonClick("NEW");
        editor.DM()->KxnQueryFilterManage1->findField("NAME")->setAsString("北区大单");
        KxnQuery *lines = editor.DM()->KxnQueryFilterManage2;
        lines->append();
        lines->findField("FLD")->setAsString("A.CUST");
        lines->findField("CALC")->setAsString("LLIKE");
        lines->findField("DATA1")->setAsString("C0");
        lines->post();
        lines->append();
        lines->findField("FLD")->setAsString("A.AMOUNT");
        lines->findField("CALC")->setAsString("BETWEEN");
        lines->findField("DATA1")->setAsString("500");
        lines->findField("DATA2")->setAsString("2000");
        lines->post();
        settle();
        editor.grab().save(folder + "/scheme_editor.png");
        // CANCEL drops the unsaved scheme before its browse list is shown.
        editor.ButtonClick("CANCEL");
        // Its browse page: the three schemes listed with their columns.
        editor.Pages()->setCurrentIndex(0);
        KxnDBBrwPanel *list = editor.BrowsePanel();
        QTest::qWaitFor([list] { return list->isBuilt(); }, 5000);
        settle();
        editor.grab().save(folder + "/scheme_editor_browse.png");
    }

    form->Panels->Control->setCurrentIndex(1);
    form->Panels->Search->SetProcess(form->Process());
    settle();
    form->grab().save(folder + "/search_page.png");
    form->Panels->Control->setCurrentIndex(0);
    SetProfile(nullptr);
}
