// Connector lines: the geometry rules, the setter rules, and real widgets on the
// offscreen platform (following controls, loose ends, hit test, dash rendering).
#include "framework/ui/diagram/KxConnection.h"

#include <QFrame>
#include <QPainter>
#include <QtTest>

using namespace KxCt;

// The first slots call the KxCt geometry helpers directly with hand-computed inputs; the later
// ones build named frames and connectors on a parent and read endpoints, geometry, route and
// rendered pixels.
class TestConnector : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectPointTable_data();
    void connectPointTable();
    void autoPointNearestFirstOnTies_data();
    void autoPointNearestFirstOnTies();
    void turn3UsesSideMiddle();
    void margins_data();
    void margins();
    void boundsClippedToParent();
    void looseEndShiftRule_data();
    void looseEndShiftRule();
    void arrowVertices_data();
    void arrowVertices();
    void captionOrigin_data();
    void captionOrigin();
    void setterRules();
    void connectionList();
    void followsMovedControl();
    void deletedControlLeavesLooseEnd();
    void controlAddedLaterIsFound();
    void clickHitsLineOnly();
    void missGoesToSiblingConnector();
    void pressBesideTheLineReachesTheWidgetBelow();
    void dashRunLengths();
    void captionUprightOnLongestSegment_data();
    void captionUprightOnLongestSegment();
};

void TestConnector::connectPointTable_data()
{
    QTest::addColumn<int>("cp");
    QTest::addColumn<QPoint>("expected");
    // Left 10, top 20, width 31, height 41: halves are 15 and 20.
    QTest::newRow("cpLeftTop") << int(cpLeftTop) << QPoint(10, 20);
    QTest::newRow("cpLeft") << int(cpLeft) << QPoint(10, 40);
    // Right and bottom points use left + width and top + height (41 and 61), one past QRect's
    // right() and bottom() of 40 and 60.
    QTest::newRow("cpLeftBottom") << int(cpLeftBottom) << QPoint(10, 61);
    QTest::newRow("cpBottom") << int(cpBottom) << QPoint(25, 61);
    QTest::newRow("cpRightBottom") << int(cpRightBottom) << QPoint(41, 61);
    QTest::newRow("cpRight") << int(cpRight) << QPoint(41, 40);
    QTest::newRow("cpRightTop") << int(cpRightTop) << QPoint(41, 20);
    QTest::newRow("cpTop") << int(cpTop) << QPoint(25, 20);
}

void TestConnector::connectPointTable()
{
    QFETCH(int, cp);
    QFETCH(QPoint, expected);
    QCOMPARE(connectPoint(QRect(10, 20, 31, 41), KxnCtConnectPoint(cp)), expected);
}

void TestConnector::autoPointNearestFirstOnTies_data()
{
    QTest::addColumn<QRect>("other");       // null: missing
    QTest::addColumn<int>("otherCp");
    QTest::addColumn<QPoint>("otherEnd");
    QTest::addColumn<QPoint>("expected");
    // Self is (0, 0, 10, 10).
    // Towards (105, 5) right-bottom, right and right-top all round to 95: right-bottom comes first.
    QTest::newRow("other's centre, rounded tie") << QRect(100, 0, 10, 10) << int(cpAuto) << QPoint() << QPoint(10, 10);
    // Towards (100, 0) right and right-top round to 90: right comes first.
    QTest::newRow("other's fixed point, rounded tie") << QRect(100, 0, 10, 10) << int(cpLeftTop) << QPoint() << QPoint(10, 5);
    // Other's left-bottom is (20, 0); self's right-top (10, 0) is 10 away and right (10, 5) about
    // 11.18, so there is no tie.
    QTest::newRow("other's fixed point, nearest") << QRect(20, -10, 10, 10) << int(cpLeftBottom) << QPoint() << QPoint(10, 0);
    QTest::newRow("other below-right") << QRect(100, 100, 10, 10) << int(cpAuto) << QPoint() << QPoint(10, 10);
    // With no other control, otherEnd is the target: top (5, 0) is 8 away, the top corners about
    // 9.43, which rounds to 9.
    QTest::newRow("missing other: the other end") << QRect() << int(cpAuto) << QPoint(5, -8) << QPoint(5, 0);
    // The centre is 5 from left, bottom, right and top: left comes first.
    QTest::newRow("tie: first in order") << QRect() << int(cpAuto) << QPoint(5, 5) << QPoint(0, 5);
    // (12, 12): right-bottom 2.83 rounds to 3, nothing else is as near.
    QTest::newRow("rounded distances") << QRect() << int(cpAuto) << QPoint(12, 12) << QPoint(10, 10);
}

