/*
 * Runs a loopback HTTP/1.1 server for tests. Each accepted socket is reparented to the gateway and
 * keeps its own byte buffer. onReadyRead cuts complete requests out of that buffer, records and
 * counts them, and writes the reply chosen by the responder or the fixed mode. Replacing the plain
 * server with a TLS one through listenTls changes how connections arrive but not how requests are
 * parsed or answered.
 */
#include "tests/support/FakeGateway.h"

#include <QTimer>

#include <QHostAddress>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

// Linear scan in arrival order, so a repeated header yields its first value; a missing one yields
// a null array.
QByteArray FakeGateway::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// The key is compared byte for byte, still percent-encoded, and the first pair matching it wins; a
// pair without '=' never matches.
QByteArray FakeGateway::Request::queryValue(const QByteArray &key) const
{
    for (const QByteArray &pair : rawQuery.split('&')) {
        const int eq = pair.indexOf('=');
        if (eq >= 0 && pair.left(eq) == key)
            return pair.mid(eq + 1).isNull() ? QByteArray("") : pair.mid(eq + 1);
    }
    return {};
}

FakeGateway::FakeGateway(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeGateway::onNewConnection);
}

FakeGateway::~FakeGateway() = default;

bool FakeGateway::listen(quint16 port)
{
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return false;
    m_port = m_server->serverPort();
    return true;
}

void FakeGateway::stopListening()
{
    m_server->close();
}

// The plain server is deleted, so later listen() and stopListening() calls act on this TLS server;
// sockets already accepted survive because each is a child of the gateway, not of the server.
bool FakeGateway::listenTls(const QSslConfiguration &config, quint16 port)
{
    // A TLS server hands a connection over once its handshake is done.
    auto *tls = new QSslServer(this);
    tls->setSslConfiguration(config);
    connect(tls, &QTcpServer::pendingConnectionAvailable, this, &FakeGateway::onNewConnection);
    delete m_server;
    m_server = tls;
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return false;
    m_port = m_server->serverPort();
    return true;
}

quint16 FakeGateway::port() const
{
    // Still the port it listened on after stopListening().
    return m_port;
}

QByteArray FakeGateway::hostPort() const
{
    return "127.0.0.1:" + QByteArray::number(port());
}

void FakeGateway::clear()
{
    m_requests.clear();
    m_count = 0;
}

void FakeGateway::closeConnections()
{
    // Accepted sockets are direct children because onNewConnection reparents them; TLS sockets are
    // QTcpSocket subclasses and are found too.
    const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    for (QTcpSocket *s : sockets)
        s->disconnectFromHost();
}

void FakeGateway::onNewConnection()
{
    // Drains every pending connection, since one signal may stand for several.
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        ++m_connections;
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        // Dropping the buffer on disconnect keeps m_buffers from holding a pointer that
        // deleteLater will free.
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_buffers.remove(s);
            s->deleteLater();
        });
    }
}

void FakeGateway::onReadyRead(QTcpSocket *s)
{
    QByteArray &buf = m_buffers[s];
    buf += s->readAll();
    // Parses as many whole requests as the buffer holds, so pipelined requests on one connection
    // are each answered.
    for (;;) {
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Lines split on '\n' still end in '\r', which trimmed() removes.
        const QList<QByteArray> lines = buf.left(end).split('\n');
        Request r;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        const QByteArray target = first.value(1);
        const int q = target.indexOf('?');
        r.path = q < 0 ? target : target.left(q);
        r.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
        qint64 length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // Without Content-Length the value is 0 and the request ends at the blank line. For
        // example, a header end at 40 with Content-Length 3 needs 47 buffered bytes; otherwise the
        // partial request stays buffered for the next readyRead.
        length = r.header("Content-Length").toLongLong();
        if (buf.size() < end + 4 + length)
            return;
        r.body = buf.mid(end + 4, length);
        buf.remove(0, end + 4 + length);

        const bool closeAfter = r.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
        // Counted even when recording is off, so requestCount still grows in long runs.
        const Mode mode = m_responder ? m_responder(r) : m_mode;
        ++m_count;
        if (m_recording)
            m_requests.append(r);
        QByteArray reply;
        bool closeConn = closeAfter;
        switch (mode) {
        case Ok200:
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n";
            reply += closeAfter ? "Connection: close\r\n\r\nOK" : "Connection: keep-alive\r\n\r\nOK";
            break;
        case Error500:
            reply = "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: 5\r\n";
            reply += closeAfter ? "Connection: close\r\n\r\nerror" : "Connection: keep-alive\r\n\r\nerror";
            break;
        case Hang:
        case Close:
            break;
        case Ok200Chunked:
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "2\r\nOK\r\n3;x=y\r\n 42\r\n0\r\nX-Trailer: 1\r\n\r\n";
            break;
        case Ok200UntilClose:
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\nOK until close";
            closeConn = true;
            break;
        case Redirect302:
            reply = "HTTP/1.1 302 Found\r\nLocation: /landed" + (r.rawQuery.isNull() ? QByteArray() : "?" + r.rawQuery)
                    + "\r\nSet-Cookie: sid=abc; Path=/\r\nContent-Length: 5\r\n\r\nmoved";
            break;
        case Scripted:
            reply = m_script;
            closeConn = closeConn || m_scriptCloses;
            break;
        case Ok200CutBody:
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\nOK";
            closeConn = true;
            break;
        case Ok200StatusLineThenStall:
            reply = "HTTP/1.1 200 OK\r\n";
            break;
        case StatusLineCut:
            reply = "HTTP/1.1 20";
            closeConn = true;
            break;
        case Status:
            reply = "HTTP/1.1 " + QByteArray::number(m_status) + " Answer\r\nContent-Length: 0\r\n\r\n";
            break;
        }
        if (mode == Close) {
            s->abort();
        } else if (mode != Hang) {
            // The guard and the timer's context socket both keep a delayed answer from touching a
            // socket freed in the meantime.
            QPointer<QTcpSocket> socket(s);
            auto answer = [socket, reply, closeConn] {
                if (!socket)
                    return;
                socket->write(reply);
                if (closeConn)
                    socket->disconnectFromHost();
            };
            if (m_replyDelayMs > 0)
                QTimer::singleShot(m_replyDelayMs, s, answer);
            else
                answer();
        }
        // Emitted once the reply is written or scheduled, not when it reaches the client.
        Q_EMIT requestReceived(m_count);
        // Stops after a request that leaves the connection unanswered, closed or waiting; any
        // bytes left in the buffer wait for the next readyRead.
        if (mode == Close || mode == Hang || mode == Ok200StatusLineThenStall || closeConn || m_replyDelayMs > 0)
            return;
    }
}

quint16 FakeGatewayClosedPort()
{
    // Port 0 makes the system pick a free port; closing the server releases it, so connecting to
    // it is refused while nothing else binds it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 p = probe.serverPort();
    probe.close();
    return p;
}
