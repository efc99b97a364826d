/*
 * Builds lock and release requests for the lock server, sends them, and holds the process-wide
 * lock controller and pause hook. A request is a fixed-width header (BuildConcurLockHeader, with
 * widths counted in GBK bytes by charWidth and fixedWidth) followed by the prefixed key and a
 * tail. waitForReply resends it through the controller until an answer other than "-1" arrives,
 * the channel drops or the controller's time-out passes. Between sends it pauses through the
 * installed hook or a local event loop. ReleaseConcurLockRec gives a granted lock record back with
 * a bounded number of retries and frees the record in every case.
 */
#include "framework/data/controller/KxConcurCtl.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxShareChannel.h"
#include "framework/core/files/KXFile.h"
#include "platform/vcl/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QStringEncoder>
#include <QTimer>

namespace {

// g_concurCtl is a QPointer, so a controller destroyed elsewhere reads back as null from
// KxnConcurCtl.
QPointer<KxnConcurController> g_concurCtl;
// Empty until SetConcurLockPause installs a hook; pause() then falls back to defaultPause.
KxConcurLockPause g_pause;

constexpr int kSliceMs = 100;

int charWidth(QStringView ch)
{
    // An ASCII character counts as one byte without encoding; any other character or surrogate
    // pair is measured by its GBK bytes.
    if (ch.size() == 1 && ch.at(0).unicode() < 0x80)
        return 1;
    QStringEncoder enc("GBK");
    // Without a GBK codec, a single UTF-16 unit is taken as 2 bytes and a surrogate pair as 4.
    if (!enc.isValid())
        return ch.size() == 1 ? 2 : 4;
    const QByteArray bytes = enc.encode(ch);
    // A character whose encoding comes out empty counts as one byte.
    return bytes.isEmpty() ? 1 : int(bytes.size());
}

// The text cut at a character boundary to at most `width` bytes, padded with blanks to exactly `width`.
QString fixedWidth(const QString &text, int width)
{
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate followed by another unit is taken as one two-unit character, so a pair
        // is never split; a lone high surrogate at the end is taken alone.
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView ch = QStringView(text).mid(i, len);
        const int w = charWidth(ch);
        // Stops at the first character that would pass the width, and blanks fill the rest: width
        // 5 and "ab中文" give "ab中" (1+1+2 = 4) plus one blank.
        if (used + w > width)
            break;
        out += ch;
        used += w;
        i += len;
    }
    out += QString(width - used, u' ');
    return out;
}

