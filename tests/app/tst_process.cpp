// The QuorMsgServ program as a process: start on a fresh folder, a row reaching the
// gateway, one copy per executable, a killed copy not blocking the next start, and a
// database that cannot be opened.
#include "app/ServerStart.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlStatement.h"
#include "tests/support/FakeGateway.h"
#include "SmsCatalogues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

// Starts the built QuorMsgServ executable as child processes on temporary folders and checks what
// it prints, what reaches a FakeGateway, and what it leaves in the catalogue, the lock files and
// the journal. The cases that need root run copies as the user nobody and are skipped otherwise.
class TestProcess : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void configFolder();
    void startsOnAFreshFolderAndForwards();
    void killedCopyDoesNotBlockTheNextStart();
    void unreachableDatabaseEndsTheProgram();
    void quitWaitsForThePostInFlight();
    void postedRowSurvivesAKillBeforeItsMark_data();
    void postedRowSurvivesAKillBeforeItsMark();
    void settingsNotTakenAsWrittenAreLogged();
    void oneServerForwardsFromACatalogue();
    void lockOutlivesRemovingTheCatalogue_data();
    void lockOutlivesRemovingTheCatalogue();
    void secondServerThroughALinkIsRefused_data();
    void secondServerThroughALinkIsRefused();
    void anotherUsersLocksNeitherStopNorAreWritten_data();
    void anotherUsersLocksNeitherStopNorAreWritten();
    void remindersOnceAcrossRestartsWithReadOnlySettings();
    void anotherUsersJournalIsLeftAlone_data();
    void anotherUsersJournalIsLeftAlone();
    void journalNamingNoRowCountsNoMark();

private:
    static QSqlDatabase probe(const QTemporaryDir &config);
    static int sendMsg(const QString &eri);
    static void insertRow(const QString &eri);
    QProcessEnvironment env(const QTemporaryDir &config, const QTemporaryDir &runtime) const;
    static void writeIni(const QTemporaryDir &dir, const QByteArray &extra);
    static bool waitForOutput(QProcess &p, QByteArray &seen, const QByteArray &text, int ms = 15000);
    // Whether this machine lets the test run programs as the user nobody (root, setpriv).
    static bool canRunAsNobody(QString *why);
    static void giveToNobody(const QString &path);
    // The second server refuses to forward, naming the first; rows first..last queued under
    // prefix go out once, through the first, and the gateway has seen requests posts in all.
    static void secondRefusedFirstForwardsOnce(QProcess &first, QByteArray &out, QProcess &second,
                                               const QTemporaryDir &config, FakeGateway &gw,
                                               const QString &prefix, int firstRow, int lastRow, int requests);
};

// Environment for one server start: the settings and runtime folders given by the test, plus Qt's
// offscreen platform so that no display is needed. Starts within one test that pass the same
// folders share settings, catalogue and runtime state.
QProcessEnvironment TestProcess::env(const QTemporaryDir &config, const QTemporaryDir &runtime) const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QUORMSG_CONFIG_DIR"), config.path());
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return e;
}

