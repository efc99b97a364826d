/*
 * Sets up the edit tests' environment and data. The constructor seeds the repository tables
 * through m_fx, opens the TOVIN catalogue, and fills ORDERS and CUSTOMER with rows that cover
 * quoted text, NULLs and empty codes. It then builds the utility, database, driver, repository and
 * dictionary objects and activates the repository. ready() is the check that this worked.
 * openOrders() gives tests a live query over those rows, with STATUS tied to the seeded domain.
 */
#pragma once

// For the edit tests: an environment object, a seeded repository (tables and fields of
// the dictionary, two processes, the field domain ORDSTATUS "0=否;1=是") and a temporary
// SQLite catalogue TOVIN, the default database, holding ORDERS and CUSTOMER.

#include "tests/data/support_repository.h"
#include "tests/support/TempCatalogue.h"

#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxRepositoryDrvDBISAM.h"
#include "framework/data/repository/KxXMLPcSchema.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/Database.h"

#include <memory>

namespace editseed {
// ERIs: the first three characters are the table number in base 36.
inline const QString TBL_CUSTOMER = QStringLiteral("0010000000000001");   // table 100 = "02S"
inline const QString TBL_ORDERS = QStringLiteral("0010000000000002");     // table 101 = "02T"
inline const QString PRC_CUST = QStringLiteral("0080000000000001");
inline const QString PRC_SALE = QStringLiteral("0080000000000002");
inline const QString SYM_DEFPRC = QStringLiteral("0050000000000004");
inline const QString CUST_A = QStringLiteral("02S0000000000001");
inline const QString CUST_B = QStringLiteral("02S0000000000002");
// Order ERIs carry the ORDERS table prefix "02T", and the customer ERIs carry "02S", so each row
// ERI names its table.
inline const QString ORD_1 = QStringLiteral("02T0000000000001");
inline const QString ORD_2 = QStringLiteral("02T0000000000002");
inline const QString ORD_3 = QStringLiteral("02T0000000000003");
} // namespace editseed

// Copying is deleted because the fixture owns single instances of the repository, dictionary and
// database objects.
class EditFixture
{
public:
    EditFixture()
    {
        m_fx.sys()->RunAsDaemon = false;   // boxes go to a recorder instead of raising
        m_fx.sys()->SetHtmlPath(m_fx.home() + QStringLiteral("/Html"));
        seedRepository();
        m_cat.open(QStringLiteral("TOVIN"), QStringLiteral("TOVIN"));
        // The table is created only after m_cat.open has opened TOVIN; exec on an unopened
        // catalogue has nothing to write to.
        exec("CREATE TABLE ORDERS (ERI VARCHAR(16) PRIMARY KEY, CODE VARCHAR(10), ORDDATE DATETIME, "
             "STATUS VARCHAR(1), CUSTCODE VARCHAR(20), AMOUNT REAL, COST REAL)");
        // The doubled quote is SQL escaping, so the stored customer code is O'Brien. That matches
        // CUST_A's code, which is bound without escaping.
        exec("INSERT INTO ORDERS VALUES (?,'O1','2024-03-01 00:00:00','0','O''Brien',10,4)", {editseed::ORD_1});
        exec("INSERT INTO ORDERS VALUES (?,'O2','2024-03-02 00:00:00','1','B02',20,8)", {editseed::ORD_2});
        // This order has a NULL date and status and an empty customer code, so tests can cover
        // blank fields and a code with no customer.
        exec("INSERT INTO ORDERS VALUES (?,'O3',NULL,NULL,'',30,12)", {editseed::ORD_3});
        exec("CREATE TABLE CUSTOMER (ERI VARCHAR(16), CODE VARCHAR(20))");
        exec("INSERT INTO CUSTOMER VALUES (?, ?)", {editseed::CUST_A, QStringLiteral("O'Brien")});
        exec("INSERT INTO CUSTOMER VALUES (?, ?)", {editseed::CUST_B, QStringLiteral("B02")});
        // These objects are created only after the catalogue and repository rows exist; the
        // destructor releases them in exactly the reverse order.
        m_util = std::make_unique<KxnDBUtil>();
        m_db = std::make_unique<kx::Database>(QStringLiteral("TOVIN"));
        m_db->open();
        m_drv = std::make_unique<KxnRepositoryDrvDBISAM>();
        m_rps = std::make_unique<KxnRepository>();
        m_dd = std::make_unique<KxnDD>();
        // Only the repository is activated here. ready() also needs the dictionary to report
        // itself loaded.
        m_rps->SetActive(true);
    }
    ~EditFixture()
    {
        // The XML schemas are freed before the dictionary and repository are reset.
        FreeKxnXMLPcSchemas();
        m_dd.reset();
        m_rps.reset();
        m_drv.reset();
        m_db.reset();
        m_util.reset();
    }
    EditFixture(const EditFixture &) = delete;
    EditFixture &operator=(const EditFixture &) = delete;

    KxnSystemInfo *sys() const { return m_fx.sys(); }
    QString home() const { return m_fx.home(); }
    // Both conditions must hold; a failed repository activation or dictionary load makes the whole
    // fixture unusable.
    bool ready() const { return m_rps->Active() && m_dd->IsLoaded(); }

