/*
 * Implements the share-server client as a state machine over one socket. onReadyRead appends to
 * m_buffer and calls parse, which writes raw file bytes to the save file (Receiving), fails on
 * surplus bytes (Verifying), or uses takeMessage to cut one message off the buffer and
 * handleMessage to act on it. download, upload and lockRequest set the state, send the request and
 * block in waitForEnd, a local event loop that ends when finish sets m_done or a time-out fires.
 * Two single-shot timers decide when a size announcement's digits are complete and when a
 * settle-sized download has really ended.
 */
#include "framework/core/env/KxShareChannel.h"

#include "platform/win/PathPolicy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QTimer>

Q_LOGGING_CATEGORY(lcShare, "kx.share")

namespace {
const QByteArray kWorkHash = QByteArrayLiteral("FiletransferWork#");
const QByteArray kWork = QByteArrayLiteral("FiletransferWork");
const QByteArray kStop = QByteArrayLiteral("FileTransferStop");
const QByteArray kSeq = QByteArrayLiteral("SeqCount");
const QByteArray kMzcc = QByteArrayLiteral("MZCC");
// Upload block size; one block is written for each FiletransferWork received.
constexpr int kBlockSize = 1024;

// Falls back to UTF-8 when no GBK encoder can be created; fromWire mirrors this for received text.
QByteArray toWire(const QString &text)
{
    QStringEncoder enc("GBK");
    return enc.isValid() ? QByteArray(enc.encode(text)) : text.toUtf8();
}

QString fromWire(const QByteArray &bytes)
{
    QStringDecoder dec("GBK");
    return dec.isValid() ? QString(dec.decode(bytes)) : QString::fromUtf8(bytes);
}

// Position of the next command token at or after `from`, or -1.
qsizetype nextToken(const QByteArray &buf, qsizetype from)
{
    // kWork also finds "FiletransferWork#", since it is that token's prefix.
    qsizetype best = -1;
    for (const QByteArray *t : {&kWork, &kStop, &kSeq}) {
        const qsizetype p = buf.indexOf(*t, from);
        if (p >= 0 && (best < 0 || p < best))
            best = p;
    }
    return best;
}

// True when the buffer might still grow into a command token, e.g. "FileTr" could become
// "FileTransferStop"; kWorkHash covers both work tokens because kWork is its prefix.
bool isProperPrefixOfToken(const QByteArray &buf)
{
    for (const QByteArray *t : {&kWorkHash, &kStop, &kSeq}) {
        if (buf.size() < t->size() && t->startsWith(buf))
            return true;
    }
    return false;
}
} // namespace

// The settle timer marks the announcement complete and reparses the waiting digits; the quiet
// timer commits a settle-sized download that no further byte followed.
KxnShareChannel::KxnShareChannel(QObject *parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_settle(new QTimer(this)), m_quiet(new QTimer(this))
{
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, [this] {
        m_announceSettled = true;
        parse();
    });
    m_quiet->setSingleShot(true);
    connect(m_quiet, &QTimer::timeout, this, [this] {
        if (m_state == State::Verifying)
            commitDownload();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &KxnShareChannel::onReadyRead);
    // A close right after the last byte of a Verifying download proves nothing more can come, so
    // the file is kept at once instead of waiting for the quiet timer; any other close during an
    // unfinished request fails it.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_state == State::Verifying && m_buffer.isEmpty())
            commitDownload(); // nothing can follow the last byte any more
        else if (m_busy && !m_done)
            finish(false, QStringLiteral("the share server closed the connection"));
    });
    // Only errors that leave the socket unconnected end the request; an error reported while still
    // connected is ignored here.
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_busy && !m_done && m_socket->state() != QAbstractSocket::ConnectedState)
            finish(false, m_socket->errorString());
    });
}

KxnShareChannel::~KxnShareChannel()
{
    abortDownload();
}

QString KxnShareChannel::sharePath(const QString &localPath) const
{
    return PathPolicy::toSharePath(localPath, m_installRoot);
}

