/*
 * Draws one DiagramBlock in a graphics scene. sync copies the block's state into the item: bounds,
 * rotation, visibility, selectability, cursor, tooltip and a Look that describes every setting
 * affecting the body's pixels. Outline, pen and brush are built lazily by makeGeometry, and the
 * text layout lazily in paint, so sync only clears their ready flags. paint first tries the
 * scene's stamp cache, which blits one image of a body for every block sharing the same look,
 * scale and sub-pixel offset, and otherwise draws the body directly. Changes to the block show
 * only after sync runs again.
 */
#include "platform/diagram/DiagramBlockItem.h"

#include "platform/diagram/DiagramBlock.h"
#include "platform/diagram/DiagramScene.h"

#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextOption>

#include <cmath>

DiagramBlockItem::DiagramBlockItem(DiagramBlock *block)
    : m_block(block)
{
    setAcceptHoverEvents(true);
    // Synced at once, so bounds and look exist before the first paint.
    sync();
}

DiagramBlockItem::~DiagramBlockItem() = default;

void DiagramBlockItem::sync()
{
    if (!m_block)
        return;
    // The bounds computed below may differ from the old ones, and Qt needs prepareGeometryChange
    // before an item's geometry changes.
    prepareGeometryChange();
    const DiagramBlock &b = *m_block;
    // The outline, pen and fill are made when first drawn or hit: blocks whose body
    // is copied from a stamp never need them.
    m_geometryReady = false;
    const bool filled = DiagramShapes::isFilled(b.shape());
    // Only filled, non-transparent shapes cast a shadow.
    m_shadow = b.shadowVisible() && !b.isTransparent() && filled;
    m_textBox = DiagramShapes::textRect(b.shape(), b.rect());
    const DiagramShapeParams params = b.shapeParams();
    // Reset first, so the cache key holds defaults in every field not set below; scale and
    // sub-pixel fraction are added per paint in paintBodyStamped.
    m_look = DiagramBlockStamps::Look();
    m_look.shape = b.shape();
    m_look.width = b.width();
    m_look.height = b.height();
    m_look.shaftWidth = params.shaftWidth;
    m_look.shaftLength = params.shaftLength;
    m_look.filled = filled;
    m_look.transparent = b.isTransparent();
    m_look.gradient = b.gradientVisible();
    m_look.gradientDirection = b.gradientDirection();
    m_look.shadow = m_shadow;
    m_look.shadowDx = b.shadowOffsetX();
    m_look.shadowDy = b.shadowOffsetY();
    m_look.penWidth = b.penWidth();
    m_look.penStyle = b.penStyle();
    m_look.color = b.color().rgba64();
    m_look.gradientStart = b.gradientStartColor().rgba64();
    m_look.gradientEnd = b.gradientEndColor().rgba64();
    m_look.shadowColor = b.shadowColor().rgba64();
    // The pen colour as shown, so a view override yields its own stamps.
    m_look.penColor = penColorShown().rgba64();
    // Every shape lies within the block's rectangle.
    const double pen = b.penWidth() / 2.0 + 1;
    QRectF r = b.rect().adjusted(-pen, -pen, pen, pen);
    if (b.shadowVisible())
        r |= r.translated(b.shadowOffsetX(), b.shadowOffsetY());
    m_bounds = r;
    // Rotates about the rectangle's centre, matching DiagramBlock::linkPointPos.
    setTransformOriginPoint(b.rect().center());
    setRotation(b.angle());
    setVisible(b.isVisible());
    setFlag(ItemIsSelectable, !b.restrictions().testFlag(DiagramBlock::crNoSelect));
    applyCursor();
    // The tooltip is set only when it differs.
    if (b.hint() != toolTip())
        setToolTip(b.hint());
    m_textReady = false;
    update();
}

void DiagramBlockItem::setViewCursor(int shape)
{
    m_viewCursor = shape;
    applyCursor();
}

void DiagramBlockItem::setViewPenColor(const QColor &color)
{
    if (color == m_viewPen)
        return;
    m_viewPen = color;
    // An invalid colour hands the outline back to the block's own pen colour. sync rebuilds the
    // look, so the cache key follows the new colour.
    sync();
}

QColor DiagramBlockItem::penColorShown() const
{
    // A valid view colour overrides the block's pen colour; with no block, the view colour is
    // returned whatever it is.
    return m_viewPen.isValid() || !m_block ? m_viewPen : m_block->penColor();
}

