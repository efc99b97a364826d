#include "framework/ui/launcher/KxUiFramework.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KxEnvMessage.h"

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
    // Without a handler a lost share server would only be logged and the program would
    // never close.
    if (!KxnHasEnvMessageHandler())
        KxnInstallMessageBoxHandler();
    initFramework(options);
}
