#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

// A small asynchronous HTTP/1.1 client that posts an empty body to an encoded URL.
// The request target is the URL's path and query bytes exactly as given. A request is
// written at most once: whatever happens after its first byte went out (the connection
// closes, the reply is cut short) the post fails and is never sent again. The open
// connection is kept for the next post to the same host and port when the server allows
// it, and a fresh one is opened when the server has closed it meanwhile. Redirects are
// followed (at most five, still POST with an empty body); a Location must be a clean http
// or https reference (no control bytes, blanks or user info; relative references resolve
// against the current request's path). Cookies set during a post go with its redirects
// only, and only to the host that set them; a cookie marked Secure goes over TLS only.
// Framing is strict: line ends may be CR LF or
// a bare LF, but conflicting lengths, odd chunk sizes, signed status codes, a transfer
// coding other than chunked, and control bytes in a cookie or Location make the reply
// unreadable. The time-out covers the whole post.
class HttpPostClient : public QObject
{
    Q_OBJECT
public:
    explicit HttpPostClient(QObject *parent = nullptr);
    ~HttpPostClient() override;

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    bool isBusy() const { return m_state != State::Idle; }

    // Starts the post of an absolute http or https URL; finished() follows once, never
    // from inside this call. Returns false when a post is already under way.
    bool post(const QByteArray &encodedUrl);

    // Cancels the post under way; finished() is not emitted for it.
    void abort();

    // Connections opened so far (each new TCP connection counts once).
    int connectionsOpened() const { return m_connectionsOpened; }

    // What became of a post, as far as the client can tell.
    enum class Outcome {
        Accepted,    // a 2xx final status line (read whole; the rest of the reply may be cut off)
        Refused,     // a final status line that is not a success (an error status, a bad redirect)
        NotSent,     // the request never reached the wire (an unusable URL, the connection lost before writing)
        Unreachable, // no connection could be made (refused, no route, name not resolved, TLS handshake
                     // failed, none within the time-out): nothing was written
        Unknown,     // the request was written but no whole, readable status line came back
    };
    Q_ENUM(Outcome)
    // The outcome of the last finished post.
    Outcome lastOutcome() const { return m_outcome; }
    // The status of the last post's final reply (Accepted or Refused by a status); 0 without one.
    int lastStatus() const { return m_lastStatus; }
    // The request under way (or the last one) was written to a connection.
    bool requestWritten() const { return m_written; }

    // Resolves a redirect's Location (raw header bytes) against the request target
    // (absolute URL bytes). Empty when the Location is not a clean http(s) reference.
    static QByteArray resolveLocation(const QByteArray &currentUrl, const QByteArray &location);

Q_SIGNALS:
    // ok: a 2xx final status. error: a short cause, never the URL. lastOutcome() tells
    // whether the gateway may have received the request.
    void finished(bool ok, const QString &error);

private:
    enum class State { Idle, Connecting, AwaitingReply };
    enum class BodyKind { None, Length, Chunked, UntilClose };
    struct Target
    {
        bool tls = false;
        QString host;
        quint16 port = 80;
        QByteArray hostHeader;
        QByteArray pathAndQuery;
    };

    bool parseTarget(const QByteArray &encodedUrl, Target *out);
    void startRequest();
    void openConnection();
    void sendRequest();
    // Writes the bytes to a plain connection's descriptor when the socket has nothing of its
    // own to write: how many the kernel took (0 when none, or the socket is not for it), -1
    // when the connection is gone.
    qsizetype writeDirect(const QByteArray &bytes);
    // The connection is dropped and the post fails as not sent, on the next turn of the
    // event loop (the caller is still inside the send).
    void failWhileSending();
    void onConnected(QTcpSocket *socket);
    void onReadyRead(QTcpSocket *socket);
    void onClosed(QTcpSocket *socket, const QString &why);
    // Parses what has arrived; returns after the reply is complete or more bytes are needed.
    void parseReply(bool atEof);
    void onReplyComplete();
    void dropConnection();
    void fail(const QString &why, Outcome outcome);
    // A reply that cannot be read: the connection goes, the outcome depends on whether
    // the request was written.
    void unreadable(const QString &why);
    QByteArray currentUrl() const;
    void succeed();
    // The reply's final status line came whole, the rest did not (cut off, unreadable, or
    // the time-out): the post is decided by that status. False when no such line came.
    bool decideByStatusLine();
    void resetReply();

    QByteArray m_checkedOrigin; // the last origin parseTarget took, and what it gave
    Target m_checkedTarget;
    QTcpSocket *m_socket = nullptr;
    bool m_socketReusable = false;
    Target m_connTarget;
    Target m_target;
    QTimer *m_timer;
    State m_state = State::Idle;
    int m_timeoutMs = 30000;
    int m_redirects = 0;
    quint64 m_postId = 0;
    int m_connectionsOpened = 0;
    struct Cookie
    {
        QString host;        // the host that set it
        QByteArray pair;     // "name=value"
        bool secure = false; // marked Secure: sent over TLS only
    };
    QList<Cookie> m_cookies; // for this post's redirects
    bool m_written = false;  // the current request's bytes went to the socket
    Outcome m_outcome = Outcome::NotSent;
    int m_lastStatus = 0;

    // Reply being read.
    QByteArray m_buf;
    int m_statusLineStatus = 0; // the status of a final status line read whole; 0 before
    bool m_headersDone = false;
    int m_status = 0;
    bool m_keepAlive = false;
    BodyKind m_bodyKind = BodyKind::None;
    qint64 m_remaining = 0;   // Length: bytes left; Chunked: bytes left in the chunk
    bool m_inChunkData = false;
    bool m_inTrailers = false;
    QByteArray m_location;
};
