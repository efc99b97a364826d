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

// registerUiFramework() followed by initFramework(options).
void initUiFramework(const KxnSystemInfoOptions &options = {});
