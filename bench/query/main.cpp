// Saving a document and reading a large table through KxnQuery, beside the bare library.
//   bench_query [rows] [rounds]
// 1. 200 records appended to a KxnQuery and written by one real post in one transaction,
//    against a loop of one prepared INSERT in one transaction (median of the rounds).
// 2. Opening and walking `rows` rows (default 100,000) through KxnQuery, against kx::Query.

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/util/KXDButil.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// This is the rows per saved document, used for both the KxnQuery and the bare save, and also the
// number of ERIs timed under BENCH_SPLIT.
constexpr int kDocumentRows = 200;

// For an even count this takes the upper middle element. With 7 rounds it returns sorted index 3,
// and an empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

[[gnu::noinline]] double saveWithKxnQuery(kx::Database &db, int round)
{
    KxnQuery q;
    q.setDatabaseName("TOVIN");
    q.SetTableNr(5);
    q.SetSQLSelect("ERI,CODE,NAME,QTY,PRICE,LASTUPD");
    q.SetSQLFrom("ART");
    // The always-false WHERE opens ART with no rows, so Post writes only the records appended
    // below.
    q.SetSQLWhere("1=0");
    q.Loaded();
    q.open();
    QElapsedTimer t;
    // The time covers the appends, the Post, the commit and CommitUpdates. The query's setup and
    // open are not timed.
    t.start();
    for (int i = 0; i < kDocumentRows; ++i) {
        SendKxnMsg(nullptr, &q, "Append");
        q.fieldByName("CODE")->setAsString(QString("K%1-%2").arg(round).arg(i));
        q.fieldByName("NAME")->setAsString(QString("商品 %1").arg(i));
        q.fieldByName("QTY")->setAsFloat(i * 0.5);
        q.fieldByName("PRICE")->setAsFloat(i * 1.25);
    }
    if (qEnvironmentVariableIsSet("BENCH_SPLIT"))
        std::printf("  appends %.2f ms\n", t.nsecsElapsed() / 1e6);
    // The transaction surrounds only the Post, so the 200 appended records are written in one
    // transaction, as in saveBare.
    db.startTransaction();
    QElapsedTimer tp;
    tp.start();
    SendKxnMsg(nullptr, &q, "Post");
    if (qEnvironmentVariableIsSet("BENCH_SPLIT"))
        std::printf("  post %.2f ms\n", tp.nsecsElapsed() / 1e6);
    db.commit();
    SendKxnMsg(nullptr, &q, "CommitUpdates");
    return t.nsecsElapsed() / 1e6;
}

[[gnu::noinline]] double saveBare(const QSqlDatabase &conn, int round)
{
    QElapsedTimer t;
    t.start();
    // The copy is a handle to the same connection, taken because transaction() and commit() are
    // not const.
    QSqlDatabase db = conn;
    db.transaction();
    QSqlQuery q(db);
    q.prepare("INSERT INTO ART (ERI,CODE,NAME,QTY,PRICE,LASTUPD) VALUES (?,?,?,?,?,?)");
    for (int i = 0; i < kDocumentRows; ++i) {
        // The ERI is "Z" plus round*1000+i padded to 15 digits, so round 2, row 7 gives
        // "Z000000000002007". That is 16 characters, and it never repeats across rounds while i
        // stays below 1000.
        q.addBindValue(QString("Z%1").arg(round * 1000 + i, 15, 10, QChar('0')));
        q.addBindValue(QString("B%1-%2").arg(round).arg(i));
        q.addBindValue(QString("商品 %1").arg(i));
        q.addBindValue(i * 0.5);
        q.addBindValue(i * 1.25);
        q.addBindValue(QString("260309101112"));
        q.exec();
    }
    db.commit();
    return t.nsecsElapsed() / 1e6;
}

