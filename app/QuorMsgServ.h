#pragma once

#include "app/ServerSettings.h"
#include "app/dataRDB.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QSystemTrayIcon;
class QTimeEdit;
class QToolBar;
class MessageForwarder;
class ReceivablesReminder;

// The SMS server's main window: settings, start/stop of the monitoring, the log, and the
// tray icon. The poll tick's work is done by MessageForwarder; this window only drives it.
class TQuorMsgServFrm : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning)
public:
    static QString appTitle() { return QStringLiteral("Velt短信服务器"); }

    // Takes the settings read from QuorMsg.ini (FormCreate).
    explicit TQuorMsgServFrm(const ServerSettings &settings, QWidget *parent = nullptr);
    ~TQuorMsgServFrm() override;

    // The data module, created after the window; the window does not own it.
    void setDataModule(TRDBFrm *data);
    TRDBFrm *dataModule() const { return m_data; }

    // Appends a line to the log; a log holding more than 100 lines is cleared first.
    // While the window is hidden or minimised the memo is brought up to date when it is
    // shown again (laying out text nobody sees would slow the server down); while a tick
    // posts rows it is brought up to date a few times a second, not once per row.
    void AddLog(const QString &text);
    // The log's lines, as the memo shows them.
    QStringList logLines() const { return m_logLines; }
    QString logText() const { return m_logLines.join(QLatin1Char('\n')); }
    // Also writes every log line to the standard output, the lines logged so far first
    // (the program does; tests do not).
    void setEchoLog(bool on);
    // The start check: logs the text of the first failed test and returns false.
    bool CheckSettings();
    // Rebuilds con2 from the settings and opens it; false on any error (silent).
    bool ReconnectAccountDB();

    // What the window does when first shown: reconnect the account set, then start
    // the monitoring unless it runs.
    void FormShow();
    // Moves the window to the tray (or minimises it when the desktop has no tray).
    void goToTray();

    bool isRunning() const { return m_running; }
    const ServerSettings &settings() const { return m_settings; }
    MessageForwarder *forwarder() const { return m_forwarder; }
    // The daily receivables reminder (created with the data module).
    ReceivablesReminder *reminder() const { return m_reminder; }

    // Components, for the program and for tests.
    QToolBar *tlb1 = nullptr;
    QAction *btn4 = nullptr; // separator
    QAction *btn2 = nullptr; // 运行
    QAction *btn3 = nullptr; // 停止
    QAction *btn7 = nullptr; // 发短信
    QAction *btn6 = nullptr; // 退出
    QWidget *pnl1 = nullptr;
    QLineEdit *edt1 = nullptr; // account
    QLineEdit *edt2 = nullptr; // password
    QLineEdit *edt5 = nullptr; // channel group
    QLineEdit *edt4 = nullptr; // account set
    QLineEdit *edt3 = nullptr; // interval
    QTimeEdit *dtp1 = nullptr; // reminder time
    QPushButton *btn5 = nullptr; // 修改
    QPushButton *btn1 = nullptr; // 保存
    QLabel *lblGateway = nullptr; // the gateway's outage, above the log; hidden while it answers
    QPlainTextEdit *mmo1 = nullptr;
    QStatusBar *stat1 = nullptr;
    QMenu *syspop = nullptr;
    QAction *N1 = nullptr; // 显示
    QAction *N2 = nullptr; // 退出
    QSystemTrayIcon *trayIcon = nullptr;
    QTimer tmr1; // poll
    QTimer tmr2; // daily

public Q_SLOTS:
    void btn2Click(); // start
    void btn3Click(); // stop
    void btn5Click(); // modify
    void btn1Click(); // save
    void btn7Click(); // manual send
    void btn6Click(); // close request
    void N1Click();   // show
    void N2Click();   // exit
    void tmr1Timer();
    void tmr2Timer();
    // The daily reminder run (ReceivablesReminder on con1/con2).
    void SendReminders();

Q_SIGNALS:
    void sendWindowRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    // The settings fields are editable only after "修改"; otherwise they show their values
    // read-only, in a read-only style that still reads (never greyed out).
    void setFieldsEditable(bool on);
    void applyForwarderConfig();
    void onTickFinished();
    // Opens con1 again when its catalogue file was removed or replaced (logged).
    void checkCatalogueFile();
    bool memoSeen() const;
    void syncMemo();
    void showGatewayStatus(const QString &text);

    ServerSettings m_settings;
    QPointer<TRDBFrm> m_data;
    MessageForwarder *m_forwarder = nullptr;
    ReceivablesReminder *m_reminder = nullptr;
    bool m_running = false;
    bool m_shown = false;
    bool m_quitting = false;
    bool m_echoLog = false;
    QStringList m_logLines;
    bool m_memoStale = false;
    QTimer m_memoTimer; // brings the memo up to date while a tick posts
    QTimer m_echoTimer; // flushes the echoed log while a tick posts rows
};
