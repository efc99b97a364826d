// Opens a grid of 100,000 rows and scrolls it from top to bottom page by page, beside
// a plain QTableView over a QSqlQueryModel doing the same; then exports the rows to
// .xlsx and to CSV through the grid, beside bare loops doing the same with the same
// libraries (libxlsxwriter in its constant-memory mode; a buffered writer of GBK lines).
// Prints the median of the rounds for each, the slowest frame of the scrolling, and
// the memory each export takes on top of what the process held before it. The type-ahead
// part times keystrokes in a product cell through the popup, beside the statement over
// every record alone and beside the popup's two steps (the codes beginning with the text
// first) done with Qt SQL alone.
// The post part times one post in a grouped and in a sorted grid (another field changed,
// the group or sort field changed, a row appended), the view painted after it. The fresh
// export part exports a grid opened just before, each round a new one, beside the bare
// loop. The keys part types into a product cell of the sample orders form (opened through
// the launcher) over as many products: how long each keystroke holds the program up, and
// how long until the list shows the rows for the text typed, beside the bare statement.
//   bench_grid [rows] [rounds] [scroll|export|typeahead|post|fresh|keys]   (default: all)

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridColumnUtils.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "framework/ui/grid/KxTypeAhead.h"
#include "platform/vcl/Database.h"
#include "framework/ui/grid/KxTypeAheadPopup.h"
#include "framework/ui/grid/KxTypeAheadQuery.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStringEncoder>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char *kSql = "SELECT ID, ERI, CODE, NAME, QTY, PRICE, AMOUNT, STATE, PHONE, REMARK FROM T ORDER BY ID";
constexpr int kColumns = 10;

void fillTable(QSqlDatabase &db, int rows)
{
    QSqlQuery q(db);
    q.exec("CREATE TABLE T (ID INTEGER, ERI VARCHAR(16), CODE VARCHAR(10), NAME VARCHAR(40), QTY REAL, "
           "PRICE REAL, AMOUNT REAL, STATE INTEGER, PHONE VARCHAR(20), REMARK VARCHAR(60))");
    db.transaction();
    q.prepare("INSERT INTO T VALUES (?,?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < rows; ++i) {
        q.addBindValue(i);
        q.addBindValue(QString("%1").arg(i, 16, 36, QChar('0')).toUpper());
        q.addBindValue(QString("P%1").arg(i % 5000, 5, 10, QChar('0')));
        q.addBindValue(QString("商品名称 %1").arg(i));
        q.addBindValue(i % 97 * 0.5);
        q.addBindValue(i % 113 * 1.25);
        q.addBindValue(i % 97 * 0.5 * (i % 113) * 1.25);
        q.addBindValue(i % 4);
        q.addBindValue(QString("1390000%1").arg(i % 10000, 4, 10, QChar('0')));
        q.addBindValue(i % 3 ? QVariant(QString("备注, \"%1\"").arg(i)) : QVariant());
        q.exec();
    }
    db.commit();
}

struct ScrollRun
{
    qint64 openMs = 0;
    qint64 scrollMs = 0;
    qint64 slowestFrameUs = 0;
};

// Pages from the first row to the last; each page is painted at once and timed.
void scrollEndToEnd(QAbstractItemView *view, ScrollRun &run)
{
    QElapsedTimer total;
    total.start();
    QScrollBar *bar = view->verticalScrollBar();
    for (int value = 0;; value += qMax(bar->pageStep(), 1)) {
        bar->setValue(qMin(value, bar->maximum()));
        QCoreApplication::processEvents(); // the view takes in rows fetched meanwhile
        QElapsedTimer frame;
        frame.start();
        view->viewport()->repaint();
        run.slowestFrameUs = qMax(run.slowestFrameUs, frame.nsecsElapsed() / 1000);
        if (value >= bar->maximum() && !view->model()->canFetchMore({}))
            break;
    }
    run.scrollMs = total.elapsed();
}

