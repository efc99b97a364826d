// End to end through the server's own components: a message typed into the manual-send
// window is queued, the next poll posts it to the gateway, and the row ends sent.
// Also the daily reminder driven by the window's daily timer.
#include "app/EventsQueue.h"
#include "app/MessageForwarder.h"
#include "app/MsgFS.h"
#include "app/QuorMsgServ.h"
#include "app/ReceivablesReminder.h"
#include "app/ServerMessageBox.h"
#include "app/ServerStart.h"
#include "framework/core/boxes/Gradbtn.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/env/KxFramework.h"
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/boxes/fmMsgBox.h"
#include "framework/ui/controls/KXMemo.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "support_server.h"
#include "tests/support/FakeGateway.h"
#include "tests/support/FixedClock.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <memory>

// Each test slot gets a fresh ServerFixture and identifier generator from init(), and cleanup()
// tears them down in reverse order, so no database file, connection or default generator carries
// over from one test to the next.
class TestSendFlow : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServerFixture> fx;
    // Installed as the process-wide default generator for each test, so it must outlive every call
    // that makes row identifiers; cleanup() clears the default before destroying it.
    std::unique_ptr<KxnERI> eri;
    // Counts the tests run so far, giving each fixture its own prefix: the first test gets
    // "flow1_", the second "flow2_", and so on.
    int n = 0;

