/*
 * Builds the framework's singletons once and tears them down in reverse. initFramework creates the
 * environment object first, then the core units, the local and version info, the default ERI and
 * each added initializer's object, recording every one in a list. shutdownFramework walks that
 * list from the back, clearing the global pointers and registry entries before it deletes each
 * object. A throw during start-up sets the flag so shutdownFramework can undo whatever was already
 * created, then rethrows.
 */
#include "framework/core/env/KxFramework.h"

#include "framework/core/env/KXLocalInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/env/KXVerInfo.h"
#include "framework/core/env/KxCoreRegistrations.h"
#include "framework/core/env/KxEnvMessage.h"
#include "framework/core/ids/KxERI.h"

#include <QPointer>

#include <vector>

namespace {
struct Initializer
{
    QString name;
    std::function<QObject *()> create;
};

// An entry of the teardown list; the QPointer becomes null when the object was deleted elsewhere,
// and shutdown then skips the entry.
struct Created
{
    QString name;
    QPointer<QObject> object;
    std::function<void()> release;   // frees the object itself when set
};

std::vector<Initializer> &initializers()
{
    static std::vector<Initializer> list;
    return list;
}

std::vector<Created> &created()
{
    static std::vector<Created> list;
    return list;
}

bool g_initialized = false;

void remember(const QString &name, QObject *obj)
{
    // SysInfo itself is recorded but not registered with itself; other objects are registered by
    // name only once an environment object exists.
    created().push_back({name, obj, {}});
    if (SysInfo() && obj != SysInfo())
        SysInfo()->RegisterSingleton(name, obj);
}
} // namespace

void addFrameworkInitializer(const QString &name, std::function<QObject *()> create)
{
    initializers().push_back({name, std::move(create)});
}

bool frameworkInitialized()
{
    return g_initialized;
}

void initFramework(const KxnSystemInfoOptions &options)
{
    if (g_initialized)
        return;
    auto *info = new KxnSystemInfo(options);
    // The window part (the message boxes' handler) closes the main form.
    QObject::connect(info, &KxnSystemInfo::mainFormCloseRequested, info,
                     [] { KxnEnvNotify({KxnEnvMessage::CloseMainForm, {}, {}}); });
    SetSysInfo(info);
    remember(QStringLiteral("KxnSystemInfo"), info);
    try {
        // "GlobalRuleVars" and "KxnMainMemuMgr" under "System"; the bag is freed by its unit.
        RegisterCoreUnits(info->Registry());
        created().push_back({QStringLiteral("GlobalRuleVars"), GlobalRuleVars(), [] { FinalizeCoreUnits(); }});

        auto *local = new KxnLocalInfo;
        local->RegisterSingleton();
        created().push_back({QStringLiteral("KxnLocalInfo"), local, {}});

        auto *version = new KxnVersionInfo;
        version->RegisterSingleton();
        created().push_back({QStringLiteral("KxnVersionInfo"), version, {}});

        auto *eri = new KxnERI;
        SetDefaultERI(eri);
        remember(QStringLiteral("KxnERI"), eri);

        for (const Initializer &i : initializers()) {
            if (QObject *obj = i.create ? i.create() : nullptr)
                remember(i.name, obj);
        }
    } catch (...) {
        // Set before the call because shutdownFramework's guard would otherwise return at once and
        // leave the partly built singletons alive.
        g_initialized = true;
        shutdownFramework();
        throw;
    }
    g_initialized = true;
}

void shutdownFramework()
{
    if (!g_initialized)
        return;
    auto &list = created();
    while (!list.empty()) {
        // Copied before pop_back so the entry outlives its removal from the list.
        Created c = list.back();
        list.pop_back();
        if (!c.object)
            continue;
        // An entry with a release function is freed by that function and is not deleted here as
        // well.
        if (c.release) {
            c.release();
            continue;
        }
        // The global pointers are cleared before the delete so they never point at a freed object;
        // SysInfo is first in the list, so it is still set while every other object unregisters
        // from it.
        if (c.object == DefaultERI())
            SetDefaultERI(nullptr);
        if (SysInfo() && c.object != SysInfo())
            SysInfo()->UnregisterSingleton(c.name, c.object);
        if (c.object == SysInfo())
            SetSysInfo(nullptr);
        delete c.object.data();
    }
    g_initialized = false;
}
