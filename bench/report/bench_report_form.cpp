/*
 * Times the list report two ways in the sample orders installation and prints the medians and
 * their ratio. benchReportForm creates ITEMS and fills it through the caller's callback. It then
 * saves the caller's template as BENCHLIST.frf and opens the BENCHLIST process, whose form class
 * TBenchListForm is registered just before. Each round times the form path first (LoadReport,
 * PrepareReport, PDF), then the engine alone on the same saved template, with the form's QryMain
 * query reopened by hand. Both paths write to one temporary PDF, which each write overwrites.
 */
#include "bench/report/bench_report_form.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/form/fmKxRptForm.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/Report.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/vcl/Query.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/OrdersReport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// A report form of the list: its report, the query of the rows, a toolbar.
class TBenchListForm : public TKxnRptForm
{
public:
    explicit TBenchListForm(QWidget *parent = nullptr)
        : TKxnRptForm(parent)
    {
        setObjectName(QStringLiteral("BenchListForm"));
        auto *report = new KxnReport(this);
        report->ReportName = QStringLiteral("BENCHLIST");
        auto *query = new kx::Query(this);
        query->setObjectName(QStringLiteral("QryMain"));
        query->setDatabaseName(QStringLiteral("TOVIN"));
        query->setSql({QStringLiteral("SELECT CODE, NAME, QTY, AMOUNT FROM ITEMS")});
        // The form path reopens the query through this handler, so each fill reads the current
        // ITEMS rows; the engine path below does the same close and open by hand.
        report->OnSetRange = [query](KxnReport *) {
            query->close();
            query->open();
        };
        auto *toolbar = new KxnNavigator(this);
        toolbar->setUseButtons({QStringLiteral("PREVIEW=预览"), QStringLiteral("CLOSE=关闭")});
    }
};

qint64 medianOf(QList<qint64> times)
{
    // Sorts the copy and takes the element at size/2: for {40,10,30,20} that is index 2 of
    // {10,20,30,40}, which is 30, the upper of the two middles.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int benchReportForm(int rows, int rounds, const std::function<void(kx::Report &)> &buildTemplate,
                    const std::function<void(QSqlDatabase &, int)> &fillItems, QTextStream &out)
{
    OrdersProcess fx;
    OrdersReport rpt(fx);
    fx.exec(QStringLiteral("CREATE TABLE ITEMS(CODE VARCHAR(10), NAME VARCHAR(60), QTY INTEGER, AMOUNT FLOAT)"));
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("TOVIN"));
    fillItems(db, rows);
    // Registered before addProcess and RunProcess, since the BENCHLIST process added next names
    // this class as its form.
    KxClassRegistry::RegisterClass(QStringLiteral("TBenchListForm"), [](QObject *) -> QObject * { return new TBenchListForm; });
    const QString prcERI = fx.addProcess(QStringLiteral("BENCHLIST"), QStringLiteral("TBenchListForm"), QStringLiteral("物料清单"));
    {
        kx::Report list;
        buildTemplate(list);
        list.saveToFile(QDir(rpt.reportsFolder()).filePath(QStringLiteral("BENCHLIST.frf")));
    }
    KxnProcess *process = fx.launcher()->RunProcess(QStringLiteral("BENCHLIST"));
    auto *form = process ? qobject_cast<TKxnRptForm *>(process->Form()) : nullptr;
    // A null process and a form that is not a TKxnRptForm both end the bench with 1.
    if (!form) {
        out << "the report form did not open\n";
        return 1;
    }
    // The settings the form looks up: the default row, the user's role, a printer row.
    fx.exec(QStringLiteral("INSERT INTO RLE VALUES ('RLE0000000000001','R1')"));
    fx.exec(QStringLiteral("INSERT INTO RLEMBR VALUES ('tom','RLE0000000000001')"));
    // Runs after RunProcess because the CODE column takes the process's Nr().
    fx.exec(QStringLiteral("INSERT INTO RPTCTRL (ERI,CODE,USERNAME,TEMPFILE,ROLECODE) VALUES (?,?,?,?,?)"),
            {QStringLiteral("RPT0000000000001"), QString::number(process->Nr()), QStringLiteral("物料清单"),
             QStringLiteral("BENCHLIST"), QStringLiteral("R1")});

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.pdf"));
    const QString templateFile = QDir(rpt.reportsFolder()).filePath(QStringLiteral("BENCHLIST.frf"));
    kx::Query *query = form->findChild<kx::Query *>(QStringLiteral("QryMain"));
    QList<qint64> formTimes, engineTimes;
    int pages = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        form->isPreviewMode = true;
        form->LoadReport();
        const kx::PreparedReport &prepared = form->Report()->PrepareReport();
        kx::PdfOutput::write(prepared, file);
        formTimes << t.elapsed();
        // Only the last round's page count is kept for the printout.
        pages = prepared.pageCount();

        t.restart();
        kx::Report engine(form);
        engine.loadFromFile(templateFile);
        // Reopened so the engine reads ITEMS afresh, as OnSetRange does for the form.
        query->close();
        query->open();
        kx::PdfOutput::write(kx::ReportFiller(engine).prepare(), file);
        engineTimes << t.elapsed();
    }
    const qint64 formMs = medianOf(formTimes), engineMs = medianOf(engineTimes);
    out << "list of " << rows << " rows, " << pages << " pages (median of " << rounds << "):\n";
    out << "  report form (settings, template, variables, fill, PDF): " << formMs << " ms\n";
    out << "  engine alone on the same template (load, fill, PDF): " << engineMs << " ms\n";
    // qMax keeps the divisor at least 1 ms: formMs 60 and engineMs 50 give 1.20, while engineMs 0
    // gives 60.00.
    out << "  ratio " << QString::number(double(formMs) / qMax<qint64>(1, engineMs), 'f', 2) << " (goal: at most 1.2)\n";
    return 0;
}
