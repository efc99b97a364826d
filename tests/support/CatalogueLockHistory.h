#pragma once

// Random histories of forwarders taking, confirming and giving up the lock of one catalogue
// (CatalogueLock) while the operator and another user act on its folder, checked after every
// step: for the test (fixed seeds) and its bench (any seed).
//
// The catalogue is a real SQLite file with a connection open on it. Locks are taken through its
// path, a symbolic link to it, a symbolic link to its folder and a hard link in another folder.
// Between them the catalogue is removed with its -wal and -shm files and made anew, the lock
// file is removed by hand, and things the server did not make are put at the lock file's name:
// a symbolic link to a file of the server's user, another user's file (when this process may
// give files away), a folder, a second name of a file of the server's user.
// After every step:
//   - every lock that thinks it holds confirms it, and at most one of them for a catalogue file
//     succeeds (a tick of every server: only one forwards);
//   - when none holds it, a new lock through the catalogue's path gets it (nothing put at the
//     lock file's name stops a server);
//   - nothing the server did not make was changed (bytes, mode, owner), written or removed;
//   - the connection's own locks on the catalogue (SQLite's record locks) are all still there.

#include "app/CatalogueLock.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <memory>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace CatalogueLockHistory {

// The record locks (fcntl, POSIX) process pid holds on the file (device, inode), as the
// system's lock table lists them.
inline int recordLocks(qint64 pid, quint64 device, quint64 inode)
{
    QFile f(QStringLiteral("/proc/locks"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> t = line.simplified().split(' ');
        if (t.size() < 6 || t.at(1) != "POSIX" || t.at(4).toLongLong() != pid)
            continue;
        const QList<QByteArray> id = t.at(5).split(':');
        if (id.size() == 3 && id.at(0).toUInt(nullptr, 16) == ::major(dev_t(device))
            && id.at(1).toUInt(nullptr, 16) == ::minor(dev_t(device)) && id.at(2).toULongLong() == inode)
            ++n;
    }
    return n;
}

inline bool identity(const QString &path, quint64 *device, quint64 *inode, bool follow = true)
{
    struct stat st = {};
    const QByteArray name = QFile::encodeName(path);
    if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return false;
    *device = quint64(st.st_dev);
    *inode = quint64(st.st_ino);
    return true;
}

// What is at a name, as far as a change to it would show.
inline QByteArray stateOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArrayLiteral("missing");
    QByteArray s = QByteArray::number(st.st_mode, 8) + ' ' + QByteArray::number(st.st_uid) + ' '
                   + QByteArray::number(qlonglong(st.st_size)) + ' ' + QByteArray::number(qulonglong(st.st_ino));
    if (S_ISLNK(st.st_mode))
        s += " -> " + QFile::encodeName(QFile::symLinkTarget(path));
    if (S_ISREG(st.st_mode)) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            s += ' ' + f.readAll();
    }
    return s;
}

struct Result
{
    QString failure;
    int steps = 0;
    int rounds = 0;     // confirmations of every holder
    int replaced = 0;   // catalogues removed and made anew
    int planted = 0;    // things put at the lock file's name
    int refusals = 0;   // tryLock refused
};

