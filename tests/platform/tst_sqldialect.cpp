/*
 * Data-driven QtTest checks of SqlDialect. It covers rewriting T-SQL as SQLite text, with and
 * without functions registered on the connection, and date-time literals for each engine. It also
 * covers which decimal texts SQLite keeps exactly, wrapping a select in a count, where a quoted
 * literal or name ends, and splitting a list at its top-level commas. Each checking slot has a
 * matching _data slot: QtTest runs it first to build named rows, then runs the check once per row,
 * which fetches the columns and compares the dialect's result. generatedSplitList instead runs a
 * seeded generator of random lists.
 */
#include "platform/sql/SqlDialect.h"
#include "tests/platform/support_sqllists.h"

#include <QtTest>

class TestSqlDialect : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toSQLite_data();
    void toSQLite();
    void withoutFunctions_data();
    void withoutFunctions();
    void dateTimeLiteral_data();
    void dateTimeLiteral();
    void sqliteKeepsDecimal_data();
    void sqliteKeepsDecimal();
    void countStatement_data();
    void countStatement();
    void quotedEnd_data();
    void quotedEnd();
    void splitList_data();
    void splitList();
    void generatedSplitList();
};

void TestSqlDialect::toSQLite_data()
{
    // Rows compare whole strings exactly, so every blank in the expected text matters; in "top
    // before semicolon and blanks" the two blanks after the semicolon must survive.
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QString>("sqlite");

    // statements as the framework writes them
    QTest::newRow("poll unchanged")
        << "SELECT ERI,ACTTIME,CONTENT,DESCRIPTION,MSGPHONE FROM EVENTS WHERE  SENDMSG=0 AND NEEDSHTMSG=1 AND LEN(MSGPHONE)=11 ORDER BY ACTTIME"
        << "SELECT ERI,ACTTIME,CONTENT,DESCRIPTION,MSGPHONE FROM EVENTS WHERE  SENDMSG=0 AND NEEDSHTMSG=1 AND LEN(MSGPHONE)=11 ORDER BY ACTTIME";
    QTest::newRow("mark sent unchanged")
        << "UPDATE EVENTS SET SENDMSG=1,EXPTIME=? WHERE ERI=?" << "UPDATE EVENTS SET SENDMSG=1,EXPTIME=? WHERE ERI=?";
    QTest::newRow("seq update cat..table")
        << "Update TOVIN..SeqCount set SeqCount=SeqCount+1" << "Update SeqCount set SeqCount=SeqCount+1";
    // Two rewrites meet in one statement: TOP 1 becomes LIMIT 1 at the end, and the catalogue
    // before .. is dropped.
    QTest::newRow("seq select top and cat..table")
        << "Select Top 1 SeqCount from TOVIN..SeqCount" << "Select SeqCount from SeqCount LIMIT 1";
    QTest::newRow("customer query isnull in sub-select")
        << " SELECT A.CODE AS CUST,(SELECT ISNULL(SUM(AMT-RCVAMT),0) AS AMT FROM BILRCVDY2 WHERE CUST=A.CODE AND BILDATE<='2024/05/01') AS AMT FROM CUSTOMER A ORDER BY A.CODE"
        << " SELECT A.CODE AS CUST,(SELECT IFNULL(SUM(AMT-RCVAMT),0) AS AMT FROM BILRCVDY2 WHERE CUST=A.CODE AND BILDATE<='2024/05/01') AS AMT FROM CUSTOMER A ORDER BY A.CODE";

    // ISNULL
    QTest::newRow("isnull lower case, blank before paren") << "select isnull (a,0) from t" << "select IFNULL (a,0) from t";
    QTest::newRow("isnull as column name untouched") << "select ISNULL from t" << "select ISNULL from t";
    QTest::newRow("x.isnull( untouched") << "select t.ISNULL(a) from t" << "select t.ISNULL(a) from t";
    QTest::newRow("isnull in string untouched") << "select 'ISNULL(a,b)' from t" << "select 'ISNULL(a,b)' from t";
    QTest::newRow("isnull in comment untouched") << "select a -- ISNULL(a,b)\nfrom t" << "select a -- ISNULL(a,b)\nfrom t";
    QTest::newRow("isnull in block comment untouched") << "select /* ISNULL( */ a from t" << "select /* ISNULL( */ a from t";

    // TOP
    QTest::newRow("top n") << "SELECT TOP 10 * FROM T ORDER BY A" << "SELECT * FROM T ORDER BY A LIMIT 10";
    QTest::newRow("top (n)") << "SELECT TOP (5) A FROM T" << "SELECT A FROM T LIMIT 5";
    QTest::newRow("distinct top") << "SELECT DISTINCT TOP 3 A FROM T" << "SELECT DISTINCT A FROM T LIMIT 3";
    QTest::newRow("top before semicolon and blanks") << "SELECT TOP 1 A FROM T ;  " << "SELECT A FROM T LIMIT 1 ;  ";
    QTest::newRow("top before trailing comment") << "SELECT TOP 1 A FROM T -- last\n" << "SELECT A FROM T LIMIT 1 -- last\n";
    // Inside a sub-query the LIMIT goes before that sub-query's closing parenthesis, not at the
    // end of the whole text; the outer AND D=1 stays after it.
    QTest::newRow("top in sub-query")
        << "SELECT A FROM T WHERE B=(SELECT TOP 1 B FROM U ORDER BY C DESC) AND D=1"
        << "SELECT A FROM T WHERE B=(SELECT B FROM U ORDER BY C DESC LIMIT 1) AND D=1";
    QTest::newRow("top inner and outer")
        << "SELECT TOP 2 A,(SELECT TOP 1 X FROM U WHERE U.K=T.K) FROM T"
        << "SELECT A,(SELECT X FROM U WHERE U.K=T.K LIMIT 1) FROM T LIMIT 2";
    QTest::newRow("two statements") << "SELECT TOP 1 A FROM T; SELECT TOP 2 B FROM U"
                                    << "SELECT A FROM T LIMIT 1; SELECT B FROM U LIMIT 2";
    // In these rows (a parameter count, PERCENT, a UNION) the expected text equals the input, so
    // TOP stays as written.
    QTest::newRow("top with param kept") << "SELECT TOP (?) A FROM T WHERE B=?" << "SELECT TOP (?) A FROM T WHERE B=?";
    QTest::newRow("top percent kept") << "SELECT TOP 10 PERCENT A FROM T" << "SELECT TOP 10 PERCENT A FROM T";
    QTest::newRow("top with union kept") << "SELECT TOP 1 A FROM T UNION SELECT B FROM U"
                                         << "SELECT TOP 1 A FROM T UNION SELECT B FROM U";
    QTest::newRow("top in string kept") << "SELECT 'SELECT TOP 1 A' FROM T" << "SELECT 'SELECT TOP 1 A' FROM T";
    // TOP with no count after it is taken as a column name.
    QTest::newRow("column named top kept") << "SELECT TOP FROM T" << "SELECT TOP FROM T";

    // catalogue..table
    QTest::newRow("cat..table in join") << "SELECT * FROM TOVIN..EVENTS E JOIN KX..USERS U ON E.SNDUSR=U.CODE"
                                        << "SELECT * FROM EVENTS E JOIN USERS U ON E.SNDUSR=U.CODE";
    // The bracketed catalogue and the dots go, but the brackets around the table name stay.
    QTest::newRow("bracketed cat..table") << "SELECT * FROM [TOVIN]..[EVENTS]" << "SELECT * FROM [EVENTS]";
    QTest::newRow("cat..table in string kept") << "SELECT 'TOVIN..EVENTS' FROM T" << "SELECT 'TOVIN..EVENTS' FROM T";
    QTest::newRow("cat.dbo.table") << "SELECT * FROM TOVIN.dbo.EVENTS WHERE A=1" << "SELECT * FROM EVENTS WHERE A=1";
    QTest::newRow("dbo.table") << "DELETE FROM dbo.EVENTS" << "DELETE FROM EVENTS";
    QTest::newRow("bracketed cat.dbo.table") << "SELECT * FROM [TOVIN].[dbo].[EVENTS]" << "SELECT * FROM [EVENTS]";
    QTest::newRow("column named dbo kept") << "SELECT dbo FROM T" << "SELECT dbo FROM T";
    QTest::newRow("table.column kept") << "SELECT E.ERI FROM EVENTS E" << "SELECT E.ERI FROM EVENTS E";

    // literals
    QTest::newRow("N prefix") << "SELECT * FROM T WHERE A=N'你好'" << "SELECT * FROM T WHERE A='你好'";
    QTest::newRow("column N kept") << "SELECT N FROM T WHERE N = 'x'" << "SELECT N FROM T WHERE N = 'x'";
    QTest::newRow("doubled quote in string") << "SELECT 'it''s ISNULL(' FROM T WHERE ISNULL(A,'')=''"
                                             << "SELECT 'it''s ISNULL(' FROM T WHERE IFNULL(A,'')=''";
    QTest::newRow("quoted identifier kept") << "SELECT \"ISNULL(\" FROM T" << "SELECT \"ISNULL(\" FROM T";

    // table hints
    QTest::newRow("with nolock") << "SELECT * FROM EVENTS WITH (NOLOCK) WHERE A=1" << "SELECT * FROM EVENTS WHERE A=1";
    QTest::newRow("cte kept") << "WITH X AS (SELECT 1 AS A) SELECT * FROM X" << "WITH X AS (SELECT 1 AS A) SELECT * FROM X";

    // CONVERT
    QTest::newRow("convert varchar") << "SELECT CONVERT(varchar, A) FROM T" << "SELECT CAST(A AS TEXT) FROM T";
    QTest::newRow("convert varchar(20) with isnull")
        << "SELECT CONVERT(VARCHAR(20), ISNULL(A,0)) FROM T" << "SELECT CAST(IFNULL(A,0) AS TEXT) FROM T";
    QTest::newRow("convert int") << "SELECT CONVERT(int, '12')" << "SELECT CAST('12' AS INTEGER)";
    QTest::newRow("convert with style kept") << "SELECT CONVERT(varchar, GETDATE(), 120)"
                                             << "SELECT CONVERT(varchar, GETDATE(), 120)";

    // functions registered on the connection stay as written
    QTest::newRow("registered functions kept") << "SELECT LEN(A), GETDATE(), CHARINDEX('a', B), DATALENGTH(C) FROM T"
                                               << "SELECT LEN(A), GETDATE(), CHARINDEX('a', B), DATALENGTH(C) FROM T";
    // Named parameters and colons inside literals pass through unchanged.
    QTest::newRow("named parameters kept") << "SELECT * FROM T WHERE A=:ERI AND B='x:y'"
                                           << "SELECT * FROM T WHERE A=:ERI AND B='x:y'";
}

