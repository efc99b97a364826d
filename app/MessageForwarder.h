#pragma once

#include "app/GatewayHealth.h"
#include "app/GatewayUrl.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlQuery>
#include <QString>

#include <memory>

class CatalogueLock;
class GatewayPoster;
class TRDBFrm;

// What the forwarder needs of the settings for one tick.
struct ForwarderConfig
{
    int msgType = 0;
    QString sendUser;
    QString sendPwd;
    QString sendTd;
    GatewayAddress gateway0; // kind 0 (port 8081 unless given)
    GatewayAddress gateway1; // kind 1 (default HTTP port unless given)
    int httpTimeoutMs = 30000;
};

// The poll tick of the SMS server: reads the pending EVENTS rows through con1 in ACTTIME
// order and posts them to the gateway one at a time, asynchronously, marking each posted
// row as sent. Everything it has to say goes out through logLine(); it never shows a box.
//
// A row that was posted but could not be marked sent is remembered by its ERI, in memory
// and in a small journal file beside the data (written whole before the tick moves on, and
// put in place of the old one only once complete; removed when the last mark lands): every
// tick first retries those marks (one count in the log per tick) and never posts such a row
// again, also after a restart. When the journal cannot be written either (a full disk), the
// tick ends there and no tick posts anything until a mark or the journal lands again: one
// line when that begins and one when it ends.
//
// A post that was written but got no readable reply (time-out, dropped connection,
// unreadable reply) may have reached the gateway: it is logged once as sent with the
// reply unknown and posted again at most twice, after growing pauses, then held until the
// next start. A post that never reached the wire is an ordinary failure, tried again at
// the next tick.
//
// When no connection to the gateway can be made, the tick stops at that row and the rest
// stay pending; after server errors (HTTP 5xx) for serverErrorsBeforePause different numbers
// in a row it stops too, and so it does after as many refusals with one status (4xx) for
// different numbers. Such an outage is logged once when it starts, at most every few minutes
// while it lasts, and once when the gateway answers again (GatewayHealth). A row that got a
// server error goes after the other rows at the next tick; a row the gateway refuses by
// itself (a 4xx, or a 5xx again while it takes other rows) fails alone: it is logged when its
// answer is new and posted again after a growing pause (failedRetryPausesMs).
//
// One forwarder per catalogue: before it polls, the forwarder takes the catalogue's lock
// (CatalogueLock: by the catalogue's canonical path and by its file identity) and keeps it
// while it lives; while another server holds it, no tick polls or posts anything. Each tick
// makes sure con1 still works on the catalogue file at its path (a removed or replaced file
// is opened again) and then that the lock is still this server's (its file may have gone
// with the catalogue's): when another server has taken it meanwhile, this one stops
// forwarding with one line naming that server.
class MessageForwarder : public QObject
{
    Q_OBJECT
public:
    static const QString pollSql;     // the poll statement, exactly as the server has always run it
    static const QString markSentSql; // UPDATE EVENTS SET SENDMSG=1,EXPTIME=? WHERE ERI=?
    static const QString countSql;    // the poll's rows counted (while the gateway is out)
    // While the gateway is out, a tick reads the poll this many rows at a time, as far as it
    // gets, and counts the rest.
    static constexpr int outageReadBatch = 8;
    // ... and counts them at most this often (a short poll interval reuses the count).
    static constexpr int countReuseMs = 1000;

    explicit MessageForwarder(TRDBFrm *data, QObject *parent = nullptr);
    ~MessageForwarder() override;

    void setConfig(const ForwarderConfig &config);
    const ForwarderConfig &config() const { return m_config; }

    // Takes the catalogue's lock, or confirms that the lock taken earlier is still held
    // (always true on SQL Server). False when another server forwards from this catalogue:
    // *refusal says so in one line.
    bool claimCatalogue(QString *refusal);

    // Runs one tick. Returns true when rows are pending and are now being posted:
    // tickFinished() follows when the last one is done. Returns false when the tick is
    // already over (no rows, a failed query, or a tick still under way).
    bool tick();
    bool isBusy() const { return m_busy; }

    // Cancels the post in flight and ends the tick (the forwarder is going away).
    void cancel();
    // Ends the tick under way once the post in flight has finished and been marked (at
    // most the HTTP time-out); the rows not posted stay pending. Used when the monitoring
    // stops and when the program quits. False when no tick runs.
    bool finishAfterCurrent();

    // Rows the last tick read from the poll.
    int rowsRead() const { return m_rowsRead; }

    // ERIs posted but not yet marked sent.
    QSet<QString> unmarked() const { return m_unmarked; }

    // The journal of unmarked ERIs; loads what an earlier run left there. Empty: none.
    void setJournalPath(const QString &path);
    QString journalPath() const { return m_journalPath; }
    static QString journalFileName() { return QStringLiteral("TOVIN.unmarked"); }

