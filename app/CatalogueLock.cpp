#include "app/CatalogueLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QList>
#include <QMutex>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The catalogue's path with every symbolic link resolved, also while the file itself does
// not exist (its folder's canonical path and its name).
QString canonicalPath(const QString &file)
{
    const QFileInfo info(file);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Text that another process chose (its name, a lock file's lines), fit for one log line:
// printable characters only (others become '?'), at most maxLength of them.
QString checkedText(const QByteArray &raw, int maxLength)
{
    QString out;
    const QList<uint> codes = QString::fromUtf8(raw).trimmed().toUcs4();
    for (const uint code : codes) {
        if (out.size() >= maxLength)
            break;
        if (QChar::isPrint(char32_t(code)) && code != QChar::ReplacementCharacter)
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        else
            out += QLatin1Char('?');
    }
    return out;
}

QByteArray readSmallFile(const char *path, qsizetype limit)
{
    QByteArray data;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return data;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        data.append(buf, qsizetype(n));
        if (data.size() >= limit)
            break;
    }
    ::close(fd);
    return data;
}

// The process holding a flock on the file (device, inode) by the system's lock table; 0 when
// the table lists none (a holder on another machine, a process this one cannot see, no /proc).
qint64 flockHolder(quint64 device, quint64 inode)
{
    const QByteArray table = readSmallFile("/proc/locks", 4 * 1024 * 1024);
    for (const QByteArray &line : table.split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10952812 0 EOF"; waiters carry "->" after the number.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f.at(1) != "FLOCK")
            continue;
        const QList<QByteArray> id = f.at(5).split(':');
        if (id.size() != 3)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
        const uint maj = id.at(0).toUInt(&ok1, 16);
        const uint min = id.at(1).toUInt(&ok2, 16);
        const quint64 ino = id.at(2).toULongLong(&ok3, 10);
        const qint64 pid = f.at(4).toLongLong(&ok4, 10);
        if (ok1 && ok2 && ok3 && ok4 && pid > 0 && ino == inode && maj == ::major(dev_t(device))
            && min == ::minor(dev_t(device)))
            return pid;
    }
    return 0;
}

QString holderText(qint64 pid, const QString &host, const QString &program)
{
    return QStringLiteral("进程%1，主机%2，程序%3").arg(pid).arg(host, program);
}

QString localHolderText(qint64 pid)
{
    const QByteArray comm = readSmallFile(QByteArray("/proc/" + QByteArray::number(pid) + "/comm").constData(), 64);
    return holderText(pid, checkedText(QHostInfo::localHostName().toUtf8(), 64), checkedText(comm, 32));
}

// The holder a lock file of this user names (a holder on another machine): its lines checked.
QString holderNamedBy(int fd)
{
    char buf[512];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    const QList<QByteArray> lines = n > 0 ? QByteArray(buf, int(n)).split('\n') : QList<QByteArray>();
    const QByteArray number = lines.value(0).trimmed();
    bool ok = number.size() <= 10 && !number.isEmpty();
    for (const char c : number)
        ok = ok && c >= '0' && c <= '9';
    const qint64 pid = ok ? number.toLongLong(&ok) : 0;
    if (!ok || pid <= 0)
        return QStringLiteral("进程未知");
    return holderText(pid, checkedText(lines.value(2), 64), checkedText(lines.value(1), 64));
}

QString holderOf(quint64 device, quint64 inode, int lockFileFd)
{
    if (const qint64 pid = flockHolder(device, inode); pid > 0)
        return localHolderText(pid);
    return lockFileFd >= 0 ? holderNamedBy(lockFileFd) : QStringLiteral("进程未知");
}

// Network file systems make flock a record lock over the whole file, which would meet
// SQLite's own record locks on the catalogue.
bool onNetworkFileSystem(int fd)
{
    struct statfs fs = {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (quint32(fs.f_type)) {
    case 0x6969u:     // NFS
    case 0x517Bu:     // SMB
    case 0xFF534D42u: // CIFS
    case 0xFE534D42u: // SMB2
        return true;
    default:
        return false;
    }
}

// The descriptors of catalogue files this process opened for their lock, one per file.
// Closing any descriptor of a file drops every record lock (fcntl) the process holds on that
// file, SQLite's locks on the catalogue included: another process could then check-point into
// the catalogue or remove its write-ahead log under a connection of this one. So a descriptor
// is never closed while its file can still be opened: unlocked, it waits for the next lock of
// that file in this process. It is closed once the file has no name left (removed, so nobody
// can open it again; its space is freed then).
class CatalogueHandles
{
public:
    enum class Result { Locked, HeldHere, HeldElsewhere, NetworkFileSystem, Changed, Failed };

    // Locks the file at path for owner when it is the file (device, inode).
    static Result lock(const QString &path, quint64 device, quint64 inode, const void *owner, int *error)
    {
        QMutexLocker guard(&s_mutex);
        Handle *h = find(device, inode);
        if (!h) {
            const int fd = ::open(QFile::encodeName(path).constData(),
                                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd < 0) {
                *error = errno;
                return Result::Failed;
            }
            struct stat st = {};
            if (::fstat(fd, &st) != 0) {
                *error = errno;
                ::close(fd); // no file behind it: nothing of SQLite's either
                return Result::Failed;
            }
            // Whatever it is, it is kept: it may be another file this process works on.
            s_handles.append(Handle{quint64(st.st_dev), quint64(st.st_ino), fd, nullptr});
            if (!S_ISREG(st.st_mode) || quint64(st.st_dev) != device || quint64(st.st_ino) != inode) {
                prune();
                return Result::Changed;
            }
            h = &s_handles.last();
        }
        if (h->owner)
            return h->owner == owner ? Result::Locked : Result::HeldHere;
        if (onNetworkFileSystem(h->fd))
            return Result::NetworkFileSystem;
        if (::flock(h->fd, LOCK_EX | LOCK_NB) != 0) {
            *error = errno;
            return errno == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
        }
        h->owner = owner;
        return Result::Locked;
    }

    static void unlock(quint64 device, quint64 inode, const void *owner)
    {
        QMutexLocker guard(&s_mutex);
        if (Handle *h = find(device, inode); h && h->owner == owner) {
            ::flock(h->fd, LOCK_UN);
            h->owner = nullptr;
        }
        prune();
    }

private:
    struct Handle
    {
        quint64 device;
        quint64 inode;
        int fd;
        const void *owner; // the lock object holding its flock, or none
    };

    static Handle *find(quint64 device, quint64 inode)
    {
        for (Handle &h : s_handles)
            if (h.device == device && h.inode == inode)
                return &h;
        return nullptr;
    }

    static void prune()
    {
        for (qsizetype i = s_handles.size() - 1; i >= 0; --i) {
            const Handle &h = s_handles.at(i);
            struct stat st = {};
            if (h.owner || (::fstat(h.fd, &st) == 0 && st.st_nlink > 0))
                continue;
            ::close(h.fd);
            s_handles.removeAt(i);
        }
    }

    static inline QMutex s_mutex;
    static inline QList<Handle> s_handles;
};

// Whether the lock file at path is still the file open on fd.
bool stillAt(int fd, const QString &path)
{
    struct stat mine = {};
    struct stat atPath = {};
    if (fd < 0 || ::fstat(fd, &mine) != 0 || ::lstat(QFile::encodeName(path).constData(), &atPath) != 0)
        return false;
    return mine.st_dev == atPath.st_dev && mine.st_ino == atPath.st_ino;
}

} // namespace

bool isOwnFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

CatalogueLock::CatalogueLock(const QString &databaseFile) : m_databaseFile(databaseFile) {}

CatalogueLock::~CatalogueLock()
{
    unlock();
}

QString CatalogueLock::lockFilePathFor(const QString &databaseFile)
{
    const QFileInfo canonical(canonicalPath(databaseFile));
    return canonical.absolutePath() + QLatin1Char('/') + canonical.completeBaseName()
           + QStringLiteral(".forwarder.lock");
}

QString CatalogueLock::lockFilePath() const
{
    return lockFilePathFor(m_databaseFile);
}

QString CatalogueLock::busy(const QString &holder) const
{
    return QStringLiteral("另一个短信服务器正在转发此数据库的短信（%1），本服务器不发送！数据库：%2")
        .arg(holder, QDir::toNativeSeparators(m_databaseFile));
}

QString CatalogueLock::failure(const QString &path, const QString &cause) const
{
    return QStringLiteral("无法锁定数据库，本服务器不发送！数据库：%1，锁文件：%2，原因：%3")
        .arg(QDir::toNativeSeparators(m_databaseFile), QDir::toNativeSeparators(path), cause);
}

bool CatalogueLock::tryLock(QString *refusal)
{
    if (m_locked)
        return confirm(refusal);
    QString why;
    if (lockFile(lockFilePath(), &why) == Outcome::Refused || lockCatalogue(&why) == Outcome::Refused) {
        unlock();
        if (refusal)
            *refusal = why;
        return false;
    }
    if (m_file.fd < 0 && !m_identity.locked) {
        // Neither lock could be used: nothing would keep a second server out.
        const QString path = lockFilePath();
        unlock();
        if (refusal)
            *refusal = failure(path, QStringLiteral("the lock file is not this server's own, and the catalogue lies on "
                                                    "a network file system"));
        return false;
    }
    m_locked = true;
    return true;
}

bool CatalogueLock::confirm(QString *refusal)
{
    if (!m_locked)
        return tryLock(refusal);
    QString why;
    const QString path = lockFilePath();
    // A lock file removed (with the folder, or by hand) or replaced is taken again; so is one
    // found where a file not the server's own was left alone before.
    if (m_file.fd < 0 || m_file.path != path || !stillAt(m_file.fd, m_file.path)) {
        releaseFile();
        if (lockFile(path, &why) == Outcome::Refused) {
            unlock();
            if (refusal)
                *refusal = why;
            return false;
        }
    }
    struct stat st = {};
    if (::stat(QFile::encodeName(m_databaseFile).constData(), &st) != 0) {
        // Removed and not made anew yet: nothing of it is locked; the lock file stays held.
        const int error = errno;
        releaseCatalogue();
        if (refusal)
            *refusal = failure(m_databaseFile, errnoText(error));
        return false;
    }
    if (!m_identity.taken || m_identity.device != quint64(st.st_dev) || m_identity.inode != quint64(st.st_ino)) {
        releaseCatalogue();
        if (lockCatalogue(&why) == Outcome::Refused) {
            unlock();
            if (refusal)
                *refusal = why;
            return false;
        }
    }
    return true;
}

void CatalogueLock::unlock()
{
    releaseCatalogue();
    releaseFile();
    m_locked = false;
}

CatalogueLock::Outcome CatalogueLock::lockCatalogue(QString *refusal)
{
    const QString target = canonicalPath(m_databaseFile);
    int error = 0;
    // A file replaced between its look-up and its opening is looked up again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        struct stat st = {};
        if (::stat(QFile::encodeName(m_databaseFile).constData(), &st) != 0) {
            error = errno;
            break;
        }
        const quint64 device = quint64(st.st_dev);
        const quint64 inode = quint64(st.st_ino);
        switch (CatalogueHandles::lock(target, device, inode, this, &error)) {
        case CatalogueHandles::Result::Locked:
            m_identity = {true, true, device, inode};
            return Outcome::Taken;
        case CatalogueHandles::Result::NetworkFileSystem:
            m_identity = {true, false, device, inode};
            return Outcome::NotUsed;
        case CatalogueHandles::Result::HeldHere:
            *refusal = busy(localHolderText(QCoreApplication::applicationPid()));
            return Outcome::Refused;
        case CatalogueHandles::Result::HeldElsewhere:
            *refusal = busy(holderOf(device, inode, -1));
            return Outcome::Refused;
        case CatalogueHandles::Result::Changed:
            continue;
        case CatalogueHandles::Result::Failed:
            *refusal = failure(m_databaseFile, errnoText(error));
            return Outcome::Refused;
        }
    }
    *refusal = failure(m_databaseFile, error ? errnoText(error) : QStringLiteral("the file keeps changing"));
    return Outcome::Refused;
}

