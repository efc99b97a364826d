// Record identifiers per second from the control file, beside the bare
// open/lock/read/write/unlock/close sequence on the same file; and GB-to-Big5
// table conversion in MB/s beside iconv on the same text.
#include "framework/core/text/GB2BIG.h"
#include "framework/core/ids/KxERI.h"
#include "platform/win/FileLock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString ctl = dir.filePath("TOVIN.seq");
    const int n = 20000;

    KxnERI eri;
    eri.SetShareMode(0);
    eri.SetCtlFileName(ctl);
    eri.SetTableNr(9999);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        eri.Generate();
    const double eriPerSec = n / (t.nsecsElapsed() / 1e9);

    const QByteArray path = QFile::encodeName(ctl);
    t.restart();
    for (int i = 0; i < n; ++i) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        FileLock::tryLock(fd, 0, 1);
        char buf[8];
        if (::pread(fd, buf, 8, 0) < 0 || ::pwrite(fd, "1       ", 8, 0) != 8)
            std::perror("bare sequence");
        FileLock::unlock(fd, 0, 1);
        ::close(fd);
    }
    const double barePerSec = n / (t.nsecsElapsed() / 1e9);
    std::printf("ERI from the control file: %.0f identifiers/s\n", eriPerSec);
    std::printf("bare open/lock/read/write/unlock/close: %.0f sequences/s\n", barePerSec);

    QString text;
    while (text.size() < 4 * 1024 * 1024)
        text += QStringLiteral("中国的资料库与报表系统，支持简体与繁体转换。ERI 7PR0000 测试文本 123。");
    const QByteArray gb = QStringEncoder("GBK").encode(text);
    TGB2BIG table;
    t.restart();
    QByteArray big;
    const int rounds = 5;
    for (int r = 0; r < rounds; ++r)
        big = table.Convert(gb);
    const double tableMBs = (double(gb.size()) * rounds / 1e6) / (t.nsecsElapsed() / 1e9);

    iconv_t cd = iconv_open("BIG5//TRANSLIT", "GBK");
    QByteArray out(gb.size() * 2, Qt::Uninitialized);
    t.restart();
    for (int r = 0; r < rounds; ++r) {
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
    const double iconvMBs = (double(gb.size()) * rounds / 1e6) / (t.nsecsElapsed() / 1e9);
    iconv_close(cd);
    std::printf("GB to Big5, table: %.1f MB/s (%lld bytes in)\n", tableMBs, static_cast<long long>(gb.size()));
    std::printf("GB to Big5, iconv (code page only): %.1f MB/s\n", iconvMBs);
    return big.isEmpty() ? 1 : 0;
}
