// The query-scheme compiler: every operator, AND/OR, parentheses, the detail join, quotes
// and wildcards in values, and what it refuses (an unknown operator or field, BETWEEN
// without its second value, unbalanced parentheses, a missing relation); the tables read
// back from a compiled statement; and compiled statements run on a real SQLite file.

#include "framework/ui/panels/KxFilterSql.h"
#include "tests/support/TempCatalogue.h"

#include <QSqlQuery>
#include <QtTest>

// Lets a list of filter lines travel as a QTest data column, which the data-driven tests need for
// QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(QList<KxFilterLine>)

namespace {

// Builds one filter line. The expected statements show how its flags compile: relation 1 joins the
// line with AND, 2 with OR, and 0 adds nothing. The left flag opens a parenthesis before the
// condition and the right flag closes one after it.
KxFilterLine fl(int relation, const QString &fld, const QString &calc, const QString &d1, const QString &d2 = {},
                bool left = false, bool right = false)
{
    KxFilterLine l;
    l.relation = relation;
    l.fld = fld;
    l.calc = calc;
    l.data1 = d1;
    l.data2 = d2;
    l.leftQuote = left;
    l.rightQuote = right;
    return l;
}

// The field list each line's field is checked against. The A names belong to the master table and
// the B names to the detail table, so B names need a detail table to be accepted.
const QStringList kFields{"A.CODE", "A.CUST", "A.AMOUNT", "B.ITEM", "B.QTY"};

} // namespace

