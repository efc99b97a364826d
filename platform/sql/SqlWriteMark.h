#pragma once

#include <QSqlDatabase>
#include <QString>

// What an embedded connection has seen written, at one moment: the rows its own
// statements have changed since it opened (triggers and foreign-key actions included,
// the engine's total change count), the rows those statements reported changing
// themselves (counted where every statement of the data layer runs: a trigger's rows or
// a cascade's are not among them), and the data version of its file, which moves with
// every commit another connection makes (PRAGMA data_version). Two marks of one
// connection that are equal on both counts: nothing was written in between, by this
// connection or any other.
//
// A mark is taken outside a transaction only (inside one, reads see writes that may
// yet be rolled back), on the embedded engine only (QSQLITE); any other mark is
// invalid and equals nothing. Taking one runs no statement of the program's: it
// passes no statement hook.
struct SqlWriteMark
{
    QString connection;
    qint64 ownChanges = -1;
    qint64 directChanges = -1;
    qint64 dataVersion = -1;

    bool valid() const
    {
        return ownChanges >= 0 && directChanges >= 0 && dataVersion >= 0 && !connection.isEmpty();
    }
    // Nothing written between the two marks, by anyone.
    bool sameAs(const SqlWriteMark &other) const
    {
        return valid() && other.valid() && connection == other.connection && ownChanges == other.ownChanges
               && dataVersion == other.dataVersion;
    }
    // No other connection committed between the two marks (this one may have written).
    bool othersQuietSince(const SqlWriteMark &earlier) const
    {
        return valid() && earlier.valid() && connection == earlier.connection && dataVersion == earlier.dataVersion;
    }
    // Between the two marks this connection changed exactly the rows its statements
    // reported: no trigger, foreign-key action or statement run outside the data layer
    // changed another row (other connections not considered).
    bool onlyReportedRowsSince(const SqlWriteMark &earlier) const
    {
        return valid() && earlier.valid() && connection == earlier.connection
               && ownChanges - earlier.ownChanges == directChanges - earlier.directChanges;
    }
};

namespace KxSql {

// The mark of a connection now (invalid, see above, where none can be taken).
SqlWriteMark writeMark(const QSqlDatabase &db);

} // namespace KxSql
