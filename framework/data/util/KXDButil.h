#pragma once

// The database utilities: one place for everything around the default database.
//
// KxnDBUtil is a start-up singleton (see KxDataFramework.h); the unit routines
// below forward to it and answer sensibly while it is missing (no rows, empty
// texts, nothing traced).
//
// Statements run through kx::Query on the default database: the kx::Database
// set as DefaultDatabase, else the kx::Database (or Qt connection) named by
// DefaultAliasName. Values always travel as bound parameters: routines that take
// SQL also take a list of values bound to the statement's ":NAME" parameters in
// order of first appearance. Table and field names that come from data are
// checked (CheckSqlIdentifier) before they are put into a statement.
//
// Trace: the SQL monitor (KxSQLMonitor.h) hands the statements of the default
// database to WriteDBTrace.
//
// The single-value routines (HasDBSQLRows, GetDBSQL*) and ExecDBSQL run on a
// query of their own and return detached values, so a call nested inside a
// caller's loop (a calculated field, a formula) never closes the caller's result.
// Only OpenDBSharedSQL hands out the one shared query.

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class KxnVarPack;
class QFile;
class QTimer;
class KxnSQLMonitor;

#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

class KxnDBUtil : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString DefaultAliasName READ GetDefaultAliasName WRITE SetDefaultAliasName)
    Q_PROPERTY(QString DefaultSession READ GetDefaultSessionName WRITE SetDefaultSession)
    Q_PROPERTY(QString DefaultSessionName READ GetDefaultSessionName)
    Q_PROPERTY(QString EmptyDatabaseUNC READ GetEmptyDatabaseUNC)
    Q_PROPERTY(QString DatabaseUNC READ GetDatabaseUNC)
    Q_PROPERTY(QObject *DefaultDatabase READ DefaultDatabaseObject WRITE SetDefaultDatabaseObject)
    Q_PROPERTY(QString CurrentDataPath READ GetCurrentDataPath WRITE SetCurrentDataPath)
    Q_PROPERTY(QString DataPathUNC READ GetDataPathUNC WRITE SetDataPathUNC)
    Q_PROPERTY(bool ActiveRI READ ActiveRI WRITE SetActiveRI)
    Q_PROPERTY(QString TraceDBWrite READ TraceDBWrite WRITE SetTraceDBWrite)

public:
    explicit KxnDBUtil(QObject *owner = nullptr);
    ~KxnDBUtil() override;

    // --- settings and properties ----------------------------------------------------
    void SetParam(const QString &name, const QString &value);
    QString GetParam(const QString &name) const; // missing: empty

    // Settings entry DEFAULTALIASNAME; an empty entry is first filled with the
    // environment object's System ("TOVIN" while there is none).
    QString GetDefaultAliasName();
    void SetDefaultAliasName(const QString &name);
    // Sessions are names only: "Default" until another is set.
    QString GetDefaultSessionName() const;
    void SetDefaultSession(const QString &sessionName);
    // Parameters of the installed database driver (KxnDBDrv); empty without one.
    QString GetEmptyDatabaseUNC() const;
    QString GetDatabaseUNC() const;

    kx::Database *DefaultDatabase() const { return m_defaultDatabase; }
    void SetDefaultDatabase(kx::Database *database);
    QObject *DefaultDatabaseObject() const;
    void SetDefaultDatabaseObject(QObject *database);
    // DefaultDatabase, else the kx::Database named by the default alias; may be null.
    kx::Database *ResolveDefaultDatabase();
    // The name queries use for the default database.
    QString DefaultDatabaseName();

    // Settings entry CURRENTDATAPATH (a folder ending in "/"). An empty entry is
    // first filled with the folder of the default alias's "SERVER NAME".
    QString GetCurrentDataPath();
    void SetCurrentDataPath(const QString &path); // empty: ignored
    QString GetDataPathUNC() const { return GetParam(QStringLiteral("DATAPATH")); }
    void SetDataPathUNC(const QString &path) { SetParam(QStringLiteral("DATAPATH"), path); }
    bool ActiveRI() const { return m_activeRI; }
    void SetActiveRI(bool on) { m_activeRI = on; }

    // Alias parameters, read from the kx::Database of that name: "SERVER NAME"
    // (SQLite: the catalogue file; SQL Server: the host), "DATABASE NAME", "PATH",
    // "USER NAME". A password is never handed out. Empty for an unknown alias.
    QString GetAliasParam(const QString &alias, const QString &param) const;
    QString GetAliasServerName(const QString &alias) const { return GetAliasParam(alias, QStringLiteral("SERVER NAME")); }

    // --- tracing and logs -----------------------------------------------------------
    // Letters I (select), U (update), A (insert), D (delete), E (every statement);
    // a text containing N switches tracing off. Stored upper-cased; "NOLOG" at start.
    QString TraceDBWrite() const { return m_trace; }
    // Binds the SQL monitor to the default database; when that is not connected
    // yet, tracing stays off (a warning is logged) until the letters are set again.
    void SetTraceDBWrite(const QString &letters);
    bool TraceActive() const;
    KxnSQLMonitor *SQLMonitor() const { return m_monitor; }
    // <SystemPath>Log/DBTrace/<CompanyNr>-<Computer>-<LoginUserId>.txt; lines are
    // buffered and flushed every second, when the buffer grows, and on FlushLogs.
    void WriteDBTrace(const QString &text);
    // <SystemPath>Log/DebugException/<CompanyNr>-<Computer>-<LoginUserId>DebugInfo.txt,
    // written at once, with or without an active window.
    void WriteDebugLog(const QString &text);
    void FlushLogs();
    QString DBTraceFileName() const;
    QString DebugLogFileName() const;

    // --- queries --------------------------------------------------------------------
    bool IsValueInTable(const QString &tableName, const QString &fieldName, const QString &value, bool allowBlank);
    bool HasDBSQLRows(const QString &sql, const QVariantList &values = {});
    // Runs the statement in a transaction of its own unless the default database
    // is in one already; rolls its own transaction back when the statement fails
    // and raises. Returns the rows affected.
    int ExecDBSQL(const QString &sql, const QVariantList &values = {});
    // ExecDBSQL on the caller's query (closed first, then given the default database,
    // the text and the values); with a null query on a temporary one.
    int ExecQuerySQL(kx::Query *query, const QString &sql, const QVariantList &values = {});
    // The shared query, open on sql; null when no row came back. The next call reuses it.
    kx::Query *OpenDBSharedSQL(const QString &sql, const QVariantList &values = {});
    // A new query on the default database, open; null when no row came back.
    std::unique_ptr<kx::Query> OpenDBSQL(const QString &sql, const QVariantList &values = {});
    // First column of the first row; empty / 0 / invalid without a row.
    QVariant GetDBSQLValue(const QString &sql, const QVariantList &values = {});
    QString GetDBSQLStr(const QString &sql, const QVariantList &values = {});
    int GetDBSQLInt(const QString &sql, const QVariantList &values = {});
    double GetDBSQLFloat(const QString &sql, const QVariantList &values = {});
    QDateTime GetDBSQLDateTime(const QString &sql, const QVariantList &values = {});

    // --- record helpers -------------------------------------------------------------
    QString GetFieldText(kx::DataSet *dataSet, const QString &fieldName) const;
    bool LocateERI(kx::DataSet *query, const QString &eri) const;
    bool IsFieldValueBlank(kx::Field *field, bool useOldValue) const;

    // The one instance (null outside initFramework / shutdownFramework).
    static KxnDBUtil *Instance();

