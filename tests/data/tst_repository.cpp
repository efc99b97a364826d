/*
 * Tests the repository core (KxnRepository), its KxnRepositoryDrvDBISAM driver and how the two
 * find each other through the registry. A driver created before any repository waits in the
 * registry under "ISAM", and the repository takes it when it is constructed. Clients added before
 * activation wait in the registry in the same way. Several cases run through pathRows twice: once
 * on the local SQLite file, and once through the SQLite ODBC driver on the same file, skipped when
 * QODBC is missing. Counter records each statement that reaches the engine, so tests can check
 * that caches and input checks keep queries from being run. Also covered: the symbol cache, link
 * queries, file modes, and reading a repository spec from the profile.
 */
#include "support_repository.h"

#include "framework/core/msg/KXVarPack.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/repository/KxRepositoryDrvDBISAM.h"
#include "framework/data/repository/KxXMLDefinition.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "platform/win/PathPolicy.h"

#include <QStringEncoder>
#include <QtTest>

class TestRepository : public QObject
{
    Q_OBJECT

    // Statements that reached the engine, filtered by a text they contain.
    struct Counter
    {
        QStringList statements;
        // The lambda captures this, so the Counter must stay where it was built. Tests create it
        // just before the calls whose statements they count.
        SqlHookListener listener{[this](const SqlStatementEvent &e) { statements.append(e.sql); }};
        // Counts statements, not matches: a statement that contains part twice still adds one.
        int count(const QString &part) const
        {
            int n = 0;
            for (const QString &s : statements)
                n += s.contains(part, Qt::CaseInsensitive) ? 1 : 0;
            return n;
        }
    };

    static bool odbcSQLiteAvailable()
    {
        // Checks only that Qt's QODBC plugin is present.
        return QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC"));
    }

    // A remote repository through the SQLite ODBC driver on the fixture's repository file.
    static QList<QPair<QString, QString>> remoteOdbcConfig()
    {
        // Passed to the fixture as configuration pairs; together they select the ODBC SQLite
        // engine on the fixture's file.
        return {{"RepositoryType", "REMOTE"}, {"RepositoryEngine", "OdbcSQLite"}};
    }

    static void pathRows()
    {
        // Shared data for the slots that run on both paths.
        QTest::addColumn<bool>("remote");
        QTest::newRow("local file") << false;
        QTest::newRow("remote through ODBC") << true;
    }

private Q_SLOTS:
    void baseDriverOnlyActivatesAndNotifies()
    {
        RepositoryFixture fx;
        QStringList log;
        KxnRepository rps;
        // Repository() returns the repository just constructed, and activating it registers it as
        // the singleton "KxnRepository".
        QCOMPARE(Repository(), &rps);
        RecordingClient client(&log, "c");
        rps.AddClient(&client);
        // With no driver, activation still succeeds and notifies the client with RPS.ACTIVE, but
        // every query below answers empty or null.
        rps.SetActive(true);
        QVERIFY(rps.Active());
        QCOMPARE(log, QStringList{"c:RPS.ACTIVE"});
        QCOMPARE(rps.GetSQLValue("SELECT 1"), QString());
        QVERIFY(!rps.OpenSQL("SELECT 1"));
        QCOMPARE(rps.GetTableNameOfERI(seed::PRC_A), QString());
        QCOMPARE(rps.GetSymbolERI("Asso_Instance"), QString());
        QCOMPARE(fx.sys()->Singleton("KxnRepository"), &rps);
    }

    void missingFolderLeavesTheDriverInactive()
    {
        RepositoryFixture fx;
        const QString missing = PathPolicy::folder(fx.home() + "/Nowhere");
        fx.sys()->SetRepositoryPath(missing);
        KxnRepositoryDrvDBISAM drv;
        try {
            // The folder check happens on activation; the error message names the path.
            drv.SetActive(true);
            QFAIL("no error");
        } catch (const kx::EDatabaseError &e) {
            QCOMPARE(e.message(), "Repository 路径 [" + missing + "] 不合法 !");
        }
        QVERIFY(!drv.Active());
        // Without a global repository the driver waits in the bag.
        QCOMPARE(fx.sys()->Registry()->GetValue("ISAM"), QString("RPS.AddDriver"));
        QCOMPARE(fx.sys()->Registry()->GetVarObj("ISAM"), &drv);
        QCOMPARE(fx.sys()->DriverName, QString("ISAM"));
    }

