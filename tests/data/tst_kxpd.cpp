/*
 * Tests KxnPDInfo, a registry of processes that can be found by ERI, number or name, together with
 * its reads from the repository. Some tests work only in memory through fill. Others seed a
 * RepositoryFixture and make a KxnRepository active, with the DBISAM driver object alive, before
 * reading rows or instance lists. StatementLog records each statement that reaches the engine. The
 * tests use it to show that instance lists are read once until the repository is reactivated, and
 * that text injected into an ERI or column name never runs. The last test checks IsFourDigitYear
 * against the global short date format, which it restores afterwards.
 */
#include "framework/core/msg/KXVarPack.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxPD.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/DelphiFormat.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "tests/data/support_repository.h"

namespace {

const QString ROOT = QStringLiteral("0050000000000010");
const QString INST1 = QStringLiteral("0050000000000011");
const QString INST2 = QStringLiteral("0050000000000012");
// INST_NOROW is linked to ROOT but has no P_SYM row, so it shows how an instance without data is
// handled.
const QString INST_NOROW = QStringLiteral("0050000000000019");

// Statements that reached the engine, as written.
struct StatementLog
{
    QStringList sql;
    SqlHookListener hook{[this](const SqlStatementEvent &e) { sql << e.sql; }};
    // Counts statements, not occurrences, without regard to case. A statement containing the text
    // twice still adds one.
    int count(const QString &part) const
    {
        int n = 0;
        for (const QString &s : sql)
            n += s.contains(part, Qt::CaseInsensitive) ? 1 : 0;
        return n;
    }
};

} // namespace

class TestKxPD : public QObject
{
    Q_OBJECT

    static void fill(KxnPDInfo &pd)
    {
        // The arguments are ERI, number, name and caption, as the attribute test shows: ERI, NR,
        // NA and CP give them back in that order.
        pd.AddPrc(seed::PRC_A, 12, "Order", "订单");
        pd.AddPrc(seed::PRC_C, 13, "Ship", "出货");
    }

    // The standard seed plus instances of a root symbol, with codes.
    static void seedInstances(RepositoryFixture &fx)
    {
        // Adds a CODE column to P_SYM and three instance links from ROOT. The last column of each
        // link (2, 1, 3) is the order in which the instance list comes back: INST1, INST2,
        // INST_NOROW.
        fx.seedStandard();
        fx.exec({"ALTER TABLE P_SYM ADD COLUMN CODE VARCHAR(20)",
                 "INSERT INTO P_SYM (ERI, NAME, CODE) VALUES ('" + ROOT + "','Root','R'),('" + INST1
                     + "','One','I1'),('" + INST2 + "','Two','I2')",
                 "INSERT INTO P_LNK VALUES ('0060000000000011','" + ROOT + "','" + INST2 + "','" + seed::SYM_INSTANCE
                     + "',2),('0060000000000012','" + ROOT + "','" + INST1 + "','" + seed::SYM_INSTANCE
                     + "',1),('0060000000000013','" + ROOT + "','" + INST_NOROW + "','" + seed::SYM_INSTANCE + "',3)"});
    }

private Q_SLOTS:
    void attributesOfAProcess_data()
    {
        QTest::addColumn<QString>("attr");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("ERI") << "ERI" << QVariant(seed::PRC_A);
        QTest::newRow("NR") << "NR" << QVariant(12);
        QTest::newRow("NA") << "NA" << QVariant(QString("Order"));
        QTest::newRow("CP") << "CP" << QVariant(QString("订单"));
        // Attribute names are matched without regard to case.
        QTest::newRow("lower case") << "cp" << QVariant(QString("订单"));
        // An attribute name that is not known gives an empty string instead of raising.
        QTest::newRow("other") << "CL" << QVariant(QString());
    }
    void attributesOfAProcess()
    {
        QFETCH(QString, attr);
        QFETCH(QVariant, expected);
        KxnPDInfo pd;
        fill(pd);
        // Process names are matched without regard to case: "order", "ORDER" and the registered
        // "Order" all find the same process.
        QCOMPARE(pd.GetPrcAttrByName("order", attr), expected);
        QCOMPARE(pd.GetPrcAttrByNr(12, attr), expected);
        QCOMPARE(pd.FindPrcByName("ORDER")->GetAttr(attr), expected);
    }

