#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QSaveFile;
class QTcpSocket;
class QTimer;

// The client side of the share server: one TCP connection (owned by the
// environment object) over which files are fetched and sent and record locks
// are requested. The bytes on the wire are those of the existing share server:
//
//   -> "ReadFileinfo;<path>;000"            <- "FiletransferWork#<size>"
//   -> "Please Begin Send"                  <- <size> raw bytes, any packets
//   -> "SendFileinfo;<path>;<size>"         <- "FiletransferWork"
//   -> <at most 1024 raw bytes>             <- "FiletransferWork" ... "FileTransferStop"
//   -> "SendECCinfo;<request>"              <- "...MZCC...:<status>[##<holder>]"
//   -> "SendDECCinfo;<request>"             <- the same
//
// Texts travel in code page 936. Paths under the install root are sent as
// "SystemPath" + the rest with backslashes.
//
// The messages carry no framing, so the channel keeps a receive buffer and
// parses messages out of it: a message split over TCP segments, or several
// messages (or a size announcement and the file's first bytes) in one segment,
// are handled. A size announcement's digits end at the first non-digit byte;
// when they end with the data received so far, the channel waits until nothing
// more has come for the settle time (the server sends nothing else before the
// client answers, so every byte until then belongs to the announcement) before
// it replies "Please Begin Send". A size taken that way may still be cut short (the
// rest of its digits came later than the settle time): such a download is kept only
// when nothing follows its last byte for the settle time; more bytes mean the size
// was cut, and the download fails (the old file stays, the connection is dropped
// so the next request starts clean). Anything waiting to be parsed is bounded: an
// unfinished message that grows past maxPendingBytes() is dropped with a log line.
//
// One request runs at a time; the waits run a local event loop with a
// time-out and return real results. A request can be cancelled (cancel(), from the
// event loop of the wait: a progress window's button); the connection is dropped
// then, so the next request starts clean. User input reaches the program during a
// wait only when the waits are interactive (a modal progress window is up).
//
// A path is sent only when the wire can carry it: code page 936 must hold every
// character (an upload named "????" would be written under the wrong name) and ";"
// would end the path in the announcement; such a path fails the request. The channel is the only reader of the
// socket, so a file object that goes away never receives data.
class KxnShareChannel : public QObject
{
    Q_OBJECT
public:
    explicit KxnShareChannel(QObject *parent = nullptr);
    ~KxnShareChannel() override;

    QTcpSocket *socket() const { return m_socket; }

    // The install root whose paths are sent as "SystemPath..." (see PathPolicy).
    void setInstallRoot(const QString &root) { m_installRoot = root; }
    QString installRoot() const { return m_installRoot; }
    QString sharePath(const QString &localPath) const;

    // Connects (blocking up to timeoutMs); remembers host and port for reconnects.
    bool connectToServer(const QString &host, quint16 port, int timeoutMs = 3000);
    bool isConnected() const;
    // Connected, or reconnected now to the remembered server.
    bool ensureConnected();
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    QString lastError() const { return m_lastError; }

    // Limits and time-outs.
    void setMaxDownloadSize(qint64 bytes) { m_maxDownload = bytes; }
    qint64 maxDownloadSize() const { return m_maxDownload; }
    // A transfer fails when nothing arrives for this long.
    void setTransferTimeout(int ms) { m_transferTimeoutMs = ms; }
    int transferTimeout() const { return m_transferTimeoutMs; }
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    // How long the digits of a size announcement may still grow (see above).
    void setAnnounceSettleTime(int ms) { m_settleMs = ms; }
    int announceSettleTime() const { return m_settleMs; }
    // Received bytes not yet parsed into a message (bounded by maxPendingBytes()).
    qsizetype pendingBytes() const { return m_buffer.size(); }
    static constexpr qsizetype maxPendingBytes() { return 64 * 1024; }

    // Asks for `remotePath` and stores it as `localFile`: exactly the announced
    // size, written to a temporary file that replaces localFile only when
    // complete. True when the whole file arrived.
    bool download(const QString &remotePath, const QString &localFile);

    // Sends `localFile`, announced under `remotePath`, in blocks of 1024 bytes,
    // one per "FiletransferWork". True when every byte was sent and the server
    // ended with "FileTransferStop".
    bool upload(const QString &localFile, const QString &remotePath);
    // Why a path cannot travel on the wire (see above); empty when it can.
    static QString wirePathProblem(const QString &path);

    // Ends the running request now (it fails with "cancelled").
    void cancel();
    bool wasCancelled() const { return m_cancelled; }
    // Let user input through during waits (a modal progress window is shown).
    void setInteractiveWaits(bool on) { m_interactive = on; }

    // Sends one lock request ("SendECCinfo;" / "SendDECCinfo;" + request) and
    // waits up to waitMs for the reply. The stored reply is set to "-1" before
    // the request is sent, so the result is this request's reply or "-1".
    QString lockRequest(const QString &command, const QString &request, int waitMs);
    QString latestLockReply() const { return m_lockReply; }

    // Writes a text message as the server expects it (code page 936).
    bool sendText(const QString &text);

Q_SIGNALS:
    // The share server cannot be reached (after a failed reconnect).
    void connectionLost(const QString &message);
    // Each upload block as sent (tests and progress).
    void blockSent(int size);
    // An upload's bytes sent so far of its total (0 when it starts).
    void uploadProgress(qint64 sent, qint64 total);

private:
    // Verifying: every announced byte came after a size the settle time decided; the
    // download is kept when nothing more comes for the settle time.
    enum class State { Idle, AwaitAnnounce, Receiving, Verifying, Uploading, AwaitLock };

    void onReadyRead();
    void parse();
    bool takeMessage(QByteArray &msg, bool &needMore);
    void handleMessage(const QByteArray &msg);
    void sendNextBlock();
    void finish(bool ok, const QString &error = {});
    void commitDownload();
    bool waitForEnd(int idleTimeoutMs, int totalTimeoutMs = -1);
    void abortDownload();

    QTcpSocket *m_socket = nullptr;
    QString m_installRoot;
    QString m_host;
    quint16 m_port = 0;
    QString m_lastError;
    qint64 m_maxDownload = 64 * 1024 * 1024;
    int m_transferTimeoutMs = 10000;
    int m_connectTimeoutMs = 3000;
    int m_settleMs = 250;
    QTimer *m_settle = nullptr;       // the announcement's digits stopped growing
    bool m_announceSettled = false;
    bool m_sizeBySettle = false;      // the download's size was taken when the settle time ran out
    QTimer *m_quiet = nullptr;        // nothing followed the last announced byte (Verifying)

    QByteArray m_buffer;
    State m_state = State::Idle;
    bool m_busy = false;
    bool m_done = false;
    bool m_ok = false;
    bool m_cancelled = false;
    bool m_interactive = false;
    qint64 m_activity = 0; // bumps on every received byte

    // download
    std::unique_ptr<QSaveFile> m_out;
    qint64 m_remaining = 0;
    // upload
    QByteArray m_upload;
    qint64 m_uploadPos = 0;
    // lock
    QString m_lockReply = QStringLiteral("-1");
    bool m_lastWasLock = false;
};
