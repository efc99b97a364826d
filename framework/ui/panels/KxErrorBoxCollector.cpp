#include "framework/ui/panels/KxErrorBoxCollector.h"

#include <utility>

KxErrorBoxCollector::KxErrorBoxCollector()
{
    m_previous = SetKxnMsgBoxSink([this](const KxMsgBoxRequest &request) {
        if (request.kind == kxmkError && !request.progress) {
            QString text = request.text;
            text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            m_errors << text.trimmed();
            return 1;
        }
        return pass(request);
    });
}

KxErrorBoxCollector::~KxErrorBoxCollector()
{
    SetKxnMsgBoxSink(m_previous);
}

QStringList KxErrorBoxCollector::take()
{
    return std::exchange(m_errors, {});
}

int KxErrorBoxCollector::pass(const KxMsgBoxRequest &request)
{
    if (m_previous)
        return m_previous(request);
    // The progress box is not shown while collecting.
    if (request.progress)
        return 1;
    // No sink before: the box is shown as it would have been (its text taken literally).
    KxMsgBoxSink self = SetKxnMsgBoxSink(nullptr);
    int answer = 1;
    if (request.kind == kxmkWarning)
        answer = ShowKxnWarning(QStringLiteral("~~") + request.text, request.title, request.buttons, request.timeoutMs);
    else
        answer = ShowKxnMessage(QStringLiteral("~~") + request.text, request.title, request.buttons, request.timeoutMs);
    SetKxnMsgBoxSink(self);
    return answer;
}