    void processesNotRegistered()
    {
        KxnPDInfo pd;
        fill(pd);
        QCOMPARE(pd.FindPrcByName("Nope"), nullptr);
        QCOMPARE(pd.FindPrcByNr(99), nullptr);
        // An unknown process gives the empty value for the attribute's type: 0 for NR and an empty
        // string for the others, the same as GetEmptyAttr.
        QCOMPARE(pd.GetPrcAttrByName("Nope", "NR"), QVariant(0));
        QCOMPARE(pd.GetPrcAttrByName("Nope", "CP"), QVariant(QString()));
        QCOMPARE(pd.GetPrcAttrByNr(99, "ERI"), QVariant(QString()));
        QCOMPARE(pd.GetPrcNrByERI(seed::PRC_B), 0);
        QCOMPARE(pd.GetPrcNrByERI(""), 0);
        QCOMPARE(pd.GetPrcNameByERI(seed::PRC_B), QString());
        QCOMPARE(KxnPDInfo::GetEmptyAttr("nr"), QVariant(0));
    }

    void lookupsByERI()
    {
        KxnPDInfo pd;
        fill(pd);
        QCOMPARE(pd.GetPrcNrByERI(seed::PRC_C), 13);
        QCOMPARE(pd.GetPrcNameByERI(seed::PRC_C), QString("Ship"));
        QCOMPARE(pd.GetPrcERIByName("ship").toString(), seed::PRC_C);
        QCOMPARE(pd.GetPrcERIByNr(12).toString(), seed::PRC_A);
        QCOMPARE(pd.Count(), 2);
        // After Clear, lookups by ERI fall back to 0, just as they do for a process that was never
        // registered.
        pd.Clear();
        QCOMPARE(pd.GetPrcNrByERI(seed::PRC_C), 0);
    }

    void theRegistryIsGlobalWhileItLives()
    {
        RepositoryFixture fx;
        {
            KxnPDInfo pd;
            // Constructing a KxnPDInfo makes it the global PDInfo and the system singleton
            // "KxnPDInfo". Leaving the block removes both.
            QCOMPARE(PDInfo(), &pd);
            QCOMPARE(fx.sys()->Singleton("KxnPDInfo"), &pd);
        }
        QCOMPARE(PDInfo(), nullptr);
        QVERIFY(!fx.sys()->Registry()->HasVar("KxnPDInfo"));
    }

