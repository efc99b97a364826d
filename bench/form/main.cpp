// Opening a document form, beside the same window built by hand.
//   bench_form [orders] [rounds]
// Each round opens the orders form of the sample process through the launcher (process
// definition from the repository, the form made by class name, bound to its process,
// shown, woken up on its first activation, which opens the key cursor and the first order
// with its lines and clauses through the data controller and turns to the search page)
// until the first order is in its controls; and, alternating with it, builds the window
// the form shows by hand (the same toolbar, page, panel, label, memo, check box, viewer and
// tree classes; plain Qt edits and table views where the form's are data-aware), fills it
// from five bare queries (the keys of the orders in their order, the first order, its
// lines, its top and bottom clauses), shows it on its search page and waits for it to be
// active. Prints the median of each (defaults: 1000 orders of 10 lines, 15 rounds).

#include "framework/core/boxes/KxnApplication.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXHtmlViewer.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/controls/KXMemo.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void dropClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

double openThroughLauncher(OrdersProcess &fx)
{
    QElapsedTimer t;
    t.start();
    TOrdersForm *form = fx.openForm();
    const double ms = t.nsecsElapsed() / 1e6;
    if (!form || form->EdtCode->text().isEmpty()) {
        std::fprintf(stderr, "the orders form did not show its first order\n");
        std::exit(1);
    }
    fx.launcher()->CloseAll();
    dropClosedWindows();
    return ms;
}

// A page of lines: a table with its column captions, filled from a bare query.
QStandardItemModel *tableOfLines(QWidget *parent, const QStringList &captions, QTableView *&view)
{
    view = new QTableView(parent);
    auto *model = new QStandardItemModel(view);
    model->setHorizontalHeaderLabels(captions);
    view->setModel(model);
    return model;
}

void fillRows(QStandardItemModel *model, QSqlQuery &query)
{
    const int columns = model->columnCount();
    while (query.next()) {
        QList<QStandardItem *> row;
        for (int c = 0; c < columns; ++c)
            row << new QStandardItem(query.value(c).toString());
        model->appendRow(row);
    }
}

