// The diagram kernel: model, file round trip, layers, scene views, clicks, registry.
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramArrowBlock.h"
#include "platform/diagram/DiagramBlock.h"
#include "platform/diagram/DiagramBlockItem.h"
#include "platform/diagram/DiagramFile.h"
#include "platform/diagram/DiagramLine.h"
#include "platform/diagram/DiagramLineItem.h"
#include "platform/diagram/DiagramPropertyCommand.h"
#include "platform/diagram/DiagramRegistry.h"
#include "platform/diagram/DiagramScene.h"

#include <QGraphicsView>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

namespace {

// Every saved property of a and b, as the file writes them, side by side.
void compareSaved(const QObject &a, const QObject &b)
{
    // The class names must match before any property is compared.
    QCOMPARE(QString::fromLatin1(a.metaObject()->className()), QString::fromLatin1(b.metaObject()->className()));
    const QMetaObject *mo = a.metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        // Properties the file does not write are skipped, so only saved state is checked.
        if (!DiagramFile::isSaved(p))
            continue;
        // Values are compared as the text the file would hold, so two values count as equal when
        // they save alike. The property name labels a failure.
        QVERIFY2(DiagramFile::valueToText(p.read(&a), p) == DiagramFile::valueToText(p.read(&b), p), p.name());
    }
}

// The largest difference of one colour channel between two images of one size.
int maxChannelDifference(const QImage &a, const QImage &b)
{
    // The largest channel difference between two images of one size. Values range from 0 to 255
    // and include alpha. The loop walks a's size, so b must be at least as large.
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return most;
}

QImage renderScene(QGraphicsScene &scene, const QRectF &source, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // White fill means areas nothing covers compare as white in both renders.
    image.fill(Qt::white);
    QPainter p(&image);
    // The source rectangle of the scene is scaled onto the whole image. The scale is the image
    // size over the source size.
    scene.render(&p, QRectF(QPointF(0, 0), size), source);
    return image;
}

} // namespace

// Slots are declared here and defined below in the same order.
class TestDiagramKernel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shapesHaveOutlinesAndLinks();
    void saveLoadKeepsEveryProperty();
    void loadRefusesNewerVersionAndKeepsDiagram();
    void unknownClassLoadsAsPlaceholder();
    void unknownAttributesSavedAsRead_data();
    void unknownAttributesSavedAsRead();
    void linkPointsOfAnotherShapeKept();
    void layersShowAndHide();
    void clickReportsObject();
    void lineFollowsBlock();
    void rotationLock();
    void registryKeepsOrderAndReplaces();
    void routes_data();
    void routes();
    void propertyChangesUndo();
    void repeatedBlocksDrawAsEachAlone_data();
    void repeatedBlocksDrawAsEachAlone();
};

void TestDiagramKernel::shapesHaveOutlinesAndLinks()
{
    // Every listed shape must draw something inside its 100 by 60 rectangle, allowing 0.01 for
    // rounding, and offer at least one link point.
    for (const QString &shape : DiagramShapes::names()) {
        const QPainterPath p = DiagramShapes::path(shape, QRectF(0, 0, 100, 60));
        QVERIFY2(!p.isEmpty(), qPrintable(shape));
        QVERIFY2(QRectF(-0.01, -0.01, 100.02, 60.02).contains(p.boundingRect()), qPrintable(shape));
        QVERIFY2(!DiagramShapes::linkPoints(shape).isEmpty(), qPrintable(shape));
    }
    // The decision diamond touches the middle of every side, not the corners.
    const QPainterPath d = DiagramShapes::path(QString::fromLatin1(DiagramShapes::Decision), QRectF(0, 0, 100, 60));
    // The centre is inside the diamond, and a point 3 units from the corner is outside it.
    QVERIFY(d.contains(QPointF(50, 30)));
    QVERIFY(!d.contains(QPointF(3, 3)));
    // An unknown shape draws as a rectangle.
    QCOMPARE(DiagramShapes::path(QStringLiteral("NoSuchShape"), QRectF(0, 0, 10, 10)).boundingRect(), QRectF(0, 0, 10, 10));
}

