/*
 * Builds a whole orders process in a temporary folder. Its parts are system information, an ERI
 * generator, a catalogue TOVIN with orders, lines, products, clauses, customers and print history,
 * a SQLite repository file, and a silent launcher that opens the orders form. The constructor runs
 * in a fixed order: the repository and dictionary read what seedRepository wrote, and the
 * destructor undoes it in reverse. StartUp picks whether the UI framework supplies the global
 * system information and ERI generator, or the fixture creates and registers its own.
 */
#include "tests/support/process/OrdersProcess.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxRepositoryDrvDBISAM.h"
#include "framework/data/repository/KxXMLPcSchema.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxUiFramework.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/sql/SqlError.h"
#include "platform/vcl/Database.h"
#include "tests/support/process/TOrdersForm.h"

#include <QApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <stdexcept>

namespace {

// A fixed connection name lets runRepository find a connection that a throwing call left
// registered, and reuse it.
const QString kRepositoryConnection = QStringLiteral("orders_repository_seed");

// ERI of record n of a table: the table number in base 36 (3 digits), then n (13 digits).
QString ordersRecordERI(int tableNr, int n)
{
    // orderERI(3) gives "02T0000000000003", since 101 is 2×36 + 29 and 29 is T.
    return QString::number(tableNr, 36).toUpper().rightJustified(3, QLatin1Char('0'))
        + QString::number(n).rightJustified(13, QLatin1Char('0'));
}

// One dictionary field. Its caption and help are UTF-8 text that seedRepository writes to
// P_TBLFLD.
struct OrdersFieldDef
{
    const char *table;
    const char *name;
    const char *caption;
    const char *help;
};

// The dictionary's fields of the two tables; a field's P_TBLFLD.ERI is "002" and its
// position in this list (from 1).
const OrdersFieldDef kOrdersFields[] = {
    {"ORDERS", "ERI", "识别码", ""},
    {"ORDERS", "CODE", "单号", "订单的编号，每张订单唯一。"},
    {"ORDERS", "ORDDATE", "日期", "订货的日期。"},
    {"ORDERS", "CUST", "客户", "订货客户的代号。"},
    {"ORDERS", "AMOUNT", "金额", "订单的总金额（含税）。"},
    {"ORDERS", "NOTE", "备注", ""},
    {"ORDERLINE", "ERI", "识别码", ""},
    {"ORDERLINE", "MASTERI", "订单", ""},
    {"ORDERLINE", "SERIAL", "序号", ""},
    {"ORDERLINE", "ITEM", "品号", "订购物料的编号。"},
    {"ORDERLINE", "QTY", "数量", "订购的数量。"},
    {"ORDERLINE", "PRICE", "单价", ""},
    {"ORDERS", "STATUS", "状态", "订单的处理状态。"},
    {"ORDERS", "URGENT", "急件", ""},
};

} // namespace

// Process ERIs start with 008, like those addProcess makes; table ERIs start with 001, like the
// P_TBL rows.
const QString OrdersProcess::PrcOrdersERI = QStringLiteral("0080000000000001");
const QString OrdersProcess::PrcPhraseERI = QStringLiteral("0080000000000002");
const QString OrdersProcess::TblOrdersERI = QStringLiteral("0010000000000001");
const QString OrdersProcess::TblLinesERI = QStringLiteral("0010000000000002");
const QString OrdersProcess::OrdersDescription = QStringLiteral("订单作业#客户=订货客户#");

QString OrdersProcess::orderERI(int n)
{
    // 101 is the P_TBL weight that seedRepository writes for ORDERS.
    return ordersRecordERI(101, n);
}

QString OrdersProcess::lineERI(int order, int serial)
{
    // Line ERIs use 102, the weight of ORDERLINE, with number order×1000 + serial. lineERI(3, 2)
    // is "02U0000000003002". They stay distinct while serial is below 1000.
    return ordersRecordERI(102, order * 1000 + serial);
}

