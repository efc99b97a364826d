// The referential-integrity checker (P_CHKRI) and the reference checks before a delete
// and an edit (dictionary links), on a seeded SQLite repository and a business catalogue.

#include "support_repository.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KXQueryRefChecks.h"
#include "framework/data/controller/KxRIChecker.h"
#include "framework/data/query/KxAdoQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/util/KXDButil.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "tests/support/TempCatalogue.h"

#include <QGuiApplication>
#include <QStringEncoder>
#include <QtTest>

#include <unistd.h>

namespace {

// ERIs: the first three characters are the table number in base 36.
const QString SYM_REFEREDFLD = QStringLiteral("0050000000000011");
// The two relation symbols used as RELERI in P_LNK. With SYM_REFEREDFLD, GRPERI is a table and
// ITMERI is one of its referred-to fields. With SYM_REFERTO, GRPERI is the referring field and
// ITMERI is the field it points at.
const QString SYM_REFERTO = QStringLiteral("0050000000000012");
// Table ERIs, each matching a P_TBL row seeded in init with WEIGHT 100 to 103.
const QString TBL_CUSTOMER = QStringLiteral("0010000000000101");
const QString TBL_ORDERS = QStringLiteral("0010000000000102");
const QString TBL_INVOICE = QStringLiteral("0010000000000103");
const QString TBL_BRANCH = QStringLiteral("0010000000000104");
// Field ERIs, each matching a P_TBLFLD row whose TBLERI is the owning table above.
const QString FLD_CODE = QStringLiteral("0020000000000101");       // CUSTOMER.CODE
const QString FLD_CUSTCODE = QStringLiteral("0020000000000102");   // CUSTOMER.CUSTCODE
const QString FLD_ORD_CUST = QStringLiteral("0020000000000103");   // ORDERS.CUSTCODE
const QString FLD_INV_CUST = QStringLiteral("0020000000000104");   // INVOICE.CUSTCODE
const QString FLD_BR_PARENT = QStringLiteral("0020000000000105");  // BRANCH.PARENT
// Customers: table 100 = "02S".
const QString C1 = QStringLiteral("02S0000000000001");   // referred to by an order and an invoice
// Its CODE holds an apostrophe, so the SQL checks can show that the value is bound rather than
// spliced into the statement text.
const QString C2 = QStringLiteral("02S0000000000002");   // O'Neil: a deleted order, an invoice
// Its only order has ISDEL=1, which the ORDERS condition ISDEL=0 excludes, and its empty CUSTCODE
// matches no branch, so nothing counts as referring to it.
const QString C3 = QStringLiteral("02S0000000000003");   // only a deleted order
// Its CUSTCODE is empty and BRANCH holds only P1, so the BRANCH entry never matches and lookups
// move on to ORDERS.
const QString C4 = QStringLiteral("02S0000000000004");   // an order and an invoice, no branch

// In the definition, each child of CUSTOMER is a referred-to field holding its CHKRDFLD entries:
// referring field, table, caption and an optional condition. CUSTCODE comes before CODE here,
// while the dictionary in init orders CODE first, so checker results list CUSTCODE first. The
// empty condition is written both self-closed and as an open/close pair.
const char *kDefinition =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<P_CHKRI><CUSTOMER>\n"
    " <CUSTCODE><CHKRDFLD><RI_FLDNAME>PARENT</RI_FLDNAME><RI_TBLNAME>BRANCH</RI_TBLNAME>"
    "<RI_TBLCAPTION>分店</RI_TBLCAPTION><RI_CONDITION/></CHKRDFLD></CUSTCODE>\n"
    " <CODE>"
    "<CHKRDFLD><RI_FLDNAME>CUSTCODE</RI_FLDNAME><RI_TBLNAME>ORDERS</RI_TBLNAME>"
    "<RI_TBLCAPTION>订单</RI_TBLCAPTION><RI_CONDITION>ISDEL=0</RI_CONDITION></CHKRDFLD>"
    "<CHKRDFLD><RI_FLDNAME>CUSTCODE</RI_FLDNAME><RI_TBLNAME>INVOICE</RI_TBLNAME>"
    "<RI_TBLCAPTION>发票</RI_TBLCAPTION><RI_CONDITION></RI_CONDITION></CHKRDFLD>"
    "</CODE>\n"
    "</CUSTOMER></P_CHKRI>\n";

// An edit control bound to a field, as the forms have them.
class BoundEdit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *Field MEMBER field)
    Q_PROPERTY(bool ReadOnly MEMBER readOnly)
