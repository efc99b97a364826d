// The gateway request: URL bytes of both kinds, headers and the outcome of a post.
#include "app/GatewayPoster.h"
#include "app/GatewayUrl.h"
#include "tests/support/FakeGateway.h"
#include "tests/support/TestTlsCertificate.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// Each private slot is run by QTest as one test, and every slot ending in _data fills the table of
// rows that the slot of the same name without the suffix reads through QFETCH.
class TestGateway : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contentEncoding_data();
    void contentEncoding();
    void urlOfBothKinds();
    void unknownKindOrMissingHostGivesNoUrl();
    void settingValuesCannotAddKeys();
    void gatewayAddress_data();
    void gatewayAddress();
    void postOutcome_data();
    void postOutcome();
    void failedHandshakeIsUnreachable();
    void postSendsBytesAndHeadersOnTheWire();
    void redirectIsFollowed();
    void relativeRedirectKeepsPostAndQuery();
    void keepAliveConnectionIsReusedAndRenewed();
    void kindOneSendsEveryValueInUtf8();
    void replyFraming_data();
    void replyFraming();
    void resolveLocation_data();
    void resolveLocation();
    void unsafeRedirectIsRefused_data();
    void unsafeRedirectIsRefused();
    void cookieGoesOnlyToItsHost();
    void secureCookieGoesOverTlsOnly_data();
    void secureCookieGoesOverTlsOnly();
};

// Rows pin the content rules: blanks are kept at both ends, a CR LF pair collapses to one
// lower-case %0d, lone CR or LF inside gets upper-case %0D or %0A, and other control characters at
// the ends are trimmed. For example, "a b\r\nc" gives "a%20b%0dc".
void TestGateway::contentEncoding_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("crlf before blanks") << QStringLiteral("a b\r\nc") << false << QByteArray("a%20b%0dc");
    QTest::newRow("chinese gbk") << QStringLiteral("你好") << false << QByteArray("%C4%E3%BA%C3");
    QTest::newRow("chinese utf8") << QStringLiteral("你好") << true << QByteArray("%E4%BD%A0%E5%A5%BD");
    QTest::newRow("trailing blanks stay") << QStringLiteral("ab  ") << false << QByteArray("ab%20%20");
    QTest::newRow("leading blank stays") << QStringLiteral(" ab") << true << QByteArray("%20ab");
    // The leading tab and LF and the trailing lone CR are stripped. The next row shows that a CR
    // LF pair at either end is not stripped but becomes %0d.
    QTest::newRow("control chars at ends go") << QStringLiteral("\t\nab\r") << false << QByteArray("ab");
    QTest::newRow("crlf at the ends stays") << QStringLiteral("\r\nab\r\n") << false << QByteArray("%0dab%0d");
    QTest::newRow("lone lf inside") << QStringLiteral("a\nb") << false << QByteArray("a%0Ab");
    QTest::newRow("lone cr inside") << QStringLiteral("a\rb") << false << QByteArray("a%0Db");
    // Each of & = # % + is escaped, so a content value can neither end its own value nor start
    // another key.
    QTest::newRow("query characters") << QStringLiteral("x&m=1#y%z+") << false << QByteArray("x%26m%3D1%23y%25z%2B");
    QTest::newRow("unreserved") << QStringLiteral("Az09-._~") << true << QByteArray("Az09-._~");
    // The emoji has no GBK form, so it turns into '?' and is then escaped as %3F.
    QTest::newRow("no gbk form") << QStringLiteral("a😀b") << false << QByteArray("a%3Fb");
    QTest::newRow("empty") << QString() << false << QByteArray();
}

// The comparison is byte for byte, so the case of the hex digits matters, as the %0d and %0D rows
// show.
void TestGateway::contentEncoding()
{
    QFETCH(QString, content);
    QFETCH(bool, utf8);
    QFETCH(QByteArray, expected);
    QCOMPARE(GatewayUrl::encodeContent(content, utf8), expected);
}

