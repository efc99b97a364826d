/*
 * Reads the exempt user from SysInfo's configuration, using "admin" when SysInfo is absent, and
 * compares a user to it exactly, never matching when nobody is exempt.
 */
#include "framework/data/rights/KxWarehouseRight.h"

#include "framework/core/env/KXSysInfo.h"

QString WarehouseExemptUser()
{
    const QString fallback = QStringLiteral("admin");
    const QString user =
        SysInfo() ? SysInfo()->GetConfigValue(QStringLiteral("WarehouseExemptUser"), fallback) : fallback;
    return user == QLatin1String("-") ? QString() : user;
}

bool IsWarehouseExempt(const QString &user)
{
    const QString exempt = WarehouseExemptUser();
    return !exempt.isEmpty() && user == exempt;
}
