/*
 * Wraps a POSIX file descriptor as a device with its own read-ahead buffer for line reading, and
 * transfers files to and from the share server. m_fd, m_rbuf and m_rpos are the shared state:
 * ReadLn fills the buffer in 64 KiB chunks and Read serves buffered bytes first. Seek, Write and
 * HandOver call dropReadBuffer so the descriptor's offset moves back to the position the caller
 * reached. Open and its named variants map a disposition to open flags, and SetFileName, Reopen
 * and the destructor close the descriptor first.
 */
#include "framework/core/files/KXFile.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvMessage.h"
#include "framework/core/env/KxShareChannel.h"
#include "platform/win/FileLock.h"

#include <QFile>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The shared progress box while a share-server request runs (through the environment's
// message handler).
class ProgressGuard
{
public:
    explicit ProgressGuard(const QString &text)
    {
        // No box is shown for a daemon, and the box counts as open only when the handler returns
        // nonzero, so the destructor closes only a box it opened.
        if (SysInfo() && !SysInfo()->RunAsDaemon)
            m_box = KxnEnvNotify({KxnEnvMessage::ProgressShow, text, SysInfo()->System}) != 0;
    }
    ~ProgressGuard()
    {
        if (m_box)
            KxnEnvNotify({KxnEnvMessage::ProgressClose, {}, {}});
    }
    ProgressGuard(const ProgressGuard &) = delete;
    ProgressGuard &operator=(const ProgressGuard &) = delete;

private:
    bool m_box = false;
};

constexpr qsizetype kReadChunk = 64 * 1024;

ssize_t readRetry(int fd, char *buf, size_t n)
{
    ssize_t r;
    do {
        r = ::read(fd, buf, n);
    } while (r < 0 && errno == EINTR);
    return r;
}
} // namespace

KxnFile::KxnFile(QObject *owner) : KxnDevice(owner) {}

KxnFile::~KxnFile()
{
    KxnFile::Close();
}

