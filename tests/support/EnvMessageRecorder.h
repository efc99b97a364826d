#pragma once

#include "framework/core/env/KxEnvMessage.h"

#include <QList>
#include <QStringList>

// Installs a handler for the environment's messages (KxEnvMessage.h) for its lifetime:
// records every report and answers questions with `answer`, everything else with
// `otherAnswer`. The previous handler comes back when it goes.
class EnvMessageRecorder
{
public:
    EnvMessageRecorder()
    {
        m_previous = KxnSetEnvMessageHandler([this](const KxnEnvMessage &m) {
            all << m;
            return m.kind == KxnEnvMessage::Question ? answer : otherAnswer;
        });
    }
    ~EnvMessageRecorder() { KxnSetEnvMessageHandler(m_previous); }
    EnvMessageRecorder(const EnvMessageRecorder &) = delete;
    EnvMessageRecorder &operator=(const EnvMessageRecorder &) = delete;

    // The texts of the plain messages, in order.
    QStringList texts() const
    {
        QStringList out;
        for (const KxnEnvMessage &m : all)
            if (m.kind == KxnEnvMessage::Message)
                out << m.text;
        return out;
    }
    QList<KxnEnvMessage> ofKind(KxnEnvMessage::Kind kind) const
    {
        QList<KxnEnvMessage> out;
        for (const KxnEnvMessage &m : all)
            if (m.kind == kind)
                out << m;
        return out;
    }
    QStringList kinds() const
    {
        static const char *const names[] = {"Message", "Question", "ProgressShow", "ProgressClose", "CloseMainForm"};
        QStringList out;
        for (const KxnEnvMessage &m : all)
            out << QString::fromLatin1(names[m.kind]);
        return out;
    }

    QList<KxnEnvMessage> all;
    int answer = 0;
    int otherAnswer = 1;

private:
    KxnEnvMessageHandler m_previous;
};
