/*
 * Sends a bodiless HTTP/1.1 POST over its own socket handling and reads the reply's framing,
 * following redirects. post() parses the target and starts one timer for the whole post.
 * startRequest() reuses a quiet kept-alive connection or opens a new one, and sendRequest() writes
 * the request exactly once. Reply bytes go through onReadyRead into parseReply, which reads the
 * status, headers and body framing. When the reply is complete, onReplyComplete follows a redirect
 * or ends the post through succeed() or fail(). Closes, time-outs and unparsable replies go to
 * onClosed, the timer lambda and unreadable(). All three first try decideByStatusLine, so a final
 * status line that was already read decides the post. m_state (Idle, Connecting, AwaitingReply)
 * and the socket comparisons keep late signals from stale sockets from acting.
 */
#include "app/HttpPostClient.h"

#include "app/GatewayUrl.h"

#include <QMetaObject>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {

// onReplyComplete counts redirect hops per post: the sixth redirect reply fails with "too many
// redirects".
constexpr int kMaxRedirects = 5;
// The limit (65536 bytes) applies to a header block still lacking its empty line and to an
// unfinished chunk-size or trailer line; past it the reply is unreadable.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;

// True when the server has closed the idle connection or sent something on it: the
// kernel is asked without waiting, so a close the event loop has not seen yet counts.
bool peerClosedOrTalked(QTcpSocket *socket)
{
#ifdef Q_OS_UNIX
    // A socket without a descriptor counts as closed, so startRequest opens a fresh connection.
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return true;
    char c;
    // The peek consumes nothing. It returns 0 on an orderly close and more than 0 when data is
    // waiting. -1 with EAGAIN or EWOULDBLOCK means open and idle, and any other error counts as
    // closed.
    const ssize_t n = ::recv(int(fd), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
#else
    Q_UNUSED(socket);
    // Elsewhere the check reports a quiet connection; reuse then rests on the socket state and
    // bytesAvailable alone.
    return false;
#endif
}

bool isRedirect(int status)
{
    // Only these statuses, and only with a Location header, lead to a new request; 300, 304 and
    // the rest are final.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Bytes that may stand in a request target: printable ASCII without blanks.
bool isCleanTarget(const QByteArray &bytes)
{
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Rejects blanks, CR, LF, other controls, DEL and every non-ASCII byte: "%20" passes but a
        // raw blank does not.
        if (u <= 0x20 || u >= 0x7F)
            return false;
    }
    return true;
}

// Control bytes (other than a tab) or DEL in a header value.
bool hasControlBytes(const QByteArray &value)
{
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        // CR, LF and NUL are refused, which keeps them out of the next request line and out of a
        // Cookie header.
        if ((u < 0x20 && u != '\t') || u == 0x7F)
            return true;
    }
    return false;
}

bool isDigits(const QByteArray &s)
{
    // An empty value is not a number; this serves both Content-Length and the three status digits.
    if (s.isEmpty())
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A chunk size: 1 to 15 hexadecimal digits, nothing else.
bool parseChunkSize(const QByteArray &text, qint64 *size)
{
    // Fifteen hex digits at most: the largest value, 2^60 - 1, fits in qint64, so v * 16 + d never
    // overflows.
    if (text.isEmpty() || text.size() > 15)
        return false;
    qint64 v = 0;
    for (const char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // For example "1a" gives 1 * 16 + 10 = 26.
        v = v * 16 + d;
    }
    *size = v;
    return true;
}

// A path and query made of what RFC 3986 allows there, with well-formed percent escapes
// and no fragment: a strict URL parse takes every such one as it is.
bool isPlainPathAndQuery(QByteArrayView bytes)
{
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            continue;
        if (c == '%') {
            // A "%" needs two more bytes, both hex: "%2" at the end or "%zz" fails, which sends
            // parseTarget to the full strict parse.
            if (i + 2 >= bytes.size() || !isHex(bytes.at(i + 1)) || !isHex(bytes.at(i + 2)))
                return false;
            i += 2;
            continue;
        }
        // strchr would match the string's terminating NUL, so '\0' is refused first. '#', brackets
        // and raw non-ASCII bytes are not in the list, so they also force the full parse.
        if (c == '\0' || !std::strchr("-._~!$&'()*+,;=:@/?", c))
            return false;
    }
    return true;
}

