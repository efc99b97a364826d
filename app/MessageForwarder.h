#pragma once

#include "app/GatewayHealth.h"
#include "app/GatewayUrl.h"
#include "app/UnmarkedJournal.h"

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
// and in a small journal file beside the data (UnmarkedJournal: each such ERI appended and
// on disk before the tick moves on, the whole file written again once a tick at most, when
// marks landed; removed when the last mark lands): every tick first retries those marks (one
// count in the log per tick) and never posts such a row again, also after a restart. Any
// ERI other programs wrote is kept as it was; a row whose ERI cannot identify it (empty,
// NULL, not text, or text the engine gives back otherwise than it keeps it) is never posted,
// since it could never be marked. When the journal cannot
// be written either (a full disk), the tick ends there and no tick posts anything until a
// mark or the journal lands again: one line when that begins and one when it ends.
//
// A post that was written but got no readable reply (time-out, dropped connection,
// unreadable reply) may have reached the gateway: it is logged once as sent with the
// reply unknown and posted again at most twice, after growing pauses, then held until the
// next start. A post that never reached the wire is an ordinary failure, tried again at
// the next tick.
//
// When no connection to the gateway can be made, the tick stops at that row and the rest
// stay pending; after server errors (HTTP 5xx) for serverErrorsBeforePause different rows in
// a row it stops too (rows of a number that got a server error in the tick go after the
// rows of other numbers, so one failing number alone does not stop it while others wait),
// and so it does after as many refusals with one status (4xx) for different numbers. Such
// an outage is logged once when it starts, at most every few minutes while it lasts, and
// once when the gateway answers again (GatewayHealth). While it lasts, each tick goes on
// through the rows an earlier tick read, where the last one stopped (each read again by
// its ERI just before its post), so a tick costs the same however long the outage has
// lasted; the tick that finds the gateway back reads every pending row again. A row that
// got a server error goes after the other rows at the next tick; a row the gateway refuses
// by itself (a 4xx, or a 5xx again while it takes other rows or while it is not out) fails
// alone: it is logged when its answer is new and posted again after a growing pause
// (failedRetryPausesMs).
//
class MessageForwarder : public QObject
{
    Q_OBJECT
public:
    static const QString pollSql;     // the poll statement, exactly as the server has always run it
    static const QString markSentSql; // UPDATE EVENTS SET SENDMSG=1,EXPTIME=? WHERE ERI=?
    static const QString countSql;    // the poll's rows counted (while the gateway is out)
    // One pending row read again by its ERI before its post (while the gateway is out).
    static const QString recheckSql;
    // While the gateway is out, the pending rows are counted at most this often (a short
    // poll interval reuses the count).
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
    // Rows the poll gave whose ERI cannot identify them (empty, NULL, not text): never posted.
    int unkeyedRows() const { return m_unkeyedLogged; }

    // ERIs posted but not yet marked sent.
    QSet<QString> unmarked() const { return m_unmarked; }

    // The journal of unmarked ERIs; loads what an earlier run left there. Empty: none.
    void setJournalPath(const QString &path);
    QString journalPath() const { return m_journal.path(); }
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
    // An ERI as log lines show it: as the journal writes it (control characters escaped).
    static QString shownEri(const QString &eri);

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
        bool keyed = true; // the ERI is text that finds the row (not empty, NULL or a blob)
    };
    static Row rowFrom(const QVariant &eri, const QVariant &phone, const QVariant &content);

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

    // Reads the poll whole (rows that failed at their last post after the others) as the
    // rows of the tick, from their first.
    void readPoll(QSqlQuery &q);
    // Runs the poll again and reads it whole; false when it cannot be run.
    bool rereadPoll();
    // A row read earlier: read again by its ERI (content and number as they are now); false
    // when its ERI finds no pending row (true when the lookup itself fails).
    bool recheck(Row &row);
    // An ERI that an engine might give back otherwise than it keeps it (anything but
    // printable ASCII): looked up before its row is posted.
    static bool mayNotFindItself(const QString &eri);
    int countPending();
    void processNext();
    void onPostFinished(bool ok, const QString &error);
    void onUncertainOutcome(const Row &row, const QString &error);
    // Records a refusal; true when the tick ended because of it.
    bool onRefused(const Row &row, int status, bool serverError, const QString &error);
    // Counts a server error; true when the tick ended because of it.
    bool pauseAfterServerError(const QString &error, const Row &row);
    // Rows of this tick's poll not sent in it.
    int pendingCount() const;
    void logGatewayLine(const QString &line);
    void setPendingForStatus(int pending);
    bool markSent(const QString &eri, QString *error, int *rowsChanged = nullptr);
    void retryMarks();
    // Writes the unmarked ERIs as the journal; false with the cause when it is not on disk.
    bool saveJournal(QString *error = nullptr);
    // Puts one more unmarked ERI on disk (appended, or the journal written whole when it is
    // behind); false with the cause.
    bool journalAdd(const QString &eri, QString *error);
    void beginRecordingOutage(const QString &eri, const QString &markError, const QString &journalError);
    void endRecordingOutage();
    void finishTick();

    QPointer<TRDBFrm> m_data;
    GatewayPoster *m_poster;
    ForwarderConfig m_config;
    // The rows of the tick, in the order they go. While the gateway is out they stay from
    // one tick to the next, and each tick goes on where the last one stopped.
    QList<Row> m_rows;
    qsizetype m_next = 0;
    bool m_rowsFresh = false;              // m_rows was read in this tick
    QList<Row> m_later;                    // rows of numbers that got a server error in this tick
    qsizetype m_laterNext = 0;
    QSet<QString> m_erroredNumbers;        // numbers that got a server error in this tick
    QSet<QString> m_triedThisTick;         // ERIs posted in this tick (kept while m_rows is not fresh)
    bool m_currentFromRound = false;       // the post in flight is of m_rows (not m_later)
    int m_pendingCounted = 0;              // the poll's rows, counted (while the gateway is out)
    QDateTime m_countedAt;                 // when they were counted
    int m_rowsRead = 0;
    int m_unkeyedLogged = 0;               // rows without a usable ERI, as last logged
    QSet<QString> m_markedNothing;         // ERIs whose mark changed no row: never posted again
    QSet<QString> m_unfindable;            // ERIs read from the poll that do not find their row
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
    UnmarkedJournal m_journal;
    int m_sentThisTick = 0;
    std::unique_ptr<QSqlQuery> m_markQuery;
    std::unique_ptr<QSqlQuery> m_recheckQuery;
    GatewayHealth m_health;
    QString m_lastStatus;
    std::unique_ptr<CatalogueLock> m_lock;
    QString m_lockRefusal; // the last refusal logged by a tick
};
