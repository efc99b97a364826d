#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

// Reader connections beside a main connection on an embedded catalogue file, for results
// read part by part.
//
// A statement left part-read keeps a read transaction open on its connection. On the
// main connection that transaction would hold every later statement of the connection to
// the snapshot it began with (other connections' commits unseen), rows the connection
// writes meanwhile could show in the rows still to be read, and a write after another
// connection's commit would fail ("database is locked"). A reader connection of its own
// keeps that snapshot to the one statement: its rows are the rows the main connection
// would have read when the statement ran, while the main connection reads and writes on
// as before. In WAL mode readers never hold writers up.
//
// A reader serves one part-read statement at a time (two statements on one connection
// would share the older snapshot); it is claimed for a statement and released when the
// statement is read to the end or dropped. Statements kept prepared on a reader stay
// there and run on it again while it is free.
class SqlReadConnections
{
public:
    // Readers beside one main connection at most; beyond, results are read whole.
    static constexpr int MaxReaders = 8;

    // A free reader beside `main`, claimed until release(): `preferred` when it is a free
    // reader of `main` (the one a kept statement was prepared on), else another, opened on
    // first use with the main connection's settings. `finish` reads the rest of the
    // statement on it; it runs when the main connection closes while the reader is still
    // claimed. An invalid QSqlDatabase when `main` has none to give: not an embedded
    // catalogue file opened by SqlConnection (in WAL mode), a transaction open on it (its
    // reads must see its own writes), every reader claimed, or a reader that does not open.
    static QSqlDatabase claim(const QSqlDatabase &main, const QString &preferred, std::function<void()> finish);
    // Gives a claimed reader back; nothing for another name.
    static void release(const QString &readerName);
    // True for the name of a reader connection.
    static bool isReader(const QString &connectionName);
    // The readers beside a main connection, claimed or free.
    static int readerCount(const QString &mainName);
    // Lets the statements still part-read on the readers of `mainName` read their rest,
    // then closes the readers. SqlConnection::close of the main connection calls it.
    static void closeFor(const QString &mainName);
};
