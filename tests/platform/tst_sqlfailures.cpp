// Failures told apart by what really happened: each failure is made to happen on a real
// catalogue file (a constraint, a trigger's RAISE, a full database, a write lock held by
// another connection, a closed connection, a file that is not a database or is corrupt)
// and must arrive as the type its class names: SqlError (refused), SqlBusyError (the lock
// not obtained within the busy time-out) or SqlConnectionError (the database gone or
// broken), with the engine's code. A transaction waits for another connection's lock up
// to the busy time-out.

#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlReadThread.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "platform/vcl/Table.h"
#include "tests/support/AnotherWriter.h"
#include "tests/support/TempCatalogue.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <optional>


namespace {

enum Class { Refused, Busy, Gone };

const QString kMain = QStringLiteral("failmain");
const QString kConstraint = QStringLiteral("资料违反数据库的限制，未能储存");
const QString kStructure = QStringLiteral("数据库结构不符（缺少资料表或栏位），未能完成，请联系管理员");
const QString kBusy = QStringLiteral("其他使用者正在存档，请稍后再试 !");
const QString kGone = QStringLiteral("数据库连接失败，请重新登陆系统。");

// The class an exception of the database layer belongs to.
int classOf(const SqlError &e)
{
    if (dynamic_cast<const SqlConnectionError *>(&e))
        return Gone;
    if (dynamic_cast<const SqlBusyError *>(&e))
        return Busy;
    return Refused;
}

void run(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        QFAIL(qPrintable(sql + ": " + q.lastError().text()));
}

// A catalogue file whose page 2 (the table's first page) is overwritten with garbage.
void writeCorruptCatalogue(const QString &file)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "failcorruptmaker");
        db.setDatabaseName(file);
        QVERIFY(db.open());
        run(db, "PRAGMA page_size=4096");
        run(db, "CREATE TABLE T (ID INTEGER, CODE VARCHAR(60))");
        for (int i = 0; i < 300; ++i)
            run(db, QString("INSERT INTO T VALUES (%1, '%2')").arg(i).arg(QString(50, u'x')));
        db.close();
    }
    QSqlDatabase::removeDatabase("failcorruptmaker");
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(4096));
    f.write(QByteArray(4096, '\xff'));
}

} // namespace

