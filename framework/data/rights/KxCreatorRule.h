#pragma once

// KxCreatorRule: with the profile's "EDITABLE" on, a document whose stored creator is
// another user's may be changed or deleted by its creator only. The creator is stored
// as the user's id (EDITORCODE) and as the user's name (EDITOR); a data set without
// such a field, or a record that holds none, leaves the document free to anyone.
//
// The stored creator is read from the data set's own table, and compared with the
// logged-in user by the database (bound values), so it matches as the column's
// collation says: without regard to letter case on SQL Server and on the SQLite
// tables the framework creates. The record navigator's edit and delete and the
// browse panel's batch delete ask here.

#include <QString>

namespace kx {
class DataSet;
}

class KxCreatorRule
{
public:
    // The text shown when the rule refuses.
    static QString Refusal() { return QStringLiteral("只有制单人才可删除或修改"); }

    // Whether the rule is on: the profile's "EDITABLE" (off without a profile).
    static bool IsOn();

    // Whether the logged-in user may change the record eri of the data set's table.
    // The rule being on or not is the caller's question. Throws on a table name that
    // is no identifier or a statement that fails.
    static bool Allows(kx::DataSet *dataSet, const QString &eri);
};