void TestDiagramKernel::saveLoadKeepsEveryProperty()
{
    Diagram d;
    d.setColor(QColor(250, 240, 230));
    auto *b = new DiagramBlock;
    b->setName(QStringLiteral("Start"));
    // A Chinese layer name exercises text outside ASCII in the saved file.
    b->setLayer(QStringLiteral("销售"));
    b->setHint(QStringLiteral("hint"));
    b->setCursor(Qt::PointingHandCursor);
    b->setRect(QRectF(10.5, 20.25, 120, 70));
    b->setAngle(30);
    b->setRestrictions(DiagramBlock::crNoMove | DiagramBlock::crNoRotation);
    b->setShape(QString::fromLatin1(DiagramShapes::Document));
    // The text holds a newline, an ampersand and angle brackets, which the file must escape and
    // restore.
    b->setStrings(QStringLiteral("订单\n第二行 & <x>"));
    b->setAlignment(DiagramBlock::taLeftJustify);
    QFont f(QStringLiteral("DejaVu Sans"), 11);
    f.setBold(true);
    b->setFont(f);
    b->setFontColor(QColor(128, 0, 0));
    b->setColor(QColor(1, 2, 3));
    b->setTransparent(true);
    b->setGradientVisible(true);
    b->setGradientStartColor(QColor(255, 128, 64));
    b->setGradientEndColor(QColor(Qt::white));
    b->setGradientDirection(DiagramBlock::gdVertOutIn);
    b->setShadowVisible(true);
    b->setShadowOffsetX(4);
    b->setShadowOffsetY(-2);
    b->setShadowColor(QColor(192, 192, 192));
    b->setPenColor(QColor(9, 8, 7));
    b->setPenWidth(3);
    b->setPenStyle(DiagramControl::psDashDot);
    b->setSelColor(QColor(7, 7, 7));
    b->setLinkPoints({{0, 0.25}, {1, 0.75}});
    // The block is saved hidden, so visibility must round-trip too.
    b->setVisible(false);
    d.add(b);
    auto *a = new DiagramArrowBlock;
    a->setName(QStringLiteral("Arrow"));
    a->setShape(QString::fromLatin1(DiagramShapes::ChevronArrow));
    a->setShaftWidth(100);
    a->setShaftLength(40);
    d.add(a);
    auto *l = new DiagramLine;
    l->setName(QStringLiteral("L1"));
    l->setRoute(DiagramLine::lrBezier);
    // Lines refer to blocks by name, so the names given above must match.
    l->setSourceBlock(QStringLiteral("Start"));
    l->setSourceLinkIndex(1);
    l->setTargetBlock(QStringLiteral("Arrow"));
    l->setPoints({{0, 0}, {5.5, 6}, {7, 8}, {100, 1}});
    l->setPenColor(QColor(255, 128, 64));
    l->setPenWidth(2);
    l->setSelPenColor(QColor(255, 0, 0));
    l->setSourceArrow(DiagramLine::ahDiamond);
    l->setSourceArrowSize(7);
    l->setTargetArrow(DiagramLine::ahSolidArrow);
    l->setTargetArrowColor(QColor(255, 128, 64));
    l->setStrings(QStringLiteral("是"));
    d.add(l);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("flow.pnd"));
    QString error;
    QVERIFY2(DiagramFile::saveToFile(d, file, &error), qPrintable(error));

    // Loading needs a registry that knows the kernel classes to create each object. Saving did not
    // need it.
    DiagramRegistry reg;
    reg.registerKernelClasses();
    Diagram loaded;
    QVERIFY2(DiagramFile::loadFromFile(loaded, file, reg, &error), qPrintable(error));
    QCOMPARE(loaded.count(), d.count());
    QCOMPARE(loaded.color(), d.color());
    // Objects are compared in order, so loading must keep the saved order.
    for (qsizetype i = 0; i < d.count(); ++i)
        compareSaved(*d.objects().at(i), *loaded.objects().at(i));
    // Saved again, byte for byte the same file.
    QCOMPARE(DiagramFile::save(loaded), DiagramFile::save(d));
}

void TestDiagramKernel::loadRefusesNewerVersionAndKeepsDiagram()
{
    DiagramRegistry reg;
    reg.registerKernelClasses();
    Diagram d;
    d.add(new DiagramBlock);
    QString error;
    // A newer version is refused and the error names it. The diagram keeps its one block.
    QVERIFY(!DiagramFile::load(d, "<KxDiagram version=\"99\"><Object class=\"DiagramBlock\"/></KxDiagram>", reg, &error));
    QVERIFY(error.contains(QLatin1String("99")));
    QCOMPARE(d.count(), 1);
    // A root element other than KxDiagram is refused.
    QVERIFY(!DiagramFile::load(d, "<Other/>", reg, &error));
    // A value that cannot be read as a number is refused, and the error names the attribute.
    QVERIFY(!DiagramFile::load(d, "<KxDiagram version=\"1\"><Object class=\"DiagramBlock\" Width=\"wide\"/></KxDiagram>", reg, &error));
    QVERIFY(error.contains(QLatin1String("Width")));
    // Truncated XML is refused.
    QVERIFY(!DiagramFile::load(d, "<KxDiagram version=\"1\"><Object", reg, &error));
    // A declaration without its version is not XML, whichever reader reads it.
    QVERIFY(!DiagramFile::load(d, "<?xml encoding=\"UTF-8\"?><KxDiagram version=\"1\"/>", reg, &error));
    // None of the refused loads changed the diagram.
    QCOMPARE(d.count(), 1);
}