void TestConnector::autoPointNearestFirstOnTies()
{
    QFETCH(QRect, other);
    QFETCH(int, otherCp);
    QFETCH(QPoint, otherEnd);
    QFETCH(QPoint, expected);
    const QRect self(0, 0, 10, 10);
    // A null test rect stands for a missing control, so nullptr is passed and the result must come
    // from otherEnd.
    QCOMPARE(endPoint(self, cpAuto, other.isNull() ? nullptr : &other, KxnCtConnectPoint(otherCp), otherEnd, ltTurn2),
             expected);
}

void TestConnector::turn3UsesSideMiddle()
{
    // Other's horizontal extent runs from x 100 to 110; the self rects below lie left of it, right
    // of it, and over a wider one.
    const QRect other(100, 50, 10, 10);
    // A fixed bottom point outside the other's horizontal extent becomes the right
    // middle for a control on the left ...
    QCOMPARE(endPoint(QRect(0, 0, 10, 10), cpBottom, &other, cpAuto, QPoint(), ltTurn3), QPoint(10, 5));
    // ... and the left middle for one on the right.
    QCOMPARE(endPoint(QRect(200, 0, 10, 10), cpBottom, &other, cpAuto, QPoint(), ltTurn3), QPoint(200, 5));
    // Inside the other's extent the chosen point stays.
    const QRect wide(90, 50, 40, 10);
    // Wide covers x 90 to 130, and the bottom point (105, 10) falls inside it.
    QCOMPARE(endPoint(QRect(100, 0, 10, 10), cpBottom, &wide, cpAuto, QPoint(), ltTurn3), QPoint(105, 10));
    // Without the other control nothing changes.
    QCOMPARE(endPoint(QRect(0, 0, 10, 10), cpBottom, nullptr, cpAuto, QPoint(), ltTurn3), QPoint(5, 10));
}

// Expected margins are the largest of: size div 3 for arrow and stealth, size div 2 for oval and
// diamond, and, with non-zero text height, text height + line width + 2.
void TestConnector::margins_data()
{
    QTest::addColumn<int>("bs");
    QTest::addColumn<int>("bsize");
    QTest::addColumn<int>("es");
    QTest::addColumn<int>("esize");
    QTest::addColumn<int>("textHeight");
    QTest::addColumn<int>("expected");
    QTest::newRow("no arrows") << int(asNoArrow) << 20 << int(asNoArrow) << 20 << 0 << 0;
    QTest::newRow("oval begin 9: 9 div 2") << int(asOvalArrow) << 9 << int(asNoArrow) << 20 << 0 << 4;
    QTest::newRow("arrow begin 20: 20 div 3") << int(asArrow) << 20 << int(asNoArrow) << 30 << 0 << 6;
    // Begin gives 9 div 3 = 3 and end 30 div 3 = 10; the larger wins.
    QTest::newRow("end larger raises") << int(asArrow) << 9 << int(asStealthArrow) << 30 << 0 << 10;
    QTest::newRow("diamond end halves") << int(asNoArrow) << 50 << int(asDiamondArrow) << 9 << 0 << 4;
    QTest::newRow("negative size counts 0") << int(asArrow) << -5 << int(asNoArrow) << 0 << 0 << 0;
    QTest::newRow("caption: text height + width + 2") << int(asArrow) << 9 << int(asNoArrow) << 0 << 13 << 16;
    // 90 div 3 = 30 beats the caption term 13 + 1 + 2 = 16.
    QTest::newRow("arrows larger than caption") << int(asArrow) << 90 << int(asNoArrow) << 0 << 13 << 30;
}