inline Result run(quint32 seed, int steps)
{
    Result r;
    QRandomGenerator rng(seed);
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    const QString file = data + QStringLiteral("/TOVIN.sqlite");
    const QString lockName = data + QStringLiteral("/TOVIN.forwarder.lock");
    const QString connection = QStringLiteral("lockhistory%1").arg(seed);
    const bool mayGiveAway = ::geteuid() == 0;
    ConnectionSettings cs;
    cs.dataFolder = data;
    cs.catalogue = QStringLiteral("TOVIN");

    const auto fail = [&](int step, const QString &what, const QString &text) {
        r.failure = QStringLiteral("seed %1, step %2 (%3): %4").arg(seed).arg(step).arg(what, text);
    };
    // The connection of the server's data module, having read its catalogue.
    const auto openCatalogue = [&] {
        QSqlDatabase db = SqlConnection::open(connection, cs);
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS EVENTS(ERI TEXT PRIMARY KEY)"));
        q.exec(QStringLiteral("SELECT COUNT(*) FROM EVENTS"));
        q.next();
    };
    try {
        openCatalogue();
    } catch (const std::exception &e) {
        r.failure = QString::fromUtf8(e.what());
        return r;
    }
    struct Closer
    {
        QString name;
        ~Closer() { SqlConnection::close(name); }
    } closer{connection};

    // The ways to the catalogue.
    QDir(root.path()).mkpath(QStringLiteral("sym"));
    QDir(root.path()).mkpath(QStringLiteral("hard"));
    QFile::link(file, root.filePath(QStringLiteral("sym/TOVIN.sqlite")));
    QFile::link(data, root.filePath(QStringLiteral("symdir")));
    const QString hard = root.filePath(QStringLiteral("hard/TOVIN.sqlite"));
    const auto relink = [&] {
        QFile::remove(hard);
        return ::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()) == 0;
    };
    relink();
    const QStringList paths{file, root.filePath(QStringLiteral("sym/TOVIN.sqlite")),
                            root.filePath(QStringLiteral("symdir/TOVIN.sqlite")), hard};

    // A file of the server's user that nothing may write, and what is put at the lock's name.
    const QString victim = root.filePath(QStringLiteral("victim"));
    {
        QFile v(victim);
        v.open(QIODevice::WriteOnly);
        v.write(QByteArray(1650, 'v'));
        v.close();
        QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QByteArray victimState = stateOf(victim);
    QByteArray plantedState; // empty: nothing planted

    std::array<std::unique_ptr<CatalogueLock>, 4> locks;
    std::array<QString, 4> lockPaths;

    for (int step = 1; step <= steps && r.failure.isEmpty(); ++step) {
        ++r.steps;
        const int slot = int(rng.bounded(int(locks.size())));
        CatalogueLock *lock = locks[slot].get();
        QString what;
        QString ignored;
        switch (rng.bounded(12)) {
        case 0:
        case 1:
            if (!lock) {
                lockPaths[slot] = paths.at(int(rng.bounded(int(paths.size()))));
                locks[slot] = std::make_unique<CatalogueLock>(lockPaths[slot]);
                lock = locks[slot].get();
            }
            what = QStringLiteral("lock %1 through %2").arg(slot).arg(lockPaths[slot]);
            if (!lock->tryLock(&ignored))
                ++r.refusals;
            break;
        case 2:
        case 3:
            if (!lock)
                continue;
            what = QStringLiteral("confirm %1").arg(slot);
            lock->confirm(&ignored);
            break;
        case 4:
            if (!lock)
                continue;
            what = QStringLiteral("unlock %1").arg(slot);
            lock->unlock();
            break;
        case 5:
            what = QStringLiteral("end %1").arg(slot);
            locks[slot].reset();
            break;
        case 6: {
            // The operator removes the catalogue as the README says; the data module opens
            // the file at the path again (made anew).
            what = QStringLiteral("rm TOVIN.sqlite*");
            SqlConnection::close(connection);
            for (const QString &name : QDir(data).entryList({QStringLiteral("TOVIN.sqlite*")}, QDir::Files))
                QFile::remove(QDir(data).filePath(name));
            try {
                openCatalogue();
            } catch (const std::exception &e) {
                fail(step, what, QString::fromUtf8(e.what()));
            }
            ++r.replaced;
            break;
        }
        case 7:
            what = QStringLiteral("rm TOVIN.forwarder.lock");
            if (plantedState.isEmpty())
                QFile::remove(lockName);
            break;
        case 8: {
            if (!plantedState.isEmpty() || QFileInfo::exists(lockName) || QFileInfo(lockName).isSymLink())
                continue;
            const int kind = int(rng.bounded(mayGiveAway ? 4 : 3));
            what = QStringLiteral("plant %1").arg(kind);
            bool ok = false;
            if (kind == 0) {
                ok = QFile::link(victim, lockName);
            } else if (kind == 1) {
                ok = QDir().mkdir(lockName);
            } else if (kind == 2) {
                ok = ::link(QFile::encodeName(victim).constData(), QFile::encodeName(lockName).constData()) == 0;
            } else {
                QFile f(lockName);
                ok = f.open(QIODevice::WriteOnly) && f.write("666\nEVIL\nEVILHOST\n") > 0;
                f.close();
                ok = ok && ::chown(QFile::encodeName(lockName).constData(), 65534, 65534) == 0;
            }
            if (!ok) {
                fail(step, what, QStringLiteral("cannot plant"));
                break;
            }
            plantedState = stateOf(lockName);
            ++r.planted;
            break;
        }
        case 9:
            if (plantedState.isEmpty())
                continue;
            what = QStringLiteral("unplant");
            if (QFileInfo(lockName).isDir() && !QFileInfo(lockName).isSymLink())
                QDir().rmdir(lockName);
            else
                QFile::remove(lockName);
            plantedState.clear();
            break;
        case 10:
            what = QStringLiteral("relink");
            relink();
            break;
        default: {
            // A tick of every server that holds its lock: at most one forwards per catalogue file.
            what = QStringLiteral("round");
            ++r.rounds;
            QList<QPair<quint64, quint64>> forwarding;
            for (std::size_t i = 0; i < locks.size(); ++i) {
                if (!locks[i] || !locks[i]->isLocked() || !locks[i]->confirm(&ignored))
                    continue;
                quint64 d = 0, n = 0;
                if (!identity(lockPaths[i], &d, &n))
                    continue;
                if (forwarding.contains(qMakePair(d, n))) {
                    fail(step, what, QStringLiteral("two locks hold catalogue file %1 (lock %2 through %3)")
                                         .arg(n)
                                         .arg(i)
                                         .arg(lockPaths[i]));
                    break;
                }
                forwarding.append(qMakePair(d, n));
            }
            break;
        }
        }
        if (!r.failure.isEmpty())
            break;

        // Nothing the server did not make has changed.
        if (stateOf(victim) != victimState)
            fail(step, what, QStringLiteral("the file of the server's user changed: %1").arg(QString::fromUtf8(stateOf(victim))));
        else if (!plantedState.isEmpty() && stateOf(lockName) != plantedState)
            fail(step, what, QStringLiteral("what was put at the lock's name changed: %1 -> %2")
                                 .arg(QString::fromUtf8(plantedState), QString::fromUtf8(stateOf(lockName))));
        if (!r.failure.isEmpty())
            break;
        // SQLite's own locks on the catalogue are all still there.
        quint64 device = 0, inode = 0;
        if (identity(file, &device, &inode) && recordLocks(::getpid(), device, inode) < 1) {
            fail(step, what, QStringLiteral("the connection lost its record locks on the catalogue"));
            break;
        }
        // Nothing stops a server when none holds the lock.
        bool held = false;
        for (const auto &l : locks)
            held = held || (l && l->isLocked());
        if (!held) {
            CatalogueLock probe(file);
            QString refusal;
            if (!probe.tryLock(&refusal)) {
                fail(step, what, QStringLiteral("no server holds the lock, yet it was refused: %1").arg(refusal));
                break;
            }
            if (refusal.contains(QLatin1String("EVIL"))) {
                fail(step, what, QStringLiteral("a refusal read another user's text"));
                break;
            }
        }
    }
    for (auto &l : locks)
        l.reset();
    if (r.failure.isEmpty() && plantedState.isEmpty() && (QFileInfo::exists(lockName) || QFileInfo(lockName).isSymLink()))
        r.failure = QStringLiteral("seed %1: a lock file is left behind after every lock ended").arg(seed);
    if (QFileInfo(lockName).isDir() && !QFileInfo(lockName).isSymLink())
        QDir().rmdir(lockName);
    return r;
}

} // namespace CatalogueLockHistory
