#include "platform/vcl/Query.h"

#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlReadConnections.h"
#include "platform/sql/SqlRestTable.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Decimal.h"
#include "platform/vcl/UpdateResolver.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimerEvent>

#include <cmath>
#include <limits>

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kx {

// Local time of a wall-clock reading, with the zone's offset looked up once per
// date and hour of a load (asking the system zone for every value costs more
// than reading the row).
class QueryLocalOffsets
{
public:
    QDateTime at(const QDate &date, const QTime &time)
    {
        const qint64 key = date.toJulianDay() * 24 + time.hour();
        auto it = m_offsets.constFind(key);
        if (it == m_offsets.constEnd()) {
            const QDateTime local(date, QTime(time.hour(), 0));
            // A wall-clock hour the zone skips or repeats keeps the zone's own rules.
            const bool plain = local.isValid() && QDateTime(date, QTime(time.hour(), 59, 59)).offsetFromUtc() == local.offsetFromUtc();
            it = m_offsets.insert(key, plain ? local.offsetFromUtc() : kNoOffset);
        }
        if (*it == kNoOffset)
            return QDateTime(date, time);
        return QDateTime(date, time, Qt::OffsetFromUTC, *it);
    }

private:
    static constexpr int kNoOffset = std::numeric_limits<int>::min();
    QHash<qint64, int> m_offsets;
};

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

// ODBC reports a column's SQL type: DECIMAL/NUMERIC (exact, with precision
// and scale) and CHAR/NCHAR (fixed length) are told apart from the driver's
// value types here.
FieldType odbcFieldType(const QSqlField &f, int *size, int *precision)
{
    switch (f.typeID()) {
    case 2:  // SQL_NUMERIC
    case 3:  // SQL_DECIMAL
        *precision = f.length() > 0 ? f.length() : 18;
        *size = qMax(0, f.precision());
        return FieldType::BCD;
    case 1:  // SQL_CHAR
    case -8: // SQL_WCHAR
        *size = f.length() > 0 ? f.length() : 1;
        return FieldType::FixedChar;
    default: return FieldType::Unknown;
    }
}

// A decimal column's value as an exact decimal of its scale. SQLite keeps
// such values as REAL (15 significant digits) or as text; the shortest text
// of the double is the value that was stored.
QVariant exactDecimal(const QVariant &raw, int scale)
{
    if (!raw.isValid() || raw.isNull())
        return raw;
    try {
        return QVariant::fromValue(Decimal::fromVariant(raw).round(scale));
    } catch (const std::exception &) {
        return raw; // held as the database gave it
    }
}

// SQLite keeps date and time as text "yyyy-MM-dd[ HH:mm:ss[.zzz]]": read once
// on load into the field's type, so walking the rows converts nothing. Any
// other text stays as the database gave it (the field converts it when read).
QVariant loadedDateTime(const QVariant &raw, FieldType type, QueryLocalOffsets &offsets)
{
    if (raw.metaType().id() != QMetaType::QString)
        return raw;
    const QString s = raw.toString();
    const int n = int(s.size());
    const auto num = [&](int from, int count, int &out) {
        out = 0;
        for (int k = from; k < from + count; ++k) {
            const char16_t c = s[k].unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + int(c - u'0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
    if (n < 10 || s[4] != u'-' || s[7] != u'-' || !num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d))
        return raw;
    if (n > 10) {
        if (n < 19 || (s[10] != u' ' && s[10] != u'T') || s[13] != u':' || s[16] != u':' || !num(11, 2, h)
            || !num(14, 2, mi) || !num(17, 2, sec))
            return raw;
        if (n > 19 && (n != 23 || s[19] != u'.' || !num(20, 3, ms)))
            return raw;
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    if (!date.isValid() || !time.isValid())
        return raw;
    if (type == FieldType::Date)
        return n == 10 ? QVariant(date) : raw;
    return offsets.at(date, time);
}

// SQLite keeps date and time as text ("yyyy-MM-dd HH:mm:ss[.zzz]", as GETDATE()
// writes it). Bound values take the same form, milliseconds only when there are
// any, so text order is time order: a shorter equal prefix sorts first.
} // namespace

QVariant Query::engineValue(const QVariant &v, bool sqlite, const QString &name)
{
    if (!v.isValid() || v.isNull())
        return v;
    // An exact decimal goes as its text: the engine converts it without a binary double.
    if (v.metaType() == QMetaType::fromType<Decimal>()) {
        QString text = v.value<Decimal>().toString();
        if (sqlite && !SqlDialect::sqliteKeepsDecimal(text))
            throw EDatabaseError(QStringLiteral("%1: %2 has more than %3 significant digits, which the embedded "
                                                "database does not keep exactly")
                                     .arg(name.isEmpty() ? QStringLiteral("Value") : name, text)
                                     .arg(SqlDialect::kSQLiteExactDigits));
        return text;
    }
    // Infinity and NaN: SQLite would keep infinity as a number no other engine reads and
    // NaN as NULL; neither is stored altered.
    if ((v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
        && !std::isfinite(v.toDouble()))
        throw EDatabaseError(QStringLiteral("%1: %2 is not a finite number")
                                 .arg(name.isEmpty() ? QStringLiteral("Value") : name, v.toString()));
    if (!sqlite)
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

// The loaded values made what the fields read: exact decimals of their scale, date and
// time texts as dates and times.
class QueryRowConverter
{
public:
    void addDecimal(int column, int scale) { m_decimals.append({column, scale}); }
    void addDate(int column, FieldType type) { m_dates.append({column, type}); }
    // Each load asks the zone afresh.
    void startLoad() { m_offsets = QueryLocalOffsets(); }
    void convert(QVariantList &values)
    {
        for (const auto &[i, scale] : std::as_const(m_decimals))
            values[i] = exactDecimal(values.at(i), scale);
        for (const auto &[i, type] : std::as_const(m_dates))
            values[i] = loadedDateTime(values.at(i), type, m_offsets);
    }

private:
    QList<std::pair<int, int>> m_decimals;
    QList<std::pair<int, FieldType>> m_dates;
    QueryLocalOffsets m_offsets;
};

struct Query::OpenStatement
{
    QString shape;      // the text with "?" for parameters and lifted literals
    QString connection;
    std::unique_ptr<QSqlQuery> query;
    QList<Column> columns;
    QueryRowConverter converter;
    int width = 0;      // values a row holds, calculated fields included
    int reprepares = 0; // KxSql::reprepareCount when it ran
    bool partRead = false; // rows remain on the statement; its reader is claimed
    QVariantList values;   // the values it ran with
    int rowsRead = 0;      // rows read from the statement since it ran
    int total = -1;        // rows of its result once counted (-1: not yet)
    // The rest of a part-read result moved off the statement (after `query`: it goes
    // first): its first row is row restBase of the result.
    std::unique_ptr<SqlRestTable> rest;
    int restBase = 0;
    std::exception_ptr restFailure; // why moving the rest failed (thrown at the next read)
};

namespace {

// How long one step of moving the rest of a result may hold the event loop up.
constexpr int kRestMoveStepMs = 4;

} // namespace

Query::Query(QObject *owner) : DataSet(owner), m_resolver(std::make_unique<UpdateResolver>()) {}

Query::~Query()
{
    endPartRead();
}

QString Query::updateTableName() const
{
    // One table without alias or join: SELECT ... FROM <table> [WHERE ... | ORDER BY ...]
    static const QRegularExpression single(
        QStringLiteral("^\\s*SELECT\\s.*?\\sFROM\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(?:$|WHERE\\s|ORDER\\s)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = single.match(sqlText());
    return m.hasMatch() ? m.captured(1) : QString();
}

void Query::resolve(UpdateKind kind)
{
    if (!m_resolver->hasTarget()) {
        const QString table = updateTableName();
        if (table.isEmpty())
            throw EDatabaseError(QStringLiteral("%1: Cannot write the record: the statement does not read one table").arg(objectName()));
        m_resolver->setTarget(checkedConnection(), table, m_updateKeyFields);
    }
    m_resolver->apply(*this, kind);
}

void Query::internalPost(UpdateKind kind)
{
    if (m_requestLive)
        resolve(kind);
}

void Query::internalDelete()
{
    if (m_requestLive)
        resolve(UpdateKind::Delete);
}

void Query::internalClose()
{
    m_resolver->reset();
    endPartRead();
}

void Query::endPartRead()
{
    m_restTimer.stop();
    if (!m_open || !m_open->partRead)
        return;
    m_open->partRead = false;
    KxSql::endRead(*m_open->query);
    m_open->rest.reset(); // dropped once no statement of the reader reads
    m_open->restFailure = nullptr;
    SqlReadConnections::release(m_open->connection);
}

void Query::restRemains()
{
    // The first step after the events already waiting (the view's first paint) are done.
    m_restTimer.start(0, this);
}

void Query::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_restTimer.timerId()) {
        DataSet::timerEvent(event);
        return;
    }
    moveRest(false);
    if (!m_open || !m_open->partRead || m_open->restFailure || (m_open->rest && !m_open->rest->moving()))
        m_restTimer.stop();
}

void Query::moveRest(bool all)
{
    if (!m_open || !m_open->partRead || m_open->restFailure)
        return;
    OpenStatement &o = *m_open;
    try {
        if (!o.rest) {
            o.rest = std::make_unique<SqlRestTable>(*o.query, o.connection);
            o.restBase = o.rowsRead;
        }
        o.rest->moveRows(all ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(kRestMoveStepMs));
    } catch (const std::exception &e) {
        if (!o.rest) {
            // No table for it: the rest is read now, which gives the snapshot back as well.
            qWarning("%s: %s; the rest of the rows is read at once", qPrintable(objectName()), e.what());
            m_restTimer.stop();
            try {
                fetchAll();
            } catch (const std::exception &) {
                // kept by the data set: whatever needs the rows hears it
            }
            return;
        }
        qWarning("%s: the rest of the rows could not be kept: %s", qPrintable(objectName()), e.what());
        o.restFailure = std::current_exception();
    }
}

int Query::internalRemainingCount()
{
    if (!m_open || !m_open->partRead)
        return -1;
    OpenStatement &o = *m_open;
    if (o.rest && !o.rest->moving())
        return qMax(0, o.restBase + o.rest->rowCount() - o.rowsRead);
    if (o.total < 0) {
        // Counted on the reader while its statement stands part-read: the count reads the
        // same snapshot as the rows still to come.
        const QSqlDatabase on = QSqlDatabase::database(o.connection, false);
        QSqlQuery q(on);
        if (!on.isOpen() || !q.prepare(SqlDialect::countStatement(o.query->lastQuery())))
            return -1;
        for (const QVariant &v : std::as_const(o.values))
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            return -1;
        o.total = q.value(0).toInt();
    }
    return qMax(0, o.total - o.rowsRead);
}

bool Query::internalFetch(int count)
{
    if (!m_open || !m_open->partRead)
        return false;
    OpenStatement &o = *m_open;
    if (o.rest) {
        // The rest is read from its table. While it is still moving there, only the rows
        // asked for that are not there yet move now: reading a few rows never waits for
        // the whole rest (the idle steps move the others).
        const int kept = o.restBase + o.rest->rowCount() - o.rowsRead;
        if (o.rest->moving() && !o.restFailure && kept < count) {
            try {
                o.rest->moveRows(QDeadlineTimer(QDeadlineTimer::Forever),
                                 count == std::numeric_limits<int>::max() ? -1 : count - kept);
            } catch (const std::exception &e) {
                qWarning("%s: the rest of the rows could not be kept: %s", qPrintable(objectName()), e.what());
                o.restFailure = std::current_exception();
            }
        }
        if (o.restFailure) {
            const std::exception_ptr failure = o.restFailure;
            endPartRead();
            std::rethrow_exception(failure);
        }
        o.rest->read(o.rowsRead - o.restBase, count, o.width, [&](QVariantList &&row) {
            o.converter.convert(row);
            appendLoadedRow(std::move(row));
            ++o.rowsRead;
        });
        if (o.rowsRead < o.restBase + o.rest->rowCount() || o.rest->moving())
            return true;
        endPartRead();
        return false;
    }
    QSqlError error;
    const KxSql::FetchResult r = KxSql::fetchMore(
        *o.query, o.width,
        [&](QVariantList &&row) {
            o.converter.convert(row);
            appendLoadedRow(std::move(row));
            ++o.rowsRead;
        },
        error, count);
    if (r == KxSql::FetchResult::More)
        return true;
    const QString reader = o.connection;
    endPartRead();
    if (r == KxSql::FetchResult::Failed)
        ThrowSqlError(QSqlDatabase::database(reader, false), error, sqlText());
    return false;
}

int Query::internalPeek(int skip, int count, const std::function<void(QVariantList &&)> &take)
{
    if (!m_open || !m_open->partRead)
        return -1;
    // Read from the rest's table, where rows stay to be read again later: the whole rest
    // moves there first (the statement cannot give a row twice).
    moveRest(true);
    if (!m_open || !m_open->partRead || !m_open->rest || m_open->restFailure)
        return -1; // read and kept instead (a failure then shows as fetchMore shows it)
    OpenStatement &o = *m_open;
    return o.rest->read(o.rowsRead - o.restBase + skip, count, o.width, [&](QVariantList &&row) {
        o.converter.convert(row);
        take(std::move(row));
    });
}

void Query::setUpdateKeyFields(const QStringList &names)
{
    m_updateKeyFields = names;
    m_resolver->reset();
}

void Query::dropPrepared()
{
    m_prepared.reset();
    m_preparedConnection.clear();
    m_preparedNames.clear();
    m_preparedParams.clear();
}

void Query::setDatabaseName(const QString &name)
{
    if (name == m_databaseName)
        return;
    close();
    dropPrepared();
    m_open.reset();
    m_databaseName = name;
    m_resolver->reset();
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
    m_resolver->reset();
    m_sql = lines;
    m_params.parseSql(sqlText());
}

QSqlDatabase Query::checkedConnection() const
{
    QSqlDatabase db = connection();
    if (!db.isValid() || !db.isOpen())
        throw SqlConnectionError(QStringLiteral("%1: Database '%2' is not connected").arg(objectName(), m_databaseName));
    return db;
}

void Query::run(QSqlQuery &q, const QSqlDatabase &db)
{
    QStringList names;
    const QString positional = Params::toPositional(sqlText(), &names);
    const bool sqlite = KxSql::engineOf(db) != SqlEngine::SqlServer;
    run(q, db, positional, positionalValues(names, {}, sqlite));
}

QVariantList Query::positionalValues(const QStringList &names, const QVariantList &literals, bool sqlite)
{
    QVariantList values;
    values.reserve(names.size());
    for (int i = 0; i < names.size(); ++i) {
        if (i < literals.size() && literals.at(i).isValid())
            values.append(literals.at(i));
        else
            values.append(engineValue(paramBindValue(m_params.paramByName(names.at(i))), sqlite, names.at(i)));
    }
    return values;
}

void Query::run(QSqlQuery &q, const QSqlDatabase &db, const QString &positional, const QVariantList &values)
{
    const QString text = sqlText();
    if (text.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: No SQL statement available").arg(objectName()));
    // The engine ends a statement at a NUL: what follows, parameters included, would be
    // dropped without a word.
    if (text.contains(QChar(0)))
        throw SqlError(QStringLiteral("%1: The statement holds a NUL character").arg(objectName()),
                       QString(text).replace(QChar(0), QStringLiteral("\\0")));
    if (!KxSql::prepare(db, q, positional))
        ThrowSqlError(db, q, text);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!KxSql::exec(db, q))
        ThrowSqlError(db, q, text);
}

bool Query::runOnReader(QSqlQuery &q, const QSqlDatabase &on, const QString &positional, const QVariantList &values)
{
    // Only a statement that reads runs there, and only one that prepares there: anything
    // else (a write, a name only the query's own connection knows) runs where it always
    // did, with its errors as they read there.
    if (!KxSql::prepare(on, q, positional) || !KxSql::isReadQuery(q)) {
        SqlReadConnections::release(on.connectionName());
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!KxSql::exec(on, q))
        ThrowSqlError(on, q, sqlText());
    return true;
}

bool Query::openAgain(const QSqlDatabase &db, const QVariantList &values)
{
    OpenStatement &o = *m_open;
    const bool onReader = SqlReadConnections::isReader(o.connection);
    QSqlError error;
    const KxSql::FetchResult r = KxSql::runAgain(
        db, *o.query, values, o.reprepares, o.width,
        [&] {
            o.converter.startLoad();
            beginLoad(o.columns);
            o.values = values;
            o.rowsRead = 0;
            o.total = -1;
        },
        [&](QVariantList &&row) {
            o.converter.convert(row);
            appendLoadedRow(std::move(row));
            ++o.rowsRead;
        },
        error, onReader ? FetchBatch : -1);
    if (r == KxSql::FetchResult::Failed)
        ThrowSqlError(db, error, sqlText());
    if (r == KxSql::FetchResult::More) {
        o.partRead = true;
        setRowsRemain(true);
        restRemains();
    }
    return r == KxSql::FetchResult::Done || r == KxSql::FetchResult::More;
}

void Query::internalOpen()
{
    endPartRead();
    QSqlDatabase db = checkedConnection();
    // On the embedded engine the statement is kept prepared for the next open: a key
    // cursor or a detail opened again on another key runs it again with the new values.
    // (While a hook listener watches, every statement runs as written.)
    const QString text = sqlText();
    QString shape;
    QStringList names;
    QVariantList literals;
    if (db.driverName() == QLatin1String("QSQLITE") && !KxSql::isWatched() && !text.contains(QChar(0)))
        shape = Params::toPositional(text, &names, &literals);
    const QVariantList values = shape.isEmpty() ? QVariantList() : positionalValues(names, literals, true);
    // A result that may be read in parts runs on a reader connection of its own (given
    // back below unless rows remain).
    QSqlDatabase on = db;
    if (!shape.isEmpty() && fetchOnDemand()) {
        const QSqlDatabase reader = SqlReadConnections::claim(db, m_open ? m_open->connection : QString(), [this] {
            try {
                fetchAll();
            } catch (const std::exception &e) {
                qWarning("%s: the rest of the rows could not be read: %s", qPrintable(objectName()), e.what());
            }
            endPartRead(); // nothing of it stays on the reader, which closes
        });
        if (reader.isValid())
            on = reader;
    }
    const bool onReader = on.connectionName() != db.connectionName();
    auto giveBack = qScopeGuard([&] {
        if (onReader && !(m_open && m_open->partRead))
            SqlReadConnections::release(on.connectionName());
    });
    if (!shape.isEmpty() && m_open && m_open->shape == shape && m_open->connection == on.connectionName()) {
        if (openAgain(on, values))
            return;
    }
    m_open.reset();
    auto q = std::make_unique<QSqlQuery>(on);
    q->setForwardOnly(true);
    bool readHere = onReader;
    if (onReader && !runOnReader(*q, on, shape, values)) {
        giveBack.dismiss(); // given back already
        readHere = false;
        on = db;
        q = std::make_unique<QSqlQuery>(db);
        q->setForwardOnly(true);
    }
    if (!readHere) {
        if (shape.isEmpty())
            run(*q, db);
        else
            run(*q, db, shape, values);
    }
    if (!q->isSelect())
        throw EDatabaseError(QStringLiteral("%1: The statement returned no result set").arg(objectName()));
    const QSqlRecord rec = q->record();
    const int n = rec.count();
    // Types come from the columns' declarations where the engine tells them
    // (SQLite: columns read straight from a table), else from the driver.
    const QStringList declared = KxSql::declaredTypes(*q);
    const bool odbc = db.driverName() == QLatin1String("QODBC");
    auto open = std::make_unique<OpenStatement>();
    QList<Column> &columns = open->columns;
    columns.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QSqlField f = rec.field(i);
        Column c;
        c.name = f.name();
        c.type = fieldTypeOfDeclaration(declared.value(i), &c.size, &c.precision);
        if (c.type == FieldType::Unknown && odbc)
            c.type = odbcFieldType(f, &c.size, &c.precision);
        if (c.type == FieldType::Unknown) {
            c.type = fieldTypeOf(f.metaType());
            c.size = c.type == FieldType::String && f.length() > 0 ? f.length() : 0;
        }
        // BCD columns are made exact decimals on load, and date and time columns that
        // the engine keeps as text dates and times.
        if (c.type == FieldType::BCD)
            open->converter.addDecimal(i, c.size);
        else if (c.type == FieldType::DateTime || c.type == FieldType::Date)
            open->converter.addDate(i, c.type);
        columns.append(c);
    }
    beginLoad(columns);
    const int width = qMax(n, slotCountHint());
    QueryRowConverter &converter = open->converter;
    const auto load = [&](QVariantList &&values) {
        converter.convert(values);
        appendLoadedRow(std::move(values));
        ++open->rowsRead;
    };
    // The first row through QSqlQuery (it holds that row already), the others straight
    // from the engine where it allows: on a reader a first batch, the rest later.
    bool direct = false;
    bool done = false;
    bool more = false;
    while (!done && q->next()) {
        QVariantList values;
        values.reserve(width);
        for (int i = 0; i < n; ++i)
            values.append(q->value(i));
        load(std::move(values));
        if (!direct) {
            direct = true;
            QSqlError error;
            const KxSql::FetchResult r = KxSql::fetchRest(*q, width, load, error, readHere ? FetchBatch - 1 : -1);
            if (r == KxSql::FetchResult::Failed)
                ThrowSqlError(on, error, sqlText());
            done = r == KxSql::FetchResult::Done || r == KxSql::FetchResult::More;
            more = r == KxSql::FetchResult::More;
        }
    }
    if (!done && q->lastError().isValid())
        ThrowSqlError(on, *q, sqlText());
    if (shape.isEmpty())
        return;
    if (!more)
        q->finish();
    open->shape = shape;
    open->connection = on.connectionName();
    open->width = width;
    open->reprepares = KxSql::reprepareCount(*q);
    open->query = std::move(q);
    open->partRead = more;
    open->values = values;
    m_open = std::move(open);
    if (more) {
        setRowsRemain(true);
        restRemains();
    }
}

int Query::execSQL()
{
    QSqlDatabase db = checkedConnection();
    if (m_prepared && m_preparedConnection == db.connectionName()) {
        const bool sqlite = KxSql::engineOf(db) != SqlEngine::SqlServer;
        QVariantList values;
        values.reserve(m_preparedNames.size());
        for (int i = 0; i < m_preparedNames.size(); ++i)
            values.append(engineValue(paramBindValue(m_params.paramAt(m_preparedParams.at(i), m_preparedNames.at(i))),
                                      sqlite, m_preparedNames.at(i)));
        int rows = -1;
        if (KxSql::execPrepared(db, *m_prepared, values, rows)) {
            m_rowsAffected = rows;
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
    m_preparedNames.clear();
    Params::toPositional(sqlText(), &m_preparedNames);
    m_preparedParams.clear();
    for (const QString &n : std::as_const(m_preparedNames))
        m_preparedParams.append(m_params.indexOf(n));
    m_preparedConnection = db.connectionName();
    m_prepared = std::move(q);
    return m_rowsAffected;
}

} // namespace kx