void DiagramBlockItem::applyCursor()
{
    // A non-zero view cursor overrides the block's cursor. An item that never had a cursor gets
    // none while the shape is 0, while one that had a cursor gets shape 0 set.
    const int shape = m_viewCursor != 0 ? m_viewCursor : (m_block ? m_block->cursor() : 0);
    if (shape != 0 || hasCursor())
        setCursor(Qt::CursorShape(shape));
}

void DiagramBlockItem::makeGeometry() const
{
    // Built at most once per sync, which clears m_geometryReady.
    if (m_geometryReady || !m_block)
        return;
    const DiagramBlock &b = *m_block;
    m_outline = b.outline();
    m_detail = DiagramShapes::detail(b.shape(), b.rect());
    m_pen = QPen(penColorShown(), b.penWidth(), toQtPenStyle(b.penStyle()));
    // A QPen of width 0 would still draw a one-pixel cosmetic line, so width 0 means no pen.
    if (b.penWidth() == 0)
        m_pen.setStyle(Qt::NoPen);
    // Shapes that are not filled get no brush.
    m_brush = DiagramShapes::isFilled(b.shape()) ? b.fillBrush(b.rect()) : QBrush(Qt::NoBrush);
    m_geometryReady = true;
}

QPainterPath DiagramBlockItem::shape() const
{
    // Hit tests use the exact outline, so geometry is built here as well as when painting.
    makeGeometry();
    return m_outline;
}

QRectF DiagramBlockItem::shownPart(const QPainter *painter) const
{
    const QTransform &t = painter->worldTransform();
    // A transform that cannot be inverted gives an empty rect.
    if (!t.isInvertible())
        return {};
    // In device pixels, a little beyond the painted area so that no cut edge shows.
    QRectF device(QPointF(0, 0), QSizeF(painter->device()->width(), painter->device()->height()));
    // The clip narrows the area further.
    if (painter->hasClipping())
        device &= t.mapRect(painter->clipBoundingRect());
    const QRectF shown = t.inverted().mapRect(device.adjusted(-2, -2, 2, 2));
    // The margin of pen width plus 1 puts the strokes along a cut edge outside the visible area;
    // pen width 2 widens the shown rect by 3 on each side.
    const double pen = m_block->penWidth() + 1;
    return shown.adjusted(-pen, -pen, pen, pen);
}

void DiagramBlockItem::paintBody(QPainter *painter) const
{
    makeGeometry();
    const DiagramBlock &b = *m_block;
    // A body far larger than the painted area is cut to that area first: filling and
    // stroking it whole takes time in proportion to its size, however little shows.
    const QRect area = painter->worldTransform().mapRect(m_bounds).toAlignedRect();
    // The size threshold shared with the stamps decides whether cutting is worth it.
    const bool large = area.width() > DiagramBlockStamps::MaxSide || area.height() > DiagramBlockStamps::MaxSide;
    const QRectF shown = large ? shownPart(painter) : QRectF();
    // A path whose moved bounds fit in the shown part is drawn whole. Otherwise it is intersected
    // with the shown rect moved back by `moved`, since the painter, not the path, carries the
    // shadow offset.
    const auto cut = [&](const QPainterPath &path, const QPointF &moved) {
        if (!large || shown.contains(path.controlPointRect().translated(moved)))
            return path;
        QPainterPath part;
        part.addRect(shown.translated(-moved));
        return path.intersected(part);
    };
    if (m_shadow) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(b.shadowColor());
        // The same path moved by the painter: its converted form is made once.
        const QPointF offset(b.shadowOffsetX(), b.shadowOffsetY());
        // The painter is moved, not the path, so the same outline object serves both shadow and
        // body.
        painter->translate(offset);
        painter->drawPath(cut(m_outline, offset));
        painter->translate(-offset);
    }
    painter->setPen(m_pen);
    painter->setBrush(m_brush);
    painter->drawPath(cut(m_outline, QPointF()));
    // The detail is only stroked, never filled.
    if (!m_detail.isEmpty()) {
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(cut(m_detail, QPointF()));
    }
}

