#pragma once

#include "framework/core/boxes/KXMsgBox.h"

#include <QList>

// Installs a sink for its lifetime that records every box and answers it;
// the previous sink comes back when it goes.
class KxMsgBoxRecorder
{
public:
    explicit KxMsgBoxRecorder(int answer = 1)
        : m_answer(answer)
    {
        m_previous = SetKxnMsgBoxSink([this](const KxMsgBoxRequest &r) {
            requests.append(r);
            return answerWith ? answerWith(r) : m_answer;
        });
    }
    ~KxMsgBoxRecorder() { SetKxnMsgBoxSink(m_previous); }
    KxMsgBoxRecorder(const KxMsgBoxRecorder &) = delete;
    KxMsgBoxRecorder &operator=(const KxMsgBoxRecorder &) = delete;

    QList<KxMsgBoxRequest> requests;
    std::function<int(const KxMsgBoxRequest &)> answerWith;   // overrides the fixed answer

private:
    int m_answer;
    KxMsgBoxSink m_previous;
};
