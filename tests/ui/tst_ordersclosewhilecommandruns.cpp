// The program ends on a lost database only once the form's command has ended: a failure
// met while a command's box is open (the navigator's look-up of the print history fires
// while the user reads the delete question) closes the main window, but that close is
// delivered by the event loop of the command's own boxes (the reference check's progress
// box); the orders form, its navigator and its controller stay until the delete has
// ended, the user is told once, and the program never uses a form already gone.
// The sample orders form is opened through the launcher, top-level and in an MDI host
// (also beside a second orders form) and driven by keys; the boxes are answered where
// they open, after the user has read them.

#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "tests/support/MdiHost.h"
#include "tests/support/BoxAnswerer.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlDatabase>
#include <QTest>

namespace {

const QString kProgramEnds = QStringLiteral("连接服务器失败！程序将关闭，请联系管理员或稍后再试。");
const QString kDeleteQuestion = QStringLiteral("删除这笔资料吗 ?");

} // namespace

class TstOrdersCloseWhileCommandRuns : public QObject
{
    Q_OBJECT
private slots:
    void deleteEndsBeforeTheFormGoes_data();
    void deleteEndsBeforeTheFormGoes();
};

void TstOrdersCloseWhileCommandRuns::deleteEndsBeforeTheFormGoes_data()
{
    QTest::addColumn<int>("forms");   // 0: top-level; 1, 2: that many forms in an MDI host
    QTest::newRow("top-level") << 0;
    QTest::newRow("mdi") << 1;
    QTest::newRow("mdi, two forms") << 2;
}

void TstOrdersCloseWhileCommandRuns::deleteEndsBeforeTheFormGoes()
{
    QFETCH(int, forms);
    BoxAnswerer boxes;
    // The user reads each box for longer than the navigator waits before it looks the
    // print history of the record up.
    boxes.delayMs = 4 * KxnDBNavigator::kHistoryLookupDelayMs;
    OrdersProcess fx;
    fx.sys()->RunAsDaemon = false;
    fx.seedOrders(4, 2);
    MdiHost host;
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    if (forms > 0)
        fx.launcher()->SetMdiArea(host.area);
    QList<QPointer<TOrdersForm>> opened;
    for (int i = 0; i < qMax(1, forms); ++i) {
        const QString process = i == 0 ? QString() : QStringLiteral("ORDERS%1").arg(i + 1);
        if (i > 0)
            fx.addProcess(process, QLatin1String(TOrdersForm::ClassName), QStringLiteral("订单%1").arg(i + 1));
        TOrdersForm *f = fx.openForm(process);
        QVERIFY(f);
        opened << f;
    }
    TOrdersForm *form = opened.first();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        host.area->setActiveSubWindow(sub);
    form->activateWindow();
    form->EdtCode->setFocus(Qt::MouseFocusReason);
    QTest::qWait(4 * KxnDBNavigator::kHistoryLookupDelayMs); // the first record's look-up is done

    // The user moves to the next order (its print history is looked up once the cursor
    // rests), the database goes, and the user deletes the order at once.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(form->QryOrders->rowCount() > 0, true);
    QSqlDatabase::database(QStringLiteral("TOVIN"), false).close();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);

    QTRY_VERIFY(!host.window.isVisible());
    QTest::qWait(2 * boxes.delayMs);
    QCOMPARE(boxes.texts, (QStringList{kDeleteQuestion, kProgramEnds}));
    for (const QPointer<TOrdersForm> &f : std::as_const(opened))
        QVERIFY(!f || !f->isVisible());
}

QTEST_MAIN(TstOrdersCloseWhileCommandRuns)
#include "tst_ordersclosewhilecommandruns.moc"
