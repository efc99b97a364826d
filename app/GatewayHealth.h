#pragma once

#include <QDateTime>
#include <QString>

// What the server knows about the gateway from one post to the next, across ticks: whether
// it is out (unreachable, or answering with server errors) since when and why, and the run
// of server errors in the tick under way. It words the lines the server logs about an
// outage: one when it starts, at most one every reminderIntervalMs while it lasts, and one
// when the gateway answers again, with how long it was away. Time comes from Clock.
class GatewayHealth
{
public:
    // Server errors (HTTP 5xx) in a row after which a tick stops posting.
    static constexpr int serverErrorsBeforePause = 3;
    // While an outage lasts, a line with the pending count at most this often.
    static constexpr qint64 reminderIntervalMs = 5 * 60 * 1000;

    // The gateway the lines name ("http://host:port").
    void setGatewayName(const QString &name) { m_name = name; }
    QString gatewayName() const { return m_name; }

    // A tick begins: the run of server errors starts again.
    void startTick() { m_serverErrorsInRow = 0; }

    // A post got a complete answer that is not a server error (accepted, or refused for
    // this message): ends an outage. The line to log then, else an empty string.
    QString answered();
    // A post got a server error. True when the tick stops posting now (the run reached
    // serverErrorsBeforePause); *line is then the line to log, or empty while an outage
    // already logged goes on without a reminder due.
    bool serverError(const QString &cause, int pending, QString *line);
    // No connection to the gateway could be made: the tick stops. The line to log (the
    // outage's first, or a reminder that is due), else an empty string.
    QString unreachable(const QString &cause, int pending);
    // The pending count as the last tick left it (a tick without rows sets 0).
    void setPending(int pending) { m_pending = pending; }

    bool isOut() const { return m_since.isValid(); }
    QDateTime outSince() const { return m_since; }
    // One line for the window while the gateway is out; empty while it answers.
    QString statusText() const;

    // "1小时2分3秒", "5分0秒", "12秒".
    static QString durationText(qint64 ms);

private:
    enum class Kind { Unreachable, ServerErrors };
    QString beginOrRemind(Kind kind, const QString &cause, int pending);

    QString m_name;
    QDateTime m_since;     // invalid while the gateway answers
    QDateTime m_lastLine;  // the last line about the outage under way
    Kind m_kind = Kind::Unreachable;
    QString m_cause;
    int m_pending = 0;
    int m_serverErrorsInRow = 0;
};