    void rowAndColumnOfAProcess()
    {
        RepositoryFixture fx;
        fx.seedStandard();
        // Repository reads here run with the DBISAM driver object and an active KxnRepository both
        // alive in scope.
        KxnRepositoryDrvDBISAM drv;
        KxnRepository rps;
        rps.SetActive(true);
        KxnPDInfo pd;
        auto row = pd.OpenPrcRow(seed::PRC_A);
        QVERIFY(row);
        // The name comes from the seeded P_PRC row, not from fill, so it differs from the
        // in-memory tests.
        QCOMPARE(row->fieldByName("NAME")->asString(), QString("进货"));
        QCOMPARE(pd.GetPrcColumn(seed::PRC_C, "name"), QString("出货"));
        // An unknown ERI gives an empty string, while an unknown column raises EDatabaseError.
        QCOMPARE(pd.GetPrcColumn("0080000000000099", "NAME"), QString());
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, pd.GetPrcColumn(seed::PRC_A, "NOPE"));
    }

    void injectedTextNeverRuns_data()
    {
        QTest::addColumn<QString>("eri");
        QTest::addColumn<QString>("column");
        QTest::newRow("quote in the ERI") << seed::PRC_A + "' OR '1'='1" << "NAME";
        QTest::newRow("statement in the ERI") << "x'; DELETE FROM P_PRC; --" << "NAME";
        // Covers a quote in the ERI, a second statement in the ERI and a second statement given as
        // the column name.
        QTest::newRow("statement as the column") << seed::PRC_A << "NAME FROM P_PRC; DELETE FROM P_PRC; --";
    }
    void injectedTextNeverRuns()
    {
        QFETCH(QString, eri);
        QFETCH(QString, column);
        RepositoryFixture fx;
        fx.seedStandard();
        KxnRepositoryDrvDBISAM drv;
        KxnRepository rps;
        rps.SetActive(true);
        KxnPDInfo pd;
        StatementLog log;
        try {
            // Either outcome passes: an empty result or a refused column. What matters is the log
            // checked below.
            QCOMPARE(pd.GetPrcColumn(eri, column), QString());
        } catch (const kx::EDatabaseError &) {
            // a column the row does not have is refused
        }
        for (const QString &sql : log.sql)
            QVERIFY2(!sql.contains("DELETE") && !sql.contains("'1'"), qPrintable(sql));
        // P_PRC still holds its three seeded rows.
        QCOMPARE(rps.GetSQLValue("SELECT COUNT(*) FROM P_PRC"), QString("3"));
    }

    void instanceListIsReadOnceUntilTheRepositoryChanges()
    {
        RepositoryFixture fx;
        seedInstances(fx);
        KxnRepositoryDrvDBISAM drv;
        KxnRepository rps;
        rps.SetActive(true);
        KxnPDInfo pd;
        // With no root ERI set, there is no list to read.
        QCOMPARE(pd.GetInstanceList(), nullptr);   // no root symbol yet
        pd.SetRootERI(ROOT);

        StatementLog log;
        const QStringList *list = pd.GetInstanceList();
        QVERIFY(list);
        QCOMPARE(*list, QStringList({INST1, INST2, INST_NOROW}));
        // Each code is followed by CRLF. INST_NOROW has no row, so it adds an empty line.
        QCOMPARE(pd.InstanceCodes(), QString("I1\r\nI2\r\n\r\n"));
        // Codes and ERIs come from one IN statement. Three more calls add no statements, because
        // the list is cached.
        QCOMPARE(log.count("FROM P_SYM WHERE ERI IN"), 1);
        const int afterFirst = int(log.sql.size());
        for (int i = 0; i < 3; ++i)
            QVERIFY(pd.GetInstanceList());
        QCOMPARE(int(log.sql.size()), afterFirst);

        // A column of every instance in one statement; "ERI" without any.
        auto names = pd.GetInstanceColumn("NAME");
        QVERIFY(names);
        QCOMPARE(*names, QStringList({"One", "Two", ""}));
        QCOMPARE(log.count("FROM P_SYM WHERE ERI IN"), 2);
        auto eris = pd.GetInstanceColumn("eri");
        // "eri" is answered from the cached list, and the count of IN statements stays at 2.
        QCOMPARE(*eris, *list);
        QCOMPARE(log.count("FROM P_SYM WHERE ERI IN"), 2);
        // A column name that is not a plain name raises instead of being sent.
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, pd.GetInstanceColumn("NOPE; DROP TABLE P_SYM"));

        // The repository becomes active again ("RPS.ACTIVE"): the list is read anew.
        fx.exec({"DELETE FROM P_LNK WHERE ITMERI='" + INST_NOROW + "'"});
        rps.SetActive(false);
        // Turning the repository off and on clears the cache. The list is read again without
        // INST_NOROW, whose link was deleted, and the IN count rises from 2 to 4.
        rps.SetActive(true);
        QCOMPARE(*pd.GetInstanceList(), QStringList({INST1, INST2}));
        QCOMPARE(log.count("FROM P_SYM WHERE ERI IN"), 4);
    }

    void fourDigitYear_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yyyy/M/d") << "yyyy/M/d" << true;
        // Four lower-case y's also count as a four-digit year, while "yy" alone does not.
        QTest::newRow("lower case counts") << "d-m-yyyy" << true;
        QTest::newRow("yy/M/d") << "yy/M/d" << false;
    }
    void fourDigitYear()
    {
        QFETCH(QString, format);
        const QString saved = DelphiFormatSettings::global().shortDateFormat;
        DelphiFormatSettings::global().shortDateFormat = format;
        const bool result = IsFourDigitYear();
        // The format is restored before QTEST, because a failing QTEST returns at once and would
        // otherwise leave the global format changed.
        DelphiFormatSettings::global().shortDateFormat = saved;
        QTEST(result, "expected");
    }
};

QTEST_GUILESS_MAIN(TestKxPD)
#include "tst_kxpd.moc"
