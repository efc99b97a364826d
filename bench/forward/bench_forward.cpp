// Forwarding benchmark: N pending rows in a SQLite EVENTS, a gateway on loopback answering
// 200 with keep-alive: the fake gateway of the tests as a process of its own, or a real web
// server (nginx). Measures rows per second for
//   - the server's tick (the window's poll-timer slot and MessageForwarder) in this process,
//   - the program itself (QuorMsgServ as a process of its own, polling every 100 ms, its log
//     on its standard output into a file), rows queued while it runs, and
//   - a plain C++ loop doing the same posts and updates with libcurl (keep-alive) and the
//     SQLite C API with the server's journal and synchronous settings (WAL, NORMAL).
//   ./build/bench/forward/bench_forward [rows=10000] [rounds=5] [fake|nginx]
// BENCH_ONLY=plain, server or binary runs one of them only (for profiling).
#include "app/MessageForwarder.h"
#include "app/QuorMsgServ.h"
#include "app/ServerSettings.h"
#include "app/dataRDB.h"
#include "BenchGateways.h"
#include "BenchRows.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <curl/curl.h>
#include <iconv.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

static double g_cpuPerRow = 0;

// One tick of the window's poll-timer slot, with its log memo; rows per second.
static double tickRate(TQuorMsgServFrm &frm, QSqlDatabase check, int rows, const QElapsedTimer &started, double cpu0)
{
    QEventLoop loop;
    QObject::connect(frm.forwarder(), &MessageForwarder::tickFinished, &loop, &QEventLoop::quit);
    frm.tmr1Timer();
    if (frm.forwarder()->isBusy())
        loop.exec();
    const double secs = started.nsecsElapsed() / 1e9;
    g_cpuPerRow = (cpuMicros() - cpu0) / rows;
    if (sentRows(check) != rows)
        fail("the server did not send every row");
    return rows / secs;
}

struct ServerRun
{
    double launch = 0, launchCpu = 0; // from launch: data module, window, connection, first tick
    double steady = 0, steadyCpu = 0; // the same server's next tick over a fresh backlog
};

// The server as the program starts it, then the same server once more.
static ServerRun runServer(const ServerSettings &base, QSqlDatabase check, const QString &gateway, int rows)
{
    ServerSettings s = base;
    s.sendUser = QStringLiteral("user");
    s.sendPwd = QStringLiteral("pwd");
    s.gateway0 = gateway;
    ServerRun run;
    resetRows(check, rows);
    double cpu0 = cpuMicros();
    QElapsedTimer started;
    started.start();
    TRDBFrm rdb(s, nullptr, QStringLiteral("server_"));
    openEvents(rdb);
    TQuorMsgServFrm frm(s);
    frm.setDataModule(&rdb);
    run.launch = tickRate(frm, check, rows, started, cpu0);
    run.launchCpu = g_cpuPerRow;

    resetRows(check, rows);
    cpu0 = cpuMicros();
    started.start();
    run.steady = tickRate(frm, check, rows, started, cpu0);
    run.steadyCpu = g_cpuPerRow;
    return run;
}

// Processor time of another process (user and system), in microseconds; -1 when unknown.
static double processCpuMicros(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command (which may hold blanks) in parentheses: 14 and 15 are utime
    // and stime, the 12th and 13th after the state.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1e6 / double(::sysconf(_SC_CLK_TCK));
}

struct BinaryRun
{
    double first = 0, firstCpu = 0;   // the first backlog after the start
    double steady = 0, steadyCpu = 0; // the next backlog of the same process
};

