// The diagram viewer: showing and preparing diagrams, clicks that open what objects
// point to, a diagram that cannot be read, layers, tool windows, and the property
// inspector with its undo steps.
#include "tests/ui/support_opener.h"
#include "tests/ui/support_pns.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/ui/diagram/KxDiagramBlocks.h"
#include "framework/ui/diagram/KxDiagramLines.h"
#include "framework/ui/diagram/KxPNS.h"
#include "framework/ui/diagram/KxnPNSMapNode.h"
#include "framework/ui/diagram/KxnPropertyInspector.h"
#include "framework/ui/diagram/fmDiagramObjInsp.h"
#include "framework/ui/diagram/fmDiagramRel.h"
#include "framework/ui/diagram/fmPNS.h"
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramFile.h"
#include "platform/diagram/DiagramScene.h"
#include "platform/diagram/DiagramBlockItem.h"
#include "platform/diagram/DiagramLineItem.h"
#include "platform/diagram/DiagramLine.h"

#include <QAction>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoStack>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Adds a process block in its initial style, with its text set to its name and the given target,
// target type and layer (none by default); the diagram takes the block through add, and the block
// is returned so callers can change its text, hint or target afterwards.
KxnDgmTargetBlockBase *block(Diagram &d, const char *name, const QString &target, const QString &type,
                             const QRectF &rect, const QString &layer = {})
{
    auto *b = new KxnDgmProcessBlock;
    b->setInitStyle(true);
    b->setName(QLatin1String(name));
    b->setRect(rect);
    b->setStrings(QLatin1String(name));
    b->setTarget(target);
    b->setTargetType(type);
    b->setLayer(layer);
    d.add(b);
    return b;
}

// A paint device that draws nothing and keeps the extent, in device pixels, of every
// shape painted on it, whatever the clip.
class ExtentRecorder : public QPaintDevice
{
    // Draws nothing and claims every feature, so the painter hands it paths, polygons, pixmaps and
    // images; each of these calls passes its rectangle to take, which adds it to one extent.
    class Engine : public QPaintEngine
    {
    public:
        Engine()
            : QPaintEngine(AllFeatures)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // State changes, the clip among them, are ignored, which is why the extent is unclipped.
        void updateState(const QPaintEngineState &) override {}
        // The control-point rectangle bounds the path and may be larger than its drawn outline,
        // never smaller.
        void drawPath(const QPainterPath &path) override { take(path.controlPointRect()); }
        // The points are copied into a polygon only to take their bounding rectangle; the draw
        // mode does not matter.
        void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
        {
            take(QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
        }
        // Pixmaps and images count by the rectangle they are drawn into, not by their own size.
        void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { take(r); }
        void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { take(r); }
        Type type() const override { return User; }
        // Starts as a null rectangle; uniting a null rectangle with another gives the other, so
        // the first shape sets it.
        QRectF extent;

    private:
        // Maps the rectangle through the painter's transform, so the extent is in device pixels;
        // e.g. a 10 by 10 rectangle at (0, 0) under a scale of 2 adds (0, 0, 20, 20).
        void take(const QRectF &r) { extent |= painter()->transform().mapRect(r); }
    };

public:
    // The size is the area a painter on this device covers, here the view's viewport.
    explicit ExtentRecorder(const QSize &size)
        : m_size(size)
    {
    }
    // Hands out the mutable engine from a const method; the one engine keeps the extent across all
    // the painting done on this device.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QRectF extent() const { return m_engine.extent; }

protected:
    // Reports the given size at 96 dots per inch and a device pixel ratio of 1, so logical and
    // device pixels are the same; other metrics come from QPaintDevice.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return QPaintDevice::metric(m);
        }
    }

private:
    QSize m_size;
    // Mutable because paintEngine is const and must return a pointer the painter can draw through.
    mutable Engine m_engine;
};

} // namespace

// Each test gets a fresh fixture, message-box recorder, opener and catalogue from init, and
// cleanup drops them, so no diagram or viewer state carries from one test to the next.
class TestPnsViewer : public QObject
{
    Q_OBJECT
    std::unique_ptr<PnsFixture> m_fx;
    // Records message boxes instead of showing them; tests count the requests and read their text.
    std::unique_ptr<KxMsgBoxRecorder> m_boxes;
    // Records what the viewer runs, as text such as "run:ORDERS".
    std::unique_ptr<RecordingOpener> m_opener;
    // The viewer is reached through this object; tests that need another catalogue replace it.
    std::unique_ptr<KxnPNS> m_pns;

    // The cast takes the viewer to be a TFormPNS; showHome checks it is there after showing.
    TFormPNS *viewer() const { return static_cast<TFormPNS *>(m_pns->PnsViewer()); }
    // Looks a name up in the diagram now shown; a name that is not there gives null, which the
    // check on B3 relies on.
    DiagramControl *object(const char *name) const { return viewer()->CurrentDiagram()->find(QLatin1String(name)); }
    // Clears the selection first, so exactly the named objects end up selected; each name must be
    // an object of the diagram now shown.
    void select(const QStringList &names)
    {
        viewer()->Scene()->clearSelection();
        for (const QString &n : names)
            viewer()->Scene()->itemFor(viewer()->CurrentDiagram()->find(n))->setSelected(true);
    }
    // Shows the home diagram and waits until it is prepared.
    void showHome()
    {
        // MAIN is the catalogue's home, so "HOME" resolves to it; the wait covers the preparing
        // that follows the showing.
        m_pns->ShowPnsViewer("HOME");
        QVERIFY(viewer());
        QTRY_COMPARE(viewer()->ShownName(), QStringLiteral("MAIN"));
    }

private Q_SLOTS:
    // Builds MAIN: B1 links to the diagram named "sales", B2 runs the ORDERS process and lies on
    // the layer 销售, B3 links to #EXTHOME, B4 has no target, and the line L1 joins B1 to B2. SALES
    // links back to MAIN, and BROKEN is a file the viewer refuses.
    void init()
    {
        m_fx = std::make_unique<PnsFixture>();
        // An administrator by default; propertiesAreTheAdministrators logs in as another user to
        // see the difference.
        m_fx->sys()->LoginUserId = "admin";
        m_boxes = std::make_unique<KxMsgBoxRecorder>();
        m_opener = std::make_unique<RecordingOpener>();
        Diagram home;
        // The lower-case target still reaches SALES when clicked, and messages name targets
        // upper-cased, so the viewer takes diagram names upper-cased.
        block(home, "B1", "sales", "DG", QRectF(20, 20, 120, 60));
        block(home, "B2", "ORDERS", "PC", QRectF(200, 20, 120, 60), "销售");
        block(home, "B3", "#EXTHOME", "DG", QRectF(380, 20, 120, 60));
        block(home, "B4", "", "", QRectF(20, 200, 120, 60));
        auto *line = new KxnDgmLine;
        line->setInitStyle(true);
        line->setName("L1");
        line->setSourceBlock("B1");
        line->setTargetBlock("B2");
        home.add(line);
        QString error;
        QDir().mkpath(m_fx->path("System/Diagrams/STD"));
        QVERIFY2(DiagramFile::saveToFile(home, m_fx->path("System/Diagrams/STD/MAIN.pnd"), &error), qPrintable(error));
        Diagram sales;
        block(sales, "S1", "MAIN", "DG", QRectF(20, 20, 120, 60));
        QVERIFY2(DiagramFile::saveToFile(sales, m_fx->path("System/Diagrams/STD/SALES.pnd"), &error), qPrintable(error));
        // A diagram file of version 9, which the viewer refuses, naming the version in its
        // message.
        m_fx->write("System/Diagrams/STD/BROKEN.pnd", "<KxDiagram version=\"9\"/>");
        m_pns = std::make_unique<KxnPNS>();
        // Each entry reads NAME=|caption; the caption after the bar is what the history and map
        // show, e.g. 总流程 for MAIN.
        m_pns->SetPnsFileName(m_fx->writeCatalogue("pns.xml", "MAIN", {"MAIN=|总流程", "SALES=|销售流程", "BROKEN=|坏的"}));
        // Web targets are accepted without opening anything.
        m_pns->UrlOpener = [](const QUrl &) { return true; };
    }
    void cleanup()
    {
        // Reset in reverse order of creation: the viewer goes first, the fixture last.
        m_pns.reset();
        m_opener.reset();
        m_boxes.reset();
        m_fx.reset();
    }

