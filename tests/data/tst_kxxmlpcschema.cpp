/*
 * Tests KxnXMLPcSchemas, the global process schema. GetKxnXMLPcSchemas loads P_PRC from P_PRC.xml
 * in the repository folder, or from the P_PRC row of P_XML when that file is missing. It then
 * registers the schema as the singleton "KxnXMLPcSchemas" with the category "System". Each slot
 * builds its own RepositoryFixture and declares a SchemaGuard after it, so the guard is destroyed
 * first and frees the global schema while the fixture still exists. Other slots cover the
 * DBCHANGED and SYSINFOCHANGED messages, which detach the global schema or replace it with the
 * object held in the registry.
 */
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/xml/KxXMLUtil.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/repository/KxPD.h"
#include "framework/data/repository/KxXMLPcSchema.h"
#include "platform/vcl/DataSetTypes.h"
#include "tests/data/support_repository.h"

#include <QStringEncoder>

namespace {

// The process schema as the repository tools write it: GBK bytes declared as GB2312.
QByteArray gbkSchema(const QString &caption)
{
    // The ORDER caption is a parameter, so each slot can tell from CP which file or row the schema
    // was loaded from.
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
                                        "<KXN CP=\"作业项\"><PROCESS CP=\"作业\">"
                                        "<ORDER NR=\"12\" CP=\"%1\" CL=\"TOrderForm\" PK=\"ORDERPKG\"/>"
                                        "<SHIP NR=\"13\" CP=\"出货单\"/>"
                                        "</PROCESS></KXN>\n")
                             .arg(caption);
    QStringEncoder enc("GBK");
    return enc.encode(text);
}

// The file is written before the first call to GetKxnXMLPcSchemas in each slot, because loading
// happens on that call.
void writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Frees the global schema object when a test ends, before its fixture goes.
struct SchemaGuard
{
    // A guard declared after the fixture is destroyed before it, so the schema is freed while the
    // repository folder and registry still exist.
    ~SchemaGuard() { FreeKxnXMLPcSchemas(); }
};

} // namespace

