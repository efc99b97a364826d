#pragma once

// kx::Query: a DataSet whose rows come from an SQL text.
//
//   kx::Query q;  q.setDatabaseName("TOVIN");
//   q.setSql({"SELECT * FROM EVENTS", "WHERE STATE = :STATE"});
//   q.paramByName("STATE").setAsInteger(1);
//   q.open();                 // every row read into memory
//
// DatabaseName names a kx::Database (Database::find) or else a Qt SQL
// connection. Statements run through KxSql, so they are translated for the
// engine and pass the statement hook. Parameters are bound as values, never
// spliced into the text. Failures throw SqlError with the driver's message
// and the statement.
//
// When the data set reads on demand (fetchOnDemand: a browse or lookup list, a grid's
// model) and it opens on an embedded catalogue file (SQLite in WAL mode, no transaction
// open on the connection, no statement hook listening), a SELECT runs on a reader
// connection beside the query's own (SqlReadConnections), and open reads a first batch
// of FetchBatch rows; the rest is read as it is needed (see DataSet). Its rows are the
// rows the query's own connection would have read at open, whatever that connection
// does meanwhile. Anywhere else (not on demand, SQL Server and the ODBC path, a
// transaction, a watched statement) every row is read at open.
//
// A statement left part-read holds a read snapshot of the catalogue file, and while any
// connection holds an old snapshot no checkpoint completes: the WAL would grow with every
// commit for as long as a list stands half-read. So the snapshot is given back within a
// bounded time: once the program's event loop turns after an open that left rows, the
// rest of the result moves, a few milliseconds at a time, into a temporary table of the
// reader (SqlRestTable), read on from the same snapshot; the statement then ends. The
// rows read later come from that table: still the rows as of the open, in the result's
// order, and what needs every row still sees every row. Whatever needs rows before the
// move is done finishes it first. (Without an event loop the statement keeps its snapshot
// until it is read to the end or closed.)
//
// Hooks for subclasses: sqlText() (the text that runs), paramBindValue() (the
// value a parameter is bound with), setDatabaseName(), setSessionName(),
// execSQL() and the dataset's event hooks.

#include "platform/vcl/DataSet.h"
#include "platform/vcl/Params.h"

#include <QBasicTimer>
#include <QSqlDatabase>
#include <QStringList>

#include <memory>

class QSqlQuery;

namespace kx {

class Database;
class UpdateResolver;

class Query : public DataSet
{
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ databaseName WRITE setDatabaseName)
    Q_PROPERTY(QString SessionName READ sessionName WRITE setSessionName)
    Q_PROPERTY(QStringList SQL READ sql WRITE setSql)
    Q_PROPERTY(bool RequestLive READ requestLive WRITE setRequestLive)
    Q_PROPERTY(QStringList UpdateKeyFields READ updateKeyFields WRITE setUpdateKeyFields)
    Q_PROPERTY(int RowsAffected READ rowsAffected)
    Q_PROPERTY(int ParamCount READ paramCount)

public:
    explicit Query(QObject *owner = nullptr);
    ~Query() override;

    QString databaseName() const { return m_databaseName; }
    // Overridable: a framework query maps its own names onto connections here.
    virtual void setDatabaseName(const QString &name);
    QString sessionName() const { return m_sessionName; }
    virtual void setSessionName(const QString &name) { m_sessionName = name; }
    Database *database() const;       // the kx::Database of that name, or nullptr
    QSqlDatabase connection() const;  // the Qt connection the statements run on

    // The SQL text as lines. Setting it closes the query and rebuilds the
    // parameters (values of names that stay are kept).
    QStringList sql() const { return m_sql; }
    void setSql(const QStringList &lines);
    void setSqlText(const QString &text) { setSql(text.split(u'\n')); }
    QString sqlText() const { return m_sql.join(u'\n'); }

