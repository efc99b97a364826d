/*
 * Decides at start-up whether the update check applies and keeps the [LiveUpdate] section of
 * Client.ini matched to the current server. It then loads the optional LiveUpdate.so plugin, calls
 * its Init with project, server and port, and asks CheckNewVersion. Check drives the whole path
 * through Applies, SyncClientIni, PluginFileName and then the plugin; LoadErrorCode only feeds the
 * failure message. A missing plugin, no new version, an unattended run or a declined question all
 * return false, while a plugin that cannot be loaded or lacks a symbol throws. Accepting starts
 * the detached updater and exits the process.
 */
#include "framework/core/env/KxUpdater.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvMessage.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/PathPolicy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QProcess>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcUpdater, "kx.updater")

namespace {
using InitFn = void (*)(const char *, const char *, int, int);
using CheckFn = bool (*)();
}

bool KxnUpdater::Applies(KxnSystemInfo &info)
{
    return info.ShareMode == 2 && !info.GetSystemPath().contains(QLatin1String("127.0.0.1"))
        && !KxnSystemInfo::IsProcessRunning(QStringLiteral("UpdateServer.exe"));
}

QString KxnUpdater::PluginFileName(KxnSystemInfo &info)
{
    return PathPolicy::childFile(info.InstallRoot(), QStringLiteral("LiveUpdate.so"));
}

int KxnUpdater::LoadErrorCode(const QString &fileName)
{
    // The loader does not leave errno behind: find the cause again, as the system
    // would name it.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    // A file that cannot even be opened yields the open error itself, such as ENOENT or EACCES.
    if (fd < 0)
        return errno;
    char magic[4] = {};
    // Reading exposes errors that open lets through: a folder opens read-only on Linux, but
    // reading it fails with EISDIR.
    const ssize_t n = ::read(fd, magic, sizeof magic);
    const int readError = n < 0 ? errno : 0;
    ::close(fd);
    if (readError)
        return readError;
    return ENOEXEC; // readable, but no library this system can load
}

QString KxnUpdater::SyncClientIni(KxnSystemInfo &info, QString *serverOut, int *portOut, QString *projectOut)
{
    const QString file = PathPolicy::childFile(info.InstallRoot(), QStringLiteral("Client.ini"));
    // The server of a UNC system path comes first; without one DataIP is used, and with neither
    // the loopback address.
    QString server = PathPolicy::uncServer(info.GetSystemPath());
    if (server.isEmpty())
        server = info.DataIP.isEmpty() ? QStringLiteral("127.0.0.1") : info.DataIP;
    IniFile ini(file);
    // Port and project keep what the file already holds; only missing keys take UpdatePort and the
    // default project, so writing them back below fills gaps without overriding local values.
    const int port = ini.readInteger(QStringLiteral("LiveUpdate"), QStringLiteral("ServerPort"), info.UpdatePort);
    const QString project = ini.readString(QStringLiteral("LiveUpdate"), QStringLiteral("Project"), QStringLiteral("Tovin"));
    try {
        ini.writeString(QStringLiteral("LiveUpdate"), QStringLiteral("ServerIP"), server);
        ini.writeInteger(QStringLiteral("LiveUpdate"), QStringLiteral("ServerPort"), port);
        ini.writeString(QStringLiteral("LiveUpdate"), QStringLiteral("Project"), project);
    } catch (const std::exception &e) {
        // A failed write is only logged: the chosen values are still returned and the check goes
        // on.
        qCWarning(lcUpdater) << "cannot write" << file << ":" << e.what();
    }
    if (serverOut)
        *serverOut = server;
    if (portOut)
        *portOut = port;
    if (projectOut)
        *projectOut = project;
    return file;
}

bool KxnUpdater::Check(KxnSystemInfo &info)
{
    if (!Applies(info))
        return false;
    QString server, project;
    int port = 0;
    // Client.ini is rewritten before the plugin is looked for, so it stays current even when no
    // plugin is installed.
    SyncClientIni(info, &server, &port, &project);

    const QString pluginFile = PluginFileName(info);
    if (!QFileInfo::exists(pluginFile)) {
        qCInfo(lcUpdater) << "no updater installed: no new version";
        return false;
    }
    // An installed updater that cannot be used ends the start: the environment
    // object is not built (the text first, then the loader's cause).
    QLibrary lib(pluginFile);
    if (!lib.load())
        throw std::runtime_error(
            (QStringLiteral("无法加载动态链接库LiveUpdate.dll,错误码是%1").arg(LoadErrorCode(pluginFile)) + QLatin1Char('\n')
             + lib.errorString())
                .toStdString());
    auto init = reinterpret_cast<InitFn>(lib.resolve("Init"));
    if (!init) {
        const QString cause = lib.errorString();
        lib.unload();
        throw std::runtime_error((QStringLiteral("无法找到Dll函数!") + QLatin1Char('\n') + cause).toStdString());
    }
    // The byte arrays from toLocal8Bit live until the end of this statement, so the pointers stay
    // valid during Init; the last argument is always 0.
    init(project.toLocal8Bit().constData(), server.toLocal8Bit().constData(), port, 0);
    auto check = reinterpret_cast<CheckFn>(lib.resolve("CheckNewVersion"));
    if (!check) {
        const QString cause = lib.errorString();
        lib.unload();
        throw std::runtime_error(cause.toStdString());
    }
    if (!check())
        return false;

    // Daemons and unattended runs never see the question: the offer is only logged and the start
    // goes on.
    if (info.RunAsDaemon || info.IsUnattended) {
        qCWarning(lcUpdater).noquote() << QStringLiteral("有新的内容发布，是否更新？") << "(not asked: unattended)";
        lib.unload();
        return false;
    }
    // The plugin is unloaded whatever the answer; only a reply of 1 counts as acceptance.
    const int yes = KxnEnvNotify({KxnEnvMessage::Question, QStringLiteral("有新的内容发布，是否更新？"),
                                  QStringLiteral("更新")});
    lib.unload();
    if (yes != 1)
        return false;
    const QString updater = PathPolicy::childFile(info.InstallRoot(), QStringLiteral("LiveUpdate"));
    // The updater gets this program's own path as its only argument; if it cannot start, the
    // program simply continues.
    if (!QProcess::startDetached(updater, {QCoreApplication::applicationFilePath()})) {
        qCWarning(lcUpdater) << "cannot start" << updater;
        return false;
    }
    // Hand over at once: the updater replaces files this program holds.
    std::exit(0);
}