void TestDiagramKernel::unknownClassLoadsAsPlaceholder()
{
    // The registry is left empty, so even a known class would be unknown here.
    DiagramRegistry reg;
    Diagram d;
    const QByteArray text = "<KxDiagram version=\"1\"><Object class=\"FancyBlock\" Name=\"F\" Left=\"5\" Sparkle=\"3\"/></KxDiagram>";
    QString error;
    QVERIFY2(DiagramFile::load(d, text, reg, &error), qPrintable(error));
    QCOMPARE(d.count(), 1);
    DiagramControl *o = d.objects().first();
    QVERIFY(o->isPlaceholder());
    QCOMPARE(o->diagramClassName(), QStringLiteral("FancyBlock"));
    // Left is still readable as a property of the placeholder.
    QCOMPARE(o->property("Left").toDouble(), 5.0);
    const QByteArray again = DiagramFile::save(d);
    QVERIFY(again.contains("class=\"FancyBlock\""));
    // The attribute no property takes is written back as it was read.
    QVERIFY(again.contains("Sparkle=\"3\""));
}

void TestDiagramKernel::unknownAttributesSavedAsRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("Sparkle");
    QTest::newRow("Chinese") << QStringLiteral("流程属性");
    QTest::newRow("Greek and Latin-1") << QStringLiteral("Ωmega_é");
    QTest::newRow("dotted and dashed") << QStringLiteral("x.y-z");
}

void TestDiagramKernel::unknownAttributesSavedAsRead()
{
    // Attributes no property takes (a newer program's, another script's) stay with their
    // object and their diagram, under their own names, and the file saved from them opens.
    QFETCH(QString, name);
    DiagramRegistry reg;
    reg.registerKernelClasses();
    // The attributes sit on the Diagram element, on a known class and on the unknown class Gadget.
    // The escapes &amp; and &lt;/&gt; must come back decoded on load.
    const QByteArray text = QStringLiteral("<KxDiagram version=\"1\"><Diagram %1=\"d&amp;1\"/>"
                                           "<Object class=\"DiagramBlock\" Name=\"B\" %1=\"值 &lt;2&gt;\" Left=\"5\"/>"
                                           "<Object class=\"Gadget\" %1=\"3\"/></KxDiagram>")
                                .arg(name)
                                .toUtf8();
    Diagram d;
    QString error;
    QVERIFY2(DiagramFile::load(d, text, reg, &error), qPrintable(error));
    QCOMPARE(d.extraAttributes().value(name), QStringLiteral("d&1"));
    QCOMPARE(d.objects().at(0)->extraAttributes().items(), (QList<DiagramAttributes::Item>{{name, QStringLiteral("值 <2>")}}));
    // The extra attribute is kept apart from the object's properties, so no dynamic property
    // appears.
    QCOMPARE(d.objects().at(0)->dynamicPropertyNames(), QList<QByteArray>());
    QCOMPARE(d.objects().at(1)->extraAttributes().value(name), QStringLiteral("3"));
    const QByteArray saved = DiagramFile::save(d);
    Diagram again;
    QVERIFY2(DiagramFile::load(again, saved, reg, &error), qPrintable(error));
    QCOMPARE(again.extraAttributes(), d.extraAttributes());
    for (int i = 0; i < 2; ++i)
        QCOMPARE(again.objects().at(i)->extraAttributes(), d.objects().at(i)->extraAttributes());
    // Known attributes still load normally beside the extras.
    QCOMPARE(again.blocks().first()->left(), 5.0);
    // A second save is identical to the first.
    QCOMPARE(DiagramFile::save(again), saved);
}