// One message is built as both kinds. Kind 0 uses the first address, the MsSend.asp path and GBK,
// and leaves sendTd out. Kind 1 uses the second address, the OpenPlatform/OpenApi path with
// action=sendOnce and UTF-8, and maps the values to ac, authkey, cgid, c and m.
void TestGateway::urlOfBothKinds()
{
    GatewayMessage m;
    // The leading blank and trailing tab are dropped in both URLs, as the expected Mobile and m
    // values show.
    m.phone = QStringLiteral(" 13800000000\t");
    m.content = QStringLiteral("你好 A");
    m.sendUser = QStringLiteral("user");
    m.sendPwd = QStringLiteral("p w");
    m.sendTd = QStringLiteral("td1");
    const GatewayAddress g0 = GatewayAddress::parse(QStringLiteral("sms0.example.com"), 8081);
    // A default port of -1 leaves the port out, so the kind 1 URL has no ":port".
    const GatewayAddress g1 = GatewayAddress::parse(QStringLiteral("sms1.example.com"), -1);
    m.msgType = 0;
    QCOMPARE(GatewayUrl::build(m, g0, g1),
             QByteArray("http://sms0.example.com:8081/MsSend.asp?Mobile=13800000000&Content=%C4%E3%BA%C3%20A"
                        "&SendUser=user&SendPwd=p%20w"));
    m.msgType = 1;
    QCOMPARE(GatewayUrl::build(m, g0, g1),
             QByteArray("http://sms1.example.com/OpenPlatform/OpenApi?action=sendOnce&ac=user&authkey=p%20w"
                        "&cgid=td1&c=%E4%BD%A0%E5%A5%BD%20A&m=13800000000"));
}

// An unknown msgType gives an empty URL. Each kind needs only its own address: an empty
// GatewayAddress in the slot that kind uses gives an empty URL, whatever the other slot holds.
void TestGateway::unknownKindOrMissingHostGivesNoUrl()
{
    GatewayMessage m;
    m.phone = QStringLiteral("13800000000");
    m.content = QStringLiteral("x");
    const GatewayAddress g = GatewayAddress::parse(QStringLiteral("h"), 8081);
    m.msgType = 2;
    QVERIFY(GatewayUrl::build(m, g, g).isEmpty());
    m.msgType = 0;
    QVERIFY(GatewayUrl::build(m, GatewayAddress{}, g).isEmpty());
    m.msgType = 1;
    QVERIFY(GatewayUrl::build(m, g, GatewayAddress{}).isEmpty());
}

// Values holding & = # are escaped, so the query keeps exactly its fixed keys. The phone cannot
// add a second m, and the empty sendTd still yields "cgid=".
void TestGateway::settingValuesCannotAddKeys()
{
    GatewayMessage m;
    m.msgType = 1;
    m.phone = QStringLiteral("1380&m=139x");
    m.content = QStringLiteral("c");
    m.sendUser = QStringLiteral("u#");
    m.sendPwd = QStringLiteral("a&b=c");
    const GatewayAddress g = GatewayAddress::parse(QStringLiteral("h"), -1);
    const QByteArray url = GatewayUrl::build(m, g, g);
    QCOMPARE(url, QByteArray("http://h/OpenPlatform/OpenApi?action=sendOnce&ac=u%23&authkey=a%26b%3Dc&cgid=&c=c"
                             "&m=1380%26m%3D139x"));
}

// origin() is scheme, host and optional port with no trailing slash. The default port applies only
// when the value has none. An empty origin marks a rejected value: empty, carrying a path or
// query, user info, a port above 65535, or a scheme other than http or https.
void TestGateway::gatewayAddress_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("defaultPort");
    QTest::addColumn<QByteArray>("origin");
    QTest::newRow("host") << "10.0.0.5" << 8081 << QByteArray("http://10.0.0.5:8081");
    QTest::newRow("host port") << "gw.example.com:9000" << 8081 << QByteArray("http://gw.example.com:9000");
    QTest::newRow("default http port") << "gw" << -1 << QByteArray("http://gw");
    // The https scheme is kept and the trailing slash is dropped. The default port 8081 is not
    // added here.
    QTest::newRow("scheme") << "https://gw/" << 8081 << QByteArray("https://gw");
    QTest::newRow("ipv6") << "[::1]:81" << 8081 << QByteArray("http://[::1]:81");
    QTest::newRow("empty") << "" << 8081 << QByteArray();
    QTest::newRow("path injection") << "gw/x?y" << 8081 << QByteArray();
    QTest::newRow("user info") << "a@gw" << 8081 << QByteArray();
    QTest::newRow("bad port") << "gw:70000" << 8081 << QByteArray();
    QTest::newRow("other scheme") << "ftp://gw" << 8081 << QByteArray();
}