void TestSqlDialect::toSQLite()
{
    QFETCH(QString, tsql);
    QFETCH(QString, sqlite);
    QCOMPARE(SqlDialect::toSQLite(tsql), sqlite);
}

void TestSqlDialect::withoutFunctions_data()
{
    QTest::addColumn<QString>("tsql");
    QTest::addColumn<QString>("sqlite");
    // With Functions::Missing each function is rewritten into SQLite built-ins. LEN becomes LENGTH
    // of the value with trailing blanks trimmed, matching T-SQL LEN, which does not count them.
    QTest::newRow("len") << "SELECT * FROM EVENTS WHERE LEN(MSGPHONE)=11"
                         << "SELECT * FROM EVENTS WHERE LENGTH(RTRIM(MSGPHONE,' '))=11";
    QTest::newRow("len nested isnull") << "SELECT LEN(ISNULL(A,'')) FROM T" << "SELECT LENGTH(RTRIM(IFNULL(A,''),' ')) FROM T";
    // DATALENGTH counts bytes, so the value is cast to BLOB before LENGTH.
    QTest::newRow("datalength") << "SELECT DATALENGTH(A) FROM T" << "SELECT LENGTH(CAST(A AS BLOB)) FROM T";
    QTest::newRow("getdate") << "SELECT GETDATE()" << "SELECT STRFTIME('%Y-%m-%d %H:%M:%f','now','localtime')";
    // CHARINDEX(needle, text) becomes INSTR(text, needle), with the two arguments swapped; the
    // three-argument form with a start position is kept as written.
    QTest::newRow("charindex") << "SELECT CHARINDEX('b', A) FROM T" << "SELECT INSTR(A,'b') FROM T";
    QTest::newRow("charindex with start kept") << "SELECT CHARINDEX('b', A, 2) FROM T"
                                               << "SELECT CHARINDEX('b', A, 2) FROM T";
    QTest::newRow("len in string kept") << "SELECT 'LEN(A)' FROM T" << "SELECT 'LEN(A)' FROM T";
    // The function rewrite and the move of TOP to LIMIT apply together in one statement.
    QTest::newRow("len with top") << "SELECT TOP 1 LEN(A) FROM T" << "SELECT LENGTH(RTRIM(A,' ')) FROM T LIMIT 1";
}

