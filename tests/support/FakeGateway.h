#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

// An HTTP server on 127.0.0.1 (random port) that stands in for an SMS gateway. It records
// every request (method, path, raw query bytes, headers, body) and answers by mode.
// HTTP/1.1 keep-alive is honoured, so a client may send many requests on one connection.
class FakeGateway : public QObject
{
    Q_OBJECT
public:
    enum Mode {
        Ok200,    // 200 with a short body
        Error500, // 500 Internal Server Error
        Hang,     // reads the request and never answers
        Close,    // closes the connection without answering
        Ok200Chunked,    // 200 with a chunked body
        Ok200UntilClose, // 200 whose body ends when the gateway closes the connection
        Redirect302,     // 302 to "/landed" with the same query (relative Location)
        Scripted,        // the bytes given to setScript, exactly
        Ok200CutBody,    // 200 announcing a 100-byte body, 2 bytes of it, then the close
        Ok200StatusLineThenStall, // the whole line "HTTP/1.1 200 OK", then nothing (the connection stays)
        StatusLineCut,   // "HTTP/1.1 20" and the close: no whole status line
        Status,          // the status given to setStatus with an empty body (keep-alive)
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;     // without the query
        QByteArray rawQuery; // the bytes after '?', exactly as received
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const; // case-insensitive, first match
        // The raw value of a query key (still percent-encoded), or a null array.
        QByteArray queryValue(const QByteArray &key) const;
    };

    explicit FakeGateway(QObject *parent = nullptr);
    ~FakeGateway() override;

    // Listens on 127.0.0.1; port 0 picks a free port.
    bool listen(quint16 port = 0);
    // The same over TLS with the server's certificate and key (TestTlsCertificate.h).
    bool listenTls(const QSslConfiguration &config, quint16 port = 0);
    // Stops taking connections (a connection attempt is then refused); the connections
    // already open stay and are answered. listen() with the same port takes them again.
    void stopListening();
    quint16 port() const;
    QByteArray hostPort() const; // "127.0.0.1:<port>"

    void setMode(Mode mode) { m_mode = mode; }
    Mode mode() const { return m_mode; }
    // Chooses the mode per request (overrides setMode while set).
    void setResponder(std::function<Mode(const Request &)> responder) { m_responder = std::move(responder); }
    // The reply of Scripted mode, written as given; closes the connection after it when asked.
    void setScript(const QByteArray &reply, bool closeAfter = false)
    {
        m_script = reply;
        m_scriptCloses = closeAfter;
    }
    // The status of Status mode ("HTTP/1.1 <status> Answer", Content-Length 0).
    void setStatus(int status) { m_status = status; }
    // Every answer waits this long after the request has come in (0: at once).
    void setReplyDelayMs(int ms) { m_replyDelayMs = ms; }
    // Off: requests are counted but not kept (long benchmark runs).
    void setRecording(bool on) { m_recording = on; }

    QList<Request> requests() const { return m_requests; }
    int requestCount() const { return m_count; }
    void clear();
    // TCP connections accepted so far.
    int connectionCount() const { return m_connections; }
    // Closes every open client connection (an idle keep-alive connection included).
    void closeConnections();

Q_SIGNALS:
    void requestReceived(int count);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer *m_server;
    quint16 m_port = 0;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    int m_count = 0;
    int m_connections = 0;
    Mode m_mode = Ok200;
    bool m_recording = true;
    std::function<Mode(const Request &)> m_responder;
    QByteArray m_script;
    bool m_scriptCloses = false;
    int m_replyDelayMs = 0;
    int m_status = 200;
};

// A loopback port on which nothing listens (bound, then released).
quint16 FakeGatewayClosedPort();