// The line up to the next LF (a CR before it dropped); -1 when no full line has come.
qsizetype takeLine(QByteArray &buf, QByteArray *line)
{
    const qsizetype eol = buf.indexOf('\n');
    if (eol < 0)
        return -1;
    *line = buf.left(eol);
    // Bare LF line ends are read like CR LF.
    if (line->endsWith('\r'))
        line->chop(1);
    buf.remove(0, eol + 1);
    // Returns the LF's position, which is 0 for an empty line, so only -1 means incomplete. The
    // line and its LF have left the buffer.
    return eol;
}

// Where the header block ends: the first empty line, with CR LF or bare LF line ends.
// Answers the header block's length and the length of the block plus its terminator.
bool findHeaderEnd(const QByteArray &buf, qsizetype *blockLen, qsizetype *consumed)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = buf.indexOf('\n', from);
        // A byte must follow the LF to tell whether an empty line comes next; a buffer ending
        // right at the LF waits for more.
        if (p < 0 || p + 1 >= buf.size())
            return false;
        if (buf.at(p + 1) == '\n') {
            *blockLen = p;
            *consumed = p + 2;
            return true;
        }
        if (buf.at(p + 1) == '\r') {
            // A CR as the last byte may still be followed by its LF, so the search waits.
            if (p + 2 >= buf.size())
                return false;
            if (buf.at(p + 2) == '\n') {
                *blockLen = p;
                *consumed = p + 3;
                // For "HTTP/1.1 200 OK\r\n\r\n" the first LF is at 16 and bytes 17 and 18 are CR
                // LF, giving blockLen 16 (the status line with its CR) and consumed 19.
                return true;
            }
        }
        // The LF ended a non-empty header line; the search goes on after it.
        from = p + 1;
    }
}

// A status line: "HTTP/1.1" or "HTTP/1.0", a blank, exactly three digits (no sign, no blanks,
// no leading zero), then a blank and a reason or nothing. The status, or 0 when malformed.
int parseStatusLine(QByteArray line, bool *http10)
{
    if (line.endsWith('\r'))
        line.chop(1);
    // Splitting on single blanks means two blanks before the code leave parts[1] empty and the
    // line malformed. "HTTP/1.1 200" with no reason is valid.
    const QList<QByteArray> parts = line.split(' ');
    const QByteArray version = parts.value(0);
    const QByteArray code = parts.value(1);
    // Excluding a leading zero limits the status to 100 to 999: "020" gives 0, and any other
    // version, such as "HTTP/2", is malformed.
    if ((version != "HTTP/1.1" && version != "HTTP/1.0") || code.size() != 3 || !isDigits(code) || code.at(0) == '0')
        return 0;
    // http10 may be null, as in parseReply's early look at the status line.
    if (http10)
        *http10 = version == "HTTP/1.0";
    return code.toInt();
}

QByteArray removeDotSegments(const QByteArray &path)
{
    // The path starts with '/', so in[0] is empty and the loop skips it.
    const QList<QByteArray> in = path.split('/');
    QList<QByteArray> out;
    for (qsizetype i = 1; i < in.size(); ++i) {
        const QByteArray &seg = in.at(i);
        const bool last = i == in.size() - 1;
        // A "." segment is dropped; as the last segment it leaves a trailing slash: "/a/." becomes
        // "/a/".
        if (seg == ".") {
            if (last)
                out.append(QByteArray());
        } else if (seg == "..") {
            // ".." removes the previous segment but never climbs above the root: "/a/b/../c"
            // becomes "/a/c" and "/../x" becomes "/x".
            if (!out.isEmpty())
                out.removeLast();
            if (last)
                out.append(QByteArray());
        } else {
            out.append(seg);
        }
    }
    return '/' + out.join('/');
}

} // namespace

HttpPostClient::HttpPostClient(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    // Started only in post() and not restarted for a reused connection or a redirect, so the limit
    // covers every hop of one post.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // A time-out that fires after the post has ended changes nothing.
        if (m_state == State::Idle)
            return;
        const bool connecting = m_state == State::Connecting;
        dropConnection();
        // A final status line that was already read wins over the time-out.
        if (!connecting && decideByStatusLine())
            return;
        // A written request gives Unknown, since the gateway may have taken it. A connection never
        // made gives Unreachable, and the rest gives NotSent.
        fail((connecting ? QStringLiteral("no connection within %1 ms") : QStringLiteral("no answer within %1 ms"))
                 .arg(m_timeoutMs),
             m_written ? Outcome::Unknown : connecting ? Outcome::Unreachable : Outcome::NotSent);
    });
}

