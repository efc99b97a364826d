#include "framework/data/util/KxnTransaction.h"

#include "platform/sql/SqlError.h"
#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/Database.h"

#include <QDebug>

namespace {

QString messageOf(const std::exception &e)
{
    if (auto *s = dynamic_cast<const SqlError *>(&e))
        return s->message();
    if (auto *d = dynamic_cast<const kx::EDatabaseError *>(&e))
        return d->message();
    return QString::fromUtf8(e.what());
}

} // namespace

KxnTransaction::KxnTransaction(kx::Database *database) : m_database(database)
{
    StartTransaction();
}

KxnTransaction::~KxnTransaction()
{
    try {
        Rollback();
    } catch (const std::exception &e) {
        qWarning("KxnTransaction: rollback while leaving failed: %s", e.what());
    }
}

bool KxnTransaction::IsConnectionError(const QString &message)
{
    return message.contains(QStringLiteral("连接")) || message.contains(QStringLiteral("onnect"))
           || message.contains(QStringLiteral("网络"));
}

void KxnTransaction::StartTransaction()
{
    if (!m_database || m_database->inTransaction())
        return;
    try {
        m_database->startTransaction();
    } catch (const std::exception &e) {
        const QString cause = messageOf(e);
        if (IsConnectionError(cause)) {
            qWarning().noquote() << "KxnTransaction: start failed:" << cause;
            throw kx::EDatabaseError(QStringLiteral("数据库连接失败，请重新登陆系统。"));
        }
        throw;
    }
    m_owner = true;
}

void KxnTransaction::Commit(bool force)
{
    if (force)
        m_owner = true;
    if (m_owner && m_database && m_database->inTransaction()) {
        // Savepoints opened inside this transaction end with it.
        while (m_database->transactionLevel() > 1)
            m_database->commit();
        m_database->commit();
    }
    m_owner = false;
}

void KxnTransaction::Rollback()
{
    if (m_owner && m_database && m_database->inTransaction()) {
        m_owner = false;
        while (m_database->inTransaction())
            m_database->rollback();
    }
    m_owner = false;
}
