/*
 * Seeds the orders process with report links, print history and shortcuts, opens the orders form,
 * and saves its navigator in browse and new-record states, the print menu over the form, and the
 * print history and favourites dialogs. seedNavigatorShots runs before openForm so the form opens
 * on the seeded data. settleShot runs before each grab so pending events and short timers are
 * handled. Each dialog lives in its own block, so it is destroyed before the next one opens.
 */
#include "tests/ui/screenshots_navigator.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "framework/ui/navigator/fmFavorite.h"
#include "framework/ui/navigator/fmKxShowPrnHis.h"
#include "platform/vcl/Field.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>

namespace {

void settleShot()
{
    // Five rounds of event processing with a 20 ms wait each give deferred repaints and timers
    // about 100 ms to run before a grab.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

// The orders process with two reports, three prints of the first order and the user
// names of the printers.
void seedNavigatorShots(OrdersProcess &fx)
{
    fx.seedOrders(3, 3);
    const QString detail = fx.addProcess(QStringLiteral("RPTDETAIL"), QStringLiteral("TOrdersForm"), QStringLiteral("订单明细表"));
    const QString list = fx.addProcess(QStringLiteral("RPTLIST"), QStringLiteral("TOrdersForm"), QStringLiteral("订单列表"));
    fx.execRepository(QStringLiteral("INSERT INTO P_SYM VALUES ('0050000000000011','P_PRCRPT')"));
    int n = 0;
    // The keys are built by padding ++n to two digits, so the two report links end in 01 and 02.
    for (const QString &report : {detail, list})
        fx.execRepository(QStringLiteral("INSERT INTO P_LNK VALUES (?,?,?,'0050000000000011',1)"),
                          {QStringLiteral("00600000000001%1").arg(++n, 2, 10, QLatin1Char('0')), OrdersProcess::PrcOrdersERI,
                           report});
    fx.exec(QStringLiteral("CREATE TABLE STAFFER (CODE VARCHAR(10), CNAME VARCHAR(20))"));
    fx.exec(QStringLiteral("INSERT INTO STAFFER VALUES ('tom','汤姆'),('amy','艾米')"));
    const QStringList users{QStringLiteral("tom"), QStringLiteral("amy"), QStringLiteral("tom")};
    // Each print history row gets its own ERI from the padded index, so i 0 gives
    // 01W0000000000001. All three rows point at order 1.
    for (int i = 0; i < users.size(); ++i)
        fx.exec(QStringLiteral("INSERT INTO PRNHISTORY (ERI,DATAERI,PRNUSER,PRNTIME) VALUES (?,?,?,?)"),
                {QStringLiteral("01W%1").arg(i + 1, 13, 10, QLatin1Char('0')), OrdersProcess::orderERI(1), users.at(i),
                 QDateTime(QDate(2024, 6, 3 + i), QTime(9 + i, 15, 0))});
    fx.exec(QStringLiteral("CREATE TABLE SHORTCUT (ERI VARCHAR(16) PRIMARY KEY, TYPE SMALLINT, STAFF VARCHAR(10), "
                           "SGROUP VARCHAR(20), NR SMALLINT, DESCRIP VARCHAR(40), SKEY VARCHAR(40), LASTUPD VARCHAR(12))"));
    const QStringList rows{QStringLiteral("销售|1|订单|ORDERS"), QStringLiteral("销售|2|出货单|SHIPPING"),
                           QStringLiteral("|3|客户资料|CUSTOMER"), QStringLiteral("|5|库存查询|STOCK")};
    // Each row splits on '|' into group, number, description and key. The last two rows have an
    // empty group.
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList r = rows.at(i).split(u'|');
        fx.exec(QStringLiteral("INSERT INTO SHORTCUT VALUES (?,0,'tom',?,?,?,?,'240603091500')"),
                {QStringLiteral("03C%1").arg(i + 1, 13, 10, QLatin1Char('0')), r.at(0), r.at(1).toInt(), r.at(2), r.at(3)});
    }
}

} // namespace

void saveNavigatorScreenshots(const QString &folder)
{
    OrdersProcess fx;
    seedNavigatorShots(fx);
    TOrdersForm *form = fx.openForm();
    if (!form)
        return;
    auto *nav = static_cast<KxnDBNavigator *>(form->NavOrders);
    form->resize(760, 440);
    settleShot();
    form->grab().save(folder + QStringLiteral("/orders_navigator_browse.png"));

    // The print menu over the form, where it pops up.
    nav->DoButtonAction(kxdbnvPrint, false);
    // The print menu opens as its own top-level window, so form->grab() misses it. It is drawn
    // onto the form image at its position mapped from global coordinates, and only if it is
    // visible.
    settleShot();
    if (QMenu *menu = nav->PrintMenu(); menu && menu->isVisible()) {
        QImage shot = form->grab().toImage();
        QPainter p(&shot);
        p.drawPixmap(form->mapFromGlobal(menu->pos()), menu->grab());
        p.end();
        shot.save(folder + QStringLiteral("/orders_print_menu.png"));
        menu->hide();
    }

    // A new order being typed.
    nav->isContinueInsert = false;
    nav->DoButtonAction(kxdbnvNew, false);
    // Values are written to the fields of the new record, then focus is moved to the code edit
    // before the grab.
    form->QryOrders->findField(QStringLiteral("CODE"))->setAsString(QStringLiteral("O004"));
    form->QryOrders->findField(QStringLiteral("CUST"))->setAsString(QStringLiteral("C4"));
    form->EdtCode->setFocus();
    settleShot();
    form->grab().save(folder + QStringLiteral("/orders_navigator_edit.png"));
    // Cancel drops the unsaved O004 record before the dialogs open.
    nav->DoButtonAction(kxdbnvCancel, false);

    {
        TKxShowPrnHis history(form);
        history.SetDataERI(OrdersProcess::orderERI(1));
        history.show();
        settleShot();
        history.grab().save(folder + QStringLiteral("/print_history.png"));
    }
    {
        TFormFavorite favorites(form);
        favorites.show();
        settleShot();
        favorites.grab().save(folder + QStringLiteral("/favorites.png"));
    }
}
