#pragma once

// KxnTransferHost: what a document transfer needs of the program's process manager.
// The data controller carries a document into the form of another process; that form
// and the data modules of processes live in the user-interface layer, which installs
// one host (the launcher) with KxSetTransferHost. While none is installed no process is
// open and none can be made, so a transfer ends at its clean-up.

#include <QString>

class QObject;

class KxnTransferHost
{
public:
    virtual ~KxnTransferHost() = default;
    // The form of the open process named prcName; null when that process is not open.
    virtual QObject *FindProcessForm(const QString &prcName) = 0;
    // A new data module of the process, handed to the caller, who frees it; null when it
    // cannot be made. Errors carry their cause as exceptions.
    virtual QObject *NewProcessDataModule(const QString &prcName) = 0;
};

// The installed host, or null.
KxnTransferHost *KxTransferHost();
// Installs (or with null removes) the host; the caller keeps ownership and removes it
// before destroying it.
void KxSetTransferHost(KxnTransferHost *host);
