#include "framework/core/ids/KxERI.h"

#include "framework/core/files/KXFile.h"
#include "framework/core/files/KxPathWatch.h"
#include "framework/core/env/KXSysInfo.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Clock.h"
#include "platform/win/PathPolicy.h"
#include "platform/win/FileLock.h"
#include "platform/sql/SqlError.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <map>
#include <tuple>
#include <charconv>
#include <atomic>
#include <pthread.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
KxnERI *g_defaultEri = nullptr;

qint64 secondOf(const Clock::Parts &t)
{
    return ((((qint64(t.year) * 12 + t.month) * 31 + t.day) * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
}

// Counts the forks of this process (the child's copy counts one more), so a generator
// can tell a forked child without asking the system for the process id every time.
std::atomic<quint64> g_forks{0};
quint64 forkGeneration()
{
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    Q_UNUSED(registered);
    return g_forks.load(std::memory_order_relaxed);
}
QString &defaultSeqConnection()
{
    static QString name;
    return name;
}

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}
} // namespace

QString IntToBase(quint32 value, const QString &alphabet, int width)
{
    const quint32 base = quint32(alphabet.size());
    if (base < 2)
        return {};
    // Digits are written from the right into a buffer and copied out once
    // (32 digits hold any 32-bit value in base 2).
    QChar buf[32];
    int first = 32;
    do {
        buf[--first] = alphabet[int(value % base)];
        value /= base;
    } while (value > 0);
    const int count = 32 - first;
    if (width <= 0 || width == count)
        return QString(buf + first, count);
    if (count > width)
        return QString(buf + first, width); // the leftmost digits
    QString digits(width, alphabet[0]);
    std::copy(buf + first, buf + 32, digits.begin() + (width - count));
    return digits;
}

qint32 BaseToInt(const QString &text, const QString &alphabet)
{
    const quint32 base = quint32(alphabet.size());
    quint32 result = 0; // unsigned arithmetic wraps like the original 32-bit sum
    for (QChar c : text) {
        const qint32 digit = qint32(alphabet.indexOf(c));
        result = result * base + quint32(digit);
    }
    return qint32(result);
}

KxnERI::KxnERI(QObject *owner) : QObject(owner)
{
    m_tableBankCnt = KxERIDefaults::TableBankCnt;
    m_tableBankNr = KxERIDefaults::TableBankNr;
    m_siteBankCnt = KxERIDefaults::SiteBankCnt;
    m_siteBankNr = KxERIDefaults::SiteBankNr;
    m_serialBankCnt = KxERIDefaults::SerialBankCnt;
    m_serialBankNr = KxERIDefaults::SerialBankNr;
    m_category = KxERIDefaults::Category;
    if (SysInfo()) {
        bool ok = false;
        const int company = SysInfo()->CompanyNr.toInt(&ok);
        m_siteNr = (ok && company >= 0) ? company : 0;
    }
    SetDatePartitionCnt(2);
}

// The days an identifier's date field can count.
static constexpr int kDateRange = 37200;

static void checkCount(int count)
{
    if (count < 1)
        throw std::invalid_argument("ERI: bank count can NOT less than 1 !");
    // More banks than numbers would give banks of size 0 (and a division by zero).
    if (count > KxnERI::Range)
        throw std::invalid_argument("ERI: bank count can NOT more than 46656 !");
}

void KxnERI::SetTableBankCnt(int count)
{
    checkCount(count);
    m_tableBankCnt = count;
    if (m_tableBankNr >= count)
        m_tableBankNr = 0;
}

void KxnERI::SetTableBankNr(int nr)
{
    m_tableBankNr = (nr >= 0 && nr < m_tableBankCnt) ? nr : 0;
}

void KxnERI::SetSiteBankCnt(int count)
{
    checkCount(count);
    m_siteBankCnt = count;
    if (m_siteBankNr >= count)
        m_siteBankNr = 0;
}

void KxnERI::SetSiteBankNr(int nr)
{
    m_siteBankNr = (nr >= 0 && nr < m_siteBankCnt) ? nr : 0;
}

void KxnERI::SetSerialBankCnt(int count)
{
    checkCount(count);
    m_serialBankCnt = count;
    if (m_serialBankNr >= count)
        m_serialBankNr = 0;
}

void KxnERI::SetSerialBankNr(int nr)
{
    m_serialBankNr = (nr >= 0 && nr < m_serialBankCnt) ? nr : 0;
}

