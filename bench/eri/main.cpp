// Record identifiers made in a burst with serial numbers reserved in blocks, beside
// the same identifiers made with one open, lock, read, write, unlock and close of the
// control file for each (the one-number protocol of the platform's other programs);
// the sustained rate over several seconds, which one serial bank bounds at 23,328
// identifiers a second; and GB-to-Big5 table conversion in MB/s beside iconv on the
// same text.
//   bench_eri [count] [rounds]   (defaults 10000 identifiers, 7 alternating rounds)
#include "framework/core/text/GB2BIG.h"
#include "framework/core/ids/KxERI.h"
#include "platform/win/FileLock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// `count` identifiers from a new generator on a new control file; identifiers a second.
[[gnu::noinline]] double burstWithBlocks(const QString &ctl, int count)
{
    KxnERI eri;
    eri.SetShareMode(0);
    eri.SetCtlFileName(ctl);
    eri.SetTableNr(9999);
    QElapsedTimer t;
    t.start();
    qsizetype sum = 0;
    for (int i = 0; i < count; ++i)
        sum += eri.GetNewERI().size();
    const double rate = count / (t.nsecsElapsed() / 1e9);
    return sum == qsizetype(count) * 16 ? rate : 0;
}

// One number taken from the control file under its lock.
int takeOneNumber(const QByteArray &path, int bank)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    FileLock::lockWithTimeout(fd, 0, 1, 5000);
    char buf[8];
    const ssize_t n = ::pread(fd, buf, 8, 0);
    int serial = 0;
    for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i)
        serial = serial * 10 + (buf[i] - '0');
    char out[9];
    std::snprintf(out, sizeof out, "%-8d", serial + 1 >= bank ? 0 : serial + 1);
    if (::pwrite(fd, out, 8, 0) != 8)
        std::perror("control file");
    FileLock::unlock(fd, 0, 1);
    ::close(fd);
    return serial;
}

// `count` identifiers with one number from the control file each, composed by a generator
// that counts nothing itself; identifiers a second.
[[gnu::noinline]] double burstOneNumberEach(const QString &ctl, int count)
{
    KxnERI eri;
    eri.setIsUseCtlFile(false);
    eri.SetTableNr(9999);
    const QByteArray path = QFile::encodeName(ctl);
    const int bank = eri.SerialBankSize();
    QElapsedTimer t;
    t.start();
    qsizetype sum = 0;
    for (int i = 0; i < count; ++i) {
        eri.SetSerialNr(takeOneNumber(path, bank));
        sum += eri.GetNewERI().size();
    }
    const double rate = count / (t.nsecsElapsed() / 1e9);
    return sum == qsizetype(count) * 16 ? rate : 0;
}

// The one-number sequence alone, without making identifiers; sequences a second.
[[gnu::noinline]] double bareSequence(const QString &ctl, int count)
{
    const QByteArray path = QFile::encodeName(ctl);
    QElapsedTimer t;
    t.start();
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += takeOneNumber(path, 23328);
    const double rate = count / (t.nsecsElapsed() / 1e9);
    return sum >= 0 ? rate : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 7;
    QTemporaryDir dir;
    std::vector<double> blocks, single, bare;
    for (int r = 0; r < rounds; ++r) {
        // A control file of its own for each burst: the numbers a generator used in a
        // second are kept for each file, and a burst never waits for one used before.
        blocks.push_back(burstWithBlocks(dir.filePath(QStringLiteral("blocks%1.seq").arg(r)), count));
        single.push_back(burstOneNumberEach(dir.filePath(QStringLiteral("one%1.seq").arg(r)), count));
        bare.push_back(bareSequence(dir.filePath(QStringLiteral("bare%1.seq").arg(r)), count));
    }
    const double b = median(blocks), s = median(single), q = median(bare);
    std::printf("%d identifiers in a burst: blocks %.0f identifiers/s, one number per lock %.0f identifiers/s, "
                "ratio %.1f\n",
                count, b, s, s > 0 ? b / s : 0);
    std::printf("the one-number sequence alone (open/lock/read/write/unlock/close): %.0f sequences/s\n", q);

    // Sustained: one generator making identifiers for three whole wall-clock seconds; it
    // waits for the next second rather than use a serial number of this second again.
    {
        KxnERI eri;
        eri.SetShareMode(0);
        eri.SetCtlFileName(dir.filePath(QStringLiteral("sustained.seq")));
        eri.SetTableNr(9999);
        const auto wallSecond = [] { return QDateTime::currentSecsSinceEpoch(); };
        const qint64 start = wallSecond() + 1;
        while (wallSecond() < start)
            QThread::usleep(100);
        const int seconds = 3;
        QElapsedTimer t;
        t.start();
        qint64 made = 0;
        while (wallSecond() < start + seconds) {
            for (int i = 0; i < 100; ++i)
                eri.GetNewERI();
            made += 100;
        }
        std::printf("sustained over %d whole seconds: %.0f identifiers/s (bound: %d a second per serial bank)\n",
                    seconds, made / (t.nsecsElapsed() / 1e9), eri.SerialBankSize());
    }

    QElapsedTimer t;
    QString text;
    while (text.size() < 4 * 1024 * 1024)
        text += QStringLiteral("中国的资料库与报表系统，支持简体与繁体转换。ERI 7PR0000 测试文本 123。");
    const QByteArray gb = QStringEncoder("GBK").encode(text);
    TGB2BIG table;
    t.restart();
    QByteArray big;
    const int passes = 5;
    for (int r = 0; r < passes; ++r)
        big = table.Convert(gb);
    const double tableMBs = (double(gb.size()) * passes / 1e6) / (t.nsecsElapsed() / 1e9);

    iconv_t cd = iconv_open("BIG5//TRANSLIT", "GBK");
    QByteArray out(gb.size() * 2, Qt::Uninitialized);
    t.restart();
    for (int r = 0; r < passes; ++r) {
        char *in = const_cast<char *>(gb.constData());
        size_t inLeft = size_t(gb.size());
        char *o = out.data();
        size_t outLeft = size_t(out.size());
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
                // skip a character iconv cannot convert
                in += 2;
                inLeft = inLeft >= 2 ? inLeft - 2 : 0;
            }
        }
    }
    const double iconvMBs = (double(gb.size()) * passes / 1e6) / (t.nsecsElapsed() / 1e9);
    iconv_close(cd);
    std::printf("GB to Big5, table: %.1f MB/s (%lld bytes in)\n", tableMBs, static_cast<long long>(gb.size()));
    std::printf("GB to Big5, iconv (code page only): %.1f MB/s\n", iconvMBs);
    return big.isEmpty() ? 1 : 0;
}
