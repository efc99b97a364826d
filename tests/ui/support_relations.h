/*
 * Builds a relation-view installation on top of RepositoryFixture. The constructor first writes
 * the dictionary tables into the repository, then opens the TOVIN catalogue and creates its
 * document, detail, party and relation tables with one customer and one supplier row. After that
 * it installs a default ERI generator and creates the database utilities, the database, the
 * repository driver, the repository and the dictionary. The destructor releases these in reverse
 * and clears the default ERI before freeing it. addDocument and relate insert rows straight into
 * the catalogue, and ready() reports whether the repository is active and the dictionary loaded.
 */
#pragma once

// A small installation for the relation view: the environment object, a seeded SQLite
// repository whose dictionary knows ORDERS, ORDERDTL (detail rows by MASTERI), SALES,
// SALESDTL, ACCVCHR1, CUSTOMER, SUPPLIER and VCHRREL, the TOVIN catalogue with those
// tables (the relation table indexed by its master columns), the database utilities, the default database, the repository and the
// dictionary. Documents and relations are written straight into the catalogue.

#include "framework/core/ids/KxERI.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxRepositoryDrvDBISAM.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/Database.h"
#include "tests/data/support_repository.h"
#include "tests/support/TempCatalogue.h"

#include <memory>

namespace relfx {
// Table numbers: eri and tableERI turn them into identifiers, so they must match the numbers that
// tbl writes into P_TBL.
inline constexpr int ORDERS = 101;
inline constexpr int ORDERDTL = 102;
inline constexpr int SALES = 103;
inline constexpr int SALESDTL = 104;
inline constexpr int ACCVCHR1 = 105;
inline constexpr int CUSTOMER = 106;
inline constexpr int SUPPLIER = 107;
inline constexpr int VCHRREL = 110;
// P_LNK ties ORDERS and SALES each to its process under the SYM_DEFPRC symbol, which P_SYM names
// P_TBLDEFPRC.
inline const QString PRC_ORDERS = QStringLiteral("0080000000000011");
inline const QString PRC_SALES = QStringLiteral("0080000000000012");
inline const QString SYM_DEFPRC = QStringLiteral("0050000000000004");

// A record identifier of a table: the table number in base 36, then n.
inline QString eri(int table, int n)
{
    // Three characters from IntToBase over KxBase36, then n zero-padded to 13 decimal digits,
    // giving the 16 characters that the VARCHAR(16) ERI columns hold; eri(CUSTOMER, 1), for
    // example, ends in 0000000000001.
    return IntToBase(quint32(table), QLatin1String(KxBase36), 3) + QStringLiteral("%1").arg(n, 13, 10, QLatin1Char('0'));
}
} // namespace relfx