void TestConnector::margins()
{
    QFETCH(int, bs);
    QFETCH(int, bsize);
    QFETCH(int, es);
    QFETCH(int, esize);
    QFETCH(int, textHeight);
    QFETCH(int, expected);
    // The last argument is the line width, 1 in every row; only the caption rows show it, since
    // the arrow rows match plain division.
    QCOMPARE(margin(KxnCtArrowStyle(bs), bsize, KxnCtArrowStyle(es), esize, textHeight, 1), expected);
}

void TestConnector::boundsClippedToParent()
{
    // The endpoints' box grows by 1 + 4 = 5 on every side: x 15 to 105, y 25 to 65.
    QCOMPARE(bounds(QPoint(20, 30), QPoint(100, 60), 1, 4, QSize(400, 300)), QRect(15, 25, 90, 40));
    // Grown by 6, the box would run from (-4, -3) to (106, 66); it is clipped to the 80 by 50
    // parent.
    QCOMPARE(bounds(QPoint(2, 3), QPoint(100, 60), 2, 4, QSize(80, 50)), QRect(0, 0, 80, 50));
}

void TestConnector::looseEndShiftRule_data()
{
    QTest::addColumn<QPoint>("loose");
    QTest::addColumn<QPoint>("other");
    QTest::addColumn<QPoint>("expected");
    // shift 5, centre (50, 50)
    QTest::newRow("towards the other end") << QPoint(100, 50) << QPoint(0, 80) << QPoint(95, 55);
    // A coordinate equal to the other end's moves towards the centre instead: y 90 becomes 85
    // because the centre's 50 is above.
    QTest::newRow("same y, off centre: towards the centre") << QPoint(100, 90) << QPoint(0, 90) << QPoint(95, 85);
    QTest::newRow("same x, off centre: towards the centre") << QPoint(10, 0) << QPoint(10, 100) << QPoint(15, 5);
    // On the centre line y has no direction to move, so only x changes.
    QTest::newRow("same y on the centre line: stays") << QPoint(100, 50) << QPoint(0, 50) << QPoint(95, 50);
}

void TestConnector::looseEndShiftRule()
{
    QFETCH(QPoint, loose);
    QFETCH(QPoint, other);
    QFETCH(QPoint, expected);
    QCOMPARE(shiftLooseEnd(loose, other, 5, QPoint(50, 50)), expected);
}

void TestConnector::arrowVertices_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("angle");
    QTest::addColumn<QPolygon>("expected");
    const QPoint p(100, 100);
    // Size 20 at angle 0: the base corners lie 19 along x from the tip at (100, 100), 5 to either
    // side.
    QTest::newRow("arrow 0") << int(asArrow) << 0 << QPolygon({p, {119, 95}, {119, 105}});
    // Angle 90 turns the shape clockwise on screen, since y grows downwards: the base now lies 19
    // below the tip.
    QTest::newRow("arrow 90") << int(asArrow) << 90 << QPolygon({p, {105, 119}, {95, 119}});
    // The open arrow is a polyline from one base corner through the tip to the other, so the tip
    // is the second point.
    QTest::newRow("open 0") << int(asOpenArrow) << 0 << QPolygon(QList<QPoint>{{119, 95}, p, {119, 105}});
    // Stealth adds a notch at (113, 100), 13 from the tip, between the base corners.
    QTest::newRow("stealth 0") << int(asStealthArrow) << 0 << QPolygon({p, {119, 95}, {113, 100}, {119, 105}});
    // The diamond is size long and size/2 wide: tip, lower corner, far end at 20, upper corner.
    QTest::newRow("diamond 0") << int(asDiamondArrow) << 0 << QPolygon({p, {110, 110}, {120, 100}, {110, 90}});
    QTest::newRow("diamond 90") << int(asDiamondArrow) << 90 << QPolygon({p, {90, 110}, {100, 120}, {110, 110}});
    // For the oval, the points are the corners of a 20 by 20 box centred on (110, 100), size/2
    // along the line.
    QTest::newRow("oval 0: dot centred s div 2 along") << int(asOvalArrow) << 0 << QPolygon(QList<QPoint>{{100, 90}, {120, 110}});
}