private:
    std::unique_ptr<kx::Query> newQuery(const QString &sql, const QVariantList &values);
    void prepareQuery(kx::Query &q, const QString &sql, const QVariantList &values);
    QString logFileName(const QString &folder, const QString &suffix) const;
    QFile *openLog(std::unique_ptr<QFile> &file, const QString &fileName, bool privateFolder);
    void writeDebugLine(const QByteArray &line);
    void startFlushTimer();

    KxnVarPack *m_settings = nullptr;
    QPointer<kx::Query> m_sharedQuery;
    QString m_sessionName;
    QPointer<kx::Database> m_defaultDatabase;
    bool m_activeRI = false;
    QString m_trace = QStringLiteral("NOLOG");
    KxnSQLMonitor *m_monitor = nullptr;
    std::unique_ptr<QFile> m_traceFile;
    std::unique_ptr<QFile> m_debugFile;
    QByteArray m_traceBuffer;
    QMutex m_logMutex; // trace lines may come from statements of other threads
    QTimer *m_flushTimer = nullptr;
};

// --- unit routines (forward to the instance) ------------------------------------------

KxnDBUtil *DBUtil();
// A warning for the developer: to the Qt log and, while the database utilities exist,
// to their debug log.
void KxDebugWarning(const QString &text);
// An object as a developer finds it in a form: its owner's name and its own
// ("FormOrders.ctlOrders"); the class name stands for an empty name.
QString KxObjectPath(const QObject *object);

QString GetDefaultSessionName();
void SetDefaultSession(const QString &sessionName);
QString GetDefaultAliasName();
kx::Database *GetDefaultDatabase();

bool IsValueInTable(const QString &tableName, const QString &fieldName, const QString &value, bool allowBlank);
bool HasDBSQLRows(const QString &sql, const QVariantList &values = {});
int ExecDBSQL(const QString &sql, const QVariantList &values = {});
int ExecQuerySQL(kx::Query *query, const QString &sql, const QVariantList &values = {});
kx::Query *OpenDBSharedSQL(const QString &sql, const QVariantList &values = {});
std::unique_ptr<kx::Query> OpenDBSQL(const QString &sql, const QVariantList &values = {});
QString GetDBSQLStr(const QString &sql, const QVariantList &values = {});
int GetDBSQLInt(const QString &sql, const QVariantList &values = {});
double GetDBSQLFloat(const QString &sql, const QVariantList &values = {});
QDateTime GetDBSQLDateTime(const QString &sql, const QVariantList &values = {});

