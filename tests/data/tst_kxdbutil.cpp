/*
 * Tests KxnDBUtil and the free SQL helpers. ExecDBSQL and ExecQuerySQL run one or more statements
 * inside a KxnTransaction, and only the outermost transaction owns the start. Other helpers cover
 * single values, statement builders keyed on ERI, macro expansion, identifier checks and table
 * names taken from FROM clauses. The DBTrace and DebugException log files are written under the
 * system path's Log folder, with secrets masked, file names made safe, planted links refused and
 * owner-only permissions. init builds a temporary home, the TOVIN catalogue, a system info, the
 * utility and an open Database; cleanup takes them down in reverse order.
 */
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KxnTransaction.h"
#include "framework/data/query/ExQuery.h"
#include "framework/data/query/KXQuery.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempCatalogue.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kx;

// A query assembled from a WHERE part, as the framework queries do.
class WhereQuery : public Query
{
    Q_OBJECT
    Q_PROPERTY(QString SQLWhere READ sqlWhere WRITE setSqlWhere)
    Q_PROPERTY(QString SQLFrom READ sqlFrom WRITE setSqlFrom)
public:
    using Query::Query;
    QString sqlWhere() const { return m_where; }
    // Each set rebuilds the whole statement text, so setting the published SQLWhere property
    // changes what the next open runs. An empty value drops the WHERE keyword.
    void setSqlWhere(const QString &w)
    {
        m_where = w;
        setSqlText("SELECT CODE FROM ITEMS" + (w.isEmpty() ? QString() : " WHERE " + w) + " ORDER BY CODE");
    }
    QString sqlFrom() const { return m_from; }
    // SQLFrom is only stored; the table-name helpers tested below read it through the published
    // property.
    void setSqlFrom(const QString &f) { m_from = f; }

private:
    QString m_where, m_from;
};

