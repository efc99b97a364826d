// The QuorMsgServ program as a process: start on a fresh folder, a row reaching the
// gateway, one copy per executable, a killed copy not blocking the next start, and a
// database that cannot be opened.
#include "app/ServerStart.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlStatement.h"
#include "tests/support/FakeGateway.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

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
    void lockOutlivesRemovingTheCatalogue();
    void secondServerThroughALinkIsRefused();

private:
    static QSqlDatabase probe(const QTemporaryDir &config);
    static int sendMsg(const QString &eri);
    static void insertRow(const QString &eri);
    QProcessEnvironment env(const QTemporaryDir &config, const QTemporaryDir &runtime) const;
    static void writeIni(const QTemporaryDir &dir, const QByteArray &extra);
    static bool waitForOutput(QProcess &p, QByteArray &seen, const QByteArray &text, int ms = 15000);
    // The second server refuses to forward, naming the first; rows first..last queued under
    // prefix go out once, through the first, and the gateway has seen requests posts in all.
    static void secondRefusedFirstForwardsOnce(QProcess &first, QByteArray &out, QProcess &second,
                                               const QTemporaryDir &config, FakeGateway &gw,
                                               const QString &prefix, int firstRow, int lastRow, int requests);
};

QProcessEnvironment TestProcess::env(const QTemporaryDir &config, const QTemporaryDir &runtime) const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QUORMSG_CONFIG_DIR"), config.path());
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return e;
}

void TestProcess::writeIni(const QTemporaryDir &dir, const QByteArray &extra)
{
    QFile f(dir.filePath(QStringLiteral("QuorMsg.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Server]\nSendUser=u\nSendPwd=p\nSENDDBNAME=ACC01\nTime=200\n" + extra);
}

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
    const QString byEnv = qEnvironmentVariable("QUORMSG_CONFIG_DIR");
    if (byEnv.isEmpty())
        QCOMPARE(ServerStart::configFolder({QStringLiteral("prog")}, QStringLiteral("/opt/x"), &error),
                 QStringLiteral("/opt/x"));
    QCOMPARE(ServerStart::configFolder({QStringLiteral("prog"), QStringLiteral("--config-dir"), dir.path()},
                                       QStringLiteral("/opt/x"), &error),
             QDir::cleanPath(dir.path()));
    QCOMPARE(ServerStart::configFolder({QStringLiteral("prog"), QStringLiteral("--config-dir=") + dir.path()},
                                       QStringLiteral("/opt/x"), &error),
             QDir::cleanPath(dir.path()));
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
    writeIni(config, "Gateway0=" + gw.hostPort() + "\n");

    QProcess first;
    first.setProcessEnvironment(env(config, runtime));
    first.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out;
    QVERIFY2(waitForOutput(first, out, "短信监控开启！"), out.constData());
    QVERIFY(out.contains("连接成功"));

    // The data folder and the EVENTS table were created.
    ConnectionSettings cs;
    cs.dataFolder = config.filePath(QStringLiteral("data"));
    cs.catalogue = QStringLiteral("TOVIN");
    QVERIFY(QFile::exists(cs.sqliteFilePath()));
    {
        QSqlDatabase db = SqlConnection::open(QStringLiteral("probe"), cs);
        QSqlQuery q(db);
        QVERIFY(KxSql::exec(db, q,
                            QStringLiteral("INSERT INTO EVENTS(ERI,ACTIVE,ACTTIME,CONTENT,DESCRIPTION,SENDMSG,NEEDSHTMSG,"
                                           "ETYPE,MSGPHONE) VALUES('P000000000000001',1,'240501093005',?,'系统短信',0,1,0,"
                                           "'13800000001')"),
                            {QStringLiteral("你好")}));
    }
    QTRY_COMPARE_WITH_TIMEOUT(gw.requestCount(), 1, 15000);
    QCOMPARE(gw.requests().at(0).queryValue("Content"), QByteArray("%C4%E3%BA%C3"));
    QVERIFY(waitForOutput(first, out, "成功发送一条！"));
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("probe"));
        QSqlQuery q(db);
        QVERIFY(KxSql::exec(db, q, QStringLiteral("SELECT SENDMSG FROM EVENTS WHERE ERI='P000000000000001'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }
    SqlConnection::close(QStringLiteral("probe"));

    // A second copy of the same executable ends at once and leaves the first running.
    QProcess second;
    second.setProcessEnvironment(env(config, runtime));
    second.start(QStringLiteral(QUORMSGSERV_EXE), {});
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
    writeIni(config, "DataFolder=blocked/data\n");
    QProcess p;
    p.setProcessEnvironment(env(config, runtime));
    p.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QVERIFY(p.waitForFinished(20000));
    const QByteArray out = p.readAllStandardOutput();
    QVERIFY2(out.contains("无法连接数据库,请检查网络及服务器连接配置！"), out.constData());
    QVERIFY(!out.contains("连接成功"));
    QCOMPARE(p.exitCode(), 1);
}

QSqlDatabase TestProcess::probe(const QTemporaryDir &config)
{
    ConnectionSettings cs;
    cs.dataFolder = config.filePath(QStringLiteral("data"));
    cs.catalogue = QStringLiteral("TOVIN");
    return SqlConnection::open(QStringLiteral("probe"), cs);
}

void TestProcess::insertRow(const QString &eri)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("probe"));
    QSqlQuery q(db);
    QVERIFY(KxSql::exec(db, q,
                        QStringLiteral("INSERT INTO EVENTS(ERI,ACTIVE,ACTTIME,CONTENT,DESCRIPTION,SENDMSG,NEEDSHTMSG,"
                                       "ETYPE,MSGPHONE) VALUES(?,1,'240501093005','x','系统短信',0,1,0,'13800000001')"),
                        {eri}));
}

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
    QCOMPARE(QFileInfo(data).permissions() & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(data + QStringLiteral("/TOVIN.sqlite")).permissions() & 0x0077, QFileDevice::Permissions());

    probe(config);
    insertRow(QStringLiteral("Q000000000000001"));
    QTRY_COMPARE_WITH_TIMEOUT(gw.requestCount(), 1, 15000);
    ::kill(pid_t(p.processId()), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, 15000);
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sendMsg(QStringLiteral("Q000000000000001")), 1);

    // The next start has nothing to send again.
    QProcess next;
    next.setProcessEnvironment(env(config, runtime));
    next.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out2;
    QVERIFY2(waitForOutput(next, out2, "短信监控开启！"), out2.constData());
    QTest::qWait(1000);
    QCOMPARE(gw.requestCount(), 1);
    ::kill(pid_t(next.processId()), SIGTERM);
    QVERIFY(next.waitForFinished(10000));
    SqlConnection::close(QStringLiteral("probe"));
}