void TestConnector::arrowVertices()
{
    QFETCH(int, style);
    QFETCH(int, angle);
    QFETCH(QPolygon, expected);
    QCOMPARE(arrowPolygon(KxnCtArrowStyle(style), QPoint(100, 100), angle, 20), expected);
}

void TestConnector::captionOrigin_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<QPoint>("expected");
    // Midpoint (100, 100), text 40 wide, h = 16.
    QTest::newRow("0: centred above") << 0 << QPoint(80, 84);
    // At 90 the text runs downwards from 20 above the midpoint, one text height to its right.
    QTest::newRow("90: downwards, beside") << 90 << QPoint(116, 80);
    // At 180 the rotated text spans x 80 to 120 and y 100 to 116, centred just below the line.
    QTest::newRow("180") << 180 << QPoint(120, 116);
}

void TestConnector::captionOrigin()
{
    QFETCH(int, angle);
    QFETCH(QPoint, expected);
    QCOMPARE(KxCt::captionOrigin(QPoint(100, 100), angle, 40, 16), expected);
}

void TestConnector::setterRules()
{
    KxnConnector c;
    // Order matters: each setter checks the other property's current value, and a refused call
    // keeps the earlier value.
    c.setLineTurn(true);
    QVERIFY(c.lineTurn());
    c.setLineStyle(lsDash);                 // refused while the elbow is on
    QCOMPARE(c.lineStyle(), lsSolid);
    c.setLineStyle(lsRoundDot);             // allowed
    QCOMPARE(c.lineStyle(), lsRoundDot);
    c.setLineTurn(false);
    c.setLineStyle(lsDash);
    QCOMPARE(c.lineStyle(), lsDash);
    c.setLineTurn(true);                    // a patterned style keeps the elbow off
    QVERIFY(!c.lineTurn());
    // Defaults at creation.
    QCOMPARE(c.size(), QSize(100, 100));
    QCOMPARE(c.lineWidth(), 1);
    QCOMPARE(c.lineColor(), 0);
    QCOMPARE(c.connectToControl1(), cpAuto);
    QCOMPARE(c.arrows()->beginSize(), 20);
    QCOMPARE(c.arrows()->endStyle(), asNoArrow);
    QCOMPARE(KxnCtArrows::DefaultStoredSize, 5);
}

void TestConnector::connectionList()
{
    // Other connectors may already be in the shared list, so counts and indices are relative to
    // before.
    const int before = KxnConnectionList().count();
    auto *a = new KxnConnector;
    {
        KxnConnector b;
        QCOMPARE(KxnConnectionList().count(), before + 2);
        QVERIFY(KxnConnectionList().contains(&b));
        // Connectors are appended in creation order, so b, made after a, sits at before + 1.
        QCOMPARE(KxnConnectionList().item(before + 1), &b);
    }
    // Destroying b at the end of the scope removes it from the list.
    QCOMPARE(KxnConnectionList().count(), before + 1);
    QCOMPARE(KxnConnectionList().item(before), a);
    // Negative indices, count itself and far larger ones all return null.
    QVERIFY(!KxnConnectionList().item(-1));
    QVERIFY(!KxnConnectionList().item(before + 1));
    QVERIFY(!KxnConnectionList().item(256));
    delete a;
    QCOMPARE(KxnConnectionList().count(), before);
}

