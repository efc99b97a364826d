// A document form's work through the data controller and the master-slave chain, beside
// the bare library.
//   bench_document [keys] [rounds]
// 1. A master with 200 detail rows appended and saved through the controller and the
//    chain, against a loop of prepared INSERTs in one transaction (median of the rounds);
//    after each save the key list the form holds is compared with a fresh read of it.
// 2. Opening a document and scrolling through `keys` documents (default 10,000) with the
//    key cursor (each step loads the master record and its detail rows), against a bare
//    keyset query that reads each master row and its detail rows with prepared statements.

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/util/KXDButil.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDetailRows = 200;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QString eri(int table, int n)
{
    return QStringLiteral("%1%2").arg(table, 3, 10, QChar('0')).arg(n, 13, 10, QChar('0'));
}

// The objects of one document form.
struct Form {
    QObject module;
    KxnQuery *master = new KxnQuery(&module);
    KxnQuery *detail = new KxnQuery(&module);
    kx::DataSource *srcMaster = new kx::DataSource(&module);
    kx::DataSource *srcDetail = new kx::DataSource(&module);
    KxnDBChain *chain = new KxnDBChain(&module);
    KxnDBController *ctl = new KxnDBController(&module);

    Form()
    {
        master->setDatabaseName("TOVIN");
        master->SetTableNr(7);
        master->SetSQLSelect("ERI,CODE,NAME,CUST,EDITORCODE,LASTUPD");
        master->SetSQLFrom("ORDERS");
        master->SetSQLOrderBy("CODE");
        master->Loaded();
        detail->setDatabaseName("TOVIN");
        detail->SetTableNr(9);
        detail->SetSQLSelect("ERI,MASTERI,SERIAL,QTY,PRICE,NOTE");
        detail->SetSQLFrom("ORDERART");
        detail->SetSQLOrderBy("SERIAL");
        detail->Loaded();
        srcMaster->setDataSet(master);
        srcDetail->setDataSet(detail);
        chain->beginLoading();
        chain->SetDataSourceMaster(srcMaster);
        chain->SetDataSourceSlave(srcDetail);
        chain->SetFldNamesMaster("ERI");
        chain->SetFldNamesSlave("MASTERI");
        chain->SetActive(true);
        chain->Loaded();
        ctl->beginLoading();
        ctl->SetDataSource(srcMaster);
        ctl->Loaded();
        detail->open();
        ctl->OpenData(true);
    }
};

// Kept apart from the form's set-up so that a profiler can be pointed at the timed work alone.
[[gnu::noinline]] void appendAndSave(Form &f, int round)
{
    SendKxnMsg(nullptr, f.ctl, "APPEND");
    f.master->fieldByName("CODE")->setAsString(QString("N%1").arg(round));
    for (int i = 0; i < kDetailRows; ++i) {
        if (i > 0)
            SendKxnMsg(nullptr, f.detail, "Append");
        f.detail->fieldByName("SERIAL")->setAsInteger(i);
        f.detail->fieldByName("QTY")->setAsFloat(i * 0.5);
        f.detail->fieldByName("PRICE")->setAsFloat(i * 1.25);
        f.detail->fieldByName("NOTE")->setAsString(QString("行 %1").arg(i));
    }
    SendKxnMsg(nullptr, f.ctl, "POST");
}

// The key list the cursor holds equals a fresh read of it (outside the timing).
bool keyListIsFresh(Form &f)
{
    KxnQuery *keys = f.ctl->Cursor()->OwnQuery();
    QStringList held;
    for (int row = 0; row < keys->rowCount(); ++row)
        held << keys->valueAt(row, keys->findField("ERI")).toString();
    QSqlQuery fresh(QSqlDatabase::database("TOVIN"));
    fresh.setForwardOnly(true);
    fresh.exec("SELECT ERI FROM ORDERS ORDER BY CODE");
    QStringList read;
    while (fresh.next())
        read << fresh.value(0).toString();
    return held == read && f.ctl->GetCurrentERI() == f.master->fieldByName("ERI")->asString()
           && f.detail->recordCount() == kDetailRows;
}

double saveThroughController(int round, bool &fresh)
{
    Form f;
    QElapsedTimer t;
    t.start();
    appendAndSave(f, round);
    const double ms = t.nsecsElapsed() / 1e6;
    fresh = fresh && keyListIsFresh(f);
    return ms;
}