void KxnERI::SetDatePartitionCnt(int count)
{
    if (count < 2)
        throw std::invalid_argument("ERI: Date partition count can NOT less than 2 !");
    if (count > kDateRange)
        throw std::invalid_argument("ERI: Date partition count can NOT more than 37200 !");
    m_datePartCnt = count;
    m_datePartSize = kDateRange / count;
}

void KxnERI::SetERI(const QString &eri)
{
    m_eri = eri;
    ParseERI();
}

void KxnERI::SetDateTime(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    m_year = d.year();
    m_month = d.month();
    m_day = d.day();
    m_hour = t.hour();
    m_minute = t.minute();
    m_second = t.second();
}

int KxnERI::TimeNumber() const
{
    const int s = m_hour * 3600 + m_minute * 60 + m_second;
    return s % 43200;
}

int KxnERI::DateNumber() const
{
    const int s = m_hour * 3600 + m_minute * 60 + m_second;
    const int half = s / 43200;
    const int yy = ((m_year % 100) + 100) % 100;
    return (yy * 372 + (m_month - 1) * 31 + (m_day - 1)) % m_datePartSize + m_datePartSize * half;
}

namespace {
// IntToBase(value, KxBase36, width) written into `out` (width characters).
QChar *putBase36(QChar *out, quint32 value, int width)
{
    // The parts of an identifier fit their width: their digits are written directly.
    if (width == 3 && value < quint32(KxnERI::Range)) {
        out[0] = QLatin1Char(KxBase36[value / 1296]);
        out[1] = QLatin1Char(KxBase36[value / 36 % 36]);
        out[2] = QLatin1Char(KxBase36[value % 36]);
        return out + 3;
    }
    char buf[8];
    int first = 8;
    do {
        buf[--first] = KxBase36[value % 36];
        value /= 36;
    } while (value > 0);
    const int count = 8 - first;
    for (int i = count; i < width; ++i)
        *out++ = QLatin1Char('0');
    for (int i = 0; i < qMin(count, width); ++i)
        *out++ = QLatin1Char(buf[first + i]); // the leftmost digits of a longer result
    return out;
}
} // namespace

void KxnERI::ComposeERI()
{
    const int s = m_hour * 3600 + m_minute * 60 + m_second;
    m_halfDay = s / 43200;
    const int serial = m_serialNr >= 0 ? m_serialNr % SerialBankSize() : 0;
    QString eri(16, Qt::Uninitialized);
    QChar *c = eri.data();
    c = putBase36(c, quint32(m_tableBankNr * TableBankSize() + m_tableNr), 3);
    c = putBase36(c, quint32(m_siteBankNr * SiteBankSize() + m_siteNr), 3);
    c = putBase36(c, quint32(m_category), 1);
    c = putBase36(c, quint32(DateNumber()), 3);
    c = putBase36(c, quint32(TimeNumber()), 3);
    putBase36(c, quint32(m_serialBankNr * SerialBankSize() + serial), 3);
    m_eri = std::move(eri);
}

void KxnERI::ParseERI()
{
    if (m_eri.size() < 16)
        return;
    const QString a = QLatin1String(KxBase36);
    const int t = BaseToInt(m_eri.mid(0, 3), a);
    m_tableBankNr = t / TableBankSize();
    m_tableNr = t % TableBankSize();
    const int site = BaseToInt(m_eri.mid(3, 3), a);
    m_siteBankNr = site / SiteBankSize();
    m_siteNr = site % SiteBankSize();
    m_category = BaseToInt(m_eri.mid(6, 1), a);
    const int f = BaseToInt(m_eri.mid(7, 3), a);
    m_halfDay = f / m_datePartSize;
    const int r = f % m_datePartSize;
    m_year = r / 372;
    m_month = (r % 372) / 31 + 1;
    m_day = (r % 372) % 31 + 1;
    const int s = BaseToInt(m_eri.mid(10, 3), a) + m_halfDay * 43200;
    m_hour = s / 3600;
    m_minute = (s % 3600) / 60;
    m_second = s % 60;
    const int serial = BaseToInt(m_eri.mid(13, 3), a);
    m_serialBankNr = serial / SerialBankSize();
    m_serialNr = serial % SerialBankSize();
}

int KxnERI::TableNrOfERI(const QString &eri)
{
    if (eri.size() <= 2)
        return -1;
    const int v = BaseToInt(eri.left(3), QLatin1String(KxBase36));
    return v % (Range / KxERIDefaults::TableBankCnt);
}