// Writes QuorMsg.ini afresh with the Server section's fixed values; extra is appended as it is, so
// each setting in it must end with a line end.
void TestProcess::writeIni(const QTemporaryDir &dir, const QByteArray &extra)
{
    QFile f(dir.filePath(QStringLiteral("QuorMsg.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Server]\nSendUser=u\nSendPwd=p\nSENDDBNAME=ACC01\nTime=200\n" + extra);
}

// Polls standard output every 100 ms, appending to seen, until text appears, ms pass or the
// process ends. seen belongs to the caller and keeps what earlier calls read, so a later wait also
// matches text printed before it began.
bool TestProcess::waitForOutput(QProcess &p, QByteArray &seen, const QByteArray &text, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!seen.contains(text)) {
        if (t.elapsed() > ms || p.state() == QProcess::NotRunning)
            return seen.contains(text);
        p.waitForReadyRead(100);
        seen += p.readAllStandardOutput();
    }
    return true;
}

void TestProcess::configFolder()
{
    QTemporaryDir dir;
    QString error;
    // The default folder is expected back only when this test's own environment sets no
    // QUORMSG_CONFIG_DIR.
    const QString byEnv = qEnvironmentVariable("QUORMSG_CONFIG_DIR");
    if (byEnv.isEmpty())
        QCOMPARE(ServerStart::configFolder({QStringLiteral("prog")}, QStringLiteral("/opt/x"), &error),
                 QStringLiteral("/opt/x"));
    // --config-dir works both as a separate argument and joined with =, and either way the result
    // is the cleaned path.
    QCOMPARE(ServerStart::configFolder({QStringLiteral("prog"), QStringLiteral("--config-dir"), dir.path()},
                                       QStringLiteral("/opt/x"), &error),
             QDir::cleanPath(dir.path()));
    QCOMPARE(ServerStart::configFolder({QStringLiteral("prog"), QStringLiteral("--config-dir=") + dir.path()},
                                       QStringLiteral("/opt/x"), &error),
             QDir::cleanPath(dir.path()));
    // A folder that does not exist gives an empty result and an error that names it.
    QVERIFY(ServerStart::configFolder({QStringLiteral("prog"), QStringLiteral("--config-dir"), dir.filePath("missing")},
                                      QStringLiteral("/opt/x"), &error)
                .isEmpty());
    QVERIFY(error.contains(QLatin1String("missing")));
}

void TestProcess::startsOnAFreshFolderAndForwards()
{
    FakeGateway gw;
    QVERIFY(gw.listen());
    QTemporaryDir config, runtime;
    // The gateway address goes into Gateway0, so the server posts to the FakeGateway.
    writeIni(config, "Gateway0=" + gw.hostPort() + "\n");

    QProcess first;
    first.setProcessEnvironment(env(config, runtime));
    first.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out;
    QVERIFY2(waitForOutput(first, out, "短信监控开启！"), out.constData());
    // The database connection is reported before the monitor start that was waited for, and out
    // holds both lines.
    QVERIFY(out.contains("连接成功"));

    // The data folder and the EVENTS table were created.
    ConnectionSettings cs;
    cs.dataFolder = config.filePath(QStringLiteral("data"));
    cs.catalogue = QStringLiteral("TOVIN");
    // The probe uses the folder and catalogue name that the server uses by default, under the
    // settings folder.
    QVERIFY(QFile::exists(cs.sqliteFilePath()));
    {
        // Opened in a block so that the handle and the query are gone before close removes the
        // connection by name further down.
        QSqlDatabase db = SqlConnection::open(QStringLiteral("probe"), cs);
        QSqlQuery q(db);
        // SENDMSG 0 makes this a row the server has still to send.
        QVERIFY(KxSql::exec(db, q,
                            QStringLiteral("INSERT INTO EVENTS(ERI,ACTIVE,ACTTIME,CONTENT,DESCRIPTION,SENDMSG,NEEDSHTMSG,"
                                           "ETYPE,MSGPHONE) VALUES('P000000000000001',1,'240501093005',?,'系统短信',0,1,0,"
                                           "'13800000001')"),
                            {QStringLiteral("你好")}));
    }
    QTRY_COMPARE_WITH_TIMEOUT(gw.requestCount(), 1, 15000);
    // The gateway must receive the Content parameter as exactly these percent-encoded bytes.
    QCOMPARE(gw.requests().at(0).queryValue("Content"), QByteArray("%C4%E3%BA%C3"));
    // out may already hold the success line; waitForOutput then returns at once.
    QVERIFY(waitForOutput(first, out, "成功发送一条！"));
    {
        // The same probe connection, fetched again by its name.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("probe"));
        QSqlQuery q(db);
        QVERIFY(KxSql::exec(db, q, QStringLiteral("SELECT SENDMSG FROM EVENTS WHERE ERI='P000000000000001'")));
        QVERIFY(q.next());
        // The server marked the row as sent (SENDMSG 1) after posting it.
        QCOMPARE(q.value(0).toInt(), 1);
    }
    SqlConnection::close(QStringLiteral("probe"));

    // A second copy of the same executable ends at once and leaves the first running.
    QProcess second;
    second.setProcessEnvironment(env(config, runtime));
    second.start(QStringLiteral(QUORMSGSERV_EXE), {});
    // The second start shares config and runtime with the first; it ends on its own with code 0
    // and never connects.
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!second.readAllStandardOutput().contains("连接成功"));
    QCOMPARE(first.state(), QProcess::Running);

    // SIGTERM ends the program cleanly.
    ::kill(pid_t(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
}

void TestProcess::killedCopyDoesNotBlockTheNextStart()
{
    QTemporaryDir config, runtime;
    // No gateway here: only the start up to the database connection matters.
    writeIni(config, "");
    QProcess first;
    first.setProcessEnvironment(env(config, runtime));
    first.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out;
    QVERIFY2(waitForOutput(first, out, "连接成功"), out.constData());
    first.kill(); // SIGKILL: no clean-up at all
    QVERIFY(first.waitForFinished(10000));

    QProcess next;
    next.setProcessEnvironment(env(config, runtime));
    next.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out2;
    // The next start must connect although the killed copy had no chance to release anything.
    QVERIFY2(waitForOutput(next, out2, "连接成功"), out2.constData());
    ::kill(pid_t(next.processId()), SIGTERM);
    QVERIFY(next.waitForFinished(10000));
}

void TestProcess::unreachableDatabaseEndsTheProgram()
{
    QTemporaryDir config, runtime;
    // The data folder cannot be created: a file of that name is in the way.
    QFile blocker(config.filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A relative DataFolder under the settings folder; its parent blocked is a plain file, so the
    // folder cannot be made.
    writeIni(config, "DataFolder=blocked/data\n");
    QProcess p;
    p.setProcessEnvironment(env(config, runtime));
    p.start(QStringLiteral(QUORMSGSERV_EXE), {});
    // Waits up to 20 s for the program to give up on its own.
    QVERIFY(p.waitForFinished(20000));
    const QByteArray out = p.readAllStandardOutput();
    QVERIFY2(out.contains("无法连接数据库,请检查网络及服务器连接配置！"), out.constData());
    QVERIFY(!out.contains("连接成功"));
    // Exit code 1 marks the failed start, unlike the 0 of a refused second copy.
    QCOMPARE(p.exitCode(), 1);
}

// Opens the test's own connection, named probe, on the server's catalogue. insertRow and sendMsg
// use it by that name, so callers may ignore the returned handle but must open it first and close
// it at the end.
QSqlDatabase TestProcess::probe(const QTemporaryDir &config)
{
    ConnectionSettings cs;
    cs.dataFolder = config.filePath(QStringLiteral("data"));
    cs.catalogue = QStringLiteral("TOVIN");
    return SqlConnection::open(QStringLiteral("probe"), cs);
}

// Queues a row the server has yet to send (SENDMSG 0). The identifier is bound as a parameter, so
// any text, even with quotes or line ends, is stored as it is.
void TestProcess::insertRow(const QString &eri)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("probe"));
    QSqlQuery q(db);
    QVERIFY(KxSql::exec(db, q,
                        QStringLiteral("INSERT INTO EVENTS(ERI,ACTIVE,ACTTIME,CONTENT,DESCRIPTION,SENDMSG,NEEDSHTMSG,"
                                       "ETYPE,MSGPHONE) VALUES(?,1,'240501093005','x','系统短信',0,1,0,'13800000001')"),
                        {eri}));
}

// Returns the row's SENDMSG, or -1 when the query fails or no row has eri. The QTRY loops poll it
// until the server has marked the row.
int TestProcess::sendMsg(const QString &eri)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("probe"));
    QSqlQuery q(db);
    if (!KxSql::exec(db, q, QStringLiteral("SELECT SENDMSG FROM EVENTS WHERE ERI=?"), {eri}) || !q.next())
        return -1;
    return q.value(0).toInt();
}

