// Searching and browsing 100,000 orders, each beside its bare counterpart in the same run.
//   bench_search [rows] [rounds] [lookup]     (lookup: the lookup window alone)
// 1. A quick search through the strip (typed text -> conditions -> the framework query
//    reopened and read) beside the same statement run with Qt SQL and read to the end.
// 2. Building the browse page over the orders (layout, restrictions, the key cursor
//    reopened with the columns, the grid and the strip shown) beside a QTableView over a
//    QSqlQueryModel of the same statement, shown.
// 3. Opening the lookup window on as many customers (keyed by a unique index on the code, as
//    their dictionary declares) until it is shown and usable (goal: 100 ms), as it loads by
//    default (every record: the first rows at open, the rest in the background; also the time
//    until every row is in and shown) and with IsLookupPartialLoad (rows read as the grid
//    scrolls), beside its statement run with Qt SQL and read to the end.
// Prints the median of each (the lookup window: median and worst, the program's first
// window apart; defaults: 100000 rows, 7 rounds).

#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/query/KXQuery.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/fmLookupWnd.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetModel.h"
#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double worst(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

void fill(OrdersProcess &fx, int rows)
{
    fx.exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<?) "
            "INSERT INTO ORDERS (ERI,CODE,ORDDATE,CUST,AMOUNT,NOTE) SELECT "
            "'02T' || substr('0000000000000' || x, -13, 13), 'O' || substr('000000' || x, -6, 6), "
            "'2024-05-01 00:00:00', 'C' || (x % 97), x * 1.5, 'note ' || x FROM n",
            {rows});
    fx.exec("DELETE FROM CUSTOMER");
    fx.exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<?) "
            "INSERT INTO CUSTOMER (ERI,CODE,NAME,CLAS,WEIGHT) SELECT "
            "'02V' || substr('0000000000000' || x, -13, 13), 'K' || substr('000000' || x, -6, 6), "
            "'customer ' || x, 'A1', x FROM n",
            {rows});
    // The customers' dictionary keys them by code (a unique index), as an installation has it.
    fx.exec("CREATE UNIQUE INDEX CUSTOMER_CODE ON CUSTOMER (CODE)");
}

