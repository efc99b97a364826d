// The server window offscreen: log rule, start/stop, save, tray, and the poll timer
// driving real ticks against SQLite and the fake gateway.
#include "app/MessageForwarder.h"
#include "app/QuorMsgServ.h"
#include "app/ServerMessageBox.h"
#include "support_server.h"
#include "tests/support/FakeGateway.h"
#include "tests/support/FixedClock.h"
#include "tests/support/RenderedContrast.h"

#include <QAction>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QTimeEdit>

namespace {

// A settings field takes typed input: enabled and not read-only.
bool editable(QWidget *field)
{
    // QTimeEdit derives from QAbstractSpinBox, so time fields go through the second branch. Any
    // other widget type counts as not editable, so a wrong objectName or a label yields false
    // instead of crashing.
    if (auto *e = qobject_cast<QLineEdit *>(field))
        return e->isEnabled() && !e->isReadOnly();
    if (auto *t = qobject_cast<QAbstractSpinBox *>(field))
        return t->isEnabled() && !t->isReadOnly();
    return false;
}

} // namespace

// Each slot runs against a fresh ServerFixture built in init and dropped in cleanup. Message boxes
// go to the boxes list instead of appearing on screen, so validation tests can assert on their
// text, caption and icon without blocking.
class TestWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void componentsAndTexts();
    void readOnlyFieldsRead_data();
    void readOnlyFieldsRead();
    void logHoldsAtMost101Lines();
    void startFailsWithMissingSettings_data();
    void startFailsWithMissingSettings();
    void startAndStop();
    void withoutIniTheIntervalStays5000();
    void saveValidation_data();
    void saveValidation();
    void saveWritesAndApplies();
    void badGatewayIsRefusedAtStartAndOnSave();
    void closeGoesToTrayAndShowStays();
    void pollTimerIsOffWhileATickWorks();
    void stopDuringATickIsNotUndone();
    void dailyTimerOutsideTheProjectWritesNothing();
    void outageIsShownAboveTheLog();
    void stopEndsTheTickAfterThePostInFlight();

private:
    std::unique_ptr<TQuorMsgServFrm> makeWindow(const ServerSettings &s);
    // The per-test fixture supplies the settings, the data module handed to every window, and the
    // addRow/state helpers that seed and read message rows.
    std::unique_ptr<ServerFixture> fx;
    QList<ServerMessageBox::Box> boxes;
    // Counts the tests run so far, so each fixture gets its own name prefix.
    int n = 0;
};

void TestWindow::init()
{
    // The first test gets the prefix "win1_", the second "win2_", and so on, so no test reuses
    // another's fixture names.
    fx = std::make_unique<ServerFixture>(QStringLiteral("win%1_").arg(++n));
    // The default settings count as read from an ini. withoutIniTheIntervalStays5000 builds its
    // own ServerSettings to cover the other case.
    fx->settings.iniExists = true;
    boxes.clear();
    // Each box is appended to this test's list. cleanup clears the sink, so it never outlives the
    // test that installed it.
    ServerMessageBox::setSink([this](const ServerMessageBox::Box &b) { boxes << b; });
}

void TestWindow::cleanup()
{
    ServerMessageBox::setSink({});
    // Windows are locals of each test and are destroyed before cleanup runs. The data module
    // pointer they were given therefore never outlives fx.
    fx.reset();
}

std::unique_ptr<TQuorMsgServFrm> TestWindow::makeWindow(const ServerSettings &s)
{
    auto w = std::make_unique<TQuorMsgServFrm>(s);
    // The window only gets a pointer to the fixture's data module. The fixture keeps ownership.
    w->setDataModule(fx->rdb.get());
    return w;
}