QString KxnERI::CtlFileName() const
{
    if (!m_ctlFile.isEmpty())
        return m_ctlFile;
    return SysInfo() ? SysInfo()->GetSeqFileName() : QString();
}

int KxnERI::EffectiveShareMode() const
{
    if (m_shareMode >= 0)
        return m_shareMode;
    return SysInfo() ? SysInfo()->ShareMode : 0;
}

void KxnERI::SetDefaultSeqConnectionName(const QString &name)
{
    defaultSeqConnection() = name;
}

QString KxnERI::DefaultSeqConnectionName()
{
    return defaultSeqConnection();
}

KxnERI::~KxnERI()
{
    closeCtlFile();
}

void KxnERI::closeCtlFile()
{
    delete m_ctl;
    m_ctl = nullptr;
    m_ctlOpenName.clear();
    m_pathWatch.reset();
    m_pathWatchTried = false;
    m_watchSerial = 0;
}

int KxnERI::lockCtlFile(const QString &fileName, bool trustedName)
{
    // The name in the file system's encoding, made again only for another name.
    if (m_ctlPathName != fileName) {
        m_ctlPath = QFile::encodeName(fileName);
        m_ctlPathName = fileName;
    }
    const QByteArray &path = m_ctlPath;
    // A stale open file is dropped and the named one opened; a path replaced
    // again and again under us gives up after a few rounds.
    for (int round = 0;; ++round) {
        if (m_ctl && (m_ctlOpenName != fileName || m_ctlOpenFork != forkGeneration()))
            closeCtlFile();
        if (!m_ctl) {
            auto *file = new KxnFile(this);
            file->SetFileName(fileName);
            if (!file->OpenAlways()) {
                const int err = file->LastErrno();
                delete file;
                fail(QStringLiteral("ERI: cannot open the control file %1: %2")
                         .arg(fileName, QString::fromLocal8Bit(std::strerror(err))));
            }
            struct stat opened = {};
            if (::fstat(file->FileHandle(), &opened) != 0) {
                const int err = errno;
                delete file;
                fail(QStringLiteral("ERI: cannot read the state of the control file %1: %2")
                         .arg(fileName, QString::fromLocal8Bit(std::strerror(err))));
            }
            m_ctl = file;
            m_ctlOpenName = fileName;
            m_ctlOpenFork = forkGeneration();
            m_ctlDev = quint64(opened.st_dev);
            m_ctlIno = quint64(opened.st_ino);
            // When the file was made (where the file system keeps it): a file made again
            // under a freed inode number is another counter.
            struct statx made = {};
            m_ctlBirth = ::statx(m_ctl->FileHandle(), "", AT_EMPTY_PATH, STATX_BTIME, &made) == 0
                                 && (made.stx_mask & STATX_BTIME)
                             ? qint64(made.stx_btime.tv_sec) * 1000000000 + made.stx_btime.tv_nsec
                             : 0;
        }
        const int fd = m_ctl->FileHandle();
        if (!FileLock::lockWithTimeout(fd, 0, 1, m_lockTimeoutMs)) {
            const int err = errno;
            closeCtlFile();
            fail(QStringLiteral("ERI: cannot lock the control file %1: %2")
                     .arg(fileName, QString::fromLocal8Bit(std::strerror(err))));
        }
        // Under the lock: is the open file still the one the path names? While nothing
        // happened to the path since it last did, its watch answers with one read of its
        // event queue; else the path is looked up in full, the watch set again first so
        // that a change from then on is seen. (The open file's own identity never
        // changes: it was read when the file was opened.)
        if (m_watchSerial != 0 && m_pathWatch && m_pathWatch->serial() == m_watchSerial)
            return fd;
        if (!m_pathWatchTried) {
            m_pathWatch = KxnPathWatch::forPath(path);
            m_pathWatchTried = true;
        }
        quint64 serial = 0;
        if (m_pathWatch) {
            m_pathWatch->rearm();
            serial = m_pathWatch->serial();
        }
        struct stat named = {};
        if (::stat(path.constData(), &named) == 0 && quint64(named.st_dev) == m_ctlDev
            && quint64(named.st_ino) == m_ctlIno) {
            m_watchSerial = serial;
            return fd;
        }
        FileLock::unlock(fd, 0, 1);
        closeCtlFile();
        // A name taken from the remembered look-up is looked up again in full.
        if (trustedName)
            return -1;
        if (round >= 4)
            fail(QStringLiteral("ERI: the control file %1 keeps being replaced").arg(fileName));
    }
}

