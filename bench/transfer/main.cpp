// Transferring a document with many detail rows from one process into another, beside
// the bare library.
//   bench_transfer [rows] [rounds]
// Pack (KxnDataPacker) and read back (KxnDataReader, auto-apply) an order with `rows`
// detail rows (default 1,000) into a sale, in one transaction, against reading the same
// rows and copying them with prepared INSERTs in one transaction (median of the rounds).

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/transfer/KxDataPacker.h"
#include "framework/data/transfer/KxDataReader.h"
#include "framework/data/util/KXDButil.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString kSrc = QStringLiteral("A000000000000001");

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::unique_ptr<KxnQuery> query(const QString &from, const QString &where, int tableNr)
{
    auto q = std::make_unique<KxnQuery>();
    q->setDatabaseName("TOVIN");
    q->SetTableNr(tableNr);
    q->SetSQLSelect("*");
    q->SetSQLFrom(from);
    q->SetSQLWhere(where);
    q->setRequestLive(true);
    q->setCachedUpdates(false);   // every post writes through, as in the bare copy
    q->Loaded();
    q->open();
    return q;
}

// The timed work is kept in functions of their own so that a profiler can be pointed at it.
// The source form's data sets are open before the clock starts, as a form's are when its
// user asks for the transfer; the packer then reads the saved rows again itself (its
// copies), which is timed, as the prepared copy's reading of the rows is.
[[gnu::noinline]] QByteArray packDocument(KxnQuery &mst, KxnQuery &dtl)
{
    KxnDataPacker packer;
    packer.AddDataSet(&mst, false);
    packer.AddDataSet(&dtl, true);
    return packer.SaveToBytes();
}

[[gnu::noinline]] bool readDocument(kx::Database &db, const QByteArray &document, double &loadedAt, QElapsedTimer &t)
{
    auto mst = query("SALEMST", "1=0", 30);
    auto dtl = query("SALEDTL", "1=0", 31);
    KxnDataReader reader;
    reader.LoadFromStream(document);
    reader.AddDstDataSet(mst.get());
    reader.AddDstDataSet(dtl.get());
    reader.SetMappingGroups({{{"7PR0000000000001", "ERI;CODE;NAME", "SRCERI;CUSTCODE;CUSTNAME", "ORDERMST", "SALEMST", ""},
                              {"7PR0000000000002", "PROD;QTY;PRICE", "PROD;QTY;PRICE", "ORDERDTL", "SALEDTL", "MASTERI"}}});
    reader.isAutoApply = true;
    reader.isShowPlusMsg = false;
    loadedAt = t.nsecsElapsed() / 1e6;
    db.startTransaction();
    reader.Execute();
    db.commit();
    return reader.trState() == KxnTrnState::kxtrMake;
}

double transfer(kx::Database &db)
{
    auto mst = query("ORDERMST", "ERI='" + kSrc + "'", 40);
    auto dtl = query("ORDERDTL", "MASTERI='" + kSrc + "'", 41);
    QElapsedTimer t;
    t.start();
    const QByteArray document = packDocument(*mst, *dtl);
    const double packed = t.nsecsElapsed() / 1e6;
    double loaded = 0;
    const bool made = readDocument(db, document, loaded, t);
    const double ms = t.nsecsElapsed() / 1e6;
    if (qEnvironmentVariableIsSet("BENCH_SPLIT"))
        std::printf("  pack %.2f ms, load %.2f ms, execute %.2f ms\n", packed, loaded - packed, ms - loaded);
    if (!made)
        std::printf("transfer not made\n");
    return ms;
}

