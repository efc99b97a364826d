// The orders form's pages: browse, search and the order itself, with the customer picked
// through the lookup window. Kept apart from the form's own controls.

#include "tests/support/process/TOrdersForm.h"
#include "tests/support/process/TOrdersFormPages.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "framework/ui/panels/KXDBSrhPanel.h"

#include <QVBoxLayout>

void TOrdersForm::buildPages(QVBoxLayout *layout)
{
    Panels = new TOrdersFormPages(this);
    auto *Pages = Panels->Control = new KxnDbPageControl(this);
    Pages->setObjectName(QStringLiteral("Pages"));

    auto *browsePage = new QWidget(Pages);
    browsePage->setObjectName(QStringLiteral("TabBrowse"));
    auto *bl = new QVBoxLayout(browsePage);
    bl->setContentsMargins(0, 0, 0, 0);
    auto *BrwOrders = Panels->Browse = new KxnDBBrwPanel(browsePage);
    BrwOrders->setObjectName(QStringLiteral("BrwOrders"));
    BrwOrders->BrowseType = KxnDBBrwPanel::kxbt_2LEVEL;
    BrwOrders->SetUseButtons({QStringLiteral("DELALL=批次删除,1,BATCHDELETE")});
    bl->addWidget(BrwOrders);
    Pages->addTab(browsePage, QStringLiteral("浏览"));

    auto *searchPage = new QWidget(Pages);
    searchPage->setObjectName(QStringLiteral("TabSearch"));
    auto *sl = new QVBoxLayout(searchPage);
    sl->setContentsMargins(0, 0, 0, 0);
    auto *SrhOrders = Panels->Search = new KxnDBSrhPanel(searchPage);
    SrhOrders->setObjectName(QStringLiteral("SrhOrders"));
    sl->addWidget(SrhOrders);
    Pages->addTab(searchPage, QStringLiteral("查询"));

    // The order's own page: the head and the lines move there.
    auto *detailPage = new QWidget(Pages);
    detailPage->setObjectName(QStringLiteral("TabDetail"));
    auto *dl = new QVBoxLayout(detailPage);
    dl->setContentsMargins(0, 0, 0, 0);
    layout->removeWidget(PanelHead);
    layout->removeWidget(PagesLines);
    dl->addWidget(PanelHead);
    dl->addWidget(PagesLines, 1);
    Pages->addTab(detailPage, QStringLiteral("详细资料"));
    layout->addWidget(Pages, 1);

    // The customer is picked through the lookup window by the order's button edit.
    Panels->CustLookup = EdtCust;

    Pages->SetDBController(DBCtlOrders);
    SrhOrders->SetDBController(DBCtlOrders);
    BrwOrders->SetDBController(DBCtlOrders);
    Pages->Loaded();
}

