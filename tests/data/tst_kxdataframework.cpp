/*
 * Checks the life cycle of the data framework's global singletons and the free database routines.
 * Registering alone creates nothing. Initialising from the system options creates the database
 * utility, the driver, the function utility and the relation recorder, and enters them in the
 * system info's singleton table. Shutting down clears each of them and the system info too.
 */
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/data/controller/KxVchrRelCtl.h"
#include "platform/vcl/DataSetTypes.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KxDataFramework.h"
#include "framework/data/util/KXDBDrv.h"
#include "framework/data/util/TFrFucUtil.h"

#include <QTemporaryDir>
#include <QtTest>

class TestKxDataFramework : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void singletonsComeAndGoWithTheFramework()
    {
        QTemporaryDir home;
        KxnSystemInfoOptions opt;
        opt.exePath = home.filePath("Bin");
        opt.runAsDaemon = true;
        registerDataFramework();
        registerDataFramework(); // once is enough
        // Registration only; no utility exists until initDataFramework runs.
        QCOMPARE(DBUtil(), nullptr);
        initDataFramework(opt);
        QVERIFY(DBUtil());
        QVERIFY(DBDrv());
        QCOMPARE(SysInfo()->Singleton("KxnDBDrv"), DBDrv());
        QCOMPARE(SysInfo()->Singleton("KxnDBUtil"), DBUtil());
        QCOMPARE(SysInfo()->Registry()->GetValue("KxnDBUtil"), QString("System"));
        QVERIFY(TFrFucUtil::Instance());
        QVERIFY(!TFrFucUtil::Instance()->Connected()); // no AccConnectionString
        // The relation recorder is installed from the start, so that transfers are recorded.
        QVERIFY(KxVchrRelCtl());
        // The singleton table is compared through QObject pointers, so the recorder is cast to
        // that base first.
        QCOMPARE(SysInfo()->Singleton("KxnVchrRelCtl"), dynamic_cast<QObject *>(KxVchrRelCtl()));
        QCOMPARE(GetDefaultAliasName(), SysInfo()->System);
        shutdownFramework();
        QCOMPARE(DBUtil(), nullptr);
        QCOMPARE(DBDrv(), nullptr);
        QCOMPARE(TFrFucUtil::Instance(), nullptr);
        QCOMPARE(KxVchrRelCtl(), nullptr);
        QCOMPARE(SysInfo(), nullptr);
    }

    // Runs after the slot above has shut the framework down, so these routines answer with no
    // utility or system info installed.
    void routinesAnswerWithoutTheUtilities()
    {
        QCOMPARE(GetDefaultSessionName(), QString("Default"));
        QVERIFY(!GetDefaultAliasName().isEmpty());
        // An empty value counts as present without any lookup.
        QVERIFY(IsValueInTable("T", "F", "", true));
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, HasDBSQLRows("SELECT 1"));
        // With no user known, $USERID becomes an empty quoted string.
        QCOMPARE(ExpandSQLMacros("U=$USERID"), QString("U=''"));
    }
};

QTEST_GUILESS_MAIN(TestKxDataFramework)
#include "tst_kxdataframework.moc"
