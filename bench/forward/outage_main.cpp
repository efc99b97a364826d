// An outage as an operator lives it: N pending rows, the server's window polling every
// `interval` ms against a gateway address where nothing listens, for a given time; then the
// gateway comes up on that address. Prints what the server logged during the outage (the
// lines it writes to its standard output), the processor time it took, and checks that
// afterwards every row was posted exactly once and marked.
//   ./build/bench/forward/bench_forward_outage [seconds=600] [rows=10000] [interval=200]
#include "app/MessageForwarder.h"
#include "app/QuorMsgServ.h"
#include "app/ServerSettings.h"
#include "app/dataRDB.h"
#include "BenchRows.h"
#include "tests/support/FakeGateway.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 600;
    const int rows = argc > 2 ? QByteArray(argv[2]).toInt() : 10000;
    const int interval = argc > 3 ? QByteArray(argv[3]).toInt() : 200;
    if (seconds <= 0 || rows <= 0 || interval <= 0)
        fail("seconds, rows and interval must be positive");

    QTemporaryDir dir;
    ServerSettings s;
    s.iniPath = dir.filePath(QStringLiteral("QuorMsg.ini"));
    s.dataFolder = dir.filePath(QStringLiteral("data"));
    s.sendUser = QStringLiteral("user");
    s.sendPwd = QStringLiteral("pwd");
    s.accountDB = QStringLiteral("ACC01");
    s.interval = QString::number(interval);
    const quint16 port = FakeGatewayClosedPort();
    s.gateway0 = QStringLiteral("127.0.0.1:%1").arg(port);
    TRDBFrm rdb(s);
    openEvents(rdb);
    resetRows(rdb.con1(), rows);

    // The program's log goes to its standard output: here into a file, to be measured.
    QTemporaryDir logDir;
    const QString logPath = logDir.filePath(QStringLiteral("server.log"));
    std::fflush(stdout);
    const int console = ::dup(STDOUT_FILENO);
    if (!std::freopen(qPrintable(logPath), "w", stdout))
        fail("cannot redirect the log");

    TQuorMsgServFrm frm(s);
    frm.setEchoLog(true);
    frm.setDataModule(&rdb);
    int ticks = 0;
    QObject::connect(frm.forwarder(), &MessageForwarder::logLine, [&ticks](const QString &line) {
        ticks += line.startsWith(QStringLiteral("网络检测连接正常！"));
    });
    const double cpu0 = cpuMicros();
    QElapsedTimer clock;
    clock.start();
    frm.btn2Click(); // "运行": the poll timer runs at the interval
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double outageCpu = cpuMicros() - cpu0;
    const double outageSecs = clock.nsecsElapsed() / 1e9;
    const int outageTicks = ticks;
    std::fflush(stdout);
    const qint64 outageBytes = QFileInfo(logPath).size();
    const int pendingAfter = rows - sentRows(rdb.con1());

    // The gateway comes up where the server looks for it.
    FakeGateway gw;
    if (!gw.listen(port))
        fail("cannot listen on the gateway's port");
    QElapsedTimer back;
    back.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((sentRows(rdb.con1()) == rows && !frm.forwarder()->isBusy()) || back.elapsed() > 300000)
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    const double recoverySecs = back.nsecsElapsed() / 1e9;
    // One more tick: nothing is posted again.
    const int ticksBefore = ticks;
    while (ticks == ticksBefore || frm.forwarder()->isBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::fflush(stdout);
    const qint64 totalBytes = QFileInfo(logPath).size();

    QHash<QByteArray, int> posts;
    for (const FakeGateway::Request &r : gw.requests())
        ++posts[r.queryValue("Mobile")];
    int twice = 0;
    for (auto it = posts.cbegin(); it != posts.cend(); ++it)
        twice += it.value() > 1;
    const int sent = sentRows(rdb.con1());

    std::fflush(stdout);
    ::dup2(console, STDOUT_FILENO);
    ::close(console);
    std::printf("outage: %.0f s against a refused gateway, %d pending rows, poll every %d ms: %d ticks\n",
                outageSecs, rows, interval, outageTicks);
    std::printf("  log written: %lld bytes (%.1f bytes per tick), of which beyond the per-tick line:\n",
                qlonglong(outageBytes), double(outageBytes) / qMax(1, outageTicks));
    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly)) {
        int shown = 0;
        while (!log.atEnd()) {
            const QString line = QString::fromUtf8(log.readLine()).trimmed();
            if (!line.startsWith(QStringLiteral("网络检测连接正常！")) && !line.startsWith(QStringLiteral("成功发送一条！"))
                && shown++ < 20)
                std::printf("    %s\n", line.toUtf8().constData());
        }
    }
    std::printf("  processor time: %.1f s (%.1f%% of one core); rows still pending: %d\n", outageCpu / 1e6,
                outageCpu / 1e4 / outageSecs, pendingAfter);
    std::printf("after: every row sent in %.1f s; posts %d for %d numbers, numbers posted twice: %d; rows marked %d "
                "of %d; whole log %lld bytes\n",
                recoverySecs, gw.requestCount(), int(posts.size()), twice, sent, rows, qlonglong(totalBytes));
    const bool ok = sent == rows && gw.requestCount() == rows && twice == 0 && outageBytes < 1024 * 1024;
    std::printf("%s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}
