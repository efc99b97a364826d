#pragma once

#include <QString>

// One forwarder per catalogue: an exclusive lock tied to a catalogue file for as long as this
// object holds it. The catalogue is known by what it is, not by the path that reached it:
//   - a lock file beside the catalogue's canonical path (symbolic links of the file or of its
//     folders resolved), named <base name>.forwarder.lock (TOVIN.forwarder.lock for
//     TOVIN.sqlite), so removing the catalogue with its -wal and -shm files (TOVIN.sqlite*)
//     leaves it in place; and
//   - a lock keyed by the catalogue file's device and inode in the machine's temporary
//     folder, so a hard link in another folder reaches the same lock.
// Each is an advisory lock (flock) on an open lock file that also names its holder (process,
// machine, program). The system drops the lock of a process that ended however it ended
// (killed, crashed), so such a lock is taken over at once; a lock of a process that still runs
// is never taken over. A lock file that was removed or replaced under its holder no longer
// counts as held: confirm() sees that.
class CatalogueLock
{
public:
    explicit CatalogueLock(const QString &databaseFile);
    ~CatalogueLock();
    CatalogueLock(const CatalogueLock &) = delete;
    CatalogueLock &operator=(const CatalogueLock &) = delete;

    // Takes the lock unless held already. False when another process (or another lock
    // object) holds it or it cannot be made: *refusal then says so in one line, naming the
    // database and the holder as far as the lock file tells (process, machine, program).
    bool tryLock(QString *refusal);
    // Whether the lock is still this object's: each lock file is still the one it locked
    // and the catalogue file is still the one it was taken for. When not (a lock file was
    // removed or replaced, the catalogue replaced), it is taken again; false with *refusal
    // when another process has it now.
    bool confirm(QString *refusal);
    bool isLocked() const;
    void unlock();

    QString databaseFile() const { return m_databaseFile; }
    // The lock file beside the catalogue (by its canonical path).
    QString lockFilePath() const;
    static QString lockFilePathFor(const QString &databaseFile);
    // The lock file of the catalogue file's identity; empty while the file does not exist.
    static QString identityLockPathFor(const QString &databaseFile);

private:
    struct Held
    {
        int fd = -1;
        QString path;
    };
    bool lockOne(const QString &path, Held *held, QString *refusal);
    static bool stillHeld(const Held &held);
    static void release(Held *held);
    QString holderText(int fd) const;

    QString m_databaseFile;
    Held m_pathLock;
    Held m_identityLock;
};
