/*
 * Draws the rounded rectangle add-in. prepare copies its radius, shadow width and shadow colour
 * into the prepared object's data. draw reads them back to paint an optional shadow, then the
 * rounded frame and fill, then the memo's text through PageRenderer inside the area the shadow
 * leaves.
 */
#include "platform/report/objects/RoundRectObject.h"

#include "platform/report/render/PageRenderer.h"

#include <QPainter>

namespace kx {

void RoundRectObject::prepare(ReportView &view, ObjectFillContext &, QList<PreparedObject> &out) const
{
    // The memo's text, font and alignment are prepared as for any memo.
    auto &rr = static_cast<RoundRectView &>(view);
    PreparedObject &o = out.first();
    o.data.insert(QStringLiteral("Radius"), rr.radius());
    o.data.insert(QStringLiteral("ShadowWidth"), rr.shadowWidth());
    o.data.insert(QStringLiteral("ShadowColor"), int(rr.shadowColor()));
}

void RoundRectObject::draw(QPainter &painter, const PreparedObject &o) const
{
    const int shadow = qMax(0, o.data.value(QStringLiteral("ShadowWidth")).toInt());
    const double radius = qMax(0, o.data.value(QStringLiteral("Radius")).toInt());
    // The shadow's width is taken off the body so that body and shadow together fill the object: a
    // 100-unit-wide object with a shadow of 4 has a body from 0 to 96 and a shadow from 4 to 100.
    const QRectF r(o.left, o.top, o.width - shadow, o.height - shadow);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (shadow > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(TColorToQColor(o.data.value(QStringLiteral("ShadowColor")).toInt()));
        painter.drawRoundedRect(r.translated(shadow, shadow), radius, radius);
    }
    painter.setPen(o.frameTyp ? PageRenderer::framePen(o) : QPen(Qt::NoPen));
    // Without a fill colour the body is painted white, so the shadow drawn before it does not show
    // through.
    painter.setBrush(hasFill(o.fillColor) ? QBrush(TColorToQColor(o.fillColor)) : QBrush(Qt::white));
    painter.drawRoundedRect(r, radius, radius);
    painter.restore();
    PreparedObject text = o;
    text.width -= shadow;
    text.height -= shadow;
    PageRenderer::drawMemoText(painter, text);
}

} // namespace kx