bool KxnShareChannel::connectToServer(const QString &host, quint16 port, int timeoutMs)
{
    m_host = host;
    m_port = port;
    m_connectTimeoutMs = timeoutMs;
    // Any old connection and its unparsed bytes are dropped, so stale data cannot be taken for
    // replies to the next request.
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->abort();
    }
    m_buffer.clear();
    m_socket->connectToHost(host, port);
    // Blocks up to timeoutMs; on failure the socket is aborted, so isConnected stays false.
    if (!m_socket->waitForConnected(timeoutMs)) {
        m_lastError = m_socket->errorString();
        m_socket->abort();
        return false;
    }
    m_lastError.clear();
    return true;
}

bool KxnShareChannel::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool KxnShareChannel::ensureConnected()
{
    if (isConnected())
        return true;
    // Without a remembered host and port there is nothing to reconnect to.
    if (m_host.isEmpty() || m_port == 0) {
        m_lastError = QStringLiteral("no share server configured");
        return false;
    }
    return connectToServer(m_host, m_port, m_connectTimeoutMs);
}

bool KxnShareChannel::sendText(const QString &text)
{
    if (!isConnected())
        return false;
    const QByteArray bytes = toWire(text);
    // A short write counts as failure; flush pushes the bytes out without waiting for the event
    // loop.
    if (m_socket->write(bytes) != bytes.size())
        return false;
    m_socket->flush();
    return true;
}

void KxnShareChannel::onReadyRead()
{
    const QByteArray data = m_socket->readAll();
    if (data.isEmpty())
        return;
    // The counter lets waitForEnd see traffic and restart its idle clock.
    ++m_activity;
    m_buffer += data;
    // Restarting a running settle timer on each segment means the announcement settles only after
    // m_settleMs of silence, e.g. digits arriving 100 ms apart with the default 250 ms keep
    // extending it.
    if (m_settle->isActive())
        m_settle->start(m_settleMs); // the announcement is still arriving
    parse();
}

void KxnShareChannel::parse()
{
    // Every pass either removes bytes from the buffer or returns, so the loop ends.
    while (!m_buffer.isEmpty()) {
        if (m_state == State::Verifying) {
            // More than the announced size came: the size was cut short, and what the
            // file got is not the file. The rest of the stream cannot be told apart.
            const QString err = QStringLiteral("the share server sent more than the %1 bytes it announced "
                                               "(the size came in pieces more than %2 ms apart)")
                                    .arg(m_out ? m_out->size() : 0)
                                    .arg(m_settleMs);
            m_buffer.clear();
            finish(false, err);
            m_socket->abort();
            return;
        }
        if (m_state == State::Receiving) {
            // Takes at most the bytes still owed; the rest stays for the next pass, e.g. with 3
            // bytes owed and 10 buffered, 3 are written and 7 remain, to be parsed as messages or
            // found surplus in Verifying.
            const qint64 take = qMin<qint64>(m_remaining, m_buffer.size());
            if (m_out && m_out->write(m_buffer.constData(), take) != take) {
                const QString err = QStringLiteral("cannot write %1: %2").arg(m_out->fileName(), m_out->errorString());
                // The bytes are removed and the download cancelled before finish; the loop then
                // parses whatever follows as messages in the Idle state.
                m_buffer.remove(0, take);
                abortDownload();
                finish(false, err);
                continue;
            }
            m_buffer.remove(0, take);
            m_remaining -= take;
            if (m_remaining == 0) {
                // A size cut by the settle timer is not trusted yet, so one more settle time of
                // silence is awaited in Verifying; a size ended by a non-digit byte is complete
                // and is committed at once.
                if (m_sizeBySettle) {
                    m_state = State::Verifying;
                    m_quiet->start(m_settleMs);
                } else {
                    commitDownload();
                }
            }
            continue;
        }
        QByteArray msg;
        bool needMore = false;
        if (!takeMessage(msg, needMore)) {
            if (needMore) {
                if (m_buffer.size() > maxPendingBytes()) {
                    // An unfinished message (a lock reply without its ":") may never
                    // complete: keep neither its bytes nor the work of rescanning them.
                    qCWarning(lcShare) << "share server: an unfinished message of" << m_buffer.size()
                                       << "bytes was dropped";
                    m_buffer.clear();
                }
                // Waiting for more bytes: onReadyRead or the settle timer calls parse again.
                return;
            }
            continue; // something was discarded; look again
        }
        handleMessage(msg);
    }
}

