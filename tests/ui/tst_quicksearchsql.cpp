// What the quick-search strip writes into its data set: the condition table (kinds,
// exact and partial, empty slots, "*", quotes, wildcards, numbers with letters, dates),
// the extra and scheme conditions kept on every search, the expressions resolved from
// the select list, and every built condition run on a real SQLite table.

#include "framework/ui/panels/KxQuickSearchSql.h"
#include "framework/ui/panels/KxSqlText.h"
#include "platform/vcl/DataSetTypes.h"
#include "tests/support/TempCatalogue.h"

#include <QSqlQuery>
#include <QtTest>

using Slot = KxQuickSearchSlot;
// Registers the slot list as a metatype so that it can be a QTest data column.
Q_DECLARE_METATYPE(QList<KxQuickSearchSlot>)

namespace {

// The field name is the part after the last dot, so "ORDERS.CODE" gives "CODE". A name with no
// dot, such as "D", stays whole. The expression keeps the full qualified text, and that text is
// what appears in the built condition.
Slot textSlot(const QString &expr, const QString &text)
{
    Slot s;
    s.fieldName = expr.section(u'.', -1);
    s.expression = expr;
    s.kind = Slot::Text;
    s.text = text;
    return s;
}

Slot numberSlot(const QString &expr, const QString &text)
{
    Slot s = textSlot(expr, text);
    s.kind = Slot::Number;
    return s;
}

Slot dateSlot(const QString &expr, const QDate &d)
{
    // Starts from an empty text so that only the date carries a value, and an invalid QDate leaves
    // the slot empty.
    Slot s = textSlot(expr, QString());
    s.kind = Slot::Date;
    s.date = d;
    return s;
}

} // namespace