[[gnu::noinline]] double bare(const QSqlDatabase &conn, int round)
{
    QElapsedTimer t;
    t.start();
    QSqlDatabase db = conn;
    db.transaction();
    QSqlQuery m(db);
    m.prepare("SELECT ERI, CODE, NAME FROM ORDERMST WHERE ERI=?");
    m.addBindValue(kSrc);
    m.exec();
    m.next();
    const QString dst = QString("Z%1").arg(round, 15, 10, QChar('0'));
    QSqlQuery im(db);
    im.prepare("INSERT INTO SALEMST (ERI, CUSTCODE, CUSTNAME, SRCERI) VALUES (?,?,?,?)");
    im.addBindValue(dst);
    im.addBindValue(m.value(1));
    im.addBindValue(m.value(2));
    im.addBindValue(m.value(0));
    im.exec();
    QSqlQuery d(db);
    d.prepare("SELECT PROD, QTY, PRICE FROM ORDERDTL WHERE MASTERI=? ORDER BY ERI");
    d.addBindValue(kSrc);
    d.exec();
    QSqlQuery id(db);
    id.prepare("INSERT INTO SALEDTL (ERI, MASTERI, PROD, QTY, PRICE) VALUES (?,?,?,?,?)");
    int i = 0;
    while (d.next()) {
        id.addBindValue(QString("Y%1").arg(round * 100000 + i++, 15, 10, QChar('0')));
        id.addBindValue(dst);
        id.addBindValue(d.value(0));
        id.addBindValue(d.value(1));
        id.addBindValue(d.value(2));
        id.exec();
    }
    db.commit();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/Bin");
    KxnSystemInfoOptions opt;
    opt.exePath = dir.path() + "/Bin";
    opt.runAsDaemon = true;
    KxnSystemInfo sys(opt);
    SetSysInfo(&sys);
    sys.SetSystemPath(dir.path() + "/");
    KxnERI eri;
    eri.SetCtlFileName(dir.filePath("TOVIN.seq"));
    SetDefaultERI(&eri);
    ConnectionSettings s;
    s.dataFolder = dir.path();
    s.catalogue = "TOVIN";
    QSqlDatabase conn = SqlConnection::open("TOVIN", s);
    KxnDBUtil util;
    kx::Database db("TOVIN");
    db.open();
    {
        QSqlQuery q(conn);
        q.exec("CREATE TABLE ORDERMST (ERI VARCHAR(16) PRIMARY KEY, CODE VARCHAR(10), NAME VARCHAR(40))");
        q.exec("CREATE TABLE ORDERDTL (ERI VARCHAR(16) PRIMARY KEY, MASTERI VARCHAR(16), PROD VARCHAR(20), QTY DOUBLE, PRICE DOUBLE)");
        q.exec("CREATE TABLE SALEMST (ERI VARCHAR(16) PRIMARY KEY, CUSTCODE VARCHAR(10), CUSTNAME VARCHAR(40), SRCERI VARCHAR(16))");
        q.exec("CREATE TABLE SALEDTL (ERI VARCHAR(16) PRIMARY KEY, MASTERI VARCHAR(16), PROD VARCHAR(20), QTY DOUBLE, PRICE DOUBLE)");
        q.exec("CREATE TABLE VCHRART (ERI VARCHAR(16), SRCERI VARCHAR(16), TYPE INTEGER, TEXT VARCHAR(60))");
        q.exec("INSERT INTO ORDERMST VALUES ('" + kSrc + "', 'O1', '订单')");
        conn.transaction();
        q.prepare("INSERT INTO ORDERDTL VALUES (?,?,?,?,?)");
        for (int i = 0; i < rows; ++i) {
            q.addBindValue(QString("B%1").arg(i, 15, 10, QChar('0')));
            q.addBindValue(kSrc);
            q.addBindValue(QString("商品 %1").arg(i));
            q.addBindValue(i * 0.5);
            q.addBindValue(i * 1.25);
            q.exec();
        }
        conn.commit();
    }
    std::vector<double> kx, plain, ids;
    for (int r = 0; r < rounds; ++r) {
        kx.push_back(transfer(db));
        plain.push_back(bare(conn, r));
        // What the identifiers of the new rows cost alone (one per row, from the shared
        // counter file): the reader cannot write a row without one.
        QElapsedTimer t;
        t.start();
        for (int i = 0; i <= rows; ++i)
            NewERI(31);
        ids.push_back(t.nsecsElapsed() / 1e6);
    }
    if (qEnvironmentVariableIsSet("BENCH_SPLIT")) {
        QSqlQuery c(conn);
        for (const char *t : {"SALEMST", "SALEDTL"}) {
            c.exec(QString("SELECT COUNT(*) FROM ") + t);
            c.next();
            std::printf("  %s rows: %d\n", t, c.value(0).toInt());
        }
    }
    const double k = median(kx), b = median(plain);
    std::printf("transfer a document with %d detail rows: pack and read %.1f ms, prepared copy %.1f ms, ratio %.2f\n",
                rows, k, b, b > 0 ? k / b : 0);
    const double id = median(ids);
    std::printf("the prepared copy and the %d record identifiers the new rows need: %.1f + %.1f = %.1f ms, ratio "
                "%.2f\n",
                rows + 1, b, id, b + id, b > 0 ? (b + id) / b : 0);
    SetDefaultERI(nullptr);
    SetSysInfo(nullptr);
    return 0;
}
