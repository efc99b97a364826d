/*
 * Builds edit-mode screenshots of the sample orders form. Each function seeds its own
 * OrdersProcess fixture and opens the form at 680×520. It then sets up the state to show (clause
 * rows, field rights, focus, keys) and pumps events so the widgets repaint. Finally it grabs the
 * form into a PNG; a form that fails to open ends the function without a file.
 */
#include "tests/ui/screenshots_orders.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/ExQuery.h"
#include "framework/data/rights/KxFieldRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/edits/KXDbDateEdt.h"
#include "framework/data/query/KXQuery.h"
#include "platform/vcl/DataModule.h"
#include "framework/ui/grid/KxDBArtGrid.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/ui/support_edittyping.h"

#include <QApplication>
#include <QLineEdit>

void saveOrdersEditScreenshots(const QString &folder)
{
    OrdersProcess fx;
    fx.seedOrders(3, 4);
    // Set on the environment before openForm, so it is already in place when the customer edit is
    // typed into below.
    fx.sys()->TypeAheadLevel = 1;
    const QString order = OrdersProcess::orderERI(1);
    const QStringList top{QStringLiteral("本订单一式两份，双方各执一份。"), QStringLiteral("交货地点：买方仓库。")};
    const QStringList bottom{QStringLiteral("货到三十天内付款。"), QStringLiteral("逾期按日加收万分之五。"),
                             QStringLiteral("质量异议须于收货后七日内提出。")};
    int n = 0;
    // n runs across both lists, so the five clause rows get ERIs of 027 followed by 1..5 padded to
    // 13 digits; the second bottom clause, for example, gets 0270000000000004. SERIAL restarts at
    // 1 for each TYPE, and every row points at order 1 through SRCERI.
    for (const auto &[type, lines] : {std::pair{"0", top}, std::pair{"1", bottom}})
        for (int i = 0; i < lines.size(); ++i)
            fx.exec(QStringLiteral("INSERT INTO VCHRART (ERI,SRCERI,TYPE,SERIAL,STRING) VALUES (?,?,?,?,?)"),
                    {QStringLiteral("027%1").arg(++n, 13, 10, QLatin1Char('0')), order, QLatin1String(type), i + 1,
                     lines.at(i)});
    // Order 1 is changed before the form opens, so the form loads it with these values.
    fx.exec(QStringLiteral("UPDATE ORDERS SET STATUS='1', URGENT=1 WHERE ERI=?"), {order});
    TOrdersForm *form = fx.openForm();
    if (!form)
        return;
    form->resize(680, 520);
    // The edit message and the event pump put the orders controller into editing before the
    // customer field is focused.
    SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::EDIT));
    QApplication::processEvents();

    RevealAndFocus(form->EdtCust); // the page holding the order's head, whichever it is
    QApplication::processEvents();
    // Selecting first makes the typed "c" replace the customer code instead of adding to it.
    form->EdtCust->selectAll();
    typeText(form->EdtCust, QStringLiteral("c"));
    QApplication::processEvents();
    form->grab().save(folder + QStringLiteral("/orders_form_typeahead.png"));

    pressKey(form->EdtCust, Qt::Key_Escape);
    form->PagesLines->setCurrentWidget(form->PageClauses);
    // Record 2 of the bottom clauses' query is made current and the grid focused, so the shot
    // shows a selected row among the three bottom clauses.
    form->GridArtBottom->ArtQuery()->setRecNo(2);
    form->GridArtBottom->setFocus();
    QApplication::processEvents();
    form->grab().save(folder + QStringLiteral("/orders_form_clauses.png"));
}

void saveOrdersRightsScreenshot(const QString &file)
{
    OrdersProcess fx;
    fx.seedOrders(3, 4);
    TOrdersForm *form = fx.openForm();
    if (!form)
        return;
    form->resize(680, 520);
    // The user may not see the amount and may not change the date.
    KxnFieldRights rights;
    // The rights key is built from module class name, table name and field. Module and table are
    // taken from the opened form's data module and orders query, so the key names the ones the
    // form uses.
    const QString module = QString::fromLatin1(form->DMOrders->metaObject()->className());
    const QString table = GetDataSetTableName(form->QryOrders);
    rights.SetDenied(KxnFieldRights::FieldKey(module, table, QStringLiteral("AMOUNT")), QStringLiteral("S"));
    rights.SetDenied(KxnFieldRights::FieldKey(module, table, QStringLiteral("ORDDATE")), QStringLiteral("E"));
    // The two restricted edits get the RTChkFdPerm property after the form opened and before
    // editing starts.
    for (QWidget *edit : {static_cast<QWidget *>(form->EdtAmount), static_cast<QWidget *>(form->EdtDate)})
        edit->setProperty("RTChkFdPerm", true);
    SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::EDIT));
    RevealAndFocus(form->EdtCust);
    QApplication::processEvents();
    form->grab().save(file);
}

void saveOrdersFirstFieldHiddenScreenshot(const QString &file)
{
    OrdersProcess fx;
    fx.seedOrders(3, 4);
    // The host fills the rights after its login, before any form opens: this user may
    // not see the order's code, the first field the navigator starts editing in.
    KxnFieldRights rights;
    // Unlike the rights shot, this key uses kx::DataModule's own class name and the literal table
    // ORDERS, and it is set before openForm.
    rights.SetDenied(KxnFieldRights::FieldKey(QString::fromLatin1(kx::DataModule::staticMetaObject.className()),
                                              QStringLiteral("ORDERS"), QStringLiteral("CODE")),
                     QStringLiteral("S"));
    TOrdersForm *form = fx.openForm();
    if (!form)
        return;
    form->resize(680, 520);
    // Activating the window and pumping events lets a focus widget appear, so F3 goes where a
    // user's key would; without one it goes to the form itself.
    form->activateWindow();
    QApplication::processEvents();
    // F3, as the user presses it: the order is edited from its first field the user may use.
    if (QWidget *focus = QApplication::focusWidget())
        pressKey(focus, Qt::Key_F3);
    else
        pressKey(form, Qt::Key_F3);
    QApplication::processEvents();
    form->grab().save(file);
}