// The program as an operator runs it, rows queued by another program while it runs: the
// rate from its first mark to its last, as a probe connection sees them (read every 2 ms).
static BinaryRun runBinary(const QString &gateway, int rows)
{
    BinaryRun run;
    QTemporaryDir config, runtime;
    {
        QFile ini(config.filePath(QStringLiteral("QuorMsg.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            fail("cannot write the program's QuorMsg.ini");
        ini.write("[Server]\nSendUser=user\nSendPwd=pwd\nSENDDBNAME=ACC01\nTime=100\nGateway0=" + gateway.toUtf8()
                  + "\n");
    }
    const QString logPath = config.filePath(QStringLiteral("server.log"));
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORMSG_CONFIG_DIR"), config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    server.setProcessEnvironment(env);
    server.setStandardOutputFile(logPath);
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(QStringLiteral(BENCH_SERVER_EXE), {});
    if (!server.waitForStarted(10000))
        fail("the program did not start");
    QElapsedTimer wait;
    wait.start();
    for (;;) {
        QFile log(logPath);
        if (log.open(QIODevice::ReadOnly) && log.readAll().contains("短信监控开启！"))
            break;
        if (wait.elapsed() > 30000 || server.state() == QProcess::NotRunning)
            fail("the program did not start its monitoring");
        QThread::msleep(20);
    }
    ConnectionSettings cs;
    cs.dataFolder = config.filePath(QStringLiteral("data"));
    cs.catalogue = QStringLiteral("TOVIN");
    {
        QSqlDatabase probe = SqlConnection::open(QStringLiteral("binary_probe"), cs);
        for (int batch = 0; batch < 2; ++batch) {
            resetRows(probe, rows); // one transaction: the program finds them all at its next tick
            int seen = 0;
            while ((seen = sentRows(probe)) <= 0)
                QThread::usleep(500);
            const double cpu0 = processCpuMicros(server.processId());
            QElapsedTimer t;
            t.start();
            const int from = seen;
            while ((seen = sentRows(probe)) < rows) {
                if (t.elapsed() > 600000)
                    fail("the program did not send every row");
                QThread::usleep(2000);
            }
            const double secs = t.nsecsElapsed() / 1e9;
            const double cpu = (processCpuMicros(server.processId()) - cpu0) / qMax(1, rows - from);
            const double rate = (rows - from) / secs;
            (batch == 0 ? run.first : run.steady) = rate;
            (batch == 0 ? run.firstCpu : run.steadyCpu) = cpu;
            QThread::msleep(300); // the tick ends, the poll finds nothing
        }
    }
    SqlConnection::close(QStringLiteral("binary_probe"));
    server.terminate();
    if (!server.waitForFinished(15000)) {
        server.kill();
        server.waitForFinished(5000);
    }
    return run;
}

// The yardstick: a plain C++ loop with libcurl (one easy handle, so the connection is
// kept alive) and the SQLite C API with the server's journal and synchronous settings
// (WAL, NORMAL): select the pending rows, then post and update row by row.
namespace plain {

struct Row
{
    std::string eri, phone, content;
};

static std::string percent(const std::string &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const unsigned char c : bytes) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

static std::string toGbk(iconv_t cd, const std::string &utf8)
{
    std::string out(utf8.size() * 2 + 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    char *o = out.data();
    size_t outLeft = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1))
        fail("plain loop: no GBK form");
    out.resize(out.size() - outLeft);
    return out;
}

static size_t discard(char *, size_t size, size_t n, void *)
{
    return size * n;
}

static double run(const std::string &dbFile, const std::string &gateway, int rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(dbFile.c_str(), &db) != SQLITE_OK)
        fail("plain loop cannot open the database");
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    iconv_t cd = iconv_open("GBK", "UTF-8");
    CURL *curl = curl_easy_init();
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/html");
    headers = curl_slist_append(headers, "Accept: text/html, */*");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // No signal handlers set and restored around every request (its resolver needs none on
    // loopback): the loop does only what a post needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);

    QElapsedTimer t;
    const double cpu0 = cpuMicros();
    t.start();
    std::vector<Row> list;
    sqlite3_stmt *sel = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ERI,ACTTIME,CONTENT,DESCRIPTION,MSGPHONE FROM EVENTS WHERE SENDMSG=0 AND NEEDSHTMSG=1 "
                       "AND LENGTH(RTRIM(MSGPHONE))=11 ORDER BY ACTTIME",
                       -1, &sel, nullptr);
    while (sqlite3_step(sel) == SQLITE_ROW) {
        auto text = [sel](int col) {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(sel, col));
            return std::string(p ? p : "");
        };
        list.push_back({text(0), text(4), text(2)});
    }
    sqlite3_finalize(sel);
    sqlite3_stmt *upd = nullptr;
    sqlite3_prepare_v2(db, "UPDATE EVENTS SET SENDMSG=1,EXPTIME=? WHERE ERI=?", -1, &upd, nullptr);
    const std::string base = "http://" + gateway + "/MsSend.asp?Mobile=";
    for (const Row &r : list) {
        const std::string url =
            base + percent(r.phone) + "&Content=" + percent(toGbk(cd, r.content)) + "&SendUser=user&SendPwd=pwd";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        long status = 0;
        if (curl_easy_perform(curl) != CURLE_OK)
            continue;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299)
            continue;
        char stamp[16];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        std::strftime(stamp, sizeof stamp, "%y%m%d%H%M%S", &tm);
        sqlite3_bind_text(upd, 1, stamp, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(upd, 2, r.eri.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(upd) != SQLITE_DONE)
            fail("plain update failed");
        sqlite3_reset(upd);
    }
    const double secs = t.nsecsElapsed() / 1e9;
    g_cpuPerRow = (cpuMicros() - cpu0) / rows;
    sqlite3_finalize(upd);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    iconv_close(cd);
    sqlite3_close(db);
    return rows / secs;
}

} // namespace plain

