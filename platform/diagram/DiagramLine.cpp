/*
 * Computes the drawn geometry of a diagram line from its stored properties. Each setter stores its
 * value through assign; the pen width and both arrow sizes are first clamped at zero. routePath
 * builds the path between ends the caller supplies, shaped by the route and the inner handles of
 * Points. arrowHead builds the head at one end, aimed along the line. circleThrough is the arc
 * route's helper.
 */
#include "platform/diagram/DiagramLine.h"

#include <QLineF>
#include <QtMath>

DiagramLine::DiagramLine(QObject *parent)
    : DiagramControl(parent)
{
}

DiagramLine::~DiagramLine() = default;

void DiagramLine::setRoute(LineRoute r) { assign(m_route, r); }
void DiagramLine::setSourceBlock(const QString &name) { assign(m_sourceBlock, name); }
void DiagramLine::setSourceLinkIndex(int index) { assign(m_sourceLink, index); }
void DiagramLine::setTargetBlock(const QString &name) { assign(m_targetBlock, name); }
void DiagramLine::setTargetLinkIndex(int index) { assign(m_targetLink, index); }
void DiagramLine::setPoints(const QList<QPointF> &points) { assign(m_points, points); }
void DiagramLine::setPenColor(const QColor &c) { assign(m_penColor, c); }
// A negative width is stored as 0; for example, -3 becomes 0. The arrow sizes below clamp the same
// way, and a size of 0 makes arrowHead return an empty path.
void DiagramLine::setPenWidth(int w) { assign(m_penWidth, std::max(0, w)); }
void DiagramLine::setPenStyle(PenStyle s) { assign(m_penStyle, s); }
void DiagramLine::setSelPenColor(const QColor &c) { assign(m_selPenColor, c); }
void DiagramLine::setSourceArrow(ArrowShape s) { assign(m_sourceArrow, s); }
void DiagramLine::setSourceArrowSize(int s) { assign(m_sourceArrowSize, std::max(0, s)); }
void DiagramLine::setSourceArrowColor(const QColor &c) { assign(m_sourceArrowColor, c); }
void DiagramLine::setTargetArrow(ArrowShape s) { assign(m_targetArrow, s); }
void DiagramLine::setTargetArrowSize(int s) { assign(m_targetArrowSize, std::max(0, s)); }
void DiagramLine::setTargetArrowColor(const QColor &c) { assign(m_targetArrowColor, c); }
void DiagramLine::setStrings(const QString &s) { assign(m_strings, s); }
void DiagramLine::setFont(const QFont &f) { assign(m_font, f); }
void DiagramLine::setFontColor(const QColor &c) { assign(m_fontColor, c); }

namespace {

// The circle through a, b and c as centre and radius; false when they are collinear.
bool circleThrough(const QPointF &a, const QPointF &b, const QPointF &c, QPointF *centre, double *radius)
{
    // d is twice the signed area of the triangle abc, so it is zero for collinear points such as
    // (0,0), (1,1), (2,2). It is also zero when two of the points coincide.
    const double d = 2 * (a.x() * (b.y() - c.y()) + b.x() * (c.y() - a.y()) + c.x() * (a.y() - b.y()));
    if (qFuzzyIsNull(d))
        return false;
    // Circumcentre from the squared distances to the origin. For a(0,0), b(2,0), c(0,2): d is 8,
    // and the centre is (1,1) with radius √2.
    const double a2 = a.x() * a.x() + a.y() * a.y(), b2 = b.x() * b.x() + b.y() * b.y(),
                 c2 = c.x() * c.x() + c.y() * c.y();
    *centre = QPointF((a2 * (b.y() - c.y()) + b2 * (c.y() - a.y()) + c2 * (a.y() - b.y())) / d,
                      (a2 * (c.x() - b.x()) + b2 * (a.x() - c.x()) + c2 * (b.x() - a.x())) / d);
    *radius = QLineF(*centre, a).length();
    return true;
}

} // namespace

