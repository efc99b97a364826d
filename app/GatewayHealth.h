#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

// What the server knows about the gateway from one post to the next, across ticks: whether
// it is out (unreachable, or answering with server errors) since when and why, and the run
// of server errors in the tick under way. It words the lines the server logs about an
// outage: one when it starts, at most one every reminderIntervalMs while it lasts, and one
// when the gateway answers again, with how long it was away. Time comes from Clock.
class GatewayHealth
{
public:
    // Server errors (HTTP 5xx) in a row, for as many different rows, after which a tick stops
    // posting (also when they are messages to one number: a gateway failing everything is
    // not posted to at every row of a queue that holds one or two numbers).
    static constexpr int serverErrorsBeforePause = 3;
    // Refusals (HTTP 4xx) in a row with one status, for as many different numbers, after
    // which a tick stops posting (the gateway refuses everything: a wrong account, a moved URL).
    static constexpr int refusalsBeforePause = 3;
    // While an outage lasts, a line with the pending count at most this often.
    static constexpr qint64 reminderIntervalMs = 5 * 60 * 1000;

    // The gateway the lines name ("http://host:port").
    void setGatewayName(const QString &name) { m_name = name; }
    QString gatewayName() const { return m_name; }

    // A tick begins: the run of errors starts again.
    void startTick() { clearRun(); }

    // A post was accepted: ends an outage. The line to log then, else an empty string.
    QString answered();
    // A post of the row eri got a server error. True when the tick stops posting now (the
    // run reached serverErrorsBeforePause different rows); *line is then the line to log, or
    // empty while an outage already logged goes on without a reminder due.
    bool serverError(const QString &cause, const QString &eri, int pending, QString *line);
    // A post was refused with status (not a server error) for the number phone: the gateway
    // answers, so an outage of another kind (or another status) ends, with its line in
    // *line. True when the tick stops posting now (refusalsBeforePause different numbers in
    // a row with this status); *line is then the outage's line, or empty as above.
    bool refused(int status, const QString &cause, const QString &phone, int pending, QString *line);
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
    enum class Kind { Unreachable, ServerErrors, Refusals };
    QString beginOrRemind(Kind kind, const QString &cause, int pending);
    void clearRun()
    {
        m_runKeys.clear();
        m_runStatus = 0;
    }
    // Adds an answer to the run (a new run when its kind or status differs): its row (server
    // errors) or number (refusals); the run's length.
    int addToRun(int status, const QString &key);

    QString m_name;
    QDateTime m_since;     // invalid while the gateway answers
    QDateTime m_lastLine;  // the last line about the outage under way
    Kind m_kind = Kind::Unreachable;
    QString m_cause;
    int m_pending = 0;
    int m_outStatus = 0;          // the status of a Refusals outage
    QSet<QString> m_runKeys;      // rows (server errors) or numbers (refusals) of the run under way
    int m_runStatus = 0;          // its status (any 5xx counts as one)
};