class TestQuickSearchSql : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The where column is the exact expected string. allRows is true when no slot adds a
    // condition, whether every slot is empty or one holds "*".
    void conditions_data()
    {
        QTest::addColumn<QList<Slot>>("slotList");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("allRows");

        // This is a scheme condition used as an opaque string. Rows pass it either bare or with a
        // leading " and ". Either way it comes back wrapped in parentheses.
        const QString pub = QStringLiteral("EXISTS (SELECT 1 FROM (S) AS C WHERE C.ERI=ORDERS.ERI)");
        // A partial text search uppercases both the column and the value and wraps the value in %
        // for LIKE. The ESCAPE clause declares backslash as the escape character.
        QTest::newRow("text part") << QList<Slot>{textSlot("ORDERS.CODE", "o1")} << false << "" << ""
                                   << "(UPPER(ORDERS.CODE) LIKE '%O1%' ESCAPE '\\')" << false;
        // An exact search trims the blanks around the value, so " o1 " becomes 'O1' and is
        // compared with =.
        QTest::newRow("text exact") << QList<Slot>{textSlot("ORDERS.CODE", " o1 ")} << true << "" << ""
                                    << "(UPPER(ORDERS.CODE) = 'O1')" << false;
        // A single quote inside the value is doubled: it's becomes 'IT''S'.
        QTest::newRow("quote doubled") << QList<Slot>{textSlot("ORDERS.NOTE", "it's")} << true << "" << ""
                                       << "(UPPER(ORDERS.NOTE) = 'IT''S')" << false;
        // The pattern characters %, _ and [ are each preceded by a backslash, and letters are
        // uppercased, so "5%_[x" becomes '%5\%\_\[X%'. Each "\\" in the C++ literal is one
        // backslash.
        QTest::newRow("wildcards escaped") << QList<Slot>{textSlot("ORDERS.NOTE", "5%_[x")} << false << "" << ""
                                           << "(UPPER(ORDERS.NOTE) LIKE '%5\\%\\_\\[X%' ESCAPE '\\')" << false;
        // A partial number search becomes >=. The text is trimmed first, so " 12.5 " gives 12.5.
        QTest::newRow("number part") << QList<Slot>{numberSlot("ORDERS.AMOUNT", " 12.5 ")} << false << "" << ""
                                     << "(ORDERS.AMOUNT >= 12.5)" << false;
        // The number is normalised before it is written, so "+.5" becomes 0.5.
        QTest::newRow("number exact") << QList<Slot>{numberSlot("ORDERS.AMOUNT", "+.5")} << true << "" << ""
                                      << "(ORDERS.AMOUNT = 0.5)" << false;
        // A partial date search means "from the start of that day on".
        QTest::newRow("date part") << QList<Slot>{dateSlot("ORDERS.ORDDATE", QDate(2024, 5, 3))} << false << "" << ""
                                   << "(ORDERS.ORDDATE >= '2024-05-03 00:00:00')" << false;
        // An exact date is a half-open day, from 3 May 00:00 up to but not including 4 May 00:00.
        // Any time within the 3rd therefore matches.
        QTest::newRow("date exact") << QList<Slot>{dateSlot("ORDERS.ORDDATE", QDate(2024, 5, 3))} << true << "" << ""
                                    << "((ORDERS.ORDDATE >= '2024-05-03 00:00:00' AND ORDERS.ORDDATE < '2024-05-04 00:00:00'))" << false;
        // The empty first slot is skipped without leaving a dangling AND in front of the second
        // slot's condition.
        QTest::newRow("empty first, second filled")
            << QList<Slot>{textSlot("ORDERS.CODE", ""), textSlot("ORDERS.CUST", "c1")} << false << "" << ""
            << "(UPPER(ORDERS.CUST) LIKE '%C1%' ESCAPE '\\')" << false;
        QTest::newRow("two slots") << QList<Slot>{textSlot("ORDERS.CODE", "o"), numberSlot("ORDERS.AMOUNT", "5")}
                                   << true << "" << ""
                                   << "(UPPER(ORDERS.CODE) = 'O') AND (ORDERS.AMOUNT = 5)" << false;
        // The extra condition is wrapped in parentheses. The scheme's leading " and " is dropped
        // before it is wrapped, so each part is joined by exactly one AND.
        QTest::newRow("extra and scheme joined")
            << QList<Slot>{numberSlot("ORDERS.AMOUNT", "5")} << true << "ORDERS.CUST='C1'" << (" and " + pub)
            << "(ORDERS.AMOUNT = 5) AND (ORDERS.CUST='C1') AND (" + pub + ")" << false;
        // A "*" in any slot drops every slot condition, even the filled number. Extra and scheme
        // conditions are still kept, and allRows turns true.
        QTest::newRow("star keeps extra and scheme")
            << QList<Slot>{textSlot("ORDERS.CODE", "*"), numberSlot("ORDERS.AMOUNT", "5")} << false << "X=1" << pub
            << "(X=1) AND (" + pub + ")" << true;
        // A text of blanks and an invalid date both count as empty. Only the scheme remains.
        QTest::newRow("all empty keeps scheme")
            << QList<Slot>{textSlot("ORDERS.CODE", " "), dateSlot("ORDERS.ORDDATE", QDate())} << false << "" << pub
            << "(" + pub + ")" << true;
        // With no slot, extra or scheme condition, where is empty and allRows is true.
        QTest::newRow("all empty, nothing else") << QList<Slot>{textSlot("ORDERS.CODE", "")} << false << "" << ""
                                                 << "" << true;
        // A default-constructed slot, which has no field, is ignored.
        QTest::newRow("slot without field") << QList<Slot>{textSlot("ORDERS.CODE", "a"), Slot{}} << true << "" << ""
                                            << "(UPPER(ORDERS.CODE) = 'A')" << false;
    }

    void conditions()
    {
        QFETCH(QList<Slot>, slotList);
        QFETCH(bool, exact);
        QFETCH(QString, extra);
        QFETCH(QString, scheme);
        QFETCH(QString, where);
        QFETCH(bool, allRows);
        // The SQLite engine writes dates as 'yyyy-MM-dd hh:mm:ss'.
        const KxQuickSearchResult r = KxQuickSearchSql::build(slotList, exact, extra, scheme, SqlEngine::SQLite);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.where, where);
        QCOMPARE(r.allRows, allRows);
        // Nothing is ever glued to a neighbour.
        QVERIFY(!r.where.contains(QRegularExpression("\\dAND|AND\\s+and|\\band\\s+AND", QRegularExpression::CaseInsensitiveOption)));
    }

    // Each of these texts must be refused as a number rather than pasted into the SQL.
    void invalidNumbersAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("injection") << "1 or 1=1";
        QTest::newRow("letters") << "12abc";
        QTest::newRow("two points") << "1.2.3";
        QTest::newRow("comma") << "1,5";
        QTest::newRow("quote") << "5'";
    }

    void invalidNumbersAreRefused()
    {
        QFETCH(QString, text);
        const KxQuickSearchResult r =
            KxQuickSearchSql::build({numberSlot("ORDERS.AMOUNT", text)}, false, "", "", SqlEngine::SQLite);
        // A refusal yields no condition at all, and the error message names the trimmed text the
        // user typed.
        QVERIFY(!r.ok);
        QVERIFY(r.where.isEmpty());
        QVERIFY(r.error.contains(text.trimmed()));
    }

    // SQL Server dates are written in the compact yyyyMMdd hh:mm:ss form, with the same half-open
    // day: 1 Dec 2024 runs up to 2 Dec.
    void sqlServerDatesAreUnambiguous()
    {
        const KxQuickSearchResult r = KxQuickSearchSql::build({dateSlot("D", QDate(2024, 12, 1))}, true, "", "",
                                                              SqlEngine::SqlServer);
        QCOMPARE(r.where, QString("((D >= '20241201 00:00:00' AND D < '20241202 00:00:00'))"));
    }

    // resolveExpression looks up the select-list item whose alias or last name part matches the
    // field, ignoring case ("code" finds CODE). Commas inside parentheses do not split items. A
    // missing field or a bare "*" gives an empty string.
    void expressions_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expression");
        QTest::newRow("qualified") << "ERI,C.CODE,C.NAME" << "CODE" << "C.CODE";
        QTest::newRow("as") << "ERI, CODE AS C" << "C" << "CODE";
        QTest::newRow("function with comma") << "ERI,ISNULL(X,0) AS Q,Y" << "Q" << "ISNULL(X,0)";
        QTest::newRow("alias by blank") << "A.NAME NM" << "NM" << "A.NAME";
        QTest::newRow("plain") << "ERI,CODE" << "code" << "CODE";
        QTest::newRow("absent") << "ERI,CODE" << "NAME" << "";
        QTest::newRow("star") << "*" << "CODE" << "";
    }

    void expressions()
    {
        QFETCH(QString, select);
        QFETCH(QString, field);
        QFETCH(QString, expression);
        QCOMPARE(KxQuickSearchSql::resolveExpression(select, field), expression);
    }

    // The conditions run as written on a real table: the quote, the wildcard, the date.
    void conditionsRunOnSqlite_data()
    {
        QTest::addColumn<QList<Slot>>("slotList");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QStringList>("codes");
        // "o'neil" finds "Mr O'Neil" because both sides are uppercased and the quote is doubled.
        QTest::newRow("apostrophe") << QList<Slot>{textSlot("NOTE", "o'neil")} << false << QStringList{"B"};
        QTest::newRow("percent literal") << QList<Slot>{textSlot("NOTE", "50%")} << false << QStringList{"C"};
        QTest::newRow("underscore literal") << QList<Slot>{textSlot("NOTE", "a_b")} << false << QStringList{"D"};
        // An exact text search on "a" finds only code A, despite the case difference.
        QTest::newRow("case-insensitive exact") << QList<Slot>{textSlot("CODE", "a")} << true << QStringList{"A"};
        // From 2 May, everything but A (1 May) matches, including the date-times bound in the T
        // form.
        QTest::newRow("date from") << QList<Slot>{dateSlot("ORDDATE", QDate(2024, 5, 2))} << false
                                   << QStringList{"B", "C", "D", "E", "F"};
        // On 2 May, E's "2024-05-02T09:30…" sorts after "2024-05-02 00:00:00" because 'T' sorts
        // after a blank. It also sorts before "2024-05-03 00:00:00", so B, E and F match.
        QTest::newRow("date exact") << QList<Slot>{dateSlot("ORDDATE", QDate(2024, 5, 2))} << true
                                    << QStringList{"B", "E", "F"};
        // AMOUNT >= 30 keeps C (30), D (40), E (50) and F (60).
        QTest::newRow("number") << QList<Slot>{numberSlot("AMOUNT", "30")} << false << QStringList{"C", "D", "E", "F"};
    }

    void conditionsRunOnSqlite()
    {
        QFETCH(QList<Slot>, slotList);
        QFETCH(bool, exact);
        QFETCH(QStringList, codes);
        // Each data row gets its own catalogue and table T, so the six rows below are the only
        // ones present.
        TempCatalogue cat;
        QSqlDatabase db = cat.open("S", "qs_sqlite");
        cat.createTable("qs_sqlite", "T", {"CODE VARCHAR(4)", "NOTE VARCHAR(40)", "ORDDATE DATETIME", "AMOUNT DECIMAL(18,2)"});
        const QList<QVariantList> rows{{"A", "plain", "2024-05-01 00:00:00", 10},
                                       {"B", "Mr O'Neil", "2024-05-02 00:00:00", 20},
                                       {"C", "50% off", "2024-05-03 10:00:00", 30},
                                       {"D", "a_b", "2024-06-01 00:00:00", 40}};
        for (const QVariantList &r : rows)
            cat.exec("qs_sqlite", "INSERT INTO T VALUES (?,?,?,?)", r);
        // Date-times as the data layer binds them ("2024-05-02T09:30:00.000"): within the day.
        cat.exec("qs_sqlite", "INSERT INTO T VALUES (?,?,?,?)",
                 {"E", "bound", QDateTime(QDate(2024, 5, 2), QTime(9, 30)), 50});
        cat.exec("qs_sqlite", "INSERT INTO T VALUES (?,?,?,?)",
                 {"F", "bound midnight", QDateTime(QDate(2024, 5, 2), QTime(0, 0)), 60});
        const KxQuickSearchResult r = KxQuickSearchSql::build(slotList, exact, "", "", SqlEngine::SQLite);
        QVERIFY(r.ok);
        QSqlQuery q(db);
        // The built condition is pasted after WHERE unchanged. ORDER BY CODE makes the result
        // order match the expected list.
        QVERIFY2(KxSql::exec(db, q, "SELECT CODE FROM T WHERE " + r.where + " ORDER BY CODE"), qPrintable(q.lastError().text()));
        QStringList got;
        while (q.next())
            got << q.value(0).toString();
        QCOMPARE(got, codes);
    }

    // Every string type searches as text, both date types as dates, and both BCD and integer as
    // numbers.
    void kindsOfFieldTypes()
    {
        QCOMPARE(KxQuickSearchSql::kindOfType(int(kx::FieldType::String)), Slot::Text);
        QCOMPARE(KxQuickSearchSql::kindOfType(int(kx::FieldType::Date)), Slot::Date);
        QCOMPARE(KxQuickSearchSql::kindOfType(int(kx::FieldType::DateTime)), Slot::Date);
        QCOMPARE(KxQuickSearchSql::kindOfType(int(kx::FieldType::BCD)), Slot::Number);
        QCOMPARE(KxQuickSearchSql::kindOfType(int(kx::FieldType::Integer)), Slot::Number);
    }
};

QTEST_GUILESS_MAIN(TestQuickSearchSql)
#include "tst_quicksearchsql.moc"
