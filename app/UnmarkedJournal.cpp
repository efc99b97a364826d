#include "app/UnmarkedJournal.h"

#include "app/CatalogueLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString journalErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

int journalHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// The folder's entry for a file just created reaches the disk too.
void syncJournalFolder(const QString &file)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString UnmarkedJournal::foreignText()
{
    return QStringLiteral("not a plain file of this user with one name (a link, another user's file): left alone");
}

void UnmarkedJournal::setPath(const QString &path)
{
    m_path = path;
    m_foreign = false;
    m_appendable = false; // known once the file was read or written whole
}

QByteArray UnmarkedJournal::encode(const QString &eri)
{
    QString out;
    out.reserve(eri.size() + 8);
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < eri.size(); ++i) {
        const QChar c = eri.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < eri.size() && eri.at(i + 1).isLowSurrogate()) {
            out += c;
            out += eri.at(++i);
        } else if (c.isSurrogate()) {
            out += QLatin1String("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(hex[(u >> shift) & 15]);
        } else if (u == u'\\') {
            out += QLatin1String("\\\\");
        } else if (u < 0x20 || u == 0x7f) {
            out += QLatin1String("\\x");
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 15]);
        } else {
            out += c;
        }
    }
    return out.toUtf8();
}

std::optional<QString> UnmarkedJournal::decode(QByteArrayView line)
{
    if (line.endsWith('\r')) // a line end of an editor; the journal writes a carriage return escaped
        line.chop(1);
    if (line.isEmpty())
        return std::nullopt;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(line);
    if (utf8.hasError())
        return std::nullopt;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (i + 1 >= text.size())
            return std::nullopt;
        const QChar kind = text.at(++i);
        if (kind == u'\\') {
            out += kind;
            continue;
        }
        const int digits = kind == u'x' ? 2 : kind == u'u' ? 4 : 0;
        if (digits == 0)
            return std::nullopt;
        int value = 0;
        for (int d = 1; d <= digits; ++d) {
            if (i + d >= text.size())
                return std::nullopt;
            const int v = journalHexDigit(text.at(i + d));
            if (v < 0)
                return std::nullopt;
            value = value * 16 + v;
        }
        i += digits;
        out += QChar(char16_t(value));
    }
    return out;
}

QSet<QString> UnmarkedJournal::load(int *skipped)
{
    QSet<QString> eris;
    int bad = 0;
    m_foreign = false;
    const QByteArray name = QFile::encodeName(m_path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 && errno == ENOENT) {
        m_appendable = true;
    } else {
        // Only a file of the server's own is read: never through a link, never a file another
        // user put there (it could name rows as posted that never were).
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 || ::fstat(fd, &st) != 0 || !isOwnFile(st)) {
            m_foreign = fd >= 0 || errno == ELOOP;
            if (fd >= 0)
                ::close(fd);
            m_appendable = false;
            if (skipped)
                *skipped = 0;
            return eris;
        }
        QByteArray data;
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            data.append(buf, qsizetype(n));
        }
        ::close(fd);
        qsizetype from = 0;
        while (from < data.size()) {
            const qsizetype end = data.indexOf('\n', from);
            if (end < 0) {
                ++bad; // cut off before its line end: not a whole identifier
                break;
            }
            const QByteArrayView line(data.constData() + from, end - from);
            if (const auto eri = decode(line))
                eris.insert(*eri);
            else if (!line.isEmpty())
                ++bad;
            from = end + 1;
        }
        m_appendable = data.isEmpty() || data.endsWith('\n');
    }
    if (skipped)
        *skipped = bad;
    return eris;
}

bool UnmarkedJournal::append(const QString &eri, QString *error)
{
    if (m_foreign) {
        if (error)
            *error = foreignText();
        return false;
    }
    if (!m_appendable) {
        if (error)
            *error = QStringLiteral("the journal has to be written whole");
        return false;
    }
    const QByteArray line = encode(eri) + '\n';
    const QByteArray name = QFile::encodeName(m_path);
    constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    bool created = true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    int fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(name.constData(), flags);
    }
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !isOwnFile(st)) {
        const int code = fd < 0 ? errno : EINVAL;
        if (fd >= 0 || code == ELOOP) {
            // Another user's file, or a link, came there since: left alone from now on.
            m_foreign = true;
            if (fd >= 0)
                ::close(fd);
            if (error)
                *error = foreignText();
            return false;
        }
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = journalErrnoText(code);
        return false;
    }
    qsizetype written = 0;
    int code = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            code = n < 0 ? errno : ENOSPC;
            break;
        }
        written += n;
    }
    if (code == 0 && ::fdatasync(fd) != 0)
        code = errno;
    if (code != 0) {
        // What was written of the line goes again, so that the next line does not run into
        // it; should that fail too, the file is written whole next time.
        if (written > 0 && ::ftruncate(fd, st.st_size) != 0)
            m_appendable = false;
        ::close(fd);
        if (created)
            ::unlink(name.constData());
        if (error)
            *error = journalErrnoText(code);
        return false;
    }
    ::close(fd);
    if (created)
        syncJournalFolder(m_path);
    return true;
}

bool UnmarkedJournal::rewrite(const QSet<QString> &eris, QString *error)
{
    // A file the server did not make is neither removed nor replaced.
    struct stat st {};
    if (::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && !isOwnFile(st))
        m_foreign = true;
    if (m_foreign) {
        if (error)
            *error = foreignText();
        return false;
    }
    if (eris.isEmpty()) {
        // An old journal left behind would only cost a mark again.
        QFile::remove(m_path);
        m_appendable = !QFile::exists(m_path);
        return true;
    }
    QList<QString> sorted(eris.begin(), eris.end());
    std::sort(sorted.begin(), sorted.end());
    QByteArray data;
    for (const QString &eri : std::as_const(sorted))
        data += encode(eri) + '\n';
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Written whole beside the old one, which it replaces only once complete and on disk.
    QSaveFile f(m_path);
    QString why;
    if (!f.open(QIODevice::WriteOnly)) {
        why = f.errorString();
    } else {
        // It names messages of the catalogue: readable by the owner only.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (f.write(data) != data.size() || !f.flush() || !f.commit())
            why = f.errorString();
    }
    if (why.isEmpty()) {
        m_appendable = true;
        return true;
    }
    if (f.isOpen())
        f.cancelWriting();
    if (error)
        *error = why.isEmpty() ? QStringLiteral("unknown error") : why;
    return false;
}
