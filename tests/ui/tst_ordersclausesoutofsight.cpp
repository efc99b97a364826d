// The clauses page of the orders form out of sight while the user moves on to another
// order: what is then done to the clause grids concerns the order shown. Saving the order
// (F3, F7) without choosing the page saves it and leaves its stored clauses as they are;
// the grid's refresh command and a change of its clause type bring the order shown's
// clauses once the page is chosen. The form is opened through the launcher, top-level and
// in an MDI host, and driven by keys and tab clicks.

#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/grid/KxDBArtGrid.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Field.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlQuery>
#include <QTabBar>
#include <QtTest>

namespace {

// Order n has the top clauses "n 头一", "n 头二" and the bottom clause "n 尾".
void seedClauses(OrdersProcess &fx, int orders)
{
    int k = 0;
    const auto add = [&fx, &k](int order, const char *type, int serial, const QString &text) {
        fx.exec(QStringLiteral("INSERT INTO VCHRART (ERI,SRCERI,TYPE,SERIAL,STRING) VALUES (?,?,?,?,?)"),
                {QStringLiteral("02W%1").arg(++k, 13, 10, QLatin1Char('0')), OrdersProcess::orderERI(order),
                 QLatin1String(type), serial, text});
    };
    for (int o = 1; o <= orders; ++o) {
        add(o, "0", 1, QStringLiteral("%1 头一").arg(o));
        add(o, "0", 2, QStringLiteral("%1 头二").arg(o));
        add(o, "1", 1, QStringLiteral("%1 尾").arg(o));
    }
}

// The stored clauses of an order and type: text, line number and ERI.
QStringList stored(const QString &order, const QString &type)
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("TOVIN")));
    q.prepare(QStringLiteral("SELECT STRING,SERIAL,ERI FROM VCHRART WHERE SRCERI=? AND TYPE=? ORDER BY SERIAL"));
    q.addBindValue(order);
    q.addBindValue(type);
    q.exec();
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1 #%2 %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return rows;
}

QStringList storedTexts(const QString &order, const QString &type)
{
    QStringList texts;
    for (const QString &row : stored(order, type))
        texts << row.section(QStringLiteral(" #"), 0, 0);
    return texts;
}

// The clause texts a grid shows, read from its view's model.
QStringList shown(KxnDBArticleGrid *grid)
{
    kx::DataSetModel *model = grid->dataSetModel();
    const int column = model->columnOf(grid->dataSet()->findField(QStringLiteral("STRING")));
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->index(r, column).data().toString();
    return texts;
}

QString shownOrder(TOrdersForm *form)
{
    return form->QryOrders->findField(QStringLiteral("ERI"))->asString().trimmed();
}

// The user clicks a page's tab.
void choose(QTabWidget *pages, QWidget *page)
{
    QTabBar *tabs = pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pages->indexOf(page)).center());
    QApplication::processEvents();
}

void chooseClauses(TOrdersForm *form)
{
    choose(form->findChild<QTabWidget *>(QStringLiteral("Pages")), form->PagesLines->parentWidget());
    choose(form->PagesLines, form->PageClauses);
}

// A key pressed in the form, where its focus is.
void pressKey(TOrdersForm *form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    form->activateWindow();
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !form->isAncestorOf(focus)) {
        form->EdtCode->setFocus(Qt::MouseFocusReason);
        focus = form->EdtCode;
    }
    QTest::keyClick(focus, key, modifiers);
}

QString boxTexts(const KxMsgBoxRecorder &boxes)
{
    QStringList texts;
    for (const KxMsgBoxRequest &r : boxes.requests)
        texts << r.text;
    return texts.join(QLatin1Char('|'));
}

} // namespace

class TstOrdersClausesOutOfSight : public QObject
{
    Q_OBJECT
private slots:
    void actsOnTheOrderShown_data();
    void actsOnTheOrderShown();
};

