#include "framework/core/files/KxPathWatch.h"

#include <QMutexLocker>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr uint32_t kFileEvents = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;
constexpr uint32_t kDirEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr uint32_t kDirGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// True when the path is absolute and names its file without symbolic links, "." or ".."
// parts or doubled separators: then watching the directories it spells watches what it
// names.
bool isPlainAbsolute(const QByteArray &path)
{
    if (path.size() < 2 || path.front() != '/' || path.back() == '/')
        return false;
    char *real = ::realpath(path.constData(), nullptr);
    if (!real)
        return false;
    const bool same = std::strcmp(real, path.constData()) == 0;
    std::free(real);
    return same;
}

// True when the path lies on a file system of this machine, whose changes all pass
// through this kernel and are seen by inotify (a network file system's changes made by
// other machines are not).
bool isLocalFileSystem(const char *path)
{
    struct statfs fs = {};
    if (::statfs(path, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:       // ext2, ext3, ext4
    case 0x58465342UL:   // xfs
    case 0x9123683EUL:   // btrfs
    case 0x01021994UL:   // tmpfs
    case 0x794C7630UL:   // overlayfs
    case 0xF2F52010UL:   // f2fs
    case 0x2FC12FC1UL:   // zfs
        return true;
    default:
        return false;
    }
}

struct Registry
{
    QMutex mutex;
    std::map<QByteArray, std::weak_ptr<KxnPathWatch>> watches;
    pid_t pid = 0;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

std::shared_ptr<KxnPathWatch> KxnPathWatch::forPath(const QByteArray &path)
{
    if (!isPlainAbsolute(path))
        return nullptr;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // A child process never reads its parent's event queue: the queue is shared with the
    // parent, and what one of them reads the other would miss.
    if (r.pid != ::getpid()) {
        r.watches.clear();
        r.pid = ::getpid();
    }
    auto it = r.watches.find(path);
    if (it != r.watches.end())
        if (std::shared_ptr<KxnPathWatch> w = it->second.lock())
            return w;
    std::shared_ptr<KxnPathWatch> w(new KxnPathWatch(path));
    if (!w->arm())
        return nullptr;
    r.watches[path] = w;
    return w;
}

KxnPathWatch::KxnPathWatch(const QByteArray &path) : m_path(path) {}

KxnPathWatch::~KxnPathWatch()
{
    disarm();
}

bool KxnPathWatch::arm()
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return false;
    m_fileWd = ::inotify_add_watch(m_fd, m_path.constData(), kFileEvents);
    if (m_fileWd < 0 || !isLocalFileSystem(m_path.constData())) {
        disarm();
        return false;
    }
    // Every directory of the path, from the root down, with the name of the part in it.
    for (qsizetype slash = 0; slash >= 0 && slash < m_path.size();) {
        const qsizetype next = m_path.indexOf('/', slash + 1);
        const QByteArray dir = slash == 0 ? QByteArray("/") : m_path.left(slash);
        const QByteArray entry = m_path.mid(slash + 1, next < 0 ? -1 : next - slash - 1);
        const int wd = ::inotify_add_watch(m_fd, dir.constData(), kDirEvents);
        if (wd < 0 || !isLocalFileSystem(dir.constData())) {
            disarm();
            return false;
        }
        m_dirs.push_back({wd, entry.toStdString()});
        slash = next;
    }
    m_changed = false;
    return true;
}

void KxnPathWatch::disarm()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_fileWd = -1;
    m_dirs.clear();
}

void KxnPathWatch::drain()
{
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {   // the queue cannot be read: nothing can be told any more
            disarm();
            return;
        }
        for (const char *p = buf; p < buf + n;) {
            const auto *ev = reinterpret_cast<const inotify_event *>(p);
            p += sizeof(inotify_event) + ev->len;
            bool relevant = (ev->mask & IN_Q_OVERFLOW) || ev->wd == m_fileWd;
            for (const Dir &d : m_dirs) {
                if (relevant)
                    break;
                if (d.wd != ev->wd)
                    continue;
                relevant = (ev->mask & kDirGone) || (ev->len > 0 && d.entry == ev->name);
            }
            if (relevant) {
                m_changed = true;
                ++m_serial;
            }
        }
    }
}

quint64 KxnPathWatch::serial()
{
    QMutexLocker lock(&m_mutex);
    if (m_fd < 0)
        return 0;
    drain();
    return m_fd < 0 ? 0 : m_serial;
}

void KxnPathWatch::rearm()
{
    QMutexLocker lock(&m_mutex);
    if (m_fd >= 0)
        drain();
    if (m_fd >= 0 && !m_changed)
        return;
    disarm();
    if (arm())
        ++m_serial;
}