class TestKxDBUtil : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // Declaration order is the reverse of the teardown order that cleanup spells out explicitly.
    std::unique_ptr<TempCatalogue> m_cat;
    std::unique_ptr<KxnSystemInfo> m_sys;
    std::unique_ptr<KxnDBUtil> m_util;
    std::unique_ptr<Database> m_db;

    int count(const QString &table)
    {
        // Reads through the raw Qt connection without opening it, so counts still work after the
        // Database object is reset.
        QSqlQuery q(QSqlDatabase::database("TOVIN", false));
        q.exec("SELECT COUNT(*) FROM " + table);
        q.next();
        return q.value(0).toInt();
    }

    QString readFile(const QString &name)
    {
        // A file that is missing or cannot be opened reads as empty, so assertions on absent logs
        // compare against an empty string.
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open("TOVIN", "TOVIN");
        m_cat->exec("TOVIN", "CREATE TABLE ITEMS (ERI VARCHAR(16) PRIMARY KEY, CODE VARCHAR(10) UNIQUE, NAME VARCHAR(40),"
                             " QTY INTEGER, LASTUPD DATETIME)");
        m_cat->exec("TOVIN", "INSERT INTO ITEMS VALUES ('E1', 'A01', '苹果', 3, NULL)");
        m_cat->exec("TOVIN", "INSERT INTO ITEMS VALUES ('E2', 'A02', 'it''s', NULL, NULL)");
        m_cat->exec("TOVIN", "CREATE TABLE SRC (CODE VARCHAR(10))");
        // SRC holds A01, which clashes with the unique CODE of item E1. Copying SRC into ITEMS
        // therefore inserts N1 and N2 and then fails on the third row, which the OR FAIL tests
        // rely on.
        for (const char *c : {"N1", "N2", "A01", "N3"})
            m_cat->exec("TOVIN", "INSERT INTO SRC VALUES (?)", {QString::fromLatin1(c)});

        KxnSystemInfoOptions opt;
        opt.exePath = m_home->filePath("Bin");
        opt.runAsDaemon = true;
        m_sys = std::make_unique<KxnSystemInfo>(opt);
        // The trailing slash matters because log paths such as Log/DBTrace are built from this
        // path.
        m_sys->SetSystemPath(m_home->path() + "/");
        // Company, computer and login user together form the log file names, for example
        // 7-PC01-<user>.txt.
        m_sys->CompanyNr = "7";
        m_sys->Computer = "PC01";
        m_sys->LoginUserId = "tom";
        // The utility and the helpers read the global system info, so it is set before KxnDBUtil
        // is constructed.
        SetSysInfo(m_sys.get());
        m_util = std::make_unique<KxnDBUtil>();
        m_db = std::make_unique<Database>("TOVIN");
        m_db->open();
    }

    void cleanup()
    {
        // The database and utility go first, and the global pointer is cleared before the object
        // it points to is destroyed.
        m_db.reset();
        m_util.reset();
        SetSysInfo(nullptr);
        m_sys.reset();
        m_cat.reset();
        m_home.reset();
    }

    void defaultsAndSettings()
    {
        // Constructing the utility registers it as the global DBUtil.
        QCOMPARE(DBUtil(), m_util.get());
        QCOMPARE(m_util->GetDefaultAliasName(), m_sys->System);
        QCOMPARE(m_util->GetParam("defaultaliasname"), m_sys->System);
        // With tracing off, TraceDBWrite reads NOLOG.
        QCOMPARE(m_util->TraceDBWrite(), QString("NOLOG"));
        QCOMPARE(GetDefaultSessionName(), QString("Default"));
        QCOMPARE(GetDefaultDatabase(), m_db.get());
        m_util->SetCurrentDataPath("/data/x");
        // A trailing slash is added, and an empty path is ignored, keeping the previous one.
        QCOMPARE(m_util->GetCurrentDataPath(), QString("/data/x/"));
        m_util->SetCurrentDataPath("");
        QCOMPARE(m_util->GetCurrentDataPath(), QString("/data/x/"));
        // GetParam matches names without regard to case (defaultaliasname above) and gives an
        // empty string for unknown ones.
        QCOMPARE(m_util->GetParam("MISSING"), QString());
    }

    void currentDataPathComesFromTheAlias()
    {
        // With no path set, the data path is the catalogue's data folder as an absolute path with
        // a trailing slash.
        QCOMPARE(m_util->GetCurrentDataPath(), QDir(m_cat->dataFolder()).absolutePath() + "/");
        QCOMPARE(m_util->GetAliasParam("NOSUCH", "SERVER NAME"), QString());
    }

    void execDBSQLRunsSeveralStatements()
    {
        // Gives the first column of the first row, or an invalid variant when there is none.
        const auto value = [](const QString &sql) {
            QSqlQuery q(QSqlDatabase::database("TOVIN"));
            q.exec(sql);
            return q.next() ? q.value(0) : QVariant();
        };
        // Three statements split on semicolons, but not on the one inside the comment or inside
        // the 'a;b' literal. The values bind in the order the placeholders appear across
        // statements: :QTY=7 and :CODE=N1.
        m_util->ExecDBSQL("UPDATE ITEMS SET QTY = :QTY WHERE ERI = 'E1'; DELETE FROM SRC WHERE CODE = :CODE;\n"
                          "-- a comment; with a semicolon\nINSERT INTO SRC VALUES ('a;b');",
                          {7, QString("N1")});
        QCOMPARE(value("SELECT QTY FROM ITEMS WHERE ERI = 'E1'").toInt(), 7);
        QCOMPARE(value("SELECT COUNT(*) FROM SRC WHERE CODE = 'N1'").toInt(), 0);
        QCOMPARE(value("SELECT COUNT(*) FROM SRC WHERE CODE = 'a;b'").toInt(), 1);
        // A failing statement rolls back the ones before it.
        QVERIFY_THROWS_EXCEPTION(std::exception, m_util->ExecDBSQL("UPDATE ITEMS SET QTY = 99; INSERT INTO NOSUCH VALUES (1)"));
        QCOMPARE(value("SELECT QTY FROM ITEMS WHERE ERI = 'E1'").toInt(), 7);
        // Two values for the script's single placeholder are refused with EDatabaseError.
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, m_util->ExecDBSQL("DELETE FROM SRC; DELETE FROM SRC WHERE CODE = :C", {1, 2}));
    }

    void currentDataPathIsEmptyOnAServer()
    {
        // A SQL Server alias: its server text is a host, not a folder.
        ConnectionSettings s;
        s.engine = SqlEngine::SqlServer;
        // A host and port, not a folder, so no data path can be derived from it.
        s.server = "dbhost,1433";
        s.catalogue = "TOVIN";
        m_db->setSettings(s);
        QCOMPARE(m_util->GetAliasServerName("TOVIN"), QString("dbhost,1433"));
        QCOMPARE(m_util->GetCurrentDataPath(), QString());
        QCOMPARE(m_util->GetParam("CURRENTDATAPATH"), QString());
    }

    void transactionOwnershipNests()
    {
        {
            KxnTransaction outer(m_db.get());
            QVERIFY(outer.IsOwner());
            {
                KxnTransaction inner(m_db.get());
                // The database is already in a transaction, so the inner one does not own it and
                // its Commit and Rollback are ignored.
                QVERIFY(!inner.IsOwner());
                ExecDBSQL("UPDATE ITEMS SET QTY=:Q WHERE CODE=:C", {9, "A01"});
                inner.Commit();   // not the owner: nothing happens
                QVERIFY(m_db->inTransaction());
                inner.Rollback(); // neither
                QVERIFY(m_db->inTransaction());
            }
            QVERIFY(m_db->inTransaction());
            // Only the owner ends the transaction, and its rollback also undoes the update made
            // under the inner one.
            outer.Rollback();
            QVERIFY(!m_db->inTransaction());
        }
        // QTY is back to its initial 3.
        QCOMPARE(GetDBSQLInt("SELECT QTY FROM ITEMS WHERE CODE='A01'"), 3);

        {
            KxnTransaction t(m_db.get());
            ExecDBSQL("UPDATE ITEMS SET QTY=5 WHERE CODE='A01'");
        } // left without commit: rolled back
        QCOMPARE(GetDBSQLInt("SELECT QTY FROM ITEMS WHERE CODE='A01'"), 3);

        {
            KxnTransaction t(m_db.get());
            ExecDBSQL("UPDATE ITEMS SET QTY=6 WHERE CODE='A01'");
            t.Commit();
        }
        // Only an explicit Commit by the owner keeps the change.
        QCOMPARE(GetDBSQLInt("SELECT QTY FROM ITEMS WHERE CODE='A01'"), 6);
    }

    void execDBSQLLeavesNothingAfterAFailure()
    {
        // OR FAIL keeps the rows written before the failing one: only a rollback removes them.
        QVERIFY_THROWS_EXCEPTION(SqlError, ExecDBSQL("INSERT OR FAIL INTO ITEMS (ERI, CODE) SELECT 'X' || CODE, CODE FROM SRC"));
        // The inserted copies of N1 and N2 were removed by the rollback, leaving the original two
        // rows.
        QCOMPARE(count("ITEMS"), 2);
        // The failure does not leave a transaction open, so the next call starts cleanly.
        QVERIFY(!m_db->inTransaction());
        // ExecDBSQL returns the number of rows affected.
        QCOMPARE(ExecDBSQL("INSERT INTO ITEMS (ERI, CODE) VALUES (:E, :C)", {"E3", "B01"}), 1);
        QCOMPARE(count("ITEMS"), 3);
    }

    void execDBSQLWithoutADatabaseObject()
    {
        m_db.reset(); // only the Qt connection is left
        QVERIFY_THROWS_EXCEPTION(SqlError, ExecDBSQL("INSERT OR FAIL INTO ITEMS (ERI, CODE) SELECT 'X' || CODE, CODE FROM SRC"));
        // Even with only the Qt connection left, the failed copy is rolled back.
        QCOMPARE(count("ITEMS"), 2);
        QCOMPARE(ExecDBSQL("DELETE FROM ITEMS WHERE CODE=:C", {"A02"}), 1);
        QCOMPARE(count("ITEMS"), 1);
    }

    void execQuerySQLRunsOnTheCallersQuery()
    {
        ExtQuery mine;
        mine.setSqlText("SELECT CODE FROM ITEMS");
        QCOMPARE(ExecQuerySQL(&mine, "UPDATE ITEMS SET QTY=:Q WHERE CODE=:C", {8, "A01"}), 1);
        // The caller's query is reused: its SELECT text is replaced by the statement.
        QCOMPARE(mine.sqlText(), QString("UPDATE ITEMS SET QTY=:Q WHERE CODE=:C"));
        // The call's own transaction has ended by the time it returns.
        QVERIFY(!m_db->inTransaction());
        QCOMPARE(GetDBSQLInt("SELECT QTY FROM ITEMS WHERE CODE='A01'"), 8);
        // A failure rolls its own transaction back and passes on.
        QVERIFY_THROWS_EXCEPTION(SqlError, ExecQuerySQL(&mine, "INSERT OR FAIL INTO ITEMS (ERI, CODE) SELECT 'X' || CODE, CODE FROM SRC"));
        // The rows from the failed copy are gone.
        QCOMPARE(count("ITEMS"), 2);
        // Without a query: a temporary one.
        QCOMPARE(ExecQuerySQL(nullptr, "DELETE FROM ITEMS WHERE CODE=:C", {"A02"}), 1);
        QCOMPARE(count("ITEMS"), 1);
    }

    void execDBSQLInsideACallersTransactionGoesWithIt()
    {
        KxnTransaction outer(m_db.get());
        // Inside a caller's transaction ExecDBSQL neither commits nor ends it, so the outer
        // rollback restores both rows.
        ExecDBSQL("DELETE FROM ITEMS WHERE CODE=:C", {"A02"});
        QVERIFY(m_db->inTransaction());
        outer.Rollback();
        QCOMPARE(count("ITEMS"), 2);
    }

    void transactionStartFailureRaises()
    {
        // The connection is already in a transaction the database object does not know of.
        QSqlDatabase raw = QSqlDatabase::database("TOVIN", false);
        // The raw connection starts a transaction that m_db is not aware of, so KxnTransaction's
        // start has to fail.
        QVERIFY(raw.transaction());
        try {
            KxnTransaction t(m_db.get());
            QFAIL("the start failure was dropped");
        } catch (const SqlError &e) {
            // That failure must not carry the connection-lost text used for an unconnected
            // database.
            QVERIFY(!e.message().contains("数据库连接失败"));
        }
        QVERIFY(!m_db->inTransaction());
        // Ends the raw transaction so cleanup and later tests find the connection idle.
        raw.rollback();

        // A database that is not connected: the error keeps its type, with the
        // framework's text and the driver's failure nested as its cause.
        Database lost("LOST");
        try {
            KxnTransaction t(&lost);
            QFAIL("no error for a lost connection");
        } catch (const SqlConnectionError &e) {
            QCOMPARE(e.message(), QString("数据库连接失败，请重新登陆系统。"));
            try {
                // The driver's error is nested inside the framework's error and has to name the
                // database.
                std::rethrow_if_nested(e);
                QFAIL("the cause was dropped");
            } catch (const SqlConnectionError &cause) {
                QVERIFY2(cause.message().contains("LOST"), qPrintable(cause.message()));
            }
        }
        // A null database gives a transaction that owns nothing and does not throw.
        KxnTransaction none(nullptr);
        QVERIFY(!none.IsOwner());
    }

    void singleValueRoutinesAreDetached()
    {
        // A shared query walked while other single-value helpers run; they must not move it or
        // close it.
        Query *outer = OpenDBSharedSQL("SELECT CODE FROM ITEMS ORDER BY CODE");
        QVERIFY(outer);
        QStringList seen;
        for (outer->first(); !outer->eof(); outer->next()) {
            // Nested lookups while the outer loop walks its rows.
            QVERIFY(HasDBSQLRows("SELECT 1 FROM ITEMS WHERE CODE=:C", {outer->fieldByName("CODE")->asString()}));
            seen << outer->fieldByName("CODE")->asString() + "=" + GetDBSQLStr("SELECT NAME FROM ITEMS WHERE CODE=:C",
                                                                               {outer->fieldByName("CODE")->asString()});
        }
        QCOMPARE(seen, QStringList({"A01=苹果", "A02=it's"}));
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ITEMS WHERE CODE='NONE'"), QString());
        // A NULL integer reads as 0, and a missing row reads as an empty string.
        QCOMPARE(GetDBSQLInt("SELECT QTY FROM ITEMS WHERE CODE='A02'"), 0);
        QCOMPARE(GetDBSQLFloat("SELECT QTY FROM ITEMS WHERE CODE='A01'"), 3.0);
        // A NULL datetime gives an invalid QDateTime.
        QVERIFY(!GetDBSQLDateTime("SELECT LASTUPD FROM ITEMS WHERE CODE='A01'").isValid());
        // Both open helpers return null when the query has no rows.
        QVERIFY(!OpenDBSharedSQL("SELECT CODE FROM ITEMS WHERE 1=0"));
        QVERIFY(!OpenDBSQL("SELECT CODE FROM ITEMS WHERE 1=0"));
        // OpenDBSQL hands back a query the caller owns.
        auto own = OpenDBSQL("SELECT CODE FROM ITEMS");
        QVERIFY(own && own->recordCount() == 2);
        QVERIFY_THROWS_EXCEPTION(SqlError, OpenDBSQL("SELECT NOPE FROM ITEMS"));
    }

    void isValueInTableBindsTheValue()
    {
        QVERIFY(IsValueInTable("items", "code", "A01", false));
        // The value is bound, not spliced into the text, so quote text matches no row.
        QVERIFY(!IsValueInTable("items", "code", "x' OR '1'='1", false));
        // An empty value counts as present when the last argument is true and as absent when it is
        // false.
        QVERIFY(IsValueInTable("items", "code", "", true));
        QVERIFY(!IsValueInTable("items", "code", "", false));
        // A table name holding a statement is refused before anything runs; ITEMS keeps its two
        // rows.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, IsValueInTable("items; DROP TABLE ITEMS", "code", "A", false));
        QCOMPARE(count("ITEMS"), 2);
    }

    void expandSQLMacros_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "tom" << "" << "";
        // $DATE becomes the fixed clock's day, quoted as year-month-day.
        QTest::newRow("date") << "tom" << "D=$DATE" << "D='2024-05-09'";
        // Macro names are matched without regard to case.
        QTest::newRow("lower") << "tom" << "U=$userid AND D=$Date" << "U='tom' AND D='2024-05-09'";
        // A quote in the user id is doubled inside the literal.
        QTest::newRow("quote") << "o'neil" << "U=$USERID" << "U='o''neil'";
        QTest::newRow("none") << "tom" << "SELECT 1" << "SELECT 1";
        // Macros inside quoted literals are left alone, including after an escaped quote within
        // the literal.
        QTest::newRow("inside a literal") << "tom" << "N LIKE '%$DATE%' AND U=$USERID AND M='it''s $userid'"
                                          << "N LIKE '%$DATE%' AND U='tom' AND M='it''s $userid'";
        // Expansion resumes after a closed literal.
        QTest::newRow("after a literal") << "tom" << "N='x' AND D=$DATE" << "N='x' AND D='2024-05-09'";
    }
    void expandSQLMacros()
    {
        QFETCH(QString, user);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Pins the current time so $DATE expands to a known day.
        FixedClock clock(QDateTime(QDate(2024, 5, 9), QTime(8, 0)));
        m_sys->LoginUserId = user;
        QCOMPARE(ExpandSQLMacros(text), expected);
        // SQL Server reads 'YYYYMMDD' the same way under every language setting.
        QString server = expected;
        server.replace("2024-05-09", "20240509");
        QCOMPARE(ExpandSQLMacros(text, SqlEngine::SqlServer), server);
    }

    void qualifyFieldList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "A, B" << "T.A,T.B";
        // Names that already carry a qualifier keep it; the rest get "T.".
        QTest::newRow("qualified kept") << "X.A,B" << "X.A,T.B";
        // Blank entries and surrounding spaces are dropped.
        QTest::newRow("blanks dropped") << " , A,,B , " << "T.A,T.B";
        // T.A and a both match A, so the later ones are dropped and the first order is kept.
        QTest::newRow("duplicates") << "A,T.A,B,a" << "T.A,T.B";
        QTest::newRow("empty") << "" << "";
    }
    void qualifyFieldList()
    {
        QFETCH(QString, list);
        QFETCH(QString, expected);
        QCOMPARE(QualifyFieldList("T", list), expected);
    }

    void tableNameOfFromClause_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "customer" << "CUSTOMER";
        // The first table is upper-cased with its alias, and surrounding spaces are trimmed.
        QTest::newRow("alias") << " Customer c " << "CUSTOMER C";
        QTest::newRow("left join") << "CUSTOMER C LEFT JOIN AREA A ON C.AREA=A.CODE" << "CUSTOMER C";
        QTest::newRow("right join") << "CUSTOMER C RIGHT OUTER JOIN AREA A ON 1=1" << "CUSTOMER C";
        // The cut happens at the first join keyword or comma.
        QTest::newRow("comma") << "CUSTOMER C, AREA A" << "CUSTOMER C";
        // LEFT and RIGHT inside a table name do not count as join keywords, so only whole words
        // cut.
        QTest::newRow("STOCKLEFT") << "STOCKLEFT S LEFT JOIN ITEM I ON S.I=I.I" << "STOCKLEFT S";
        QTest::newRow("COPYRIGHTS") << "COPYRIGHTS" << "COPYRIGHTS";
        QTest::newRow("inner join") << "A INNER JOIN B ON A.X=B.X" << "A";
        QTest::newRow("join") << "A JOIN B ON A.X=B.X" << "A";
        // AS is dropped, leaving table and alias.
        QTest::newRow("as") << "ORDERS AS O JOIN B ON 1=1" << "ORDERS O";
        QTest::newRow("catalogue") << "TOVIN..ORDERS O" << "TOVIN..ORDERS O";
        QTest::newRow("empty") << "" << "";
    }
    void tableNameOfFromClause()
    {
        QFETCH(QString, from);
        QFETCH(QString, expected);
        QCOMPARE(FromClauseTableName(from), expected);
        WhereQuery q;
        q.setSqlFrom(from);
        // The same name comes from a dataset through its published SQLFrom property.
        QCOMPARE(GetDataSetTableName(&q), expected);
    }

    void logicalTableName()
    {
        WhereQuery q;
        q.setSqlFrom("customer c left join area a on 1=1");
        QCOMPARE(GetLogicalTableName(&q), QString("CUSTOMER C"));
        // A dynamic property set with setProperty is not a published one, so it does not replace
        // the name taken from SQLFrom.
        q.setProperty("LogicalTableName", "CUST, X"); // dynamic, not published: ignored
        QCOMPARE(GetLogicalTableName(&q), QString("CUSTOMER C"));
    }

    void statementBuilders()
    {
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT ERI, Code, Name, QTY, LASTUPD FROM ITEMS WHERE CODE='A01'");
        q.open();
        QList<Field *> fields;
        QString sql;

        // Table and field names are upper-cased, even though the select used Code and Name.
        BuildInsertSQL(&q, "items", fields, sql);
        QCOMPARE(sql, QString("INSERT INTO ITEMS (ERI,CODE,NAME,QTY,LASTUPD) VALUES (:ERI,:CODE,:NAME,:QTY,:LASTUPD)"));
        QCOMPARE(fields.size(), 5);

        BuildUpdateSQL(&q, "items", fields, sql);
        // With nothing edited, only LASTUPD is set, and the row is found by its old ERI.
        QCOMPARE(sql, QString("UPDATE ITEMS SET LASTUPD=:LASTUPD WHERE ERI=:OLD_ERI"));
        // The fields list holds just the fields whose new values are bound.
        QCOMPARE(fields, QList<Field *>({q.fieldByName("LASTUPD")}));

        q.edit();
        q.fieldByName("NAME")->setAsString("梨");
        q.fieldByName("ERI")->setAsString("E9");
        // Edited fields, including ERI itself, come before LASTUPD.
        BuildUpdateSQL(&q, "items", fields, sql);
        const QString n = q.fieldByName("NAME")->fieldName(); // as the result named it: not upper-cased here
        QCOMPARE(sql, "UPDATE ITEMS SET ERI=:ERI," + n + "=:" + n + ",LASTUPD=:LASTUPD WHERE ERI=:OLD_ERI");

        // The statement runs with the old ERI bound: the row keeps its place.
        q.fieldByName("LASTUPD")->setAsDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
        Query upd;
        upd.setDatabaseName("TOVIN");
        upd.setSqlText(sql);
        // Binds new values from q and :OLD_ERI from ERI's old value E1, so the row E1 is rewritten
        // as E9.
        BindDBSQLParams(upd, fields, &q);
        QCOMPARE(upd.execSQL(), 1);
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ITEMS WHERE ERI='E9'"), QString("梨"));
        // Cancels q's edit; the database row has already been updated by upd.
        q.cancel();

        BuildDeleteSQL(&q, "items", fields, sql);
        QCOMPARE(sql, QString("DELETE FROM ITEMS WHERE ERI=:OLD_ERI"));
        // A delete binds no new values.
        QVERIFY(fields.isEmpty());

        Query noEri;
        noEri.setDatabaseName("TOVIN");
        noEri.setSqlText("SELECT CODE, NAME FROM ITEMS");
        noEri.open();
        BuildUpdateSQL(&noEri, "ITEMS", fields, sql);
        // Without an ERI field no update or delete statement is built.
        QVERIFY(sql.isEmpty() && fields.isEmpty());
        BuildDeleteSQL(&noEri, "ITEMS", fields, sql);
        QVERIFY(sql.isEmpty());
        // A bad table name throws even for an insert.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, BuildInsertSQL(&noEri, "ITEMS X; --", fields, sql));
    }

    // While a framework query writes its rows (isUpdating), blankness is judged on the
    // old or the new value; otherwise on the value shown.
    void fieldBlanknessWhileUpdating_data()
    {
        QTest::addColumn<bool>("updating");
        QTest::addColumn<bool>("useOldValue");
        QTest::addColumn<bool>("blank");
        QTest::newRow("browsing, value") << false << false << true;
        QTest::newRow("browsing, old value asked") << false << true << true;
        QTest::newRow("updating, new value") << true << false << true;
        QTest::newRow("updating, old value") << true << true << false;
    }
    void fieldBlanknessWhileUpdating()
    {
        QFETCH(bool, updating);
        QFETCH(bool, useOldValue);
        QFETCH(bool, blank);
        KxnQuery q;
        q.setDatabaseName("TOVIN");
        q.SetSQLSelect("ERI,CODE,NAME");
        q.SetSQLFrom("ITEMS");
        q.SetSQLOrderBy("ERI");
        // The SQL parts set above are passed to Loaded before the query is opened.
        q.Loaded();
        q.open();
        q.edit();
        Field *name = q.fieldByName("NAME");
        // NAME was non-empty in the database, so its old value is not blank while the new one is.
        name->setAsString("");
        // Set through the property and read back from the public member, so both views must agree.
        q.setProperty("isUpdating", updating);
        QCOMPARE(q.isUpdating, updating);
        QCOMPARE(IsFieldBlank(name, useOldValue), blank);
        // CODE keeps its non-empty value in every mode.
        QCOMPARE(IsFieldBlank(q.fieldByName("CODE"), useOldValue), false);
    }

    void fieldBlankness_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("blank");
        QTest::newRow("null string") << int(FieldType::String) << QVariant() << true;
        QTest::newRow("empty string") << int(FieldType::String) << QVariant(QString("")) << true;
        QTest::newRow("text") << int(FieldType::String) << QVariant(QString("x")) << false;
        QTest::newRow("null date") << int(FieldType::DateTime) << QVariant() << true;
        // The zero point of the date-time type counts as blank, like NULL.
        QTest::newRow("zero date") << int(FieldType::DateTime) << QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0))) << true;
        QTest::newRow("date") << int(FieldType::DateTime) << QVariant(QDateTime(QDate(2024, 1, 1), QTime(0, 0))) << false;
        // An integer 0 is a value, not a blank.
        QTest::newRow("integer 0") << int(FieldType::Integer) << QVariant(0) << false;
        QTest::newRow("null integer") << int(FieldType::Integer) << QVariant() << true;
    }
    void fieldBlankness()
    {
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(bool, blank);
        DataSet ds;
        ds.setObjectName("T");
        Field *f = ds.addField("F", FieldType(type), 10);
        ds.open();
        ds.append();
        f->setValue(value);
        QCOMPARE(IsFieldBlank(f), blank);
        QCOMPARE(IsFieldValueBlank(f, false), blank);
        // A freshly appended row has no old value, so it is always blank by that measure.
        QVERIFY(IsFieldValueBlank(f, true)); // a new row has no old value
        ds.post();
        // The required-field message uses the display label.
        f->setDisplayLabel("品名");
        if (blank) {
            try {
                // The list skips blank entries and matches f to F without regard to case.
                CheckRequiredFields(&ds, " ; f");
                QFAIL("no error");
            } catch (const EDatabaseError &e) {
                QCOMPARE(e.message(), QString("品名 不可空白！&&(.F)"));
            }
        } else {
            // A filled field passes, and the unknown name MISSING is skipped without error.
            CheckRequiredFields(&ds, "F;MISSING");
        }
    }

    void applyDataSetPropRestoresAndRaises()
    {
        WhereQuery q;
        q.setDatabaseName("TOVIN");
        q.setSqlWhere("CODE='A01'");
        q.open();
        // Applying a condition reopens the query, which now shows A02.
        ApplySQLWhere(&q, "CODE='A02'");
        QCOMPARE(q.fieldByName("CODE")->asString(), QString("A02"));
        QVERIFY_THROWS_EXCEPTION(SqlError, ApplySQLWhere(&q, "NOPE=1"));
        // A failing condition puts the previous one back and reopens, so the query stays active on
        // A02.
        QCOMPARE(q.sqlWhere(), QString("CODE='A02'"));
        QVERIFY(q.active());
        QCOMPARE(q.fieldByName("CODE")->asString(), QString("A02"));
        // A null dataset is ignored.
        ApplyDataSetProp(nullptr, "SQLWhere", "x");
        ClearSQLParts(&q);
        // Clearing empties both parts and closes the query.
        QVERIFY(q.sqlWhere().isEmpty() && q.sqlFrom().isEmpty() && !q.active());
    }

    void recordHelpers()
    {
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT ERI, CODE FROM ITEMS ORDER BY CODE");
        // A closed query has no current ERI.
        QCOMPARE(GetRecordERI(&q), QString());
        q.open();
        QCOMPARE(GetRecordERI(&q), QString("E1"));
        QVERIFY(m_util->LocateERI(&q, "E2"));
        // The field name is matched without regard to case.
        QCOMPARE(m_util->GetFieldText(&q, "code"), QString("A02"));
        // An empty key locates nothing.
        QVERIFY(!m_util->LocateERI(&q, ""));
        QVERIFY(HasRecords(&q));
        // The refresh reopens but keeps the position on E2.
        RefreshQueryKeepPos(&q);
        QCOMPARE(GetRecordERI(&q), QString("E2"));
        SetRptDefaultERI("E2");
        // The report default key is stored in the system registry.
        QCOMPARE(m_sys->Registry()->GetValue("RptDefaultERI"), QString("E2"));

        // Adding a field closes the query; type letter L gives an integer field.
        Field *added = AddDataSetField(&q, "EXTRA", "L", 0);
        QVERIFY(!q.active());
        QCOMPARE(added->dataType(), FieldType::Integer);
        // The same name in another case returns the existing field and ignores the new type
        // letter.
        QCOMPARE(AddDataSetField(&q, "extra", "M", 0), added);
    }

    void blankCurrentRecord()
    {
        DataSet ds;
        Field *flag = ds.addField("FLAG", FieldType::String, 1);
        Field *name = ds.addField("NAME", FieldType::String, 20);
        Field *qty = ds.addField("QTY", FieldType::Integer);
        Field *amt = ds.addField("AMT", FieldType::Float);
        Field *day = ds.addField("DAY", FieldType::DateTime);
        ds.open();
        ds.append();
        BlankCurrentRecord(&ds);
        // The one-character FLAG gets "0", the longer NAME an empty but non-null string, the
        // numbers 0, and the date stays NULL.
        QCOMPARE(flag->asString(), QString("0"));
        QVERIFY(!name->isNull() && name->asString().isEmpty());
        QCOMPARE(qty->value(), QVariant(0));
        QCOMPARE(amt->asFloat(), 0.0);
        QVERIFY(day->isNull());
    }

    void traceFollowsTheLetters()
    {
        FixedClock clock(QDateTime(QDate(2024, 5, 9), QTime(13, 4, 5)));
        // The letters are stored upper-cased.
        m_util->SetTraceDBWrite("iu");
        QCOMPARE(m_util->TraceDBWrite(), QString("IU"));
        GetDBSQLStr("SELECT NAME FROM ITEMS WHERE CODE=:C", {"A01"});
        ExecDBSQL("UPDATE ITEMS SET QTY=1 WHERE CODE='A01'");
        ExecDBSQL("DELETE FROM ITEMS WHERE CODE='none'");
        // This update falls under a traced letter, yet the password value must not appear in the
        // log.
        ExecDBSQL("UPDATE ITEMS SET NAME='PASSWORD=hunter2' WHERE CODE='none'");
        // Writes what is buffered so the file can be read at once.
        m_util->FlushLogs();
        const QString name = m_home->path() + "/Log/DBTrace/7-PC01-tom.txt";
        QCOMPARE(m_util->DBTraceFileName(), name);
        const QString text = readFile(name);
        // Each line is a two-digit-year date stamp, a dash and the time, followed by the statement
        // with its parameters shown as ?, ending in CRLF.
        QVERIFY2(text.contains("240509-130405 SELECT NAME FROM ITEMS WHERE CODE=?\r\n"), qPrintable(text));
        QVERIFY(text.contains("UPDATE ITEMS SET QTY=1"));
        // No letter set here covers the DELETE, so it is absent.
        QVERIFY(!text.contains("DELETE"));
        QVERIFY(!text.contains("hunter2"));
        // The trace folder must not be readable by group or others.
        QCOMPARE(QFileInfo(m_home->path() + "/Log/DBTrace").permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());

        m_util->SetTraceDBWrite("nolog");
        QCOMPARE(m_util->TraceDBWrite(), QString("NOLOG"));
        ExecDBSQL("UPDATE ITEMS SET QTY=2 WHERE CODE='A01'");
        m_util->FlushLogs();
        // After NOLOG, new statements are no longer written.
        QVERIFY(!readFile(name).contains("QTY=2"));

        m_util->SetTraceDBWrite("E");
        ExecDBSQL("DELETE FROM ITEMS WHERE CODE='none'");
        m_util->FlushLogs();
        QVERIFY(readFile(name).contains("DELETE FROM ITEMS"));
    }

    void traceWaitsForADatabase()
    {
        m_db.reset();
        // Without a database object tracing cannot start; a warning is given and no error.
        m_util->SetTraceDBWrite("E"); // no database object: a warning, no error
        QVERIFY(!m_util->TraceActive());
        m_db = std::make_unique<Database>("TOVIN");
        m_db->open();
        // Calling the setter again once the database exists starts tracing, so the order of the
        // calls matters.
        m_util->SetTraceDBWrite("E");
        QVERIFY(m_util->TraceActive());
        m_util->SetTraceDBWrite("N");
        QVERIFY(!m_util->TraceActive());
        QVERIFY(m_util->GetDatabaseUNC().isEmpty() && m_util->GetEmptyDatabaseUNC().isEmpty());
    }

    void traceFlushesByItself()
    {
        m_util->SetTraceDBWrite("I");
        GetDBSQLInt("SELECT COUNT(*) FROM ITEMS");
        const QString name = m_util->DBTraceFileName();
        // No FlushLogs here: the line must reach the file by itself within five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(name).contains("COUNT(*)"), 5000);
    }

    void debugLogWithoutAWindow()
    {
        FixedClock clock(QDateTime(QDate(2024, 5, 9), QTime(13, 4, 5)));
        // A user id with dots and slashes: each one becomes an underscore, giving ___evil_x, which
        // keeps both files directly inside their Log folders.
        m_sys->LoginUserId = "../evil/x";
        m_util->WriteDBTrace("first trace");
        m_util->WriteDebugLog("the gateway failed; Pwd=secret");
        m_util->FlushLogs();
        const QString debugName = m_home->path() + "/Log/DebugException/7-PC01-___evil_xDebugInfo.txt";
        QCOMPARE(m_util->DebugLogFileName(), debugName);
        // Debug lines take the form stamp, " : [ : ", text, "]" and CRLF, with the Pwd value
        // masked.
        QCOMPARE(readFile(debugName), QString("240509-130405 : [ : the gateway failed; Pwd=***]\r\n"));
        QCOMPARE(readFile(m_home->path() + "/Log/DBTrace/7-PC01-___evil_x.txt"), QString("240509-130405 first trace\r\n"));
        QVERIFY(!QFileInfo::exists(m_home->path() + "/Log/evil"));
    }

    void logOpenErrorNamesTheFile()
    {
        // A folder in place of the log file makes the open fail.
        QDir().mkpath(m_home->path() + "/Log/DebugException/7-PC01-tomDebugInfo.txt"); // a folder in the way
        try {
            m_util->WriteDebugLog("x");
            QFAIL("no error");
        } catch (const std::runtime_error &e) {
            // The error text is "Log open error !&" followed by the full path.
            QCOMPARE(QString::fromUtf8(e.what()),
                     "Log open error !&" + m_home->path() + "/Log/DebugException/7-PC01-tomDebugInfo.txt");
        }
    }

    // A symbolic link planted under a log's name is not followed, and its target keeps
    // its content and mode.
    void plantedLinkIsNotFollowed()
    {
        const QString folder = m_home->path() + "/Log/DebugException";
        QVERIFY(QDir().mkpath(folder));
        const QString target = m_home->path() + "/victim.txt";
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        // A link put in place of the debug log: the write has to throw instead of writing through
        // it.
        QVERIFY(QFile::link(target, m_util->DebugLogFileName()));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_util->WriteDebugLog("planted"));
        QCOMPARE(readFile(target), QString("keep"));
        // The link's target keeps both its content and its group and other read bits.
        QCOMPARE(QFileInfo(target).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::ReadGroup | QFile::ReadOther);
    }

    void existingLogFolderIsTightened()
    {
        const QString folder = m_home->path() + "/Log/DebugException";
        QVERIFY(QDir().mkpath(folder));
        // The existing folder is opened up to group and others before the first write.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        m_util->WriteDebugLog("x");
        // Writing the log removes the group and other bits from the folder, and the new file gets
        // none either.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
        QCOMPARE(QFileInfo(m_util->DebugLogFileName()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }

    void secretsAreMasked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        // A braced value is masked whole, including the escaped }} inside it.
        QTest::newRow("braced value whole") << "DRIVER=x;PWD={a}}b;c};UID=sa" << "DRIVER=x;PWD=***;UID=sa";
        QTest::newRow("plain pwd") << "UID=sa;Pwd=secret;X=1" << "UID=sa;Pwd=***;X=1";
        QTest::newRow("gateway password in a url") << "GET /send?SendUser=u&SendPwd=s3cret&Msg=hi"
                                                   << "GET /send?SendUser=u&SendPwd=***&Msg=hi";
        QTest::newRow("gateway auth key") << "post authkey=K3Y&mobile=1" << "post authkey=***&mobile=1";
        // Key names are matched without regard to case, with spaces allowed around the equals
        // sign.
        QTest::newRow("auth key upper case") << "AUTHKEY = K3Y" << "AUTHKEY = ***";
    }
    void secretsAreMasked()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        FixedClock clock(QDateTime(QDate(2024, 5, 9), QTime(13, 4, 5)));
        // Each data row starts from a missing file, so the log holds only its own line.
        QFile::remove(m_util->DebugLogFileName());
        m_util->WriteDebugLog(text);
        QCOMPARE(readFile(m_util->DebugLogFileName()), "240509-130405 : [ : " + logged + "]\r\n");
    }

    void identifiers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "ITEMS" << true;
        QTest::newRow("underscore") << "_T1" << true;
        // Dotted qualifiers, and the empty schema between two dots, are allowed.
        QTest::newRow("qualified") << "dbo.ITEMS" << true;
        QTest::newRow("catalogue") << "TOVIN..ITEMS" << true;
        QTest::newRow("cjk") << "客户" << true;
        // A bracketed name may contain a space.
        QTest::newRow("bracketed") << "[Order Details]" << true;
        QTest::newRow("digit first") << "1T" << false;
        QTest::newRow("space") << "A B" << false;
        QTest::newRow("quote") << "A'" << false;
        // Separators, comment dashes, quotes, a leading digit and an empty name are all refused.
        QTest::newRow("statement") << "A;DROP" << false;
        QTest::newRow("comment") << "A--" << false;
        QTest::newRow("empty") << "" << false;
    }
    void identifiers()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QCOMPARE(IsSqlIdentifier(name), ok);
    }
};

// The tests run under a full application object created by QTEST_MAIN.
QTEST_MAIN(TestKxDBUtil)
#include "tst_kxdbutil.moc"