void TestGateway::gatewayAddress()
{
    QFETCH(QString, value);
    QFETCH(int, defaultPort);
    QFETCH(QByteArray, origin);
    QCOMPARE(GatewayAddress::parse(value, defaultPort).origin(), origin);
}

// The columns are: the FakeGateway mode, whether to aim at a port nobody listens on, the ok
// argument of finished, the requests the gateway must have seen, and the expected outcome and
// status.
void TestGateway::postOutcome_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("requests");
    QTest::addColumn<GatewayPoster::Outcome>("outcome");
    QTest::addColumn<int>("status");
    using O = GatewayPoster::Outcome;
    QTest::newRow("200") << int(FakeGateway::Ok200) << false << true << 1 << O::Accepted << 200;
    QTest::newRow("200 chunked") << int(FakeGateway::Ok200Chunked) << false << true << 1 << O::Accepted << 200;
    QTest::newRow("200 until close") << int(FakeGateway::Ok200UntilClose) << false << true << 1 << O::Accepted << 200;
    // A whole 500 answer is a known rejection, so the outcome is Refused and the status is kept,
    // unlike the cases below whose answer is Unknown with status 0.
    QTest::newRow("500") << int(FakeGateway::Error500) << false << false << 1 << O::Refused << 500;
    // Written without a reply: the gateway may have taken it.
    QTest::newRow("hang") << int(FakeGateway::Hang) << false << false << 1 << O::Unknown << 0;
    // The gateway may have taken the message before it dropped the connection: the post
    // fails and is never written a second time.
    QTest::newRow("closed before reply") << int(FakeGateway::Close) << false << false << 1 << O::Unknown << 0;
    // A whole 200 status line decides: the rest of the reply cut off, or late, changes nothing.
    QTest::newRow("200, body cut off") << int(FakeGateway::Ok200CutBody) << false << true << 1 << O::Accepted << 200;
    // This mode gets the 1000 ms timeout in postOutcome. It still counts as Accepted because the
    // status line arrived whole before the stall.
    QTest::newRow("200 status line, then nothing") << int(FakeGateway::Ok200StatusLineThenStall) << false << true << 1
                                                   << O::Accepted << 200;
    // Without a whole status line the answer is not known.
    QTest::newRow("status line cut off") << int(FakeGateway::StatusLineCut) << false << false << 1 << O::Unknown << 0;
    // Nothing listens: no connection, nothing written.
    QTest::newRow("closed port") << int(FakeGateway::Ok200) << true << false << 0 << O::Unreachable << 0;
    // Six requests reach the gateway before the poster stops following the 302 replies. The post
    // is then Refused, with the last status of 302 kept.
    QTest::newRow("redirect loop") << int(FakeGateway::Redirect302) << false << false << 6 << O::Refused << 302;
}

