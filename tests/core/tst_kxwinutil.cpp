/*
 * Tests the platform helpers: turning a "server:path" form into a UNC path, deriving a client
 * machine name from terminal-session variables, finding the temporary folder, and running external
 * programs with RunCommand. The RunCommand tests cover failure on a missing program or folder,
 * arguments passed without a shell, exit code and working folder, events processed during a wait
 * with nested waits refused, time-outs, and runs that are not waited for. Client-name rows feed
 * their variables through a QProcessEnvironment built per row; only TMPDIR is set in the real
 * environment and then restored.
 */
#include <QtTest>

#include "framework/core/env/KXWinUtil.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

class TestKxWinUtil : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void driveToUNC_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // A prefix longer than one letter before the colon is taken as a server:
        // "srv:data\file.txt" becomes "\\srv\data\file.txt", and a backslash already after the
        // colon is not doubled.
        QTest::newRow("server:relative") << R"(srv:data\file.txt)" << R"(\\srv\data\file.txt)";
        QTest::newRow("server:\rooted") << R"(srv:\data)" << R"(\\srv\data)";
        // A one-letter prefix is a drive letter and stays as written, as does a path already in
        // UNC form even when it holds a colon.
        QTest::newRow("drive letter") << R"(C:\data)" << R"(C:\data)";
        QTest::newRow("drive relative") << R"(d:data)" << R"(d:data)";
        QTest::newRow("no colon") << R"(data\file.txt)" << R"(data\file.txt)";
        QTest::newRow("unc") << R"(\\srv\share\a:b)" << R"(\\srv\share\a:b)";
        QTest::newRow("empty") << "" << "";
    }
    void driveToUNC()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(DriveToUNC(path), expected);
    }

    void clientComputerName_data()
    {
        QTest::addColumn<QStringList>("vars");   // NAME=value
        QTest::addColumn<QString>("client");
        QTest::newRow("none") << QStringList() << "";
        // The rows give the precedence: KXN_CLIENT_NAME, then the first field of SSH_CONNECTION or
        // SSH_CLIENT, then the host part of DISPLAY.
        QTest::newRow("explicit wins") << QStringList({"KXN_CLIENT_NAME=desk7", "SSH_CONNECTION=10.0.0.5 5000 10.0.0.1 22"}) << "desk7";
        QTest::newRow("ssh connection") << QStringList({"SSH_CONNECTION=10.0.0.5 5000 10.0.0.1 22"}) << "10.0.0.5";
        // The client is the text up to the first blank, so an IPv6 address with colons survives
        // whole.
        QTest::newRow("ssh client") << QStringList({"SSH_CLIENT=fe80::1 5000 22"}) << "fe80::1";
        QTest::newRow("remote display") << QStringList({"DISPLAY=pc12:0.0"}) << "pc12";
        // A DISPLAY with an empty host or "unix" is local and gives no client; a blank
        // KXN_CLIENT_NAME gives none either.
        QTest::newRow("local display") << QStringList({"DISPLAY=:0"}) << "";
        QTest::newRow("unix display") << QStringList({"DISPLAY=unix:0"}) << "";
        QTest::newRow("blank explicit") << QStringList({"KXN_CLIENT_NAME= "}) << "";
    }
    void clientComputerName()
    {
        QFETCH(QStringList, vars);
        QFETCH(QString, client);
        QProcessEnvironment env;
        for (const QString &v : vars)
            env.insert(v.section('=', 0, 0), v.section('=', 1));
        QCOMPARE(GetTerminalClientName(env), client);
        const QString computer = GetComputerNameStr();
        QVERIFY(!computer.isEmpty());
        // With a client the full name is computer and client joined by '@', for example
        // "<computer>@desk7"; without one it is the bare computer name.
        QCOMPARE(GetClientComputerName(env), client.isEmpty() ? computer : computer + "@" + client);
    }

    void tempDirEndsWithSeparator()
    {
        const QString dir = GetTempDir();
        QVERIFY(dir.endsWith('/'));
        QVERIFY(QFileInfo(dir).isDir());
        // A missing $TMPDIR stays that folder (Qt's canonical path of it is empty, which
        // would make the root folder the temporary folder).
        const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray old = qgetenv("TMPDIR");
        qputenv("TMPDIR", "/nonexistent/kx-tmp/");
        const QString missing = GetTempDir();
        // TMPDIR is restored before the comparison, so a failing QCOMPARE does not leave it
        // changed for later tests.
        if (wasSet)
            qputenv("TMPDIR", old);
        else
            qunsetenv("TMPDIR");
        QCOMPARE(missing, QString("/nonexistent/kx-tmp/"));
    }

    void missingProgramFailsAtOnce()
    {
        QVERIFY(!RunCommand("/nonexistent/program", {}, false, true));
        QVERIFY(!RunCommand("/nonexistent/program", {}, false, false));
        QVERIFY(!RunCommand("", {}, false, true));
        // An existing program with a missing working folder fails as well.
        QVERIFY(!RunCommand("/bin/true", {}, false, true, "/nonexistent/folder"));
    }

    void waitsForTheEndAndHonoursTheFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        int code = 0;
        // An argument with blanks and quotes stays one argument: no shell in between
        QVERIFY(RunCommand("/bin/sh", {"-c", "pwd > out.txt; printf '%s' \"$0\" > arg.txt; exit 3", "a 'b' \"c\""},
                           true, true, dir.path(), -1, &code));
        // RunCommand returned true although the script exited with 3: the return value reports the
        // run, and the status comes back through code.
        QCOMPARE(code, 3);
        QFile out(dir.filePath("out.txt"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        // Both sides are canonicalised, so a symbolic link in the temporary path does not make the
        // same folder compare unequal.
        QCOMPARE(QFileInfo(QString::fromLocal8Bit(out.readAll().trimmed())).canonicalFilePath(),
                 QFileInfo(dir.path()).canonicalFilePath());
        QFile arg(dir.filePath("arg.txt"));
        QVERIFY(arg.open(QIODevice::ReadOnly));
        QCOMPARE(arg.readAll(), QByteArray("a 'b' \"c\""));
    }

    void eventsRunWhileWaitingAndNestedWaitIsRefused()
    {
        int ticks = 0;
        bool nestedResult = true;
        QTimer timer;
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [&] {
            // Only the first tick tries a nested RunCommand; it runs while the outer call is still
            // waiting, so it must be refused.
            if (++ticks == 1)
                nestedResult = RunCommand("/bin/true", {}, false, true);
        });
        timer.start();
        QVERIFY(RunCommand("/bin/sh", {"-c", "sleep 0.3"}, false, true));
        // At least two ticks show the event loop kept running through the 0.3 s wait.
        QVERIFY(ticks >= 2);
        QVERIFY(!nestedResult);
        timer.stop();
        // The guard is released afterwards
        QVERIFY(RunCommand("/bin/true", {}, false, true));
    }

    void timeOutStopsTheProgram()
    {
        QElapsedTimer t;
        t.start();
        int code = 0;
        // Even after the 200 ms time-out the call returns true, reports -1 as the exit code, and
        // stops the program long before its 30 seconds.
        QVERIFY(RunCommand("/bin/sleep", {"30"}, false, true, {}, 200, &code));
        QCOMPARE(code, -1);
        QVERIFY(t.elapsed() < 20000);
    }

    void withoutWaitTheProgramRunsOnItsOwn()
    {
        QTemporaryDir dir;
        QVERIFY(RunCommand("/bin/sh", {"-c", "echo done > flag.txt"}, false, false, dir.path()));
        // With waiting off, RunCommand returns before the program ends, so the file is polled for
        // up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dir.filePath("flag.txt")).size() > 0, 10000);
    }
};

QTEST_GUILESS_MAIN(TestKxWinUtil)
#include "tst_kxwinutil.moc"