QString OrdersProcess::fieldERI(const QString &table, const QString &fieldName)
{
    // A linear search, case-insensitive on both names. The ERI is position i+1 padded to 13 digits
    // after 002, so ORDERS.CUST, the fourth entry, gives "0020000000000004". A field not in the
    // list gives an empty string. New fields go at the end of the list so that existing fields
    // keep their ERIs.
    for (int i = 0; i < int(std::size(kOrdersFields)); ++i)
        if (table.compare(QLatin1String(kOrdersFields[i].table), Qt::CaseInsensitive) == 0
            && fieldName.compare(QLatin1String(kOrdersFields[i].name), Qt::CaseInsensitive) == 0)
            return QStringLiteral("002%1").arg(i + 1, 13, 10, QLatin1Char('0'));
    return {};
}

void OrdersProcess::registerClasses()
{
    // The factory ignores its parent argument. The name is the same one seedRepository writes as
    // CLASSNAME in the orders process's P_PRC row.
    KxClassRegistry::RegisterClass(QLatin1String(TOrdersForm::ClassName),
                                   [](QObject *) -> QObject * { return new TOrdersForm; });
}

OrdersProcess::OrdersProcess(StartUp startUp)
    : m_startUp(startUp)
{
    // The temporary folder holds Bin, Profile, Repository and the ERI control file. Without it
    // nothing can be built, so construction fails at once.
    if (!m_home.isValid())
        throw std::runtime_error("no temporary folder for the orders process");
    for (const char *folder : {"Bin", "Profile", "Repository"})
        QDir().mkpath(m_home.filePath(QLatin1String(folder)));

    KxnSystemInfoOptions options;
    options.exePath = m_home.filePath(QStringLiteral("Bin"));
    options.runAsDaemon = true;
    options.runUpdater = false;
    // Under Framework start-up, initUiFramework creates the global system information and it is
    // taken from SysInfo(). Under Fixture start-up the fixture creates its own, owned by m_sys,
    // and registers it as the global one.
    if (m_startUp == StartUp::Framework) {
        initUiFramework(options);
        m_sysInfo = SysInfo();
    } else {
        m_sys = std::make_unique<KxnSystemInfo>(options);
        SetSysInfo(m_sys.get());
        m_sysInfo = m_sys.get();
    }
    // Paths and the login user are set on whichever object is in use, so both start-ups see the
    // same folders and the user tom.
    m_sysInfo->SetSystemPath(m_home.path() + QLatin1Char('/'));
    m_sysInfo->SetProfilePath(m_home.filePath(QStringLiteral("Profile")));
    m_sysInfo->SetRepositoryPath(m_home.filePath(QStringLiteral("Repository")));
    m_sysInfo->LoginUserId = QStringLiteral("tom");
    m_sysInfo->LoginUserName = QStringLiteral("汤姆");

    KxnERI *eri = DefaultERI();
    // Fixture start-up replaces the default ERI generator with its own; Framework start-up keeps
    // the one the framework made. Either way it is given share mode 0 and TOVIN.seq in the
    // temporary folder.
    if (m_startUp == StartUp::Fixture) {
        m_eri = std::make_unique<KxnERI>();
        SetDefaultERI(m_eri.get());
        eri = m_eri.get();
    }
    eri->SetShareMode(0);
    eri->SetCtlFileName(m_home.filePath(QStringLiteral("TOVIN.seq")));

    // Tables and sample rows exist before kx::Database opens the catalogue and before the
    // repository is read.
    m_cat.open(QStringLiteral("TOVIN"), QStringLiteral("TOVIN"));
    createTables();
    if (m_startUp == StartUp::Fixture)
        m_util = std::make_unique<KxnDBUtil>();
    m_db = std::make_unique<kx::Database>(QStringLiteral("TOVIN"));
    m_db->open();

    // The repository file is seeded before the repository is activated and the dictionary is
    // checked. An inactive repository or an unloaded dictionary throws.
    seedRepository();
    m_drv = std::make_unique<KxnRepositoryDrvDBISAM>();
    m_rps = std::make_unique<KxnRepository>();
    m_dd = std::make_unique<KxnDD>();
    m_rps->SetActive(true);
    if (!m_rps->Active() || !m_dd->IsLoaded())
        throw std::runtime_error("the orders repository did not open");

    registerClasses();
    m_launcher = std::make_unique<KxnLauncher>();
    m_launcher->SetSilent(true);
}

