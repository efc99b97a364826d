// Results read part by part: a query that reads on demand opens with a first batch of
// rows on a reader connection and reads the rest as it is needed; whatever needs every
// row sees every row, and the query's own connection writes and commits meanwhile. Once
// the event loop turns, the rest moves off the reader's snapshot, so checkpoints complete
// while a list stands half-read; the rows are still those of the open.

#include <QtTest>

#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlError.h"
#include "platform/sql/SqlReadConnections.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "tests/support/TempCatalogue.h"

#include <QFileInfo>
#include <QSqlQuery>

using namespace kx;

namespace {

constexpr int kRows = 1000; // well beyond the first batch

QString codeOf(int id)
{
    return QStringLiteral("C%1").arg(id, 4, 10, QLatin1Char('0'));
}

int idOf(const DataSet &ds)
{
    return ds.fieldByName("ID")->value().toInt();
}

enum class Caller { RecordCount, IsEmpty, Last, NextToTheEnd, LocateBeyond, Lookup, RecNo, RowCount, ValueAt,
                    Append, Refresh };

enum class Write { Insert, UpdateCommitted, Delete, RolledBack };

} // namespace

class TestPartialRead : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempCatalogue> m_cat;

    // Whether no connection holds a snapshot older than the last commit: another
    // connection commits, then a checkpoint that does not wait completes only when no
    // reader still needs the frames it would copy.
    bool checkpointCompletes()
    {
        QSqlDatabase other = QSqlDatabase::database("OTHER", false);
        QSqlQuery q(other);
        if (!q.exec("UPDATE MARK SET N = N + 1") || !q.exec("PRAGMA wal_checkpoint(PASSIVE)") || !q.next())
            return false;
        return q.value(0).toInt() == 0 && q.value(1).toInt() == q.value(2).toInt();
    }

    // ITEMS grown to `rows` rows of the same kind.
    bool growItems(int rows)
    {
        QSqlQuery w(QSqlDatabase::database("TOVIN", false));
        return w.exec(QString("WITH RECURSIVE N(I) AS (SELECT %1 UNION ALL SELECT I + 1 FROM N WHERE I < %2) "
                              "INSERT INTO ITEMS SELECT I, printf('C%04d', I) FROM N")
                          .arg(kRows + 1)
                          .arg(rows));
    }

    void openOnDemand(Query &q, const QString &connection = QStringLiteral("TOVIN"))
    {
        q.setDatabaseName(connection);
        q.setSqlText("SELECT ID, CODE FROM ITEMS ORDER BY ID");
        q.setFetchOnDemand(true);
        q.open();
    }