// Binds values to the query's ":NAME" parameters in order of first appearance; more
// values than parameters raise kx::EDatabaseError.
void BindQueryValues(kx::Query &query, const QVariantList &values);

// Field types by letter: D float, N small integer, L integer, E/T date-time, M memo,
// anything else a string of `size` characters. Returns the existing field of that
// name, else a new persistent field owned by the dataset's owner (dataset left closed).
kx::Field *AddDataSetField(kx::DataSet *dataSet, const QString &fieldName, const QString &typeLetter,
                           int size, int fieldKind = 0);
// Closes, sets the string property, opens. When the setter refuses the value or the
// open fails, the old value is put back, the dataset reopened, and the first error raised.
void ApplyDataSetProp(kx::DataSet *dataSet, const QString &propName, const QString &value);
void ApplySQLWhere(kx::DataSet *dataSet, const QString &text);
void ApplySQLWhere2(kx::DataSet *dataSet, const QString &text);
void ApplySQLWhere3(kx::DataSet *dataSet, const QString &text);
void ApplySQLOrderBy0(kx::DataSet *dataSet, const QString &text);
void ApplySQLOrderBy(kx::DataSet *dataSet, const QString &text);
void ClearSQLParts(kx::DataSet *query);
// $DATE -> today as a date literal the engine reads the same way under every locale
// ('YYYY-MM-DD' on SQLite, where dates are ISO text; 'YYYYMMDD' on SQL Server),
// $USERID -> the login user id quoted (quotes doubled); any case. The one-argument
// form uses the engine of the default database.
QString ExpandSQLMacros(const QString &text);
QString ExpandSQLMacros(const QString &text, SqlEngine engine);
QString QualifyFieldList(const QString &prefix, const QString &list);

kx::Database *GetDataSetDatabase(kx::DataSet *dataSet);
// Upper-cased table of a dataset's FROM clause: the first name and its alias, up to
// LEFT, RIGHT, INNER, OUTER, FULL, CROSS, JOIN, WHERE or a comma ("CUSTOMER C").
QString GetDataSetTableName(kx::DataSet *dataSet);
// The table part of a FROM text by the same rule.
QString FromClauseTableName(const QString &fromText);
QString GetLogicalTableName(kx::DataSet *dataSet);
bool HasRecords(kx::DataSet *dataSet);
bool IsFieldBlank(kx::Field *field, bool useOldValue = false);
bool IsFieldValueBlank(kx::Field *field, bool useOldValue);
// The same test on a value as Field::value gives it.
bool IsBlankFieldValue(const QVariant &value);
// Raises "<label> 不可空白！&&(<table>.<field>)" for the first blank field of the ";" list.
void CheckRequiredFields(kx::DataSet *dataSet, const QString &fields);
void SetRptDefaultERI(const QString &eri);
QString GetRecordERI(kx::DataSet *dataSet);

// Statements for writing a framework query's current record. fieldList receives
// the fields whose values bind to ":NAME" in order; UPDATE and DELETE select the
// row by the parameter :OLD_ERI, the ERI field's old value (see BindDBSQLParams).
void BuildInsertSQL(kx::DataSet *query, const QString &tableName, QList<kx::Field *> &fieldList, QString &sql);
void BuildUpdateSQL(kx::DataSet *query, const QString &tableName, QList<kx::Field *> &fieldList, QString &sql);
void BuildDeleteSQL(kx::DataSet *query, const QString &tableName, QList<kx::Field *> &fieldList, QString &sql);
inline constexpr const char *OLD_ERI_PARAM = "OLD_ERI";
// Binds each field's value to its parameter and the old ERI of `source` to :OLD_ERI.
void BindDBSQLParams(kx::Query &target, const QList<kx::Field *> &fieldList, kx::DataSet *source);

void AutoOpenDataSets(QObject *owner);
// Opens the datasets owner owns, except `except`: one with a message object gets
// "AutoOpen", a closed one without is opened with its controls disabled.
void OpenOwnedDataSets(QObject *owner, kx::DataSet *except = nullptr);
void EnableAutoCalcFields(QObject *owner);
void DisableAutoCalcFields(QObject *owner);
void EnableLookupQueries(QObject *owner);
void DisableLookupQueries(QObject *owner);
void RefreshQueryKeepPos(kx::DataSet *query);
void BlankCurrentRecord(kx::DataSet *dataSet);
// Whether a field holds what a new record is given (BlankCurrentRecord): nothing, an
// empty text (or "0" in a one-character text), a zero, false.
bool IsFieldAsNew(const kx::Field *field);

// A table or field name fit to be placed in a statement: letters, digits and "_"
// (not starting with a digit), CJK letters allowed, optionally qualified by "." or
// "..", or one [bracketed] name without "]".
bool IsSqlIdentifier(const QString &name);
// Raises kx::EDatabaseError naming what was refused.
void CheckSqlIdentifier(const QString &name);
