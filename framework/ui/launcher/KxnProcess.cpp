/*
 * Carries one opened process through its life. AttachForm opens the activity-log entry and tells
 * the form its process; ShowForm hands the form a request left in the registry and brings the form
 * to the front; DoClose cancels an unanswered request and has the launcher remove the process.
 * Launcher, form, caller and request are held through QPointer, so each may be gone when used, and
 * every use checks it first. The log entry opened in AttachForm is closed only by the destructor,
 * and LogAction writes nothing before AttachForm has run or while OpenLog is unset.
 */
#include "framework/ui/launcher/KxnProcess.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxRedrawGuard.h"
#include "framework/ui/launcher/KxnRequestInfo.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

KxnProcess::KxnProcess(KxnLauncher *launcher)
    : QObject(launcher), m_launcher(launcher)
{
}

KxnProcess::KxnProcess(KxnLauncher *launcher, const Definition &definition, QObject *form)
    : QObject(launcher), m_launcher(launcher), m_def(definition), m_form(form)
{
}

KxnProcess::~KxnProcess()
{
    // The entry exists only if AttachForm ran with an OpenLog hook, and it is closed through the
    // launcher's hook, so nothing is closed once the launcher is gone.
    if (m_launcher && !m_logERI.isEmpty() && m_launcher->Services.CloseLog)
        m_launcher->Services.CloseLog(m_logERI);
}

KxnLauncher *KxnProcess::Launcher() const
{
    return m_launcher;
}

void KxnProcess::SetModal(bool modal)
{
    m_modal = modal;
    // Fires on every set, also when the value did not change.
    if (m_launcher && m_launcher->OnModalChanged)
        m_launcher->OnModalChanged(m_launcher, this);
}

void KxnProcess::AttachForm()
{
    // OpenLog gets the definition's number and returns the entry's ERI, which LogAction and the
    // destructor use later; without the hook m_logERI stays empty.
    if (m_launcher && m_launcher->Services.OpenLog)
        m_logERI = m_launcher->Services.OpenLog(m_def.Nr);
    SendKxnMsg(this, m_form, QLatin1String(KxMsg::SETPROCESS));
}

void KxnProcess::ShowForm()
{
    // 1. A request left for this process replaces the one it serves.
    if (KxnSystemInfo *info = SysInfo()) {
        // The requester registered it as REQUESTINFO_ plus this process's ERI
        // (KxnRequestInfo::RegisterFor); qobject_cast gives null for anything else stored under
        // that name.
        auto *request = qobject_cast<KxnRequestInfo *>(
            info->Registry()->GetVarObj(QLatin1String(KxReg::REQUESTINFO_PREFIX) + m_def.ERI));
        // The same request found again on a later show is skipped, so Connect and
        // REQUESTINFOCHANGED happen once per request.
        if (request && request != m_request) {
            // A request is answered once: one already answered is only dropped.
            if (m_request && !m_request->IsReplied())
                m_request->ReplyCancel(QString());
            m_request = request;
            // Connect messages the requester and runs OnConnected, either of which may close this
            // process; the guard stops work on a freed object.
            QPointer<KxnProcess> self(this);
            request->Connect(this);
            if (!self)
                return;
            SendKxnMsg(nullptr, m_form, QLatin1String(KxMsg::REQUESTINFOCHANGED));
        }
    }
    // 2. Show the form with the MDI area's drawing suspended.
    QWidget *area = m_launcher ? m_launcher->MdiArea() : nullptr;
    KxRedrawGuard guard(area);
    // A form inside an MDI sub-window is restored, shown and activated through that sub-window;
    // raise and activateWindow are used only for a top-level form.
    if (auto *w = qobject_cast<QWidget *>(m_form.data())) {
        QWidget *frame = w;
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            frame = sub;
        if (frame->isMinimized())
            frame->showNormal();
        frame->show();
        w->show();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(frame)) {
            if (sub->mdiArea())
                sub->mdiArea()->setActiveSubWindow(sub);
        } else {
            frame->raise();
            frame->activateWindow();
        }
    }
    // A transport resumes drawing itself (KxnLauncher::EndTransport).
    if (m_transporting && m_launcher) {
        // Drawing stays suspended past this function until KxnLauncher::EndTransport, which
        // NoteTransportRedraw tells the launcher to do.
        guard.Release();
        m_launcher->NoteTransportRedraw();
    }
}

bool KxnProcess::Locate(const QString &eri)
{
    return SendKxnMsg(this, m_form, QLatin1String(KxMsg::LOCATE), eri) != 0;
}

void KxnProcess::LogAction(const QString &action, const QString &content)
{
    if (m_launcher && !m_logERI.isEmpty() && m_launcher->Services.LogAction)
        m_launcher->Services.LogAction(m_logERI, action, content);
}

bool KxnProcess::IsPermitted(const QString &letter) const
{
    // Without a launcher the rights object's check by name decides; with one, an unset
    // IsPrcPermitted hook permits everything.
    if (!m_launcher)
        return IsPrcPermitted(m_def.Name, letter);
    return !m_launcher->Services.IsPrcPermitted || m_launcher->Services.IsPrcPermitted(m_def.Name, m_def.Nr, letter);
}

void KxnProcess::DoActivate()
{
    if (m_launcher)
        m_launcher->SetCurrentProcess(this);
    // Set after SetCurrentProcess, so anything that call runs still sees Activated() as it was
    // before.
    m_activated = true;
}

void KxnProcess::DoClose()
{
    // A second DoClose, for example one reached from OnClose, returns at once.
    if (m_closing)
        return;
    m_closing = true;
    if (m_request && !m_request->IsReplied())
        m_request->ReplyCancel(QString());
    m_request = nullptr;
    // OnClose may destroy the process; only if it survives does the launcher remove it, and
    // RemoveProcess frees it, so nothing may follow.
    QPointer<KxnProcess> self(this);
    if (OnClose)
        OnClose(this);
    if (self && m_launcher)
        m_launcher->RemoveProcess(this);
}

bool KxnProcess::SendFormMsg(QObject *sender, const QString &msg, int &result, const QVariant &arg)
{
    // False when the form is gone; result is then left untouched.
    if (!m_form)
        return false;
    result = SendKxnMsg(sender, m_form, msg, arg);
    return true;
}
