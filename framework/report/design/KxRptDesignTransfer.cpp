/*
 * Wraps a KxnShareChannel for the designer. The constructor normalizes the client root, hands it
 * to the channel and forwards the channel's block and progress signals. connectToServer picks the
 * host from the system folder. upload checks a file in a fixed order, first that it is inside the
 * client root, then that the wire can carry its name, then that there is a connection, before
 * sending it. Every failure goes through fail, which keeps the message for lastError and shows it.
 */
#include "framework/report/design/KxRptDesignTransfer.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KxShareChannel.h"
#include "platform/win/PathPolicy.h"

#include <QDir>
#include <QFileInfo>

KxnRptDesignTransfer::KxnRptDesignTransfer(const QString &clientRoot, QObject *parent)
    : QObject(parent)
    , m_channel(new KxnShareChannel(this))
    , m_clientRoot(clientRoot.isEmpty() ? QString()
                                        : PathPolicy::folder(QDir::cleanPath(PathPolicy::fromWindows(clientRoot))))
{
    m_channel->setInstallRoot(m_clientRoot);
    connect(m_channel, &KxnShareChannel::blockSent, this, &KxnRptDesignTransfer::blockSent);
    connect(m_channel, &KxnShareChannel::uploadProgress, this, &KxnRptDesignTransfer::uploadProgress);
}

KxnRptDesignTransfer::~KxnRptDesignTransfer() = default;

QString KxnRptDesignTransfer::serverHost(const QString &systemPath)
{
    const QString server = PathPolicy::uncServer(systemPath);
    // A system folder without a UNC server means the service runs on this machine.
    return server.isEmpty() ? QStringLiteral("127.0.0.1") : server;
}

bool KxnRptDesignTransfer::connectToServer(const QString &systemPath, quint16 port, int timeoutMs)
{
    if (m_channel->connectToServer(serverHost(systemPath), port, timeoutMs))
        return true;
    // The channel's error is kept, while the user sees the fixed connect-failure text.
    m_lastError = m_channel->lastError();
    ShowKxnWarning(connectFailedText());
    return false;
}

bool KxnRptDesignTransfer::isConnected() const
{
    return m_channel->isConnected();
}

QString KxnRptDesignTransfer::remoteName(const QString &localFile) const
{
    return m_channel->sharePath(localFile);
}

bool KxnRptDesignTransfer::fail(const QString &message)
{
    m_lastError = message;
    // Answers false so callers can return its result directly.
    ShowKxnWarning(QStringLiteral("~~") + message);
    return false;
}

bool KxnRptDesignTransfer::upload(const QString &localFile)
{
    // ".." is resolved first: it must not lead out of the root after the check.
    const QString file = QDir::cleanPath(QFileInfo(PathPolicy::fromWindows(localFile)).absoluteFilePath());
    // Without a client root nothing lies under it, so every file is refused.
    if (m_clientRoot.isEmpty() || !PathPolicy::isUnder(file, m_clientRoot))
        return fail(QStringLiteral("报表格式 %1 不在程式资料夹 %2 之内，不能上传到服务器。").arg(file, m_clientRoot));
    if (const QString problem = KxnShareChannel::wirePathProblem(remoteName(file)); !problem.isEmpty())
        return fail(QStringLiteral("报表格式已存档，但不能上传到服务器：") + problem);
    // Reconnects only when needed; a failed reconnect is reported with the connect-failure text.
    if (!m_channel->isConnected() && !m_channel->ensureConnected())
        return fail(QStringLiteral("报表格式已存档，但无法上传到服务器：") + connectFailedText());
    const bool sent = m_channel->upload(file, file);
    // Emitted after every send attempt, successful or not, but not for files refused before
    // sending.
    Q_EMIT uploadFinished();
    // A cancelled transfer gets its own message instead of the channel's error.
    if (!sent && m_channel->wasCancelled())
        return fail(cancelledText());
    if (!sent)
        return fail(QStringLiteral("报表格式已存档，但上传到服务器失败：") + m_channel->lastError());
    // Cleared on success so lastError describes only the latest upload.
    m_lastError.clear();
    return true;
}

void KxnRptDesignTransfer::cancel()
{
    m_channel->cancel();
}
