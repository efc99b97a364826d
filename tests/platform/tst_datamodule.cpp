// The data-module base class: its components, its creation and destruction
// handlers, and the nearest data module of a component.

#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Query.h"

#include <QtTest>

using namespace kx;

class TestDataModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // DataModule::nearest returns the first DataModule met while walking up the QObject parent
    // chain, starting with the object itself. An object under a nested module resolves to the
    // inner module, not to the outer one. A chain that holds no module yields nullptr, and so does
    // a null argument.
    void nearestFollowsTheOwners()
    {
        QObject form;
        auto *dm = new DataModule(&form);
        auto *q = new Query(dm);
        auto *inner = new DataSource(q);
        QCOMPARE(DataModule::nearest(q), dm);
        QCOMPARE(DataModule::nearest(inner), dm);
        QCOMPARE(DataModule::nearest(dm), dm);
        QCOMPARE(DataModule::nearest(&form), nullptr);
        QCOMPARE(DataModule::nearest(nullptr), nullptr);
        auto *nested = new DataModule(dm);
        QCOMPARE(DataModule::nearest(new Query(nested)), nested);
    }

    // OnCreate runs inside created(), and a second call fires nothing more. When the module is
    // destroyed, OnDestroy fires only if created() ran earlier, so the second block leaves the log
    // empty.
    void createAndDestroyHandlers()
    {
        QStringList log;
        {
            DataModule dm;
            dm.OnCreate = [&](DataModule &) { log << "create"; };
            dm.OnDestroy = [&](DataModule &) { log << "destroy"; };
            dm.created();
            dm.created(); // once
            QVERIFY(dm.isCreated());
        }
        QCOMPARE(log, (QStringList{"create", "destroy"}));
        log.clear();
        {
            DataModule dm; // never created: nothing to destroy
            dm.OnDestroy = [&](DataModule &) { log << "destroy"; };
        }
        QVERIFY(log.isEmpty());
    }
};

QTEST_MAIN(TestDataModule)
#include "tst_datamodule.moc"