void CatalogueLock::releaseCatalogue()
{
    if (m_identity.locked)
        CatalogueHandles::unlock(m_identity.device, m_identity.inode, this);
    m_identity = {};
}

CatalogueLock::Outcome CatalogueLock::lockFile(const QString &path, QString *refusal)
{
    const QByteArray name = QFile::encodeName(path);
    int error = 0;
    // A lock file removed or replaced between its open and its lock is opened again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        struct stat st = {};
        int fd = -1;
        if (::lstat(name.constData(), &st) == 0) {
            // Only a file of the server's own is ever opened (never a link, a device, a
            // folder, another user's file or a second name of some other file).
            if (!isOwnFile(st))
                return Outcome::NotUsed;
            fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd < 0 && (errno == EACCES || errno == EROFS)) // locked all the same, its holder unnamed
                fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd < 0 && errno == ENOENT)
                continue;
        } else if (errno == ENOENT) {
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
            if (fd < 0 && errno == EEXIST)
                continue;
        }
        if (fd < 0) {
            error = errno;
            if (error == ELOOP)
                return Outcome::NotUsed; // made a link just now
            break;
        }
        if (::fstat(fd, &st) != 0 || !isOwnFile(st)) {
            ::close(fd);
            return Outcome::NotUsed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            if (error == EWOULDBLOCK) {
                *refusal = busy(holderOf(quint64(st.st_dev), quint64(st.st_ino), fd));
                ::close(fd);
                return Outcome::Refused;
            }
            ::close(fd);
            break;
        }
        if (!stillAt(fd, path)) {
            ::close(fd);
            continue;
        }
        // Who holds it, for a server on another machine that finds it held.
        const QByteArray info = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                                + QFile::encodeName(QCoreApplication::applicationName()) + '\n'
                                + QHostInfo::localHostName().toUtf8() + '\n';
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, info.constData(), size_t(info.size()), 0) < 0) {
            // The holder stays unnamed; the lock holds all the same.
        }
        m_file = Held{fd, path};
        return Outcome::Taken;
    }
    *refusal = failure(path, error ? errnoText(error) : QStringLiteral("the lock file keeps changing"));
    return Outcome::Refused;
}

void CatalogueLock::releaseFile()
{
    if (m_file.fd < 0)
        return;
    // The file goes only while it is still this lock's (never one another server made since).
    if (stillAt(m_file.fd, m_file.path))
        ::unlink(QFile::encodeName(m_file.path).constData());
    ::close(m_file.fd);
    m_file = {};
}