void TestSqlDialect::withoutFunctions()
{
    QFETCH(QString, tsql);
    QFETCH(QString, sqlite);
    QCOMPARE(SqlDialect::toSQLite(tsql, SqlDialect::Functions::Missing), sqlite);
}

void TestSqlDialect::dateTimeLiteral_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<bool>("sqlServer");
    QTest::addColumn<QString>("literal");
    // Single-digit month, day, hour, minute and second check the zero padding: 7:05:09 must come
    // out as 07:05:09.
    const QDateTime t(QDate(2026, 3, 1), QTime(7, 5, 9));
    QTest::newRow("SQLite: the stored text") << t << false << "'2026-03-01 07:05:09'";
    // For SQL Server the date is written as yyyymmdd without separators.
    QTest::newRow("SQL Server: unambiguous under every language") << t << true << "'20260301 07:05:09'";
    // 480 milliseconds are added, yet the literal still ends at whole seconds.
    QTest::newRow("milliseconds dropped") << t.addMSecs(480) << false << "'2026-03-01 07:05:09'";
}

void TestSqlDialect::dateTimeLiteral()
{
    QFETCH(QDateTime, value);
    QFETCH(bool, sqlServer);
    QTEST(SqlDialect::dateTimeLiteral(value, sqlServer ? SqlEngine::SqlServer : SqlEngine::SQLite), "literal");
}