public:
    using QObject::QObject;
    // The tests expect a field lock to reach this edit: after a check, ReadOnly is true when Field
    // points at a locked field of a query on the same form.
    QObject *field = nullptr;
    bool readOnly = false;
};

} // namespace

// Each test function gets a fresh repository, catalogue, database and form from init. cleanup
// drops the global checker and then releases everything in reverse order of creation.
class TestKxRIChecker : public QObject
{
    Q_OBJECT

    std::unique_ptr<RepositoryFixture> m_fx;
    std::unique_ptr<TempCatalogue> m_cat;
    std::unique_ptr<KxnDBUtil> m_util;
    std::unique_ptr<kx::Database> m_db;
    std::unique_ptr<KxnRepositoryDrvDBISAM> m_drv;
    std::unique_ptr<KxnRepository> m_rps;
    std::unique_ptr<KxnDD> m_dd;
    std::unique_ptr<QObject> m_form;
    // SQL text captured by a SqlHookListener in the tests that watch statements, cleared in init.
    QStringList m_statements;

    // When this file exists, the checker loads from it. The tests that write no file leave it to
    // the P_XML row, or to the dictionary links.
    QString definitionFile() const { return m_fx->folder() + "/P_CHKRI.xml"; }

    void writeDefinition(const QByteArray &text)
    {
        // Truncate keeps a shorter rewrite from leaving the tail of an earlier definition. A
        // failed QVERIFY returns only from this helper, not from the calling test.
        QFile f(definitionFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // The global checker goes as on a change of database.
    void dropChecker()
    {
        // The broadcast goes out only when a global checker exists. DBCHANGED is the message that
        // makes the checker go, as dbChangedDuringACheck asserts.
        if (KxnRICheckerIfAny())
            m_fx->sys()->BroadcastMsg(QString::fromLatin1(KxMsg::DBCHANGED));
        // The checker is released through deferred deletion, so those events are flushed here and
        // the next test starts without it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A customer opened on a form, with an edit bound to CODE.
    kx::Query *customer(const QString &eri, BoundEdit **codeEdit = nullptr)
    {
        // Owned by m_form, so it dies with the form in cleanup. isRPS is off because the table
        // lives in the TOVIN catalogue, not the repository.
        auto *q = new KxnAdoQry(m_form.get());
        q->isRPS = false;
        q->SetConnection("TOVIN");
        q->SetSQLSelect("ERI,CODE,NAME,CUSTCODE");
        q->SetSQLFrom("CUSTOMER");
        q->SetSQLWhere("ERI=:ERI");
        q->Loaded();
        // The ERI is bound as a parameter after Loaded, once the SELECT, FROM and WHERE parts are
        // in place.
        q->paramByName("ERI").setAsString(eri);
        q->open();
        auto *edit = new BoundEdit(m_form.get());
        // Points the edit at this query's CODE field, so a test can see whether a lock on CODE
        // spreads to the bound control.
        edit->field = q->findField("CODE");
        if (codeEdit)
            *codeEdit = edit;
        return q;
    }

private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<RepositoryFixture>();
        m_fx->sys()->RunAsDaemon = false; // boxes go to the test's sink
        // The P_LNK rows give CUSTOMER.CODE two referrers, ORDERS then INVOICE (weights 1 and 2),
        // and CUSTOMER.CUSTCODE one referrer, BRANCH. ORDERS carries the table condition ISDEL=0,
        // which the delete check expects to see as "WHERE (ISDEL=0) AND CUSTCODE=".
        m_fx->exec({
            "CREATE TABLE K_TBL (WEIGHT INTEGER, NAME VARCHAR(40))",
            "CREATE TABLE P_SYM (ERI VARCHAR(16), NAME VARCHAR(60))",
            "CREATE TABLE P_LNK (ERI VARCHAR(16), GRPERI VARCHAR(16), ITMERI VARCHAR(16), RELERI VARCHAR(16), WEIGHT INTEGER)",
            "CREATE TABLE P_TBL (ERI VARCHAR(16), WEIGHT INTEGER, NAME VARCHAR(40), TBLNAME VARCHAR(40), CAPTION VARCHAR(60), CONDITION VARCHAR(200))",
            "CREATE TABLE P_TBLFLD (ERI VARCHAR(16), TBLERI VARCHAR(16), NAME VARCHAR(40))",
            "CREATE TABLE P_XML (NAME VARCHAR(60), XMLTEXT BLOB)",
            "INSERT INTO K_TBL VALUES (1,'P_TBL'),(2,'P_TBLFLD'),(5,'P_SYM'),(6,'P_LNK'),(7,'P_XML')",
            "INSERT INTO P_SYM VALUES ('" + SYM_REFEREDFLD + "','Asso_ReferedFld'),('" + SYM_REFERTO + "','Asso_ReferTo')",
            "INSERT INTO P_TBL VALUES ('" + TBL_CUSTOMER + "',100,'CUSTOMER','','客户主档',''),('" + TBL_ORDERS
                + "',101,'ORDERS','','订单','ISDEL=0'),('" + TBL_INVOICE + "',102,'INVOICE','','发票',''),('"
                + TBL_BRANCH + "',103,'BRANCH','','分店','')",
            "INSERT INTO P_TBLFLD VALUES ('" + FLD_CODE + "','" + TBL_CUSTOMER + "','CODE'),('" + FLD_CUSTCODE + "','"
                + TBL_CUSTOMER + "','CUSTCODE'),('" + FLD_ORD_CUST + "','" + TBL_ORDERS + "','CUSTCODE'),('"
                + FLD_INV_CUST + "','" + TBL_INVOICE + "','CUSTCODE'),('" + FLD_BR_PARENT + "','" + TBL_BRANCH
                + "','PARENT')",
            // CUSTOMER's referred-to fields, then who refers to them.
            "INSERT INTO P_LNK VALUES ('0060000000000001','" + TBL_CUSTOMER + "','" + FLD_CODE + "','" + SYM_REFEREDFLD
                + "',1),('0060000000000002','" + TBL_CUSTOMER + "','" + FLD_CUSTCODE + "','" + SYM_REFEREDFLD
                + "',2),('0060000000000003','" + FLD_ORD_CUST + "','" + FLD_CODE + "','" + SYM_REFERTO
                + "',1),('0060000000000004','" + FLD_INV_CUST + "','" + FLD_CODE + "','" + SYM_REFERTO
                + "',2),('0060000000000005','" + FLD_BR_PARENT + "','" + FLD_CUSTCODE + "','" + SYM_REFERTO + "',1)",
        });
        // The business data lives apart from the repository, under the TOVIN alias that the
        // queries and kx::Database use.
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open("TOVIN", "TOVIN");
        for (const char *sql : {
                 "CREATE TABLE CUSTOMER (ERI VARCHAR(16), CODE VARCHAR(10), NAME VARCHAR(40), CUSTCODE VARCHAR(10))",
                 "CREATE TABLE ORDERS (ERI VARCHAR(16), CUSTCODE VARCHAR(10), ISDEL INTEGER)",
                 "CREATE TABLE INVOICE (ERI VARCHAR(16), CUSTCODE VARCHAR(10))",
                 "CREATE TABLE BRANCH (ERI VARCHAR(16), PARENT VARCHAR(10))",
                 "INSERT INTO CUSTOMER VALUES ('02S0000000000001','CU1','One','P1'),"
                 "('02S0000000000002','O''Neil','Two','P2'),('02S0000000000003','CU3','Three',''),"
                 "('02S0000000000004','CU4','Four','')",
                 "INSERT INTO ORDERS VALUES ('O1','CU1',0),('O2','O''Neil',1),('O3','CU3',1),('O4','CU4',0)",
                 "INSERT INTO INVOICE VALUES ('I1','CU1'),('I2','O''Neil'),('I4','CU4')",
                 "INSERT INTO BRANCH VALUES ('B1','P1')",
             })
            m_cat->exec("TOVIN", QString::fromUtf8(sql));
        m_util = std::make_unique<KxnDBUtil>();
        // Checks are on by default. The tests that turn this off expect every check to do nothing.
        m_util->SetActiveRI(true);
        m_db = std::make_unique<kx::Database>("TOVIN");
        m_db->open();
        m_drv = std::make_unique<KxnRepositoryDrvDBISAM>();
        m_rps = std::make_unique<KxnRepository>();
        m_dd = std::make_unique<KxnDD>();
        // If the repository cannot start, QVERIFY stops the test function here.
        m_rps->SetActive(true);
        QVERIFY(m_rps->Active());
        // Parent of every query and edit that customer() creates, so resetting it frees them all.
        m_form = std::make_unique<QObject>();
        m_statements.clear();
    }
    void cleanup()
    {
        // The checker goes first, while the repository and database it may use still exist. The
        // rest are released in reverse of their creation in init.
        dropChecker();
        m_form.reset();
        m_dd.reset();
        m_rps.reset();
        m_drv.reset();
        m_db.reset();
        m_util.reset();
        m_cat.reset();
        m_fx.reset();
    }

    // --- the checker ------------------------------------------------------------------------

    void checkerLoadsTheFileAndRegisters()
    {
        // Written before the first GetKxnRIChecker call, so the newly made checker reads this
        // file.
        writeDefinition(kDefinition);
        // QPointer turns null if the checker is deleted, which a raw pointer would not show.
        QPointer<KxnRIChecker> checker = GetKxnRIChecker();
        QVERIFY(checker);
        QVERIFY(checker->isHasXMLFile());
        QCOMPARE(checker->property("isHasXMLFile").toBool(), true);
        // The checker is expected to register itself with the system as the "KxnRIChecker"
        // singleton.
        QCOMPARE(m_fx->sys()->Singleton("KxnRIChecker"), checker.data());
        QCOMPARE(GetKxnRIChecker(), checker.data()); // one global checker
    }

    void checkerReadsTheRepositoryRow()
    {
        // With no file on disk, the definition comes from the P_XML row named P_CHKRI. It is
        // stored as GBK bytes with a GB2312 declaration, so the Chinese caption only comes out
        // right if the declared encoding is honoured.
        QStringEncoder gbk("GBK");
        m_fx->exec({"INSERT INTO P_XML VALUES ('P_CHKRI', ?)"},
                   {QByteArray(gbk.encode(QString::fromUtf8(kDefinition).replace("UTF-8", "GB2312")))});
        QPointer<KxnRIChecker> checker = GetKxnRIChecker();
        QVERIFY(checker->isHasXMLFile());
        QString caption = "none";
        // For C2: no branch holds P2, and the ISDEL=0 condition skips its deleted order, so the
        // invoice entry is the first to match.
        checker->GetRecUsedBy(C2, "", caption);
        QCOMPARE(caption, QString("发票"));
    }

    void inUseFieldsListsEachOnceByWholeLine()
    {
        writeDefinition(kDefinition);
        BoundEdit *edit = nullptr;
        kx::Query *q = customer(C1, &edit);
        QString list = "stale";
        // The list starts as "stale" and the result has no trace of it, so the list is rebuilt,
        // with entries separated by CRLF. For C1: branch B1 puts CUSTCODE in use, and order O1 and
        // invoice I1 both refer to CODE. Entries are compared as whole lines, so "CUSTCODE" does
        // not count as containing CODE.
        GetKxnRIChecker()->GetInUseFields(q, "", list);
        // CODE is referred to by two tables and listed once; CUSTCODE already in the list
        // does not hide CODE.
        QCOMPARE(list, QString("CUSTCODE\r\nCODE"));
        QVERIFY(q->findField("CODE")->readOnly());
        QVERIFY(q->findField("CUSTCODE")->readOnly());
        // NAME has no element in the definition, so it stays writable.
        QVERIFY(!q->findField("NAME")->readOnly());
        QVERIFY(edit->readOnly);
    }

    void recUsedByTakesTheFirstInDocumentOrder_data()
    {
        QTest::addColumn<QString>("eri");
        QTest::addColumn<QString>("caption");
        // For C1, the BRANCH entry under CUSTCODE comes first in the document and matches P1.
        QTest::newRow("branch first in the document") << C1 << "分店";
        QTest::newRow("order and invoice") << C4 << "订单";
        QTest::newRow("apostrophe, deleted order") << C2 << "发票";
        // Here and for an unknown ERI, nothing matches, and the caption keeps the value passed in.
        QTest::newRow("only a deleted order") << C3 << "given";
        QTest::newRow("unknown record") << "02S00000000000FF" << "given";
    }
    void recUsedByTakesTheFirstInDocumentOrder()
    {
        QFETCH(QString, eri);
        QFETCH(QString, caption);
        writeDefinition(kDefinition);
        QString got = "given";
        GetKxnRIChecker()->GetRecUsedBy(eri, "", got);
        QCOMPARE(got, caption);
    }

    void handlerAnswersWithoutStatements()
    {
        writeDefinition(kDefinition);
        kx::Query *q = customer(C3);
        QStringList seen;
        SqlHookListener tap([this](const SqlStatementEvent &e) { m_statements << e.sql; });
        QString list;
        // With a handler, each CHKRDFLD is put to it in document order instead of queried. The
        // handler reports only INVOICE as existing, so CODE is listed and CUSTCODE is not, even
        // though C3's real data has neither.
        GetKxnRIChecker()->GetInUseFields(q, "CUSTOMER", list,
                                          [&seen](QObject *sender, kx::DataSet *, kx::Field *f, const QString &t,
                                                  const QString &rt, const QString &rf, bool &isExists, bool &isDoDefault) {
                                              QVERIFY(!sender);
                                              QVERIFY(!isDoDefault); // preset False with a handler
                                              seen << f->fieldName() + ":" + t + ">" + rt + "." + rf;
                                              isExists = rt == "INVOICE";
                                          });
        // The handler answered every entry, so not one statement was run.
        QCOMPARE(m_statements, QStringList());
        QCOMPARE(list, QString("CODE"));
        QCOMPARE(seen, QStringList({"CUSTCODE:CUSTOMER>BRANCH.PARENT", "CODE:CUSTOMER>ORDERS.CUSTCODE",
                                    "CODE:CUSTOMER>INVOICE.CUSTCODE"}));
        // A handler that asks for the default test gets it.
        QString caption;
        // Setting isDoDefault makes the checker run its own query for each entry. For C4, BRANCH
        // finds nothing and ORDERS matches, giving the same caption as with no handler.
        GetKxnRIChecker()->GetRecUsedBy(C4, "", caption,
                                        [](QObject *, kx::DataSet *, kx::Field *, const QString &, const QString &,
                                           const QString &, bool &, bool &isDoDefault) { isDoDefault = true; });
        QCOMPARE(caption, QString("订单"));
        QVERIFY(!m_statements.isEmpty());
        // Neither C4's code nor its ERI may appear in the SQL text, which shows both lookups used
        // bound parameters.
        for (const QString &sql : std::as_const(m_statements))
            QVERIFY2(!sql.contains("CU4") && !sql.contains(C4), qPrintable(sql)); // values are bound
    }

    void nothingWithoutActiveRIOrDefinition()
    {
        writeDefinition(kDefinition);
        m_util->SetActiveRI(false);
        kx::Query *q = customer(C1);
        SqlHookListener tap([this](const SqlStatementEvent &e) { m_statements << e.sql; });
        QString list = "kept", caption = "kept";
        // With ActiveRI off, neither call touches its output, runs SQL or locks a field, even
        // though a definition exists.
        GetKxnRIChecker()->GetInUseFields(q, "", list);
        GetKxnRIChecker()->GetRecUsedBy(C1, "", caption);
        QCOMPARE(list, QString("kept"));
        QCOMPARE(caption, QString("kept"));
        QVERIFY(m_statements.isEmpty());
        QVERIFY(!q->findField("CODE")->readOnly());
    }

    void tableWithoutElementHasNothing()
    {
        writeDefinition(kDefinition);
        auto *q = new kx::Query(m_form.get());
        q->setDatabaseName("TOVIN");
        q->setSqlText("SELECT * FROM ORDERS");
        q->open();
        QString list = "x";
        // ORDERS has no element in the definition. Unlike with ActiveRI off, the list is cleared
        // rather than kept.
        GetKxnRIChecker()->GetInUseFields(q, "ORDERS", list);
        QCOMPARE(list, QString());
    }

    void badNamesInTheDefinitionAreRefused()
    {
        writeDefinition(QByteArray(kDefinition).replace("<RI_TBLNAME>ORDERS</RI_TBLNAME>",
                                                        "<RI_TBLNAME>ORDERS;DROP TABLE X</RI_TBLNAME>"));
        QString caption;
        // C4 has no branch row, so the lookup gets past BRANCH to the tampered ORDERS name, which
        // must raise EDatabaseError rather than run.
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, GetKxnRIChecker()->GetRecUsedBy(C4, "", caption));
    }

    void dbChangedDuringACheck()
    {
        writeDefinition(kDefinition);
        QPointer<KxnRIChecker> checker = GetKxnRIChecker();
        QString caption;
        int calls = 0;
        // First call (BRANCH): the handler broadcasts DBCHANGED and pumps events, reporting
        // nothing. Second call (ORDERS): it reports a hit, and the check stops there, so INVOICE
        // is never asked and calls ends at 2.
        checker->GetRecUsedBy(C4, "", caption,
                              [&](QObject *, kx::DataSet *, kx::Field *, const QString &, const QString &,
                                  const QString &, bool &isExists, bool &) {
                                  if (++calls == 1) {
                                      m_fx->sys()->BroadcastMsg(QString::fromLatin1(KxMsg::DBCHANGED));
                                      QCoreApplication::processEvents(); // a progress box pumping messages
                                      return;
                                  }
                                  isExists = true;
                              });
        QCOMPARE(calls, 2);
        QCOMPARE(caption, QString("订单")); // the check finished on its own definition
        // The global slot is already empty, but the checker object lives on until deferred deletes
        // are flushed on the next line.
        QVERIFY(!KxnRICheckerIfAny());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(checker.isNull());
        QVERIFY(!m_fx->sys()->Singleton("KxnRIChecker"));
        // The next use reads the changed definition.
        writeDefinition(QByteArray(kDefinition).replace("订单", "销售订单"));
        caption.clear();
        // A fresh checker is made on demand, and it reads the definition rewritten after the old
        // one was dropped.
        GetKxnRIChecker()->GetRecUsedBy(C4, "", caption);
        QCOMPARE(caption, QString("销售订单"));
    }

    void sysInfoChangedRereadsTheGlobal()
    {
        writeDefinition(kDefinition);
        KxnRIChecker *first = GetKxnRIChecker();
        // Constructing a checker makes it the global one at once. It is owned by the form, not by
        // the system.
        auto *other = new KxnRIChecker(m_form.get()); // becomes the global one
        QCOMPARE(GetKxnRIChecker(), other);
        m_fx->sys()->Registry()->SetVarObj("KxnRIChecker", "System", first);
        // SYSINFOCHANGED makes the global be read again from the System registry entry, which now
        // names the first checker.
        SendKxnMsg(nullptr, other, QString::fromLatin1(KxMsg::SYSINFOCHANGED));
        QCOMPARE(GetKxnRIChecker(), first);
    }

    // --- reference checks from the dictionary --------------------------------------------------

    void deleteRefsStopsAtTheFirstReferringTable_data()
    {
        QTest::addColumn<QString>("eri");
        QTest::addColumn<QString>("caption");
        QTest::newRow("order and invoice") << C1 << "订单";
        QTest::newRow("deleted order does not block") << C2 << "发票";
        QTest::newRow("nothing refers") << C3 << "";
    }
    // No definition is written, so these checks follow the P_LNK dictionary: ORDERS, INVOICE, then
    // BRANCH. The first table with a matching row names the caption, and if nothing refers the
    // caption comes back empty.
    void deleteRefsStopsAtTheFirstReferringTable()
    {
        QFETCH(QString, eri);
        QFETCH(QString, caption);
        KxMsgBoxRecorder boxes;
        SqlHookListener tap([this](const SqlStatementEvent &e) { m_statements << e.sql; });
        QString got = "stale";
        CheckDeleteRefs(eri, "", got);
        QCOMPARE(got, caption);
        // Checks every statement: none may contain a customer code or the ERI, whatever row is
        // run.
        for (const QString &sql : std::as_const(m_statements))
            QVERIFY2(!sql.contains("Neil") && !sql.contains("CU1") && !sql.contains(eri), qPrintable(sql));
        const bool conditioned = std::any_of(m_statements.cbegin(), m_statements.cend(), [](const QString &s) {
            return s.contains("FROM ORDERS WHERE (ISDEL=0) AND CUSTCODE=");
        });
        QVERIFY(conditioned);
        // Exactly one progress box opens for the whole check. It must be closed and the busy
        // cursor restored by the time the call returns.
        QCOMPARE(boxes.requests.size(), 1);
        QVERIFY(boxes.requests.first().progress);
        QCOMPARE(boxes.requests.first().title, QString("删除控管"));
        QCOMPARE(boxes.requests.first().text, QString("相关资料检查中..请稍后"));
        QVERIFY(!KxnProgressBox());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void modifyRefsMarksEveryHit()
    {
        KxMsgBoxRecorder boxes;
        BoundEdit *edit = nullptr;
        kx::Query *q = customer(C1, &edit);
        QString names;
        // Unlike the checker's list, the dictionary adds CODE once for each referring table with a
        // row (O1, I1), then CUSTCODE for branch B1.
        CheckModifyRefs(q, "", names);
        // CODE once per referring table with a row, then CUSTCODE.
        QCOMPARE(names, QString("CODE\r\nCODE\r\nCUSTCODE"));
        QVERIFY(q->findField("CODE")->readOnly());
        QVERIFY(q->findField("CUSTCODE")->readOnly());
        QVERIFY(edit->readOnly);
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests.first().title, QString("修改控管"));

        kx::Query *other = customer(C3);
        // For C3, the deleted order is filtered out and no branch matches, so names is cleared.
        // The lock placed on C1's query does not reach this query's fields.
        CheckModifyRefs(other, "CUSTOMER", names);
        QCOMPARE(names, QString());
        QVERIFY(!other->findField("CODE")->readOnly());
    }

    void refChecksHandler()
    {
        QStringList seen;
        QString caption;
        // The dictionary handler gets the record's dataset and field, with isDoIt preset to false.
        // ORDERS and INVOICE are reported as not found, so the walk goes on to BRANCH, which the
        // handler reports found.
        CheckDeleteRefs(C3, "CUSTOMER", caption,
                        [&seen](QObject *, kx::DataSet *ds, kx::Field *f, const QString &t, const QString &rt,
                                const QString &rf, bool &isFound, bool &isDoIt) {
                            QVERIFY(ds && f);
                            QVERIFY(!isDoIt);
                            seen << t + "." + f->fieldName() + "<" + rt + "." + rf;
                            isFound = rt == "BRANCH";
                        });
        QCOMPARE(caption, QString("分店"));
        QCOMPARE(seen, QStringList({"CUSTOMER.CODE<ORDERS.CUSTCODE", "CUSTOMER.CODE<INVOICE.CUSTCODE",
                                    "CUSTOMER.CUSTCODE<BRANCH.PARENT"}));
    }

    void refChecksWithoutActiveRI()
    {
        m_util->SetActiveRI(false);
        KxMsgBoxRecorder boxes;
        SqlHookListener tap([this](const SqlStatementEvent &e) { m_statements << e.sql; });
        QString caption = "stale";
        // With ActiveRI off, the delete check still empties the caption and still opens and closes
        // its box. The edit check below leaves names alone, shows no box and runs no SQL.
        CheckDeleteRefs(C1, "", caption);
        QCOMPARE(caption, QString());
        QCOMPARE(boxes.requests.size(), 1); // shown and closed all the same
        QVERIFY(!KxnProgressBox());
        kx::Query *q = customer(C1);
        m_statements.clear();
        QString names = "kept";
        CheckModifyRefs(q, "", names);
        QCOMPARE(names, QString("kept"));
        QCOMPARE(boxes.requests.size(), 1); // no box for the edit check
        QVERIFY(m_statements.isEmpty());
        QVERIFY(!q->findField("CODE")->readOnly());
    }

    void refChecksRestoreTheCursorOnFailure()
    {
        KxMsgBoxRecorder boxes;
        // Dropping the table makes the INVOICE query fail. C3 has no live order, so the check
        // reaches INVOICE and the exception escapes, yet the cursor and box must still be
        // restored.
        m_cat->exec("TOVIN", "DROP TABLE INVOICE");
        QString caption;
        QVERIFY_THROWS_EXCEPTION(std::exception, CheckDeleteRefs(C3, "", caption));
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!KxnProgressBox());
    }