QString exeBaseName()
{
    if (!QCoreApplication::instance())
        return {};
    // completeBaseName drops only the last suffix, e.g. "app.exe" gives "app".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void defaultPause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // User input is held back while waiting, so a click cannot start another action in the middle
    // of a lock request; timers and other events still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void pause(int ms)
{
    if (g_pause)
        g_pause(ms);
    else
        defaultPause(ms);
}

// Shows the wait cursor for its lifetime (only where a GUI application runs).
class WaitCursor
{
public:
    WaitCursor()
    {
        // The same GUI test as in the header's guards: without a GUI application no cursor is set
        // or restored.
        m_on = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
        if (m_on)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor()
    {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_on = false;
};

void waitForReply(KxnConcurController *lockCtl, const QString &request, bool isRelease, QString &reply)
{
    // reply starts as "-1", the no-answer status, so a missing controller or a channel that never
    // answers leaves "-1".
    reply = QStringLiteral("-1");
    if (!lockCtl)
        return;
    // The deadline is ReplyTimeOut seconds from now; the default 3.0 gives 3000 ms, so with 100 ms
    // pauses that is roughly 30 sends.
    const QDateTime deadline = Clock::now().addMSecs(qint64(lockCtl->ReplyTimeOut() * 1000.0));
    for (;;) {
        // Each round sends the whole request again with mode 1; when nothing can be sent, reply
        // keeps "-1".
        lockCtl->SendCCInfo(request, 1, reply);
        if (reply != QLatin1String("-1"))
            return;
        // Only a release gives up on a busy controller; a lock request keeps waiting while Busy is
        // set.
        if (isRelease && lockCtl->Busy())
            return;
        // A down channel ends the wait at once instead of at the deadline.
        if (!lockCtl->ChannelConnected()) {
            qWarning("lock request: the lock server cannot be reached");
            return;
        }
        if (Clock::now() >= deadline)
            return;
        pause(kSliceMs);
    }
}

} // namespace

void KxnConcurController::SendCCInfo(const QString &request, int mode, QString &reply)
{
    // Without a channel nothing is sent and reply keeps its value.
    if (m_channel)
        m_channel->SendCCInfo(request, mode, reply);
}

bool KxnConcurController::ChannelConnected() const
{
    if (!m_channel)
        return false;
    // Connected only when both the file channel and its shared channel exist and the shared
    // channel reports a connection.
    KxnShareChannel *channel = m_channel->ShareChannel();
    return channel && channel->isConnected();
}

KxnConcurController *KxnConcurCtl()
{
    return g_concurCtl;
}

void SetKxnConcurCtl(KxnConcurController *controller)
{
    g_concurCtl = controller;
}

int ConcurLockByteWidth(const QString &text)
{
    // Counts the same way fixedWidth does, e.g. "ab中" is 1+1+2 = 4 bytes.
    int w = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        w += charWidth(QStringView(text).mid(i, len));
        i += len;
    }
    return w;
}

QString BuildConcurLockHeader(const QString &lockTime)
{
    const QDateTime now = Clock::now();
    // A given lock time is forced to 6 characters so that a release header keeps the field's
    // width; ReleaseConcurLock passes one blank when it has no time, which pads to six blanks
    // instead of taking the current time.
    const QString time = lockTime.isEmpty() ? now.toString(QStringLiteral("HHmmss")) : fixedWidth(lockTime, 6);
    const KxnSystemInfo *info = SysInfo();
    QString h;
    // The date is today's even in a release that carries an older lock time; with the separators
    // the fields add up to 6+1+6+1+32+1+32+1+20+1+2 = 103 bytes.
    h += now.toString(QStringLiteral("yyMMdd")) + u',';
    h += time + u',';
    h += fixedWidth(exeBaseName(), 32) + u',';
    h += fixedWidth(info ? info->Computer : QString(), 32) + u',';
    h += fixedWidth(info ? info->LoginUserName : QString(), 20) + u',';
    h += QStringLiteral("1,");
    return h;
}

QString BuildConcurLockKey(const QString &key)
{
    const KxnSystemInfo *info = SysInfo();
    const QString company = info ? info->CompanyNr : QString();
    const QString system = info ? info->SystemShortName : QString();
    // The cut counts UTF-16 units, not bytes: company "01", system "ERP" and a 90-character key
    // keep only the first 74 key characters (2+1+3+1+74 = 81).
    return (company + u':' + system + u':' + key).left(81);
}

void RequestConcurLock(KxnConcurController *lockCtl, const QString &key, int number, QString &reply)
{
    // A lock request ends in "#!" and the number; a release shares the layout and ends in "#!0DE".
    const QString request = BuildConcurLockHeader() + BuildConcurLockKey(key) + QStringLiteral("#!") + QString::number(number);
    waitForReply(lockCtl, request, false, reply);
}

void ReleaseConcurLock(KxnConcurController *lockCtl, const QString &key, const QString &lockTime, QString &reply)
{
    // The wait cursor covers releases only; a lock request shows none.
    WaitCursor cursor;
    const QString request = BuildConcurLockHeader(lockTime.isEmpty() ? QStringLiteral(" ") : lockTime)
                            + BuildConcurLockKey(key) + QStringLiteral("#!0DE");
    waitForReply(lockCtl, request, true, reply);
}

void SetConcurLockPause(KxConcurLockPause pause)
{
    g_pause = std::move(pause);
}

void ConcurLockPause(int ms)
{
    pause(ms);
}

void ReleaseConcurLockRec(std::unique_ptr<KxnConcurLockRec> &lock, const QString &who)
{
    // At most 5 tries with 4 pauses of 100 ms between them, about 0.4 s of pausing before the lock
    // is left to the server.
    constexpr int kReleaseTries = 5;
    constexpr int kReleasePauseMs = 100;
    KxnConcurController *ctl = KxnConcurCtl();
    if (!lock)
        return;
    // A handle below 0 was never held, and a missing or inactive controller cannot release; in
    // those cases the record is only freed.
    if (lock->Handle >= 0 && ctl && ctl->Active()) {
        for (int attempt = 1;; ++attempt) {
            bool done = false;
            // An exception from the controller is logged and counts as a failed try, so the
            // retries and the final reset still run.
            try {
                done = ctl->ReleaseLock(lock);
            } catch (const std::exception &e) {
                qWarning("%s: lock release failed: %s", qPrintable(who), e.what());
            }
            if (done)
                break;
            if (attempt >= kReleaseTries) {
                qWarning("%s: lock not released after %d tries; the lock server keeps it", qPrintable(who),
                         kReleaseTries);
                break;
            }
            ConcurLockPause(kReleasePauseMs);
        }
    }
    // The record, and the object it owns, are freed whether or not the server confirmed the
    // release.
    lock.reset();
}
