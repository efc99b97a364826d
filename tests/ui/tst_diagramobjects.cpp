// The framework's diagram blocks, lines and arrow blocks: InitStyle, registration,
// files and navigation targets.
#include "framework/ui/diagram/KxDiagramArrows.h"
#include "framework/ui/diagram/KxDiagramBlocks.h"
#include "framework/ui/diagram/KxDiagramLines.h"
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramFile.h"
#include "platform/diagram/DiagramRegistry.h"
#include "platform/diagram/DiagramScene.h"
#include "platform/vcl/TColor.h"

#include <QGraphicsView>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Registers blocks, lines and arrows in that order, which is the category order registryCategories
// expects.
DiagramRegistry kxRegistry()
{
    DiagramRegistry r;
    RegisterKxDiagramBlocks(r);
    RegisterKxDiagramLines(r);
    RegisterKxDiagramArrows(r);
    return r;
}

// Converts a TColor integer into the QColor the diagram getters return.
QColor tc(int c) { return TColorToQColor(c); }

} // namespace

class TestDiagramObjects : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void colourConversion();
    void registryCategories_data();
    void registryCategories();
    void blockInitStyle_data();
    void blockInitStyle();
    void arrowInitStyle_data();
    void arrowInitStyle();
    void lineInitStyle();
    void initStyleOverridesTargetType();
    void targetPropertiesOnlyWhereNavigable();
    void everyClassSavedAndLoadedEqual();
    void clickReachesTarget();
};

// 4227327 is 0x4080FF, and the expected QColor(255,128,64) shows that the low byte is red and the
// high byte blue.
void TestDiagramObjects::colourConversion()
{
    QCOMPARE(tc(4227327), QColor(255, 128, 64));
}

// Each row lists a category's class names and captions in the order the registry returns them.
void TestDiagramObjects::registryCategories_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("KxBlock") << QStringLiteral("KxBlock")
                             << QStringList{"KxnDgmConnecterBlock", "KxnDgmBlock", "KxnDgmObjectBlock", "KxnDgmInputBlock",
                                            "KxnDgmDocumentBlock", "KxnDgmProcessBlock", "KxnDgmActionBlock",
                                            "KxnDgmDecisionBlock", "KxnDgmDatabaseBlock", "KxnDgmDataBlock",
                                            "KxnDgmListBlock", "KxnDgmCommentBlock", "KxnDgmTextBlock"}
                             << QStringList{"Connecter", "Block", "Object", "Input", "Document", "Process", "Action",
                                            "Decision", "Database", "Data", "List", "Comment", "TextBlock"};
    QTest::newRow("KxLine") << QStringLiteral("KxLine")
                            << QStringList{"KxnDgmLine", "KxnDgmSideLine", "KxnDgmPolyLine", "KxnDgmArc", "KxnDgmBezier"}
                            << QStringList{"Line", "SideLine", "PolyLine", "Arc", "Bezier"};
    QTest::newRow("KxArrow") << QStringLiteral("KxArrow")
                             << QStringList{"KxnDgmStandardArrowBlock", "KxnDgmDoubleArrowBlock", "KxnDgmQuadArrowBlock",
                                            "KxnDgmTripleArrowBlock", "KxnDgmChevronArrowBlock",
                                            "KxnDgmBlockSingleArrowBlock", "KxnDgmBlockDoubleArrowBlock",
                                            "KxnDgmCornerSingleArrowBlock", "KxnDgmCornerDoubleArrowBlock"}
                             << QStringList{"Standard Arrow", "Double Arrow", "Quad Arrow", "Triple Arrow",
                                            "Chevron Arrow", "BlockSingle Arrow", "BlockDouble Arrow",
                                            "CornerSingle Arrow", "CornerSingle Arrow"};
}