// Which decimals SQLite keeps exactly: whole numbers of 64 bits, and any number of at most
// 15 significant digits (zeros before the first and after the last other digit do not count).
void TestSqlDialect::sqliteKeepsDecimal_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<bool>("kept");
    QTest::newRow("zero") << "0" << true;
    // 12345678901.2345 has 11 + 4 = 15 significant digits, so it is kept; the next row has 16.
    QTest::newRow("15 digits") << "12345678901.2345" << true;
    QTest::newRow("16 digits") << "123456789012.3456" << false;
    QTest::newRow("16 digits, negative") << "-123456789012.3456" << false;
    // Only 123456789012345 counts after the zeros before it: 15 digits.
    QTest::newRow("leading zeros do not count") << "0.000000000123456789012345" << true;
    QTest::newRow("16 after leading zeros") << "0.0001234567890123456" << false;
    // Fifteen significant digits followed by zeros; the trailing zeros do not count.
    QTest::newRow("trailing zeros of a whole number") << "123456789012345000000000" << true;
    // The bounds of a signed 64-bit integer: 2^63 - 1 here and -2^63 below.
    QTest::newRow("largest of 64 bits") << "9223372036854775807" << true;
    QTest::newRow("one beyond 64 bits") << "9223372036854775808" << false;
    QTest::newRow("smallest of 64 bits") << "-9223372036854775808" << true;
    QTest::newRow("one below 64 bits") << "-9223372036854775809" << false;
    // Eighteen nines as a whole number fit in 64 bits and are kept; with a fraction (next row) the
    // 15-digit rule applies and fails.
    QTest::newRow("whole, 18 digits") << "999999999999999999" << true;
    QTest::newRow("18 digits with a fraction") << "99999999999999.9999" << false;
    // The zeros after the point do not count, leaving 125: three digits.
    QTest::newRow("zeros after the point") << "12.5000" << true;
}