static QString loadNow()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    if (rows <= 0)
        fail("rows must be positive");
    // The machine may be shared: rounds alternate between the three, and the median round
    // of each counts.
    const int rounds = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 5;
    const QByteArray kind = argc > 3 ? QByteArray(argv[3]) : QByteArray("fake");
    const std::unique_ptr<BenchGateway> gateway = makeBenchGateway(kind, QStringLiteral(BENCH_GATEWAY_EXE));
    const QString gatewayHost = gateway->hostPort();

    QTemporaryDir dir;
    ServerSettings s;
    s.iniPath = dir.filePath(QStringLiteral("QuorMsg.ini"));
    s.dataFolder = dir.filePath(QStringLiteral("data"));
    TRDBFrm rdb(s);
    openEvents(rdb);
    const QString dbFile = rdb.con1Settings().sqliteFilePath();

    std::printf("rows: %d, gateway: %s on %s\n", rows, qPrintable(gateway->describe()), qPrintable(gatewayHost));
    QList<double> launch, steady, binFirst, binSteady, plain, launchCpu, steadyCpu, binCpu, plainCpu;
    // BENCH_ONLY=plain, server or binary runs one side only (for profiling).
    const QByteArray only = qgetenv("BENCH_ONLY");
    const auto runs = [&only](const char *side) { return only.isEmpty() || only == side; };
    for (int round = 0; round < rounds; ++round) {
        const QString load = loadNow();
        double p = 1, pCpu = 0;
        ServerRun sv;
        sv.launch = sv.steady = 1;
        BinaryRun bin;
        bin.first = bin.steady = 1;
        if (runs("plain")) {
            resetRows(rdb.con1(), rows);
            p = plain::run(dbFile.toStdString(), gatewayHost.toStdString(), rows);
            pCpu = g_cpuPerRow;
        }
        if (runs("server"))
            sv = runServer(s, rdb.con1(), gatewayHost, rows);
        if (runs("binary"))
            bin = runBinary(gatewayHost, rows);
        std::printf("round %d (load %s): plain loop %.0f rows/s (%.0f us CPU/row); window's tick from launch %.0f "
                    "rows/s (%.0f us), steady %.0f rows/s (%.0f us); program first %.0f rows/s (%.0f us), steady "
                    "%.0f rows/s (%.0f us); steady/plain: tick %.2f, program %.2f\n",
                    round + 1, qPrintable(load), p, pCpu, sv.launch, sv.launchCpu, sv.steady, sv.steadyCpu,
                    bin.first, bin.firstCpu, bin.steady, bin.steadyCpu, sv.steady / p, bin.steady / p);
        std::fflush(stdout);
        launch << sv.launch;
        steady << sv.steady;
        binFirst << bin.first;
        binSteady << bin.steady;
        plain << p;
        launchCpu << sv.launchCpu;
        steadyCpu << sv.steadyCpu;
        binCpu << bin.steadyCpu;
        plainCpu << pCpu;
    }
    auto median = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        const qsizetype n = v.size();
        return n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2;
    };
    const double medPlain = median(plain);
    std::printf("medians of %d rounds (CPU: processor time of the process per 10,000 rows), load now %s\n", rounds,
                qPrintable(loadNow()));
    std::printf("window's tick from launch: %6.0f rows/s, CPU %.2f s; ratio %.2f\n", median(launch),
                median(launchCpu) / 100, median(launch) / medPlain);
    std::printf("window's tick steady:      %6.0f rows/s, CPU %.2f s; ratio %.2f (goal >= 0.80)\n", median(steady),
                median(steadyCpu) / 100, median(steady) / medPlain);
    std::printf("program, first backlog:    %6.0f rows/s; ratio %.2f\n", median(binFirst), median(binFirst) / medPlain);
    std::printf("program, steady:           %6.0f rows/s, CPU %.2f s; ratio %.2f (goal >= 0.80)\n", median(binSteady),
                median(binCpu) / 100, median(binSteady) / medPlain);
    std::printf("plain loop:                %6.0f rows/s, CPU %.2f s\n", medPlain, median(plainCpu) / 100);
    return 0;
}
