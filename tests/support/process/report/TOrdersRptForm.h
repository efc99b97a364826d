#pragma once

// The report form of the sample orders process (process ORDERSRPT): the order list
// (template ORDERSRPT.frf, the form's ReportName) and, when the settings name it, the
// order document (ORDERDOC.frf: the order's header, its lines grouped by item group
// with the group's total in the group header and footer, the order total in words,
// "page N of M"), both with the company's logo or name in the page header.
//
// Conditions: the order codes from/to (range edits over ORDERS.CODE), the dates
// from/to, a note text, "with details" and the paper. Before the report fills
// (OnSetRange), QryOrders takes the orders of the code range and QryDocLines the lines
// of the first of them, with item names and groups (RPTITEMS).

#include "framework/report/form/fmKxRptForm.h"

class KxnBtnEdit;
class KxnChkbox;
class KxnDateEdit;
class KxnEdit;
class KxnNavigator;
class KxnNavigatorDock;
class KxnRadioGroup;
class KxnReport;
class QLabel;

namespace kx {
class Query;
}

class TOrdersRptForm : public TKxnRptForm
{
    Q_OBJECT
public:
    explicit TOrdersRptForm(QWidget *parent = nullptr);

    static constexpr const char *ClassName = "TOrdersRptForm";

    KxnReport *RptOrders;
    kx::Query *QryOrders;
    kx::Query *QryDocLines;
    KxnNavigatorDock *NavDock;
    KxnNavigator *FuncBar;
    KxnBtnEdit *EdtCodeFrom, *EdtCodeTo;
    KxnDateEdit *DateFrom, *DateTo;
    KxnEdit *EdtNote;
    KxnChkbox *ChkDetail;
    KxnRadioGroup *RadioPaper;

    // Applies the conditions to the two queries and opens them.
    void ApplyRange();
};