void TestProcess::quitWaitsForThePostInFlight()
{
    // The gateway takes the message and answers a little later; SIGTERM comes in between.
    FakeGateway gw;
    QVERIFY(gw.listen());
    // The reply comes 1500 ms after the post, well inside the 10000 ms HttpTimeout, so the post
    // does not time out while the program is stopping.
    gw.setReplyDelayMs(1500);
    QTemporaryDir config, runtime;
    writeIni(config, "Gateway0=" + gw.hostPort() + "\nHttpTimeout=10000\n");
    QProcess p;
    p.setProcessEnvironment(env(config, runtime));
    p.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out;
    QVERIFY2(waitForOutput(p, out, "短信监控开启！"), out.constData());

    // The catalogue is the owner's only.
    const QString data = config.filePath(QStringLiteral("data"));
    // Masking with 0x0077 keeps the group and other permission bits; the folder and the file must
    // grant them nothing.
    QCOMPARE(QFileInfo(data).permissions() & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(data + QStringLiteral("/TOVIN.sqlite")).permissions() & 0x0077, QFileDevice::Permissions());

    probe(config);
    insertRow(QStringLiteral("Q000000000000001"));
    // Once the gateway has the post, SIGTERM arrives while the reply is still 1500 ms away.
    QTRY_COMPARE_WITH_TIMEOUT(gw.requestCount(), 1, 15000);
    ::kill(pid_t(p.processId()), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, 15000);
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // The row is marked as sent, so the program waited for the reply before it ended.
    QCOMPARE(sendMsg(QStringLiteral("Q000000000000001")), 1);

    // The next start has nothing to send again.
    QProcess next;
    next.setProcessEnvironment(env(config, runtime));
    next.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out2;
    QVERIFY2(waitForOutput(next, out2, "短信监控开启！"), out2.constData());
    // A further second with the server running; the request count must still be 1.
    QTest::qWait(1000);
    QCOMPARE(gw.requestCount(), 1);
    ::kill(pid_t(next.processId()), SIGTERM);
    QVERIFY(next.waitForFinished(10000));
    SqlConnection::close(QStringLiteral("probe"));
}

void TestProcess::postedRowSurvivesAKillBeforeItsMark_data()
{
    QTest::addColumn<QString>("eri");
    // Each row names one identifier. The second holds blanks, lower case, Chinese, a line end and
    // a trailing backslash, and the restart must still mark exactly that row.
    QTest::newRow("the framework's form") << QStringLiteral("K000000000000001");
    QTest::newRow("another program's: lower case, blanks, Chinese, a line end")
        << QStringLiteral(" k 事件\n1\\");
}

void TestProcess::postedRowSurvivesAKillBeforeItsMark()
{
    QFETCH(QString, eri);
    FakeGateway gw;
    QVERIFY(gw.listen());
    QTemporaryDir config, runtime;
    writeIni(config, "Gateway0=" + gw.hostPort() + "\n");
    QProcess p;
    p.setProcessEnvironment(env(config, runtime));
    p.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out;
    QVERIFY2(waitForOutput(p, out, "短信监控开启！"), out.constData());
    QSqlDatabase db = probe(config);
    {
        // The mark cannot land (as with a locked database).
        QSqlQuery q(db);
        // The trigger makes every UPDATE on EVENTS fail, so the post goes through but the mark
        // does not.
        QVERIFY(KxSql::exec(db, q, QStringLiteral("CREATE TRIGGER NOMARK BEFORE UPDATE ON EVENTS BEGIN "
                                                  "SELECT RAISE(ABORT,'locked'); END")));
    }
    insertRow(eri);
    const QString journal = config.filePath(QStringLiteral("data/TOVIN.unmarked"));
    QTRY_COMPARE_WITH_TIMEOUT(gw.requestCount(), 1, 15000);
    // The journal of posted but unmarked rows must exist before the kill, so that the restart has
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(journal), 10000);
    p.kill(); // no clean-up at all
    QVERIFY(p.waitForFinished(10000));
    {
        QSqlQuery q(db);
        QVERIFY(KxSql::exec(db, q, QStringLiteral("DROP TRIGGER NOMARK")));
    }
    // With the trigger gone the row still reads as unsent: the mark never landed.
    QCOMPARE(sendMsg(eri), 0);

    // After the restart the mark is retried first; the message is not posted again.
    QProcess next;
    next.setProcessEnvironment(env(config, runtime));
    next.start(QStringLiteral(QUORMSGSERV_EXE), {});
    // The restart marks the row from the journal without any wait for the monitor start; the
    // journal is then removed.
    QTRY_COMPARE_WITH_TIMEOUT(sendMsg(eri), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(journal), 5000);
    QTest::qWait(500);
    // Half a second later the gateway still has one request: the journal kept the row from being
    // posted again.
    QCOMPARE(gw.requestCount(), 1);
    ::kill(pid_t(next.processId()), SIGTERM);
    QVERIFY(next.waitForFinished(10000));
    SqlConnection::close(QStringLiteral("probe"));
}

