#include "app/MessageForwarder.h"

#include "app/CatalogueLock.h"
#include "app/EventsQueue.h"
#include "app/GatewayPoster.h"
#include "app/dataRDB.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>

#include <algorithm>

const QString MessageForwarder::pollSql = QStringLiteral(
    "SELECT ERI,ACTTIME,CONTENT,DESCRIPTION,MSGPHONE FROM EVENTS WHERE  SENDMSG=0 AND NEEDSHTMSG=1 AND "
    "LEN(MSGPHONE)=11 ORDER BY ACTTIME");
const QString MessageForwarder::countSql = QStringLiteral(
    "SELECT COUNT(*) FROM EVENTS WHERE  SENDMSG=0 AND NEEDSHTMSG=1 AND LEN(MSGPHONE)=11");
const QString MessageForwarder::markSentSql = QStringLiteral("UPDATE EVENTS SET SENDMSG=1,EXPTIME=? WHERE ERI=?");

MessageForwarder::MessageForwarder(TRDBFrm *data, QObject *parent)
    : QObject(parent), m_data(data), m_poster(new GatewayPoster(this))
{
    connect(m_poster, &GatewayPoster::finished, this, &MessageForwarder::onPostFinished);
    if (data)
        connect(data, &TRDBFrm::con1Reopened, this, [this] { m_markQuery.reset(); });
}

MessageForwarder::~MessageForwarder()
{
    // Posted rows known only here get one more chance to reach the journal (the disk may
    // have room again by now).
    if (m_journalBehind)
        saveJournal();
}

void MessageForwarder::setConfig(const ForwarderConfig &config)
{
    m_config = config;
    m_poster->setTimeoutMs(config.httpTimeoutMs);
    const GatewayAddress &gateway = config.msgType == 1 ? config.gateway1 : config.gateway0;
    m_health.setGatewayName(QString::fromLatin1(gateway.origin()));
}

QString MessageForwarder::stamp()
{
    // Written out by hand: a log line per row must not cost a date format parse.
    const Clock::Parts p = Clock::nowParts();
    QString out(19, Qt::Uninitialized);
    QChar *c = out.data();
    const auto two = [&c](int v) {
        *c++ = QChar(u'0' + v / 10 % 10);
        *c++ = QChar(u'0' + v % 10);
    };
    two(p.year / 100);
    two(p.year % 100);
    *c++ = u'/';
    two(p.month);
    *c++ = u'/';
    two(p.day);
    *c++ = u' ';
    two(p.hour);
    *c++ = u':';
    two(p.minute);
    *c++ = u':';
    two(p.second);
    return out;
}

void MessageForwarder::setJournalPath(const QString &path)
{
    m_journalPath = path;
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    while (!f.atEnd()) {
        const QString eri = QString::fromLatin1(f.readLine()).trimmed();
        if (EventsQueue::isValidEri(eri))
            m_unmarked.insert(eri);
    }
    if (!m_unmarked.isEmpty())
        Q_EMIT logLine(QStringLiteral("上次已发送未标记的短信：%1条，先补记再发送。").arg(m_unmarked.size()));
}

bool MessageForwarder::saveJournal(QString *error)
{
    // Without a journal (none configured) the set in memory is all there is.
    if (m_journalPath.isEmpty()) {
        m_journalBehind = false;
        return true;
    }
    if (m_unmarked.isEmpty()) {
        QFile::remove(m_journalPath); // an old journal left behind only costs a mark again
        m_journalBehind = false;
        return true;
    }
    QStringList eris(m_unmarked.begin(), m_unmarked.end());
    std::sort(eris.begin(), eris.end());
    const QByteArray data = eris.join(QLatin1Char('\n')).toLatin1() + '\n';
    QDir().mkpath(QFileInfo(m_journalPath).absolutePath());
    // Written whole beside the old one, which it replaces only once complete and on disk.
    QSaveFile f(m_journalPath);
    QString why;
    if (!f.open(QIODevice::WriteOnly)) {
        why = f.errorString();
    } else {
        // It names messages of the catalogue: readable by the owner only.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (f.write(data) != data.size() || !f.flush() || !f.commit())
            why = f.errorString();
    }
    if (why.isEmpty()) {
        m_journalBehind = false;
        return true;
    }
    if (f.isOpen())
        f.cancelWriting();
    m_journalBehind = true;
    if (error)
        *error = why.isEmpty() ? QStringLiteral("unknown error") : why;
    return false;
}