class RelationFixture
{
public:
    RelationFixture()
        : m_repo(std::make_unique<RepositoryFixture>())
    {
        using namespace relfx;
        // Builds one P_TBL values tuple: ERI, WEIGHT = nr, NAME, an empty TBLNAME, CAPTION and an
        // empty CONDITION. Its ERI repeats the tableERI layout, which P_LNK uses, so the two must
        // stay in step.
        const auto tbl = [](int nr, const char *name, const char *caption) {
            return QStringLiteral("('%1',%2,'%3','','%4','')")
                .arg(QStringLiteral("001") + QStringLiteral("%1").arg(nr, 13, 10, QLatin1Char('0')))
                .arg(nr)
                .arg(QLatin1String(name), QString::fromUtf8(caption));
        };
        // Runs in list order, so every table exists before the insert that fills it; K_TBL gives
        // each dictionary table its number.
        m_repo->exec({
            "CREATE TABLE K_TBL (WEIGHT INTEGER, NAME VARCHAR(40))",
            "CREATE TABLE P_SYM (ERI VARCHAR(16), NAME VARCHAR(60))",
            "CREATE TABLE P_LNK (ERI VARCHAR(16), GRPERI VARCHAR(16), ITMERI VARCHAR(16), RELERI VARCHAR(16), WEIGHT INTEGER)",
            "CREATE TABLE P_TBL (ERI VARCHAR(16), WEIGHT INTEGER, NAME VARCHAR(40), TBLNAME VARCHAR(40), CAPTION VARCHAR(60), CONDITION VARCHAR(200))",
            "CREATE TABLE P_TBLFLD (ERI VARCHAR(16), TBLERI VARCHAR(16), NAME VARCHAR(40), CAPTION VARCHAR(60))",
            "CREATE TABLE P_PRC (ERI VARCHAR(16), WEIGHT INTEGER, NAME VARCHAR(40), CAPTION VARCHAR(60), CLASSNAME VARCHAR(60), MAPPKG VARCHAR(200), BONAME VARCHAR(60))",
            "CREATE TABLE P_XML (NAME VARCHAR(60), XMLTEXT BLOB)",
            "INSERT INTO K_TBL VALUES (1,'P_TBL'),(2,'P_TBLFLD'),(5,'P_SYM'),(6,'P_LNK'),(7,'P_XML'),(8,'P_PRC')",
            "INSERT INTO P_SYM VALUES ('" + SYM_DEFPRC + "','P_TBLDEFPRC')",
            "INSERT INTO P_TBL VALUES " + tbl(ORDERS, "ORDERS", "订单主档") + "," + tbl(ORDERDTL, "ORDERDTL", "订单明细")
                + "," + tbl(SALES, "SALES", "销货单主档") + "," + tbl(SALESDTL, "SALESDTL", "销货明细") + ","
                + tbl(ACCVCHR1, "ACCVCHR1", "传票主档") + "," + tbl(CUSTOMER, "CUSTOMER", "客户主档") + ","
                + tbl(SUPPLIER, "SUPPLIER", "厂商主档") + "," + tbl(VCHRREL, "VCHRREL", "单据关系"),
            "INSERT INTO P_PRC VALUES ('" + PRC_ORDERS + "',11,'ORDERS','订单','TOrderForm','',''),('" + PRC_SALES
                + "',12,'SALES','销货单','TSalesForm','','')",
            "INSERT INTO P_LNK VALUES ('0060000000000001','" + tableERI(ORDERS) + "','" + PRC_ORDERS + "','" + SYM_DEFPRC
                + "',1),('0060000000000002','" + tableERI(SALES) + "','" + PRC_SALES + "','" + SYM_DEFPRC + "',1)",
        });
        // The catalogue has to be open before any table can be created in it or the database
        // opened on it.
        m_cat.open("TOVIN", "TOVIN");
        // ORDERS and SALES share one header layout, so addDocument inserts into either with the
        // same column list.
        for (const char *t : {"ORDERS", "SALES"})
            m_cat.exec("TOVIN", QStringLiteral("CREATE TABLE %1 (ERI VARCHAR(16) PRIMARY KEY, CODE VARCHAR(20), SDATE DATETIME, "
                                               "CUST VARCHAR(20), EDITOR VARCHAR(20))")
                                    .arg(QLatin1String(t)));
        // The detail tables point to their header through MASTERI, which holds the header's ERI.
        for (const char *t : {"ORDERDTL", "SALESDTL"})
            m_cat.exec("TOVIN", QStringLiteral("CREATE TABLE %1 (ERI VARCHAR(16) PRIMARY KEY, MASTERI VARCHAR(16), QTY INTEGER)")
                                    .arg(QLatin1String(t)));
        m_cat.exec("TOVIN", "CREATE TABLE ACCVCHR1 (ERI VARCHAR(16) PRIMARY KEY, INVNO VARCHAR(20), PAYDATE DATETIME, "
                            "SUPP VARCHAR(20), EDITOR VARCHAR(20), FLAG INTEGER)");
        m_cat.exec("TOVIN", "CREATE TABLE CUSTOMER (ERI VARCHAR(16), CODE VARCHAR(20), ABBR VARCHAR(40))");
        m_cat.exec("TOVIN", "CREATE TABLE SUPPLIER (ERI VARCHAR(16), CODE VARCHAR(20), ABBR VARCHAR(40))");
        // Each relation carries a row-level pair (TRGERI, SRCERI) and a master-level pair; relate
        // fills both pairs with the same identifiers.
        m_cat.exec("TOVIN", "CREATE TABLE VCHRREL (ERI VARCHAR(16) PRIMARY KEY, TRGERI VARCHAR(16), MASTTRGERI VARCHAR(16), "
                            "SRCERI VARCHAR(16), MASTSRCERI VARCHAR(16))");
        // Looked up by either document's master and by the pair, as an installation keeps it.
        m_cat.exec("TOVIN", "CREATE INDEX VCHRREL_MASTSRC ON VCHRREL (MASTSRCERI)");
        m_cat.exec("TOVIN", "CREATE INDEX VCHRREL_MASTTRG ON VCHRREL (MASTTRGERI)");
        m_cat.exec("TOVIN", "CREATE INDEX VCHRREL_PAIR ON VCHRREL (TRGERI, SRCERI)");
        // Code C01 is the CUST value that addDocument gives every document, so each document finds
        // this customer.
        m_cat.exec("TOVIN", "INSERT INTO CUSTOMER VALUES (?,?,?)", {eri(CUSTOMER, 1), "C01", "华北贸易"});
        m_cat.exec("TOVIN", "INSERT INTO SUPPLIER VALUES (?,?,?)", {eri(SUPPLIER, 1), "S01", "东方纸业"});
        // The generator keeps its counter in TOVIN.seq under the repository home and is made the
        // default, so any record numbered through the default ERI draws from it.
        m_eri = std::make_unique<KxnERI>();
        m_eri->SetCtlFileName(QDir(m_repo->home()).filePath(QStringLiteral("TOVIN.seq")));
        SetDefaultERI(m_eri.get());
        m_util = std::make_unique<KxnDBUtil>();
        m_db = std::make_unique<kx::Database>("TOVIN");
        m_db->open();
        m_drv = std::make_unique<KxnRepositoryDrvDBISAM>();
        m_rps = std::make_unique<KxnRepository>();
        m_dd = std::make_unique<KxnDD>();
        // Only the repository is activated here; ready() also needs the dictionary to report
        // itself loaded.
        m_rps->SetActive(true);
    }