// A grid over the table, its rows open and a column per field.
struct BenchGrid
{
    kx::Query query;
    kx::DataSource source;
    KxnDBGrid grid;
    BenchGrid()
    {
        query.setDatabaseName("BENCH");
        query.setSqlText(kSql);
        source.setDataSet(&query);
        grid.resize(1000, 700);
        grid.SetKXBrwPnlTmplate(false); // the columns are made from the fields once they are known
        grid.setDataSource(&source);
        query.open();
        BuildColumnsFromFields(&grid);
    }
};

ScrollRun gridRun(int rows)
{
    ScrollRun run;
    QElapsedTimer t;
    t.start();
    BenchGrid bench;
    KxnDBGrid &grid = bench.grid;
    kx::Query &q = bench.query;
    grid.show();
    QCoreApplication::processEvents();
    grid.view()->viewport()->repaint();
    run.openMs = t.elapsed();
    scrollEndToEnd(grid.view(), run);
    if (q.rowCount() != rows)
        std::printf("grid: %d rows instead of %d\n", q.rowCount(), rows);
    return run;
}

ScrollRun plainRun(QSqlDatabase &db, int rows)
{
    ScrollRun run;
    QElapsedTimer t;
    t.start();
    QSqlQueryModel model;
    model.setQuery(QSqlQuery(kSql, db));
    QTableView view;
    view.resize(1000, 700);
    view.setModel(&model);
    view.show();
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    run.openMs = t.elapsed();
    scrollEndToEnd(&view, run);
    if (model.rowCount() != rows)
        std::printf("plain view: %d rows instead of %d\n", model.rowCount(), rows);
    return run;
}

// --- memory -------------------------------------------------------------------------------------

qint64 statusKb(const char *key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The memory a piece of work takes on top of what the process held before it (KB).
// Free memory goes back to the system first, so the work cannot hide in it.
template <class Work>
qint64 extraMemoryKb(const Work &work)
{
    malloc_trim(0);
    QFile reset("/proc/self/clear_refs");
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5"); // the peak starts again from the current size
    reset.close();
    const qint64 before = statusKb("VmRSS:");
    work();
    return statusKb("VmHWM:") - before;
}

// --- exports ------------------------------------------------------------------------------------

void bareXlsx(QSqlDatabase &db, const QString &file)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *head = workbook_add_format(book);
    format_set_bold(head);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    KxSql::exec(db, q, kSql);
    for (int c = 0; c < kColumns; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), "COLUMN", head);
    lxw_row_t row = 1;
    while (q.next()) {
        for (int c = 0; c < kColumns; ++c) {
            const QVariant v = q.value(c);
            if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
                worksheet_write_number(sheet, row, lxw_col_t(c), v.toDouble(), nullptr);
            else if (!v.isNull())
                worksheet_write_string(sheet, row, lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
        }
        ++row;
    }
    workbook_close(book);
}

void bareCsv(QSqlDatabase &db, const QString &file)
{
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QStringEncoder enc("GBK");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    KxSql::exec(db, q, kSql);
    QString line = QStringLiteral("\"ID\",\"ERI\",\"CODE\",\"NAME\",\"QTY\",\"PRICE\",\"AMOUNT\",\"STATE\",\"PHONE\",\"REMARK\"\r\n");
    QByteArray buffer = enc.encode(line);
    while (q.next()) {
        line.clear();
        for (int c = 0; c < kColumns; ++c) {
            if (c)
                line += u',';
            QString v = q.value(c).toString();
            v.replace(u'"', QStringLiteral("\"\""));
            line += u'"' + v + u'"';
        }
        line += QStringLiteral("\r\n");
        buffer += enc.encode(line);
        if (buffer.size() >= 65536) {
            out.write(buffer);
            buffer.clear();
        }
    }
    out.write(buffer);
}

struct ExportRun
{
    qint64 ms = 0;
    qint64 extraKb = 0;
};

template <class Work>
ExportRun timedExport(const Work &work)
{
    ExportRun run;
    QElapsedTimer t;
    run.extraKb = extraMemoryKb([&] {
        t.start();
        work();
        run.ms = t.elapsed();
    });
    return run;
}

// --- type-ahead ---------------------------------------------------------------------------------

