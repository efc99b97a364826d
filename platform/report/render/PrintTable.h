#pragma once
// kx::PrintTable: the engine's print-table component: prints a data set as a table
// without a designed template. It builds a report of one page: on every page the
// title and the visible fields' captions (DisplayLabel) as a framed header row, one
// framed row per record (numbers aligned right) and "第 n 页，共 m 页" at the foot. Columns are as wide as the fields' display widths, scaled to fit the page
// width when FitWidth is on (a column is never narrower than MinColumnWidth).
//
//   kx::PrintTable table(form);
//   table.setDataSet(query);
//   table.Title = QStringLiteral("订单一览");
//   PreparedReport pages = table.Prepare();     // or ShowReport(parent) / PrintReport(printer)
//
// Building and filling raise ReportError (no data set, a data set that is not open,
// no visible field).

#include "platform/report/fill/PreparedReport.h"
#include "platform/report/model/ReportTypes.h"
#include "platform/vcl/DataSet.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QPrinter;
class QWidget;

namespace kx {

class Report;

class PrintTable : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Title MEMBER Title)
    Q_PROPERTY(bool Landscape MEMBER Landscape)
    Q_PROPERTY(bool FitWidth MEMBER FitWidth)
public:
    explicit PrintTable(QObject *owner = nullptr);
    ~PrintTable() override;

    // The name the built report gives the data set in its expressions.
    static QString dataSetName() { return QStringLiteral("PrintTableData"); }

    DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(DataSet *dataSet);

    QString Title;
    bool Landscape = false;
    bool FitWidth = true;
    int PaperNumber = 9;                         // Windows paper number (A4)
    int MarginTenthMm = 100;                     // all four margins
    int MinColumnWidth = 24;                     // report units
    ReportFont TitleFont{QStringLiteral("宋体"), 14, clBlack, FontStyle::Bold};
    ReportFont HeaderFont{QStringLiteral("宋体"), 9, clBlack, FontStyle::Bold};
    ReportFont BodyFont{QStringLiteral("宋体"), 9, clBlack, 0};

    // The table's template, built into report (whose content is replaced). The
    // report's owner must give the data set under dataSetName() (Prepare does so).
    void BuildReport(Report &report) const;
    // Builds and fills the table.
    PreparedReport Prepare();
    // The filled table in the engine's preview, modal.
    void ShowReport(QWidget *parent = nullptr);
    // The filled table on a printer (all pages, one copy).
    void PrintReport(QPrinter &printer);

private:
    QPointer<DataSet> m_dataSet;
    QObject *m_link;   // gives the report its data set by name
    Report *m_report;  // the built report, owned
};

} // namespace kx
