#pragma once

// KxnRepository: the repository with its message object, the global instance and a
// few dictionary shortcuts. All metadata questions of the framework go through the
// global repository; while there is none (the SMS server creates none), callers skip
// the question.

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/repository/KxRepositoryCore.h"

class KxnRepository : public KxnRepositoryCore
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)

public:
    // The new repository becomes the global one.
    explicit KxnRepository(QObject *owner = nullptr);
    ~KxnRepository() override;

    QObject *KxMsgObj() const;

    // Forwarded to the global dictionary; empty without one.
    QString GetTblERIOfRecERI(const QString &recERI);
    QString GetTblNameOfRecERI(const QString &recERI);
    QString GetTblCapOfRecERI(const QString &recERI);
    QString GetTblDefPrc(const QString &tblERI);

    // Makes the repository global and, when the environment object exists, registers
    // it as "KxnRepository" = "System" (null clears both).
    static void SetAsGlobal(KxnRepository *repository);

    // "SYSINFOCHANGED": the global repository is re-read from the registry. Always 0.
    int DoMessage(QObject *sender, const QString &msg, const QVariant &arg);

private:
    KxnMsgObj *m_msgObj = nullptr;
};

// The global repository; null when none exists.
KxnRepository *Repository();

// Registers a client with the global repository, or leaves a pending entry keyed by
// the client object itself in the environment's bag for the repository created later.
void AddRPSClient(QObject *client);
// Unregisters a client; without a repository the client's own pending entry becomes a
// pending removal (a pending registration of that client is thereby withdrawn).
void DelRPSClient(QObject *client);
// The bag line name of a client's pending entry.
QString PendingClientEntryName(const QObject *client);
// The dictionary's short table caption (suffixes cut).
QString GetShortTblCap(const QString &caption);
