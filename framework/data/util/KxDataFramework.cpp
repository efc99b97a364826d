/*
 * Registers the data layer's singleton factories with the core start-up. It does this at most once
 * per process, and it can also run the core start-up in the same call.
 */
#include "framework/data/util/KxDataFramework.h"

#include "framework/data/controller/KxnVchrRelRecorder.h"
#include "framework/data/util/KXDBDrv.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/TFrFucUtil.h"

void registerDataFramework()
{
    // The static flag turns later calls into no-ops, so no initializer is added twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // Initializers are added in this order, the order the header gives for creation.
    addFrameworkInitializer(QStringLiteral("KxnDBDrv"), [] { return new KxnDBDrv; });
    addFrameworkInitializer(QStringLiteral("KxnDBUtil"), [] { return new KxnDBUtil; });
    addFrameworkInitializer(QStringLiteral("TFrFucUtil"), [] { return new TFrFucUtil; });
    // Installed from the start, so that the framework queries record every transfer.
    addFrameworkInitializer(QStringLiteral("KxnVchrRelCtl"), [] { return new KxnVchrRelRecorder; });
}

void initDataFramework(const KxnSystemInfoOptions &options)
{
    registerDataFramework();
    initFramework(options);
}
