// The diagram navigation window: history and path, the map of the current diagram,
// the layers, and its behaviour as a tool window.
#include "tests/ui/support_pns.h"

#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/diagram/KxConnection.h"
#include "framework/ui/diagram/KxPNS.h"
#include "framework/ui/diagram/KxnPNSMapNode.h"
#include "framework/ui/diagram/fmDiagramRel.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Reads the path list's rows in display order, so a test can compare the whole path at once; each
// row holds its position and the diagram caption, as in "1.总流程".
QStringList pathTexts(const TFormDiagramRel &nav)
{
    QStringList out;
    for (int i = 0; i < nav.PathList()->count(); ++i)
        out << nav.PathList()->item(i)->text();
    return out;
}

} // namespace

// Each test gets a new catalogue, manager, recording viewer and window from init(), so history,
// map and layers never carry over between tests.
class TestDiagramRel : public QObject
{
    Q_OBJECT
    std::unique_ptr<PnsFixture> m_fx;
    // Every call the manager makes on its viewer is appended to log; the tests compare that log to
    // see which calls reached the viewer.
    std::unique_ptr<RecordingViewer> m_viewer;
    std::unique_ptr<KxnPNS> m_pns;
    std::unique_ptr<TFormDiagramRel> m_nav;

private Q_SLOTS:
    // Builds a catalogue of four diagrams, each written as name, then '|', then the caption the
    // path shows. It loads the catalogue into the manager, attaches the recording viewer and opens
    // the window over that manager.
    void init()
    {
        m_fx = std::make_unique<PnsFixture>();
        m_pns = std::make_unique<KxnPNS>();
        m_pns->SetPnsFileName(m_fx->writeCatalogue(
            "pns.xml", "MAIN", {"MAIN=|总流程", "SALES=|销售流程", "ORDERS=|订单流程", "STOCK=|库存流程"}));
        m_pns->LoadPnsFiles();
        m_viewer = std::make_unique<RecordingViewer>();
        m_pns->SetPnsViewer(m_viewer.get());
        m_nav = std::make_unique<TFormDiagramRel>(m_pns.get());
        m_nav->resize(360, 400);
        m_nav->show();
        // Mouse clicks and double clicks below go to on-screen positions, so the window must be
        // exposed before any test starts.
        QVERIFY(QTest::qWaitForWindowExposed(m_nav.get()));
    }
    void cleanup()
    {
        // Teardown runs in reverse order of building: the window holds the manager, the manager
        // holds the viewer, and the fixture owns the catalogue file, so each object goes before
        // the one it points to.
        m_nav.reset();
        m_pns.reset();
        m_viewer.reset();
        m_fx.reset();
    }

    void historyRecordsThePath()
    {
        m_nav->AddHistory("MAIN");
        // The name is given in lower case, yet the node records "SALES", so history looks up
        // catalogue names regardless of case.
        m_nav->AddHistory("sales");
        QCOMPARE(pathTexts(*m_nav), (QStringList{"1.总流程", "2.销售流程"}));
        QTreeWidgetItem *root = m_nav->HistoryTree()->topLevelItem(0);
        QCOMPARE(root->childCount(), 1);
        QCOMPARE(TFormDiagramRel::DiagramNameOf(root->child(0)), QStringLiteral("SALES"));
        // Back to the home diagram through the path: the manager shows it, and the
        // viewer's record of it adds nothing.
        QTest::mouseClick(m_nav->PathList()->viewport(), Qt::LeftButton, {},
                          m_nav->PathList()->visualItemRect(m_nav->PathList()->item(0)).center());
        // Clicking the first path row makes MAIN the manager's current diagram again, and the
        // viewer gets exactly one call.
        QCOMPARE(m_pns->CurrentName, QStringLiteral("MAIN"));
        QCOMPARE(m_viewer->log, QStringList{"CURRENT"});
        // The path is cut back to the clicked row.
        QCOMPARE(pathTexts(*m_nav), QStringList{"1.总流程"});
        m_nav->AddHistory("MAIN");
        // Adding the home diagram again makes no second top-level node.
        QCOMPARE(m_nav->HistoryTree()->topLevelItemCount(), 1);
        QCOMPARE(root->childCount(), 1);
        // The same diagram from the same parent selects the node that is there.
        m_nav->AddHistory("SALES");
        QCOMPARE(root->childCount(), 1);
        QCOMPARE(m_nav->HistoryTree()->currentItem(), root->child(0));
        // ORDERS goes under the selected SALES node, so the path grows to three numbered rows.
        m_nav->AddHistory("ORDERS");
        QCOMPARE(pathTexts(*m_nav), (QStringList{"1.总流程", "2.销售流程", "3.订单流程"}));
        m_nav->ClearHistory();
        QCOMPARE(m_nav->HistoryTree()->topLevelItemCount(), 0);
        QCOMPARE(m_nav->PathList()->count(), 0);
    }