// Cuts one message off the front of m_buffer into msg and returns true; returns false with
// needMore set when the front may be an unfinished message, or false without it after dropping
// bytes that form no message.
bool KxnShareChannel::takeMessage(QByteArray &msg, bool &needMore)
{
    needMore = false;
    QByteArray &b = m_buffer;
    if (b.startsWith(kWorkHash)) {
        qsizetype i = kWorkHash.size();
        // Spaces or tabs between '#' and the digits are skipped.
        while (i < b.size() && (b[i] == ' ' || b[i] == '\t'))
            ++i;
        const qsizetype digits = i;
        while (i < b.size() && b[i] >= '0' && b[i] <= '9')
            ++i;
        // Digits running to the end of the buffer are held back only while an announcement is
        // awaited and has not settled; once the settle timer fires, m_announceSettled lets the
        // same bytes through as the size.
        if (i > digits && i >= b.size() && m_state == State::AwaitAnnounce && !m_announceSettled) {
            // The digits reach the end of what came: more of them may follow.
            if (!m_settle->isActive())
                m_settle->start(m_settleMs);
            needMore = true;
            return false;
        }
        // With no digits, either the buffer ends right after '#' and more is awaited, or a
        // non-digit follows and only the prefix is taken, which handleMessage rejects as carrying
        // no valid size.
        if (i == digits) {
            if (i >= b.size()) {
                needMore = true;
                return false;
            }
            // "#" without a number: not a size announcement.
            msg = b.left(i);
            b.remove(0, i);
            return true;
        }
        // CR and LF after the digits belong to the announcement; later bytes stay in the buffer,
        // e.g. "FiletransferWork#5\r\nabcde" yields the announcement and leaves "abcde".
        while (i < b.size() && (b[i] == '\r' || b[i] == '\n'))
            ++i;
        msg = b.left(i);
        b.remove(0, i);
        return true;
    }
    if (b.startsWith(kWork)) {
        // Outside an awaited announcement, a bare "FiletransferWork" is a complete upload prompt
        // even at the buffer's end.
        if (b.size() == kWork.size() && m_state == State::AwaitAnnounce) {
            needMore = true; // the "#<size>" may follow in the next segment
            return false;
        }
        msg = kWork;
        b.remove(0, kWork.size());
        return true;
    }
    if (b.startsWith(kStop)) {
        msg = kStop;
        b.remove(0, kStop.size());
        return true;
    }
    if (b.startsWith(kSeq)) {
        msg = kSeq;
        b.remove(0, kSeq.size());
        return true;
    }
    if (isProperPrefixOfToken(b)) {
        needMore = true;
        return false;
    }

    // A lock reply (or a continuation of one, or noise) runs up to the next
    // command token or to the end of what has arrived.
    const qsizetype next = nextToken(b, 1);
    const qsizetype end = next < 0 ? b.size() : next;
    QByteArray chunk = b.left(end);
    const qsizetype mz = chunk.indexOf(kMzcc);
    if (mz >= 0) {
        // A lock reply with no ':' and no later token may still be arriving, so it is kept; once a
        // ':' or a following token is present the chunk is taken whole.
        if (chunk.indexOf(':', mz) < 0 && chunk.indexOf(':') < 0 && next < 0) {
            needMore = true;
            return false;
        }
        msg = chunk;
        b.remove(0, end);
        return true;
    }
    // Bytes without MZCC are consumed here, and false is returned without needMore so parse looks
    // again.
    b.remove(0, end);
    if (m_lastWasLock) {
        // The rest of a lock reply that came in another segment.
        m_lockReply = (m_lockReply + fromWire(chunk)).trimmed();
    } else {
        qCWarning(lcShare) << "share server: unexpected data ignored," << chunk.size() << "bytes";
    }
    return false;
}

