/*
 * Wraps one HttpPostClient and lets one post run at a time, tracked by m_busy, and makes every
 * accepted post end in exactly one finished() signal. A post with no URL fails through a queued
 * call. Other posts go to the client, whose finished signal arrives in onClientFinished, which
 * copies its outcome and status. abort() ends the post itself and records whether the request had
 * already been written.
 */
#include "app/GatewayPoster.h"

#include "app/HttpPostClient.h"

#include <QMetaObject>

GatewayPoster::GatewayPoster(QObject *parent) : QObject(parent), m_client(new HttpPostClient(this))
{
    // The client starts with the same 30000 ms default, so the two agree before setTimeoutMs is
    // ever called.
    m_client->setTimeoutMs(m_timeoutMs);
    connect(m_client, &HttpPostClient::finished, this, &GatewayPoster::onClientFinished);
}

GatewayPoster::~GatewayPoster()
{
    // Disconnecting first keeps the client's signals from reaching this object while it is being
    // torn down.
    m_client->disconnect(this);
    m_client->abort();
}

void GatewayPoster::setTimeoutMs(int ms)
{
    // Zero or a negative value falls back to 30000 ms instead of switching the time-out off.
    m_timeoutMs = ms > 0 ? ms : 30000;
    m_client->setTimeoutMs(m_timeoutMs);
}

bool GatewayPoster::post(const QByteArray &encodedUrl)
{
    if (m_busy)
        return false;
    // Set before the empty-URL check, so a second post() is refused until the queued failure has
    // run.
    m_busy = true;
    if (encodedUrl.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // If m_busy was already cleared by the time the queued call runs, nothing is
                // emitted, so finished() cannot come twice.
                if (!m_busy)
                    return;
                m_busy = false;
                m_outcome = Outcome::NotSent;
                m_status = 0;
                Q_EMIT finished(false, QStringLiteral("no gateway address for this message kind"));
            },
            Qt::QueuedConnection);
        return true;
    }
    // The client checks the URL itself (an unusable one fails as "invalid gateway URL").
    m_client->post(encodedUrl);
    return true;
}

void GatewayPoster::abort()
{
    // For an empty or invalid URL the client is not busy, so nothing is cancelled and the queued
    // failure still follows.
    if (!m_busy || !m_client->isBusy())
        return;
    const bool written = m_client->requestWritten();
    m_client->abort();
    m_busy = false;
    // Asked before the abort: a request already written may have reached the gateway, so the
    // outcome is Unknown rather than NotSent.
    m_outcome = written ? Outcome::Unknown : Outcome::NotSent;
    m_status = 0;
    Q_EMIT finished(false, QStringLiteral("cancelled"));
}

void GatewayPoster::onClientFinished(bool ok, const QString &error)
{
    if (!m_busy)
        return;
    m_busy = false;
    m_outcome = m_client->lastOutcome();
    m_status = m_client->lastStatus();
    Q_EMIT finished(ok, error);
}