    // Worked case for "room above": the first target sits one pixel above the current top
    // (141→140), then the targets go 22 below, 22 above, 44 below, 44 above. In "room for one
    // above", the third target takes 29-22=7; the fourth would fall below zero, so it goes below
    // at 73 instead.
    void mapTargetPlaces_data()
    {
        QTest::addColumn<int>("currentTop");
        QTest::addColumn<QList<int>>("tops");   // of targets 1 to 5
        // Room above: alternately below and above the current node's row, 22 apart.
        QTest::newRow("room above") << 141 << QList<int>{140, 162, 118, 184, 96};
        // No room above: every further target goes below.
        QTest::newRow("at the top") << 10 << QList<int>{9, 31, 53, 75, 97};
        QTest::newRow("room for one above") << 30 << QList<int>{29, 51, 7, 73, 95};
    }
    void mapTargetPlaces()
    {
        QFETCH(int, currentTop);
        QFETCH(QList<int>, tops);
        QList<int> actual;
        for (int k = 1; k <= 5; ++k)
            actual << TFormDiagramRel::MapTargetTop(k, currentTop, 18, 18);
        QCOMPARE(actual, tops);
    }

    // Across repeated history and ShowMap cycles, the current node, the parent node and the parent
    // connector stay the same objects, while target nodes are rebuilt each time.
    void mapCyclesKeepTheFixedParts()
    {
        m_nav->AddHistory("MAIN");
        m_nav->ShowMap();
        KxnPNSMapNode *current = m_nav->CurrentNode();
        KxnPNSMapNode *parent = m_nav->ParentNode();
        KxnConnector *parentLink = m_nav->ParentConnector();
        QVERIFY(current && parent && parentLink);
        QCOMPARE(current->caption(), QStringLiteral("总流程"));
        QCOMPARE(current->toolTip(), QStringLiteral("目前: MAIN-总流程"));
        QCOMPARE(current->x(), 10);
        // On the home diagram there is no parent, so its node stays hidden and the double-click
        // hint is shown.
        QVERIFY(parent->isHidden());
        QVERIFY(!m_nav->DblClickLabel()->isHidden());
        m_nav->AddMapTarget("SALES", "LK");
        m_nav->AddMapTarget("#EXTHOME", "");
        // Adding a name that is already a target adds no node, which leaves two targets.
        m_nav->AddMapTarget("SALES", "");   // once
        QList<KxnPNSMapNode *> targets = m_nav->TargetNodes();
        QCOMPARE(targets.size(), 2);
        QCOMPARE(targets.at(0)->objectName(), QStringLiteral("KxnPnsMapNode_SALES"));
        QCOMPARE(targets.at(0)->toolTip(), QStringLiteral("连结: SALES-销售流程"));
        QCOMPARE(targets.at(1)->objectName(), QStringLiteral("KxnPnsMapNode____EXTHOME"));
        QCOMPARE(targets.at(1)->toolTip().left(4), QStringLiteral("子流程:"));
        // Each target is placed 40 pixels right of the current node's right edge, and its top
        // comes from MapTargetTop with its 1-based order.
        QCOMPARE(targets.at(0)->x(), current->x() + current->width() + 40);
        QCOMPARE(targets.at(0)->y(), TFormDiagramRel::MapTargetTop(1, current->y(), 18, 18));
        QCOMPARE(targets.at(1)->y(), TFormDiagramRel::MapTargetTop(2, current->y(), 18, 18));
        // Guarded pointer: it becomes null once the map rebuild deletes the first target.
        const QPointer<KxnPNSMapNode> firstTarget = targets.at(0);

        for (const char *name : {"SALES", "ORDERS", "STOCK"}) {
            m_nav->AddHistory(name);   // clears the map
            m_nav->ShowMap();
            // When the current diagram was reached from MAIN, MAIN is already drawn as the parent,
            // so it is not added as a target; in the SALES cycle only STOCK remains.
            m_nav->AddMapTarget("MAIN", "");   // not again where it is the parent
            m_nav->AddMapTarget("STOCK", "");
            QCOMPARE(m_nav->CurrentNode(), current);
            QCOMPARE(m_nav->ParentNode(), parent);
            QCOMPARE(m_nav->ParentConnector(), parentLink);
            QVERIFY(!firstTarget);
            QVERIFY(!parent->isHidden());
            QVERIFY(!parentLink->isHidden());
            // The parent node is always placed at (10,10) once it is shown.
            QCOMPARE(parent->pos(), QPoint(10, 10));
            // One connector to the parent plus one per target: connectors from earlier cycles do
            // not remain in the map area.
            QCOMPARE(m_nav->MapArea()->findChildren<KxnConnector *>().size(), 1 + m_nav->TargetNodes().size());
            if (QLatin1String(name) == QLatin1String("SALES"))
                QCOMPARE(m_nav->TargetNodes().size(), 1);
        }
        // The third cycle's parent is ORDERS, drawn above and left of the current node,
        // with the line between them.
        QCOMPARE(parent->caption(), QStringLiteral("订单流程"));
        QCOMPARE(parent->toolTip(), QStringLiteral("来源: ORDERS-订单流程"));
        QVERIFY(current->y() >= parent->y() + parent->height());
        QCOMPARE(parentLink->control1(), parent->objectName());
        QCOMPARE(parentLink->control2(), current->objectName());
        // The map's names begin with the parent's name.
        QCOMPARE(m_nav->MapNames(), (QStringList{"ORDERS", "MAIN", "STOCK"}));
    }