void TestWindow::componentsAndTexts()
{
    auto w = makeWindow(fx->settings);
    QCOMPARE(w->windowTitle(), QStringLiteral("Velt短信服务器"));
    QCOMPARE(w->btn2->text(), QStringLiteral("运行"));
    QCOMPARE(w->btn3->text(), QStringLiteral("停止"));
    QCOMPARE(w->btn7->text(), QStringLiteral("发短信"));
    QCOMPARE(w->btn6->text(), QStringLiteral("退出"));
    // Stop stays disabled until a start succeeds.
    QVERIFY(!w->btn3->isEnabled());
    QCOMPARE(w->edt2->echoMode(), QLineEdit::Password);
    // Every character of the password shows as "*".
    QCOMPARE(QChar(w->edt2->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, w->edt2)),
             QLatin1Char('*'));
    // btn4 is the separator before "运行"; the window opens centred.
    QVERIFY(w->btn4 && w->btn4->isSeparator());
    // The separator must come first on the tool bar, directly before 运行.
    QCOMPARE(w->tlb1->actions().indexOf(w->btn4), 0);
    QCOMPARE(w->tlb1->actions().indexOf(w->btn2), 1);
    const QRect avail = w->screen()->availableGeometry();
    // One pixel of slack allows for rounding when the window or the screen has an odd size.
    QVERIFY(qAbs(w->geometry().center().x() - avail.center().x()) <= 1);
    QVERIFY(qAbs(w->geometry().center().y() - avail.center().y()) <= 1);
    QCOMPARE(w->dtp1->displayFormat(), QStringLiteral("HH:mm"));
    // The casts give the initializer list a single element type. All six fields must be read-only
    // until btn5Click switches to editing.
    for (QWidget *e : {static_cast<QWidget *>(w->edt1), static_cast<QWidget *>(w->edt2), static_cast<QWidget *>(w->edt3),
                       static_cast<QWidget *>(w->edt4), static_cast<QWidget *>(w->edt5), static_cast<QWidget *>(w->dtp1)})
        QVERIFY(!editable(e));
    QCOMPARE(w->N1->text(), QStringLiteral("显示"));
    QCOMPARE(w->N2->text(), QStringLiteral("退出"));
    QCOMPARE(w->trayIcon->toolTip(), QStringLiteral("Velt短信服务器"));
    // Constructing the window starts neither timer. Only btn2Click or the first show does that, as
    // startAndStop and closeGoesToTrayAndShowStays check.
    QVERIFY(!w->tmr1.isActive());
    QVERIFY(!w->tmr2.isActive());
    QCOMPARE(w->tmr1.interval(), 60000);
    QCOMPARE(w->tmr2.interval(), 60000);
    QCOMPARE(w->edt1->text(), QStringLiteral("user"));
    QCOMPARE(w->dtp1->time(), QTime(10, 0));
    // btn5Click (修改) turns on editing, so the account set and the time become writable.
    w->btn5Click();
    QVERIFY(editable(w->edt4));
    QVERIFY(editable(w->dtp1));
}

// Outside "修改" every settings field shows its value read-only and reads at 4.5:1 or
// better, and so does its caption, which stays whole beside it.
void TestWindow::readOnlyFieldsRead_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::newRow("account") << "edt1" << "短信账号：";
    QTest::newRow("password") << "edt2" << "账号密码：";
    QTest::newRow("channel group") << "edt5" << "通道组：";
    QTest::newRow("account set") << "edt4" << "  帐套  ：";
    QTest::newRow("interval") << "edt3" << "发送间隔：";
    QTest::newRow("reminder time") << "dtp1" << "发送时间：";
}

