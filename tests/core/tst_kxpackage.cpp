/*
 * Exercises KxnPackage, which loads shared libraries from a package folder, and KxClassRegistry,
 * which tracks the classes and objects each loaded module registers. initTestCase builds a
 * temporary install with Bin and Pkg folders, publishes a KxnSystemInfo as the global system info
 * and copies the test library into Pkg; every later test relies on that setup. cleanupTestCase
 * clears the global pointer before the object is freed. Load and Unload are reference counted, and
 * the last Unload frees every object and class of the module. The remaining tests check that bad
 * names, folders others may write and links leading elsewhere are refused with a thrown error.
 */
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/runtime/KXPackage.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/core/runtime/KxnRuntimeError.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>

class TestKxPackage : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Published globally through SetSysInfo, so it must outlive every test; cleanupTestCase clears
    // the global pointer before resetting it.
    std::unique_ptr<KxnSystemInfo> m_env;
    // Kept with a trailing slash, because expected file paths are built by appending the library
    // file name directly.
    QString m_pkg;

    // Runs Load and returns the text of a thrown KxnRuntimeError, or an empty string when Load
    // succeeds, so tests can match the refusal message.
    static QString loadError(KxnPackage &p)
    {
        try {
            p.Load();
        } catch (const KxnRuntimeError &e) {
            return e.text();
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).mkpath("Bin");
        QDir(m_dir.path()).mkpath("Pkg");
        KxnSystemInfoOptions o;
        o.exePath = m_dir.filePath("Bin");
        o.runAsDaemon = true;
        o.runUpdater = false;
        m_env = std::make_unique<KxnSystemInfo>(o);
        SetSysInfo(m_env.get());
        m_pkg = m_dir.filePath("Pkg") + "/";
        m_env->SetPkgPath(m_pkg);
        // Limits the folder to its owner, so the load-time check against folders others may write
        // does not refuse the shared Pkg folder.
        QFile::setPermissions(m_pkg, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Stored under the mapped library name, so both "KXTESTPKG" and "KXTESTPKG.BPL" resolve to
        // libKXTESTPKG.so.
        QVERIFY(QFile::copy(KX_TEST_PACKAGE, m_pkg + "libKXTESTPKG.so"));
    }
    void cleanupTestCase()
    {
        SetSysInfo(nullptr);
        m_env.reset();
    }

    void twoLoadsOneUnloadKeepThePackage()
    {
        // Resets the counter kept on the environment object, so the value read below reflects only
        // this test's loads.
        m_env->setProperty("KxTestPkgInit", 0);
        KxnPackage p;
        p.SetFileName("KXTESTPKG.BPL");
        p.Load();
        p.Load();
        QCOMPARE(p.RefCount(), 2);
        QCOMPARE(m_env->property("KxTestPkgInit").toInt(), 1);   // the init class ran once
        QVERIFY(KxClassRegistry::ObjectsOfModule("KXTESTPKG").isEmpty());   // and was freed
        // The first of two Unloads only drops the count to 1 and leaves the classes registered.
        // The lookups below use other letter cases, so class names match case-insensitively.
        p.Unload();
        QVERIFY(p.IsLoaded());
        QCOMPARE(p.RefCount(), 1);
        QVERIFY(KxClassRegistry::HasClass("tkxtestpkgform"));
        QCOMPARE(KxClassRegistry::ModuleOfClass("TKxTestPkgForm"), QString("KXTESTPKG"));
        p.Unload();
        QVERIFY(!p.IsLoaded());
        QCOMPARE(p.RefCount(), 0);
    }

    void lastUnloadFreesEveryObjectOfThePackage()
    {
        KxnPackage p;
        p.SetFileName("KXTESTPKG");
        p.Load();
        // Freeing the form on unload must leave host.children() empty, or the stack host would
        // delete it a second time when it is destroyed.
        QWidget host;   // owned by the program, not by the application object
        QPointer<QObject> owned = KxClassRegistry::CreateObject("TKxTestPkgForm", &host);
        // Has no parent, yet it is still counted under the module, giving the total of 2 below.
        QPointer<QObject> loose = KxClassRegistry::CreateObject("TKxTestPkgForm");
        QVERIFY(owned && loose);
        QCOMPARE(owned->parent(), &host);
        QCOMPARE(KxClassRegistry::ObjectsOfModule("KXTESTPKG").size(), 2);
        // After a single Load this is the last Unload, so both forms are deleted whatever their
        // parent.
        p.Unload();
        QVERIFY(owned.isNull());
        QVERIFY(loose.isNull());
        QVERIFY(host.children().isEmpty());
        // Nothing of the module can be reached any more.
        QVERIFY(!KxClassRegistry::HasClass("TKxTestPkgForm"));
        QVERIFY(KxClassRegistry::ClassesOfModule("KXTESTPKG").isEmpty());
        // Once the class is gone, CreateObject returns null instead of building an object.
        QCOMPARE(KxClassRegistry::CreateObject("TKxTestPkgForm"), nullptr);
        // and it loads again afterwards
        p.Load();
        QVERIFY(KxClassRegistry::HasClass("TKxTestPkgForm"));
    }

    void destroyingThePackageUnloadsIt()
    {
        QPointer<QObject> form;
        {
            KxnPackage p;
            p.SetFileName("KXTESTPKG");
            p.Load();
            // The package is loaded twice, yet leaving the scope still removes the module: the
            // destructor releases every reference, not just one.
            p.Load();
            form = KxClassRegistry::CreateObject("TKxTestPkgForm");
        }
        QVERIFY(form.isNull());
        QVERIFY(!KxClassRegistry::HasClass("TKxTestPkgForm"));
    }

    void missingPackage()
    {
        KxnPackage p;
        p.SetFileName("NOSUCHPKG.BPL");
        // The ".BPL" ending gives way to the "lib" prefix and ".so" suffix, so the message carries
        // the full path m_pkg + "libNOSUCHPKG.so".
        QCOMPARE(loadError(p), QString("模组 " + m_pkg + "libNOSUCHPKG.so 不存在 !"));
        QVERIFY(!p.IsLoaded());
        QCOMPARE(p.RefCount(), 0);
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        // Every row must be refused before any file is looked up: either path separator, an
        // absolute path, an ending other than the accepted forms, a blank, or nothing at all.
        QTest::newRow("windows path") << "..\\..\\x";
        QTest::newRow("posix path") << "../Bin/KXTESTPKG";
        QTest::newRow("absolute") << "/tmp/KXTESTPKG";
        QTest::newRow("other ending") << "KXTESTPKG.so";
        QTest::newRow("space") << "KX TESTPKG";
        QTest::newRow("empty") << "";
    }
    void refusedNames()
    {
        QFETCH(QString, name);
        QVERIFY(!KxnPackage::IsValidPackageName(name));
        KxnPackage p;
        p.SetFileName(name);
        QVERIFY(loadError(p).contains("不合法"));
        QVERIFY(!p.IsLoaded());
    }

    void refusesAFolderOthersMayWrite()
    {
        QTemporaryDir open;
        QVERIFY(QFile::copy(KX_TEST_PACKAGE, open.filePath("libKXTESTPKG.so")));
        // The folder holds a valid library copy, so only the added read, write and search rights
        // for others can cause the refusal.
        QFile::setPermissions(open.path(), QFile::permissions(open.path()) | QFile::WriteOther | QFile::ExeOther
                                               | QFile::ReadOther);
        m_env->SetPkgPath(open.path());
        KxnPackage p;
        p.SetFileName("KXTESTPKG");
        const QString error = loadError(p);
        // Restores the shared folder before any check, since a failing check returns early and
        // would leave later tests loading from the open folder.
        m_env->SetPkgPath(m_pkg);
        QVERIFY2(error.contains("可被他人改写"), qPrintable(error));
        QVERIFY(!p.IsLoaded());
    }

    void refusesALinkLeadingOutOfTheFolder()
    {
        QTemporaryDir other;
        QVERIFY(QFile::copy(KX_TEST_PACKAGE, other.filePath("libKXTESTPKG.so")));
        // The link sits inside the package folder but its target lies in another directory, which
        // the load must reject.
        QVERIFY(QFile::link(other.filePath("libKXTESTPKG.so"), m_pkg + "libKXLINKED.so"));
        KxnPackage p;
        p.SetFileName("KXLINKED");
        const QString error = loadError(p);
        // The link is removed before the check for the same early-return reason, so it cannot
        // linger in the shared folder.
        QFile::remove(m_pkg + "libKXLINKED.so");
        QVERIFY2(error.contains("不在模组目录中"), qPrintable(error));
    }

    void shareMode2TakesThePkgFolderOfTheInstall()
    {
        // ShareMode goes back to 0 right after the read, so later tests are unaffected even if a
        // comparison fails.
        m_env->ShareMode = 2;
        const QString folder = KxnPackage::PackageFolder();
        m_env->ShareMode = 0;
        QCOMPARE(folder, QDir(m_dir.path()).absolutePath() + "/Pkg/");
        // "AB.bpl" drops its ending and gains "lib" and ".so", giving m_pkg + "libAB.so".
        QCOMPARE(KxnPackage::PackageFile("AB.bpl"), m_pkg + "libAB.so");
    }

    void programClassesAreTrackedUnderTheirModule()
    {
        // The factory receives the parent and returns the new object, and the third argument files
        // the class under LOCALMOD. An empty class name is refused.
        QVERIFY(KxClassRegistry::RegisterClass("TLocalThing", [](QObject *o) { return new QObject(o); }, "LOCALMOD"));
        QVERIFY(!KxClassRegistry::RegisterClass("", [](QObject *o) { return new QObject(o); }));
        QPointer<QObject> a = KxClassRegistry::CreateObject("tlocalthing");
        QPointer<QObject> b = KxClassRegistry::CreateObject("TLocalThing", a);   // a child of a
        QCOMPARE(KxClassRegistry::ObjectsOfModule("localmod").size(), 2);
        // b is a child of a, so deleting a alone would take b with it; FreeObjectsOfModule still
        // counts both and returns 2.
        QCOMPARE(KxClassRegistry::FreeObjectsOfModule("LOCALMOD"), 2);
        QVERIFY(a.isNull() && b.isNull());
        KxClassRegistry::UnregisterModule("LOCALMOD");
        QVERIFY(!KxClassRegistry::HasClass("TLocalThing"));
    }
};

QTEST_MAIN(TestKxPackage)
#include "tst_kxpackage.moc"
