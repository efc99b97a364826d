// The poll tick on a real SQLite TOVIN and the fake gateway.
#include "app/CatalogueLock.h"
#include "app/GatewayPoster.h"
#include "app/MessageForwarder.h"
#include "app/UnmarkedJournal.h"
#include "ForwarderScenario.h"
#include "support_server.h"
#include "tests/support/FakeGateway.h"
#include "tests/support/FixedClock.h"
#include "platform/sql/SqlConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>

// Qt Test fixture for the forwarder's poll tick, run against a SQLite catalogue and a local fake
// gateway. QtTest calls init before each test slot and cleanup after it, so every test gets a new
// ServerFixture, FakeGateway, FixedClock and empty log. A slot ending in _data supplies the rows
// for the slot of the same name.
class TestForwarder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void noRowLogsOneLine();
    void rowsGoOutInActTimeOrderAndAreMarked();
    void onlyElevenCharacterNumbersAreSelected();
    void contentArrivesIntact_data();
    void contentArrivesIntact();
    void failedPostLeavesRowPending_data();
    void failedPostLeavesRowPending();
    void unknownKindFailsAndIsLogged();
    void failedUpdateIsNotPostedAgain();
    void markSentBindsItsValues();
    void brokenQueryReconnects();
    void lostDatabaseLogsConnectionFailure();
    void tickNeverOverlaps();
    void throughOdbc();
    void lfOnlyReplyIsSentOnce();
    void uncertainPostWaitsBeforeItsRetry_data();
    void uncertainPostWaitsBeforeItsRetry();
    void uncertainPostIsRetriedTwiceThenHeld();
    void unmarkedRowsSurviveARestart();
    void characterWithoutGbkFormIsLogged();
    void finishAfterCurrentMarksThePostInFlight();
    void unreachableGatewayEndsTheTick_data();
    void unreachableGatewayEndsTheTick();
    void serverErrorsPauseTheTick_data();
    void serverErrorsPauseTheTick();
    void outageIsLoggedOnceUntilTheGatewayAnswers();
    void outageKeepsTheWaitOfRowsItDidNotReach();
    void secondForwarderOnTheCatalogueSendsNothing();
    void removedOrReplacedCatalogueIsOpenedAgain_data();
    void removedOrReplacedCatalogueIsOpenedAgain();
    void fullDiskPostsNothingItCannotRecord_data();
    void fullDiskPostsNothingItCannotRecord();
    void fullCatalogueKeepsPostsInTheJournal();
    void serverErrorsOfAFewRowsHoldNoOtherRow_data();
    void serverErrorsOfAFewRowsHoldNoOtherRow();
    void refusingGatewayCostsFewLinesPerTick();
    void refusedRowWaitsAGrowingPause();
    void wholeStatusLineDecidesThePost_data();
    void wholeStatusLineDecidesThePost();
    void lockOutlivesTheCatalogueGlob_data();
    void lockOutlivesTheCatalogueGlob();
    void secondForwarderThroughAnotherPathIsRefused_data();
    void secondForwarderThroughAnotherPathIsRefused();
    void outageTickReadsWhatItPosts_data();
    void outageTickReadsWhatItPosts();
    void serverErrorsForEverythingFloodNoQueue_data();
    void serverErrorsForEverythingFloodNoQueue();
    void longServerErrorOutageReadsNoRowAgain();
    void gatewayWeatherAgainstTheModel_data();
    void gatewayWeatherAgainstTheModel();
    void oddErisArePostedOnce_data();
    void oddErisArePostedOnce();
    void oddErisAgainstTheModel_data();
    void oddErisAgainstTheModel();
    void rowsWithoutAUsableEriAreNeverPosted();
    void markThatChangesNothingIsNotPostedAgain();
    void journalLineReadsBackAsWritten_data();
    void journalLineReadsBackAsWritten();
    void journalGrowsByALinePerPost();
    void journalKeepsWholeLinesWhenAnAppendFails();

private:
    // Runs one tick and waits for tickFinished. expectAsync is what tick() must return: true when
    // posts were started and the tick ends later, false when it ended at once. It always finishes
    // by checking that the forwarder is no longer busy.
    void runTick(MessageForwarder &f, bool expectAsync = true);
    // Rows P..01 to P..n, queued in that order, for the numbers phone(1) to phone(n).
    void addRows(int n);
    // The queue identifier for row i: "P" and i padded with zeros to 15 digits, so eri(1) is
    // "P000000000000001", 16 characters.
    static QString eri(int i) { return QStringLiteral("P%1").arg(i, 15, 10, QLatin1Char('0')); }
    // The phone number for row i: "139" and i padded with zeros to 8 digits, so phone(1) is
    // "13900000001", an 11-character number the poll selects.
    static QByteArray phone(int i) { return "139" + QByteArray::number(i).rightJustified(8, '0'); }
    // Counts rows 1..n whose state() starts with 1, the SENDMSG value the mark writes. Rows made
    // by addRow with the same n are therefore the ones counted.
    int sentRows(int n);
    // Posts the gateway received for each number.
    QHash<QByteArray, int> postsByNumber() const;

    // Rebuilt by init with a per-test name prefix. It owns the catalogue connection (rdb) that
    // every forwarder made by MAKE_FORWARDER reads from.
    std::unique_ptr<ServerFixture> fx;
    // Listens on a local port. requests() records every post it receives, and the responder or
    // mode set on it decides each answer.
    std::unique_ptr<FakeGateway> gw;
    // Gives a fixed time that only advance() moves. Tests move it past retry pauses instead of
    // waiting in real time.
    std::unique_ptr<FixedClock> clock;
    // Lines the forwarder emitted through logLine. MAKE_FORWARDER connects this, and init clears
    // it.
    QStringList log;
    // Counts tests run so far. init increments it, so each fixture, and each restarted or second
    // TRDBFrm, gets a distinct name prefix.
    int n = 0;
};

// Sets up a fresh environment for each test. The order matters because configFor needs the
// gateway's host and port, so the gateway must be listening before any forwarder is made.
void TestForwarder::init()
{
    // Pre-incremented, so the first test uses "fwd1_" and no two tests in a run share a prefix.
    fx = std::make_unique<ServerFixture>(QStringLiteral("fwd%1_").arg(++n));
    gw = std::make_unique<FakeGateway>();
    QVERIFY(gw->listen());
    // 2024-05-01 09:30:05 is the time every expected line and mark uses. The mark stores it as
    // "240501093005", and log lines show it as "2024/05/01 09:30:05".
    clock = std::make_unique<FixedClock>(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5)));
    log.clear();
}

// Tears down in reverse order of need: the clock first, then the gateway, then the fixture and its
// catalogue connection.
void TestForwarder::cleanup()
{
    clock.reset();
    gw.reset();
    fx.reset();
}

// Builds a configuration that sends to the fake gateway. msgType picks the request form, as the
// content tests check: 0 posts to /MsSend.asp with Mobile and Content, and 1 posts to
// /OpenPlatform/OpenApi with m and c. timeoutMs becomes the HTTP time-out, and tests that need a
// quick "reply unknown" lower it.
static ForwarderConfig configFor(const FakeGateway &gw, int msgType = 0, int timeoutMs = 30000)
{
    ForwarderConfig c;
    c.msgType = msgType;
    c.sendUser = QStringLiteral("user");
    c.sendPwd = QStringLiteral("pwd");
    c.sendTd = QStringLiteral("td");
    // Both gateway addresses point at the fake gateway's own host:port. They differ only in the
    // second argument passed to GatewayAddress::parse.
    c.gateway0 = GatewayAddress::parse(QString::fromLatin1(gw.hostPort()), 8081);
    c.gateway1 = GatewayAddress::parse(QString::fromLatin1(gw.hostPort()), -1);
    c.httpTimeoutMs = timeoutMs;
    return c;
}

void TestForwarder::runTick(MessageForwarder &f, bool expectAsync)
{
    // The spy is created before tick() so that a tickFinished emitted inside tick() itself is
    // still recorded.
    QSignalSpy done(&f, &MessageForwarder::tickFinished);
    const bool async = f.tick();
    QCOMPARE(async, expectAsync);
    // Waits only if the signal has not already arrived. Otherwise the wait would look for a second
    // emission and fail after 20 seconds.
    if (async && done.isEmpty())
        QVERIFY(done.wait(20000));
    QVERIFY(!f.isBusy());
}

// Queues n rows in order. Row i gets ACTTIME "2405010900" plus i padded to two digits, so row 3 is
// "240501090003". Rows therefore sort by ACTTIME in index order for n up to 99.
void TestForwarder::addRows(int n)
{
    for (int i = 1; i <= n; ++i)
        QVERIFY(fx->addRow(eri(i), QStringLiteral("2405010900%1").arg(i, 2, 10, QLatin1Char('0')),
                           QString::fromLatin1(phone(i)), QStringLiteral("message %1").arg(i)));
}

int TestForwarder::sentRows(int n)
{
    int sent = 0;
    for (int i = 1; i <= n; ++i)
        sent += fx->state(eri(i)).first;
    return sent;
}

// Counts requests per Mobile query value. Only kind 0 posts carry that key, so it suits tests that
// use the default msgType 0.
QHash<QByteArray, int> TestForwarder::postsByNumber() const
{
    QHash<QByteArray, int> posts;
    // A number absent from every request has no entry, so posts.size() is the count of distinct
    // numbers that were posted.
    for (const auto &r : gw->requests())
        ++posts[r.queryValue("Mobile")];
    return posts;
}

// Declares a MessageForwarder named f as a local in the calling test, on the fixture's catalogue
// connection. It gives f the configuration and appends every log line to log. Because f is a
// local, a test ends its lifetime with an enclosing block to simulate a restart.
#define MAKE_FORWARDER(f, cfg)                                                                                   \
    MessageForwarder f(fx->rdb.get());                                                                          \
    f.setConfig(cfg);                                                                                            \
    connect(&f, &MessageForwarder::logLine, this, [this](const QString &s) { log << s; })

// A catalogue holding only a row the poll does not select: the tick must post nothing, end at once
// and log only the tick line.
void TestForwarder::noRowLogsOneLine()
{
    MAKE_FORWARDER(f, configFor(*gw));
    // The trailing 0 makes this row one the poll passes over. The tick is therefore synchronous,
    // as runTick(f, false) requires.
    QVERIFY(fx->addRow(QStringLiteral("A000000000000001"), QStringLiteral("240501090000"), QStringLiteral("13800000000"),
                       QStringLiteral("x"), 0));
    runTick(f, false);
    QCOMPARE(log, QStringList{QStringLiteral("网络检测连接正常！2024/05/01 09:30:05")});
    QCOMPARE(gw->requestCount(), 0);
}