    bool requestLive() const { return m_requestLive; }
    void setRequestLive(bool on) { m_requestLive = on; }
    // RequestLive without cached updates: post and delete write at once to the
    // table the statement reads (updateTableName) by its key: UpdateKeyFields,
    // else the table's primary key, else every data field. Not live, the
    // rows change only in memory (cached updates: through OnUpdateRecord).
    QStringList updateKeyFields() const { return m_updateKeyFields; }
    void setUpdateKeyFields(const QStringList &names);
    virtual QString updateTableName() const; // empty when the statement reads no single table

    // A value as the engine takes it bound: SQLite gets dates and times as text; an
    // exact decimal goes as its text. A decimal SQLite would not keep exactly (more than
    // 15 significant digits and not a whole number of 64 bits) raises EDatabaseError
    // naming `name` (the field or parameter) instead of being stored altered.
    static QVariant engineValue(const QVariant &value, bool sqlite, const QString &name = {});

    Params &params() { return m_params; }
    const Params &params() const { return m_params; }
    int paramCount() const { return m_params.count(); }
    Param &paramByName(const QString &name) { return m_params.paramByName(name); }

    // Runs a statement that returns no rows; returns the rows affected. The
    // prepared statement is kept while the text and the connection stay the same,
    // so running it again with new parameter values does not prepare it again.
    virtual int execSQL();
    int rowsAffected() const { return m_rowsAffected; }

protected:
    void internalOpen() override;
    void internalClose() override;
    bool internalFetch(int count) override;
    int internalPeek(int skip, int count, const std::function<void(QVariantList &&)> &take) override;
    int internalRemainingCount() override;
    void internalPost(UpdateKind kind) override;
    void internalDelete() override;
    void timerEvent(QTimerEvent *event) override;
    // Value bound for a parameter; the parameter itself is never changed.
    virtual QVariant paramBindValue(const Param &param) { return param.bindValue(); }

private:
    QSqlDatabase checkedConnection() const;
    void run(QSqlQuery &q, const QSqlDatabase &db);
    // Prepares `positional` (the text with "?" markers) on q, binds `values` and runs it;
    // errors name the text as written.
    void run(QSqlQuery &q, const QSqlDatabase &db, const QString &positional, const QVariantList &values);
    // The values of the "?" markers of a text toPositional made: literals as they are,
    // parameters as they are bound.
    QVariantList positionalValues(const QStringList &names, const QVariantList &literals, bool sqlite);
    // The statement of the last open on the embedded engine, kept prepared: an open whose
    // text differs only in literals compared with values runs it again with the new
    // values instead of preparing another. False when it could not (the caller opens
    // anew).
    struct OpenStatement;
    bool openAgain(const QSqlDatabase &db, const QVariantList &values);
    // Runs the statement of an open on a reader connection (on) as a new statement;
    // false, with the reader given back, when the statement is not one to read there.
    // A failure to run throws, the reader still claimed.
    bool runOnReader(QSqlQuery &q, const QSqlDatabase &on, const QString &positional, const QVariantList &values);
    // The reader and the statement of a part-read result given back (the statement reset,
    // the rest's table dropped).
    void endPartRead();
    // A part-read result: its rest starts moving off its snapshot when the event loop turns.
    void restRemains();
    // Moves the rest for a few milliseconds (all of it with `all`); failures are kept for
    // the next read of the rows.
    void moveRest(bool all);
    std::unique_ptr<OpenStatement> m_open;
    void resolve(UpdateKind kind);

    void dropPrepared();

    QString m_databaseName;
    QString m_sessionName = QStringLiteral("Default");
    QStringList m_sql;
    std::unique_ptr<QSqlQuery> m_prepared; // kept by execSQL
    QString m_preparedConnection;
    QStringList m_preparedNames;
    QList<int> m_preparedParams; // the parameter of each position of m_prepared
    Params m_params;
    bool m_requestLive = false;
    int m_rowsAffected = -1;
    QStringList m_updateKeyFields;
    std::unique_ptr<UpdateResolver> m_resolver;
    QBasicTimer m_restTimer; // moves the rest of a part-read result off its snapshot
};

} // namespace kx