private Q_SLOTS:
    // Qt Test calls this before every test slot. The generator's control file is placed in the
    // fixture's own directory, and ServerMessageBox is given a sink that ignores each box passed
    // to it.
    void init()
    {
        fx = std::make_unique<ServerFixture>(QStringLiteral("flow%1_").arg(++n));
        fx->settings.iniExists = true;
        eri = std::make_unique<KxnERI>();
        eri->SetShareMode(0);
        eri->SetCtlFileName(fx->dir.filePath(QStringLiteral("TOVIN.seq")));
        SetDefaultERI(eri.get());
        ServerMessageBox::setSink([](const ServerMessageBox::Box &) {});
    }

    // Undoes init() in reverse order, so the process never keeps a default generator pointer to an
    // object that has been destroyed.
    void cleanup()
    {
        ServerMessageBox::setSink({});
        SetDefaultERI(nullptr);
        eri.reset();
        fx.reset();
    }

    // The whole path of a typed message: it is queued with SENDMSG=0, the running poll posts it to
    // the fake gateway, and the row's state becomes sent.
    void typedMessageIsPostedAndMarkedSent()
    {
        FakeGateway gw;
        QVERIFY(gw.listen());
        ServerSettings s = fx->settings;
        // A 50 ms poll interval lets the first poll fire well inside the 10 s wait below.
        s.interval = QStringLiteral("50");
        s.gateway0 = QString::fromLatin1(gw.hostPort());
        s.httpTimeoutMs = 5000;
        TQuorMsgServFrm w(s);
        w.setDataModule(fx->rdb.get());
        // Records every message box request raised during the test; exactly one is expected, the
        // confirmation from SEND.
        KxMsgBoxRecorder boxes;

        // "发短信": the operator types, sends and leaves.
        bool operated = false;
        // trigger() below blocks inside the send form's modal loop, so this queued lambda runs
        // only once that loop is active. Clicking CLOSE after SEND ends the loop and lets
        // trigger() return.
        QTimer::singleShot(0, this, [&] {
            auto *form = qobject_cast<TMsgFSFrm *>(QApplication::activeModalWidget());
            QVERIFY(form);
            // The send form must be a child of the main window, not a top-level window.
            QCOMPARE(form->parentWidget(), &w);
            form->edt1->setText(QStringLiteral("13900000001"));
            form->M1->setPlainText(QStringLiteral("你好 世界"));
            form->KxnNavigator1->FindButton(QStringLiteral("SEND"))->click();
            form->KxnNavigator1->FindButton(QStringLiteral("CLOSE"))->click();
            operated = true;
        });
        w.btn7->trigger();
        QVERIFY(operated);
        // After CLOSE no send form is left among the window's children.
        QVERIFY(w.findChildren<TMsgFSFrm *>().isEmpty());
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests[0].text, QStringLiteral("数据将发送短信服务器发送！"));

        QSqlQuery q(fx->rdb->con1());
        // The one row still waiting with SENDMSG=0 is the typed message. Its ERI prefix shows that
        // it came from the generator installed in init().
        QVERIFY(q.exec(QStringLiteral("SELECT ERI FROM EVENTS WHERE SENDMSG=0")));
        QVERIFY(q.next());
        const QString queued = q.value(0).toString();
        QVERIFY(queued.startsWith(QLatin1String("7PR0000")));
        // Releases the query before the poll starts using the same connection.
        q.finish();

        // "运行": the next poll posts it and marks it sent.
        w.btn2Click();
        QVERIFY(w.isRunning());
        // Polls for up to 10000 ms until the first part of the row's state reads 1.
        QTRY_COMPARE_WITH_TIMEOUT(fx->state(queued).first, 1, 10000);
        QCOMPARE(gw.requestCount(), 1);
        // Only one request may reach the gateway, so the mobile number and the encoded content of
        // that request are checked directly.
        const FakeGateway::Request r = gw.requests().first();
        QCOMPARE(r.path, QByteArray("/MsSend.asp"));
        QCOMPARE(r.queryValue("Mobile"), QByteArray("13900000001"));
        QCOMPARE(r.queryValue("Content"), QByteArray("%C4%E3%BA%C3%20%CA%C0%BD%E7"));   // GBK
        QCOMPARE(fx->state(queued).second.size(), 12);
        QVERIFY(w.logText().contains(QStringLiteral("成功发送一条！")));
        w.btn3Click();
    }

    // The catalogue file was removed and made anew by another program while the server
    // runs: a message typed by hand goes into the file at the path, not the removed one.
    void typedMessageGoesIntoTheCatalogueFileInUse()
    {
        // A file that another program removed and created again at the same path must be noticed
        // by the window before it writes a typed row.
        TQuorMsgServFrm w(fx->settings);
        w.setDataModule(fx->rdb.get());
        KxMsgBoxRecorder boxes;
        const QString file = fx->rdb->con1CatalogueFile();
        // SQLite keeps a database in up to three files, the file itself plus its -wal and -shm
        // companions. All three are removed so that the next open starts a new, empty file.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(suffix));
        // A second data module with its own prefix stands in for the other program; it creates the
        // new file and its EVENTS table.
        TRDBFrm program(fx->settings, nullptr, QStringLiteral("program%1_").arg(n));
        program.openCon1();
        program.ensureEventsTable();

        QTimer::singleShot(0, this, [&] {
            auto *form = qobject_cast<TMsgFSFrm *>(QApplication::activeModalWidget());
            QVERIFY(form);
            form->edt1->setText(QStringLiteral("13900000002"));
            form->M1->setPlainText(QStringLiteral("x"));
            form->KxnNavigator1->FindButton(QStringLiteral("SEND"))->click();
            form->KxnNavigator1->FindButton(QStringLiteral("CLOSE"))->click();
        });
        w.btn7->trigger();
        QCOMPARE(boxes.requests.size(), 1);
        QVERIFY(w.logText().contains(QStringLiteral("数据库文件已被删除或替换（replaced），重新打开：")));
        // The count is read through the other program's connection, which proves the row landed in
        // the new file.
        QSqlQuery q(program.con1());
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM EVENTS WHERE MSGPHONE='13900000002' AND SENDMSG=0")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // The program's own start: the framework's generator on a fresh install (no
    // configuration file) makes identifiers for new rows.
    void identifiersAfterFrameworkStart()
    {
        // The default set in init() is cleared so that initFramework() supplies its own generator,
        // as at a real start.
        SetDefaultERI(nullptr);
        KxnSystemInfoOptions options;
        options.exePath = fx->dir.path();
        options.isUnattended = true;
        initFramework(options);
        EventsQueue::prepareIdentifiers(fx->rdb->con1());
        const QString a = EventsQueue::newEri();
        const QString b = EventsQueue::newEri();
        // Shut down before any check, because a failing QVERIFY returns early and would otherwise
        // leave the framework running.
        shutdownFramework();
        QVERIFY2(a.startsWith(QLatin1String("7PR0000")), qPrintable(a));
        QVERIFY(EventsQueue::isValidEri(b));
        QVERIFY(a != b);
        // Clears the sequence connection name the framework left on the generator, so the next
        // test starts without it.
        KxnERI::SetDefaultSeqConnectionName(QString());
    }

    // The server is run by a person: the send window's confirmation stays until answered.
    void sendWindowBoxStaysUntilAnswered()
    {
        // Unlike the previous test, isUnattended is left unset, so the framework starts as it does
        // for an operator.
        SetDefaultERI(nullptr);
        KxnSystemInfoOptions options;
        options.exePath = fx->dir.path();
        ServerStart::startFramework(options);
        EventsQueue::prepareIdentifiers(fx->rdb->con1());
        TMsgFSFrm form(nullptr, fx->rdb->con1Name());
        form.show();
        form.edt1->setText(QStringLiteral("13900000001"));
        form.M1->setPlainText(QStringLiteral("x"));
        QPointer<TFormMsgBox> box;
        bool openAfter5s = false;
        // Every 10 ms the timer checks whether a TFormMsgBox has become the active modal widget.
        // Once it finds one it stops and schedules a check 5 s later.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (box)
                return;
            box = qobject_cast<TFormMsgBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            QTimer::singleShot(5000, this, [&] {
                // Records whether the box is still shown after 5 s, then answers it so the blocked
                // SEND click can return. The QPointer is null if the box has already been deleted.
                openAfter5s = box && box->isVisible();
                if (box && !box->answerButtons().isEmpty())
                    box->answerButtons().first()->click();
                else if (box)
                    box->done(1);
            });
        });
        poll.start();
        // Blocks until the timer above answers the confirmation box.
        form.KxnNavigator1->FindButton(QStringLiteral("SEND"))->click();
        shutdownFramework();
        KxnERI::SetDefaultSeqConnectionName(QString());
        QVERIFY(box.isNull() || !box->isVisible());
        QVERIFY(openAfter5s);
    }

    // The window's daily timer runs the reminder once at the set time; its rows
    // go out like any other.
    void dailyTimerQueuesReminders()
    {
        // Uses the open account-set connection, reconnecting only if it is not connected.
        QVERIFY(fx->rdb->con2Connected() || fx->rdb->reconnectAccountDB(fx->settings));
        QSqlDatabase con2 = fx->rdb->con2();
        QSqlQuery q(con2);
        // Builds a minimal account set. The template "P1欠款P3元" becomes "ABC欠款1234.5元": P1 takes
        // the customer's ABBR and P3 takes the amount of the open bill B1 for customer C1.
        for (const char *sql : {
                 "CREATE TABLE SYSCTRL (ISSTOP INTEGER, MASG TEXT)",
                 "INSERT INTO SYSCTRL VALUES (0, 'P1欠款P3元')",
                 "CREATE TABLE SENDCUST (CUST TEXT, TEL TEXT, ISSEND INTEGER, SENDTIME DATE)",
                 "INSERT INTO SENDCUST VALUES ('C1', '13900000002', 1, '2024-01-01')",
                 "CREATE TABLE CUSTOMER (CODE TEXT, ABBR TEXT)",
                 "INSERT INTO CUSTOMER VALUES ('C1', 'ABC')",
                 "CREATE TABLE BILRCVDY1 (ERI TEXT, ISCLOSE INTEGER)",
                 "INSERT INTO BILRCVDY1 VALUES ('B1', 0)",
                 "CREATE TABLE BILRCVDY2 (CUST TEXT, AMT DECIMAL(18,2), RCVAMT DECIMAL(18,2), BILDATE DATE, MASTERI TEXT)",
                 "INSERT INTO BILRCVDY2 VALUES ('C1', 1234.5, 0, '2024-04-30', 'B1')",
             })
            QVERIFY2(q.exec(QString::fromUtf8(sql)), sql);

        ServerSettings s = fx->settings;
        s.proj = QStringLiteral("LORAMI");
        s.sendTime = QTime(10, 0);
        TQuorMsgServFrm w(s);
        w.setDataModule(fx->rdb.get());
        // Three ticks on 2024-05-01: 09:59:30 is before the 10:00 send time, 10:00:29 is inside
        // it, and 10:00:59 is a second tick on the same day. The single row expected below shows
        // that the reminder runs only once per day.
        FixedClock clock(QDateTime(QDate(2024, 5, 1), QTime(9, 59, 30)));
        w.tmr2Timer();
        clock.set(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 29)));
        w.tmr2Timer();
        clock.set(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 59)));
        w.tmr2Timer();

        QSqlQuery e(fx->rdb->con1());
        QVERIFY(e.exec(QStringLiteral("SELECT MSGPHONE,CONTENT,SNDDB FROM EVENTS")));
        QVERIFY(e.next());
        QCOMPARE(e.value(0).toString(), QStringLiteral("13900000002"));
        QCOMPARE(e.value(1).toString(), QStringLiteral("ABC欠款1234.5元"));
        QCOMPARE(e.value(2).toString(), QStringLiteral("0005"));
        QVERIFY(!e.next());
        QCOMPARE(w.reminder()->lastRunDate(), QDate(2024, 5, 1));
        QVERIFY(w.logText().contains(QStringLiteral("催款短信已生成1条！")));
    }
};

// QTEST_MAIN creates a full QApplication, which these tests need because they open windows and
// modal forms.
QTEST_MAIN(TestSendFlow)
#include "tst_sendflow.moc"
