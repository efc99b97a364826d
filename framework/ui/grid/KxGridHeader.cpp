/*
 * Draws a horizontal header whose sections use configurable background, caption and line colours,
 * and fills one logical section, the input edge, dark with a contrasting caption. It does its own
 * section moving instead of the base class. A left press off a resize handle records the pressed
 * section. A horizontal drag past the system drag distance cancels the base press and tracks a
 * target visual slot, drawn as a bar, and the release moves the section there. Dragging vertically
 * clear of the header hands the section to OnGroupDrag instead. m_pressed, m_moving and m_target
 * carry the drag across the press, move, release and paint handlers.
 */
#include "framework/ui/grid/KxGridHeader.h"

#include "framework/core/boxes/KxColorUtil.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {
// How far above or below the header a section must be dragged to leave it.
constexpr int kHeaderLeaveDistance = 6;
// The input edge's section is filled dark, so its yellow caption reads and the edge
// stands out among the light headers.
const QColor kInputEdgeFill(0x80, 0x00, 0x00);
}

KxGridHeader::KxGridHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_background(0xAD, 0xC7, 0xE7), m_text(Qt::black), m_lines(Qt::gray)
{
    setSectionsClickable(true);
    setSectionsMovable(false); // moved by this class, so a drag can leave the header
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    // NarrowestSection is 8 pixels, so the base class's resizing cannot shrink a section below
    // that.
    setMinimumSectionSize(NarrowestSection);
}

void KxGridHeader::setColors(const QColor &background, const QColor &text, const QColor &lines)
{
    m_background = background;
    m_text = text;
    m_lines = lines;
    viewport()->update();
}

void KxGridHeader::setInputEdgeSection(int logicalIndex)
{
    if (m_edge == logicalIndex)
        return;
    m_edge = logicalIndex;
    viewport()->update();
}

QColor KxGridHeader::inputEdgeColor() const
{
    // A yellow configured caption makes the edge caption red, so the edge never looks like the
    // other captions; the chosen colour is then passed through ReadableTextColor against the dark
    // fill it is drawn on.
    const QColor wanted = m_text == QColor(Qt::yellow) ? QColor(Qt::red) : QColor(Qt::yellow);
    return ReadableTextColor(wanted, kInputEdgeFill);
}

QColor KxGridHeader::inputEdgeFill() const
{
    return kInputEdgeFill;
}

QColor KxGridHeader::shownTextColor() const
{
    return ReadableTextColor(m_text, m_background);
}

void KxGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // An invalid rectangle, for example a section of zero width, is not painted at all.
    if (!rect.isValid())
        return;
    painter->save();
    const bool edge = logicalIndex == m_edge;
    painter->fillRect(rect, edge ? inputEdgeFill() : m_background);
    painter->setPen(m_lines);
    // The right and bottom edges take the line colour and the left edge is white, which gives each
    // section a raised border.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(Qt::white);
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
    // The caption area is inset 3 pixels at each side and 1 pixel at top and bottom.
    QRect textRect = rect.adjusted(3, 1, -3, -1);
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
        const int s = 7;
        // The arrow is a 7-pixel square at the right end of the caption area, centred vertically;
        // a caption right edge of 100 gives an arrow spanning 93 to 99.
        const QRect arrow(textRect.right() - s, textRect.center().y() - s / 2, s, s);
        QPolygon tri;
        // The ascending arrow has its apex at the top and the descending arrow has it at the
        // bottom.
        if (sortIndicatorOrder() == Qt::AscendingOrder)
            tri << QPoint(arrow.left(), arrow.bottom()) << QPoint(arrow.right(), arrow.bottom())
                << QPoint(arrow.center().x(), arrow.top());
        else
            tri << QPoint(arrow.left(), arrow.top()) << QPoint(arrow.right(), arrow.top())
                << QPoint(arrow.center().x(), arrow.bottom());
        painter->setPen(Qt::NoPen);
        painter->setBrush(edge ? inputEdgeColor() : shownTextColor());
        painter->drawPolygon(tri);
        // The caption then stops 2 pixels before the arrow; in the example above its right edge
        // becomes 91.
        textRect.setRight(arrow.left() - 2);
    }
    painter->setPen(edge ? inputEdgeColor() : shownTextColor());
    painter->setFont(font());
    // Without a model the caption is empty.
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    // A caption too wide for the area is cut at the right and ends with an ellipsis.
    painter->drawText(textRect, Qt::AlignCenter, painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

void KxGridHeader::paintEvent(QPaintEvent *event)
{
    QHeaderView::paintEvent(event);
    // The insertion bar is drawn only while a move is in progress and a target slot exists.
    if (!m_moving || m_target < 0)
        return;
    const int logical = logicalIndex(m_target);
    int x = sectionViewportPosition(logical);
    // The bar goes on the target's right edge when the section moves rightward and on its left
    // edge otherwise, which is where moveSection will put the section.
    if (m_target > visualIndex(m_pressed))
        x += sectionSize(logical);
    QPainter p(viewport());
    // The bar is 3 pixels wide, centred on the edge, in the configured caption colour.
    p.fillRect(QRect(x - 1, 0, 3, viewport()->height()), m_text);
}

bool KxGridHeader::onHandle(int x) const
{
    const int margin = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int logical = logicalIndexAt(x);
    if (logical < 0)
        return false;
    const int left = sectionViewportPosition(logical);
    const int right = left + sectionSize(logical);
    // A point within the grip margin of a section's right edge is a handle. A point near a left
    // edge is a handle too, except in the first visual section, which has no section before it to
    // resize. With a margin of 4 and a section spanning 100 to 180, x=177 is a handle, and x=103
    // is one only if the section is not first.
    return x >= right - margin || (x <= left + margin && visualIndex(logical) > 0);
}

void KxGridHeader::cancelBasePress(QMouseEvent *event)
{
    // A release far outside every section ends the base class's press without a click.
    const QPointF away(-100000, -100000);
    // The global position and modifiers come from the triggering event; only the local position
    // and the buttons are replaced.
    QMouseEvent release(QEvent::MouseButtonRelease, away, event->globalPosition(), Qt::LeftButton, Qt::NoButton,
                        event->modifiers());
    QHeaderView::mouseReleaseEvent(&release);
}

int KxGridHeader::targetVisual(int x) const
{
    int visual = visualIndexAt(x);
    // A point beyond the sections picks the first slot when it is left of the header and the last
    // slot otherwise.
    if (visual < 0)
        visual = x < 0 ? 0 : count() - 1;
    // Hidden sections are stepped over leftward, so the bar lands on a visible section. If every
    // section from there leftward is hidden, the result is -1 and no move happens.
    while (visual >= 0 && isSectionHidden(logicalIndex(visual)))
        --visual;
    return visual;
}

void KxGridHeader::mousePressEvent(QMouseEvent *event)
{
    // Any state left from an earlier press is cleared before the new press is handled.
    m_pressed = -1;
    m_moving = false;
    // The base class sees every press first, so resizing and clicks keep working.
    QHeaderView::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    // Only a left press away from a resize handle can start a move or a group drag; a press on a
    // handle stays a resize in the base class.
    if (event->button() == Qt::LeftButton && !onHandle(pos.x())) {
        m_pressed = logicalIndexAt(pos.x());
        m_pressPos = pos;
    }
}

void KxGridHeader::mouseMoveEvent(QMouseEvent *event)
{
    // With no recorded press or no left button held, the move belongs to the base class, for
    // example for a resize or hover.
    if (m_pressed < 0 || !(event->buttons() & Qt::LeftButton)) {
        QHeaderView::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // The drag leaves the header once the pointer is more than 6 pixels above its top or below its
    // bottom.
    const bool left = pos.y() < -kHeaderLeaveDistance || pos.y() > height() + kHeaderLeaveDistance;
    // If OnGroupDrag is unset, leaving vertically does nothing special and only the horizontal
    // move logic applies.
    if (left && OnGroupDrag) {
        const int section = m_pressed;
        // If a move had already started, the base press was cancelled then and is not cancelled a
        // second time.
        if (!m_moving)
            cancelBasePress(event);
        m_pressed = -1;
        m_moving = false;
        viewport()->update();
        // The callback runs last, after the drag state is cleared and a repaint is queued, so the
        // header holds no drag while it runs.
        OnGroupDrag(section);
        return;
    }
    // Both the total distance and its horizontal part must reach the drag distance. With a
    // distance of 10, a movement of (3, 12) has a length of 15 but only 3 across, so no move
    // starts.
    if (!m_moving && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()
        && qAbs(pos.x() - m_pressPos.x()) >= QApplication::startDragDistance()) {
        cancelBasePress(event);
        m_moving = true;
    }
    // Once a move has begun, the base class sees no further moves of this drag.
    if (m_moving) {
        m_target = targetVisual(pos.x());
        viewport()->update();
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void KxGridHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_moving) {
        // from is the pressed section's current visual slot and to is the last tracked target.
        const int from = visualIndex(m_pressed);
        const int to = m_target;
        m_moving = false;
        m_pressed = -1;
        m_target = -1;
        viewport()->update();
        // The state is cleared and a repaint queued before moving; a drop on the section's own
        // slot or on no slot moves nothing.
        if (from >= 0 && to >= 0 && from != to)
            moveSection(from, to);
        return;
    }
    // A release that was not a move goes to the base class, which completes a click such as a
    // sort.
    m_pressed = -1;
    QHeaderView::mouseReleaseEvent(event);
}
