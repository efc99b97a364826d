/*
 * Drives the peer program over its standard input and output: each request is one compact JSON
 * line holding "sql" and "bind", and each answer is one JSON line read back, whose "ok" decides
 * whether to throw. The constructor starts the process with the data folder and catalogue as its
 * arguments, and the destructor closes its input and waits for it to end. exec and value both go
 * through request, reading "rows" or the first of "values" from the answer.
 */
#include "tests/support/SqlPeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace {

// Bounds every wait: the start, each answer, and each wait for the process to end.
constexpr int kAnswerTimeoutMs = 30000;

} // namespace

QString SqlPeer::programPath()
{
    return QStringLiteral(KX_SQL_PEER);
}

SqlPeer::SqlPeer(const QString &dataFolder, const QString &catalogue)
{
    // The peer's error output is forwarded to this process's stderr, so only answer lines arrive
    // on the channel read here.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(programPath(), {dataFolder, catalogue});
    if (!m_process.waitForStarted(kAnswerTimeoutMs))
        throw std::runtime_error("the peer program did not start: " + m_process.errorString().toStdString());
}

SqlPeer::~SqlPeer()
{
    // Closing input ends the stream of requests; a peer still running after the time-out is
    // killed, and the second wait lets it finish.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(kAnswerTimeoutMs))
        m_process.kill();
    m_process.waitForFinished(kAnswerTimeoutMs);
}

QVariantMap SqlPeer::request(const QString &sql, const QVariantList &bindings)
{
    const QJsonObject r{{QStringLiteral("sql"), sql}, {QStringLiteral("bind"), QJsonArray::fromVariantList(bindings)}};
    m_process.write(QJsonDocument(r).toJson(QJsonDocument::Compact) + '\n');
    QDeadlineTimer deadline(kAnswerTimeoutMs);
    // Waits for a whole line, so a partly written answer is never parsed.
    while (!m_process.canReadLine()) {
        if (m_process.state() != QProcess::Running)
            throw std::runtime_error("the peer program ended");
        // After an expired deadline or a failed wait, one last check for a complete line comes
        // before throwing, since data may have arrived meanwhile; all waits share the one
        // deadline.
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
            if (!m_process.canReadLine())
                throw std::runtime_error("the peer program did not answer: " + sql.toStdString());
    }
    // A line that is not a JSON object gives an empty map, so "ok" reads false and it throws.
    const QVariantMap answer = QJsonDocument::fromJson(m_process.readLine()).object().toVariantMap();
    if (!answer.value(QStringLiteral("ok")).toBool())
        throw std::runtime_error("the peer program refused \"" + sql.toStdString()
                                 + "\": " + answer.value(QStringLiteral("error")).toString().toStdString());
    return answer;
}

int SqlPeer::exec(const QString &sql, const QVariantList &bindings)
{
    return request(sql, bindings).value(QStringLiteral("rows")).toInt();
}

QVariant SqlPeer::value(const QString &sql, const QVariantList &bindings)
{
    const QVariantList values = request(sql, bindings).value(QStringLiteral("values")).toList();
    // An empty "values" list gives an invalid QVariant.
    return values.isEmpty() ? QVariant() : values.first();
}