void TestGateway::postOutcome()
{
    QFETCH(int, mode);
    QFETCH(bool, closedPort);
    QFETCH(bool, ok);
    QFETCH(int, requests);
    QFETCH(GatewayPoster::Outcome, outcome);
    QFETCH(int, status);
    FakeGateway gw;
    QVERIFY(gw.listen());
    gw.setMode(FakeGateway::Mode(mode));
    // With closedPort set, the URL points at a port where nothing listens, so no request is ever
    // counted there.
    const quint16 port = closedPort ? FakeGatewayClosedPort() : gw.port();
    GatewayPoster poster;
    // Only the two modes that never finish a reply get the 1000 ms timeout, so the poster's timer
    // ends them well inside the 10 s spy wait. Every other mode gets 20000 ms, so the timer never
    // decides it.
    poster.setTimeoutMs(mode == FakeGateway::Hang || mode == FakeGateway::Ok200StatusLineThenStall ? 1000 : 20000);
    QSignalSpy spy(&poster, &GatewayPoster::finished);
    // The query carries SendPwd=secret so the check below can prove that the finished message
    // never echoes the password.
    QVERIFY(poster.post("http://127.0.0.1:" + QByteArray::number(port) + "/MsSend.asp?Mobile=1&SendPwd=secret"));
    // post() returns before any reply and the poster stays busy. finished comes later from the
    // event loop, which is why spy.wait runs it.
    QVERIFY(poster.isBusy());
    QVERIFY(spy.wait(10000));
    QCOMPARE(spy.count(), 1);
    // Argument 0 of finished is the ok flag and argument 1 is the message text.
    QCOMPARE(spy.at(0).at(0).toBool(), ok);
    QVERIFY(!spy.at(0).at(1).toString().contains(QLatin1String("secret")));
    QVERIFY(!poster.isBusy());
    QCOMPARE(poster.outcome(), outcome);
    QCOMPARE(poster.status(), status);
    // Nothing goes out later on its own.
    QTest::qWait(100);
    QCOMPARE(gw.requestCount(), requests);
    QCOMPARE(spy.count(), 1);
}

// connectionAttempts() of 1 shows the failed handshake is not retried, and a request count of 0
// shows no request bytes reached the gateway.
void TestGateway::failedHandshakeIsUnreachable()
{
    // A TLS gateway whose certificate nobody trusts: the handshake fails before a byte of
    // the request is written.
    const TestTlsCertificate certificate;
    // Unlike secureCookieGoesOverTlsOnly, trustForClients() is never called here, so the poster
    // rejects this certificate.
    QVERIFY2(certificate.isValid(), qPrintable(certificate.error()));
    FakeGateway gw;
    QVERIFY(gw.listenTls(certificate.serverConfiguration()));
    GatewayPoster poster;
    poster.setTimeoutMs(20000);
    QSignalSpy spy(&poster, &GatewayPoster::finished);
    QVERIFY(poster.post("https://127.0.0.1:" + QByteArray::number(gw.port()) + "/MsSend.asp?Mobile=1"));
    QVERIFY(spy.wait(10000));
    QVERIFY(!spy.at(0).at(0).toBool());
    QCOMPARE(poster.outcome(), GatewayPoster::Outcome::Unreachable);
    QCOMPARE(poster.connectionAttempts(), 1);
    QCOMPARE(gw.requestCount(), 0);
}

