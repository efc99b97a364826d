/*
 * Drives KxnShareChannel, directly and through KxnFile, against FakeShareServer on loopback. The
 * paths covered are downloads (an announcement carrying the size, the client's "Please Begin Send"
 * go-ahead, then the body), uploads sent in 1024-byte blocks, lock requests and their replies, and
 * reconnecting. Each slot makes its own server and channel, and connectTo waits until the server
 * has counted the client. With setAutoReply(false) the test plays the server by hand: timers send
 * pieces and poll server.requests() for the go-ahead before sending a body.
 */
#include <QtTest>

#include "framework/core/files/KXFile.h"
#include "framework/core/env/KxShareChannel.h"
#include "tests/support/FakeShareServer.h"

#include <QElapsedTimer>

// m_dir lives as long as the test object, so files written under root() by one slot stay for later
// slots, and each slot uses its own file name.
class TestShareChannel : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString root() const { return m_dir.path() + "/Sys/"; }

    // Sets the install root and a 1500 ms transfer timeout, then connects. It then waits up to 5 s
    // for the server's connection count to pass the value read right after connectToServer, so the
    // slot starts only once the server has the client.
    bool connectTo(KxnShareChannel &ch, FakeShareServer &server)
    {
        ch.setInstallRoot(root());
        ch.setTransferTimeout(1500);
        if (!ch.connectToServer("127.0.0.1", server.port(), 2000))
            return false;
        const int before = server.connections();
        return QTest::qWaitFor([&] { return server.connections() > before; }, 5000);
    }

