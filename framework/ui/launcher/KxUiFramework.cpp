#include "framework/ui/launcher/KxUiFramework.h"

#include "framework/ui/panels/KxFormFilterManage.h"
#include "framework/ui/panels/fmLookupWnd.h"

void registerUiFramework()
{
    registerDataFramework();
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterLookupWnd();
    RegisterFilterManage();
}

void initUiFramework(const KxnSystemInfoOptions &options)
{
    registerUiFramework();
    initFramework(options);
}
