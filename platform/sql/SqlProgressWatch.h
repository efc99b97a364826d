#pragma once
// SqlProgressWatch: while it lives, the statements run on a connection call a check
// every so many steps of the database engine; when the check answers false the
// statement is interrupted and fails. So a statement that would run without end (a
// report's SELECT over a recursive view) can be cancelled while it runs. On the
// embedded SQLite engine only (its progress handler); on other engines it does
// nothing. Watches on one connection do not nest: the handler is removed when the
// watch goes.

#include <QSqlDatabase>

#include <functional>

struct sqlite3;

class SqlProgressWatch
{
public:
    // steps: engine steps between two checks.
    SqlProgressWatch(const QSqlDatabase &db, std::function<bool()> keepGoing, int steps = 10000);
    ~SqlProgressWatch();
    SqlProgressWatch(const SqlProgressWatch &) = delete;
    SqlProgressWatch &operator=(const SqlProgressWatch &) = delete;

    // Whether the check stopped a statement.
    bool interrupted() const { return m_interrupted; }

private:
    static int onProgress(void *self);

    sqlite3 *m_handle = nullptr;
    std::function<bool()> m_keepGoing;
    bool m_interrupted = false;
};