HttpPostClient::~HttpPostClient()
{
    // dropConnection disconnects the socket from this object before aborting it, so no close
    // handler runs during destruction.
    m_state = State::Idle;
    dropConnection();
}

bool HttpPostClient::parseTarget(const QByteArray &encodedUrl, Target *out)
{
    // Nothing that could end or split the request line gets through.
    if (!isCleanTarget(encodedUrl))
        return false;
    // No "://" or an empty scheme fails at once.
    const qsizetype schemeEnd = encodedUrl.indexOf("://");
    if (schemeEnd <= 0)
        return false;
    qsizetype pathStart = schemeEnd + 3;
    // The authority ends at the first '/', '?' or '#'.
    while (pathStart < encodedUrl.size() && encodedUrl.at(pathStart) != '/' && encodedUrl.at(pathStart) != '?'
           && encodedUrl.at(pathStart) != '#')
        ++pathStart;
    const QByteArrayView origin(encodedUrl.constData(), pathStart);
    const QByteArrayView rest(encodedUrl.constData() + pathStart, encodedUrl.size() - pathStart);
    // Every message goes to the same gateway: its origin, once checked, is not parsed
    // again for a path and query that no strict parse could refuse.
    if (!m_checkedOrigin.isEmpty() && origin == m_checkedOrigin && isPlainPathAndQuery(rest)) {
        *out = m_checkedTarget;
        out->pathAndQuery = rest.isEmpty() || rest.startsWith('?') ? '/' + rest.toByteArray() : rest.toByteArray();
        return true;
    }
    // The origin must be one the settings would accept: http(s), a plain host, a port.
    if (!GatewayAddress::parse(QString::fromLatin1(origin), -1).isValid())
        return false;
    // The strict parse refuses malformed escapes, and only the host, scheme and port are taken
    // from it; the path bytes come from the input unchanged.
    const QUrl url = QUrl::fromEncoded(encodedUrl, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    out->tls = scheme == QLatin1String("https");
    out->host = url.host();
    const int defaultPort = out->tls ? 443 : 80;
    // A missing port becomes 80 for http and 443 for https.
    out->port = quint16(url.port(defaultPort));
    out->hostHeader = url.host(QUrl::FullyEncoded).toLatin1();
    if (out->host.contains(QLatin1Char(':')))
        out->hostHeader = '[' + out->hostHeader + ']';
    if (out->port != defaultPort)
        out->hostHeader += ':' + QByteArray::number(out->port);
    // Cached with an empty pathAndQuery, so only the origin fields carry over to later posts.
    m_checkedOrigin = origin.toByteArray();
    m_checkedTarget = *out;
    m_checkedTarget.pathAndQuery.clear();
    // The bytes after the authority, exactly as given, without a fragment.
    QByteArray path = rest.toByteArray();
    // Only the slow path strips a fragment; the fast path never sees one.
    const qsizetype hash = path.indexOf('#');
    if (hash >= 0)
        path.truncate(hash);
    if (path.isEmpty() || path.startsWith('?'))
        path.prepend('/');
    out->pathAndQuery = path;
    return true;
}

QByteArray HttpPostClient::resolveLocation(const QByteArray &currentUrl, const QByteArray &location)
{
    // Both must be clean, so no blank, CR or LF can reach the next request line.
    if (location.isEmpty() || !isCleanTarget(location) || !isCleanTarget(currentUrl))
        return {};
    QByteArray ref = location;
    if (const qsizetype hash = ref.indexOf('#'); hash >= 0)
        ref.truncate(hash);
    const qsizetype schemeEnd = currentUrl.indexOf("://");
    if (schemeEnd <= 0)
        return {};
    const QByteArray scheme = currentUrl.left(schemeEnd);
    // An absolute reference: only http and https.
    const qsizetype colon = ref.indexOf(':');
    const qsizetype firstDelim = [&] {
        qsizetype d = ref.size();
        for (const char c : {'/', '?'}) {
            const qsizetype at = ref.indexOf(c);
            if (at >= 0 && at < d)
                d = at;
        }
        return d;
    }();
    if (colon >= 0 && colon < firstDelim) {
        const QByteArray s = ref.left(colon).toLower();
        // Any other scheme, or one not followed by "://" such as "http:foo", gives an empty
        // result, which becomes "unusable redirect".
        if ((s != "http" && s != "https") || !ref.mid(colon).startsWith("://"))
            return {};
        return s + ref.mid(colon);
    }
    if (ref.startsWith("//"))
        return scheme + ':' + ref;
    // Relative: against the current request's path.
    qsizetype pathStart = schemeEnd + 3;
    while (pathStart < currentUrl.size() && currentUrl.at(pathStart) != '/' && currentUrl.at(pathStart) != '?')
        ++pathStart;
    const QByteArray origin = currentUrl.left(pathStart);
    QByteArray currentPath = currentUrl.mid(pathStart);
    if (const qsizetype q = currentPath.indexOf('?'); q >= 0)
        currentPath.truncate(q);
    if (const qsizetype h = currentPath.indexOf('#'); h >= 0)
        currentPath.truncate(h);
    if (currentPath.isEmpty())
        currentPath = "/";
    // A Location of only a fragment is empty after stripping and yields the current path without
    // its query.
    if (ref.isEmpty())
        return origin + currentPath;
    QByteArray refPath = ref;
    QByteArray refQuery;
    if (const qsizetype q = ref.indexOf('?'); q >= 0) {
        refPath = ref.left(q);
        refQuery = ref.mid(q);
    }
    QByteArray path;
    if (refPath.isEmpty())
        path = currentPath;
    else if (refPath.startsWith('/'))
        path = refPath;
    else
        path = currentPath.left(currentPath.lastIndexOf('/') + 1) + refPath;
    return origin + removeDotSegments(path) + refQuery;
}

QByteArray HttpPostClient::currentUrl() const
{
    // Built from hostHeader, which already carries brackets and any non-default port, so relative
    // redirects resolve against the same origin.
    QByteArray url = m_target.tls ? "https://" : "http://";
    return url + m_target.hostHeader + m_target.pathAndQuery;
}

bool HttpPostClient::post(const QByteArray &encodedUrl)
{
    // Only one post at a time: false while connecting or awaiting a reply.
    if (m_state != State::Idle)
        return false;
    Target t;
    if (!parseTarget(encodedUrl, &t)) {
        // An invalid URL still yields finished(), queued so that post() returns first. The state
        // stays Idle and no timer runs.
        m_outcome = Outcome::NotSent;
        QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(false, QStringLiteral("invalid gateway URL")); },
                                  Qt::QueuedConnection);
        return true;
    }
    // A new id voids any queued failWhileSending callback left from an earlier post.
    ++m_postId;
    m_lastStatus = 0;
    m_target = t;
    m_redirects = 0;
    // Cookies serve only the redirects of the post whose replies set them.
    m_cookies.clear();
    // Zero or a negative time-out falls back to 30000 ms.
    m_timer->start(m_timeoutMs > 0 ? m_timeoutMs : 30000);
    startRequest();
    return true;
}