void TestGateway::postSendsBytesAndHeadersOnTheWire()
{
    FakeGateway gw;
    QVERIFY(gw.listen());
    GatewayMessage m;
    m.msgType = 0;
    m.phone = QStringLiteral("13800000000");
    m.content = QStringLiteral("你好 & #1\r\nx");
    m.sendUser = QStringLiteral("u");
    m.sendPwd = QStringLiteral("p");
    // hostPort() already carries the fake's port, so the default of 8081 is not used.
    const GatewayAddress g = GatewayAddress::parse(QString::fromLatin1(gw.hostPort()), 8081);
    GatewayPoster poster;
    QSignalSpy spy(&poster, &GatewayPoster::finished);
    poster.post(GatewayUrl::build(m, g, g));
    QVERIFY(spy.wait(10000));
    QVERIFY(spy.at(0).at(0).toBool());
    QCOMPARE(gw.requests().size(), 1);
    const FakeGateway::Request r = gw.requests().at(0);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/MsSend.asp"));
    // The query goes out byte for byte as built ("%0d" stays lower case).
    QCOMPARE(r.rawQuery, QByteArray("Mobile=13800000000&Content=%C4%E3%BA%C3%20%26%20%231%0dx&SendUser=u&SendPwd=p"));
    QCOMPARE(r.header("Host"), gw.hostPort());
    QCOMPARE(r.header("Content-Length"), QByteArray("0"));
    // Decoding the raw value gives the GBK bytes with a CR but no LF, which shows that the CR LF
    // pair collapsed to a single CR.
    QCOMPARE(QByteArray::fromPercentEncoding(r.queryValue("Content")), QByteArray("\xC4\xE3\xBA\xC3 & #1\rx"));
    // The test pins the exact header values of the post, and the body is empty to match
    // Content-Length 0.
    QCOMPARE(r.header("Content-Type"), QByteArray("text/html"));
    QCOMPARE(r.header("Accept"), QByteArray("text/html, */*"));
    QCOMPARE(r.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    QVERIFY(r.body.isEmpty());
}

void TestGateway::redirectIsFollowed()
{
    FakeGateway target;
    QVERIFY(target.listen());
    // A tiny redirecting server: every request gets a 302 to the target.
    FakeGateway redirector;
    QVERIFY(redirector.listen());
    // A plain QTcpServer plays the redirecting gateway, so the 302 with an absolute Location to
    // the target is written by hand.
    QTcpServer raw;
    QVERIFY(raw.listen(QHostAddress::LocalHost));
    connect(&raw, &QTcpServer::newConnection, &raw, [&] {
        QTcpSocket *s = raw.nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, s, [s, &target] {
            // Nothing is written until a chunk that was read holds the blank line ending the
            // request headers.
            if (!s->readAll().contains("\r\n\r\n"))
                return;
            // The reply closes the connection, so the poster must open a new connection to the
            // target for the redirected post.
            s->write("HTTP/1.1 302 Found\r\nLocation: http://" + target.hostPort()
                     + "/landed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        });
    });
    GatewayPoster poster;
    QSignalSpy spy(&poster, &GatewayPoster::finished);
    poster.post("http://127.0.0.1:" + QByteArray::number(raw.serverPort()) + "/MsSend.asp?x=1");
    QVERIFY(spy.wait(10000));
    QVERIFY(spy.at(0).at(0).toBool());
    QCOMPARE(target.requestCount(), 1);
    QCOMPARE(target.requests().at(0).path, QByteArray("/landed"));
}

void TestGateway::relativeRedirectKeepsPostAndQuery()
{
    FakeGateway gw;
    QVERIFY(gw.listen());
    // Every path other than /landed gets the Redirect302 answer, so only the redirected request is
    // accepted.
    gw.setResponder([](const FakeGateway::Request &r) {
        return r.path == "/landed" ? FakeGateway::Ok200 : FakeGateway::Redirect302;
    });
    GatewayPoster poster;
    QSignalSpy spy(&poster, &GatewayPoster::finished);
    poster.post("http://" + gw.hostPort() + "/MsSend.asp?Mobile=1&Content=a%0db");
    QVERIFY(spy.wait(10000));
    QVERIFY(spy.at(0).at(0).toBool());
    QCOMPARE(gw.requestCount(), 2);
    // The second request must land on /landed as a POST with an empty body and the original raw
    // query, including the lower-case %0d. It must also carry the sid=abc cookie from the redirect
    // reply.
    const FakeGateway::Request r = gw.requests().at(1);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, QByteArray("/landed"));
    QCOMPARE(r.rawQuery, QByteArray("Mobile=1&Content=a%0db"));
    QVERIFY(r.body.isEmpty());
    QCOMPARE(r.header("Cookie"), QByteArray("sid=abc"));
    // The cookie served this post's redirect only.
    poster.post("http://" + gw.hostPort() + "/landed?x=1");
    QVERIFY(spy.wait(10000));
    QVERIFY(gw.requests().at(2).header("Cookie").isNull());
}

// Two posts in a row share one connection. Once the gateway drops the idle connection, the third
// post must still succeed on a second connection rather than fail on the stale one.
void TestGateway::keepAliveConnectionIsReusedAndRenewed()
{
    FakeGateway gw;
    QVERIFY(gw.listen());
    GatewayPoster poster;
    QSignalSpy spy(&poster, &GatewayPoster::finished);
    const QByteArray url = "http://" + gw.hostPort() + "/MsSend.asp?Mobile=1";
    QVERIFY(poster.post(url));
    QVERIFY(spy.wait(10000));
    QVERIFY(poster.post(url));
    QVERIFY(spy.wait(10000));
    QCOMPARE(gw.connectionCount(), 1);
    // The gateway closes the idle connection; the next post opens a fresh one at once.
    gw.closeConnections();
    QVERIFY(poster.post(url));
    QVERIFY(spy.wait(10000));
    QCOMPARE(spy.count(), 3);
    for (const auto &args : spy)
        QVERIFY(args.at(0).toBool());
    QCOMPARE(gw.requestCount(), 3);
    QCOMPARE(gw.connectionCount(), 2);
}

void TestGateway::kindOneSendsEveryValueInUtf8()
{
    GatewayMessage m;
    m.phone = QStringLiteral("13800000000");
    m.content = QStringLiteral("好😀");
    m.sendUser = QStringLiteral("用户");
    m.sendPwd = QStringLiteral("密");
    m.sendTd = QStringLiteral("组");
    const GatewayAddress g = GatewayAddress::parse(QStringLiteral("h"), -1);
    // The optional out-parameter reports whether any character had no form in the charset of the
    // chosen kind.
    bool replaced = false;
    m.msgType = 1;
    // Kind 1 sends user, key, group and content in UTF-8, and the emoji survives as four escaped
    // bytes, so nothing is replaced.
    QCOMPARE(GatewayUrl::build(m, g, g, &replaced),
             QByteArray("http://h/OpenPlatform/OpenApi?action=sendOnce&ac=%E7%94%A8%E6%88%B7&authkey=%E5%AF%86"
                        "&cgid=%E7%BB%84&c=%E5%A5%BD%F0%9F%98%80&m=13800000000"));
    QVERIFY(!replaced);
    // Kind 0 speaks GBK throughout; the emoji has no GBK form and is replaced.
    m.msgType = 0;
    // The same values as kind 0 come out as GBK bytes, the emoji becomes %3F, and replaced turns
    // true.
    QCOMPARE(GatewayUrl::build(m, g, g, &replaced),
             QByteArray("http://h/MsSend.asp?Mobile=13800000000&Content=%BA%C3%3F&SendUser=%D3%C3%BB%A7"
                        "&SendPwd=%C3%DC"));
    QVERIFY(replaced);
}

void TestGateway::replyFraming_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<GatewayPoster::Outcome>("outcome");
    using O = GatewayPoster::Outcome;
    // Whatever follows a whole final status line, the post is decided by its status: the
    // framing faults below cost only the connection. Without a whole, well-formed status
    // line (a signed or four-digit status) the answer stays unknown.
    QTest::newRow("bare LF line ends") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nOK") << true << O::Accepted;
    QTest::newRow("bare LF, chunked") << QByteArray("HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n2\nOK\n0\n\n")
                                      << true << O::Accepted;
    QTest::newRow("mixed line ends") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\n\r\nOK") << true << O::Accepted;
    QTest::newRow("same length twice")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nOK") << true << O::Accepted;
    QTest::newRow("chunk extension") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2 ;a=b\r\nOK\r\n0\r\n\r\n")
                                     << true << O::Accepted;
    // Conflicting lengths are a framing fault, but the 200 status line was already whole, so the
    // post is still Accepted.
    QTest::newRow("conflicting lengths")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nOK") << true << O::Accepted;
    QTest::newRow("signed length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\nOK") << true << O::Accepted;
    QTest::newRow("chunk size 0x") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x2\r\nOK\r\n0\r\n\r\n")
                                   << true << O::Accepted;
    QTest::newRow("chunk size +") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n+2\r\nOK\r\n0\r\n\r\n")
                                  << true << O::Accepted;
    QTest::newRow("chunk size text") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nOK\r\n0\r\n\r\n")
                                     << true << O::Accepted;
    // A status with a sign or with four digits is not a well-formed status line, so the outcome is
    // Unknown.
    QTest::newRow("signed status") << QByteArray("HTTP/1.1 +200 OK\r\nContent-Length: 0\r\n\r\n") << false << O::Unknown;
    QTest::newRow("four-digit status") << QByteArray("HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n") << false << O::Unknown;
    QTest::newRow("notchunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: notchunked\r\n\r\n2\r\nOK\r\n0\r\n\r\n")
                                << true << O::Accepted;
    QTest::newRow("gzip, chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n")
                                   << true << O::Accepted;
    QTest::newRow("chunked beside a length")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n") << true << O::Accepted;
    // A CR inside the Set-Cookie line does not undo the whole 200 status line before it.
    QTest::newRow("cookie with CR")
        << QByteArray("HTTP/1.1 200 OK\r\nSet-Cookie: a=b\rX-Evil: 1\r\nContent-Length: 0\r\n\r\n") << true << O::Accepted;
    // A 302 whose Location holds a control byte has no usable target, so it is Refused and not
    // followed.
    QTest::newRow("location with control byte")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /x\x01y\r\nContent-Length: 0\r\n\r\n") << false << O::Refused;
}

void TestGateway::replyFraming()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(GatewayPoster::Outcome, outcome);
    FakeGateway gw;
    QVERIFY(gw.listen());
    // In Scripted mode the gateway answers with the given bytes as they stand, which lets each row
    // write malformed framing.
    gw.setMode(FakeGateway::Scripted);
    gw.setScript(reply);
    GatewayPoster poster;
    // The 3000 ms timeout ends any reply whose framing the poster cannot close, well before the 10
    // s wait.
    poster.setTimeoutMs(3000);
    QSignalSpy spy(&poster, &GatewayPoster::finished);
    QVERIFY(poster.post("http://" + gw.hostPort() + "/MsSend.asp?Mobile=1"));
    QVERIFY(spy.wait(10000));
    QCOMPARE(spy.at(0).at(0).toBool(), ok);
    QCOMPARE(poster.outcome(), outcome);
    // After 50 ms the gateway must still have seen only one request, so a framing fault never
    // causes the post to be written again.
    QTest::qWait(50);
    QCOMPARE(gw.requestCount(), 1);
}

