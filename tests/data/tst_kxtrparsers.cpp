/*
 * Tests the parsers for transfer items, transfer maps and group reports. Each parser is a global
 * object that its GetKxn...Parser accessor creates on first use. initTestCase stores the map and
 * group-report definitions as GBK bytes in P_XML rows and writes the transfer items as a GBK file
 * in the fixture folder. It then activates a repository so the parsers have a source to read. Qt
 * Test runs the slots in declaration order, and the later slots delete, replace or break the
 * global parsers. So dbChangedReloads, sysInfoChangedReadsTheBag and missingAndDamagedDefinitions
 * depend on the state the slots before them leave behind.
 */
#include "support_repository.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/data/transfer/KxGrpRptParser.h"
#include "framework/data/transfer/KxTrItemParser.h"
#include "framework/data/transfer/KxTrMapParser.h"

#include <QFile>
#include <QStringEncoder>
#include <QtTest>

namespace {

// Under each process element, TRANS_OUT, TRANS_AUTO and TRANS_IN hold one element per transfer
// item. The item parser turns each item's children into Key=Value entries: TRANSERI gives
// DstTransItemERI, the item's tag gives DstTransItemNAME, and TRANSDSTERI gives both DstERI and
// DstPrcERI.
const char *kTransItems =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
    "<P_TRANSITEM>"
    " <订货单><TRANS_OUT>"
    "  <转销货单><TRANSERI>7PR0000000000001</TRANSERI><TRANSDSTERI>0080000000000002</TRANSDSTERI>"
    "   <PRCNAME>销货单</PRCNAME><PRCCAPTION>销货</PRCCAPTION><ISCURRENTDAY>1</ISCURRENTDAY>"
    "   <ISAUTOAPPLY>0</ISAUTOAPPLY><ISCOMPARE>1</ISCOMPARE><ISTRANART>1</ISTRANART><ISSHOWPLUSMSG>0</ISSHOWPLUSMSG>"
    "  </转销货单>"
    "  <转退货单><TRANSERI>7PR0000000000002</TRANSERI><PRCNAME>退货单</PRCNAME></转退货单>"
    " </TRANS_OUT>"
    " <TRANS_AUTO><自动出货><TRANSERI>7PR0000000000003</TRANSERI><PRCNAME>出货单</PRCNAME></自动出货></TRANS_AUTO>"
    " </订货单>"
    " <销货单><TRANS_IN><由订货单><TRANSERI>7PR0000000000001</TRANSERI><PRCNAME>订货单</PRCNAME></由订货单></TRANS_IN></销货单>"
    "</P_TRANSITEM>";

// Keys are transfer-item ERIs: most begin with a digit.
const char *kTransMap =
    "<P_TRANSMAP>"
    " <7PR0000000000001><TRANS_MST><M1><TBLSRC>ORDERMST</TBLSRC></M1><M2/></TRANS_MST></7PR0000000000001>"
    " <027000000000000A><TRANS_MST/></027000000000000A>"
    "</P_TRANSMAP>";

// The group is keyed by "PGRP" followed by the group ERI. Its two PRCRPT entries are not in ERI
// order, so groupReportsInOrder can show that document order is kept.
const char *kGroupReports =
    "<P_GRPRPT><PGRP0080000000000001>"
    " <PRCRPT><ERI>0090000000000002</ERI><NAME>订货明细</NAME><CAPTION>明细表</CAPTION></PRCRPT>"
    " <PRCRPT><ERI>0090000000000001</ERI><NAME>订货汇总</NAME><CAPTION>汇总表</CAPTION></PRCRPT>"
    "</PGRP0080000000000001></P_GRPRPT>";

// The GBK bytes match the GB2312 declaration in kTransItems, so the parser has to honour the
// declared encoding to read the Chinese tags.
QByteArray gbk(const QString &text)
{
    QStringEncoder enc("GBK");
    return enc.encode(text);
}

} // namespace

// The fixture, driver and repository live across all slots; cleanupTestCase frees the global
// parsers before the repository and fixture they read from.
class TestKxTrParsers : public QObject
{
    Q_OBJECT

    std::unique_ptr<RepositoryFixture> m_fx;
    // Created before m_rps, so the repository finds this driver waiting in the registry when it is
    // constructed.
    std::unique_ptr<KxnRepositoryDrvDBISAM> m_drv;
    std::unique_ptr<KxnRepository> m_rps;

