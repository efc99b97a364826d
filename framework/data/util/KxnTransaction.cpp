/*
 * Owns a database transaction only when it started it: StartTransaction leaves an already open
 * transaction to its caller, and Commit and Rollback act only for the owner. The destructor rolls
 * back an own transaction that is still open and swallows any failure of that rollback.
 */
#include "framework/data/util/KxnTransaction.h"

#include "platform/sql/SqlError.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QDebug>

#include <exception>

KxnTransaction::KxnTransaction(kx::Database *database) : m_database(database)
{
    StartTransaction();
}

KxnTransaction::~KxnTransaction()
{
    kx::RunCleanupQuietly("KxnTransaction: rollback while leaving", [this] { Rollback(); });
}

void KxnTransaction::StartTransaction()
{
    if (!m_database || m_database->inTransaction())
        return;
    try {
        m_database->startTransaction();
    } catch (const SqlConnectionError &e) {
        // The database is gone: the same type with the framework's text, the driver's
        // failure kept as its cause.
        qWarning().noquote() << "KxnTransaction: start failed:" << e.message();
        std::throw_with_nested(SqlConnectionError(QStringLiteral("数据库连接失败，请重新登陆系统。"), e.statement(),
                                                  e.nativeCode()));
    }
    // Ownership is set only after a successful start, so a failed start leaves nothing for Commit,
    // Rollback or the destructor to end.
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
        // Example: at level 3 the loop commits twice and this commit ends the outer transaction.
        m_database->commit();
    }
    m_owner = false;
}

void KxnTransaction::Rollback()
{
    if (m_owner && m_database && m_database->inTransaction()) {
        m_owner = false;
        // Rolls back every level, savepoints included, until the database reports no transaction.
        while (m_database->inTransaction())
            m_database->rollback();
    }
    m_owner = false;
}
