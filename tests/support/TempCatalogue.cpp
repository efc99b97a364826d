/*
 * Sets up a temporary data folder for SQLite catalogues and opens, uses and closes named
 * connections on it. The constructor creates a unique folder under the system temp path; open
 * records each connection name so the destructor can close each one. exec and createTable look
 * connections up by name without opening them, so open must come first.
 */
#include "tests/support/TempCatalogue.h"

#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlStatement.h"
#include "platform/sql/SqlStructure.h"

#include <QSqlError>
#include <QSqlQuery>

TempCatalogue::TempCatalogue()
    : m_dir(QDir::tempPath() + QStringLiteral("/kx-catalogue-XXXXXX"))
{
    if (!m_dir.isValid())
        throw SqlError(QStringLiteral("Cannot create a temporary data folder: %1").arg(m_dir.errorString()));
}

TempCatalogue::~TempCatalogue()
{
    // The destructor body runs before members are destroyed, so every connection is closed before
    // QTemporaryDir removes the folder.
    for (const QString &name : std::as_const(m_connections))
        SqlConnection::close(name);
}

QString TempCatalogue::dataFolder() const
{
    return m_dir.path();
}

ConnectionSettings TempCatalogue::settings(const QString &catalogue, SqlEngine engine) const
{
    ConnectionSettings s;
    s.engine = engine;
    s.dataFolder = dataFolder();
    s.catalogue = catalogue;
    s.busyTimeoutMs = 5000;
    return s;
}

QSqlDatabase TempCatalogue::open(const QString &catalogue, const QString &connectionName, SqlEngine engine)
{
    QSqlDatabase db = SqlConnection::open(connectionName, settings(catalogue, engine));
    // Each name is kept once, so reopening under the same name does not close it twice.
    if (!m_connections.contains(connectionName))
        m_connections.append(connectionName);
    return db;
}

void TempCatalogue::exec(const QString &connectionName, const QString &sql, const QVariantList &bindings)
{
    // Passing false does not open the connection; an unknown name gives a closed handle and the
    // throw.
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen())
        throw SqlError(QStringLiteral("Connection %1 is not open").arg(connectionName), sql);
    QSqlQuery q(db);
    if (!KxSql::exec(db, q, sql, bindings))
        throw SqlError(q.lastError().text(), sql, q.lastError().nativeErrorCode());
}

void TempCatalogue::createTable(const QString &connectionName, const QString &table, const QStringList &columns,
                                const QStringList &primaryKey)
{
    TableDefs defs;
    for (const QString &column : columns) {
        QString text = column.simplified();
        // Example: "qty integer not null" matches without regard to case; chopping the 9
        // characters of " NOT NULL" leaves "qty integer", and the blank at 3 splits it into name
        // "qty" and declaration "integer". A column with no blank becomes a name with an empty
        // declaration.
        const bool required = text.endsWith(QLatin1String(" NOT NULL"), Qt::CaseInsensitive);
        if (required)
            text.chop(9);
        const int blank = text.indexOf(QLatin1Char(' '));
        SqlFieldDef f = SqlFieldDef::fromDeclaration(text.left(blank), blank < 0 ? QString() : text.mid(blank + 1));
        f.required = required;
        defs.fields.append(f);
    }
    if (!primaryKey.isEmpty()) {
        SqlIndexDef pk;
        // The primary key is unique too, with one ascending flag for each of its fields.
        pk.primary = pk.unique = true;
        pk.fields = primaryKey;
        for (int i = 0; i < primaryKey.size(); ++i)
            pk.descending.append(false);
        defs.indexes.append(pk);
    }
    SqlStructure::create(QSqlDatabase::database(connectionName, false), table, defs);
}
