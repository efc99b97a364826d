/*
 * Linux versions of the operating-system helpers: host name, the terminal client's name taken from
 * environment variables, the temporary folder, text conversion of "server:path" to UNC form, and
 * running a program. RunCommand can either detach the program or wait for it. While waiting it
 * runs a nested event loop or blocks, and ends the program on timeout. A file-local flag, set and
 * cleared by a scope guard, refuses a second waited call made during a wait.
 */
#include "framework/core/env/KXWinUtil.h"

#include "framework/core/runtime/KxNestedLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>

#include <unistd.h>

QString GetComputerNameStr()
{
    char buf[256] = {};
    // One byte less than the buffer keeps a terminating zero even when a long name is truncated.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buf);
}

QString GetTerminalClientName(const QProcessEnvironment &env)
{
    const QString explicitName = env.value(QStringLiteral("KXN_CLIENT_NAME")).trimmed();
    if (!explicitName.isEmpty())
        return explicitName;
    for (const char *var : {"SSH_CONNECTION", "SSH_CLIENT"}) {
        // "client-address client-port server-address server-port" / "address port port"
        const QString v = env.value(QLatin1String(var)).trimmed();
        const QString address = v.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (!address.isEmpty())
            return address;
    }
    const QString display = env.value(QStringLiteral("DISPLAY")).trimmed();
    // The last colon splits off the display number, so "[::1]:0" leaves "[::1]", then "::1". A
    // colon at position 0 (":0") means a local display and gives no host.
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        QString host = display.left(colon);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        // "unix" and "localhost" are local displays. A host beginning with "/" is a socket path.
        if (host != QLatin1String("unix") && host != QLatin1String("localhost")
            && !host.startsWith(QLatin1Char('/')))
            return host;
    }
    return {};
}

QString GetClientComputerName(const QProcessEnvironment &env)
{
    const QString computer = GetComputerNameStr();
    const QString client = GetTerminalClientName(env);
    if (client.isEmpty())
        return computer;
    return QStringLiteral("%1@%2").arg(computer, client);
}

QString GetClientComputerName()
{
    return GetClientComputerName(QProcessEnvironment::systemEnvironment());
}

QString GetTempDir()
{
    QString dir = QDir::tempPath();
    if (dir.isEmpty()) {
        // A $TMPDIR that does not exist has no canonical path: name it as it is (so
        // whatever is placed there fails), never the file system's root.
        dir = QDir::cleanPath(qEnvironmentVariable("TMPDIR"));
    }
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString DriveToUNC(const QString &path)
{
    // An ASCII letter followed by ":" ("C:\x") counts as a drive. A non-ASCII first letter falls
    // through to the server rule.
    const bool hasDriveLetter = path.size() >= 2 && path.at(1) == QLatin1Char(':')
                                && path.at(0).isLetter() && path.at(0).unicode() < 128;
    const bool isUnc = path.startsWith(QLatin1String("\\\\"));
    if (hasDriveLetter || isUnc)
        return path;
    // The first colon splits server from path: "srv:data\f" gives "srv" and "data\f", which become
    // "\\srv\data\f".
    const int p = path.indexOf(QLatin1Char(':'));
    if (p < 0)
        return path;
    const QString server = path.left(p);
    const QString rest = path.mid(p + 1);
    if (rest.startsWith(QLatin1Char('\\')))
        return QLatin1String("\\\\") + server + rest;
    return QLatin1String("\\\\") + server + QLatin1Char('\\') + rest;
}

namespace {
bool g_waiting = false;   // a waited command is running (main thread only)

struct WaitFlag
{
    WaitFlag() { g_waiting = true; }
    ~WaitFlag() { g_waiting = false; }
    WaitFlag(const WaitFlag &) = delete;
    WaitFlag &operator=(const WaitFlag &) = delete;
};
} // namespace

bool RunCommand(const QString &program, const QStringList &arguments, bool hidden, bool wait,
                const QString &workDir, int timeoutMs, int *exitCode)
{
    Q_UNUSED(hidden)
    if (exitCode)
        *exitCode = -1;
    if (program.isEmpty())
        return false;
    if (!workDir.isEmpty() && !QFileInfo(workDir).isDir())
        return false;

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.setStandardInputFile(QProcess::nullDevice());

    // A detached start only reports whether the program started; the local process object is not
    // used further.
    if (!wait)
        return process.startDetached();

    // A nested waited call made from an event handler during a wait is refused here. The guard
    // then sets the flag until this call returns.
    if (g_waiting)
        return false;
    const WaitFlag flag;

    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    // -1 waits for start-up without a limit.
    if (!process.waitForStarted(-1))
        return false;

    bool timedOut = false;
    // With an application object, the nested loop quits on the finished signal or the timer. The
    // state check skips exec when the program has already ended, since its finished signal is then
    // already past and the loop would never quit.
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        if (timeoutMs > 0)
            timer.start(timeoutMs);
        KxnNestedLoop nested;
        if (process.state() != QProcess::NotRunning)
            loop.exec();
    } else {
        // Without an application object the call blocks; -1 means no limit.
        timedOut = !process.waitForFinished(timeoutMs > 0 ? timeoutMs : -1);
    }

    // A timed-out program gets SIGTERM, then SIGKILL after 2 s. The call still returns true,
    // because the program did start, and exitCode stays -1.
    if (timedOut && process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(2000)) {
            process.kill();
            process.waitForFinished(2000);
        }
        return true;
    }
    // A crashed program leaves exitCode at -1.
    if (exitCode && process.exitStatus() == QProcess::NormalExit)
        *exitCode = process.exitCode();
    return true;
}
