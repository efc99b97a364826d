/*
 * Tests KxnProfile, a settings store kept in SQLite files under a profile folder. init creates a
 * temporary home with a Bin folder, a daemon-mode KxnSystemInfo set as global, and a configured
 * profile path that contains a "Server" component. It also sets a default ERI generator for new
 * rows. cleanup clears both globals before destroying them. The tests cover typed reads, defaults
 * while the store is inactive, adding settings, default reports per user, repository rows and the
 * errors for missing or invalid folders. rawExec writes straight to a SQLite file without going
 * through the store.
 */
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/data/repository/KxProfile.h"
#include "platform/vcl/DataSetTypes.h"
#include "platform/win/PathPolicy.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestKxProfile : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<KxnSystemInfo> m_sys;
    std::unique_ptr<KxnERI> m_eri;
    QString m_configured;   // the profile folder as configured, with a "Server" component
    QString m_folder;       // the folder the store uses

    // Subfolder names are appended directly to this form (m_folder + "u1"), and messages show
    // "<p>default/", so the folder form ends in a separator.
    QString path(const QString &rel) const { return PathPolicy::folder(m_home->filePath(rel)); }

    void rawExec(const QString &file, const QString &sql)
    {
        {
            // The database and query live in an inner scope so they are gone before
            // removeDatabase. Otherwise Qt warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase("raw");
    }

    void seedSettings(KxnProfile &store)
    {
        store.SetActive(true);
        // The rows are ERI, NAME and VALUE. The names are upper case except IsContinueInsert,
        // which the tests use to show that mixed-case stored names are not found.
        const QStringList rows{"'1','Y_KEY','y'", "'2','N_KEY','N'", "'3','ZERO','0'", "'4','EMPTY',''",
                               "'5','NUM','12'", "'6','BAD','Y'", "'7','IsContinueInsert','1'"};
        for (const QString &r : rows)
            store.ExecSQL("INSERT INTO SYSTEMINFO (ERI,NAME,VALUE) VALUES (" + r + ")");
        store.Reopen();
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QDir().mkpath(m_home->filePath("Bin"));
        KxnSystemInfoOptions opt;
        opt.exePath = m_home->filePath("Bin");
        opt.runAsDaemon = true;
        opt.runUpdater = false;
        m_sys = std::make_unique<KxnSystemInfo>(opt);
        SetSysInfo(m_sys.get());
        // The configured path contains a Server component, but the store uses the folder without
        // it. addSysInfoKeepsTheFolder shows the system's profile path rewritten to m_folder.
        m_configured = path("App/Server/ServerProfile");
        m_folder = path("App/ServerProfile");
        QVERIFY(QDir().mkpath(m_folder));
        m_sys->SetProfilePath(m_configured);
        m_eri = std::make_unique<KxnERI>();
        // The sequence file lives in the temporary home. AddSysInfo takes its 16-character ERIs
        // from this generator.
        m_eri->SetCtlFileName(m_home->filePath("TOVIN.seq"));
        SetDefaultERI(m_eri.get());
    }
    void cleanup()
    {
        SetDefaultERI(nullptr);
        m_eri.reset();
        SetSysInfo(nullptr);
        m_sys.reset();
        m_home.reset();
    }

    void readsTypedSettings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<int>("def");
        QTest::addColumn<int>("expected");
        // "y_key" finds Y_KEY because the name is upper-cased before the lookup. For the same
        // reason, the mixed-case stored "IsContinueInsert" is never matched.
        QTest::newRow("y is true") << "y_key" << true << 0 << 1;
        QTest::newRow("N is false") << "N_KEY" << true << 1 << 0;
        QTest::newRow("0 is false") << "ZERO" << true << 1 << 0;
        QTest::newRow("missing bool: default true") << "MISSING" << true << 1 << 1;
        QTest::newRow("missing bool: default false") << "MISSING" << true << 0 << 0;
        QTest::newRow("mixed-case key not found") << "IsContinueInsert" << true << 0 << 0;
        // An empty value reads as 0 rather than the default 7, while a non-numeric "Y" falls back
        // to the default 5.
        QTest::newRow("empty int is 0") << "EMPTY" << false << 7 << 0;
        QTest::newRow("int") << "num" << false << 0 << 12;
        QTest::newRow("not a number: default") << "BAD" << false << 5 << 5;
        QTest::newRow("missing int: default") << "MISSING" << false << 9 << 9;
    }
    void readsTypedSettings()
    {
        QFETCH(QString, name);
        QFETCH(bool, asBool);
        QFETCH(int, def);
        KxnProfile store;
        seedSettings(store);
        // Both kinds of read share one int column: the bool default is def != 0, and the bool
        // result is converted to 0 or 1.
        const int got = asBool ? int(store.GetSysInfoBool(name, def != 0)) : store.GetSysInfoInt(name, def);
        QTEST(got, "expected");
    }

    void inactiveStoreAnswersDefaults()
    {
        KxnProfile store;
        // No global profile is set until a store becomes active.
        QVERIFY(!Profile());
        QCOMPARE(store.GetSysInfo("NUM", "d"), QString("d"));
        QCOMPARE(store.GetSysInfoBool("UNCHECKABLE", true), true);
        // While inactive, CreateQuery returns nothing and every read returns its default.
        QVERIFY(!store.CreateQuery("SELECT 1"));
        QCOMPARE(store.GetValue("SELECT 1", "x"), QString("x"));
        QVERIFY(store.GetRepository(0).isEmpty());
    }

    void addSysInfoKeepsTheFolder()
    {
        KxnProfile store;
        seedSettings(store);
        QCOMPARE(store.ProfileFolder(), m_folder);
        QCOMPARE(m_sys->GetProfilePath(), m_folder);
        const QString count = "SELECT COUNT(*) FROM SYSTEMINFO";
        QCOMPARE(store.GetValue(count, ""), QString("7"));
        // The name is stored upper-cased with a generated ERI, and the row count rises from 7 to
        // 8.
        store.AddSysInfo("AdvSelectMode", "Grid选择模式(0:预设,1:按照挑选顺序)", "1", "0", 113);
        QVERIFY(store.Active());
        QCOMPARE(store.GetSysInfoInt("ADVSELECTMODE", 0), 1);
        QCOMPARE(store.GetValue("SELECT NAME FROM SYSTEMINFO WHERE WEIGHT=113", ""), QString("ADVSELECTMODE"));
        QCOMPARE(store.GetValue("SELECT ERI FROM SYSTEMINFO WHERE WEIGHT=113", "").size(), 16);
        // Adding a name that already exists, or a setting with an empty value, adds no row, so the
        // count stays at 8.
        store.AddSysInfo("ADVSELECTMODE", "again", "0", "0", 113);   // exists
        store.AddSysInfo("NEWKEY", "no value", "", "0", 1);           // empty value
        QCOMPARE(store.GetValue(count, ""), QString("8"));
        // Reopening twice keeps the folder without Server and does not change the system path
        // again.
        store.Reopen();
        store.Reopen();
        QCOMPARE(store.ProfileFolder(), m_folder);
        QCOMPARE(m_sys->GetProfilePath(), m_folder);
        // Setting a value matches the name without regard to case.
        store.SetSysInfoValue("advselectmode", "0");
        QCOMPARE(store.GetSysInfoInt("ADVSELECTMODE", 5), 0);
    }

    void defaultReportPrefersTheUsersRow()
    {
        // The default and u1 folders each hold their own profile.sqlite.
        QVERIFY(QDir().mkpath(m_folder + "default"));
        QVERIFY(QDir().mkpath(m_folder + "u1"));
        KxnProfile store;
        store.SetUserFolder("u1");
        store.SetActive(true);
        // The default file exists but has no rows yet, so the list is empty. Rows written to it
        // afterwards become visible after Reopen.
        QVERIFY(store.DefaultReports().isEmpty());
        rawExec(m_folder + "default/profile.sqlite",
                "INSERT INTO P_DEFRPT VALUES ('PRC1','D_RPT1'),('PRC2','D_RPT2')");
        // ExecSQL binds the list to the named parameters in order. This row goes to the user's
        // file.
        store.ExecSQL("INSERT INTO P_DEFRPT VALUES (:P,:R)", {"PRC1", "U_RPT1"});
        store.Reopen();
        QCOMPARE(store.DefaultReports(), (QStringList{"PRC1=D_RPT1", "PRC2=D_RPT2"}));
        // PRC1 has a user row, so the user's report wins. PRC2 exists only in the default file, so
        // it falls back to that. Unknown, empty or quoted keys give an empty string.
        QCOMPARE(store.GetDefaultReport("PRC1"), QString("U_RPT1"));
        QCOMPARE(store.GetDefaultReport("PRC2"), QString("D_RPT2"));
        QCOMPARE(store.GetDefaultReport("PRC3"), QString());
        QCOMPARE(store.GetDefaultReport(""), QString());
        QCOMPARE(store.GetDefaultReport("PRC1' OR '1'='1"), QString());
    }

    void repositoryRows()
    {
        KxnProfile store;
        store.SetActive(true);
        // GetRepository takes a WEIGHT and returns the matching row as "COLUMN=value" strings. A
        // weight with no row gives an empty list.
        store.ExecSQL("INSERT INTO REPOSITORIES (WEIGHT,DBVENDOR,DBPASS,PATH) VALUES (2,'RGST','pw','D:\\R\\')");
        const QStringList row = store.GetRepository(2);
        QVERIFY(row.contains("DBVENDOR=RGST"));
        QVERIFY(row.contains("DBPASS=pw"));
        QVERIFY(row.contains("PATH=D:\\R\\"));
        QVERIFY(store.GetRepository(3).isEmpty());
    }

    void missingFolders_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("create");   // folders under the profile folder
        QTest::addColumn<QString>("message");       // "<p>" is the profile folder
        // "-" means the profile folder is removed instead of created. The other entries are
        // created as subfolders before activation.
        QTest::newRow("environment") << "" << QStringList{"-"} << "环境参数路径 [<p>] 不合法 !";
        QTest::newRow("default") << "u1" << QStringList{"u1"} << "路径: [<p>default/] 找不到或档案毁损 !";
        QTest::newRow("user") << "u9" << QStringList{"default"} << "使用者: u9 设定路径 [<p>u9/] 不合法 !";
        // A user name that is a path is reported as given, without the profile folder in front.
        QTest::newRow("user is a path") << "../x" << QStringList{"default"} << "使用者: ../x 设定路径 [../x] 不合法 !";
    }
    void missingFolders()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, create);
        QFETCH(QString, message);
        if (create == QStringList{"-"})
            QVERIFY(QDir(m_folder).removeRecursively());
        for (const QString &c : create)
            if (c != "-")
                QVERIFY(QDir().mkpath(m_folder + c));
        KxnProfile store;
        store.SetUserFolder(user);
        try {
            store.SetActive(true);
            QFAIL("no error");
        } catch (const kx::EDatabaseError &e) {
            // The expected message gets the real profile folder in place of "<p>".
            QCOMPARE(e.message(), message.replace("<p>", m_folder));
        }
        // A failed activation leaves the store inactive.
        QVERIFY(!store.Active());
    }
};

QTEST_MAIN(TestKxProfile)
#include "tst_kxprofile.moc"