void TestGateway::resolveLocation_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("absolute path") << QByteArray("/landed?q=1") << QByteArray("http://h:81/landed?q=1");
    // A relative path replaces only the last segment, b.asp, and its escapes are kept as written.
    QTest::newRow("relative path") << QByteArray("landed?q=%0d") << QByteArray("http://h:81/a/landed?q=%0d");
    QTest::newRow("dot segments") << QByteArray("../c/./d") << QByteArray("http://h:81/c/d");
    // A Location holding only a query keeps the base path and replaces only the query.
    QTest::newRow("query only") << QByteArray("?y=2") << QByteArray("http://h:81/a/b.asp?y=2");
    QTest::newRow("fragment dropped") << QByteArray("/p#frag") << QByteArray("http://h:81/p");
    QTest::newRow("absolute") << QByteArray("https://other:9/p?x") << QByteArray("https://other:9/p?x");
    // A scheme-relative Location takes the base's http scheme and uses the new authority.
    QTest::newRow("scheme relative") << QByteArray("//other/p") << QByteArray("http://other/p");
    QTest::newRow("other scheme") << QByteArray("ftp://other/p") << QByteArray();
    QTest::newRow("no authority") << QByteArray("javascript:alert(1)") << QByteArray();
    // A blank, tab, CR, LF or any byte above 0x7F in the Location makes it unusable.
    QTest::newRow("blank") << QByteArray("/a b") << QByteArray();
    QTest::newRow("tab") << QByteArray("/a\tb") << QByteArray();
    QTest::newRow("CR LF") << QByteArray("/a\r\nHost: x") << QByteArray();
    QTest::newRow("8-bit byte") << QByteArray("/a\xC4") << QByteArray();
}

