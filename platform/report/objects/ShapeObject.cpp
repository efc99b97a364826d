/*
 * Draws the shape add-in. prepare records the shape type in the prepared object's data and clears
 * its frame sides. draw picks the outline from that type, strokes it with the frame pen and fills
 * it with the fill colour when there is one.
 */
#include "platform/report/objects/ShapeObject.h"

#include "platform/report/render/PageRenderer.h"

#include <QPainter>
#include <QPolygonF>

namespace kx {

void ShapeObject::prepare(ReportView &view, ObjectFillContext &, QList<PreparedObject> &out) const
{
    out.first().data.insert(QStringLiteral("ShapeType"), static_cast<ShapeView &>(view).shapeType());
    out.first().frameTyp = 0; // the outline is the shape's own
}

void ShapeObject::draw(QPainter &painter, const PreparedObject &o) const
{
    const QRectF r(o.left, o.top, o.width, o.height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(PageRenderer::framePen(o));
    painter.setBrush(hasFill(o.fillColor) ? QBrush(TColorToQColor(o.fillColor)) : QBrush(Qt::NoBrush));
    switch (o.data.value(QStringLiteral("ShapeType")).toInt()) {
    case ShapeView::RoundRectangle: {
        // Corners are rounded by a quarter of the shorter side: a 200 by 80 shape gets a radius of
        // 20.
        const double radius = qMin(r.width(), r.height()) / 4.0;
        painter.drawRoundedRect(r, radius, radius);
        break;
    }
    case ShapeView::Ellipse:
        painter.drawEllipse(r);
        break;
    case ShapeView::Triangle:
        painter.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
        break;
    case ShapeView::Diamond:
        painter.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                       QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
        break;
    // The diagonals are single lines, so the brush set above has no effect on them.
    case ShapeView::DiagonalDown:
        painter.drawLine(r.topLeft(), r.bottomRight());
        break;
    case ShapeView::DiagonalUp:
        painter.drawLine(r.bottomLeft(), r.topRight());
        break;
    // Rectangle and any unrecognised type are both drawn as a plain rectangle.
    default:
        painter.drawRect(r);
        break;
    }
    painter.restore();
}

} // namespace kx