// Checks the category list, then creates every class in the row's category and checks that the
// created object's class name equals its registered name, and finally compares the names and
// captions in order.
void TestDiagramObjects::registryCategories()
{
    QFETCH(QString, category);
    QFETCH(QStringList, classes);
    QFETCH(QStringList, captions);
    const DiagramRegistry r = kxRegistry();
    QCOMPARE(r.categories(), QStringList({"KxBlock", "KxLine", "KxArrow"}));
    QStringList gotClasses, gotCaptions;
    for (const DiagramClassInfo &info : r.classes(category)) {
        gotClasses << info.className;
        gotCaptions << info.caption;
        // The unique_ptr deletes each test instance at the end of its loop turn.
        std::unique_ptr<DiagramControl> o(r.create(info.className));
        QCOMPARE(QString::fromLatin1(o->metaObject()->className()), info.className);
    }
    QCOMPARE(gotClasses, classes);
    QCOMPARE(gotCaptions, captions);
}

void TestDiagramObjects::blockInitStyle_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("targetType");
    QTest::addColumn<bool>("gradient");
    // A negative value skips the gradient colour checks, for rows without a gradient.
    QTest::addColumn<int>("gradStart");     // TColor; -1: not checked
    QTest::addColumn<int>("direction");
    QTest::addColumn<QSizeF>("size");       // invalid: unchanged
    QTest::addColumn<int>("penWidth");
    QTest::addColumn<int>("penColor");
    QTest::addColumn<int>("fontColor");
    QTest::addColumn<bool>("shadow");
    QTest::addColumn<bool>("noRotation");
    // A default QSizeF is invalid, which marks rows whose size InitStyle leaves alone.
    const QSizeF keep;
    const int td = DiagramBlock::gdTopBottom;
    QTest::newRow("Connecter") << "KxnDgmConnecterBlock" << "DG" << true << 4227327 << td << QSizeF(50, 50) << 2 << int(clWhite) << int(clMaroon) << true << true;
    QTest::newRow("Block") << "KxnDgmBlock" << "" << false << -1 << td << keep << 1 << int(clGray) << int(clBlack) << false << true;
    QTest::newRow("Object") << "KxnDgmObjectBlock" << "DG" << false << -1 << td << keep << 2 << int(clWhite) << 8404992 << false << false;
    QTest::newRow("Input") << "KxnDgmInputBlock" << "PC" << true << int(clGray) << td << keep << 2 << int(clWhite) << 8404992 << true << true;
    QTest::newRow("Document") << "KxnDgmDocumentBlock" << "PC" << true << int(clYellow) << td << keep << 2 << int(clWhite) << 8404992 << true << true;
    QTest::newRow("Process") << "KxnDgmProcessBlock" << "PC" << true << 16744448 << td << keep << 2 << int(clWhite) << 8404992 << true << true;
    QTest::newRow("Action") << "KxnDgmActionBlock" << "PC" << true << 8454016 << td << keep << 2 << int(clWhite) << 4210688 << true << true;
    QTest::newRow("Decision") << "KxnDgmDecisionBlock" << "PC" << true << 12615935 << td << keep << 2 << int(clWhite) << int(clPurple) << true << true;
    QTest::newRow("Database") << "KxnDgmDatabaseBlock" << "" << true << int(clGray) << int(DiagramBlock::gdRightLeft) << QSizeF(64, 70) << 2 << int(clWhite) << 8404992 << true << true;
    QTest::newRow("Data") << "KxnDgmDataBlock" << "" << true << int(clGray) << td << QSizeF(100, 50) << 2 << int(clWhite) << 8404992 << true << true;
    QTest::newRow("List") << "KxnDgmListBlock" << "" << false << -1 << td << QSizeF(100, 200) << 1 << int(clBlack) << int(clTeal) << false << false;
    QTest::newRow("Comment") << "KxnDgmCommentBlock" << "FI" << false << -1 << td << keep << 1 << int(clWhite) << int(clOlive) << true << true;
    QTest::newRow("TextBlock") << "KxnDgmTextBlock" << "" << false << -1 << td << keep << 0 << int(clBlack) << 8404992 << false << false;
}

