// The lines of orders as the user types them.
//   bench_orderslines [seed] [steps] [frozen]
//     The long run of the test ui/tst_orderstyping: `steps` random steps (default 20,000)
//     of a user typing orders by keys on the orders form opened through the launcher, from
//     `seed` (default 1), checked against a model of what the user typed after each step;
//     `frozen` 1 puts the lines' item in a fixed band. Prints every mismatch, the steps of
//     each kind and the count of mismatches; exits with 1 when there is any.
//   bench_orderslines clone [lines] [rounds]
//     Cloning an order of `lines` lines (default 10,000) with F5 on the orders form, until
//     the form shows the clone (goal: under 1 s), and saving it with F7; beside reading the
//     same lines with Qt SQL into a table view's model and showing it, and writing them with
//     a prepared INSERT in one transaction. Prints the median of `rounds` (default 3).
// Offscreen unless QT_QPA_PLATFORM says otherwise; KX_LIFE_VERBOSE=1 shows the program's own
// warnings.

#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/OrdersTyping.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/launcher/KxLauncher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtFatalMsg || type == QtCriticalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int runTyping(quint32 seed, int steps, bool frozen)
{
    KxMsgBoxRecorder boxes(6);
    OrdersProcess fx;
    fx.sys()->RunAsDaemon = false;
    fx.seedOrders(4, 2);
    TOrdersForm *form = fx.openForm();
    if (!form) {
        std::fprintf(stderr, "the orders form did not open\n");
        return 2;
    }
    form->activateWindow();
    QTest::qWaitForWindowActive(form);
    QElapsedTimer t;
    t.start();
    OrdersTyping::Report report;
    {
        OrdersTyping::Options options;
        options.frozenBand = frozen;
        OrdersTyping typing(fx, form, boxes, seed, options);
        report = typing.run(steps);
    }
    for (const QString &m : std::as_const(report.mismatches))
        std::printf("%s\n", qPrintable(m));
    for (auto it = report.actions.cbegin(); it != report.actions.cend(); ++it)
        std::printf("%-36s %7d\n", qPrintable(it.key()), it.value());
    std::printf("seed %u%s: %d steps in %.1f s, %d saves stored, %d refused, %d mismatches\n", seed,
                frozen ? ", fixed band" : "", report.steps, t.elapsed() / 1000.0, report.saves, report.refusedSaves,
                int(report.mismatches.size()));
    boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };
    fx.launcher()->CloseAll();
    return report.mismatches.isEmpty() ? 0 : 1;
}

// The lines of order 1 read with Qt SQL into a table view's model, shown.
double bareRead(int lines)
{
    QElapsedTimer t;
    t.start();
    QStandardItemModel model(0, 4);
    QTableView view;
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("TOVIN")));
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT SERIAL,ITEM,QTY,PRICE FROM ORDERLINE WHERE MASTERI='%1' ORDER BY SERIAL")
               .arg(OrdersProcess::orderERI(1)));
    QList<QList<QStandardItem *>> rows;
    rows.reserve(lines);
    while (q.next()) {
        QList<QStandardItem *> row;
        for (int c = 0; c < 4; ++c)
            row << new QStandardItem(q.value(c).toString());
        rows << row;
    }
    for (const auto &row : rows)
        model.appendRow(row);
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

// The same lines written again under another order with a prepared INSERT, in one
// transaction (rolled back).
double bareWrite()
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("TOVIN"));
    QSqlQuery read(db);
    read.exec(QStringLiteral("SELECT ERI,SERIAL,ITEM,QTY,PRICE FROM ORDERLINE WHERE MASTERI='%1'").arg(OrdersProcess::orderERI(1)));
    std::vector<QVariantList> rows;
    while (read.next())
        rows.push_back({read.value(0), read.value(1), read.value(2), read.value(3), read.value(4)});
    read.finish();
    QElapsedTimer t;
    t.start();
    db.transaction();
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,?,?,?,?)"));
    for (const QVariantList &r : rows) {
        ins.addBindValue(QStringLiteral("X") + r.at(0).toString().mid(1));
        ins.addBindValue(QStringLiteral("BARE"));
        ins.addBindValue(r.at(1));
        ins.addBindValue(r.at(2));
        ins.addBindValue(r.at(3));
        ins.addBindValue(r.at(4));
        ins.exec();
    }
    const double ms = t.nsecsElapsed() / 1e6;
    db.rollback();
    return ms;
}