namespace {

// Two named frames on a 400 by 300 parent, with a connector created after them and joined to them
// by object name; the parent owns all three.
struct Board
{
    QWidget parent;
    QFrame *a;
    QFrame *b;
    KxnConnector *c;
    Board(const QRect &ra, const QRect &rb)
    {
        parent.resize(400, 300);
        a = new QFrame(&parent);
        a->setObjectName(QStringLiteral("A"));
        a->setGeometry(ra);
        b = new QFrame(&parent);
        b->setObjectName(QStringLiteral("B"));
        b->setGeometry(rb);
        c = new KxnConnector(&parent);
        c->setControl1(QStringLiteral("A"));
        c->setControl2(QStringLiteral("B"));
        parent.show();
    }
};

} // namespace

void TestConnector::followsMovedControl()
{
    Board board(QRect(20, 20, 60, 40), QRect(250, 150, 60, 40));
    QVERIFY(QTest::qWaitForWindowExposed(&board.parent));
    KxnConnector *c = board.c;
    // A's centre is (50, 40) and B's (280, 170); corners use one past the right and bottom edges.
    QCOMPARE(c->endPoint1(), QPoint(80, 60));     // A's right-bottom, nearest B's centre
    QCOMPARE(c->endPoint2(), QPoint(250, 150));   // B's left-top, nearest A's centre
    // The box around (80, 60) and (250, 150), grown by 1: x 79 to 251 and y 59 to 151 give 172 by
    // 92.
    QCOMPARE(c->geometry(), QRect(79, 59, 172, 92));
    board.b->move(250, 220);                      // no call to the connector
    QCOMPARE(c->endPoint2(), QPoint(250, 220));
    // Only the height changes: y 59 to 221 gives 162.
    QCOMPARE(c->geometry(), QRect(79, 59, 172, 162));
    board.b->resize(100, 40);
    // bottom() is 59 + 162 - 1 = 220, so after the resize B's end still lies at y 220.
    QCOMPARE(c->geometry().bottom(), 220);
}

void TestConnector::deletedControlLeavesLooseEnd()
{
    Board board(QRect(20, 20, 60, 40), QRect(250, 150, 60, 40));
    QVERIFY(QTest::qWaitForWindowExposed(&board.parent));
    KxnConnector *c = board.c;
    const QPoint p2 = c->endPoint2();
    delete board.a;
    // The name is cleared at once, while the widget pointer is seen as gone only later, hence
    // QTRY_VERIFY.
    QVERIFY(c->control1().isEmpty());
    QCOMPARE(c->control2(), QStringLiteral("B"));
    QTRY_VERIFY(!c->controlWidget1());
    QCoreApplication::processEvents();
    QCOMPARE(c->endPoint2(), p2);
    // Route lines are in the connector's own coordinates, so the fixed end is compared after
    // subtracting its position.
    const KxnCtDrawing d = c->drawing();
    QVERIFY(!d.route.isEmpty());
    // The loose end starts at the connector's own right middle, moved towards the other end.
    const int shift = c->currentMargin() + c->lineWidth();
    QCOMPARE(d.route.first().p1(), QPoint(c->width() - shift, c->height() / 2 + shift));
    QCOMPARE(d.route.last().p2(), p2 - c->pos());
}