    // ORDERS ordered by CODE, owned by owner and open; a post writes the row at once.
    KxnQuery *openOrders(QObject *owner)
    {
        // The query is parented to owner and is freed with it; callers must not delete it
        // separately.
        auto *q = new KxnQuery(owner);
        q->setObjectName(QStringLiteral("qryOrders"));
        q->setProperty("DatabaseName", QStringLiteral("TOVIN"));
        q->SetSQLSelect(QStringLiteral("ERI,CODE,ORDDATE,STATUS,CUSTCODE,AMOUNT,COST"));
        q->SetSQLFrom(QStringLiteral("ORDERS"));
        q->SetSQLOrderBy(QStringLiteral("CODE"));
        // STATUS is tied to the ORDSTATUS domain from seedRepository, whose values map '0' and '1'
        // to their captions.
        q->SetDomains({QStringLiteral("STATUS=ORDSTATUS")});
        // Loaded() runs after the SQL parts and domains are set and before open(), so the query
        // opens with them in place.
        q->Loaded();
        q->SetOpMaster(false);
        q->open();
        return q;
    }

    // Every statement runs against TOVIN; bindings fill the ? placeholders in order.
    void exec(const QString &sql, const QVariantList &bindings = {}) { m_cat.exec(QStringLiteral("TOVIN"), sql, bindings); }
    // Runs through GetDBSQLStr and not through m_cat, so it reads through the framework's database
    // utilities.
    QString text(const QString &sql, const QVariantList &bindings = {}) { return GetDBSQLStr(sql, bindings); }

private:
    void seedRepository()
    {
        using namespace editseed;
        // K_TBL registers each dictionary table with its weight. Each P_LNK row then ties a table
        // to its process through the P_TBLDEFPRC symbol row.
        m_fx.exec({
            "CREATE TABLE K_TBL (WEIGHT INTEGER, NAME VARCHAR(40))",
            "CREATE TABLE P_SYM (ERI VARCHAR(16), NAME VARCHAR(60))",
            "CREATE TABLE P_LNK (ERI VARCHAR(16), GRPERI VARCHAR(16), ITMERI VARCHAR(16), RELERI VARCHAR(16), WEIGHT INTEGER)",
            "CREATE TABLE P_TBL (ERI VARCHAR(16), WEIGHT INTEGER, NAME VARCHAR(40), TBLNAME VARCHAR(40), CAPTION VARCHAR(60), CONDITION VARCHAR(200))",
            "CREATE TABLE P_TBLFLD (ERI VARCHAR(16), TBLERI VARCHAR(16), NAME VARCHAR(40), CAPTION VARCHAR(60))",
            "CREATE TABLE P_PRC (ERI VARCHAR(16), WEIGHT INTEGER, NAME VARCHAR(40), CAPTION VARCHAR(60), CLASSNAME VARCHAR(60), MAPPKG VARCHAR(200), BONAME VARCHAR(60))",
            "CREATE TABLE P_XML (NAME VARCHAR(60), XMLTEXT BLOB)",
            "CREATE TABLE P_DMN (NAME VARCHAR(40), SELECTVALUES VARCHAR(400))",
            "INSERT INTO K_TBL VALUES (1,'P_TBL'),(2,'P_TBLFLD'),(5,'P_SYM'),(6,'P_LNK'),(7,'P_XML'),(8,'P_PRC'),(9,'P_DMN')",
            "INSERT INTO P_SYM VALUES ('" + SYM_DEFPRC + "','P_TBLDEFPRC')",
            "INSERT INTO P_TBL VALUES ('" + TBL_CUSTOMER + "',100,'CUSTOMER','','客户主档',''),('" + TBL_ORDERS
                + "',101,'ORDERS','','订单主档','')",
            "INSERT INTO P_TBLFLD VALUES ('0020000000000001','" + TBL_CUSTOMER + "','CODE','客户编号'),"
            "('0020000000000002','" + TBL_ORDERS + "','CODE','订单编号')",
            "INSERT INTO P_PRC VALUES ('" + PRC_CUST + "',11,'CUSTOMER','客户资料','TEditTestCustForm','',''),"
            "('" + PRC_SALE + "',12,'SALEORD','销售订单','TEditTestSaleForm','','')",
            "INSERT INTO P_LNK VALUES ('0060000000000001','" + TBL_CUSTOMER + "','" + PRC_CUST + "','" + SYM_DEFPRC
                + "',1),('0060000000000002','" + TBL_ORDERS + "','" + PRC_SALE + "','" + SYM_DEFPRC + "',1)",
            "INSERT INTO P_DMN VALUES ('ORDSTATUS','0=否;1=是')",
        });
        // The orders' customer code refers to the customer's code.
        m_fx.exec({"INSERT INTO P_XML VALUES ('SCHEMA_ORDERS', ?)"},
                  {QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
                              "<ORDERS><FD><CODE DM=\"ORDCODE\"/><CUSTCODE DM=\"CUSTREF\"/><STATUS DM=\"ORDSTATUS\"/></FD>"
                              "<DM><CUSTREF><RT TB=\"CUSTOMER\" FD=\"CODE\"/></CUSTREF></DM></ORDERS>")});
    }

    // m_fx is declared first, so it is constructed before m_cat and destroyed after it. This lets
    // the constructor body use the repository before the catalogue opens.
    RepositoryFixture m_fx;
    TempCatalogue m_cat;
    // These pointers stay null until the constructor body fills them, after the seeding and
    // catalogue steps.
    std::unique_ptr<KxnDBUtil> m_util;
    std::unique_ptr<kx::Database> m_db;
    std::unique_ptr<KxnRepositoryDrvDBISAM> m_drv;
    std::unique_ptr<KxnRepository> m_rps;
    std::unique_ptr<KxnDD> m_dd;
};
