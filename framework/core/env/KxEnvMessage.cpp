/*
 * Keeps one process-wide environment message handler in a function-local static. Setting a handler
 * swaps it in and returns the old one. KxnEnvNotify forwards each message to the handler or,
 * without one, logs to the "kx.env" category and answers 0.
 */
#include "framework/core/env/KxEnvMessage.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEnvMessage, "kx.env")

namespace {
KxnEnvMessageHandler &envMessageHandler()
{
    static KxnEnvMessageHandler handler;
    return handler;
}
} // namespace

KxnEnvMessageHandler KxnSetEnvMessageHandler(KxnEnvMessageHandler handler)
{
    // Moving the old handler out first lets the caller restore it later. Passing an empty handler
    // removes the current one.
    KxnEnvMessageHandler previous = std::move(envMessageHandler());
    envMessageHandler() = std::move(handler);
    return previous;
}

bool KxnHasEnvMessageHandler()
{
    return bool(envMessageHandler());
}

int KxnEnvNotify(const KxnEnvMessage &message)
{
    // A copy: the handler may install another one while it runs.
    if (const KxnEnvMessageHandler handler = envMessageHandler())
        return handler(message);
    // With no handler, a question is answered 0, meaning no. Progress and main-window requests do
    // nothing.
    switch (message.kind) {
    case KxnEnvMessage::Message:
        qCWarning(lcEnvMessage).noquote() << message.text;
        break;
    case KxnEnvMessage::Question:
        qCWarning(lcEnvMessage).noquote() << message.text << "(not asked: nobody to answer)";
        break;
    case KxnEnvMessage::ProgressShow:
    case KxnEnvMessage::ProgressClose:
    case KxnEnvMessage::CloseMainForm:
        break;
    }
    return 0;
}
