// An outage as an operator lives it: N pending rows, the server's window polling every
// `interval` ms for a given time against a gateway address where nothing listens
// ("refused"), or against a gateway that answers 503 to every post ("5xx"); then the gateway
// comes up on that address, or answers 200. Prints what the server logged during the outage
// (the lines it writes to its standard output), the processor time it took in each tenth of
// the outage (it stays flat: a tick costs the same however long the outage has lasted), the
// posts the gateway got, and checks that afterwards every row was posted exactly once and
// marked (for "5xx": exactly once after the gateway came back).
//   ./build/bench/forward/bench_forward_outage [seconds=600] [rows=10000] [interval=200] [refused|5xx]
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
    const QByteArray mode = argc > 4 ? QByteArray(argv[4]) : QByteArray("refused");
    if (mode != "refused" && mode != "5xx")
        fail("the outage is \"refused\" or \"5xx\"");
    const bool serverErrors = mode == "5xx";

    QTemporaryDir dir;
    ServerSettings s;
    s.iniPath = dir.filePath(QStringLiteral("QuorMsg.ini"));
    s.dataFolder = dir.filePath(QStringLiteral("data"));
    s.sendUser = QStringLiteral("user");
    s.sendPwd = QStringLiteral("pwd");
    s.accountDB = QStringLiteral("ACC01");
    s.interval = QString::number(interval);
    // The gateway answers 503 to everything, or nothing listens where the server looks.
    FakeGateway gw;
    gw.setRecording(false);
    quint16 port = 0;
    if (serverErrors) {
        gw.setMode(FakeGateway::Status);
        gw.setStatus(503);
        if (!gw.listen())
            fail("cannot listen for the gateway");
        port = gw.port();
    } else {
        port = FakeGatewayClosedPort();
    }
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
    // The processor time of each tenth of the outage.
    struct Slice
    {
        double secs, cpu;
        int ticks;
    };
    QList<Slice> slices;
    double sliceCpu = cpu0;
    qint64 sliceAt = 0;
    int sliceTicks = 0;
    QTimer slicer;
    QObject::connect(&slicer, &QTimer::timeout, [&] {
        const double cpu = cpuMicros();
        const qint64 at = clock.nsecsElapsed();
        slices << Slice{(at - sliceAt) / 1e9, cpu - sliceCpu, ticks - sliceTicks};
        sliceCpu = cpu;
        sliceAt = at;
        sliceTicks = ticks;
    });
    slicer.start(qMax(1, seconds * 100));
    frm.btn2Click(); // "运行": the poll timer runs at the interval
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    slicer.stop();
    const int outagePosts = gw.requestCount();
    const double outageCpu = cpuMicros() - cpu0;
    const double outageSecs = clock.nsecsElapsed() / 1e9;
    const int outageTicks = ticks;
    std::fflush(stdout);
    const qint64 outageBytes = QFileInfo(logPath).size();
    const int pendingAfter = rows - sentRows(rdb.con1());

    // The gateway comes up where the server looks for it, or answers again.
    gw.clear();
    gw.setRecording(true);
    if (serverErrors)
        gw.setMode(FakeGateway::Ok200);
    else if (!gw.listen(port))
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
    std::printf("outage: %.0f s against %s, %d pending rows, poll every %d ms: %d ticks, %d posts (%.2f a tick)\n",
                outageSecs, serverErrors ? "a gateway answering 503" : "a refused gateway", rows, interval,
                outageTicks, outagePosts, double(outagePosts) / qMax(1, outageTicks));
    std::printf("  log written: %lld bytes (%.1f bytes per tick), of which beyond the per-tick line:\n",
                qlonglong(outageBytes), double(outageBytes) / qMax(1, outageTicks));
    // What the outage logged beyond the line of each tick: it does not grow with the outage's
    // length (the lines of each tick do, with the number of ticks).
    qint64 beyondTicks = 0;
    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly)) {
        int shown = 0;
        while (log.pos() < outageBytes && !log.atEnd()) {
            const QByteArray bytes = log.readLine();
            const QString line = QString::fromUtf8(bytes).trimmed();
            if (line.startsWith(QStringLiteral("网络检测连接正常！")))
                continue;
            beyondTicks += bytes.size();
            if (!line.startsWith(QStringLiteral("成功发送一条！")) && shown++ < 20)
                std::printf("    %s\n", line.toUtf8().constData());
        }
    }
    std::printf("  beyond the per-tick line: %lld bytes\n", qlonglong(beyondTicks));
    std::printf("  processor time: %.1f s (%.1f%% of one core); rows still pending: %d\n", outageCpu / 1e6,
                outageCpu / 1e4 / outageSecs, pendingAfter);
    std::printf("  processor time in each tenth of the outage (%% of one core, ticks):");
    for (const Slice &slice : std::as_const(slices))
        std::printf(" %.1f%% (%d)", slice.cpu / 1e4 / qMax(1e-9, slice.secs), slice.ticks);
    std::printf("\n");
    std::printf("after: every row sent in %.1f s; posts %d for %d numbers, numbers posted twice: %d; rows marked %d "
                "of %d; whole log %lld bytes\n",
                recoverySecs, gw.requestCount(), int(posts.size()), twice, sent, rows, qlonglong(totalBytes));
    const bool ok = sent == rows && gw.requestCount() == rows && twice == 0 && beyondTicks < 64 * 1024;
    std::printf("%s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}