// Rows are queued out of order (3, 1, 2) and must go out in ACTTIME order. Each is marked with the
// fixed clock's time.
void TestForwarder::rowsGoOutInActTimeOrderAndAreMarked()
{
    MAKE_FORWARDER(f, configFor(*gw));
    QVERIFY(fx->addRow(QStringLiteral("A000000000000003"), QStringLiteral("240501090003"), QStringLiteral("13800000003"), QStringLiteral("c")));
    QVERIFY(fx->addRow(QStringLiteral("A000000000000001"), QStringLiteral("240501090001"), QStringLiteral("13800000001"), QStringLiteral("a")));
    QVERIFY(fx->addRow(QStringLiteral("A000000000000002"), QStringLiteral("240501090002"), QStringLiteral("13800000002"), QStringLiteral("b")));
    runTick(f);
    QCOMPARE(gw->requestCount(), 3);
    QStringList phones;
    for (const auto &r : gw->requests())
        phones << QString::fromLatin1(r.queryValue("Mobile"));
    QCOMPARE(phones, (QStringList{QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003")}));
    // All three marks carry the same EXPTIME because the clock does not move during the tick.
    for (const char *eri : {"A000000000000001", "A000000000000002", "A000000000000003"})
        QCOMPARE(fx->state(QLatin1String(eri)), qMakePair(1, QStringLiteral("240501093005")));
    QCOMPARE(log.count(QStringLiteral("成功发送一条！发送时间：2024/05/01 09:30:05")), 3);
    // Nothing pending any more: the next tick posts nothing.
    log.clear();
    runTick(f, false);
    QCOMPARE(gw->requestCount(), 3);
    // The one line left is the tick line; no line is logged for rows.
    QCOMPARE(log.size(), 1);
}

// The poll takes numbers that are 11 characters once trailing blanks are dropped. "1380000000 " is
// 11 characters only because of its blank and is left out. "13800000004  " is taken and posted
// without the blanks.
void TestForwarder::onlyElevenCharacterNumbersAreSelected()
{
    MAKE_FORWARDER(f, configFor(*gw));
    QVERIFY(fx->addRow(QStringLiteral("B000000000000001"), QStringLiteral("1"), QString(), QStringLiteral("empty")));
    QVERIFY(fx->addRow(QStringLiteral("B000000000000002"), QStringLiteral("2"), QStringLiteral("1380000000"), QStringLiteral("ten")));
    QVERIFY(fx->addRow(QStringLiteral("B000000000000003"), QStringLiteral("3"), QStringLiteral("1380000000 "), QStringLiteral("ten+blank")));
    QVERIFY(fx->addRow(QStringLiteral("B000000000000004"), QStringLiteral("4"), QStringLiteral("13800000004  "), QStringLiteral("eleven+blanks")));
    runTick(f);
    QCOMPARE(gw->requestCount(), 1);
    QCOMPARE(gw->requests().at(0).queryValue("Mobile"), QByteArray("13800000004"));
    QCOMPARE(fx->state(QStringLiteral("B000000000000004")).first, 1);
    QCOMPARE(fx->state(QStringLiteral("B000000000000003")).first, 0);
}

// Each row gives the kind, the text queued, the query key the text travels in, and the exact bytes
// expected after percent-decoding that value.
void TestForwarder::contentArrivesIntact_data()
{
    QTest::addColumn<int>("msgType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("decoded");
    QTest::newRow("kind 0 gbk") << 0 << QStringLiteral("你好") << QByteArray("Content") << QByteArray("\xC4\xE3\xBA\xC3");
    QTest::newRow("kind 1 utf8") << 1 << QStringLiteral("你好") << QByteArray("c") << QByteArray("\xE4\xBD\xA0\xE5\xA5\xBD");
    // CR LF in the queued text is expected to arrive as a single CR, and the blank is kept.
    QTest::newRow("crlf and blank") << 0 << QStringLiteral("a b\r\nc") << QByteArray("Content") << QByteArray("a b\rc");
    // &, #, % and + are query syntax. They must be percent-encoded in the request so that the
    // gateway's value decodes back to the whole text rather than splitting it.
    QTest::newRow("query characters kind 0") << 0 << QStringLiteral("R&D #1 100% a+b=c") << QByteArray("Content")
                                             << QByteArray("R&D #1 100% a+b=c");
    QTest::newRow("query characters kind 1") << 1 << QStringLiteral("x&m=139#") << QByteArray("c") << QByteArray("x&m=139#");
}

void TestForwarder::contentArrivesIntact()
{
    QFETCH(int, msgType);
    QFETCH(QString, content);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, decoded);
    MAKE_FORWARDER(f, configFor(*gw, msgType));
    QVERIFY(fx->addRow(QStringLiteral("C000000000000001"), QStringLiteral("1"), QStringLiteral("13800000000"), content));
    runTick(f);
    QCOMPARE(gw->requestCount(), 1);
    const FakeGateway::Request r = gw->requests().at(0);
    // The fake gateway keeps the raw query value, so the test decodes it itself before comparing
    // bytes.
    QCOMPARE(QByteArray::fromPercentEncoding(r.queryValue(key)), decoded);
    QCOMPARE(r.queryValue(msgType == 0 ? "Mobile" : "m"), QByteArray("13800000000"));
    QCOMPARE(r.path, msgType == 0 ? QByteArray("/MsSend.asp") : QByteArray("/OpenPlatform/OpenApi"));
}

// mode is the fake gateway's answer for the first number. closedPort sends gateway0 to a port
// where nothing listens instead.
void TestForwarder::failedPostLeavesRowPending_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("closedPort");
    QTest::newRow("500") << int(FakeGateway::Error500) << false;
    QTest::newRow("closed port") << int(FakeGateway::Ok200) << true;
}

// Two rows, the first of which fails. It checks that a failed post leaves the row unmarked, that
// the other row still goes out, and that the failed row is posted again at the next tick.
void TestForwarder::failedPostLeavesRowPending()
{
    QFETCH(int, mode);
    QFETCH(bool, closedPort);
    // The gateway fails the first number only.
    ForwarderConfig cfg = configFor(*gw, 0, mode == FakeGateway::Hang ? 1500 : 20000);
    if (closedPort)
        cfg.gateway0 = GatewayAddress::parse(QStringLiteral("127.0.0.1:%1").arg(FakeGatewayClosedPort()), 8081);
    // Only 13800000001 gets the failing mode; every other number gets a 200.
    gw->setResponder([mode](const FakeGateway::Request &r) {
        return r.queryValue("Mobile") == "13800000001" ? FakeGateway::Mode(mode) : FakeGateway::Ok200;
    });
    MAKE_FORWARDER(f, cfg);
    QVERIFY(fx->addRow(QStringLiteral("D000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"), QStringLiteral("first")));
    QVERIFY(fx->addRow(QStringLiteral("D000000000000002"), QStringLiteral("2"), QStringLiteral("13800000002"), QStringLiteral("second")));
    if (closedPort) {
        // Nothing listens: the tick stops at the first row, both stay pending, and one
        // line names the gateway instead of a line per row.
        runTick(f);
        QCOMPARE(fx->state(QStringLiteral("D000000000000001")).first, 0);
        QCOMPARE(fx->state(QStringLiteral("D000000000000002")).first, 0);
        QVERIFY(log.filter(QStringLiteral("发送失败！")).isEmpty());
        QCOMPARE(log.filter(QStringLiteral("网关无法连接，暂停发送！")).size(), 1);
        return;
    } else {
        runTick(f);
        // An empty second value means no EXPTIME was written for the failed row.
        QCOMPARE(fx->state(QStringLiteral("D000000000000001")), qMakePair(0, QString()));
        QCOMPARE(fx->state(QStringLiteral("D000000000000002")).first, 1);
        // Each number goes out exactly once, also when the gateway drops the connection
        // before answering (it may have taken the message already).
        int first = 0;
        int second = 0;
        // Counts posts per number across the whole tick, so a retry within the same tick would
        // show as 2.
        for (const auto &r : gw->requests()) {
            first += r.queryValue("Mobile") == "13800000001";
            second += r.queryValue("Mobile") == "13800000002";
        }
        QCOMPARE(first, 1);
        QCOMPARE(second, 1);
        QCOMPARE(log.count(QStringLiteral("成功发送一条！发送时间：2024/05/01 09:30:05")), 1);
    }
    // The failure line carries the time and the number of the failed row.
    QCOMPARE(log.count(QStringLiteral("发送失败！发送时间：2024/05/01 09:30:05,手机：13800000001")), 1);
    // The failed row comes back at the next tick.
    if (!closedPort) {
        // An empty responder drops the per-number rule, so the gateway answers with its plain mode
        // again.
        gw->setResponder({});
        log.clear();
        runTick(f);
        QCOMPARE(fx->state(QStringLiteral("D000000000000001")).first, 1);
        QCOMPARE(gw->requests().last().queryValue("Mobile"), QByteArray("13800000001"));
    }
}

// msgType 2 matches neither request form: nothing is posted, the row stays pending, and it is
// logged like a failed post.
void TestForwarder::unknownKindFailsAndIsLogged()
{
    MAKE_FORWARDER(f, configFor(*gw, 2));
    QVERIFY(fx->addRow(QStringLiteral("E000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"), QStringLiteral("x")));
    runTick(f);
    QCOMPARE(gw->requestCount(), 0);
    QCOMPARE(fx->state(QStringLiteral("E000000000000001")).first, 0);
    QVERIFY(log.contains(QStringLiteral("发送失败！发送时间：2024/05/01 09:30:05,手机：13800000001")));
}

// A trigger aborts every UPDATE of F...1, so its post succeeds but its mark fails. The ERI then
// sits in unmarked(), and the forwarder must retry only the mark, never the post.
void TestForwarder::failedUpdateIsNotPostedAgain()
{
    MAKE_FORWARDER(f, configFor(*gw));
    QVERIFY(fx->addRow(QStringLiteral("F000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"), QStringLiteral("x")));
    QVERIFY(fx->addRow(QStringLiteral("F000000000000002"), QStringLiteral("2"), QStringLiteral("13800000002"), QStringLiteral("y")));
    // RAISE(ABORT) makes SQLite fail the statement with the message 'locked'. Rows other than
    // F...1 are unaffected.
    QVERIFY(fx->exec(QStringLiteral("CREATE TRIGGER NOMARK BEFORE UPDATE ON EVENTS WHEN OLD.ERI='F000000000000001' "
                                    "BEGIN SELECT RAISE(ABORT,'locked'); END")));
    runTick(f);
    QCOMPARE(gw->requestCount(), 2);
    QCOMPARE(fx->state(QStringLiteral("F000000000000001")).first, 0);
    QCOMPARE(fx->state(QStringLiteral("F000000000000002")).first, 1);
    QCOMPARE(f.unmarked(), QSet<QString>{QStringLiteral("F000000000000001")});

    // Still locked: the next tick retries only the update.
    runTick(f);
    QCOMPARE(gw->requestCount(), 2);
    QCOMPARE(f.unmarked().size(), 1);

    // Unlocked: the update goes through before the poll, still without a second post.
    QVERIFY(fx->exec(QStringLiteral("DROP TRIGGER NOMARK")));
    // With the trigger gone the mark succeeds and nothing else is pending. The tick posts nothing
    // and ends synchronously.
    runTick(f, false);
    QCOMPARE(gw->requestCount(), 2);
    QCOMPARE(fx->state(QStringLiteral("F000000000000001")).first, 1);
    QVERIFY(f.unmarked().isEmpty());
}

// Captures the mark's statement through the SQL hook. It must be a prepared UPDATE whose values
// are bound in order, EXPTIME first and the ERI second, rather than pasted into the text.
void TestForwarder::markSentBindsItsValues()
{
    MAKE_FORWARDER(f, configFor(*gw));
    QVERIFY(fx->addRow(QStringLiteral("0000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"), QStringLiteral("x")));
    QList<SqlStatementEvent> updates;
    // The listener lives until the end of the test and records only statements that start with the
    // mark's UPDATE.
    SqlHookListener listener([&](const SqlStatementEvent &e) {
        if (e.sql.startsWith(QLatin1String("UPDATE EVENTS")))
            updates << e;
    });
    runTick(f);
    QCOMPARE(updates.size(), 1);
    QCOMPARE(updates.at(0).sql, QStringLiteral("UPDATE EVENTS SET SENDMSG=1,EXPTIME=? WHERE ERI=?"));
    QCOMPARE(updates.at(0).bindings, (QVariantList{QStringLiteral("240501093005"), QStringLiteral("0000000000000001")}));
    QVERIFY(updates.at(0).ok);
}

// With the EVENTS table dropped the poll fails. The forwarder reconnects, and the tick ends at
// once with only the tick line.
void TestForwarder::brokenQueryReconnects()
{
    MAKE_FORWARDER(f, configFor(*gw));
    QVERIFY(fx->exec(QStringLiteral("DROP TABLE EVENTS")));
    runTick(f, false);
    // The reconnect succeeded; the rows would be read at the next tick.
    QCOMPARE(log, QStringList{QStringLiteral("网络检测连接正常！2024/05/01 09:30:05")});
    QVERIFY(fx->rdb->con1Connected());
}

// Closes the connection and puts a plain file where the data folder was, so the catalogue cannot
// be opened again. The tick must log one connection failure line and leave the forwarder idle.
void TestForwarder::lostDatabaseLogsConnectionFailure()
{
    MAKE_FORWARDER(f, configFor(*gw));
    // The connection drops and the data folder is gone (a file stands in its place).
    SqlConnection::close(fx->rdb->con1Name());
    const QString folder = fx->settings.resolvedDataFolder();
    QVERIFY(QDir(folder).removeRecursively());
    // Creating an empty file at the folder's path blocks a new folder from being made there.
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    runTick(f, false);
    QCOMPARE(log, QStringList{QStringLiteral("连接失败！")});
    QVERIFY(!f.isBusy());
}

// The gateway never answers within the 2-second time-out. While the first tick waits, a second
// tick() must return false and start no post.
void TestForwarder::tickNeverOverlaps()
{
    gw->setMode(FakeGateway::Hang);
    MAKE_FORWARDER(f, configFor(*gw, 0, 2000));
    QVERIFY(fx->addRow(QStringLiteral("G000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"), QStringLiteral("x")));
    QSignalSpy done(&f, &MessageForwarder::tickFinished);
    QVERIFY(f.tick());
    QVERIFY(f.isBusy());
    // Waits until the post has really reached the gateway before trying the second tick, so the
    // overlap is real.
    QTRY_COMPARE_WITH_TIMEOUT(gw->requestCount(), 1, 10000);
    QVERIFY(!f.tick()); // a second tick while the first works does nothing
    QVERIFY(done.wait(20000));
    QCOMPARE(gw->requestCount(), 1);
}

// Rebuilds the fixture on the ODBC SQLite engine. The test is skipped when the ServerFixture
// constructor throws, and the exception text is reported.
void TestForwarder::throughOdbc()
{
    // The same road with TOVIN reached through ODBC (the SQLite ODBC driver).
    fx.reset();
    try {
        fx = std::make_unique<ServerFixture>(QStringLiteral("odbc_"), SqlEngine::OdbcSQLite);
    } catch (const std::exception &e) {
        QSKIP(e.what());
    }
    MAKE_FORWARDER(f, configFor(*gw));
    QVERIFY(fx->addRow(QStringLiteral("J000000000000002"), QStringLiteral("2"), QStringLiteral("13800000002"), QStringLiteral("b")));
    // The trailing blank in this number must also be dropped on the ODBC path. Its ACTTIME "1"
    // puts it before J...2.
    QVERIFY(fx->addRow(QStringLiteral("J000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001 "), QStringLiteral("a")));
    runTick(f);
    QCOMPARE(gw->requestCount(), 2);
    QCOMPARE(gw->requests().at(0).queryValue("Mobile"), QByteArray("13800000001"));
    QCOMPARE(fx->state(QStringLiteral("J000000000000001")), qMakePair(1, QStringLiteral("240501093005")));
    QCOMPARE(fx->state(QStringLiteral("J000000000000002")).first, 1);
}

// The scripted reply separates headers with bare LF. The post must still count as answered, so the
// row is marked and the next tick sends nothing.
void TestForwarder::lfOnlyReplyIsSentOnce()
{
    gw->setMode(FakeGateway::Scripted);
    gw->setScript("HTTP/1.1 200 OK\nContent-Type: text/html\nContent-Length: 2\n\nOK");
    MAKE_FORWARDER(f, configFor(*gw, 0, 2000));
    QVERIFY(fx->addRow(QStringLiteral("L000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"), QStringLiteral("x")));
    runTick(f);
    QCOMPARE(fx->state(QStringLiteral("L000000000000001")).first, 1);
    runTick(f, false);
    QCOMPARE(gw->requestCount(), 1);
}

// Each mode leaves the forwarder unsure whether the gateway took the message: no reply before the
// time-out, a connection closed before any reply, an unreadable status line, or a status line cut
// short.
void TestForwarder::uncertainPostWaitsBeforeItsRetry_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("hang past the time-out") << int(FakeGateway::Hang);
    QTest::newRow("connection closed before reply") << int(FakeGateway::Close);
    // (A reply unreadable after a whole status line is decided by that status.)
    QTest::newRow("unreadable reply") << int(FakeGateway::Scripted);
    QTest::newRow("status line cut off") << int(FakeGateway::StatusLineCut);
}

void TestForwarder::uncertainPostWaitsBeforeItsRetry()
{
    QFETCH(int, mode);
    // The script is used only by the Scripted row. Its "+200" status is what makes that reply
    // unreadable.
    gw->setScript("HTTP/1.1 +200 OK\r\nContent-Length: 0\r\n\r\n");
    gw->setResponder([mode](const FakeGateway::Request &r) {
        return r.queryValue("Mobile") == "13800000001" ? FakeGateway::Mode(mode) : FakeGateway::Ok200;
    });
    // An 800 ms time-out keeps the Hang row short.
    MAKE_FORWARDER(f, configFor(*gw, 0, 800));
    QVERIFY(fx->addRow(QStringLiteral("D000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"), QStringLiteral("first")));
    QVERIFY(fx->addRow(QStringLiteral("D000000000000002"), QStringLiteral("2"), QStringLiteral("13800000002"), QStringLiteral("second")));
    runTick(f);
    QCOMPARE(fx->state(QStringLiteral("D000000000000001")).first, 0);
    QCOMPARE(fx->state(QStringLiteral("D000000000000002")).first, 1);
    // Logged once as sent with the reply unknown, with its ERI; not as a failure.
    QCOMPARE(log.filter(QStringLiteral("已发送，网关回复未知！")).size(), 1);
    QVERIFY(log.filter(QStringLiteral("已发送，网关回复未知！")).at(0).contains(QLatin1String("D000000000000001")));
    QVERIFY(log.filter(QStringLiteral("发送失败！")).isEmpty());
    // uncertain() lists ERIs whose post may have gone out. Those rows are held back from the
    // following ticks until their pause passes.
    QCOMPARE(f.uncertain(), QStringList{QStringLiteral("D000000000000001")});

    // The next ticks leave it alone.
    gw->setResponder({});
    gw->setMode(FakeGateway::Ok200);
    runTick(f);
    // 1000 ms short of the first pause the row is still held. That tick and the one before it add
    // no request, so the count stays at 2.
    clock->advance(MessageForwarder::uncertainRetryPausesMs[0] - 1000);
    runTick(f);
    QCOMPARE(gw->requestCount(), 2);
    // After the pause it goes out once more and is marked.
    clock->advance(1000);
    runTick(f);
    QCOMPARE(gw->requestCount(), 3);
    QCOMPARE(fx->state(QStringLiteral("D000000000000001")).first, 1);
    QVERIFY(f.uncertain().isEmpty());
}

// Every post is closed before a reply. The first uncertain post is retried after
// uncertainRetryPausesMs[0] and again after [1], so three posts in all, and then the row is held.
// It stays held for the rest of this forwarder's life, but a new forwarder tries it again.
void TestForwarder::uncertainPostIsRetriedTwiceThenHeld()
{
    gw->setMode(FakeGateway::Close);
    QVERIFY(fx->addRow(QStringLiteral("H000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"), QStringLiteral("x")));
    {
        MAKE_FORWARDER(f, configFor(*gw, 0, 2000));
        runTick(f);
        QCOMPARE(gw->requestCount(), 1);
        clock->advance(MessageForwarder::uncertainRetryPausesMs[0]);
        runTick(f);
        QCOMPARE(gw->requestCount(), 2);
        // This tick comes before the second pause, so no post is made.
        runTick(f);
        QCOMPARE(gw->requestCount(), 2);
        clock->advance(MessageForwarder::uncertainRetryPausesMs[1]);
        runTick(f);
        QCOMPARE(gw->requestCount(), 3);
        QVERIFY(f.isHeld(QStringLiteral("H000000000000001")));
        // Held until the next start, however long it waits.
        clock->advance(24 * 3600 * 1000);
        runTick(f);
        QCOMPARE(gw->requestCount(), 3);
        QCOMPARE(log.filter(QStringLiteral("已发送，网关回复未知！")).size(), 1);
        QCOMPARE(log.filter(QStringLiteral("暂停发送至下次启动")).size(), 1);
    }
    // The next start tries it again.
    gw->setMode(FakeGateway::Ok200);
    // A new forwarder on the same catalogue stands for a restart. It posts the held row once more,
    // the fourth request, and this time it is marked.
    MAKE_FORWARDER(g, configFor(*gw));
    runTick(g);
    QCOMPARE(gw->requestCount(), 4);
    QCOMPARE(fx->state(QStringLiteral("H000000000000001")).first, 1);
}

// A mark that fails is written to the unmarked journal beside the catalogue. A new forwarder reads
// that journal and marks the row before anything else, without posting it again; once marked, the
// journal file is removed.
void TestForwarder::unmarkedRowsSurviveARestart()
{
    const QString journal = QDir(fx->settings.resolvedDataFolder()).filePath(MessageForwarder::journalFileName());
    QVERIFY(fx->addRow(QStringLiteral("M000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"), QStringLiteral("x")));
    QVERIFY(fx->exec(QStringLiteral("CREATE TRIGGER NOMARK BEFORE UPDATE ON EVENTS BEGIN SELECT RAISE(ABORT,'locked'); END")));
    {
        MAKE_FORWARDER(f, configFor(*gw));
        f.setJournalPath(journal);
        runTick(f);
        QCOMPARE(gw->requestCount(), 1);
        // On disk before the forwarder is gone, owner-only.
        QFile file(journal);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("M000000000000001\n"));
        // 0x0077 covers the group and other permission bits. None may be set, so only the owner
        // can read the journal.
        QCOMPARE(file.permissions() & 0x0077, QFileDevice::Permissions());
    }
    // A new run: the mark comes first, and the row is never posted again.
    QVERIFY(fx->exec(QStringLiteral("DROP TRIGGER NOMARK")));
    QList<QString> order;
    // Records the first six characters of each statement, so order.value(0) shows whether the
    // UPDATE ran before the poll.
    SqlHookListener listener([&](const SqlStatementEvent &e) { order << e.sql.left(6); });
    MAKE_FORWARDER(g, configFor(*gw));
    g.setJournalPath(journal);
    // setJournalPath loads the journal, so unmarked() holds the ERI before any tick.
    QCOMPARE(g.unmarked(), QSet<QString>{QStringLiteral("M000000000000001")});
    runTick(g, false);
    QCOMPARE(order.value(0), QStringLiteral("UPDATE"));
    QCOMPARE(fx->state(QStringLiteral("M000000000000001")).first, 1);
    QCOMPARE(gw->requestCount(), 1);
    QVERIFY(!QFile::exists(journal));
}

