/*
 * Keeps the program's version numbers and a process-wide version service. New KxnVersionObj
 * instances copy their numbers and text from a shared defaults record. KX_VERSION_MAJOR and
 * KX_VERSION_MINOR fall back to 1 and 0 when the build defines neither, and SetDefaults or
 * ResetDefaults replace the record. KxnVersionInfo owns a message object and a version object,
 * makes itself the global instance and registers in a registry. On SYSINFOCHANGED it re-reads the
 * global instance from that registry. Its destructor undoes the global reference and the
 * registration only while it is still the global instance.
 */
#include "framework/core/env/KXVerInfo.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"

#ifndef KX_VERSION_MAJOR
#define KX_VERSION_MAJOR 1
#endif
#ifndef KX_VERSION_MINOR
#define KX_VERSION_MINOR 0
#endif

namespace {

struct VersionDefaults
{
    int major = KX_VERSION_MAJOR;
    int minor = KX_VERSION_MINOR;
    QString text = QStringLiteral("N/A");
};

VersionDefaults &defaults()
{
    // A function-local static is built on first use, so constructors running during static
    // initialisation still find the defaults.
    static VersionDefaults d;
    return d;
}

// QPointer turns null when the instance is destroyed, so VersionInfo() returns null rather than a
// dangling pointer.
QPointer<KxnVersionInfo> g_versionInfo;

// The registry to use: the one given, else the environment object's while it exists.
KxnVarPack *registryOr(KxnVarPack *given)
{
    if (given)
        return given;
    return SysInfo() ? SysInfo()->Registry() : nullptr;
}

} // namespace

KxnVersionObj::KxnVersionObj(QObject *parent)
    : QObject(parent)
    , Major(defaults().major)
    , Minor(defaults().minor)
    , Text(defaults().text)
{
}

QString KxnVersionObj::VersionText() const
{
    // Major 2 and Minor 5 give "2.5"; Text plays no part.
    return QStringLiteral("%1.%2").arg(Major).arg(Minor);
}

void KxnVersionObj::SetDefaults(int major, int minor, const QString &text)
{
    // Only objects constructed afterwards see the new values; existing ones keep the numbers they
    // copied.
    defaults() = VersionDefaults{major, minor, text};
}

void KxnVersionObj::ResetDefaults()
{
    defaults() = VersionDefaults{};
}

KxnVersionInfo::KxnVersionInfo(QObject *owner, KxnVarPack *registry)
    : QObject(owner)
    , m_msgObj(new KxnMsgObj(this))
    , m_version(new KxnVersionObj(this))
    , m_registry(registry)
{
    // Every message gets result 0; only SYSINFOCHANGED acts. The instance is reached through the
    // message object's parent. When the registry entry is not a KxnVersionInfo, qobject_cast
    // yields null and the global reference becomes null.
    m_msgObj->OnMsg = [](KxnMsgObj *self, QObject *, const QString &msg, const QVariant &, int &result) {
        result = 0;
        if (!KxMsg::is(msg, KxMsg::SYSINFOCHANGED))
            return;
        auto *info = qobject_cast<KxnVersionInfo *>(self->parent());
        KxnVarPack *registry = registryOr(info ? info->m_registry.data() : nullptr);
        if (!registry)
            return;
        g_versionInfo = qobject_cast<KxnVersionInfo *>(registry->GetVarObj(KxReg::KXNVERSIONINFO));
    };
    RegisterSingleton(registry);
}

KxnVersionInfo::~KxnVersionInfo()
{
    // Only the global instance removes the registration, passing itself to DelVarIfObj.
    if (g_versionInfo == this) {
        g_versionInfo = nullptr;
        if (KxnVarPack *registry = registryOr(m_registry))
            registry->DelVarIfObj(QLatin1String(KxReg::KXNVERSIONINFO), this);
    }
}

void KxnVersionInfo::RegisterSingleton(KxnVarPack *registry)
{
    // Registry precedence: the argument, then the one already stored, then the environment
    // object's.
    m_registry = registryOr(registry ? registry : m_registry.data());
    g_versionInfo = this;
    if (m_registry)
        m_registry->SetVarObj(QLatin1String(KxReg::KXNVERSIONINFO), QLatin1String(KxReg::SYSTEM), this);
}

KxnVersionInfo *VersionInfo()
{
    return g_versionInfo.data();
}

QString VersionText()
{
    if (KxnVersionInfo *info = VersionInfo())
        return info->VersionText();
    // With no global service, a temporary object built from the current defaults supplies the
    // text.
    return KxnVersionObj().VersionText();
}
