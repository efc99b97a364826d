#include "app/GatewayPoster.h"

#include "app/GatewayUrl.h"
#include "app/HttpPostClient.h"

#include <QMetaObject>

GatewayPoster::GatewayPoster(QObject *parent) : QObject(parent), m_client(new HttpPostClient(this))
{
    m_client->setTimeoutMs(m_timeoutMs);
    connect(m_client, &HttpPostClient::finished, this, &GatewayPoster::onClientFinished);
}

GatewayPoster::~GatewayPoster()
{
    m_client->disconnect(this);
    m_client->abort();
}

void GatewayPoster::setTimeoutMs(int ms)
{
    m_timeoutMs = ms > 0 ? ms : 30000;
    m_client->setTimeoutMs(m_timeoutMs);
}

bool GatewayPoster::post(const QByteArray &encodedUrl)
{
    if (m_busy)
        return false;
    m_busy = true;
    const QUrl url = GatewayUrl::toUrl(encodedUrl);
    if (!url.isValid() || url.host().isEmpty()) {
        const QString why = encodedUrl.isEmpty() ? QStringLiteral("no gateway address for this message kind")
                                                 : QStringLiteral("invalid gateway URL");
        QMetaObject::invokeMethod(
            this,
            [this, why] {
                if (!m_busy)
                    return;
                m_busy = false;
                m_outcome = Outcome::NotSent;
                Q_EMIT finished(false, why);
            },
            Qt::QueuedConnection);
        return true;
    }
    m_client->post(encodedUrl);
    return true;
}

void GatewayPoster::abort()
{
    if (!m_busy || !m_client->isBusy())
        return;
    const bool written = m_client->requestWritten();
    m_client->abort();
    m_busy = false;
    m_outcome = written ? Outcome::Unknown : Outcome::NotSent;
    Q_EMIT finished(false, QStringLiteral("cancelled"));
}

void GatewayPoster::onClientFinished(bool ok, const QString &error)
{
    if (!m_busy)
        return;
    m_busy = false;
    m_outcome = m_client->lastOutcome();
    Q_EMIT finished(ok, error);
}
