#include "app/MessageForwarder.h"

#include "app/CatalogueLock.h"
#include "app/GatewayPoster.h"
#include "app/dataRDB.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <algorithm>

const QString MessageForwarder::pollSql = QStringLiteral(
    "SELECT ERI,ACTTIME,CONTENT,DESCRIPTION,MSGPHONE FROM EVENTS WHERE  SENDMSG=0 AND NEEDSHTMSG=1 AND "
    "LEN(MSGPHONE)=11 ORDER BY ACTTIME");
const QString MessageForwarder::countSql = QStringLiteral(
    "SELECT COUNT(*) FROM EVENTS WHERE  SENDMSG=0 AND NEEDSHTMSG=1 AND LEN(MSGPHONE)=11");
const QString MessageForwarder::markSentSql = QStringLiteral("UPDATE EVENTS SET SENDMSG=1,EXPTIME=? WHERE ERI=?");
const QString MessageForwarder::recheckSql = QStringLiteral(
    "SELECT CONTENT,MSGPHONE FROM EVENTS WHERE ERI=? AND SENDMSG=0 AND NEEDSHTMSG=1 AND LEN(MSGPHONE)=11");

MessageForwarder::MessageForwarder(TRDBFrm *data, QObject *parent)
    : QObject(parent), m_data(data), m_poster(new GatewayPoster(this))
{
    connect(m_poster, &GatewayPoster::finished, this, &MessageForwarder::onPostFinished);
    if (data)
        connect(data, &TRDBFrm::con1Reopened, this, [this] {
            m_markQuery.reset();
            m_recheckQuery.reset();
        });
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

QString MessageForwarder::shownEri(const QString &eri)
{
    // An identifier from the catalogue or the journal may be of any length: one log line
    // shows its beginning and its length.
    constexpr qsizetype shown = 64;
    if (eri.size() <= shown)
        return QString::fromUtf8(UnmarkedJournal::encode(eri));
    qsizetype cut = shown;
    if (eri.at(cut - 1).isHighSurrogate())
        --cut;
    return QString::fromUtf8(UnmarkedJournal::encode(eri.left(cut)))
           + QStringLiteral("…（共%1个字符）").arg(eri.size());
}

MessageForwarder::Row MessageForwarder::rowFrom(const QVariant &eri, const QVariant &phone, const QVariant &content)
{
    Row row{eri.toString(), phone.toString(), content.toString()};
    // A blob, NULL or empty ERI finds no row by "WHERE ERI=?": such a row could never be
    // marked sent, nor kept in the journal.
    row.keyed = !row.eri.isEmpty() && eri.metaType().id() != QMetaType::QByteArray;
    return row;
}

void MessageForwarder::setJournalPath(const QString &path)
{
    m_journal.setPath(path);
    if (path.isEmpty())
        return;
    int skipped = 0;
    m_unmarked.unite(m_journal.load(&skipped));
    if (m_journal.foreign())
        Q_EMIT logLine(QStringLiteral("已发送未标记记录不是本用户的普通文件（链接或其他用户的文件），不读取也不改动：") + path);
    if (skipped > 0)
        Q_EMIT logLine(QStringLiteral("已发送未标记记录中有%1行无法读取，已跳过：").arg(skipped) + path);
    if (!m_unmarked.isEmpty())
        Q_EMIT logLine(QStringLiteral("上次已发送未标记的短信：%1条，先补记再发送。").arg(m_unmarked.size()));
}

bool MessageForwarder::saveJournal(QString *error)
{
    // Without a journal (none configured) the set in memory is all there is.
    if (m_journal.path().isEmpty() || m_journal.rewrite(m_unmarked, error)) {
        m_journalBehind = false;
        return true;
    }
    m_journalBehind = true;
    return false;
}

bool MessageForwarder::journalAdd(const QString &eri, QString *error)
{
    if (m_journal.path().isEmpty())
        return true;
    // One line at the end: the cost of a post does not grow with the rows left unmarked.
    if (!m_journalBehind && m_journal.append(eri, nullptr))
        return true;
    return saveJournal(error);
}

void MessageForwarder::retryMarks()
{
    if (m_unmarked.isEmpty())
        return;
    QStringList eris(m_unmarked.begin(), m_unmarked.end());
    std::sort(eris.begin(), eris.end());
    int marked = 0;
    int settled = 0;
    int failedInRow = 0;
    QString cause;
    for (const QString &eri : std::as_const(eris)) {
        QString why;
        int changed = 0;
        if (markSent(eri, &why, &changed)) {
            m_unmarked.remove(eri);
            // Only a mark that changed a row counts (an identifier no row has is no message sent).
            if (changed > 0)
                ++marked;
            ++settled;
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
    const bool saved = (settled > 0 || m_journalBehind) && saveJournal(&journalWhy);
    if (m_recordingOut && (settled > 0 || saved || !m_journalBehind))
        endRecordingOutage();
}

void MessageForwarder::beginRecordingOutage(const QString &eri, const QString &markError, const QString &journalError)
{
    if (m_recordingOut)
        return;
    m_recordingOut = true;
    m_recordingSince = Clock::now();
    Q_EMIT logLine(QStringLiteral("已发送的短信无法记录，暂停发送！时间：") + stamp() + QStringLiteral("，ERI：") + shownEri(eri)
                   + QStringLiteral("，标记原因：") + markError + QStringLiteral("，写入") + m_journal.path()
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

    m_rowsRead = 0;
    m_sentThisTick = 0;
    m_later.clear();
    m_laterNext = 0;
    m_erroredNumbers.clear();
    m_triedThisTick.clear();
    m_health.startTick();
    if (m_health.isOut() && m_next < m_rows.size()) {
        // While the gateway is out a tick posts a row or a few: it goes on through the rows
        // an earlier tick read, where that one stopped, instead of reading every pending row
        // again (each is read again by its ERI just before its post), and counts what waits.
        q.reset();
        m_rowsFresh = false;
        m_pendingCounted = countPending();
    } else {
        if (!m_health.isOut())
            m_countedAt = QDateTime(); // the count of an outage is not reused after it
        readPoll(*q);
        q.reset();
    }
    if (m_next >= m_rows.size()) {
        m_rows.clear();
        m_next = 0;
        setPendingForStatus(0);
        return false;
    }

    m_busy = true;
    m_cancel = false;
    m_markQuery.reset(); // prepared on the first update of the tick
    m_recheckQuery.reset();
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

void MessageForwarder::readPoll(QSqlQuery &q)
{
    QList<Row> rows;
    QList<Row> failed;
    int unkeyed = 0;
    const auto take = [&](Row &&row) {
        ++m_rowsRead;
        unkeyed += !row.keyed;
        // Rows that failed at their last post go after the others: a few refused numbers at
        // the head of the queue do not keep the rest waiting.
        if (!m_failed.isEmpty() && m_failed.contains(row.eri))
            failed.append(std::move(row));
        else
            rows.append(std::move(row));
    };
    if (q.next()) {
        take(rowFrom(q.value(0), q.value(4), q.value(2)));
        // The rest straight from the engine where it can (no row cache in between).
        QSqlError error;
        const auto fetched = KxSql::fetchRest(
            q, 5, [&take](QVariantList &&v) { take(rowFrom(v.at(0), v.at(4), v.at(2))); }, error);
        if (fetched == KxSql::FetchResult::NotDirect)
            while (q.next())
                take(rowFrom(q.value(0), q.value(4), q.value(2)));
    }
    rows.append(std::move(failed));
    m_rows = std::move(rows);
    m_next = 0;
    m_rowsFresh = true;
    // Said once, and again when their number changes.
    if (unkeyed != m_unkeyedLogged && unkeyed > 0)
        Q_EMIT logLine(QStringLiteral("短信的ERI为空或不是文字，无法标记为已发送，不发送：%1条").arg(unkeyed));
    m_unkeyedLogged = unkeyed;
}

bool MessageForwarder::rereadPoll()
{
    QSqlDatabase db = m_data->con1();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!db.isOpen() || !KxSql::exec(db, q, pollSql))
        return false;
    readPoll(q);
    m_later.clear();
    m_laterNext = 0;
    return true;
}

bool MessageForwarder::mayNotFindItself(const QString &eri)
{
    // The framework's identifiers and any other printable ASCII are kept and given back as
    // they are by every engine.
    for (const QChar c : eri)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return true;
    return false;
}

bool MessageForwarder::recheck(Row &row)
{
    QSqlDatabase db = m_data->con1();
    if (!m_recheckQuery) {
        m_recheckQuery = std::make_unique<QSqlQuery>(db);
        m_recheckQuery->setForwardOnly(true);
        if (!KxSql::prepare(db, *m_recheckQuery, recheckSql)) {
            m_recheckQuery.reset();
            return true; // not known: the post and its mark find out
        }
    }
    QSqlQuery &q = *m_recheckQuery;
    q.bindValue(0, row.eri);
    if (!KxSql::exec(db, q)) {
        m_recheckQuery.reset();
        return true;
    }
    const bool found = q.next();
    if (found) {
        row.content = q.value(0).toString();
        row.phone = q.value(1).toString();
    }
    q.finish();
    if (!found) {
        // Marked or removed by someone else meanwhile: it waits for nothing any more.
        m_failed.remove(row.eri);
        m_uncertain.remove(row.eri);
    }
    return found;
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
        if (m_cancel) {
            finishTick();
            return;
        }
        if (m_next >= m_rows.size() && m_laterNext >= m_later.size() && !m_rowsFresh) {
            // The rows an earlier tick read are done with: the next go from a fresh read
            // (rows posted in this tick are not posted again in it).
            if (rereadPoll())
                continue;
        }
        Row row;
        bool fromRound = true;
        if (m_next < m_rows.size()) {
            row = m_rows.at(m_next++);
        } else if (m_laterNext < m_later.size()) {
            row = m_later.at(m_laterNext++);
            fromRound = false;
        } else {
            finishTick();
            return;
        }
        if (row.phone.isEmpty() || !row.keyed)
            continue;
        if (m_unmarked.contains(row.eri))
            continue; // already posted: only the update is owed, retried at the tick's start
        if (!m_markedNothing.isEmpty() && m_markedNothing.contains(row.eri))
            continue; // posted, and its mark found no row by this ERI: not posted again
        if (!m_triedThisTick.isEmpty() && m_triedThisTick.contains(row.eri))
            continue; // posted in this tick already
        if (const auto f = m_failed.constFind(row.eri);
            f != m_failed.cend() && f->due.isValid() && Clock::now() < f->due)
            continue; // refused by the gateway: waits for its pause
        if (const auto u = m_uncertain.constFind(row.eri);
            u != m_uncertain.cend() && (u->held || Clock::now() < u->due))
            continue;
        if (fromRound && !m_erroredNumbers.isEmpty() && !m_health.isOut()
            && m_erroredNumbers.contains(GatewayUrl::delphiTrim(row.phone))) {
            // Its number just got a server error: the other numbers go first.
            m_later.append(row);
            continue;
        }
        if (!m_rowsFresh) {
            if (!recheck(row))
                continue;
            m_triedThisTick.insert(row.eri);
        } else if (mayNotFindItself(row.eri) && !recheck(row)) {
            // Read just now, yet not found by its ERI: the engine gives it otherwise than it
            // keeps it (text that is not valid Unicode). It could never be marked sent.
            if (!m_unfindable.contains(row.eri)) {
                m_unfindable.insert(row.eri);
                Q_EMIT logLine(QStringLiteral("短信的ERI找不到这条记录，无法标记为已发送，不发送！ERI：") + shownEri(row.eri));
            }
            continue;
        }
        if (const auto u = m_uncertain.constFind(row.eri); u != m_uncertain.cend())
            Q_EMIT logLine(QStringLiteral("回复未知的短信再次发送（第%1次）！ERI：").arg(u->posts + 1) + shownEri(row.eri));
        m_current = row;
        m_currentFromRound = fromRound;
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
            Q_EMIT logLine(QStringLiteral("短信含GBK无法表示的字符，已以?代替！ERI：") + shownEri(row.eri));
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
        // Not tried: the next tick begins with it.
        if (m_currentFromRound && m_next > 0)
            --m_next;
        finishTick();
        return;
    }
    if (ok) {
        logGatewayLine(m_health.answered());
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
            if (!journalAdd(row.eri, &journalWhy)) {
                // Neither marked nor kept: nothing more goes out until one of them works.
                beginRecordingOutage(row.eri, why, journalWhy);
                finishTick();
                return;
            }
            Q_EMIT logLine(QStringLiteral("标记发送失败！ERI：") + shownEri(row.eri) + QStringLiteral("，原因：") + why);
        }
        // The gateway is back after an outage: the tick goes on through every pending row.
        if (!m_rowsFresh)
            rereadPoll();
    } else if (outcome == GatewayPoster::Outcome::Unknown
               || (outcome == GatewayPoster::Outcome::Refused && m_uncertain.contains(row.eri))) {
        if (outcome == GatewayPoster::Outcome::Refused && !serverError)
            logGatewayLine(m_health.answered()); // the gateway at work, refusing this message
        onUncertainOutcome(row, error);
        if (serverError && pauseAfterServerError(error, row))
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
    // A server error again for a row whose last post got one, while the gateway is not out:
    // a pause of the gateway would not hold it (one or two rows never make one), so it
    // waits its own.
    const bool againWhileIn = serverError && known != m_failed.cend() && known->status >= 500
                              && known->status <= 599 && !m_health.isOut();
    const bool changed = known == m_failed.cend() || known->status != status || known->cause != error;
    Failure &f = m_failed[row.eri];
    f.status = status;
    f.cause = error;
    f.acceptedBefore = m_accepted;
    // A server error of a row not known to fail may be the gateway's: the row is only put
    // after the others. Any other refusal, and a server error of a row the gateway keeps
    // refusing while it takes others or while it is not out, is the row's own: it waits a
    // growing pause.
    const bool own = !serverError || othersAccepted || againWhileIn;
    if (own) {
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
    if (serverError)
        m_erroredNumbers.insert(GatewayUrl::delphiTrim(row.phone));
    if (othersAccepted || (serverError && own))
        return false; // not the gateway's fault: no pause
    if (serverError)
        return pauseAfterServerError(error, row);
    QString line;
    const bool pause = m_health.refused(status, error, GatewayUrl::delphiTrim(row.phone), pendingCount(), &line);
    logGatewayLine(line);
    if (pause)
        finishTick();
    return pause;
}

bool MessageForwarder::pauseAfterServerError(const QString &error, const Row &row)
{
    m_erroredNumbers.insert(GatewayUrl::delphiTrim(row.phone));
    QString line;
    if (!m_health.serverError(error, row.eri, pendingCount(), &line))
        return false;
    logGatewayLine(line);
    finishTick();
    return true;
}

int MessageForwarder::pendingCount() const
{
    return (m_rowsFresh ? int(m_rows.size()) : m_pendingCounted) - m_sentThisTick;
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
                       + GatewayUrl::delphiTrim(row.phone) + QStringLiteral(",ERI：") + shownEri(row.eri)
                       + QStringLiteral("，原因：") + error);
    }
    constexpr int retries = int(std::size(uncertainRetryPausesMs));
    if (u.posts > retries) {
        u.held = true;
        Q_EMIT logLine(QStringLiteral("回复仍未知，暂停发送至下次启动！ERI：") + shownEri(row.eri) + QStringLiteral("，原因：")
                       + error);
        return;
    }
    const int pause = uncertainRetryPausesMs[u.posts - 1];
    u.due = Clock::now().addMSecs(pause);
    if (u.posts > 1)
        Q_EMIT logLine(QStringLiteral("回复仍未知！ERI：") + shownEri(row.eri) + QStringLiteral("，原因：") + error);
    Q_EMIT logLine(QStringLiteral("%1分钟后再试，ERI：").arg(pause / 60000) + shownEri(row.eri));
}

bool MessageForwarder::markSent(const QString &eri, QString *error, int *rowsChanged)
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
    if (rowsChanged)
        *rowsChanged = changed;
    if (changed == 0 && !m_markedNothing.contains(eri)) {
        // Removed meanwhile, or its ERI does not find it (a trigger of the catalogue
        // ignoring the update, an ERI the engine compares otherwise): should the poll give
        // it again, it is not posted again.
        m_markedNothing.insert(eri);
        Q_EMIT logLine(QStringLiteral("标记发送未改变任何记录，此短信不再发送！ERI：") + shownEri(eri));
    }
    return true;
}

void MessageForwarder::finishTick()
{
    // Rows no longer pending (marked by someone else, deleted) wait for nothing any more.
    // Every row the poll read is still pending, also those a tick that stopped early (the
    // gateway out) did not reach.
    // (Only known when the tick read the whole poll.)
    if (!m_cancel && m_rowsFresh
        && (!m_uncertain.isEmpty() || !m_failed.isEmpty() || !m_markedNothing.isEmpty() || !m_unfindable.isEmpty())) {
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
        for (QSet<QString> *set : {&m_markedNothing, &m_unfindable}) {
            for (auto it = set->begin(); it != set->end();) {
                if (pending.contains(*it))
                    ++it;
                else
                    it = set->erase(it);
            }
        }
    }
    if (m_health.isOut())
        setPendingForStatus(pendingCount());
    // While the gateway is out the next tick goes on with these rows.
    if (!m_health.isOut()) {
        m_rows.clear();
        m_next = 0;
    }
    m_rowsFresh = false;
    m_later.clear();
    m_laterNext = 0;
    m_erroredNumbers.clear();
    m_triedThisTick.clear();
    m_markQuery.reset();
    m_recheckQuery.reset();
    m_busy = false;
    Q_EMIT tickFinished();
}
