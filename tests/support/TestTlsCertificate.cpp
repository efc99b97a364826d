/*
 * Creates a self-signed EC certificate and key for loopback TLS by running the openssl program
 * into a temporary folder, then loads both files. The constructor does all the work: any failure
 * leaves the certificate or key null and a reason in m_error. serverConfiguration and
 * trustForClients only read the loaded pair, giving a server its identity or adding the
 * certificate to the process-wide default authorities.
 */
#include "tests/support/TestTlsCertificate.h"

#include <QFile>
#include <QProcess>

TestTlsCertificate::TestTlsCertificate()
{
    // Both files sit in m_dir, a temporary folder that lives exactly as long as this object.
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    // A timeout after 30 s, a crash and a nonzero exit all count as failure; the reason keeps
    // openssl's own standard error text.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl: ") + openssl.errorString() + QLatin1Char(' ')
                  + QString::fromLocal8Bit(openssl.readAllStandardError());
        return;
    }
    QFile k(key), c(cert);
    if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("the certificate files cannot be read");
        return;
    }
    // Read as a PEM private key of EC type; -nodes wrote it without a passphrase, so none is
    // given.
    m_key = QSslKey(k.readAll(), QSsl::Ec);
    m_certificate = QSslCertificate(c.readAll());
    if (!isValid())
        m_error = QStringLiteral("the certificate files do not load");
}

QSslConfiguration TestTlsCertificate::serverConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(m_certificate);
    config.setPrivateKey(m_key);
    // The server asks for no client certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

void TestTlsCertificate::trustForClients() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(m_certificate);
    // This replaces the process-wide default, so only sockets configured after this call trust the
    // certificate.
    QSslConfiguration::setDefaultConfiguration(config);
}
