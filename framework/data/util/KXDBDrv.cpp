/*
 * Keeps one process-wide database driver holder. A KxnDBDriver carries a vendor name and
 * parameters looked up by upper-cased name. A KxnDBDrv owns at most one driver at a time and
 * publishes itself as the global holder, both in g_holder and in the bag. InitKxDBDrv and
 * FinalizeKxDBDrv create and delete the instance the unit owns.
 */
#include "framework/data/util/KXDBDrv.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"

namespace {

QPointer<KxnDBDrv> g_holder;
QPointer<KxnDBDrv> g_created; // the one the unit's start created

} // namespace

KxnDBDriver::KxnDBDriver(const QString &vendorName, QObject *owner) : QObject(owner), m_vendorName(vendorName) {}

bool KxnDBDriver::GetParam(const QString &name, QString &value) const
{
    // The name is upper-cased before the lookup, so only parameters stored under upper-case keys
    // can be found.
    const auto it = m_params.constFind(name.toUpper());
    if (it == m_params.constEnd())
        return false;
    value = it.value();
    return true;
}

KxnDBDrv::KxnDBDrv(QObject *owner) : QObject(owner)
{
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *sender, const QString &msg, const QVariant &arg,
                                          int &result) { result = DoMessage(sender, msg, arg); });
    SetAsGlobal(this);
}

KxnDBDrv::~KxnDBDrv()
{
    // Clearing through SetAsGlobal also writes null to the bag line.
    if (g_holder == this)
        SetAsGlobal(nullptr);
    FreeDriver();
}

QObject *KxnDBDrv::KxMsgObj() const { return m_msgObj; }

QString KxnDBDrv::GetDriverName() const { return m_driver ? m_driver->VendorName() : QString(); }

QString KxnDBDrv::GetDriverParam(const QString &name) const
{
    QString value;
    if (m_driver && m_driver->GetParam(name, value))
        return value;
    return {};
}

void KxnDBDrv::FreeDriver()
{
    // m_driver is a QPointer, so a null or already-deleted driver is skipped here.
    delete m_driver.data();
    m_driver = nullptr;
}

void KxnDBDrv::SetDriver(KxnDBDriver *driver)
{
    // Passing the current driver again returns early, which keeps FreeDriver from deleting it.
    if (driver == m_driver)
        return;
    FreeDriver();
    m_driver = driver;
    // Parenting ties the driver's lifetime to the holder even if FreeDriver is never called.
    if (driver)
        driver->setParent(this);
}

void KxnDBDrv::SetAsGlobal(KxnDBDrv *holder)
{
    g_holder = holder;
    if (KxnSystemInfo *info = SysInfo())
        if (KxnVarPack *registry = info->Registry())
            registry->SetVarObj(QLatin1String(KxReg::KXNDBDRV), QLatin1String(KxReg::SYSTEM), holder);
}

int KxnDBDrv::DoMessage(QObject *, const QString &msg, const QVariant &)
{
    if (!KxMsg::is(msg, KxMsg::SYSINFOCHANGED))
        return 0;
    if (KxnSystemInfo *info = SysInfo())
        if (KxnVarPack *registry = info->Registry())
            g_holder = qobject_cast<KxnDBDrv *>(registry->GetVarObj(QLatin1String(KxReg::KXNDBDRV)));
    return 0;
}

KxnDBDrv *DBDrv() { return g_holder; }

void InitKxDBDrv()
{
    // Because g_created is a QPointer, deleting the holder elsewhere empties it, and a later call
    // creates a new one.
    if (!g_created)
        g_created = new KxnDBDrv;
}

void FinalizeKxDBDrv()
{
    delete g_created.data();
    g_created = nullptr;
}