QPainterPath DiagramLine::routePath(const QPointF &start, const QPointF &end) const
{
    // The inner handles are Points without its first and last entries. With two points or fewer
    // there are none, so each route falls back to its default shape.
    const QList<QPointF> inner = m_points.size() > 2 ? m_points.mid(1, m_points.size() - 2) : QList<QPointF>();
    QPainterPath p(start);
    switch (m_route) {
    case lrSide: {
        // Orthogonal: across the longer distance first, turning at its middle.
        const double dx = end.x() - start.x(), dy = end.y() - start.y();
        // A tie between |dx| and |dy| goes horizontal first. For start (0,0) and end (100,40), mx
        // is 50, giving the corners (50,0) and (50,40).
        if (std::abs(dx) >= std::abs(dy)) {
            const double mx = start.x() + dx / 2;
            p.lineTo(mx, start.y());
            p.lineTo(mx, end.y());
        } else {
            const double my = start.y() + dy / 2;
            p.lineTo(start.x(), my);
            p.lineTo(end.x(), my);
        }
        p.lineTo(end);
        break;
    }
    case lrPoly:
        for (const QPointF &q : inner)
            p.lineTo(q);
        p.lineTo(end);
        break;
    case lrArc: {
        // Through the middle handle; without one, bulging a quarter of the chord to the left.
        QPointF through;
        if (!inner.isEmpty()) {
            through = inner.first();
        } else {
            const QLineF chord(start, end);
            // n is the chord turned a quarter turn and cut to a quarter of its length. For
            // (0,0)→(100,0) the through point is (50,-25).
            const QPointF n = QPointF(chord.dy(), -chord.dx()) / 4;
            through = chord.center() + n;
        }
        QPointF centre;
        double radius = 0;
        // Collinear points, or coinciding ends, draw a straight segment instead of an arc.
        if (!circleThrough(start, through, end, &centre, &radius)) {
            p.lineTo(end);
            break;
        }
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // QLineF::angle and arcTo share one convention: degrees, counter-clockwise. ccw gives the
        // counter-clockwise distance in [0,360); adding 720 keeps fmod's argument positive.
        const double a0 = QLineF(centre, start).angle();
        const double am = QLineF(centre, through).angle();
        const double a1 = QLineF(centre, end).angle();
        auto ccw = [](double from, double to) { double d = std::fmod(to - from + 720, 360); return d; };
        double sweep = ccw(a0, a1);
        // If the through point lies beyond the end going counter-clockwise, the arc runs clockwise
        // instead. For example, a0=0, a1=90, am=270 gives a sweep of -270.
        if (ccw(a0, am) > sweep)
            sweep -= 360;   // the through point lies the other way round
        p.arcTo(box, a0, sweep);
        break;
    }
    case lrBezier: {
        const QLineF chord(start, end);
        // Missing control points sit halfway along the chord horizontally, level with their own
        // end. For (0,0)→(100,50) they are (50,0) and (50,50), an S-curve. With only one inner
        // handle, the second control point keeps its default.
        const QPointF c1 = inner.size() >= 1 ? inner.at(0) : QPointF(start.x() + chord.dx() / 2, start.y());
        const QPointF c2 = inner.size() >= 2 ? inner.at(1) : QPointF(end.x() - chord.dx() / 2, end.y());
        p.cubicTo(c1, c2, end);
        break;
    }
    case lrStraight:
        p.lineTo(end);
        break;
    }
    return p;
}

QPainterPath DiagramLine::arrowHead(ArrowShape shape, int size, const QPointF &tip, const QPointF &from)
{
    QPainterPath p;
    const QLineF dir(tip, from);
    if (shape == ahNone || size <= 0 || dir.length() <= 0)
        return p;
    // u is the unit vector from the tip back toward `from`, and n is perpendicular to it. Each
    // head is s long and 2s/3 wide.
    const QPointF u = (from - tip) / dir.length();
    const QPointF n(-u.y(), u.x());
    const double s = size;
    switch (shape) {
    case ahSolidArrow:
        p.moveTo(tip);
        p.lineTo(tip + u * s + n * s / 3);
        p.lineTo(tip + u * s - n * s / 3);
        p.closeSubpath();
        break;
    case ahLineArrow:
        p.moveTo(tip + u * s + n * s / 3);
        p.lineTo(tip);
        p.lineTo(tip + u * s - n * s / 3);
        break;
    case ahDiamond:
        p.moveTo(tip);
        p.lineTo(tip + u * s / 2 + n * s / 3);
        p.lineTo(tip + u * s);
        p.lineTo(tip + u * s / 2 - n * s / 3);
        p.closeSubpath();
        break;
    case ahCircle:
        // The circle's diameter is s and its centre is s/2 back, so it touches the tip.
        p.addEllipse(tip + u * s / 2, s / 2, s / 2);
        break;
    case ahNone:
        break;
    }
    return p;
}
