#pragma once

// The report side of the sample orders process, added to an OrdersProcess:
//  - in the catalogue TOVIN the report settings tables (RPTCTRL, RLEMBR, RLE,
//    RPTPRNCTRL, PRNSET), the company data with its logo (SYSCTRL) and the item names
//    and groups the order document shows (RPTITEMS); the footer articles are the clause
//    sets of the orders process (ARTICLE1, ARTICLE2);
//  - in the repository the report groups (P_RPTGRP) and field widenings (P_PFLC);
//  - the process ORDERSRPT (class TOrdersRptForm) and its two templates in the
//    Reports folder: the order list ORDERSRPT.frf and the order document ORDERDOC.frf;
//  - a parameter reader, so the company names come from SYSCTRL.
//
//   OrdersProcess fx;
//   OrdersReport rpt(fx);
//   fx.seedOrders(3, 2);
//   TOrdersRptForm *form = rpt.openForm();

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>

class KxnDbParaInfo;
class KxnReport;
class OrdersProcess;
class TOrdersRptForm;

class OrdersReport
{
public:
    explicit OrdersReport(OrdersProcess &process);
    ~OrdersReport();
    OrdersReport(const OrdersReport &) = delete;
    OrdersReport &operator=(const OrdersReport &) = delete;

    static constexpr const char *ProcessName = "ORDERSRPT";
    static constexpr const char *CompanyName = "拓文贸易有限公司";
    static constexpr const char *CompanyEName = "TOVIN Trading Co., Ltd.";

    OrdersProcess &process() const { return m_process; }
    // The process number of ORDERSRPT (RPTCTRL.CODE is its text).
    int prcNr() const { return m_prcNr; }
    QString prcERI() const { return m_prcERI; }
    QString reportsFolder() const;

    // An order with lines over the item groups 五金, 电子, 包装 (names long enough to
    // wrap); answers the order's total amount.
    double seedDocumentOrder(const QString &code, int lines);
    // The company logo as SYSCTRL.PIC keeps it (kind 0, a bitmap).
    static QByteArray logoBlob();
    // Shows the logo (SYSCTRL.RPTISLOGO) or the company names.
    void setShowLogo(bool on);

    // The two templates, built as a designer would save them.
    static void buildListTemplate(KxnReport &report);
    static void buildDocumentTemplate(KxnReport &report);
    void writeTemplates() const;

    // Opens the report form through the launcher and waits until it woke up.
    TOrdersRptForm *openForm();

private:
    void createTables();
    void seedItems();

    OrdersProcess &m_process;
    QString m_prcERI;
    int m_prcNr = 0;
    std::unique_ptr<KxnDbParaInfo> m_paraInfo;
};
