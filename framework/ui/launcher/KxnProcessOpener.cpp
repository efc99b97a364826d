/*
 * Forwards the process-opening requests of views that do not use the launcher directly to the
 * host's launcher, and turns each answer into the opened process's form, null when there is no
 * launcher or nothing opened. KxProcessOpener returns an installed opener first, else a
 * function-local forwarding instance of the base class.
 */
#include "framework/ui/launcher/KxnProcessOpener.h"

#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"

namespace {

// Not owned: KxSetProcessOpener only stores the pointer, and the caller installs null before
// destroying its opener.
KxnProcessOpener *g_installedOpener = nullptr;

QObject *formOfProcess(const KxnProcess *process)
{
    return process ? process->Form() : nullptr;
}

} // namespace

QObject *KxnProcessOpener::RunProcess(const QString &name)
{
    KxnLauncher *launcher = Launcher();
    return launcher ? formOfProcess(launcher->RunProcess(name, false, false)) : nullptr;
}

QObject *KxnProcessOpener::ExecProcess(const QString &prcERI)
{
    KxnLauncher *launcher = Launcher();
    return launcher ? formOfProcess(launcher->ExecProcess(prcERI, false, false)) : nullptr;
}

QObject *KxnProcessOpener::OpenRecordByERI(const QString &eri)
{
    KxnLauncher *launcher = Launcher();
    return launcher ? formOfProcess(launcher->OpenRecordByERI(eri)) : nullptr;
}

QObject *KxnProcessOpener::OpenRecordByKey(const QString &table, const QString &field, const QString &condition,
                                           const QString &value)
{
    KxnLauncher *launcher = Launcher();
    return launcher ? formOfProcess(launcher->OpenRecordByKey(table, field, condition, value)) : nullptr;
}

KxnProcessOpener *KxProcessOpener()
{
    static KxnProcessOpener forwarding;
    return g_installedOpener ? g_installedOpener : &forwarding;
}

void KxSetProcessOpener(KxnProcessOpener *opener)
{
    g_installedOpener = opener;
}