    // Releases the objects in reverse order of creation. The default ERI is cleared before its
    // object is freed, so it never points at a freed generator. After this body, member order
    // destroys the catalogue and then the repository fixture, last of all.
    ~RelationFixture()
    {
        m_dd.reset();
        m_rps.reset();
        m_drv.reset();
        m_db.reset();
        m_util.reset();
        SetDefaultERI(nullptr);
        m_eri.reset();
    }

    // For example, tableERI(101) is "0010000000000101".
    static QString tableERI(int nr) { return QStringLiteral("001") + QStringLiteral("%1").arg(nr, 13, 10, QLatin1Char('0')); }

    KxnSystemInfo *sys() const { return m_repo->sys(); }
    bool ready() const { return m_rps->Active() && m_dd->IsLoaded(); }
    TempCatalogue &catalogue() { return m_cat; }

    // A document of ORDERS or SALES (with one detail row n*10+1 when detailTable is given).
    void addDocument(int table, int n, const QString &code, int detailTable = 0)
    {
        // Any table other than ORDERS is written to SALES. The day is n % 28 + 1 in March 2024, so
        // it stays valid for any n: n = 1 gives March 2 and n = 28 gives March 1.
        m_cat.exec("TOVIN", QStringLiteral("INSERT INTO %1 (ERI,CODE,SDATE,CUST,EDITOR) VALUES (?,?,?,?,?)")
                                .arg(table == relfx::ORDERS ? QStringLiteral("ORDERS") : QStringLiteral("SALES")),
                   {relfx::eri(table, n), code, QDate(2024, 3, n % 28 + 1), "C01", "tom"});
        // The detail row is numbered n*10+1, so n = 2 gives eri(detailTable, 21) with MASTERI
        // eri(table, 2). Any detail table other than ORDERDTL is written to SALESDTL.
        if (detailTable)
            m_cat.exec("TOVIN", QStringLiteral("INSERT INTO %1 (ERI,MASTERI,QTY) VALUES (?,?,1)")
                                    .arg(detailTable == relfx::ORDERDTL ? QStringLiteral("ORDERDTL") : QStringLiteral("SALESDTL")),
                       {relfx::eri(detailTable, n * 10 + 1), relfx::eri(table, n)});
    }
    // A relation row: the target document made from the source document.
    void relate(const QString &target, const QString &source)
    {
        // The pre-increment numbers relation rows from eri(VCHRREL, 1) upward, one per call, so
        // the primary key never repeats within a fixture.
        m_cat.exec("TOVIN", "INSERT INTO VCHRREL (ERI,TRGERI,MASTTRGERI,SRCERI,MASTSRCERI) VALUES (?,?,?,?,?)",
                   {relfx::eri(relfx::VCHRREL, ++m_relations), target, target, source, source});
    }
    int relationRows() { return GetDBSQLInt(QStringLiteral("SELECT COUNT(*) FROM VCHRREL")); }

private:
    // Declared first, so it is built before the catalogue and every other member and destroyed
    // after them.
    std::unique_ptr<RepositoryFixture> m_repo;
    TempCatalogue m_cat;
    std::unique_ptr<KxnERI> m_eri;
    std::unique_ptr<KxnDBUtil> m_util;
    std::unique_ptr<kx::Database> m_db;
    std::unique_ptr<KxnRepositoryDrvDBISAM> m_drv;
    std::unique_ptr<KxnRepository> m_rps;
    std::unique_ptr<KxnDD> m_dd;
    int m_relations = 0;
};