// Applies InitStyle through the property system, then checks each style value from the row; the
// size is compared with the row's size, or with the size before when the row's size is invalid.
void TestDiagramObjects::blockInitStyle()
{
    QFETCH(QString, cls);
    QFETCH(QString, targetType);
    QFETCH(bool, gradient);
    QFETCH(int, gradStart);
    QFETCH(int, direction);
    QFETCH(QSizeF, size);
    QFETCH(int, penWidth);
    QFETCH(int, penColor);
    QFETCH(int, fontColor);
    QFETCH(bool, shadow);
    QFETCH(bool, noRotation);
    const DiagramRegistry r = kxRegistry();
    std::unique_ptr<DiagramControl> o(r.create(cls));
    auto *b = qobject_cast<DiagramBlock *>(o.get());
    QVERIFY(b);
    const QSizeF before(b->width(), b->height());
    QVERIFY(b->setProperty("InitStyle", true));
    QCOMPARE(b->property("InitStyle").toBool(), false);   // write-only: reads nothing back
    QCOMPARE(b->property("TargetType").toString(), targetType);
    QCOMPARE(b->gradientVisible(), gradient);
    // When checked, the gradient always ends in white and the selection colour equals the start
    // colour.
    if (gradStart >= 0) {
        QCOMPARE(b->gradientStartColor(), tc(gradStart));
        QCOMPARE(b->gradientEndColor(), tc(clWhite));
        QCOMPARE(b->selColor(), tc(gradStart));
    }
    QCOMPARE(int(b->gradientDirection()), direction);
    QCOMPARE(QSizeF(b->width(), b->height()), size.isValid() ? size : before);
    QCOMPARE(b->penWidth(), penWidth);
    QCOMPARE(b->penColor(), tc(penColor));
    QCOMPARE(b->fontColor(), tc(fontColor));
    QCOMPARE(b->shadowVisible(), shadow);
    // Shadowed blocks all get a 3,3 silver shadow.
    if (shadow) {
        QCOMPARE(b->shadowOffsetX(), 3);
        QCOMPARE(b->shadowOffsetY(), 3);
        QCOMPARE(b->shadowColor(), tc(clSilver));
    }
    QCOMPARE(b->restrictions().testFlag(DiagramBlock::crNoRotation), noRotation);
}

// Arrow classes differ only in gradient direction; every other value after InitStyle is checked
// the same for all of them.
void TestDiagramObjects::arrowInitStyle_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<int>("direction");
    const int rl = DiagramBlock::gdRightLeft, oi = DiagramBlock::gdOutIn;
    QTest::newRow("Standard") << "KxnDgmStandardArrowBlock" << rl;
    QTest::newRow("Double") << "KxnDgmDoubleArrowBlock" << oi;
    QTest::newRow("Quad") << "KxnDgmQuadArrowBlock" << oi;
    QTest::newRow("Triple") << "KxnDgmTripleArrowBlock" << oi;
    QTest::newRow("Chevron") << "KxnDgmChevronArrowBlock" << rl;
    QTest::newRow("BlockSingle") << "KxnDgmBlockSingleArrowBlock" << rl;
    QTest::newRow("BlockDouble") << "KxnDgmBlockDoubleArrowBlock" << int(DiagramBlock::gdVertOutIn);
    QTest::newRow("CornerSingle") << "KxnDgmCornerSingleArrowBlock" << rl;
    QTest::newRow("CornerDouble") << "KxnDgmCornerDoubleArrowBlock" << rl;
}

