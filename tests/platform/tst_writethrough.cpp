// Write-through datasets on real SQLite: a live query and a table write each
// post and delete at once, by key, with bound values; a failing write leaves
// the dataset as it was; read-only refuses.

#include <QtTest>

#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "platform/vcl/Table.h"
#include "tests/support/TempCatalogue.h"

#include <QSqlQuery>

using namespace kx;

namespace {

// Reads ITEMS straight through QSqlQuery, bypassing every dataset. Rows come out as ID/CODE/QTY
// joined by spaces, with a NULL QTY shown as "null" by IFNULL.
QString dump(const QString &connection)
{
    // The false argument keeps QSqlDatabase::database from opening the connection. The one the
    // catalogue opened is used.
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.exec("SELECT ID, CODE, IFNULL(QTY, 'null') FROM ITEMS ORDER BY ID");
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1/%2/%3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return rows.join(u' ');
}

} // namespace

// Each test starts from init's two rows: ID 1 with QTY 1.5, ID 2 with QTY NULL.
class TestWriteThrough : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempCatalogue> m_cat;

private Q_SLOTS:
    void init()
    {
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open("TOVIN", "TOVIN");
        m_cat->exec("TOVIN", "CREATE TABLE ITEMS (ID INTEGER PRIMARY KEY, CODE VARCHAR(10) NOT NULL, QTY DOUBLE)");
        m_cat->exec("TOVIN", "INSERT INTO ITEMS VALUES (1, 'A', 1.5)");
        m_cat->exec("TOVIN", "INSERT INTO ITEMS VALUES (2, 'B', NULL)");
    }
    void cleanup() { m_cat.reset(); }

    void postAndDeleteWriteAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        // The table and the live query run through the same steps. A Table is held through a Query
        // pointer, since Table derives from Query.
        QTest::newRow("live query") << "query";
        QTest::newRow("table") << "table";
    }
    void postAndDeleteWriteAtOnce()
    {
        QFETCH(QString, kind);
        std::unique_ptr<Query> ds;
        if (kind == "table") {
            auto t = std::make_unique<Table>();
            t->setDatabaseName("TOVIN");
            t->setTableName("ITEMS");
            ds = std::move(t);
        } else {
            ds = std::make_unique<Query>();
            ds->setDatabaseName("TOVIN");
            ds->setSqlText("SELECT * FROM ITEMS ORDER BY ID");
            // Without setRequestLive the query only edits in memory, as readOnlyAndNotLive shows.
            ds->setRequestLive(true);
        }
        QStringList statements;
        // Collects the text of every statement the listener sees that does not start with SELECT,
        // so the reads made by open are left out.
        SqlHookListener listen([&](const SqlStatementEvent &e) {
            if (!e.sql.startsWith("SELECT"))
                statements << e.sql;
        });
        ds->open();
        ds->edit();
        // The quote would break SQL if spliced into the text. The check at the end shows it never
        // is.
        ds->fieldByName("CODE")->setAsString("it's"); // a value with a quote: bound, never spliced
        ds->post();
        QCOMPARE(dump("TOVIN"), QString("1/it's/1.5 2/B/null"));
        // Appending writes at once. A row missing from the dump here would mean the insert waited.
        ds->appendRecord({3, "C", 7});
        QCOMPARE(dump("TOVIN"), QString("1/it's/1.5 2/B/null 3/C/7"));
        ds->first();
        // Rows are ordered by ID, so the second row is ID 2.
        ds->next(); // ID 2
        ds->deleteRecord();
        QCOMPARE(dump("TOVIN"), QString("1/it's/1.5 3/C/7"));
        QCOMPARE(ds->recordCount(), 2);
        QVERIFY(!ds->updatesPending());
        // Exactly one UPDATE, one INSERT and one DELETE were issued, in that order.
        QCOMPARE(statements.size(), 3);
        QVERIFY(statements.at(0).startsWith("UPDATE ITEMS SET"));
        // The update finds its row by the key alone, bound as a parameter.
        QVERIFY(statements.at(0).endsWith("WHERE ID = ?"));
        QVERIFY(!statements.join(' ').contains("it's"));
    }

    void failedWriteKeepsTheEdit()
    {
        Table t;
        t.setDatabaseName("TOVIN");
        t.setTableName("ITEMS");
        t.open();
        t.append();
        // ID 1 already exists, so the insert breaks the primary key and post throws.
        t.fieldByName("ID")->setValue(1); // key taken
        t.fieldByName("CODE")->setAsString("X");
        QVERIFY_THROWS_EXCEPTION(std::exception, t.post());
        // After the failure the dataset is still inserting, with its field values in place, so
        // only the key needs changing.
        QCOMPARE(t.state(), DataSetState::Insert);
        t.fieldByName("ID")->setValue(9);
        t.post();
        // QTY was never set, so the new row stores NULL.
        QCOMPARE(dump("TOVIN"), QString("1/A/1.5 2/B/null 9/X/null"));
    }

    void rowGoneElsewhereIsReported()
    {
        Table t;
        t.setDatabaseName("TOVIN");
        t.setTableName("ITEMS");
        t.open();
        // The row is deleted behind the open table's back.
        m_cat->exec("TOVIN", "DELETE FROM ITEMS WHERE ID = 1");
        t.edit();
        t.fieldByName("QTY")->setValue(5);
        // An update by key that touches no row is reported as an error.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.post());
        // The comma operator runs cancel and then deleteRecord inside the one expression the macro
        // checks. The delete of the missing row is reported too.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, (t.cancel(), t.deleteRecord()));
        // The failed delete leaves both rows in the dataset.
        QCOMPARE(t.recordCount(), 2);
    }

    void readOnlyAndNotLive()
    {
        Table t;
        t.setDatabaseName("TOVIN");
        t.setTableName("ITEMS");
        t.setReadOnly(true);
        t.open();
        // A read-only table refuses at edit, before any value is set.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.edit());
        // Not live: the change stays in memory.
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT * FROM ITEMS");
        q.open();
        q.edit();
        q.fieldByName("CODE")->setAsString("Z");
        // Post is accepted, yet the dump shows the database unchanged.
        q.post();
        QCOMPARE(dump("TOVIN"), QString("1/A/1.5 2/B/null"));
        // A live statement over a join has no single table to write.
        Query j;
        j.setDatabaseName("TOVIN");
        j.setSqlText("SELECT A.* FROM ITEMS A JOIN ITEMS B ON A.ID = B.ID");
        j.setRequestLive(true);
        j.open();
        j.edit();
        j.fieldByName("CODE")->setAsString("Z");
        // The join is refused only at post, once a write is attempted, since edit and setAsString
        // succeed.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, j.post());
    }

    void badTableNameRefused()
    {
        Table t;
        // The name is refused as it is set, before any open or statement.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.setTableName("ITEMS; DROP TABLE ITEMS"));
    }
    // Rows appended one after another reuse the insert already built; a query reopened
    // with other columns, in another order, writes by the new ones.
    void insertFollowsTheFields()
    {
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT ID, CODE FROM ITEMS ORDER BY ID");
        q.setRequestLive(true);
        q.open();
        q.appendRecord({3, "C"});
        q.appendRecord({4, "D"});
        // Closing lets the query be reopened with different SQL.
        q.close();
        q.setSqlText("SELECT QTY, CODE, ID FROM ITEMS ORDER BY ID");
        q.open();
        // The values follow the new field order: QTY 2.5, CODE E, ID 5.
        q.appendRecord({2.5, "E", 5});
        // Rows 3 and 4 were appended with no QTY, so it is NULL.
        QCOMPARE(dump("TOVIN"), QString("1/A/1.5 2/B/null 3/C/null 4/D/null 5/E/2.5"));
    }
};

QTEST_GUILESS_MAIN(TestWriteThrough)
#include "tst_writethrough.moc"
