// The ADO framework query: part setters, assembly, connection from the repository,
// new ERIs from K_TBL, its commands and its plain writes, on real SQLite files.

#include "support_repository.h"

#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/query/KxAdoQuery.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/util/KXDButil.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "tests/support/TempCatalogue.h"

#include <QtTest>

namespace {

// Records, in order, each message and argument delivered to it. Added to a query with AddChn, it
// shows what the query forwards to its chains.
class Chain : public QObject
{
public:
    Chain()
    {
        // The handler only appends to log and args and leaves the result untouched.
        new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &arg, int &) {
            log << msg;
            args << arg;
        });
    }
    QStringList log;
    QVariantList args;
};

} // namespace

class TestKxAdoQuery : public QObject
{
    Q_OBJECT

    std::unique_ptr<RepositoryFixture> m_fx;
    std::unique_ptr<TempCatalogue> m_cat;
    std::unique_ptr<KxnDBUtil> m_util;
    std::unique_ptr<kx::Database> m_db;
    std::unique_ptr<KxnRepositoryDrvDBISAM> m_drv;
    std::unique_ptr<KxnRepository> m_rps;

    // Activates a repository over the fixture, with K_TBL giving the table numbers used for new
    // ERIs, for example CUSTOMER to 100.
    void startRepository()
    {
        m_fx->exec({"CREATE TABLE K_TBL (WEIGHT INTEGER, NAME VARCHAR(40))",
                    "INSERT INTO K_TBL VALUES (5,'P_SYM'),(6,'P_LNK'),(100,'CUSTOMER')"});
        m_drv = std::make_unique<KxnRepositoryDrvDBISAM>();
        m_rps = std::make_unique<KxnRepository>();
        m_rps->SetActive(true);
        QVERIFY(m_rps->Active());
    }

    // Builds a query from its parts, SELECT * FROM the given table ORDER BY ERI, on the TOVIN
    // catalogue.
    std::unique_ptr<KxnAdoQry> customers(const QString &from = "CUSTOMER")
    {
        auto q = std::make_unique<KxnAdoQry>();
        q->SetConnection("TOVIN");
        q->SetSQLSelect("*");
        q->SetSQLFrom(from);
        q->SetSQLOrderBy("ERI");
        q->Loaded();
        return q;
    }

