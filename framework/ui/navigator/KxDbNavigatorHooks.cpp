/*
 * Hands out the navigator's single hook table, created on first use.
 */
#include "framework/ui/navigator/KxDbNavigatorHooks.h"

KxnDBNavigatorHooks &DBNavigatorHooks()
{
    static KxnDBNavigatorHooks hooks;
    return hooks;
}
