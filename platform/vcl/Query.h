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
// Hooks for subclasses: sqlText() (the text that runs), paramBindValue() (the
// value a parameter is bound with), setDatabaseName(), setSessionName(),
// execSQL() and the dataset's event hooks.

#include "platform/vcl/DataSet.h"
#include "platform/vcl/Params.h"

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
    void internalPost(UpdateKind kind) override;
    void internalDelete() override;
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
};

} // namespace kx