OrdersProcess::~OrdersProcess()
{
    // Forms are closed first and their deferred deletions flushed. The other objects then go in
    // the reverse order of their creation, so no form outlives the repository, dictionary or
    // database it shows.
    if (m_launcher)
        m_launcher->CloseAll();
    // Forms closed with "delete later" go now, while the data they show still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_launcher.reset();
    FreeKxnXMLPcSchemas();
    m_dd.reset();
    m_rps.reset();
    m_drv.reset();
    m_db.reset();
    m_util.reset();
    // Under Framework start-up the global system information and ERI generator came from the
    // framework. shutdownFramework takes them down, and nothing more is done here.
    if (m_startUp == StartUp::Framework) {
        shutdownFramework();
        return;
    }
    // The globals are cleared before the owned objects are freed, so no global is left pointing at
    // a deleted object.
    SetDefaultERI(nullptr);
    m_eri.reset();
    SetSysInfo(nullptr);
    m_sys.reset();
}

QString OrdersProcess::profileFolder() const
{
    return m_home.filePath(QStringLiteral("Profile")) + QLatin1Char('/');
}

void OrdersProcess::createTables()
{
    // ORDERS carries EDITORCODE, LASTUPD and SCRUTINY besides the fields that the repository's
    // orders schema lists.
    m_cat.createTable(QStringLiteral("TOVIN"), QStringLiteral("ORDERS"),
                      {QStringLiteral("ERI VARCHAR(16) NOT NULL"), QStringLiteral("CODE VARCHAR(12)"),
                       QStringLiteral("ORDDATE DATETIME"), QStringLiteral("CUST VARCHAR(10)"),
                       QStringLiteral("AMOUNT DECIMAL(18,2)"), QStringLiteral("NOTE VARCHAR(200)"),
                       QStringLiteral("EDITORCODE VARCHAR(10)"), QStringLiteral("LASTUPD VARCHAR(12)"),
                       QStringLiteral("SCRUTINY VARCHAR(20)"), QStringLiteral("STATUS VARCHAR(1)"),
                       QStringLiteral("URGENT INTEGER")},
                      {QStringLiteral("ERI")});
    m_cat.createTable(QStringLiteral("TOVIN"), QStringLiteral("ORDERLINE"),
                      {QStringLiteral("ERI VARCHAR(16) NOT NULL"), QStringLiteral("MASTERI VARCHAR(16)"),
                       QStringLiteral("SERIAL INTEGER"), QStringLiteral("ITEM VARCHAR(20)"),
                       QStringLiteral("QTY INTEGER"), QStringLiteral("PRICE DECIMAL(18,2)")},
                      {QStringLiteral("ERI")});
    // The products the lines' item codes are looked up in, and the staff's product groups.
    m_cat.createTable(QStringLiteral("TOVIN"), QStringLiteral("PRODUCT"),
                      {QStringLiteral("CODE VARCHAR(20) NOT NULL"), QStringLiteral("CNAME VARCHAR(40)"),
                       QStringLiteral("SPEC VARCHAR(40)"), QStringLiteral("BARCODE VARCHAR(20)"),
                       QStringLiteral("NSDATE DATETIME"), QStringLiteral("GCODE VARCHAR(10)"),
                       QStringLiteral("ZJM VARCHAR(20)")},
                      {QStringLiteral("CODE")});
    m_cat.createTable(QStringLiteral("TOVIN"), QStringLiteral("EMPGROUP2"),
                      {QStringLiteral("GCODE VARCHAR(10)"), QStringLiteral("CODE VARCHAR(20)")});
    // Three products. A1 and A10 share a prefix, so a prefix match on A1 finds both.
    exec(QStringLiteral("INSERT INTO PRODUCT (CODE,CNAME,SPEC,BARCODE,GCODE,ZJM) VALUES "
                        "('A1','螺丝','M4','6901','','LS'),('A10','长螺丝','M4×20','6910','','CLS'),"
                        "('B2','垫片','Φ4','6920','','DP')"));
    createClauseAndCustomerTables();
    m_cat.createTable(QStringLiteral("TOVIN"), QStringLiteral("PRNHISTORY"),
                      {QStringLiteral("ERI VARCHAR(16) NOT NULL"), QStringLiteral("DATAERI VARCHAR(16)"),
                       QStringLiteral("PRNUSER VARCHAR(20)"), QStringLiteral("PRNTIME DATETIME")},
                      {QStringLiteral("ERI")});
}

