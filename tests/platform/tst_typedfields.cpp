// Field types from declared column types on the embedded engine, exact
// decimals through a round trip, and text comparison without regard to
// letter case on tables created as the framework creates them.

#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Decimal.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "platform/vcl/Table.h"
#include "tests/support/TempCatalogue.h"

#include <QtTest>

using namespace kx;

// Each test function, and each data row of a data-driven one, starts from the catalogue that init
// builds and ends with cleanup dropping it. So every row sees table TYPES holding only the row
// with ID 1, whatever an earlier row wrote.
class TestTypedFields : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and reset in cleanup. Its "TOVIN" connection is open for the whole of each
    // test.
    std::unique_ptr<TempCatalogue> m_cat;

    // Holds the reason openEngine gives when it returns an empty name. It is read only right after
    // such a return, to pass to QSKIP.
    QString m_skip;

    // The connection of the engine; empty (m_skip says why) when it is not available here.
    QString openEngine(int engine)
    {
        // The embedded engine reuses the "TOVIN" connection that init opened, so it needs no new
        // connection and never skips.
        if (SqlEngine(engine) == SqlEngine::SQLite)
            return "TOVIN";
        // Without Qt's QODBC driver the ODBC rows are skipped, not failed.
        if (!QSqlDatabase::isDriverAvailable("QODBC")) {
            m_skip = "QODBC is not available";
            return {};
        }
        try {
            // Opens a second connection named "ODBC" through the ODBC SQLite engine. The case test
            // inserts its rows through "TOVIN" before calling this and expects to read them back
            // through this connection.
            m_cat->open("TOVIN", "ODBC", SqlEngine::OdbcSQLite);
        } catch (const SqlError &e) {
            // A SqlError while opening means the driver cannot be reached here. Its message
            // becomes the skip reason.
            m_skip = "SQLite ODBC driver not available: " + e.message();
            return {};
        }
        return "ODBC";
    }