void TestDiagramKernel::linkPointsOfAnotherShapeKept()
{
    // A block of every shape carrying another shape's link points keeps them through
    // a file: the file holds what differs from the block's own shape.
    DiagramRegistry reg;
    reg.registerKernelClasses();
    const QStringList shapes = DiagramShapes::names();
    for (const QString &shape : shapes) {
        for (const QString &other : {QString::fromLatin1(DiagramShapes::Rectangle), QString::fromLatin1(DiagramShapes::Document)}) {
            // When the other shape's points equal this shape's own, there is nothing to tell
            // apart, so the pair is skipped.
            if (DiagramShapes::linkPoints(other) == DiagramShapes::linkPoints(shape))
                continue;
            Diagram d;
            auto *b = new DiagramBlock;
            b->setShape(shape);
            b->setLinkPoints(DiagramShapes::linkPoints(other));
            d.add(b);
            // A second block keeps its own points. This checks that they are not stored as the
            // other shape's points.
            auto *own = new DiagramBlock;
            own->setShape(shape);
            d.add(own);
            Diagram loaded;
            QString error;
            QVERIFY2(DiagramFile::load(loaded, DiagramFile::save(d), reg, &error), qPrintable(error));
            const QString what = shape + QLatin1String(" with the points of ") + other;
            QVERIFY2(loaded.blocks().at(0)->linkPoints() == DiagramShapes::linkPoints(other), qPrintable(what));
            QVERIFY2(loaded.blocks().at(1)->linkPoints() == DiagramShapes::linkPoints(shape), qPrintable(shape));
        }
    }
}

void TestDiagramKernel::layersShowAndHide()
{
    Diagram d;
    // The last block has an empty layer and takes no part in layer switching.
    for (const char *layer : {"A", "B", "A", ""}) {
        auto *b = new DiagramBlock;
        b->setLayer(QString::fromLatin1(layer));
        d.add(b);
    }
    DiagramScene scene(&d);
    // Layers are listed once each, in first-seen order, and the empty layer is left out.
    QCOMPARE(d.layers(), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    // The return value is the number of objects switched: the two blocks on A.
    QCOMPARE(d.setLayerVisible(QStringLiteral("A"), false), 2);
    QList<bool> shown;
    for (DiagramControl *o : d.objects())
        shown << scene.itemFor(o)->isVisible();
    // The scene's items follow the layer change without any call to the scene.
    QCOMPARE(shown, QList<bool>({false, true, false, true}));
    d.setLayerVisible(QStringLiteral("A"), true);
    QVERIFY(scene.itemFor(d.objects().at(0))->isVisible());
    // Showing the layer also sets each object's Visible property back to true.
    QCOMPARE(d.objects().at(0)->property("Visible").toBool(), true);
}

void TestDiagramKernel::clickReportsObject()
{
    Diagram d;
    auto *b = new DiagramBlock;
    b->setName(QStringLiteral("B"));
    // The block covers x 20 to 100 and y 20 to 60, so (60, 40) is inside it and (150, 80) is not.
    b->setRect(QRectF(20, 20, 80, 40));
    d.add(b);
    DiagramScene scene(&d);
    // A fixed scene rectangle keeps mapFromScene stable for the clicks below.
    scene.setSceneRect(0, 0, 200, 100);
    QGraphicsView view(&scene);
    view.setFixedSize(220, 120);
    view.show();
    // Clicks only arrive once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicked(&scene, &DiagramScene::objectClicked);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(QPointF(60, 40)));
    QCOMPARE(clicked.count(), 1);
    // The signal's first argument is the clicked object itself.
    QCOMPARE(clicked.first().first().value<DiagramControl *>(), b);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(QPointF(150, 80)));
    // A click on empty scene adds no signal.
    QCOMPARE(clicked.count(), 1);
    // A hidden block is not clicked.
    b->setVisible(false);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(QPointF(60, 40)));
    QCOMPARE(clicked.count(), 1);
}