// An emoji has no GBK form. For kind 0 it is sent as '?' (percent-encoded %3F), and one line names
// the row's ERI.
void TestForwarder::characterWithoutGbkFormIsLogged()
{
    MAKE_FORWARDER(f, configFor(*gw, 0));
    QVERIFY(fx->addRow(QStringLiteral("N000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"),
                       QStringLiteral("a😀")));
    runTick(f);
    QCOMPARE(gw->requests().at(0).queryValue("Content"), QByteArray("a%3F"));
    QCOMPARE(log.filter(QStringLiteral("短信含GBK无法表示的字符，已以?代替！ERI：N000000000000001")).size(), 1);
}

// Each reply is delayed 300 ms, so finishAfterCurrent() can be called while the first post is in
// flight. That post must still be marked, and the second row must not be started.
void TestForwarder::finishAfterCurrentMarksThePostInFlight()
{
    gw->setReplyDelayMs(300);
    MAKE_FORWARDER(f, configFor(*gw));
    QVERIFY(fx->addRow(QStringLiteral("O000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"), QStringLiteral("x")));
    QVERIFY(fx->addRow(QStringLiteral("O000000000000002"), QStringLiteral("2"), QStringLiteral("13800000002"), QStringLiteral("y")));
    QSignalSpy done(&f, &MessageForwarder::tickFinished);
    QVERIFY(f.tick());
    QTRY_COMPARE_WITH_TIMEOUT(gw->requestCount(), 1, 10000);
    QVERIFY(f.finishAfterCurrent());
    QVERIFY(done.wait(10000));
    // The answered post is marked; the next row waits for the next run.
    QCOMPARE(fx->state(QStringLiteral("O000000000000001")).first, 1);
    QCOMPARE(fx->state(QStringLiteral("O000000000000002")).first, 0);
    QCOMPARE(gw->requestCount(), 1);
}

// sentBefore is how many posts the gateway answers before nothing listens any more: none, or five.
void TestForwarder::unreachableGatewayEndsTheTick_data()
{
    QTest::addColumn<int>("sentBefore");
    QTest::newRow("refused from the first row") << 0;
    QTest::newRow("refused after 5 rows were sent") << 5;
}

// Twelve rows meet a gateway that refuses connections. The tick must stop at the first refused row
// with one line naming the gateway and the count still waiting, 12 − 5 = 7 in the second case, and
// then report the gateway as out.
void TestForwarder::unreachableGatewayEndsTheTick()
{
    QFETCH(int, sentBefore);
    const int rows = 12;
    addRows(rows);
    ForwarderConfig cfg = configFor(*gw);
    if (sentBefore == 0) {
        gw->stopListening();
    } else {
        // The gateway closes the connection after its answer to the 5th post and takes
        // no new one: the 6th post finds nothing listening.
        gw->setScript("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK", true);
        gw->setResponder([this, sentBefore](const FakeGateway::Request &) {
            if (gw->requestCount() + 1 < sentBefore)
                return FakeGateway::Ok200;
            gw->stopListening();
            return FakeGateway::Scripted;
        });
    }
    MAKE_FORWARDER(f, cfg);
    runTick(f);
    QCOMPARE(gw->requestCount(), sentBefore);
    QCOMPARE(sentRows(rows), sentBefore);
    // The tick line, a line per row sent, and one line for the rest.
    QCOMPARE(log.size(), 1 + sentBefore + 1);
    const QString line = log.last();
    QVERIFY2(line.startsWith(QStringLiteral("网关无法连接，暂停发送！时间：2024/05/01 09:30:05，网关：http://")
                             + QString::fromLatin1(gw->hostPort())),
             qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("Connection refused")), qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral("，待发送：%1条").arg(rows - sentBefore)), qPrintable(line));
    QVERIFY(log.filter(QStringLiteral("发送失败！")).isEmpty());
    // With five answered posts there is the connection that carried them plus the refused one, so
    // 2; from the first row there is only the refused one.
    QCOMPARE(f.poster()->connectionAttempts(), sentBefore ? 2 : 1);
    QVERIFY(f.gatewayHealth().isOut());

    // Later ticks try once each and log nothing new.
    for (int tick = 1; tick <= 3; ++tick) {
        log.clear();
        runTick(f);
        QCOMPARE(log, QStringList{QStringLiteral("网络检测连接正常！2024/05/01 09:30:05")});
        QCOMPARE(f.poster()->connectionAttempts(), (sentBefore ? 2 : 1) + tick);
    }
    QCOMPARE(gw->requestCount(), sentBefore);
    QCOMPARE(sentRows(rows), sentBefore);
}

