#pragma once

// KxnPathWatch: tells, with one cheap call, whether a file path may have come to name
// another file than it did when the watch was set. A keeper of an open file (the record
// identifiers' control file) asks it under its lock instead of looking the path up again
// in full each time, and looks the path up in full only when the answer is "changed".
//
// What changes the answer: the file removed, renamed, linked over or its attributes
// changed; on every directory of the path, the entry of the next name created, removed
// or renamed, or the directory itself removed, renamed or unmounted; an overflow of the
// event queue. Some of these do not change what the path names (a chmod): the caller's
// full look-up then finds the same file. What is not seen: a file system mounted over a
// directory of the path after the watch was set.
//
// One watch per path is shared by the whole process (forPath); it uses one inotify
// instance and one watch per directory of the path. A path that is not absolute, holds a
// symbolic link or "." / ".." parts, lies on a file system other machines may change
// (network shares: their changes do not pass through this kernel), or cannot be watched
// (no inotify, limits reached) gets no watch: the caller then looks the path up in full
// every time.

#include <QByteArray>
#include <QMutex>

#include <memory>
#include <string>
#include <vector>

class KxnPathWatch
{
public:
    // The process's watch of an absolute path, or null when the path cannot be watched.
    static std::shared_ptr<KxnPathWatch> forPath(const QByteArray &path);

    ~KxnPathWatch();
    KxnPathWatch(const KxnPathWatch &) = delete;
    KxnPathWatch &operator=(const KxnPathWatch &) = delete;

    // A number that moves on whenever something may have changed what the path names
    // (one non-blocking read of the event queue when nothing did). Zero when the watch
    // has failed: the caller then looks the path up in full.
    quint64 serial();

    // After a change was seen: the watches are set again on what the path names now.
    // Read serial() after this, then look the path up in full: a change from here on
    // moves the serial on.
    void rearm();

private:
    explicit KxnPathWatch(const QByteArray &path);
    bool arm();
    void disarm();
    void drain();

    struct Dir
    {
        int wd;
        std::string entry;   // the name of the path's next part inside this directory
    };

    QMutex m_mutex;
    const QByteArray m_path;
    int m_fd = -1;
    int m_fileWd = -1;
    std::vector<Dir> m_dirs;
    quint64 m_serial = 1;
    bool m_changed = false;   // a change seen since the watches were set
};