    void homeDiagramIsPrepared()
    {
        showHome();
        TFormPNS *v = viewer();
        // The window title is the viewer's own, not the home's caption 总流程.
        QCOMPARE(v->windowTitle(), QStringLiteral("系统流程图"));
        // Nothing moves in the view; the objects that point somewhere show the hand.
        QGraphicsItem *b1 = v->Scene()->itemFor(object("B1"));
        // No block can be dragged in the viewer; B1 has a target and shows the hand, B4 has none
        // and keeps the arrow.
        QVERIFY(!(b1->flags() & QGraphicsItem::ItemIsMovable));
        QCOMPARE(b1->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(v->Scene()->itemFor(object("B4"))->cursor().shape(), Qt::ArrowCursor);
        // The link to the extension's home goes while both homes are one.
        QVERIFY(!object("B3"));
        // SALES is the only diagram MAIN still links to once B3 is gone.
        QCOMPARE(v->NavigationWindow()->MapNames(), (QStringList{"-", "SALES"}));
        // B2 is the only object given a layer, and the list holds one entry.
        QCOMPARE(v->NavigationWindow()->LayerList()->count(), 1);
        // The history starts with the home's caption from the catalogue.
        QCOMPARE(v->NavigationWindow()->HistoryTree()->topLevelItem(0)->text(0), QStringLiteral("总流程"));
        // The administrator has the properties and the open command.
        QVERIFY(v->PropertiesAction()->isVisible());
        QVERIFY(v->OpenAction()->isVisible());
    }

    void propertiesAreTheAdministrators()
    {
        // Any login other than admin hides the properties and the open command, and the file
        // toolbar starts hidden; ToggleToolbars then shows both toolbars.
        m_fx->sys()->LoginUserId = "tom";
        showHome();
        QVERIFY(!viewer()->PropertiesAction()->isVisible());
        QVERIFY(!viewer()->OpenAction()->isVisible());
        QVERIFY(viewer()->FileToolbar()->isHidden());
        viewer()->ToggleToolbars();
        QVERIFY(!viewer()->FileToolbar()->isHidden());
        QVERIFY(!viewer()->ToolWinToolbar()->isHidden());
    }

    void clicksOpenTargets()
    {
        showHome();
        TFormPNS *v = viewer();
        v->NavigationWindow()->show();
        v->resize(800, 600);
        v->show();
        // The real mouse click below needs the window shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(v));
        // A real click on the process block.
        const QPoint at = v->View()->mapFromScene(object("B2")->property("Left").toDouble() + 30, 40);
        QTest::mouseClick(v->View()->viewport(), Qt::LeftButton, {}, at);
        // The opening is posted, so right after the click nothing has run; the wait that follows
        // lets it run.
        QCOMPARE(m_opener->calls, QStringList());   // posted
        QTRY_COMPARE(m_opener->calls, QStringList{"run:ORDERS"});
        // Opening a target hides the navigation window.
        QVERIFY(v->NavigationWindow()->isHidden());   // the tool windows make way
        // A diagram link shows that diagram.
        v->ClickObject(object("B1"));
        // B1's target "sales" shows SALES.
        QTRY_COMPARE(v->ShownName(), QStringLiteral("SALES"));
        // SALES links only to MAIN, and the map's parent node is the diagram it was reached from,
        // captioned 总流程.
        QCOMPARE(v->NavigationWindow()->MapNames(), (QStringList{"MAIN"}));
        QCOMPARE(v->NavigationWindow()->ParentNode()->caption(), QStringLiteral("总流程"));
        // Home again from the side bar; an object without a target opens nothing.
        v->ShowHomeDiagram();
        QTRY_COMPARE(v->ShownName(), QStringLiteral("MAIN"));
        // B4 has no target; the short wait lets any posted opening run before the calls are
        // checked unchanged.
        v->ClickObject(object("B4"));
        QTest::qWait(20);
        QCOMPARE(m_opener->calls, QStringList{"run:ORDERS"});
    }

    void inspectorAppliesInitStyleAndRefusesLockedAngle()
    {
        showHome();
        TFormPNS *v = viewer();
        KxnPropertyInspector *insp = v->PropertyWindow()->Inspector();
        select({"B1"});
        auto *b1 = qobject_cast<KxnDgmTargetBlockBase *>(object("B1"));
        QVERIFY(insp->PropertyNames().contains(QStringLiteral("InitStyle")));
        // A pen width other than the initial style's, so that restoring the style shows.
        QVERIFY(insp->SetPropertyText("PenWidth", "5"));
        QCOMPARE(b1->penWidth(), 5);
        // Counted after the pen width change, so the InitStyle change is counted alone.
        const int steps = v->UndoStack()->count();
        // The initial style again, as one undo step.
        QVERIFY(insp->SetPropertyText("InitStyle", "true"));
        // The initial style's pen width is 2, and the inspector shows the new value at once.
        QCOMPARE(b1->penWidth(), 2);
        QCOMPARE(insp->PropertyText("PenWidth"), QStringLiteral("2"));
        QCOMPARE(v->UndoStack()->count(), steps + 1);
        // Undo and redo go back to 5 and forward to 2, so the whole style change is one step.
        v->UndoStack()->undo();
        QCOMPARE(b1->penWidth(), 5);
        v->UndoStack()->redo();
        QCOMPARE(b1->penWidth(), 2);
        // The viewer locks blocks against rotation: an angle is refused, with no step.
        QVERIFY(b1->restrictions().testFlag(DiagramBlock::crNoRotation));
        const int before = v->UndoStack()->count();
        // Refused: the set returns false, the angle stays 0 and no undo step is added.
        QVERIFY(!insp->SetPropertyText("Angle", "45"));
        QCOMPARE(b1->angle(), 0.0);
        QCOMPARE(v->UndoStack()->count(), before);
    }

    // With a target the view shows the hand whatever the block's own cursor (cursor 0 is
    // Qt::ArrowCursor); without one it shows the block's own cursor, here the I-beam.
    void viewerStateStaysOutOfTheDiagram_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("restrictions");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("shown");
        QTest::newRow("target, free, own cursor") << "ORDERS" << 0 << int(Qt::CrossCursor) << int(Qt::PointingHandCursor);
        QTest::newRow("target, no move, no cursor")
            << "ORDERS" << int(DiagramBlock::crNoMove) << 0 << int(Qt::PointingHandCursor);
        QTest::newRow("no target, no resize, own cursor")
            << "" << int(DiagramBlock::crNoResize) << int(Qt::IBeamCursor) << int(Qt::IBeamCursor);
    }
    void viewerStateStaysOutOfTheDiagram()
    {
        // The viewer shows the hand over what can be opened, outlines it while the mouse
        // is over it and lets nothing move, as its own state: the blocks keep the values
        // of their file, in the inspector and in the file saved from the viewer.
        QFETCH(QString, target);
        QFETCH(int, restrictions);
        QFETCH(int, cursor);
        QFETCH(int, shown);
        Diagram d;
        // The type PC goes only with a target; the no-target row leaves both empty.
        auto *k = block(d, "K", target, target.isEmpty() ? QString() : QStringLiteral("PC"), QRectF(20, 20, 120, 60));
        k->setRestrictions(DiagramBlock::Restrictions(restrictions));
        k->setCursor(cursor);
        const QString fileName = m_fx->path("System/Diagrams/STD/KEPT.pnd");
        QString error;
        QVERIFY2(DiagramFile::saveToFile(d, fileName, &error), qPrintable(error));
        // The text forms of Restrictions and Cursor are taken from the block before the viewer
        // loads it, to compare with what the inspector shows.
        const QMetaObject *meta = k->metaObject();
        const QMetaProperty restrictionsProp = meta->property(meta->indexOfProperty("Restrictions"));
        const QMetaProperty cursorProp = meta->property(meta->indexOfProperty("Cursor"));
        const QString restrictionsText = DiagramFile::valueToText(restrictionsProp.read(k), restrictionsProp);
        const QString cursorText = DiagramFile::valueToText(cursorProp.read(k), cursorProp);

        showHome();
        TFormPNS *v = viewer();
        v->resize(800, 600);
        v->show();
        QVERIFY(QTest::qWaitForWindowExposed(v));
        // The viewer loads the file saved above in place of MAIN.
        QVERIFY(v->LoadDiagramFile(fileName));
        QTRY_VERIFY(object("K"));
        // Over the block, the view shows its cursor (the mouse comes from outside it).
        QTest::mouseMove(v->View()->viewport(), v->View()->mapFromScene(QPointF(300, 300)));
        QTest::mouseMove(v->View()->viewport(), v->View()->mapFromScene(QPointF(80, 50)));
        // The view's cursor, not the block's: the hand for a target, else the block's own cursor.
        QTRY_COMPARE(int(v->View()->viewport()->cursor().shape()), shown);
        auto *item = static_cast<DiagramBlockItem *>(v->Scene()->itemFor(object("K")));
        QVERIFY(!(item->flags() & QGraphicsItem::ItemIsMovable));
        // What can be opened is outlined in silver while the mouse is over it, by the view.
        const QColor pen = k->penColor();
        // viewPenColor is the view's outline while the mouse is over the block: silver C0C0C0 with
        // a target, an invalid QColor without.
        QCOMPARE(item->viewPenColor(), target.isEmpty() ? QColor() : QColor(0xC0, 0xC0, 0xC0));
        // The block's own pen colour stays the one it was saved with.
        QCOMPARE(qobject_cast<DiagramBlock *>(object("K"))->penColor(), pen);

        // The inspector shows the block's own values.
        select({"K"});
        KxnPropertyInspector *insp = v->PropertyWindow()->Inspector();
        QCOMPARE(insp->PropertyText("Cursor"), cursorText);
        QCOMPARE(insp->PropertyText("Restrictions"), restrictionsText);

        // Saved from the viewer and read again: the values of the file.
        QVERIFY2(DiagramFile::saveToFile(*v->CurrentDiagram(), fileName, &error), qPrintable(error));
        Diagram again;
        // Read back with the viewer's registry of object types.
        QVERIFY2(DiagramFile::loadFromFile(again, fileName, TFormPNS::Registry(), &error), qPrintable(error));
        auto *kept = qobject_cast<DiagramBlock *>(again.find("K"));
        QVERIFY(kept);
        // Restrictions, cursor and pen colour are the ones written before the viewer showed the
        // block.
        QCOMPARE(int(kept->restrictions()), restrictions);
        QCOMPARE(kept->cursor(), cursor);
        QCOMPARE(kept->penColor(), pen);
    }

