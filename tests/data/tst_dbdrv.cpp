// The database driver holder: empty answers without a driver, the global
// holder re-read from the environment's registry on "SYSINFOCHANGED".

#include <QtTest>

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/data/util/KXDBDrv.h"

class TestDBDrv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A holder with no driver answers an empty name and empty parameters, and FreeDriver on it
    // keeps it empty; constructing one makes DBDrv() return it.
    void emptyWithoutADriver()
    {
        KxnDBDrv holder;
        QCOMPARE(DBDrv(), &holder);
        QCOMPARE(holder.GetDriverName(), QString());
        QCOMPARE(holder.GetDriverParam("DATABASEFILENAME"), QString());
        holder.FreeDriver();
        QCOMPARE(holder.GetDriverName(), QString());

        auto *driver = new KxnDBDriver("MSSQL");
        driver->SetParam("DatabaseFileName", "D:\\Data\\TOVIN.mdf");
        // The QPointer goes null when the driver object is deleted, so the check after FreeDriver
        // proves the holder destroys the driver it was handed.
        QPointer<KxnDBDriver> watch(driver);
        holder.SetDriver(driver);
        QCOMPARE(holder.GetDriverName(), QString("MSSQL"));
        // The lookup with "DATABASEFILENAME" finds the value set as "DatabaseFileName", so names
        // match regardless of case here; an unknown name gives an empty string.
        QCOMPARE(holder.GetDriverParam("DATABASEFILENAME"), QString("D:\\Data\\TOVIN.mdf"));
        QCOMPARE(holder.GetDriverParam("EMPTYDATABASEFILENAME"), QString());
        holder.FreeDriver();
        QVERIFY(watch.isNull());
        QCOMPARE(holder.GetDriverName(), QString());
    }

    void sysInfoChangedRereadsTheGlobal()
    {
        KxnSystemInfoOptions opt;
        opt.exePath = QDir::tempPath() + "/kx-no-such-install/Bin";
        opt.runAsDaemon = true;
        KxnSystemInfo sys(opt);
        SetSysInfo(&sys);
        {
            InitKxDBDrv();
            KxnDBDrv *first = DBDrv();
            QVERIFY(first);
            QCOMPARE(sys.Singleton("KxnDBDrv"), first);
            QCOMPARE(sys.Registry()->GetValue("KxnDBDrv"), QString("System"));

            KxnDBDrv second; // a new holder takes over ...
            QCOMPARE(DBDrv(), &second);
            sys.Registry()->SetVarObj("KxnDBDrv", "System", first); // ... until the registry says otherwise
            // The message name matches regardless of case: "sysinfochanged" rebinds DBDrv() to the
            // object the registry names, while "Other" leaves it alone.
            QCOMPARE(SendKxnMsg(nullptr, &second, "sysinfochanged"), 0);
            QCOMPARE(DBDrv(), first);
            QCOMPARE(SendKxnMsg(nullptr, &second, "Other"), 0);
            QCOMPARE(DBDrv(), first);
            FinalizeKxDBDrv();
            QCOMPARE(DBDrv(), nullptr); // the global holder unregisters when it goes
            QCOMPARE(sys.Singleton("KxnDBDrv"), nullptr);
            QVERIFY(sys.Registry()->HasVar("KxnDBDrv"));
        }
        // Clearing the global before sys goes out of scope leaves no pointer to an object
        // destroyed at the end of the function.
        SetSysInfo(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestDBDrv)
#include "tst_dbdrv.moc"