void HttpPostClient::abort()
{
    // abort() emits nothing, and the connection is dropped rather than kept, since a late reply
    // could still arrive on it.
    if (m_state == State::Idle)
        return;
    m_state = State::Idle;
    m_timer->stop();
    dropConnection();
}

void HttpPostClient::startRequest()
{
    // The parser state is fresh for each request, including every redirect hop.
    resetReply();
    m_written = false;
    // A redirect to another host, port or scheme never reuses the connection.
    const bool sameEndpoint = m_socket && m_connTarget.tls == m_target.tls && m_connTarget.host == m_target.host
                              && m_connTarget.port == m_target.port;
    // Reuse only a connection the server left open and quiet: anything it sent since the
    // last reply, or its close, means a fresh connection.
    if (sameEndpoint && m_socketReusable && m_socket->state() == QAbstractSocket::ConnectedState
        && m_socket->bytesAvailable() == 0 && !peerClosedOrTalked(m_socket)) {
        // A reused connection skips Connecting and sends at once.
        m_state = State::AwaitingReply;
        sendRequest();
        return;
    }
    openConnection();
}

void HttpPostClient::openConnection()
{
    // Any earlier socket is dropped first, so m_socket is the only live one; late signals from
    // older sockets fail the socket != m_socket checks.
    dropConnection();
    // QSslSocket serves both schemes; without connectToHostEncrypted it behaves as a plain TCP
    // socket.
    auto *socket = new QSslSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    m_socket = socket;
    m_connTarget = m_target;
    m_socketReusable = false;
    // Counted before the connection succeeds, so failed attempts count too.
    ++m_connectionsOpened;
    m_state = State::Connecting;
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QSslSocket::disconnected, this,
            [this, socket] { onClosed(socket, QStringLiteral("connection closed before a complete reply")); });
    // A remote close reported as an error gets the same message as a disconnect.
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError err) {
        if (err == QAbstractSocket::RemoteHostClosedError)
            onClosed(socket, QStringLiteral("connection closed before a complete reply"));
        else
            onClosed(socket, QStringLiteral("network error: ") + socket->errorString());
    });
    if (m_target.tls) {
        // With TLS the request waits for the end of the handshake, not just the TCP connection.
        connect(socket, &QSslSocket::encrypted, this, [this, socket] { onConnected(socket); });
        socket->connectToHostEncrypted(m_target.host, m_target.port);
    } else {
        connect(socket, &QSslSocket::connected, this, [this, socket] { onConnected(socket); });
        socket->connectToHost(m_target.host, m_target.port);
    }
}