    void longMapCaptionEndsInEllipsis()
    {
        // A catalogue caption wider than its map node keeps its start and ends in "…".
        const QString caption = QStringLiteral("销售流程之订单、出货、发票与收款的完整说明");
        // The viewer from init is dropped first, so a new one reads the second catalogue with the
        // long caption.
        m_pns.reset();
        m_pns = std::make_unique<KxnPNS>();
        m_pns->SetPnsFileName(m_fx->writeCatalogue("pns2.xml", "MAIN", {"MAIN=|总流程", "SALES=|" + caption}));
        m_pns->UrlOpener = [](const QUrl &) { return true; };
        showHome();
        // MAIN links to one diagram, SALES, so there is one target node.
        const QList<KxnPNSMapNode *> targets = viewer()->NavigationWindow()->TargetNodes();
        QCOMPARE(targets.size(), 1);
        KxnPNSMapNode *node = targets.first();
        QCOMPARE(node->caption(), caption);
        const QString shown = node->ShownCaption();
        // chopped(1) drops the final U+2026, and what remains must begin the full caption.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && caption.startsWith(shown.chopped(1)), qPrintable(shown));
        // The shortened text fits the node's width in the node's own font.
        QVERIFY(node->fontMetrics().horizontalAdvance(shown) <= node->width());
        // The current diagram's short caption is drawn whole.
        QCOMPARE(viewer()->NavigationWindow()->CurrentNode()->ShownCaption(), QStringLiteral("总流程"));
    }

