#include "app/CatalogueLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

} // namespace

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

QString CatalogueLock::identityLockPathFor(const QString &databaseFile)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(canonicalPath(databaseFile)).constData(), &st) != 0)
        return {};
    return QDir::tempPath()
           + QStringLiteral("/QuorMsgServ-catalogue-%1-%2.lock").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

QString CatalogueLock::lockFilePath() const
{
    return lockFilePathFor(m_databaseFile);
}

bool CatalogueLock::isLocked() const
{
    return m_pathLock.fd >= 0;
}

bool CatalogueLock::tryLock(QString *refusal)
{
    if (isLocked())
        return confirm(refusal);
    if (!lockOne(lockFilePath(), &m_pathLock, refusal))
        return false;
    const QString identity = identityLockPathFor(m_databaseFile);
    if (!identity.isEmpty() && !lockOne(identity, &m_identityLock, refusal)) {
        unlock();
        return false;
    }
    return true;
}

bool CatalogueLock::confirm(QString *refusal)
{
    if (!isLocked())
        return tryLock(refusal);
    const QString path = lockFilePath();
    const QString identity = identityLockPathFor(m_databaseFile);
    if (m_pathLock.path != path || !stillHeld(m_pathLock)) {
        release(&m_pathLock);
        if (!lockOne(path, &m_pathLock, refusal)) {
            unlock();
            return false;
        }
    }
    if (m_identityLock.path != identity || (m_identityLock.fd >= 0 && !stillHeld(m_identityLock))) {
        release(&m_identityLock);
        if (!identity.isEmpty() && !lockOne(identity, &m_identityLock, refusal)) {
            unlock();
            return false;
        }
    }
    return true;
}

void CatalogueLock::unlock()
{
    release(&m_identityLock);
    release(&m_pathLock);
}

bool CatalogueLock::lockOne(const QString &path, Held *held, QString *refusal)
{
    const QByteArray name = QFile::encodeName(path);
    const QString database = QDir::toNativeSeparators(m_databaseFile);
    int error = 0;
    // A lock file removed or replaced between its open and its lock is opened again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EACCES)
            fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC); // another user's file: asked only
        if (fd < 0) {
            error = errno;
            break;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            if (error == EWOULDBLOCK) {
                const QString holder = holderText(fd);
                ::close(fd);
                if (refusal)
                    *refusal = QStringLiteral("另一个短信服务器正在转发此数据库的短信（%1），本服务器不发送！数据库：%2")
                                   .arg(holder, database);
                return false;
            }
            ::close(fd);
            break;
        }
        const Held candidate{fd, path};
        if (!stillHeld(candidate)) {
            ::close(fd);
            continue;
        }
        // Who holds it, for the refusal of the next one.
        const QByteArray info = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                                + QFile::encodeName(QCoreApplication::applicationName()) + '\n'
                                + QHostInfo::localHostName().toUtf8() + '\n';
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, info.constData(), size_t(info.size()), 0) < 0) {
            // The holder stays unnamed; the lock holds all the same.
        }
        *held = candidate;
        return true;
    }
    if (refusal)
        *refusal = QStringLiteral("无法锁定数据库，本服务器不发送！数据库：%1，锁文件：%2，原因：%3")
                       .arg(database, QDir::toNativeSeparators(path),
                            error ? errnoText(error) : QStringLiteral("the lock file keeps changing"));
    return false;
}

bool CatalogueLock::stillHeld(const Held &held)
{
    if (held.fd < 0)
        return false;
    struct stat mine = {};
    struct stat atPath = {};
    if (::fstat(held.fd, &mine) != 0 || ::stat(QFile::encodeName(held.path).constData(), &atPath) != 0)
        return false;
    return mine.st_dev == atPath.st_dev && mine.st_ino == atPath.st_ino;
}

void CatalogueLock::release(Held *held)
{
    if (held->fd < 0)
        return;
    // The file goes only while it is still this lock's (never one another server made since).
    if (stillHeld(*held))
        ::unlink(QFile::encodeName(held->path).constData());
    ::close(held->fd);
    *held = {};
}

QString CatalogueLock::holderText(int fd) const
{
    char buf[512];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    const QList<QByteArray> lines = n > 0 ? QByteArray(buf, int(n)).split('\n') : QList<QByteArray>();
    bool ok = false;
    const qint64 pid = lines.value(0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return QStringLiteral("进程未知");
    return QStringLiteral("进程%1，主机%2，程序%3")
        .arg(pid)
        .arg(QString::fromUtf8(lines.value(2)), QFile::decodeName(lines.value(1)));
}