bool DiagramBlockItem::paintBodyStamped(QPainter *painter)
{
    auto *s = qobject_cast<DiagramScene *>(scene());
    // Stamps are used only on the raster engine at full opacity, with SourceOver and a pixel ratio
    // of 1; in any other case the body is drawn directly.
    if (!s || painter->paintEngine()->type() != QPaintEngine::Raster || painter->opacity() != 1.0
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver
        || painter->device()->devicePixelRatio() != 1)
        return false;
    const QTransform t = painter->worldTransform();
    // Only translation and scaling are allowed, so a rotated block, whose rotation is in this
    // transform, is never stamped.
    if (t.type() > QTransform::TxScale)
        return false;
    const QPointF origin = t.map(m_block->rect().topLeft());
    // Example: origin (10.25,20.75) gives base (10,20) and fraction (0.25,0.75). Antialiased
    // pixels depend on that fraction, so it is part of the key.
    const QPointF base(std::floor(origin.x()), std::floor(origin.y()));
    DiagramBlockStamps::Look look = m_look;
    look.scaleX = t.m11();
    look.scaleY = t.m22();
    look.fractionX = origin.x() - base.x();
    look.fractionY = origin.y() - base.y();
    // A body larger than a stamp may be is drawn each time: its image would take memory
    // in proportion to its size, however little of it is shown.
    const QRect area = t.mapRect(m_bounds).toAlignedRect();
    if (area.width() > DiagramBlockStamps::MaxSide || area.height() > DiagramBlockStamps::MaxSide)
        return false;
    DiagramBlockStamps::Stamp &stamp = s->blockStamps().find(look);
    // The first use only counts and draws directly, so a look seen once costs no image.
    if (++stamp.uses < 2)
        return false;
    if (stamp.image.isNull()) {
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHints(painter->renderHints());
        // Shifted so that the area's top-left pixel lands at (0,0) in the image.
        p.setTransform(t * QTransform::fromTranslate(-area.left(), -area.top()));
        paintBody(&p);
        p.end();
        // The offset is from the whole-pixel base, so later blocks with this look at other
        // whole-pixel positions reuse the image.
        stamp.offset = area.topLeft() - base.toPoint();
        stamp.image = image;
    }
    // The image is blitted in device pixels, then the item's transform is restored for the text
    // and selection frame.
    painter->setWorldTransform(QTransform());
    painter->drawImage(base.toPoint() + stamp.offset, stamp.image);
    painter->setWorldTransform(t);
    return true;
}

void DiagramBlockItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (!m_block)
        return;
    const DiagramBlock &b = *m_block;
    painter->setRenderHint(QPainter::Antialiasing);
    if (!paintBodyStamped(painter))
        paintBody(painter);
    if (!b.strings().isEmpty()) {
        const QRectF &box = m_textBox;
        const Qt::Alignment h = b.alignment() == DiagramBlock::taLeftJustify    ? Qt::AlignLeft
                                : b.alignment() == DiagramBlock::taRightJustify ? Qt::AlignRight
                                                                                : Qt::AlignHCenter;
        // Rebuilt once per sync, which clears m_textReady.
        if (!m_textReady) {
            QTextOption to;
            to.setWrapMode(QTextOption::WordWrap);
            to.setAlignment(h);
            // Each line feed becomes a Unicode line separator, on which the layout breaks lines.
            m_text = QStaticText(QString(b.strings()).replace(QLatin1Char('\n'), QChar(QChar::LineSeparator)));
            m_text.setTextFormat(Qt::PlainText);
            m_text.setTextOption(to);
            m_text.setTextWidth(box.width());
            m_textReady = true;
            m_textPrepared = false;
        }
        painter->setPen(b.fontColor());
        painter->setFont(b.font());
        // Laid out for the painter's scale and font once: drawing with another scale
        // would lay the text out again, so the layout follows the painter's scale.
        const QTransform &t = painter->worldTransform();
        // Only the linear part is kept, so scrolling or moving the block does not prepare the text
        // again.
        const QTransform scale(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
        if (!m_textPrepared || scale != m_textScale) {
            m_text.prepare(t, painter->font());
            m_textScale = scale;
            m_textPrepared = true;
        }
        const QSizeF size = m_text.size();
        // Centred vertically in the text box: with a box centre at y=30 and a text height of 14,
        // the text top is at 23.
        painter->drawStaticText(QPointF(box.left(), box.center().y() - size.height() / 2), m_text);
    }
    // A dashed frame 2 units outside the block's rect marks selection.
    if (option->state & QStyle::State_Selected) {
        painter->setPen(QPen(b.selColor(), 1, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(b.rect().adjusted(-2, -2, 2, 2));
    }
}

void DiagramBlockItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    // Hover is reported to the scene as true on enter and false on leave, only when the item is in
    // a DiagramScene.
    if (auto *s = qobject_cast<DiagramScene *>(scene()); s && m_block)
        Q_EMIT s->objectHovered(m_block, true);
    QGraphicsItem::hoverEnterEvent(event);
}

void DiagramBlockItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    if (auto *s = qobject_cast<DiagramScene *>(scene()); s && m_block)
        Q_EMIT s->objectHovered(m_block, false);
    QGraphicsItem::hoverLeaveEvent(event);
}