    // A definition that exists but cannot be read refuses every delete with a message
    // naming it, even for a record the dictionary's links would let go.
    void unreadableDefinitionRefusesTheDelete_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("file does not parse") << "file";
        QTest::newRow("repository row does not parse") << "row";
        QTest::newRow("a folder in the file's place") << "folder";
        QTest::newRow("file without read permission") << "mode";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("blank file") << "blank";
        QTest::newRow("empty repository row") << "empty row";
        QTest::newRow("blank repository row") << "blank row";
    }
    void unreadableDefinitionRefusesTheDelete()
    {
        QFETCH(QString, how);
        // Removing the CUSTOMER closing tag leaves mismatched tags, so the text is not well-formed
        // XML.
        const QByteArray broken = QByteArray(kDefinition).replace("</CUSTOMER></P_CHKRI>", "</P_CHKRI>");
        if (how == "file") {
            writeDefinition(broken);
        } else if (how == "row") {
            m_fx->exec({"INSERT INTO P_XML VALUES ('P_CHKRI', ?)"}, {broken});
        } else if (how == "folder") {
            QVERIFY(QDir().mkpath(definitionFile()));
        } else if (how == "empty" || how == "blank") {
            writeDefinition(how == "empty" ? QByteArray() : QByteArray(" \r\n\t\r\n"));
        } else if (how == "empty row" || how == "blank row") {
            // An empty or blank row counts as unreadable, not as absent, and makes the delete be
            // refused too.
            m_fx->exec({"INSERT INTO P_XML VALUES ('P_CHKRI', ?)"}, {how == "empty row" ? QByteArray("") : QByteArray("  \n ")});
        } else {
            // Permissions do not stop root, so the write-only case cannot fail there.
            if (::geteuid() == 0)
                QSKIP("the super-user reads every file");
            writeDefinition(kDefinition);
            // Leaves only owner write permission, so the file exists but cannot be opened for
            // reading.
            QVERIFY(QFile::setPermissions(definitionFile(), QFileDevice::WriteOwner));
        }
        QPointer<KxnRIChecker> checker = GetKxnRIChecker();
        // Each case yields a checker that reports no definition and keeps a load error prefixed
        // with the definition's name.
        QVERIFY(!checker->isHasXMLFile());
        QVERIFY(checker->LoadError().startsWith("P_CHKRI: "));
        KxMsgBoxRecorder boxes;
        QString caption = "given";
        try {
            // The dictionary alone would let C3 go, so only the unreadable definition can cause
            // this refusal.
            CheckDeleteRefs(C3, "", caption); // the dictionary finds nothing for C3
            QFAIL("the delete was not refused");
        } catch (const kx::EDatabaseError &e) {
            QVERIFY2(e.message().startsWith("参照检查定义 P_CHKRI 无法读取，不得删除！"), qPrintable(e.message()));
        }
        QVERIFY(!KxnProgressBox());
        // Nothing is checked while ActiveRI is off, as before.
        m_util->SetActiveRI(false);
        // With ActiveRI off, nothing is refused and the caption is emptied as in
        // refChecksWithoutActiveRI.
        CheckDeleteRefs(C3, "", caption);
        QCOMPARE(caption, QString());
    }

    void refChecksHandOverToTheChecker()
    {
        // The changed caption shows whether the result came from the definition or from P_TBL,
        // whose caption for INVOICE is still the plain one.
        writeDefinition(QByteArray(kDefinition).replace("发票", "发票(定义)"));
        QString caption;
        CheckDeleteRefs(C2, "", caption);
        QCOMPARE(caption, QString("发票(定义)"));
        kx::Query *q = customer(C1);
        QString names;
        CheckModifyRefs(q, "", names);
        // With a readable definition, both dictionary checks hand over to the checker. For C2 the
        // answer is the definition's caption, and for C1 CODE appears once instead of once per
        // table.
        QCOMPARE(names, QString("CUSTCODE\r\nCODE")); // the checker's list: once each
    }
};

// The moc include below supplies the meta-object code for both Q_OBJECT classes defined in this
// file.
QTEST_MAIN(TestKxRIChecker)
#include "tst_kxrichecker.moc"