void TstOrdersClausesOutOfSight::actsOnTheOrderShown_data()
{
    QTest::addColumn<bool>("mdi");
    QTest::addColumn<QString>("action");   // what is done while the clauses page is out of sight
    for (const bool mdi : {false, true}) {
        const char *host = mdi ? "mdi" : "top-level";
        QTest::addRow("F3 F7, %s", host) << mdi << QStringLiteral("save");
        QTest::addRow("F3 F7 on the last order, %s", host) << mdi << QStringLiteral("save last");
        QTest::addRow("refresh command, %s", host) << mdi << QStringLiteral("refresh");
        QTest::addRow("clause type changed, %s", host) << mdi << QStringLiteral("type");
    }
}

void TstOrdersClausesOutOfSight::actsOnTheOrderShown()
{
    QFETCH(bool, mdi);
    QFETCH(QString, action);
    KxMsgBoxRecorder boxes(6);
    OrdersProcess fx;
    fx.sys()->RunAsDaemon = false;
    fx.seedOrders(3, 1);
    seedClauses(fx, 3);
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.resize(1000, 760);
    SetMainForm(&main);
    auto noMain = qScopeGuard([] { SetMainForm(nullptr); });
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    if (mdi)
        fx.launcher()->SetMdiArea(area);
    TOrdersForm *form = fx.openForm();
    QVERIFY(form);
    auto *nav = static_cast<KxnDBNavigator *>(form->NavOrders);
    nav->isContinueInsert = false;

    // The user looks at the first order's clauses, goes back to its lines and moves on.
    chooseClauses(form);
    QCOMPARE(shown(form->GridArtTop), (QStringList{"1 头一", "1 头二"}));
    choose(form->PagesLines, form->GridLines);
    QVERIFY(!form->GridArtTop->isVisible());
    pressKey(form, action == QLatin1String("save last") ? Qt::Key_E : Qt::Key_N, Qt::ControlModifier);
    const QString order = shownOrder(form);
    QCOMPARE(order, OrdersProcess::orderERI(action == QLatin1String("save last") ? 3 : 2));
    const QStringList top = stored(order, QStringLiteral("0")), bottom = stored(order, QStringLiteral("1"));
    const int clauses = fx.value(QStringLiteral("SELECT COUNT(*) FROM VCHRART")).toInt();

    QString topType = QStringLiteral("0");
    if (action.startsWith(QLatin1String("save"))) {
        pressKey(form, Qt::Key_F3);
        QVERIFY(nav->isEditing());
        pressKey(form, Qt::Key_F7);
        // Saved, with the order's clauses as they were.
        QVERIFY2(!nav->isEditing(), qPrintable(boxTexts(boxes)));
        QCOMPARE(boxTexts(boxes), QString());
        QCOMPARE(shownOrder(form), order);
        QCOMPARE(stored(order, QStringLiteral("0")), top);
        QCOMPARE(stored(order, QStringLiteral("1")), bottom);
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM VCHRART")).toInt(), clauses);
    } else if (action == QLatin1String("refresh")) {
        form->GridArtTop->DoArticleCommand(KxnDBArticleGrid::cmdRefreshArticles);
    } else {
        form->GridArtTop->SetArticleType(KxnDBArticleGrid::atBottom);
        topType = QStringLiteral("1");
    }
    // The page chosen, each grid shows the order's clauses.
    chooseClauses(form);
    QVERIFY(form->GridArtTop->isVisible());
    QCOMPARE(shownOrder(form), order);
    QCOMPARE(shown(form->GridArtTop), storedTexts(order, topType));
    QCOMPARE(shown(form->GridArtBottom), storedTexts(order, QStringLiteral("1")));
    QCOMPARE(form->GridArtTop->DocumentERI(), order);
    QVERIFY(main.isVisible());
}

QTEST_MAIN(TstOrdersClausesOutOfSight)
#include "tst_ordersclausesoutofsight.moc"