void fillProducts(QSqlDatabase &db, int rows)
{
    QSqlQuery q(db);
    q.exec("CREATE TABLE PRODUCT (CODE VARCHAR(20), CNAME VARCHAR(40), SPEC VARCHAR(40), BARCODE VARCHAR(20), "
           "NSDATE DATETIME, GCODE VARCHAR(10), ZJM VARCHAR(20))");
    q.exec("CREATE UNIQUE INDEX PRODUCT_CODE ON PRODUCT (CODE)"); // the code is the products' key
    q.exec("CREATE TABLE EMPGROUP2 (GCODE VARCHAR(10), CODE VARCHAR(20))");
    q.exec("INSERT INTO EMPGROUP2 VALUES ('G1','tom')");
    db.transaction();
    q.prepare("INSERT INTO PRODUCT VALUES (?,?,?,?,NULL,?,?)");
    for (int i = 0; i < rows; ++i) {
        q.addBindValue(QString("P%1").arg(i, 6, 10, QChar('0')));
        q.addBindValue(QString("商品名称 %1").arg(i));
        q.addBindValue(QString("规格 %1").arg(i % 300));
        q.addBindValue(QString("69%1").arg(i, 11, 10, QChar('0')));
        q.addBindValue(i % 5 ? QString() : QString("G%1").arg(i % 3));
        q.addBindValue(QString("SPMC%1").arg(i));
        q.exec();
    }
    db.commit();
}

// What a person types into a product cell, one keystroke after another.
const QStringList &typedKeys()
{
    static const QStringList keys{"P", "P0", "P01", "P012", "P0123", "P01234", "商", "商品", "规格 1", "规格 12",
                                  "6900", "SPMC9", "SPMC99", "zz", "P099999"};
    return keys;
}

// Each keystroke's statement run through the popup (its query, model and view).
std::vector<qint64> typeAheadPopupRun()
{
    KxnDBUtil util;
    util.SetDefaultAliasName("BENCH");
    kx::Database database("BENCH");   // the popup reads through the framework's database
    database.open();
    QWidget form;
    KxTypeAheadPopup popup(&form, "PRODCODE");
    std::vector<qint64> us;
    for (const QString &typed : typedKeys()) {
        QElapsedTimer t;
        t.start();
        popup.run(KxTypeAheadQuery::build("PRODCODE", typed, "tom", {}, SqlEngine::SQLite));
        us.push_back(t.nsecsElapsed() / 1000);
    }
    return us;
}