    // Counts CUSTOMER rows matching the given condition, to check what a query wrote.
    int count(const QString &where)
    {
        return GetDBSQLInt("SELECT COUNT(*) FROM CUSTOMER WHERE " + where);
    }

private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<RepositoryFixture>();
        m_fx->sys()->SetSystemPath(m_fx->home() + "/");
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open("TOVIN", "TOVIN");
        m_cat->exec("TOVIN", "CREATE TABLE CUSTOMER (ERI VARCHAR(16), CODE VARCHAR(10), NOTE VARCHAR(40))");
        // One row's NOTE holds double quotes, and another's CODE holds an apostrophe with an empty
        // NOTE; the WHERE tests below aim at these. ORDERS stays empty and has no K_TBL entry.
        m_cat->exec("TOVIN", "INSERT INTO CUSTOMER VALUES ('02S0000000000001','CU1','say \"hi\"'),"
                             "('02S0000000000002','O''Neil','')");
        m_cat->exec("TOVIN", "CREATE TABLE ORDERS (ERI VARCHAR(16), CODE VARCHAR(10))");
        m_util = std::make_unique<KxnDBUtil>();
        m_db = std::make_unique<kx::Database>("TOVIN");
        m_db->open();
    }
    void cleanup()
    {
        // Objects are released in reverse order of their creation.
        m_rps.reset();
        m_drv.reset();
        m_db.reset();
        m_util.reset();
        m_cat.reset();
        m_fx.reset();
    }

    void setters_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("reported");
        // Select, from and both order-by parts are stored with only a-z upper-cased (é stays), but
        // OnSQLChanged reports them as given. Where, Where1 to Where3 and WhereP turn
        // double-quoted literals into single-quoted ones, doubling any apostrophe inside, leave
        // text inside single quotes alone, and report the converted text. For example, A="x" AND
        // B='y"z' becomes A='x' AND B='y"z'. Where0, WhereC and WherePerm keep the input.
        QTest::newRow("select a-z only") << "SQLSelect" << "eri,code,é" << "ERI,CODE,é" << "eri,code,é";
        QTest::newRow("from") << "SQLFrom" << "customer c" << "CUSTOMER C" << "customer c";
        QTest::newRow("order by 0") << "SQLOrderBy0" << "code desc" << "CODE DESC" << "code desc";
        QTest::newRow("order by") << "SQLOrderBy" << "c.eri" << "C.ERI" << "c.eri";
        QTest::newRow("where: double quotes") << "SQLWhere" << "CODE=\"A\"" << "CODE='A'" << "CODE='A'";
        QTest::newRow("where1: quote inside single quotes") << "SQLWhere1" << "NOTE LIKE '%\"%'"
                                                            << "NOTE LIKE '%\"%'" << "NOTE LIKE '%\"%'";
        QTest::newRow("where2: apostrophe inside") << "SQLWhere2" << "CODE=\"O'Neil\"" << "CODE='O''Neil'"
                                                   << "CODE='O''Neil'";
        QTest::newRow("where3: mixed") << "SQLWhere3" << "A=\"x\" AND B='y\"z'" << "A='x' AND B='y\"z'"
                                       << "A='x' AND B='y\"z'";
        QTest::newRow("whereP") << "SQLWhereP" << "A=\"x\"" << "A='x'" << "A='x'";
        QTest::newRow("where0 as given") << "SQLWhere0" << "CODE=\"A\"" << "CODE=\"A\"" << "CODE=\"A\"";
        QTest::newRow("whereC as given") << "SQLWhereC" << "code=\"A\"" << "code=\"A\"" << "code=\"A\"";
        QTest::newRow("wherePerm as given") << "SQLWherePerm" << "s in (\"A\")" << "s in (\"A\")" << "s in (\"A\")";
    }
    void setters()
    {
        QFETCH(QString, property);
        QFETCH(QString, input);
        QFETCH(QString, stored);
        QFETCH(QString, reported);
        KxnAdoQry q;
        QStringList changes;
        q.OnSQLChanged = [&changes](kx::DataSet &, const QString &item, const QString &value) {
            changes << item + "=" + value;
        };
        QVERIFY(q.setProperty(property.toLatin1(), input));
        QCOMPARE(q.property(property.toLatin1()).toString(), stored);
        // The change event names each part by its property name, except WherePerm, which is
        // reported upper-cased.
        const QString item = property == "SQLWherePerm" ? "SQLWHEREPERM" : property;
        QCOMPARE(changes, QStringList{item + "=" + reported});
    }

    void whichSettersCompare_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<int>("fired");
        // Setting the same value twice fires the event both times for these parts, but only once
        // for WhereC and WherePerm, which skip an unchanged value.
        QTest::newRow("select") << "SQLSelect" << 2;
        QTest::newRow("from") << "SQLFrom" << 2;
        QTest::newRow("where") << "SQLWhere" << 2;
        QTest::newRow("where0") << "SQLWhere0" << 2;
        QTest::newRow("orderBy") << "SQLOrderBy" << 2;
        QTest::newRow("whereC") << "SQLWhereC" << 1;
        QTest::newRow("wherePerm") << "SQLWherePerm" << 1;
    }
    void whichSettersCompare()
    {
        QFETCH(QString, property);
        QFETCH(int, fired);
        KxnAdoQry q;
        int changes = 0;
        q.OnSQLChanged = [&changes](kx::DataSet &, const QString &, const QString &) { ++changes; };
        q.setProperty(property.toLatin1(), "X");
        q.setProperty(property.toLatin1(), "X");
        QCOMPARE(changes, fired);
    }

    void assemblyParenthesisesAndRuns()
    {
        auto q = customers();
        q->SetSQLWhere("CODE=\"CU1\" OR CODE=\"O'Neil\"");
        q->SetSQLWhereC("NOTE LIKE '%\"%'");
        // The WHERE and WhereC parts are each wrapped in parentheses and joined with AND before
        // ORDER BY. Only the first row matches, since the second row's NOTE is empty.
        QCOMPARE(q->sqlText(), QString("SELECT * FROM CUSTOMER WHERE (CODE='CU1' OR CODE='O''Neil') AND "
                                       "(NOTE LIKE '%\"%') ORDER BY ERI"));
        q->open();
        QCOMPARE(q->recordCount(), 1);
        QCOMPARE(q->findField("CODE")->asString(), QString("CU1"));
    }

    void connectionFromTheRepository()
    {
        {
            KxnAdoQry q;
            q.SetConnection("TOVIN"); // no repository: as given
            QCOMPARE(q.Connection(), QString("TOVIN"));
        }
        startRepository();
        const QString repoConnection = m_rps->DBDriver()->GetDatabaseName();
        QVERIFY(!repoConnection.isEmpty());
        KxnAdoQry q;
        q.setProperty("Connection", "TOVIN");
        // Once the repository is active, the name is replaced by the repository driver's database
        // name, which is why the fixture's K_TBL can be read next.
        QCOMPARE(q.Connection(), repoConnection);
        q.setSqlText("SELECT NAME FROM K_TBL WHERE WEIGHT=100");
        q.open();
        QCOMPARE(q.findField("NAME")->asString(), QString("CUSTOMER"));
        q.close();
        q.SetConnection({}); // none stays none
        QCOMPARE(q.Connection(), QString());
        // With isRPS off, the given name is kept even while the repository runs.
        q.isRPS = false;
        q.SetConnection("TOVIN");
        QCOMPARE(q.Connection(), QString("TOVIN"));
    }

    void newERIs()
    {
        startRepository();
        auto q = customers();
        q->isRPS = false;
        q->SetConnection("TOVIN");
        q->open();
        q->TableBankNr = 2; // another bank: TableNr -1 stays, no ERI
        q->append();
        QCOMPARE(q->TableNr, -1);
        QVERIFY(q->findField("ERI")->asString().isEmpty());
        q->cancel();

        q->TableBankNr = 1; // from K_TBL
        q->append();
        // The lookup uses the query's FROM table, so CUSTOMER gets its K_TBL weight of 100, and
        // the new ERI carries that number.
        QCOMPARE(q->TableNr, 100);
        const QString eri = q->findField("ERI")->asString();
        QCOMPARE(eri.size(), 16);
        QCOMPARE(KxnERI::TableNrOfERI(eri), 100);
        q->cancel();
    }

    void missingTableInK_TBLNamesTheTable()
    {
        startRepository();
        auto q = customers("ORDERS");
        q->isRPS = false;
        q->SetConnection("TOVIN");
        q->open();
        try {
            // ORDERS has no K_TBL entry, so asking for a new ERI throws a database error whose
            // message names the table.
            q->AssignNewERI();
            QFAIL("no error");
        } catch (const kx::EDatabaseError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("ORDERS"), e.what());
        }
        q->TableNr = -2; // no ERI wanted: the insert works
        q->append();
        q->cancel();
    }

    void ignoredCommandsAnswerZero_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("AddClient") << "AddClient";
        QTest::newRow("DelClient") << "DelClient";
        QTest::newRow("BLANKRECORD") << "BLANKRECORD";
        QTest::newRow("FIREREALPOST") << "FIREREALPOST";
        QTest::newRow("BFREALPOST") << "BFREALPOST";
    }
    void ignoredCommandsAnswerZero()
    {
        QFETCH(QString, command);
        auto q = customers();
        q->open();
        Chain chain;
        SendKxnMsg(nullptr, q.get(), "AddChn", QVariant::fromValue<QObject *>(&chain));
        q->edit();
        q->findField("CODE")->setAsString("NEW");
        // Each of these commands answers 0, leaves the record being edited as it is and passes
        // nothing to the chain.
        QCOMPARE(SendKxnMsg(nullptr, q.get(), command, QVariant::fromValue<QObject *>(&chain)), 0);
        QCOMPARE(q->findField("CODE")->asString(), QString("NEW")); // no blanking
        QVERIFY(chain.log.isEmpty());
        q->cancel();
    }

    void commandsGoToTheChains()
    {
        auto q = customers();
        q->open();
        Chain chain;
        QCOMPARE(SendKxnMsg(nullptr, q.get(), "AddChn", QVariant::fromValue<QObject *>(&chain)), 0);
        // Each of these commands changes the query's own state and is then passed to the chains
        // with its argument, in the order sent.
        SendKxnMsg(nullptr, q.get(), "SETOPMASTER", true);
        QVERIFY(q->isOpMaster());
        SendKxnMsg(nullptr, q.get(), "SETDATASTATE", 2);
        QCOMPARE(q->DataState(), 2);
        QCOMPARE(chain.log, QStringList({"SETOPMASTER", "SETDATASTATE"}));
        QCOMPARE(chain.args.at(0).toBool(), true);
        QCOMPARE(chain.args.at(1).toInt(), 2);
        QCOMPARE(SendKxnMsg(nullptr, q.get(), "QRYUPDABORTED"), 0);
    }

    void plainWrites()
    {
        auto q = customers();
        // TableNr -2 asks for no ERI, so APPEND does not consult K_TBL, and the ERI is set by
        // hand.
        q->TableNr = -2;
        q->open();
        Chain chain;
        SendKxnMsg(nullptr, q.get(), "AddChn", QVariant::fromValue<QObject *>(&chain));
        // Each message drives the matching dataset step. Every POST or DELETE shows in the table
        // right away, as the counts confirm.
        SendKxnMsg(nullptr, q.get(), "APPEND");
        q->findField("ERI")->setAsString("02S0000000000009");
        q->findField("CODE")->setAsString("CU9");
        SendKxnMsg(nullptr, q.get(), "POST");
        QCOMPARE(count("CODE='CU9'"), 1);
        SendKxnMsg(nullptr, q.get(), "EDIT");
        q->findField("CODE")->setAsString("CU10");
        SendKxnMsg(nullptr, q.get(), "POST");
        QCOMPARE(count("CODE='CU10' AND ERI='02S0000000000009'"), 1);
        SendKxnMsg(nullptr, q.get(), "DELETE");
        QCOMPARE(count("ERI='02S0000000000009'"), 0);
        // An append notifies the chain four times, default fill included; edit, post and delete
        // each notify before and after.
        QCOMPARE(chain.log, QStringList({"MstBefAppend", "MstDefaultFill", "MstDefaultFillEnd", "MstAftAppend", "MstBefPost", "MstAftPost", "MstBefEdit",
                                         "MstAftEdit", "MstBefPost", "MstAftPost", "MstBefDel", "MstAftDel"}));
    }

    void uniqueCheck()
    {
        auto q = customers();
        q->TableNr = -2;
        // With CODE listed as unique and the query set as op master, setting CODE to a value
        // already in the table raises a database error and calls OnValidateUniqueError once. A new
        // value passes and posts.
        q->Validate_UniqueFlds = "CODE";
        q->SetOpMaster(true);
        q->open();
        int errors = 0;
        q->OnValidateUniqueError = [&errors](kx::DataSet &, bool) { ++errors; };
        SendKxnMsg(nullptr, q.get(), "APPEND");
        q->findField("ERI")->setAsString("02S0000000000008");
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, q->findField("CODE")->setAsString("CU1"));
        QCOMPARE(errors, 1);
        q->findField("CODE")->setAsString("CU8");
        SendKxnMsg(nullptr, q.get(), "POST");
        QCOMPARE(count("CODE='CU8'"), 1);
    }

    void existsTriesTheTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("exists");
        QTest::newRow("there") << "CUSTOMER" << true;
        QTest::newRow("missing") << "NOPE" << false;
        QTest::newRow("not a name") << "CUSTOMER;DROP TABLE ORDERS" << false;
    }
    void existsTriesTheTable()
    {
        QFETCH(QString, table);
        QFETCH(bool, exists);
        KxnAdoQry q;
        q.SetConnection("TOVIN");
        // TableName sets the table Exists looks for. DatabaseName is accepted but, as the check
        // below shows, does not change the connection.
        q.setProperty("TableName", table);
        q.setProperty("DatabaseName", "IGNORED");
        // Exists is true only for a table that is there. A name with a statement appended reports
        // false, and ORDERS can still be counted afterwards.
        QCOMPARE(q.property("Exists").toBool(), exists);
        QCOMPARE(q.Connection(), QString("TOVIN")); // the look-alike changes nothing
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS"), 0);
    }
};

QTEST_MAIN(TestKxAdoQuery)
#include "tst_kxadoquery.moc"