void KxnShareChannel::handleMessage(const QByteArray &msg)
{
    // Cleared first so only bytes arriving right after a lock reply are joined to it.
    m_lastWasLock = false;
    if (msg.startsWith(kWorkHash)) {
        const QByteArray num = msg.mid(kWorkHash.size()).trimmed();
        bool ok = false;
        const qint64 size = num.toLongLong(&ok);
        if (m_state != State::AwaitAnnounce) {
            qCWarning(lcShare) << "share server: size announcement outside a download ignored";
            return;
        }
        if (!ok || size < 0) {
            finish(false, QStringLiteral("the share server announced no valid size"));
            return;
        }
        // The announced size is checked against m_maxDownload (64 MiB unless set) before any file
        // byte is accepted.
        if (size > m_maxDownload) {
            finish(false, QStringLiteral("the share server announced %1 bytes, more than the limit of %2")
                              .arg(size)
                              .arg(m_maxDownload));
            return;
        }
        if (!m_out || !m_out->isOpen()) {
            finish(false, QStringLiteral("no file to receive into"));
            return;
        }
        m_remaining = size;
        // Records whether the digits were cut by the settle timer rather than by a non-digit; this
        // decides between Verifying and an immediate commit once all bytes are in.
        m_sizeBySettle = m_announceSettled;
        m_settle->stop();
        m_announceSettled = false;
        // An empty file is committed at once, without "Please Begin Send", since no bytes are
        // owed.
        if (size == 0) {
            const bool committed = m_out->commit();
            m_out.reset();
            finish(committed, committed ? QString() : QStringLiteral("cannot save the download"));
            return;
        }
        m_state = State::Receiving;
        sendText(QStringLiteral("Please Begin Send"));
        return;
    }
    if (msg == kWork) {
        if (m_state == State::Uploading)
            sendNextBlock();
        else
            qCWarning(lcShare) << "share server: FiletransferWork outside an upload ignored";
        return;
    }
    if (msg == kStop) {
        if (m_state == State::Uploading) {
            // A stop succeeds only when every byte was sent, e.g. 2048 of 2048; a stop after 1024
            // of 2048 fails and reports both counts.
            const bool all = m_uploadPos >= m_upload.size();
            finish(all, all ? QString() : QStringLiteral("the share server ended the upload after %1 of %2 bytes")
                                              .arg(m_uploadPos)
                                              .arg(m_upload.size()));
        }
        return;
    }
    if (msg == kSeq) {
        // The peer cannot re-point a local file at the serial counter file.
        qCWarning(lcShare) << "share server: SeqCount message ignored";
        return;
    }
    if (msg.contains(kMzcc)) {
        const QString text = fromWire(msg);
        const int colon = text.indexOf(QLatin1Char(':'));
        // The status is what follows the first ':'; a reply without ':' stores an empty string.
        m_lockReply = colon < 0 ? QString() : text.mid(colon + 1).trimmed();
        m_lastWasLock = true;
        // A lock reply ends the request only during lockRequest; at other times it just updates
        // the stored reply.
        if (m_state == State::AwaitLock)
            finish(true);
        return;
    }
    qCWarning(lcShare) << "share server: unknown message ignored";
}