void OrdersProcess::createClauseAndCustomerTables()
{
    // The orders' clauses, the clause sets (one of them with a quote in its code) and the
    // customers the orders' customer codes are looked up in.
    m_cat.createTable(QStringLiteral("TOVIN"), QStringLiteral("VCHRART"),
                      {QStringLiteral("ERI VARCHAR(16) NOT NULL"), QStringLiteral("SRCERI VARCHAR(16)"),
                       QStringLiteral("TYPE VARCHAR(1)"), QStringLiteral("SERIAL INTEGER"),
                       QStringLiteral("STRING VARCHAR(200)")},
                      {QStringLiteral("ERI")});
    m_cat.createTable(QStringLiteral("TOVIN"), QStringLiteral("ARTICLE1"),
                      {QStringLiteral("ERI VARCHAR(16) NOT NULL"), QStringLiteral("CODE VARCHAR(10)"),
                       QStringLiteral("NAME VARCHAR(40)")},
                      {QStringLiteral("ERI")});
    m_cat.createTable(QStringLiteral("TOVIN"), QStringLiteral("ARTICLE2"),
                      {QStringLiteral("MASTERI VARCHAR(16)"), QStringLiteral("SERIAL INTEGER"),
                       QStringLiteral("STRING VARCHAR(200)")});
    // The second clause set's code is Q'T; the doubled quote is SQL's escape for one quote.
    exec(QStringLiteral("INSERT INTO ARTICLE1 (ERI,CODE,NAME) VALUES ('A1S0000000000001','PAY','付款条件'),"
                        "('A1S0000000000002','Q''T','报价条款')"));
    // Clause lines belong to their set through MASTERI and are numbered by SERIAL: PAY has two,
    // Q'T has one.
    exec(QStringLiteral("INSERT INTO ARTICLE2 (MASTERI,STRING,SERIAL) VALUES "
                        "('A1S0000000000001','货到三十天内付款。',1),('A1S0000000000001','逾期按日加收万分之五。',2),"
                        "('A1S0000000000002','本报价十五日内有效。',1)"));
    // CODE, NAME and CLAS compare without case, so a customer code typed as c1 matches C1.
    m_cat.createTable(QStringLiteral("TOVIN"), QStringLiteral("CUSTOMER"),
                      {QStringLiteral("ERI VARCHAR(16) NOT NULL"), QStringLiteral("CODE VARCHAR(10) COLLATE NOCASE"),
                       QStringLiteral("NAME VARCHAR(40) COLLATE NOCASE"), QStringLiteral("CLAS VARCHAR(10) COLLATE NOCASE"),
                       QStringLiteral("WEIGHT INTEGER"), QStringLiteral("CNAME VARCHAR(40)"),
                       QStringLiteral("GCODE VARCHAR(10)"), QStringLiteral("ZJM VARCHAR(10)")},
                      {QStringLiteral("ERI")});
    // Only C1, C10 and C2 exist here; OrdersPanels::seed deletes them and writes its own
    // customers.
    exec(QStringLiteral("INSERT INTO CUSTOMER (ERI,CODE,CNAME,GCODE,ZJM) VALUES "
                        "('02V0000000000901','C1','华东贸易','','HDMY'),('02V0000000000902','C10','华南百货','','HNBH'),"
                        "('02V0000000000903','C2','北方机电','','BFJD')"));
}

