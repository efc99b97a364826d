/*
 * Builds the report form's objects in code: the KxnReport named ORDERSRPT, two queries on
 * catalogue TOVIN, a navigator bar with preview, print, all-range and close buttons, and a grid of
 * condition edits. The report's OnSetRange hook calls ApplyRange. ApplyRange feeds the code edits
 * into QryOrders, then points QryDocLines at a single order, so that both templates find their
 * data sets open when they fill.
 */
#include "tests/support/process/report/TOrdersRptForm.h"

#include "framework/report/component/KxReport.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/controls/KxGrpBox.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXDateEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <QGridLayout>
#include <QVBoxLayout>

TOrdersRptForm::TOrdersRptForm(QWidget *parent)
    : TKxnRptForm(parent)
{
    setObjectName(QStringLiteral("OrdersRptForm"));
    resize(560, 300);

    RptOrders = new KxnReport(this);
    RptOrders->setObjectName(QStringLiteral("RptOrders"));
    RptOrders->ReportName = QStringLiteral("ORDERSRPT");
    // Runs each time the report asks for its range, before it fills.
    RptOrders->OnSetRange = [this](KxnReport *) { ApplyRange(); };

    QryOrders = new kx::Query(this);
    QryOrders->setObjectName(QStringLiteral("QryOrders"));
    QryOrders->setDatabaseName(QStringLiteral("TOVIN"));
    // An empty bound means no limit on that side. With both code edits blank, every order is
    // listed in code order.
    QryOrders->setSql({QStringLiteral("SELECT ERI,CODE,ORDDATE,CUST,AMOUNT,NOTE FROM ORDERS"),
                       QStringLiteral("WHERE (:CODEFROM='' OR CODE>=:CODEFROM) AND (:CODETO='' OR CODE<=:CODETO)"),
                       QStringLiteral("ORDER BY CODE")});
    QryDocLines = new kx::Query(this);
    QryDocLines->setObjectName(QStringLiteral("QryDocLines"));
    QryDocLines->setDatabaseName(QStringLiteral("TOVIN"));
    // The LEFT JOIN keeps lines whose item is not in RPTITEMS, with NAME and GRP null. Ordering by
    // GRP keeps each group contiguous for the document's group bands.
    QryDocLines->setSql({QStringLiteral("SELECT L.SERIAL,L.ITEM,I.NAME,I.GRP,L.QTY,L.PRICE,L.QTY*L.PRICE AS AMT"),
                         QStringLiteral("FROM ORDERLINE L LEFT JOIN RPTITEMS I ON I.ITEM=L.ITEM"),
                         QStringLiteral("WHERE L.MASTERI=(SELECT ERI FROM ORDERS WHERE CODE=:CODE)"),
                         QStringLiteral("ORDER BY I.GRP,L.SERIAL")});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    NavDock = new KxnNavigatorDock(this);
    NavDock->setObjectName(QStringLiteral("NavDock"));
    FuncBar = new KxnNavigator(NavDock);
    FuncBar->setObjectName(QStringLiteral("FuncBar"));
    FuncBar->setVertical(false);
    // Each entry is a button key and its caption, separated by "=".
    FuncBar->setUseButtons({QStringLiteral("PREVIEW=预览"), QStringLiteral("PRINT=打印"),
                            QStringLiteral("ALLRANGE=全部范围"), QStringLiteral("CLOSE=关闭")});
    NavDock->layout()->addWidget(FuncBar);
    layout->addWidget(NavDock);

    auto *panel = new QWidget(this);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    auto label = [panel](const QString &text) {
        auto *l = new KxnLabel(panel);
        l->setText(text);
        return l;
    };
    EdtCodeFrom = new KxnBtnEdit(panel);
    EdtCodeFrom->setObjectName(QStringLiteral("EdtCodeFrom"));
    EdtCodeTo = new KxnBtnEdit(panel);
    EdtCodeTo->setObjectName(QStringLiteral("EdtCodeTo"));
    // Both code edits look up ORDERS.CODE. The edit types below make one the begin bound and the
    // other the end bound.
    for (KxnBtnEdit *e : {EdtCodeFrom, EdtCodeTo}) {
        e->setEditForTable(QStringLiteral("ORDERS"));
        e->setProperty("EditForField", QStringLiteral("CODE"));
    }
    EdtCodeFrom->setEditType(KxnBtnEdit::kxbtedBegin);
    EdtCodeTo->setEditType(KxnBtnEdit::kxbtedEnd);
    DateFrom = new KxnDateEdit(panel);
    DateFrom->setObjectName(QStringLiteral("DateFrom"));
    DateTo = new KxnDateEdit(panel);
    DateTo->setObjectName(QStringLiteral("DateTo"));
    for (KxnDateEdit *d : {DateFrom, DateTo}) {
        d->setProperty("EditForTable", QStringLiteral("ORDERS"));
        d->setProperty("EditForField", QStringLiteral("ORDDATE"));
        d->setProperty("isOmitSysInfoDate", true);
    }
    DateFrom->setEditType(KxnDateEdit::kxdtedBegin);
    DateTo->setEditType(KxnDateEdit::kxdtedEnd);
    EdtNote = new KxnEdit(panel);
    EdtNote->setObjectName(QStringLiteral("EdtNote"));
    ChkDetail = new KxnChkbox(panel);
    ChkDetail->setObjectName(QStringLiteral("ChkDetail"));
    ChkDetail->setText(QStringLiteral("列印明细"));
    RadioPaper = new KxnRadioGroup(panel);
    RadioPaper->setObjectName(QStringLiteral("RadioPaper"));
    RadioPaper->setTitle(QStringLiteral("纸张"));
    RadioPaper->setColumns(3);
    RadioPaper->setItems({QStringLiteral("A4"), QStringLiteral("Letter"), QStringLiteral("半 页")});
    RadioPaper->setItemIndex(0);

    grid->addWidget(label(QStringLiteral("单号")), 0, 0);
    grid->addWidget(EdtCodeFrom, 0, 1);
    grid->addWidget(label(QStringLiteral("至")), 0, 2);
    grid->addWidget(EdtCodeTo, 0, 3);
    grid->addWidget(label(QStringLiteral("日期")), 1, 0);
    grid->addWidget(DateFrom, 1, 1);
    grid->addWidget(label(QStringLiteral("至")), 1, 2);
    grid->addWidget(DateTo, 1, 3);
    grid->addWidget(label(QStringLiteral("备注")), 2, 0);
    // The note edit spans grid columns 1 to 3.
    grid->addWidget(EdtNote, 2, 1, 1, 3);
    grid->addWidget(ChkDetail, 3, 1);
    grid->addWidget(RadioPaper, 4, 0, 1, 4);
    // Only the edit columns stretch. Row 5 is empty and absorbs spare height, so the condition
    // rows stay at the top.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(5, 1);
    layout->addWidget(panel, 1);
}

void TOrdersRptForm::ApplyRange()
{
    // The query is closed first so the new parameter values apply when it reopens.
    QryOrders->close();
    // The text is trimmed, so an edit holding only blanks counts as an empty bound.
    QryOrders->paramByName(QStringLiteral("CODEFROM")).setValue(EdtCodeFrom->text().trimmed());
    QryOrders->paramByName(QStringLiteral("CODETO")).setValue(EdtCodeTo->text().trimmed());
    QryOrders->open();
    QryDocLines->close();
    QString first = EdtCodeFrom->text().trimmed();
    // With no lower code, the document uses the first order of the listed range. If QryOrders is
    // also empty, CODE is bound to an empty string.
    if (first.isEmpty() && !QryOrders->isEmpty()) {
        QryOrders->first();
        first = QryOrders->findField(QStringLiteral("CODE"))->asString();
    }
    QryDocLines->paramByName(QStringLiteral("CODE")).setValue(first);
    QryDocLines->open();
}
