/*
 * Builds the scene item that draws one DiagramLine. sync asks the Diagram for the line's resolved
 * start and end points, has the line build its route and both arrow heads, and keeps all-straight
 * copies of them as polygons. It also works out the bounding rectangle, including the text at the
 * middle. paint draws from these cached paths with the line's current colours and font, and shape
 * builds a widened hit area on first use after each sync. Hover enter and leave are reported
 * through the DiagramScene's objectHovered signal. Because m_line is a QPointer, the methods that
 * read the line check it first.
 */
#include "platform/diagram/DiagramLineItem.h"

#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramLine.h"
#include "platform/diagram/DiagramScene.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>

namespace {

// The path's points when it is one run of straight lines, else an empty polygon.
QPolygonF straightPolygon(const QPainterPath &path)
{
    QPolygonF poly;
    // The first element must be a moveTo and each later one a lineTo, so any curve or second
    // subpath gives an empty result and the caller draws the path instead. For example,
    // moveTo(0,0), lineTo(10,0), lineTo(10,5) gives three points. An empty path also gives an
    // empty polygon.
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if ((i == 0 && !e.isMoveTo()) || (i > 0 && !e.isLineTo()))
            return {};
        poly << QPointF(e);
    }
    return poly;
}

} // namespace

DiagramLineItem::DiagramLineItem(DiagramLine *line, const Diagram *diagram)
    : m_line(line)
    , m_diagram(diagram)
{
    // Hover events are needed for hoverEnterEvent and hoverLeaveEvent to run at all. Being
    // selectable is what lets paint see State_Selected.
    setAcceptHoverEvents(true);
    setFlag(ItemIsSelectable);
    // Computing the geometry here means boundingRect is valid before the scene first asks for it.
    sync();
}

DiagramLineItem::~DiagramLineItem() = default;

void DiagramLineItem::sync()
{
    if (!m_line)
        return;
    // This must run before m_bounds changes, so the scene can repaint and re-index the old area.
    prepareGeometryChange();
    const DiagramLine &l = *m_line;
    const QPointF s = m_diagram->lineStart(&l), e = m_diagram->lineEnd(&l);
    m_route = l.routePath(s, e);
    // The heads follow the route's direction at each end.
    const double len = m_route.length();
    // This maps a distance along the route to the point at that distance.
    auto towards = [&](double atLength) { return m_route.pointAtPercent(m_route.percentAtLength(atLength)); };
    // Each head is given a point one unit inward along the route, or the far end when the route is
    // shorter than one unit. The target head uses the point one unit before the end. When the
    // route has zero length, each head falls back to the opposite end point.
    m_sourceHead = DiagramLine::arrowHead(l.sourceArrow(), l.sourceArrowSize(), s, len > 0 ? towards(std::min(len, 1.0)) : e);
    m_targetHead = DiagramLine::arrowHead(l.targetArrow(), l.targetArrowSize(), e,
                                          len > 0 ? towards(std::max(0.0, len - 1.0)) : s);
    m_routePolygon = straightPolygon(m_route);
    m_sourceHeadPolygon = straightPolygon(m_sourceHead);
    m_targetHeadPolygon = straightPolygon(m_targetHead);
    // The hit shape depends on the route just replaced, so shape() rebuilds it on its next call.
    m_hitShapeReady = false;
    // This is half the hit-stroke width that shape() uses. With penWidth 1 it is max(6, 5) / 2 =
    // 3, and with penWidth 10 it is 14 / 2 = 7.
    const double reach = std::max(6, l.penWidth() + 4) / 2.0;
    QRectF r = m_route.controlPointRect().adjusted(-reach, -reach, reach, reach) | m_sourceHead.controlPointRect()
               | m_targetHead.controlPointRect();
    if (!l.strings().isEmpty()) {
        const QFontMetricsF fm(l.font());
        const QPointF mid = m_route.pointAtPercent(0.5);
        const QRectF text = fm.boundingRect(l.strings());
        // This is the text box drawn by paint: centred on the route's midpoint, sitting above it,
        // with a 2-pixel margin. It reaches from mid.y - height - 2 down to mid.y + 2.
        r |= QRectF(mid - QPointF(text.width() / 2 + 2, text.height() + 2), QSizeF(text.width() + 4, text.height() + 4));
    }
    // A further margin of penWidth on every side leaves room for the stroke's thickness.
    m_bounds = r.adjusted(-l.penWidth(), -l.penWidth(), l.penWidth(), l.penWidth());
    setVisible(l.isVisible());
    // A cursor is set when the line names one. It is also set when the item already has one, so a
    // line whose cursor went back to 0 shows Qt::ArrowCursor instead of the old cursor.
    if (l.cursor() != 0 || hasCursor())
        setCursor(Qt::CursorShape(l.cursor()));
    // Comparing first avoids resetting an unchanged tooltip on every sync.
    if (l.hint() != toolTip())
        setToolTip(l.hint());
    update();
}