void MessageForwarder::retryMarks()
{
    if (m_unmarked.isEmpty())
        return;
    QStringList eris(m_unmarked.begin(), m_unmarked.end());
    std::sort(eris.begin(), eris.end());
    int marked = 0;
    int failedInRow = 0;
    QString cause;
    for (const QString &eri : std::as_const(eris)) {
        QString why;
        if (markSent(eri, &why)) {
            m_unmarked.remove(eri);
            ++marked;
            failedInRow = 0;
        } else {
            if (cause.isEmpty())
                cause = why;
            // A full disk or a locked database refuses every one alike: not asked for each.
            if (++failedInRow >= marksTriedAfterFailure)
                break;
        }
    }
    // One count a tick, however many wait.
    if (marked > 0)
        Q_EMIT logLine(QStringLiteral("补记发送成功：%1条").arg(marked));
    if (!m_unmarked.isEmpty())
        Q_EMIT logLine(QStringLiteral("补记发送失败！待补记：%1条，原因：").arg(m_unmarked.size()) + cause);
    QString journalWhy;
    const bool saved = (marked > 0 || m_journalBehind) && saveJournal(&journalWhy);
    if (m_recordingOut && (marked > 0 || saved || !m_journalBehind))
        endRecordingOutage();
}

void MessageForwarder::beginRecordingOutage(const QString &eri, const QString &markError, const QString &journalError)
{
    if (m_recordingOut)
        return;
    m_recordingOut = true;
    m_recordingSince = Clock::now();
    Q_EMIT logLine(QStringLiteral("已发送的短信无法记录，暂停发送！时间：") + stamp() + QStringLiteral("，ERI：") + eri
                   + QStringLiteral("，标记原因：") + markError + QStringLiteral("，写入") + m_journalPath
                   + QStringLiteral("原因：") + journalError);
}

void MessageForwarder::endRecordingOutage()
{
    if (!m_recordingOut)
        return;
    m_recordingOut = false;
    Q_EMIT logLine(QStringLiteral("发送记录恢复正常，继续发送！时间：") + stamp() + QStringLiteral("，中断时长：")
                   + GatewayHealth::durationText(m_recordingSince.msecsTo(Clock::now())));
}

bool MessageForwarder::claimCatalogue(QString *refusal)
{
    if (!m_data)
        return false;
    const QString file = m_data->con1CatalogueFile();
    if (file.isEmpty())
        return true;
    if (!m_lock || m_lock->databaseFile() != file)
        m_lock = std::make_unique<CatalogueLock>(file);
    // Held already: still ours? (Its file may have been removed with the catalogue's, or the
    // catalogue replaced, and another server started since.)
    return m_lock->confirm(refusal);
}

bool MessageForwarder::tick()
{
    if (m_busy || !m_data)
        return false;
    // A catalogue file removed or replaced under the server is opened again first.
    if (const QString line = m_data->reopenIfCatalogueReplaced(); !line.isEmpty())
        Q_EMIT logLine(line);
    // Another server forwarding from this catalogue would post every row a second time.
    // (Without a connection nothing is posted in this tick: it reconnects below.)
    if (m_data->con1Connected()) {
        QString refusal;
        if (!claimCatalogue(&refusal)) {
            if (refusal != m_lockRefusal)
                Q_EMIT logLine(refusal);
            m_lockRefusal = refusal;
            return false;
        }
        m_lockRefusal.clear();
    }
    // Rows already posted owe only their update: that comes before anything is posted.
    m_markQuery.reset();
    retryMarks();
    m_markQuery.reset();
    if (m_recordingOut) {
        // Nothing posted can be recorded (neither marked nor kept in the journal): nothing
        // is read or posted until a mark or the journal lands again.
        Q_EMIT logLine(QStringLiteral("网络检测连接正常！") + stamp());
        return false;
    }
    std::unique_ptr<QSqlQuery> q;
    bool opened = false;
    {
        QSqlDatabase db = m_data->con1();
        if (db.isOpen()) {
            q = std::make_unique<QSqlQuery>(db);
            q->setForwardOnly(true);
            opened = KxSql::exec(db, *q, pollSql);
        }
    }
    if (!opened) {
        q.reset();
        if (!m_data->reopenCon1()) {
            Q_EMIT logLine(QStringLiteral("连接失败！"));
            return false;
        }
        // Reconnected: the rows are read at the next tick.
        Q_EMIT logLine(QStringLiteral("网络检测连接正常！") + stamp());
        return false;
    }
    Q_EMIT logLine(QStringLiteral("网络检测连接正常！") + stamp());

    m_rows.clear();
    m_deferred.clear();
    m_rowsRead = 0;
    m_pollQuery.reset();
    m_health.startTick();
    // While the gateway is out a tick posts a row or a few: it reads the rows it gets to,
    // a few at a time, and counts the rest instead of reading them.
    const int batch = m_health.isOut() ? outageReadBatch : -1;
    if (batch < 0)
        m_countedAt = QDateTime(); // the count of an outage is not reused after it
    if (q->next()) {
        takeRow(Row{q->value(0).toString(), q->value(4).toString(), q->value(2).toString()});
        // The rest straight from the engine where it can (no row cache in between).
        QSqlError error;
        const auto fetched = KxSql::fetchRest(
            *q, 5, [this](QVariantList &&v) { takeRow(Row{v.at(0).toString(), v.at(4).toString(), v.at(2).toString()}); },
            error, batch);
        if (fetched == KxSql::FetchResult::NotDirect) {
            while (q->next())
                takeRow(Row{q->value(0).toString(), q->value(4).toString(), q->value(2).toString()});
        } else if (fetched == KxSql::FetchResult::More) {
            m_pollQuery = std::move(q);
            m_pendingCounted = countPending();
        }
    }
    q.reset();
    if (!m_pollQuery)
        finishReading();
    while (m_rows.isEmpty() && m_pollQuery)
        readMore(outageReadBatch);
    if (m_rows.isEmpty()) {
        setPendingForStatus(0);
        return false;
    }

    m_busy = true;
    m_cancel = false;
    m_next = 0;
    m_sentThisTick = 0;
    m_markQuery.reset(); // prepared on the first update of the tick
    processNext();
    return true;
}