void TestWindow::readOnlyFieldsRead()
{
    QFETCH(QString, field);
    QFETCH(QString, caption);
    auto w = makeWindow(fx->settings);
    // Gives the channel group field a value, so there is rendered text to measure.
    w->edt5->setText(QStringLiteral("通道一"));
    w->show();
    // Contrast is measured on rendered pixels, so the window must really be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *widget = w->findChild<QWidget *>(field);
    QVERIFY(widget && widget->isVisible());
    QVERIFY(!editable(widget));
    // The value, inside the field's frame (and left of a time field's arrows).
    QRect valueArea = widget->rect().adjusted(3, 3, -3, -3);
    if (qobject_cast<QAbstractSpinBox *>(widget))
        valueArea.setRight(widget->width() - widget->height());
    const double value = RenderedCaptionContrast(widget, valueArea);
    QVERIFY2(value >= kMinTextContrast, qPrintable(QString::number(value)));
    // The caption: the label whose buddy the field is (the time field's label stands before it).
    QLabel *label = nullptr;
    // Finds the caption by its exact text, spaces included, as in the account set's caption. If
    // several labels match, the last one wins.
    for (QLabel *l : w->pnl1->findChildren<QLabel *>())
        if (l->text() == caption)
            label = l;
    QVERIFY(label && label->isVisible());
    // A label narrower than its size hint would clip its caption.
    QVERIFY(label->width() >= label->sizeHint().width());
    const double text = RenderedCaptionContrast(label);
    QVERIFY2(text >= kMinTextContrast, qPrintable(QString::number(text)));
    // Editing shows the same value in the editable style.
    w->btn5Click();
    QVERIFY(editable(widget));
}

void TestWindow::logHoldsAtMost101Lines()
{
    auto w = makeWindow(fx->settings);
    // 101 lines fit. The 102nd line clears the log, which then holds only that line rather than
    // dropping the oldest line.
    for (int i = 1; i <= 101; ++i)
        w->AddLog(QStringLiteral("line %1").arg(i));
    QCOMPARE(w->logLines().size(), 101);
    QVERIFY(w->logText().startsWith(QLatin1String("line 1\n")));
    w->AddLog(QStringLiteral("line 102"));
    QCOMPARE(w->logLines(), QStringList{QStringLiteral("line 102")});
    // The memo shows the same once the window is seen, and follows it while shown.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->mmo1->toPlainText(), w->logText()); // the first show also logged the start
    QVERIFY(w->logText().startsWith(QLatin1String("line 102\n")));
    int i = 103;
    // Adds lines until the count reaches exactly 101, whatever the start message contributed.
    while (w->logLines().size() < 101)
        w->AddLog(QStringLiteral("line %1").arg(i++));
    // The memo follows the same rule: 101 blocks, then a single block once one more line arrives.
    QCOMPARE(w->mmo1->document()->blockCount(), 101);
    w->AddLog(QStringLiteral("last"));
    QCOMPARE(w->mmo1->document()->blockCount(), 1);
    QCOMPARE(w->mmo1->toPlainText(), QStringLiteral("last"));
}

void TestWindow::startFailsWithMissingSettings_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<int>("msgType");
    QTest::addColumn<QString>("logged");
    // The first three rows cover an empty, zero and non-numeric interval. The last covers message
    // kind 1, which needs a channel that the fixture leaves empty.
    QTest::newRow("time empty") << "" << 0 << "缺少发送间隔！";
    QTest::newRow("time 0") << "0" << 0 << "发送间隔Time=0不是有效的间隔（须为大于0的整数毫秒），请检查QuorMsg.ini！";
    QTest::newRow("time text") << "abc" << 0 << "发送间隔Time=abc不是有效的间隔（须为大于0的整数毫秒），请检查QuorMsg.ini！";
    QTest::newRow("kind 1 without channel") << "60000" << 1 << "营销类短信模式，缺少短信通道！";
}

void TestWindow::startFailsWithMissingSettings()
{
    QFETCH(QString, interval);
    QFETCH(int, msgType);
    QFETCH(QString, logged);
    ServerSettings s = fx->settings;
    s.interval = interval;
    s.msgType = msgType;
    auto w = makeWindow(s);
    w->btn2Click();
    QVERIFY(!w->tmr1.isActive());
    QVERIFY(!w->isRunning());
    // The log holds exactly the reason and the failure line, which shows that constructing the
    // window logs nothing.
    QCOMPARE(w->logText(), logged + QStringLiteral("\n短信监控开启失败！"));
    // Run stays enabled, so the user can correct the ini and try again.
    QVERIFY(w->btn2->isEnabled());
}