void TestProcess::settingsNotTakenAsWrittenAreLogged()
{
    // A time-out of 1 ms would end every post before the gateway answers (each then counts
    // as sent with its reply unknown, to be posted again); the program takes its floor and
    // says so, as it says that the reminder time is not a time.
    FakeGateway gw;
    QVERIFY(gw.listen());
    // A reply delay of 100 ms exceeds the 1 ms written but not the 1000 ms floor, so the one post
    // succeeds with its reply known.
    gw.setReplyDelayMs(100);
    QTemporaryDir config, runtime;
    writeIni(config, "Gateway0=" + gw.hostPort() + "\nHttpTimeout=1\nSETTIME=25:99\n");
    QProcess p;
    p.setProcessEnvironment(env(config, runtime));
    p.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out;
    QVERIFY2(waitForOutput(p, out, "短信监控开启！"), out.constData());
    QVERIFY2(out.contains("HttpTimeout=1毫秒太短，网关来不及回复的短信会再次发送，按1000毫秒执行！"), out.constData());
    QVERIFY2(out.contains("发送时间SETTIME=25:99不是有效时间，按10:00执行！"), out.constData());
    probe(config);
    insertRow(QStringLiteral("T000000000000001"));
    QTRY_COMPARE_WITH_TIMEOUT(sendMsg(QStringLiteral("T000000000000001")), 1, 15000);
    QVERIFY(waitForOutput(p, out, "成功发送一条！"));
    QVERIFY2(!out.contains("网关回复未知"), out.constData());
    QCOMPARE(gw.requestCount(), 1);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(10000));
    SqlConnection::close(QStringLiteral("probe"));
}
void TestProcess::oneServerForwardsFromACatalogue()
{
    FakeGateway gw;
    QVERIFY(gw.listen());
    QTemporaryDir config, runtime, otherFolder;
    writeIni(config, "Gateway0=" + gw.hostPort() + "\n");
    // A copy of the program in another folder: the one-copy-per-executable rule lets it run.
    const QString copy = otherFolder.filePath(QStringLiteral("QuorMsgServ"));
    // The copy keeps the executable's permissions so it can be started; as a different file it is
    // not held back as a second copy of the same executable.
    QVERIFY(QFile::copy(QStringLiteral(QUORMSGSERV_EXE), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::permissions(QStringLiteral(QUORMSGSERV_EXE))));

    QProcess first;
    first.setProcessEnvironment(env(config, runtime));
    first.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out;
    QVERIFY2(waitForOutput(first, out, "短信监控开启！"), out.constData());

    // The copy on the same catalogue refuses to forward, naming the database and the first.
    QProcess second;
    second.setProcessEnvironment(env(config, runtime));
    // The same settings folder, and so the same catalogue, given twice: by the environment and by
    // --config-dir.
    second.start(copy, {QStringLiteral("--config-dir"), config.path()});
    QByteArray out2;
    QVERIFY2(waitForOutput(second, out2, "短信监控开启失败！"), out2.constData());
    const QString text = QString::fromUtf8(out2);
    QVERIFY2(text.contains(QStringLiteral("另一个短信服务器正在转发此数据库的短信（进程%1，").arg(first.processId())),
             out2.constData());
    // The refusal names the catalogue's path with native separators.
    QVERIFY(text.contains(QDir::toNativeSeparators(config.filePath(QStringLiteral("data/TOVIN.sqlite")))));
    QVERIFY(!out2.contains("短信监控开启！"));

    probe(config);
    for (int i = 1; i <= 5; ++i)
        insertRow(QStringLiteral("D00000000000000%1").arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(gw.requestCount(), 5, 15000);
    for (int i = 1; i <= 5; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(sendMsg(QStringLiteral("D00000000000000%1").arg(i)), 1, 10000);
    // A few more ticks of the first: every message went out once.
    const qsizetype ticks = out.count("网络检测连接正常！");
    QTRY_VERIFY_WITH_TIMEOUT((out += first.readAllStandardOutput()).count("网络检测连接正常！") >= ticks + 3, 10000);
    QCOMPARE(gw.requestCount(), 5);
    out2 += second.readAllStandardOutput();
    // The refused copy runs no ticks and sends nothing.
    QVERIFY(!out2.contains("网络检测连接正常！"));
    QVERIFY(!out2.contains("成功发送一条！"));

    // The first ends without clean-up: its lock is left behind. The next start of the copy
    // takes over and forwards.
    first.kill();
    QVERIFY(first.waitForFinished(10000));
    ::kill(pid_t(second.processId()), SIGTERM);
    QVERIFY(second.waitForFinished(10000));
    QProcess third;
    third.setProcessEnvironment(env(config, runtime));
    third.start(copy, {QStringLiteral("--config-dir"), config.path()});
    QByteArray out3;
    QVERIFY2(waitForOutput(third, out3, "短信监控开启！"), out3.constData());
    insertRow(QStringLiteral("D000000000000006"));
    QTRY_COMPARE_WITH_TIMEOUT(sendMsg(QStringLiteral("D000000000000006")), 1, 15000);
    // Six requests in all: the third start sent only the new row.
    QCOMPARE(gw.requestCount(), 6);
    ::kill(pid_t(third.processId()), SIGTERM);
    QVERIFY(third.waitForFinished(10000));
    SqlConnection::close(QStringLiteral("probe"));
}


void TestProcess::lockOutlivesRemovingTheCatalogue_data()
{
    QTest::addColumn<bool>("wholeFolder");
    // The first row removes the catalogue files alone and keeps the lock file beside them; the
    // second removes the lock file as well.
    QTest::newRow("rm data/TOVIN.sqlite*") << false;
    QTest::newRow("rm -rf data") << true;
}

void TestProcess::lockOutlivesRemovingTheCatalogue()
{
    QFETCH(bool, wholeFolder);
    FakeGateway gw;
    QVERIFY(gw.listen());
    QTemporaryDir config, runtime, otherFolder;
    writeIni(config, "Gateway0=" + gw.hostPort() + "\n");
    const QString copy = otherFolder.filePath(QStringLiteral("QuorMsgServ"));
    QVERIFY(QFile::copy(QStringLiteral(QUORMSGSERV_EXE), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::permissions(QStringLiteral(QUORMSGSERV_EXE))));

    QProcess first;
    first.setProcessEnvironment(env(config, runtime));
    first.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out;
    QVERIFY2(waitForOutput(first, out, "短信监控开启！"), out.constData());
    probe(config);
    for (int i = 1; i <= 3; ++i)
        insertRow(QStringLiteral("G00000000000000%1").arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(gw.requestCount(), 3, 15000);
    // The probe is closed so that the test holds nothing open on the files being removed.
    SqlConnection::close(QStringLiteral("probe"));

    // The operator removes the catalogue as the README says (TOVIN.sqlite*), or the whole
    // data folder.
    QDir data(config.filePath(QStringLiteral("data")));
    if (wholeFolder) {
        QVERIFY(data.removeRecursively());
    } else {
        // Matches the catalogue and every file whose name begins with it, hidden ones included.
        const QStringList removed = data.entryList({QStringLiteral("TOVIN.sqlite*")}, QDir::Files | QDir::Hidden);
        QVERIFY(removed.contains(QStringLiteral("TOVIN.sqlite")));
        for (const QString &name : removed)
            QVERIFY(QFile::remove(data.filePath(name)));
        // The lock file does not match the pattern, so it stays.
        QVERIFY(QFile::exists(data.filePath(QStringLiteral("TOVIN.forwarder.lock"))));
    }
    // out carries on from the start, and waitForOutput keeps reading into it.
    QVERIFY2(waitForOutput(first, out, "数据库文件已被删除或替换"), out.constData());
    // The first has made the catalogue anew and locked it: a second server started now is
    // refused, naming the first.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(data.filePath(QStringLiteral("TOVIN.forwarder.lock"))), 10000);
    QProcess second;
    second.setProcessEnvironment(env(config, runtime));
    second.start(copy, {QStringLiteral("--config-dir"), config.path()});
    // Messages queued in the new catalogue go out once, through the first.
    secondRefusedFirstForwardsOnce(first, out, second, config, gw, QStringLiteral("G00000000000000"), 4, 6, 6);
}

void TestProcess::secondServerThroughALinkIsRefused_data()
{
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("symbolic link") << false;
    QTest::newRow("hard link") << true;
}

// The second server has a temporary folder of its own (another login, a service with a
// private one): the catalogue's lock reaches it all the same.
void TestProcess::secondServerThroughALinkIsRefused()
{
    QFETCH(bool, hardLink);
    FakeGateway gw;
    QVERIFY(gw.listen());
    // The second server gets its own settings, runtime and TMPDIR folders, so the catalogue file
    // is all the two share.
    QTemporaryDir config, runtime, otherConfig, otherFolder, otherRuntime, otherTmp;
    writeIni(config, "Gateway0=" + gw.hostPort() + "\n");
    const QString copy = otherFolder.filePath(QStringLiteral("QuorMsgServ"));
    QVERIFY(QFile::copy(QStringLiteral(QUORMSGSERV_EXE), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::permissions(QStringLiteral(QUORMSGSERV_EXE))));

    QProcess first;
    first.setProcessEnvironment(env(config, runtime));
    first.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out;
    QVERIFY2(waitForOutput(first, out, "短信监控开启！"), out.constData());

    // The second server's data folder holds a link to the first one's catalogue.
    const QString catalogue = config.filePath(QStringLiteral("data/TOVIN.sqlite"));
    writeIni(otherConfig, "Gateway0=" + gw.hostPort() + "\n");
    QVERIFY(QDir().mkpath(otherConfig.filePath(QStringLiteral("data"))));
    const QString linked = otherConfig.filePath(QStringLiteral("data/TOVIN.sqlite"));
    if (hardLink) {
        // (SQLite keeps its -wal and -shm beside the path: the file gets what the first's
        // log holds, so the second reads the tables as they are.)
        {
            QSqlDatabase db = probe(config);
            QSqlQuery q(db);
            QVERIFY(KxSql::exec(db, q, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        }
        SqlConnection::close(QStringLiteral("probe"));
        // link returns 0 on success; the hard link names the same inode under the second server's
        // data folder.
        QCOMPARE(::link(QFile::encodeName(catalogue).constData(), QFile::encodeName(linked).constData()), 0);
    } else {
        // A symbolic link to the path of the first server's catalogue.
        QVERIFY(QFile::link(catalogue, linked));
    }
    QProcessEnvironment e = env(otherConfig, otherRuntime);
    e.insert(QStringLiteral("TMPDIR"), otherTmp.path());
    QProcess second;
    second.setProcessEnvironment(e);
    second.start(copy, {QStringLiteral("--config-dir"), otherConfig.path()});
    // Rows 1 to 5 must each go out once, all through the first server.
    secondRefusedFirstForwardsOnce(first, out, second, config, gw, QStringLiteral("S00000000000000"), 1, 5, 5);
}

// Sets why to the first reason the nobody cases cannot run, or leaves it untouched. The caller
// must pass an empty string, and true means why is still empty. The last check runs test -x as
// nobody on the built executable.
bool TestProcess::canRunAsNobody(QString *why)
{
    if (::geteuid() != 0)
        *why = QStringLiteral("needs root to run a program as another user");
    else if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()
             || QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty())
        *why = QStringLiteral("needs setpriv and flock (util-linux)");
    else if (QProcess::execute(QStringLiteral("setpriv"),
                               {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), QStringLiteral("test"), QStringLiteral("-x"),
                                QStringLiteral(QUORMSGSERV_EXE)})
             != 0)
        *why = QStringLiteral("the user nobody cannot run the server from where it was built");
    return why->isEmpty();
}

void TestProcess::giveToNobody(const QString &path)
{
    // chown -R needs root; any exit code other than 0 fails the test.
    QCOMPARE(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), path}), 0);
}

