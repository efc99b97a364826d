// Every action of the record navigator taken on the orders form (opened by the launcher
// inside the main window's MDI area) while the database is really gone: the connection
// closed under the form, or (for the actions that write) the catalogue file and its WAL
// overwritten with garbage. The
// user is told once that the program ends, the main window closes, and the program does
// not abort on the way (a clean-up that fails while the action's own failure is on its way
// must not end it by std::terminate). Each case runs in a child process of this test, so an
// abort shows as the child's crash instead of ending the whole test.

#include "tests/support/MdiHost.h"
#include "support_navfixture.h"

#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "platform/sql/SqlConnection.h"
#include "platform/vcl/Database.h"

#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QProcess>
#include <QSqlDatabase>
#include <QtTest>

namespace {

// Set in the child process: the case runs there, in the test process it only starts the child.
const char *const kChildVariable = "KX_ORDERS_CONNECTION_LOST_CHILD";
const QString kConnectionLost = QStringLiteral("连接服务器失败！程序将关闭，请联系管理员或稍后再试。");

// The orders form in the MDI area of a main window, as a user meets it.
struct MainWindowOrders
{
    MdiHost host{true, QSize(900, 700)};
    QMainWindow &main = host.window;
    NavOrdersFixture f{2, false};

    MainWindowOrders()
    {
        f.fx.launcher()->SetMdiArea(host.area);
        f.openForm();
        main.activateWindow();
        if (f.form && QTest::qWaitForWindowActive(&main))
            f.form->EdtCode->setFocus();
    }
    bool ready() const { return f.form && QApplication::focusWidget() == f.form->EdtCode; }
};

// Runs the current test function's current row in a child process of this test; true when
// the child ended normally and its checks passed.
void runInChild()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString which = QString::fromLatin1(QTest::currentTestFunction()) + u':' + QString::fromUtf8(QTest::currentDataTag());
    child.start(QCoreApplication::applicationFilePath(), {which});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    // A bound, not a measure: a child that hangs is a failure too.
    const bool finished = child.waitForFinished(180000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QString output = QString::fromUtf8(child.readAll());
    QVERIFY2(finished, qPrintable(QStringLiteral("the child did not end:\n") + output));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("the child crashed (an abort?):\n") + output));
    QVERIFY2(child.exitCode() == 0, qPrintable(QStringLiteral("the child's checks failed:\n") + output));
}

} // namespace

class TestOrdersConnectionLost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anActionOnAGoneDatabaseEndsTheProgramOnce_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("how");
        for (const char *action : {"F2", "F3+F7", "F4", "F5", "Ctrl+N", "refresh", "typed code"})
            QTest::addRow("%s, connection closed", action) << action << "closed";
        // Overwritten files are met when the engine goes past its cache: a save or a delete
        // writes (what the connection has read stays readable from its cache meanwhile).
        for (const char *action : {"F3+F7", "F4"})
            QTest::addRow("%s, database overwritten with garbage", action) << action << "garbage";
    }
    void anActionOnAGoneDatabaseEndsTheProgramOnce()
    {
        if (qEnvironmentVariableIsEmpty(kChildVariable)) {
            runInChild();
            return;
        }
        QFETCH(QString, action);
        QFETCH(QString, how);
        MainWindowOrders w;
        NavOrdersFixture &f = w.f;
        QVERIFY(w.ready());
        // Editing begins while the database is still there.
        if (action == "F3+F7" || action == "typed code") {
            f.key(Qt::Key_F3);
            QCOMPARE(f.state(), 2);
        }
        QCOMPARE(f.takeBoxes(), QStringList());
        if (how == "closed") {
            QSqlDatabase::database(QStringLiteral("TOVIN"), false).close();
        } else {
            const QString file = f.fx.database()->connection().databaseName();
            for (const QString &name : {file, file + "-wal"}) {
                QFile g(name);
                QVERIFY(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
                QCOMPARE(g.write(QByteArray(65536, 'G')), qint64(65536));
            }
        }
        // The action, twice where the user may try again before the window has closed.
        for (int attempt = 0; attempt < 2 && w.main.isVisible(); ++attempt) {
            if (action == "F2") {
                f.key(Qt::Key_F2);
            } else if (action == "F3+F7") {
                f.key(Qt::Key_F7);
            } else if (action == "F4") {
                f.key(Qt::Key_F4);   // the question is answered Yes
            } else if (action == "F5") {
                f.key(Qt::Key_F5);
            } else if (action == "Ctrl+N") {
                f.key(Qt::Key_N, Qt::ControlModifier);
            } else if (action == "refresh") {
                // As the application object delivers a menu's or a host's command.
                KxnGuardedDelivery(f.form, [&f] {
                    SendKxnMsg(f.form, f.nav, QStringLiteral("REFRESH"));
                    return true;
                });
            } else if (action == "typed code") {
                if (!f.form || !f.form->EdtCust->isVisible())
                    break;
                f.form->EdtCust->setFocus();
                f.form->EdtCust->selectAll();
                f.type("C2");
                f.key(Qt::Key_Tab);
            }
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(!w.main.isVisible());
        // Refusals shown in between would come after the focus change: let them come.
        QTest::qWait(50);
        QStringList expected{kConnectionLost};
        if (action == "F4")
            expected.prepend(QStringLiteral("删除这笔资料吗 ?"));   // asked before anything is read
        const QStringList boxes = f.takeBoxes();
        QVERIFY2(boxes == expected, qPrintable(boxes.join(" | ")));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestOrdersConnectionLost test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ordersconnectionlost.moc"