void TestWindow::startAndStop()
{
    ServerSettings s = fx->settings;
    s.interval = QStringLiteral("15000");
    auto w = makeWindow(s);
    w->btn2Click();
    QVERIFY(w->tmr1.isActive());
    // The interval from the settings is applied to the poll timer when monitoring starts.
    QCOMPARE(w->tmr1.interval(), 15000);
    QVERIFY(w->tmr2.isActive());
    QVERIFY(!w->btn2->isEnabled());
    QVERIFY(w->btn3->isEnabled());
    w->btn3Click();
    QVERIFY(!w->tmr1.isActive());
    QVERIFY(w->tmr2.isActive()); // the daily timer keeps running
    QVERIFY(w->btn2->isEnabled());
    QVERIFY(!w->btn3->isEnabled());
    QCOMPARE(w->logText(), QStringLiteral("短信监控开启！\n短信监控关闭！"));
}

void TestWindow::withoutIniTheIntervalStays5000()
{
    // Only iniPath is copied, so iniExists and every other field keep their default values.
    ServerSettings s;
    s.iniPath = fx->settings.iniPath;
    auto w = makeWindow(s);
    // With no ini, the poll timer keeps its 5000 ms default.
    QCOMPARE(w->tmr1.interval(), 5000);
    QVERIFY(w->edt1->text().isEmpty());
    // FormShow attempts the start and stops at the first missing value, the account.
    w->FormShow();
    QCOMPARE(w->logText(), QStringLiteral("缺少短信账户！\n短信监控开启失败！"));
}

void TestWindow::saveValidation_data()
{
    // Values are written into the five line edits in this order.
    QTest::addColumn<QStringList>("fields"); // edt1, edt2, edt3, edt4, edt5
    QTest::addColumn<int>("msgType");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("account") << QStringList{"", "p", "1000", "A", ""} << 0 << "请输入短信账户！" << "edt1";
    QTest::newRow("password") << QStringList{"u", "", "1000", "A", ""} << 0 << "请输入账户密码！" << "edt2";
    QTest::newRow("interval") << QStringList{"u", "p", "", "A", ""} << 0 << "请输入发送间隔！" << "edt3";
    // "0" is rejected with the same message as an empty interval.
    QTest::newRow("interval 0") << QStringList{"u", "p", "0", "A", ""} << 0 << "请输入发送间隔！" << "edt3";
    QTest::newRow("account set") << QStringList{"u", "p", "1000", "", ""} << 0 << "请输入账套！" << "edt4";
    // Only kind 1 requires the channel group, so this row leaves every other field valid.
    QTest::newRow("channel") << QStringList{"u", "p", "1000", "A", ""} << 1 << "请输入短信通道！" << "edt5";
}

void TestWindow::saveValidation()
{
    QFETCH(QStringList, fields);
    QFETCH(int, msgType);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    ServerSettings s = fx->settings;
    s.msgType = msgType;
    auto w = makeWindow(s);
    // The window is shown so that focus can actually move to the field named in the last column.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->btn5Click();
    QLineEdit *edits[] = {w->edt1, w->edt2, w->edt3, w->edt4, w->edt5};
    for (int i = 0; i < 5; ++i)
        edits[i]->setText(fields.at(i));
    // btn1Click is the save action. Each row must fail validation with exactly one error box.
    w->btn1Click();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text, message);
    QCOMPARE(boxes.at(0).caption, QStringLiteral("提示"));
    QVERIFY(boxes.at(0).icon == ServerMessageBox::Icon::Error);
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    // A rejected save writes no ini file.
    QVERIFY(!QFile::exists(s.iniPath));
    // After a rejection, the window stays in editing mode.
    QVERIFY(editable(w->edt1));
}