void HttpPostClient::onConnected(QTcpSocket *socket)
{
    // Ignores a stale socket, or a post that was aborted or timed out meanwhile.
    if (socket != m_socket || m_state != State::Connecting)
        return;
    // Nagle's delay is switched off, so the small request goes out at once.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_state = State::AwaitingReply;
    sendRequest();
}

void HttpPostClient::sendRequest()
{
    QByteArray req;
    req.reserve(256 + m_target.pathAndQuery.size());
    // The body is empty, matching the Content-Length of 0 below.
    req += "POST " + m_target.pathAndQuery + " HTTP/1.1\r\n";
    req += "Host: " + m_target.hostHeader + "\r\n";
    req += "Content-Type: text/html\r\n";
    req += "Accept: text/html, */*\r\n";
    req += "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    // A cookie goes back only to the host that set it, compared without case, and a Secure one
    // only over TLS.
    QList<QByteArray> cookies;
    for (const Cookie &c : std::as_const(m_cookies))
        if (c.host.compare(m_target.host, Qt::CaseInsensitive) == 0 && (m_target.tls || !c.secure))
            cookies.append(c.pair);
    if (!cookies.isEmpty())
        req += "Cookie: " + cookies.join("; ") + "\r\n";
    req += "Content-Length: 0\r\n";
    req += "Connection: keep-alive\r\n\r\n";
    // From here on the request counts as sent: it is never written again.
    m_socketReusable = false;
    // On a plain connection with nothing queued in the socket, the request goes straight to
    // the kernel: the socket's own buffer would have its write notification switched on and
    // off again for every post, a wake-up of the event loop each time.
    qsizetype direct = 0;
    // TLS bytes must pass through encryption, so only plain connections try the direct write.
    if (!m_target.tls)
        direct = writeDirect(req);
    // -1 means the kernel refused the write; the connection is lost.
    if (direct < 0) {
        failWhileSending();
        return;
    }
    if (direct == req.size()) {
        m_written = true;
        return;
    }
    // A partial direct write queues only the rest: of 300 bytes with 200 sent directly, 100 go
    // through write().
    if (direct > 0)
        req.remove(0, direct);
    if (m_socket->write(req) != req.size()) {
        failWhileSending();
        return;
    }
    // Marked written once the socket holds the bytes. From then on a failure gives Unknown,
    // because the gateway may have the request.
    m_written = true;
    // Out now rather than at the next turn of the event loop.
    m_socket->flush();
}

void HttpPostClient::failWhileSending()
{
    dropConnection();
    // The failure is queued, so it is never emitted from inside post(). The id check drops it if
    // another post started or this one was aborted meanwhile.
    const quint64 id = m_postId;
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (id == m_postId && m_state != State::Idle)
                fail(QStringLiteral("connection lost while sending"), Outcome::NotSent);
        },
        Qt::QueuedConnection);
}