[[gnu::noinline]] double saveBare(const QSqlDatabase &conn, int round)
{
    QElapsedTimer t;
    t.start();
    QSqlDatabase db = conn;
    db.transaction();
    QSqlQuery m(db);
    m.prepare("INSERT INTO ORDERS (ERI,CODE,NAME,CUST,EDITORCODE,LASTUPD) VALUES (?,?,?,?,?,?)");
    const QString me = QString("Z%1").arg(round, 15, 10, QChar('0'));
    m.addBindValue(me);
    m.addBindValue(QString("B%1").arg(round));
    m.addBindValue(QString());
    m.addBindValue(QString());
    m.addBindValue(QString("tom"));
    m.addBindValue(QString("260309101112"));
    m.exec();
    QSqlQuery q(db);
    q.prepare("INSERT INTO ORDERART (ERI,MASTERI,SERIAL,QTY,PRICE,NOTE) VALUES (?,?,?,?,?,?)");
    for (int i = 0; i < kDetailRows; ++i) {
        q.addBindValue(QString("Y%1").arg(round * 1000 + i, 15, 10, QChar('0')));
        q.addBindValue(me);
        q.addBindValue(i);
        q.addBindValue(i * 0.5);
        q.addBindValue(i * 1.25);
        q.addBindValue(QString("行 %1").arg(i));
        q.exec();
    }
    db.commit();
    return t.nsecsElapsed() / 1e6;
}

// What a save that keeps the document form's protocol does beyond the INSERT loop when
// another user wrote meanwhile, each piece with the bare library: one new identifier per
// row from the shared counter file, the key list read again in its order (the form shows
// the saved document among the others, and what other users added or removed), and the
// saved document read back (the form shows what the database holds). When nobody else
// wrote, the form places the saved key into the list it holds instead of reading it again.
struct Floor {
    double identifiers = 0, keyList = 0, readBack = 0;
};

[[gnu::noinline]] Floor protocolFloor(const QSqlDatabase &conn, const QString &masterEri)
{
    Floor out;
    QElapsedTimer t;
    t.start();
    QString last;
    KxnERI gen;
    for (int i = 0; i <= kDetailRows; ++i) {
        gen.SetTableNr(i == 0 ? 7 : 9);
        last = gen.GetNewERI();
    }
    out.identifiers = t.nsecsElapsed() / 1e6;
    t.restart();
    QSqlQuery k(conn);
    k.setForwardOnly(true);
    k.exec("SELECT ERI FROM ORDERS ORDER BY CODE");
    QStringList keys;
    while (k.next())
        keys.append(k.value(0).toString());
    const qsizetype at = keys.indexOf(masterEri);
    out.keyList = t.nsecsElapsed() / 1e6;
    t.restart();
    QSqlQuery m(conn), d(conn);
    m.setForwardOnly(true);
    d.setForwardOnly(true);
    m.prepare("SELECT ERI,CODE,NAME,CUST,EDITORCODE,LASTUPD FROM ORDERS WHERE ERI=?");
    d.prepare("SELECT ERI,MASTERI,SERIAL,QTY,PRICE,NOTE FROM ORDERART WHERE MASTERI=? ORDER BY SERIAL");
    m.addBindValue(masterEri);
    m.exec();
    QList<QVariantList> rows;
    while (m.next())
        rows.append({m.value(0), m.value(1), m.value(2), m.value(3), m.value(4), m.value(5)});
    d.addBindValue(masterEri);
    d.exec();
    while (d.next())
        rows.append({d.value(0), d.value(1), d.value(2), d.value(3), d.value(4), d.value(5)});
    out.readBack = t.nsecsElapsed() / 1e6;
    if (at < -1 || rows.isEmpty() || last.isEmpty())
        std::printf("?");
    return out;
}

[[gnu::noinline]] double scrollThroughCursor(int keys)
{
    QElapsedTimer t;
    t.start();
    Form f;
    int n = 1;
    double sum = 0;
    for (; n < keys && !f.ctl->Cursor()->Eof(); ++n) {
        SendKxnMsg(nullptr, f.ctl, "NEXT");
        sum += f.detail->recordCount();
    }
    if (sum < 0)
        std::printf("?");
    return t.nsecsElapsed() / 1e6;
}