void TestDiagramKernel::lineFollowsBlock()
{
    Diagram d;
    auto *a = new DiagramBlock;
    a->setName(QStringLiteral("A"));
    a->setRect(QRectF(0, 0, 40, 20));
    auto *b = new DiagramBlock;
    b->setName(QStringLiteral("B"));
    b->setRect(QRectF(200, 0, 40, 20));
    auto *l = new DiagramLine;
    l->setSourceBlock(QStringLiteral("A"));
    l->setTargetBlock(QStringLiteral("B"));
    d.add(a);
    d.add(b);
    d.add(l);
    DiagramScene scene(&d);
    // Nearest link points: A's right middle, B's left middle.
    QCOMPARE(d.lineStart(l), QPointF(40, 10));
    QCOMPARE(d.lineEnd(l), QPointF(200, 10));
    auto *item = static_cast<DiagramLineItem *>(scene.itemFor(l));
    b->setTop(100);
    // Moving B changes the drawn route without any call on the item.
    QCOMPARE(item->route().currentPosition(), d.lineEnd(l));
    // B's top moved from 0 to 100, so its left middle moves from y 10 to y 110.
    QCOMPARE(d.lineEnd(l), QPointF(200, 110));
    // Deleting the block leaves the line at its free end.
    d.remove(b);
    QCOMPARE(item->route().currentPosition(), l->points().last());
}

void TestDiagramKernel::rotationLock()
{
    DiagramBlock b;
    // setAngle reports whether the angle was taken.
    QVERIFY(b.setAngle(45));
    b.setRestrictions(DiagramBlock::crNoRotation);
    QVERIFY(!b.setAngle(90));
    QCOMPARE(b.angle(), 45.0);
    b.setProperty("Angle", 10.0);
    // Setting the angle through the property system is refused by the lock as well.
    QCOMPARE(b.angle(), 45.0);
}

void TestDiagramKernel::registryKeepsOrderAndReplaces()
{
    DiagramRegistry reg;
    reg.registerClass<DiagramLine>(QStringLiteral("L"), QStringLiteral("X"));
    reg.registerClass<DiagramBlock>(QStringLiteral("B"), QStringLiteral("Y"));
    // DiagramArrowBlock is the second class in category X.
    reg.registerClass<DiagramArrowBlock>(QStringLiteral("Same"), QStringLiteral("X"));
    // Registering DiagramLine again replaces its caption but keeps its first position.
    reg.registerClass<DiagramLine>(QStringLiteral("L2"), QStringLiteral("X"));
    // Categories are listed in the order they were first used.
    QCOMPARE(reg.categories(), QStringList({QStringLiteral("X"), QStringLiteral("Y")}));
    const QList<DiagramClassInfo> x = reg.classes(QStringLiteral("X"));
    QCOMPARE(x.size(), 2);
    QCOMPARE(x.at(0).className, QStringLiteral("DiagramLine"));
    QCOMPARE(x.at(0).caption, QStringLiteral("L2"));
    std::unique_ptr<DiagramControl> o(reg.create(QStringLiteral("DiagramArrowBlock")));
    QVERIFY(qobject_cast<DiagramArrowBlock *>(o.get()));
    // An unknown class name gives a null object.
    QVERIFY(!reg.create(QStringLiteral("Nope")));
}

void TestDiagramKernel::routes_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<QList<QPointF>>("inner");
    QTest::addColumn<QPointF>("onRoute");
    // Every route runs from (0, 0) to (100, 100). A straight route passes (50, 50).
    QTest::newRow("straight") << int(DiagramLine::lrStraight) << QList<QPointF>() << QPointF(50, 50);
    // The side route turns at the middle x, so it passes (50, 0) on its first leg.
    QTest::newRow("side, wide: turns at middle x") << int(DiagramLine::lrSide) << QList<QPointF>() << QPointF(50, 0);
    QTest::newRow("poly through handle") << int(DiagramLine::lrPoly) << QList<QPointF>{{0, 100}} << QPointF(0, 50);
    QTest::newRow("arc through handle") << int(DiagramLine::lrArc) << QList<QPointF>{{100, 0}} << QPointF(100, 0);
    // The cubic at t = 0.5 is 0.125·P0 + 0.375·P1 + 0.375·P2 + 0.125·P3. That gives x = 37.5 +
    // 12.5 = 50 and y = 37.5 + 12.5 = 50.
    QTest::newRow("bezier") << int(DiagramLine::lrBezier) << QList<QPointF>{{100, 0}, {0, 100}} << QPointF(50, 50);
}

void TestDiagramKernel::routes()
{
    QFETCH(int, route);
    QFETCH(QList<QPointF>, inner);
    QFETCH(QPointF, onRoute);
    DiagramLine l;
    l.setRoute(DiagramLine::LineRoute(route));
    l.setPoints(QList<QPointF>{{0, 0}} + inner + QList<QPointF>{{100, 100}});
    // The end points are passed in explicitly rather than taken from the stored points.
    const QPainterPath p = l.routePath(QPointF(0, 0), QPointF(100, 100));
    QCOMPARE(QPointF(p.elementAt(0)), QPointF(0, 0));
    QVERIFY(QLineF(p.currentPosition(), QPointF(100, 100)).length() < 0.01);
    QPainterPathStroker s;
    s.setWidth(2);
    // With a stroke 2 wide, onRoute must lie within 1 unit of the path.
    QVERIFY2(s.createStroke(p).contains(onRoute), qPrintable(QStringLiteral("%1,%2").arg(onRoute.x()).arg(onRoute.y())));
}

