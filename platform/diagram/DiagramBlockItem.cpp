#include "platform/diagram/DiagramBlockItem.h"

#include "platform/diagram/DiagramBlock.h"
#include "platform/diagram/DiagramScene.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextOption>

DiagramBlockItem::DiagramBlockItem(DiagramBlock *block)
    : m_block(block)
{
    setAcceptHoverEvents(true);
    sync();
}

DiagramBlockItem::~DiagramBlockItem() = default;

void DiagramBlockItem::sync()
{
    if (!m_block)
        return;
    prepareGeometryChange();
    const DiagramBlock &b = *m_block;
    m_outline = b.outline();
    const double pen = b.penWidth() / 2.0 + 1;
    QRectF r = m_outline.boundingRect().adjusted(-pen, -pen, pen, pen);
    if (b.shadowVisible())
        r |= r.translated(b.shadowOffsetX(), b.shadowOffsetY());
    m_bounds = r;
    setTransformOriginPoint(b.rect().center());
    setRotation(b.angle());
    setVisible(b.isVisible());
    setFlag(ItemIsSelectable, !b.restrictions().testFlag(DiagramBlock::crNoSelect));
    if (b.cursor() != 0 || hasCursor())
        setCursor(Qt::CursorShape(b.cursor()));
    if (b.hint() != toolTip())
        setToolTip(b.hint());
    m_textReady = false;
    update();
}

void DiagramBlockItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (!m_block)
        return;
    const DiagramBlock &b = *m_block;
    const bool filled = DiagramShapes::isFilled(b.shape());
    painter->setRenderHint(QPainter::Antialiasing);
    if (b.shadowVisible() && !b.isTransparent() && filled) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(b.shadowColor());
        // The same path moved by the painter: its converted form is made once.
        painter->translate(b.shadowOffsetX(), b.shadowOffsetY());
        painter->drawPath(m_outline);
        painter->translate(-b.shadowOffsetX(), -b.shadowOffsetY());
    }
    QPen pen(b.penColor(), b.penWidth(), toQtPenStyle(b.penStyle()));
    if (b.penWidth() == 0)
        pen.setStyle(Qt::NoPen);
    painter->setPen(pen);
    painter->setBrush(filled ? b.fillBrush(b.rect()) : QBrush(Qt::NoBrush));
    painter->drawPath(m_outline);
    const QPainterPath detail = DiagramShapes::detail(b.shape(), b.rect());
    if (!detail.isEmpty()) {
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(detail);
    }
    if (!b.strings().isEmpty()) {
        const QRectF box = DiagramShapes::textRect(b.shape(), b.rect());
        const Qt::Alignment h = b.alignment() == DiagramBlock::taLeftJustify    ? Qt::AlignLeft
                                : b.alignment() == DiagramBlock::taRightJustify ? Qt::AlignRight
                                                                                : Qt::AlignHCenter;
        if (!m_textReady) {
            QTextOption to;
            to.setWrapMode(QTextOption::WordWrap);
            to.setAlignment(h);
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
        const QTransform scale(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
        if (!m_textPrepared || scale != m_textScale) {
            m_text.prepare(t, painter->font());
            m_textScale = scale;
            m_textPrepared = true;
        }
        const QSizeF size = m_text.size();
        painter->drawStaticText(QPointF(box.left(), box.center().y() - size.height() / 2), m_text);
    }
    if (option->state & QStyle::State_Selected) {
        painter->setPen(QPen(b.selColor(), 1, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(b.rect().adjusted(-2, -2, 2, 2));
    }
}

void DiagramBlockItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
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