// Sends the next slice of at most 1024 bytes, e.g. a 2500-byte file goes out as 1024, 1024 and 452
// over three prompts; prompts after the end send nothing.
void KxnShareChannel::sendNextBlock()
{
    const qint64 left = m_upload.size() - m_uploadPos;
    const qint64 n = qMin<qint64>(left, kBlockSize);
    if (n <= 0)
        return;
    const qint64 written = m_socket->write(m_upload.constData() + m_uploadPos, n);
    if (written != n) {
        finish(false, QStringLiteral("sending a block failed: ") + m_socket->errorString());
        return;
    }
    m_socket->flush();
    m_uploadPos += n;
    Q_EMIT uploadProgress(m_uploadPos, m_upload.size());
    Q_EMIT blockSent(int(n));
}

// QSaveFile::commit moves the temporary file over localFile; when it fails, localFile keeps its
// old content.
void KxnShareChannel::commitDownload()
{
    const bool ok = m_out && m_out->commit();
    const QString err =
        ok ? QString() : QStringLiteral("cannot save the download: ") + (m_out ? m_out->errorString() : QString());
    m_out.reset();
    finish(ok, err);
}

// Ends the running request: stops both timers, records a non-empty error in lastError and the log,
// discards an unfinished download and sets m_done so waitForEnd's loop exits.
void KxnShareChannel::finish(bool ok, const QString &error)
{
    m_settle->stop();
    m_quiet->stop();
    m_announceSettled = false;
    m_sizeBySettle = false;
    if (!ok && !error.isEmpty()) {
        m_lastError = error;
        qCWarning(lcShare).noquote() << "share server:" << error;
    }
    // Uploading and AwaitLock have no file to discard.
    if (m_state == State::Receiving || m_state == State::AwaitAnnounce || m_state == State::Verifying)
        abortDownload();
    m_state = State::Idle;
    m_ok = ok;
    m_done = true;
}

void KxnShareChannel::abortDownload()
{
    if (m_out) {
        m_out->cancelWriting();
        m_out.reset();
    }
    m_remaining = 0;
}