private Q_SLOTS:
    void init()
    {
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open("TOVIN", "TOVIN");
        // Every column name here is looked up by name in the data rows below, so renaming one
        // breaks those rows. W is read only by the decimal round trip.
        m_cat->exec("TOVIN", "CREATE TABLE TYPES (ID INT PRIMARY KEY, S SMALLINT, I INT, L BIGINT, B BIT,"
                             " D DECIMAL(18,4), N NUMERIC(9), M MONEY, F FLOAT, R REAL, C CHAR(10), FLAG CHAR(1),"
                             " V VARCHAR(20), NV NVARCHAR(40), T TEXT, NT NTEXT, DT DATETIME, SDT SMALLDATETIME,"
                             " IMG IMAGE, VB VARBINARY(16), W NUMERIC(20))");
        // Only ID, D, FLAG, DT and B get values; every other column of row 1 stays NULL. The
        // refusal rows of the decimal test rely on D still reading 12.5.
        m_cat->exec("TOVIN", "INSERT INTO TYPES (ID, D, FLAG, DT, B) VALUES (1, 12.5, 'Y', '2024-05-06 07:08:09', 1)");
    }
    void cleanup() { m_cat.reset(); }

    void typesAndSizes_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("precision");
        QTest::newRow("SMALLINT") << "S" << int(FieldType::Smallint) << 0 << 0;
        QTest::newRow("INT") << "I" << int(FieldType::Integer) << 0 << 0;
        QTest::newRow("BIGINT") << "L" << int(FieldType::LargeInt) << 0 << 0;
        QTest::newRow("BIT") << "B" << int(FieldType::Boolean) << 0 << 0;
        // For a BCD field, size carries the scale and precision the total digit count.
        // DECIMAL(18,4) is therefore size 4 and precision 18.
        QTest::newRow("DECIMAL(18,4)") << "D" << int(FieldType::BCD) << 4 << 18;
        QTest::newRow("NUMERIC(9)") << "N" << int(FieldType::BCD) << 0 << 9;
        // MONEY has no declared digits, yet it is expected as BCD with scale 4 and precision 19.
        QTest::newRow("MONEY") << "M" << int(FieldType::BCD) << 4 << 19;
        QTest::newRow("FLOAT") << "F" << int(FieldType::Float) << 0 << 0;
        QTest::newRow("REAL") << "R" << int(FieldType::Float) << 0 << 0;
        // CHAR becomes FixedChar with size equal to the declared length. The one-character FLAG is
        // a separate row so the length-1 case is covered.
        QTest::newRow("CHAR(10)") << "C" << int(FieldType::FixedChar) << 10 << 0;
        QTest::newRow("CHAR(1)") << "FLAG" << int(FieldType::FixedChar) << 1 << 0;
        // VARCHAR and NVARCHAR both become String. Their size is the declared number, not a byte
        // count.
        QTest::newRow("VARCHAR(20)") << "V" << int(FieldType::String) << 20 << 0;
        QTest::newRow("NVARCHAR(40)") << "NV" << int(FieldType::String) << 40 << 0;
        QTest::newRow("TEXT") << "T" << int(FieldType::Memo) << 0 << 0;
        QTest::newRow("NTEXT") << "NT" << int(FieldType::Memo) << 0 << 0;
        QTest::newRow("DATETIME") << "DT" << int(FieldType::DateTime) << 0 << 0;
        QTest::newRow("SMALLDATETIME") << "SDT" << int(FieldType::DateTime) << 0 << 0;
        // IMAGE declares no length, so its size is 0. VARBINARY(16) gets size 16.
        QTest::newRow("IMAGE") << "IMG" << int(FieldType::Bytes) << 0 << 0;
        QTest::newRow("VARBINARY(16)") << "VB" << int(FieldType::Bytes) << 16 << 0;
    }
    void typesAndSizes()
    {
        QFETCH(QString, field);
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(int, precision);
        Table t;
        t.setDatabaseName("TOVIN");
        t.setTableName("TYPES");
        t.open();
        Field *f = t.fieldByName(field);
        // Comparing type names rather than the enum integers makes a failure print readable names
        // on both sides.
        QCOMPARE(fieldTypeName(f->dataType()), fieldTypeName(FieldType(type)));
        QCOMPARE(f->size(), size);
        QCOMPARE(f->precision(), precision);
        // The precision must also agree when read as the dynamic "Precision" property, not only
        // through the accessor.
        QCOMPARE(f->property("Precision").toInt(), precision);

        // A query column read from a table column (aliased too) has the column's type.
        Query q;
        q.setDatabaseName("TOVIN");
        // The column is selected twice, first under alias X, so field(0) checks that an alias
        // keeps the declared type and size.
        q.setSql({QString("SELECT %1 AS X, %1 FROM TYPES").arg(field)});
        q.open();
        QCOMPARE(fieldTypeName(q.field(0)->dataType()), fieldTypeName(FieldType(type)));
        QCOMPARE(q.field(0)->size(), size);
    }

    void valuesHaveTheirTypes()
    {
        Table t;
        t.setDatabaseName("TOVIN");
        t.setTableName("TYPES");
        t.open();
        // D arrives as a Decimal in the variant, not a double.
        QCOMPARE(t.fieldByName("D")->value().metaType(), QMetaType::fromType<Decimal>());
        QCOMPARE(t.fieldByName("D")->asDecimal(), Decimal::fromString(u"12.5"));
        // Inserted as 12.5 into a scale-4 column, the text is still "12.5", with no padding to
        // four decimal places.
        QCOMPARE(t.fieldByName("D")->asString(), QString("12.5"));
        // The CHAR(1) value is a QString variant holding one letter.
        QCOMPARE(t.fieldByName("FLAG")->value(), QVariant(QString("Y")));
        QVERIFY(t.fieldByName("FLAG")->isString());
        QCOMPARE(t.fieldByName("DT")->asDateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        // BIT stored as 1 reads as true.
        QCOMPARE(t.fieldByName("B")->asBoolean(), true);
        // An expression has no declaration: the driver's type holds.
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSql({"SELECT D * 2 AS D2, COUNT(*) AS N FROM TYPES"});
        q.open();
        // D * 2 is computed, so it is not BCD even though D is. COUNT(*) is only a second column
        // here.
        QVERIFY(q.field(0)->dataType() != FieldType::BCD);
    }

    // Text longer than a VARCHAR(10) is cut before the first character that does not fit
    // whole, as the reader sees characters.
    void textIsCutBetweenCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        // Column C holds 10 UTF-16 units. Twelve ASCII letters keep the first ten.
        QTest::newRow("plain") << "ABCDEFGHIJKL" << "ABCDEFGHIJ";
        // The emoji takes two units, so after nine letters it would need units 10 and 11. It is
        // dropped whole.
        QTest::newRow("emoji across the edge") << QString::fromUtf8("ABCDEFGHI😀") << "ABCDEFGHI";
        // A flag is two regional indicators, four units in all. Eight letters plus four is 12,
        // over 10, so the flag goes.
        QTest::newRow("flag across the edge") << QString::fromUtf8("ABCDEFGH🇨🇳") << "ABCDEFGH";
        // Six letters plus the four-unit flag is exactly 10, so the flag stays and XY is cut.
        QTest::newRow("flag up to the edge") << QString::fromUtf8("ABCDEF🇨🇳XY") << QString::fromUtf8("ABCDEF🇨🇳");
        // The joined family counts as one character. Five letters plus that sequence exceeds 10,
        // so nothing after ABCDE is kept.
        QTest::newRow("joined emoji across the edge") << QString::fromUtf8("ABCDE👨‍👩‍👧") << "ABCDE";
        // A letter and its marks are one character: kept whole or left out whole.
        QTest::newRow("accent across the edge") << QString::fromUtf8("ABCDEFGHIe\u0301") << "ABCDEFGHI";
        // J alone would fit as unit 10, but its two marks need units 11 and 12. The whole cluster,
        // J included, is left out.
        QTest::newRow("accents across the edge") << QString::fromUtf8("ABCDEFGHIJ\u0301\u0302") << "ABCDEFGHI";
        // The first mark would still fit at unit 10, but the second at unit 11 does not, so e and
        // both marks go together.
        QTest::newRow("second accent across the edge") << QString::fromUtf8("ABCDEFGHe\u0301\u0302") << "ABCDEFGH";
        // The mark is outside the basic plane and takes two units. J plus its mark needs units 10
        // to 12, so J goes too.
        QTest::newRow("mark of another plane across the edge") << QString::fromUtf8("ABCDEFGHIJ\U0001D165")
                                                               << "ABCDEFGHI";
        // The letter and its medial are two units forming one syllable. Starting at unit 10, the
        // syllable needs unit 11, so it is dropped.
        QTest::newRow("Burmese syllable across the edge") << QString::fromUtf8("ABCDEFGHIမြ") << "ABCDEFGHI";
    }
    void textIsCutBetweenCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        Table t;
        t.setDatabaseName("TOVIN");
        t.setTableName("TYPES");
        t.open();
        Field *c = t.fieldByName("C");
        // The expected texts above assume a 10-unit limit, so the size is confirmed before
        // writing.
        QCOMPARE(c->size(), 10);
        // The dataset must be in edit state before a field accepts a value.
        t.edit();
        c->setAsString(text);
        // The cut is already visible when the value is read back, before any post.
        QCOMPARE(c->asString(), kept);
    }

    // Decimals come back exactly as written; one the embedded engine would not keep
    // exactly (more than 15 significant digits, not a whole number of 64 bits), or one
    // that does not fit the column's declared precision and scale, is refused with an
    // error naming its field, and the row keeps its value.
    void exactDecimalsRoundTrip_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("why"); // of a refusal: the start of its message
        // Each row carries its engine, so the test body knows which connection to open through
        // openEngine.
        for (int engine : {int(SqlEngine::SQLite)}) {
            const char *e = "sqlite";
            // The refusal message begins with one of these two texts. It tells a refusal for too
            // many digits apart from one for not fitting the column's precision and scale.
            const QString digits = "has more than 15 significant digits";
            const QString precision = "is not a valid value for field";
            QTest::addRow("%s 0.285", e) << engine << "D" << "0.285" << "0.285" << "";
            QTest::addRow("%s 0.1+0.2 digits", e) << engine << "D" << "0.3" << "0.3" << "";
            // Eleven digits before the point and four after make 15 significant digits, the most
            // accepted in D.
            QTest::addRow("%s 15 digits", e) << engine << "D" << "12345678901.2345" << "12345678901.2345" << "";
            QTest::addRow("%s 15 digits, largest", e) << engine << "D" << "99999999999.9999" << "99999999999.9999" << "";
            QTest::addRow("%s negative", e) << engine << "D" << "-0.0001" << "-0.0001" << "";
            // The value has five decimals but D has scale 4. 1.23456 becomes 1.2346 because the
            // dropped 6 rounds the last kept digit up.
            QTest::addRow("%s rounded to scale", e) << engine << "D" << "1.23456" << "1.2346" << "";
            QTest::addRow("%s money", e) << engine << "M" << "1999.9999" << "1999.9999" << "";
            QTest::addRow("%s numeric whole", e) << engine << "N" << "123456789" << "123456789" << "";
            // Eighteen digits are accepted in W because the value is whole and fits in 64 bits.
            // The 15-digit limit only refuses values that are not whole 64-bit numbers.
            QTest::addRow("%s whole, 18 digits", e) << engine << "W" << "999999999999999999" << "999999999999999999"
                                                   << "";
            // This is the smallest 64-bit integer, 19 digits, and it still round-trips exactly.
            QTest::addRow("%s whole, smallest of 64 bits", e) << engine << "W" << "-9223372036854775808"
                                                             << "-9223372036854775808" << "";
            // Fourteen plus four is 18 digits, which fits DECIMAL(18,4). It is still refused for
            // having more than 15 significant digits.
            QTest::addRow("%s 18 digits refused", e) << engine << "D" << "99999999999999.9999" << "" << digits;
            // Thirteen plus three is 16 significant digits, one over the limit.
            QTest::addRow("%s 16 digits refused", e) << engine << "D" << "-1234567890123.456" << "" << digits;
            // The largest 64-bit integer ends in 807, so this value is past it. It is refused with
            // the digits message, not the precision one.
            QTest::addRow("%s whole beyond 64 bits refused", e) << engine << "W" << "9223372036854775809" << ""
                                                               << digits;
            // Only 15 digits, so the digit limit passes. But D allows 18 - 4 = 14 digits before
            // the point, so the precision message names the field.
            QTest::addRow("%s beyond the precision refused", e) << engine << "D" << "123456789012345" << ""
                                                               << precision;
            // NUMERIC(9) takes nine whole digits, and this value has ten.
            QTest::addRow("%s beyond the precision, whole column", e) << engine << "N" << "1234567890" << ""
                                                                     << precision;
            // 1e400 is refused with the precision message, not the digits one.
            QTest::addRow("%s 1e400 refused", e) << engine << "D" << "1e400" << "" << precision;
        }
    }
    void exactDecimalsRoundTrip()
    {
        QFETCH(int, engine);
        QFETCH(QString, field);
        QFETCH(QString, written);
        QFETCH(QString, read);
        QFETCH(QString, why);
        const QString connection = openEngine(engine);
        if (connection.isEmpty())
            QSKIP(qPrintable(m_skip));
        {
            Table t;
            t.setDatabaseName(connection);
            t.setTableName("TYPES");
            t.open();
            t.edit();
            // An empty expected read marks a row where the write must be refused.
            if (read.isEmpty()) {
                try {
                    t.fieldByName(field)->setAsDecimal(Decimal::fromString(written));
                    // The refusal may come from setAsDecimal or from post. Both sit inside the
                    // try, so either satisfies the test.
                    t.post();
                    // Reached only when neither call threw.
                    QFAIL("no error");
                } catch (const EDatabaseError &e) {
                    // Named by its field: "D: 123... has more than ..." or "'1e400' is not
                    // a valid value for field 'D': ...".
                    QVERIFY2(e.message().contains(why) && e.message().contains(field), qPrintable(e.message()));
                }
                // Cancel drops the refused edit before the Table is destroyed, so nothing of it
                // can be written.
                t.cancel();
            } else {
                t.fieldByName(field)->setAsDecimal(Decimal::fromString(written));
                t.post(); // written through at once, bound as text
            }
        }
        // A second, freshly opened Table reads the stored row rather than the writer's record
        // buffer.
        Table t;
        t.setDatabaseName(connection);
        t.setTableName("TYPES");
        t.open();
        const QVariant v = t.fieldByName(field)->value();
        if (read.isEmpty()) { // the row as it was
            // Only D had a value in row 1 (12.5). The other refused columns started NULL, so for
            // them reaching this point is the check.
            QVERIFY(field != "D" || v.value<Decimal>() == Decimal::fromString(u"12.5"));
            return;
        }
        // A value that came back as a double would fail here even if its text matched.
        QCOMPARE(v.metaType(), QMetaType::fromType<Decimal>());
        QCOMPARE(v.value<Decimal>().toString(), read);
        // Exact arithmetic on what was read: no binary double on the way.
        if (written == "0.3") {
            QCOMPARE((t.fieldByName(field)->asDecimal() - Decimal::fromString(u"0.1")).toString(), QString("0.2"));
        }
    }

    // Text typed into or transferred to a floating-point field: the value QString::toDouble
    // reads, and the same texts refused.
    void floatText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "1.25" << true << 1.25;
        QTest::newRow("blanks around") << " 2.5 " << true << 2.5;
        QTest::newRow("plus sign") << "+1" << true << 1.0;
        QTest::newRow("no leading digit") << "-.5" << true << -0.5;
        // A trailing point with no digits after it is accepted as 1.
        QTest::newRow("trailing point") << "1." << true << 1.0;
        QTest::newRow("exponent") << "1.5e+3" << true << 1500.0;
        // Seventeen digits name one exact double, and the field must keep that exact value.
        QTest::newRow("seventeen digits") << "0.30000000000000004" << true << 0.30000000000000004;
        // 5e-324 and the longer literal are the same smallest subnormal double.
        QTest::newRow("smallest") << "5e-324" << true << 4.9406564584124654e-324;
        QTest::newRow("overflow") << "1e400" << false << 0.0;
        // An exponent too small for a double is refused rather than read as zero.
        QTest::newRow("underflow") << "1e-400" << false << 0.0;
        QTest::newRow("comma") << "1,5" << false << 0.0;
        QTest::newRow("two signs") << "--1" << false << 0.0;
        QTest::newRow("bare exponent") << "1e" << false << 0.0;
        QTest::newRow("words") << "abc" << false << 0.0;
        // Infinity and not-a-number spellings are refused by the field.
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("negative infinity") << "-inf" << false << 0.0;
        QTest::newRow("not a number") << "nan" << false << 0.0;
    }
    void floatText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        Query q;
        q.setDatabaseName("TOVIN");
        // The query is not live, so edits stay in memory and the table is untouched whatever the
        // row.
        q.setSql({"SELECT ID, F FROM TYPES"});
        q.open();
        q.edit();
        Field *f = q.fieldByName("F");
        if (!valid) {
            // The refusal comes from setAsString itself, before any post.
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, f->setAsString(text));
            return;
        }
        f->setAsString(text);
        QCOMPARE(f->asFloat(), value);
    }

    void textComparisonIgnoresCase_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("rows");
        // Both engines run the same rows. The ODBC rows skip where that driver is missing.
        for (int engine : {int(SqlEngine::SQLite), int(SqlEngine::OdbcSQLite)}) {
            const char *e = engine == int(SqlEngine::SQLite) ? "sqlite" : "odbc";
            // '=' matches all three spellings of abc. ORDER BY ID returns them in insertion order.
            QTest::addRow("%s =", e) << engine << "SELECT CODE FROM CASES WHERE CODE = 'abc' ORDER BY ID" << "ABC,abc,Abc";
            // 'ABC' matches three rows and 'XYZ' matches xyz, so four rows come back.
            QTest::addRow("%s IN", e) << engine << "SELECT CODE FROM CASES WHERE CODE IN ('ABC', 'XYZ') ORDER BY ID"
                                      << "ABC,abc,Abc,xyz";
            QTest::addRow("%s LIKE", e) << engine << "SELECT CODE FROM CASES WHERE CODE LIKE 'ab%' ORDER BY ID"
                                        << "ABC,abc,Abc";
            // Ordering ignores case, so Gamma sorts after beta. beta and Beta tie, and ID 2 comes
            // before ID 5.
            QTest::addRow("%s ORDER BY", e) << engine << "SELECT NAME FROM CASES ORDER BY NAME, ID"
                                            << "alpha,beta,Beta,Gamma,zeta";
            // The three abc spellings count as one value and xyz as another. The NULL in row 5 is
            // not counted, giving 2.
            QTest::addRow("%s DISTINCT", e) << engine << "SELECT COUNT(DISTINCT CODE) FROM CASES" << "2";
        }
    }
    void textComparisonIgnoresCase()
    {
        QFETCH(int, engine);
        QFETCH(QString, sql);
        QFETCH(QString, rows);
        // The table is created per row through the catalogue's own createTable. The comparisons
        // rely on how that call declares text columns.
        m_cat->createTable("TOVIN", "CASES", {"ID INT NOT NULL", "CODE VARCHAR(10)", "NAME NVARCHAR(20)"}, {"ID"});
        // IDs 1 to 4 take these pairs in order. ID 5 is inserted next with a NULL code and 'Beta'.
        const char *const data[][2] = {{"ABC", "Gamma"}, {"abc", "beta"}, {"Abc", "alpha"}, {"xyz", "zeta"}};
        for (int i = 0; i < 4; ++i)
            m_cat->exec("TOVIN", "INSERT INTO CASES (ID, CODE, NAME) VALUES (?, ?, ?)",
                        {i + 1, QString(data[i][0]), QString(data[i][1])});
        m_cat->exec("TOVIN", "INSERT INTO CASES (ID, CODE, NAME) VALUES (5, NULL, 'Beta')");
        // The connection is chosen only after the rows exist in "TOVIN".
        const QString connection = openEngine(engine);
        if (connection.isEmpty())
            QSKIP(qPrintable(m_skip));
        Query q;
        q.setDatabaseName(connection);
        q.setSql({sql});
        q.open();
        QStringList got;
        // Collects column 0 of every row as text. The result is compared joined with commas.
        for (q.first(); !q.eof(); q.next())
            got.append(q.field(0)->asString());
        QCOMPARE(got.join(','), rows);
    }
};

QTEST_MAIN(TestTypedFields)
#include "tst_typedfields.moc"