void MessageForwarder::cancel()
{
    m_cancel = true;
    m_poster->abort();
}

bool MessageForwarder::finishAfterCurrent()
{
    if (!m_busy)
        return false;
    m_cancel = true;
    return true;
}

void MessageForwarder::takeRow(Row &&row)
{
    ++m_rowsRead;
    // Rows that failed at their last post go after the others: a few refused numbers at
    // the head of the queue do not keep the rest waiting.
    if (m_failed.contains(row.eri))
        m_deferred.append(std::move(row));
    else
        m_rows.append(std::move(row));
}

void MessageForwarder::finishReading()
{
    m_rows.append(m_deferred);
    m_deferred.clear();
}

bool MessageForwarder::readMore(int maxRows)
{
    if (!m_pollQuery)
        return false;
    QSqlError error;
    const auto fetched = KxSql::fetchMore(
        *m_pollQuery, 5,
        [this](QVariantList &&v) { takeRow(Row{v.at(0).toString(), v.at(4).toString(), v.at(2).toString()}); }, error,
        maxRows);
    if (fetched != KxSql::FetchResult::More) {
        m_pollQuery.reset();
        finishReading();
    }
    return true;
}

int MessageForwarder::countPending()
{
    // Ticks a fraction of a second apart share one count.
    const QDateTime now = Clock::now();
    if (m_countedAt.isValid() && m_countedAt <= now && m_countedAt.msecsTo(now) < countReuseMs)
        return m_pendingCounted;
    QSqlDatabase db = m_data->con1();
    QSqlQuery q(db);
    if (!KxSql::exec(db, q, countSql) || !q.next()) {
        m_countedAt = QDateTime();
        return 0;
    }
    m_countedAt = now;
    return q.value(0).toInt();
}

void MessageForwarder::processNext()
{
    while (m_busy) {
        if (!m_cancel && m_next >= m_rows.size() && readMore(outageReadBatch))
            continue;
        if (m_cancel || m_next >= m_rows.size()) {
            finishTick();
            return;
        }
        const Row row = m_rows.at(m_next++);
        if (row.phone.isEmpty())
            continue;
        if (m_unmarked.contains(row.eri))
            continue; // already posted: only the update is owed, retried at the tick's start
        if (const auto f = m_failed.constFind(row.eri);
            f != m_failed.cend() && f->due.isValid() && Clock::now() < f->due)
            continue; // refused by the gateway: waits for its pause
        if (const auto u = m_uncertain.constFind(row.eri); u != m_uncertain.cend()) {
            if (u->held || Clock::now() < u->due)
                continue;
            Q_EMIT logLine(QStringLiteral("回复未知的短信再次发送（第%1次）！ERI：").arg(u->posts + 1) + row.eri);
        }
        m_current = row;
        GatewayMessage msg;
        msg.msgType = m_config.msgType;
        msg.phone = GatewayUrl::delphiTrim(row.phone);
        msg.content = row.content;
        msg.sendUser = m_config.sendUser;
        msg.sendPwd = m_config.sendPwd;
        msg.sendTd = m_config.sendTd;
        bool replaced = false;
        const QByteArray url = GatewayUrl::build(msg, m_config.gateway0, m_config.gateway1, &replaced);
        if (replaced)
            Q_EMIT logLine(QStringLiteral("短信含GBK无法表示的字符，已以?代替！ERI：") + row.eri);
        m_poster->post(url);
        return; // onPostFinished continues
    }
}