void OrdersProcess::execRepository(const QString &sql, const QVariantList &bindings)
{
    // Runs the statement only; any first value it yields is dropped.
    runRepository(sql, bindings);
}

QVariant OrdersProcess::repositoryValue(const QString &sql, const QVariantList &bindings)
{
    return runRepository(sql, bindings);
}

QVariant OrdersProcess::runRepository(const QString &sql, const QVariantList &bindings)
{
    QVariant first;
    {
        // The QSqlDatabase and QSqlQuery live in nested blocks, so every handle is gone before
        // removeDatabase. Qt needs that to remove a connection without a warning that it is still
        // in use.
        QSqlDatabase db = QSqlDatabase::contains(kRepositoryConnection)
            ? QSqlDatabase::database(kRepositoryConnection)
            : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kRepositoryConnection);
        // The file name is set on each call. It points at the repository file the driver names for
        // TOVIN, under the Repository folder.
        db.setDatabaseName(QDir(m_home.filePath(QStringLiteral("Repository")))
                               .filePath(KxnRepositoryDrvDBISAM::RepositoryFileName(QStringLiteral("TOVIN"))));
        // An open or exec failure throws SqlError carrying the statement. The connection then
        // stays registered, and the next call reuses it through contains().
        if (!db.isOpen() && !db.open())
            throw SqlError(db.lastError().text(), sql);
        {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant &v : bindings)
                q.addBindValue(v);
            if (!q.exec())
                throw SqlError(q.lastError().text(), sql);
            // Only a SELECT yields a value: the first column of its first row. A SELECT with no
            // rows, or any other statement, gives an invalid QVariant.
            if (q.isSelect() && q.next())
                first = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kRepositoryConnection);
    return first;
}