[[gnu::noinline]] double scrollBare(const QSqlDatabase &conn, int keys)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery k(conn);
    k.exec("SELECT ERI FROM ORDERS ORDER BY CODE");
    QSqlQuery m(conn), d(conn);
    m.prepare("SELECT ERI,CODE,NAME,CUST,EDITORCODE,LASTUPD FROM ORDERS WHERE ERI=?");
    d.prepare("SELECT ERI,MASTERI,SERIAL,QTY,PRICE,NOTE FROM ORDERART WHERE MASTERI=? ORDER BY SERIAL");
    int n = 0;
    double sum = 0;
    while (n < keys && k.next()) {
        const QString e = k.value(0).toString();
        m.addBindValue(e);
        m.exec();
        while (m.next())
            sum += m.value(1).toString().size();
        d.addBindValue(e);
        d.exec();
        while (d.next())
            sum += d.value(3).toDouble();
        ++n;
    }
    if (sum < 0)
        std::printf("?");
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int keys = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/Bin");
    KxnSystemInfoOptions opt;
    opt.exePath = dir.path() + "/Bin";
    opt.runAsDaemon = true;
    KxnSystemInfo sys(opt);
    SetSysInfo(&sys);
    sys.SetSystemPath(dir.path() + "/");
    sys.LoginUserId = "tom";
    ConnectionSettings s;
    s.dataFolder = dir.path();
    s.catalogue = "TOVIN";
    QSqlDatabase conn = SqlConnection::open("TOVIN", s);
    KxnDBUtil util;
    kx::Database db("TOVIN");
    db.open();
    {
        QSqlQuery q(conn);
        q.exec("CREATE TABLE ORDERS (ERI VARCHAR(16) PRIMARY KEY, CODE VARCHAR(10), NAME VARCHAR(40), "
               "CUST VARCHAR(10), EDITORCODE VARCHAR(10), LASTUPD VARCHAR(12))");
        q.exec("CREATE TABLE ORDERART (ERI VARCHAR(16) PRIMARY KEY, MASTERI VARCHAR(16), SERIAL INTEGER, "
               "QTY DOUBLE, PRICE DOUBLE, NOTE VARCHAR(40))");
        q.exec("CREATE INDEX ORDERART_M ON ORDERART (MASTERI)");
        q.exec("CREATE INDEX ORDERS_CODE ON ORDERS (CODE)");
        conn.transaction();
        QSqlQuery m(conn), d(conn);
        m.prepare("INSERT INTO ORDERS (ERI,CODE,NAME,CUST) VALUES (?,?,?,?)");
        d.prepare("INSERT INTO ORDERART (ERI,MASTERI,SERIAL,QTY,PRICE,NOTE) VALUES (?,?,?,?,?,?)");
        for (int i = 1; i <= keys; ++i) {
            m.addBindValue(eri(7, i));
            m.addBindValue(QString("C%1").arg(i, 7, 10, QChar('0')));
            m.addBindValue(QString("Order %1").arg(i));
            m.addBindValue(QString("K1"));
            m.exec();
            for (int j = 0; j < 3; ++j) {
                d.addBindValue(eri(9, i * 10 + j));
                d.addBindValue(eri(7, i));
                d.addBindValue(j);
                d.addBindValue(j * 1.5);
                d.addBindValue(2.0);
                d.addBindValue(QString("x"));
                d.exec();
            }
        }
        conn.commit();
    }
    std::vector<double> ctl, bare;
    bool fresh = true;
    for (int r = 0; r < rounds; ++r) {
        ctl.push_back(saveThroughController(r, fresh));
        bare.push_back(saveBare(conn, r));
    }
    const double c = median(ctl), b = median(bare);
    std::printf("document of %d detail rows appended and saved: controller and chain %.2f ms, prepared INSERT "
                "loop %.2f ms, ratio %.2f; key list equal to a fresh read after each save: %s\n",
                kDetailRows, c, b, b > 0 ? c / b : 0, fresh ? "yes" : "NO");
    {
        QSqlQuery last(conn);
        last.exec("SELECT ERI FROM ORDERS WHERE CODE='N0'");
        const QString saved = last.next() ? last.value(0).toString() : QString();
        std::vector<double> ids, keyList, readBack;
        for (int r = 0; r < rounds; ++r) {
            const Floor f = protocolFloor(conn, saved);
            ids.push_back(f.identifiers);
            keyList.push_back(f.keyList);
            readBack.push_back(f.readBack);
        }
        const double floor = b + median(ids) + median(keyList) + median(readBack);
        std::printf("the same save with the bare library: INSERT loop %.2f ms + %d identifiers %.2f ms + key list "
                    "read again %.2f ms + document read back %.2f ms = %.2f ms, ratio %.2f\n",
                    b, kDetailRows + 1, median(ids), median(keyList), median(readBack), floor, b > 0 ? floor / b : 0);
    }
    std::vector<double> cursorScrolls, bareScrolls;
    for (int r = 0; r < 3; ++r) {
        cursorScrolls.push_back(scrollThroughCursor(keys));
        bareScrolls.push_back(scrollBare(conn, keys));
    }
    const double sc = median(cursorScrolls), sb = median(bareScrolls);
    std::printf("open and scroll %d documents (median of 3): key cursor %.1f ms (%.3f ms a step), bare keyset query "
                "%.1f ms, ratio %.2f\n",
                keys, sc, sc / keys, sb, sb > 0 ? sc / sb : 0);
    SetSysInfo(nullptr);
    return 0;
}