void TestConnector::controlAddedLaterIsFound()
{
    QWidget parent;
    parent.resize(400, 300);
    auto *a = new QFrame(&parent);
    a->setObjectName(QStringLiteral("A"));
    a->setGeometry(20, 20, 60, 40);
    auto *c = new KxnConnector(&parent);
    c->setControl1(QStringLiteral("A"));
    // Control2 names a widget that does not exist yet; the name is kept while the lookup gives
    // null.
    c->setControl2(QStringLiteral("Later"));
    QVERIFY(!c->controlWidget2());
    auto *later = new QFrame(&parent);
    later->setObjectName(QStringLiteral("Later"));
    later->setGeometry(250, 20, 60, 40);
    // The later child is picked up through event delivery, so the check polls.
    QTRY_COMPARE(c->controlWidget2(), later);
    // Both centres lie on y 40: Later's left middle (250, 40) is 200 from A's centre, and its
    // left-top about 201.
    QCOMPARE(c->endPoint2(), QPoint(250, 40));
    QCOMPARE(c->endPoint1(), QPoint(80, 40));
}

void TestConnector::clickHitsLineOnly()
{
    // The frames face each other across y 100 to 140, so the line joins their side middles along y
    // 120.
    Board board(QRect(20, 100, 60, 40), QRect(300, 100, 60, 40));
    QVERIFY(QTest::qWaitForWindowExposed(&board.parent));
    KxnConnector *c = board.c;
    int dbl = 0, right = 0;
    c->OnDblClick = [&](KxnConnector *) { ++dbl; };
    c->OnRightClick = [&](KxnConnector *) { ++right; };
    const QPoint onLine = QPoint(190, 120) - c->pos();   // the line runs along y = 120
    QVERIFY(c->hitTest(onLine));
    QVERIFY(!c->hitTest(onLine + QPoint(0, 5)));
    QVERIFY(!c->hitTest(onLine - QPoint(0, 5)));
    QTest::mouseDClick(c, Qt::LeftButton, {}, onLine);
    QCOMPARE(dbl, 1);
    QTest::mouseDClick(c, Qt::LeftButton, {}, onLine + QPoint(0, 5));
    QCOMPARE(dbl, 1);
    QTest::mouseClick(c, Qt::RightButton, {}, onLine);
    QCOMPARE(right, 1);
}

namespace {

// A control that counts the presses it receives.
class PressCounter : public QFrame
{
public:
    using QFrame::QFrame;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        QFrame::mousePressEvent(event);
    }
};

} // namespace

void TestConnector::pressBesideTheLineReachesTheWidgetBelow()
{
    // A control made before the connector, inside the connector's bounds (widened by a
    // large arrow) but off its line: a press there reaches the control, as it would with
    // a graphic control drawn on the parent.
    QWidget parent;
    parent.resize(400, 300);
    auto *a = new QFrame(&parent);
    a->setObjectName(QStringLiteral("A"));
    a->setGeometry(20, 100, 60, 40);
    auto *b = new QFrame(&parent);
    b->setObjectName(QStringLiteral("B"));
    b->setGeometry(300, 100, 60, 40);
    auto *below = new PressCounter(&parent);
    // Made before the connector, this frame stacks beneath it, covering x 150 to 190 and y 128 to
    // 140, below the line.
    below->setGeometry(150, 128, 40, 12);
    auto *c = new KxnConnector(&parent);
    c->arrows()->setEndStyle(asArrow);
    // Size 60 gives a margin of 60 div 3 = 20; grown by 21, the bounds reach y 99 to 140 and cover
    // the frame.
    c->arrows()->setEndSize(60);
    c->setControl1(QStringLiteral("A"));
    c->setControl2(QStringLiteral("B"));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    const QPoint beside(170, 134);
    QVERIFY(c->geometry().contains(beside));
    QVERIFY(!c->hitTest(c->mapFromParent(beside)));
    // Through the window, as the platform delivers a press.
    QTest::mouseClick(parent.windowHandle(), Qt::LeftButton, {}, beside);
    QCOMPARE(below->presses, 1);
    // The line itself still answers where no control covers it.
    int dbl = 0;
    c->OnDblClick = [&](KxnConnector *) { ++dbl; };
    // (230, 120) is on the line and right of the frame, so the connector itself takes the press.
    QTest::mouseDClick(parent.windowHandle(), Qt::LeftButton, {}, QPoint(230, 120));
    QCOMPARE(dbl, 1);
}