void TestProcess::anotherUsersLocksNeitherStopNorAreWritten_data()
{
    QTest::addColumn<bool>("links"); // else plain files nobody holds locked
    QTest::newRow("links to a file of the server's user") << true;
    QTest::newRow("files nobody holds locked") << false;
}

// The server runs as root; the user nobody puts links or locked files at every name an
// earlier server used for its locks, in the temporary folder and beside the catalogue (a data
// folder others may write to, as a shared one). The server forwards every row once, writes
// none of those files, and logs no text of nobody's.
void TestProcess::anotherUsersLocksNeitherStopNorAreWritten()
{
    QString why;
    if (!canRunAsNobody(&why))
        QSKIP(qPrintable(why));
    QFETCH(bool, links);
    FakeGateway gw;
    QVERIFY(gw.listen());
    QTemporaryDir config, runtime, shared;
    // Mode 01777 lets every user create entries in the folder, while only an entry's owner may
    // remove it; tmp and data get the same mode.
    QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString tmp = shared.filePath(QStringLiteral("tmp"));
    const QString data = shared.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(tmp) && QDir().mkpath(data));
    QCOMPARE(::chmod(QFile::encodeName(tmp).constData(), 01777), 0);
    QCOMPARE(::chmod(QFile::encodeName(data).constData(), 01777), 0);
    // The server's catalogue and the files it puts in TMPDIR both live in folders that nobody may
    // write to.
    writeIni(config, "Gateway0=" + gw.hostPort() + "\nDataFolder=" + QFile::encodeName(data) + "\n");
    QProcessEnvironment e = env(config, runtime);
    e.insert(QStringLiteral("TMPDIR"), tmp);

    // A first start makes the catalogue.
    QProcess server;
    server.setProcessEnvironment(e);
    server.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out;
    QVERIFY2(waitForOutput(server, out, "短信监控开启！"), out.constData());
    ::kill(pid_t(server.processId()), SIGTERM);
    QVERIFY(server.waitForFinished(10000));
    // The stopped first start leaves the catalogue, whose device and inode numbers build the lock
    // names below.
    const QString catalogue = data + QStringLiteral("/TOVIN.sqlite");
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(catalogue).constData(), &st), 0);

    // A file of root's that nothing may write.
    const QString victim = config.filePath(QStringLiteral("victim"));
    {
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write(QByteArray(1650, 'v'));
    }
    QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QStringList names{data + QStringLiteral("/TOVIN.forwarder.lock")};
    // Five lock names in tmp, for the catalogue's inode and the two numbers on either side, each
    // with the catalogue's device: an inode of 1000 gives 998 to 1002.
    for (qint64 ino = qint64(st.st_ino) - 2; ino <= qint64(st.st_ino) + 2; ++ino)
        names << QStringLiteral("%1/QuorMsgServ-catalogue-%2-%3.lock").arg(tmp).arg(quint64(st.st_dev)).arg(ino);
    // A server ended with SIGTERM leaves no lock file beside the catalogue.
    QVERIFY(!QFile::exists(names.first()));
    QString script;
    if (links) {
        for (const QString &name : names)
            script += QStringLiteral("ln -s '%1' '%2' && ").arg(victim, name);
        script += QStringLiteral("exec sleep 60");
    } else {
        // Each file made by nobody and held locked by a process of nobody's.
        for (const QString &name : names)
            script += QStringLiteral("printf '666\\nEVIL\\nEVILHOST\\n' > '%1' && ").arg(name);
        QString hold = QStringLiteral("sleep 60");
        for (const QString &name : names)
            hold = QStringLiteral("flock -x '%1' %2").arg(name, hold);
        script += QStringLiteral("exec ") + hold;
    }
    QProcess planter;
    // In a session of its own, so that all its processes end with it.
    planter.setChildProcessModifier([] { ::setsid(); });
    planter.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                               QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"),
                                               script});
    // The last name is planted last, so once it exists, as a link or as a file, all of them are
    // there.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(names.last()).isSymLink() || QFileInfo::exists(names.last()), 10000);
    if (!links) // every one of them held
        QTRY_VERIFY_WITH_TIMEOUT(
            QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), names.first(), QStringLiteral("true")}) != 0,
            10000);
    // Snapshot of each name and of the victim: the owner and size of the entry itself by lstat, a
    // link not followed, and the contents read through open, a link followed.
    QMap<QString, QByteArray> before;
    for (const QString &name : names + QStringList{victim}) {
        struct stat s = {};
        QCOMPARE(::lstat(QFile::encodeName(name).constData(), &s), 0);
        QFile f(name);
        before.insert(name, QByteArray::number(s.st_uid) + ' ' + QByteArray::number(qlonglong(s.st_size)) + ' '
                                + (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()));
    }

    ConnectionSettings cs;
    cs.dataFolder = data;
    cs.catalogue = QStringLiteral("TOVIN");
    SqlConnection::open(QStringLiteral("probe"), cs);
    for (int i = 1; i <= 5; ++i)
        insertRow(QStringLiteral("N00000000000000%1").arg(i));
    QProcess again;
    again.setProcessEnvironment(e);
    // Starts again with the planted entries in place.
    again.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out2;
    QVERIFY2(waitForOutput(again, out2, "短信监控开启！"), out2.constData());
    for (int i = 1; i <= 5; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(sendMsg(QStringLiteral("N00000000000000%1").arg(i)), 1, 15000);
    QCOMPARE(gw.requestCount(), 5);
    ::kill(pid_t(again.processId()), SIGTERM);
    QVERIFY(again.waitForFinished(10000));
    out2 += again.readAll();
    // No text from the planted files reaches the output, and the server did not take them for
    // another server's lock.
    QVERIFY2(!out2.contains("EVIL"), out2.constData());
    QVERIFY2(!out2.contains("另一个短信服务器"), out2.constData());
    // Every entry and the victim must be just as the snapshot recorded them.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        struct stat s = {};
        QCOMPARE(::lstat(QFile::encodeName(it.key()).constData(), &s), 0);
        QFile f(it.key());
        QCOMPARE(QByteArray::number(s.st_uid) + ' ' + QByteArray::number(qlonglong(s.st_size)) + ' '
                     + (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()),
                 it.value());
    }
    ::kill(-pid_t(planter.processId()), SIGKILL);
    planter.waitForFinished(5000);
    SqlConnection::close(QStringLiteral("probe"));
}

