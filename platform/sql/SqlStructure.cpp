#include "platform/sql/SqlStructure.h"

#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlError.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The type names isText counts as text; contains() compares case-sensitively, so a match needs
// typeName in upper case, as fromDeclaration and the SQL Server branch of readFields store it.
const QStringList &textTypes()
{
    static const QStringList types{QStringLiteral("CHAR"),  QStringLiteral("VARCHAR"), QStringLiteral("NCHAR"),
                                   QStringLiteral("NVARCHAR"), QStringLiteral("TEXT"), QStringLiteral("NTEXT"),
                                   QStringLiteral("CHARACTER"), QStringLiteral("VARYING CHARACTER"),
                                   QStringLiteral("NATIVE CHARACTER"), QStringLiteral("CLOB")};
    return types;
}

// These two types carry precision and scale: declaration writes both, and the SQL Server branch of
// readFields takes them from the precision and scale columns rather than from max_length.
bool isDecimalType(const QString &type)
{
    return type == QLatin1String("DECIMAL") || type == QLatin1String("NUMERIC");
}

// Throws naming the kind and the name, e.g. Invalid table name "a b".
void checkIdentifier(const QString &name, const char *what)
{
    if (!SqlStructure::isValidIdentifier(name))
        throw SqlError(QStringLiteral("Invalid %1 name \"%2\"").arg(QLatin1String(what), name));
}

// A type name enters the statement as written: words of letters, digits and '_' only.
void checkTypeName(const QString &type)
{
    // The check sees typeName only, which holds no size: "DOUBLE PRECISION" passes, while a size
    // such as (18,2) is added later by declaration. An empty type means none and passes.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*( [A-Za-z][A-Za-z0-9_]*)*$"));
    if (!type.isEmpty() && !re.match(type).hasMatch())
        throw SqlError(QStringLiteral("Invalid column type \"%1\"").arg(type));
}

// A default enters the statement as SQL text, so only a constant is taken:
// a number, a string literal, NULL, or a function without arguments
// (GETDATE()), inside any number of parentheses.
void checkDefault(const QString &expression)
{
    static const QRegularExpression re(QStringLiteral(
        "^(?:\\(\\s*)*(?:[-+]?[0-9]+(?:\\.[0-9]+)?|N?'(?:[^']|'')*'|NULL|CURRENT_TIMESTAMP|[A-Za-z_][A-Za-z0-9_]*\\(\\s*\\))(?:\\s*\\))*$"),
        QRegularExpression::CaseInsensitiveOption);
    // Surrounding spaces are trimmed before matching; e.g. "((0))" or "N'x'" pass, "1+1" throws.
    if (!expression.isEmpty() && !re.match(expression.trimmed()).hasMatch())
        throw SqlError(QStringLiteral("Unsupported column default \"%1\"").arg(expression));
}

// On success q holds the result for next(); on failure ThrowSqlError throws with the statement
// text.
void run(const QSqlDatabase &db, QSqlQuery &q, const QString &sql, const QVariantList &bindings = {})
{
    if (!KxSql::exec(db, q, sql, bindings))
        ThrowSqlError(db, q, sql);
}

// Every engine but SqlServer, OdbcSQLite included, takes the SQLite catalog queries and syntax.
bool isSqlite(const QSqlDatabase &db)
{
    return KxSql::engineOf(db) != SqlEngine::SqlServer;
}

// Bracket quoting is accepted by both engines; the names quoted here have passed isValidIdentifier
// or checkIdentifier, so they hold no ']'.
QString quoted(const QString &identifier)
{
    return QLatin1Char('[') + identifier + QLatin1Char(']');
}

} // namespace

// Example: "nvarchar(50)" gives typeName NVARCHAR, size 50, scale 0; "DECIMAL(18,2)" gives 18 and
// 2; "VARCHAR(MAX)" leaves size as it is; text not starting with a word, such as "" or "(5)",
// leaves only the name set.
SqlFieldDef SqlFieldDef::fromDeclaration(const QString &name, const QString &declaredType)
{
    SqlFieldDef f;
    f.name = name;
    static const QRegularExpression re(
        QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*(?:\\s+[A-Za-z_][A-Za-z0-9_]*)*)\\s*"
                       "(?:\\(\\s*([0-9]+|MAX)\\s*(?:,\\s*([0-9]+)\\s*)?\\))?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(declaredType);
    if (!m.hasMatch())
        return f;
    f.typeName = m.captured(1).simplified().toUpper();
    const QString size = m.captured(2);
    if (!size.isEmpty() && size.compare(QLatin1String("MAX"), Qt::CaseInsensitive) != 0)
        f.size = size.toInt();
    // An absent scale captures empty text, which converts to 0.
    f.scale = m.captured(3).toInt();
    return f;
}