private Q_SLOTS:
    void init()
    {
        m_cat = std::make_unique<TempCatalogue>();
        QSqlDatabase db = m_cat->open("TOVIN", "TOVIN");
        m_cat->exec("TOVIN", "CREATE TABLE ITEMS (ID INTEGER PRIMARY KEY, CODE VARCHAR(10) NOT NULL)");
        QVERIFY(db.transaction());
        QSqlQuery ins(db);
        QVERIFY(ins.prepare("INSERT INTO ITEMS VALUES (?, ?)"));
        for (int id = 1; id <= kRows; ++id) {
            ins.addBindValue(id);
            ins.addBindValue(codeOf(id));
            QVERIFY(ins.exec());
        }
        QVERIFY(db.commit());
        m_cat->exec("TOVIN", "CREATE TABLE MARK (N INTEGER)");
        m_cat->exec("TOVIN", "INSERT INTO MARK VALUES (0)");
        m_cat->open("TOVIN", "OTHER");
    }
    void cleanup() { m_cat.reset(); }

    // Every caller that needs rows not read yet reads them first, before and after the
    // rest moved off the reader's snapshot.
    void callersSeeEveryRow_data()
    {
        QTest::addColumn<int>("caller");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("moved");
        for (const bool moved : {false, true}) {
            const auto row = [moved](const char *name) {
                return &QTest::newRow(qPrintable(QString::fromLatin1(name) + (moved ? ", the rest moved" : "")));
            };
            *row("record count") << int(Caller::RecordCount) << kRows << moved;
            *row("is empty") << int(Caller::IsEmpty) << 0 << moved;
            *row("last") << int(Caller::Last) << kRows << moved;
            *row("next to the end") << int(Caller::NextToTheEnd) << kRows << moved;
            *row("locate beyond the first batch") << int(Caller::LocateBeyond) << 900 << moved;
            *row("lookup beyond the first batch") << int(Caller::Lookup) << 950 << moved;
            *row("record number beyond the first batch") << int(Caller::RecNo) << 800 << moved;
            *row("row count") << int(Caller::RowCount) << kRows << moved;
            *row("value of the last row") << int(Caller::ValueAt) << kRows << moved;
            *row("append after every row") << int(Caller::Append) << kRows + 1 << moved;
            *row("refresh keeps a row beyond the first batch") << int(Caller::Refresh) << 700 << moved;
        }
    }
    void callersSeeEveryRow()
    {
        QFETCH(int, caller);
        QFETCH(int, expected);
        QFETCH(bool, moved);
        Query q;
        openOnDemand(q);
        QVERIFY(q.canFetchMore());
        QCOMPARE(q.fetchedRowCount(), DataSet::FetchBatch);
        QCOMPARE(idOf(q), 1);
        if (moved) {
            QTRY_VERIFY(checkpointCompletes());
            QVERIFY(q.canFetchMore());
            QCOMPARE(q.fetchedRowCount(), DataSet::FetchBatch); // moved, not read
        }
        int seen = -1;
        switch (Caller(caller)) {
        case Caller::RecordCount:
            seen = q.recordCount();
            QCOMPARE(q.fetchedRowCount(), DataSet::FetchBatch); // counted, not read
            break;
        case Caller::IsEmpty: seen = q.isEmpty() ? 1 : 0; break;
        case Caller::Last:
            q.last();
            seen = idOf(q);
            QVERIFY(q.eof());
            break;
        case Caller::NextToTheEnd:
            seen = 0;
            for (q.first(); !q.eof(); q.next())
                QCOMPARE(idOf(q), ++seen);
            break;
        case Caller::LocateBeyond:
            QVERIFY(q.locate("CODE", codeOf(900), {}));
            seen = idOf(q);
            break;
        case Caller::Lookup: seen = q.lookup("CODE", codeOf(950), "ID").toInt(); break;
        case Caller::RecNo:
            q.setRecNo(800);
            seen = idOf(q);
            break;
        case Caller::RowCount: seen = q.rowCount(); break;
        case Caller::ValueAt: seen = q.valueAt(kRows - 1, q.fieldByName("ID")).toInt(); break;
        case Caller::Append:
            q.setCachedUpdates(true);
            q.append();
            q.fieldByName("ID")->setValue(kRows + 1);
            q.fieldByName("CODE")->setValue(codeOf(kRows + 1));
            q.post();
            QCOMPARE(q.recNo(), kRows + 1);
            seen = q.recordCount();
            QCOMPARE(q.valueAt(kRows - 1, q.fieldByName("ID")).toInt(), kRows);
            break;
        case Caller::Refresh:
            q.setRecNo(700);
            q.refresh();
            seen = idOf(q);
            break;
        }
        QCOMPARE(seen, expected);
        // Whatever was read, the rows are the result's rows in order.
        q.fetchAll();
        QVERIFY(!q.canFetchMore());
        for (int i = 0; i < kRows; ++i)
            QCOMPARE(q.valueAt(i, q.fieldByName("ID")).toInt(), i + 1);
    }

    // Rows are left for later only when asked for, or while a grid's model shows the data
    // set and does not load every record.
    void readsInPartsOnlyOnDemand_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("model");
        QTest::addColumn<bool>("modelLoadsAll");
        QTest::addColumn<bool>("inParts");
        QTest::newRow("plain") << false << false << false << false;
        QTest::newRow("asked") << true << false << false << true;
        QTest::newRow("shown in a model") << false << true << false << true;
        QTest::newRow("shown in a model loading all") << false << true << true << false;
    }
    void readsInPartsOnlyOnDemand()
    {
        QFETCH(bool, asked);
        QFETCH(bool, model);
        QFETCH(bool, modelLoadsAll);
        QFETCH(bool, inParts);
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT ID, CODE FROM ITEMS ORDER BY ID");
        q.setFetchOnDemand(asked);
        DataSource source;
        source.setDataSet(&q);
        DataSetModel view;
        if (model) {
            view.setDataSource(&source);
            view.setLoadAllRecords(modelLoadsAll);
        }
        q.open();
        QCOMPARE(q.canFetchMore(), inParts);
        QCOMPARE(q.fetchedRowCount(), inParts ? DataSet::FetchBatch : kRows);
        if (model) {
            QCOMPARE(view.rowCount(), q.fetchedRowCount());
            QCOMPARE(view.canFetchMore({}), inParts);
        }
        QCOMPARE(q.recordCount(), kRows);
    }

    // A view reads on as it asks, to the end.
    void modelFetchesToTheEnd()
    {
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT ID, CODE FROM ITEMS ORDER BY ID");
        DataSource source;
        source.setDataSet(&q);
        DataSetModel view;
        view.setDataSource(&source);
        q.open();
        QSignalSpy inserted(&view, &QAbstractItemModel::rowsInserted);
        int rounds = 0;
        while (view.canFetchMore({})) {
            view.fetchMore({});
            QVERIFY(++rounds <= kRows / DataSet::FetchBatch + 1);
        }
        QCOMPARE(view.rowCount(), kRows);
        QCOMPARE(inserted.count(), rounds);
        QCOMPARE(view.data(view.index(kRows - 1, 0)).toInt(), kRows);
        QCOMPARE(q.currentRow(), 0); // reading on does not move the record
    }

    // The query's own connection writes and commits while rows remain on the reader; the
    // rows read later are those of the result at open, and the next open sees the write.
    void writeWhileRowsRemain_data()
    {
        QTest::addColumn<int>("write");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<bool>("moved");
        for (const bool moved : {false, true}) {
            const auto row = [moved](const char *name) {
                return &QTest::newRow(qPrintable(QString::fromLatin1(name) + (moved ? ", the rest moved" : "")));
            };
            *row("insert") << int(Write::Insert) << kRows + 1 << moved;
            *row("update committed") << int(Write::UpdateCommitted) << kRows << moved;
            *row("delete") << int(Write::Delete) << 500 << moved;
            *row("rolled back") << int(Write::RolledBack) << kRows << moved;
        }
    }
    void writeWhileRowsRemain()
    {
        QFETCH(int, write);
        QFETCH(int, rowsAfter);
        QFETCH(bool, moved);
        Query q;
        openOnDemand(q);
        QVERIFY(q.canFetchMore());
        if (!moved)
            QCOMPARE(q.recordCount(), kRows);
        QSqlDatabase db = QSqlDatabase::database("TOVIN", false);
        QSqlQuery w(db);
        switch (Write(write)) {
        case Write::Insert: QVERIFY(w.exec("INSERT INTO ITEMS VALUES (5000, 'NEW')")); break;
        case Write::UpdateCommitted:
            QVERIFY(db.transaction());
            QVERIFY(w.exec("UPDATE ITEMS SET CODE = 'CHANGED' WHERE ID > 500"));
            QVERIFY2(db.commit(), qPrintable(db.lastError().text()));
            break;
        case Write::Delete: QVERIFY(w.exec("DELETE FROM ITEMS WHERE ID > 500")); break;
        case Write::RolledBack:
            QVERIFY(db.transaction());
            QVERIFY(w.exec("DELETE FROM ITEMS"));
            QVERIFY(db.rollback());
            break;
        }
        // Written for everyone: another connection sees it.
        {
            QSqlQuery c(QSqlDatabase::database("OTHER", false));
            QVERIFY(c.exec("SELECT COUNT(*) FROM ITEMS") && c.next());
            QCOMPARE(c.value(0).toInt(), rowsAfter);
        }
        if (moved) {
            QTRY_VERIFY(checkpointCompletes());
            QVERIFY(q.canFetchMore());
        }
        // The rest as it stood at open.
        QCOMPARE(q.recordCount(), kRows);
        q.last();
        QCOMPARE(idOf(q), kRows);
        QCOMPARE(q.fieldByName("CODE")->value().toString(), codeOf(kRows));
        QCOMPARE(q.rowCount(), kRows);
        q.close();
        q.open();
        QCOMPARE(q.recordCount(), rowsAfter);
    }

    // A live query writes its own edits through its connection while rows remain.
    void liveQueryWritesWhileRowsRemain()
    {
        Query q;
        q.setRequestLive(true);
        openOnDemand(q);
        QVERIFY(q.canFetchMore());
        q.edit();
        q.fieldByName("CODE")->setAsString("EDITED");
        q.post();
        q.next();
        q.deleteRecord();
        QVERIFY(q.canFetchMore());
        q.appendRecord({5000, "ADDED"}); // after every row of the result
        QVERIFY(!q.canFetchMore());
        QCOMPARE(q.recordCount(), kRows);
        QCOMPARE(q.valueAt(kRows - 2, q.fieldByName("ID")).toInt(), kRows);
        QSqlQuery c(QSqlDatabase::database("TOVIN", false));
        QVERIFY(c.exec("SELECT (SELECT CODE FROM ITEMS WHERE ID = 1), (SELECT COUNT(*) FROM ITEMS WHERE ID = 2), "
                       "(SELECT CODE FROM ITEMS WHERE ID = 5000), (SELECT COUNT(*) FROM ITEMS)")
                && c.next());
        QCOMPARE(c.value(0).toString(), "EDITED");
        QCOMPARE(c.value(1).toInt(), 0);
        QCOMPARE(c.value(2).toString(), "ADDED");
        QCOMPARE(c.value(3).toInt(), kRows);
    }

    // While another connection commits, a list left half-read gives its snapshot back:
    // checkpoints complete and the WAL does not grow; the rest is still the rows of the
    // open, read in parts by a view as before.
    void snapshotGivenBackWhileOthersCommit()
    {
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT ID, CODE FROM ITEMS ORDER BY ID");
        DataSource source;
        source.setDataSet(&q);
        DataSetModel view;
        view.setDataSource(&source);
        q.open();
        QVERIFY(view.canFetchMore({}));
        QSqlQuery other(QSqlDatabase::database("OTHER", false));
        QVERIFY(other.exec("UPDATE ITEMS SET CODE = 'CHANGED'"));
        QVERIFY(other.exec("DELETE FROM ITEMS WHERE ID > 900"));
        QTRY_VERIFY(checkpointCompletes());
        QVERIFY(other.exec("PRAGMA wal_checkpoint(TRUNCATE)") && other.next());
        QCOMPARE(other.value(0).toInt(), 0); // not busy: nobody reads an old snapshot
        QCOMPARE(QFileInfo(m_cat->dataFolder() + "/TOVIN.sqlite-wal").size(), 0);
        QCOMPARE(q.recordCount(), kRows);
        while (view.canFetchMore({}))
            view.fetchMore({});
        QCOMPARE(view.rowCount(), kRows);
        for (const int row : {0, DataSet::FetchBatch - 1, DataSet::FetchBatch, 899, kRows - 1}) {
            QCOMPARE(view.data(view.index(row, 0)).toInt(), row + 1);
            QCOMPARE(view.data(view.index(row, 1)).toString(), codeOf(row + 1));
        }
    }

    // Rows needed while the rest is being moved: the move is finished first, and the rows
    // are those of the open.
    void rowsNeededWhileTheRestMoves()
    {
        const int rows = 60000; // more than one step moves
        QVERIFY(growItems(rows));
        Query q;
        openOnDemand(q);
        QVERIFY(q.canFetchMore());
        QCoreApplication::processEvents(); // one step of the move
        QVERIFY(!checkpointCompletes());   // still on its snapshot
        QSqlQuery other(QSqlDatabase::database("OTHER", false));
        QVERIFY(other.exec("DELETE FROM ITEMS WHERE ID > 100"));
        q.last();
        QCOMPARE(idOf(q), rows);
        QCOMPARE(q.fieldByName("CODE")->asString(), codeOf(rows));
        QCOMPARE(q.recordCount(), rows);
        QVERIFY(checkpointCompletes());
    }

    // A few rows read while the rest is being moved (a view scrolling, a reader of the rest
    // in the background): only those rows are taken, the statement goes on moving the rest
    // at idle on its snapshot, and the rows stay those of the open, in order.
    void fewRowsReadWhileTheRestMoves()
    {
        const int rows = 60000; // more than one step moves
        QVERIFY(growItems(rows));
        Query q;
        openOnDemand(q);
        QCoreApplication::processEvents(); // one step of the move
        QSqlQuery other(QSqlDatabase::database("OTHER", false));
        QVERIFY(other.exec("DELETE FROM ITEMS WHERE ID > 100"));
        for (int step = 0; step < 3; ++step) {
            const int before = q.fetchedRowCount();
            QCOMPARE(q.fetchMore(DataSet::FetchBatch), int(DataSet::FetchBatch));
            QCOMPARE(q.fetchedRowCount(), before + DataSet::FetchBatch);
            QVERIFY(!checkpointCompletes()); // the rest still moving on its snapshot
        }
        QTRY_VERIFY(checkpointCompletes());
        QCOMPARE(q.recordCount(), rows);
        q.last();
        QCOMPARE(idOf(q), rows);
        QCOMPARE(q.fieldByName("CODE")->asString(), codeOf(rows));
        for (int row : {DataSet::FetchBatch, 4 * DataSet::FetchBatch - 1, 4 * DataSet::FetchBatch, rows / 2}) {
            QCOMPARE(q.valueAt(row, q.fieldByName("ID")).toInt(), row + 1);
        }
    }

    // A transaction open on the connection: its reads must see its own writes, so every
    // row is read at open on the connection itself.
    void transactionReadsWhole()
    {
        QSqlDatabase db = QSqlDatabase::database("TOVIN", false);
        QVERIFY(db.transaction());
        QSqlQuery w(db);
        QVERIFY(w.exec("INSERT INTO ITEMS VALUES (5000, 'MINE')"));
        Query q;
        openOnDemand(q);
        QVERIFY(!q.canFetchMore());
        QCOMPARE(q.fetchedRowCount(), kRows + 1);
        q.close();
        QVERIFY(db.commit());
    }

    // Closing the connection reads what remains first; the query stays usable.
    void closingTheConnectionReadsTheRest()
    {
        Query q;
        openOnDemand(q);
        QVERIFY(q.canFetchMore());
        QVERIFY(SqlReadConnections::readerCount("TOVIN") > 0);
        SqlConnection::close("TOVIN");
        QVERIFY(!q.canFetchMore());
        QCOMPARE(q.fetchedRowCount(), kRows);
        QCOMPARE(SqlReadConnections::readerCount("TOVIN"), 0);
        q.last();
        QCOMPARE(idOf(q), kRows);
    }

    // Other engines and the ODBC path read every row at open.
    void odbcReadsWhole()
    {
        try {
            m_cat->open("TOVIN", "ODBC", SqlEngine::OdbcSQLite);
        } catch (const SqlError &e) {
            QSKIP(qPrintable("SQLite ODBC driver not available: " + e.message()));
        }
        Query q;
        openOnDemand(q, "ODBC");
        QVERIFY(!q.canFetchMore());
        QCOMPARE(q.fetchedRowCount(), kRows);
    }
};

QTEST_GUILESS_MAIN(TestPartialRead)
#include "tst_partialread.moc"