void TestProcess::anotherUsersJournalIsLeftAlone_data()
{
    QTest::addColumn<bool>("link"); // else a file of nobody's
    QTest::newRow("a file of nobody's") << false;
    QTest::newRow("a link to a file of the server's user") << true;
}

// In a data folder others may write to, the user nobody puts a journal of posted-but-unmarked
// rows naming a row that was never posted (or a link to such a journal of root's). The server
// neither takes the row as posted nor reads, writes or removes the file: the row goes to the
// gateway and is marked once it was posted.
void TestProcess::anotherUsersJournalIsLeftAlone()
{
    QString why;
    if (!canRunAsNobody(&why))
        QSKIP(qPrintable(why));
    QFETCH(bool, link);
    FakeGateway gw;
    QVERIFY(gw.listen());
    QTemporaryDir config, runtime, shared;
    QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString data = shared.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data));
    QCOMPARE(::chmod(QFile::encodeName(data).constData(), 01777), 0);
    writeIni(config, "Gateway0=" + gw.hostPort() + "\nDataFolder=" + QFile::encodeName(data) + "\n");
    const QProcessEnvironment e = env(config, runtime);
    QProcess server;
    server.setProcessEnvironment(e);
    server.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out;
    QVERIFY2(waitForOutput(server, out, "短信监控开启！"), out.constData());
    ::kill(pid_t(server.processId()), SIGTERM);
    QVERIFY(server.waitForFinished(10000));

    // The identifier of a row that has never been posted.
    const QString eri = QStringLiteral("J000000000000001");
    const QString journal = data + QStringLiteral("/TOVIN.unmarked");
    const QString rootsFile = config.filePath(QStringLiteral("roots.unmarked"));
    {
        QFile f(rootsFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(eri.toUtf8() + '\n');
    }
    // Only root can read or write this file.
    QVERIFY(QFile::setPermissions(rootsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Either a link at the journal path to root's file, or a file of nobody's own holding the
    // identifier.
    const QString script = link ? QStringLiteral("ln -s '%1' '%2'").arg(rootsFile, journal)
                                : QStringLiteral("printf '%1\\n' > '%2'").arg(eri, journal);
    QCOMPARE(QProcess::execute(QStringLiteral("setpriv"),
                               {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"), script}),
             0);
    struct stat planted = {};
    // lstat looks at the link itself, so the planted entry must carry uid 65534 rather than
    // root's.
    QCOMPARE(::lstat(QFile::encodeName(journal).constData(), &planted), 0);
    QCOMPARE(planted.st_uid, uid_t(65534));

    ConnectionSettings cs;
    cs.dataFolder = data;
    cs.catalogue = QStringLiteral("TOVIN");
    SqlConnection::open(QStringLiteral("probe"), cs);
    insertRow(eri);
    QProcess again;
    again.setProcessEnvironment(e);
    again.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out2;
    QVERIFY2(waitForOutput(again, out2, "短信监控开启！"), out2.constData());
    // The row is posted and then marked, so the planted journal was not taken as proof of an
    // earlier post.
    QTRY_COMPARE_WITH_TIMEOUT(gw.requestCount(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(sendMsg(eri), 1, 15000);
    ::kill(pid_t(again.processId()), SIGTERM);
    QVERIFY(again.waitForFinished(10000));
    out2 += again.readAll();
    // No line about a retried mark, and exactly one line reporting that the journal is not an
    // ordinary file of this user.
    QVERIFY2(!out2.contains("补记发送成功"), out2.constData());
    QCOMPARE(out2.count("不是本用户的普通文件"), 1);
    // The planted file is still there, as it was.
    struct stat after = {};
    QCOMPARE(::lstat(QFile::encodeName(journal).constData(), &after), 0);
    // The same inode, owner and size: the entry was neither removed, replaced nor written.
    QCOMPARE(after.st_ino, planted.st_ino);
    QCOMPARE(after.st_uid, planted.st_uid);
    QCOMPARE(after.st_size, planted.st_size);
    SqlConnection::close(QStringLiteral("probe"));
}

// The journal names identifiers no row has (one of them 200,000 characters long): the marks
// change nothing, the server says so in lines of a sane length and counts no mark as done.
void TestProcess::journalNamingNoRowCountsNoMark()
{
    FakeGateway gw;
    QVERIFY(gw.listen());
    QTemporaryDir config, runtime;
    writeIni(config, "Gateway0=" + gw.hostPort() + "\n");
    // The data folder is made first so that the journal can be in place before the server's first
    // start.
    QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("data"))));
    const QString journal = config.filePath(QStringLiteral("data/TOVIN.unmarked"));
    {
        QFile f(journal);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two lines: an identifier that no row has, then one of 200,000 characters.
        f.write("G000000000000001\n" + QByteArray(200000, 'L') + '\n');
    }
    QVERIFY(QFile::setPermissions(journal, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QProcess p;
    p.setProcessEnvironment(env(config, runtime));
    p.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out;
    QVERIFY2(waitForOutput(p, out, "短信监控开启！"), out.constData());
    // The server reads the journal and removes it.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(journal), 10000);
    QTest::qWait(300);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(10000));
    out += p.readAll();
    // One such line for each identifier in the journal.
    QCOMPARE(out.count("标记发送未改变任何记录"), 2);
    QVERIFY2(!out.contains("补记发送成功"), out.left(2000).constData());
    // Every output line stays under 1000 bytes, so the long identifier is never printed whole.
    for (const QByteArray &line : out.split('\n'))
        QVERIFY2(line.size() < 1000, line.left(200).constData());
    // The journal causes no post.
    QCOMPARE(gw.requestCount(), 0);
}

// The server runs as a service that may not write the folder of its settings (the user nobody,
// QuorMsg.ini root's, given by QUORMSG_CONFIG_DIR; the program in a folder of its own, where
// the record identifiers' control file is). Restarts on the same day queue each customer's
// reminder once.
void TestProcess::remindersOnceAcrossRestartsWithReadOnlySettings()
{
    QString why;
    if (!canRunAsNobody(&why))
        QSKIP(qPrintable(why));
    FakeGateway gw;
    QVERIFY(gw.listen());
    QTemporaryDir config, runtime, service;
    // Mode 0755 on both folders: nobody can read and enter them but cannot write them.
    QCOMPARE(::chmod(QFile::encodeName(config.path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(service.path()).constData(), 0755), 0);
    const QString data = service.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data));
    // SENDDBNAME=ACC01 from writeIni names the account catalogue set up below; SETTIME=00:00 puts
    // the reminder time at the very start of the day.
    writeIni(config, "Gateway0=" + gw.hostPort() + "\nPROJ=LORAMI\nSETTIME=00:00\nDataFolder=" + QFile::encodeName(data)
                         + "\n");
    // The settings file stays root's, readable by all and writable only by root.
    QCOMPARE(::chmod(QFile::encodeName(config.filePath(QStringLiteral("QuorMsg.ini"))).constData(), 0644), 0);
    // Its bytes, compared after the three runs to show that nothing wrote to the file.
    const QByteArray settings = [&] {
        QFile f(config.filePath(QStringLiteral("QuorMsg.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        // The account set: three customers who owe money.
        ConnectionSettings cs;
        cs.dataFolder = data;
        cs.catalogue = QStringLiteral("ACC01");
        QSqlDatabase db = SqlConnection::open(QStringLiteral("account"), cs);
        // accountDdl creates the account set's tables in the ACC01 catalogue.
        for (const QString &ddl : SmsCatalogues::accountDdl) {
            QSqlQuery q(db);
            QVERIFY2(q.exec(ddl), qPrintable(q.lastError().text()));
        }
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO SYSCTRL (ISSTOP,MASG) VALUES (0,'P1:P3')")));
        // Customers C1 to C3 get the numbers 13900000001 to 13900000003, each with an open bill of
        // 100 and nothing received.
        for (int i = 1; i <= 3; ++i) {
            const QString code = QStringLiteral("C%1").arg(i);
            QVERIFY(KxSql::exec(db, q, QStringLiteral("INSERT INTO CUSTOMER (CODE,ABBR) VALUES (?,?)"), {code, code}));
            QVERIFY(KxSql::exec(db, q, QStringLiteral("INSERT INTO SENDCUST (CUST,TEL,ISSEND,SENDTIME) VALUES (?,?,1,'2020-01-01')"),
                                {code, QStringLiteral("1390000000%1").arg(i)}));
            QVERIFY(KxSql::exec(db, q, QStringLiteral("INSERT INTO BILRCVDY1 (ERI,ISCLOSE) VALUES (?,0)"), {code}));
            QVERIFY(KxSql::exec(db, q,
                                QStringLiteral("INSERT INTO BILRCVDY2 (CUST,AMT,RCVAMT,BILDATE,MASTERI) VALUES (?,100,0,'2020-01-01',?)"),
                                {code, code}));
        }
    }
    // Closed before any server starts on the account catalogue.
    SqlConnection::close(QStringLiteral("account"));
    const QString program = service.filePath(QStringLiteral("QuorMsgServ"));
    QVERIFY(QFile::copy(QStringLiteral(QUORMSGSERV_EXE), program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(QStringLiteral(QUORMSGSERV_EXE))));
    // The service folder, holding the data and the copied program, and the runtime folder become
    // nobody's, so the server may write there.
    giveToNobody(service.path());
    giveToNobody(runtime.path());
    QProcessEnvironment e = env(config, runtime);
    // HOME and TMPDIR point at the service folder as well.
    e.insert(QStringLiteral("HOME"), service.path());
    e.insert(QStringLiteral("TMPDIR"), service.path());

    // Three starts on the same day, all sharing the data folder.
    for (int start = 1; start <= 3; ++start) {
        QProcess server;
        server.setProcessEnvironment(e);
        server.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                  QStringLiteral("--clear-groups"), program});
        QByteArray out;
        QVERIFY2(waitForOutput(server, out, "短信监控开启！"), out.constData());
        // Only the first start generates the three reminders.
        if (start == 1)
            QVERIFY2(waitForOutput(server, out, "催款短信已生成3条！"), out.constData());
        // The gateway total is 3 on every pass, so later passes get through this at once, and the
        // tick check below then shows that nothing new went out.
        QTRY_COMPARE_WITH_TIMEOUT(gw.requestCount(), 3, 15000);
        // A few ticks more: nothing new.
        const qsizetype ticks = out.count("网络检测连接正常！");
        QTRY_VERIFY_WITH_TIMEOUT((out += server.readAllStandardOutput()).count("网络检测连接正常！") >= ticks + 3, 10000);
        ::kill(pid_t(server.processId()), SIGTERM);
        QVERIFY(server.waitForFinished(10000));
        out += server.readAll();
        QCOMPARE(gw.requestCount(), 3);
        // Later starts report no generated reminders, and no start prints any failure.
        QVERIFY2(start == 1 || !out.contains("催款短信已生成"), out.constData());
        QVERIFY2(!out.contains("失败"), out.constData());
    }
    QHash<QByteArray, int> posts;
    // Counted by the Mobile parameter: 3 distinct numbers among 3 posts means one post each.
    for (const auto &r : gw.requests())
        ++posts[r.queryValue("Mobile")];
    QCOMPARE(posts.size(), 3);
    QFile f(config.filePath(QStringLiteral("QuorMsg.ini")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), settings);
}

// The shared tail of the link and removal cases. It waits for the second's refusal naming the
// first's pid, queues the rows prefix+firstRow to prefix+lastRow in the first's catalogue, waits
// until each is marked, and lets the first tick three more times. The gateway total must then
// equal requests, which includes any posts made before this call. Finally it stops the second,
// then the first, and closes the probe.
void TestProcess::secondRefusedFirstForwardsOnce(QProcess &first, QByteArray &out, QProcess &second,
                                                 const QTemporaryDir &config, FakeGateway &gw,
                                                 const QString &prefix, int firstRow, int lastRow, int requests)
{
    QByteArray out2;
    QVERIFY2(waitForOutput(second, out2, "短信监控开启失败！"), out2.constData());
    QVERIFY2(QString::fromUtf8(out2).contains(
                 QStringLiteral("另一个短信服务器正在转发此数据库的短信（进程%1，").arg(first.processId())),
             out2.constData());

    probe(config);
    for (int i = firstRow; i <= lastRow; ++i)
        insertRow(prefix + QString::number(i));
    for (int i = firstRow; i <= lastRow; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(sendMsg(prefix + QString::number(i)), 1, 15000);
    const qsizetype ticks = out.count("网络检测连接正常！");
    QTRY_VERIFY_WITH_TIMEOUT((out += first.readAllStandardOutput()).count("网络检测连接正常！") >= ticks + 3, 10000);
    QCOMPARE(gw.requestCount(), requests);
    out2 += second.readAllStandardOutput();
    QVERIFY(!out2.contains("成功发送一条！"));
    ::kill(pid_t(second.processId()), SIGTERM);
    QVERIFY(second.waitForFinished(10000));
    ::kill(pid_t(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(10000));
    SqlConnection::close(QStringLiteral("probe"));
}

// No widgets are needed here: the servers run as separate processes.
QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