void TestWindow::saveWritesAndApplies()
{
    auto w = makeWindow(fx->settings);
    w->btn5Click();
    w->edt1->setText(QStringLiteral("acc"));
    w->edt2->setText(QStringLiteral("secret"));
    w->edt3->setText(QStringLiteral("20000"));
    w->edt4->setText(QStringLiteral("ACC02"));
    w->dtp1->setTime(QTime(7, 45));
    w->btn1Click();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text, QStringLiteral("设置完成！"));
    QCOMPARE(boxes.at(0).caption, QStringLiteral("信息"));
    QVERIFY(!editable(w->edt1));
    // Reloading from disk proves that the values were written to the ini file, not just kept in
    // memory.
    const ServerSettings r = ServerSettings::load(fx->settings.iniPath);
    QCOMPARE(r.sendUser, QStringLiteral("acc"));
    QCOMPARE(r.sendPwd, QStringLiteral("secret"));
    QCOMPARE(r.interval, QStringLiteral("20000"));
    QCOMPARE(r.accountDB, QStringLiteral("ACC02"));
    QCOMPARE(r.sendTime, QTime(7, 45));
    QCOMPARE(w->settings().accountDB, QStringLiteral("ACC02"));
    // The account set was reconnected to the new catalogue.
    QVERIFY(fx->rdb->con2Connected());
    QCOMPARE(fx->rdb->con2Settings().catalogue, QStringLiteral("ACC02"));
    QVERIFY(QFile::exists(QDir(fx->settings.resolvedDataFolder()).filePath(QStringLiteral("ACC02.sqlite"))));
}

void TestWindow::badGatewayIsRefusedAtStartAndOnSave()
{
    ServerSettings s = fx->settings;
    // "gw/x" is an invalid Gateway0 address. Both start and save check it.
    s.gateway0 = QStringLiteral("gw/x");
    auto w = makeWindow(s);
    w->btn2Click();
    QVERIFY(!w->isRunning());
    QVERIFY(!w->tmr1.isActive());
    // Only the last two lines are compared.
    QCOMPARE(w->logLines().mid(w->logLines().size() - 2),
             (QStringList{QStringLiteral("短信网关地址Gateway0无效，请检查QuorMsg.ini！"), QStringLiteral("短信监控开启失败！")}));
    w->btn5Click();
    // A valid interval means the gateway check is the one that rejects the save.
    w->edt3->setText(QStringLiteral("1000"));
    w->btn1Click();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text, QStringLiteral("短信网关地址Gateway0无效，请检查QuorMsg.ini！"));
    QVERIFY(!QFile::exists(s.iniPath));
}

void TestWindow::closeGoesToTrayAndShowStays()
{
    auto w = makeWindow(fx->settings);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The first show starts the monitoring.
    QVERIFY(w->isRunning()); // the first show starts the monitoring
    w->btn6Click();          // the tool bar's 退出 is only a close request
    // Without a system tray, closing may only minimize the window instead of hiding it.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QVERIFY(!w->isVisible());
    else
        QVERIFY(w->isMinimized() || !w->isVisible());
    // N1 is the tray menu's 显示, which brings the window back unminimized.
    w->N1Click();
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
    // Activating the window afterwards must not hide it again.
    w->activateWindow();
    QApplication::processEvents();
    QVERIFY(w->isVisible()); // an activation does not send it back to the tray
    QVERIFY(!w->isMinimized());
}

