#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QVariantList>

#include <functional>

class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

// SqlRestTable: the rows that remain of a result read part by part, moved off their
// statement into a temporary table of the statement's own connection (the embedded engine),
// so that the statement ends and gives back the read snapshot it holds. A snapshot held
// open keeps every checkpoint of the catalogue file from completing: the WAL grows with
// every commit of any connection until the statement ends.
//
//   SqlRestTable rest(query);        // query stands part-read (KxSql::FetchResult::More)
//   while (rest.moving())
//       rest.moveRows(QDeadlineTimer(4)); // a few milliseconds at a time
//   rest.read(0, 256, width, row);   // the rows, from the first that remained
//
// The statement is read on from the row it stands on, within the snapshot it began with,
// so the table holds exactly the rows it would still have given, in its order, each value
// as the engine gave it (the table's columns have no type: nothing is converted). Once the
// statement reaches its end it is reset: its preparation stays (it may run again), its
// snapshot is given back. The table lives in the connection's temporary database (a file
// of its own, removed when closed; only the engine's page cache of it is in memory),
// outside the catalogue file and its WAL; reading it holds no snapshot of the catalogue.
// The table goes with the object. Only for the SQLite driver.
class SqlRestTable
{
public:
    // A table for the rest of `source`, on its connection (named `connection`, whose
    // failures are classified as its others are). Throws SqlError with the cause when the
    // table cannot be made (or the query is not a statement of the SQLite driver).
    SqlRestTable(const QSqlQuery &source, const QString &connection);
    ~SqlRestTable();
    SqlRestTable(const SqlRestTable &) = delete;
    SqlRestTable &operator=(const SqlRestTable &) = delete;

    // True while rows remain on the statement.
    bool moving() const { return m_source != nullptr; }
    // Rows in the table.
    int rowCount() const { return m_rows; }
    // Moves rows of the statement into the table until it ends, the deadline passes or
    // maxRows rows moved (maxRows < 0: no such bound). Throws SqlError with the engine's
    // message; the statement is then ended (the rows moved so far stay).
    void moveRows(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever), int maxRows = -1);
    // Reads up to maxRows rows of the table from row `from` (0-based, in the result's order)
    // into row(values), values as KxSql::fetchRest gives them (`width` reserved); answers
    // the rows read. Throws SqlError.
    int read(int from, int maxRows, int width, const std::function<void(QVariantList &&)> &row);

private:
    [[noreturn]] void fail(const QString &what);
    void endSource();
    bool exec(const char *sql);

    QString m_connectionName;
    sqlite3 *m_db = nullptr;
    QString m_connection;
    sqlite3_stmt *m_source = nullptr; // the statement read on; null once it ended
    sqlite3_stmt *m_insert = nullptr;
    sqlite3_stmt *m_select = nullptr;
    QByteArray m_table;
    int m_columns = 0;
    int m_rows = 0;
};