// Eight rows, some of which the gateway answers with the given status. Three errors in a row pause
// the tick; errors broken by an answer, or errors for a single number, do not.
void TestForwarder::serverErrorsPauseTheTick_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("failing"); // rows the gateway answers with the status
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("failureLines");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("pauseLine");
    const QList<int> every{1, 2, 3, 4, 5, 6, 7, 8};
    const QString errors = QStringLiteral("网关连续3次回复错误，暂停发送！");
    QTest::newRow("500 for every row") << 500 << every << 3 << 3 << true << errors;
    // Rows 1–3 are answered, then rows 4, 5 and 6 fail in a row. That gives six requests, three
    // failure lines and a pause with 8 − 3 = 5 still waiting.
    QTest::newRow("503 from the 4th row on") << 503 << QList<int>{4, 5, 6, 7, 8} << 6 << 3 << true << errors;
    QTest::newRow("500 for one number only") << 500 << QList<int>{2} << 8 << 1 << false << errors;
    // Rows 3 and 6 are answered, so no three errors are ever consecutive. All eight are posted and
    // six failure lines are logged.
    QTest::newRow("500 twice, then an answer") << 500 << QList<int>{1, 2, 4, 5, 7, 8} << 8 << 6 << false << errors;
    // A gateway refusing every message (a wrong account, a moved URL) pauses too.
    QTest::newRow("404 for every row") << 404 << every << 3 << 3 << true
                                       << QStringLiteral("网关连续3次拒绝不同号码的短信，暂停发送！");
    // paused is false here, so the pauseLine column is not looked at.
    QTest::newRow("404 for one number only") << 404 << QList<int>{2} << 8 << 1 << false << errors;
}

void TestForwarder::serverErrorsPauseTheTick()
{
    QFETCH(int, status);
    QFETCH(QList<int>, failing);
    QFETCH(int, requests);
    QFETCH(int, failureLines);
    QFETCH(bool, paused);
    QFETCH(QString, pauseLine);
    const int rows = 8;
    addRows(rows);
    // Every row listed in failing gets this scripted reply, whose status line carries the row's
    // status.
    gw->setScript("HTTP/1.1 " + QByteArray::number(status) + " Error\r\nContent-Length: 0\r\n\r\n");
    QSet<QByteArray> failingPhones;
    for (int i : failing)
        failingPhones.insert(phone(i));
    gw->setResponder([failingPhones](const FakeGateway::Request &r) {
        return failingPhones.contains(r.queryValue("Mobile")) ? FakeGateway::Scripted : FakeGateway::Ok200;
    });
    MAKE_FORWARDER(f, configFor(*gw));
    runTick(f);
    QCOMPARE(gw->requestCount(), requests);
    int answered = 0;
    // Counts the rows among those posted that the gateway answered. Only those may be marked.
    for (int i = 1; i <= requests; ++i)
        answered += !failing.contains(i);
    QCOMPARE(sentRows(rows), answered);
    // Each failed row is logged with its number and the status, up to the pause.
    QCOMPARE(log.filter(QStringLiteral("发送失败！")).size(), failureLines);
    QCOMPARE(log.filter(QStringLiteral("  原因：HTTP %1").arg(status)).size(), failureLines);
    const QStringList pauses = log.filter(pauseLine);
    QCOMPARE(pauses.size(), paused ? 1 : 0);
    if (paused) {
        QVERIFY2(pauses.at(0).endsWith(QStringLiteral("，原因：HTTP %1，待发送：%2条").arg(status).arg(rows - answered)),
                 qPrintable(pauses.at(0)));
        QCOMPARE(log.last(), pauses.at(0));
        // The outage goes on: the next tick stops after as many errors, saying nothing new.
        log.clear();
        runTick(f);
        QCOMPARE(log, QStringList{QStringLiteral("网络检测连接正常！2024/05/01 09:30:05")});
        // Still out, the next tick posts exactly three more rows before pausing again, and logs
        // nothing beyond its tick line.
        QCOMPARE(gw->requestCount(), requests + 3);
    }
    QCOMPARE(f.gatewayHealth().isOut(), paused);
}

// Nothing listens for the whole outage. One outage line and one status change appear at the start,
// one reminder appears after five minutes, and one recovery line gives the whole duration when the
// gateway answers again.
void TestForwarder::outageIsLoggedOnceUntilTheGatewayAnswers()
{
    const int rows = 4;
    addRows(rows);
    const quint16 port = gw->port();
    gw->stopListening();
    MAKE_FORWARDER(f, configFor(*gw));
    QSignalSpy status(&f, &MessageForwarder::gatewayStatusChanged);
    // Every outage, reminder and recovery line contains the word the filter uses, so this picks
    // out only those lines.
    const auto outageLines = [this] { return log.filter(QStringLiteral("网关")); };
    runTick(f);
    QCOMPARE(outageLines().size(), 1);
    QCOMPARE(status.size(), 1);
    QVERIFY(status.last().at(0).toString().startsWith(QStringLiteral("网关无法连接（http://127.0.0.1:")));
    QVERIFY(status.last().at(0).toString().endsWith(QStringLiteral("自2024/05/01 09:30:05起暂停发送，待发送：4条")));
    // Three ticks one minute apart log no outage line, because three minutes is still short of the
    // reminder.
    for (int tick = 0; tick < 3; ++tick) {
        clock->advance(60 * 1000);
        runTick(f);
    }
    QCOMPARE(outageLines().size(), 1);
    // After a few minutes, one line with what still waits.
    clock->advance(2 * 60 * 1000);
    runTick(f);
    QCOMPARE(outageLines().size(), 2);
    QVERIFY2(outageLines().last().startsWith(QStringLiteral("网关仍无法连接！已中断：5分0秒，网关：http://127.0.0.1:")),
             qPrintable(outageLines().last()));
    QVERIFY(outageLines().last().endsWith(QStringLiteral("，待发送：4条")));
    clock->advance(60 * 1000);
    runTick(f);
    QCOMPARE(outageLines().size(), 2);
    QCOMPARE(gw->requestCount(), 0);

    // The gateway is back: every row goes out once, and one line says how long it was away.
    clock->advance(30 * 1000);
    QVERIFY(gw->listen(port));
    log.clear();
    runTick(f);
    QCOMPARE(sentRows(rows), rows);
    QCOMPARE(gw->requestCount(), rows);
    QCOMPARE(outageLines(),
             QStringList{QStringLiteral("网关恢复正常！时间：2024/05/01 09:36:35，网关：http://127.0.0.1:%1，中断时长：6分30秒")
                             .arg(port)});
    QCOMPARE(log.filter(QStringLiteral("成功发送一条！")).size(), rows);
    QVERIFY(!f.gatewayHealth().isOut());
    // An empty status text tells listeners the gateway is healthy again.
    QCOMPARE(status.last().at(0).toString(), QString());
    runTick(f, false);
    QCOMPARE(gw->requestCount(), rows);
}

// Row 1 gets a server error and row 2's connection is closed, making row 2 uncertain. The outage
// that follows must not reset row 2's pause, and row 2 must wait its full pause even after row 1
// has gone out.
void TestForwarder::outageKeepsTheWaitOfRowsItDidNotReach()
{
    // Row 1 fails with a server error, row 2's post may have reached the gateway.
    addRows(2);
    gw->setResponder([](const FakeGateway::Request &r) {
        return r.queryValue("Mobile") == phone(1) ? FakeGateway::Error500 : FakeGateway::Close;
    });
    MAKE_FORWARDER(f, configFor(*gw, 0, 2000));
    runTick(f);
    QCOMPARE(f.uncertain(), QStringList{eri(2)});
    // An outage ends the next tick at row 1, before row 2.
    const quint16 port = gw->port();
    gw->stopListening();
    runTick(f);
    QCOMPARE(f.uncertain(), QStringList{eri(2)});
    // Back again: row 1 goes out, row 2 still waits for its pause.
    gw->setResponder({});
    QVERIFY(gw->listen(port));
    runTick(f);
    QCOMPARE(fx->state(eri(1)).first, 1);
    QCOMPARE(fx->state(eri(2)).first, 0);
    // Three requests: rows 1 and 2 in the first tick and row 1 after the outage. The tick during
    // the outage reached no gateway.
    QCOMPARE(gw->requestCount(), 3);
    clock->advance(MessageForwarder::uncertainRetryPausesMs[0]);
    runTick(f);
    QCOMPARE(fx->state(eri(2)).first, 1);
    QCOMPARE(gw->requestCount(), 4);
}

// Two forwarders on one catalogue. Once the first has claimed it, the second neither reads nor
// posts, and it logs its refusal once no matter how many ticks it runs.
void TestForwarder::secondForwarderOnTheCatalogueSendsNothing()
{
    addRows(3);
    MAKE_FORWARDER(first, configFor(*gw));
    MAKE_FORWARDER(second, configFor(*gw));
    QString refusal;
    QVERIFY(first.claimCatalogue(&refusal));
    // The second one neither reads nor posts, and says why once, naming the catalogue and
    // the process that forwards from it.
    runTick(second, false);
    runTick(second, false);
    QCOMPARE(gw->requestCount(), 0);
    QCOMPARE(log.size(), 1);
    // Both forwarders live in this process, so the refusal names this process's PID.
    QVERIFY2(log.at(0).startsWith(QStringLiteral("另一个短信服务器正在转发此数据库的短信（进程%1，")
                                      .arg(QCoreApplication::applicationPid())),
             qPrintable(log.at(0)));
    QVERIFY(log.at(0).endsWith(QDir::toNativeSeparators(fx->rdb->con1CatalogueFile())));
    QVERIFY(!second.claimCatalogue(&refusal));
    // The refusal text returned by claimCatalogue is the same line that was logged.
    QCOMPARE(refusal, log.at(0));
    runTick(first);
    QCOMPARE(gw->requestCount(), 3);
    QCOMPARE(sentRows(3), 3);
}

// how picks the change to the catalogue; change is the word the log line must use for it.
void TestForwarder::removedOrReplacedCatalogueIsOpenedAgain_data()
{
    // 0: removed; 1: removed and made anew where it stood; 2: made elsewhere and moved into place.
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("change");
    QTest::newRow("removed") << 0 << QStringLiteral("removed");
    QTest::newRow("removed, made anew") << 1 << QStringLiteral("replaced");
    QTest::newRow("replaced by another file") << 2 << QStringLiteral("replaced");
}

// After the first tick, the catalogue and its WAL and shared-memory files are deleted. The next
// tick must notice this, log one line, reopen whatever is at the path, and forward from it.
void TestForwarder::removedOrReplacedCatalogueIsOpenedAgain()
{
    QFETCH(int, how);
    QFETCH(QString, change);
    MAKE_FORWARDER(f, configFor(*gw));
    runTick(f, false);
    const QString file = fx->rdb->con1CatalogueFile();
    QVERIFY(QFileInfo::exists(file));
    // The catalogue goes away (with its journal files) while the server runs; another
    // program makes it again and queues a message in it.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
    if (how > 0) {
        ServerSettings other = fx->settings;
        if (how == 2)
            other.dataFolder = fx->dir.filePath(QStringLiteral("elsewhere"));
        // A separate TRDBFrm acts as another program that makes the catalogue again and queues one
        // row in it.
        TRDBFrm program(other, nullptr, QStringLiteral("other%1_").arg(n));
        program.openCon1();
        program.ensureEventsTable();
        QSqlDatabase db = program.con1();
        QSqlQuery q(db);
        QVERIFY(KxSql::exec(db, q,
                            QStringLiteral("INSERT INTO EVENTS(ERI,ACTIVE,ACTTIME,CONTENT,DESCRIPTION,SENDMSG,NEEDSHTMSG,"
                                           "ETYPE,MSGPHONE) VALUES('N000000000000001',1,'1','x','系统短信',0,1,0,"
                                           "'13800000001')")));
        q.finish();
        if (how == 2) {
            // The other connection is closed before the rename, so the file moved into place is
            // complete.
            SqlConnection::close(program.con1Name());
            QVERIFY(std::rename(QFile::encodeName(program.con1CatalogueFile()).constData(),
                                QFile::encodeName(file).constData())
                    == 0);
        }
    }
    log.clear();
    // Only when a new catalogue with a row exists does the tick post, so the tick is asynchronous
    // only then.
    runTick(f, how > 0);
    QCOMPARE(log.value(0), QStringLiteral("数据库文件已被删除或替换（%1），重新打开：%2")
                               .arg(change, QDir::toNativeSeparators(file)));
    QCOMPARE(log.value(1), QStringLiteral("网络检测连接正常！2024/05/01 09:30:05"));
    QCOMPARE(gw->requestCount(), how > 0 ? 1 : 0);
    if (how > 0)
        QCOMPARE(fx->state(QStringLiteral("N000000000000001")).first, 1);
    // The catalogue at the path is the one in use, tables and all.
    QVERIFY(QFileInfo::exists(file));
    // A row added through the fixture's connection after the reopen must be seen by the forwarder,
    // which shows both use the file now at the path.
    QVERIFY(fx->addRow(QStringLiteral("N000000000000002"), QStringLiteral("2"), QStringLiteral("13800000002"),
                       QStringLiteral("y")));
    log.clear();
    runTick(f);
    QCOMPARE(log.value(0), QStringLiteral("网络检测连接正常！2024/05/01 09:30:05"));
    QCOMPARE(fx->state(QStringLiteral("N000000000000002")).first, 1);
}


