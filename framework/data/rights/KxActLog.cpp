#include "framework/data/rights/KxActLog.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/Clock.h"
#include "platform/vcl/DelphiFormat.h"

#include <QPointer>

namespace {

constexpr int kLogTableNr = 66;
constexpr int kActTableNr = 67;
QPointer<KxnActLog> g_actLog;

} // namespace

KxnActLog *ActLog()
{
    return g_actLog.data();
}

KxnActLog::KxnActLog(QObject *owner)
    : QObject(owner)
{
    g_actLog = this;
}

KxnActLog::~KxnActLog()
{
    if (g_actLog == this)
        g_actLog = nullptr;
}

bool KxnActLog::canWrite() const
{
    if (!m_active)
        return false;
    KxnDBUtil *util = DBUtil();
    if (!util)
        return false;
    kx::Database *db = util->ResolveDefaultDatabase();
    return db && db->connected();
}

QString KxnActLog::OpenLog(int prcNr)
{
    // Process 53 is exempt from the activity log by design: it is never written and its
    // entries answer "IGNORE", so closing and actions write nothing either.
    if (prcNr == UnloggedPrcNr)
        return IgnoreERI();
    if (!canWrite())
        return {};
    const QString eri = NewERI(kLogTableNr);
    const QDateTime now = Clock::now();
    KxnSystemInfo *sys = SysInfo();
    ExecDBSQL(QStringLiteral("INSERT INTO SYSLOG (ERI,USERID,USERNAME,BGNTIME,PROCID,DATECATE) "
                             "VALUES (:ERI,:USERID,:USERNAME,:BGNTIME,:PROCID,:DATECATE)"),
              {eri, sys ? sys->LoginUserId : QString(), sys ? sys->LoginUserName : QString(), now, prcNr,
               FormatDateTime(QStringLiteral("yymm"), now)});
    return eri;
}

void KxnActLog::CloseLog(const QString &logERI)
{
    if (logERI.isEmpty() || logERI == IgnoreERI() || !canWrite())
        return;
    ExecDBSQL(QStringLiteral("UPDATE SYSLOG SET ENDTIME=:ENDTIME WHERE ERI=:ERI"), {Clock::now(), logERI});
}

void KxnActLog::LogAction(const QString &logERI, const QString &action, const QString &content)
{
    if (logERI.isEmpty() || logERI == IgnoreERI() || !canWrite())
        return;
    // SQL Server ("MSSQL") receives an INSERT; the other engines appended a row to a data
    // set opened on SYSLOGACT, which writes the same INSERT. Both are this one prepared
    // statement with bound values.
    ExecDBSQL(QStringLiteral("INSERT INTO SYSLOGACT (ERI,MASTERI,BGNTIME,ACT,CONTENT) "
                             "VALUES (:ERI,:MASTERI,:BGNTIME,:ACT,:CONTENT)"),
              {NewERI(kActTableNr), logERI, Clock::now(), action, content});
}