void TestConnector::missGoesToSiblingConnector()
{
    Board board(QRect(20, 100, 60, 40), QRect(300, 100, 60, 40));
    auto *below = new QFrame(&board.parent);
    below->setObjectName(QStringLiteral("C"));
    below->setGeometry(200, 20, 40, 40);
    // A large arrow widens the first connector's bounds over the start of the second line.
    board.c->arrows()->setEndStyle(asArrow);
    // Size 90 gives a margin of 30, so the first connector's bounds extend 31 around its line.
    board.c->arrows()->setEndSize(90);
    auto *second = new KxnConnector(&board.parent);
    second->setControl1(QStringLiteral("A"));
    second->setControl2(QStringLiteral("C"));
    below->show();
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(&board.parent));
    int firstHits = 0, secondHits = 0;
    board.c->OnDblClick = [&](KxnConnector *) { ++firstHits; };
    second->OnDblClick = [&](KxnConnector *) { ++secondHits; };
    // A point on the second connector's line, inside the first connector's bounds but off its line.
    const KxnCtDrawing d = second->drawing();
    const QLine l = d.route.first();
    QPoint onSecond;
    // Steps along the second route's first segment in hundredths, stopping at the first point in
    // the first connector's rect, off its line and on the second's.
    for (int k = 1; k < 100 && onSecond.isNull(); ++k) {
        const QPoint q = second->mapToParent(l.p1() + (l.p2() - l.p1()) * k / 100);
        const QPoint inFirst = board.c->mapFromParent(q);
        if (board.c->rect().contains(inFirst) && !board.c->hitTest(inFirst) && second->hitTest(second->mapFromParent(q)))
            onSecond = q;
    }
    QVERIFY(!onSecond.isNull());
    // Sent straight to the first connector; the counts show that its miss went on to the sibling.
    QTest::mouseDClick(board.c, Qt::LeftButton, {}, board.c->mapFromParent(onSecond));
    QCOMPARE(firstHits, 0);
    QCOMPARE(secondHits, 1);
}

