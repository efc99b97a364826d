/*
 * Main window of the SMS server: it builds the settings panel, toolbar, log memo and tray menu,
 * then drives two helpers created in setDataModule. A MessageForwarder is ticked by the poll timer
 * tmr1, and a ReceivablesReminder is checked each minute by tmr2. The window's shared state is the
 * current ServerSettings, the running flag, the capped log lines and a stale flag that defers memo
 * updates while the window is hidden or a tick is posting. setDataModule must be called before
 * starting, since without it no forwarder or reminder exists and the timers do nothing. The first
 * show starts monitoring, closing only hides to the tray, and only the tray's exit ends the
 * program.
 */
#include "app/QuorMsgServ.h"

#include "app/MessageForwarder.h"
#include "app/MsgFS.h"
#include "app/ReceivablesReminder.h"
#include "app/ServerMessageBox.h"
#include "app/dataRDB.h"
#include "platform/vcl/Clock.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdio>

static QIcon serverIcon()
{
    // Draws a 32x32 icon at run time: a blue rounded rectangle with two white lines meeting at its
    // middle.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2f, 0x6f, 0xb5));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(2, 6, 28, 20, 4, 4);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(4, 9, 16, 18);
    p.drawLine(16, 18, 28, 9);
    return QIcon(pm);
}

TQuorMsgServFrm::TQuorMsgServFrm(const ServerSettings &settings, QWidget *parent)
    : QMainWindow(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("QuorMsgServFrm"));
    buildUi();
    tmr1.setObjectName(QStringLiteral("tmr1"));
    // tmr1 polls every 5 s until the settings give a usable interval, and tmr2 fires each minute
    // so the daily reminder is checked by the minute; the precise timer type keeps that minute
    // from drifting.
    tmr1.setInterval(5000);
    tmr2.setObjectName(QStringLiteral("tmr2"));
    tmr2.setInterval(60000);
    tmr2.setTimerType(Qt::PreciseTimer);
    connect(&tmr1, &QTimer::timeout, this, &TQuorMsgServFrm::tmr1Timer);
    connect(&tmr2, &QTimer::timeout, this, &TQuorMsgServFrm::tmr2Timer);
    // While the forwarder is busy, AddLog only marks the memo stale and starts this single-shot
    // timer, so the memo is rebuilt at most about five times a second rather than once per row;
    // the echo timer below does the same for flushing stdout.
    m_memoTimer.setSingleShot(true);
    m_memoTimer.setInterval(200);
    connect(&m_memoTimer, &QTimer::timeout, this, &TQuorMsgServFrm::syncMemo);
    m_echoTimer.setSingleShot(true);
    m_echoTimer.setInterval(200);
    connect(&m_echoTimer, &QTimer::timeout, this, [] { std::fflush(stdout); });

    // FormCreate: the fields show what was read; the poll interval follows "Time" when
    // it is a usable number.
    if (m_settings.iniExists) {
        edt1->setText(m_settings.sendUser);
        edt2->setText(m_settings.sendPwd);
        edt5->setText(m_settings.sendTd);
        edt4->setText(m_settings.accountDB);
        edt3->setText(m_settings.interval);
        dtp1->setTime(m_settings.sendTime);
        // intervalMs gives no value when the file's "Time" is not a usable number, and the 5000 ms
        // default stays in force.
        if (const auto ms = m_settings.intervalMs())
            tmr1.setInterval(*ms);
    }
    // Values of the file that could not be taken as written are said once.
    for (const QString &note : std::as_const(m_settings.notes))
        AddLog(note);
}