int runClone(int lines, int rounds)
{
    KxMsgBoxRecorder boxes(6);
    OrdersProcess fx;
    fx.sys()->RunAsDaemon = false;
    fx.seedOrders(1, 0);
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("TOVIN"));
        db.transaction();
        QSqlQuery ins(db);
        ins.prepare(QStringLiteral("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,?,?,?,?)"));
        static const char *const items[] = {"A1", "A10", "B2"};
        for (int s = 1; s <= lines; ++s) {
            ins.addBindValue(OrdersProcess::lineERI(1, s));
            ins.addBindValue(OrdersProcess::orderERI(1));
            ins.addBindValue(s);
            ins.addBindValue(QString::fromLatin1(items[s % 3]));
            ins.addBindValue(1 + s % 50);
            ins.addBindValue(QStringLiteral("12.50"));
            ins.exec();
        }
        db.commit();
    }
    TOrdersForm *form = fx.openForm();
    if (!form) {
        std::fprintf(stderr, "the orders form did not open\n");
        return 2;
    }
    form->activateWindow();
    QTest::qWaitForWindowActive(form);
    std::vector<double> clone, save, read, write;
    int mismatches = 0;
    for (int r = 0; r < rounds; ++r) {
        form->EdtCode->setFocus();
        QElapsedTimer t;
        t.start();
        QTest::keyClick(form->EdtCode, Qt::Key_F5);
        QApplication::processEvents();
        clone.push_back(t.nsecsElapsed() / 1e6);
        if (form->QryLines->rowCount() != lines)
            ++mismatches;
        form->EdtCode->setFocus();
        t.restart();
        QTest::keyClick(form->EdtCode, Qt::Key_F7);
        QApplication::processEvents();
        save.push_back(t.nsecsElapsed() / 1e6);
        const QString saved = form->GetCurrentERI();
        if (fx.value(QStringLiteral("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI=?"), {saved}).toInt() != lines) {
            ++mismatches;
            for (const KxMsgBoxRequest &b : std::as_const(boxes.requests))
                std::fprintf(stderr, "box: %s\n", qPrintable(b.text));
            std::fprintf(stderr, "round %d: the clone %s was not saved whole (state %d)\n", r, qPrintable(saved),
                         GetOrdPropDef(form->QryOrders, QStringLiteral("DataState"), 1));
        }
        boxes.requests.clear();
        // Back to the source for the next round; the clone goes.
        fx.exec(QStringLiteral("DELETE FROM ORDERLINE WHERE MASTERI=?"), {saved});
        fx.exec(QStringLiteral("DELETE FROM ORDERS WHERE ERI=?"), {saved});
        SendKxnMsg(form, form->DBCtlOrders, QStringLiteral("LOCATE"), OrdersProcess::orderERI(1));
        if (qEnvironmentVariableIsSet("BENCH_SPLIT"))
            std::printf("round %d: clone %.1f ms, save %.1f ms\n", r, clone.back(), save.back());
        read.push_back(bareRead(lines));
        write.push_back(bareWrite());
    }
    std::printf("clone of %d lines (F5):          %9.1f ms   bare read into a shown table: %9.1f ms\n", lines,
                median(clone), median(read));
    std::printf("save of the clone (F7):          %9.1f ms   bare prepared INSERT loop:    %9.1f ms\n", median(save),
                median(write));
    std::printf("%d rounds, %d mismatches\n", rounds, mismatches);
    boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };
    fx.launcher()->CloseAll();
    return mismatches == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("KX_LIFE_VERBOSE"))
        qInstallMessageHandler(quietHandler);
    if (argc > 1 && QByteArray(argv[1]) == "clone")
        return runClone(argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 10000,
                        argc > 3 ? qMax(1, QByteArray(argv[3]).toInt()) : 3);
    const quint32 seed = argc > 1 ? QByteArray(argv[1]).toUInt() : 1;
    const int steps = argc > 2 ? QByteArray(argv[2]).toInt() : 20000;
    const bool frozen = argc > 3 && QByteArray(argv[3]).toInt() != 0;
    return runTyping(seed, steps, frozen);
}
