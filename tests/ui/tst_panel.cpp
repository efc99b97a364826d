// Framework panel, capsule and triangle buttons.
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/controls/KXTriangleBtn.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a 32×32 image whose pixel at (x, y) has colour (8x, 8y, 100), so every pixel of one tile
// differs from the others and a grabbed colour shows where in the tile it came from; for example,
// (5, 7) is (40, 56, 100).
QPixmap pattern32()
{
    QImage img(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            img.setPixelColor(x, y, QColor(x * 8, y * 8, 100));
    return QPixmap::fromImage(img);
}

// Event filter that counts the KxnPanel::BackgroundChanged events reaching the object it watches;
// it returns false, so each event still reaches the panel itself.
class BackgroundCounter : public QObject
{
public:
    // Number of BackgroundChanged events seen since the filter was installed.
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == KxnPanel::BackgroundChanged)
            ++count;
        return false;
    }
};

} // namespace

class TestPanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Resets the environment fallback before each test, so the colour depth of 256 set in
    // capsuleOnFewColours does not carry over into the tests that run after it.
    void init() { KxEnv::resetFallback(); }

    // A transparent child with no bevel paints the parent's picture shifted by its own offset; for
    // example, the child's pixel (30, 40) must match picture pixel ((30+10)%32, (40+20)%32) = (8,
    // 28).
    void transparentChildContinuesThePicture()
    {
        KxnPanel parent;
        // With no outer bevel, the parent's picture starts at its own top-left corner, so the
        // child's offset is the only shift.
        parent.setBevelOuter(KxnPanel::bvNone);
        parent.resize(120, 120);
        parent.setPicture(pattern32());
        auto *child = new KxnPanel(&parent);
        child->setBevelOuter(KxnPanel::bvNone);
        child->setGeometry(10, 20, 50, 50);
        // The tile origin is the negative of the child's position inside the parent.
        QCOMPARE(child->tileOrigin(), QPoint(-10, -20));
        const QImage img = child->grab().toImage();
        const QImage pic = pattern32().toImage();
        for (const QPoint p : {QPoint(0, 0), QPoint(5, 7), QPoint(30, 40)})
            QCOMPARE(img.pixelColor(p), pic.pixelColor((p.x() + 10) % 32, (p.y() + 20) % 32));
        // a grandchild continues it too
        auto *grandChild = new KxnPanel(child);
        grandChild->setBevelOuter(KxnPanel::bvNone);
        grandChild->setGeometry(3, 4, 10, 10);
        QCOMPARE(grandChild->tileOrigin(), QPoint(-13, -24));
        // a bevel moves the picture inside it
        child->setBevelOuter(KxnPanel::bvRaised);
        // With the raised bevel the origin moves from (-10, -20) to (-9, -19), one pixel inward on
        // each axis.
        QCOMPARE(child->tileOrigin(), QPoint(-9, -19));
    }

    // An opaque child has no picture source and fills itself with its own colour; (1, 2, 3) cannot
    // occur in the pattern, so a match at (15, 15) proves the parent's picture was not drawn
    // there.
    void opaqueChildPaintsItsColour()
    {
        KxnPanel parent;
        parent.resize(100, 100);
        parent.setPicture(pattern32());
        auto *child = new KxnPanel(&parent);
        child->setBevelOuter(KxnPanel::bvNone);
        child->setTransparent(false);
        child->setColor(QColor(1, 2, 3));
        child->setGeometry(10, 10, 30, 30);
        QCOMPARE(child->pictureSource(nullptr), nullptr);
        QCOMPARE(child->grab().toImage().pixelColor(15, 15), QColor(1, 2, 3));
    }

    // Each row sets the outer bevel's style, width, gradient and mesa flags. It expects the red
    // level at the outermost column (x = 0) and the innermost column (x = width − 1) of the left
    // side. A plain bevel has one level across its width. A gradient raised bevel goes from 228
    // outside to 164 inside, and mesa reverses that order.
    void bevels_data()
    {
        QTest::addColumn<int>("outer");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("grad");
        QTest::addColumn<bool>("mesa");
        QTest::addColumn<int>("outerTopLeft");   // grey level of the outermost ring, top-left side
        QTest::addColumn<int>("innerTopLeft");   // grey level of the innermost ring
        QTest::newRow("raised plain") << int(KxnPanel::bvRaised) << 2 << false << false << 164 << 164;
        QTest::newRow("lowered plain") << int(KxnPanel::bvLowered) << 1 << false << false << 36 << 36;
        QTest::newRow("raised gradient") << int(KxnPanel::bvRaised) << 2 << true << false << 228 << 164;
        QTest::newRow("raised gradient mesa") << int(KxnPanel::bvRaised) << 2 << true << true << 164 << 228;
        QTest::newRow("lowered gradient") << int(KxnPanel::bvLowered) << 2 << true << false << 36 << 0;
    }
    void bevels()
    {
        QFETCH(int, outer);
        QFETCH(int, width);
        QFETCH(bool, grad);
        QFETCH(bool, mesa);
        QFETCH(int, outerTopLeft);
        QFETCH(int, innerTopLeft);
        // Only the red channel is read, because the rings are grey. The centre pixel (20, 15) must
        // keep the panel's colour, which shows the bevel stays within the border.
        KxnPanel panel;
        panel.resize(40, 30);
        panel.setColor(QColor(100, 100, 100));
        panel.setBevelOuter(KxnPanel::TPanelBevel(outer));
        panel.setBevelWidthO(width);
        panel.setGradBevelO(grad);
        panel.setGradMesaO(mesa);
        const QImage img = panel.grab().toImage();
        QCOMPARE(img.pixelColor(0, 10).red(), outerTopLeft);
        // For the width-1 row this is column 0 again, so both expected values must agree (36 and
        // 36).
        QCOMPARE(img.pixelColor(width - 1, 10).red(), innerTopLeft);
        QCOMPARE(img.pixelColor(20, 15), QColor(100, 100, 100));
    }

    // Only the top and right borders get a gradient, 2 lines wide with a step of 10. The top grows
    // lighter line by line going outward (110 at y = 1, 120 at y = 0). The right grows darker (90
    // at x = 38, 80 at x = 39).
    void gradientBorders()
    {
        KxnPanel panel;
        panel.resize(40, 30);
        panel.setBevelOuter(KxnPanel::bvNone);
        panel.setColor(QColor(100, 100, 100));
        panel.setGradBorders(KxnPanel::tbTop | KxnPanel::tbRight);
        panel.setGradBorderWidth(2);
        panel.setColorStepO(10);
        const QImage img = panel.grab().toImage();
        QCOMPARE(img.pixelColor(20, 1).red(), 110);   // innermost line one step lighter
        QCOMPARE(img.pixelColor(20, 0).red(), 120);   // outermost two steps
        // The right side steps darker, the opposite direction of the top side.
        QCOMPARE(img.pixelColor(38, 15).red(), 90);
        QCOMPARE(img.pixelColor(39, 15).red(), 80);
        QCOMPARE(img.pixelColor(20, 29).red(), 100);  // no bottom border
    }

    // The filter sits on the grandchild, so the counts prove the change travels two levels down;
    // setPicture and setTilePicture(false) each deliver exactly one event.
    void pictureChangeReachesNestedPanels()
    {
        KxnPanel parent;
        auto *child = new KxnPanel(&parent);
        auto *grandChild = new KxnPanel(child);
        BackgroundCounter counter;
        grandChild->installEventFilter(&counter);
        parent.setPicture(pattern32());
        QCOMPARE(counter.count, 1);
        parent.setTilePicture(false);
        QCOMPARE(counter.count, 2);
    }

    // An invalid parent colour means the panel's parent is a plain QWidget. The rows show kxcBgLo
    // taking 32 from each channel (255 → 223) and kxcBgHi adding 32 with a cap at 255 (240 → 255).
    // A plain parent gives the same low colour as white. kxcNav gives a scheme colour.
    void colourRoles_data()
    {
        QTest::addColumn<QColor>("parentColour");
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("low on white") << QColor(Qt::white) << int(KxEnv::kxcBgLo) << QColor(223, 223, 223);
        QTest::newRow("high on grey") << QColor(100, 100, 240) << int(KxEnv::kxcBgHi) << QColor(132, 132, 255);
        QTest::newRow("low, no colour") << QColor() << int(KxEnv::kxcBgLo) << QColor(223, 223, 223);
        QTest::newRow("scheme nav") << QColor(Qt::white) << int(KxEnv::kxcNav) << QColor(0xD4, 0xD0, 0xC8);
    }
    void colourRoles()
    {
        QFETCH(QColor, parentColour);
        QFETCH(int, role);
        QFETCH(QColor, expected);
        QWidget plain;
        KxnPanel parentPanel;
        QWidget *parent = &plain;
        if (parentColour.isValid()) {
            parentPanel.setColor(parentColour);
            parent = &parentPanel;
        }
        // The panel is created as a child so that setColorType can derive the colour from the
        // parent chosen above.
        auto *panel = new KxnPanel(parent);
        panel->setColorType(role);
        QCOMPARE(panel->color(), expected);
    }

    // In a 100×50 panel, the strip is 3 pixels on the edge that faces away from the alignment
    // side; for example, a top-aligned panel gets rows 47 to 49. A border of 2 on a top panel
    // gives (0, 46, 100, 4). With alNone the strip is an empty rectangle.
    void splitterStrip_data()
    {
        QTest::addColumn<int>("align");
        QTest::addColumn<int>("border");
        QTest::addColumn<QRect>("strip");
        QTest::newRow("top, no border") << int(KxnPanel::alTop) << 0 << QRect(0, 47, 100, 3);
        QTest::newRow("top, border 2") << int(KxnPanel::alTop) << 2 << QRect(0, 46, 100, 4);
        QTest::newRow("bottom") << int(KxnPanel::alBottom) << 0 << QRect(0, 0, 100, 3);
        QTest::newRow("left") << int(KxnPanel::alLeft) << 1 << QRect(97, 0, 3, 50);
        QTest::newRow("right") << int(KxnPanel::alRight) << 0 << QRect(0, 0, 3, 50);
        QTest::newRow("none") << int(KxnPanel::alNone) << 0 << QRect();
    }
    void splitterStrip()
    {
        QFETCH(int, align);
        QFETCH(int, border);
        QFETCH(QRect, strip);
        QCOMPARE(KxnPanel::splitterStrip(KxnPanel::TAlign(align), border, QSize(100, 50)), strip);
    }

    // A top-aligned 300×50 splitter panel whose OnTracking caps the drag at y = 70. The move to y
    // = 10 is outside the strip, so the cursor stays an arrow. The press at y = 49 is inside the
    // strip, and dragging 10 pixels to y = 59 gives a height of 60. Dragging to y = 120 is cut to
    // 70.
    void splitterDragHonoursTracking()
    {
        QWidget form;
        form.resize(300, 300);
        auto *panel = new KxnPanel(&form);
        panel->setGeometry(0, 0, 300, 50);
        panel->setAlign(KxnPanel::alTop);
        panel->setSplitter(true);
        panel->OnTracking = [](QPoint &, QPoint &max) { max.setY(70); };
        form.show();
        QTest::mouseMove(panel, QPoint(100, 10));
        QCOMPARE(panel->cursor().shape(), Qt::ArrowCursor);
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(100, 49));
        // The move is built by hand with the left button in its buttons state, so the panel sees a
        // drag in progress.
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 59), panel->mapToGlobal(QPointF(100, 59)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &move);
        QCOMPARE(panel->height(), 60);
        QMouseEvent further(QEvent::MouseMove, QPointF(100, 120), panel->mapToGlobal(QPointF(100, 120)), Qt::NoButton,
                            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &further);
        QCOMPARE(panel->height(), 70);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(100, 60));
    }

    // For a 33×33 button the points keep a 1-pixel margin: 1 and 32 are the edges and 16 is the
    // middle. Each arrow's apex is at the middle of the side it points to.
    void trianglePoints()
    {
        const QSize s(33, 33);
        QCOMPARE(KxnTriangleBtn::trianglePoints(KxnTriangleBtn::kxarwUP, s),
                 QPolygon({QPoint(16, 1), QPoint(32, 32), QPoint(1, 32)}));
        QCOMPARE(KxnTriangleBtn::trianglePoints(KxnTriangleBtn::kxarwRIGHT, s),
                 QPolygon({QPoint(1, 1), QPoint(32, 16), QPoint(1, 32)}));
        QCOMPARE(KxnTriangleBtn::trianglePoints(KxnTriangleBtn::kxarwLEFT, s),
                 QPolygon({QPoint(32, 1), QPoint(32, 32), QPoint(1, 16)}));
        QCOMPARE(KxnTriangleBtn::trianglePoints(KxnTriangleBtn::kxarwDOWN, s),
                 QPolygon({QPoint(32, 1), QPoint(16, 32), QPoint(1, 1)}));
    }

    // The default button is 33×33 and points right. (30, 3) lies above the edge from (1, 1) to
    // (32, 16), which is near y = 15 at x = 30, so it gives no click. (12, 16) is inside the
    // triangle.
    void triangleClicksOnlyInside()
    {
        KxnTriangleBtn b;
        QCOMPARE(b.size(), QSize(33, 33));
        QCOMPARE(b.direction(), KxnTriangleBtn::kxarwRIGHT);
        b.show();
        QSignalSpy clicks(&b, &QAbstractButton::clicked);
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(30, 3));   // corner outside the arrow
        QCOMPARE(clicks.size(), 0);
        QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(12, 16));
        QCOMPARE(clicks.size(), 1);
    }

    // Before hover, the fill follows the button's colour and the outline is white. An enter event
    // sets hover, turning the fill grey (128) and the outline and text yellow. A leave event
    // clears hover.
    void capsuleDefaults()
    {
        KxnCapsuleBtn b;
        QCOMPARE(b.text(), QString("关 闭"));
        QCOMPARE(b.size(), QSize(65, 20));
        QCOMPARE(b.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(b.fillColor(), b.color());
        QCOMPARE(b.outlineColor(), QColor(Qt::white));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&b, &enter);
        QVERIFY(b.isHovered());
        QCOMPARE(b.fillColor(), QColor(128, 128, 128));
        QCOMPARE(b.outlineColor(), QColor(Qt::yellow));
        QCOMPARE(b.textColor(), QColor(Qt::yellow));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&b, &leave);
        QVERIFY(!b.isHovered());
    }

    void capsuleOnFewColours()
    {
        // The depth is set before the button is built, so construction already sees the lower
        // depth; init restores it for the next test.
        KxEnv::fallback().colorDepth = 256;
        KxnCapsuleBtn b;
        QCOMPARE(b.fillColor(), QColor(0xFF, 0xFF, 0x80));
        QCOMPARE(b.outlineColor(), QColor(0xFF, 0xFF, 0x80));
        const QImage img = b.grab().toImage();
        // (32, 10) is about the centre of the 65×20 button, so the fill colour shows there.
        QCOMPARE(img.pixelColor(32, 10), QColor(0xFF, 0xFF, 0x80));
    }
};

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
