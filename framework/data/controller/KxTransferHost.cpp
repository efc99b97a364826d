/*
 * Keeps the installed transfer host in a plain global pointer, null until installed.
 */
#include "framework/data/controller/KxTransferHost.h"

namespace {
KxnTransferHost *g_host = nullptr;
}

KxnTransferHost *KxTransferHost()
{
    return g_host;
}

void KxSetTransferHost(KxnTransferHost *host)
{
    g_host = host;
}