void OrdersProcess::seedRepository()
{
    // K_TBL numbers the repository tables. P_SYM's P_TBLDEFPRC row is the relation that the P_LNK
    // row below uses to tie ORDERS to the orders process.
    const QStringList tables{
        QStringLiteral("CREATE TABLE K_TBL (WEIGHT INTEGER, NAME VARCHAR(40))"),
        QStringLiteral("CREATE TABLE P_SYM (ERI VARCHAR(16), NAME VARCHAR(60))"),
        QStringLiteral("CREATE TABLE P_LNK (ERI VARCHAR(16), GRPERI VARCHAR(16), ITMERI VARCHAR(16), "
                       "RELERI VARCHAR(16), WEIGHT INTEGER)"),
        QStringLiteral("CREATE TABLE P_TBL (ERI VARCHAR(16), WEIGHT INTEGER, NAME VARCHAR(40), TBLNAME VARCHAR(40), "
                       "CAPTION VARCHAR(60), CONDITION VARCHAR(200))"),
        QStringLiteral("CREATE TABLE P_TBLFLD (ERI VARCHAR(16), TBLERI VARCHAR(16), NAME VARCHAR(40), "
                       "CAPTION VARCHAR(60), HELPCONTENT VARCHAR(2000))"),
        QStringLiteral("CREATE TABLE P_PRC (ERI VARCHAR(16), WEIGHT INTEGER, NAME VARCHAR(40), CAPTION VARCHAR(60), "
                       "CLASSNAME VARCHAR(60), MAPPKG VARCHAR(200), BONAME VARCHAR(60), DESCRIPTION VARCHAR(400))"),
        QStringLiteral("CREATE TABLE P_PKG (ERI VARCHAR(16), NAME VARCHAR(40), PRELOADPKGS VARCHAR(200))"),
        QStringLiteral("CREATE TABLE P_XML (NAME VARCHAR(60), XMLTEXT BLOB)"),
        QStringLiteral("CREATE TABLE P_DMN (ERI VARCHAR(16), NAME VARCHAR(40), EDITMASK VARCHAR(40), "
                       "SELECTVALUES VARCHAR(400))"),
        QStringLiteral("INSERT INTO K_TBL VALUES (1,'P_TBL'),(2,'P_TBLFLD'),(5,'P_SYM'),(6,'P_LNK'),(7,'P_XML'),"
                       "(8,'P_PRC'),(9,'P_DMN')"),
        QStringLiteral("INSERT INTO P_DMN (NAME,SELECTVALUES) VALUES ('ORDSTATUS','0=草稿;1=确认;2=结案')"),
        QStringLiteral("INSERT INTO P_SYM VALUES ('0050000000000001','P_TBLDEFPRC')"),
    };
    for (const QString &sql : tables)
        execRepository(sql);
    // Table rows carry weights 101 and 102, the numbers orderERI and lineERI build their ERIs
    // from.
    const QString tbl = QStringLiteral("INSERT INTO P_TBL VALUES (?,?,?,?,?,?)");
    execRepository(tbl, {TblOrdersERI, 101, QStringLiteral("ORDERS"), QString(), QStringLiteral("订单主档"), QString()});
    execRepository(tbl, {TblLinesERI, 102, QStringLiteral("ORDERLINE"), QString(), QStringLiteral("订单明细"), QString()});
    execRepository(tbl, {QStringLiteral("0010000000000003"), 68, QStringLiteral("PRNHISTORY"), QString(),
                         QStringLiteral("列印记录"), QString()});
    // Each field row takes its ERI from fieldERI and its table ERI from the table name. ORDERS
    // fields go to TblOrdersERI, and every other field to TblLinesERI.
    for (const OrdersFieldDef &f : kOrdersFields)
        execRepository(QStringLiteral("INSERT INTO P_TBLFLD VALUES (?,?,?,?,?)"),
                       {fieldERI(QLatin1String(f.table), QLatin1String(f.name)),
                        qstrcmp(f.table, "ORDERS") == 0 ? TblOrdersERI : TblLinesERI, QLatin1String(f.name),
                        QString::fromUtf8(f.caption), QString::fromUtf8(f.help)});
    const QString prc = QStringLiteral("INSERT INTO P_PRC VALUES (?,?,?,?,?,?,?,?)");
    // The orders process names TOrdersForm's class and OrdersDescription. PHRASE is a second
    // process row with weight 900.
    execRepository(prc, {PrcOrdersERI, 101, QLatin1String(ProcessName), QStringLiteral("订单"),
                         QLatin1String(TOrdersForm::ClassName), QString(), QString(), OrdersDescription});
    execRepository(prc, {PrcPhraseERI, 900, QStringLiteral("PHRASE"), QStringLiteral("常用词组"),
                         QStringLiteral("TPhraseForm"), QString(), QString(), QString()});
    // Links ORDERS (GRPERI) to the orders process (ITMERI) through the P_TBLDEFPRC symbol
    // (RELERI), with weight 1.
    execRepository(QStringLiteral("INSERT INTO P_LNK VALUES (?,?,?,?,?)"),
                   {QStringLiteral("0060000000000001"), TblOrdersERI, PrcOrdersERI, QStringLiteral("0050000000000001"), 1});
    // The process's own orders schema. STATUS uses the ORDSTATUS domain seeded above, and CUST
    // uses the CUSTCODE domain resolved against CUSTOMER.CODE.
    execRepository(QStringLiteral("INSERT INTO P_XML VALUES (?,?)"),
                   {QStringLiteral("SCHEMA_ORDERS"),
                    QByteArray("<ORDERS><FD><ERI TP=\"C\" LN=\"16\"/><CODE TP=\"C\" LN=\"12\"/><ORDDATE TP=\"T\"/>"
                               "<CUST TP=\"C\" LN=\"10\" DM=\"CUSTCODE\"/><AMOUNT TP=\"N\"/><NOTE TP=\"C\" LN=\"200\"/>"
                               "<STATUS TP=\"C\" LN=\"1\" DM=\"ORDSTATUS\"/><URGENT TP=\"I\"/></FD>"
                               "<IX><PK UNQ=\"Y\">ERI</PK></IX>"
                               "<DM><CUSTCODE><RT TB=\"CUSTOMER\" FD=\"CODE\"/></CUSTCODE></DM></ORDERS>")});
}