void MessageForwarder::onPostFinished(bool ok, const QString &error)
{
    if (!m_busy)
        return;
    const Row row = m_current;
    const GatewayPoster::Outcome outcome = m_poster->outcome();
    const int status = m_poster->status();
    const bool serverError = outcome == GatewayPoster::Outcome::Refused && status >= 500 && status <= 599;
    if (outcome == GatewayPoster::Outcome::Unreachable) {
        // Nothing was written: the rows after this one would fail the same way. They
        // stay pending for the next tick, with one line for the whole outage.
        logGatewayLine(m_health.unreachable(error, pendingCount()));
        finishTick();
        return;
    }
    if (ok) {
        logGatewayLine(m_health.answered());
        // The gateway is back: the tick goes on through every pending row.
        if (m_pollQuery)
            readMore(-1);
        ++m_accepted;
        ++m_sentThisTick;
        m_uncertain.remove(row.eri);
        m_failed.remove(row.eri);
        QString why;
        if (markSent(row.eri, &why)) {
            Q_EMIT logLine(QStringLiteral("成功发送一条！发送时间：") + stamp());
        } else {
            // Kept on disk before the tick moves on, so a restart does not post it again.
            m_unmarked.insert(row.eri);
            QString journalWhy;
            if (!saveJournal(&journalWhy)) {
                // Neither marked nor kept: nothing more goes out until one of them works.
                beginRecordingOutage(row.eri, why, journalWhy);
                finishTick();
                return;
            }
            Q_EMIT logLine(QStringLiteral("标记发送失败！ERI：") + row.eri + QStringLiteral("，原因：") + why);
        }
    } else if (outcome == GatewayPoster::Outcome::Unknown
               || (outcome == GatewayPoster::Outcome::Refused && m_uncertain.contains(row.eri))) {
        if (outcome == GatewayPoster::Outcome::Refused && !serverError)
            logGatewayLine(m_health.answered()); // the gateway at work, refusing this message
        onUncertainOutcome(row, error);
        if (serverError && pauseAfterServerError(error, row.phone))
            return;
    } else if (outcome == GatewayPoster::Outcome::Refused) {
        if (onRefused(row, status, serverError, error))
            return;
    } else {
        Q_EMIT logLine(QStringLiteral("发送失败！发送时间：") + stamp() + QStringLiteral(",手机：")
                       + GatewayUrl::delphiTrim(row.phone));
        Q_EMIT logLine(QStringLiteral("  原因：") + error);
    }
    processNext();
}

bool MessageForwarder::onRefused(const Row &row, int status, bool serverError, const QString &error)
{
    const auto known = m_failed.constFind(row.eri);
    // Refused again after the gateway took other rows since: the answer is about this row.
    const bool othersAccepted = known != m_failed.cend() && known->acceptedBefore < m_accepted;
    const bool changed = known == m_failed.cend() || known->status != status || known->cause != error;
    Failure &f = m_failed[row.eri];
    f.status = status;
    f.cause = error;
    f.acceptedBefore = m_accepted;
    // A server error of a row not known to fail may be the gateway's: the row is only put
    // after the others. Any other refusal, and a server error of a row the gateway keeps
    // refusing while it takes others, is the row's own: it waits a growing pause.
    if (!serverError || othersAccepted) {
        ++f.failures;
        const int pauses = int(std::size(failedRetryPausesMs));
        f.due = Clock::now().addMSecs(failedRetryPausesMs[qMin(f.failures, pauses) - 1]);
    }
    // Logged when the row's answer is new; while the gateway is out the outage's line says it.
    if (changed && !m_health.isOut()) {
        Q_EMIT logLine(QStringLiteral("发送失败！发送时间：") + stamp() + QStringLiteral(",手机：")
                       + GatewayUrl::delphiTrim(row.phone));
        Q_EMIT logLine(QStringLiteral("  原因：") + error);
    }
    if (othersAccepted)
        return false; // not the gateway's fault: no pause
    if (serverError)
        return pauseAfterServerError(error, row.phone);
    QString line;
    const bool pause = m_health.refused(status, error, GatewayUrl::delphiTrim(row.phone), pendingCount(), &line);
    logGatewayLine(line);
    if (pause)
        finishTick();
    return pause;
}

