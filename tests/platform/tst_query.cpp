// Queries and databases on real SQLite files (and once over the ODBC path):
// loading, parameters, statements, cached updates written back, transactions.

#include <QtTest>

#include "platform/sql/SqlError.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataLink.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/DatabaseAliases.h"
#include "platform/vcl/Decimal.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "tests/support/TempCatalogue.h"

#include <QSqlDriver>
#include <sqlite3.h>
#include <QSqlQuery>

using namespace kx;

namespace {

// Counts ITEMS rows on a connection through a plain QSqlQuery, not through Query, so a test sees
// what really reached the table. The second argument false leaves a closed connection closed. The
// condition is glued into the text as written. Returns -1 when the statement fails or yields no
// row, and no expected count of zero or more accepts that.
int countRows(const QString &connection, const QString &where = "1=1")
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    if (!q.exec("SELECT COUNT(*) FROM ITEMS WHERE " + where) || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace

// Qt Test calls init before each test function, and before each data row of a data-driven one, and
// calls cleanup after it. So every case starts from a new catalogue holding only the three ITEMS
// rows.
class TestQuery : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempCatalogue> m_cat;

    // The three rows each carry an edge case. Row 1 has a non-ASCII name, a fractional QTY and a
    // full timestamp. Row 2 has an embedded quote and NULL QTY and ACTTIME. Row 3 has a name that
    // looks like a parameter marker and a midnight timestamp. Later tests depend on IDs 1 to 3 and
    // codes A01, A02 and B01.
    void createItems(const QString &connection)
    {
        m_cat->exec(connection, "CREATE TABLE ITEMS (ID INTEGER PRIMARY KEY, CODE VARCHAR(10) NOT NULL, "
                                "NAME VARCHAR(40), QTY DOUBLE, ACTTIME DATETIME)");
        m_cat->exec(connection, "INSERT INTO ITEMS VALUES (1, 'A01', '苹果', 1.5, '2024-05-01 09:30:05')");
        m_cat->exec(connection, "INSERT INTO ITEMS VALUES (2, 'A02', 'it''s', NULL, NULL)");
        m_cat->exec(connection, "INSERT INTO ITEMS VALUES (3, 'B01', ':NOTAPARAM', 3, '2024-05-03 00:00:00')");
    }

private Q_SLOTS:
    void init()
    {
        m_cat = std::make_unique<TempCatalogue>();
        // The second argument is the connection name that Query::setDatabaseName refers to: the
        // ODBC case opens the same catalogue under a second name, "ODBC".
        m_cat->open("TOVIN", "TOVIN");
        createItems("TOVIN");
    }
    // Dropping the catalogue after each case matters because several tests run CREATE TABLE VALS,
    // UNIQ or BIG without IF NOT EXISTS, and would fail on the next data row if the table
    // survived.
    void cleanup() { m_cat.reset(); }

    void openLoadsRowsAndFields_data()
    {
        // Each row runs the same checks, once over the native SQLite driver and once over ODBC.
        QTest::addColumn<int>("engine");
        QTest::newRow("sqlite") << int(SqlEngine::SQLite);
        QTest::newRow("odbc") << int(SqlEngine::OdbcSQLite);
    }
    void openLoadsRowsAndFields()
    {
        QFETCH(int, engine);
        QString connection = "TOVIN";
        if (SqlEngine(engine) == SqlEngine::OdbcSQLite) {
            connection = "ODBC";
            // A missing ODBC driver makes open throw SqlError, and the row is then skipped rather
            // than failed.
            try {
                m_cat->open("TOVIN", connection, SqlEngine::OdbcSQLite);
            } catch (const SqlError &e) {
                QSKIP(qPrintable("SQLite ODBC driver not available: " + e.message()));
            }
        }
        Query q;
        q.setDatabaseName(connection);
        // The lines of the list form one statement with two distinct parameters. ID >= 1 AND CODE
        // <> 'B01' keeps IDs 1 and 2, hence two records.
        q.setSql({"SELECT ID, CODE, NAME, QTY, ACTTIME FROM ITEMS", "WHERE ID >= :LO AND CODE <> :CODE ORDER BY ID"});
        QCOMPARE(q.paramCount(), 2);
        q.paramByName("LO").setAsInteger(1);
        // The lower-case "code" must find the parameter named CODE, so parameter lookup ignores
        // case.
        q.paramByName("code").setAsString("B01");
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.fieldNames(), QStringList({"ID", "CODE", "NAME", "QTY", "ACTTIME"}));
        QCOMPARE(q.fieldByName("NAME")->asString(), QString("苹果"));
        QCOMPARE(q.fieldByName("QTY")->asFloat(), 1.5);
        // DATETIME text is expected to load as a QDateTime, with seconds kept.
        QCOMPARE(q.fieldByName("ACTTIME")->asDateTime(), QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5)));
        q.next();
        QCOMPARE(q.fieldByName("NAME")->asString(), QString("it's"));
        QVERIFY(q.fieldByName("QTY")->isNull());
        // A NULL DATETIME reads as a null QDateTime rather than as an error.
        QVERIFY(q.fieldByName("ACTTIME")->asDateTime().isNull());
        // reopening with other parameter values
        q.close();
        // The parameter is changed while the query is closed. With CODE <> 'A01', row 1 drops out
        // and rows 2 and 3 remain, so the first row is ID 2 and the count stays 2.
        q.paramByName("CODE").setAsString("A01");
        q.open();
        QCOMPARE(q.fieldByName("ID")->asInteger(), 2);
        QCOMPARE(q.recordCount(), 2);
    }

    // Checks navigation and in-memory editing on the loaded rows only; no SQL write happens here.
    void navigationAndEditingOnLoadedRows()
    {
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT ID, CODE, NAME, QTY FROM ITEMS ORDER BY ID");
        q.open();
        QVERIFY(q.bof());
        // After last, eof is already true on the third record, so eof marks the last row reached,
        // not a position past it.
        q.last();
        QVERIFY(q.eof());
        QCOMPARE(q.recNo(), 3);
        const auto bm = q.bookmark();
        q.first();
        // The case-insensitive locate finds "A02" from "a02".
        QVERIFY(q.locate("CODE", "a02", DataSet::CaseInsensitive));
        QCOMPARE(q.fieldByName("ID")->asInteger(), 2);
        // The bookmark taken on record 3 brings the cursor back to row B01 after locate moved it.
        q.gotoBookmark(bm);
        QCOMPARE(q.fieldByName("CODE")->asString(), QString("B01"));
        q.edit();
        QCOMPARE(q.property("State").toInt(), 2);
        // The text "7.25" assigned to a DOUBLE column must be stored as the double 7.25, as the
        // value check after post shows.
        q.fieldByName("QTY")->setAsString("7.25");
        q.post();
        QCOMPARE(q.fieldByName("QTY")->value(), QVariant(7.25));
        // insert puts the new row at the current position, so after post it is record 3 and the
        // count is 4. Deleting it brings the count back to 3.
        q.insert();
        q.fieldByName("ID")->setAsInteger(9);
        q.post();
        QCOMPARE(q.recNo(), 3);
        q.deleteRecord();
        QCOMPARE(q.recordCount(), 3);
        QCOMPARE(countRows("TOVIN"), 3); // without cached updates or a writer the table is untouched
    }

    // The statement must yield exactly one parameter. :N appears twice but is one name,
    // ':NOTAPARAM' sits inside quotes, and :C lies in a -- comment.
    void parametersAreValuesNeverText()
    {
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT ID FROM ITEMS WHERE NAME = :N OR CODE = :N OR NAME = ':NOTAPARAM' -- :C\nORDER BY ID");
        QCOMPARE(q.paramCount(), 1);
        // The injection-shaped text is bound as a value. It equals no NAME or CODE, so only the
        // literal branch matches, on row 3.
        q.paramByName("N").setAsString("x' OR '1'='1");
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.fieldByName("ID")->asInteger(), 3);
        q.close();
        // With N = A02, CODE matches row 2, and row 3 still matches its literal, so there are two
        // rows.
        q.paramByName("N").setAsString("A02");
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.paramByName("MISSING"));
    }

    // Qt hands SQLite every "?" under a name of its own (":f1"): text glued behind it must
    // never make SQLite read another number of parameters than the statement binds.
    void parameterCountsAgree_data()
    {
        // In the rows column, -1 means open must fail. Each other case must fail rather than let
        // SQLite see a different number of markers than are bound.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("rows"); // -1: an error
        QTest::newRow("list") << "SELECT ID FROM ITEMS WHERE ID IN (:A,:B)" << 2;
        QTest::newRow("called like a function") << "SELECT ID FROM ITEMS WHERE ID = :A(:B)" << -1;
        QTest::newRow("called, second of three") << "SELECT ID FROM ITEMS WHERE :A > :B(:C)" << -1;
        QTest::newRow("glued to a double colon") << "SELECT ID FROM ITEMS WHERE ID = :A::B" << -1;
        QTest::newRow("glued to a full-width parenthesis") << "SELECT ID FROM ITEMS WHERE ID = :A（1）" << -1;
        QTest::newRow("glued to a CJK letter") << "SELECT ID FROM ITEMS WHERE ID = :A或 ID = 2" << -1;
        QTest::newRow("bare mark glued") << "SELECT ID FROM ITEMS WHERE ID = :A OR ID = ?(2)" << -1;
        QTest::newRow("NUL") << QString("SELECT ID FROM ITEMS WHERE ID = :A") + QChar(0) + " OR ID = :B" << -1;
    }
    void parameterCountsAgree()
    {
        QFETCH(QString, sql);
        QFETCH(int, rows);
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText(sql);
        int n = 0;
        // Parameters get 1, 2, 3 in list order, so in the "list" case IN (1,2) returns two rows.
        for (Param &p : q.params())
            p.setAsInteger(++n);
        QString error;
        try {
            q.open();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (rows < 0) {
            QVERIFY(!error.isEmpty());
            // For the statement with an embedded NUL, the message must name NUL, so the cut-off
            // text is reported and not silently run.
            if (sql.contains(QChar(0)))
                QVERIFY2(error.contains("NUL"), qPrintable(error));
        } else {
            QCOMPARE(error, QString());
            QCOMPARE(q.recordCount(), rows);
        }
        // A bound parameter is never taken for text of the statement.
        QCOMPARE(Params::toPositional("A=:X(1) OR B=?(2) OR C=:Y::Z OR D=:W,E", nullptr),
                 QString("A=? (1) OR B=? (2) OR C=? ::Z OR D=?,E"));
    }

    void nullAndTypedParameters()
    {
        Query ins;
        ins.setDatabaseName("TOVIN");
        ins.setSqlText("INSERT INTO ITEMS (ID, CODE, NAME, QTY) VALUES (:ID, :CODE, :NAME, :QTY)");
        ins.paramByName("ID").setAsInteger(10);
        ins.paramByName("CODE").setAsString("C01");
        // A type with no value binds a typed NULL, which the NAME IS NULL condition below relies
        // on.
        ins.paramByName("NAME").dataType = FieldType::String; // typed NULL
        // The value is set as text before its type. The type given afterwards still decides the
        // binding, so "2.5" is stored as 2.5 and matches QTY = 2.5.
        ins.paramByName("QTY").setValue("2.5");
        ins.paramByName("QTY").dataType = FieldType::Float;
        QCOMPARE(ins.execSQL(), 1);
        QCOMPARE(countRows("TOVIN", "ID = 10 AND NAME IS NULL AND QTY = 2.5"), 1);
        // The text "x" under an Integer type cannot convert, and execSQL must throw EDatabaseError
        // instead of storing it.
        ins.paramByName("ID").setValue("x");
        ins.paramByName("ID").dataType = FieldType::Integer;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ins.execSQL());
    }

    // A statement run again binds each position from its parameter by name, also when
    // the parameter list was rebuilt meanwhile in another order or with a name repeated.
    void preparedStatementRunAgainBindsByName_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("rebuiltOrder");
        QTest::newRow("same order") << "INSERT INTO ITEMS (ID, CODE, NAME) VALUES (:ID, :CODE, :NAME)"
                                    << QStringList{"ID", "CODE", "NAME"};
        QTest::newRow("reversed") << "INSERT INTO ITEMS (ID, CODE, NAME) VALUES (:ID, :CODE, :NAME)"
                                  << QStringList{"NAME", "CODE", "ID"};
        QTest::newRow("name used twice") << "INSERT INTO ITEMS (ID, CODE, NAME) VALUES (:ID, :CODE, :CODE)"
                                         << QStringList{"CODE", "ID"};
        QTest::newRow("lower case") << "INSERT INTO ITEMS (ID, CODE, NAME) VALUES (:id, :code, :name)"
                                    << QStringList{"Name", "Id", "Code"};
    }
    void preparedStatementRunAgainBindsByName()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, rebuiltOrder);
        Query ins;
        ins.setDatabaseName("TOVIN");
        ins.setSqlText(sql);
        // fill sets whichever parameter is named ID, in any case, to id, and every other parameter
        // to "C" plus id. In "name used twice", CODE then fills both CODE and NAME.
        const auto fill = [&ins](int id) {
            for (Param &p : ins.params()) {
                if (p.name.compare("ID", Qt::CaseInsensitive) == 0)
                    p.setAsInteger(id);
                else
                    p.setAsString(QString("C%1").arg(id));
            }
        };
        fill(20);
        QCOMPARE(ins.execSQL(), 1);
        fill(21);
        // The second run reuses the statement kept from the first.
        QCOMPARE(ins.execSQL(), 1); // the kept statement
        // The list is rebuilt in the row's order and case. The kept statement must still bind each
        // position by name, not by list index.
        ins.params().clear();
        for (const QString &n : std::as_const(rebuiltOrder))
            ins.params().add(n);
        fill(22);
        QCOMPARE(ins.execSQL(), 1);
        for (int id : {20, 21, 22})
            QCOMPARE(countRows("TOVIN", QString("ID = %1 AND CODE = 'C%1'").arg(id)), 1);
        // Only ID remains. execSQL must refuse the run, leaving no row 23, instead of binding NULL
        // or a stale value to the missing positions.
        ins.params().clear();
        ins.params().add("ID").setAsInteger(23);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ins.execSQL()); // a name of the statement is missing
        QCOMPARE(countRows("TOVIN", "ID = 23"), 0);
    }

    // A kept statement run again stores every kind of value as its first run did (the
    // first run binds through QSqlQuery); a column without type keeps the storage class.
    void keptStatementStoresValuesAsTheFirstRun_data()
    {
        // Column V has no declared type, so SQLite stores whatever storage class the binding
        // gives. TYPEOF and QUOTE then expose any difference between runs, such as text against
        // blob or integer against real.
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << int(FieldType::String) << QVariant(QString("苹果 it's"));
        QTest::newRow("empty text") << int(FieldType::String) << QVariant(QString(""));
        QTest::newRow("ascii text") << int(FieldType::String) << QVariant(QString("ORD-0001 it's"));
        QTest::newRow("latin-1 text") << int(FieldType::String) << QVariant(QString("café"));
        QTest::newRow("text with a zero") << int(FieldType::Memo) << QVariant(QString::fromLatin1("a\0b", 3));
        QTest::newRow("byte-order mark first") << int(FieldType::Memo) << QVariant(QString(QChar(0xFEFF)) + "abc");
        QTest::newRow("beyond the basic plane") << int(FieldType::String) << QVariant(QString::fromUtf8("𠀀 😀 x"));
        QTest::newRow("lone surrogate") << int(FieldType::Memo) << QVariant(QString(QChar(0xD800)) + "x");
        QTest::newRow("null text") << int(FieldType::String) << QVariant(QString());
        QTest::newRow("memo") << int(FieldType::Memo) << QVariant(QString("line\nline"));
        QTest::newRow("integer") << int(FieldType::Integer) << QVariant(-7);
        QTest::newRow("small integer") << int(FieldType::Smallint) << QVariant(12);
        QTest::newRow("large integer") << int(FieldType::LargeInt) << QVariant(qlonglong(1) << 40);
        QTest::newRow("float") << int(FieldType::Float) << QVariant(2.5);
        QTest::newRow("float from text") << int(FieldType::Float) << QVariant(QString("0.1"));
        QTest::newRow("currency") << int(FieldType::Currency) << QVariant(19.99);
        QTest::newRow("boolean") << int(FieldType::Boolean) << QVariant(true);
        QTest::newRow("bytes") << int(FieldType::Bytes) << QVariant(QByteArray("\x01\x00\xff", 3));
        QTest::newRow("date") << int(FieldType::Date) << QVariant(QDate(2024, 5, 1));
        QTest::newRow("date and time") << int(FieldType::DateTime) << QVariant(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5, 120)));
        QTest::newRow("decimal") << int(FieldType::BCD) << QVariant::fromValue(Decimal::fromString(u"12.345"));
        QTest::newRow("typed null") << int(FieldType::Integer) << QVariant();
        QTest::newRow("untyped") << int(FieldType::Unknown) << QVariant(3.25f);
    }
    void keptStatementStoresValuesAsTheFirstRun()
    {
        QFETCH(int, type);
        QFETCH(QVariant, value);
        // Created in each data row; the fresh catalogue from init makes this possible.
        m_cat->exec("TOVIN", "CREATE TABLE VALS (ID INTEGER, V)");
        Query ins;
        ins.setDatabaseName("TOVIN");
        ins.setSqlText("INSERT INTO VALS (ID, V) VALUES (:ID, :V)");
        ins.paramByName("V").dataType = FieldType(type);
        ins.paramByName("V").setValue(value);
        // Only ID changes between runs, so V keeps its value across execSQL calls. Run 1 is the
        // first run; runs 2 and 3 use the kept statement.
        for (int id = 1; id <= 3; ++id) {
            ins.paramByName("ID").setAsInteger(id);
            QCOMPARE(ins.execSQL(), 1);
        }
        QSqlQuery q(QSqlDatabase::database("TOVIN", false));
        QVERIFY(q.exec("SELECT ID, TYPEOF(V), QUOTE(V) FROM VALS ORDER BY ID"));
        QVERIFY(q.next());
        // Run 1 is the reference. QUOTE gives the stored value as an SQL literal, so the
        // comparison covers exact bytes and digits, not just equality after conversion.
        const QString firstType = q.value(1).toString(), first = q.value(2).toString();
        for (int id = 2; id <= 3; ++id) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), id);
            QCOMPARE(q.value(1).toString(), firstType);
            QCOMPARE(q.value(2).toString(), first);
        }
    }

    // A kept statement that fails reports the engine's error as a first run does, and
    // runs again afterwards.
    void keptStatementFailsAsTheFirstRun()
    {
        // kept runs once successfully, so it holds a kept statement. first never runs before its
        // failure, so its error is a first-run error. The two messages are compared.
        m_cat->exec("TOVIN", "CREATE TABLE UNIQ (ID INTEGER PRIMARY KEY, CODE VARCHAR(10) NOT NULL)");
        const auto failure = [](Query &q) {
            try {
                q.execSQL();
            } catch (const SqlError &e) {
                return e.message();
            }
            return QString();
        };
        Query first, kept;
        for (Query *q : {&first, &kept}) {
            q->setDatabaseName("TOVIN");
            q->setSqlText("INSERT INTO UNIQ (ID, CODE) VALUES (:ID, :CODE)");
        }
        kept.paramByName("ID").setAsInteger(1);
        kept.paramByName("CODE").setAsString("A");
        QCOMPARE(kept.execSQL(), 1);
        first.paramByName("ID").setAsInteger(1);
        first.paramByName("CODE").setAsString("B");
        // ID 1 already exists from the kept statement's insert, so this fails on the primary key.
        const QString expected = failure(first); // duplicate key, on a first run
        QVERIFY(!expected.isEmpty());
        kept.paramByName("CODE").setAsString("C");
        QCOMPARE(failure(kept), expected); // the same, on the kept statement
        kept.paramByName("ID").setAsInteger(2);
        // A String type plus clear gives a typed NULL, which violates CODE NOT NULL.
        kept.paramByName("CODE").dataType = FieldType::String;
        kept.paramByName("CODE").clear();
        QVERIFY(!failure(kept).isEmpty()); // NOT NULL
        kept.paramByName("CODE").setAsString("D");
        QCOMPARE(kept.execSQL(), 1);
        QSqlQuery q(QSqlDatabase::database("TOVIN", false));
        // The ordered subquery makes the concatenation deterministic. "1A,2D" proves that none of
        // the three failed runs left a row and that the kept statement still ran afterwards.
        QVERIFY(q.exec("SELECT GROUP_CONCAT(ID || CODE, ',') FROM (SELECT ID, CODE FROM UNIQ ORDER BY ID)"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("1A,2D"));
    }

    // The first row of a result comes through QSqlQuery, the others straight from the
    // engine: every row holding the same values loads the same values of the same types.
    void rowsLoadAlike_data()
    {
        // The 0 and 1 cases cover results with no row after the first. In "many rows", 500 rows of
        // the same values go through the later-row path many times.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QVariant>("untyped");
        QTest::newRow("no row") << 0 << QVariant(QString("x"));
        QTest::newRow("one row") << 1 << QVariant(QString("x"));
        QTest::newRow("text") << 3 << QVariant(QString("苹果 it's"));
        QTest::newRow("empty text") << 3 << QVariant(QString(""));
        QTest::newRow("ascii text") << 3 << QVariant(QString("ORD-0001 it's"));
        QTest::newRow("latin-1 text") << 3 << QVariant(QString("café"));
        QTest::newRow("text with a zero") << 3 << QVariant(QString::fromLatin1("a\0b", 3));
        QTest::newRow("byte-order mark first") << 3 << QVariant(QString(QChar(0xFEFF)) + "abc");
        QTest::newRow("beyond the basic plane") << 3 << QVariant(QString::fromUtf8("𠀀 😀 x"));
        QTest::newRow("integer") << 3 << QVariant(qlonglong(1) << 40);
        QTest::newRow("real") << 3 << QVariant(0.1);
        QTest::newRow("blob") << 3 << QVariant(QByteArray("\x01\x00\xff", 3));
        QTest::newRow("null") << 3 << QVariant();
        QTest::newRow("many rows") << 500 << QVariant(-2.5);
    }
    void rowsLoadAlike()
    {
        QFETCH(int, rows);
        QFETCH(QVariant, untyped);
        // Columns cover declared integer, double, text, NULL text, decimal and datetime, plus U
        // with no type, which stores the row's value in its own storage class.
        m_cat->exec("TOVIN", "CREATE TABLE VALS (ID INTEGER, I INTEGER, R DOUBLE, T VARCHAR(20), N VARCHAR(5), "
                             "D DECIMAL(18,2), W DATETIME, U)");
        for (int id = 1; id <= rows; ++id)
            m_cat->exec("TOVIN", "INSERT INTO VALS VALUES (?, 42, 1.25, '文字', NULL, 12.34, '2024-05-01 09:30:05', ?)",
                        {id, untyped});
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT I, R, T, N, D, W, U, ID FROM VALS ORDER BY ID");
        q.open();
        QCOMPARE(q.recordCount(), rows);
        QList<QVariant> first;
        for (q.first(); !q.eof(); q.next()) {
            QList<QVariant> values;
            // ID is left out because it differs per row. Each other field contributes its value,
            // null flag and QVariant type name, so a type mismatch fails even when values compare
            // equal.
            for (Field *f : q.fields())
                if (f->fieldName() != "ID")
                    values << f->value() << QVariant(f->isNull()) << QVariant(QString(f->value().typeName()));
            // The first row becomes the reference, and is also checked against the inserted
            // literals. The later rows must equal it.
            if (first.isEmpty()) {
                first = values;
                QCOMPARE(q.fieldByName("I")->asInteger(), 42);
                QCOMPARE(q.fieldByName("T")->asString(), QString("文字"));
                QVERIFY(q.fieldByName("N")->isNull());
                continue;
            }
            // IDs 1 to n were inserted and are read in ID order, so ID equals recNo on every row
            // if no row is skipped or repeated.
            QCOMPARE(q.fieldByName("ID")->asInteger(), q.recNo());
            QCOMPARE(values, first);
        }
    }

    // Stored text that is not valid UTF-8 reads as the engine's own translation gives it,
    // on the first row (through QSqlQuery) as on the rows after it.
    void invalidStoredTextReadsAlike_data()
    {
        // Each row holds a byte sequence, cast to TEXT, that is not valid UTF-8.
        QTest::addColumn<QString>("hex");
        QTest::newRow("cut sequence") << "61C3";
        QTest::newRow("stray continuation") << "80414243";
        QTest::newRow("encoded surrogate") << "EDA08041";
        QTest::newRow("overlong zero") << "C080";
        QTest::newRow("byte-order mark") << "EFBBBF61";
        QTest::newRow("beyond the last character") << "F4908080";
    }
    void invalidStoredTextReadsAlike()
    {
        QFETCH(QString, hex);
        m_cat->exec("TOVIN", "CREATE TABLE VALS (ID INTEGER, T VARCHAR(20))");
        for (int id = 1; id <= 3; ++id)
            m_cat->exec("TOVIN", QString("INSERT INTO VALS VALUES (%1, CAST(X'%2' AS TEXT))").arg(id).arg(hex));
        // The expected text comes from a plain QSqlQuery on row 2, so it is what Qt's own SQLite
        // read gives.
        QSqlQuery plain(QSqlDatabase::database("TOVIN", false));
        QVERIFY(plain.exec("SELECT T FROM VALS WHERE ID = 2"));
        QVERIFY(plain.next());
        const QString expected = plain.value(0).toString();
        // finish releases the plain query's statement before Query opens on the same connection.
        plain.finish();
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT ID, T FROM VALS ORDER BY ID");
        q.open();
        QCOMPARE(q.recordCount(), 3);
        // Every row, including the first, must read exactly the plain query's text.
        for (q.first(); !q.eof(); q.next())
            QCOMPARE(q.fieldByName("T")->asString(), expected);
    }

    void dateParametersCompareWithStoredDates()
    {
        // Row 2 gets a current timestamp. The first range is expected to exclude it, and the
        // second range includes it.
        m_cat->exec("TOVIN", "UPDATE ITEMS SET ACTTIME = GETDATE() WHERE ID = 2");
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT ID, ACTTIME FROM ITEMS WHERE ACTTIME >= :FROM AND ACTTIME < :TO ORDER BY ID");
        // FROM equals row 1's stored time, which is included because of >=. TO is a date only and
        // equals row 3's stored midnight, so the strict < must drop row 3. That leaves only ID 1.
        q.paramByName("FROM").setAsDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5)));
        q.paramByName("TO").setAsDate(QDate(2024, 5, 3));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.fieldByName("ID")->asInteger(), 1);
        q.close();
        // With TO set to tomorrow, all three rows, including row 2's current time, fall in the
        // range.
        q.paramByName("TO").setAsDateTime(QDateTime::currentDateTime().addDays(1));
        q.open();
        QCOMPARE(q.recordCount(), 3);
    }

    void failuresCarryTheStatement()
    {
        Query q;
        q.setDatabaseName("TOVIN");
        // The unknown column makes preparing fail.
        q.setSqlText("SELECT NOPE FROM ITEMS");
        try {
            q.open();
            QFAIL("opened a bad statement");
        } catch (const SqlError &e) {
            QCOMPARE(e.statement(), QString("SELECT NOPE FROM ITEMS"));
            QVERIFY(e.message().contains("NOPE"));
            // A refused statement is a plain SqlError, not a SqlConnectionError.
            QVERIFY(!dynamic_cast<const SqlConnectionError *>(&e));
        }
        QVERIFY(!q.active());
        // A failed open leaves the query inactive with no fields.
        QCOMPARE(q.fieldCount(), 0);
        q.setSqlText("UPDATE ITEMS SET QTY = 0 WHERE ID = 99");
        // open on a statement without a result set throws. execSQL runs it and returns 0 affected
        // rows, because there is no ID 99.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.open());
        QCOMPARE(q.execSQL(), 0);
        // A connection that is not there: the database is gone, not a refused statement.
        Query closed;
        closed.setDatabaseName("NOWHERE");
        closed.setSqlText("SELECT 1");
        // A connection name that does not exist raises SqlConnectionError, the type that separates
        // a missing database from a bad statement.
        QVERIFY_THROWS_EXCEPTION(SqlConnectionError, closed.open());
    }

    void statementsPassTheHook()
    {
        QList<SqlStatementEvent> seen;
        // The listener collects one event per statement run while it exists.
        SqlHookListener listener([&](const SqlStatementEvent &ev) { seen << ev; });
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT * FROM ITEMS WHERE ID = :ID");
        q.paramByName("ID").setAsInteger(2);
        q.open();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().connectionName, QString("TOVIN"));
        // The event carries the bound values in order, here the single ID.
        QCOMPARE(seen.first().bindings, QVariantList{2});
        QVERIFY(seen.first().sql.contains("ITEMS"));
    }

    void persistentFieldsBindByName()
    {
        Query q;
        q.setDatabaseName("TOVIN");
        // The field is owned by the query and attached with setDataSet. The second field uses
        // addField with a lower-case name that must match column ID.
        Field *name = new Field("NAME", FieldType::String, 40, FieldKind::Data, &q);
        name->setDataSet(&q);
        Field *id = q.addField("id", FieldType::Integer);
        q.setSqlText("SELECT ID, CODE, NAME FROM ITEMS ORDER BY ID");
        q.open();
        // With persistent fields, only those are loaded; CODE in the select list gets no field.
        QCOMPARE(q.fieldCount(), 2); // only the persistent fields
        QCOMPARE(id->asInteger(), 1);
        QCOMPARE(name->asString(), QString("苹果"));
        q.close();
        q.addField("MISSING", FieldType::String, 5);
        // A persistent field with no matching column makes open throw and leaves the query closed.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.open());
        QVERIFY(!q.active());
    }

    // Cached updates keep edits in memory until applyUpdates, which hands each change to
    // OnUpdateRecord.
    void cachedUpdatesWrittenInATransaction()
    {
        Database db("TOVIN");
        db.open();
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT ID, CODE, NAME FROM ITEMS ORDER BY ID");
        q.setCachedUpdates(true);
        q.open();
        // Modifies row 1, deletes row 2 (reached with next) and appends row 20. None of this
        // touches the table yet.
        q.edit();
        q.fieldByName("NAME")->setAsString("梨");
        q.post();
        q.next();
        q.deleteRecord();
        q.append();
        q.fieldByName("ID")->setValue(20);
        q.fieldByName("CODE")->setAsString("Z01");
        q.post();

        Query writer;
        writer.setDatabaseName("TOVIN");
        // One writer query is reused: each change sets its text, then its parameters, then runs
        // it. Modify and Delete target the stored row through ID's oldValue. The action is marked
        // Applied only when exactly one row was affected.
        q.OnUpdateRecord = [&](DataSet &d, UpdateKind kind, UpdateAction &action) {
            switch (kind) {
            case UpdateKind::Modify:
                writer.setSqlText("UPDATE ITEMS SET NAME = :NAME WHERE ID = :OLD_ID");
                writer.paramByName("NAME").setAsString(d.fieldByName("NAME")->asString());
                writer.paramByName("OLD_ID").setAsInteger(d.fieldByName("ID")->oldValue().toInt());
                break;
            case UpdateKind::Insert:
                writer.setSqlText("INSERT INTO ITEMS (ID, CODE) VALUES (:ID, :CODE)");
                writer.paramByName("ID").setAsInteger(d.fieldByName("ID")->asInteger());
                writer.paramByName("CODE").setAsString(d.fieldByName("CODE")->asString());
                break;
            case UpdateKind::Delete:
                writer.setSqlText("DELETE FROM ITEMS WHERE ID = :ID");
                writer.paramByName("ID").setAsInteger(d.fieldByName("ID")->oldValue().toInt());
                break;
            }
            if (writer.execSQL() == 1)
                action = UpdateAction::Applied;
        };
        // The writes run inside one transaction. commitUpdates then clears the cache after the
        // commit. The table ends with IDs 1, 3 and 20.
        db.startTransaction();
        q.applyUpdates();
        db.commit();
        q.commitUpdates();
        QCOMPARE(countRows("TOVIN"), 3);
        QCOMPARE(countRows("TOVIN", "ID = 1 AND NAME = '梨'"), 1);
        QCOMPARE(countRows("TOVIN", "ID = 2"), 0);
        QCOMPARE(countRows("TOVIN", "ID = 20"), 1);
    }

    void nestedTransactions()
    {
        Database db("TOVIN");
        db.open();
        QVERIFY(db.connected());
        // The same state can also be read as the Qt property InTransaction.
        QVERIFY(!db.property("InTransaction").toBool());
        const auto insert = [&](int id) {
            // The inserts go through the catalogue on connection TOVIN, the same connection db
            // controls. That is why they fall inside db's transactions.
            m_cat->exec("TOVIN", "INSERT INTO ITEMS (ID, CODE) VALUES (?, 'N')", {id});
        };
        db.startTransaction();
        insert(100);
        db.startTransaction();
        QCOMPARE(db.transactionLevel(), 2);
        insert(101);
        // Only the inner level's work is undone. Row 101 goes, row 100 stays, and the outer
        // transaction stays open.
        db.rollback(); // only the inner level's work goes
        QVERIFY(db.inTransaction());
        db.startTransaction();
        insert(102);
        // The inner commit keeps 102 pending in the outer level; the second commit writes 100 and
        // 102.
        db.commit(); // kept in the outer transaction
        db.commit();
        QVERIFY(!db.inTransaction());
        QCOMPARE(countRows("TOVIN", "ID >= 100"), 2);
        QCOMPARE(countRows("TOVIN", "ID = 101"), 0);

        // An error inside: everything rolls back.
        db.startTransaction();
        try {
            insert(200);
            db.startTransaction();
            insert(201);
            // ID 1 exists, so the catalogue throws SqlError while two levels are open.
            insert(1); // duplicate key
            db.commit();
            db.commit();
            QFAIL("duplicate key accepted");
        } catch (const SqlError &) {
            // Each rollback closes one level, so the loop unwinds all of them and removes 200 and
            // 201.
            while (db.inTransaction())
                db.rollback();
        }
        QCOMPARE(countRows("TOVIN", "ID >= 200"), 0);
        // commit or rollback with no open transaction throws.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.commit());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.rollback());

        // Closing with an open transaction rolls it back.
        db.startTransaction();
        insert(300);
        // Closing with an open transaction rolls it back, so 300 is gone after reopening.
        db.close();
        QVERIFY(!db.inTransaction());
        db.open();
        QCOMPARE(countRows("TOVIN", "ID = 300"), 0);
        // find ignores case and returns the registered Database object.
        QCOMPARE(Database::find("tovin"), &db);
    }

    void databaseWithSettingsOwnsItsConnection()
    {
        {
            // With its own settings, the Database creates the Qt connection "OWN" when connected
            // and, per the checks after the block, removes it and unregisters itself when
            // destroyed.
            Database db("OWN");
            db.setSettings(m_cat->settings("OTHER"));
            db.setConnected(true);
            QVERIFY(db.connected());
            QVERIFY(QSqlDatabase::contains("OWN"));
            Query q;
            q.setDatabaseName("OWN");
            q.setSqlText("SELECT 1 AS ONE");
            q.open();
            QCOMPARE(q.fieldByName("ONE")->asInteger(), 1);
        }
        QVERIFY(!QSqlDatabase::contains("OWN"));
        QVERIFY(!Database::find("OWN"));
        Database none("NOSUCH");
        // A name with no settings and no registered connection cannot open.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, none.open());
    }

    void aliasFileOpensTheDatabase()
    {
        const QString ini = m_cat->dataFolder() + "/aliases.ini";
        DatabaseAliases aliases(ini);
        // Alias entries are "KEY=value" strings. The SQLite alias points SERVER NAME at the data
        // folder and DATABASE NAME at the file to use.
        aliases.setAlias("TOVIN", "SQLite", {"SERVER NAME=" + m_cat->dataFolder(), "DATABASE NAME=ALIASED"});
        aliases.setAlias("REMOTE", "MSSQL", {"SERVER NAME=dbhost,1433", "USER NAME=kx"});
        // An entry carrying a password is refused, and BAD is not added, as the name list shows.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, aliases.setAlias("BAD", "SQLite", {"password=x"}));
        // Names come back in the order they were set.
        QCOMPARE(aliases.aliasNames(), QStringList({"TOVIN", "REMOTE"}));
        // Alias lookup ignores case.
        QCOMPARE(aliases.serverName("remote"), QString("dbhost,1433"));
        QCOMPARE(aliases.params("REMOTE"), QStringList({"SERVER NAME=dbhost,1433", "USER NAME=kx"}));
        ConnectionSettings defaults;
        defaults.password = "from-settings";
        // The driver name "MSSQL" maps to SqlServer. With no DATABASE NAME, the catalogue is the
        // alias name. The user comes from USER NAME, and the password, absent from the alias,
        // comes from defaults.
        const auto remote = aliases.connectionSettings("REMOTE", defaults);
        QVERIFY(remote);
        QCOMPARE(remote->engine, SqlEngine::SqlServer);
        QCOMPARE(remote->server, QString("dbhost,1433"));
        QCOMPARE(remote->catalogue, QString("REMOTE"));
        QCOMPARE(remote->user, QString("kx"));
        QCOMPARE(remote->password, QString("from-settings"));
        // An unknown alias yields no settings rather than throwing.
        QVERIFY(!aliases.connectionSettings("NOSUCH"));

        // Once the alias file is set, a Database with an alias name opens through it. Here the
        // SQLite alias creates ALIASED.sqlite in the data folder.
        Database::setAliasFile(ini, defaults);
        {
            Database db("VIA_ALIAS");
            db.setAliasName("TOVIN");
            db.open();
            QVERIFY(QFile::exists(m_cat->dataFolder() + "/ALIASED.sqlite"));
            Database unknown("NOSUCH");
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, unknown.open());
        }
        // An empty path clears the alias file. The Database in the block is already destroyed, so
        // its connection is gone.
        Database::setAliasFile(QString());
        QVERIFY(!QSqlDatabase::contains("VIA_ALIAS"));
    }

    void bigOpenSendsOneNotification()
    {
        m_cat->exec("TOVIN", "CREATE TABLE BIG (ID INTEGER, NAME VARCHAR(20))");
        // A recursive CTE fills BIG with 10000 rows in one statement.
        m_cat->exec("TOVIN", "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 10000) "
                             "INSERT INTO BIG SELECT I, 'row ' || I FROM N");
        // Counts every notification a data link receives while the query opens.
        struct Counter : DataLink {
            int events = 0;
            void activeChanged() override { ++events; }
            void dataSetChanged() override { ++events; }
            void recordChanged(Field *) override { ++events; }
        } link;
        Query q;
        DataSource src;
        src.setDataSet(&q);
        link.setDataSource(&src);
        int scrolls = 0;
        q.AfterScroll = [&](DataSet &) { ++scrolls; };
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT * FROM BIG ORDER BY ID");
        q.open();
        QCOMPARE(q.recordCount(), 10000);
        // Loading 10000 rows must send one notification and one AfterScroll, not one per loaded
        // row.
        QCOMPARE(link.events, 1);
        QCOMPARE(scrolls, 1);
        q.last();
        // The last row's name proves that every row was loaded.
        QCOMPARE(q.fieldByName("NAME")->asString(), QString("row 10000"));
    }

    // A text literal compared with a value becomes a marker of its own, so statements
    // that differ only in such values share one text; every other literal stays.
    void comparedLiteralsBecomeMarkers_data()
    {
        // names holds an empty string for a marker made from a literal and the name for a real
        // parameter. literals holds the unquoted value, with a doubled quote undone, or an invalid
        // QVariant at a real parameter's position.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QVariantList>("literals");
        QTest::newRow("key") << "SELECT * FROM T WHERE ERI='0070000000000001'" << "SELECT * FROM T WHERE ERI=?"
                             << QStringList{""} << QVariantList{"0070000000000001"};
        QTest::newRow("quote inside, parameter after")
            << "A = 'it''s' AND B=:P" << "A = ? AND B=?" << QStringList{"", "P"} << QVariantList{"it's", QVariant()};
        QTest::newRow("every comparison") << "A<>'1' OR B!='2' OR C<'3' OR D>'4' OR E<='5' OR F>='6' OR G==''"
                                          << "A<>? OR B!=? OR C<? OR D>? OR E<=? OR F>=? OR G==?"
                                          << QStringList(7, QString())
                                          << QVariantList{"1", "2", "3", "4", "5", "6", ""};
        QTest::newRow("glued behind") << "A='x'||B" << "A=?||B" << QStringList{""} << QVariantList{"x"};
        QTest::newRow("like, in, select list and alias stay")
            << "SELECT 'x' AS T, 'y' 'Z' FROM X WHERE A LIKE 'a%' AND B IN ('a','b')"
            << "SELECT 'x' AS T, 'y' 'Z' FROM X WHERE A LIKE 'a%' AND B IN ('a','b')" << QStringList{}
            << QVariantList{};
        QTest::newRow("national text stays") << "A>=N'x'" << "A>=N'x'" << QStringList{} << QVariantList{};
        QTest::newRow("after a comment stays") << "A= /*c*/ 'x'" << "A= /*c*/ 'x'" << QStringList{}
                                               << QVariantList{};
        QTest::newRow("unterminated stays") << "A='it''s" << "A='it''s" << QStringList{} << QVariantList{};
        // A statement already holding a bare "?" gets an empty result, which the test treats as
        // "left alone".
        QTest::newRow("a marker of its own") << "A=? AND B='x'" << "" << QStringList{} << QVariantList{};
    }
    void comparedLiteralsBecomeMarkers()
    {
        QFETCH(QString, sql);
        QFETCH(QString, shape);
        QFETCH(QStringList, names);
        QFETCH(QVariantList, literals);
        QStringList gotNames;
        QVariantList gotLiterals;
        const QString got = Params::toPositional(sql, &gotNames, &gotLiterals);
        QCOMPARE(got, shape);
        // An empty shape only checks that empty result.
        if (shape.isEmpty())
            return;
        QCOMPARE(gotNames, names);
        QCOMPARE(gotLiterals, literals);
        // Without literals the text keeps them.
        QStringList plainNames;
        // Without a literal list, only real parameters become markers. For "A = 'it''s' AND B=:P"
        // that gives one "?", matching the single "P" in names.
        QCOMPARE(Params::toPositional(sql, &plainNames).count(u'?'), names.count(QString("P")));
    }

    // A query opened again on a text that differs only in compared values runs its kept
    // statement again: each open reads what a query opening that text for the first time
    // reads, value for value and type for type.
    void openedAgainReadsAsOpenedFirst_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("values");
        // Each value is put into the %1 placeholder. Values include one that matches nothing and a
        // repeat of an earlier value.
        QTest::newRow("text key") << "SELECT * FROM ITEMS WHERE CODE='%1'" << QStringList{"A01", "B01", "none", "A02"};
        QTest::newRow("quote inside") << "SELECT ID, NAME FROM ITEMS WHERE NAME = '%1'"
                                      << QStringList{"it''s", "苹果", "", "it''s"};
        QTest::newRow("integer column, text value") << "SELECT ID, QTY FROM ITEMS WHERE ID = '%1'"
                                                    << QStringList{"2", "3", "x", "1"};
        QTest::newRow("dates") << "SELECT ID, ACTTIME FROM ITEMS WHERE ACTTIME >= '%1' ORDER BY ID"
                               << QStringList{"2024-05-02", "2024-01-01", "2025-01-01", "2024-05-01 09:30:05"};
        QTest::newRow("with parameters") << "SELECT ID, CODE FROM ITEMS WHERE ID >= :LO AND CODE <> '%1' ORDER BY ID"
                                         << QStringList{"A01", "B01", "A02"};
        // A literal under LIKE stays in the text, so each value gives a statement of its own.
        QTest::newRow("literal kept in the text") << "SELECT ID, 'x' AS TAG FROM ITEMS WHERE CODE LIKE '%1%' ORDER BY ID"
                                                  << QStringList{"A", "B", "C", "A0"};
    }
    void openedAgainReadsAsOpenedFirst()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, values);
        // Collects name, value, QVariant type name and field type for each field of each row, so
        // any difference in type fails the comparison.
        const auto rowsOf = [](Query &q) {
            QList<QVariantList> rows;
            for (q.first(); !q.eof(); q.next()) {
                QVariantList row;
                for (Field *f : q.fields())
                    row << f->fieldName() << f->value() << QString(f->value().typeName()) << int(f->dataType());
                rows << row;
            }
            return rows;
        };
        Query again;
        again.setDatabaseName("TOVIN");
        // again keeps one Query across all values, so later opens may reuse its kept statement.
        // first is new each time. Both open the same text, and their rows must be identical.
        for (const QString &v : values) {
            const QString text = sql.arg(v);
            again.setSqlText(text);
            // Only the "with parameters" text has a parameter, LO.
            if (again.paramCount() > 0)
                again.paramByName("LO").setAsInteger(2);
            again.open();
            Query first;
            first.setDatabaseName("TOVIN");
            first.setSqlText(text);
            if (first.paramCount() > 0)
                first.paramByName("LO").setAsInteger(2);
            first.open();
            QCOMPARE(rowsOf(again), rowsOf(first));
            again.close();
        }
    }

    // The kept statement follows the tables: a column added, a table made again with
    // other types, the connection closed and opened again.
    void openedAgainFollowsTheTables()
    {
        Query q;
        q.setDatabaseName("TOVIN");
        // The texts below differ only in the compared code, so they can share one kept statement.
        q.setSqlText("SELECT * FROM ITEMS WHERE CODE='A01'");
        q.open();
        QCOMPARE(q.fieldCount(), 5);
        q.close();
        // A new column must show up on the next open: SELECT * then yields 6 fields, and NOTE
        // holds "n2" for row 2.
        m_cat->exec("TOVIN", "ALTER TABLE ITEMS ADD COLUMN NOTE VARCHAR(8)");
        m_cat->exec("TOVIN", "UPDATE ITEMS SET NOTE = 'n' || ID");
        q.setSqlText("SELECT * FROM ITEMS WHERE CODE='A02'");
        q.open();
        QCOMPARE(q.fieldCount(), 6);
        QCOMPARE(q.fieldByName("NOTE")->asString(), QString("n2"));
        q.close();
        m_cat->exec("TOVIN", "DROP TABLE ITEMS");
        // ITEMS is rebuilt with QTY as DECIMAL. The next open must report BCD and the decimal
        // value, not the old DOUBLE type.
        m_cat->exec("TOVIN", "CREATE TABLE ITEMS (ID INTEGER PRIMARY KEY, CODE VARCHAR(10), NAME VARCHAR(40), "
                             "QTY DECIMAL(18,2), ACTTIME DATETIME, NOTE VARCHAR(8))");
        m_cat->exec("TOVIN", "INSERT INTO ITEMS VALUES (7, 'B01', 'x', 2.25, NULL, NULL)");
        q.setSqlText("SELECT * FROM ITEMS WHERE CODE='B01'");
        q.open();
        QCOMPARE(q.fieldByName("ID")->asInteger(), 7);
        QCOMPARE(q.fieldByName("QTY")->dataType(), FieldType::BCD);
        QCOMPARE(q.fieldByName("QTY")->value().value<Decimal>().toString(), QString("2.25"));
        q.close();
        QSqlDatabase db = QSqlDatabase::database("TOVIN", false);
        // Closing and reopening the Qt connection must not break the next open of the query.
        db.close();
        QVERIFY(db.open());
        q.setSqlText("SELECT * FROM ITEMS WHERE CODE='B01'");
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.fieldByName("NAME")->asString(), QString("x"));
    }

    // A new LIKE pattern makes the engine prepare the kept statement again: the open
    // reads on from that run (every row is visited once), the rows those of the pattern.
    void openedAgainOnAnotherPatternRunsOnce()
    {
        QSqlDatabase db = QSqlDatabase::database("TOVIN", false);
        // The driver handle is the native sqlite3 pointer, as the type name check confirms. It is
        // used to register a function on the same connection.
        const QVariant handle = db.driver()->handle();
        QVERIFY(handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0);
        // visits is static because a lambda without captures is needed to convert to the C
        // function pointer SQLite expects.
        static int visits = 0;
        const auto visit = [](sqlite3_context *ctx, int, sqlite3_value **argv) {
            ++visits;
            sqlite3_result_value(ctx, argv[0]);
        };
        // VISIT takes one argument, counts each call and returns its argument unchanged. No user
        // data, aggregate step, final or destructor is given.
        QCOMPARE(sqlite3_create_function_v2(*static_cast<sqlite3 *const *>(handle.constData()), "VISIT", 1,
                                            SQLITE_UTF8, nullptr, visit, nullptr, nullptr, nullptr),
                 SQLITE_OK);
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT ID FROM ITEMS WHERE VISIT(CODE) LIKE :P ORDER BY ID");
        // Each pattern prepares the kept statement with a new LIKE value.
        for (const auto &[pattern, ids] : {std::pair{"A%", QList<int>{1, 2}}, std::pair{"B%", QList<int>{3}},
                                            std::pair{"%0%", QList<int>{1, 2, 3}}}) {
            visits = 0;
            q.paramByName("P").setAsString(pattern);
            q.open();
            QList<int> found;
            for (q.first(); !q.eof(); q.next())
                found << q.fieldByName("ID")->asInteger();
            QCOMPARE(found, ids);
            // ITEMS has three rows and WHERE calls VISIT once per row it scans. A count of exactly
            // 3 shows that each open ran the statement once, rather than running it a second time.
            QCOMPARE(visits, 3);
            q.close();
        }
    }

    // While the statement hook is watched, every open runs its text as written.
    void watchedOpensRunAsWritten()
    {
        QList<SqlStatementEvent> seen;
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT * FROM ITEMS WHERE CODE='A01'");
        // The first open, with no listener, may leave a kept statement for this text shape.
        q.open();
        q.close();
        SqlHookListener listener([&](const SqlStatementEvent &ev) { seen << ev; });
        q.setSqlText("SELECT * FROM ITEMS WHERE CODE='A02'");
        q.open();
        QCOMPARE(q.fieldByName("ID")->asInteger(), 2);
        // With a listener present, the A02 open is reported as written, with the literal still in
        // the text and nothing bound.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().sql, QString("SELECT * FROM ITEMS WHERE CODE='A02'"));
        QVERIFY(seen.first().bindings.isEmpty());
    }

    void refreshKeepsPosition()
    {
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT * FROM ITEMS ORDER BY ID");
        q.open();
        // The cursor is left on record 2 before the table is changed directly.
        q.setRecNo(2);
        m_cat->exec("TOVIN", "UPDATE ITEMS SET NAME = 'new' WHERE ID = 2");
        // refresh reloads the rows and stays on record 2, which now shows the new name.
        q.refresh();
        QCOMPARE(q.recNo(), 2);
        QCOMPARE(q.fieldByName("NAME")->asString(), QString("new"));
    }
};

// Builds a main that runs TestQuery without a GUI application. The moc include follows because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
