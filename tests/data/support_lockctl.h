#pragma once

// A lock controller for tests: share mode 0 grants or refuses as told and records the
// keys asked for; share modes 1 and 2 answer each send with the next scripted reply.

#include "framework/data/controller/KxConcurCtl.h"

#include <QStringList>

#include <memory>

class FakeLockCtl : public KxnConcurController
{
public:
    QStringList replies; // share modes 1 and 2: reply per send
    QStringList sent;
    bool grant = true;     // share mode 0
    bool connected = true;
    bool releaseWorks = true;
    int releases = 0;
    QStringList requested;

    std::unique_ptr<KxnConcurLockRec> RequestLock(const QString &key, int) override
    {
        requested << key;
        return grant ? std::make_unique<KxnConcurLockRec>(1) : nullptr;
    }
    bool ReleaseLock(std::unique_ptr<KxnConcurLockRec> &lock) override
    {
        ++releases;
        if (releaseWorks)
            lock.reset();
        return releaseWorks;
    }
    bool IsConnected() override { return connected; }
    void SendCCInfo(const QString &request, int, QString &reply) override
    {
        sent << request;
        reply = replies.isEmpty() ? QStringLiteral("-1") : replies.takeFirst();
    }
    bool ChannelConnected() const override { return connected; }
};