// Sets crNoRotation first so the test shows that InitStyle clears it, and then checks that a
// 90-degree rotation is accepted.
void TestDiagramObjects::arrowInitStyle()
{
    QFETCH(QString, cls);
    QFETCH(int, direction);
    const DiagramRegistry r = kxRegistry();
    std::unique_ptr<DiagramControl> o(r.create(cls));
    auto *a = qobject_cast<KxnDgmArrowBlockBase *>(o.get());
    QVERIFY(a);
    a->setRestrictions(DiagramBlock::crNoRotation);
    a->setInitStyle(true);
    QCOMPARE(int(a->gradientDirection()), direction);
    QVERIFY(a->gradientVisible());
    QCOMPARE(a->gradientStartColor(), tc(clSilver));
    QCOMPARE(a->gradientEndColor(), tc(clWhite));
    QCOMPARE(a->selColor(), tc(clSilver));
    QCOMPARE(a->fontColor(), tc(clTeal));
    QVERIFY(a->shadowVisible());
    QCOMPARE(a->penWidth(), 2);
    QCOMPARE(a->penColor(), tc(clWhite));
    QVERIFY(!a->restrictions().testFlag(DiagramBlock::crNoRotation));   // arrow blocks may rotate
    QVERIFY(a->setAngle(90));
    QVERIFY(a->property("Sequence").isValid());
    QVERIFY(a->property("Target").isValid());
    // Only the chevron's shaft sizes are checked.
    if (cls == QLatin1String("KxnDgmChevronArrowBlock")) {
        QCOMPARE(a->shaftWidth(), 100.0);
        QCOMPARE(a->shaftLength(), 40.0);
    }
}

// Runs every KxLine class; the source arrow is set to a circle first, so the check that it ends as
// none shows that InitStyle resets it.
void TestDiagramObjects::lineInitStyle()
{
    const DiagramRegistry r = kxRegistry();
    for (const DiagramClassInfo &info : r.classes(QStringLiteral("KxLine"))) {
        std::unique_ptr<DiagramControl> o(r.create(info.className));
        auto *l = qobject_cast<KxnDgmLineBase *>(o.get());
        QVERIFY(l);
        l->setSourceArrow(DiagramLine::ahCircle);
        l->setProperty("InitStyle", true);
        QCOMPARE(l->penWidth(), 2);
        QCOMPARE(l->penColor(), tc(4227327));
        QCOMPARE(l->selPenColor(), tc(clRed));
        QCOMPARE(l->sourceArrowColor(), tc(4227327));
        QCOMPARE(l->targetArrowColor(), tc(4227327));
        QCOMPARE(l->sourceArrow(), DiagramLine::ahNone);
        QCOMPARE(l->targetArrow(), DiagramLine::ahSolidArrow);
        QVERIFY(l->property("Sequence").isValid());
        // Lines take a Sequence but have no Target property.
        QVERIFY(!l->property("Target").isValid());
    }
    // Side and Bezier lines choose their route when constructed, with no InitStyle needed.
    QCOMPARE(KxnDgmSideLine().route(), DiagramLine::lrSide);
    QCOMPARE(KxnDgmBezier().route(), DiagramLine::lrBezier);
}

void TestDiagramObjects::initStyleOverridesTargetType()
{
    KxnDgmProcessBlock b;
    b.setTargetType(QStringLiteral("ERI"));
    b.setProperty("InitStyle", false);   // any value applies the style
    QCOMPARE(b.targetType(), QStringLiteral("PC"));
}

// Plain means KxnDgmBlock, KxnDgmTextBlock or any line: these lack all three target properties,
// each other class has all three, and every class has Layer and InitStyle.
void TestDiagramObjects::targetPropertiesOnlyWhereNavigable()
{
    const DiagramRegistry r = kxRegistry();
    for (const DiagramClassInfo &info : r.classes()) {
        std::unique_ptr<DiagramControl> o(r.create(info.className));
        const bool plain = info.className == QLatin1String("KxnDgmBlock") || info.className == QLatin1String("KxnDgmTextBlock")
                           || info.category == QLatin1String("KxLine");
        for (const char *name : {"Target", "TargetType", "TargetOption"})
            QVERIFY2(o->property(name).isValid() == !plain, qPrintable(info.className));
        QVERIFY(o->property("Layer").isValid());
        QVERIFY(o->property("InitStyle").isValid());
    }
}