    // Pauses before a row the gateway refused by itself is posted again: after its n-th
    // refusal it waits the n-th of these (the last one from then on).
    static constexpr int failedRetryPausesMs[] = {60 * 1000, 2 * 60 * 1000, 5 * 60 * 1000, 10 * 60 * 1000,
                                                  30 * 60 * 1000, 60 * 60 * 1000};
    // ERIs refused by the gateway, waiting for their next post.
    QStringList failing() const { return m_failed.keys(); }
    // Mark retries that fail in a row before a tick stops asking for the rest.
    static constexpr int marksTriedAfterFailure = 3;
    // A post could be neither marked sent nor kept in the journal: no tick posts anything
    // until a mark or the journal write succeeds again.
    bool isRecordingOut() const { return m_recordingOut; }

    // Pauses before the second and the third post of a row whose reply was unknown.
    static constexpr int uncertainRetryPausesMs[] = {5 * 60 * 1000, 30 * 60 * 1000};
    // ERIs whose post was written without a readable reply, waiting or held.
    QStringList uncertain() const { return m_uncertain.keys(); }
    bool isHeld(const QString &eri) const { return m_uncertain.value(eri).held; }

    // The time stamp format of log lines.
    static QString stamp();

    GatewayPoster *poster() const { return m_poster; }
    const GatewayHealth &gatewayHealth() const { return m_health; }

Q_SIGNALS:
    void logLine(const QString &text);
    void tickFinished();
    // The gateway's outage in one line (GatewayHealth::statusText), empty when it answers.
    void gatewayStatusChanged(const QString &text);

private:
    struct Row
    {
        QString eri;
        QString phone;
        QString content;
    };

    struct Uncertain
    {
        int posts = 0;   // posts of the row whose reply was unknown or an error
        QDateTime due;   // not posted again before this
        bool held = false; // no more posts in this run
    };

    // A row the gateway refused (HTTP 4xx or 5xx, or a bad redirect).
    struct Failure
    {
        int failures = 0;            // refusals that were the row's own (each a longer pause)
        int status = 0;              // the last answer's status
        QString cause;               // the last answer, as logged
        QDateTime due;               // not posted again before this (invalid: next tick, after the others)
        quint64 acceptedBefore = 0;  // posts accepted before the last refusal
    };

    // A row read from the poll joins the tick (after the others when it failed last time).
    void takeRow(Row &&row);
    // The poll is read to its end: the rows put after the others join.
    void finishReading();
    // Reads on in a poll left part-read (all of it for -1); false when none is.
    bool readMore(int maxRows);
    int countPending();
    void processNext();
    void onPostFinished(bool ok, const QString &error);
    void onUncertainOutcome(const Row &row, const QString &error);
    // Records a refusal; true when the tick ended because of it.
    bool onRefused(const Row &row, int status, bool serverError, const QString &error);
    // Counts a server error; true when the tick ended because of it.
    bool pauseAfterServerError(const QString &error, const QString &phone);
    // Rows of this tick's poll not sent in it.
    int pendingCount() const;
    void logGatewayLine(const QString &line);
    void setPendingForStatus(int pending);
    bool markSent(const QString &eri, QString *error);
    void retryMarks();
    // Writes the unmarked ERIs as the journal; false with the cause when it is not on disk.
    bool saveJournal(QString *error = nullptr);
    void beginRecordingOutage(const QString &eri, const QString &markError, const QString &journalError);
    void endRecordingOutage();
    void finishTick();

    QPointer<TRDBFrm> m_data;
    GatewayPoster *m_poster;
    ForwarderConfig m_config;
    QList<Row> m_rows;
    QList<Row> m_deferred;                   // rows read that failed last time: after m_rows
    std::unique_ptr<QSqlQuery> m_pollQuery; // the poll, part-read (while the gateway is out)
    int m_pendingCounted = 0;               // the poll's rows, counted while it is part-read
    QDateTime m_countedAt;                  // when they were counted
    int m_rowsRead = 0;
    qsizetype m_next = 0;
    Row m_current;
    bool m_busy = false;
    bool m_cancel = false;
    QSet<QString> m_unmarked;
    bool m_journalBehind = false; // an unmarked ERI is not in the journal on disk
    bool m_recordingOut = false;  // a post could be neither marked nor kept: nothing goes out
    QDateTime m_recordingSince;
    QHash<QString, Failure> m_failed;
    quint64 m_accepted = 0; // posts accepted since the start
    QHash<QString, Uncertain> m_uncertain;
    QString m_journalPath;
    int m_sentThisTick = 0;
    std::unique_ptr<QSqlQuery> m_markQuery;
    GatewayHealth m_health;
    QString m_lastStatus;
    std::unique_ptr<CatalogueLock> m_lock;
    QString m_lockRefusal; // the last refusal logged by a tick
};
