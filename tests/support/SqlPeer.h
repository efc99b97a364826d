#pragma once

// Another program on a catalogue file: a second process (kx_sql_peer) that opens the file
// as the framework's programs do and runs the statements it is given, one at a time, on
// its own connection. What it writes reaches the program under test only as another
// program's commit does (SQLite's data version moves, nothing is shared in memory).
//
//   SqlPeer peer(dataFolder, "TOVIN");
//   peer.exec("UPDATE ORDERLINE SET QTY=? WHERE ERI=?", {99, eri});
//   peer.exec("BEGIN IMMEDIATE");   // holds the write lock until "COMMIT"
//
// A statement the peer cannot run, or a peer that does not answer within the time-out,
// throws std::runtime_error with the peer's text.

#include <QProcess>
#include <QString>
#include <QVariant>

class SqlPeer
{
public:
    SqlPeer(const QString &dataFolder, const QString &catalogue);
    ~SqlPeer();
    SqlPeer(const SqlPeer &) = delete;
    SqlPeer &operator=(const SqlPeer &) = delete;

    // Runs a statement and answers the rows it changed.
    int exec(const QString &sql, const QVariantList &bindings = {});
    // Runs a query and answers the first column of its first row (invalid when none).
    QVariant value(const QString &sql, const QVariantList &bindings = {});

    // The peer program's path.
    static QString programPath();

private:
    QVariantMap request(const QString &sql, const QVariantList &bindings);

    QProcess m_process;
};
