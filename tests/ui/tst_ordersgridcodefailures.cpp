// A code typed into a cell of the orders form's lines grid that the database cannot look
// up reads as the user reads every database failure: with the connection lost, only the
// one box that the program ends (the main window closes); with the table of the codes gone
// (another program dropped it), the Chinese sentence of a missing table, the order still
// being edited. Never the driver's or the engine's English ("not connected", "no such
// table"). The form is opened through the launcher, top-level and in an MDI host, and
// typed into key by key; the boxes are answered where they open.

#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "tests/support/MdiHost.h"
#include "tests/support/BoxAnswerer.h"
#include "tests/support/SqlPeer.h"
#include "tests/support/process/GridTyping.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlDatabase>
#include <QTest>

namespace {

const QString kProgramEnds = QStringLiteral("连接服务器失败！程序将关闭，请联系管理员或稍后再试。");
const QString kTableMissing = QStringLiteral("数据库结构不符（缺少资料表或栏位），未能完成，请联系管理员");

} // namespace

class TstOrdersGridCodeFailures : public QObject
{
    Q_OBJECT
private slots:
    void typedCode_data();
    void typedCode();
};

void TstOrdersGridCodeFailures::typedCode_data()
{
    QTest::addColumn<QString>("failure");   // "connection closed", "table dropped"
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("mdi");
    for (const bool mdi : {false, true}) {
        const char *host = mdi ? "mdi" : "top-level";
        QTest::addRow("connection closed, item, %s", host) << QStringLiteral("connection closed") << QStringLiteral("ITEM") << mdi;
        QTest::addRow("connection closed, quantity, %s", host) << QStringLiteral("connection closed") << QStringLiteral("QTY") << mdi;
        QTest::addRow("products dropped, item, %s", host) << QStringLiteral("table dropped") << QStringLiteral("ITEM") << mdi;
    }
}

void TstOrdersGridCodeFailures::typedCode()
{
    QFETCH(QString, failure);
    QFETCH(QString, column);
    QFETCH(bool, mdi);
    BoxAnswerer boxes;
    OrdersProcess fx;
    fx.sys()->RunAsDaemon = false;
    fx.seedOrders(3, 2);
    MdiHost host;
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    if (mdi)
        fx.launcher()->SetMdiArea(host.area);
    TOrdersForm *form = fx.openForm();
    QVERIFY(form);
    if (mdi)
        QVERIFY(qobject_cast<QMdiSubWindow *>(form->parentWidget()));
    form->activateWindow();
    form->EdtCode->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(form->EdtCode, Qt::Key_F3);
    QVERIFY(static_cast<KxnDBNavigator *>(form->NavOrders)->isEditing());

    if (failure == QLatin1String("connection closed")) {
        QSqlDatabase::database(QStringLiteral("TOVIN"), false).close();
    } else {
        SqlPeer peer(fx.dataFolder(), QStringLiteral("TOVIN"));
        peer.exec(QStringLiteral("DROP TABLE PRODUCT"));
    }
    const QPointer<TOrdersForm> alive(form);
    form->GridLines->setFocus(Qt::MouseFocusReason);
    TypeIntoCell(form->GridLines, column, column == QLatin1String("ITEM") ? QStringLiteral("B2") : QStringLiteral("7"));
    // The ending is told once the main window's close (queued) has run.
    if (failure == QLatin1String("connection closed"))
        QTRY_VERIFY(!host.window.isVisible());
    QTest::qWait(50);

    for (const QString &text : std::as_const(boxes.texts))
        for (const char *english : {"connected", "no such", "Unable", "fetch", "malformed", "Database"})
            QVERIFY2(!text.contains(QLatin1String(english), Qt::CaseInsensitive), qPrintable(text));
    if (failure == QLatin1String("connection closed")) {
        QCOMPARE(boxes.texts, QStringList{kProgramEnds});
        return;
    }
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().startsWith(kTableMissing), qPrintable(boxes.texts.first()));
    QVERIFY(alive);
    QVERIFY(host.window.isVisible());
    QVERIFY(static_cast<KxnDBNavigator *>(form->NavOrders)->isEditing());
}

QTEST_MAIN(TstOrdersGridCodeFailures)
#include "tst_ordersgridcodefailures.moc"