QPainterPath DiagramLineItem::shape() const
{
    if (!m_hitShapeReady && m_line) {
        QPainterPathStroker stroker;
        // This uses the same width as the reach in sync, so the hit area stays inside m_bounds.
        // The heads are added as whole areas, so a click anywhere on a head hits the line.
        stroker.setWidth(std::max(6, m_line->penWidth() + 4));
        m_hitShape = stroker.createStroke(m_route) + m_sourceHead + m_targetHead;
        // The result is cached until the next sync clears the flag. Both members are mutable
        // because shape() is const.
        m_hitShapeReady = true;
    }
    return m_hitShape;
}

void DiagramLineItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (!m_line)
        return;
    const DiagramLine &l = *m_line;
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option->state & QStyle::State_Selected;
    const QColor penColor = selected ? l.selPenColor() : l.penColor();
    QPen pen(penColor, l.penWidth(), toQtPenStyle(l.penStyle()));
    // In Qt, a pen of width 0 is drawn as a one-pixel cosmetic line, so width 0 switches to NoPen
    // to leave the route undrawn.
    if (l.penWidth() == 0)
        pen.setStyle(Qt::NoPen);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The straight-line polygon is preferred whenever sync found one.
    if (!m_routePolygon.isEmpty())
        painter->drawPolyline(m_routePolygon);
    else
        painter->drawPath(m_route);
    auto drawHead = [&](const QPainterPath &head, const QPolygonF &poly, DiagramLine::ArrowShape shape,
                        const QColor &brush) {
        if (head.isEmpty())
            return;
        // Heads always get a solid pen at least 1 wide, so a dashed line or a width-0 line still
        // shows its heads.
        painter->setPen(QPen(penColor, std::max(1, l.penWidth()), Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        // A line arrow is drawn open and unfilled as a polyline. Every other head shape is closed
        // and filled with its arrow colour.
        const bool open = shape == DiagramLine::ahLineArrow;
        painter->setBrush(open ? QBrush(Qt::NoBrush) : QBrush(brush));
        if (poly.isEmpty())
            painter->drawPath(head);
        else if (open)
            painter->drawPolyline(poly);
        else
            painter->drawPolygon(poly);
    };
    drawHead(m_sourceHead, m_sourceHeadPolygon, l.sourceArrow(), l.sourceArrowColor());
    drawHead(m_targetHead, m_targetHeadPolygon, l.targetArrow(), l.targetArrowColor());
    if (!l.strings().isEmpty()) {
        painter->setPen(l.fontColor());
        painter->setFont(l.font());
        const QFontMetricsF fm(l.font());
        const QPointF mid = m_route.pointAtPercent(0.5);
        // The baseline sits descent + 2 above the route's midpoint, and the text is centred by its
        // advance, matching the box added to the bounds in sync.
        painter->drawText(QPointF(mid.x() - fm.horizontalAdvance(l.strings()) / 2, mid.y() - fm.descent() - 2), l.strings());
    }
}

void DiagramLineItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    // The cast fails when the item is outside a DiagramScene, and then nothing is emitted. The
    // base handler still runs.
    if (auto *s = qobject_cast<DiagramScene *>(scene()); s && m_line)
        Q_EMIT s->objectHovered(m_line, true);
    QGraphicsItem::hoverEnterEvent(event);
}

void DiagramLineItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    if (auto *s = qobject_cast<DiagramScene *>(scene()); s && m_line)
        Q_EMIT s->objectHovered(m_line, false);
    QGraphicsItem::hoverLeaveEvent(event);
}
