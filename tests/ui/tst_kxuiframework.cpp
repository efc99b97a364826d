#include "framework/core/env/KXSysInfo.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/edits/KxLookupHook.h"
#include "framework/ui/launcher/KxUiFramework.h"
#include "framework/ui/navigator/KxDbNavigatorHooks.h"

#include <QTemporaryDir>
#include <QtTest>

// A program that shows the framework's windows starts with the lookup window and the
// query-scheme manager linked in, besides the data layer's singletons.
class TestKxUiFramework : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startUpLinksTheLookupWindowAndTheQuerySchemes()
    {
        QVERIFY(!HasLookupControlValueHandler());
        QVERIFY(!DBNavigatorHooks().OpenLookupSearch);
        QVERIFY(!DBNavigatorHooks().OpenQuerySchemes);

        QTemporaryDir home;
        KxnSystemInfoOptions opt;
        opt.exePath = home.filePath("Bin");
        opt.runAsDaemon = true;
        registerUiFramework();
        registerUiFramework(); // once is enough
        initUiFramework(opt);
        QVERIFY(HasLookupControlValueHandler());
        QVERIFY(DBNavigatorHooks().OpenLookupSearch);
        QVERIFY(DBNavigatorHooks().OpenQuerySchemes);
        QVERIFY(DBUtil());
        shutdownFramework();
        QCOMPARE(DBUtil(), nullptr);
        QCOMPARE(SysInfo(), nullptr);
    }
};

QTEST_MAIN(TestKxUiFramework)
#include "tst_kxuiframework.moc"
