/*
 * Tests how lock requests are built and sent: the fixed-width lock header, the lock key built from
 * the global system info, and the request and release calls that send to a controller and wait for
 * its reply. ScriptedLockCtl plays the channel. It records each request and answers from a script.
 * init installs a fixed clock, routes lock pauses to that clock and registers a KxnSystemInfo
 * whose fields feed the header and key. Each test relies on init having run, and cleanup clears
 * the pause hook before the clock is destroyed.
 */
#include "framework/core/env/KXSysInfo.h"
#include "framework/data/controller/KxConcurCtl.h"
#include "tests/support/FixedClock.h"

#include <QApplication>
#include <QDir>
#include <QStringEncoder>
#include <QtTest>

#include <stdexcept>

namespace {

// A lock controller whose channel answers from a script: reply k on send k, "-1" after it.
class ScriptedLockCtl : public KxnConcurController
{
public:
    QStringList script;
    // Each request is appended before anything else, even one that throws or finds the channel
    // down, so tests count sends from this list.
    QStringList sent;
    bool connected = true;
    bool throwOnSend = false;

    std::unique_ptr<KxnConcurLockRec> RequestLock(const QString &, int) override { return nullptr; }
    bool ReleaseLock(std::unique_ptr<KxnConcurLockRec> &) override { return false; }
    bool IsConnected() override { return connected; }
    void SendCCInfo(const QString &request, int, QString &reply) override
    {
        sent << request;
        if (throwOnSend)
            throw std::runtime_error("socket gone");
        // With the channel down the reply is left untouched, so any "-1" seen afterwards was
        // written by the code under test.
        if (!connected)
            return;
        // Example: script {"-1","5"} gives "-1" on the first send, "5" on the second and "-1" on
        // every later one.
        reply = sent.size() <= script.size() ? script.at(sent.size() - 1) : QStringLiteral("-1");
    }
    bool ChannelConnected() const override { return connected; }
};

// Counts the text's bytes in GBK, where ASCII takes one byte and the Chinese characters used here
// take two; the header's width is measured this way.
int gbkBytes(const QString &text)
{
    QStringEncoder enc("GBK");
    return int(QByteArray(enc.encode(text)).size());
}

} // namespace

class TestKxConcurCtl : public QObject
{
    Q_OBJECT