// No file of this process may grow beyond a few bytes from here on, as on a full disk: every
// write of the catalogue's journal and of the unmarked journal fails. Undone when it goes.
class FullDisk
{
public:
    // Saves the current handler for SIGXFSZ and the file-size limit. Ignoring the signal makes a
    // write over the limit fail with an error instead of ending the process.
    FullDisk()
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
    }
    ~FullDisk() { release(); }
    // Lowers the soft file-size limit to 8 bytes. Any write beyond byte 8 of any file then fails,
    // while the hard limit is unchanged.
    void fill()
    {
        rlimit tiny = m_old;
        tiny.rlim_cur = 8;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    }
    // Restores the saved limit. The old handler is put back only once, and m_oldHandler is then
    // set to SIG_ERR so a later call from the destructor leaves the signal alone.
    void release()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        if (m_oldHandler != SIG_ERR) {
            std::signal(SIGXFSZ, m_oldHandler);
            m_oldHandler = SIG_ERR;
        }
    }

private:
    // The limit saved when the object was made.
    rlimit m_old{};
    // SIG_ERR marks that there is no handler left to restore, either because saving it failed or
    // because it was already restored.
    void (*m_oldHandler)(int) = SIG_ERR;
};

void TestForwarder::fullDiskPostsNothingItCannotRecord_data()
{
    QTest::addColumn<bool>("tickBeforeRestart");
    QTest::newRow("a tick after the disk has room, then a restart") << true;
    QTest::newRow("a restart as soon as the disk has room") << false;
}

// Twelve rows are posted, and the disk fills during the third post. That post can be neither
// marked nor journaled, so the tick stops and sending pauses. Whether the recovery happens before
// a restart or during one, every message must go out exactly once and the journal must end
// removed.
void TestForwarder::fullDiskPostsNothingItCannotRecord()
{
    QFETCH(bool, tickBeforeRestart);
    const int rows = 12;
    addRows(rows);
    const QString journal = QDir(fx->settings.resolvedDataFolder()).filePath(MessageForwarder::journalFileName());
    FullDisk disk;
    {
        MAKE_FORWARDER(f, configFor(*gw));
        f.setJournalPath(journal);
        // The disk fills up while the gateway takes the third message.
        gw->setResponder([&disk, this](const FakeGateway::Request &) {
            if (gw->requestCount() == 2)
                disk.fill();
            return FakeGateway::Ok200;
        });
        runTick(f);
        // The third could be neither marked nor kept: the tick ends there.
        QCOMPARE(gw->requestCount(), 3);
        QVERIFY(f.isRecordingOut());
        QCOMPARE(log.filter(QStringLiteral("已发送的短信无法记录，暂停发送！")).size(), 1);
        // While nothing can be recorded, nothing goes out, and each tick says little.
        for (int tick = 0; tick < 3; ++tick) {
            log.clear();
            clock->advance(5000);
            runTick(f, false);
            // Each paused tick may log the tick line and one line about the record it is still
            // trying to write.
            QVERIFY2(log.size() <= 2, qPrintable(log.join(u'\n')));
            QCOMPARE(log.filter(QStringLiteral("补记发送失败！待补记：1条，原因：")).size(), 1);
        }
        QCOMPARE(gw->requestCount(), 3);
        QVERIFY(log.filter(QStringLiteral("已发送的短信无法记录")).isEmpty());
        disk.release();
        gw->setResponder({});
        if (tickBeforeRestart) {
            log.clear();
            runTick(f);
            QCOMPARE(log.value(0), QStringLiteral("补记发送成功：1条"));
            QVERIFY(log.value(1).startsWith(QStringLiteral("发送记录恢复正常，继续发送！")));
            QVERIFY(!f.isRecordingOut());
            QCOMPARE(sentRows(rows), rows);
        }
        // The server goes (SIGTERM) and starts again.
    }
    fx->rdb.reset();
    // A new TRDBFrm under a new prefix stands for a restarted server on the same data folder.
    fx->rdb = std::make_unique<TRDBFrm>(fx->settings, nullptr, QStringLiteral("restart%1_").arg(n));
    fx->rdb->openCon1();
    MAKE_FORWARDER(g, configFor(*gw));
    g.setJournalPath(journal);
    // If the earlier tick already sent everything, this tick has nothing to post and ends
    // synchronously.
    runTick(g, !tickBeforeRestart);
    runTick(g, false);
    QCOMPARE(sentRows(rows), rows);
    // Every message went out once.
    const QHash<QByteArray, int> posts = postsByNumber();
    QCOMPARE(posts.size(), rows);
    for (auto it = posts.cbegin(); it != posts.cend(); ++it)
        QVERIFY2(it.value() == 1, it.key().constData());
    QVERIFY(!QFile::exists(journal));
}

// The catalogue cannot grow by a page any more on the server's connection (SQLite's
// max_page_count), and the room left in its pages is taken up, so that no row can grow.
static void fillCatalogue(ServerFixture &fx)
{
    QSqlDatabase db = fx.rdb->con1();
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("PRAGMA page_count")) && q.next());
    const int pages = q.value(0).toInt();
    QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count=%1").arg(pages)));
    QStringList eris;
    QVERIFY(q.exec(QStringLiteral("SELECT ERI FROM EVENTS ORDER BY ERI")));
    while (q.next())
        eris << q.value(0).toString();
    q.finish();
    for (const QString &eri : std::as_const(eris)) {
        // A binary search for the longest DESCRIPTION that still fits. mid rounds up, so lo moves
        // and the loop ends; the first guess is (0 + 8192 + 1) / 2 = 4096.
        int lo = 0;
        int hi = 8192;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            QSqlQuery grow(db);
            grow.prepare(QStringLiteral("UPDATE EVENTS SET DESCRIPTION=? WHERE ERI=?"));
            grow.addBindValue(QString(mid, QLatin1Char('x')));
            grow.addBindValue(eri);
            if (grow.exec())
                lo = mid;
            else
                hi = mid - 1;
        }
        // The last try in the loop may have failed, so the longest size that fitted, lo, is
        // written again to leave the row at its full size.
        QSqlQuery grow(db);
        grow.prepare(QStringLiteral("UPDATE EVENTS SET DESCRIPTION=? WHERE ERI=?"));
        grow.addBindValue(QString(lo, QLatin1Char('x')));
        grow.addBindValue(eri);
        QVERIFY(grow.exec());
    }
}

// The catalogue fills during the third post while the journal can still be written. Posting goes
// on, each of the ten later marks goes to the journal, and a restart with room lands all ten marks
// first.
void TestForwarder::fullCatalogueKeepsPostsInTheJournal()
{
    const int rows = 12;
    addRows(rows);
    const QString journal = QDir(fx->settings.resolvedDataFolder()).filePath(MessageForwarder::journalFileName());
    {
        MAKE_FORWARDER(f, configFor(*gw));
        f.setJournalPath(journal);
        // The catalogue fills up while the gateway takes the third message; the journal
        // beside it can still be written.
        gw->setResponder([this](const FakeGateway::Request &) {
            if (gw->requestCount() == 2)
                fillCatalogue(*fx);
            return FakeGateway::Ok200;
        });
        runTick(f);
        QCOMPARE(gw->requestCount(), rows);
        QCOMPARE(sentRows(rows), 2);
        // 12 − 2 = 10 posts whose marks failed are held in unmarked() and journaled one line each.
        QCOMPARE(f.unmarked().size(), rows - 2);
        QVERIFY(!f.isRecordingOut());
        const QStringList failed = log.filter(QStringLiteral("标记发送失败！ERI："));
        QCOMPARE(failed.size(), rows - 2);
        QVERIFY2(failed.at(0).contains(QLatin1String("database or disk is full")), qPrintable(failed.at(0)));
        QFile file(journal);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), rows - 2);
        // The marks are retried at each tick, one count in the log; nothing is posted again.
        for (int tick = 0; tick < 3; ++tick) {
            log.clear();
            clock->advance(5000);
            runTick(f);
            // Each tick logs two lines: one line counting the marks still to record, and the tick
            // line.
            QCOMPARE(log.size(), 2);
            QVERIFY2(log.at(0).startsWith(QStringLiteral("补记发送失败！待补记：%1条，原因：").arg(rows - 2)),
                     qPrintable(log.at(0)));
        }
        QCOMPARE(gw->requestCount(), rows);
        gw->setResponder({});
        // The server goes while the catalogue is still full.
    }
    // Started again with room in the catalogue: the marks land first, nothing goes out twice.
    fx->rdb.reset();
    fx->rdb = std::make_unique<TRDBFrm>(fx->settings, nullptr, QStringLiteral("restart%1_").arg(n));
    fx->rdb->openCon1();
    MAKE_FORWARDER(g, configFor(*gw));
    g.setJournalPath(journal);
    log.clear();
    runTick(g, false);
    QVERIFY(log.contains(QStringLiteral("补记发送成功：%1条").arg(rows - 2)));
    QCOMPARE(sentRows(rows), rows);
    QCOMPARE(gw->requestCount(), rows);
    QVERIFY(!QFile::exists(journal));
}

// status is the error code; failing is the list of rows that get it; oneNumber sends those rows to
// a single number; pauses is how many pause lines to expect.
void TestForwarder::serverErrorsOfAFewRowsHoldNoOtherRow_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<bool>("oneNumber"); // the failing rows are messages to one number
    QTest::addColumn<int>("pauses");
    QTest::newRow("500, the first three") << 500 << QList<int>{1, 2, 3} << false << 1;
    QTest::newRow("503, the first three") << 503 << QList<int>{1, 2, 3} << false << 1;
    QTest::newRow("500, three in the middle") << 500 << QList<int>{24, 25, 26} << false << 1;
    QTest::newRow("503, three in the middle") << 503 << QList<int>{24, 25, 26} << false << 1;
    // Three failing messages to one number are not three separate numbers failing, so the gateway
    // is not paused.
    QTest::newRow("500, three messages to one number") << 500 << QList<int>{1, 2, 3} << true << 0;
}

