#pragma once

// KxRowRestriction: the rows of a table a user may list, worked out in one place for
// every window that lists them: the browse page, the query window ("普通查询") and the
// lookup window. A user whose process is denied the warehouse right "G" lists only the
// rows of the warehouses he is staffed to (every field of domain GWNCODE), with "L"
// only the rows he entered and with "F" only his own staff rows (KxBrowseSql).
//
// The process is the one of the window's form (the form that opened a lookup, not the
// active window). A form's data set says which of its fields are warehouse fields
// (its Domains) and whether it is an operation master; without one (a lookup from
// another form) the table's schema says it (fields whose DM is GWNCODE), and only a
// table that has warehouse fields is restricted.
//
// The result goes into a where part that no search control writes. It fails closed:
// a restriction that cannot be worked out lists no row, and says why.

#include <QString>
#include <QStringList>

namespace kx {
class DataSet;
}

struct KxRowRestrictionSource
{
    QString processName;                // the process whose rights count (empty: none)
    QString table;                      // the logical table (its schema names warehouse fields)
    QString from;                       // the FROM text of the listing (its qualifier)
    kx::DataSet *dataSet = nullptr;     // the form's data set, when a form lists its own table
};

class KxRowRestriction
{
public:
    // The restriction as one condition (empty: none). When it cannot be worked out, error
    // holds the cause and the condition lists no row.
    static QString where(const KxRowRestrictionSource &source, QString &error);
    // The fields of domain GWNCODE: the data set's Domains lines and the schema's fields.
    static QStringList warehouseFields(kx::DataSet *dataSet, const QString &table);
};
