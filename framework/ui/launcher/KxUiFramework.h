#pragma once

#include "framework/data/util/KxDataFramework.h"

// Start-up of a program that shows the framework's windows. Besides the data layer's
// singletons (registerDataFramework), the pieces the lower controls ask for through
// hooks are linked in: the lookup window answers the edits' and grids' lookups and the
// record navigator's normal search ("普通查询"), the query-scheme manager its advanced
// search ("高级查询").
//
// Registering twice has no further effect.
void registerUiFramework();

// registerUiFramework() followed by initFramework(options). What the environment has to
// tell a person (its messages, the share server's progress, the close of the main form
// when the share server is lost) comes as framework boxes and windows: the box handler
// (KxnInstallMessageBoxHandler) is installed unless the program installed a handler of
// its own before.
void initUiFramework(const KxnSystemInfoOptions &options = {});