bool KxnFile::Open()
{
    // An open file is kept as it is: the disposition chosen for this call is not applied and
    // m_error is not reset.
    if (IsOpen())
        return true;
    m_error = false;
    m_lineLength = 0;
    // An empty name fails like a missing file, with ENOENT.
    if (m_fileName.isEmpty()) {
        m_errno = ENOENT;
        return false;
    }
    int flags = (m_readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    switch (m_disposition) {
    case CreateNew: flags |= O_CREAT | O_EXCL; break;
    case CreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case OpenExistingFile: break;
    case OpenAlwaysFile: flags |= O_CREAT; break;
    case TruncateExisting: flags |= O_TRUNC; break;
    }
    const QByteArray path = QFile::encodeName(m_fileName);
    int fd;
    do {
        fd = ::open(path.constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_errno = errno;
        return false;
    }
    m_fd = fd;
    m_rbuf.clear();
    m_rpos = 0;
    DoOpen();
    return true;
}

bool KxnFile::openWith(Disposition d)
{
    m_disposition = d;
    return Open();
}

bool KxnFile::OpenExisting() { return openWith(OpenExistingFile); }
bool KxnFile::OpenAlways() { return openWith(OpenAlwaysFile); }
bool KxnFile::OpenCreateAlways() { return openWith(CreateAlways); }
bool KxnFile::OpenTruncate() { return openWith(TruncateExisting); }
bool KxnFile::OpenCreateNew() { return openWith(CreateNew); }

bool KxnFile::Reopen()
{
    Close();
    // OpenAlwaysFile stays the disposition, so a later plain Open also creates a missing file.
    m_disposition = OpenAlwaysFile;
    return Open();
}

bool KxnFile::IsOpen() const
{
    return m_fd >= 0;
}

void KxnFile::Close()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // also drops this description's locks
    m_fd = -1;
    m_rbuf.clear();
    m_rpos = 0;
    DoClose();
}

void KxnFile::SetFileName(const QString &name)
{
    // The same name keeps the file open; any other name closes it first.
    if (name == m_fileName)
        return;
    Close();
    m_fileName = name;
}

void KxnFile::dropReadBuffer()
{
    const qsizetype left = m_rbuf.size() - m_rpos;
    // Example: ReadLn read 65536 bytes but handed out 100, so left is 65436 and the offset moves
    // back by that much to byte 100.
    if (left > 0 && m_fd >= 0)
        ::lseek(m_fd, -off_t(left), SEEK_CUR);
    m_rbuf.clear();
    m_rpos = 0;
}

qint64 KxnFile::Seek(qint64 distance, SeekOrigin origin)
{
    if (m_fd < 0)
        return -1;
    dropReadBuffer();
    const int whence = origin == FromBegin ? SEEK_SET : origin == FromCurrent ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(m_fd, off_t(distance), whence);
    if (r < 0)
        m_errno = errno;
    return qint64(r);
}

qint64 KxnFile::Read(char *buffer, qint64 count)
{
    m_error = false;
    // A closed file or a negative count is an error; a count of 0 returns 0 without one.
    if (m_fd < 0 || count < 0) {
        m_error = true;
        return 0;
    }
    qint64 got = 0;
    // Serve what the line buffer already holds first.
    const qsizetype left = m_rbuf.size() - m_rpos;
    if (left > 0) {
        const qint64 n = qMin<qint64>(left, count);
        std::memcpy(buffer, m_rbuf.constData() + m_rpos, size_t(n));
        m_rpos += n;
        got = n;
        if (m_rpos >= m_rbuf.size()) {
            m_rbuf.clear();
            m_rpos = 0;
        }
    }
    while (got < count) {
        // Short reads are repeated until count bytes arrive or the end of the file is reached.
        const ssize_t r = readRetry(m_fd, buffer + got, size_t(count - got));
        if (r < 0) {
            m_errno = errno;
            m_error = true;
            return 0;
        }
        if (r == 0)
            break;
        got += r;
    }
    // Reaching the end with nothing read also sets m_error, so it doubles as an end-of-file flag.
    if (got == 0 && count > 0)
        m_error = true;
    return got;
}

QByteArray KxnFile::Read(qint64 count)
{
    QByteArray out(qMax<qint64>(count, 0), Qt::Uninitialized);
    const qint64 n = Read(out.data(), out.size());
    out.truncate(n);
    return out;
}

int KxnFile::ReadLn(QByteArray &line, int maxLength)
{
    line.clear();
    m_error = false;
    m_lineLength = 0;
    // The line holds at most maxLength - 1 bytes, so a limit below 2 could hold nothing.
    if (m_fd < 0 || maxLength < 2) {
        m_error = true;
        return 0;
    }
    while (line.size() < maxLength - 1) {
        if (m_rpos >= m_rbuf.size()) {
            m_rbuf.resize(kReadChunk);
            const ssize_t r = readRetry(m_fd, m_rbuf.data(), size_t(kReadChunk));
            // At the end or on an error m_error is set, but the bytes gathered so far are still
            // returned, so a last line without LF comes back with m_error true.
            if (r <= 0) {
                if (r < 0)
                    m_errno = errno;
                m_rbuf.clear();
                m_rpos = 0;
                m_error = true;
                break;
            }
            m_rbuf.truncate(r);
            m_rpos = 0;
        }
        // Take the buffered bytes up to the next LF (or the length limit) at once.
        const qsizetype room = qsizetype(maxLength - 1) - line.size();
        const qsizetype avail = qMin(m_rbuf.size() - m_rpos, room);
        const char *start = m_rbuf.constData() + m_rpos;
        const void *lf = std::memchr(start, '\n', size_t(avail));
        // The LF stays in the line. Example: with maxLength 5 and data abcdef followed by LF, this
        // call returns abcd and the next returns ef with the LF.
        const qsizetype take = lf ? static_cast<const char *>(lf) - start + 1 : avail;
        line.append(start, take);
        m_rpos += take;
        // With m_crlf set a bare LF does not end the line; reading goes on until an LF preceded by
        // CR or the length limit.
        if (lf && (!m_crlf || (line.size() >= 2 && line.at(line.size() - 2) == '\r')))
            break;
    }
    m_lineLength = int(line.size());
    return m_lineLength;
}

qint64 KxnFile::Write(const char *buffer, qint64 count)
{
    if (m_fd < 0 || count < 0)
        return 0;
    // Dropping the read-ahead first makes the write land where the reader stopped, not after the
    // last chunk read.
    dropReadBuffer();
    qint64 done = 0;
    while (done < count) {
        const ssize_t w = ::write(m_fd, buffer + done, size_t(count - done));
        if (w < 0) {
            // Interrupted writes are retried and short writes continued; a real error returns 0.
            if (errno == EINTR)
                continue;
            m_errno = errno;
            return 0;
        }
        done += w;
    }
    if (m_autoFlush)
        ::fsync(m_fd);
    return done;
}

qint64 KxnFile::WriteStr(const QString &text)
{
    QStringEncoder enc("GBK");
    // Text is written in GBK, or in the local 8-bit encoding when no GBK codec exists.
    return Write(enc.isValid() ? QByteArray(enc.encode(text)) : text.toLocal8Bit());
}

bool KxnFile::Lock(quint32 offset, quint32 count)
{
    if (count == 0) { // POSIX would read 0 as "to the end of the file"
        m_errno = EINVAL;
        return false;
    }
    if (!FileLock::tryLock(m_fd, offset, count)) {
        m_errno = errno;
        return false;
    }
    return true;
}

bool KxnFile::Unlock(quint32 offset, quint32 count)
{
    // A zero count fails here too, but without setting m_errno.
    if (count == 0)
        return false;
    return FileLock::unlock(m_fd, offset, count);
}

void KxnFile::TakeHandle(int &handle)
{
    // Taking over the handle already held only clears the caller's variable.
    if (handle == m_fd) {
        handle = -1;
        return;
    }
    Close();
    m_fd = handle;
    // The caller's variable becomes -1 so the descriptor has one owner; DoOpen is not called for
    // it.
    handle = -1;
    m_rbuf.clear();
    m_rpos = 0;
}

void KxnFile::HandOver(KxnFile *target)
{
    if (!target || target == this)
        return;
    // Dropping the buffer first lets the target continue at this object's position; TakeHandle
    // then sets this object's m_fd to -1.
    dropReadBuffer();
    target->Close();
    target->m_fileName = m_fileName;
    target->TakeHandle(m_fd);
}

qint64 KxnFile::GetFileSize(const QString &fileName)
{
    struct stat st;
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        // An open or stat failure throws with the system's error text instead of returning a size.
        throw std::runtime_error(QStringLiteral("cannot open %1: %2")
                                     .arg(fileName, QString::fromLocal8Bit(std::strerror(err)))
                                     .toStdString());
    }
    ::close(fd);
    return qint64(st.st_size);
}