// Example: DECIMAL with size 18, scale 2 gives "DECIMAL(18,2)"; NVARCHAR with size 50 gives
// "NVARCHAR(50)"; TEXT, NTEXT or size 0 give the bare name. An empty result is completed per
// engine by createTableSql.
QString SqlFieldDef::declaration() const
{
    if (typeName.isEmpty())
        return {};
    if (isDecimalType(typeName) && size > 0)
        return QStringLiteral("%1(%2,%3)").arg(typeName).arg(size).arg(scale);
    if (isText() && size > 0 && typeName != QLatin1String("TEXT") && typeName != QLatin1String("NTEXT"))
        return QStringLiteral("%1(%2)").arg(typeName).arg(size);
    return typeName;
}

bool SqlFieldDef::isText() const
{
    return textTypes().contains(typeName);
}

// First field whose name matches ignoring case; the pointer points into fields and holds only
// while that list is unchanged.
const SqlFieldDef *TableDefs::field(const QString &name) const
{
    for (const SqlFieldDef &f : fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// The first index marked primary, or null when none is.
const SqlIndexDef *TableDefs::primaryKey() const
{
    for (const SqlIndexDef &i : indexes)
        if (i.primary)
            return &i;
    return nullptr;
}

// One to 128 characters, starting with a letter or '_'.
bool SqlStructure::isValidIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,127}$"));
    return re.match(name).hasMatch();
}

// An invalid name answers false here instead of throwing. SQLite looks in both the main and the
// temporary schema, ignoring case; on SQL Server OBJECT_ID gives NULL for an unknown name, so no
// row comes back.
bool SqlStructure::exists(const QSqlDatabase &db, const QString &table)
{
    if (!isValidIdentifier(table))
        return false;
    QSqlQuery q(db);
    if (isSqlite(db))
        run(db, q, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE "
                                  "UNION ALL SELECT 1 FROM sqlite_temp_master WHERE type='table' AND name=? COLLATE NOCASE"),
            {table, table});
    else
        run(db, q, QStringLiteral("SELECT 1 FROM sys.tables WHERE object_id=OBJECT_ID(?)"), {table});
    return q.next();
}

// Column order matters: readFields reads the values by position 0 to 7. max_length is in bytes and
// is -1 for MAX.
QString SqlStructure::sqlServerFieldsSql()
{
    return QStringLiteral(
        "SELECT c.name, t.name, c.max_length, c.precision, c.scale, c.is_nullable, c.is_identity, "
        "OBJECT_DEFINITION(c.default_object_id) "
        "FROM sys.columns c JOIN sys.types t ON t.user_type_id=c.user_type_id "
        "WHERE c.object_id=OBJECT_ID(?) ORDER BY c.column_id");
}

// Primary key first, then each index's key columns together in key order; readIndexes groups
// consecutive rows by name and relies on this order. Included columns are left out.
QString SqlStructure::sqlServerIndexesSql()
{
    return QStringLiteral(
        "SELECT i.name, i.is_primary_key, i.is_unique, c.name, ic.is_descending_key "
        "FROM sys.indexes i "
        "JOIN sys.index_columns ic ON ic.object_id=i.object_id AND ic.index_id=i.index_id "
        "JOIN sys.columns c ON c.object_id=ic.object_id AND c.column_id=ic.column_id "
        "WHERE i.object_id=OBJECT_ID(?) AND ic.is_included_column=0 "
        "ORDER BY i.is_primary_key DESC, i.index_id, ic.key_ordinal");
}