    // Writes into the fixture folder, where the item parser looks for its definition file. A
    // failed QVERIFY returns only from this helper, not from the calling slot.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(QDir(m_fx->folder()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<RepositoryFixture>();
        m_fx->seedStandard();
        // P_XML holds one row per definition name, with the XML text stored as GBK bytes.
        m_fx->exec({"INSERT INTO P_XML VALUES ('P_TRANSMAP', ?)"}, {gbk(QString::fromUtf8(kTransMap))});
        m_fx->exec({"INSERT INTO P_XML VALUES ('P_GRPRPT', ?)"}, {gbk(QString::fromUtf8(kGroupReports))});
        // The transfer items come from a file rather than a P_XML row, so the file path is covered
        // as well.
        writeFile("P_TRANSITEM.xml", gbk(QString::fromUtf8(kTransItems)));
        m_drv = std::make_unique<KxnRepositoryDrvDBISAM>();
        m_rps = std::make_unique<KxnRepository>();
        m_rps->SetActive(true);
        QVERIFY(m_rps->Active());
    }
    void cleanupTestCase()
    {
        // GetKxnTrItemParser builds a new parser if the global is gone. This works because
        // missingAndDamagedDefinitions removes the damaged file before it ends.
        delete GetKxnTrItemParser();
        delete GetKxnTrMapParser();
        delete GetKxnGrpRptParser();
        m_rps.reset();
        m_drv.reset();
        m_fx.reset();
    }

    void itemGroups()
    {
        KxnTrItemParser *parser = GetKxnTrItemParser();
        QVERIFY(parser);
        // True because the file written in initTestCase was found.
        QVERIFY(parser->isHasXMLFile());
        // The parser is parented to the application and entered in the registry under its class
        // name, with the category "System".
        QCOMPARE(parser->parent(), QCoreApplication::instance());
        QCOMPARE(m_fx->sys()->Registry()->GetVarObj("KxnTrItemParser"), parser);
        QCOMPARE(m_fx->sys()->Registry()->GetValue("KxnTrItemParser"), QString("System"));

        KxnNamedLists list;
        // Appends one named list per element under the process's TRANS_OUT; each list is named
        // after that element's PRCNAME.
        QVERIFY(parser->GetTransOutItems("订货单", list));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].name, QString("销货单"));
        // For the first item, TRANSDSTERI 0080000000000002 appears twice, as DstERI and as
        // DstPrcERI, and the tag 转销货单 becomes DstTransItemNAME.
        QCOMPARE(list[0].items,
                 (QStringList{"Trans_Mode=OUT", "DstTransItemERI=7PR0000000000001", "DstTransItemNAME=转销货单",
                              "DstERI=0080000000000002", "DstPrcERI=0080000000000002", "DstPrcName=销货单",
                              "DstPrcCap=销货", "isCurrentDay=1", "isAutoApply=0", "isCompare=1", "isTranArt=1",
                              "isShowPlusMsg=0"}));
        // Absent children give empty texts.
        QCOMPARE(list[1].value("DstTransItemNAME"), QString("转退货单"));
        // The second item has no PRCCAPTION or ISCOMPARE, yet the keys are still there with empty
        // values.
        QCOMPARE(list[1].value("DstPrcCap"), QString());
        QCOMPARE(list[1].value("isCompare"), QString());

        // A process without TRANS_IN: False, nothing added.
        QVERIFY(!parser->GetTransInItems("订货单", list));
        // An empty process name and an unknown process both fail too.
        QVERIFY(!parser->GetTransInItems("", list));
        QVERIFY(!parser->GetTransOutItems("没有", list));
        // The list is only appended to: the three failed calls left the two earlier entries alone.
        QCOMPARE(list.size(), 2);

        KxnNamedLists in;
        QVERIFY(parser->GetTransInItems("销货单", in));
        QCOMPARE(in.size(), 1);
        QCOMPARE(in[0].value("Trans_Mode"), QString("IN"));

        KxnNamedLists autoItems;
        // Auto items sit under TRANS_AUTO, yet they carry Trans_Mode=OUT.
        QVERIFY(parser->GetAutoItems("订货单", autoItems));
        QCOMPARE(autoItems.size(), 1);
        QCOMPARE(autoItems[0].value("Trans_Mode"), QString("OUT"));
        QCOMPARE(autoItems[0].name, QString("出货单"));
    }

    // The map is read from P_XML (no file) and its keys begin with digits.
    void masterMapOfDigitKeys()
    {
        // This parser was never created in initTestCase; it reads P_TRANSMAP from the P_XML row.
        KxnTrMapParser *parser = GetKxnTrMapParser();
        QVERIFY(parser->isHasXMLFile());
        // The result is the first element child of TRANS_MST under the key element: M1 here, never
        // the later M2.
        const QDomElement node = parser->GetMasterMapNode("7PR0000000000001");
        QCOMPARE(node.tagName(), QString("M1"));
        QCOMPARE(node.firstChildElement("TBLSRC").text(), QString("ORDERMST"));
        QVERIFY(parser->GetMasterMapNode("027000000000000A").isNull());   // empty TRANS_MST
        QVERIFY(parser->GetMasterMapNode("").isNull());
        // A key missing from the map gives a null element, as an empty key does.
        QVERIFY(parser->GetMasterMapNode("7PR0000000000009").isNull());
    }

    void groupReportsInOrder()
    {
        KxnGrpRptParser *parser = GetKxnGrpRptParser();
        KxnNamedLists list;
        // The group ERI is passed without the PGRP prefix. The entries come back in document
        // order: ...0002 first, then ...0001.
        QVERIFY(parser->GetGroupReports("0080000000000001", list));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].name, QString("订货明细"));
        // LAYERI is absent in the document but still listed, with an empty value.
        QCOMPARE(list[0].items,
                 (QStringList{"ERI=0090000000000002", "NAME=订货明细", "CAPTION=明细表", "LAYERI="}));
        QCOMPARE(list[1].value("ERI"), QString("0090000000000001"));
        // An unknown group fails and leaves the earlier two entries in place.
        QVERIFY(!parser->GetGroupReports("0080000000000002", list));
        QCOMPARE(list.size(), 2);
    }

    // DBCHANGED releases the global parser after the caller is done with it; the next use
    // reads the definition of the (new) database again. A caller's guarded pointer learns
    // of the release.
    void dbChangedReloads()
    {
        // QPointer clears itself when the parser is destroyed, so the slot can observe the
        // deferred deletion.
        QPointer<KxnTrItemParser> held = GetKxnTrItemParser();
        QVERIFY(held);
        // The return value counts the receivers the broadcast reached.
        const int reached = BroadcastKxnMsg(nullptr, m_fx->sys()->Registry(), KxMsg::DBCHANGED, KxReg::SYSTEM);
        QVERIFY(reached >= 1);
        QVERIFY(held);   // still usable until the event loop turns
        KxnNamedLists list;
        QVERIFY(held->GetTransOutItems("订货单", list));
        // The registry entry is gone at once, while the object itself still exists.
        QVERIFY(!m_fx->sys()->Registry()->GetVarObj("KxnTrItemParser"));
        // Runs the pending deleteLater requests; only after this is the old parser destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!held);

        // A changed file is read by the next parser.
        writeFile("P_TRANSITEM.xml",
                  gbk(QString::fromUtf8(kTransItems).replace("<TRANS_AUTO>", "<TRANS_IN><X><PRCNAME>Y</PRCNAME></X></TRANS_IN><TRANS_AUTO>")));
        KxnTrItemParser *again = GetKxnTrItemParser();
        QVERIFY(again);
        // A new object, not the one that was released.
        QVERIFY(again != held.data());
        QVERIFY(again->GetTransInItems("订货单", list));
        QCOMPARE(m_fx->sys()->Registry()->GetVarObj("KxnTrItemParser"), again);
    }

    // SYSINFOCHANGED takes the global parser from the bag.
    void sysInfoChangedReadsTheBag()
    {
        KxnGrpRptParser *global = GetKxnGrpRptParser();
        // Parented to the test object, yet deleted explicitly below. Constructing it makes it the
        // global in place of the earlier one.
        auto *other = new KxnGrpRptParser(this);   // the newest becomes the global
        QCOMPARE(GetKxnGrpRptParser(), other);
        // Puts the earlier parser back into the registry, so the message has an object to take.
        m_fx->sys()->Registry()->SetVarObj("KxnGrpRptParser", "System", global);
        // On SYSINFOCHANGED the global is reset to the object held in the registry entry.
        SendKxnMsg(nullptr, other, KxMsg::SYSINFOCHANGED);
        QCOMPARE(GetKxnGrpRptParser(), global);
        delete other;
        // Deleting a parser that is no longer the global leaves the global as it is.
        QCOMPARE(GetKxnGrpRptParser(), global);
    }

    void missingAndDamagedDefinitions()
    {
        // Nothing anywhere: no document, no items.
        QFile::remove(QDir(m_fx->folder()).filePath("P_TRANSITEM.xml"));
        // With the file gone and no P_TRANSITEM row in P_XML, the next parser has no document.
        delete GetKxnTrItemParser();
        KxnTrItemParser *parser = GetKxnTrItemParser();
        QVERIFY(!parser->isHasXMLFile());
        KxnNamedLists list;
        QVERIFY(!parser->GetTransOutItems("订货单", list));

        // A damaged document raises at creation and leaves no global behind.
        delete parser;
        // The element A is never closed, so the document cannot be parsed.
        writeFile("P_TRANSITEM.xml", "<P_TRANSITEM><A></P_TRANSITEM>");
        // The accessor itself throws, because the parser reads its document while it is being
        // created.
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, GetKxnTrItemParser());
        // No half-built parser is left registered after the failure.
        QVERIFY(!m_fx->sys()->Registry()->GetVarObj("KxnTrItemParser"));
        // Without this, the accessor call in cleanupTestCase would hit the damaged file again and
        // throw.
        QFile::remove(QDir(m_fx->folder()).filePath("P_TRANSITEM.xml"));
    }
};

QTEST_MAIN(TestKxTrParsers)
#include "tst_kxtrparsers.moc"
