/*
 * Adds what the orders form's panels read beyond the orders themselves. That means lookup, staff,
 * warehouse and query-scheme tables in the catalogue, customers that replace the process's own,
 * repository rows and schemas, a settings profile and a configuration file. seed has to run before
 * addScheme and addWarehouses, because they insert into tables it creates. addWarehouses also
 * needs ORDERS codes made of one letter and then a number. Every helper writes through the
 * fixture's exec and execRepository. Those that change a schema drop the dictionary's cached
 * schemas afterwards.
 */
#include "tests/support/process/OrdersPanels.h"

#include "framework/data/repository/KXDD.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/process/TOrdersFormPages.h"

#include <QFile>
#include <QTest>

#include <QStringList>

#include <stdexcept>

namespace {

// Same layout as the process's record ERIs: the table number in base 36, upper case, padded to 3,
// then n padded to 13. panelsERI(103, 1) gives "02V0000000000001", since 103 is 2×36 + 31 and 31
// is V. The numbers used here match the P_TBL weights that seed writes: 103 for CUSTOMER, 105 and
// 106 for the scheme tables.
QString panelsERI(int tableNr, int n)
{
    return QString::number(tableNr, 36).toUpper().rightJustified(3, QLatin1Char('0'))
        + QString::number(n).rightJustified(13, QLatin1Char('0'));
}

// The order's schema with captions and an index CD on CODE besides the ERI key. seed writes it
// over the process's SCHEMA_ORDERS, so the stored schema no longer lists STATUS or URGENT.
const char *kOrdersSchema =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<ORDERS CP=\"订单主档\"><FD><ERI TP=\"C\" LN=\"16\" CP=\"识别码\"/><CODE TP=\"C\" LN=\"12\" CP=\"单号\"/>"
    "<ORDDATE TP=\"T\" CP=\"日期\"/><CUST TP=\"C\" LN=\"10\" CP=\"客户\" DM=\"CUSTCODE\"/><AMOUNT TP=\"N\" CP=\"金额\"/>"
    "<NOTE TP=\"C\" LN=\"200\" CP=\"备注\"/></FD>"
    "<IX><PK UNQ=\"Y\" QR=\"1\">ERI</PK><CD QR=\"2\">CODE</CD></IX>"
    "<DM><CUSTCODE><RT TB=\"CUSTOMER\" FD=\"CODE\"/></CUSTCODE></DM></ORDERS>";

// CUSTOMER's schema, keyed on CODE rather than on ERI; seed stores it as a new SCHEMA_CUSTOMER
// row.
const char *kCustomerSchema =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<CUSTOMER CP=\"客户主档\"><FD><ERI TP=\"C\" LN=\"16\"/><CODE TP=\"C\" LN=\"10\" CP=\"客户代号\"/>"
    "<NAME TP=\"C\" LN=\"40\" CP=\"客户名称\"/><CLAS TP=\"C\" LN=\"10\" CP=\"类别\"/><WEIGHT TP=\"L\" CP=\"排序\"/></FD>"
    "<IX><PK UNQ=\"Y\">CODE</PK></IX></CUSTOMER>";

} // namespace