int readAll(const QString &sql)
{
    QSqlDatabase db = QSqlDatabase::database("TOVIN");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    KxSql::exec(db, q, sql);
    const int columns = q.record().count();
    int n = 0;
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            q.value(c);
        ++n;
    }
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    const bool lookupOnly = argc > 3 && QByteArray(argv[3]) == "lookup";

    OrdersProcess fx;
    OrdersPanels::seed(fx, 0);
    fill(fx, rows);
    RegisterLookupWnd();

    // --- 1. quick search -------------------------------------------------------------------
    if (!lookupOnly) {
        QObject owner;
        auto *q = new KxnQuery(&owner);
        q->setDatabaseName("TOVIN");
        q->SetSQLSelect("ERI,CODE,ORDDATE,CUST,AMOUNT,NOTE");
        q->SetSQLFrom("ORDERS");
        q->Loaded();
        q->open();
        auto *src = new KxnDataSrc(&owner);
        src->setDataSet(q);
        KxnDBIsPanel panel;
        panel.SetDataSource(src);
        panel.SetSlotField(0, "CODE");
        std::vector<double> viaPanel, bare;
        const QStringList typed{"O0123", "O0456", "O0789", "O0321", "O0654", "O0987", "O0111", "O0222"};
        for (int r = 0; r < rounds; ++r) {
            const QString text = typed.at(r % typed.size());
            panel.TextEdit(0)->setText(text);
            QElapsedTimer t;
            t.start();
            panel.Search();
            for (q->first(); !q->eof(); q->next()) {
            }
            viaPanel.push_back(t.nsecsElapsed() / 1e6);
            const QString sql = q->sqlText();
            t.restart();
            readAll(sql);
            bare.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("quick search over %d orders: panel %.2f ms, bare statement %.2f ms, ratio %.2f (goal 1.2)\n", rows,
                    median(viaPanel), median(bare), median(viaPanel) / std::max(0.001, median(bare)));
    }

    // --- 2. browse page -------------------------------------------------------------------------
    if (!lookupOnly) {
        TOrdersForm *form = fx.openForm();
        if (!form) {
            std::fprintf(stderr, "the orders form did not open\n");
            return 1;
        }
        KxnDBCursor *cursor = form->DBCtlOrders->Cursor();
        std::vector<double> viaPanel, bare;
        for (int r = 0; r < rounds; ++r) {
            // The key cursor back on the keys alone: the page reopens it with its columns.
            if (auto *keys = qobject_cast<KxnQuery *>(cursor->Current())) {
                keys->close();
                keys->SetSQLSelect("ERI");
                keys->open();
            }
            QWidget window;
            window.resize(900, 600);
            auto *layout = new QVBoxLayout(&window);
            auto *panel = new KxnDBBrwPanel(&window);
            panel->setObjectName("BenchBrw");
            layout->addWidget(panel);
            window.show();
            QApplication::processEvents();
            QElapsedTimer t;
            t.start();
            panel->SetDBController(form->DBCtlOrders);
            QApplication::processEvents();
            viaPanel.push_back(t.nsecsElapsed() / 1e6);
            if (r == 0)
                std::printf("  (browse page: %d rows, %d columns, statement %s)\n",
                            panel->BrowseDataSet()->recordCount(), int(panel->MasterGrid()->columnCount()),
                            qPrintable(GetStrPropDef(panel->BrowseDataSet(), "SQLSelect", "")));
            const QString sql = QStringLiteral("SELECT ERI,CODE,ORDDATE,CUST,AMOUNT,NOTE FROM ORDERS ORDER BY CODE");
            delete panel;
            QWidget plain;
            plain.resize(900, 600);
            auto *pl = new QVBoxLayout(&plain);
            plain.show();
            QApplication::processEvents();
            t.restart();
            auto *view = new QTableView(&plain);
            auto *model = new QSqlQueryModel(view);
            model->setQuery(sql, QSqlDatabase::database("TOVIN"));
            view->setModel(model);
            pl->addWidget(view);
            view->show();
            QApplication::processEvents();
            bare.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("browse page over %d orders: panel %.2f ms, bare QTableView %.2f ms, ratio %.2f (goal 1.5)\n", rows,
                    median(viaPanel), median(bare), median(viaPanel) / std::max(0.001, median(bare)));
    }

    // --- 3. lookup window ---------------------------------------------------------------------------
    // Once as the window loads by default (every record: shown on the first rows, the rest
    // read in the background), once with IsLookupPartialLoad (the rows read as the grid
    // scrolls), alternating. By default also the time until every row is in and shown.
    {
        std::vector<double> *open = nullptr;
        std::vector<double> whole, allIn, partial, bare;
        QElapsedTimer t;
        QString sql;
        bool waitForRest = false;
        TFormLookupWnd::SetModalRunner([&](TFormLookupWnd *w) {
            open->push_back(t.nsecsElapsed() / 1e6);
            sql = w->Query()->sqlText();
            if (waitForRest) {
                while (w->isReadingRest())
                    QApplication::processEvents();
                allIn.push_back(t.nsecsElapsed() / 1e6);
                if (w->Grid()->dataSetModel()->rowCount() != rows)
                    std::fprintf(stderr, "the lookup window shows %d rows of %d\n",
                                 w->Grid()->dataSetModel()->rowCount(), rows);
            }
            return int(QDialog::Rejected);
        });
        KxnSystemInfo *info = SysInfo();
        const bool setting = info && info->IsLookupPartialLoad;
        // The program's first window (by default) apart: it pays once for what every later
        // one finds ready (the reader connection, the caches of the file and the engine).
        std::vector<double> firstShown, firstAllIn;
        {
            if (info)
                info->IsLookupPartialLoad = false;
            open = &firstShown;
            waitForRest = true;
            QString result;
            t.start();
            ShowLookupWnd("CUSTOMER", "", "CODE", "", "", false, true, 7, "", "", "", result);
            firstAllIn.swap(allIn);
        }
        for (int r = 0; r < rounds; ++r) {
            for (const bool partialLoad : {false, true}) {
                if (partialLoad && !info)
                    continue;
                if (info)
                    info->IsLookupPartialLoad = partialLoad;
                open = partialLoad ? &partial : &whole;
                waitForRest = !partialLoad;
                QString result;
                t.start();
                ShowLookupWnd("CUSTOMER", "", "CODE", "", "", false, true, 7, "", "", "", result);
            }
            t.start();
            readAll(sql);
            bare.push_back(t.nsecsElapsed() / 1e6);
        }
        if (info)
            info->IsLookupPartialLoad = setting;
        std::printf("lookup window on %d customers (median / worst of %d): shown and usable %.2f / %.2f ms (goal 100), "
                    "every row in and shown %.2f / %.2f ms; bare statement %.2f / %.2f ms (%s)\n",
                    rows, rounds, median(whole), worst(whole), median(allIn), worst(allIn), median(bare), worst(bare),
                    qPrintable(sql));
        std::printf("  (the program's first lookup window: shown %.2f ms, every row in and shown %.2f ms)\n",
                    median(firstShown), median(firstAllIn));
        if (!partial.empty())
            std::printf("lookup window on %d customers with IsLookupPartialLoad: shown %.2f / %.2f ms (goal 100)\n",
                        rows, median(partial), worst(partial));
    }
    return 0;
}