// The 5 ms tick polls m_done and both clocks; the idle clock restarts on received data or while
// one of the channel's own timers runs, the total clock never restarts, and a negative limit turns
// that clock off.
bool KxnShareChannel::waitForEnd(int idleTimeoutMs, int totalTimeoutMs)
{
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QElapsedTimer idle, total;
    idle.start();
    total.start();
    qint64 seen = m_activity;
    bool timedOut = false;
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (m_done) {
            loop.quit();
            return;
        }
        if (seen != m_activity || m_settle->isActive() || m_quiet->isActive()) {
            // Settling an announcement or the end of a download is the client's own wait,
            // not the server's silence.
            seen = m_activity;
            idle.restart();
        }
        if ((idleTimeoutMs >= 0 && idle.elapsed() >= idleTimeoutMs)
            || (totalTimeoutMs >= 0 && total.elapsed() >= totalTimeoutMs)) {
            timedOut = true;
            loop.quit();
        }
    });
    // When finish already ran, e.g. after a failed send, the loop is not entered.
    if (!m_done) {
        tick.start();
        // Unless waits are interactive, user input events are held back while the loop runs.
        loop.exec(m_interactive ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    if (!m_done && timedOut) {
        // A lock wait that times out records no error; the caller gets the stored reply, "-1" when
        // none came.
        if (m_state != State::AwaitLock)
            finish(false, QStringLiteral("no answer from the share server in time"));
        else
            m_state = State::Idle;
        return false;
    }
    return m_ok;
}

bool KxnShareChannel::download(const QString &remotePath, const QString &localFile)
{
    if (m_busy) {
        m_lastError = QStringLiteral("another share-server request is running");
        return false;
    }
    if (!ensureConnected()) {
        Q_EMIT connectionLost(m_lastError);
        return false;
    }
    const QFileInfo fi(localFile);
    // The target folder is created first so the temporary file can be opened in it; with the
    // direct-write fallback off, open fails rather than writing localFile in place.
    QDir().mkpath(fi.absolutePath());
    m_out = std::make_unique<QSaveFile>(localFile);
    m_out->setDirectWriteFallback(false);
    if (!m_out->open(QIODevice::WriteOnly)) {
        m_lastError = QStringLiteral("cannot write %1: %2").arg(localFile, m_out->errorString());
        m_out.reset();
        return false;
    }
    m_busy = true;
    m_done = false;
    m_ok = false;
    m_state = State::AwaitAnnounce;
    m_announceSettled = false;
    const bool sent = sendText(QStringLiteral("ReadFileinfo;") + sharePath(remotePath) + QStringLiteral(";000"));
    if (!sent)
        finish(false, QStringLiteral("cannot send the request"));
    parse(); // data that came before the request is examined in the new state
    // The transfer time-out is the idle limit; there is no total limit.
    const bool ok = waitForEnd(m_transferTimeoutMs);
    m_busy = false;
    return ok;
}

bool KxnShareChannel::upload(const QString &localFile, const QString &remotePath)
{
    if (m_busy) {
        m_lastError = QStringLiteral("another share-server request is running");
        return false;
    }
    QFile f(localFile);
    if (!f.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("cannot read %1: %2").arg(localFile, f.errorString());
        return false;
    }
    // The path is checked before connecting, so an unsendable name fails without any traffic.
    const QString wirePath = sharePath(remotePath);
    if (const QString problem = wirePathProblem(wirePath); !problem.isEmpty()) {
        m_lastError = problem;
        return false;
    }
    if (!ensureConnected()) {
        Q_EMIT connectionLost(m_lastError);
        return false;
    }
    // The whole file is read into memory and sent from m_upload; its size is the one announced.
    m_upload = f.readAll();
    m_uploadPos = 0;
    m_busy = true;
    m_done = false;
    m_ok = false;
    m_cancelled = false;
    m_state = State::Uploading;
    Q_EMIT uploadProgress(0, m_upload.size());
    const bool sent = sendText(QStringLiteral("SendFileinfo;") + wirePath + QLatin1Char(';')
                               + QString::number(m_upload.size()));
    if (!sent)
        finish(false, QStringLiteral("cannot send the request"));
    const bool ok = waitForEnd(m_transferTimeoutMs);
    // The buffer is released whatever the outcome.
    m_upload.clear();
    m_uploadPos = 0;
    m_busy = false;
    return ok;
}

QString KxnShareChannel::wirePathProblem(const QString &path)
{
    if (path.contains(QLatin1Char(';')))
        return QStringLiteral("名称 %1 含有分号，无法传送到服务器").arg(path);
    // When no GBK encoder can be created, only the ';' check applies.
    QStringEncoder enc("GBK");
    if (enc.isValid()) {
        (void)QByteArray(enc.encode(path));
        if (enc.hasError())
            return QStringLiteral("名称 %1 含有 GBK 字集之外的字元，无法传送到服务器").arg(path);
    }
    return {};
}

void KxnShareChannel::cancel()
{
    // Does nothing when no request runs or it has already ended.
    if (!m_busy || m_done)
        return;
    m_cancelled = true;
    finish(false, QStringLiteral("cancelled"));
    // The server may still be in the middle of the request: the next one starts on a
    // new connection.
    m_socket->abort();
}

QString KxnShareChannel::lockRequest(const QString &command, const QString &request, int waitMs)
{
    // Reset first so an earlier reply is never returned for this request.
    m_lockReply = QStringLiteral("-1");
    m_lastWasLock = false;
    if (m_busy) {
        m_lastError = QStringLiteral("another share-server request is running");
        return m_lockReply;
    }
    if (command.isEmpty()) {
        // Nothing to send (neither a lock nor a release).
        return m_lockReply;
    }
    m_busy = true;
    m_done = false;
    m_ok = false;
    m_state = State::AwaitLock;
    if (!sendText(command + request))
        finish(false, QStringLiteral("cannot send the lock request"));
    // Only the total limit applies: a lock wait has no idle time-out.
    waitForEnd(-1, waitMs);
    // The state is reset here because a timed-out or unanswered lock wait may not have gone
    // through finish.
    m_state = State::Idle;
    m_busy = false;
    return m_lockReply;
}