    void doubleClicksOpenDiagrams()
    {
        m_nav->AddHistory("MAIN");
        m_nav->AddHistory("SALES");
        m_nav->ShowMap();
        m_nav->AddMapTarget("ORDERS", "");
        // The parent goes back along the path.
        QTest::mouseDClick(m_nav->ParentNode(), Qt::LeftButton);
        // The double click is handled through a posted event, so nothing has reached the viewer
        // yet; QTRY_COMPARE waits for the event loop.
        QCOMPARE(m_viewer->log, QStringList());   // posted, not yet done
        QTRY_COMPARE(m_viewer->log, QStringList{"CURRENT"});
        QCOMPARE(m_pns->CurrentName, QStringLiteral("MAIN"));
        // A target opens its diagram; the current node opens nothing.
        m_nav->ShowMap();
        m_nav->AddMapTarget("ORDERS", "");
        QTest::mouseDClick(m_nav->CurrentNode(), Qt::LeftButton);
        QTest::mouseDClick(m_nav->TargetNodes().first(), Qt::LeftButton);
        // Only the target's double click reaches the viewer: two calls in all, the first from the
        // earlier move back.
        QTRY_COMPARE(m_viewer->log.size(), 2);
        QCOMPARE(m_pns->CurrentName, QStringLiteral("ORDERS"));
    }

    // Each repeated layer name is added only once, and a new layer starts checked. Adding layers
    // calls nothing on the viewer; toggling a layer's check box sets the manager's LayerName and
    // makes it call SetLayerInvisible or SetLayerVisible.
    void layersTickTheManager()
    {
        for (const char *layer : {"销售", "采购", "销售"})
            m_nav->AddLayer(layer);
        QCOMPARE(m_nav->LayerList()->count(), 2);
        QCOMPARE(m_nav->LayerList()->item(1)->checkState(), Qt::Checked);
        QVERIFY(m_viewer->log.isEmpty());
        m_nav->LayerList()->item(1)->setCheckState(Qt::Unchecked);
        QCOMPARE(m_viewer->log, QStringList{"SetLayerInvisible"});
        QCOMPARE(m_pns->LayerName, QStringLiteral("采购"));
        m_nav->LayerList()->item(1)->setCheckState(Qt::Checked);
        QCOMPARE(m_viewer->log.last(), QStringLiteral("SetLayerVisible"));
        m_nav->PageControl()->setCurrentIndex(3);
        // Clearing the layers hides the layers tab, and moves the page control off it when it was
        // the current page.
        m_nav->ClearLayers();
        QCOMPARE(m_nav->LayerList()->count(), 0);
        QVERIFY(!m_nav->PageControl()->isTabVisible(3));
        QVERIFY(m_nav->PageControl()->currentIndex() != 3);
    }

    void closingHides()
    {
        QVERIFY(m_nav->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // close() is refused and hides the window instead, so it stays alive as a tool window.
        QVERIFY(!m_nav->close());
        QVERIFY(m_nav->isHidden());
        m_nav->AutoShowBox()->setChecked(false);
        // AutoShow brings the window back only while its check box is ticked.
        m_nav->AutoShow();
        QVERIFY(m_nav->isHidden());
        m_nav->AutoShowBox()->setChecked(true);
        m_nav->AutoShow();
        QVERIFY(!m_nav->isHidden());
    }
};

QTEST_MAIN(TestDiagramRel)
#include "tst_diagramrel.moc"
