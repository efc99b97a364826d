#pragma once

#include <QPointer>

namespace kx {
class Database;
}

// A transaction wrapper that never nests: it starts a transaction only when the
// database is not in one already, and only the object that started it (the
// owner) commits or rolls it back. Work done inside a caller's transaction thus
// stays part of that transaction.
//
//   KxnTransaction t(db);      // starts (raises when the start fails)
//   ... statements ...
//   t.Commit();                // or t.Rollback(); destruction rolls back an open own transaction
//
// A start failure because the database is gone raises SqlConnectionError with the text
// "数据库连接失败，请重新登陆系统。" (the driver's error nested as its cause); any other
// start failure (another user holding the write lock past the busy time-out: SqlBusyError)
// raises the database's own error unchanged, so no caller ever runs on in autocommit
// believing it has a transaction.
class KxnTransaction
{
public:
    // Starts at once (StartTransaction).
    explicit KxnTransaction(kx::Database *database);
    ~KxnTransaction();
    KxnTransaction(const KxnTransaction &) = delete;
    KxnTransaction &operator=(const KxnTransaction &) = delete;

    // Begins a transaction when a database is given and it has none yet; this
    // object becomes its owner.
    void StartTransaction();
    // Commits when this object owns the transaction and it is still open.
    // force = true takes over a transaction some caller started and commits it:
    // only for code that knows it is the outermost caller.
    void Commit(bool force = false);
    // Rolls back when this object owns the transaction and it is still open.
    void Rollback();

    bool IsOwner() const { return m_owner; }
    kx::Database *Database() const { return m_database; }

private:
    QPointer<kx::Database> m_database;
    bool m_owner = false;
};
