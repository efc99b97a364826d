/*
 * Keeps one global depth count and a list of actions waiting for it to reach zero. Enter and Leave
 * move the count; the Leave that reaches zero posts every waiting action. WhenNoneRuns posts at
 * once at depth zero, otherwise queues.
 */
#include "framework/core/runtime/KxNestedLoop.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

struct Waiting
{
    QPointer<QObject> context;
    std::function<void()> action;
};

int g_depth = 0;

QList<Waiting> &waiting()
{
    static QList<Waiting> list;
    return list;
}

void post(const Waiting &w)
{
    // The zero-time single shot runs in the context's thread's event loop and is dropped if the
    // context is destroyed first.
    if (w.context && QCoreApplication::instance())
        QTimer::singleShot(0, w.context.data(), w.action);
}

} // namespace

void KxnNestedLoop::Enter()
{
    ++g_depth;
}

void KxnNestedLoop::Leave()
{
    if (g_depth <= 0) {
        qWarning("KxnNestedLoop: left more often than entered");
        g_depth = 0;
        return;
    }
    if (--g_depth > 0)
        return;
    // Posted, not run: the code that opened the last loop is still on the stack here.
    const QList<Waiting> due = std::exchange(waiting(), {});
    for (const Waiting &w : due)
        post(w);
}

int KxnNestedLoop::Depth()
{
    return g_depth;
}

void KxnNestedLoop::WhenNoneRuns(QObject *context, std::function<void()> action)
{
    if (!context || !action)
        return;
    Waiting w{context, std::move(action)};
    if (g_depth == 0)
        post(w);
    else
        waiting().append(std::move(w));
}