// Fifty rows, a few of which always get a server error. The rest must all go out within two ticks,
// the failing rows must wait for their own retry pause without holding the others, and no row may
// be posted more than the bound allows.
void TestForwarder::serverErrorsOfAFewRowsHoldNoOtherRow()
{
    QFETCH(int, status);
    QFETCH(QList<int>, failing);
    QFETCH(bool, oneNumber);
    QFETCH(int, pauses);
    const int rows = 50;
    for (int i = 1; i <= rows; ++i) {
        // With oneNumber set, every failing row is sent to the number of the first failing row, so
        // {1, 2, 3} all go to phone(1).
        const QByteArray number = oneNumber && failing.contains(i) ? phone(failing.first()) : phone(i);
        QVERIFY(fx->addRow(eri(i), QStringLiteral("2405010900%1").arg(i, 2, 10, QLatin1Char('0')),
                           QString::fromLatin1(number), QStringLiteral("message %1").arg(i)));
    }
    QSet<QByteArray> failingNumbers;
    for (int i : failing)
        failingNumbers.insert(oneNumber ? phone(failing.first()) : phone(i));
    gw->setStatus(status);
    gw->setResponder([failingNumbers](const FakeGateway::Request &r) {
        return failingNumbers.contains(r.queryValue("Mobile")) ? FakeGateway::Status : FakeGateway::Ok200;
    });
    MAKE_FORWARDER(f, configFor(*gw));
    // Within two ticks every other row is sent, each once.
    runTick(f);
    clock->advance(5000);
    runTick(f);
    for (int i = 1; i <= rows; ++i)
        QCOMPARE(fx->state(eri(i)).first, failing.contains(i) ? 0 : 1);
    QCOMPARE(log.filter(QStringLiteral("网关连续3次回复错误，暂停发送！")).size(), pauses);
    // The gateway works: those rows fail alone, and wait for their pause.
    QVERIFY(!f.gatewayHealth().isOut());
    const int requests = gw->requestCount();
    // Each failing row is posted at most twice in the two ticks. For three failing rows of fifty
    // that is 47 + 6 = 53.
    QVERIFY2(requests <= rows - failing.size() + 2 * failing.size(), qPrintable(QString::number(requests)));
    // Five more ticks, 25 seconds in all, post nothing: the failing rows are still within their
    // pause.
    for (int tick = 0; tick < 5; ++tick) {
        clock->advance(5000);
        runTick(f);
    }
    QCOMPARE(gw->requestCount(), requests);
    QCOMPARE(log.filter(QStringLiteral("暂停发送")).size(), pauses);
    // After their pause they go again (and out, once the gateway takes them).
    gw->setResponder({});
    clock->advance(MessageForwarder::failedRetryPausesMs[0]);
    runTick(f);
    QCOMPARE(sentRows(rows), rows);
    const QHash<QByteArray, int> posts = postsByNumber();
    for (auto it = posts.cbegin(); it != posts.cend(); ++it)
        QVERIFY(it.value() <= (failingNumbers.contains(it.key()) ? 3 * failing.size() : 1));
}

// Forty rows against a gateway that answers 403 to everything. Each tick may make at most
// refusalsBeforePause posts, and the log stays short: over five ticks, a tick line each plus at
// most two lines per refusal and one pause line.
void TestForwarder::refusingGatewayCostsFewLinesPerTick()
{
    // A wrong account: the gateway refuses every message with 403.
    const int rows = 40;
    addRows(rows);
    gw->setMode(FakeGateway::Status);
    gw->setStatus(403);
    MAKE_FORWARDER(f, configFor(*gw));
    QSignalSpy status(&f, &MessageForwarder::gatewayStatusChanged);
    int lines = 0;
    for (int tick = 0; tick < 5; ++tick) {
        log.clear();
        const int before = gw->requestCount();
        runTick(f);
        // A few posts and a few lines a tick, however many rows wait.
        QVERIFY(gw->requestCount() - before <= GatewayHealth::refusalsBeforePause);
        // Per tick: the tick line, up to two lines per refused post, and one pause line.
        QVERIFY2(log.size() <= 1 + 2 * GatewayHealth::refusalsBeforePause + 1, qPrintable(log.join(u'\n')));
        lines += int(log.size());
        clock->advance(5000);
    }
    QVERIFY(lines <= 5 + 2 * GatewayHealth::refusalsBeforePause + 1);
    QVERIFY(f.gatewayHealth().isOut());
    // The status text reports the refusals rather than an unreachable gateway.
    QVERIFY(status.last().at(0).toString().startsWith(QStringLiteral("网关拒绝短信（")));
    QCOMPARE(sentRows(rows), 0);
    const QHash<QByteArray, int> posts = postsByNumber();
    for (auto it = posts.cbegin(); it != posts.cend(); ++it)
        QCOMPARE(it.value(), 1);
    // The account is set right: everything goes out, each row once, as its pause ends.
    gw->setMode(FakeGateway::Ok200);
    log.clear();
    // failedRetryPausesMs[1] is enough for every refused row's pause to end, so all forty go out
    // in this tick.
    clock->advance(MessageForwarder::failedRetryPausesMs[1]);
    runTick(f);
    QCOMPARE(log.filter(QStringLiteral("网关恢复正常！")).size(), 1);
    QCOMPARE(sentRows(rows), rows);
    QVERIFY(!f.gatewayHealth().isOut());
}

// Row 1 is refused again and again while rows 2 and 3 go out. Row 1 comes back only after each
// pause in failedRetryPausesMs, and a repeated status is logged once while a new status is logged
// again.
void TestForwarder::refusedRowWaitsAGrowingPause()
{
    addRows(3);
    int status = 404;
    // status is captured by reference and set on every request, so changing it later to 410
    // changes the next refusal.
    gw->setResponder([&status, this](const FakeGateway::Request &r) {
        gw->setStatus(status);
        return r.queryValue("Mobile") == phone(1) ? FakeGateway::Status : FakeGateway::Ok200;
    });
    MAKE_FORWARDER(f, configFor(*gw));
    const auto postsOfRow1 = [this] { return postsByNumber().value(phone(1)); };
    const auto refusalLines = [this] { return log.filter(QStringLiteral("发送失败！发送时间：")).size(); };
    runTick(f);
    QCOMPARE(sentRows(3), 2);
    QCOMPARE(postsOfRow1(), 1);
    QCOMPARE(refusalLines(), 1);
    QCOMPARE(log.filter(QStringLiteral("  原因：HTTP 404")).size(), 1);
    // Not at the next ticks: after its pause, which grows with each refusal.
    qint64 waited = 0;
    for (int refusal = 1; refusal <= 3; ++refusal) {
        const qint64 pause = MessageForwarder::failedRetryPausesMs[refusal - 1];
        // Steps the clock 5 seconds a tick until less than 5 seconds of the pause remains. A pause
        // of 12000 ms, for example, gives ticks at 5000 and 10000 ms, and the final advance is
        // 2000 ms.
        for (; waited + 5000 < pause; waited += 5000) {
            clock->advance(5000);
            runTick(f);
        }
        QCOMPARE(postsOfRow1(), refusal);
        // Reaching the pause exactly releases the row, and it is posted once more.
        clock->advance(pause - waited);
        waited = 0;
        runTick(f);
        QCOMPARE(postsOfRow1(), refusal + 1);
    }
    // The same answer is not logged again; another answer is, once.
    QCOMPARE(refusalLines(), 1);
    status = 410;
    clock->advance(MessageForwarder::failedRetryPausesMs[3]);
    runTick(f);
    clock->advance(MessageForwarder::failedRetryPausesMs[4]);
    runTick(f);
    // One first post, three retries in the loop and two more here make six.
    QCOMPARE(postsOfRow1(), 6);
    QCOMPARE(refusalLines(), 2);
    QCOMPARE(log.filter(QStringLiteral("  原因：HTTP 410")).size(), 1);
    QVERIFY(!f.gatewayHealth().isOut());
    // Taken at last: sent and marked.
    gw->setResponder({});
    clock->advance(MessageForwarder::failedRetryPausesMs[5]);
    runTick(f);
    QCOMPARE(sentRows(3), 3);
    // failing() is empty once the row that kept failing has been marked.
    QVERIFY(f.failing().isEmpty());
}

// A whole 200 status line decides that the post went out even if the body or the rest is lost. A
// status line cut short leaves it uncertain.
void TestForwarder::wholeStatusLineDecidesThePost_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("sent");
    QTest::newRow("200, body cut off") << int(FakeGateway::Ok200CutBody) << true;
    QTest::newRow("200 status line, then the time-out") << int(FakeGateway::Ok200StatusLineThenStall) << true;
    QTest::newRow("status line cut off") << int(FakeGateway::StatusLineCut) << false;
}

void TestForwarder::wholeStatusLineDecidesThePost()
{
    QFETCH(int, mode);
    QFETCH(bool, sent);
    const int rows = 10;
    addRows(rows);
    gw->setMode(FakeGateway::Mode(mode));
    MAKE_FORWARDER(f, configFor(*gw, 0, 1000));
    runTick(f);
    QCOMPARE(gw->requestCount(), rows);
    QCOMPARE(sentRows(rows), sent ? rows : 0);
    // Only the cut status line leaves rows uncertain, all ten of them.
    QCOMPARE(f.uncertain().size(), sent ? 0 : rows);
    // Later ticks, past the pause of a reply unknown, post nothing that was sent.
    gw->setMode(FakeGateway::Ok200);
    clock->advance(MessageForwarder::uncertainRetryPausesMs[0]);
    // After the pause only the uncertain rows are posted again. In the "sent" cases nothing is
    // pending, so the tick is synchronous.
    runTick(f, !sent);
    QCOMPARE(gw->requestCount(), sent ? rows : 2 * rows);
    QCOMPARE(sentRows(rows), rows);
}

void TestForwarder::lockOutlivesTheCatalogueGlob_data()
{
    QTest::addColumn<QString>("glob");
    QTest::addColumn<bool>("secondRefused");
    // What the README tells an operator to remove: the lock stays.
    QTest::newRow("TOVIN.sqlite*") << QStringLiteral("TOVIN.sqlite*") << true;
    // The lock goes too: the second takes it, and the first stops with one line.
    QTest::newRow("TOVIN*") << QStringLiteral("TOVIN*") << false;
}

// After a first forwarder has sent, files matching glob are deleted. A second server then makes
// the catalogue again in the same folder. If the lock file survived, the second is refused; if it
// was removed, the second claims the catalogue and the first stops. Either way one side logs one
// refusal line and every message goes out once.
void TestForwarder::lockOutlivesTheCatalogueGlob()
{
    QFETCH(QString, glob);
    QFETCH(bool, secondRefused);
    MAKE_FORWARDER(first, configFor(*gw));
    QStringList firstLog;
    connect(&first, &MessageForwarder::logLine, this, [&firstLog](const QString &s) { firstLog << s; });
    addRows(2);
    runTick(first);
    QCOMPARE(sentRows(2), 2);
    const QString file = fx->rdb->con1CatalogueFile();
    const QDir folder = QFileInfo(file).absoluteDir();
    // QDir::Hidden includes dot-files, so a hidden lock file matching the glob is removed too.
    for (const QString &name : folder.entryList({glob}, QDir::Files | QDir::Hidden))
        QVERIFY(QFile::remove(folder.filePath(name)));
    // The lock file still exists exactly when the glob left it alone.
    QCOMPARE(QFileInfo::exists(CatalogueLock::lockFilePathFor(file)), secondRefused);

    // A second server starts on the folder: it makes the catalogue anew and queues there.
    TRDBFrm other(fx->settings, nullptr, QStringLiteral("second%1_").arg(n));
    other.openCon1();
    other.prepareCatalogue();
    MessageForwarder second(&other);
    second.setConfig(configFor(*gw));
    QStringList secondLog;
    connect(&second, &MessageForwarder::logLine, this, [&secondLog](const QString &s) { secondLog << s; });
    QString refusal;
    QCOMPARE(second.claimCatalogue(&refusal), !secondRefused);
    {
        QSqlDatabase db = other.con1();
        QSqlQuery q(db);
        for (int i = 3; i <= 6; ++i)
            QVERIFY(KxSql::exec(db, q,
                                QStringLiteral("INSERT INTO EVENTS(ERI,ACTIVE,ACTTIME,CONTENT,DESCRIPTION,SENDMSG,"
                                               "NEEDSHTMSG,ETYPE,MSGPHONE) VALUES(?,1,?,'x','系统短信',0,1,0,?)"),
                                {eri(i), QStringLiteral("24050109000%1").arg(i), QString::fromLatin1(phone(i))}));
    }
    // Both tick a few times: one of them forwards, the other says once why it does not.
    for (int tick = 0; tick < 3; ++tick) {
        // Ticks are run by hand and awaited with QTRY so that it does not matter whether each tick
        // ends synchronously or asynchronously.
        first.tick();
        QTRY_VERIFY_WITH_TIMEOUT(!first.isBusy(), 10000);
        second.tick();
        QTRY_VERIFY_WITH_TIMEOUT(!second.isBusy(), 10000);
    }
    const QStringList &stopped = secondRefused ? secondLog : firstLog;
    const QStringList refusals = stopped.filter(QStringLiteral("另一个短信服务器正在转发此数据库的短信"));
    QCOMPARE(refusals.size(), 1);
    QVERIFY2(refusals.at(0).contains(QStringLiteral("（进程%1，").arg(QCoreApplication::applicationPid())),
             qPrintable(refusals.at(0)));
    // When the first forwarder is the one stopped, it can still have sent its own two rows before
    // the change.
    QVERIFY(stopped.filter(QStringLiteral("成功发送一条！")).size() <= (secondRefused ? 0 : 2));
    // Every message once.
    const QHash<QByteArray, int> posts = postsByNumber();
    QCOMPARE(posts.size(), 6);
    for (auto it = posts.cbegin(); it != posts.cend(); ++it)
        QVERIFY2(it.value() == 1, it.key().constData());
}