void TestProcess::postedRowSurvivesAKillBeforeItsMark_data()
{
    QTest::addColumn<QString>("eri");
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
        QVERIFY(KxSql::exec(db, q, QStringLiteral("CREATE TRIGGER NOMARK BEFORE UPDATE ON EVENTS BEGIN "
                                                  "SELECT RAISE(ABORT,'locked'); END")));
    }
    insertRow(eri);
    const QString journal = config.filePath(QStringLiteral("data/TOVIN.unmarked"));
    QTRY_COMPARE_WITH_TIMEOUT(gw.requestCount(), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(journal), 10000);
    p.kill(); // no clean-up at all
    QVERIFY(p.waitForFinished(10000));
    {
        QSqlQuery q(db);
        QVERIFY(KxSql::exec(db, q, QStringLiteral("DROP TRIGGER NOMARK")));
    }
    QCOMPARE(sendMsg(eri), 0);

    // After the restart the mark is retried first; the message is not posted again.
    QProcess next;
    next.setProcessEnvironment(env(config, runtime));
    next.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QTRY_COMPARE_WITH_TIMEOUT(sendMsg(eri), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(journal), 5000);
    QTest::qWait(500);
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
    second.start(copy, {QStringLiteral("--config-dir"), config.path()});
    QByteArray out2;
    QVERIFY2(waitForOutput(second, out2, "短信监控开启失败！"), out2.constData());
    const QString text = QString::fromUtf8(out2);
    QVERIFY2(text.contains(QStringLiteral("另一个短信服务器正在转发此数据库的短信（进程%1，").arg(first.processId())),
             out2.constData());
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
    QCOMPARE(gw.requestCount(), 6);
    ::kill(pid_t(third.processId()), SIGTERM);
    QVERIFY(third.waitForFinished(10000));
    SqlConnection::close(QStringLiteral("probe"));
}


void TestProcess::lockOutlivesRemovingTheCatalogue()
{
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
    SqlConnection::close(QStringLiteral("probe"));

    // The operator removes the catalogue as the README says: TOVIN.sqlite*.
    const QDir data(config.filePath(QStringLiteral("data")));
    const QStringList removed = data.entryList({QStringLiteral("TOVIN.sqlite*")}, QDir::Files | QDir::Hidden);
    QVERIFY(removed.contains(QStringLiteral("TOVIN.sqlite")));
    for (const QString &name : removed)
        QVERIFY(QFile::remove(data.filePath(name)));
    QVERIFY(QFile::exists(data.filePath(QStringLiteral("TOVIN.forwarder.lock"))));
    QVERIFY2(waitForOutput(first, out, "数据库文件已被删除或替换"), out.constData());

    // A second server started now is refused, naming the first.
    QProcess second;
    second.setProcessEnvironment(env(config, runtime));
    second.start(copy, {QStringLiteral("--config-dir"), config.path()});
    // Messages queued in the new catalogue go out once, through the first.
    secondRefusedFirstForwardsOnce(first, out, second, config, gw, QStringLiteral("G00000000000000"), 4, 6, 6);
}

void TestProcess::secondServerThroughALinkIsRefused()
{
    FakeGateway gw;
    QVERIFY(gw.listen());
    QTemporaryDir config, runtime, otherConfig, otherFolder;
    writeIni(config, "Gateway0=" + gw.hostPort() + "\n");
    const QString copy = otherFolder.filePath(QStringLiteral("QuorMsgServ"));
    QVERIFY(QFile::copy(QStringLiteral(QUORMSGSERV_EXE), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::permissions(QStringLiteral(QUORMSGSERV_EXE))));

    QProcess first;
    first.setProcessEnvironment(env(config, runtime));
    first.start(QStringLiteral(QUORMSGSERV_EXE), {});
    QByteArray out;
    QVERIFY2(waitForOutput(first, out, "短信监控开启！"), out.constData());

    // The second server's data folder holds a symbolic link to the first one's catalogue.
    writeIni(otherConfig, "Gateway0=" + gw.hostPort() + "\n");
    QVERIFY(QDir().mkpath(otherConfig.filePath(QStringLiteral("data"))));
    QVERIFY(QFile::link(config.filePath(QStringLiteral("data/TOVIN.sqlite")),
                        otherConfig.filePath(QStringLiteral("data/TOVIN.sqlite"))));
    QProcess second;
    second.setProcessEnvironment(env(otherConfig, runtime));
    second.start(copy, {QStringLiteral("--config-dir"), otherConfig.path()});
    secondRefusedFirstForwardsOnce(first, out, second, config, gw, QStringLiteral("S00000000000000"), 1, 5, 5);
}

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

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