    void linkToADiagramNotThereSaysSo_data()
    {
        QTest::addColumn<QString>("target");
        // A name no diagram file has.
        QTest::newRow("missing") << "NOWHERE";
        // A diagram file two folders up exists: the name may not reach it.
        QTest::newRow("a name leaving the diagrams folder") << "../../OUTSIDE";
        // The same with backslashes; both must be refused like a missing name.
        QTest::newRow("a name leaving it the Windows way") << "..\\..\\OUTSIDE";
    }
    void linkToADiagramNotThereSaysSo()
    {
        QFETCH(QString, target);
        // A diagram file really exists at System/OUTSIDE.pnd, two folders above the diagrams
        // folder, so a refusal cannot come from the file being absent.
        Diagram outside;
        block(outside, "O1", "ORDERS", "PC", QRectF(20, 20, 120, 60));
        QString error;
        QVERIFY2(DiagramFile::saveToFile(outside, m_fx->path("System/OUTSIDE.pnd"), &error), qPrintable(error));
        showHome();
        TFormPNS *v = viewer();
        auto *b1 = qobject_cast<KxnDgmTargetBlockBase *>(object("B1"));
        // B1's target is changed in memory only, then clicked.
        b1->setTarget(target);
        v->ClickObject(b1);
        QTRY_COMPARE(m_boxes->requests.size(), 1);
        // The message names the target upper-cased, e.g. NOWHERE for the first row.
        QVERIFY2(m_boxes->requests.first().text.contains(target.toUpper()), qPrintable(m_boxes->requests.first().text));
        QTest::qWait(20);
        // After the wait, MAIN is still shown and O1, the outside diagram's block, is not in it.
        QCOMPARE(v->ShownName(), QStringLiteral("MAIN"));
        QVERIFY(!v->CurrentDiagram()->find("O1"));
    }

