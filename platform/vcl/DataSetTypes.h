#pragma once

// Small shared vocabulary of the dataset layer: states, field types and
// kinds, update status, data events and the two exceptions.
//
// Event style of the whole layer: every event is a public std::function
// member named as the framework knows it (BeforePost, OnNewRecord,
// OnValidate, ...). One handler per event, assigned directly. A handler that
// wants to stop the operation throws: kx::Abort() for a silent stop,
// kx::EDatabaseError (or any exception) for a stop with a message. The
// operation then leaves the dataset as it was before it started.

#include <QMetaType>
#include <QString>

#include <stdexcept>
#include <string>

namespace kx {

// The numbers are part of the interface: framework code reads and writes them by property name.
enum class DataSetState : int {
    Inactive = 0,
    Browse = 1,
    Edit = 2,
    Insert = 3,
    SetKey = 4,
    CalcFields = 5, // while OnCalcFields runs
};

enum class FieldType : int {
    Unknown = 0,
    String,
    FixedChar,
    Memo,
    Smallint,
    Integer,
    Word,
    LargeInt,
    AutoInc,
    Float,
    Currency,
    Boolean,
    Date,
    Time,
    DateTime,
    Bytes,
    BCD, // exact decimal (DECIMAL, NUMERIC, MONEY): values are Decimal; Size is the scale, Precision the digits
};

// The Qt type a value of the field type is held in (invalid for Unknown).
QMetaType metaTypeOf(FieldType type);


enum class FieldKind : int { Data = 0, Calculated = 1, Lookup = 2 };

// Cached-update status of a row.
enum class UpdateStatus : int { Unmodified = 0, Modified = 1, Inserted = 2, Deleted = 3 };

// The statement an update handler has to write for a row.
enum class UpdateKind : int { Modify = 0, Insert = 1, Delete = 2 };

// What the update handler did with the row.
enum class UpdateAction : int {
    Fail = 0,    // raise: ApplyUpdates stops with an error
    Abort = 1,   // stop silently (EAbort)
    Skip = 2,    // leave the row pending
    Retry = 3,   // call the handler again
    Applied = 4, // done: CommitUpdates will clear the row
};

// Notifications from a dataset to its data sources and links.
enum class DataEvent : int {
    FieldChange,     // a field value changed (info: the field)
    RecordChange,    // the current record changed as a whole (edit started, cancel)
    DataSetChange,   // rows changed (open, post, delete, refresh)
    DataSetScroll,   // the current row moved (info: distance)
    LayoutChange,    // fields changed
    UpdateRecord,    // controls: write pending edits into the fields now
    UpdateState,     // state changed (active / editing)
    CheckBrowseMode, // the dataset is about to leave edit mode
    FocusControl,    // a control should take the focus (info: the field)
};

// The info of a DataSetChange: which values of the rows that are still there
// may read differently afterwards. Rows added, removed or reordered show in
// DataSet::rowSetVersion() and in the rows' bookmarks.
enum class RowValues : int {
    Any = 0,     // any row (resync, cancelled updates, controls enabled again)
    Current = 1, // the current row only (post, cancel of an edit)
    None = 2,    // none: only the position or the set of rows changed
};

// A database error with its message (what() is the UTF-8 of message()).
class EDatabaseError : public std::runtime_error
{
public:
    explicit EDatabaseError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The silent exception: stops an operation without any message.
class EAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void Abort() { throw EAbort(); }

// An update refused because its row is no longer as it was read: another user changed or
// deleted it. Silent as an abort (the user has been told, or is told by whoever decides),
// and recognisable where it is decided what follows: a document whose save meets it is
// cancelled and read again, wherever in the document the row was. reason() says why (for
// the log, and for the user when reported() is false).
class EUpdateAborted : public EAbort
{
public:
    explicit EUpdateAborted(const QString &reason, bool reported = true)
        : m_reason(reason), m_what(reason.toStdString()), m_reported(reported) {}
    const char *what() const noexcept override { return m_what.c_str(); }
    QString reason() const { return m_reason; }
    bool reported() const { return m_reported; }

private:
    QString m_reason;
    std::string m_what;
    bool m_reported;
};

QString fieldTypeName(FieldType type);

// The field type of a column declared as declaredType ("DECIMAL(18,2)",
// "CHAR(1)", "NVARCHAR(40)", "DATETIME", ...), with SQL Server's meaning of the
// names. size receives the characters of a text type or the scale of a
// decimal, precision the digits of a decimal. Unknown for a type name it does
// not know (and for an empty declaration).
FieldType fieldTypeOfDeclaration(const QString &declaredType, int *size = nullptr, int *precision = nullptr);

} // namespace kx