class TestFilterSql : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compiles_data()
    {
        QTest::addColumn<QList<KxFilterLine>>("lines");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("sql");
        // The master name is passed as "orders" and comes back upper-cased with alias A. DISTINCT
        // keeps one key per order even when a join repeats it.
        const QString head = "SELECT DISTINCT A.ERI FROM ORDERS A";
        // With a detail table, its rows are joined as alias B on B.MASTERI=A.ERI, even when no
        // line uses a B field.
        const QString join = head + " LEFT OUTER JOIN ORDERLINE B ON A.ERI=B.MASTERI";
        QTest::newRow("no lines") << QList<KxFilterLine>{} << "" << head;
        QTest::newRow("no lines, detail") << QList<KxFilterLine>{} << "ORDERLINE" << join;
        // Operators match regardless of case ("like" and "LIKE"). LIKE wraps the value in % on
        // both sides, LLIKE only after it, and RLIKE only before it. Every LIKE form declares the
        // backslash as its escape.
        const QList<QPair<QString, QString>> simple{{"=", "A.CUST = 'C1'"},  {">", "A.CUST > 'C1'"},
                                                    {"<", "A.CUST < 'C1'"},  {">=", "A.CUST >= 'C1'"},
                                                    {"<=", "A.CUST <= 'C1'"}, {"<>", "A.CUST <> 'C1'"},
                                                    {"like", "A.CUST LIKE '%C1%' ESCAPE '\\'"},
                                                    {"LLIKE", "A.CUST LIKE 'C1%' ESCAPE '\\'"},
                                                    {"RLIKE", "A.CUST LIKE '%C1' ESCAPE '\\'"},
                                                    {"NOT LIKE", "A.CUST NOT LIKE '%C1%' ESCAPE '\\'"}};
        for (const auto &[op, text] : simple)
            QTest::newRow(qPrintable("operator " + op)) << QList<KxFilterLine>{fl(0, "A.CUST", op, "C1")} << ""
                                                         << head + " WHERE " + text;
        // BETWEEN gets its own parentheses, and both values are quoted like every other value.
        QTest::newRow("between") << QList<KxFilterLine>{fl(0, "A.AMOUNT", "BETWEEN", "100", "300")} << ""
                                 << head + " WHERE (A.AMOUNT BETWEEN '100' AND '300')";
        // Tracing the three lines gives: the first opens "(", the second adds OR and closes ")",
        // and the third adds AND. The parentheses carry a space on their inner side.
        QTest::newRow("and or parentheses")
            << QList<KxFilterLine>{fl(0, "A.CUST", "=", "C1", {}, true), fl(2, "A.CUST", "=", "C2", {}, false, true),
                                   fl(1, "B.QTY", ">", "2")}
            << "ORDERLINE"
            << join + " WHERE ( A.CUST = 'C1' OR A.CUST = 'C2' ) AND B.QTY > '2'";
        // For the value O'1_%, the quote is doubled, the _ and % are escaped with a backslash, and
        // the LIKE then adds % on each side.
        QTest::newRow("quote and wildcard")
            << QList<KxFilterLine>{fl(0, "A.CODE", "LIKE", "O'1_%")} << ""
            << head + " WHERE A.CODE LIKE '%O''1\\_\\%%' ESCAPE '\\'";
        // A line with no field and no value is dropped. The next line then becomes the first
        // emitted line, so its AND is dropped too.
        QTest::newRow("blank line skipped")
            << QList<KxFilterLine>{fl(0, "", "=", ""), fl(1, "A.CUST", "=", "C1")} << "" << head + " WHERE A.CUST = 'C1'";
        // The first emitted line never gets AND or OR, whatever its relation says.
        QTest::newRow("first relation ignored") << QList<KxFilterLine>{fl(2, "A.CUST", "=", "C1")} << ""
                                                << head + " WHERE A.CUST = 'C1'";
    }

    void compiles()
    {
        QFETCH(QList<KxFilterLine>, lines);
        QFETCH(QString, detail);
        QFETCH(QString, sql);
        QString out, error;
        QVERIFY2(KxFilterSql::compile(lines, "orders", detail, kFields, out, error), qPrintable(error));
        QCOMPARE(out, sql);
        QString m, d;
        // The compiled statement must read back to the same tables. The detail comes back
        // upper-cased, or empty when there was no join.
        QVERIFY(KxFilterSql::tablesOf(out, m, d));
        QCOMPARE(m, QString("ORDERS"));
        QCOMPARE(d, detail.toUpper());
    }

    void refuses_data()
    {
        QTest::addColumn<QList<KxFilterLine>>("lines");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("fragment");
        // An operator carrying SQL text is refused rather than pasted into the statement. The
        // error text must contain the fragment given for each row.
        QTest::newRow("unknown operator")
            << QList<KxFilterLine>{fl(0, "A.CUST", "= '1' OR 1=1 --", "x")} << "" << "比较方式";
        QTest::newRow("empty operator") << QList<KxFilterLine>{fl(0, "A.CUST", "", "x")} << "" << "比较方式";
        QTest::newRow("unknown field") << QList<KxFilterLine>{fl(0, "A.NOTE", "=", "x")} << "" << "栏位";
        QTest::newRow("field with text") << QList<KxFilterLine>{fl(0, "A.CUST OR 1=1", "=", "x")} << "" << "栏位";
        // A second value of only a space counts as missing.
        QTest::newRow("between without second")
            << QList<KxFilterLine>{fl(0, "A.AMOUNT", "BETWEEN", "1", " ")} << "" << "两个值";
        // One row has a parenthesis opened and never closed; the next has one closed before any
        // was opened.
        QTest::newRow("open parenthesis") << QList<KxFilterLine>{fl(0, "A.CUST", "=", "1", {}, true)} << ""
                                          << "括号";
        QTest::newRow("close before open") << QList<KxFilterLine>{fl(0, "A.CUST", "=", "1", {}, false, true)} << ""
                                           << "括号";
        // Every line after the first needs a relation; 0 there is refused.
        QTest::newRow("missing relation")
            << QList<KxFilterLine>{fl(0, "A.CUST", "=", "1"), fl(0, "A.CODE", "=", "2")} << "" << "关系";
        // Names that do not parse as themselves, and a detail field without a detail table.
        QTest::newRow("keyword field") << QList<KxFilterLine>{fl(0, "A.SELECT", "=", "x")} << "" << "栏位";
        QTest::newRow("dotted field") << QList<KxFilterLine>{fl(0, "A.CUST.X", "=", "x")} << "" << "栏位";
        QTest::newRow("bracketed field") << QList<KxFilterLine>{fl(0, "A.[CUST]", "=", "x")} << "" << "栏位";
        // B.QTY is in the field list, but without a detail table there is no alias B to refer to.
        QTest::newRow("detail field without a detail table")
            << QList<KxFilterLine>{fl(0, "B.QTY", "=", "1")} << "" << "栏位";
        // A NUL character is refused in either value.
        QTest::newRow("a NUL in a value") << QList<KxFilterLine>{fl(0, "A.CUST", "=", QString("C") + QChar(u'\0'))}
                                          << "" << "NUL";
        QTest::newRow("a NUL in the second value")
            << QList<KxFilterLine>{fl(0, "A.AMOUNT", "BETWEEN", "1", QString("2") + QChar(u'\0'))} << "" << "NUL";
    }

    // Table names that would not parse as themselves or read back from the statement.
    void refusesTableNames_data()
    {
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("detail");
        QTest::newRow("bracketed") << "[ORDERS]" << "";
        QTest::newRow("dotted") << "dbo.ORDERS" << "";
        QTest::newRow("keyword") << "SELECT" << "";
        QTest::newRow("not ASCII") << "订单" << "";
        QTest::newRow("keyword detail") << "ORDERS" << "WHERE";
        QTest::newRow("dotted detail") << "ORDERS" << "x..ORDERLINE";
    }
    // With no lines and no field list, only the table names can make the compile fail.
    void refusesTableNames()
    {
        QFETCH(QString, master);
        QFETCH(QString, detail);
        QString out, error;
        QVERIFY(!KxFilterSql::compile({}, master, detail, {}, out, error));
        QVERIFY(out.isEmpty());
        QVERIFY2(error.contains("名称不合法"), qPrintable(error));
    }

    void refuses()
    {
        QFETCH(QList<KxFilterLine>, lines);
        QFETCH(QString, detail);
        QFETCH(QString, fragment);
        QString out, error;
        // A refused compile must also leave the output empty, so no partial statement can be used.
        QVERIFY(!KxFilterSql::compile(lines, "ORDERS", detail, kFields, out, error));
        QVERIFY(out.isEmpty());
        QVERIFY2(error.contains(fragment), qPrintable(error));
    }

    // With an empty field list, any plain name on alias A passes. A B name without a detail table
    // is refused, as is a name with extra characters or a master name with trailing text.
    void withoutFieldListOnlyPlainNamesOfTheTables()
    {
        QString out, error;
        QVERIFY(KxFilterSql::compile({fl(0, "A.NOTE", "=", "x")}, "ORDERS", "", {}, out, error));
        QVERIFY(!KxFilterSql::compile({fl(0, "B.QTY", "=", "1")}, "ORDERS", "", {}, out, error));
        QVERIFY(!KxFilterSql::compile({fl(0, "A.X)--", "=", "1")}, "ORDERS", "", {}, out, error));
        QVERIFY(!KxFilterSql::compile({}, "ORDERS; DROP", "", {}, out, error));
    }

    // Only the compile's own shape reads back: SELECT DISTINCT A.ERI FROM. Keyword case does not
    // matter.
    void foreignStatementsAreNotReadBack()
    {
        QString m, d;
        QVERIFY(!KxFilterSql::tablesOf("SELECT ERI FROM ORDERS", m, d));
        QVERIFY(!KxFilterSql::tablesOf("DELETE FROM ORDERS", m, d));
        QVERIFY(KxFilterSql::tablesOf("select distinct A.ERI from ORDERS A where A.CODE = 'x'", m, d));
    }

    // The tables of a compiled statement as SQL may write them: an alias after AS, a table
    // in its schema, comments between the words (a comment's text is no name).
    void tablesAsSqlWritesThem_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("detail");
        // The rows show what tablesOf accepts. An alias may follow AS, and a schema prefix is
        // dropped. Bracketed names are unquoted and upper-cased ("[Orders]" gives ORDERS).
        // Comments are skipped, LEFT JOIN needs no OUTER, and a quote inside a comment opens no
        // string.
        QTest::newRow("AS") << "SELECT DISTINCT A.ERI FROM ORDERS AS A" << "ORDERS" << "";
        QTest::newRow("schema") << "SELECT DISTINCT A.ERI FROM main.ORDERS A" << "ORDERS" << "";
        QTest::newRow("quoted schema") << "SELECT DISTINCT A.ERI FROM [dbo].[Orders] A WHERE A.CODE='x'" << "ORDERS" << "";
        QTest::newRow("comment") << "SELECT DISTINCT A.ERI FROM ORDERS /* A */ A" << "ORDERS" << "";
        QTest::newRow("line comment") << "SELECT DISTINCT A.ERI -- keys\nFROM ORDERS A" << "ORDERS" << "";
        QTest::newRow("join AS") << "SELECT DISTINCT A.ERI FROM ORDERS AS A LEFT OUTER JOIN main.ORDERLINE AS B ON "
                                    "A.ERI=B.MASTERI WHERE B.QTY = '1'"
                                 << "ORDERS" << "ORDERLINE";
        QTest::newRow("left join") << "SELECT DISTINCT A.ERI FROM ORDERS A LEFT JOIN ORDERLINE B ON A.ERI = B.MASTERI"
                                   << "ORDERS" << "ORDERLINE";
        QTest::newRow("a comment's quote") << "SELECT DISTINCT A.ERI FROM ORDERS A WHERE A.CODE='--x' /* ' */" << "ORDERS" << "";
    }
    void tablesAsSqlWritesThem()
    {
        QFETCH(QString, statement);
        QFETCH(QString, master);
        QFETCH(QString, detail);
        QString m, d;
        QVERIFY(KxFilterSql::tablesOf(statement, m, d));
        QCOMPARE(m, master);
        QCOMPARE(d, detail);
        // The master must carry alias A, since A.ERI is what is selected; a comment never closed
        // is refused as well.
        QVERIFY(!KxFilterSql::tablesOf("SELECT DISTINCT A.ERI FROM ORDERS B", m, d));
        QVERIFY(!KxFilterSql::tablesOf("SELECT DISTINCT A.ERI FROM ORDERS /* x", m, d));
    }

    void compiledStatementRunsOnSqlite()
    {
        TempCatalogue cat;
        QSqlDatabase db = cat.open("S", "fs_sqlite");
        cat.createTable("fs_sqlite", "ORDERS", {"ERI VARCHAR(16)", "CODE VARCHAR(10)", "CUST VARCHAR(10)"});
        cat.createTable("fs_sqlite", "ORDERLINE", {"ERI VARCHAR(16)", "MASTERI VARCHAR(16)", "QTY INTEGER"});
        cat.exec("fs_sqlite", "INSERT INTO ORDERS VALUES ('1','O''1','C1'),('2','O2','C2'),('3','O3','C3')");
        // Order 1's code holds a quote, and order 2 has two lines whose quantity is above 4.
        cat.exec("fs_sqlite", "INSERT INTO ORDERLINE VALUES ('L1','1',1),('L2','2',5),('L3','2',6),('L4','3',9)");
        QString sql, error;
        // This compiles to (A.CODE LIKE '%O''%' OR B.QTY > '4') AND A.CUST <> 'C3'. SQLite
        // compares the INTEGER column numerically with '4'. Order 1 matches by its code and order
        // 2 by its quantities, 5 and 6. Order 3's quantity 9 matches, but its customer C3 is
        // excluded, which leaves {"1","2"}.
        QVERIFY(KxFilterSql::compile({fl(0, "A.CODE", "LIKE", "O'", {}, true), fl(2, "B.QTY", ">", "4", {}, false, true),
                                      fl(1, "A.CUST", "<>", "C3")},
                                     "ORDERS", "ORDERLINE", kFields, sql, error));
        QSqlQuery q(db);
        // ORDER BY is appended so the keys come back in a fixed order.
        QVERIFY2(KxSql::exec(db, q, sql + " ORDER BY A.ERI"), qPrintable(q.lastError().text()));
        QStringList got;
        while (q.next())
            got << q.value(0).toString();
        QCOMPARE(got, (QStringList{"1", "2"}));
    }

    void operatorCaptions()
    {
        // Eleven operators: the ten in the simple list plus BETWEEN. Caption lookup ignores case,
        // and an unknown operator gives an empty caption.
        QCOMPARE(KxFilterSql::operators().size(), 11);
        QCOMPARE(KxFilterSql::operatorCaption("between"), QString("在..与..之间"));
        QCOMPARE(KxFilterSql::operatorCaption("LLIKE"), QString("左边包含"));
        QCOMPARE(KxFilterSql::operatorCaption("~"), QString());
    }
};

// Runs the tests under a core application, with no GUI objects needed.
QTEST_GUILESS_MAIN(TestFilterSql)
#include "tst_filtersql.moc"