qsizetype HttpPostClient::writeDirect(const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    const qintptr fd = m_socket->socketDescriptor();
    // Writes directly only when nothing is queued in the socket, which keeps the byte order, and
    // only on a connected socket.
    if (fd < 0 || m_socket->bytesToWrite() > 0 || m_socket->state() != QAbstractSocket::ConnectedState)
        return 0;
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a signal, and MSG_DONTWAIT keeps
        // the call from blocking.
        const ssize_t n = ::send(int(fd), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        // An interrupted call is retried.
        if (errno == EINTR)
            continue;
        // A full kernel buffer returns 0, and the whole request goes through the socket's own
        // buffer.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
#else
    Q_UNUSED(bytes);
    return 0;
#endif
}

void HttpPostClient::onReadyRead(QTcpSocket *socket)
{
    if (socket != m_socket)
        return;
    if (m_state != State::AwaitingReply) {
        // Bytes nobody asked for: the connection is not used again.
        m_socketReusable = false;
        // The data is discarded only so the socket buffer does not hold it.
        socket->readAll();
        return;
    }
    m_buf += socket->readAll();
    parseReply(false);
}

void HttpPostClient::onClosed(QTcpSocket *socket, const QString &why)
{
    if (socket != m_socket)
        return;
    m_socketReusable = false;
    // With no post under way, the close only releases the socket.
    if (m_state == State::Idle) {
        dropConnection();
        return;
    }
    if (m_state == State::AwaitingReply) {
        // The rest is read and parsed with atEof set, so a body that runs until close can
        // complete.
        m_buf += socket->readAll();
        parseReply(true);
        if (m_state != State::AwaitingReply || socket != m_socket)
            return; // the reply was complete (finished, or a redirect went out)
    }
    // Closed while connecting: the connection (or its TLS handshake) never came about.
    const bool connecting = m_state == State::Connecting;
    // Reached when still connecting, or when the reply stayed incomplete at close.
    dropConnection();
    if (!connecting && decideByStatusLine())
        return;
    fail(why, m_written ? Outcome::Unknown : connecting ? Outcome::Unreachable : Outcome::NotSent);
}

void HttpPostClient::unreadable(const QString &why)
{
    // The framing is lost, so the connection cannot carry another request.
    dropConnection();
    if (decideByStatusLine())
        return;
    fail(why, m_written ? Outcome::Unknown : Outcome::NotSent);
}

void HttpPostClient::parseReply(bool atEof)
{
    for (;;) {
        if (!m_headersDone) {
            // A final status line read whole decides the post, whatever becomes of the rest.
            if (m_statusLineStatus == 0) {
                // The status line is checked before the header block is whole. A final status such
                // as "HTTP/1.1 200 OK\r\n" followed by a close or time-out still decides the post
                // through decideByStatusLine.
                const qsizetype eol = m_buf.indexOf('\n');
                if (eol >= 0) {
                    const int status = parseStatusLine(m_buf.left(eol), nullptr);
                    if (status >= 200)
                        m_statusLineStatus = status;
                }
            }
            qsizetype blockLen = 0;
            qsizetype consumed = 0;
            if (!findHeaderEnd(m_buf, &blockLen, &consumed)) {
                // Without an empty line, more than the limit means the header never ends;
                // otherwise the parse waits for more bytes.
                if (m_buf.size() > kMaxHeaderBytes)
                    unreadable(QStringLiteral("reply header too long"));
                return;
            }
            // Split on LF only; each line loses its CR below, and parseStatusLine drops the status
            // line's CR.
            const QList<QByteArray> lines = m_buf.left(blockLen).split('\n');
            m_buf.remove(0, consumed);
            bool http10 = false;
            m_status = parseStatusLine(lines.value(0), &http10);
            if (m_status == 0) {
                unreadable(QStringLiteral("malformed reply"));
                return;
            }
            // An interim reply's header block is already removed, and the loop reads the next
            // reply from the same buffer.
            if (m_status >= 100 && m_status < 200) {
                m_statusLineStatus = 0; // an interim reply: the final one follows
                continue;
            }
            m_statusLineStatus = m_status;
            // HTTP/1.0 defaults to close and 1.1 to keep-alive; a Connection header overrides
            // either.
            m_keepAlive = !http10;
            qint64 length = -1;
            bool sawTransferEncoding = false;
            QList<QByteArray> codings;
            m_location.clear();
            // Lines without a colon, or with an empty name, are skipped.
            for (qsizetype i = 1; i < lines.size(); ++i) {
                QByteArray line = lines.at(i);
                if (line.endsWith('\r'))
                    line.chop(1);
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-length") {
                    // Fifteen digits at most keep toLongLong in range; repeated equal lengths are
                    // accepted.
                    if (!isDigits(value) || value.size() > 15) {
                        unreadable(QStringLiteral("malformed reply"));
                        return;
                    }
                    const qint64 v = value.toLongLong();
                    if (length >= 0 && v != length) {
                        unreadable(QStringLiteral("conflicting content lengths"));
                        return;
                    }
                    length = v;
                } else if (name == "transfer-encoding") {
                    sawTransferEncoding = true;
                    // For example "gzip, chunked" becomes ["gzip", "chunked"] and is refused
                    // below.
                    for (const QByteArray &c : value.split(','))
                        codings.append(c.trimmed().toLower());
                } else if (name == "connection") {
                    const QByteArray v = value.toLower();
                    if (v.contains("close"))
                        m_keepAlive = false;
                    else if (v.contains("keep-alive"))
                        m_keepAlive = true;
                } else if (name == "location") {
                    if (hasControlBytes(value)) {
                        unreadable(QStringLiteral("control bytes in a redirect"));
                        return;
                    }
                    m_location = value;
                } else if (name == "set-cookie") {
                    if (hasControlBytes(value)) {
                        unreadable(QStringLiteral("control bytes in a cookie"));
                        return;
                    }
                    // Only the name=value pair is kept, and of the attributes only Secure is read.
                    const QList<QByteArray> parts = value.split(';');
                    const QByteArray pair = parts.value(0).trimmed();
                    bool secure = false;
                    for (qsizetype a = 1; a < parts.size(); ++a)
                        secure = secure || parts.at(a).split('=').value(0).trimmed().toLower() == "secure";
                    // The name must be non-empty and clean, since the pair is written verbatim
                    // into a later Cookie header.
                    if (pair.indexOf('=') > 0 && isCleanTarget(pair.left(pair.indexOf('='))))
                        m_cookies.append(Cookie{m_target.host, pair, secure});
                }
            }
            // Only "chunked" is understood; with a length beside it the framing is ambiguous.
            if (sawTransferEncoding && (codings != QList<QByteArray>{"chunked"} || length >= 0)) {
                unreadable(QStringLiteral("unsupported transfer coding"));
                return;
            }
            m_headersDone = true;
            // 204 and 304 carry no body whatever the headers say.
            if (m_status == 204 || m_status == 304) {
                m_bodyKind = BodyKind::None;
            } else if (sawTransferEncoding) {
                m_bodyKind = BodyKind::Chunked;
                m_inChunkData = false;
                m_inTrailers = false;
            } else if (length >= 0) {
                m_bodyKind = BodyKind::Length;
                m_remaining = length;
            } else {
                // With neither a length nor chunking, the body runs to the close, and the
                // connection is never reused.
                m_bodyKind = BodyKind::UntilClose;
                m_keepAlive = false;
            }
        }

        switch (m_bodyKind) {
        case BodyKind::None:
            onReplyComplete();
            return;
        case BodyKind::Length: {
            // Body bytes are discarded as they come. For Content-Length 10 with 4 bytes buffered,
            // 6 remain and the parse waits. Bytes beyond the body stay in m_buf and stop the
            // connection from being reused.
            const qint64 take = qMin<qint64>(m_remaining, m_buf.size());
            m_buf.remove(0, take);
            m_remaining -= take;
            if (m_remaining == 0)
                onReplyComplete();
            return;
        }
        case BodyKind::UntilClose:
            // Until close, the reply completes only at end of stream.
            m_buf.clear();
            if (atEof)
                onReplyComplete();
            return;
        case BodyKind::Chunked:
            for (;;) {
                if (m_inChunkData) {
                    const qint64 take = qMin<qint64>(m_remaining, m_buf.size());
                    m_buf.remove(0, take);
                    m_remaining -= take;
                    if (m_remaining > 0 || m_buf.isEmpty())
                        return;
                    // The chunk's line end: CR LF or a bare LF.
                    if (m_buf.startsWith('\n')) {
                        m_buf.remove(0, 1);
                    } else if (m_buf.startsWith("\r\n")) {
                        m_buf.remove(0, 2);
                    } else if (m_buf.size() >= 2 || m_buf.at(0) != '\r') {
                        unreadable(QStringLiteral("malformed reply"));
                        return;
                    } else {
                        return; // a CR, its LF still to come
                    }
                    m_inChunkData = false;
                    continue;
                }
                QByteArray line;
                if (takeLine(m_buf, &line) < 0) {
                    // A size or trailer line without its LF may not grow past the header limit.
                    if (m_buf.size() > kMaxHeaderBytes)
                        unreadable(QStringLiteral("malformed reply"));
                    return;
                }
                // Trailer lines are skipped until the empty line that ends the reply.
                if (m_inTrailers) {
                    if (line.isEmpty()) {
                        onReplyComplete();
                        return;
                    }
                    continue;
                }
                // Extensions after ';' and trailing blanks are dropped: "1A;name=x" gives 26.
                QByteArray sizeText = line;
                if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
                    sizeText.truncate(semi);
                while (sizeText.endsWith(' ') || sizeText.endsWith('\t'))
                    sizeText.chop(1);
                qint64 size = 0;
                if (!parseChunkSize(sizeText, &size)) {
                    unreadable(QStringLiteral("malformed chunk size"));
                    return;
                }
                if (size == 0) {
                    m_inTrailers = true;
                } else {
                    m_remaining = size;
                    m_inChunkData = true;
                }
            }
        }
        return;
    }
}