QString OrdersProcess::addProcess(const QString &name, const QString &className, const QString &caption,
                                  const QString &description)
{
    // Each call takes the next count. The ERI is 008 plus the count padded to 13 digits, and the
    // weight is 900 plus the count, so processes added in turn get rising ERIs and weights.
    const QString eri = QStringLiteral("008%1").arg(++m_processCount, 13, 10, QLatin1Char('0'));
    execRepository(QStringLiteral("INSERT INTO P_PRC VALUES (?,?,?,?,?,?,?,?)"),
                   {eri, 900 + m_processCount, name, caption, className, QString(), QString(), description});
    return eri;
}

void OrdersProcess::seedOrders(int orders, int linesPerOrder)
{
    // Order o gets code O plus o padded to three digits, so o = 1 gives O001. Its customer is C
    // plus o mod 7, so o = 7 gives C0. The amount is o×100 with .50 as text, so o = 2 gives
    // 200.50. Its lines have serials 1 to linesPerOrder, with ITEM-s, QTY 2s and price 12.50.
    for (int o = 1; o <= orders; ++o) {
        exec(QStringLiteral("INSERT INTO ORDERS (ERI,CODE,ORDDATE,CUST,AMOUNT,NOTE) VALUES (?,?,?,?,?,?)"),
             {orderERI(o), QStringLiteral("O%1").arg(o, 3, 10, QLatin1Char('0')),
              QDateTime(QDate(2024, 5, o % 28 + 1), QTime(0, 0)), QStringLiteral("C%1").arg(o % 7),
              QStringLiteral("%1.50").arg(o * 100), QStringLiteral("第 %1 张订单").arg(o)});
        for (int s = 1; s <= linesPerOrder; ++s)
            exec(QStringLiteral("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,?,?,?,?)"),
                 {lineERI(o, s), orderERI(o), s, QStringLiteral("ITEM-%1").arg(s), s * 2, QStringLiteral("12.50")});
    }
}

void OrdersProcess::exec(const QString &sql, const QVariantList &bindings)
{
    // Writes go through the catalogue object on TOVIN, with the bindings taken in order.
    m_cat.exec(QStringLiteral("TOVIN"), sql, bindings);
}

QVariant OrdersProcess::value(const QString &sql, const QVariantList &bindings)
{
    // Reads use the TOVIN connection directly and return the first column of the first row, or an
    // invalid QVariant when there is none. A failing query throws SqlError.
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("TOVIN")));
    q.prepare(sql);
    for (const QVariant &v : bindings)
        q.addBindValue(v);
    if (!q.exec())
        throw SqlError(q.lastError().text(), sql);
    return q.next() ? q.value(0) : QVariant();
}

TOrdersForm *OrdersProcess::openForm(const QString &processName)
{
    // An empty name runs the orders process. No process at all, or a process whose form is not a
    // TOrdersForm, gives null.
    KxnProcess *process = m_launcher->RunProcess(processName.isEmpty() ? QLatin1String(ProcessName) : processName);
    auto *form = process ? qobject_cast<TOrdersForm *>(process->Form()) : nullptr;
    if (!form)
        return nullptr;
    // The guard ends the five-second wait if the form is destroyed meanwhile, and null is returned
    // instead of a dangling pointer. A timeout also gives null.
    QPointer<TOrdersForm> guard(form);
    if (!QTest::qWaitFor([guard] { return !guard || guard->Activated(); }, 5000) || !guard)
        return nullptr;
    return form;
}