class TestSqlFailures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failuresArriveAsTheirClass_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("code");   // SQLite's extended result code; empty: not compared
        QTest::addColumn<QString>("text");   // a part of the message
        QTest::addColumn<QString>("userText"); // what a box says; empty: not compared
        const int sqlite = int(SqlEngine::SQLite);
        QTest::newRow("unique") << sqlite << "unique" << int(Refused) << "2067" << "UNIQUE" << QString(kConstraint);
        QTest::newRow("primary key") << sqlite << "primary key" << int(Refused) << "1555" << "UNIQUE" << QString(kConstraint);
        QTest::newRow("not null") << sqlite << "not null" << int(Refused) << "1299" << "NOT NULL" << QString(kConstraint);
        QTest::newRow("check") << sqlite << "check" << int(Refused) << "275" << "CHECK" << QString(kConstraint);
        QTest::newRow("trigger raise") << sqlite << "trigger" << int(Refused) << "1811" << "数量不可为负" << QString("数量不可为负");
        QTest::newRow("full database") << sqlite << "full" << int(Refused) << "13" << "full" << QString("数据库或磁盘已满，未能储存");
        QTest::newRow("no such table") << sqlite << "no table" << int(Refused) << "" << "NOPE" << QString(kStructure);
        QTest::newRow("write lock held") << sqlite << "busy" << int(Busy) << "5" << "locked" << QString(kBusy);
        QTest::newRow("transaction while the lock is held") << sqlite << "busy begin" << int(Busy) << "5" << "locked" << QString(kBusy);
        QTest::newRow("closed connection") << sqlite << "closed" << int(Gone) << "" << "" << QString(kGone);
        QTest::newRow("transaction on a closed connection") << sqlite << "closed begin" << int(Gone) << "" << "" << QString(kGone);
        QTest::newRow("not a database") << sqlite << "notadb" << int(Gone) << "26" << "not a database" << QString(kGone);
        QTest::newRow("corrupt") << sqlite << "corrupt" << int(Gone) << "11" << "malformed" << QString(kGone);
        const int odbc = int(SqlEngine::OdbcSQLite);
        // The SQLite ODBC driver reports a constraint as the general SQLSTATE S1000 (a server
        // says 23000): it reads as a refusal in general.
        QTest::newRow("odbc unique") << odbc << "unique" << int(Refused) << "" << "UNIQUE"
                                     << QString("数据库拒绝了这项操作，未能完成");
        QTest::newRow("odbc trigger raise") << odbc << "trigger" << int(Refused) << "" << "数量不可为负" << QString("");
        QTest::newRow("odbc closed connection") << odbc << "closed" << int(Gone) << "" << "" << QString(kGone);
    }
    void failuresArriveAsTheirClass()
    {
        QFETCH(int, engine);
        QFETCH(QString, failure);
        if (SqlEngine(engine) == SqlEngine::OdbcSQLite && !QSqlDatabase::isDriverAvailable("QODBC"))
            QSKIP("QODBC is not available");
        TempCatalogue cat;
        ConnectionSettings s = cat.settings("TOVIN", SqlEngine(engine));
        s.busyTimeoutMs = 100;
        QString connection = kMain;
        if (failure == "notadb" || failure == "corrupt") {
            // A file that is not a database, or one whose table page is garbage: the
            // connection opens (the engine reads the file on the first statement).
            const QString file = cat.dataFolder() + "/BROKEN.sqlite";
            if (failure == "notadb") {
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(8192, 'x'));
            } else {
                writeCorruptCatalogue(file);
            }
            connection = "failbroken";
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
            db.setDatabaseName(file);
            QVERIFY(db.open());
        } else {
            QSqlDatabase db = SqlConnection::open(kMain, s);
            run(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, CODE VARCHAR(10) NOT NULL UNIQUE, "
                    "QTY INTEGER CHECK (QTY < 1000), PIC BLOB)");
            run(db, "CREATE TRIGGER T_QTY BEFORE INSERT ON T WHEN NEW.QTY < 0 "
                    "BEGIN SELECT RAISE(ABORT, '数量不可为负'); END");
            run(db, "INSERT INTO T (ID, CODE, QTY) VALUES (1, 'A', 1)");
        }
        auto cleanup = qScopeGuard([&] {
            SqlConnection::close(kMain);
            if (QSqlDatabase::contains("failbroken"))
                QSqlDatabase::removeDatabase("failbroken");
        });
        kx::Database database(connection);
        database.open();
        kx::Query q;
        q.setObjectName("Q");
        q.setDatabaseName(connection);
        QString sql = "INSERT INTO T (ID, CODE, QTY) VALUES (2, 'B', 2)";
        bool begin = false;
        if (failure == "unique")
            sql = "INSERT INTO T (ID, CODE, QTY) VALUES (2, 'A', 2)";
        else if (failure == "primary key")
            sql = "INSERT INTO T (ID, CODE, QTY) VALUES (1, 'B', 2)";
        else if (failure == "not null")
            sql = "INSERT INTO T (ID, CODE, QTY) VALUES (2, NULL, 2)";
        else if (failure == "check")
            sql = "UPDATE T SET QTY = 5000 WHERE ID = 1";
        else if (failure == "trigger")
            sql = "INSERT INTO T (ID, CODE, QTY) VALUES (2, 'B', -1)";
        else if (failure == "no table")
            sql = "INSERT INTO NOPE VALUES (1)";
        else if (failure == "corrupt" || failure == "notadb")
            sql = "UPDATE T SET CODE = 'Z'";
        if (failure == "full") {
            // The database may not grow beyond the pages it has: a big value does not fit.
            QSqlQuery pages(database.connection());
            QVERIFY(pages.exec("PRAGMA page_count") && pages.next());
            run(database.connection(), QString("PRAGMA max_page_count=%1").arg(pages.value(0).toInt()));
            sql = "UPDATE T SET PIC = zeroblob(200000) WHERE ID = 1";
        }
        std::optional<AnotherWriter> other;
        if (failure.startsWith("busy")) {
            // Another connection on the same file holds the write lock.
            other.emplace(s.sqliteFilePath(), "INSERT INTO T (ID, CODE, QTY) VALUES (9, 'O', 9)");
            begin = failure == "busy begin";
        }
        if (failure.startsWith("closed")) {
            // The connection really closes under the database object.
            QSqlDatabase::database(connection, false).close();
            begin = failure == "closed begin";
        }
        q.setSqlText(sql);
        QElapsedTimer timer;
        timer.start();
        try {
            if (begin)
                database.startTransaction();
            else
                q.execSQL();
            QFAIL("no failure");
        } catch (const SqlError &e) {
            QTEST(classOf(e), "expected");
            QFETCH(QString, code);
            if (!code.isEmpty())
                QCOMPARE(e.nativeCode(), code);
            QFETCH(QString, text);
            QVERIFY2(e.message().contains(text, Qt::CaseInsensitive), qPrintable(e.message()));
            // The user reads it in Chinese, by its class; the engine's words stay in the log.
            QFETCH(QString, userText);
            if (!userText.isEmpty())
                QCOMPARE(SqlFailureUserText(e), userText);
        }
        // A lock is waited for up to the busy time-out before the failure.
        if (failure.startsWith("busy"))
            QVERIFY2(timer.elapsed() >= 80, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!database.inTransaction());
    }

    // Rows read straight from the engine (the type-ahead's reader) fail with the same class
    // as a statement of a query, in the engine's own words, without the driver's "Unable to
    // fetch row" after them.
    void aReadOfRowsCarriesTheSameClass_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("text");
        QTest::newRow("no such table") << "no table" << int(Refused) << "no such table: NOPE";
        QTest::newRow("no such column") << "no column" << int(Refused) << "no such column: REMARK";
        QTest::newRow("not a database") << "notadb" << int(Gone) << "not a database";
        QTest::newRow("corrupt") << "corrupt" << int(Gone) << "malformed";
    }
    void aReadOfRowsCarriesTheSameClass()
    {
        QFETCH(QString, failure);
        QFETCH(QString, text);
        TempCatalogue cat;
        const QString file = cat.dataFolder() + "/READ.sqlite";
        if (failure == "notadb") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        } else {
            writeCorruptCatalogue(file);
            if (failure != "corrupt") {
                // Whole again: the statement itself is refused.
                QFile::remove(file);
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "failreadmaker");
                db.setDatabaseName(file);
                QVERIFY(db.open());
                run(db, "CREATE TABLE T (ID INTEGER, CODE VARCHAR(60))");
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase("failreadmaker");
            }
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "failread");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            SqlReadThread::Request request;
            request.statements << SqlReadThread::Statement{failure == "no table"    ? "SELECT * FROM NOPE"
                                                           : failure == "no column" ? "SELECT REMARK FROM T"
                                                                                    : "SELECT CODE FROM T WHERE ID > ?",
                                                           failure.startsWith("no") ? QVariantList() : QVariantList{-1}};
            const SqlReadThread::Result result = SqlReadThread::runHere(db, request);
            QVERIFY(!result.error.isEmpty());
            QVERIFY2(result.error.contains(text, Qt::CaseInsensitive), qPrintable(result.error));
            QVERIFY2(!result.error.contains("Unable to"), qPrintable(result.error));
            try {
                std::rethrow_exception(result.failure());
            } catch (const SqlError &e) {
                QTEST(classOf(e), "expected");
                QCOMPARE(e.message(), result.error);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("failread");
    }

    // A table's structure read, created, dropped or asked for on a connection that really
    // closed under it is a lost database, like a statement on it: the handling that ends the
    // program keys on that class.
    void aTableOnAClosedConnectionIsALostDatabase_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("read the structure") << "defs";
        QTest::newRow("create") << "create";
        QTest::newRow("drop") << "drop";
        QTest::newRow("exists") << "exists";
    }
    void aTableOnAClosedConnectionIsALostDatabase()
    {
        QFETCH(QString, operation);
        TempCatalogue cat;
        const ConnectionSettings s = cat.settings("TOVIN");
        auto cleanup = qScopeGuard([] { SqlConnection::close(kMain); });
        run(SqlConnection::open(kMain, s), "CREATE TABLE T (ID INTEGER PRIMARY KEY, CODE VARCHAR(10))");
        kx::Database database(kMain);
        database.open();
        kx::Table table;
        table.setObjectName("T");
        table.setDatabaseName(kMain);
        table.setTableName("T");
        table.updateTableDefs();
        QSqlDatabase::database(kMain, false).close();
        bool raised = false;
        try {
            if (operation == "defs")
                table.updateTableDefs();
            else if (operation == "create")
                table.createTable();
            else if (operation == "drop")
                table.deleteTable();
            else
                table.exists();
        } catch (const SqlError &e) {
            raised = true;
            QCOMPARE(classOf(e), int(Gone));
            QVERIFY2(e.message().contains("not connected"), qPrintable(e.message()));
        } catch (const std::exception &e) {
            QFAIL(qPrintable(QStringLiteral("not a database failure: ") + QString::fromUtf8(e.what())));
        }
        QVERIFY(raised);
    }

    // A transaction waits for the write lock another connection holds, and then reads and
    // writes the rows as they are after that connection's commit (begun deferred it would
    // read first and then be refused at once at its first write).
    void aTransactionWaitsForAnotherConnectionsLock()
    {
        TempCatalogue cat;
        ConnectionSettings s = cat.settings("TOVIN");
        s.busyTimeoutMs = 10000;
        auto cleanup = qScopeGuard([] { SqlConnection::close(kMain); });
        SqlConnection::open(kMain, s);
        run(QSqlDatabase::database(kMain, false), "CREATE TABLE T (ID INTEGER PRIMARY KEY, QTY INTEGER)");
        run(QSqlDatabase::database(kMain, false), "INSERT INTO T VALUES (1, 1)");
        kx::Database database(kMain);
        database.open();

        // Another connection holds the write lock, and commits a little after this
        // connection starts its transaction.
        AnotherWriter other(s.sqliteFilePath(), "UPDATE T SET QTY = QTY + 10 WHERE ID = 1");
        other.commitAfter(200);
        try {
            database.startTransaction();
            kx::Query read;
            read.setDatabaseName(kMain);
            read.setSqlText("SELECT QTY FROM T WHERE ID = 1");
            read.open();
            const int qty = read.fieldByName("QTY")->asInteger();
            kx::Query write;
            write.setDatabaseName(kMain);
            write.setSqlText("UPDATE T SET QTY = :QTY WHERE ID = 1");
            write.paramByName("QTY").setAsInteger(qty + 100);
            QCOMPARE(write.execSQL(), 1);
            database.commit();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(other.finish());
        kx::Query check;
        check.setDatabaseName(kMain);
        check.setSqlText("SELECT QTY FROM T WHERE ID = 1");
        check.open();
        QCOMPARE(check.fieldByName("QTY")->asInteger(), 111);   // both writes, neither lost
    }
};

QTEST_GUILESS_MAIN(TestSqlFailures)
#include "tst_sqlfailures.moc"