void TestDiagramKernel::propertyChangesUndo()
{
    DiagramBlock b;
    b.setLeft(10);
    QUndoStack stack;
    stack.push(new DiagramPropertyCommand(&b, "Left", 20.0));
    // The merged step undoes straight back to 10, the value before the first command.
    stack.push(new DiagramPropertyCommand(&b, "Left", 30.0));   // merges with the step before
    stack.push(new DiagramPropertyCommand(&b, "Strings", QStringLiteral("新")));
    // Two steps remain: the merged Left change and the Strings change.
    QCOMPARE(stack.count(), 2);
    QCOMPARE(b.left(), 30.0);
    stack.undo();
    // Undo runs in reverse order, so the text is undone first.
    QCOMPARE(b.strings(), QString());
    stack.undo();
    QCOMPARE(b.left(), 10.0);
    stack.redo();
    QCOMPARE(b.left(), 30.0);
}

void TestDiagramKernel::repeatedBlocksDrawAsEachAlone_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("step");
    QTest::addColumn<bool>("shared");   // whether blocks of a row fall on the same pixel fractions
    QTest::newRow("half size, whole pixels") << 0.5 << 80.0 << true;
    // At scale 1 a step of 70.25 puts blocks at fractions .0, .25, .5, .75, .0, .25. Some blocks
    // share a fraction.
    QTest::newRow("one to one, quarter pixels") << 1.0 << 70.25 << true;
    // 1.3 × 77.7 = 101.01 pixels per step. Every block of a row falls on a different fraction.
    QTest::newRow("enlarged, odd fractions") << 1.3 << 77.7 << false;
}

void TestDiagramKernel::repeatedBlocksDrawAsEachAlone()
{
    // Blocks that look the same share one drawn body in a DiagramScene; the picture
    // is the one every block drawn by itself gives (outside a DiagramScene).
    QFETCH(double, scale);
    QFETCH(double, step);
    QFETCH(bool, shared);
    Diagram d;
    const QStringList shapes = {QStringLiteral("Terminal"), QStringLiteral("Decision"), QStringLiteral("Document"),
                                QStringLiteral("Database"), QStringLiteral("List")};
    for (int i = 0; i < 30; ++i) {
        auto *b = new DiagramBlock;
        // Six blocks per row, rows 0.6 steps apart. Each row has one shape and one gradient
        // colour.
        b->setRect(QRectF((i % 6) * step, (i / 6) * step * 0.6, 60, 32));
        b->setShape(shapes.at(i / 6 % shapes.size()));
        b->setGradientVisible(true);
        b->setGradientStartColor(i / 6 % 2 ? Qt::yellow : Qt::cyan);
        b->setGradientDirection(DiagramBlock::gdOutIn);
        b->setShadowVisible(true);
        b->setPenWidth(2);
        b->setStrings(QStringLiteral("B%1").arg(i));
        d.add(b);
    }
    DiagramScene scene(&d);
    QGraphicsScene alone;
    // A plain QGraphicsScene with one DiagramBlockItem per block gives the picture of each block
    // drawn by itself.
    for (DiagramBlock *b : d.blocks())
        alone.addItem(new DiagramBlockItem(b));
    const QRectF source(-10, -10, 600, 300);   // drawn at exactly the scale
    // At scale 0.5 the 600 by 300 source becomes a 300 by 150 image.
    const QSize size = (source.size() * scale).toSize();
    const QImage first = renderScene(scene, source, size);
    if (shared)
        QVERIFY(scene.blockStamps().count() < d.count());
    // Only rounding where antialiased edges are blended in another order; the second
    // drawing copies the body of the first block of each look too.
    const QImage reference = renderScene(alone, source, size);
    QVERIFY(maxChannelDifference(reference, first) <= 2);
    // A second render of the same scene must also stay within 2 of the reference.
    QVERIFY(maxChannelDifference(reference, renderScene(scene, source, size)) <= 2);
}

QTEST_MAIN(TestDiagramKernel)
#include "tst_diagramkernel.moc"