    // A remote repository needs an ODBC connection; the embedded engine is none.
    void remoteRepositoryRefusesAnEngineWithoutODBC_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("embedded SQLite") << "SQLite";
        QTest::newRow("unknown") << "Oracle";
    }
    void remoteRepositoryRefusesAnEngineWithoutODBC()
    {
        QFETCH(QString, engine);
        // The fixture asks for a remote repository with the given engine name; activation must
        // reject it, naming the engine in the error text.
        RepositoryFixture fx(0, {{"RepositoryType", "REMOTE"}, {"RepositoryEngine", engine}});
        fx.seedStandard();
        KxnRepositoryDrvDBISAM drv;
        try {
            drv.SetActive(true);
            QFAIL("no error");
        } catch (const kx::EDatabaseError &e) {
            QVERIFY2(e.message().contains("RepositoryEngine \"" + engine + "\""), qPrintable(e.message()));
        }
        QVERIFY(!drv.Active());
    }

    // Definitions come from the P_XML rows on the remote path as well: bytes in the
    // system code page, as the ODBC driver hands them over.
    void definitionsThroughTheRemotePath_data() { pathRows(); }
    void definitionsThroughTheRemotePath()
    {
        QFETCH(bool, remote);
        if (remote && !odbcSQLiteAvailable())
            QSKIP("no SQLite ODBC driver");
        RepositoryFixture fx(0, remote ? remoteOdbcConfig() : QList<QPair<QString, QString>>{});
        fx.seedStandard();
        QStringEncoder gbk("GBK");
        // The XML is stored as GBK bytes under a GB2312 declaration, which is also how the ODBC
        // driver hands the text back.
        fx.exec({"INSERT INTO P_XML VALUES ('P_CHKRI', ?)"},
                {QByteArray(gbk.encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>"
                                                       "<P_CHKRI><CUSTOMER CP=\"客户\"/></P_CHKRI>")))});
        KxnRepositoryDrvDBISAM drv;
        KxnRepository rps;
        rps.SetActive(true);
        QVERIFY(rps.Active());
        QDomDocument doc;
        QString error;
        KxXMLDefinitionSource source = KxXMLDefinitionSource::None;
        // There is no P_CHKRI.xml, so the source must be the repository row.
        QVERIFY2(KxLoadXMLDefinition("P_CHKRI", doc, &error, &source), qPrintable(error));
        QCOMPARE(source, KxXMLDefinitionSource::Repository);
        QCOMPARE(doc.documentElement().firstChildElement("CUSTOMER").attribute("CP"), QString("客户"));
    }

    void remoteRepositoryIgnoresTheLocalFolder()
    {
        // The host and port point at nothing, so connecting must fail. The local path given is
        // invalid, but it must play no part.
        RepositoryFixture fx(0, {{"RepositoryType", "REMOTE"}, {"RepositoryHost", "127.0.0.1"},
                                 {"RepositoryPort", "1"}, {"RepositoryPassword", "Zq9-secret"},
                                 {"RepositoryPath", "/nonexistent/folder"}});
        QCOMPARE(fx.sys()->GetRepositoryType(), QString("REMOTE"));
        KxnRepositoryDrvDBISAM drv;
        try {
            drv.SetActive(true);
            QFAIL("connected to nothing");
        } catch (const std::exception &e) {
            const QString text = QString::fromUtf8(e.what());
            // The local-folder error ("不合法") must not be the failure here, since a remote
            // repository does not check the folder.
            QVERIFY2(!text.contains("不合法"), qPrintable(text));
            // The configured password must not appear in any error text.
            QVERIFY2(!text.contains("Zq9-secret"), "the password reached an error text");
        }
        QVERIFY(!drv.Active());
    }

    // The import script makes the repository readable to the owner's group; opening it
    // leaves that as it is, for the file and the journal files SQLite makes beside it.
    void openingKeepsTheFileMode()
    {
        RepositoryFixture fx;
        fx.seedStandard();
        QVERIFY(QFile::setPermissions(fx.file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        const QFileDevice::Permissions groupRead = QFileInfo(fx.file()).permissions();
        KxnRepositoryDrvDBISAM drv;
        drv.SetActive(true);
        QCOMPARE(drv.GetSQLInteger("SELECT WEIGHT FROM K_TBL WHERE NAME='P_SYM'"), 5);
        QCOMPARE(QFileInfo(fx.file()).permissions(), groupRead);
        // The -wal journal file that SQLite creates beside the repository gets the same mode as
        // the repository file.
        QCOMPARE(QFileInfo(fx.file() + "-wal").permissions(), groupRead);
        drv.SetActive(false);
        QCOMPARE(QFileInfo(fx.file()).permissions(), groupRead);
    }

    // The driver's operations on the local file, and on the remote path through an ODBC
    // connection (the SQLite ODBC driver on the same file).
    void driverConnectsOnceAndReconnects_data() { pathRows(); }
    void driverConnectsOnceAndReconnects()
    {
        QFETCH(bool, remote);
        if (remote && !odbcSQLiteAvailable())
            QSKIP("no SQLite ODBC driver");
        RepositoryFixture fx(0, remote ? remoteOdbcConfig() : QList<QPair<QString, QString>>{});
        fx.seedStandard();
        KxnRepositoryDrvDBISAM drv;
        int connects = 0;
        // Counts real connections, so repeated activation can be told apart from reconnecting.
        drv.GetDatabase()->AfterConnect = [&connects](kx::Database &) { ++connects; };
        QCOMPARE(drv.GetDatabaseName(), QString("TOVINREPOSITORY"));
        drv.SetActive(true);
        drv.SetActive(true);
        // A second SetActive(true) on an active driver does not connect again.
        QCOMPARE(connects, 1);
        // Reconnect always opens a new connection, so the count rises to 2.
        drv.Reconnect();
        QCOMPARE(connects, 2);
        QVERIFY(drv.Active());
        QCOMPARE(KxSql::engineOf(drv.GetDatabase()->connection()), remote ? SqlEngine::OdbcSQLite : SqlEngine::SQLite);

        // Parameters bind to :ERI by position. A missing row gives an empty string from
        // GetSQLValue and 0 from GetSQLInteger.
        QCOMPARE(drv.GetSQLValue("SELECT NAME FROM P_SYM WHERE ERI=:ERI", {seed::SYM_INHERIT}), QString("Asso_Inherit"));
        QCOMPARE(drv.GetSQLValue("SELECT NAME FROM P_SYM WHERE ERI='none'"), QString());
        QCOMPARE(drv.GetSQLInteger("SELECT WEIGHT FROM K_TBL WHERE NAME='none'"), 0);
        QCOMPARE(drv.GetSQLInteger("SELECT WEIGHT FROM K_TBL WHERE NAME='P_LNK'"), 6);
        // An empty result gives a null query, from OpenSQL and from OpenSharedSQL alike.
        QVERIFY(!drv.OpenSQL("SELECT * FROM P_SYM WHERE 1=0"));
        QVERIFY(!drv.OpenSharedSQL("SELECT * FROM P_SYM WHERE 1=0"));

        Counter counter;
        drv.ExecSQL("DELETE FROM P_PRC WHERE ERI=:ERI", {seed::PRC_B});
        // Empty and whitespace-only statements never reach the engine, so only the DELETE is
        // counted.
        drv.ExecSQL("");
        drv.ExecSQL("   ");
        QCOMPARE(counter.count("DELETE"), 1);
        QCOMPARE(counter.statements.size(), 1);

        // A value read while the shared query is being walked leaves the walk intact.
        kx::Query *shared = drv.OpenSharedSQL("SELECT ERI FROM P_SYM ORDER BY ERI");
        QVERIFY(shared);
        int rows = 0;
        // Each GetSQLValue inside the loop runs while the shared query is open; the walk must
        // still visit all five seeded P_SYM rows.
        for (shared->first(); !shared->eof(); shared->next()) {
            ++rows;
            QVERIFY(!drv.GetSQLValue("SELECT NAME FROM P_SYM WHERE ERI=:ERI", {shared->fieldByName("ERI")->asString()})
                         .isEmpty());
        }
        QCOMPARE(rows, 5);

        drv.SetActive(false);
        QVERIFY(!drv.GetDatabase()->connected());
        // After deactivation the connection is closed and queries give null.
        QVERIFY(!drv.OpenSQL("SELECT * FROM P_SYM"));
    }

    void pendingDriverIsPickedUpLater()
    {
        RepositoryFixture fx;
        fx.seedStandard();
        KxnRepositoryDrvDBISAM drv;
        // The driver waits in the registry until a repository exists.
        QVERIFY(fx.sys()->Registry()->HasVar("ISAM"));
        KxnRepository rps;
        // Constructing the repository removes the pending entry.
        QVERIFY(!fx.sys()->Registry()->HasVar("ISAM"));
        // The driver name is matched without regard to case.
        QCOMPARE(rps.RegisteredDriver("isam"), &drv);
        rps.SetActive(true);
        QVERIFY(rps.Active());
        QCOMPARE(rps.DBDriver(), &drv);
        // The table number is K_TBL's WEIGHT, and the name is matched without regard to case. An
        // unknown table throws.
        QCOMPARE(rps.GetTableNr("p_lnk"), 6);
        QCOMPARE(rps.GetTableNr("P_TBLFLD"), 2);
        QCOMPARE(rps.GetTableNameOfERI(seed::PRC_A), QString("P_PRC"));
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, rps.GetTableNr("NOPE"));
    }

    void splitSymbolName_data()
    {
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("name");
        // The split is at the first colon, and the table part is upper-cased. Without a colon the
        // table is P_SYM. For "P_X:A:B" the name keeps the second colon: "A:B".
        QTest::newRow("table part") << "P_TBL:CUSTOMER" << "P_TBL" << "CUSTOMER";
        QTest::newRow("lower table part") << "p_tbl:Customer" << "P_TBL" << "Customer";
        QTest::newRow("plain") << "Asso_ReferTo" << "P_SYM" << "Asso_ReferTo";
        QTest::newRow("two colons") << "P_X:A:B" << "P_X" << "A:B";
        QTest::newRow("empty") << "" << "P_SYM" << "";
    }
    void splitSymbolName()
    {
        QFETCH(QString, full);
        QString table, name;
        KxnRepositoryCore::SplitSymbolName(full, table, name);
        QTEST(table, "table");
        QTEST(name, "name");
    }

    void symbolCacheKeepsEverySymbolUntilTheNextActivation()
    {
        RepositoryFixture fx;
        fx.seedStandard();
        KxnRepositoryDrvDBISAM drv;
        KxnRepository rps;
        rps.SetActive(true);
        Counter counter;
        // Five lookups of two symbols, in different cases, run only two queries, because hits are
        // cached under a case-insensitive key.
        QCOMPARE(rps.GetSymbolERI("Asso_Instance"), seed::SYM_INSTANCE);
        QCOMPARE(rps.GetSymbolERI("Asso_Instance"), seed::SYM_INSTANCE);
        QCOMPARE(rps.GetSymbolERI("ASSO_INSTANCE"), seed::SYM_INSTANCE);
        QCOMPARE(rps.GetSymbolERI("Asso_ReferTo"), seed::SYM_REFERTO);
        QCOMPARE(rps.GetSymbolERI("asso_referto"), seed::SYM_REFERTO);
        QCOMPARE(counter.count("FROM P_SYM"), 2);
        // A symbol that does not exist is asked again each time.
        QCOMPARE(rps.GetSymbolERI("Nope"), QString());
        QCOMPARE(rps.GetSymbolERI("Nope"), QString());
        QCOMPARE(counter.count("FROM P_SYM"), 4);
        // The table part must be a P_ table of the catalogue: nothing else is queried.
        QCOMPARE(rps.GetSymbolERI("P_TBL:customer"), seed::TBL_CUSTOMER);
        QCOMPARE(rps.GetSymbolERI("P_NOPE:X"), QString());
        QCOMPARE(rps.GetSymbolERI("K_TBL:P_SYM"), QString());
        QCOMPARE(rps.GetSymbolERI("P_SYM WHERE 1=1; --:X"), QString());
        QCOMPARE(counter.count("FROM P_TBL "), 1);
        QCOMPARE(counter.count("K_TBL"), 0);
        QCOMPARE(counter.count("P_NOPE"), 0);
        // Query mode answers from memory, without regard to case.
        rps.SetisQryMode(true);
        QVERIFY(rps.isQryMode());
        // Query mode survives Reconnect, and lookups are then answered from memory with no P_SYM
        // statement.
        rps.Reconnect();
        QVERIFY(rps.isQryMode());
        counter.statements.clear();
        QCOMPARE(rps.GetSymbolERI("prcitem"), seed::SYM_PRCITEM);
        QCOMPARE(rps.GetERIField(seed::SYM_PRCITEM, "NAME"), QString("PrcItem"));
        QCOMPARE(counter.count("P_SYM"), 0);
        rps.SetisQryMode(false);
        // Leaving query mode and reconnecting drops the cache, so the next lookup queries again.
        rps.Reconnect();
        counter.statements.clear();
        QCOMPARE(rps.GetSymbolERI("Asso_Instance"), seed::SYM_INSTANCE);
        QCOMPARE(counter.count("FROM P_SYM"), 1);
    }

    void pendingClientsAreKeyedByObject()
    {
        RepositoryFixture fx;
        fx.seedStandard();
        QStringList log;
        RecordingClient c1(&log, "c1"), c2(&log, "c2"), c3(&log, "c3"), c4(&log, "c4");
        // KxnDD is constructed before any repository exists.
        KxnDD dd;   // registers itself as a pending client and as the singleton "KxnDD"
        AddRPSClient(&c1);
        AddRPSClient(&c2);
        AddRPSClient(&c3);
        // The removal is kept under c3's own key; the value RPS.DelClient replaces its add entry,
        // as the check below shows.
        DelRPSClient(&c3);  // withdraws its own pending registration only
        DelRPSClient(&c4);  // an early removal of another client
        QCOMPARE(fx.sys()->Registry()->GetVarObj("KxnDD"), &dd);
        QCOMPARE(fx.sys()->Registry()->GetValue(PendingClientEntryName(&c3)), QString("RPS.DelClient"));
        {
            // A client destroyed before the repository exists is not counted later.
            RecordingClient gone(&log, "gone");
            AddRPSClient(&gone);
        }
        KxnRepositoryDrvDBISAM drv;
        KxnRepository rps;
        for (const auto &e : fx.sys()->Registry()->Snapshot())
            QVERIFY2(!e.value.startsWith("RPS.", Qt::CaseInsensitive), qPrintable(e.name));
        // Three clients are left: dd, c1 and c2. c3 withdrew, and "gone" was destroyed.
        QCOMPARE(rps.ClientCount(), 3);
        rps.SetActive(true);
        QVERIFY(rps.Active());
        // Pending entries are taken from the last to the first.
        QCOMPARE(log, (QStringList{"c2:RPS.ACTIVE", "c1:RPS.ACTIVE"}));
        QVERIFY(dd.IsLoaded());
        QCOMPARE(fx.sys()->Registry()->GetVarObj("KxnDD"), &dd);

        RecordingClient late(&log, "late");
        // Once the repository is active, a client added later is notified at once.
        AddRPSClient(&late);
        QCOMPARE(log.last(), QString("late:RPS.ACTIVE"));
        DelRPSClient(&late);
        QCOMPARE(rps.ClientCount(), 3);
    }

    void failingClientIsSkipped()
    {
        RepositoryFixture fx;
        fx.seedStandard();
        QStringList log;
        KxnRepositoryDrvDBISAM drv;
        KxnRepository rps;
        // The third argument makes "bad" fail when notified; "good" is still notified after it.
        RecordingClient bad(&log, "bad", true), good(&log, "good");
        rps.AddClient(&bad);
        rps.AddClient(&good);
        rps.SetActive(true);
        QVERIFY(rps.Active());
        QCOMPARE(log, (QStringList{"bad:RPS.ACTIVE", "good:RPS.ACTIVE"}));
    }

    void catalogueWithoutLnkLeavesTheRepositoryInactive()
    {
        RepositoryFixture fx;
        // Seeded without the link table, so activation fails quietly: no throw, both objects
        // inactive, and no client notified.
        fx.seedStandard(false);
        QStringList log;
        KxnRepositoryDrvDBISAM drv;
        KxnRepository rps;
        RecordingClient client(&log, "c");
        rps.AddClient(&client);
        rps.SetActive(true);
        QVERIFY(!rps.Active());
        QVERIFY(!drv.Active());
        QVERIFY(log.isEmpty());
    }

    void linksAndFields_data() { pathRows(); }
    void linksAndFields()
    {
        QFETCH(bool, remote);
        if (remote && !odbcSQLiteAvailable())
            QSKIP("no SQLite ODBC driver");
        RepositoryFixture fx(0, remote ? remoteOdbcConfig() : QList<QPair<QString, QString>>{});
        fx.seedStandard();
        KxnRepositoryDrvDBISAM drv;
        KxnRepository rps;
        rps.SetActive(true);
        QStringList list;
        // With a field, the result is that field of each linked item; with an empty field, the
        // ERIs. The ERIs come back as PRC_A, PRC_C, PRC_B, not sorted.
        QVERIFY(rps.FillLinkItemsByERI(list, seed::TBL_CUSTOMER, "CODE", seed::SYM_DEFPRC));
        QCOMPARE(list, (QStringList{"A01", "C01"}));
        QVERIFY(rps.FillLinkItemsByERI(list, seed::TBL_CUSTOMER, "", seed::SYM_DEFPRC));
        QCOMPARE(list, (QStringList{seed::PRC_A, seed::PRC_C, seed::PRC_B}));
        QCOMPARE(rps.GetLinkItemERIs(seed::TBL_CUSTOMER, "P_TBLDEFPRC"), list);
        QCOMPARE(rps.GetLinkItemValues(seed::TBL_CUSTOMER, "P_TBLDEFPRC", "NAME"),
                 (QStringList{"进货", "出货", "无码"}));
        // With no links, the call returns false and the list is emptied.
        QVERIFY(!rps.FillLinkItemsByERI(list, seed::TBL_AREA, "", seed::SYM_DEFPRC));
        QVERIFY(list.isEmpty());
        QVERIFY(rps.FillLinkGroupsByERI(list, seed::PRC_C, "", seed::SYM_DEFPRC));
        QCOMPARE(list, QStringList{seed::TBL_CUSTOMER});
        // GetLinkItemValue returns the first linked item: PRC_A, whose CODE is A01.
        QCOMPARE(rps.GetLinkItemValue(seed::TBL_CUSTOMER, "P_TBLDEFPRC"), seed::PRC_A);
        QCOMPARE(rps.GetLinkItemValue(seed::TBL_CUSTOMER, "P_TBLDEFPRC", "CODE"), QString("A01"));
        QCOMPARE(rps.GetLinkERI(seed::TBL_CUSTOMER, seed::PRC_C, seed::SYM_DEFPRC), QString("0060000000000001"));
        QCOMPARE(rps.GetERIField(seed::PRC_C, "code"), QString("C01"));
        // A field name that is not a plain column name throws instead of being run.
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, rps.GetERIField(seed::PRC_C, "CODE FROM P_PRC; --"));

        // An ERI of a table that the catalogue does not know answers empty, without a statement.
        Counter counter;
        // The ERI's prefix names no catalogue table, so the call answers empty without running any
        // statement.
        QCOMPARE(rps.GetERIField("ZZZ0000000000001", "CODE"), QString());
        QVERIFY(counter.statements.isEmpty());
    }

    void loadRepositorySpec_data()
    {
        QTest::addColumn<int>("shareMode");
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("dataIP");
        QTest::addColumn<QString>("expectedPath");   // "<home>" and "<default>" are replaced
        QTest::addColumn<QString>("expectedHost");
        QTest::addColumn<QString>("expectedDriver");
        // Mode 0 keeps the path and turns backslashes into slashes. Mode 1 uses DataIP as the host
        // when it is set. Mode 2 moves a path with a Repository part to <home>/Repository/ and
        // leaves a path without one unchanged. An RGST vendor ignores the path and host and uses
        // the ISAM driver.
        QTest::newRow("mode 0") << 0 << "MSSQL" << "D:\\Data\\Repository\\" << "" << "D:/Data/Repository/"
                                << "dbhost" << "MSSQL";
        QTest::newRow("mode 1, DataIP wins") << 1 << "MSSQL" << "\\\\srv\\App\\Repository\\" << "10.0.0.9"
                                             << "//srv/App/Repository/" << "10.0.0.9" << "MSSQL";
        QTest::newRow("mode 2") << 2 << "MSSQL" << "\\\\srv\\App\\Bin\\Repository\\" << ""
                                << "<home>/Repository/" << "dbhost" << "MSSQL";
        QTest::newRow("mode 2, Bin below") << 2 << "MSSQL" << "D:\\Old\\Repository\\Bin\\" << ""
                                           << "<home>/Repository/" << "dbhost" << "MSSQL";
        QTest::newRow("mode 2, no REPOS") << 2 << "MSSQL" << "D:\\Meta\\Data\\" << "" << "D:/Meta/Data/"
                                          << "dbhost" << "MSSQL";
        QTest::newRow("mode 2, starts with REPOS") << 2 << "MSSQL" << "Repository\\Bin\\Meta\\" << ""
                                                   << "Repository/Meta/" << "dbhost" << "MSSQL";
        QTest::newRow("RGST") << 0 << "RGST" << "D:\\Ignored\\" << "" << "<default>" << "" << "ISAM";
    }
    void loadRepositorySpec()
    {
        QFETCH(int, shareMode);
        QFETCH(QString, vendor);
        QFETCH(QString, path);
        QFETCH(QString, dataIP);
        QFETCH(QString, expectedPath);
        RepositoryFixture fx(shareMode);
        fx.sys()->DataIP = dataIP;
        KxnRepository rps;
        // Without a profile store, loading any spec throws.
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, rps.LoadRepositorySpec(0));

        const QString profileFolder = fx.sys()->GetProfilePath();
        QVERIFY(QDir().mkpath(profileFolder));
        KxnProfile store;
        SetProfile(&store);
        store.SetActive(true);
        store.ExecSQL("INSERT INTO REPOSITORIES (WEIGHT,DBVENDOR,DBHOST,DBNAME,DBUSER,DBPASS,PORTNR,PATH) "
                      "VALUES (3,:V,'dbhost','META','sa','secret','1433',:P)",
                      {vendor, path});
        try {
            // No row has weight 9, so this raises the fixed "Repository 9 读取失败 !" error.
            rps.LoadRepositorySpec(9);
            QFAIL("no error");
        } catch (const kx::EDatabaseError &e) {
            QCOMPARE(e.message(), QString("Repository 9 读取失败 !"));
        }
        rps.LoadRepositorySpec(3);
        // An RGST spec falls back to the Repository folder under the system path.
        if (expectedPath == "<default>")
            expectedPath = PathPolicy::childFolder(fx.sys()->GetSystemPath(), "Repository");
        expectedPath.replace("<home>", fx.home());
        QCOMPARE(fx.sys()->GetRepositoryPath(), expectedPath);
        QTEST(fx.sys()->RepHost, "expectedHost");
        QTEST(fx.sys()->DriverName, "expectedDriver");
        if (vendor == "RGST") {
            // An RGST spec leaves the password and database name empty.
            QCOMPARE(fx.sys()->RepPassword, QString());
            QCOMPARE(fx.sys()->RepDatabase, QString());
        } else {
            QCOMPARE(fx.sys()->RepPassword, QString("secret"));
            QCOMPARE(fx.sys()->RepDatabase, QString("META"));
            QCOMPARE(fx.sys()->RepPort, QString("1433"));
        }
        // The global profile is cleared before the store on the stack is destroyed.
        SetProfile(nullptr);
    }
};

QTEST_MAIN(TestRepository)
#include "tst_repository.moc"