void TestGateway::resolveLocation()
{
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, expected);
    QCOMPARE(HttpPostClient::resolveLocation("http://h:81/a/b.asp?x=1", location), expected);
}

// Each row is a Location that the poster must refuse: user info, a scheme other than http or
// https, a port above 65535, or a blank in the host.
void TestGateway::unsafeRedirectIsRefused_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::newRow("user info") << QByteArray("http://user@127.0.0.1/x");
    QTest::newRow("other scheme") << QByteArray("file:///etc/passwd");
    QTest::newRow("bad port") << QByteArray("http://127.0.0.1:99999/x");
    QTest::newRow("blank in host") << QByteArray("http://a b/x");
}

void TestGateway::unsafeRedirectIsRefused()
{
    QFETCH(QByteArray, location);
    FakeGateway gw;
    QVERIFY(gw.listen());
    gw.setMode(FakeGateway::Scripted);
    gw.setScript("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
    GatewayPoster poster;
    QSignalSpy spy(&poster, &GatewayPoster::finished);
    QVERIFY(poster.post("http://" + gw.hostPort() + "/MsSend.asp?Mobile=1"));
    QVERIFY(spy.wait(10000));
    QVERIFY(!spy.at(0).at(0).toBool());
    // The message names the cause exactly. A request count of 1 shows the refused Location was
    // never contacted.
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("unusable redirect"));
    QCOMPARE(poster.outcome(), GatewayPoster::Outcome::Refused);
    QCOMPARE(gw.requestCount(), 1);
}

