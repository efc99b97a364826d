/*
 * Tests the version-information service: the default numbers of a version object and their
 * "major.minor" text, how a version-info object becomes the process-wide instance and enters a
 * registry, how a system-info-changed message sets the global back to the registered instance, and
 * how the host overrides the defaults. cleanup runs after every test slot and restores the
 * defaults, so numbers set by one test never reach the next.
 */
#include <QtTest>

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/env/KXVerInfo.h"
#include "framework/core/msg/KxMsgNames.h"

#include <QTemporaryDir>

class TestKxVerInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Without this reset the SetDefaults(2, 7, ...) call in hostMayChangeTheNumbers would make
    // later tests see 2.7 instead of 1.0.
    void cleanup() { KxnVersionObj::ResetDefaults(); }

    void versionTextWithoutChangeIsOneDotZero()
    {
        KxnVersionObj obj;
        QCOMPARE(obj.Major, 1);
        QCOMPARE(obj.Minor, 0);
        QCOMPARE(obj.Text, QString("N/A"));
        QCOMPARE(obj.VersionText(), QString("1.0"));
        // The free VersionText gives "1.0" even though no KxnVersionInfo exists at this point.
        QCOMPARE(VersionText(), QString("1.0"));   // also while no service exists
        // Readable by name like every published property
        QCOMPARE(GetOrdPropDef(&obj, "Major", -1), 1);
        QCOMPARE(GetStrPropDef(&obj, "Text", {}), QString("N/A"));
    }

    void registersAndUnregisters()
    {
        KxnVarPack registry;
        QCOMPARE(VersionInfo(), nullptr);
        // Given the registry, the object both becomes the global VersionInfo and adds the line
        // "KxnVersionInfo=System"; the lookup below finds it under the all-capitals name.
        auto *info = new KxnVersionInfo(nullptr, &registry);
        QCOMPARE(VersionInfo(), info);
        QCOMPARE(registry.Lines(), QStringList({"KxnVersionInfo=System"}));
        QCOMPARE(registry.GetVarObj("KXNVERSIONINFO"), info);
        QCOMPARE(GetKxnMsgObj(info), info->msgObj());
        QCOMPARE(VersionText(), QString("1.0"));
        // Deleting the instance clears the global pointer and removes its registry entry.
        delete info;
        QCOMPARE(VersionInfo(), nullptr);
        QVERIFY(!registry.HasVar("KxnVersionInfo"));
    }

    void sysInfoChangedRereadsTheGlobal()
    {
        KxnVarPack registry;
        KxnVersionInfo first(nullptr, &registry);
        // The most recently constructed instance becomes the global one, even without a registry.
        KxnVersionInfo second(nullptr, nullptr);   // global, but not registered
        QCOMPARE(VersionInfo(), &second);
        // Sending SysInfoChanged to first returns 0 and sets the global back to first, the
        // instance the registry holds.
        QCOMPARE(SendKxnMsg(nullptr, &first, "SysInfoChanged"), 0);
        QCOMPARE(VersionInfo(), &first);
        // Broadcasting to the registry reaches one receiver, and first stays the global.
        QCOMPARE(BroadcastKxnMsg(nullptr, &registry, KxMsg::SYSINFOCHANGED, "SYSTEM"), 1);
        QCOMPARE(VersionInfo(), &first);
    }

    void usesTheEnvironmentObjectsRegistry()
    {
        QTemporaryDir dir;
        KxnSystemInfoOptions options;
        options.exePath = dir.path();
        options.runAsDaemon = true;
        options.runUpdater = false;
        auto *env = new KxnSystemInfo(options);
        SetSysInfo(env);
        {
            // Default-constructed, the object registers itself as a singleton with the environment
            // installed by SetSysInfo.
            KxnVersionInfo info;
            QCOMPARE(env->Singleton("KxnVersionInfo"), &info);
            KxnVersionInfo other(nullptr, nullptr);   // registers over the first one
            QCOMPARE(VersionInfo(), &other);
            // After re-registering info, the broadcast makes the global follow the singleton entry
            // back to info, away from other.
            env->RegisterSingleton("KxnVersionInfo", &info);
            env->BroadcastMsg(KxMsg::SYSINFOCHANGED, "SYSTEM");
            QCOMPARE(VersionInfo(), &info);
        }
        // When both objects go out of scope, the singleton entry and the global are both cleared.
        QCOMPARE(env->Singleton("KxnVersionInfo"), nullptr);
        QCOMPARE(VersionInfo(), nullptr);
        SetSysInfo(nullptr);
        delete env;
    }

    void hostMayChangeTheNumbers()
    {
        KxnVersionObj::SetDefaults(2, 7, "Build 42");
        KxnVersionInfo info;
        QCOMPARE(info.VersionText(), QString("2.7"));
        QCOMPARE(info.VersionObj()->Text, QString("Build 42"));
        // Changing Minor on the live object shows at once in the free VersionText (2.7 becomes
        // 2.8), so the text is built from the numbers on each call.
        info.VersionObj()->Minor = 8;
        QCOMPARE(VersionText(), QString("2.8"));
    }
};

QTEST_GUILESS_MAIN(TestKxVerInfo)
#include "tst_kxverinfo.moc"