void TestConnector::dashRunLengths()
{
    QWidget parent;
    parent.resize(300, 120);
    auto *a = new QFrame(&parent);
    a->setObjectName(QStringLiteral("A"));
    a->setGeometry(0, 50, 20, 20);
    auto *b = new QFrame(&parent);
    b->setObjectName(QStringLiteral("B"));
    b->setGeometry(200, 50, 20, 20);
    auto *c = new KxnConnector(&parent);
    // Fixed side points put both ends on y 60, so the dashes lie in one pixel row.
    c->setConnectToControl1(cpRight);
    c->setConnectToControl2(cpLeft);
    c->setControl1(QStringLiteral("A"));
    c->setControl2(QStringLiteral("B"));
    c->setLineStyle(lsDash);
    // Rendered without being shown, into an image filled white, so any undrawn pixel counts as a
    // gap.
    QImage img(c->size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    c->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    // The row and the scan range x 20 to 200 are mapped from parent to connector coordinates.
    const int y = 60 - c->y();
    QList<int> dashes, gaps;
    int run = 0;
    bool dark = false;
    const int x0 = 20 - c->x(), x1 = 200 - c->x();
    for (int x = x0; x <= x1; ++x) {
        const bool d = qGray(img.pixel(x, y)) < 128;
        // A run is stored when the colour flips, in the list of the colour it had; the run still
        // open when the loop ends is never stored.
        if (d != dark && run > 0) {
            (dark ? dashes : gaps) << run;
            run = 0;
        }
        dark = d;
        ++run;
    }
    // 180 pixels with a period of 4 allow about 45 dashes; more than 10 rules out a solid or empty
    // row.
    QVERIFY(dashes.size() > 10);
    // Every dash is 2 pixels (2 x LineWidth); every gap between dashes 2 (period 4).
    for (int dash : dashes)
        QCOMPARE(dash, 2);
    for (int i = 0; i < gaps.size(); ++i)
        if (i > 0)   // the first gap is what lies before the first dash
            QCOMPARE(gaps.at(i), 2);
}

// main needs only the class declaration, so the slots defined below still run.
QTEST_MAIN(TestConnector)
void TestConnector::captionUprightOnLongestSegment_data()
{
    QTest::addColumn<QRect>("from");
    QTest::addColumn<QRect>("to");
    QTest::addColumn<bool>("turn");
    // As the relation view draws them: elbow routes between nodes 40 pixels apart.
    QTest::newRow("rightward, elbow") << QRect(20, 150, 140, 100) << QRect(200, 20, 140, 100) << true;
    QTest::newRow("leftward, elbow") << QRect(200, 20, 140, 100) << QRect(20, 150, 140, 100) << true;
    QTest::newRow("leftward, level") << QRect(300, 100, 80, 40) << QRect(20, 100, 80, 40) << true;
    QTest::newRow("leftward, straight") << QRect(300, 160, 80, 40) << QRect(20, 20, 80, 40) << false;
}

void TestConnector::captionUprightOnLongestSegment()
{
    QFETCH(QRect, from);
    QFETCH(QRect, to);
    QFETCH(bool, turn);
    QWidget parent;
    parent.resize(420, 300);
    auto *a = new QFrame(&parent);
    a->setObjectName(QStringLiteral("A"));
    a->setGeometry(from);
    auto *b = new QFrame(&parent);
    b->setObjectName(QStringLiteral("B"));
    b->setGeometry(to);
    auto *c = new KxnConnector(&parent);
    c->arrows()->setBeginStyle(asOvalArrow);
    c->arrows()->setBeginSize(9);
    c->arrows()->setEndStyle(asArrow);
    c->arrows()->setEndSize(9);
    // No patterned style is set, so the elbow can be switched on.
    c->setLineTurn(turn);
    c->setLineTurnType(ltTurn3);
    c->setCaption(QStringLiteral("抛转至"));
    c->setControl1(QStringLiteral("A"));
    c->setControl2(QStringLiteral("B"));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    const KxnCtDrawing d = c->drawing();
    QVERIFY(d.hasCaption);
    // Never upside down.
    QVERIFY2(d.captionAngle >= -90 && d.captionAngle <= 90, qPrintable(QString::number(d.captionAngle)));
    // On the longest segment (the last of equally long ones): the caption's middle lies by it.
    QLine longest;
    // The search starts from a null line of length 0, and >= lets a later segment of equal length
    // replace an earlier one.
    for (const QLine &l : d.route)
        if ((l.p2() - l.p1()).manhattanLength() >= (longest.p2() - longest.p1()).manhattanLength())
            longest = l;
    QTransform t;
    t.translate(d.captionOrigin.x(), d.captionOrigin.y());
    t.rotate(d.captionAngle);
    const QFontMetrics fm = c->fontMetrics();
    // The caption's unrotated box, text advance by font height from its origin, is rotated as
    // drawn to find its area in connector coordinates.
    const QRect text = t.mapRect(QRectF(0, 0, fm.horizontalAdvance(c->caption()), fm.height())).toAlignedRect();
    // The segment's box grown by font height + 4 on every side lets the caption sit beside the
    // line rather than on it.
    const QRect along = QRect(longest.p1(), longest.p2()).normalized().adjusted(-fm.height() - 4, -fm.height() - 4,
                                                                                 fm.height() + 4, fm.height() + 4);
    QVERIFY2(along.contains(text.center()), qPrintable(QStringLiteral("%1,%2").arg(text.center().x()).arg(text.center().y())));
    // Clear of both controls.
    const QRect onParent = text.translated(c->pos());
    QVERIFY(!onParent.intersects(a->geometry()));
    QVERIFY(!onParent.intersects(b->geometry()));
}

#include "tst_connector.moc"
