#include "framework/core/env/KxFramework.h"

#include "framework/core/env/KXLocalInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/env/KXVerInfo.h"
#include "framework/core/env/KxCoreRegistrations.h"
#include "framework/core/ids/KxERI.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

#include <vector>

namespace {
struct Initializer
{
    QString name;
    std::function<QObject *()> create;
};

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
QPointer<QWidget> g_mainForm;

void remember(const QString &name, QObject *obj)
{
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

void SetMainForm(QWidget *form)
{
    g_mainForm = form;
}

QWidget *MainForm()
{
    if (g_mainForm)
        return g_mainForm;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    QWidget *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(w) && w->isVisible()) {
            if (found)
                return nullptr; // several: the program has to name its main form
            found = w;
        }
    }
    return found;
}

void CloseMainForm()
{
    if (QWidget *form = MainForm())
        QMetaObject::invokeMethod(form, &QWidget::close, Qt::QueuedConnection);
    else
        qInfo("no main form to close");
}

void initFramework(const KxnSystemInfoOptions &options)
{
    if (g_initialized)
        return;
    auto *info = new KxnSystemInfo(options);
    QObject::connect(info, &KxnSystemInfo::mainFormCloseRequested, info, [] { CloseMainForm(); });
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
        Created c = list.back();
        list.pop_back();
        if (!c.object)
            continue;
        if (c.release) {
            c.release();
            continue;
        }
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
