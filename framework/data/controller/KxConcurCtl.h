#pragma once

// Record-lock requests to the lock server, and what the framework needs of the
// lock controller.
//
// Two kinds of lock key: "E:" + a record's ERI while a record is edited, "S:" +
// a table name while a document is saved or deleted. A request travels over the
// controller's channel (KxnFile::SendCCInfo) as
//
//   header (103 bytes in code page 936) + key part + "#!" + number     (lock)
//   header (time field = the lock time)  + key part + "#!0DE"          (release)
//
//   header: YYMMDD,HHNNSS,<exe name 32>,<computer 32>,<user 20>,1,
//   key part: CompanyNr:SystemShortName:key, cut to 81 characters
//
// The reply is "status[##holder header]": "-1" no answer, "-998" locked by
// someone else (the holder's own header follows), anything else granted.
//
// The protocol carries no authentication and no correlation: user and computer
// are self-declared, and the reply is matched to the request only because the
// channel runs one request at a time and clears its last reply before each send.
// A lock server must bind locks to the connection, not to the header's names.
//
// This system creates no lock controller: the global stays null until a host
// installs one (SetKxnConcurCtl), and callers treat a missing controller as
// "no lock needed".

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "framework/core/files/KXFile.h"

// The record of one granted lock.
class KxnConcurLockRec
{
public:
    explicit KxnConcurLockRec(int handle = -1) : Handle(handle) {}
    virtual ~KxnConcurLockRec() = default;
    KxnConcurLockRec(const KxnConcurLockRec &) = delete;
    KxnConcurLockRec &operator=(const KxnConcurLockRec &) = delete;

    int Handle;                      // 0 or more: held, must be released
    int Second = 0;
    std::unique_ptr<QObject> Object; // owned, freed with the record
};

// What the framework requires of the lock controller. A host derives its
// controller from this; tests install a fake.
class KxnConcurController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(bool Busy READ Busy WRITE SetBusy)
    Q_PROPERTY(double ReplyTimeOut READ ReplyTimeOut WRITE SetReplyTimeOut)

public:
    explicit KxnConcurController(QObject *owner = nullptr) : QObject(owner) {}

    // Locks are only requested or released while active.
    bool Active() const { return m_active; }
    void SetActive(bool on) { m_active = on; }
    // Set by a query while it takes an edit lock.
    bool Busy() const { return m_busy; }
    void SetBusy(bool on) { m_busy = on; }
    // Seconds a request waits for its reply.
    double ReplyTimeOut() const { return m_replyTimeOut; }
    void SetReplyTimeOut(double seconds) { m_replyTimeOut = seconds; }
    // The lock-server channel; may be null.
    KxnFile *Channel() const { return m_channel; }
    void SetChannel(KxnFile *channel) { m_channel = channel; }

    // Who holds a refused lock (share mode 0).
    QString HolderUser, HolderComputer, HolderTime;

    // Share mode 0: a granted lock, or null when refused.
    virtual std::unique_ptr<KxnConcurLockRec> RequestLock(const QString &key, int mode) = 0;
    // Gives a lock back; true when done (the record is then released).
    virtual bool ReleaseLock(std::unique_ptr<KxnConcurLockRec> &lock) = 0;
    // False when the lock server cannot be reached.
    virtual bool IsConnected() = 0;

    // Sends one request over the channel and sets reply to its answer (left as it
    // is when nothing could be sent). The default uses Channel()->SendCCInfo.
    virtual void SendCCInfo(const QString &request, int mode, QString &reply);
    // False while the channel is down (a wait then ends at once).
    virtual bool ChannelConnected() const;

private:
    bool m_active = false;
    bool m_busy = false;
    double m_replyTimeOut = 3.0;
    QPointer<KxnFile> m_channel;
};

// The installed lock controller; null at start-up and in this system.
KxnConcurController *KxnConcurCtl();
void SetKxnConcurCtl(KxnConcurController *controller);

// The 103-byte request header (bytes of code page 936; a Chinese name is cut at a
// character boundary and padded with blanks to its byte width). An empty lockTime
// takes the current time; a given one is cut or padded to exactly 6 characters.
QString BuildConcurLockHeader(const QString &lockTime = {});
// CompanyNr:SystemShortName:key, cut to 81 characters.
QString BuildConcurLockKey(const QString &key);
// Width of a text in code-page 936 bytes.
int ConcurLockByteWidth(const QString &text);

// Sends a lock request and waits for its reply: resent every 100 ms until the
// reply is no longer "-1" or the controller's reply time-out passes. A busy
// controller does not shorten the wait (a slow server is not "no lock needed").
// A channel that is down ends the wait at once.
void RequestConcurLock(KxnConcurController *lockCtl, const QString &key, int number, QString &reply);
// Sends a release and waits the same way; a busy controller ends this wait. The
// wait cursor shows meanwhile and is restored in every case.
void ReleaseConcurLock(KxnConcurController *lockCtl, const QString &key, const QString &lockTime, QString &reply);

// The pause between two sends (default: a local event loop of that many ms).
// Tests install one that moves a fixed clock. Null restores the default.
using KxConcurLockPause = std::function<void(int ms)>;
void SetConcurLockPause(KxConcurLockPause pause);
// One pause of that many ms (the installed one, else the local event loop).
void ConcurLockPause(int ms);

// Gives a granted lock (share mode 0) back to the installed controller while it is
// active, trying a bounded number of times with a pause between tries; when the lock
// server keeps it, the failure is logged with `who`. The record is freed in every case.
void ReleaseConcurLockRec(std::unique_ptr<KxnConcurLockRec> &lock, const QString &who);