void TestForwarder::secondForwarderThroughAnotherPathIsRefused_data()
{
    QTest::addColumn<int>("how"); // 0: a symbolic link to the file, 1: to the folder, 2: a hard link
    QTest::newRow("symbolic link to the catalogue") << 0;
    QTest::newRow("symbolic link to the data folder") << 1;
    QTest::newRow("hard link to the catalogue") << 2;
}

// Claims the catalogue with a first forwarder, then reaches the same file through another path: a
// symbolic link to the file, a symbolic link to its folder, or a hard link. A second forwarder
// through that path must be refused.
void TestForwarder::secondForwarderThroughAnotherPathIsRefused()
{
    QFETCH(int, how);
    addRows(3);
    MAKE_FORWARDER(first, configFor(*gw));
    QString refusal;
    QVERIFY(first.claimCatalogue(&refusal));
    const QString file = fx->rdb->con1CatalogueFile();
    ServerSettings other = fx->settings;
    other.dataFolder = fx->dir.filePath(QStringLiteral("other"));
    if (how == 1) {
        QVERIFY(QFile::link(QFileInfo(file).absolutePath(), other.dataFolder));
    } else {
        QVERIFY(QDir().mkpath(other.dataFolder));
        const QString target = QDir(other.dataFolder).filePath(QFileInfo(file).fileName());
        if (how == 0)
            QVERIFY(QFile::link(file, target));
        else
            QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()), 0);
        // A hard link gives a different lock file path, yet tryLock must still refuse. The refusal
        // therefore depends on the file reached, not on the path given, and a refused lock leaves
        // no lock file of its own behind.
        if (how == 2) {
            // (SQLite opens no second connection through a hard link within one process: the
            // lock of a server there is taken as it would take it.)
            CatalogueLock byLink(target);
            QVERIFY(CatalogueLock::lockFilePathFor(target) != CatalogueLock::lockFilePathFor(file));
            QVERIFY(!byLink.tryLock(&refusal));
            QVERIFY2(refusal.startsWith(QStringLiteral("另一个短信服务器正在转发此数据库的短信（进程%1，")
                                            .arg(QCoreApplication::applicationPid())),
                     qPrintable(refusal));
            QVERIFY(!byLink.isLocked());
            QVERIFY(!QFile::exists(CatalogueLock::lockFilePathFor(target)));
            runTick(first);
            QCOMPARE(sentRows(3), 3);
            return;
        }
    }
    TRDBFrm program(other, nullptr, QStringLiteral("linked%1_").arg(n));
    program.openCon1();
    // The second catalogue's path differs from the first's, so the refusal cannot come from
    // comparing path strings.
    QVERIFY(program.con1CatalogueFile() != file);
    MessageForwarder second(&program);
    second.setConfig(configFor(*gw));
    connect(&second, &MessageForwarder::logLine, this, [this](const QString &s) { log << s; });
    runTick(second, false);
    runTick(second, false);
    QCOMPARE(gw->requestCount(), 0);
    QCOMPARE(log.size(), 1);
    QVERIFY2(log.at(0).startsWith(QStringLiteral("另一个短信服务器正在转发此数据库的短信（进程%1，")
                                      .arg(QCoreApplication::applicationPid())),
             qPrintable(log.at(0)));
    runTick(first);
    QCOMPARE(gw->requestCount(), 3);
    QCOMPARE(sentRows(3), 3);
}

void TestForwarder::outageTickReadsWhatItPosts_data()
{
    QTest::addColumn<bool>("serverErrors"); // else nothing listens
    QTest::newRow("gateway unreachable") << false;
    QTest::newRow("gateway answering 503") << true;
}

// Two hundred rows during an outage. After the first tick, which reads all of them, each tick may
// read only a few more rows than it posts, while the status still reports all 200 as waiting. Once
// the gateway is back, one tick sends every row.
void TestForwarder::outageTickReadsWhatItPosts()
{
    QFETCH(bool, serverErrors);
    const int rows = 200;
    // ACTTIME is "24050109" plus i in four digits, so row 1 is "240501090001" and the order holds
    // for all 200.
    for (int i = 1; i <= rows; ++i)
        QVERIFY(fx->addRow(eri(i), QStringLiteral("24050109%1").arg(i, 4, 10, QLatin1Char('0')),
                           QString::fromLatin1(phone(i)), QStringLiteral("message %1").arg(i)));
    const quint16 port = gw->port();
    if (serverErrors) {
        gw->setMode(FakeGateway::Status);
        gw->setStatus(503);
    } else {
        gw->stopListening();
    }
    MAKE_FORWARDER(f, configFor(*gw));
    runTick(f);
    QCOMPARE(f.rowsRead(), rows);
    QVERIFY(f.gatewayHealth().isOut());
    // While it is out, a tick reads the few rows it posts, and still knows how many wait.
    for (int tick = 0; tick < 3; ++tick) {
        clock->advance(5000);
        // (Rows that failed last time are passed over on the way: they go last.)
        const int passedOver = int(f.failing().size());
        runTick(f);
        // A tick reads the rows it passes over plus at most twice the number of server errors that
        // trigger a pause.
        QVERIFY2(f.rowsRead() <= passedOver + 2 * GatewayHealth::serverErrorsBeforePause,
                 qPrintable(QString::number(f.rowsRead())));
        QVERIFY(f.rowsRead() < rows / 4);
        QVERIFY2(f.gatewayHealth().statusText().endsWith(QStringLiteral("待发送：%1条").arg(rows)),
                 qPrintable(f.gatewayHealth().statusText()));
    }
    // Back: the tick that finds it so sends every row, each once.
    if (serverErrors)
        gw->setMode(FakeGateway::Ok200);
    else
        QVERIFY(gw->listen(port));
    clock->advance(5000);
    runTick(f);
    QCOMPARE(sentRows(rows), rows);
    QVERIFY(!f.gatewayHealth().isOut());
    const QHash<QByteArray, int> posts = postsByNumber();
    QCOMPARE(posts.size(), rows);
    // With 503 answers a number may have been posted more than once, so exact counts are checked
    // only when nothing listened.
    if (!serverErrors)
        for (auto it = posts.cbegin(); it != posts.cend(); ++it)
            QCOMPARE(it.value(), 1);
}

void TestForwarder::serverErrorsForEverythingFloodNoQueue_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("numbers");
    QTest::newRow("200 rows for one number") << 200 << 1;
    QTest::newRow("200 rows for two numbers") << 200 << 2;
    QTest::newRow("200 rows for 200 numbers") << 200 << 200;
    QTest::newRow("one row") << 1 << 1;
    QTest::newRow("two rows for one number") << 2 << 1;
    QTest::newRow("two rows for two numbers") << 2 << 2;
    QTest::newRow("three rows for one number") << 3 << 1;
}

// Every post gets 503. Over 50 ticks, no tick posts more than serverErrorsBeforePause rows, and at
// most one pause line is logged. After the pauses every row goes out once.
void TestForwarder::serverErrorsForEverythingFloodNoQueue()
{
    // An alarm server texting one on-call phone, and a gateway answering 503 to everything.
    QFETCH(int, rows);
    QFETCH(int, numbers);
    // Row i goes to number (i − 1) % numbers + 1. With two numbers, rows 1, 2, 3 go to phone(1),
    // phone(2), phone(1).
    for (int i = 1; i <= rows; ++i)
        QVERIFY(fx->addRow(eri(i), QStringLiteral("24050109%1").arg(i, 4, 10, QLatin1Char('0')),
                           QString::fromLatin1(phone((i - 1) % numbers + 1)), QStringLiteral("message %1").arg(i)));
    gw->setMode(FakeGateway::Status);
    gw->setStatus(503);
    MAKE_FORWARDER(f, configFor(*gw));
    // Ten seconds of ticks 200 ms apart.
    const int ticks = 50;
    for (int tick = 0; tick < ticks; ++tick) {
        const int before = gw->requestCount();
        runTick(f);
        QVERIFY2(gw->requestCount() - before <= GatewayHealth::serverErrorsBeforePause,
                 qPrintable(QStringLiteral("tick %1: %2 posts").arg(tick).arg(gw->requestCount() - before)));
        clock->advance(200);
    }
    QVERIFY(gw->requestCount() <= GatewayHealth::serverErrorsBeforePause * ticks);
    // One or two rows never make a pause of the gateway: each waits a pause of its own after
    // its second server error.
    if (rows < GatewayHealth::serverErrorsBeforePause)
        QVERIFY2(gw->requestCount() <= 2 * rows, qPrintable(QString::number(gw->requestCount())));
    QCOMPARE(sentRows(rows), 0);
    QCOMPARE(log.filter(QStringLiteral("网关连续3次回复错误，暂停发送！")).size(),
             rows >= GatewayHealth::serverErrorsBeforePause ? 1 : 0);

    // The gateway takes messages again: once their pauses are over every row goes out once.
    gw->clear();
    gw->setMode(FakeGateway::Ok200);
    clock->advance(MessageForwarder::failedRetryPausesMs[1]);
    runTick(f);
    QCOMPARE(sentRows(rows), rows);
    QCOMPARE(gw->requestCount(), rows);
    QVERIFY(!f.gatewayHealth().isOut());
}

// Three hundred rows against 503s over many ticks. The poll statement must run at every tick, but
// the rows it reads must add up to at most twice the row count, and every number must be posted
// exactly twice.
void TestForwarder::longServerErrorOutageReadsNoRowAgain()
{
    // 503 to everything for many ticks: each tick posts a few rows where the last one
    // stopped and reads nothing more from the poll, however many rows failed before.
    const int rows = 300;
    for (int i = 1; i <= rows; ++i)
        QVERIFY(fx->addRow(eri(i), QStringLiteral("24050109%1").arg(i, 4, 10, QLatin1Char('0')),
                           QString::fromLatin1(phone(i)), QStringLiteral("message %1").arg(i)));
    gw->setMode(FakeGateway::Status);
    gw->setStatus(503);
    MAKE_FORWARDER(f, configFor(*gw));
    QList<QString> statements;
    SqlHookListener listener([&statements](const SqlStatementEvent &e) { statements << e.sql; });
    // Enough ticks for every row to fail twice. If serverErrorsBeforePause were 3, that would be 2
    // × 300 / 3 = 200 ticks.
    const int ticks = 2 * rows / GatewayHealth::serverErrorsBeforePause; // every row fails twice
    int polls = 0;
    int rowsRead = 0;
    for (int tick = 0; tick < ticks; ++tick) {
        statements.clear();
        runTick(f);
        rowsRead += f.rowsRead();
        for (const QString &sql : std::as_const(statements))
            polls += sql == MessageForwarder::pollSql;
        clock->advance(200);
    }
    // The poll is run at every tick (it checks the connection) but read whole only at the
    // first tick and when a round through the rows is over.
    QCOMPARE(polls, ticks);
    QVERIFY2(rowsRead <= 2 * rows, qPrintable(QString::number(rowsRead)));
    const QHash<QByteArray, int> posts = postsByNumber();
    QCOMPARE(posts.size(), rows);
    for (auto it = posts.cbegin(); it != posts.cend(); ++it)
        QVERIFY2(it.value() == 2, it.key().constData());
}

void TestForwarder::gatewayWeatherAgainstTheModel_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Runs a seeded random scenario of gateway behaviour over 80 steps in ForwarderScenario and
// compares it with its model. Any mismatch is printed with the scenario's shape.
void TestForwarder::gatewayWeatherAgainstTheModel()
{
    QFETCH(quint32, seed);
    // Drops the fixture's clock before the scenario runs.
    clock.reset();
    const ForwarderScenario::Result r = ForwarderScenario::weather(seed, 80, QStringLiteral("weather%1_").arg(n));
    QVERIFY2(r.mismatches.isEmpty(), qPrintable(r.shape + QLatin1Char('\n') + r.mismatches.join(u'\n')));
    QVERIFY(r.posts > 0);
}

void TestForwarder::oddErisArePostedOnce_data()
{
    QTest::addColumn<QString>("eri");
    QTest::newRow("short") << QStringLiteral("A1");
    QTest::newRow("lower case") << QStringLiteral("p000000000000001");
    QTest::newRow("blanks inside and at both ends") << QStringLiteral(" A B ");
    QTest::newRow("Chinese") << QStringLiteral("事件一");
    QTest::newRow("15 characters") << QStringLiteral("P00000000000001");
    QTest::newRow("17 characters") << QStringLiteral("P0000000000000001");
    QTest::newRow("a line end") << QStringLiteral("A\nB");
    QTest::newRow("a carriage return at the end") << QStringLiteral("AB\r");
    QTest::newRow("backslashes") << QStringLiteral("A\\x41\\");
    QTest::newRow("a percent sign") << QStringLiteral("%41");
    QTest::newRow("an emoji") << QStringLiteral("😀1");
}

