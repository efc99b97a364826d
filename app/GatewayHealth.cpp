#include "app/GatewayHealth.h"

#include "app/MessageForwarder.h"
#include "platform/vcl/Clock.h"

QString GatewayHealth::answered()
{
    m_serverErrorsInRow = 0;
    if (!m_since.isValid())
        return {};
    const QDateTime now = Clock::now();
    const QString line = QStringLiteral("网关恢复正常！时间：") + MessageForwarder::stamp() + QStringLiteral("，网关：")
                         + m_name + QStringLiteral("，中断时长：") + durationText(m_since.msecsTo(now));
    m_since = QDateTime();
    m_lastLine = QDateTime();
    m_cause.clear();
    return line;
}

bool GatewayHealth::serverError(const QString &cause, int pending, QString *line)
{
    line->clear();
    m_pending = pending;
    if (++m_serverErrorsInRow < serverErrorsBeforePause)
        return false;
    *line = beginOrRemind(Kind::ServerErrors, cause, pending);
    return true;
}

QString GatewayHealth::unreachable(const QString &cause, int pending)
{
    m_serverErrorsInRow = 0;
    return beginOrRemind(Kind::Unreachable, cause, pending);
}

QString GatewayHealth::beginOrRemind(Kind kind, const QString &cause, int pending)
{
    const QDateTime now = Clock::now();
    m_kind = kind;
    m_cause = cause;
    m_pending = pending;
    const QString tail = QStringLiteral("，网关：") + m_name + QStringLiteral("，原因：") + cause
                         + QStringLiteral("，待发送：%1条").arg(pending);
    if (!m_since.isValid()) {
        m_since = now;
        m_lastLine = now;
        const QString head = kind == Kind::Unreachable
                                 ? QStringLiteral("网关无法连接，暂停发送！时间：")
                                 : QStringLiteral("网关连续%1次回复错误，暂停发送！时间：").arg(serverErrorsBeforePause);
        return head + MessageForwarder::stamp() + tail;
    }
    if (m_lastLine.msecsTo(now) < reminderIntervalMs)
        return {};
    m_lastLine = now;
    const QString head = kind == Kind::Unreachable ? QStringLiteral("网关仍无法连接！已中断：")
                                                   : QStringLiteral("网关仍回复错误！已中断：");
    return head + durationText(m_since.msecsTo(now)) + tail;
}

QString GatewayHealth::statusText() const
{
    if (!m_since.isValid())
        return {};
    const QString what = m_kind == Kind::Unreachable ? QStringLiteral("网关无法连接") : QStringLiteral("网关回复错误");
    return what + QStringLiteral("（") + m_name + QStringLiteral("，") + m_cause + QStringLiteral("），自")
           + m_since.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) + QStringLiteral("起暂停发送，待发送：%1条")
                 .arg(m_pending);
}

QString GatewayHealth::durationText(qint64 ms)
{
    const qint64 total = qMax<qint64>(0, ms) / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = total % 3600 / 60;
    const qint64 seconds = total % 60;
    if (hours > 0)
        return QStringLiteral("%1小时%2分%3秒").arg(hours).arg(minutes).arg(seconds);
    if (minutes > 0)
        return QStringLiteral("%1分%2秒").arg(minutes).arg(seconds);
    return QStringLiteral("%1秒").arg(seconds);
}
