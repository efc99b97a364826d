// Opens a 100,000-row, 10-column SQLite table into a kx::Query and walks it,
// beside a bare QSqlQuery loop that keeps the same values in a list of rows.
// Prints time and resident-memory growth of both.
// Then edits and posts 1,000 rows through a write-through kx::Table (each post
// written at once) beside bare prepared UPDATE statements doing the same
// writes; the median of alternating rounds of each.
// Last, 1,000 records inserted, posted and deleted in the middle of the open
// rows with a grid model (kx::DataSetModel) watching, beside none watching.
//   bench_dataset [rows] [rounds]

#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "platform/vcl/Table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

qint64 rssKb()
{
    // Reads the resident set size in KiB from the Linux per-process statm file.
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    // The second field counts resident pages; times 4 takes 4 KiB pages. Returns 0 when the file
    // cannot be read.
    return parts.value(1).toLongLong() * 4;
}

// Hands freed heap back to the system so each measurement starts from a trimmed heap.
void settle() { malloc_trim(0); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    ConnectionSettings s;
    // The catalogue file lives in the temporary folder, removed when dir goes out of scope.
    s.dataFolder = dir.path();
    s.catalogue = "BENCH";
    QSqlDatabase db = SqlConnection::open("BENCH", s);
    {
        QSqlQuery q(db);
        q.exec("CREATE TABLE T (ID INTEGER, ERI VARCHAR(16), CODE VARCHAR(10), NAME VARCHAR(40), QTY DOUBLE, "
               "PRICE DOUBLE, STATE INTEGER, PHONE VARCHAR(20), ACTTIME DATETIME, REMARK VARCHAR(60))");
        // One transaction around all inserts, so the rows are committed once rather than row by
        // row.
        db.transaction();
        q.prepare("INSERT INTO T VALUES (?,?,?,?,?,?,?,?,?,?)");
        for (int i = 0; i < rows; ++i) {
            q.addBindValue(i);
            // i in base 36, zero-padded to 16 and upper-cased: i = 35 gives fifteen zeros then
            // "Z".
            q.addBindValue(QString("%1").arg(i, 16, 36, QChar('0')).toUpper());
            q.addBindValue(QString("C%1").arg(i % 1000));
            q.addBindValue(QString("商品名称 %1").arg(i));
            q.addBindValue(i * 0.25);
            q.addBindValue(i * 1.5);
            q.addBindValue(i % 4);
            // i = 12345 gives 12345 % 10000 = 2345, so "13900002345".
            q.addBindValue(QString("1390000%1").arg(i % 10000, 4, 10, QChar('0')));
            q.addBindValue("2024-05-01 09:30:05");
            // Rows with i % 3 == 0 (0, 3, 6, ...) get a NULL REMARK.
            q.addBindValue(i % 3 ? QVariant(QString("备注 %1").arg(i)) : QVariant());
            q.exec();
        }
        db.commit();
    }
    const QString sql = "SELECT ID, ERI, CODE, NAME, QTY, PRICE, STATE, PHONE, ACTTIME, REMARK FROM T";

    const auto bare = [&](qint64 &kb) {
        settle();
        const qint64 before = rssKb();
        QElapsedTimer t;
        t.start();
        std::vector<QVariantList> result;
        QSqlQuery q(db);
        // Forward-only keeps QSqlQuery from caching passed rows; the vector holds the values
        // instead.
        q.setForwardOnly(true);
        KxSql::exec(db, q, sql);
        while (q.next()) {
            QVariantList row;
            row.reserve(10);
            for (int i = 0; i < 10; ++i)
                row.append(q.value(i));
            result.push_back(std::move(row));
        }
        // Counts non-null values so both loops touch every value and can be compared: 100,000 rows
        // give 1,000,000 values less 33,334 NULL remarks, 966,666.
        qint64 sum = 0;
        for (const QVariantList &r : result)
            for (const QVariant &v : r)
                sum += v.isNull() ? 0 : 1;
        const qint64 ms = t.elapsed();
        // Measured while result is still alive, so the growth includes the kept rows.
        kb = rssKb() - before;
        std::printf("bare QSqlQuery loop: %lld rows, %lld ms, +%lld KiB (check %lld)\n", qlonglong(result.size()),
                    qlonglong(ms), qlonglong(kb), qlonglong(sum));
        return ms;
    };
    const auto dataset = [&](qint64 &kb) {
        settle();
        const qint64 before = rssKb();
        QElapsedTimer t;
        t.start();
        kx::Query q;
        q.setDatabaseName("BENCH");
        q.setSqlText(sql);
        q.open();
        // Open time is printed apart; ms covers open and walk together.
        const qint64 openMs = t.elapsed();
        qint64 sum = 0;
        const auto fields = q.fields();
        for (q.first(); !q.eof(); q.next())
            for (kx::Field *f : fields)
                sum += f->value().isNull() ? 0 : 1;
        const qint64 ms = t.elapsed();
        kb = rssKb() - before;
        std::printf("kx::Query open+walk: %d rows, %lld ms (open %lld ms), +%lld KiB (check %lld)\n",
                    q.recordCount(), qlonglong(ms), qlonglong(openMs), qlonglong(kb), qlonglong(sum));
        return ms;
    };
    qint64 kbBare = 0, kbSet = 0;
    // The first run's time is dropped and its memory figure overwritten by the second run.
    bare(kbBare); // warm the page cache
    const qint64 msBare = bare(kbBare);
    const qint64 msSet = dataset(kbSet);
    // qMax with 1 avoids dividing by zero when a run takes under a millisecond or memory did not
    // grow.
    std::printf("ratio time %.2f, memory %.2f\n", double(msSet) / qMax<qint64>(msBare, 1),
                double(kbSet) / qMax<qint64>(kbBare, 1));

    // 1,000-row edit-and-post: write-through table against bare prepared statements.
    const int rounds = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 5;
    {
        QSqlQuery q(db);
        q.exec("CREATE TABLE W (ID INTEGER PRIMARY KEY, CODE VARCHAR(10), NAME VARCHAR(40), QTY DOUBLE, "
               "STATE INTEGER, REMARK VARCHAR(60))");
        db.transaction();
        q.prepare("INSERT INTO W VALUES (?,?,?,?,?,?)");
        for (int i = 0; i < 1000; ++i) {
            q.addBindValue(i);
            q.addBindValue(QString("C%1").arg(i));
            q.addBindValue(QString("名称 %1").arg(i));
            q.addBindValue(i * 0.5);
            q.addBindValue(i % 4);
            q.addBindValue(QString("备注 %1").arg(i));
            q.exec();
        }
        db.commit();
    }
    // Shared by both writers and bumped each round, so every write changes QTY and no update is a
    // no-op.
    int stamp = 0;
    const auto writeBare = [&]() {
        ++stamp;
        QElapsedTimer t;
        t.start();
        QSqlQuery q(db);
        // Prepared once and rebound per row; with no transaction each exec is its own write.
        q.prepare("UPDATE W SET CODE = ?, NAME = ?, QTY = ?, STATE = ?, REMARK = ? WHERE ID = ?");
        for (int i = 0; i < 1000; ++i) {
            q.bindValue(0, QString("C%1").arg(i));
            q.bindValue(1, QString("名称 %1").arg(i));
            q.bindValue(2, i * 0.5 + stamp);
            q.bindValue(3, i % 4);
            q.bindValue(4, QString("备注 %1").arg(i));
            q.bindValue(5, i);
            q.exec();
        }
        return t.nsecsElapsed() / 1e6;
    };
    const auto writeSet = [&]() {
        ++stamp;
        // Opening the table happens before the timer starts, so only the edit-and-post loop is
        // timed.
        kx::Table t;
        t.setDatabaseName("BENCH");
        t.setTableName("W");
        t.open();
        kx::Field *qty = t.fieldByName("QTY");
        QElapsedTimer timer;
        timer.start();
        for (t.first(); !t.eof(); t.next()) {
            t.edit();
            qty->setAsFloat(qty->asFloat() + 1);
            t.post();
        }
        return timer.nsecsElapsed() / 1e6;
    };
    std::vector<double> bareMs, setMs;
    for (int r = 0; r < rounds; ++r) {
        bareMs.push_back(writeBare());
        setMs.push_back(writeSet());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        // Sorted copy, middle element: with 5 rounds the third smallest; with an even count the
        // upper middle.
        return v[v.size() / 2];
    };
    std::printf("bare prepared UPDATE: 1000 rows, %.1f ms (median of %d)\n", median(bareMs), rounds);
    std::printf("kx::Table write-through edit+post: 1000 rows, %.1f ms (median of %d)\n", median(setMs), rounds);
    // qMax with 0.001 avoids dividing by zero.
    std::printf("ratio write-through %.2f\n", median(setMs) / qMax(median(bareMs), 0.001));

    // Grid model: 1,000 records inserted, posted and deleted in the middle of
    // the open rows (in memory), with a DataSetModel watching against none.
    const auto gridEdits = [&](bool withModel) {
        kx::Query q;
        q.setDatabaseName("BENCH");
        q.setSqlText(sql);
        q.open();
        kx::DataSource source;
        source.setDataSet(&q);
        kx::DataSetModel model;
        // Without a data source the model gets no notifications; everything else is identical
        // between the two runs.
        if (withModel)
            model.setDataSource(&source);
        kx::Field *id = q.fieldByName("ID");
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 1000; ++i) {
            // The middle of the rows, e.g. record 50,000 of 100,000; each turn posts and then
            // deletes the current record.
            q.setRecNo(q.recordCount() / 2);
            q.insert();
            id->setAsInteger(-i);
            q.post();
            q.deleteRecord();
        }
        return timer.nsecsElapsed() / 1e6;
    };
    std::vector<double> plainMs, modelMs;
    for (int r = 0; r < rounds; ++r) {
        plainMs.push_back(gridEdits(false));
        modelMs.push_back(gridEdits(true));
    }
    std::printf("insert+post+delete without a model: 1000 records in %d rows, %.1f ms (median of %d)\n", rows,
                median(plainMs), rounds);
    std::printf("insert+post+delete with a DataSetModel: 1000 records in %d rows, %.1f ms (median of %d)\n", rows,
                median(modelMs), rounds);
    std::printf("ratio grid model %.2f\n", median(modelMs) / qMax(median(plainMs), 0.001));

    // The local copy of the connection is dropped first, so no handle is still held when the
    // connection is closed.
    db = QSqlDatabase();
    SqlConnection::close("BENCH");
    return 0;
}