void HttpPostClient::onReplyComplete()
{
    // Copied because resetReply below clears them.
    const int status = m_status;
    m_lastStatus = status;
    const QByteArray location = m_location;
    // A connection is kept only when the server allows it and sent nothing beyond the reply.
    m_socketReusable = m_keepAlive && m_buf.isEmpty() && m_socket
                       && m_socket->state() == QAbstractSocket::ConnectedState;
    // An unreusable connection is closed before any redirect, so startRequest opens a new one.
    if (!m_socketReusable)
        dropConnection();
    resetReply();

    if (isRedirect(status) && !location.isEmpty()) {
        // The sixth redirect reply fails here.
        if (++m_redirects > kMaxRedirects) {
            dropConnection();
            // Refused, because a complete reply was read.
            fail(QStringLiteral("too many redirects"), Outcome::Refused);
            return;
        }
        // Resolved against the URL of the request that was just answered.
        const QByteArray next = resolveLocation(currentUrl(), location);
        Target t;
        if (next.isEmpty() || !parseTarget(next, &t)) {
            dropConnection();
            fail(QStringLiteral("unusable redirect"), Outcome::Refused);
            return;
        }
        m_target = t;
        // The timer keeps running, so the redirect shares the post's remaining time.
        startRequest();
        return;
    }
    // Any other final status, redirects without a Location included, is a refusal.
    if (status >= 200 && status < 300)
        succeed();
    else
        fail(QStringLiteral("HTTP %1").arg(status), Outcome::Refused);
}

