#pragma once

#include <QSqlDatabase>
#include <QString>

// What an embedded connection has seen written, at one moment: the rows its own
// statements have changed since it opened (triggers included) and the data version of
// its file, which moves with every commit another connection makes (PRAGMA
// data_version). Two marks of one connection that are equal on both counts: nothing
// was written in between, by this connection or any other.
//
// A mark is taken outside a transaction only (inside one, reads see writes that may
// yet be rolled back), on the embedded engine only (QSQLITE); any other mark is
// invalid and equals nothing. Taking one runs no statement of the program's: it
// passes no statement hook.
struct SqlWriteMark
{
    QString connection;
    qint64 ownChanges = -1;
    qint64 dataVersion = -1;

    bool valid() const { return ownChanges >= 0 && dataVersion >= 0 && !connection.isEmpty(); }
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
};

namespace KxSql {

// The mark of a connection now (invalid, see above, where none can be taken).
SqlWriteMark writeMark(const QSqlDatabase &db);

} // namespace KxSql