// Works with any query type that has open, fieldByName, first, eof, next and close, and times the
// open, the full scan and the close together.
template<typename Q>
double walk(Q &q)
{
    QElapsedTimer t;
    t.start();
    q.open();
    double sum = 0;
    // The field is looked up once, and asFloat then reads it on each current row.
    kx::Field *qty = q.fieldByName("QTY");
    for (q.first(); !q.eof(); q.next())
        sum += qty->asFloat();
    q.close();
    const double ms = t.nsecsElapsed() / 1e6;
    // Testing sum keeps the scanned values in use. QTY is i*0.25, so the sum is never negative and
    // nothing is printed.
    if (sum < 0)
        std::printf("?");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 7;
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/Bin");
    KxnSystemInfoOptions opt;
    opt.exePath = dir.path() + "/Bin";
    opt.runAsDaemon = true;
    KxnSystemInfo sys(opt);
    // This registers sys as the global system info. It is cleared at the end of main, before sys
    // is destroyed.
    SetSysInfo(&sys);
    sys.SetSystemPath(dir.path() + "/");
    ConnectionSettings s;
    s.dataFolder = dir.path();
    s.catalogue = "TOVIN";
    // The QSqlQuery code, kx::Database and the KxnQuery instances all reach this connection
    // through the name "TOVIN".
    QSqlDatabase conn = SqlConnection::open("TOVIN", s);
    KxnDBUtil util;
    kx::Database db("TOVIN");
    db.open();
    {
        QSqlQuery q(conn);
        // ART starts empty and receives every round's saves. T holds the rows that are walked.
        q.exec("CREATE TABLE ART (ERI VARCHAR(16) PRIMARY KEY, CODE VARCHAR(20), NAME VARCHAR(40), QTY DOUBLE, "
               "PRICE DOUBLE, LASTUPD VARCHAR(12))");
        q.exec("CREATE TABLE T (ID INTEGER, ERI VARCHAR(16), CODE VARCHAR(10), NAME VARCHAR(40), QTY DOUBLE, "
               "PRICE DOUBLE, STATE INTEGER, PHONE VARCHAR(20), ACTTIME VARCHAR(12), REMARK VARCHAR(60))");
        conn.transaction();
        q.prepare("INSERT INTO T VALUES (?,?,?,?,?,?,?,?,?,?)");
        for (int i = 0; i < rows; ++i) {
            q.addBindValue(i);
            // The ERI is i padded to 16 digits, so 42 becomes "0000000000000042".
            q.addBindValue(QString("%1").arg(i, 16, 10, QChar('0')));
            q.addBindValue(QString("C%1").arg(i % 1000));
            q.addBindValue(QString("商品名称 %1").arg(i));
            q.addBindValue(i * 0.25);
            q.addBindValue(i * 1.5);
            q.addBindValue(i % 4);
            q.addBindValue(QString("1380000%1").arg(i % 10000, 4, 10, QChar('0')));
            q.addBindValue(QString("260309101112"));
            q.addBindValue(QString("备注"));
            q.exec();
        }
        conn.commit();
    }

    // Under BENCH_SPLIT this times 200 new ERIs for table 5 on their own, apart from the saves.
    if (qEnvironmentVariableIsSet("BENCH_SPLIT")) {
        KxnERI eri;
        eri.SetTableNr(5);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kDocumentRows; ++i)
            eri.GetNewERI();
        std::printf("  %d ERIs %.2f ms\n", kDocumentRows, t.nsecsElapsed() / 1e6);
    }
    std::vector<double> kxn, bare;
    // Each round runs both saves one after the other. Their codes and ERIs differ ("K" against "B"
    // and "Z"), so the rows added to ART by one do not clash with the other's.
    for (int r = 0; r < rounds; ++r) {
        kxn.push_back(saveWithKxnQuery(db, r));
        bare.push_back(saveBare(conn, r));
    }
    const double k = median(kxn), b = median(bare);
    // The ratio prints 0 when the bare median is 0.
    std::printf("save %d rows in one transaction: KxnQuery %.2f ms, prepared INSERT loop %.2f ms, ratio %.2f\n",
                kDocumentRows, k, b, b > 0 ? k / b : 0);

    std::vector<double> kw, qw;
    // The walk comparison always runs 3 times, whatever the rounds argument says, so its median is
    // sorted index 1.
    for (int r = 0; r < 3; ++r) {
        KxnQuery kq;
        kq.setDatabaseName("TOVIN");
        kq.SetSQLSelect("*");
        kq.SetSQLFrom("T");
        kq.Loaded();
        kw.push_back(walk(kq));
        kx::Query plain;
        plain.setDatabaseName("TOVIN");
        plain.setSqlText("SELECT * FROM T");
        qw.push_back(walk(plain));
    }
    const double kwm = median(kw), qwm = median(qw);
    std::printf("open and walk %d rows: KxnQuery %.1f ms, kx::Query %.1f ms, ratio %.2f\n", rows, kwm, qwm,
                qwm > 0 ? kwm / qwm : 0);
    // The global pointer is cleared before sys goes out of scope.
    SetSysInfo(nullptr);
    return 0;
}