KxnShareChannel *KxnFile::ShareChannel() const
{
    // A channel set on this file comes before the environment object's.
    if (m_channel)
        return m_channel;
    return SysInfo() ? SysInfo()->ShareChannel() : nullptr;
}

bool KxnFile::connectedChannel(KxnShareChannel *&channel)
{
    channel = ShareChannel();
    if (channel && channel->ensureConnected())
        return true;
    // Each failed connection is reported to the environment object as a lost share server.
    if (SysInfo())
        SysInfo()->ReportShareServerLost();
    return false;
}

bool KxnFile::DownloadFromServer(const QString &fileName)
{
    m_finishTrance = false;
    const QString name = fileName.isEmpty() ? m_fileName : fileName;
    KxnShareChannel *channel = nullptr;
    if (!connectedChannel(channel))
        return false;
    // ".fc" matches anywhere in the name, in any case, and is tested after connecting, so a lost
    // server still fails such a name.
    if (name.contains(QLatin1String(".fc"), Qt::CaseInsensitive))
        return true; // nothing is fetched for these names
    ProgressGuard progress(QStringLiteral("读取更新资料中... "));
    m_finishTrance = channel->download(name, name);
    return m_finishTrance;
}

bool KxnFile::UploadToServer(const QString &fileName)
{
    m_finishTrance = false;
    const QString name = fileName.isEmpty() ? m_fileName : fileName;
    if (name.contains(QLatin1String(".fc"), Qt::CaseInsensitive))
        return true; // nothing is sent for these names
    KxnShareChannel *channel = nullptr;
    if (!connectedChannel(channel))
        return false;
    ProgressGuard progress(QStringLiteral("文件上传中... "));
    // IsFileBusy is raised only for the upload itself; m_finishTrance stays false here even on
    // success.
    if (SysInfo())
        SysInfo()->IsFileBusy = true;
    const bool ok = channel->upload(name, name);
    if (SysInfo())
        SysInfo()->IsFileBusy = false;
    return ok;
}

void KxnFile::SendCCInfo(const QString &request, int mode, QString &reply)
{
    Q_UNUSED(mode);
    KxnShareChannel *channel = nullptr;
    // Without a connection the reply keeps its old value and m_finishTrance is not reset.
    if (!connectedChannel(channel))
        return; // reply unchanged
    m_finishTrance = false;
    ProgressGuard progress(QStringLiteral("读取更新资料中... "));
    // "#!0DE" is tested before "E:", so a request holding both goes out with the SendDECCinfo;
    // prefix and 300 as the last argument.
    if (request.contains(QLatin1String("#!0DE")))
        reply = channel->lockRequest(QStringLiteral("SendDECCinfo;"), request, 300);
    else if (request.contains(QLatin1String("E:")))
        reply = channel->lockRequest(QStringLiteral("SendECCinfo;"), request, 100);
    else
        reply = channel->lockRequest(QString(), request, 100);
}
