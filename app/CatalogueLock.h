#pragma once

#include <QString>

#include <memory>

class QLockFile;

// One forwarder per catalogue: an exclusive lock tied to a catalogue file, held in a lock
// file beside it (<file>.lock) for as long as this object holds it. A lock left behind by
// a process that ended without releasing it (killed, crashed) on this machine is taken
// over; a lock of a process that still runs, here or on another machine, is never taken
// over, however old it is.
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
    bool isLocked() const;

    QString databaseFile() const { return m_databaseFile; }
    QString lockFilePath() const;
    static QString lockFilePathFor(const QString &databaseFile);

private:
    QString m_databaseFile;
    std::unique_ptr<QLockFile> m_lock;
};