QList<SqlFieldDef> SqlStructure::readFields(const QSqlDatabase &db, const QString &table)
{
    checkIdentifier(table, "table");
    QList<SqlFieldDef> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (isSqlite(db)) {
        // AUTOINCREMENT lives only in the table's CREATE text.
        QSqlQuery t(db);
        run(db, t, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE "
                                  "UNION ALL SELECT sql FROM sqlite_temp_master WHERE type='table' AND name=? COLLATE NOCASE"),
            {table, table});
        // No CREATE text means no such table.
        if (!t.next())
            throw SqlError(QStringLiteral("Table %1 does not exist").arg(table));
        // A plain substring search of the CREATE text, ignoring case.
        const bool autoIncrement = t.value(0).toString().contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
        // cid, name, type, notnull, dflt_value, pk
        run(db, q, QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"), {table});
        int pkCount = 0;
        while (q.next()) {
            SqlFieldDef f = SqlFieldDef::fromDeclaration(q.value(0).toString(), q.value(1).toString());
            f.required = q.value(2).toInt() != 0;
            f.defaultExpression = q.value(3).toString();
            // pk is the column's position in the key, 0 for columns outside it.
            if (q.value(4).toInt() > 0) {
                ++pkCount;
                f.autoIncrement = autoIncrement && f.typeName == QLatin1String("INTEGER");
            }
            out.append(f);
        }
        // Only a key of exactly one column can autoincrement, so with none or several key columns
        // no field keeps the flag.
        if (pkCount != 1)
            for (SqlFieldDef &f : out)
                f.autoIncrement = false;
    } else {
        run(db, q, sqlServerFieldsSql(), {table});
        while (q.next()) {
            SqlFieldDef f;
            f.name = q.value(0).toString();
            f.typeName = q.value(1).toString().toUpper();
            // Example: NVARCHAR with max_length 100 gives size 50 (two bytes per character),
            // VARCHAR 100 gives 100; MAX gives -1 and leaves size 0.
            const int bytes = q.value(2).toInt();
            if (isDecimalType(f.typeName)) {
                f.size = q.value(3).toInt();
                f.scale = q.value(4).toInt();
            } else if (f.isText() && bytes > 0 && f.typeName != QLatin1String("TEXT") && f.typeName != QLatin1String("NTEXT")) {
                f.size = f.typeName.startsWith(QLatin1Char('N')) ? bytes / 2 : bytes;
            } else if ((f.typeName == QLatin1String("VARBINARY") || f.typeName == QLatin1String("BINARY")) && bytes > 0) {
                f.size = bytes;
            }
            // is_nullable inverted: a column that allows no NULL is required.
            f.required = !q.value(5).toBool();
            f.autoIncrement = q.value(6).toBool();
            f.defaultExpression = q.value(7).toString();
            out.append(f);
        }
        // OBJECT_ID of an unknown table is NULL, which matches no columns.
        if (out.isEmpty())
            throw SqlError(QStringLiteral("Table %1 does not exist").arg(table));
    }
    return out;
}

QList<SqlIndexDef> SqlStructure::readIndexes(const QSqlDatabase &db, const QString &table)
{
    checkIdentifier(table, "table");
    QList<SqlIndexDef> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (isSqlite(db)) {
        // The primary key from the columns (an INTEGER PRIMARY KEY has no index object).
        SqlIndexDef pk;
        pk.primary = pk.unique = true;
        run(db, q, QStringLiteral("SELECT name, pk FROM pragma_table_info(?) WHERE pk>0 ORDER BY pk"), {table});
        while (q.next()) {
            pk.fields.append(q.value(0).toString());
            pk.descending.append(false);
        }
        QSqlQuery l(db);
        run(db, l, QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY seq DESC"), {table});
        QList<SqlIndexDef> indexes;
        while (l.next()) {
            const QString origin = l.value(2).toString();
            SqlIndexDef idx;
            idx.name = l.value(0).toString();
            idx.unique = l.value(1).toInt() != 0;
            QSqlQuery c(db);
            // key=1 keeps the indexed columns and drops the auxiliary columns index_xinfo adds.
            run(db, c, QStringLiteral("SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE \"key\"=1 ORDER BY seqno"),
                {idx.name});
            while (c.next()) {
                idx.fields.append(c.value(0).toString());
                idx.descending.append(c.value(1).toInt() != 0);
            }
            // origin 'pk' marks the index backing a primary key that is not an INTEGER PRIMARY
            // KEY: its name and directions go to pk instead of a separate entry.
            if (origin == QLatin1String("pk")) {
                pk.name = idx.name;
                pk.descending = idx.descending;
                continue;
            }
            indexes.append(idx);
        }
        // The key is added only when the table has one, and always ahead of the other indexes.
        if (!pk.fields.isEmpty())
            out.append(pk);
        out.append(indexes);
    } else {
        run(db, q, sqlServerIndexesSql(), {table});
        while (q.next()) {
            const QString name = q.value(0).toString();
            // A new name starts a new index; later rows of the same name add its next column.
            if (out.isEmpty() || out.last().name != name) {
                SqlIndexDef idx;
                idx.name = name;
                idx.primary = q.value(1).toBool();
                idx.unique = q.value(2).toBool();
                out.append(idx);
            }
            out.last().fields.append(q.value(3).toString());
            out.last().descending.append(q.value(4).toBool());
        }
    }
    return out;
}

// readFields throws for a missing table before any index is read.
TableDefs SqlStructure::read(const QSqlDatabase &db, const QString &table)
{
    TableDefs defs;
    defs.fields = readFields(db, table);
    defs.indexes = readIndexes(db, table);
    return defs;
}

QString SqlStructure::createTableSql(SqlEngine engine, const QString &table, const TableDefs &defs)
{
    checkIdentifier(table, "table");
    if (defs.fields.isEmpty())
        throw SqlError(QStringLiteral("Table %1 has no fields").arg(table));
    const bool sqlite = engine != SqlEngine::SqlServer;
    const SqlIndexDef *pk = defs.primaryKey();
    QStringList columns;
    bool pkInline = false;
    for (const SqlFieldDef &f : defs.fields) {
        checkIdentifier(f.name, "field");
        checkTypeName(f.typeName);
        checkDefault(f.defaultExpression);
        QString type = f.declaration();
        // SQL Server needs a type and a length: no type becomes NVARCHAR(MAX), and a sized text
        // type with size 0, e.g. NVARCHAR, becomes NVARCHAR(MAX).
        if (!sqlite) {
            if (type.isEmpty())
                type = QStringLiteral("NVARCHAR(MAX)");
            else if (f.isText() && f.size == 0 && f.typeName != QLatin1String("TEXT") && f.typeName != QLatin1String("NTEXT"))
                type += QStringLiteral("(MAX)");
        }
        bool inlineKey = false;
        QString column = quoted(f.name);
        if (!type.isEmpty())
            column += QLatin1Char(' ') + type;
        if (f.isText())
            column += SqlDialect::textCollation(engine);
        if (f.autoIncrement) {
            // On SQLite autoincrement is only written as an INTEGER PRIMARY KEY AUTOINCREMENT
            // column, replacing type and collation, and only when the key is this one column; in
            // other SQLite cases the flag writes nothing.
            if (sqlite && pk && pk->fields.size() == 1 && pk->fields.first().compare(f.name, Qt::CaseInsensitive) == 0) {
                column = quoted(f.name) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
                pkInline = inlineKey = true;
            } else if (!sqlite) {
                column += QStringLiteral(" IDENTITY(1,1)");
            }
        }
        // The inline key column gets no NOT NULL.
        if (f.required && !inlineKey)
            column += QStringLiteral(" NOT NULL");
        if (!f.defaultExpression.isEmpty())
            column += QStringLiteral(" DEFAULT ") + f.defaultExpression.trimmed();
        columns.append(column);
    }
    // pkInline keeps the key from being declared twice; otherwise e.g. PRIMARY KEY ([A], [B])
    // closes the column list.
    if (pk && !pkInline && !pk->fields.isEmpty()) {
        QStringList keys;
        for (const QString &k : pk->fields) {
            checkIdentifier(k, "field");
            keys.append(quoted(k));
        }
        columns.append(QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(QStringLiteral(", "))));
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table), columns.join(QStringLiteral(", ")));
}