// Puts one of each registered class into a diagram, styled, named O<i>, on layers cycling L0 to
// L2, with target and sequence values where the class has them; it then checks that a load gives
// the same saved values and that a second save gives identical bytes.
void TestDiagramObjects::everyClassSavedAndLoadedEqual()
{
    const DiagramRegistry r = kxRegistry();
    Diagram d;
    int i = 0;
    for (const DiagramClassInfo &info : r.classes()) {
        DiagramControl *o = r.create(info.className);
        o->setName(QStringLiteral("O%1").arg(i));
        o->setProperty("InitStyle", true);
        o->setLayer(QStringLiteral("L%1").arg(i % 3));
        if (o->property("Target").isValid()) {
            o->setProperty("Target", QStringLiteral("CUSTOMER.CODE=%1").arg(i));
            o->setProperty("TargetOption", QStringLiteral("LK"));
        }
        if (o->property("Sequence").isValid())
            o->setProperty("Sequence", i);
        d.add(o);
        ++i;
    }
    const QByteArray saved = DiagramFile::save(d);
    // InitStyle only applies a style and is not stored in the file.
    QVERIFY(!saved.contains("InitStyle"));
    Diagram loaded;
    QString error;
    // Loads with the same registry, so every Kx class name in the file can be created.
    QVERIFY2(DiagramFile::load(loaded, saved, r, &error), qPrintable(error));
    QCOMPARE(loaded.count(), d.count());
    for (qsizetype k = 0; k < d.count(); ++k) {
        const QObject *a = d.objects().at(k), *b = loaded.objects().at(k);
        QCOMPARE(QString::fromLatin1(b->metaObject()->className()), QString::fromLatin1(a->metaObject()->className()));
        for (int p = 0; p < a->metaObject()->propertyCount(); ++p) {
            const QMetaProperty mp = a->metaObject()->property(p);
            if (DiagramFile::isSaved(mp))
                QVERIFY2(DiagramFile::valueToText(mp.read(a), mp) == DiagramFile::valueToText(mp.read(b), mp), mp.name());
        }
    }
    // Saving the loaded diagram must reproduce the first file byte for byte.
    QCOMPARE(DiagramFile::save(loaded), saved);
}

// The process block covers x 10 to 110 and the plain block x 150 to 210, both at y 10 to 60; a
// click at (60,35) hits the first and a click at (180,35) hits the second, and only the first
// carries a target.
void TestDiagramObjects::clickReachesTarget()
{
    Diagram d;
    auto *p = new KxnDgmProcessBlock;
    p->setInitStyle(true);
    p->setName(QStringLiteral("Sales"));
    p->setRect(QRectF(10, 10, 100, 50));
    p->setTarget(QStringLiteral("SALESORDER"));
    d.add(p);
    auto *plain = new KxnDgmBlock;
    plain->setRect(QRectF(150, 10, 60, 50));
    d.add(plain);
    DiagramScene scene(&d);
    scene.setSceneRect(0, 0, 240, 80);
    QGraphicsView view(&scene);
    view.setFixedSize(260, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicked(&scene, &DiagramScene::objectClicked);
    // mapFromScene turns the scene point into viewport coordinates for the synthetic click.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(QPointF(60, 35)));
    QCOMPARE(clicked.count(), 1);
    // The spy's first signal argument is the clicked object.
    auto *o = clicked.at(0).at(0).value<DiagramControl *>();
    QCOMPARE(o->property("Target").toString(), QStringLiteral("SALESORDER"));
    QCOMPARE(o->property("TargetType").toString(), QStringLiteral("PC"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(QPointF(180, 35)));
    QCOMPARE(clicked.count(), 2);
    QVERIFY(!clicked.at(1).at(0).value<DiagramControl *>()->property("Target").isValid());   // opens nothing
}

QTEST_MAIN(TestDiagramObjects)
#include "tst_diagramobjects.moc"