// An identifier in an unusual form is posted once and journaled when its mark is refused. It must
// read back the same after a restart, be retried only as a mark, and be marked without a second
// post.
void TestForwarder::oddErisArePostedOnce()
{
    // Another program queued the row with an identifier of its own; the mark is refused, so
    // the row waits in the journal, and the server starts again.
    QFETCH(QString, eri);
    const QString journal = QDir(fx->settings.resolvedDataFolder()).filePath(MessageForwarder::journalFileName());
    QVERIFY(fx->addRow(eri, QStringLiteral("1"), QStringLiteral("13800000001"), QStringLiteral("x")));
    QVERIFY(fx->exec(QStringLiteral("CREATE TRIGGER NOMARK BEFORE UPDATE ON EVENTS BEGIN SELECT RAISE(ABORT,'locked'); END")));
    {
        MAKE_FORWARDER(f, configFor(*gw));
        f.setJournalPath(journal);
        runTick(f);
        QCOMPARE(gw->requestCount(), 1);
        QCOMPARE(f.unmarked(), QSet<QString>{eri});
        // One line in the log, the identifier escaped as the journal writes it.
        QCOMPARE(log.filter(QStringLiteral("标记发送失败！ERI：")).size(), 1);
        // The log shows the identifier in the form shownEri() gives it.
        QVERIFY(log.filter(QStringLiteral("标记发送失败！ERI：")).at(0).startsWith(
            QStringLiteral("标记发送失败！ERI：") + MessageForwarder::shownEri(eri) + QStringLiteral("，原因：")));
    }
    fx->rdb.reset();
    fx->rdb = std::make_unique<TRDBFrm>(fx->settings, nullptr, QStringLiteral("restart%1_").arg(n));
    fx->rdb->openCon1();
    {
        // Still refused: the mark is retried, the row is not posted again.
        MAKE_FORWARDER(g, configFor(*gw));
        g.setJournalPath(journal);
        // The restarted forwarder gets back exactly the identifier that was written, however odd
        // it is.
        QCOMPARE(g.unmarked(), QSet<QString>{eri});
        runTick(g);
        QCOMPARE(gw->requestCount(), 1);
    }
    QVERIFY(fx->exec(QStringLiteral("DROP TRIGGER NOMARK")));
    MAKE_FORWARDER(h, configFor(*gw));
    h.setJournalPath(journal);
    runTick(h, false);
    QCOMPARE(fx->state(eri).first, 1);
    QCOMPARE(gw->requestCount(), 1);
    QVERIFY(!QFile::exists(journal));
}

void TestForwarder::oddErisAgainstTheModel_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {11u, 12u, 13u, 14u, 15u, 16u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Runs the seeded scenario with odd identifiers. It must match its model and never make more posts
// than there are rows.
void TestForwarder::oddErisAgainstTheModel()
{
    QFETCH(quint32, seed);
    clock.reset();
    const ForwarderScenario::Result r = ForwarderScenario::oddEris(seed, QStringLiteral("odd%1_").arg(n));
    QVERIFY2(r.mismatches.isEmpty(), qPrintable(r.shape + QLatin1Char('\n') + r.mismatches.join(u'\n')));
    QVERIFY(r.posts <= r.rows);
}

// Identifiers the forwarder cannot use to mark a row: empty, NULL, a blob, and a string the
// catalogue gives back in another form. None may be posted. The first three are counted together
// on one line, and the fourth is named on a line of its own.
void TestForwarder::rowsWithoutAUsableEriAreNeverPosted()
{
    // Rows another program queued with an empty, NULL or blob identifier cannot be marked
    // sent by it: they are never posted, and one line says how many there are.
    QVERIFY(fx->addRow(QStringLiteral("V000000000000001"), QStringLiteral("1"), QStringLiteral("13800000001"),
                       QStringLiteral("kept")));
    QVERIFY(fx->addRow(QString(""), QStringLiteral("2"), QStringLiteral("13800000002"), QStringLiteral("empty")));
    QVERIFY(fx->exec(QStringLiteral("INSERT INTO EVENTS(ERI,ACTIVE,ACTTIME,CONTENT,SENDMSG,NEEDSHTMSG,MSGPHONE) "
                                    "VALUES(NULL,1,'3','null',0,1,'13800000003')")));
    QVERIFY(fx->exec(QStringLiteral("INSERT INTO EVENTS(ERI,ACTIVE,ACTTIME,CONTENT,SENDMSG,NEEDSHTMSG,MSGPHONE) "
                                    "VALUES(X'4142',1,'4','blob',0,1,'13800000004')")));
    // Text that is not valid Unicode (a lone surrogate): the catalogue gives it back
    // otherwise, so it finds no row.
    QVERIFY(fx->addRow(QStringLiteral("L") + QChar(0xD800), QStringLiteral("5"), QStringLiteral("13800000005"),
                       QStringLiteral("lone")));
    MAKE_FORWARDER(f, configFor(*gw));
    // Three ticks make sure the count line is logged once, not once per tick.
    for (int tick = 0; tick < 3; ++tick) {
        runTick(f);
        clock->advance(5000);
    }
    QCOMPARE(gw->requestCount(), 1);
    QCOMPARE(gw->requests().at(0).queryValue("Content"), QByteArray("kept"));
    // Empty, NULL and blob identifiers make three. The lone-surrogate row is not counted here.
    QCOMPARE(f.unkeyedRows(), 3);
    QCOMPARE(log.filter(QStringLiteral("短信的ERI为空或不是文字，无法标记为已发送，不发送：3条")).size(), 1);
    QCOMPARE(log.filter(QStringLiteral("短信的ERI找不到这条记录，无法标记为已发送，不发送！ERI：L")).size(), 1);
}

// RAISE(IGNORE) makes the update of row 1 succeed while changing nothing. The forwarder must treat
// that as a failed mark and never post the row again, even though the poll keeps returning it.
void TestForwarder::markThatChangesNothingIsNotPostedAgain()
{
    // A trigger of the catalogue ignores the update of one row: its mark changes nothing and
    // the poll gives it again; it is not posted again.
    addRows(2);
    QVERIFY(fx->exec(QStringLiteral("CREATE TRIGGER IGNOREMARK BEFORE UPDATE ON EVENTS WHEN OLD.ERI='%1' "
                                    "BEGIN SELECT RAISE(IGNORE); END")
                         .arg(eri(1))));
    MAKE_FORWARDER(f, configFor(*gw));
    for (int tick = 0; tick < 3; ++tick) {
        runTick(f);
        clock->advance(5000);
    }
    QCOMPARE(gw->requestCount(), 2);
    QCOMPARE(fx->state(eri(1)).first, 0);
    QCOMPARE(fx->state(eri(2)).first, 1);
    QCOMPARE(log.filter(QStringLiteral("标记发送未改变任何记录，此短信不再发送！ERI：") + eri(1)).size(), 1);
}

// Pairs of an identifier and its exact journal line. UTF-8 is written as is, while line ends,
// backslashes and lone surrogates are escaped so the entry stays on one line.
void TestForwarder::journalLineReadsBackAsWritten_data()
{
    QTest::addColumn<QString>("eri");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("the framework's form") << QStringLiteral("M000000000000001") << QByteArray("M000000000000001");
    QTest::newRow("blanks kept") << QStringLiteral(" a b ") << QByteArray(" a b ");
    QTest::newRow("Chinese as UTF-8") << QStringLiteral("事件") << QByteArray("\xe4\xba\x8b\xe4\xbb\xb6");
    QTest::newRow("line ends escaped") << QStringLiteral("A\nB\r") << QByteArray("A\\x0AB\\x0D");
    QTest::newRow("backslash escaped") << QStringLiteral("a\\b") << QByteArray("a\\\\b");
    QTest::newRow("a lone surrogate escaped") << QString(QChar(0xDC00)) + QLatin1Char('x') << QByteArray("\\uDC00x");
    QTest::newRow("a pair as UTF-8") << QStringLiteral("😀") << QByteArray("\xf0\x9f\x98\x80");
}

// Checks the fixed pairs both ways, then 2000 random strings of 1 to 24 UTF-16 units, lone
// surrogates included. Each must encode to one line without a newline and decode back unchanged.
// Truncated or unknown escapes and bytes that are not UTF-8 decode to nothing.
void TestForwarder::journalLineReadsBackAsWritten()
{
    QFETCH(QString, eri);
    QFETCH(QByteArray, line);
    QCOMPARE(UnmarkedJournal::encode(eri), line);
    QCOMPARE(UnmarkedJournal::decode(line), std::optional<QString>(eri));
    // Any text at all: one line that reads back as it was (random pieces, a fixed seed).
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        QString text;
        const int length = std::uniform_int_distribution<int>(1, 24)(rng);
        for (int c = 0; c < length; ++c)
            text += QChar(char16_t(std::uniform_int_distribution<int>(0, 0xFFFF)(rng)));
        const QByteArray encoded = UnmarkedJournal::encode(text);
        QVERIFY(!encoded.contains('\n'));
        QCOMPARE(UnmarkedJournal::decode(encoded), std::optional<QString>(text));
    }
    // What is not a whole line of the journal is not an identifier.
    QCOMPARE(UnmarkedJournal::decode("A\\"), std::optional<QString>());
    QCOMPARE(UnmarkedJournal::decode("A\\x4"), std::optional<QString>());
    QCOMPARE(UnmarkedJournal::decode("A\\q"), std::optional<QString>());
    QCOMPARE(UnmarkedJournal::decode("\xff"), std::optional<QString>());
}

// Returns the file's inode, or 0 when stat fails, as it does before the journal exists.
static ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Every mark fails, so each of the 40 posts adds one 17-byte line: a 16-character ERI and a
// newline. The check is that the journal grows in place by appending rather than being rewritten
// as a new file.
void TestForwarder::journalGrowsByALinePerPost()
{
    // Every mark refused: each posted row adds its line at the end of the one journal file,
    // which is not written whole again for every row.
    const int rows = 40;
    addRows(rows);
    const QString journal = QDir(fx->settings.resolvedDataFolder()).filePath(MessageForwarder::journalFileName());
    QVERIFY(fx->exec(QStringLiteral("CREATE TRIGGER NOMARK BEFORE UPDATE ON EVENTS BEGIN SELECT RAISE(ABORT,'locked'); END")));
    QList<ino_t> inodes;
    QList<qint64> sizes;
    // The responder records the journal's inode and size as each post arrives, before that post's
    // line is written.
    gw->setResponder([&](const FakeGateway::Request &) {
        inodes << inodeOf(journal);
        sizes << QFileInfo(journal).size();
        return FakeGateway::Ok200;
    });
    MAKE_FORWARDER(f, configFor(*gw));
    f.setJournalPath(journal);
    runTick(f);
    QCOMPARE(gw->requestCount(), rows);
    // From the second post on the journal is the same file, one line longer each time.
    for (int i = 2; i < rows; ++i) {
        QCOMPARE(inodes.at(i), inodes.at(1));
        QCOMPARE(sizes.at(i), qint64(i) * 17);
    }
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count('\n'), rows);
    QCOMPARE(file.permissions() & 0x0077, QFileDevice::Permissions());
}

// A failed append must not leave part of a line behind. After the disk has room again, the next
// line starts on a clean line, and load() finds both whole entries and skips nothing.
void TestForwarder::journalKeepsWholeLinesWhenAnAppendFails()
{
    // The disk fills up while a line is added: what was written of it goes again, so the
    // next line does not run into it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TOVIN.unmarked"));
    UnmarkedJournal journal;
    journal.setPath(path);
    QVERIFY(journal.load().isEmpty());
    QString error;
    QVERIFY(journal.append(QStringLiteral("FIRST"), &error));
    {
        FullDisk disk;
        rlimit tiny{};
        ::getrlimit(RLIMIT_FSIZE, &tiny);
        // "FIRST\n" takes 6 bytes, so a limit of 9 lets only three bytes of "SECOND\n" be written
        // before the write fails.
        tiny.rlim_cur = 9; // "FIRST\n" and three bytes more
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        QVERIFY(!journal.append(QStringLiteral("SECOND"), &error));
        QVERIFY(!error.isEmpty());
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the first line remains: the three bytes of the failed append were removed.
    QCOMPARE(file.readAll(), QByteArray("FIRST\n"));
    file.close();
    QVERIFY(journal.append(QStringLiteral("THIRD"), &error));
    UnmarkedJournal again;
    again.setPath(path);
    // Set to -1 so the check proves load() wrote a count of 0 skipped lines.
    int skipped = -1;
    QCOMPARE(again.load(&skipped), (QSet<QString>{QStringLiteral("FIRST"), QStringLiteral("THIRD")}));
    QCOMPARE(skipped, 0);
}

// Runs the tests with a QCoreApplication and no GUI, which is enough for the sockets, signals and
// timers used here.
QTEST_GUILESS_MAIN(TestForwarder)
#include "tst_forwarder.moc"
