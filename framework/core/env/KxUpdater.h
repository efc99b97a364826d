#pragma once

#include <QString>

class KxnSystemInfo;

// The start-up updater check of ShareMode 2. The platform's closed updater does
// not exist here: an updater plugin may be installed as "LiveUpdate.so" in the
// install root (the executable's folder without its "Bin", PluginFileName(); an
// absolute path, never relative to the working folder) with
//   extern "C" void Init(const char *project, const char *server, int port, int reserved);
//   extern "C" bool CheckNewVersion();
// Without a plugin the answer is "no new version". A plugin that is there but cannot
// be loaded, or lacks Init or CheckNewVersion, makes Check throw std::runtime_error
// ("无法加载动态链接库LiveUpdate.dll,错误码是%d" with the system's error code
// (errno: ENOENT, EACCES, EISDIR, ENOEXEC for a file that is no loadable library),
// "无法找到Dll函数!"), which ends the environment object's construction.
class KxnUpdater
{
public:
    // Runs the whole check as the environment object's construction does. Returns
    // false whenever the program goes on. When the user accepts a new version,
    // Check starts the updater program "LiveUpdate" from the install root with this
    // program's file name and ends this program at once (exit code 0), because the
    // updater replaces files it holds: it does not return then.
    static bool Check(KxnSystemInfo &info);

    // The error code for a plugin file that could not be loaded (see above).
    static int LoadErrorCode(const QString &fileName);

    // Whether the check applies: ShareMode 2, no loopback address in the system
    // path, no "UpdateServer.exe" running.
    static bool Applies(KxnSystemInfo &info);

    // Writes ServerIP, ServerPort and Project to [LiveUpdate] of Client.ini in the
    // install root. ServerIP is the UNC server of the system path, else DataIP,
    // else the loopback address. Returns the file name.
    static QString SyncClientIni(KxnSystemInfo &info, QString *server = nullptr, int *port = nullptr,
                                 QString *project = nullptr);

    static QString PluginFileName(KxnSystemInfo &info);
};