// One statement with Qt SQL alone: prepared, bound, every row read; answers the rows.
int bareStatement(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    KxSql::prepare(db, q, sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    KxSql::exec(db, q);
    int rows = 0;
    while (q.next())
        rows += q.value(0).isValid();
    return rows;
}

// The same keystrokes with Qt SQL alone: the statement that reads every record, or (with
// prefixFirst) the codes beginning with the text first, as the popup does.
std::vector<qint64> typeAheadBareRun(QSqlDatabase &db, bool prefixFirst)
{
    std::vector<qint64> us;
    for (const QString &typed : typedKeys()) {
        QElapsedTimer t;
        t.start();
        const KxTypeAheadStatement st = KxTypeAheadQuery::build("PRODCODE", typed, "tom", {}, SqlEngine::SQLite);
        if (!prefixFirst || st.prefixSql.isEmpty()
            || bareStatement(db, st.prefixSql, st.prefixValues) < KxTypeAheadQuery::kRowLimit)
            bareStatement(db, st.sql, st.values);
        us.push_back(t.nsecsElapsed() / 1000);
    }
    return us;
}

template <class T, class Get>
qint64 medianOf(const std::vector<T> &runs, const Get &get)
{
    std::vector<qint64> v;
    for (const T &r : runs)
        v.push_back(get(r));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void scrollPart(QSqlDatabase &db, int rows, int rounds)
{
    std::vector<ScrollRun> grids, plains;
    plainRun(db, rows); // warm the page cache and the fonts
    for (int r = 0; r < rounds; ++r) {
        plains.push_back(plainRun(db, rows));
        grids.push_back(gridRun(rows));
    }
    const auto scrollLine = [&](const char *what, auto get) {
        const qint64 g = medianOf(grids, get), p = medianOf(plains, get);
        std::printf("%s: grid %lld, plain view %lld, ratio %.2f\n", what, qlonglong(g), qlonglong(p),
                    double(g) / qMax<qint64>(p, 1));
    };
    scrollLine("open and first paint, ms  ", [](const ScrollRun &r) { return r.openMs; });
    scrollLine("scroll end to end, ms     ", [](const ScrollRun &r) { return r.scrollMs; });
    scrollLine("open and scroll, ms       ", [](const ScrollRun &r) { return r.openMs + r.scrollMs; });
    scrollLine("slowest frame, microsec.  ", [](const ScrollRun &r) { return r.slowestFrameUs; });
}

void exportPart(QSqlDatabase &db, const QTemporaryDir &dir, int rounds)
{
    // The grid has its rows open, as a user's grid has.
    BenchGrid bench;
    KxnDBGrid &grid = bench.grid;
    std::vector<ExportRun> gridXlsx, bareXlsxRuns, gridCsv, bareCsvRuns;
    for (int r = 0; r < rounds; ++r) {
        bareXlsxRuns.push_back(timedExport([&] { bareXlsx(db, dir.filePath("bare.xlsx")); }));
        gridXlsx.push_back(timedExport([&] { grid.exportTo(dir.filePath("grid.xlsx"), KxnDBGrid::ExportExcel); }));
        bareCsvRuns.push_back(timedExport([&] { bareCsv(db, dir.filePath("bare.csv")); }));
        gridCsv.push_back(timedExport([&] { grid.exportTo(dir.filePath("grid.csv"), KxnDBGrid::ExportCsv); }));
    }
    const auto exportLine = [&](const char *what, const std::vector<ExportRun> &g, const std::vector<ExportRun> &b) {
        const qint64 gm = medianOf(g, [](const ExportRun &r) { return r.ms; });
        const qint64 bm = medianOf(b, [](const ExportRun &r) { return r.ms; });
        const qint64 gk = medianOf(g, [](const ExportRun &r) { return r.extraKb; });
        const qint64 bk = medianOf(b, [](const ExportRun &r) { return r.extraKb; });
        std::printf("%s: grid %lld ms, bare loop %lld ms, ratio %.2f; memory on top: grid %lld KB, bare loop %lld KB, "
                    "ratio %.2f\n",
                    what, qlonglong(gm), qlonglong(bm), double(gm) / qMax<qint64>(bm, 1), qlonglong(gk), qlonglong(bk),
                    double(gk) / qMax<qint64>(bk, 1));
    };
    exportLine("export to .xlsx", gridXlsx, bareXlsxRuns);
    exportLine("export to CSV  ", gridCsv, bareCsvRuns);
    std::printf("file sizes: grid.xlsx %lld, bare.xlsx %lld, grid.csv %lld, bare.csv %lld bytes\n",
                QFile(dir.filePath("grid.xlsx")).size(), QFile(dir.filePath("bare.xlsx")).size(),
                QFile(dir.filePath("grid.csv")).size(), QFile(dir.filePath("bare.csv")).size());
}

void typeAheadPart(QSqlDatabase &db, int rows, int rounds)
{
    fillProducts(db, rows);
    std::vector<qint64> popupUs, bareUs, barePrefixUs;
    for (int r = 0; r < rounds; ++r) {
        const std::vector<qint64> a = typeAheadBareRun(db, false), b = typeAheadPopupRun(),
                                  c = typeAheadBareRun(db, true);
        bareUs.insert(bareUs.end(), a.begin(), a.end());
        popupUs.insert(popupUs.end(), b.begin(), b.end());
        barePrefixUs.insert(barePrefixUs.end(), c.begin(), c.end());
    }
    const auto keyLine = [](const char *what, const std::vector<qint64> &v) {
        std::printf("%s median %.1f ms, slowest %.1f ms", what, medianOf(v, [](qint64 x) { return x; }) / 1000.0,
                    *std::max_element(v.begin(), v.end()) / 1000.0);
    };
    std::printf("type-ahead keystroke over %d products (%lld keystrokes): ", rows, qlonglong(popupUs.size()));
    keyLine("popup", popupUs);
    keyLine("; bare query", bareUs);
    keyLine("; bare, codes beginning with the text first", barePrefixUs);
    std::printf("\n");
    if (!qEnvironmentVariableIsEmpty("BENCH_SPLIT")) {
        // Each keystroke's median through the popup beside the bare statements.
        const qsizetype keys = typedKeys().size();
        for (qsizetype k = 0; k < keys; ++k) {
            std::vector<qint64> p, b, c;
            for (int r = 0; r < rounds; ++r) {
                p.push_back(popupUs[size_t(r * keys + k)]);
                b.push_back(bareUs[size_t(r * keys + k)]);
                c.push_back(barePrefixUs[size_t(r * keys + k)]);
            }
            const auto ms = [](const std::vector<qint64> &v) { return medianOf(v, [](qint64 x) { return x; }) / 1000.0; };
            std::printf("  %-10s popup %.1f ms, bare query %.1f ms, bare with the codes beginning with the text first "
                        "%.1f ms\n",
                        typedKeys().at(k).toUtf8().constData(), ms(p), ms(b), ms(c));
        }
    }
}

// --- posts in a grouped and in a sorted grid ------------------------------------------------------

struct PostTimes
{
    std::vector<qint64> otherField, keyField, append;
};

// One change of a record and its post, with what the grid does about them and the view
// painted afterwards (microseconds). What moving to the record made the grid do (scrolling
// to it, opening its group) is done before the clock starts.
template <class Change>
qint64 timedPost(BenchGrid &bench, const Change &change)
{
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    change();
    bench.query.post();
    QCoreApplication::processEvents();
    bench.grid.view()->viewport()->repaint();
    return t.nsecsElapsed() / 1000;
}

PostTimes postRun(bool grouped, int rows, int posts)
{
    PostTimes times;
    BenchGrid bench;
    kx::Query &q = bench.query;
    bench.grid.show();
    if (grouped)
        bench.grid.setGroupFields({QStringLiteral("STATE")});
    else
        bench.grid.setSortField(QStringLiteral("PRICE"));
    QCoreApplication::processEvents();
    bench.grid.view()->viewport()->repaint();
    if (q.rowCount() != rows)
        std::printf("post: %d rows instead of %d\n", q.rowCount(), rows);
    const QString key = grouped ? QStringLiteral("STATE") : QStringLiteral("PRICE");
    for (int i = 0; i < posts; ++i) {
        q.setRecNo(1 + (i * 7919) % rows);
        times.otherField.push_back(timedPost(bench, [&] {
            q.edit();
            q.fieldByName("NAME")->setAsString(QStringLiteral("改过 %1").arg(i));
        }));
        times.keyField.push_back(timedPost(bench, [&] {
            q.edit();
            if (grouped)
                q.fieldByName(key)->setAsInteger((q.fieldByName(key)->asInteger() + 1) % 4);
            else
                q.fieldByName(key)->setAsFloat(q.fieldByName(key)->asFloat() + 17.25);
        }));
        times.append.push_back(timedPost(bench, [&] {
            q.append();
            q.fieldByName("ID")->setAsInteger(rows + i);
            q.fieldByName("NAME")->setAsString(QStringLiteral("新 %1").arg(i));
            q.fieldByName("STATE")->setAsInteger(i % 4);
            q.fieldByName("PRICE")->setAsFloat(i * 3.5);
        }));
    }
    return times;
}

void postPart(int rows, int rounds)
{
    for (const bool grouped : {true, false}) {
        PostTimes all;
        for (int r = 0; r < rounds; ++r) {
            const PostTimes t = postRun(grouped, rows, 10);
            all.otherField.insert(all.otherField.end(), t.otherField.begin(), t.otherField.end());
            all.keyField.insert(all.keyField.end(), t.keyField.begin(), t.keyField.end());
            all.append.insert(all.append.end(), t.append.begin(), t.append.end());
        }
        const auto line = [](const char *what, const std::vector<qint64> &v) {
            std::printf("  %-28s median %8.2f ms, slowest %8.2f ms\n", what,
                        medianOf(v, [](qint64 x) { return x; }) / 1000.0, *std::max_element(v.begin(), v.end()) / 1000.0);
        };
        std::printf("one post in a %s grid of %d rows (%lld posts each):\n", grouped ? "grouped" : "sorted", rows,
                    qlonglong(all.keyField.size()));
        line("another field changed:", all.otherField);
        line(grouped ? "the group field changed:" : "the sort field changed:", all.keyField);
        line("a row appended:", all.append);
    }
}

// --- export right after the grid opened -------------------------------------------------------------

void freshExportPart(QSqlDatabase &db, const QTemporaryDir &dir, int rounds)
{
    std::vector<ExportRun> grids, bares;
    for (int r = 0; r < rounds; ++r) {
        bares.push_back(timedExport([&] { bareXlsx(db, dir.filePath("bare.xlsx")); }));
        BenchGrid bench;
        bench.grid.show();
        QCoreApplication::processEvents();
        bench.grid.view()->viewport()->repaint();
        grids.push_back(timedExport([&] { bench.grid.exportTo(dir.filePath("fresh.xlsx"), KxnDBGrid::ExportExcel); }));
    }
    const qint64 gm = medianOf(grids, [](const ExportRun &r) { return r.ms; });
    const qint64 bm = medianOf(bares, [](const ExportRun &r) { return r.ms; });
    const qint64 gk = medianOf(grids, [](const ExportRun &r) { return r.extraKb; });
    const qint64 bk = medianOf(bares, [](const ExportRun &r) { return r.extraKb; });
    qint64 gkMax = 0;
    for (const ExportRun &r : grids)
        gkMax = qMax(gkMax, r.extraKb);
    std::printf("export to .xlsx from a freshly opened grid: grid %lld ms, bare loop %lld ms, ratio %.2f; memory on top: "
                "grid %lld KB (most %lld KB), bare loop %lld KB, ratio %.2f\n",
                qlonglong(gm), qlonglong(bm), double(gm) / qMax<qint64>(bm, 1), qlonglong(gk), qlonglong(gkMax),
                qlonglong(bk), double(gk) / qMax<qint64>(bk, 1));
    std::printf("file sizes: fresh.xlsx %lld, bare.xlsx %lld bytes\n", QFile(dir.filePath("fresh.xlsx")).size(),
                QFile(dir.filePath("bare.xlsx")).size());
}

// --- keystrokes in a product cell of the orders form ---------------------------------------------------

// What a person types into the cell: each word typed anew, one keystroke after another.
const QStringList &typedWords()
{
    static const QStringList words{"P01234", "商品", "规格 12", "6900", "SPMC99", "zz", "P099999"};
    return words;
}

struct KeystrokeTimes
{
    std::vector<qint64> blockedUs, shownUs, bareUs;
};

// The rows the list shows for a text: as many as the statement gives, the first code first.
struct ExpectedList
{
    int rows = 0;
    QString first;
};

ExpectedList expectedList(QSqlDatabase &db, const QString &typed)
{
    const KxTypeAheadStatement st = KxTypeAheadQuery::build("PRODCODE", typed, "tom", {}, SqlEngine::SQLite);
    const auto read = [&db](const QString &sql, const QVariantList &values) {
        ExpectedList out;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        KxSql::prepare(db, q, sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        KxSql::exec(db, q);
        while (q.next()) {
            if (out.rows++ == 0)
                out.first = q.value(0).toString();
        }
        return out;
    };
    if (!st.prefixSql.isEmpty()) {
        const ExpectedList prefix = read(st.prefixSql, st.prefixValues);
        if (prefix.rows >= KxTypeAheadQuery::kRowLimit)
            return prefix;
    }
    return read(st.sql, st.values);
}

void keystrokeRun(TOrdersForm *form, QSqlDatabase &db, KeystrokeTimes &times)
{
    KxnDBGrid *grid = form->GridLines;
    auto *delegate = qobject_cast<KxGridDelegate *>(grid->view()->itemDelegate());
    for (const QString &word : typedWords()) {
        grid->setFocusedColumn(grid->columnByFieldName(QStringLiteral("ITEM")));
        grid->editCurrent();
        auto *editor = delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
        if (!editor) {
            std::fprintf(stderr, "no editor in the product cell\n");
            std::exit(1);
        }
        editor->clear();
        QString typed;
        for (const QChar c : word) {
            typed += c;
            const ExpectedList expected = expectedList(db, typed);
            QElapsedTimer bare;
            bare.start();
            expectedList(db, typed);
            times.bareUs.push_back(bare.nsecsElapsed() / 1000);
            QElapsedTimer t;
            t.start();
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
            times.blockedUs.push_back(t.nsecsElapsed() / 1000);
            const auto shown = [&] {
                KxTypeAheadPopup *popup = grid->typeAhead()->popup();
                return popup && popup->isVisible() && popup->rowCount() == expected.rows
                    && popup->currentCode() == expected.first;
            };
            while (!shown() && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            times.shownUs.push_back(t.nsecsElapsed() / 1000);
            if (!shown()) {
                std::fprintf(stderr, "the list for \"%s\" did not show\n", typed.toUtf8().constData());
                std::exit(1);
            }
        }
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
}

void keystrokePart(int products, int rounds)
{
    OrdersProcess fx;
    fx.seedOrders(1, 1);
    fx.exec("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < ?) "
            "INSERT INTO PRODUCT (CODE,CNAME,SPEC,BARCODE,GCODE,ZJM) SELECT printf('P%06d', I), '商品名称 ' || I, "
            "'规格 ' || (I % 300), printf('69%011d', I), CASE WHEN I % 5 THEN '' ELSE 'G' || (I % 3) END, "
            "'SPMC' || I FROM N",
            {products});
    fx.exec("INSERT INTO EMPGROUP2 VALUES ('G1','tom')");
    fx.sys()->TypeAheadLevel = 1;
    KxMsgBoxRecorder boxes(6);
    TOrdersForm *form = fx.openForm();
    if (!form) {
        std::fprintf(stderr, "the orders form did not open\n");
        std::exit(1);
    }
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form))
        std::fprintf(stderr, "the orders form is not the active window\n");
    SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::EDIT));
    form->GridLines->SetEditMode(true, false);
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("TOVIN"));
    KeystrokeTimes warm;
    keystrokeRun(form, db, warm); // warm the page cache
    KeystrokeTimes times;
    for (int r = 0; r < rounds; ++r)
        keystrokeRun(form, db, times);
    const auto ms = [](const std::vector<qint64> &v, bool worst) {
        return (worst ? *std::max_element(v.begin(), v.end()) : medianOf(v, [](qint64 x) { return x; })) / 1000.0;
    };
    std::printf("type-ahead keystroke in a product cell of the orders form over %d products (%lld keystrokes):\n",
                products, qlonglong(times.blockedUs.size()));
    std::printf("  the program held up by the keystroke: median %.1f ms, slowest %.1f ms\n", ms(times.blockedUs, false),
                ms(times.blockedUs, true));
    std::printf("  until the list shows:                 median %.1f ms, slowest %.1f ms\n", ms(times.shownUs, false),
                ms(times.shownUs, true));
    std::printf("  the bare statement:                   median %.1f ms, slowest %.1f ms\n", ms(times.bareUs, false),
                ms(times.bareUs, true));
    SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::CANCEL));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int rounds = qMax(argc > 2 ? QByteArray(argv[2]).toInt() : 3, 1);
    const QByteArray part = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    const auto runs = [&part](const char *name) { return part.isEmpty() || part == name; };
    QTemporaryDir dir;
    ConnectionSettings s;
    s.dataFolder = dir.path();
    s.catalogue = "BENCH";
    QSqlDatabase db = SqlConnection::open("BENCH", s);
    fillTable(db, rows);

    std::printf("%d rows x %d columns, median of %d rounds\n", rows, kColumns, rounds);
    if (runs("scroll"))
        scrollPart(db, rows, rounds);
    if (runs("export"))
        exportPart(db, dir, rounds);
    if (runs("typeahead"))
        typeAheadPart(db, rows, rounds);
    if (runs("post"))
        postPart(rows, rounds);
    if (runs("fresh"))
        freshExportPart(db, dir, rounds);
    db = QSqlDatabase();
    if (runs("keys"))
        keystrokePart(rows, rounds);
    db = QSqlDatabase();
    SqlConnection::close("BENCH");
    return 0;
}
