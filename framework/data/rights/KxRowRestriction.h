#pragma once

// KxRowRestriction: the rows of a table the logged-in user may list or open, worked out
// in one place. A data controller writes them into the access part (SQLWherePerm) of its
// key list and of its record from the first opening on, whatever page its form shows;
// every window that lists or opens the rows of a controlled table (the browse page, the
// record navigator's moves, the query window "普通查询", the search page, a record opened
// by its ERI) takes them from the controller (KxnDBController::RowRestriction), and a
// window without a controller (a lookup from another form, the relation view) asks here
// with the process whose rights count.
//
// The restriction is a list of conditions, joined each in parentheses:
//   - the warehouse right: a process denied "G" lists only the rows of the warehouses
//     the user is staffed to (every field of domain GWNCODE), with "L" also only the rows
//     he entered and with "F" only his own staff rows; the user exempt from the warehouse
//     right, the warehouse table itself and a data set that is no operation master are
//     not restricted;
//   - with the system setting "PERMISSION" on, the staff and editor lists of the user in
//     STAFFER (STAFFS for column STAFF, EDITORS for column EDITORCODE);
//   - with the document-date filter of a controller (isFltByDt), SDATE after the
//     environment's FilterDate.
//
// A data set says which of its fields are warehouse fields (its Domains), whether it is
// an operation master and which columns it has; without one the table's schema says it
// (fields whose DM is GWNCODE; then only a table with warehouse fields is restricted by
// the warehouse right) and the table's columns are read from the database.
//
// It fails closed: a restriction that cannot be worked out lists no row, and says why.

#include <QString>
#include <QStringList>

#include <optional>

namespace kx {
class DataSet;
class Database;
} // namespace kx

struct KxRowRestrictionSource
{
    QString processName;              // the process whose rights count (empty: none)
    QString table;                    // the logical table (its schema names warehouse fields)
    QString from;                     // the FROM text the conditions are qualified for
    kx::DataSet *dataSet = nullptr;   // the controlled data set of that table, when there is one
    kx::Database *database = nullptr; // where the table's columns are read without a data set
    // The staff and editor filter as the caller built it (a controller's BuildDataFilter);
    // unset: built here when "PERMISSION" is on.
    std::optional<QString> dataFilter;
    bool dateFilter = false;          // the document-date filter on SDATE
};

// The staff and editor lists of the login user as read at one moment: whether the system
// setting "PERMISSION" was on and, when it was, the user's STAFFS and EDITORS in STAFFER.
// A form keeps the lists it read at its opening (and reads them anew at REFRESH), so that
// every window of it lists the same rows.
struct KxStaffLists
{
    bool on = false;
    QString staffs, editors;
};

// What the warehouse right's conditions are made of.
struct KxRowRestrictionInput
{
    bool deniedG = false, deniedL = false, deniedF = false;
    bool isOpMaster = true;
    QString fromTable;            // the table (upper-cased first name of the FROM)
    QString qualifier;            // the name its rows are qualified by (alias or table; empty: none)
    QString user;
    bool warehouseExempt = false; // the user the warehouse right does not bind
    QStringList warehouseFields;  // fields of domain GWNCODE
    bool hasEditorCode = false;
    bool hasStaff = false;
};

class KxRowRestriction
{
public:
    // Every condition of the source, each a condition of its own (empty: none apply).
    // Raises when one cannot be worked out.
    static QStringList conditions(const KxRowRestrictionSource &source);
    // The conditions joined; when they cannot be worked out, error holds the cause and the
    // result lists no row.
    static QString where(const KxRowRestrictionSource &source, QString &error);
    // The condition that lists no row.
    static QString noRows() { return QStringLiteral("1=0"); }
    // What the user is told when he asks for a record outside the rows he may see.
    static QString recordRefusal() { return QStringLiteral("您无查看此单据的权限，请洽系统管理者！"); }
    // The warehouse right's conditions.
    static QStringList warehouseConditions(const KxRowRestrictionInput &in);
    // The staff and editor filter of the login user for rows qualified as the FROM text
    // says (the data set's, or with database the table's, columns decide which parts
    // apply); empty when none. Raises on a list that cannot be read as codes.
    static QString dataFilter(kx::DataSet *dataSet, const QString &from, kx::Database *database = nullptr);
    // The same filter built from lists read before (their "PERMISSION" flag is not looked
    // at: the caller decides whether the filter applies).
    static QString dataFilter(const KxStaffLists &lists, kx::DataSet *dataSet, const QString &from,
                              kx::Database *database = nullptr);
    // Reads the setting "PERMISSION" and, when it is on, the login user's lists.
    static KxStaffLists readStaffLists();
    // True when the system setting "PERMISSION" is on.
    static bool permissionOn();
    // The fields of domain GWNCODE: the data set's Domains lines and the schema's fields.
    static QStringList warehouseFields(kx::DataSet *dataSet, const QString &table);
    // The name that qualifies a column of a FROM text: its alias when it has one ("ORDERS
    // O", "ORDERS AS O"), else its first table.
    static QString qualifierOf(const QString &from);
    // True when the data set has the column: a field of it, or (while it is closed and has
    // no fields yet) a column of the first table of its FROM clause.
    static bool hasColumn(kx::DataSet *dataSet, const QString &column);
    // Whether the user may open the record eri of the logical table under the rights of
    // the table's default process (its restriction read against the database). Raises
    // when that cannot be worked out.
    static bool recordAllowed(const QString &table, const QString &eri);
};
