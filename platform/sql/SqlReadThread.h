#pragma once

#include "platform/sql/SqlError.h"
#include "platform/sql/SqlStatement.h"

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct sqlite3;

// SqlReadThread: reads statements on a connection of its own beside a main connection
// (an embedded catalogue file), in a thread of its own, so that the program's thread
// never waits for them (a type-ahead list looked up while the user types).
//
//   SqlReadThread reader(QSqlDatabase::database("TOVIN"));
//   connect(&reader, &SqlReadThread::ready, ...);   // then reader.take(id)
//   const quint64 id = reader.request({{{sql, values}}, 0});
//
// Only the latest request counts: a request waiting when another comes is dropped, and a
// statement still running for an older request is interrupted; the result of a request
// that is no longer the latest is never delivered. A request is a list of statements run
// in turn: the first that gives at least `enough` rows (every row, with 0, the last)
// answers it. The rows are those the main connection would read at the moment the
// statement runs (its own commits included); values as QSQLite gives them.
//
// Every statement that ran is told to the statement hook (SqlHook) in this object's
// thread, under the main connection's name, once it ended.
class SqlReadThread : public QObject
{
    Q_OBJECT

public:
    struct Statement
    {
        QString sql;         // T-SQL with "?" markers
        QVariantList values; // bound to the markers in order, as the engine takes them
    };
    struct Request
    {
        QList<Statement> statements;
        int enough = 0;
    };
    struct Result
    {
        quint64 id = 0; // 0: none
        QStringList columns;
        std::vector<QVariantList> rows;
        QString error; // the engine's message when a statement failed (no rows then)
        // The failure as the one classifier names it (SqlError.h), with the engine's code
        // and the statement that failed.
        SqlFailureKind kind = SqlFailureKind::Refused;
        QString code;
        QString statement;
        // The failure as the exception of its kind; null when nothing failed.
        std::exception_ptr failure() const;
    };

    // Whether statements can be read beside this connection: an embedded catalogue file
    // opened by SqlConnection.
    static bool canReadBeside(const QSqlDatabase &main);
    // Runs a request on `db` in the calling thread, through KxSql (the hook hears it there).
    static Result runHere(const QSqlDatabase &db, const Request &request);

    explicit SqlReadThread(const QSqlDatabase &main, QObject *parent = nullptr);
    // Interrupts what runs, then ends the thread and its connection.
    ~SqlReadThread() override;

    // Asks for a request's result; answers its number (the latest from now on).
    quint64 request(Request request);
    quint64 latest() const;
    // Waits at most msecs for the result of request id; true when it is there.
    bool wait(quint64 id, int msecs);
    // The result of request id once it is there (id 0 otherwise); taken once.
    Result take(quint64 id);

Q_SIGNALS:
    // The result of request id (the latest) is there.
    void ready(quint64 id);

private:
    void work();
    // Runs one request on the thread's connection; outdated() says when to give up.
    Result run(const QString &connection, const Request &request, quint64 id, QList<SqlStatementEvent> &ran);
    bool outdated(quint64 id);

    QString m_main;
    QString m_name; // the thread's connection
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Request> m_pending;
    quint64 m_pendingId = 0;
    quint64 m_latest = 0;
    quint64 m_running = 0;
    bool m_stop = false;
    sqlite3 *m_handle = nullptr; // the thread's connection, while open
    std::optional<Result> m_done;
    std::thread m_thread;
};
