/*
 * Exercises the helpers that read the smallest and largest value of one column, with an optional
 * filter, against an ORDERS table that init rebuilds for every test. The date tests fix two rules:
 * the largest date is stretched to the last millisecond of its day, and an empty range falls back
 * to today at midnight. The value tests show that a range with no rows gives an empty-string
 * result. The remaining tests check the single SQL statement that is sent, and that unsafe names
 * are rejected before any SQL runs.
 */
#include "framework/data/util/KxFieldRange.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSetTypes.h"
#include "tests/data/support_defaultdb.h"
#include "tests/support/FixedClock.h"

#include <QtTest>

class TestKxFieldRange : public QObject
{
    Q_OBJECT

    std::unique_ptr<DefaultDbFixture> m_fx;

private Q_SLOTS:
    void init()
    {
        // A new fixture per test means every case starts from an empty ORDERS table; cleanup
        // releases it again.
        m_fx = std::make_unique<DefaultDbFixture>();
        m_fx->exec("CREATE TABLE ORDERS (CODE VARCHAR(10), AMOUNT REAL, ODATE DATETIME, KIND INTEGER)");
    }
    void cleanup() { m_fx.reset(); }

    void maxDateCoversTheWholeLastDay_data()
    {
        QTest::addColumn<QDateTime>("largest");
        QTest::addColumn<QDateTime>("expected");
        const QDate day(2024, 5, 1);
        const QDateTime end(day, QTime(23, 59, 59, 999));
        QTest::newRow("midnight") << QDateTime(day, QTime(0, 0)) << end;
        // The end of the value's own day, not the value plus a day.
        QTest::newRow("15:00") << QDateTime(day, QTime(15, 0)) << end;
        QTest::newRow("last millisecond") << end << end;
    }
    void maxDateCoversTheWholeLastDay()
    {
        QFETCH(QDateTime, largest);
        // The earlier row keeps the minimum apart from the maximum, and it comes back with its
        // 09:30 intact, so only the maximum is widened to the end of its day.
        m_fx->exec("INSERT INTO ORDERS VALUES ('A', 1, ?, 1)", {QDateTime(QDate(2024, 4, 2), QTime(9, 30))});
        m_fx->exec("INSERT INTO ORDERS VALUES ('B', 2, ?, 1)", {largest});
        // Table and field are given in lower case here and in upper case below, so the lookup does
        // not depend on the case of the names.
        QTEST(GetFieldMaxDate("orders", "odate"), "expected");
        QCOMPARE(GetFieldMinDate("ORDERS", "ODATE"), QDateTime(QDate(2024, 4, 2), QTime(9, 30)));
    }

    void rangesWithAndWithoutRows()
    {
        // The fixed clock makes today 2026-03-09, so the empty-range dates are known: the 14:05 is
        // dropped and both bounds become 00:00 of that day, even the maximum.
        FixedClock clock(QDateTime(QDate(2026, 3, 9), QTime(14, 5)));
        const QDateTime today(QDate(2026, 3, 9), QTime(0, 0));
        // With no rows, both value helpers answer a variant holding an empty string rather than an
        // invalid variant.
        QCOMPARE(GetFieldMinValue("ORDERS", "AMOUNT"), QVariant(QString()));
        QCOMPARE(GetFieldMaxValue("ORDERS", "AMOUNT"), QVariant(QString()));
        QCOMPARE(GetFieldMinDate("ORDERS", "ODATE"), today);
        QCOMPARE(GetFieldMaxDate("ORDERS", "ODATE"), today);

        m_fx->exec("INSERT INTO ORDERS VALUES ('A', 10.5, NULL, 1)");
        m_fx->exec("INSERT INTO ORDERS VALUES ('B', 3, NULL, 2)");
        m_fx->exec("INSERT INTO ORDERS VALUES ('C', 7, NULL, 2)");
        QCOMPARE(GetFieldMinValue("ORDERS", "AMOUNT").toDouble(), 3.0);
        QCOMPARE(GetFieldMaxValue("ORDERS", "AMOUNT").toDouble(), 10.5);
        // The third argument is a filter: of the KIND=2 rows B and C, the largest code is C, while
        // a filter that matches no row gives the empty-string result again.
        QCOMPARE(GetFieldMaxValue("ORDERS", "CODE", "KIND=2").toString(), QString("C"));
        QCOMPARE(GetFieldMinValue("ORDERS", "AMOUNT", "KIND=2").toDouble(), 3.0);
        QCOMPARE(GetFieldMaxValue("ORDERS", "AMOUNT", "KIND=9"), QVariant(QString()));
        // Only nulls in the column.
        QCOMPARE(GetFieldMaxDate("ORDERS", "ODATE"), today);
    }

    void statementShape()
    {
        QStringList statements;
        SqlHookListener hook([&](const SqlStatementEvent &e) { statements << e.sql; });
        GetFieldMaxValue("orders", "amount", "KIND=1");
        QCOMPARE(statements.size(), 1);
        // Table and field come out upper case and the filter is wrapped in parentheses; startsWith
        // leaves room for whatever follows the filter.
        QVERIFY2(statements.first().startsWith("SELECT MAX(AMOUNT) AS RESULTVALUE FROM ORDERS WHERE (KIND=1)"),
                 qPrintable(statements.first()));
    }

    void namesAreChecked_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::newRow("field with a statement") << "ORDERS" << "AMOUNT) FROM ORDERS; DELETE FROM ORDERS; --";
        QTest::newRow("table with a statement") << "ORDERS; DELETE FROM ORDERS" << "AMOUNT";
        QTest::newRow("empty field") << "ORDERS" << "";
    }
    void namesAreChecked()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QStringList statements;
        SqlHookListener hook([&](const SqlStatementEvent &e) { statements << e.sql; });
        // Each bad name must raise EDatabaseError, and the empty statement list afterwards shows
        // the check happens before anything reaches the database.
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, GetFieldMaxValue(table, field));
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, GetFieldMinDate(table, field));
        QVERIFY(statements.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKxFieldRange)
#include "tst_kxfieldrange.moc"