// The backlog is replayed only on the off-to-on change, so turning echo on twice never prints the
// lines twice.
void TQuorMsgServFrm::setEchoLog(bool on)
{
    // What was logged before (while the settings were read) goes out too.
    if (on && !m_echoLog) {
        for (const QString &line : std::as_const(m_logLines))
            std::fprintf(stdout, "%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }
    m_echoLog = on;
}

TQuorMsgServFrm::~TQuorMsgServFrm()
{
    // The timers are stopped first so that no tick or reminder check fires while the window is
    // being torn down.
    tmr1.stop();
    tmr2.stop();
    if (m_forwarder)
        m_forwarder->cancel();
}

void TQuorMsgServFrm::buildUi()
{
    setWindowTitle(appTitle());
    setWindowIcon(serverIcon());
    // A fixed-size window without a maximise button.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowMaximizeButtonHint);

    tlb1 = addToolBar(QStringLiteral("tlb1"));
    tlb1->setObjectName(QStringLiteral("tlb1"));
    tlb1->setMovable(false);
    tlb1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QStyle *st = style();
    btn4 = tlb1->addSeparator();
    btn4->setObjectName(QStringLiteral("btn4"));
    btn2 = tlb1->addAction(st->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("运行"));
    btn2->setObjectName(QStringLiteral("btn2"));
    btn3 = tlb1->addAction(st->standardIcon(QStyle::SP_MediaStop), QStringLiteral("停止"));
    btn3->setObjectName(QStringLiteral("btn3"));
    btn3->setEnabled(false);
    btn7 = tlb1->addAction(st->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("发短信"));
    btn7->setObjectName(QStringLiteral("btn7"));
    btn6 = tlb1->addAction(st->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("退出"));
    btn6->setObjectName(QStringLiteral("btn6"));
    connect(btn2, &QAction::triggered, this, &TQuorMsgServFrm::btn2Click);
    connect(btn3, &QAction::triggered, this, &TQuorMsgServFrm::btn3Click);
    connect(btn7, &QAction::triggered, this, &TQuorMsgServFrm::btn7Click);
    connect(btn6, &QAction::triggered, this, &TQuorMsgServFrm::btn6Click);

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(4, 4, 4, 4);
    pnl1 = new QWidget(central);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    auto *g = new QGridLayout(pnl1);
    g->setContentsMargins(0, 0, 0, 0);
    // Places a label and its edit side by side: the label goes in grid column col*2 and the edit
    // in col*2+1, so col 1 puts them in columns 2 and 3, giving two label/edit pairs per row.
    auto field = [&](const char *name, const QString &label, int row, int col) {
        auto *e = new QLineEdit(pnl1);
        e->setObjectName(QLatin1String(name));
        auto *l = new QLabel(label, pnl1);
        l->setBuddy(e);
        g->addWidget(l, row, col * 2);
        g->addWidget(e, row, col * 2 + 1);
        return e;
    };
    edt1 = field("edt1", QStringLiteral("短信账号："), 0, 0);
    edt2 = field("edt2", QStringLiteral("账号密码："), 0, 1);
    edt2->setEchoMode(QLineEdit::Password);
    edt2->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*" for every character
    edt5 = field("edt5", QStringLiteral("通道组："), 1, 0);
    edt4 = field("edt4", QStringLiteral("  帐套  ："), 1, 1);
    edt3 = field("edt3", QStringLiteral("发送间隔："), 2, 0);
    dtp1 = new QTimeEdit(pnl1);
    dtp1->setObjectName(QStringLiteral("dtp1"));
    dtp1->setDisplayFormat(QStringLiteral("HH:mm"));
    // 10:00 is shown until the constructor copies the time read from the settings.
    dtp1->setTime(QTime(10, 0));
    g->addWidget(new QLabel(QStringLiteral("发送时间："), pnl1), 2, 2);
    g->addWidget(dtp1, 2, 3);
    btn5 = new QPushButton(QStringLiteral("修改"), pnl1);
    btn5->setObjectName(QStringLiteral("btn5"));
    btn1 = new QPushButton(QStringLiteral("保存"), pnl1);
    btn1->setObjectName(QStringLiteral("btn1"));
    g->addWidget(btn5, 3, 1);
    g->addWidget(btn1, 3, 3);
    connect(btn5, &QPushButton::clicked, this, &TQuorMsgServFrm::btn5Click);
    connect(btn1, &QPushButton::clicked, this, &TQuorMsgServFrm::btn1Click);
    v->addWidget(pnl1);

    lblGateway = new QLabel(central);
    lblGateway->setObjectName(QStringLiteral("lblGateway"));
    lblGateway->setWordWrap(true);
    lblGateway->setStyleSheet(QStringLiteral("QLabel { color: #b00000; font-weight: bold; }"));
    // Hidden until showGatewayStatus receives a non-empty text.
    lblGateway->setVisible(false);
    v->addWidget(lblGateway);

    mmo1 = new QPlainTextEdit(central);
    mmo1->setObjectName(QStringLiteral("mmo1"));
    mmo1->setReadOnly(true);
    mmo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(mmo1, 1);
    setCentralWidget(central);

    stat1 = statusBar();
    stat1->setObjectName(QStringLiteral("stat1"));
    stat1->setSizeGripEnabled(false);
    stat1->addWidget(new QLabel(QStringLiteral("此短信平台仅在服务器端运行！"), stat1), 1);

    syspop = new QMenu(this);
    syspop->setObjectName(QStringLiteral("syspop"));
    N1 = syspop->addAction(QStringLiteral("显示"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = syspop->addAction(QStringLiteral("退出"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N1, &QAction::triggered, this, &TQuorMsgServFrm::N1Click);
    connect(N2, &QAction::triggered, this, &TQuorMsgServFrm::N2Click);

    trayIcon = new QSystemTrayIcon(windowIcon(), this);
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
    trayIcon->setToolTip(appTitle());
    trayIcon->setContextMenu(syspop);

    // Must run after every edit and dtp1 exist, since it walks them all; the fields start
    // read-only until "修改" is pressed.
    setFieldsEditable(false);
    // The original client area is 384 x 341; the Qt fonts need a little more room.
    setFixedSize(QSize(420, 380).expandedTo(sizeHint()));
    // Centred on the screen.
    if (const QScreen *sc = screen() ? screen() : QGuiApplication::primaryScreen())
        move(sc->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TQuorMsgServFrm::setDataModule(TRDBFrm *data)
{
    m_data = data;
    // A second call replaces the previous forwarder (and below, the reminder) with fresh ones
    // bound to the new data module and connected again to this window.
    delete m_forwarder;
    m_forwarder = new MessageForwarder(data, this);
    connect(m_forwarder, &MessageForwarder::logLine, this, &TQuorMsgServFrm::AddLog);
    connect(m_forwarder, &MessageForwarder::tickFinished, this, &TQuorMsgServFrm::onTickFinished);
    connect(m_forwarder, &MessageForwarder::gatewayStatusChanged, this, &TQuorMsgServFrm::showGatewayStatus);
    // An empty text hides the gateway label until the new forwarder reports an outage.
    showGatewayStatus(QString());
    applyForwarderConfig();
    // Rows posted but not marked survive a restart in a journal beside the data.
    m_forwarder->setJournalPath(
        QDir(m_settings.resolvedDataFolder()).filePath(MessageForwarder::journalFileName()));
    delete m_reminder;
    m_reminder = new ReceivablesReminder(this);
    m_reminder->setEventsConnection(data->con1Name());
    m_reminder->setAccountConnection(data->con2Name());
    m_reminder->setProject(m_settings.proj);
    m_reminder->setIniFileName(m_settings.iniPath);
    connect(m_reminder, &ReceivablesReminder::logMessage, this, &TQuorMsgServFrm::AddLog);
}

void TQuorMsgServFrm::applyForwarderConfig()
{
    // Nothing to configure before setDataModule has made a forwarder; btn1Click and btn2Click call
    // this either way.
    if (!m_forwarder)
        return;
    ForwarderConfig c;
    c.msgType = m_settings.msgType;
    c.sendUser = m_settings.sendUser;
    c.sendPwd = m_settings.sendPwd;
    c.sendTd = m_settings.sendTd;
    // gateway0 is parsed with 8081 as its fallback port, gateway1 with -1.
    c.gateway0 = GatewayAddress::parse(m_settings.gateway0, 8081);
    c.gateway1 = GatewayAddress::parse(m_settings.gateway1, -1);
    c.httpTimeoutMs = m_settings.httpTimeoutMs;
    m_forwarder->setConfig(c);
}

void TQuorMsgServFrm::AddLog(const QString &text)
{
    // The list is cleared once it holds 101 lines, so the next line starts a new list; it
    // therefore holds between 1 and 101 lines.
    if (m_logLines.size() > 100)
        m_logLines.clear();
    m_logLines.append(text);
    // Visible, up to date and busy: the memo is only marked stale and rebuilt by syncMemo when the
    // 200 ms timer fires; the timer is started only on the transition to stale, so a burst of rows
    // does not keep restarting it.
    if (memoSeen() && !m_memoStale && m_forwarder && m_forwarder->isBusy()) {
        // Rows go out by the thousand: the memo follows a few times a second.
        m_memoStale = true;
        m_memoTimer.start();
    } else if (memoSeen() && !m_memoStale) {
        QTextDocument *doc = mmo1->document();
        if (doc->blockCount() > 100)
            doc->clear();
        QTextCursor c(doc);
        c.movePosition(QTextCursor::End);
        // A new block is opened only after existing text, so the first line is not preceded by an
        // empty one.
        if (!doc->isEmpty())
            c.insertBlock();
        c.insertText(text);
        QScrollBar *bar = mmo1->verticalScrollBar();
        bar->setValue(bar->maximum());
    } else {
        // Hidden, minimised or already stale: syncMemo rebuilds everything when the window is
        // shown, restored or when the pending timer fires.
        m_memoStale = true;
    }
    if (m_echoLog) {
        std::fprintf(stdout, "%s\n", text.toUtf8().constData());
        // While a tick posts rows the output goes out a few times a second (and when the tick
        // ends), not once per row.
        if (m_forwarder && m_forwarder->isBusy()) {
            // While busy the flush waits for the echo timer or for onTickFinished; when idle each
            // line is flushed at once.
            if (!m_echoTimer.isActive())
                m_echoTimer.start();
        } else {
            std::fflush(stdout);
        }
    }
}

bool TQuorMsgServFrm::memoSeen() const
{
    return isVisible() && !isMinimized();
}

void TQuorMsgServFrm::syncMemo()
{
    // Rebuilds the whole memo from m_logLines, so after this call the memo shows exactly
    // logText(); nothing happens while it is unseen, and the stale flag then stays set for the
    // next chance.
    if (!m_memoStale || !memoSeen())
        return;
    m_memoStale = false;
    mmo1->setPlainText(logText());
    QScrollBar *bar = mmo1->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TQuorMsgServFrm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A restore from minimised is a window-state change, and the memo was not updated while
    // minimised.
    if (event->type() == QEvent::WindowStateChange)
        syncMemo();
}

bool TQuorMsgServFrm::CheckSettings()
{
    // An empty text means every test passed; otherwise it names the first failure.
    const QString failure = m_settings.checkSettings();
    if (failure.isEmpty())
        return true;
    AddLog(failure);
    return false;
}

bool TQuorMsgServFrm::ReconnectAccountDB()
{
    // m_data is a guarded pointer, so this is false both before setDataModule and after the data
    // module has been destroyed.
    return m_data && m_data->reconnectAccountDB(m_settings);
}

void TQuorMsgServFrm::FormShow()
{
    ReconnectAccountDB();
    // The reconnect result is not checked: a failed connection still lets the start go through
    // btn2Click's own checks.
    if (!tmr1.isActive())
        btn2Click();
}

void TQuorMsgServFrm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    syncMemo();
    // FormShow runs on the first show only, not each time the window comes back from the tray.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TQuorMsgServFrm::goToTray()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon->show();
        hide();
    } else {
        // Without a tray the window must stay reachable: minimise instead of hiding.
        showMinimized();
    }
}

void TQuorMsgServFrm::closeEvent(QCloseEvent *event)
{
    // Only N2Click sets m_quitting; any other close request, btn6 included, hides the window
    // instead of closing it.
    if (m_quitting) {
        event->accept();
        return;
    }
    event->ignore();
    goToTray();
}

void TQuorMsgServFrm::btn2Click()
{
    if (!CheckSettings()) {
        AddLog(QStringLiteral("短信监控开启失败！"));
        return;
    }
    // One server forwards from a catalogue; a second one would post every row again.
    QString refusal;
    // The claim is made before any timer starts, so a refused start leaves nothing running.
    if (m_forwarder && !m_forwarder->claimCatalogue(&refusal)) {
        AddLog(refusal);
        AddLog(QStringLiteral("短信监控开启失败！"));
        ServerMessageBox::show(this, refusal, QStringLiteral("提示"), ServerMessageBox::Icon::Warning);
        return;
    }
    applyForwarderConfig();
    // The interval is re-read here, so an interval saved with "保存" takes effect at the next start.
    tmr1.setInterval(*m_settings.intervalMs());
    m_running = true;
    // While a tick is still posting, tmr1 stays off; onTickFinished starts it because m_running is
    // now true.
    if (!tmr1.isActive() && !(m_forwarder && m_forwarder->isBusy()))
        tmr1.start();
    if (!tmr2.isActive()) {
        tmr2.start();
        // The first daily check comes at once, not a minute later: a start after the set
        // time (a restart among them) runs or finds that day's reminder right away.
        QTimer::singleShot(0, this, &TQuorMsgServFrm::tmr2Timer);
    }
    btn2->setEnabled(false);
    btn3->setEnabled(true);
    AddLog(QStringLiteral("短信监控开启！"));
}

void TQuorMsgServFrm::btn3Click()
{
    tmr1.stop();
    // With m_running false, neither tmr1Timer nor onTickFinished starts tmr1 again.
    m_running = false;
    // The post in flight is finished and marked; the rest of the tick's rows stay pending.
    if (m_forwarder)
        m_forwarder->finishAfterCurrent();
    btn2->setEnabled(true);
    btn3->setEnabled(false);
    AddLog(QStringLiteral("短信监控关闭！"));
}

void TQuorMsgServFrm::setFieldsEditable(bool on)
{
    // Read-only values keep the normal text colour on the window's colour, where a
    // greyed-out (disabled) field would be hard to read.
    QPalette readOnly = pnl1->palette();
    // The read-only palette paints the field background in the window colour.
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
    for (QLineEdit *e : {edt1, edt2, edt5, edt4, edt3}) {
        e->setReadOnly(!on);
        e->setPalette(on ? pnl1->palette() : readOnly);
    }
    dtp1->setReadOnly(!on);
    dtp1->setPalette(on ? pnl1->palette() : readOnly);
}

void TQuorMsgServFrm::btn5Click()
{
    setFieldsEditable(true);
}

void TQuorMsgServFrm::btn1Click()
{
    struct Check
    {
        bool failed;
        const char16_t *text;
        QWidget *focus;
    };
    // Checked in this order and only the first failure is reported and focused; for example, empty
    // account and password fields report only the account. The channel group is required only when
    // msgType is 1.
    const Check checks[] = {
        {edt1->text().isEmpty(), u"请输入短信账户！", edt1},
        {edt2->text().isEmpty(), u"请输入账户密码！", edt2},
        {!ServerSettings::parseInterval(edt3->text()), u"请输入发送间隔！", edt3},
        {edt4->text().isEmpty(), u"请输入账套！", edt4},
        {m_settings.msgType == 1 && edt5->text().isEmpty(), u"请输入短信通道！", edt5},
    };
    for (const Check &c : checks) {
        if (c.failed) {
            ServerMessageBox::show(this, QString::fromUtf16(c.text), QStringLiteral("提示"),
                                   ServerMessageBox::Icon::Error);
            c.focus->setFocus();
            return;
        }
    }
    // Settings the window does not edit must hold too: a save never hides a bad kind or address.
    if (const QString fault = m_settings.checkGateway(); !fault.isEmpty()) {
        ServerMessageBox::show(this, fault, QStringLiteral("提示"), ServerMessageBox::Icon::Error);
        return;
    }
    // The edits go into a copy, so m_settings stays unchanged if saveEdited throws; seconds are
    // dropped from the reminder time.
    ServerSettings edited = m_settings;
    edited.sendUser = edt1->text();
    edited.sendPwd = edt2->text();
    edited.interval = edt3->text().trimmed();
    edited.sendTd = edt5->text();
    edited.sendTime = QTime(dtp1->time().hour(), dtp1->time().minute());
    edited.accountDB = edt4->text();
    try {
        edited.saveEdited();
    } catch (const std::exception &e) {
        ServerMessageBox::show(this, QStringLiteral("设置保存失败：") + QString::fromUtf8(e.what()),
                               QStringLiteral("提示"), ServerMessageBox::Icon::Error);
        return;
    }
    // After a successful save the file exists, so later code that reads iniExists finds it set.
    edited.iniExists = true;
    m_settings = edited;
    // Account, password and channel apply to the next post at once; the poll interval waits for
    // the next start.
    applyForwarderConfig();
    ServerMessageBox::show(this, QStringLiteral("设置完成！"), QStringLiteral("信息"),
                           ServerMessageBox::Icon::Information);
    setFieldsEditable(false);
    // The account set may have changed, so con2 is rebuilt from the saved values.
    ReconnectAccountDB();
}

void TQuorMsgServFrm::btn7Click()
{
    Q_EMIT sendWindowRequested();
    // A message queued by hand goes into the catalogue file the server works on now.
    TMsgFSFrm::ShowModal(this, m_data ? m_data->con1Name() : QStringLiteral("con1"), {},
                         [self = QPointer<TQuorMsgServFrm>(this)] {
                             if (self)
                                 self->checkCatalogueFile();
                         });
}

void TQuorMsgServFrm::checkCatalogueFile()
{
    if (!m_data)
        return;
    // An empty line means the catalogue file was unchanged and nothing was reopened.
    if (const QString line = m_data->reopenIfCatalogueReplaced(); !line.isEmpty())
        AddLog(line);
}

void TQuorMsgServFrm::btn6Click()
{
    close();
}

void TQuorMsgServFrm::N1Click()
{
    showNormal();
    raise();
    activateWindow();
}

void TQuorMsgServFrm::N2Click()
{
    // A second exit request while the window waits for a post in flight is ignored.
    if (m_quitting)
        return;
    m_quitting = true;
    trayIcon->hide();
    tmr1.stop();
    tmr2.stop();
    m_running = false;
    // A post in flight may already have reached the gateway: it is finished and marked
    // (at most the HTTP time-out) before the program ends, never cancelled.
    if (m_forwarder && m_forwarder->finishAfterCurrent()) {
        AddLog(QStringLiteral("等待正在发送的短信完成后退出……"));
        // Queued, so the quit runs after every other tickFinished handler has returned.
        connect(m_forwarder, &MessageForwarder::tickFinished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return;
    }
    QCoreApplication::quit();
}

void TQuorMsgServFrm::tmr1Timer()
{
    // A tick already in progress is never re-entered.
    if (!m_forwarder || m_forwarder->isBusy())
        return;
    // The poll timer is off while rows are being posted, so ticks never overlap;
    // onTickFinished starts it again.
    tmr1.stop();
    m_forwarder->tick();
    // A tick that finishes without staying busy restarts polling here; a busy one is restarted
    // from onTickFinished.
    if (!m_forwarder->isBusy() && m_running && !tmr1.isActive())
        tmr1.start();
}

void TQuorMsgServFrm::showGatewayStatus(const QString &text)
{
    lblGateway->setText(text);
    lblGateway->setToolTip(text);
    lblGateway->setVisible(!text.isEmpty());
}

void TQuorMsgServFrm::onTickFinished()
{
    // Brings the memo and stdout up to date with everything logged during the tick.
    syncMemo();
    if (m_echoLog)
        std::fflush(stdout);
    // A "停止" pressed during the tick is not undone.
    if (m_running && !tmr1.isActive())
        tmr1.start();
}

void TQuorMsgServFrm::tmr2Timer()
{
    // Due from the set minute on, at most once per calendar day.
    if (!m_reminder)
        return;
    // The catalogue check runs every minute, so a replaced catalogue file is reopened within a
    // minute even on days the reminder is not due.
    checkCatalogueFile();
    // The reminder gets the time as "HH:mm" text and decides by itself whether today's run is due.
    m_reminder->setSendTime(m_settings.sendTime.toString(QStringLiteral("HH:mm")));
    m_reminder->tick();
}

void TQuorMsgServFrm::SendReminders()
{
    // Does nothing before setDataModule has created the reminder.
    if (m_reminder)
        m_reminder->SendReminders();
}