void TestSqlDialect::sqliteKeepsDecimal()
{
    QFETCH(QString, plain);
    QTEST(SqlDialect::sqliteKeepsDecimal(plain), "kept");
}

void TestSqlDialect::countStatement_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("inner"); // what is counted, between the parentheses

    QTest::newRow("plain") << "SELECT A FROM T" << "SELECT A FROM T";
    // The final top-level ORDER BY is cut off; the blank before it stays in the counted text.
    QTest::newRow("order left out") << "SELECT A FROM T WHERE B=? ORDER BY A DESC, C" << "SELECT A FROM T WHERE B=? ";
    QTest::newRow("lower case") << "select a from t order by a" << "select a from t ";
    // The ORDER BY is removed, but LIMIT and OFFSET remain, since they change which rows are
    // counted.
    QTest::newRow("limit kept") << "SELECT A FROM T ORDER BY A LIMIT 10 OFFSET ?" << "SELECT A FROM T LIMIT 10 OFFSET ?";
    // An ORDER BY holding a parameter is kept whole.
    QTest::newRow("parameter in the order kept")
        << "SELECT A FROM T ORDER BY CASE WHEN A=? THEN 0 ELSE 1 END"
        << "SELECT A FROM T ORDER BY CASE WHEN A=? THEN 0 ELSE 1 END";
    // An ORDER BY inside parentheses, whether a sub-query or an OVER clause, is never removed.
    QTest::newRow("inner order kept") << "SELECT A FROM (SELECT A FROM T ORDER BY A LIMIT 3) X"
                                      << "SELECT A FROM (SELECT A FROM T ORDER BY A LIMIT 3) X";
    QTest::newRow("window order kept") << "SELECT ROW_NUMBER() OVER (ORDER BY A) FROM T"
                                       << "SELECT ROW_NUMBER() OVER (ORDER BY A) FROM T";
    QTest::newRow("order in a string") << "SELECT A FROM T WHERE N='x ORDER BY y'" << "SELECT A FROM T WHERE N='x ORDER BY y'";
    QTest::newRow("order as a quoted name") << "SELECT \"ORDER\" FROM T" << "SELECT \"ORDER\" FROM T";
    // The newline before the closing parenthesis keeps a line comment at the end from hiding it.
    QTest::newRow("closing comment") << "SELECT A FROM T -- the list" << "SELECT A FROM T -- the list";
}

void TestSqlDialect::countStatement()
{
    QFETCH(QString, select);
    QFETCH(QString, inner);
    // The expected count text is built here, so each row lists only the inner statement.
    QCOMPARE(SqlDialect::countStatement(select), "SELECT COUNT(*) FROM (\n" + inner + "\n)");
}