class TestKxXMLPcSchema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsTheFileOfTheRepositoryFolder()
    {
        RepositoryFixture fx;
        SchemaGuard guard;
        writeFile(fx.folder() + "/P_PRC.xml", gbkSchema("订单"));
        KxnXMLPcSchemas *schemas = GetKxnXMLPcSchemas();
        QVERIFY(schemas);
        QVERIFY(schemas->Active());
        // A second call returns the same object rather than loading again.
        QCOMPARE(GetKxnXMLPcSchemas(), schemas);
        QCOMPARE(QFileInfo(schemas->FileName()).fileName(), QString("P_PRC.xml"));
        // Process lookup ignores case: "order" finds ORDER.
        const QDomElement order = schemas->GetPrcNode("order");
        QCOMPARE(order.tagName(), QString("ORDER"));
        QCOMPARE(order.attribute("CP"), QString("订单"));
        // The path names child elements, and its last part is an attribute: NR of PROCESS/SHIP,
        // which is "13".
        QCOMPARE(GetXMLNodeAttr(schemas->DocElement(), "PROCESS/SHIP/NR"), QString("13"));
        QVERIFY(schemas->GetPrcNode("nope").isNull());
        QVERIFY(schemas->GetPrcNode("").isNull());
        // Registered under its class name in the category "System".
        QCOMPARE(fx.sys()->Singleton("KxnXMLPcSchemas"), schemas);
        QCOMPARE(fx.sys()->Registry()->GetVar("KxnXMLPcSchemas").toString(), QString("System"));
    }

    // No P_PRC.xml is written here, so the only source is the P_XML row read through the active
    // repository.
    void loadsP_XMLWhenTheFileIsMissing()
    {
        RepositoryFixture fx;
        fx.seedStandard();
        fx.exec({"INSERT INTO P_XML (NAME, XMLTEXT) VALUES ('P_PRC', ?)"}, {gbkSchema("仓库订单")});
        KxnRepositoryDrvDBISAM drv;
        KxnRepository rps;
        rps.SetActive(true);
        // Declared after the repository, so the schema is freed before the repository and driver
        // go.
        SchemaGuard guard;
        KxnXMLPcSchemas *schemas = GetKxnXMLPcSchemas();
        QVERIFY(schemas->Active());
        QCOMPARE(schemas->GetPrcNode("ORDER").attribute("CP"), QString("仓库订单"));
        QCOMPARE(schemas->DocElement().attribute("CP"), QString("作业项"));
    }

    // An empty XMLTEXT does not throw; the schema exists but stays inactive.
    void emptyP_XMLLeavesTheSchemaInactive()
    {
        RepositoryFixture fx;
        fx.seedStandard();
        fx.exec({"INSERT INTO P_XML (NAME, XMLTEXT) VALUES ('P_PRC', '')"});
        KxnRepositoryDrvDBISAM drv;
        KxnRepository rps;
        rps.SetActive(true);
        SchemaGuard guard;
        KxnXMLPcSchemas *schemas = GetKxnXMLPcSchemas();
        QVERIFY(!schemas->Active());
        QVERIFY(schemas->GetPrcNode("ORDER").isNull());
    }

    void unreadableSchemaRaisesAndRegistersNothing_data()
    {
        // Either there is no active repository at all, or the repository is active but has no
        // P_XML table to read.
        QTest::addColumn<bool>("withRepository");
        QTest::newRow("no repository") << false;
        QTest::newRow("repository without P_XML") << true;
    }
    void unreadableSchemaRaisesAndRegistersNothing()
    {
        QFETCH(bool, withRepository);
        RepositoryFixture fx;
        if (withRepository)
            fx.exec({"CREATE TABLE K_TBL (WEIGHT INTEGER, NAME VARCHAR(40))"});
        KxnRepositoryDrvDBISAM drv;
        KxnRepository rps;
        if (withRepository) {
            rps.SetActive(true);
            QVERIFY(rps.Active());
        }
        SchemaGuard guard;
        try {
            GetKxnXMLPcSchemas();
            QFAIL("no error raised");
        } catch (const kx::EDatabaseError &e) {
            // The message is a fixed text, the same for both rows.
            QCOMPARE(e.message(), QString("读取作业项数据库错误，请确认数据库开启，或仍出错，你执行作业项规格初始化。"));
        }
        // Neither the global pointer nor the registry entry is set after the failure.
        QCOMPARE(KxnXMLPcSchemasIfExists(), nullptr);
        QVERIFY(!fx.sys()->Registry()->HasVar("KxnXMLPcSchemas"));
    }

    void dbChangedFreesTheSchemaOutsideTheBroadcast()
    {
        RepositoryFixture fx;
        SchemaGuard guard;
        writeFile(fx.folder() + "/P_PRC.xml", gbkSchema("旧订单"));
        QPointer<KxnXMLPcSchemas> old = GetKxnXMLPcSchemas();
        QVERIFY(old);

        // Two singletons registered after the schema: both must receive the broadcast.
        QStringList log;
        // Registered after the schema, so they come after it in the broadcast. Both still receive
        // it after the schema has detached itself.
        RecordingClient first(&log, "first");
        RecordingClient second(&log, "second");
        fx.sys()->RegisterSingleton("First", &first);
        fx.sys()->RegisterSingleton("Second", &second);

        // The same folder again is not a change.
        fx.sys()->SetRepositoryPath(fx.folder());
        fx.sys()->BroadcastMsg(KxMsg::DBCHANGED);
        QCOMPARE(KxnXMLPcSchemasIfExists(), old.data());

        const QString other = fx.home() + "/Other";
        QDir().mkpath(other);
        writeFile(other + "/P_PRC.xml", gbkSchema("新订单"));
        // A different folder counts as a change, so the next DBCHANGED releases the schema.
        fx.sys()->SetRepositoryPath(other);
        log.clear();
        fx.sys()->BroadcastMsg(KxMsg::DBCHANGED);
        QCOMPARE(log, QStringList({"first:DBCHANGED", "second:DBCHANGED"}));
        // Detached at once, freed when control returns to the event loop.
        QCOMPARE(KxnXMLPcSchemasIfExists(), nullptr);
        QVERIFY(!fx.sys()->Registry()->HasVar("KxnXMLPcSchemas"));
        QVERIFY(old);
        // The deferred delete runs here, and only then does the guarded pointer become null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);

        KxnXMLPcSchemas *fresh = GetKxnXMLPcSchemas();
        // Loaded from the new folder's file, whose caption differs from the old one.
        QCOMPARE(fresh->GetPrcNode("order").attribute("CP"), QString("新订单"));
        QCOMPARE(fx.sys()->Singleton("KxnXMLPcSchemas"), fresh);
        // Removed before first and second are destroyed at the end of the slot.
        fx.sys()->UnregisterSingleton("First", &first);
        fx.sys()->UnregisterSingleton("Second", &second);
    }

    void sysInfoChangedTakesTheRegisteredObject()
    {
        RepositoryFixture fx;
        SchemaGuard guard;
        writeFile(fx.folder() + "/P_PRC.xml", gbkSchema("订单"));
        KxnXMLPcSchemas *global = GetKxnXMLPcSchemas();
        // A stack object that loads the same file. Creating it does not replace the global.
        KxnXMLPcSchemas second;   // loads, but is not the global one until registered
        QCOMPARE(GetKxnXMLPcSchemas(), global);
        fx.sys()->Registry()->SetVarObj("KxnXMLPcSchemas", "System", &second);
        // SYSINFOCHANGED makes the global whatever object the registry entry holds.
        fx.sys()->BroadcastMsg(KxMsg::SYSINFOCHANGED);
        QCOMPARE(KxnXMLPcSchemasIfExists(), &second);
        // Restores the object GetKxnXMLPcSchemas created, so that object, not the stack one, is
        // the global when the guard runs.
        fx.sys()->Registry()->SetVarObj("KxnXMLPcSchemas", "System", global);
        fx.sys()->BroadcastMsg(KxMsg::SYSINFOCHANGED);
        QCOMPARE(KxnXMLPcSchemasIfExists(), global);
    }

    void registryReadsProcessNodesOfTheGlobalSchema()
    {
        RepositoryFixture fx;
        SchemaGuard guard;
        writeFile(fx.folder() + "/P_PRC.xml", gbkSchema("订单"));
        KxnPDInfo pd;
        // KxnPDInfo looks up process nodes in the global schema, and it too ignores case
        // ("Order").
        QCOMPARE(pd.GetPrcNode("Order").attribute("CL"), QString("TOrderForm"));
    }
};

QTEST_GUILESS_MAIN(TestKxXMLPcSchema)
#include "tst_kxxmlpcschema.moc"
