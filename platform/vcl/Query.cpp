#include "platform/vcl/Query.h"

#include "platform/sql/SqlError.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Database.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kx {

namespace {

FieldType fieldTypeOf(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::UChar: return FieldType::Smallint;
    case QMetaType::UShort: return FieldType::Word;
    case QMetaType::Int:
    case QMetaType::UInt: return FieldType::Integer;
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return FieldType::LargeInt;
    case QMetaType::Float:
    case QMetaType::Double: return FieldType::Float;
    case QMetaType::Bool: return FieldType::Boolean;
    case QMetaType::QDate: return FieldType::Date;
    case QMetaType::QTime: return FieldType::Time;
    case QMetaType::QDateTime: return FieldType::DateTime;
    case QMetaType::QByteArray: return FieldType::Bytes;
    default: return FieldType::String;
    }
}

// SQLite keeps date and time as text ("yyyy-MM-dd HH:mm:ss[.zzz]", as GETDATE()
// writes it). Bound values take the same form, milliseconds only when there are
// any, so text order is time order: a shorter equal prefix sorts first.
QVariant forEngine(const QVariant &v, bool sqlite)
{
    if (!sqlite || !v.isValid() || v.isNull())
        return v;
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(v.toTime().msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    default: return v;
    }
}

} // namespace

Query::Query(QObject *owner) : DataSet(owner) {}

Query::~Query() = default;

void Query::dropPrepared()
{
    m_prepared.reset();
    m_preparedConnection.clear();
    m_preparedNames.clear();
}

void Query::setDatabaseName(const QString &name)
{
    if (name == m_databaseName)
        return;
    close();
    dropPrepared();
    m_databaseName = name;
}

Database *Query::database() const { return Database::find(m_databaseName); }

QSqlDatabase Query::connection() const
{
    if (Database *d = database())
        return d->connection();
    return QSqlDatabase::database(m_databaseName, false);
}

void Query::setSql(const QStringList &lines)
{
    close();
    dropPrepared();
    m_sql = lines;
    m_params.parseSql(sqlText());
}

QSqlDatabase Query::checkedConnection() const
{
    QSqlDatabase db = connection();
    if (!db.isValid() || !db.isOpen())
        throw EDatabaseError(QStringLiteral("%1: Database '%2' is not connected").arg(objectName(), m_databaseName));
    return db;
}

void Query::run(QSqlQuery &q, const QSqlDatabase &db)
{
    const QString text = sqlText();
    if (text.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: No SQL statement available").arg(objectName()));
    QStringList names;
    const QString positional = Params::toPositional(text, &names);
    if (!KxSql::prepare(db, q, positional))
        throw SqlError(q.lastError().text(), text, q.lastError().nativeErrorCode());
    const bool sqlite = KxSql::engineOf(db) != SqlEngine::SqlServer;
    for (const QString &n : std::as_const(names))
        q.addBindValue(forEngine(paramBindValue(m_params.paramByName(n)), sqlite));
    if (!KxSql::exec(db, q))
        throw SqlError(q.lastError().text(), text, q.lastError().nativeErrorCode());
}

void Query::internalOpen()
{
    QSqlDatabase db = checkedConnection();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    run(q, db);
    if (!q.isSelect())
        throw EDatabaseError(QStringLiteral("%1: The statement returned no result set").arg(objectName()));
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    QList<Column> columns;
    columns.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QSqlField f = rec.field(i);
        Column c;
        c.name = f.name();
        c.type = fieldTypeOf(f.metaType());
        c.size = c.type == FieldType::String && f.length() > 0 ? f.length() : 0;
        columns.append(c);
    }
    beginLoad(columns);
    const int width = qMax(n, slotCountHint());
    while (q.next()) {
        QVariantList values;
        values.reserve(width);
        for (int i = 0; i < n; ++i)
            values.append(q.value(i));
        appendLoadedRow(std::move(values));
    }
    if (q.lastError().isValid())
        throw SqlError(q.lastError().text(), sqlText(), q.lastError().nativeErrorCode());
}

int Query::execSQL()
{
    QSqlDatabase db = checkedConnection();
    if (m_prepared && m_preparedConnection == db.connectionName()) {
        const bool sqlite = KxSql::engineOf(db) != SqlEngine::SqlServer;
        for (int i = 0; i < m_preparedNames.size(); ++i)
            m_prepared->bindValue(i, forEngine(paramBindValue(m_params.paramByName(m_preparedNames.at(i))), sqlite));
        if (KxSql::exec(db, *m_prepared)) {
            m_rowsAffected = m_prepared->numRowsAffected();
            m_prepared->finish();
            return m_rowsAffected;
        }
        // The connection may have been closed and opened again meanwhile: prepare anew.
        dropPrepared();
    }
    auto q = std::make_unique<QSqlQuery>(db);
    run(*q, db);
    m_rowsAffected = q->numRowsAffected();
    q->finish();
    Params::toPositional(sqlText(), &m_preparedNames);
    m_preparedConnection = db.connectionName();
    m_prepared = std::move(q);
    return m_rowsAffected;
}

} // namespace kx
