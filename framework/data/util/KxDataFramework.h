#pragma once

#include "framework/core/env/KxFramework.h"

// Start-up of the data layer's singletons. The core cannot see this layer, so a
// program that uses it calls registerDataFramework() before initFramework()
// (or initDataFramework() instead of initFramework()). initFramework then creates,
// after the core singletons, the driver holder ("KxnDBDrv"), the database
// utilities ("KxnDBUtil"), the report functions' connection ("TFrFucUtil") and the
// document-relation recorder ("KxnVchrRelCtl", installed as the framework queries'
// relation controller), registers each under "System", and shutdownFramework frees
// them in reverse order.
//
// Registering twice has no further effect.
void registerDataFramework();

// registerDataFramework() followed by initFramework(options).
void initDataFramework(const KxnSystemInfoOptions &options = {});