// The same window without form, launcher, controller or framework queries: the record
// toolbar (the process caption and the fifteen buttons, save, cancel and catch hidden
// while browsing), the three pages (the browse page empty until it is first shown, the
// search page's viewer, the order's head and its lines in a table, a tree and the two
// clause tables).
double buildByHand()
{
    QElapsedTimer t;
    t.start();
    auto window = std::make_unique<QWidget>();
    window->resize(640, 440);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *dock = new KxnNavigatorDock(window.get());
    auto *bar = new KxnNavigator(dock);
    bar->setVertical(false);
    bar->setUseButtons({QStringLiteral("SEARCH=查询"), QStringLiteral("FIRST=首笔"), QStringLiteral("PRIOR=上笔"),
                        QStringLiteral("NEXT=下笔"), QStringLiteral("LAST=末笔"), QStringLiteral("NEW=新增"),
                        QStringLiteral("CLONE=复制"), QStringLiteral("EDIT=修改"), QStringLiteral("DELETE=删除"),
                        QStringLiteral("PRINT=打印"), QStringLiteral("RELATION=抛转"), QStringLiteral("POST=存档"),
                        QStringLiteral("CANCEL=取消"), QStringLiteral("CATCH=取回"), QStringLiteral("CLOSE=关闭")});
    for (const char *hidden : {"POST", "CANCEL", "CATCH"})
        bar->SetButtonVisible(QLatin1String(hidden), false);
    dock->layout()->addWidget(bar);
    layout->addWidget(dock);

    auto *pages = new KxnPageControl(window.get());
    pages->addTab(new QWidget(pages), QStringLiteral("浏览"));
    auto *searchPage = new KxnPanel(pages);
    auto *searchLayout = new QVBoxLayout(searchPage);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    auto *viewer = new KxnHtmlViewer(searchPage);
    QPalette white = viewer->palette();
    white.setColor(QPalette::Base, Qt::white);
    viewer->setPalette(white);
    searchLayout->addWidget(viewer);
    pages->addTab(searchPage, QStringLiteral("查询"));

    auto *orderPage = new QWidget(pages);
    auto *orderLayout = new QVBoxLayout(orderPage);
    orderLayout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new KxnPanel(orderPage);
    auto *grid = new QGridLayout(panel);
    const auto addLabel = [panel, grid](const QString &caption, int row, int column) {
        auto *label = new KxnLabel(panel);
        label->setText(caption);
        grid->addWidget(label, row, column);
    };
    const auto addEdit = [panel, grid](int row, int column) {
        auto *edit = new QLineEdit(panel);
        edit->setReadOnly(true);
        grid->addWidget(edit, row, column);
        return edit;
    };
    addLabel(QStringLiteral("单号*"), 0, 0);
    QLineEdit *code = addEdit(0, 1);
    addLabel(QStringLiteral("日期"), 0, 2);
    auto *date = new QDateEdit(panel);
    date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    grid->addWidget(date, 0, 3);
    addLabel(QStringLiteral("客户"), 1, 0);
    QLineEdit *customer = addEdit(1, 1);
    addLabel(QStringLiteral("金额"), 1, 2);
    QLineEdit *amount = addEdit(1, 3);
    addLabel(QStringLiteral("状态"), 2, 0);
    auto *status = new QComboBox(panel);
    status->addItems({QStringLiteral("草稿"), QStringLiteral("确认"), QStringLiteral("结案")});
    grid->addWidget(status, 2, 1);
    auto *urgent = new KxnChkbox(panel);
    urgent->setText(QStringLiteral("急件"));
    grid->addWidget(urgent, 2, 3);
    addLabel(QStringLiteral("备注"), 3, 0);
    auto *memo = new KxnMemo(panel);
    memo->setFixedHeight(48);
    grid->addWidget(memo, 3, 1, 1, 3);
    orderLayout->addWidget(panel);

    auto *linePages = new KxnPageControl(orderPage);
    QTableView *view = nullptr;
    QStandardItemModel *lineRows = tableOfLines(
        linePages, {QStringLiteral("序号"), QStringLiteral("品号"), QStringLiteral("数量"), QStringLiteral("单价")}, view);
    linePages->addTab(view, QStringLiteral("明细"));
    auto *tree = new KxnTreeList(linePages);
    tree->setHeaderLabels({QStringLiteral("品号"), QStringLiteral("序号"), QStringLiteral("数量")});
    linePages->addTab(tree, QStringLiteral("品号汇总"));
    auto *clausePage = new QWidget(linePages);
    auto *clauseLayout = new QVBoxLayout(clausePage);
    clauseLayout->setContentsMargins(4, 4, 4, 4);
    clauseLayout->setSpacing(4);
    QList<QStandardItemModel *> clauseRows;
    for (const QString &caption : {QStringLiteral("表头条文"), QStringLiteral("表尾条文")}) {
        auto *label = new KxnLabel(clausePage);
        label->setText(caption);
        clauseLayout->addWidget(label);
        clauseRows << tableOfLines(clausePage, {QStringLiteral("序号"), QStringLiteral("条文")}, view);
        clauseLayout->addWidget(view, 1);
    }
    linePages->addTab(clausePage, QStringLiteral("条文"));
    orderLayout->addWidget(linePages, 1);
    pages->addTab(orderPage, QStringLiteral("详细资料"));
    pages->setCurrentWidget(searchPage);
    layout->addWidget(pages, 1);

    // The keys of all orders in their order (what moving through them needs), the first
    // order, its lines and its top and bottom clauses.
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("TOVIN"));
    QSqlQuery keyQuery(db);
    keyQuery.exec(QStringLiteral("SELECT ERI FROM ORDERS ORDER BY CODE"));
    QStringList keys;
    while (keyQuery.next())
        keys << keyQuery.value(0).toString();
    QSqlQuery order(db);
    order.prepare(QStringLiteral("SELECT ERI,CODE,ORDDATE,CUST,AMOUNT,NOTE,STATUS,URGENT FROM ORDERS WHERE ERI=?"));
    order.addBindValue(keys.value(0));
    order.exec();
    if (order.next()) {
        code->setText(order.value(1).toString());
        date->setDate(order.value(2).toDate());
        customer->setText(order.value(3).toString());
        amount->setText(QString::number(order.value(4).toDouble(), 'f', 2));
        memo->setPlainText(order.value(5).toString());
        status->setCurrentIndex(order.value(6).toInt());
        urgent->setChecked(order.value(7).toInt() == 1);
        QSqlQuery lines(db);
        lines.prepare(QStringLiteral("SELECT SERIAL,ITEM,QTY,PRICE FROM ORDERLINE WHERE MASTERI=? ORDER BY SERIAL"));
        lines.addBindValue(order.value(0));
        lines.exec();
        fillRows(lineRows, lines);
        for (int type = 0; type < 2; ++type) {
            QSqlQuery clauses(db);
            clauses.prepare(QStringLiteral("SELECT SERIAL,STRING FROM VCHRART WHERE SRCERI=? AND TYPE=? ORDER BY SERIAL"));
            clauses.addBindValue(order.value(0));
            clauses.addBindValue(QString::number(type));
            clauses.exec();
            fillRows(clauseRows.at(type), clauses);
        }
    }
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) {
        std::fprintf(stderr, "the window did not become active\n");
        std::exit(1);
    }
    const double ms = t.nsecsElapsed() / 1e6;
    window.reset();
    dropClosedWindows();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KxnApplication app(argc, argv);
    const int orders = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 15;

    OrdersProcess fx;
    fx.seedOrders(orders, 10);
    // One untimed opening of each, so both start with warm caches.
    openThroughLauncher(fx);
    buildByHand();

    std::vector<double> form, bare;
    for (int r = 0; r < rounds; ++r) {
        form.push_back(openThroughLauncher(fx));
        bare.push_back(buildByHand());
    }
    const double f = median(form), b = median(bare);
    std::printf("orders form through the launcher, first order shown: %8.2f ms (median of %d)\n", f, rounds);
    std::printf("same widgets by hand, filled from bare queries:        %8.2f ms\n", b);
    std::printf("ratio: %.2fx (orders: %d, lines each: 10)\n", b > 0 ? f / b : 0.0, orders);
    return 0;
}