void TestGateway::cookieGoesOnlyToItsHost()
{
    // 127.0.0.1 sets a cookie and sends the post on to "localhost": another host.
    FakeGateway target;
    QVERIFY(target.listen());
    FakeGateway first;
    QVERIFY(first.listen());
    first.setMode(FakeGateway::Scripted);
    first.setScript("HTTP/1.1 302 Found\r\nSet-Cookie: sid=abc; Path=/\r\nLocation: http://localhost:"
                    + QByteArray::number(target.port()) + "/landed\r\nContent-Length: 0\r\n\r\n");
    GatewayPoster poster;
    QSignalSpy spy(&poster, &GatewayPoster::finished);
    QVERIFY(poster.post("http://" + first.hostPort() + "/MsSend.asp?Mobile=1"));
    QVERIFY(spy.wait(10000));
    QVERIFY(spy.at(0).at(0).toBool());
    QCOMPARE(target.requestCount(), 1);
    QVERIFY(target.requests().at(0).header("Cookie").isNull());
    QCOMPARE(target.requests().at(0).path, QByteArray("/landed"));
}

// An https gateway sets a cookie marked Secure and a plain one, and sends the post on to
// the same host: over plain http only the plain cookie goes with it.
void TestGateway::secureCookieGoesOverTlsOnly_data()
{
    QTest::addColumn<bool>("landingTls");
    QTest::addColumn<QByteArray>("cookies");
    // The expected value is the whole Cookie header, so the order and the "; " separator matter.
    QTest::newRow("https to http") << false << QByteArray("plain=1");
    QTest::newRow("https to https") << true << QByteArray("sid=abc; plain=1");
}

void TestGateway::secureCookieGoesOverTlsOnly()
{
    QFETCH(bool, landingTls);
    QFETCH(QByteArray, cookies);
    const TestTlsCertificate certificate;
    // The test is skipped rather than failed when no test certificate can be made.
    if (!certificate.isValid())
        QSKIP(qPrintable(certificate.error()));
    // This lets the poster accept the test certificate, which failedHandshakeIsUnreachable leaves
    // untrusted.
    certificate.trustForClients();
    FakeGateway target;
    QVERIFY(landingTls ? target.listenTls(certificate.serverConfiguration()) : target.listen());
    FakeGateway first;
    QVERIFY(first.listenTls(certificate.serverConfiguration()));
    first.setMode(FakeGateway::Scripted);
    first.setScript("HTTP/1.1 302 Found\r\nSet-Cookie: sid=abc; Path=/; secure; HttpOnly\r\nSet-Cookie: plain=1\r\n"
                    "Location: "
                    + QByteArray(landingTls ? "https" : "http") + "://localhost:" + QByteArray::number(target.port())
                    + "/landed\r\nContent-Length: 0\r\n\r\n");
    GatewayPoster poster;
    QSignalSpy spy(&poster, &GatewayPoster::finished);
    // Both the first post and the redirect use "localhost", so the host matches and only the
    // Secure flag decides which cookies go along.
    QVERIFY(poster.post("https://localhost:" + QByteArray::number(first.port()) + "/MsSend.asp?Mobile=1"));
    QVERIFY(spy.wait(10000));
    // On failure the finished message is printed to show why the post failed.
    QVERIFY2(spy.at(0).at(0).toBool(), qPrintable(spy.at(0).at(1).toString()));
    QCOMPARE(first.requestCount(), 1);
    QCOMPARE(target.requestCount(), 1);
    QCOMPARE(target.requests().at(0).path, QByteArray("/landed"));
    QCOMPARE(target.requests().at(0).header("Cookie"), cookies);
}

// The test runs under a QCoreApplication with no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestGateway)
#include "tst_gateway.moc"
