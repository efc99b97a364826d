/*
 * A request between processes keeps name=value parameter lines, sits in the environment registry
 * under REQUESTINFO_ plus the target ERI until unregistered or destroyed, and records one answer.
 * Connect links it to the process that took it and tells the requester; ReplyOk and ReplyCancel
 * store the answer and notify the requester and OnReplied only while IsWaiting is set.
 */
#include "framework/ui/launcher/KxnRequestInfo.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/ui/launcher/KxnProcess.h"

KxnRequestInfo::KxnRequestInfo(KxnMsgObj *requester, QObject *owner)
    : QObject(owner), m_requester(requester)
{
}

KxnRequestInfo::~KxnRequestInfo()
{
    Unregister();
}

QString KxnRequestInfo::Param(const QString &name) const
{
    // Names match case-insensitively and the first matching line wins: with lines A=1 and a=2,
    // Param("a") gives 1.
    const QString prefix = name + QLatin1Char('=');
    for (const QString &line : m_params)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

void KxnRequestInfo::SetParam(const QString &name, const QString &value)
{
    const QString prefix = name + QLatin1Char('=');
    for (QString &line : m_params) {
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            line = prefix + value;
            return;
        }
    }
    // A new name is appended at the end; a matched line keeps its place but takes the caller's
    // spelling of the name.
    m_params.append(prefix + value);
}

KxnProcess *KxnRequestInfo::Target() const
{
    return m_target;
}

KxnMsgObj *KxnRequestInfo::Requester() const
{
    return m_requester;
}

void KxnRequestInfo::SetRequester(KxnMsgObj *requester)
{
    m_requester = requester;
}

void KxnRequestInfo::RegisterFor(const QString &prcERI)
{
    // An earlier registration is dropped first, so the request sits under one ERI at a time.
    Unregister();
    if (KxnSystemInfo *info = SysInfo()) {
        m_registeredAs = QLatin1String(KxReg::REQUESTINFO_PREFIX) + prcERI;
        info->Registry()->SetVarObj(m_registeredAs, QString(), this);
    }
}

void KxnRequestInfo::Unregister()
{
    if (m_registeredAs.isEmpty())
        return;
    if (KxnSystemInfo *info = SysInfo())
        info->Registry()->DelVarIfObj(m_registeredAs, this);
    m_registeredAs.clear();
}

void KxnRequestInfo::Connect(KxnProcess *process)
{
    m_target = process;
    // The requester's handler may delete the request; the guard skips OnConnected then.
    QPointer<KxnRequestInfo> self(this);
    if (m_requester)
        m_requester->DoMsg(this, QLatin1String(KxMsg::PROCESSCONNECTED));
    if (self && OnConnected)
        OnConnected(this);
}

void KxnRequestInfo::ReplyOk(const QString &text)
{
    reply(true, text);
}

void KxnRequestInfo::ReplyCancel(const QString &text)
{
    reply(false, text);
}

void KxnRequestInfo::reply(bool ok, const QString &text)
{
    m_replied = true;
    m_cancelled = !ok;
    m_reply = text;
    // Without a waiting requester the answer is only stored, to be read through IsReplied,
    // IsCancelled and ReplyText.
    if (!m_waiting)
        return;
    QPointer<KxnRequestInfo> self(this);
    if (m_requester)
        m_requester->DoMsg(this, QLatin1String(ok ? KxMsg::PROCESSREPLIEDOK : KxMsg::PROCESSREPLIEDCANCEL));
    if (self && OnReplied)
        OnReplied(this, ok);
}