    std::unique_ptr<FixedClock> m_clock;
    std::unique_ptr<KxnSystemInfo> m_info;

private Q_SLOTS:
    void init()
    {
        m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7)));
        // Pauses of the wait loop move the fixed clock on by the requested milliseconds rather
        // than taking real time, so time-out rows finish at once.
        SetConcurLockPause([this](int ms) { m_clock->advance(ms); });
        KxnSystemInfoOptions opt;
        opt.exePath = QDir::tempPath() + "/kx-no-such-install/Bin";
        opt.runAsDaemon = true;
        m_info = std::make_unique<KxnSystemInfo>(opt);
        // The header and key builders pick up these values through the registered system info, so
        // they are set after registration.
        SetSysInfo(m_info.get());
        m_info->Computer = QStringLiteral("PC-01");
        m_info->CompanyNr = QStringLiteral("7");
        m_info->SystemShortName = QStringLiteral("TOVIN");
    }
    void cleanup()
    {
        m_info.reset();
        SetConcurLockPause(nullptr);
        m_clock.reset();
    }

    // No controller has been set in this process, so the global accessor is expected to return
    // null.
    void globalStartsNull() { QVERIFY(KxnConcurCtl() == nullptr); }

    // The user field is 20 GBK bytes, cut on a character boundary and padded with blanks. For
    // example, "A" plus ten Chinese characters is 21 bytes; half a character cannot be kept, so
    // nine remain (19 bytes) plus one blank. The time field is six wide, and an empty lock time
    // takes the fixed clock's time of day.
    void headerIs103Bytes_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("lockTime");
        QTest::addColumn<QString>("userField");
        QTest::addColumn<QString>("timeField");
        QTest::newRow("25 latin") << "ABCDEFGHIJKLMNOPQRSTUVWXY" << "" << "ABCDEFGHIJKLMNOPQRST" << "140507";
        QTest::newRow("3 latin") << "Bob" << "" << "Bob                 " << "140507";
        QTest::newRow("3 chinese") << "张小明" << "" << "张小明              " << "140507";
        QTest::newRow("11 chinese") << "一二三四五六七八九十壹" << "" << "一二三四五六七八九十" << "140507";
        QTest::newRow("odd cut") << "A一二三四五六七八九十" << "" << "A一二三四五六七八九 " << "140507";
        QTest::newRow("lock time 0") << "Bob" << "0" << "Bob                 " << "0     ";
        QTest::newRow("lock time long") << "Bob" << "12345678" << "Bob                 " << "123456";
    }
    void headerIs103Bytes()
    {
        QFETCH(QString, user);
        QFETCH(QString, lockTime);
        QFETCH(QString, userField);
        QFETCH(QString, timeField);
        m_info->LoginUserName = user;
        const QString h = BuildConcurLockHeader(lockTime);
        // The GBK encoder and the module's own width function must both give 103.
        QCOMPARE(gbkBytes(h), 103);
        QCOMPARE(ConcurLockByteWidth(h), 103);
        QVERIFY(h.startsWith(QStringLiteral("260309,") + timeField + u','));
        QVERIFY(h.endsWith(QStringLiteral(",") + userField + QStringLiteral(",1,")));
        // The computer name fills a 32-byte field: "PC-01" is 5 characters plus 27 blanks.
        QVERIFY(h.contains(QStringLiteral(",PC-01") + QString(27, u' ') + u','));
    }

    void longExeAndComputerAreCut()
    {
        m_info->Computer = QString(40, u'C');
        const QString h = BuildConcurLockHeader();
        QCOMPARE(gbkBytes(h), 103);
        // The 40-character name is cut to 32 and fills positions 47 to 78, with the separator at
        // 79.
        QCOMPARE(h.mid(47, 32), QString(32, u'C'));
        QCOMPARE(h.at(79), u',');
    }

    void keyPartIsCutTo81()
    {
        // The key is the company number, the system short name and the given key, joined by
        // colons.
        QCOMPARE(BuildConcurLockKey("E:0000000000000001"), QString("7:TOVIN:E:0000000000000001"));
        const QString longKey = "S:" + QString(100, u'X');
        QCOMPARE(BuildConcurLockKey(longKey).size(), 81);
        auto ctl = std::make_unique<ScriptedLockCtl>();
        ctl->script = {"0"};
        QString reply;
        RequestConcurLock(ctl.get(), longKey, 0, reply);
        QCOMPARE(ctl->sent.size(), 1);
        // A request ends with the cut key, "#!" and the passed number; a release adds "DE" after
        // that.
        QVERIFY(ctl->sent.first().endsWith(BuildConcurLockKey(longKey) + "#!0"));
        ReleaseConcurLock(ctl.get(), longKey, "0", reply);
        QVERIFY(ctl->sent.last().endsWith(BuildConcurLockKey(longKey) + "#!0DE"));
        // The release message opens with the 103-byte header.
        QCOMPARE(ConcurLockByteWidth(ctl->sent.last().left(103)), 103);
    }

    void waitLoop_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("release");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("sends");
        // Time-out 1 s: the first send at 0 ms, then one per 100 ms slice up to the deadline.
        QTest::newRow("never answers") << QStringList() << false << false << "-1" << 11;
        // The third reply is not "-1", so the loop stops after three sends and hands that reply
        // back unchanged.
        QTest::newRow("refused on 3rd") << QStringList{"-1", "-1", "-998##hdr"} << false << false << "-998##hdr" << 3;
        QTest::newRow("busy lock waits") << QStringList{"-1", "5"} << true << false << "5" << 2;
        // With busy set, a request still waits for an answer, but a release sends once and keeps
        // the "-1".
        QTest::newRow("busy release") << QStringList{"-1", "5"} << true << true << "-1" << 1;
        // Without busy, a release retries like a request until the third send answers.
        QTest::newRow("release answered") << QStringList{"-1", "-1", "0"} << false << true << "0" << 3;
    }
    void waitLoop()
    {
        QFETCH(QStringList, script);
        QFETCH(bool, busy);
        QFETCH(bool, release);
        QFETCH(QString, reply);
        QFETCH(int, sends);
        ScriptedLockCtl ctl;
        ctl.SetReplyTimeOut(1.0);
        ctl.SetBusy(busy);
        ctl.script = script;
        // It starts with an unrelated text, so a row passes only if the call overwrites the reply.
        QString got = "stale reply of an earlier request";
        if (release)
            ReleaseConcurLock(&ctl, "E:0000000000000001", "0", got);
        else
            RequestConcurLock(&ctl, "E:0000000000000001", 0, got);
        QCOMPARE(got, reply);
        QCOMPARE(ctl.sent.size(), sends);
    }

    void channelDownEndsAtOnce()
    {
        ScriptedLockCtl ctl;
        ctl.SetReplyTimeOut(5.0);
        ctl.connected = false;
        QString reply = "0";
        // The scripted channel leaves "0" in place, so the "-1" and the single send show that the
        // call itself gives up at once, despite the 5 s time-out.
        RequestConcurLock(&ctl, "E:1", 0, reply);
        QCOMPARE(reply, QString("-1"));
        QCOMPARE(ctl.sent.size(), 1);
    }

    void releaseRestoresCursorAfterThrow()
    {
        ScriptedLockCtl ctl;
        ctl.throwOnSend = true;
        QString reply;
        // A release is expected to leave no override cursor behind, even when the send throws.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ReleaseConcurLock(&ctl, "E:1", "0", reply));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }
};

// QTEST_MAIN creates the application object whose override cursor the last test inspects.
QTEST_MAIN(TestKxConcurCtl)
#include "tst_kxconcurctl.moc"