void TestWindow::pollTimerIsOffWhileATickWorks()
{
    // The clock is fixed so that the retry pause can be crossed on purpose, not by waiting.
    FixedClock clock(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5)));
    FakeGateway gw;
    QVERIFY(gw.listen());
    // In Hang mode the gateway accepts the post but never answers. The 1500 ms HTTP timeout bounds
    // the tick.
    gw.setMode(FakeGateway::Hang);
    ServerSettings s = fx->settings;
    // A 50 ms interval would let the poll timer fire many times during the hang if it were left
    // running.
    s.interval = QStringLiteral("50");
    s.gateway0 = QString::fromLatin1(gw.hostPort());
    s.httpTimeoutMs = 1500;
    QVERIFY(fx->addRow(QStringLiteral("H000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"), QStringLiteral("x")));
    auto w = makeWindow(s);
    w->btn2Click();
    QTRY_VERIFY_WITH_TIMEOUT(w->forwarder()->isBusy(), 10000);
    // While a tick is busy, the poll timer is stopped, so ticks never overlap.
    QVERIFY(!w->tmr1.isActive());
    QSignalSpy done(w->forwarder(), &MessageForwarder::tickFinished);
    QVERIFY(done.wait(10000));
    QVERIFY(w->tmr1.isActive());
    // When the tick ends, the timer resumes. Despite the 50 ms interval, only one post went out.
    QCOMPARE(gw.requestCount(), 1);
    // The gateway answers again, but the post may have reached it: the row waits for its
    // pause before it goes out again, and is then sent and marked.
    gw.setMode(FakeGateway::Ok200);
    // About six intervals pass, but nothing is posted again because the clock has not moved past
    // the first retry pause.
    QTest::qWait(300);
    QCOMPARE(gw.requestCount(), 1);
    // Moving the clock past the first pause lets the next tick post the row again and mark it as
    // sent.
    clock.advance(MessageForwarder::uncertainRetryPausesMs[0]);
    QTRY_COMPARE_WITH_TIMEOUT(fx->state(QStringLiteral("H000000000000001")).first, 1, 10000);
    QCOMPARE(gw.requestCount(), 2);
    QVERIFY(w->logText().contains(QStringLiteral("已发送，网关回复未知！发送时间：")));
    QVERIFY(w->logText().contains(QStringLiteral("成功发送一条！发送时间：")));
    QVERIFY(!w->logText().contains(QLatin1String("pwd")));
}

void TestWindow::stopDuringATickIsNotUndone()
{
    FakeGateway gw;
    QVERIFY(gw.listen());
    gw.setMode(FakeGateway::Hang);
    ServerSettings s = fx->settings;
    s.interval = QStringLiteral("50");
    s.gateway0 = QString::fromLatin1(gw.hostPort());
    s.httpTimeoutMs = 1500;
    QVERIFY(fx->addRow(QStringLiteral("I000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"), QStringLiteral("x")));
    auto w = makeWindow(s);
    w->btn2Click();
    QTRY_VERIFY_WITH_TIMEOUT(w->forwarder()->isBusy(), 10000);
    // Stop is pressed while the post is still hanging.
    w->btn3Click();
    QSignalSpy done(w->forwarder(), &MessageForwarder::tickFinished);
    QVERIFY(done.wait(10000));
    // The tick ending does not restart the timer that stop turned off.
    QVERIFY(!w->tmr1.isActive());
}

void TestWindow::dailyTimerOutsideTheProjectWritesNothing()
{
    auto w = makeWindow(fx->settings);
    // The slot is called directly instead of waiting for the daily timer.
    w->tmr2Timer(); // PROJ is not LORAMI: the reminder queues and logs nothing
    QVERIFY(w->logText().isEmpty());
}

void TestWindow::outageIsShownAboveTheLog()
{
    FixedClock clock(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5)));
    FakeGateway gw;
    QVERIFY(gw.listen());
    // Reserves a port and then closes it, so posts get connection refused on a known port that can
    // be reopened later.
    const quint16 port = gw.port();
    gw.stopListening();
    ServerSettings s = fx->settings;
    s.gateway0 = QString::fromLatin1(gw.hostPort());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(fx->addRow(QStringLiteral("Q00000000000000%1").arg(i), QString::number(i),
                           QStringLiteral("1380000000%1").arg(i), QStringLiteral("x")));
    auto w = makeWindow(s);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // No outage notice is shown before any post has failed.
    QVERIFY(!w->lblGateway->isVisible());
    QSignalSpy done(w->forwarder(), &MessageForwarder::tickFinished);
    // Many ticks of an outage: the log keeps its bound, and the outage stays in sight
    // above it after its line has left the log.
    for (int tick = 0; tick < 120; ++tick) {
        w->tmr1Timer();
        QVERIFY(done.wait(10000));
        clock.advance(1000);
    }
    QVERIFY(w->logLines().size() <= 101);
    QCOMPARE(w->mmo1->toPlainText(), w->logText());
    // The outage line has left the log after the log cleared, but the label still shows the outage
    // start and the 3 pending rows.
    QVERIFY(!w->logText().contains(QStringLiteral("网关无法连接")));
    QVERIFY(w->lblGateway->isVisible());
    QCOMPARE(w->lblGateway->text(), QStringLiteral("网关无法连接（http://127.0.0.1:%1，network error: Connection refused），"
                                                   "自2024/05/01 09:30:05起暂停发送，待发送：3条")
                                        .arg(port));
    // The gateway answers again: the rows go out and the notice goes.
    QVERIFY(gw.listen(port));
    w->tmr1Timer();
    QVERIFY(done.wait(10000));
    // All three pending rows are posted once the gateway answers.
    QTRY_COMPARE_WITH_TIMEOUT(gw.requestCount(), 3, 10000);
    QVERIFY(!w->lblGateway->isVisible());
    QVERIFY(w->logText().contains(QStringLiteral("网关恢复正常！时间：2024/05/01 09:32:05")));
    QCOMPARE(w->mmo1->toPlainText(), w->logText());
}