// Literals and quoted names end where SQL Server ends them.
void TestSqlDialect::quotedEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("open");
    QTest::addColumn<int>("end"); // -1: not closed
    // open is the index of the opening quote; the result is the index just past the closing one.
    // Here the quote at 2 closes at 4, giving 5.
    QTest::newRow("literal") << "A='x' AND" << 2 << 5;
    // The doubled quote at 3 and 4 stands for one quote; the closing quote is at 6, so the result
    // is 7.
    QTest::newRow("doubled quote inside") << "'it''s' x" << 0 << 7;
    QTest::newRow("name") << "[A B]=1" << 0 << 5;
    // ]] at 2 and 3 stands for one ] inside the name; the ] at 5 closes it, giving 6.
    QTest::newRow("]] inside a name") << "[A]]B]=1" << 0 << 6;
    QTest::newRow("]] at the end of a name") << "[A]]]=1" << 0 << 5;
    // ]] at 5 and 6 is an escaped ], so the name runs on through the rest of the text and never
    // closes.
    QTest::newRow("]] hides what follows") << "[CODE]]') OR (1=1) --'" << 0 << -1;
    // A [ inside a name does not nest: the first ] at 4 closes it.
    QTest::newRow("[ inside a name") << "[A[B]" << 0 << 5;
    // Indices 2 and 3 hold an escaped double quote, and the quote at 5 closes the name, giving 6.
    QTest::newRow("double quotes") << "\"a\"\"b\" c" << 0 << 6;
    QTest::newRow("unclosed literal") << "'abc" << 0 << -1;
}

void TestSqlDialect::quotedEnd()
{
    QFETCH(QString, text);
    QFETCH(int, open);
    QTEST(int(SqlDialect::quotedEnd(text, open)), "end");
}

// A list is split at the commas between its items only.
void TestSqlDialect::splitList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("items");
    // Items keep the blanks around them; the split does not trim.
    QTest::newRow("columns") << "A, B.C ,D DESC" << QStringList{"A", " B.C ", "D DESC"};
    QTest::newRow("functions") << "SUBSTR(CODE,1,2),SUBSTR(CODE,3,2)" << QStringList{"SUBSTR(CODE,1,2)", "SUBSTR(CODE,3,2)"};
    QTest::newRow("nested") << "ROUND(COALESCE(A,B),2),X" << QStringList{"ROUND(COALESCE(A,B),2)", "X"};
    QTest::newRow("literal") << "CASE WHEN X=',(' THEN 1 END,'a'',b'" << QStringList{"CASE WHEN X=',(' THEN 1 END", "'a'',b'"};
    QTest::newRow("quoted names") << "[A,B],\"C,D\",`E,F`" << QStringList{"[A,B]", "\"C,D\"", "`E,F`"};
    QTest::newRow("comment") << "A /* x, y */,B" << QStringList{"A /* x, y */", "B"};
    // Leading and trailing commas give empty items, and empty text gives one empty item.
    QTest::newRow("empty items") << ",A," << QStringList{"", "A", ""};
    QTest::newRow("empty") << "" << QStringList{""};
    // A stray ) does not stop splitting at the commas after it.
    QTest::newRow("unbalanced close") << "A),B" << QStringList{"A)", "B"};
}

void TestSqlDialect::splitList()
{
    QFETCH(QString, list);
    QTEST(SqlDialect::splitList(list), "items");
}

// Random lists of items holding commas where they belong to the item (any seed: bench_text).
void TestSqlDialect::generatedSplitList()
{
    // A fixed seed makes the 5000 generated lists the same on every run.
    const sqllists::Outcome outcome = sqllists::run(20240611, 5000);
    // On failure, the first ten mismatches are joined into the message.
    QVERIFY2(outcome.mismatches.isEmpty(), qPrintable(outcome.mismatches.mid(0, 10).join(u'\n')));
    // This also confirms that the generator really produced all 5000 lists.
    QCOMPARE(outcome.lists, 5000);
}

// Builds a main without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSqlDialect)
#include "tst_sqldialect.moc"
