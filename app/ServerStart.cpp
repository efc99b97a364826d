#include "app/ServerStart.h"

#include "app/QuorMsgServ.h"
#include "app/ScreenGrab.h"
#include "app/ServerMessageBox.h"
#include "app/dataRDB.h"
#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/data/util/KxDataFramework.h"
#include "platform/win/SingleInstanceGuard.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace ServerStart {

QString configFolder(const QStringList &arguments, const QString &executableDir, QString *error)
{
    QString dir;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--config-dir") && i + 1 < arguments.size()) {
            dir = arguments.at(i + 1);
            break;
        }
        if (a.startsWith(QLatin1String("--config-dir="))) {
            dir = a.mid(13);
            break;
        }
    }
    if (dir.isEmpty())
        dir = qEnvironmentVariable("QUORMSG_CONFIG_DIR");
    if (dir.isEmpty())
        return executableDir;
    const QFileInfo fi(dir);
    if (!fi.isDir()) {
        if (error)
            *error = QStringLiteral("configuration folder does not exist: ") + dir;
        return {};
    }
    return QDir::cleanPath(fi.absoluteFilePath());
}

// SIGTERM / SIGINT end the program as the tray's "退出" does.
static int g_signalFd[2] = {-1, -1};

static void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalFd[0], &c, 1);
}

static void installQuitSignals(TQuorMsgServFrm *frm)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalFd[1], QSocketNotifier::Read, frm);
    QObject::connect(notifier, &QSocketNotifier::activated, frm, [frm, notifier] {
        char c;
        [[maybe_unused]] const auto n = ::read(g_signalFd[1], &c, 1);
        notifier->setEnabled(false);
        frm->N2Click();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

void startFramework(KxnSystemInfoOptions options)
{
    // What the environment has to tell a person comes as framework boxes (logged while
    // the start runs unattended).
    KxnInstallMessageBoxHandler();
    options.isUnattended = true;
    initDataFramework(options);
    // From here on a person runs the windows: their boxes stay until answered. The timer
    // paths never box; they log.
    if (KxnSystemInfo *info = SysInfo())
        info->IsUnattended = false;
}

int run(QApplication &app)
{
    // One running copy per executable path; a second start brings the first to the front.
    SingleInstanceGuard guard;
    try {
        if (!guard.tryAcquire(1))
            return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    QApplication::setApplicationDisplayName(TQuorMsgServFrm::appTitle());
    QApplication::setQuitOnLastWindowClosed(false);

    QString error;
    const QString folder = configFolder(app.arguments(), QCoreApplication::applicationDirPath(), &error);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 2;
    }
    const ServerSettings settings = ServerSettings::load(QDir(folder).filePath(ServerSettings::iniFileName()));

    // The framework's singletons (environment object, record identifiers, ...) come
    // before the main window. The server runs unattended: no start-up box blocks it.
    try {
        startFramework(KxnSystemInfoOptions{});
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    struct FrameworkGuard
    {
        ~FrameworkGuard() { shutdownFramework(); }
    } frameworkGuard;

    TQuorMsgServFrm frm(settings);
    frm.setEchoLog(true);
    QObject::connect(&guard, &SingleInstanceGuard::showRequested, &frm, &TQuorMsgServFrm::N1Click);
    TRDBFrm rdb(settings);
    frm.setDataModule(&rdb);

    try {
        rdb.openCon1();
        rdb.prepareCatalogue();
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("无法连接数据库,请检查网络及服务器连接配置！");
        ServerMessageBox::show(&frm, text, QStringLiteral("提示"), ServerMessageBox::Icon::Information);
        frm.AddLog(text);
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    frm.AddLog(QStringLiteral("连接成功"));
    installQuitSignals(&frm);

    frm.show();      // first show: reconnect the account set and start the monitoring
    frm.goToTray();  // the server lives in the tray
    ScreenGrab::scheduleFromEnvironment(&frm);
    return app.exec();
}

} // namespace ServerStart
