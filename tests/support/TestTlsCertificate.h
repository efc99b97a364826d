#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// A throw-away certificate for TLS on loopback (names "localhost" and 127.0.0.1), made with
// the openssl program for the test's lifetime. A TLS server (FakeGateway::listenTls) uses
// serverConfiguration(); trustForClients() lets the sockets a client makes from then on
// accept it.
class TestTlsCertificate
{
public:
    TestTlsCertificate();
    bool isValid() const { return !m_certificate.isNull() && !m_key.isNull(); }
    QString error() const { return m_error; }

    QSslConfiguration serverConfiguration() const;
    // Adds the certificate to the default configuration's authorities.
    void trustForClients() const;

private:
    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QString m_error;
};