QString KxnERI::resolveCtlFileName(bool &remembered)
{
    remembered = false;
    if (!m_ctlFile.isEmpty())
        return m_ctlFile;
    KxnSystemInfo *sys = SysInfo();
    if (!sys)
        return {};
    // The environment's name costs a folder look-up for the file's spelling on disk.
    // When the same environment settings gave the name spelled exactly as asked, the
    // name is taken again: the check under the lock (the path names the open file)
    // proves the file still exists under that spelling, which is all the look-up would
    // find; a failed check looks the name up again in full.
    const QString base = sys->ShareMode == 0 ? sys->GetSystemPath() : sys->InstallRoot();
    if (m_seqSys == sys && m_seqShareMode == sys->ShareMode && m_seqSystem == sys->System && m_seqBase == base
        && !m_seqName.isEmpty()) {
        remembered = true;
        return m_seqName;
    }
    const QString name = sys->GetSeqFileName();
    const bool exact = name == PathPolicy::folder(base) + sys->System + QStringLiteral(".seq");
    m_seqSys = exact ? sys : nullptr;
    m_seqShareMode = sys->ShareMode;
    m_seqSystem = sys->System;
    m_seqBase = base;
    m_seqName = exact ? name : QString();
    return name;
}

// The counter text read from the control file: the text up to the first blank (or zero
// byte), trimmed, as a decimal integer with an optional sign (0 when it is anything else
// or out of range).
int KxnERI::counterValue(const char *text, int size)
{
    const char *end = text;
    while (end < text + size && *end != ' ' && *end != '\0')
        ++end;
    const auto space = [](char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (text < end && space(*text))
        ++text;
    while (end > text && space(end[-1]))
        --end;
    if (text < end && *text == '+' && end - text > 1 && text[1] != '-')
        ++text;
    int value = 0;
    const auto r = std::from_chars(text, end, value);
    return (text < end && r.ec == std::errc() && r.ptr == end) ? value : 0;
}

std::pair<int, int> KxnERI::reserveFromCtlFile(int count)
{
    bool remembered = false;
    QString fileName = resolveCtlFileName(remembered);
    if (fileName.isEmpty())
        fail(QStringLiteral("ERI: no serial-number control file"));
    int fd = lockCtlFile(fileName, remembered);
    if (fd < 0) {
        m_seqName.clear();
        fileName = resolveCtlFileName(remembered);
        if (fileName.isEmpty())
            fail(QStringLiteral("ERI: no serial-number control file"));
        fd = lockCtlFile(fileName, false);
    }
    char buf[8];
    ssize_t n;
    do {
        n = ::pread(fd, buf, sizeof buf, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int err = errno;
        FileLock::unlock(fd, 0, 1);
        fail(QStringLiteral("ERI: cannot read the control file %1: %2")
                 .arg(fileName, QString::fromLocal8Bit(std::strerror(err))));
    }
    const int bank = SerialBankSize();
    int serial = m_serialNr;
    if (n > 0)
        serial = counterValue(buf, int(n));
    // The serial stays inside its bank: a value at or past the bank size (or a
    // negative one) starts the bank again, and a block stops at the bank's last number.
    if (serial < 0 || serial >= bank)
        serial = 0;
    const int taken = std::min(count, bank - serial);
    const int next = serial + taken >= bank ? 0 : serial + taken;
    // "%-8d": the number, then blanks up to 8 characters.
    char out[16];
    qsizetype len = std::to_chars(out, out + sizeof out, next).ptr - out;
    for (; len < 8; ++len)
        out[len] = ' ';
    ssize_t w;
    do {
        w = ::pwrite(fd, out, size_t(len), 0);
    } while (w < 0 && errno == EINTR);
    const int werr = errno;
    FileLock::unlock(fd, 0, 1);
    if (w != len)
        fail(QStringLiteral("ERI: cannot write the control file %1: %2")
                 .arg(fileName, QString::fromLocal8Bit(std::strerror(werr))));
    m_block.source = fileName;
    return {serial, taken};
}

QString KxnERI::seqConnectionName() const
{
    return m_seqConnection.isEmpty() ? defaultSeqConnection() : m_seqConnection;
}

std::pair<int, int> KxnERI::reserveFromSeqCount(int count)
{
    const QString conn = seqConnectionName();
    if (conn.isEmpty() || !QSqlDatabase::contains(conn))
        fail(QStringLiteral("ERI: no database connection for SeqCount"));
    QSqlDatabase db = QSqlDatabase::database(conn, false);
    if (!db.isOpen())
        fail(QStringLiteral("ERI: the SeqCount connection %1 is not open").arg(conn));
    // The table holds the last number handed out. One statement moves it on by `count`
    // and returns it: past the bank's end the bank starts again at 0, and a block that
    // would cross the end stops at the bank's last number.
    const bool mssql = KxSql::engineOf(db) == SqlEngine::SqlServer;
    static const QString kMove = QStringLiteral(
        "SET SeqCount = CASE WHEN SeqCount + 1 >= ? THEN ? - 1 WHEN SeqCount + ? >= ? THEN ? - 1 "
        "ELSE SeqCount + ? END");
    const QString sql = mssql ? QStringLiteral("UPDATE TOVIN..SeqCount ") + kMove + QStringLiteral(" OUTPUT inserted.SeqCount")
                              : QStringLiteral("UPDATE SeqCount ") + kMove + QStringLiteral(" RETURNING SeqCount");
    const int bank = SerialBankSize();
    count = std::clamp(count, 1, bank);
    QSqlQuery q(db);
    if (!KxSql::exec(db, q, sql, {bank, count, count, bank, bank, count}))
        ThrowSqlError(db, q, sql, QStringLiteral("ERI: SeqCount"));
    if (!q.next())
        fail(QStringLiteral("ERI: the table SeqCount has no row"));
    bool ok = false;
    const int last = q.value(0).toInt(&ok);
    q.finish();
    m_block.source = conn;
    if (!ok || last < 0 || last >= bank)
        return {0, 1};
    // The last number of the bank may end a block cut short, whose first number the
    // statement does not tell: only that number is certainly ours.
    if (last == bank - 1)
        return {last, 1};
    const int first = std::max(last - count + 1, 0);
    return {first, last - first + 1};
}

bool KxnERI::blockServes(int mode, qint64 second) const
{
    const SerialBlock &b = m_block;
    if (b.next >= b.end || b.second != second || b.mode != mode || b.bankSize != SerialBankSize()
        || b.fork != forkGeneration())
        return false;
    if (mode != 0)
        return b.source == seqConnectionName();
    if (!b.sys)
        return true; // a name of its own: changing it drops the block
    // The environment names the control file: its settings still name the same one.
    KxnSystemInfo *sys = SysInfo();
    return sys == b.sys && sys->ShareMode == b.sysShareMode && sys->System == b.sysSystem
           && sys->GetSystemPath() == b.sysBase;
}

void KxnERI::reserveSerials(int mode, int count)
{
    m_block.next = m_block.end = 0;
    m_block.mode = -1;
    const std::pair<int, int> got = mode == 0 ? reserveFromCtlFile(count) : reserveFromSeqCount(count);
    m_block.next = got.first;
    m_block.end = got.first + got.second;
    m_block.lastSize = count;
    m_block.mode = mode;
    m_block.bankSize = SerialBankSize();
    m_block.fork = forkGeneration();
    KxnSystemInfo *sys = mode == 0 && m_ctlFile.isEmpty() ? SysInfo() : nullptr;
    m_block.sys = sys;
    if (sys) {
        m_block.sysShareMode = sys->ShareMode;
        m_block.sysSystem = sys->System;
        m_block.sysBase = sys->GetSystemPath();
    }
}

void KxnERI::SetCtlFileName(const QString &fileName)
{
    if (fileName != m_ctlFile)
        m_block = SerialBlock();
    m_ctlFile = fileName;
}

void KxnERI::SetShareMode(int mode)
{
    if (mode != m_shareMode)
        m_block = SerialBlock();
    m_shareMode = mode;
}

void KxnERI::SetSeqConnectionName(const QString &name)
{
    m_seqConnection = name;
}

void KxnERI::Generate()
{
    int mode = -1;
    if (m_useCtlFile) {
        mode = EffectiveShareMode();
        if (mode < 0 || mode > 2)
            mode = -1;
    }
    Clock::Parts now = Clock::nowParts();
    if (mode >= 0) {
        qint64 second = secondOf(now);
        if (!blockServes(mode, second)) {
            // The first reservation of a second takes one number, each further one twice
            // as many as the last; the identifier's time is read after the lock, as a
            // client taking one number per lock reads it.
            const int count = m_block.second == second && m_block.mode == mode
                                  ? std::min(2 * std::max(m_block.lastSize, 1), MaxSerialBlock)
                                  : 1;
            reserveSerials(mode, count);
            now = Clock::nowParts();
            second = secondOf(now);
            m_block.second = second;
        }
        m_serialNr = m_block.next++;
        if (mode == 0) {
            now = secondWithRoom(now);
            // A wait for the next second leaves the rest of the block to the second waited out.
            if (secondOf(now) != second)
                m_block.end = m_block.next;
        }
    }
    m_year = now.year;
    m_month = now.month;
    m_day = now.day;
    m_hour = now.hour;
    m_minute = now.minute;
    m_second = now.second;
    ComposeERI();
    m_serialNr = (m_serialNr + 1) % SerialBankSize();
}

namespace {

// The serial numbers (as identifiers write them) the generators of this process used in
// one second, for each control file (a counter of its own: identifiers of another file
// are not made to wait).
struct UsedSerials
{
    std::vector<bool> used;
    qint64 second = -1;
};

struct UsedSerialsByFile
{
    QMutex mutex;
    std::map<std::tuple<quint64, quint64, qint64>, UsedSerials> files;   // by device, inode and birth
};

UsedSerialsByFile &usedSerialsByFile()
{
    static UsedSerialsByFile u;
    return u;
}

} // namespace

Clock::Parts KxnERI::secondWithRoom(Clock::Parts now)
{
    // An identifier is unique by its second and its serial number, and the shared counter
    // runs round its bank. Generators making more identifiers within one second than the
    // bank holds (a bulk import on a fast machine, every query with a generator of its
    // own) would get a serial number of that second again: the one that would waits for
    // the next second. A clock that does not move on gives up after two seconds and goes
    // on as before; a pinned clock (tests) never moves on, and is not waited for.
    const int serial = m_serialBankNr * SerialBankSize() + m_serialNr; // as the identifier writes it
    if (serial < 0 || serial >= Range || Clock::isFixed())
        return now;
    UsedSerialsByFile &all = usedSerialsByFile();
    QMutexLocker lock(&all.mutex);
    const qint64 second = secondOf(now);
    if (all.files.size() > 16) {   // files not used in this second are forgotten
        for (auto it = all.files.begin(); it != all.files.end();)
            it = it->second.second == second ? std::next(it) : all.files.erase(it);
    }
    UsedSerials &u = all.files[{m_ctlDev, m_ctlIno, m_ctlBirth}];
    if (u.used.empty())
        u.used.assign(size_t(Range), false);
    if (second != u.second) {
        std::fill(u.used.begin(), u.used.end(), false);
        u.second = second;
    }
    if (u.used[size_t(serial)]) {
        QElapsedTimer waited;
        waited.start();
        while (secondOf(now) == second && waited.elapsed() < 2000) {
            QThread::msleep(1);
            now = Clock::nowParts();
        }
        if (secondOf(now) == second) {
            qWarning("ERI: serial number %d used again within one second: the clock does not move on", serial);
        } else {
            std::fill(u.used.begin(), u.used.end(), false);
            u.second = secondOf(now);
        }
    }
    u.used[size_t(serial)] = true;
    return now;
}

QString KxnERI::GetNewERI()
{
    Generate();
    return m_eri;
}

KxnERI *DefaultERI()
{
    return g_defaultEri;
}

void SetDefaultERI(KxnERI *eri)
{
    g_defaultEri = eri;
}

QString NewERI(int tableNr, int tableBank, int siteBank, int serialBank)
{
    KxnERI *g = g_defaultEri;
    if (!g)
        fail(QStringLiteral("ERI: no record-identifier generator"));
    g->SetCategory(KxERIDefaults::Category);
    g->SetTableBankCnt(KxERIDefaults::TableBankCnt);
    g->SetSiteBankCnt(KxERIDefaults::SiteBankCnt);
    g->SetSerialBankCnt(KxERIDefaults::SerialBankCnt);
    int site = 0;
    if (tableBank == 0 && SysInfo()) {
        bool ok = false;
        site = SysInfo()->CompanyNr.toInt(&ok);
        if (!ok || site < 0)
            site = 0;
    }
    g->SetSiteNr(site);
    g->SetTableNr(tableNr);
    g->SetTableBankNr(tableBank < 0 ? KxERIDefaults::TableBankNr : tableBank);
    g->SetSiteBankNr(siteBank < 0 ? KxERIDefaults::SiteBankNr : siteBank);
    g->SetSerialBankNr(serialBank < 0 ? KxERIDefaults::SerialBankNr : serialBank);
    g->Generate();
    return g->ERI();
}
