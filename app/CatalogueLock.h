#pragma once

#include <QString>

struct stat;

// A file of the server's own, fit to be read and written beside the catalogue: a plain file of
// this user with one name (never a device, a folder, another user's file or a second name of
// some other file). The lock file, the journal of unmarked rows and the like are used only then.
bool isOwnFile(const struct stat &st);

// One forwarder per catalogue: an exclusive lock tied to a catalogue file for as long as this
// object holds it. The catalogue is known by what it is, not by the path that reached it. Two
// advisory locks of the system (flock) make the lock:
//   - one on the catalogue file itself, through a descriptor of its own that neither reads nor
//     writes: it is the file's lock whatever path reaches the file (a symbolic link, a hard link
//     in another folder, a server with another temporary folder or another login), and only a
//     user who may open the catalogue can take it. SQLite's own locks are record locks (fcntl),
//     which flock neither sees nor changes; since closing any descriptor of a file drops the
//     record locks the process holds on it, that descriptor stays open while the file can still
//     be opened (see the source). On a network file system (NFS, SMB), where the system would
//     make flock a record lock, the catalogue file is not locked: the lock file does the work.
//   - one on a lock file beside the catalogue's canonical path (symbolic links of the file or of
//     its folders resolved), named <base name>.forwarder.lock (TOVIN.forwarder.lock for
//     TOVIN.sqlite), so removing the catalogue with its -wal and -shm files (TOVIN.sqlite*)
//     leaves the lock in place until the forwarder has locked the new file too. The lock file
//     is the server's own: made owner-only when missing, never opened through a symbolic link,
//     and written (its holder: process, program, machine) only when it is a plain file of this
//     user with one name. Anything else at that name (a link, another user's file, a folder) is
//     left alone and not used; the lock on the catalogue file holds all the same.
// The system drops the locks of a process that ended however it ended (killed, crashed), so
// such a lock is taken over at once; a lock of a process that still runs is never taken over.
class CatalogueLock
{
public:
    explicit CatalogueLock(const QString &databaseFile);
    ~CatalogueLock();
    CatalogueLock(const CatalogueLock &) = delete;
    CatalogueLock &operator=(const CatalogueLock &) = delete;

    // Takes the lock unless held already. False when another process (or another lock
    // object) holds it or it cannot be taken: *refusal then says so in one line, naming the
    // database and the holder as far as the system's lock table (or, for a holder on another
    // machine, this user's lock file) tells: process, machine, program.
    bool tryLock(QString *refusal);
    // Whether the lock is still this object's: the lock file is still the one it locked and
    // the catalogue file at the path is still the one it locked (a catalogue removed and made
    // anew, or replaced, is locked again). False with *refusal when another process has it
    // now (the lock is then given up) or when the catalogue file is missing for the moment
    // (the lock file stays held).
    bool confirm(QString *refusal);
    bool isLocked() const { return m_locked; }
    void unlock();

    QString databaseFile() const { return m_databaseFile; }
    // The lock file beside the catalogue (by its canonical path).
    QString lockFilePath() const;
    static QString lockFilePathFor(const QString &databaseFile);

private:
    struct Held
    {
        int fd = -1;
        QString path;
    };
    struct Identity
    {
        bool taken = false;   // locked, or left unlocked on a network file system
        bool locked = false;  // this object holds the flock of the catalogue's descriptor
        quint64 device = 0;
        quint64 inode = 0;
    };
    enum class Outcome { Taken, NotUsed, Refused };

    Outcome lockFile(const QString &path, QString *refusal);
    Outcome lockCatalogue(QString *refusal);
    void releaseFile();
    void releaseCatalogue();
    QString busy(const QString &holder) const;
    QString failure(const QString &path, const QString &cause) const;

    QString m_databaseFile;
    bool m_locked = false;
    Held m_file;
    Identity m_identity;
};