namespace OrdersPanels {

void seed(OrdersProcess &fx, int customers)
{
    const QStringList tables{
        "CREATE TABLE CUSTCLAS (ERI VARCHAR(16), CODE VARCHAR(10), NAME VARCHAR(40), PERCODE VARCHAR(10))",
        "CREATE TABLE LOOKUPDEF1 (ERI VARCHAR(16) NOT NULL PRIMARY KEY, OWNER VARCHAR(16), NAME VARCHAR(60), "
        "SDATE DATETIME, ACTIVE SMALLINT, CODE VARCHAR(20), APCODE VARCHAR(8), LASTUPD VARCHAR(12), TSQL VARCHAR(600), "
        "PROCESS FLOAT)",
        "CREATE TABLE LOOKUPDEF2 (ERI VARCHAR(16) NOT NULL PRIMARY KEY, MASTERI VARCHAR(16), SERIAL INTEGER, "
        "RELATION SMALLINT, LEFTQUOTE SMALLINT, FLD VARCHAR(160), DATA1 VARCHAR(160), DATA2 VARCHAR(160), "
        "RIGHTQUOTE SMALLINT, CODE VARCHAR(20), APCODE VARCHAR(8), LASTUPD VARCHAR(12), CALC VARCHAR(40))",
        "CREATE TABLE STAFFER (ERI VARCHAR(16), CODE VARCHAR(10), CNAME VARCHAR(40))",
        "CREATE TABLE GODOWN (ERI VARCHAR(16), CODE VARCHAR(10), NAME VARCHAR(40))",
        "CREATE TABLE GWNSTAFF (ERI VARCHAR(16), MASTERI VARCHAR(16), STAFF VARCHAR(10))",
    };
    // These are plain catalogue tables, created on the data connection; repository tables go
    // through execRepository below.
    for (const QString &sql : tables)
        fx.exec(sql);
    fx.exec("INSERT INTO STAFFER VALUES ('0AZ0000000000001','tom','汤姆'),('0AZ0000000000002','ann','安')");
    fx.exec("INSERT INTO CUSTCLAS VALUES ('0B00000000000001','A','北区',''),('0B00000000000002','A1','北一','A'),"
            "('0B00000000000003','A2','北二','A'),('0B00000000000004','B','南区','')");
    // These customers take the place of the process's own (CUSTOMER and the repository's
    // P_DMN come with the process).
    fx.exec("DELETE FROM CUSTOMER");
    const QStringList classes{"A1", "A2", "B"};
    // Customer i gets code C plus i padded to two digits, and its class from the three-entry
    // cycle. i = 1 gives C01 in A1, i = 4 gives C04 in A1 again, and i = 12 gives C12 in B. WEIGHT
    // is i, and codes grow to three digits from C100 on.
    for (int i = 1; i <= customers; ++i)
        fx.exec("INSERT INTO CUSTOMER (ERI,CODE,NAME,CLAS,WEIGHT) VALUES (?,?,?,?,?)",
                {panelsERI(103, i), QString("C%1").arg(i, 2, 10, QLatin1Char('0')), QString("客户%1").arg(i),
                 classes.at((i - 1) % 3), i});

    // P_TBL gains a column first, so the P_TBL insert below names its columns instead of relying
    // on their position.
    const QStringList repository{
        "CREATE TABLE P_SQL (NAME VARCHAR(40), SQLSELECT VARCHAR(400), SQLFROM VARCHAR(400), SQLWHERE VARCHAR(400))",
        "CREATE TABLE P_LAY (ERI VARCHAR(16), NAME VARCHAR(60), FIELDS VARCHAR(400), GROUPFIELDS VARCHAR(200), "
        "BRWSQLSELECT VARCHAR(400), BRWSQLFROM VARCHAR(400), BRWSQLWHERE2 VARCHAR(400), BRWSQLORDERBY0 VARCHAR(200))",
        "ALTER TABLE P_TBL ADD COLUMN LOOKUPFIELDCON VARCHAR(200)",
        "INSERT INTO P_SQL VALUES ('LK_CUSTOMER','CODE,NAME,CLAS','CUSTOMER','')",
        "INSERT INTO P_SYM VALUES ('0050000000000002','P_GRDLAY')",
        "INSERT INTO P_TBL (ERI,WEIGHT,NAME,TBLNAME,CAPTION,CONDITION) VALUES "
        "('0010000000000004',103,'CUSTOMER','','客户主档',''),('0010000000000005',105,'LOOKUPDEF1','','查询方案',''),"
        "('0010000000000006',106,'LOOKUPDEF2','','查询方案明细',''),('0010000000000007',107,'GODOWN','','仓库',''),"
        "('0010000000000008',108,'CUSTCLAS','','客户类别','')",
    };
    for (const QString &sql : repository)
        fx.execRepository(sql);
    // The schema text is bound as bytes into the BLOB column. The UPDATE replaces the process's
    // SCHEMA_ORDERS, while SCHEMA_CUSTOMER goes in as a new row.
    fx.execRepository("UPDATE P_XML SET XMLTEXT=? WHERE NAME='SCHEMA_ORDERS'", {QByteArray(kOrdersSchema)});
    fx.execRepository("INSERT INTO P_XML VALUES (?,?)", {QString("SCHEMA_CUSTOMER"), QByteArray(kCustomerSchema)});
    // Cached schemas are dropped and the dictionary is loaded again after the repository writes
    // above.
    fx.dictionary()->ClearSchemas();
    fx.dictionary()->Load();
}

std::unique_ptr<KxnProfile> profile(OrdersProcess &fx, const QList<QPair<QString, QString>> &settings)
{
    // The fixture is not used. The profile is a fresh KxnProfile, made active and handed to
    // SetProfile before any row is added. SetProfile gets a raw pointer, so the returned object
    // has to outlive its use there.
    Q_UNUSED(fx);
    auto p = std::make_unique<KxnProfile>();
    p->SetActive(true);
    SetProfile(p.get());
    // Each setting becomes one row, with its name passed as both of the first two arguments.
    for (const auto &[name, value] : settings)
        p->AddSysInfo(name, name, value, QStringLiteral("0"), 0);
    return p;
}

QString addScheme(OrdersProcess &fx, const QString &owner, const QString &name, int active,
                  const QList<QStringList> &lines)
{
    // The counter is shared by every call in the program run, not per fixture, so ERIs stay
    // distinct across fixtures. The first scheme gets "02X0000000000001" and the second
    // "02X0000000000002" (105 is 2×36 + 33, and 33 is X).
    static int next = 1;
    const int n = next++;
    const QString eri = panelsERI(105, n);
    fx.exec("INSERT INTO LOOKUPDEF1 (ERI,OWNER,NAME,SDATE,ACTIVE,TSQL,PROCESS) VALUES (?,?,?,?,?,?,?)",
            {eri, owner, name, QString("2024-05-01 00:00:00"), active,
             QString("SELECT DISTINCT A.ERI FROM ORDERS A LEFT OUTER JOIN ORDERLINE B ON A.ERI=B.MASTERI"), 101});
    for (int i = 0; i < lines.size(); ++i)
        fx.exec("INSERT INTO LOOKUPDEF2 (ERI,MASTERI,SERIAL,RELATION,LEFTQUOTE,FLD,CALC,DATA1,DATA2,RIGHTQUOTE) "
                "VALUES (?,?,?,?,0,?,?,?,?,0)",
                {panelsERI(106, n * 100 + i), eri, i, i == 0 ? 0 : 1, lines.at(i).value(0), lines.at(i).value(1),
                 lines.at(i).value(2), lines.at(i).value(3)});
    return eri;
}

TOrdersForm *openBrowsing(OrdersProcess &fx)
{
    TOrdersForm *form = fx.openForm();
    if (!form)
        return nullptr;
    form->show();
    form->Panels->Control->setCurrentIndex(0);   // the browse page is built when first shown
    KxnDBBrwPanel *browse = form->Panels->Browse;
    // Waits up to five seconds. On timeout the form is left open and null is returned.
    return QTest::qWaitFor([browse] { return browse->isBuilt(); }, 5000) ? form : nullptr;
}

void addWarehouses(OrdersProcess &fx)
{
    fx.exec("ALTER TABLE ORDERS ADD COLUMN GWN VARCHAR(10)");
    // SUBSTR(CODE,2) drops the leading letter. O001 gives 1, which is odd, so W1; O002 gives 2, so
    // W2.
    fx.exec("UPDATE ORDERS SET GWN=CASE WHEN CAST(SUBSTR(CODE,2) AS INTEGER) % 2 = 1 THEN 'W1' ELSE 'W2' END");
    fx.exec("INSERT INTO GODOWN VALUES ('0AO0000000000001','W1','一号仓'),('0AO0000000000002','W2','二号仓')");
    // Each staff row points at its warehouse through the GODOWN row's ERI in MASTERI: tom to W1,
    // ann to W2.
    fx.exec("INSERT INTO GWNSTAFF VALUES ('0AP0000000000001','0AO0000000000001','tom'),"
            "('0AP0000000000002','0AO0000000000002','ann')");
    // The order's schema names the warehouse field by its domain.
    addOrdersSchemaField(fx, QStringLiteral("<GWN TP=\"C\" LN=\"10\" CP=\"仓库\" DM=\"GWNCODE\"/>"));
}

void addOrdersSchemaField(OrdersProcess &fx, const QString &fieldNode)
{
    QString schema = QString::fromUtf8(fx.repositoryValue("SELECT XMLTEXT FROM P_XML WHERE NAME='SCHEMA_ORDERS'").toByteArray());
    // The node goes in before the closing FD tag, so it becomes the last field. Every occurrence
    // is replaced, and the schemas written here hold only one.
    schema.replace(QStringLiteral("</FD>"), fieldNode + QStringLiteral("</FD>"));
    fx.execRepository("UPDATE P_XML SET XMLTEXT=? WHERE NAME='SCHEMA_ORDERS'", {schema.toUtf8()});
    fx.dictionary()->ClearSchemas();
}

void setWarehouseExemptUser(OrdersProcess &fx, const QString &setting)
{
    // The file sits in Bin, the folder OrdersProcess gives as the executable path. It is truncated
    // on open, so each call replaces any earlier setting.
    const QString path = fx.home() + QStringLiteral("/Bin/TOVINConfig.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("the configuration file cannot be written");
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOVIN>";
    // An empty setting leaves the TOVIN root without children rather than writing an empty
    // element.
    if (!setting.isEmpty())
        xml += "<WarehouseExemptUser>" + setting.toUtf8() + "</WarehouseExemptUser>";
    file.write(xml + "</TOVIN>\n");
    file.close();
    // The environment's configuration is pointed at the file and activated again. A failed
    // activation throws with its last error, so a file that does not load stops the test here.
    fx.sys()->Config()->SetFileName(path);
    if (!fx.sys()->Config()->SetActive(true))
        throw std::runtime_error(fx.sys()->Config()->LastError().toStdString());
}

} // namespace OrdersPanels
