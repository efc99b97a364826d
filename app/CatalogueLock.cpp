#include "app/CatalogueLock.h"

#include <QDir>
#include <QLockFile>

CatalogueLock::CatalogueLock(const QString &databaseFile)
    : m_databaseFile(databaseFile), m_lock(std::make_unique<QLockFile>(lockFilePathFor(databaseFile)))
{
    // Held for as long as the server forwards: never stale by age, only when its
    // process is gone.
    m_lock->setStaleLockTime(0);
}

CatalogueLock::~CatalogueLock() = default;

QString CatalogueLock::lockFilePathFor(const QString &databaseFile)
{
    return databaseFile + QStringLiteral(".lock");
}

QString CatalogueLock::lockFilePath() const
{
    return lockFilePathFor(m_databaseFile);
}

bool CatalogueLock::isLocked() const
{
    return m_lock->isLocked();
}

bool CatalogueLock::tryLock(QString *refusal)
{
    if (m_lock->isLocked() || m_lock->tryLock(0))
        return true;
    const QString database = QDir::toNativeSeparators(m_databaseFile);
    QString text;
    if (m_lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString program;
        const QString holder = m_lock->getLockInfo(&pid, &host, &program)
                                   ? QStringLiteral("进程%1，主机%2，程序%3").arg(pid).arg(host, program)
                                   : QStringLiteral("进程未知");
        text = QStringLiteral("另一个短信服务器正在转发此数据库的短信（%1），本服务器不发送！数据库：%2")
                   .arg(holder, database);
    } else {
        text = QStringLiteral("无法锁定数据库，本服务器不发送！数据库：%1，锁文件：%2，原因：%3")
                   .arg(database, QDir::toNativeSeparators(lockFilePath()),
                        m_lock->error() == QLockFile::PermissionError ? QStringLiteral("permission denied")
                                                                      : QStringLiteral("unknown error"));
    }
    if (refusal)
        *refusal = text;
    return false;
}
