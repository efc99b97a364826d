#pragma once
// The gateways the forwarding benchmark posts to: the fake gateway as a process of its own,
// or a real web server (nginx on loopback, one process answering 200 to every request with
// keep-alive, run from a configuration of the benchmark's own in a temporary folder).

#include "BenchRows.h"
#include "tests/support/FakeGateway.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

// Each implementation owns its server process and stops it in its destructor.
class BenchGateway
{
public:
    virtual ~BenchGateway() = default;
    // "127.0.0.1:<port>"
    virtual QString hostPort() const = 0;
    virtual QString describe() const = 0;
};

// The fake gateway of the tests, in a process of its own (bench_forward_gateway).
class FakeGatewayProcess : public BenchGateway
{
public:
    explicit FakeGatewayProcess(const QString &exe)
    {
        m_process.start(exe, {});
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(10000))
            fail("the gateway process did not start");
        m_hostPort = QStringLiteral("127.0.0.1:") + QString::fromLatin1(m_process.readLine().trimmed());
    }
    ~FakeGatewayProcess() override
    {
        // The gateway is killed outright, then waited for up to 5 s.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString hostPort() const override { return m_hostPort; }
    QString describe() const override { return QStringLiteral("fake gateway (separate process, keep-alive)"); }

private:
    QProcess m_process;
    QString m_hostPort;
};

// nginx answering 200 "OK" to every request on 127.0.0.1, in the foreground (no daemon, no
// worker processes: the one process serves), its files in a temporary folder.
class NginxGateway : public BenchGateway
{
public:
    NginxGateway()
    {
        // Only these three folders are searched, not PATH.
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"),
                                                                                  QStringLiteral("/usr/local/sbin"),
                                                                                  QStringLiteral("/usr/bin")});
        if (exe.isEmpty())
            fail("nginx is not installed");
        // The port comes from the fake gateway's support code, and the configuration below listens
        // on it.
        m_port = FakeGatewayClosedPort();
        const QString d = m_dir.path();
        // %1 stands for the temporary folder in every place, so the pid, the log and the temporary
        // bodies all stay in it; high keep-alive limits keep the benchmark's connections open.
        const QByteArray conf = QStringLiteral(
                                    "daemon off;\n"
                                    "master_process off;\n"
                                    "worker_processes 1;\n"
                                    "pid %1/nginx.pid;\n"
                                    "error_log %1/error.log warn;\n"
                                    "events { worker_connections 64; }\n"
                                    "http {\n"
                                    "  access_log off;\n"
                                    "  client_body_temp_path %1/body;\n"
                                    "  proxy_temp_path %1/proxy;\n"
                                    "  fastcgi_temp_path %1/fastcgi;\n"
                                    "  uwsgi_temp_path %1/uwsgi;\n"
                                    "  scgi_temp_path %1/scgi;\n"
                                    "  keepalive_requests 10000000;\n"
                                    "  keepalive_timeout 300s;\n"
                                    "  server {\n"
                                    "    listen 127.0.0.1:%2;\n"
                                    "    location / { default_type text/html; return 200 \"OK\"; }\n"
                                    "  }\n"
                                    "}\n")
                                    .arg(d)
                                    .arg(m_port)
                                    .toUtf8();
        QFile f(d + QStringLiteral("/nginx.conf"));
        if (!f.open(QIODevice::WriteOnly) || f.write(conf) != conf.size())
            fail("cannot write the nginx configuration");
        f.close();
        // nginx's standard error is forwarded to this process's own, so its complaints show.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // -p makes d the prefix and -c names the configuration.
        m_process.start(exe, {QStringLiteral("-p"), d, QStringLiteral("-c"), d + QStringLiteral("/nginx.conf")});
        if (!m_process.waitForStarted(10000))
            fail("nginx did not start");
        // Up to 200 attempts, each a 100 ms connect wait and a 25 ms sleep, about 25 s at most;
        // the loop ends early if nginx has exited, and then its error log is printed before fail.
        for (int attempt = 0; attempt < 200; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (probe.waitForConnected(100))
                return;
            if (m_process.state() == QProcess::NotRunning)
                break;
            QThread::msleep(25);
        }
        QFile log(d + QStringLiteral("/error.log"));
        if (log.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "%s\n", log.readAll().constData());
        fail("nginx does not answer on its port");
    }
    ~NginxGateway() override
    {
        // terminate lets nginx shut down; kill follows only if it is still running after 5 s.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString hostPort() const override { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString describe() const override { return QStringLiteral("nginx (one process, keep-alive, 200 \"OK\")"); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// Any kind other than nginx or fake calls fail.
inline std::unique_ptr<BenchGateway> makeBenchGateway(const QByteArray &kind, const QString &fakeExe)
{
    if (kind == "nginx")
        return std::make_unique<NginxGateway>();
    if (kind != "fake")
        fail("the gateway is \"fake\" or \"nginx\"");
    return std::make_unique<FakeGatewayProcess>(fakeExe);
}