void HttpPostClient::dropConnection()
{
    m_socketReusable = false;
    if (!m_socket)
        return;
    QTcpSocket *s = m_socket;
    m_socket = nullptr;
    // Disconnecting before abort keeps the abort's own signals from reaching onClosed.
    s->disconnect(this);
    s->abort();
    // Deleted later, because this can run inside one of the socket's own signal handlers.
    s->deleteLater();
}

bool HttpPostClient::decideByStatusLine()
{
    const int status = m_statusLineStatus;
    // An Idle state means the post has already been decided.
    if (status < 200 || m_state == State::Idle)
        return false;
    dropConnection();
    m_lastStatus = status;
    resetReply();
    // Here 3xx counts as a failure, since no Location is followed without a complete reply.
    if (status < 300)
        succeed();
    else
        fail(QStringLiteral("HTTP %1").arg(status), Outcome::Refused);
    return true;
}

void HttpPostClient::resetReply()
{
    // Cleared with the rest, so a status line from an earlier request never decides a later one.
    m_statusLineStatus = 0;
    m_buf.clear();
    m_headersDone = false;
    m_status = 0;
    m_keepAlive = false;
    m_bodyKind = BodyKind::None;
    m_remaining = 0;
    m_inChunkData = false;
    m_inTrailers = false;
    m_location.clear();
}

void HttpPostClient::fail(const QString &why, Outcome outcome)
{
    m_state = State::Idle;
    m_timer->stop();
    // The outcome is set before the signal, so handlers of finished() can read it.
    m_outcome = outcome;
    if (outcome != Outcome::Refused)
        m_lastStatus = 0; // a status seen on the way (a redirect's) is not the answer
    resetReply();
    Q_EMIT finished(false, why);
}

void HttpPostClient::succeed()
{
    m_state = State::Idle;
    m_timer->stop();
    // m_lastStatus was already set by onReplyComplete or decideByStatusLine.
    m_outcome = Outcome::Accepted;
    Q_EMIT finished(true, QString());
}