    void dragPansAndOpensNothing()
    {
        showHome();
        TFormPNS *v = viewer();
        // A window of 320 by 240 is narrower than the diagram, which the scroll-bar check needs.
        v->resize(320, 240);
        QVERIFY(QTest::qWaitForWindowExposed(v));
        QGraphicsView *view = v->View();
        // A point inside B2, as in clicksOpenTargets.
        const QPoint at = view->mapFromScene(object("B2")->property("Left").toDouble() + 30, 40);
        // Pressed on the block, dragged away and released elsewhere: nothing opens.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        // Six moves to the left in steps of 8 pixels, up to 48, then the release 48 pixels from
        // the press.
        for (int dx = 8; dx <= 48; dx += 8)
            QTest::mouseMove(view->viewport(), at - QPoint(dx, 0));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at - QPoint(48, 0));
        QTest::qWait(20);
        // The short wait gives a posted opening time to show up; none does.
        QCOMPARE(m_opener->calls, QStringList());
        // The diagram is wider than the window: a scroll bar, and the wheel scrolls.
        QTRY_VERIFY(view->horizontalScrollBar()->isVisible());
        // From the left end, so any scrolling shows as a value above 0.
        view->horizontalScrollBar()->setValue(0);
        const QPoint inside(20, 20);
        // One wheel notch of -120 along x, with no pixel delta, buttons or modifiers; the bar must
        // move away from 0.
        QWheelEvent wheel(inside, view->viewport()->mapToGlobal(inside), QPoint(), QPoint(-120, 0), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
        QVERIFY(view->horizontalScrollBar()->value() > 0);
        // A click that does not move opens the target.
        view->horizontalScrollBar()->setValue(0);
        const QPoint again = view->mapFromScene(object("B2")->property("Left").toDouble() + 30, 40);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, again);
        QTRY_COMPARE(m_opener->calls, QStringList{"run:ORDERS"});
    }

    void pressThatMovedAwayIsNoClick_data()
    {
        QTest::addColumn<int>("away");
        QTest::addColumn<bool>("opens");
        // 30 pixels goes beyond the drag distance, so this press is a drag even though it is
        // released where it started.
        QTest::newRow("dragged 30 pixels and back to the press") << 30 << false;
        // 1 pixel stays within it, so the press stays a click.
        QTest::newRow("a pixel's jitter and back") << 1 << true;
    }
    void pressThatMovedAwayIsNoClick()
    {
        // A press whose mouse once went beyond the drag distance is a drag, wherever it
        // is released; a press that only trembled is a click.
        QFETCH(int, away);
        QFETCH(bool, opens);
        showHome();
        TFormPNS *v = viewer();
        v->resize(640, 480);
        QVERIFY(QTest::qWaitForWindowExposed(v));
        QGraphicsView *view = v->View();
        QWidget *vp = view->viewport();
        // B2's centre: Left 200 + 60 = 260 across, 20 + 30 = 50 down.
        const QPoint at = view->mapFromScene(object("B2")->property("Left").toDouble() + 60, 50);
        QTest::mousePress(vp, Qt::LeftButton, {}, at);
        // For away = 30 the mouse passes 1, 6, 11, 16, 21, 26 and then 30 pixels right; for away =
        // 1 it moves 1 pixel. Each then returns to the press point and is released there.
        for (int dx = 1; dx <= away; dx += 5)
            QTest::mouseMove(vp, at + QPoint(dx, 0));
        QTest::mouseMove(vp, at + QPoint(away, 0));
        QTest::mouseMove(vp, at);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
        // A click's opening is posted, so the wait comes before the count.
        if (opens)
            QTRY_COMPARE(m_opener->calls, QStringList{"run:ORDERS"});
        // The wait gives any posted opening time to run, so a drag is seen to open nothing and a
        // click to open once.
        QTest::qWait(20);
        QCOMPARE(m_opener->calls, opens ? QStringList{"run:ORDERS"} : QStringList());
    }

    void unreadableDiagramKeepsTheOneShown()
    {
        showHome();
        TFormPNS *v = viewer();
        Diagram *shown = v->CurrentDiagram();
        const int historyNodes = v->NavigationWindow()->HistoryTree()->topLevelItemCount();
        // A false return and one message box, which starts with the version error text and names
        // version 9.
        QVERIFY(!v->LoadDiagramFile(m_fx->path("System/Diagrams/STD/BROKEN.pnd")));
        QCOMPARE(m_boxes->requests.size(), 1);
        QVERIFY(m_boxes->requests.first().text.startsWith(QStringLiteral("版本不符!")));
        QVERIFY(m_boxes->requests.first().text.contains(QLatin1String("version 9")));
        // Through a link too: the diagram, history and map stay as they were.
        m_pns->ShowPnsDiagram("broken");
        QCOMPARE(m_boxes->requests.size(), 2);
        // The current name stays MAIN, the one shown before.
        QCOMPARE(m_pns->CurrentName, QStringLiteral("MAIN"));
        QTest::qWait(20);
        QCOMPARE(v->CurrentDiagram(), shown);
        QCOMPARE(v->ShownName(), QStringLiteral("MAIN"));
        QCOMPARE(v->NavigationWindow()->HistoryTree()->topLevelItemCount(), historyNodes);
        // The history's first node has no children, so the failed diagram was not added under it.
        QCOMPARE(v->NavigationWindow()->HistoryTree()->topLevelItem(0)->childCount(), 0);
        QCOMPARE(v->NavigationWindow()->MapNames(), (QStringList{"-", "SALES"}));
        // A missing file: nothing at all.
        QVERIFY(!v->LoadDiagramFile(m_fx->path("System/Diagrams/STD/NONE.pnd")));
        QCOMPARE(m_boxes->requests.size(), 2);
        QCOMPARE(v->CurrentDiagram(), shown);
    }

    void hostileDiagramIsRefused_data()
    {
        // Each row gives the number of block copies, the length of each block's text, and the
        // limit the message must name.
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("padding");
        QTest::addColumn<QString>("cause");
        // Blocks stacked in one place, one more than a diagram may hold.
        QTest::newRow("too many objects") << DiagramFile::MaxObjects + 1 << 0 << QString::number(DiagramFile::MaxObjects);
        // A few blocks with a huge text: a file larger than any diagram needs.
        QTest::newRow("too large a file") << 2 << int(DiagramFile::MaxBytes / 2) + 16
                                          << QString::number(DiagramFile::MaxBytes);
    }
    void hostileDiagramIsRefused()
    {
        QFETCH(int, copies);
        QFETCH(int, padding);
        QFETCH(QString, cause);
        showHome();
        TFormPNS *v = viewer();
        Diagram *shown = v->CurrentDiagram();
        // The file: one saved block written out `copies` times in the same place.
        Diagram one;
        // The block's text is `padding` x's; with padding 0 it is empty.
        block(one, "X", "ORDERS", "PC", QRectF(100, 100, 60, 30))->setStrings(QString(padding, QLatin1Char('x')));
        const QByteArray saved = DiagramFile::save(one);
        // from is where the block's element starts; to lies just past the first "/>" after it, so
        // the element is taken to be self-closing.
        const qsizetype from = saved.indexOf("<Object");
        const qsizetype to = saved.indexOf('>', saved.indexOf("/>", from)) + 1;
        // from > 0 also means something comes before the element.
        QVERIFY(from > 0 && to > from);
        // The header, the element repeated `copies` times, then the rest; e.g. copies = 2 gives
        // header, element, element, rest.
        QByteArray file = saved.left(from);
        // Reserved up front, so the file is not grown piece by piece across MaxObjects + 1 copies.
        file.reserve(saved.size() + (to - from) * copies);
        for (int i = 0; i < copies; ++i)
            file += saved.mid(from, to - from);
        file += saved.mid(to);
        m_fx->write("System/Diagrams/STD/STACKED.pnd", file);
        QVERIFY(!v->LoadDiagramFile(m_fx->path("System/Diagrams/STD/STACKED.pnd")));
        QCOMPARE(m_boxes->requests.size(), 1);
        QVERIFY(m_boxes->requests.first().text.startsWith(QStringLiteral("版本不符!")));
        // The message names the limit passed, MaxObjects or MaxBytes.
        QVERIFY2(m_boxes->requests.first().text.contains(cause), qPrintable(m_boxes->requests.first().text));
        QTest::qWait(20);
        QCOMPARE(v->CurrentDiagram(), shown);
        QCOMPARE(v->ShownName(), QStringLiteral("MAIN"));
    }

    void diagramBeyondItsLimitsIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("cause");   // empty: the file loads
        // Short names for the text, line-points and all-points limits.
        const int text = DiagramFile::MaxTextLength, line = DiagramFile::MaxLinePoints, all = DiagramFile::MaxPoints;
        QTest::newRow("a text at the limit") << "text" << text << QString();
        QTest::newRow("a text one character longer") << "text" << text + 1 << QString::number(text);
        QTest::newRow("a hint one character longer") << "hint" << text + 1 << QString::number(text);
        QTest::newRow("a line of the most points") << "points" << line << QString();
        QTest::newRow("a line of one point more") << "points" << line + 1 << QString::number(line);
        QTest::newRow("a line whose points take too long a text") << "longpoints" << line << QString::number(line);
        // Each line has two points: MaxPoints/2 lines hold at most MaxPoints points in all, and
        // one line more goes past it; were the limit 10, 5 lines make 10 points and 6 make 12.
        QTest::newRow("lines of the most points together") << "lines" << all / 2 << QString();
        QTest::newRow("lines of two points more together") << "lines" << all / 2 + 1 << QString::number(all);
    }
    void diagramBeyondItsLimitsIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(int, count);
        QFETCH(QString, cause);
        showHome();
        TFormPNS *v = viewer();
        Diagram *shown = v->CurrentDiagram();
        Diagram d;
        auto *b = block(d, "X", "ORDERS", "PC", QRectF(100, 100, 60, 30));
        // A text or hint of `count` characters; other kinds leave the block's text as its name.
        if (kind == "text")
            b->setStrings(QString(count, QChar(0x6D41)));
        else if (kind == "hint")
            b->setHint(QString(count, QLatin1Char('h')));
        const auto addLine = [&d](const QString &name, const QList<QPointF> &points) {
            auto *l = new KxnDgmPolyLine;
            l->setName(name);
            l->setPoints(points);
            d.add(l);
        };
        if (kind == "points" || kind == "longpoints") {
            QList<QPointF> points;
            // The points stay in a 500 by 300 area: x = i mod 500, y = 7i mod 300; e.g. i = 100
            // gives (100, 100).
            for (int i = 0; i < count; ++i)
                points << QPointF(i % 500, (i * 7) % 300);
            addLine(QStringLiteral("P"), points);
        } else if (kind == "lines") {
            // Line i runs straight down at x = i mod 500, from y 0 to 300.
            for (int i = 0; i < count; ++i)
                addLine(QStringLiteral("L%1").arg(i), {QPointF(i % 500, 0), QPointF(i % 500, 300)});
        }
        QByteArray file = DiagramFile::save(d);
        if (kind == "longpoints") {
            // The same number of points, each written with needless digits.
            const qsizetype at = file.indexOf(" Points=\"") + 9;
            // at, 9 characters past the start of ' Points="' (its length), is the value's first
            // character; end is its closing quote.
            const qsizetype end = file.indexOf('"', at);
            QByteArray points = file.mid(at, end - at);
            // The value is cut out, widened at each comma and put back between the unchanged parts
            // before and after it.
            points.replace(",", ".0000000000000000000000000000000000000000000000000000000000000,");
            file = file.left(at) + points + file.mid(end);
        }
        m_fx->write("System/Diagrams/STD/LIMITS.pnd", file);
        const bool loaded = v->LoadDiagramFile(m_fx->path("System/Diagrams/STD/LIMITS.pnd"));
        // The file loads exactly when the row names no limit.
        QCOMPARE(loaded, cause.isEmpty());
        if (loaded) {
            QCOMPARE(m_boxes->requests.size(), 0);
            // Once shown, the viewer's diagram holds as many objects as the one saved.
            QTRY_COMPARE(v->CurrentDiagram()->count(), d.count());
            return;
        }
        QCOMPARE(m_boxes->requests.size(), 1);
        QVERIFY(m_boxes->requests.first().text.startsWith(QStringLiteral("版本不符!")));
        QVERIFY2(m_boxes->requests.first().text.contains(cause), qPrintable(m_boxes->requests.first().text));
        QTest::qWait(20);
        QCOMPARE(v->CurrentDiagram(), shown);
        QCOMPARE(v->ShownName(), QStringLiteral("MAIN"));
    }

    void textsXmlCannotCarryAreKept_data()
    {
        QTest::addColumn<QString>("text");
        // A lone high surrogate in the middle of the text.
        QTest::newRow("half of a surrogate pair") << QStringLiteral("接单") + QChar(0xD83D) + QStringLiteral("确认");
        QTest::newRow("a lone second half, a pair and a backslash")
            << QChar(0xDE00) + QStringLiteral("\\u0041 ") + QString::fromUcs4(U"\U0001F600");
        // U+0001 and U+FFFF, neither of which XML 1.0 allows in text.
        QTest::newRow("a control character and U+FFFF") << QStringLiteral("a") + QChar(0x01) + QChar(0xFFFF);
    }
    void textsXmlCannotCarryAreKept()
    {
        // A diagram from a UTF-16 file holds a text XML cannot carry; the viewer shows it,
        // and saving the viewer's diagram over the file keeps the text, as read again.
        QFETCH(QString, text);
        Diagram d;
        block(d, "U", "ORDERS", "PC", QRectF(20, 20, 120, 60))->setStrings(QStringLiteral("@@"));
        QString xml = QString::fromUtf8(DiagramFile::save(d));
        // The declaration must say UTF-16 to match the bytes written below.
        xml.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"UTF-16\""));
        const QString fromFile = QStringLiteral("接单") + QChar(0xD83D) + QStringLiteral("确认");
        // The lone surrogate goes into the file itself; the save was made with @@ so that it held
        // only plain text.
        xml.replace(QStringLiteral("@@"), fromFile);
        // FF FE is the little-endian byte order mark; the text's UTF-16 code units follow, two
        // bytes each.
        QByteArray utf16("\xFF\xFE");
        utf16.append(reinterpret_cast<const char *>(xml.utf16()), xml.size() * 2);
        const QString fileName = m_fx->path("System/Diagrams/STD/UTF16.pnd");
        m_fx->write("System/Diagrams/STD/UTF16.pnd", utf16);

        showHome();
        TFormPNS *v = viewer();
        QVERIFY(v->LoadDiagramFile(fileName));
        // object("U") is null until the diagram is shown, so the wait compares an empty text until
        // then.
        QTRY_COMPARE(object("U") ? qobject_cast<DiagramBlock *>(object("U"))->strings() : QString(), fromFile);
        select({"U"});
        // The new text is set through the inspector, then the viewer's diagram is saved over the
        // same file.
        QVERIFY(v->PropertyWindow()->Inspector()->SetPropertyText("Strings", text));
        QString error;
        QVERIFY2(DiagramFile::saveToFile(*v->CurrentDiagram(), fileName, &error), qPrintable(error));
        Diagram again;
        QVERIFY2(DiagramFile::loadFromFile(again, fileName, TFormPNS::Registry(), &error), qPrintable(error));
        auto *u = qobject_cast<DiagramBlock *>(again.find("U"));
        QVERIFY(u);
        QCOMPARE(u->strings(), text);
        // The target is read back too, so the rest of the block survived the odd text.
        QCOMPARE(u->property("Target").toString(), QStringLiteral("ORDERS"));
    }

    void hugeBlockIsPaintedWithinBoundedMemory()
    {
        // One block 18,030,120 units wide, shown and painted by the viewer: what is
        // painted is drawn, not kept as a picture of the block's whole size.
        Diagram wide;
        // At four bytes per pixel, a picture of W at full size would take 18,030,120 × 60 × 4 =
        // 4,327,228,800 bytes, far above the 256 MiB allowed below.
        block(wide, "W", "ORDERS", "PC", QRectF(0, 0, 18030120, 60));
        // A block of ordinary size beside it.
        block(wide, "N", "ORDERS", "PC", QRectF(0, 100, 120, 60));
        QString error;
        QVERIFY2(DiagramFile::saveToFile(wide, m_fx->path("System/Diagrams/STD/WIDE.pnd"), &error), qPrintable(error));
        showHome();
        TFormPNS *v = viewer();
        v->resize(800, 600);
        // Resident memory in bytes, from the second field of /proc/self/statm counted in 4096-byte
        // pages; 0 if the file cannot be opened.
        const auto resident = [] {
            QFile f(QStringLiteral("/proc/self/statm"));
            if (!f.open(QIODevice::ReadOnly))
                return qint64(0);
            return f.readAll().simplified().split(' ').value(1).toLongLong() * 4096;
        };
        const qint64 before = resident();
        QVERIFY(v->LoadDiagramFile(m_fx->path("System/Diagrams/STD/WIDE.pnd")));
        // Waits until the view has a scene and W is in the shown diagram.
        QTRY_VERIFY(v->View()->scene() && v->CurrentDiagram()->find("W"));
        // Painted twice (a stamp is kept from the second drawing on), scaled as shown.
        for (int i = 0; i < 2; ++i)
            QVERIFY(!v->View()->viewport()->grab().isNull());
        // Halved, so painting at a new scale is measured too.
        v->View()->scale(0.5, 0.5);
        QVERIFY(!v->View()->viewport()->grab().isNull());
        QVERIFY(!v->View()->viewport()->grab().isNull());
        const qint64 grown = resident() - before;
        // Growth across the loading and four paintings must stay under 256 MiB.
        QVERIFY2(grown < 256LL * 1024 * 1024, qPrintable(QString::number(grown)));
    }

    void hugeBlockIsPaintedOnlyWhereShown_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("as drawn") << 1.0;
        QTest::newRow("zoomed out") << 0.01;
        QTest::newRow("zoomed in") << 10.0;
    }
    void hugeBlockIsPaintedOnlyWhereShown()
    {
        // A block of a million units square with its gradient and shadow: the viewer
        // fills and strokes only the part it shows, however large the block.
        QFETCH(double, scale);
        Diagram huge;
        KxnDgmTargetBlockBase *b = block(huge, "H", "ORDERS", "PC", QRectF(0, 0, 1e6, 1e6));
        // The initial style gives the block a gradient and a shadow, both covering its whole area.
        QVERIFY(b->gradientVisible() && b->shadowVisible());
        QString error;
        QVERIFY2(DiagramFile::saveToFile(huge, m_fx->path("System/Diagrams/STD/HUGE.pnd"), &error), qPrintable(error));
        showHome();
        TFormPNS *v = viewer();
        v->resize(800, 600);
        QVERIFY(v->LoadDiagramFile(m_fx->path("System/Diagrams/STD/HUGE.pnd")));
        QTRY_VERIFY(v->CurrentDiagram()->find("H"));
        QGraphicsView *view = v->View();
        view->scale(scale, scale);
        // Centred on the block's middle, the viewport lies inside the block at each scale: at 0.01
        // the block is 10,000 pixels wide, at 10 it is 10,000,000.
        view->centerOn(QPointF(5e5, 5e5));
        // The view painted on a device that records, in device pixels and unclipped,
        // the extent of every shape it is given.
        const QRect shown = view->viewport()->rect();
        ExtentRecorder recorder(shown.size());
        QPainter painter(&recorder);
        // Target and source are both the viewport's rectangle, so the recorded device pixels line
        // up with the viewport's.
        view->render(&painter, shown, shown);
        painter.end();
        const QRectF drawn = recorder.extent();
        QVERIFY(!drawn.isEmpty());
        // Everything drawn must lie within the viewport widened by 100 pixels on each side; e.g.
        // for an 800 by 600 viewport, x from -100 to 900 and y from -100 to 700.
        QVERIFY2(QRectF(shown.adjusted(-100, -100, 100, 100)).contains(drawn),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())));
    }

    void openDialogOffersDiagrams()
    {
        showHome();
        TFormPNS *v = viewer();
        // The filter offered for opening includes *.pnd.
        QVERIFY(TFormPNS::DiagramFileFilter().contains(QLatin1String("*.pnd")));
        QString offered;
        // The hook is called in place of a file dialog; this one only notes the filter it is given
        // and returns no file.
        v->ChooseDiagramFile = [&offered](QWidget *) {
            offered = TFormPNS::DiagramFileFilter();
            return QString();
        };
        v->OpenDiagram();
        QVERIFY(!offered.isEmpty());
        const QString sales = m_fx->path("System/Diagrams/STD/SALES.pnd");
        // This time it returns SALES.pnd, which the viewer shows.
        v->ChooseDiagramFile = [sales](QWidget *) { return sales; };
        v->OpenDiagram();
        QTRY_COMPARE(v->ShownName(), QStringLiteral("SALES"));
        // The history starts again with the file opened.
        QCOMPARE(v->NavigationWindow()->HistoryTree()->topLevelItemCount(), 1);
        QCOMPARE(v->NavigationWindow()->HistoryTree()->topLevelItem(0)->text(0), QStringLiteral("销售流程"));
    }

    void layersShowAndHideAndWindowsClose()
    {
        showHome();
        TFormPNS *v = viewer();
        // Hiding the layer 销售 hides B2, which is on it; B1, on no layer, stays visible.
        m_pns->SetPnsLayerVisible("销售", false);
        QVERIFY(!object("B2")->isVisible());
        QVERIFY(object("B1")->isVisible());
        m_pns->SetPnsLayerVisible("销售", true);
        QVERIFY(object("B2")->isVisible());
        v->NavigationWindow()->show();
        v->PropertyWindow()->show();
        // Closes the navigation and property windows together.
        m_pns->ClosePnsRelForm();
        QVERIFY(v->NavigationWindow()->isHidden());
        QVERIFY(v->PropertyWindow()->isHidden());
        v->show();
        // close() is refused and the viewer only hides; ShowPnsViewer then shows the same window
        // again.
        QVERIFY(!v->close());
        QVERIFY(v->isHidden());
        m_pns->ShowPnsViewer();
        QVERIFY(!v->isHidden());
        QCOMPARE(viewer(), v);
    }

    void renameKeepsNamesUniqueAndLinesAttached()
    {
        showHome();
        TFormPNS *v = viewer();
        KxnPropertyInspector *insp = v->PropertyWindow()->Inspector();
        auto *line = qobject_cast<DiagramLine *>(object("L1"));
        auto *scene = qobject_cast<DiagramScene *>(v->View()->scene());
        QVERIFY(line && scene);
        auto *lineItem = static_cast<DiagramLineItem *>(scene->itemFor(line));
        QVERIFY(lineItem);
        // The line's route before any rename, to compare with afterwards.
        const QPainterPath route = lineItem->route();
        QVERIFY(!route.isEmpty());
        select({"B1"});
        // Typed in the inspector's editor, as the user renames.
        const auto typeName = [insp](const QString &text) {
            QTreeWidgetItem *item = insp->findItems("Name", Qt::MatchExactly | Qt::MatchRecursive).value(0);
            QVERIFY(item);
            // The Name row's value column is opened for editing; selectAll then makes what is
            // entered replace the old name, and Return commits it.
            insp->setCurrentItem(item, 1);
            insp->editItem(item, 1);
            const QModelIndex at = insp->currentIndex();
            auto *edit = qobject_cast<QLineEdit *>(insp->indexWidget(at));
            QVERIFY(edit);
            edit->selectAll();
            // A tab key would leave the editor: a text with tabs is pasted.
            if (text.contains(QLatin1Char('\t')))
                edit->insert(text);
            else
                QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key_Return);
            // The editor closes and goes.
            QTRY_VERIFY(!insp->indexWidget(at));
        };
        // Each refusal says why.
        const QList<std::pair<QString, QString>> refusals{{QStringLiteral("B2"), QStringLiteral("名称已被其他物件使用")},
                                                          {QStringLiteral("b2"), QStringLiteral("名称已被其他物件使用")},
                                                          {QStringLiteral(" B2\t"), QStringLiteral("名称已被其他物件使用")},
                                                          {QStringLiteral("  "), QStringLiteral("名称不可空白")},
                                                          {QStringLiteral("\t"), QStringLiteral("名称不可空白")}};
        // The refused names are another object's name, the same in lower case, the same with a
        // space and a tab around it, and names of only spaces or a tab; so names compare without
        // case and with surrounding white space dropped.
        for (const auto &[refused, why] : refusals) {
            const qsizetype boxes = m_boxes->requests.size();
            typeName(refused);
            // B1 keeps its name after each refusal, on the object and in the inspector.
            QCOMPARE(object("B1") ? object("B1")->objectName() : QString(), QStringLiteral("B1"));
            QCOMPARE(insp->PropertyText("Name"), QStringLiteral("B1"));
            // Exactly one new message per refusal, and it starts with the expected reason.
            QTRY_COMPARE(m_boxes->requests.size(), boxes + 1);
            QVERIFY2(m_boxes->requests.last().text.startsWith(why), qPrintable(m_boxes->requests.last().text));
        }
        // No refusal left an undo step.
        QCOMPARE(v->UndoStack()->count(), 0);
        // Two objects never take one name.
        select({"B1", "B4"});
        // With two objects selected, a name is refused outright, since two objects cannot share
        // one.
        QVERIFY(!insp->SetPropertyText("Name", QStringLiteral("B9")));
        select({"B1"});
        typeName(QStringLiteral("B9"));
        QVERIFY(object("B9"));
        // The line follows the rename: its source is now B9.
        QCOMPARE(line->sourceBlock(), QStringLiteral("B9"));
        QCOMPARE(lineItem->route(), route);   // still drawn between its blocks
        QCOMPARE(v->UndoStack()->count(), 1);
        // One undo puts B1 back on the block and on the line, with the route as before.
        v->UndoStack()->undo();
        QVERIFY(object("B1"));
        QCOMPARE(line->sourceBlock(), QStringLiteral("B1"));
        QCOMPARE(lineItem->route(), route);
    }

    // The inspector refuses, as it is entered, a value the diagram file could not hold,
    // saying the limit; the object keeps its value and no undo step is added.
    void inspectorRefusesValuesBeyondTheFilesLimits_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("limit");   // empty: taken
        // The limits as the causes are expected to contain them, the coordinate written with 17
        // significant digits.
        const QString text = QString::number(DiagramFile::MaxTextLength);
        const QString coordinate = QString::number(DiagramFile::MaxCoordinate, 'g', 17);
        // A text of exactly MaxTextLength characters is still taken.
        QTest::newRow("a text at the limit") << "Strings" << QString(DiagramFile::MaxTextLength, QChar(0x6D41)) << QString();
        QTest::newRow("a text of 5000 characters") << "Strings" << QString(5000, QChar(0x6D41)) << text;
        QTest::newRow("a hint of 5000 characters") << "Hint" << QString(5000, QLatin1Char('h')) << text;
        QTest::newRow("a name of 10000 characters") << "Name" << QString(10000, QLatin1Char('N')) << text;
        // A lone surrogate is taken, since the file can write it escaped.
        QTest::newRow("half of a pair (written escaped)") << "Strings" << QStringLiteral("a") + QChar(0xD800) << QString();
        // NaN, infinity, 1e308, 1e999 and, for the angle, -1e300 are each refused with the
        // coordinate limit.
        QTest::newRow("left NaN") << "Left" << "nan" << coordinate;
        QTest::newRow("left infinite") << "Left" << "inf" << coordinate;
        QTest::newRow("left 1e308") << "Left" << "1e308" << coordinate;
        QTest::newRow("left 1e999") << "Left" << "1e999" << coordinate;
        QTest::newRow("an angle of -1e300") << "Angle" << "-1e300" << coordinate;
        // -9999999 is taken, so the coordinate limit lies beyond it.
        QTest::newRow("left far but within") << "Left" << "-9999999" << QString();
    }
    void inspectorRefusesValuesBeyondTheFilesLimits()
    {
        QFETCH(QString, property);
        QFETCH(QString, text);
        QFETCH(QString, limit);
        showHome();
        TFormPNS *v = viewer();
        KxnPropertyInspector *insp = v->PropertyWindow()->Inspector();
        select({"B2"});
        const QString before = insp->PropertyText(property);
        const int steps = v->UndoStack()->count();
        QString cause;
        // cause receives the reason when the value is refused.
        const bool taken = insp->SetPropertyText(property, text, &cause);
        QCOMPARE(taken, limit.isEmpty());
        if (taken) {
            QCOMPARE(v->UndoStack()->count(), steps + 1);
            return;
        }
        QVERIFY2(cause.contains(limit), qPrintable(cause));
        // On refusal, the inspector still shows the old value and the undo count is unchanged.
        QCOMPARE(insp->PropertyText(property), before);
        QCOMPARE(v->UndoStack()->count(), steps);
    }

    void inspectorEditsUndoAndSave()
    {
        showHome();
        TFormPNS *v = viewer();
        TFormDiagramObjInsp *window = v->PropertyWindow();
        KxnPropertyInspector *insp = window->Inspector();
        // Nothing selected: the diagram itself.
        QCOMPARE(insp->Objects(), (QList<QObject *>{v->CurrentDiagram()}));
        // With nothing selected, the inspector edits the diagram, whose only listed property is
        // Color.
        QCOMPARE(insp->PropertyNames(), QStringList{"Color"});
        select({"B1"});
        // The panel names the one selected object.
        QCOMPARE(window->PanelName()->text(), QStringLiteral("B1"));
        QCOMPARE(insp->PropertyText("Target"), QStringLiteral("sales"));
        // The category 导览 is among the inspector's categories for B1.
        QVERIFY(insp->Categories().contains(QStringLiteral("导览")));
        auto *b1 = qobject_cast<KxnDgmTargetBlockBase *>(object("B1"));

        QVERIFY(insp->SetPropertyText("Strings", QStringLiteral("接单\n确认")));
        QCOMPARE(b1->strings(), QStringLiteral("接单\n确认"));
        // A pen width that is not a number is refused and adds no step, so the undo below reverts
        // the text.
        QVERIFY(!insp->SetPropertyText("PenWidth", QStringLiteral("wide")));   // no value of it
        v->UndoStack()->undo();
        QCOMPARE(b1->strings(), QStringLiteral("B1"));
        QCOMPARE(insp->PropertyText("Strings"), QStringLiteral("B1"));
        v->UndoStack()->redo();
        QCOMPARE(b1->strings(), QStringLiteral("接单\n确认"));
        QVERIFY(DiagramFile::save(*v->CurrentDiagram()).contains("Strings=\"接单&#10;确认\""));

        // Through the editor, as the user edits.
        QTreeWidgetItem *penWidth = insp->findItems("PenWidth", Qt::MatchExactly | Qt::MatchRecursive).value(0);
        QVERIFY(penWidth);
        insp->setCurrentItem(penWidth, 1);
        insp->editItem(penWidth, 1);
        // The editor for the integer PenWidth is a spin box, found among the inspector's children.
        auto *spin = insp->findChild<QSpinBox *>();
        QVERIFY(spin);
        spin->setValue(5);
        QTest::keyClick(spin, Qt::Key_Return);
        QTRY_COMPARE(b1->penWidth(), 5);
        // Two steps now: the text and the pen width.
        QCOMPARE(v->UndoStack()->count(), 2);

        // The place is kept for the next selection; several objects share one step.
        select({"B2"});
        // The current property stays PenWidth when the selection changes.
        QCOMPARE(insp->CurrentProperty(), QStringLiteral("PenWidth"));
        select({"B2", "L1"});
        // With several objects selected, the panel name is empty.
        QVERIFY(window->PanelName()->text().isEmpty());
        // Only properties that all selected objects share are listed: Layer, but not the block's
        // Shape.
        QVERIFY(insp->PropertyNames().contains("Layer"));
        QVERIFY(!insp->PropertyNames().contains("Shape"));
        QCOMPARE(insp->PropertyText("Layer"), QString());   // they differ
        // One set changes both objects and makes one step; the undo puts back each object's own
        // layer, none for L1 and 销售 for B2.
        QVERIFY(insp->SetPropertyText("Layer", QStringLiteral("采购")));
        QCOMPARE(object("L1")->layer(), QStringLiteral("采购"));
        QCOMPARE(object("B2")->layer(), QStringLiteral("采购"));
        v->UndoStack()->undo();
        QCOMPARE(object("L1")->layer(), QString());
        QCOMPARE(object("B2")->layer(), QStringLiteral("销售"));
    }
};

// QTEST_MAIN creates the application the widgets need and runs each private slot as a test, with
// init and cleanup around each.
QTEST_MAIN(TestPnsViewer)
#include "tst_pnsviewer.moc"
