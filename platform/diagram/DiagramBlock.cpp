/*
 * Implements the block's setters, each storing through assign, plus the geometry and fill a view
 * draws from. Left, top, width and height each rebuild the rectangle and go through setRect. Link
 * points are kept relative to the rectangle and mapped to diagram coordinates with the block's
 * rotation about its centre. The fill brush is derived from the colour, transparency and gradient
 * settings.
 */
#include "platform/diagram/DiagramBlock.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QTransform>

DiagramBlock::DiagramBlock(QObject *parent)
    : DiagramControl(parent)
    , m_linkPoints(DiagramShapes::linkPoints(m_shape))
{
}

DiagramBlock::~DiagramBlock() = default;

void DiagramBlock::setLeft(double v) { setRect(QRectF(v, m_rect.top(), m_rect.width(), m_rect.height())); }
void DiagramBlock::setTop(double v) { setRect(QRectF(m_rect.left(), v, m_rect.width(), m_rect.height())); }
// Width and height are clamped at zero here; setRect itself takes any rectangle as given.
void DiagramBlock::setWidth(double v) { setRect(QRectF(m_rect.left(), m_rect.top(), std::max(0.0, v), m_rect.height())); }
void DiagramBlock::setHeight(double v) { setRect(QRectF(m_rect.left(), m_rect.top(), m_rect.width(), std::max(0.0, v))); }
void DiagramBlock::setRect(const QRectF &r) { assign(m_rect, r); }

bool DiagramBlock::setAngle(double degrees)
{
    // Setting the same angle again is accepted even while rotation is restricted.
    if (m_restrictions.testFlag(crNoRotation) && degrees != m_angle)
        return false;
    assign(m_angle, degrees);
    return true;
}

void DiagramBlock::setRestrictions(Restrictions r) { assign(m_restrictions, r); }

void DiagramBlock::setShape(const QString &s)
{
    // A block whose link points were the old shape's takes the new shape's.
    const bool ownLinks = m_linkPoints == DiagramShapes::linkPoints(m_shape);
    // Custom link points survive a shape change, and an unchanged shape returns here before they
    // are touched.
    if (!assign(m_shape, s))
        return;
    if (ownLinks)
        setLinkPoints(DiagramShapes::linkPoints(m_shape));
}

void DiagramBlock::setStrings(const QString &s) { assign(m_strings, s); }
void DiagramBlock::setAlignment(TextAlignment a) { assign(m_alignment, a); }
void DiagramBlock::setFont(const QFont &f) { assign(m_font, f); }
void DiagramBlock::setFontColor(const QColor &c) { assign(m_fontColor, c); }
void DiagramBlock::setColor(const QColor &c) { assign(m_color, c); }
void DiagramBlock::setTransparent(bool on) { assign(m_transparent, on); }
void DiagramBlock::setGradientVisible(bool on) { assign(m_gradientVisible, on); }
void DiagramBlock::setGradientStartColor(const QColor &c) { assign(m_gradientStart, c); }
void DiagramBlock::setGradientEndColor(const QColor &c) { assign(m_gradientEnd, c); }
void DiagramBlock::setGradientDirection(GradientDirection d) { assign(m_gradientDirection, d); }
void DiagramBlock::setShadowVisible(bool on) { assign(m_shadowVisible, on); }
void DiagramBlock::setShadowOffsetX(int v) { assign(m_shadowDx, v); }
void DiagramBlock::setShadowOffsetY(int v) { assign(m_shadowDy, v); }
void DiagramBlock::setShadowColor(const QColor &c) { assign(m_shadowColor, c); }
void DiagramBlock::setPenColor(const QColor &c) { assign(m_penColor, c); }
// Negative widths become 0, which the block's item draws as no pen.
void DiagramBlock::setPenWidth(int w) { assign(m_penWidth, std::max(0, w)); }
void DiagramBlock::setPenStyle(PenStyle s) { assign(m_penStyle, s); }
void DiagramBlock::setSelColor(const QColor &c) { assign(m_selColor, c); }
void DiagramBlock::setLinkPoints(const QList<QPointF> &points) { assign(m_linkPoints, points); }

QPainterPath DiagramBlock::outline() const
{
    return DiagramShapes::path(m_shape, m_rect, shapeParams());
}

QPointF DiagramBlock::linkPointPos(int index) const
{
    // Example: rect (0,0,100,60) and link point (0.5,0) give (50,0). At 90 degrees, turned about
    // the centre (50,30), that point becomes (80,30).
    QPointF p = m_rect.center();
    if (index >= 0 && index < m_linkPoints.size()) {
        const QPointF u = m_linkPoints.at(index);
        p = QPointF(m_rect.left() + u.x() * m_rect.width(), m_rect.top() + u.y() * m_rect.height());
    }
    if (m_angle == 0)
        return p;
    const QPointF c = m_rect.center();
    return QTransform().translate(c.x(), c.y()).rotate(m_angle).translate(-c.x(), -c.y()).map(p);
}

QBrush DiagramBlock::fillBrush(const QRectF &r) const
{
    // Transparency wins over every colour setting, and without a gradient the plain colour fills.
    if (m_transparent)
        return Qt::NoBrush;
    if (!m_gradientVisible)
        return m_color;
    const QColor a = m_gradientStart, b = m_gradientEnd;
    switch (m_gradientDirection) {
    case gdOutIn: {
        // Radial out-in puts the end colour at the centre and fades to the start colour at a
        // radius of half the longer side, so the corners of any rect lie beyond it.
        QRadialGradient g(r.center(), std::max(r.width(), r.height()) / 2);
        g.setColorAt(0, b);
        g.setColorAt(1, a);
        return g;
    }
    case gdHorzOutIn:
    case gdVertOutIn: {
        QLinearGradient g = m_gradientDirection == gdHorzOutIn ? QLinearGradient(r.topLeft(), r.topRight())
                                                               : QLinearGradient(r.topLeft(), r.bottomLeft());
        // Mirrored: the start colour sits at both edges and the end colour on the middle line.
        g.setColorAt(0, a);
        g.setColorAt(0.5, b);
        g.setColorAt(1, a);
        return g;
    }
    default:
        break;
    }
    // The remaining directions are linear from the first edge named to the second. gdTopBottom,
    // and any value not handled above, runs top to bottom.
    QLinearGradient g;
    switch (m_gradientDirection) {
    case gdBottomTop: g = QLinearGradient(r.bottomLeft(), r.topLeft()); break;
    case gdLeftRight: g = QLinearGradient(r.topLeft(), r.topRight()); break;
    case gdRightLeft: g = QLinearGradient(r.topRight(), r.topLeft()); break;
    default: g = QLinearGradient(r.topLeft(), r.bottomLeft()); break;
    }
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}
