// Deleting an order (F4) deletes every clause the database holds for it, also those the
// form never showed: a clause another form of the program or another program added after
// the form read the order's clauses is deleted with the order, never left without it.
// The sample orders form is opened through the launcher, top-level and in an MDI host,
// and driven by keys; the boxes are answered where they open.

#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/grid/KxDBArtGrid.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "platform/vcl/Field.h"
#include "tests/support/MdiHost.h"
#include "tests/support/BoxAnswerer.h"
#include "tests/support/SqlPeer.h"
#include "tests/support/process/GridTyping.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

namespace {

// The user goes to a form, as a click into its code edit does.
void goTo(TOrdersForm *form)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    form->activateWindow();
    form->EdtCode->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

// A key pressed where the focus is (in the form).
void pressKey(TOrdersForm *form, Qt::Key key)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && form->isAncestorOf(focus) ? focus : form->EdtCode, key);
}

QString shownERI(TOrdersForm *form)
{
    return form->QryOrders->findField(QStringLiteral("ERI"))->asString();
}

} // namespace

class TstOrdersDeleteClauses : public QObject
{
    Q_OBJECT
private slots:
    void deletesClausesAddedMeanwhile_data();
    void deletesClausesAddedMeanwhile();
};

void TstOrdersDeleteClauses::deletesClausesAddedMeanwhile_data()
{
    QTest::addColumn<QString>("writer");  // who adds the clause after the form read them
    QTest::addColumn<bool>("mdi");
    QTest::addColumn<int>("shownClauses"); // clauses the order has as the form reads it
    for (const bool mdi : {false, true})
        for (const int shown : {0, 2}) {
            const char *host = mdi ? "mdi" : "top-level";
            QTest::addRow("another program, %s, %d shown", host, shown) << QStringLiteral("program") << mdi << shown;
            QTest::addRow("another form, %s, %d shown", host, shown) << QStringLiteral("form") << mdi << shown;
        }
}

void TstOrdersDeleteClauses::deletesClausesAddedMeanwhile()
{
    QFETCH(QString, writer);
    QFETCH(bool, mdi);
    QFETCH(int, shownClauses);
    BoxAnswerer boxes;
    OrdersProcess fx;
    fx.sys()->RunAsDaemon = false;
    fx.seedOrders(3, 2);
    for (int i = 1; i <= shownClauses; ++i)
        fx.exec(QStringLiteral("INSERT INTO VCHRART (ERI,SRCERI,TYPE,SERIAL,STRING) VALUES (?,?,?,?,?)"),
                {QStringLiteral("02W000000000000%1").arg(i), OrdersProcess::orderERI(1), i == 1 ? "0" : "1", 1,
                 QStringLiteral("条文%1").arg(i)});
    MdiHost host;
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    if (mdi || writer == QLatin1String("form"))
        fx.launcher()->SetMdiArea(host.area);
    TOrdersForm *form = fx.openForm();
    QVERIFY(form);
    static_cast<KxnDBNavigator *>(form->NavOrders)->isContinueInsert = false;
    const QString order = shownERI(form);
    QCOMPARE(order, OrdersProcess::orderERI(1));
    QCOMPARE(form->GridArtTop->ArtQuery()->rowCount() + form->GridArtBottom->ArtQuery()->rowCount(), shownClauses);

    if (writer == QLatin1String("program")) {
        SqlPeer peer(fx.dataFolder(), QStringLiteral("TOVIN"));
        peer.exec(QStringLiteral("INSERT INTO VCHRART (ERI,SRCERI,TYPE,SERIAL,STRING) VALUES (?,?,?,?,?)"),
                  {QStringLiteral("02WP000000000001"), order, QStringLiteral("0"), 9, QStringLiteral("他处加的条文")});
    } else {
        fx.addProcess(QStringLiteral("ORDERS2"), QLatin1String(TOrdersForm::ClassName), QStringLiteral("订单2"));
        TOrdersForm *other = fx.openForm(QStringLiteral("ORDERS2"));
        QVERIFY(other);
        static_cast<KxnDBNavigator *>(other->NavOrders)->isContinueInsert = false;
        goTo(other);
        QCOMPARE(shownERI(other), order);
        pressKey(other, Qt::Key_F3);
        other->GridArtTop->DoArticleCommand(KxnDBArticleGrid::cmdAppendArticle);
        QVERIFY(TypeIntoCell(other->GridArtTop, QStringLiteral("STRING"), QStringLiteral("他处加的条文")));
        goTo(other);
        pressKey(other, Qt::Key_F7);
        QVERIFY(!static_cast<KxnDBNavigator *>(other->NavOrders)->isEditing());
    }
    QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM VCHRART WHERE SRCERI=?"), {order}).toInt(), shownClauses + 1);

    // The first form still shows the clauses it read, and deletes the order.
    goTo(form);
    QCOMPARE(shownERI(form), order);
    boxes.texts.clear();
    pressKey(form, Qt::Key_F4);
    if (writer == QLatin1String("form")) {
        // The other form's save changed the order since this form read it: the delete is
        // refused, the order read again with every clause; the user deletes it again.
        QCOMPARE(boxes.texts, (QStringList{QStringLiteral("删除这笔资料吗 ?"), QStringLiteral("资料已被其他使用者修改 !")}));
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM VCHRART WHERE SRCERI=?"), {order}).toInt(), shownClauses + 1);
        QCOMPARE(shownERI(form), order);
        goTo(form);
        boxes.texts.clear();
        pressKey(form, Qt::Key_F4);
    }
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("删除这笔资料吗 ?")});
    QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM ORDERS WHERE ERI=?"), {order}).toInt(), 0);
    QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI=?"), {order}).toInt(), 0);
    QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM VCHRART WHERE SRCERI NOT IN (SELECT ERI FROM ORDERS)")).toInt(), 0);
    // The other orders keep theirs, and the form shows the next order.
    QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM ORDERS")).toInt(), 2);
    QCOMPARE(shownERI(form), OrdersProcess::orderERI(2));
    QVERIFY(host.window.isVisible());
}

QTEST_MAIN(TstOrdersDeleteClauses)
#include "tst_ordersdeleteclauses.moc"