QStringList SqlStructure::createIndexSql(SqlEngine engine, const QString &table, const TableDefs &defs)
{
    Q_UNUSED(engine);
    checkIdentifier(table, "table");
    QStringList out;
    // n counts every index, the primary one included, so a generated name IXn gives the index's
    // position in defs.indexes.
    int n = 0;
    for (const SqlIndexDef &idx : defs.indexes) {
        ++n;
        if (idx.primary || idx.fields.isEmpty())
            continue;
        // Index names are per database on SQLite: the table's name keeps them apart.
        QString name = table + QLatin1Char('_')
            + (isValidIdentifier(idx.name) && !idx.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)
                   ? idx.name
                   : QStringLiteral("IX%1").arg(n));
        // Example: table Orders with index ByDate gives Orders_ByDate; an invalid or sqlite_ name
        // at position 3 gives Orders_IX3; a combination over 128 characters falls back to the
        // table's first 100 characters plus _IXn.
        if (!isValidIdentifier(name))
            name = table.left(100) + QStringLiteral("_IX%1").arg(n);
        QStringList keys;
        for (int i = 0; i < idx.fields.size(); ++i) {
            checkIdentifier(idx.fields[i], "field");
            // value(i) answers false where descending is shorter than fields.
            keys.append(quoted(idx.fields[i]) + (idx.descending.value(i) ? QStringLiteral(" DESC") : QString()));
        }
        out.append(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                       .arg(idx.unique ? QStringLiteral("UNIQUE ") : QString(), quoted(name), quoted(table),
                            keys.join(QStringLiteral(", "))));
    }
    return out;
}

void SqlStructure::create(const QSqlDatabase &db, const QString &table, const TableDefs &defs)
{
    const SqlEngine engine = KxSql::engineOf(db);
    const QString create = createTableSql(engine, table, defs);
    // Both are built first, so an invalid definition throws before anything runs; a failing index
    // statement leaves the table already created.
    const QStringList indexes = createIndexSql(engine, table, defs);
    QSqlQuery q(db);
    run(db, q, create);
    for (const QString &sql : indexes) {
        QSqlQuery i(db);
        run(db, i, sql);
    }
}

void SqlStructure::drop(const QSqlDatabase &db, const QString &table)
{
    // An invalid name throws here, unlike in exists; a missing table is no error.
    checkIdentifier(table, "table");
    if (!exists(db, table))
        return;
    QSqlQuery q(db);
    run(db, q, QStringLiteral("DROP TABLE %1").arg(quoted(table)));
}
