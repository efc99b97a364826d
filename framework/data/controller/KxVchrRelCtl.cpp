/*
 * Keeps the installed relation controller in a plain global pointer, null until one is installed.
 */
#include "framework/data/controller/KxVchrRelCtl.h"

namespace {
KxnVchrRelCtl *g_vchrRelCtl = nullptr;
}

KxnVchrRelCtl *KxVchrRelCtl()
{
    return g_vchrRelCtl;
}

void KxSetVchrRelCtl(KxnVchrRelCtl *controller)
{
    g_vchrRelCtl = controller;
}
