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
// and in a small journal file beside the data (written before the tick moves on, removed
// when the last mark lands): every tick first retries those marks and never posts such a
// row again, also after a restart.
//
// A post that was written but got no readable reply (time-out, dropped connection,
// unreadable reply) may have reached the gateway: it is logged once as sent with the
// reply unknown and posted again at most twice, after growing pauses, then held until the
// next start. A post that never reached the wire is an ordinary failure, tried again at
// the next tick.
//
// When no connection to the gateway can be made, the tick stops at that row and the rest
// stay pending; after serverErrorsBeforePause server errors (HTTP 5xx) in a row it stops
// too. Such an outage is logged once when it starts, at most every few minutes while it
// lasts, and once when the gateway answers again (GatewayHealth); a message the gateway
// refuses by itself (4xx) fails alone and is logged.
//
// One forwarder per catalogue: before it polls, the forwarder takes the catalogue's lock
// (CatalogueLock, beside the catalogue file) and keeps it while it lives; while another
// server holds it, no tick polls or posts anything. Each tick also makes sure con1 still
// works on the catalogue file at its path (a removed or replaced file is opened again).
class MessageForwarder : public QObject
{
    Q_OBJECT
public:
    static const QString pollSql;     // the poll statement, exactly as the server has always run it
    static const QString markSentSql; // UPDATE EVENTS SET SENDMSG=1,EXPTIME=? WHERE ERI=?

    explicit MessageForwarder(TRDBFrm *data, QObject *parent = nullptr);
    ~MessageForwarder() override;

    void setConfig(const ForwarderConfig &config);
    const ForwarderConfig &config() const { return m_config; }

    // Takes the catalogue's lock unless held already (always true on SQL Server). False
    // when another server forwards from this catalogue: *refusal says so in one line.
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

    // ERIs posted but not yet marked sent.
    QSet<QString> unmarked() const { return m_unmarked; }

    // The journal of unmarked ERIs; loads what an earlier run left there. Empty: none.
    void setJournalPath(const QString &path);
    QString journalPath() const { return m_journalPath; }
    static QString journalFileName() { return QStringLiteral("TOVIN.unmarked"); }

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

    void processNext();
    void onPostFinished(bool ok, const QString &error);
    void onUncertainOutcome(const Row &row, const QString &error);
    // Counts a server error; true when the tick ended because of it.
    bool pauseAfterServerError(const QString &error);
    // Rows of this tick's poll not sent in it.
    int pendingCount() const;
    void logGatewayLine(const QString &line);
    void setPendingForStatus(int pending);
    bool markSent(const QString &eri, QString *error);
    void retryMarks();
    void saveJournal();
    void finishTick();

    QPointer<TRDBFrm> m_data;
    GatewayPoster *m_poster;
    ForwarderConfig m_config;
    QList<Row> m_rows;
    qsizetype m_next = 0;
    Row m_current;
    bool m_busy = false;
    bool m_cancel = false;
    QSet<QString> m_unmarked;
    QHash<QString, Uncertain> m_uncertain;
    QString m_journalPath;
    int m_sentThisTick = 0;
    std::unique_ptr<QSqlQuery> m_markQuery;
    GatewayHealth m_health;
    QString m_lastStatus;
    std::unique_ptr<CatalogueLock> m_lock;
    QString m_lockRefusal; // the last refusal logged by a tick
};