void TestWindow::stopEndsTheTickAfterThePostInFlight()
{
    // A backlog going out to a gateway that takes a while per message.
    FakeGateway gw;
    QVERIFY(gw.listen());
    // At 100 ms per reply, the 40 rows take several seconds, so the stop lands in the middle of
    // the backlog.
    gw.setReplyDelayMs(100);
    ServerSettings s = fx->settings;
    s.interval = QStringLiteral("50");
    s.gateway0 = QString::fromLatin1(gw.hostPort());
    const int rows = 40;
    // Builds row keys such as "S000000000000007" for i = 7. The phone number for that row is
    // "13800000007".
    const auto eri = [](int i) { return QStringLiteral("S%1").arg(i, 15, 10, QLatin1Char('0')); };
    // Counts the rows whose state marks them as sent.
    const auto sentRows = [&] {
        int sent = 0;
        for (int i = 1; i <= rows; ++i)
            sent += fx->state(eri(i)).first;
        return sent;
    };
    for (int i = 1; i <= rows; ++i)
        QVERIFY(fx->addRow(eri(i), QString::number(1000 + i), QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')),
                           QStringLiteral("x")));
    auto w = makeWindow(s);
    w->show(); // the first show starts the monitoring
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(w->isRunning());
    // Waits for at least three posts, so the backlog is well under way before the stop.
    QTRY_VERIFY_WITH_TIMEOUT(gw.requestCount() >= 3, 10000);
    QSignalSpy done(w->forwarder(), &MessageForwarder::tickFinished);
    // The stop is clicked through the tool bar's real button widget, not through the slot.
    QWidget *stop = w->tlb1->widgetForAction(w->btn3);
    QVERIFY(stop);
    // Snapshot of the post count before the stop. At most the one post still in flight may be
    // added after it.
    const int posted = gw.requestCount();
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(!w->isRunning());
    QVERIFY(w->logText().endsWith(QStringLiteral("短信监控关闭！")));
    // The post in flight is answered and marked; nothing more goes out.
    if (w->forwarder()->isBusy())
        QVERIFY(done.wait(10000));
    QVERIFY(!w->tmr1.isActive());
    QVERIFY2(gw.requestCount() <= posted + 1, qPrintable(QString::number(gw.requestCount())));
    // Every answered post marked its row, so the number of sent rows matches the number of
    // requests.
    QCOMPARE(sentRows(), gw.requestCount());
    QVERIFY(gw.requestCount() < rows);
    // "运行" again: the rows left pending go out, each once.
    QTest::mouseClick(w->tlb1->widgetForAction(w->btn2), Qt::LeftButton);
    QVERIFY(w->isRunning());
    // The total reaching exactly 40 shows that no row was posted twice.
    QTRY_COMPARE_WITH_TIMEOUT(gw.requestCount(), rows, 20000);
    // Waits for the forwarder to go idle, so no mark is still pending when the rows are counted.
    QTRY_VERIFY_WITH_TIMEOUT(!w->forwarder()->isBusy(), 10000);
    QCOMPARE(sentRows(), rows);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