bool MessageForwarder::pauseAfterServerError(const QString &error, const QString &phone)
{
    QString line;
    if (!m_health.serverError(error, GatewayUrl::delphiTrim(phone), pendingCount(), &line))
        return false;
    logGatewayLine(line);
    finishTick();
    return true;
}

int MessageForwarder::pendingCount() const
{
    return (m_pollQuery ? m_pendingCounted : int(m_rows.size())) - m_sentThisTick;
}

void MessageForwarder::logGatewayLine(const QString &line)
{
    if (!line.isEmpty())
        Q_EMIT logLine(line);
    const QString status = m_health.statusText();
    if (status != m_lastStatus) {
        m_lastStatus = status;
        Q_EMIT gatewayStatusChanged(status);
    }
}

void MessageForwarder::setPendingForStatus(int pending)
{
    if (!m_health.isOut())
        return;
    m_health.setPending(pending);
    logGatewayLine(QString());
}

void MessageForwarder::onUncertainOutcome(const Row &row, const QString &error)
{
    Uncertain &u = m_uncertain[row.eri];
    ++u.posts;
    if (u.posts == 1) {
        Q_EMIT logLine(QStringLiteral("已发送，网关回复未知！发送时间：") + stamp() + QStringLiteral(",手机：")
                       + GatewayUrl::delphiTrim(row.phone) + QStringLiteral(",ERI：") + row.eri
                       + QStringLiteral("，原因：") + error);
    }
    constexpr int retries = int(std::size(uncertainRetryPausesMs));
    if (u.posts > retries) {
        u.held = true;
        Q_EMIT logLine(QStringLiteral("回复仍未知，暂停发送至下次启动！ERI：") + row.eri + QStringLiteral("，原因：")
                       + error);
        return;
    }
    const int pause = uncertainRetryPausesMs[u.posts - 1];
    u.due = Clock::now().addMSecs(pause);
    if (u.posts > 1)
        Q_EMIT logLine(QStringLiteral("回复仍未知！ERI：") + row.eri + QStringLiteral("，原因：") + error);
    Q_EMIT logLine(QStringLiteral("%1分钟后再试，ERI：").arg(pause / 60000) + row.eri);
}

bool MessageForwarder::markSent(const QString &eri, QString *error)
{
    if (!m_data) {
        *error = QStringLiteral("no data module");
        return false;
    }
    QSqlDatabase db = m_data->con1();
    const QString exptime = Clock::stamp();
    if (!m_markQuery) {
        m_markQuery = std::make_unique<QSqlQuery>(db);
        if (!KxSql::prepare(db, *m_markQuery, markSentSql)) {
            *error = m_markQuery->lastError().text();
            m_markQuery.reset();
            return false;
        }
    }
    int changed = 0;
    if (!KxSql::execPrepared(db, *m_markQuery, {exptime, eri}, changed)) {
        *error = m_markQuery->lastError().text();
        m_markQuery.reset();
        return false;
    }
    return true;
}

void MessageForwarder::finishTick()
{
    // Rows no longer pending (marked by someone else, deleted) wait for nothing any more.
    // Every row the poll read is still pending, also those a tick that stopped early (the
    // gateway out) did not reach.
    // (Only known when the tick read the whole poll.)
    if (!m_cancel && !m_pollQuery && (!m_uncertain.isEmpty() || !m_failed.isEmpty())) {
        QSet<QString> pending;
        pending.reserve(m_rows.size());
        for (const Row &row : std::as_const(m_rows))
            pending.insert(row.eri);
        for (auto it = m_uncertain.begin(); it != m_uncertain.end();) {
            if (pending.contains(it.key()))
                ++it;
            else
                it = m_uncertain.erase(it);
        }
        for (auto it = m_failed.begin(); it != m_failed.end();) {
            if (pending.contains(it.key()))
                ++it;
            else
                it = m_failed.erase(it);
        }
    }
    if (m_health.isOut())
        setPendingForStatus(pendingCount());
    if (m_pollQuery) {
        KxSql::endRead(*m_pollQuery);
        m_pollQuery.reset();
    }
    m_rows.clear();
    m_deferred.clear();
    m_markQuery.reset();
    m_busy = false;
    Q_EMIT tickFinished();
}
