#pragma once

#include "app/HttpPostClient.h"

#include <QByteArray>
#include <QObject>

// The server's HTTP client: posts one message URL at a time to a gateway with an empty
// body and the client's fixed headers, over the server's own HTTP/1.1 client (see
// HttpPostClient): a request is never written twice, so a gateway that drops the connection
// after taking a message cannot get it again from the same post. Redirects are followed for
// the post only; no proxy; the connection is kept open for the next post. A post that does
// not finish within the time-out, a transport error or an HTTP error status is a failed post;
// outcome() and status() tell which.
class GatewayPoster : public QObject
{
    Q_OBJECT
public:
    explicit GatewayPoster(QObject *parent = nullptr);
    ~GatewayPoster() override;

    void setTimeoutMs(int ms);
    int timeoutMs() const { return m_timeoutMs; }

    bool isBusy() const { return m_busy; }

    // Starts the post; finished() follows once (also for an empty or invalid URL, which fails).
    // Returns false when a post is already under way.
    bool post(const QByteArray &encodedUrl);

    // Cancels the post under way (finished() follows with ok=false).
    void abort();

    using Outcome = HttpPostClient::Outcome;
    // What became of the last finished post: accepted, refused by a complete reply, never
    // sent, or written without a readable reply (the gateway may have taken it).
    Outcome outcome() const { return m_outcome; }
    // The HTTP status of the last post's final reply; 0 when none came.
    int status() const { return m_status; }
    // Connections the client tried to open so far (each attempt counts once).
    int connectionAttempts() const { return m_client->connectionsOpened(); }

Q_SIGNALS:
    // ok: the gateway accepted the post. error: the cause when it did not (never the URL).
    void finished(bool ok, const QString &error);

private:
    void onClientFinished(bool ok, const QString &error);

    HttpPostClient *m_client;
    bool m_busy = false;
    Outcome m_outcome = Outcome::NotSent;
    int m_status = 0;
    int m_timeoutMs = 30000;
};
