/*
 * Owns the global rule-variable bag through a QPointer. The bag is created on the first
 * registration call, and that call registers it plus an empty main-menu entry in the given
 * registry.
 */
#include "framework/core/env/KxCoreRegistrations.h"

#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"

#include <QPointer>

namespace {
QPointer<KxnVarPack> g_ruleVars;
}

void RegisterCoreUnits(KxnVarPack *registry)
{
    if (!g_ruleVars)
        g_ruleVars = new KxnVarPack;
    if (!registry)
        return;
    registry->SetVarObj(QLatin1String(KxReg::GLOBALRULEVARS), QLatin1String(KxReg::SYSTEM), g_ruleVars);
    registry->SetVarObj(QLatin1String(KxReg::KXNMAINMEMUMGR), QLatin1String(KxReg::SYSTEM), nullptr);
}

void FinalizeCoreUnits()
{
    // The QPointer becomes null after the delete. GlobalRuleVars() then returns null, and a later
    // RegisterCoreUnits creates a new bag. Deleting an already null bag does nothing.
    delete g_ruleVars.data();
}

KxnVarPack *GlobalRuleVars()
{
    return g_ruleVars.data();
}
