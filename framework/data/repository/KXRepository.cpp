/*
 * Keeps one process-wide repository pointer, which each new repository claims on construction and
 * releases on destruction. The pointer is mirrored into the environment object's singleton
 * registry and reloaded from there when the environment reports a change. The dictionary shortcuts
 * forward to DD() and answer empty text when there is no dictionary. Client registration goes
 * straight to the global repository when one exists; otherwise it is parked as a registry variable
 * named after the client.
 */
#include "framework/data/repository/KXRepository.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/repository/KXDD.h"

#include <QPointer>

namespace {
constexpr const char *kRegName = "KxnRepository";
// QPointer turns null by itself when the repository is destroyed, so Repository() never hands out
// a dangling pointer.
QPointer<KxnRepository> g_repository;
}

KxnRepository *Repository()
{
    return g_repository.data();
}

KxnRepository::KxnRepository(QObject *owner)
    : KxnRepositoryCore(owner)
{
    // The message object's callback passes every message to DoMessage and stores its return value
    // as the result.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *sender, const QString &msg, const QVariant &arg,
                                          int &result) { result = DoMessage(sender, msg, arg); });
    SetAsGlobal(this);
}

KxnRepository::~KxnRepository()
{
    // Only the current global clears the global, so destroying an older repository after a newer
    // one took over leaves the newer in place.
    if (g_repository == this)
        SetAsGlobal(nullptr);
}

QObject *KxnRepository::KxMsgObj() const
{
    return m_msgObj;
}

void KxnRepository::SetAsGlobal(KxnRepository *repository)
{
    // The previous pointer is kept so that unregistering names the object that was registered;
    // without an environment object only the local pointer changes.
    KxnRepository *old = g_repository.data();
    g_repository = repository;
    KxnSystemInfo *sys = SysInfo();
    if (!sys)
        return;
    if (repository)
        sys->RegisterSingleton(QLatin1String(kRegName), repository);
    else if (old)
        sys->UnregisterSingleton(QLatin1String(kRegName), old);
}

int KxnRepository::DoMessage(QObject *, const QString &msg, const QVariant &)
{
    if (KxMsg::is(msg, KxMsg::SYSINFOCHANGED)) {
        if (KxnSystemInfo *sys = SysInfo())
            g_repository = qobject_cast<KxnRepository *>(sys->Singleton(QLatin1String(kRegName)));
    }
    return 0;
}

QString KxnRepository::GetTblERIOfRecERI(const QString &recERI)
{
    KxnDD *dd = DD();
    return dd ? dd->GetTblERIOfRecERI(recERI) : QString();
}

QString KxnRepository::GetTblNameOfRecERI(const QString &recERI)
{
    KxnDD *dd = DD();
    return dd ? dd->GetTblNameOfRecERI(recERI) : QString();
}

QString KxnRepository::GetTblCapOfRecERI(const QString &recERI)
{
    KxnDD *dd = DD();
    return dd ? dd->GetTblCapOfRecERI(recERI) : QString();
}

QString KxnRepository::GetTblDefPrc(const QString &tblERI)
{
    KxnDD *dd = DD();
    return dd ? dd->GetTblDefPrc(tblERI) : QString();
}

QString PendingClientEntryName(const QObject *client)
{
    // Example: a client of class Foo at address 0x1a2b gives "Foo@1a2b"; the address keeps names
    // of distinct live objects apart.
    return QStringLiteral("%1@%2")
        .arg(QString::fromLatin1(client->metaObject()->className()))
        .arg(quintptr(client), 0, 16);
}

void AddRPSClient(QObject *client)
{
    if (!client)
        return;
    if (KxnRepository *rps = Repository()) {
        rps->AddClient(client);
        return;
    }
    // With neither a repository nor an environment object, the request is dropped.
    if (KxnSystemInfo *sys = SysInfo())
        sys->Registry()->SetVarObj(PendingClientEntryName(client), QLatin1String(KxReg::RPS_ADDCLIENT), client);
}

void DelRPSClient(QObject *client)
{
    if (!client)
        return;
    if (KxnRepository *rps = Repository()) {
        rps->RemoveClient(client);
        return;
    }
    if (KxnSystemInfo *sys = SysInfo())
        sys->Registry()->SetVarObj(PendingClientEntryName(client), QLatin1String(KxReg::RPS_DELCLIENT), client);
}

QString GetShortTblCap(const QString &caption)
{
    return KxnDD::StripCaptionSuffix(caption);
}