private Q_SLOTS:
    void download_data()
    {
        // packets is the number of writes the body is split into. merged sends the announcement
        // and the body together.
        QTest::addColumn<int>("packets");
        QTest::addColumn<bool>("merged");
        QTest::newRow("one packet") << 1 << false;
        QTest::newRow("split in three") << 3 << false;
        QTest::newRow("announce and body merged") << 1 << true;
    }
    void download()
    {
        QFETCH(int, packets);
        QFETCH(bool, merged);
        FakeShareServer server;
        QByteArray body;
        // The bytes cycle through a..z, so a lost, repeated or shifted block changes the content.
        for (int i = 0; i < 5000; ++i)
            body += char('a' + i % 26);
        server.prepareDownload(body, packets, merged);
        KxnShareChannel ch;
        QVERIFY(connectTo(ch, server));
        const QString local = root() + "Reports/a.frf";
        KxnFile file;
        file.SetShareChannel(&ch);
        QVERIFY(file.DownloadFromServer(local));
        QVERIFY(file.FinishTrance());
        QFile f(local);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), body);
        // The request names the file relative to root(), with backslash separators.
        QCOMPARE(server.requests().first(), QString("ReadFileinfo;SystemPathReports\\a.frf;000"));
    }

    void downloadKeepsExactlyTheAnnouncedSize()
    {
        FakeShareServer server;
        // The payload is 19 bytes but only 10 are announced. Exactly 10 go to the file, and the
        // rest is read as a message, so the text after "MZCC:" becomes the lock reply.
        server.prepareDownload("abcdefghijMZCC:7##x", 1, true, 10);
        KxnShareChannel ch;
        QVERIFY(connectTo(ch, server));
        const QString local = root() + "exact.bin";
        QVERIFY(ch.download(local, local));
        QFile f(local);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("abcdefghij"));
        QCOMPARE(ch.latestLockReply(), QString("7##x")); // the rest was parsed as a message
    }

    void downloadRefusesHugeSizeAndKeepsOldFile()
    {
        FakeShareServer server;
        // The announced size is 2^40 bytes. The channel refuses it with an error mentioning
        // "limit", and the existing file still holds "old".
        server.prepareDownload("abc", 1, false, qint64(1) << 40);
        KxnShareChannel ch;
        QVERIFY(connectTo(ch, server));
        const QString local = root() + "keep.txt";
        QDir().mkpath(root());
        QFile old(local);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QVERIFY(!ch.download(local, local));
        QVERIFY(ch.lastError().contains("limit"));
        QFile f(local);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
    }

    void downloadTimesOutOnSilence()
    {
        FakeShareServer server;
        server.prepareDownload("abcdef", 1, false, 100); // announces more than it sends
        KxnShareChannel ch;
        QVERIFY(connectTo(ch, server));
        // 100 bytes are announced but only 6 are sent. After 200 ms of silence the download fails
        // and no partial file is left at the target.
        ch.setTransferTimeout(200);
        const QString local = root() + "partial.txt";
        QVERIFY(!ch.download(local, local));
        QVERIFY(!QFile::exists(local));
    }

    void announcementSplitAcrossSegments()
    {
        FakeShareServer server;
        server.setAutoReply(false);
        KxnShareChannel ch;
        QVERIFY(connectTo(ch, server));
        server.send("SeqCount"); // ignored: the peer cannot re-point a file
        // The announcement arrives in three pieces, the body after the go-ahead.
        QTimer::singleShot(20, &server, [&] { server.send("Filetrans"); });
        QTimer::singleShot(40, &server, [&] { server.send("ferWork"); });
        QTimer::singleShot(60, &server, [&] { server.send("#6"); });
        // The body goes out once the client has asked for it.
        QTimer goAhead;
        // The body is sent only once the client has asked for it, so the client must first join
        // the split announcement.
        goAhead.setInterval(10);
        connect(&goAhead, &QTimer::timeout, &server, [&] {
            if (server.requests().contains("Please Begin Send")) {
                goAhead.stop();
                server.send("x=1\r\n\n");
            }
        });
        goAhead.start();
        const QString local = root() + "split.txt";
        KxnFile file;
        file.SetShareChannel(&ch);
        file.SetFileName(root() + "other.txt");
        QVERIFY(file.DownloadFromServer(local));
        // Downloading to a given path leaves the KxnFile's own file name unchanged.
        QCOMPARE(file.FileName(), root() + "other.txt");
        QFile f(local);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("x=1\r\n\n"));
    }

    // "FiletransferWork#50" and, a moment later, "00": the size is 5000, and the client
    // asks for the body only after the whole announcement came.
    void announcementSplitInsideItsDigits()
    {
        FakeShareServer server;
        server.setAutoReply(false);
        KxnShareChannel ch;
        QVERIFY(connectTo(ch, server));
        // The first 5000-byte body has marked ends, so a lost first or last byte would show.
        ch.setAnnounceSettleTime(1000); // far more than the gap below, so the test never races
        QByteArray body(5000, 'b');
        body[0] = 'B';
        body[4999] = 'E';
        QTimer::singleShot(0, &server, [&] { server.send("FiletransferWork#50"); });
        QTimer::singleShot(50, &server, [&] { server.send("00"); });
        QTimer goAhead;
        goAhead.setInterval(10);
        bool early = false;
        connect(&goAhead, &QTimer::timeout, &server, [&] {
            if (server.requests().contains("Please Begin Send")) {
                goAhead.stop();
                server.send(body);
            }
        });
        goAhead.start();
        // At 40 ms the "00" has not arrived yet, so a go-ahead by then would mean the client had
        // already taken 50 as the size.
        QTimer::singleShot(40, &server, [&] { early = server.requests().contains("Please Begin Send"); });
        const QString local = root() + "digits.bin";
        QVERIFY2(ch.download(local, local), qPrintable(ch.lastError()));
        QVERIFY(!early);
        QFile f(local);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), body);
    }

    // "FiletransferWork#50" and the rest of the digits ("00") only after the settle time:
    // the client took 50 for the size, and the bytes beyond them show that it was cut.
    // The download fails and the old file stays; the next request works on a new connection.
    void sizeCutByTheSettleTimeFails_data()
    {
        QTest::addColumn<QByteArray>("rest");   // what comes after the go-ahead
        QTest::addColumn<bool>("closes");       // the server closes the connection after it
        QByteArray body(5000, 'b');
        body[0] = 'B';
        QTest::newRow("late digits, then the body") << QByteArray("00") + body << false;
        QTest::newRow("late digits, body, close") << QByteArray("00") + body << true;
    }
    void sizeCutByTheSettleTimeFails()
    {
        QFETCH(QByteArray, rest);
        QFETCH(bool, closes);
        FakeShareServer server;
        server.setAutoReply(false);
        KxnShareChannel ch;
        QVERIFY(connectTo(ch, server));
        // With a 100 ms settle time and "00" sent only after the go-ahead, the client has settled
        // on 50. The 5002 bytes that follow exceed that.
        ch.setAnnounceSettleTime(100);
        const QString local = root() + "cut.bin";
        QDir().mkpath(root());
        {
            QFile old(local);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        QTimer::singleShot(0, &server, [&] { server.send("FiletransferWork#50"); });
        QTimer goAhead;
        goAhead.setInterval(5);
        connect(&goAhead, &QTimer::timeout, &server, [&] {
            if (server.requests().contains("Please Begin Send")) {
                goAhead.stop();
                server.send(rest);
                if (closes)
                    server.closeClient();
            }
        });
        goAhead.start();
        // ignoreMessage also makes the test fail if the warning about exceeding the announced size
        // is never logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("more than the 50 bytes it announced"));
        QVERIFY(!ch.download(local, local));
        QVERIFY2(ch.lastError().contains("more than the 50 bytes it announced"), qPrintable(ch.lastError()));
        QFile f(local);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
        f.close();
        // The next download works (on a new connection).
        server.setAutoReply(true);
        server.prepareDownload("fresh", 1, false);
        QVERIFY2(ch.download(local, local), qPrintable(ch.lastError()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("fresh"));
    }

    // A lock reply that never completes ("MZCC" without ":") does not grow the buffer
    // without end; a later complete reply is still read.
    void unfinishedLockReplyIsBounded()
    {
        FakeShareServer server;
        server.setAutoReply(false);
        KxnShareChannel ch;
        QVERIFY(connectTo(ch, server));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unfinished message of \\d+ bytes was dropped"));
        // 100 KiB follow "MZCC" with no ":". The wait passes only if pendingBytes never exceeds
        // maxPendingBytes during that second, and the drop warning must be logged.
        const QByteArray junk = "MZCC" + QByteArray(100 * 1024, 'x');
        server.send(junk);
        // Unbounded, the buffer would pass the limit within milliseconds and stay there.
        QVERIFY(!QTest::qWaitFor([&] { return ch.pendingBytes() > KxnShareChannel::maxPendingBytes(); }, 1000));
        server.setLockReplies({"7##u1"});
        server.setAutoReply(true);
        // The complete reply that follows still arrives within 2000 ms.
        QCOMPARE(ch.lockRequest("SendECCinfo;", "T;1", 2000), QString("7##u1"));
    }

    void upload()
    {
        FakeShareServer server;
        KxnShareChannel ch;
        QVERIFY(connectTo(ch, server));
        QDir().mkpath(root() + "Profile");
        const QString local = root() + "Profile/layout.ini";
        // 2500 bytes split into 1024 + 1024 + 452. The blockSent signal and the server's record
        // must both show these sizes, and the first request carries the total size.
        QByteArray content(2500, 'x');
        content[0] = 'A';
        content[2499] = 'Z';
        QFile f(local);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QList<int> sent;
        connect(&ch, &KxnShareChannel::blockSent, this, [&](int n) { sent << n; });
        KxnFile file;
        file.SetShareChannel(&ch);
        QVERIFY(file.UploadToServer(local));
        QCOMPARE(sent, (QList<int>{1024, 1024, 452}));
        QCOMPARE(server.blocks(), (QList<int>{1024, 1024, 452}));
        QCOMPARE(server.uploaded(), content);
        QCOMPARE(server.requests().first(), QString("SendFileinfo;SystemPathProfile\\layout.ini;2500"));
    }

    void uploadServerClosesDoesNotHang()
    {
        FakeShareServer server;
        // The server closes after the first block of the 5000-byte file. The upload fails well
        // under the 3000 ms timeout, which shows the disconnect ended it.
        server.setCloseAfterBlocks(1);
        KxnShareChannel ch;
        QVERIFY(connectTo(ch, server));
        ch.setTransferTimeout(3000);
        const QString local = m_dir.filePath("big.bin");
        QFile f(local);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'y'));
        f.close();
        QElapsedTimer t;
        t.start();
        QVERIFY(!ch.upload(local, local));
        QVERIFY(t.elapsed() < 2900); // ended by the disconnect, not the time-out
    }

    void lockRepliesNeverStale()
    {
        FakeShareServer server;
        server.setLockReplies({"120000##holder"});
        KxnShareChannel ch;
        QVERIFY(connectTo(ch, server));
        KxnFile file;
        file.SetShareChannel(&ch);
        QString reply = "-1";
        file.SendCCInfo("header0:TOVIN:E:7PR00006ZGQE5000#!0", 1, reply);
        QCOMPARE(reply, QString("120000##holder"));
        file.SendCCInfo("header0:TOVIN:E:7PR00006ZGQE5001#!0", 1, reply);
        // No answer came to the second request, so reply keeps the "-1" the caller left in it
        // rather than the first reply.
        QCOMPARE(reply, QString("-1")); // the server did not answer this one
        QCOMPARE(server.requests().size(), 2);
        QVERIFY(server.requests().at(0).startsWith("SendECCinfo;header0"));
        server.setLockReplies({"0"});
        file.SendCCInfo("header:TOVIN:E:X#!0DE", 1, reply);
        // The third info string goes out as a "SendDECCinfo;" request, not "SendECCinfo;".
        QVERIFY(server.requests().at(2).startsWith("SendDECCinfo;"));
        QCOMPARE(reply, QString("0"));
    }

    void destroyedFileReceivesNoSocketData()
    {
        FakeShareServer server;
        // With no lock replies queued, the request stays unanswered while the KxnFile is deleted.
        server.setLockReplies({});
        KxnShareChannel ch;
        QVERIFY(connectTo(ch, server));
        auto *gone = new KxnFile;
        gone->SetShareChannel(&ch);
        QString reply = "-1";
        gone->SendCCInfo("header0:TOVIN:E:7PR00006ZGQE5000#!0", 1, reply);
        QCOMPARE(reply, QString("-1"));
        delete gone;
        // The late answer and a following download reach the channel, never the freed object.
        server.send("xxMZCC:0##late");
        QTRY_COMPARE(ch.latestLockReply(), QString("0##late"));
        server.prepareDownload("after");
        KxnFile next;
        next.SetShareChannel(&ch);
        const QString local = root() + "after.txt";
        QVERIFY(next.DownloadFromServer(local));
        QFile f(local);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("after"));
    }

    void splitLockReplyIsJoined()
    {
        FakeShareServer server;
        KxnShareChannel ch;
        QVERIFY(connectTo(ch, server));
        server.send("xxMZCC:-998##2405");
        QTRY_COMPARE(ch.latestLockReply(), QString("-998##2405"));
        // Data that arrives after a reply, with no new marker, is appended to that reply.
        server.send("01,093005");
        QTRY_COMPARE(ch.latestLockReply(), QString("-998##240501,093005"));
    }

    void reconnectAfterServerCameBack()
    {
        FakeShareServer server;
        KxnShareChannel ch;
        // The test assumes the server saw no connection before this one, since it later expects
        // exactly 2.
        const int before = server.connections();
        QVERIFY(connectTo(ch, server));
        QCOMPARE(server.connections(), before + 1);
        int lost = 0;
        connect(&ch, &KxnShareChannel::connectionLost, this, [&] { ++lost; });
        server.closeClient();
        QTRY_VERIFY(!ch.isConnected());
        server.prepareDownload("ok");
        const QString local = root() + "again.txt";
        // A reconnect that succeeds does not emit connectionLost.
        QVERIFY(ch.download(local, local)); // reconnects and works
        QCOMPARE(lost, 0);
        QCOMPARE(server.connections(), 2);
        server.stopListening();
        server.closeClient();
        QTRY_VERIFY(!ch.isConnected());
        // With the server no longer listening, the reconnect fails, the download fails, and
        // connectionLost fires exactly once.
        QVERIFY(!ch.download(local, local));
        QCOMPARE(lost, 1);
    }
};

QTEST_GUILESS_MAIN(TestShareChannel)
#include "tst_sharechannel.moc"
