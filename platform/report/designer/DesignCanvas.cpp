/*
 * Displays the current page of a DesignDocument inside a scroll area and turns mouse and key input
 * into selection, move, resize and insert edits on that document. Positions convert between page
 * design units and viewport pixels through paperOrigin(), which accounts for the caption gutter,
 * the top gap and the scroll bars, together with the page margin and m_zoom. A press picks a drag
 * mode and records m_pressUnits and m_anchor. Moves update m_currentUnits so paintEvent can
 * preview the outcome. The release commits the edit to the document and clears the drag. Document
 * change signals re-run relayout() and repaint the viewport.
 */
#include "platform/report/designer/DesignCanvas.h"

#include "platform/report/designer/DesignDocument.h"
#include "platform/report/designer/DesignPainter.h"
#include "platform/report/designer/DesignViews.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/model/ReportView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace kx {

namespace {
// Room around the paper, viewport pixels; at its left the band captions.
constexpr int kCanvasGap = 20;
constexpr int kCaptionGutter = 120;
// Half the side of a selection handle, viewport pixels.
constexpr int kHandleHalf = 3;
// A drag shorter than this (pixels) is a click.
constexpr int kClickSlop = 3;

// The eight handles of a rectangle: corners and edge middles, clockwise from the
// top-left.
QList<QPointF> canvasHandles(const QRectF &r)
{
    // The order of this list is the handle index used by resizedRect() and by the cursor table in
    // mouseMoveEvent. Even indices are the corners.
    return {r.topLeft(), QPointF(r.center().x(), r.top()), r.topRight(), QPointF(r.right(), r.center().y()),
            r.bottomRight(), QPointF(r.center().x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), r.center().y())};
}
} // namespace

DesignCanvas::DesignCanvas(DesignDocument *document, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_document(document)
{
    setObjectName(QStringLiteral("DesignCanvas"));
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // changed and currentPageChanged can alter the page size, so they also recompute the scroll
    // ranges. A selection change only needs a repaint.
    auto repaint = [this] {
        relayout();
        viewport()->update();
    };
    connect(document, &DesignDocument::changed, this, repaint);
    connect(document, &DesignDocument::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    connect(document, &DesignDocument::currentPageChanged, this, repaint);
    relayout();
}

void DesignCanvas::setZoom(double zoom)
{
    m_zoom = qBound(0.25, zoom, 4.0);
    relayout();
    viewport()->update();
}

void DesignCanvas::setTool(const QString &kind)
{
    m_tool = kind;
    viewport()->setCursor(kind.isEmpty() ? Qt::ArrowCursor : Qt::CrossCursor);
}

// Used when an insert is a click rather than a drag. A Line gets zero height, so it is horizontal.
QSize DesignCanvas::defaultSize(const QString &kind)
{
    if (kind.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0)
        return QSize(100, 0);
    if (kind.compare(QLatin1String("Memo"), Qt::CaseInsensitive) == 0)
        return QSize(100, 20);
    return QSize(60, 40);
}

QSizeF DesignCanvas::pageSizeUnits() const
{
    const ReportPage *p = m_document ? m_document->currentPage() : nullptr;
    return p ? QSizeF(p->widthUnits(), p->heightUnits()) : QSizeF(794, 1123);
}

QPointF DesignCanvas::marginOffset() const
{
    const ReportPage *p = m_document ? m_document->currentPage() : nullptr;
    // The margins are kept in tenths and converted with designUnitsOfTenths(). Unit coordinates
    // are relative to the top-left margin corner, not to the paper edge.
    return p ? QPointF(designUnitsOfTenths(p->marginLeft()), designUnitsOfTenths(p->marginTop())) : QPointF();
}

void DesignCanvas::relayout()
{
    const QSizeF page = pageSizeUnits() * m_zoom;
    const QSize area = viewport()->size();
    // The scrollable width covers the paper, the caption gutter on the left and a gap on the
    // right. For example, a 794-unit page at zoom 1 in a 600 px viewport gives a range of 0..334.
    horizontalScrollBar()->setRange(0, qMax(0, int(page.width()) + kCaptionGutter + kCanvasGap - area.width()));
    verticalScrollBar()->setRange(0, qMax(0, int(page.height()) + 2 * kCanvasGap - area.height()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setPageStep(area.height());
}

void DesignCanvas::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The base scroll is not used: painting offsets everything by the scroll bar values in
// paperOrigin(), so a repaint is enough.
void DesignCanvas::scrollContentsBy(int, int)
{
    viewport()->update();
}

QPointF DesignCanvas::paperOrigin() const
{
    return QPointF(kCaptionGutter - horizontalScrollBar()->value(), kCanvasGap - verticalScrollBar()->value());
}

QPointF DesignCanvas::toViewport(const QPointF &units) const
{
    // For example, at zoom 2 with no scrolling and a 10-unit left and top margin, units (5,5) map
    // to (120,20) + (15,15)*2 = (150,50). toUnits() inverts this.
    return paperOrigin() + (marginOffset() + units) * m_zoom;
}

QPointF DesignCanvas::toUnits(const QPointF &viewportPos) const
{
    return (viewportPos - paperOrigin()) / m_zoom - marginOffset();
}

QRectF DesignCanvas::bandCaptionRect(const ReportView *band) const
{
    if (!band || !isBandView(band))
        return QRectF();
    const QRectF r = viewRectOnViewport(QRect(band->left(), band->top(), band->width(), band->height()));
    const double right = paperOrigin().x() - 4;
    // The caption sits in the gutter, 4 px left of the paper and 110 px wide, with the same
    // vertical span as the band.
    return QRectF(QPointF(right - (kCaptionGutter - 10), r.top()), QPointF(right, r.bottom()));
}

ReportView *DesignCanvas::bandCaptionAt(const QPointF &viewportPos) const
{
    const ReportPage *page = m_document ? m_document->currentPage() : nullptr;
    if (!page)
        return nullptr;
    for (ReportView *v : page->views())
        if (isBandView(v) && bandCaptionRect(v).contains(viewportPos))
            return v;
    return nullptr;
}

QRectF DesignCanvas::viewRectOnViewport(const QRect &units) const
{
    return QRectF(toViewport(units.topLeft()), QSizeF(units.width(), units.height()) * m_zoom);
}

// Only the anchor's new top-left corner is snapped, and that same delta is used for the whole
// selection, so the other objects keep their offsets from the anchor. If snap returned 20 for an
// anchor moving from left 13 to 23, the delta would be 7.
QPoint DesignCanvas::snappedMove() const
{
    const QPointF d = m_currentUnits - m_pressUnits;
    if (!m_anchor)
        return QPoint(int(std::lround(d.x())), int(std::lround(d.y())));
    const int left = m_document->snap(int(std::lround(m_anchor->left() + d.x())));
    const int top = m_document->snap(int(std::lround(m_anchor->top() + d.y())));
    return QPoint(left - m_anchor->left(), top - m_anchor->top());
}

QRect DesignCanvas::resizedRect() const
{
    if (!m_anchor)
        return QRect();
    // The edges that are not dragged stay where they are. The dragged edges take the snapped
    // pointer position.
    int l = m_anchor->left(), t = m_anchor->top(), r = l + m_anchor->width(), b = t + m_anchor->height();
    const int x = m_document->snap(int(std::lround(m_currentUnits.x())));
    const int y = m_document->snap(int(std::lround(m_currentUnits.y())));
    // Handles clockwise from the top-left (see canvasHandles).
    switch (m_handle) {
    case 0: l = x; t = y; break;
    case 1: t = y; break;
    case 2: r = x; t = y; break;
    case 3: r = x; break;
    case 4: r = x; b = y; break;
    case 5: b = y; break;
    case 6: l = x; b = y; break;
    case 7: l = x; break;
    default: break;
    }
    // Dragging an edge past the opposite one flips the rectangle instead of giving it a negative
    // size. For example, with handle 7, a right edge at 100 and the pointer at 120, the result is
    // x 100, width 20.
    return QRect(QPoint(qMin(l, r), qMin(t, b)), QSize(qAbs(r - l), qAbs(b - t)));
}

int DesignCanvas::handleAt(const QPointF &pos) const
{
    const QList<ReportView *> selected = m_document->selection();
    // Handles are offered only for a single selected object, since several objects show corner
    // marks only.
    if (selected.size() != 1)
        return -1;
    const QList<QPointF> handles = canvasHandles(viewRectOnViewport(
        QRect(selected.first()->left(), selected.first()->top(), selected.first()->width(), selected.first()->height())));
    for (int i = 0; i < handles.size(); ++i)
        if (qAbs(handles[i].x() - pos.x()) <= kHandleHalf + 1 && qAbs(handles[i].y() - pos.y()) <= kHandleHalf + 1)
            return i;
    return -1;
}

void DesignCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(0x8C, 0x95, 0xA1));
    if (!m_document || !m_document->currentPage())
        return;
    ReportPage *page = m_document->currentPage();
    const QPointF paperCorner = paperOrigin();
    const QRectF paper(paperCorner, pageSizeUnits() * m_zoom);
    painter.fillRect(paper.translated(3, 3), QColor(0x5A, 0x60, 0x6A));
    painter.fillRect(paper, Qt::white);
    const QSizeF inner = pageSizeUnits() - QSizeF(marginOffset().x() + designUnitsOfTenths(page->marginRight()),
                                                  marginOffset().y() + designUnitsOfTenths(page->marginBottom()));
    painter.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 0, Qt::DashLine));
    painter.drawRect(QRectF(toViewport(QPointF()), inner * m_zoom));

    painter.save();
    // The page is painted in units: the origin is the margin corner, and the clip is shifted back
    // by the margin so it covers the whole paper.
    painter.translate(toViewport(QPointF()));
    painter.scale(m_zoom, m_zoom);
    painter.setClipRect(QRectF(-marginOffset(), pageSizeUnits()));
    const QList<ReportView *> views = page->views();
    // Bands are drawn first, so objects lying on them are painted on top.
    for (ReportView *v : views)
        if (isBandView(v))
            DesignPainter::drawView(painter, *v);
    for (ReportView *v : views)
        if (!isBandView(v))
            DesignPainter::drawView(painter, *v);
    painter.restore();

    // Band captions in the gutter beside the paper, never over the band's objects.
    for (ReportView *v : views)
        if (auto *band = qobject_cast<BandView *>(v))
            DesignPainter::drawBandCaption(painter, bandCaptionRect(band), *band, m_document->isSelected(band));

    // The selection: handles on a single object, corner marks on several.
    const QList<ReportView *> selected = m_document->selection();
    // The drag is previewed without changing the document. Bands move only vertically, and the
    // resized anchor is shown with its would-be rectangle.
    const QPoint moved = m_drag == Drag::Move ? snappedMove() : QPoint();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (ReportView *v : selected) {
        QRect units(v->left(), v->top(), v->width(), v->height());
        if (m_drag == Drag::Move)
            units.translate(isBandView(v) ? 0 : moved.x(), moved.y());
        if (m_drag == Drag::Resize && v == m_anchor)
            units = resizedRect();
        const QRectF r = viewRectOnViewport(units);
        if (m_drag == Drag::Move || m_drag == Drag::Resize) {
            painter.setPen(QPen(QColor(0x1E, 0x5A, 0xC8), 0, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
        }
        painter.setPen(Qt::black);
        painter.setBrush(selected.size() == 1 ? QColor(0x1E, 0x5A, 0xC8) : QColor(0x80, 0x80, 0x80));
        const QList<QPointF> handles = canvasHandles(r);
        // With several objects selected, only the even indices, the corners, are drawn, and these
        // are grey.
        for (int i = 0; i < handles.size(); ++i)
            if (selected.size() == 1 || i % 2 == 0)
                painter.drawRect(QRectF(handles[i] - QPointF(kHandleHalf, kHandleHalf),
                                        QSizeF(2 * kHandleHalf, 2 * kHandleHalf)));
    }
    if (m_drag == Drag::Rubber || m_drag == Drag::Insert) {
        painter.setPen(QPen(QColor(0x1E, 0x5A, 0xC8), 0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(toViewport(m_pressUnits), toViewport(m_currentUnits)).normalized());
    }
}

void DesignCanvas::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    if (event->button() != Qt::LeftButton || !m_document)
        return;
    // Each press resets the anchor. The checks below are ordered: active tool, resize handle, band
    // caption, band body, object, then empty paper.
    m_pressUnits = m_currentUnits = toUnits(event->position());
    m_shift = event->modifiers() & Qt::ShiftModifier;
    m_anchor = nullptr;
    if (!m_tool.isEmpty()) {
        m_drag = Drag::Insert;
        return;
    }
    m_handle = handleAt(event->position());
    if (m_handle >= 0) {
        m_anchor = m_document->selection().first();
        m_drag = Drag::Resize;
        return;
    }
    // A band moves by its caption; a drag on its empty area selects what it encloses.
    if (ReportView *band = bandCaptionAt(event->position())) {
        // A shift-click that toggles the item off leaves it unselected, so the drag becomes None
        // and nothing moves.
        if (m_shift)
            m_document->toggle(band);
        else if (!m_document->isSelected(band))
            m_document->select(band);
        m_anchor = band;
        m_drag = m_document->isSelected(band) ? Drag::Move : Drag::None;
        return;
    }
    ReportView *v = m_document->viewAt(m_pressUnits.toPoint());
    if (v && isBandView(v)) {
        // A press on a band's empty area starts a rubber band. The anchor lets a plain click
        // select the band on release.
        m_anchor = v; // a click selects the band (on release)
        if (!m_shift)
            m_document->clearSelection();
        m_drag = Drag::Rubber;
        return;
    }
    if (v) {
        if (m_shift)
            m_document->toggle(v);
        else if (!m_document->isSelected(v))
            m_document->select(v);
        m_anchor = v;
        m_drag = m_document->isSelected(v) ? Drag::Move : Drag::None;
        return;
    }
    if (!m_shift)
        m_document->clearSelection();
    m_drag = Drag::Rubber;
}

void DesignCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF units = toUnits(event->position());
    Q_EMIT positionChanged(units.toPoint());
    if (m_drag == Drag::None) {
        // With no drag, the move only updates the cursor, to a resize shape over a handle. The
        // shapes are indexed in the canvasHandles order.
        const int h = m_document && m_tool.isEmpty() ? handleAt(event->position()) : -1;
        static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                 Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                 Qt::SizeBDiagCursor, Qt::SizeHorCursor};
        viewport()->setCursor(h >= 0 ? shapes[h] : (m_tool.isEmpty() ? Qt::ArrowCursor : Qt::CrossCursor));
        return;
    }
    m_currentUnits = units;
    viewport()->update();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_document)
        return;
    m_currentUnits = toUnits(event->position());
    const Drag drag = m_drag;
    m_drag = Drag::None;
    // The click test is measured in viewport pixels, so it does not change with zoom. For example,
    // a 1 px by 1 px movement has length 2 and counts as a click.
    const bool click = (toViewport(m_currentUnits) - toViewport(m_pressUnits)).manhattanLength() < kClickSlop;
    switch (drag) {
    case Drag::Move: {
        const QPoint d = snappedMove();
        if (!click && !d.isNull())
            m_document->moveSelection(d.x(), d.y());
        else if (click && !m_shift && m_anchor)
            m_document->select(m_anchor); // a click in a group selects that one object
        break;
    }
    case Drag::Resize:
        if (!click && m_anchor)
            m_document->setGeometry(m_anchor, resizedRect());
        break;
    case Drag::Rubber: {
        const QRect r = QRectF(m_pressUnits, m_currentUnits).normalized().toRect();
        if (click && m_anchor) {
            if (m_shift)
                m_document->toggle(m_anchor);
            else
                m_document->select(m_anchor);
        } else if (!click) {
            // With shift, the enclosed views are added to the existing selection without
            // duplicates; otherwise they replace it.
            QList<ReportView *> views = m_shift ? m_document->selection() : QList<ReportView *>();
            for (ReportView *v : m_document->viewsIn(r))
                if (!views.contains(v))
                    views.append(v);
            m_document->setSelection(views);
        }
        break;
    }
    case Drag::Insert: {
        const QPoint at(m_document->snap(int(std::lround(m_pressUnits.x()))),
                        m_document->snap(int(std::lround(m_pressUnits.y()))));
        if (m_tool.compare(QLatin1String("Band"), Qt::CaseInsensitive) == 0) {
            // A Band tool inserts nothing itself: it reports the snapped press height, and the
            // receiver creates the band.
            Q_EMIT bandRequested(at.y());
        } else {
            QRect r(at, defaultSize(m_tool));
            if (!click) {
                const QPoint end(m_document->snap(int(std::lround(m_currentUnits.x()))),
                                 m_document->snap(int(std::lround(m_currentUnits.y()))));
                // Both corners are snapped and normalised, so the drag may go in any direction.
                r = QRect(QPoint(qMin(at.x(), end.x()), qMin(at.y(), end.y())),
                          QSize(qAbs(end.x() - at.x()), qAbs(end.y() - at.y())));
                if (m_tool.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0) {
                    // A line is horizontal or vertical, along its longer side.
                    if (r.width() >= r.height())
                        r.setHeight(0);
                    else
                        r.setWidth(0);
                }
            }
            m_document->insertObject(m_tool, r);
        }
        // Emitted after each insert, including a band request.
        Q_EMIT toolUsed();
        break;
    }
    case Drag::None:
        break;
    }
    m_anchor = nullptr;
    viewport()->update();
}

void DesignCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_document)
        return;
    // A band's caption takes precedence over whatever lies under the pointer on the paper.
    ReportView *v = bandCaptionAt(event->position());
    if (!v)
        v = m_document->viewAt(toUnits(event->position()).toPoint());
    if (v) {
        m_document->select(v);
        Q_EMIT objectActivated(v);
    }
}

void DesignCanvas::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_document)
        return;
    ReportView *v = m_document->viewAt(toUnits(event->pos()).toPoint());
    // Right-clicking an unselected object makes it the only selection, while a selected one keeps
    // the group. v may be null, so the receiver must handle a menu with no object.
    if (v && !m_document->isSelected(v))
        m_document->select(v);
    Q_EMIT contextMenuRequested(v, event->globalPos());
}

void DesignCanvas::keyPressEvent(QKeyEvent *event)
{
    if (!m_document)
        return;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Ctrl steps by the document's grid size instead of one unit. Shift turns the step into a
    // resize of the selection.
    const int step = (event->modifiers() & Qt::ControlModifier) ? m_document->gridSize() : 1;
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    case Qt::Key_Delete:
        m_document->deleteSelection();
        return;
    case Qt::Key_Escape:
        // Escape first drops the active tool. Only when no tool is active does it clear the
        // selection.
        if (!m_tool.isEmpty()) {
            setTool(QString());
            Q_EMIT toolUsed();
        } else {
            m_document->clearSelection();
        }
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (shift)
        m_document->resizeSelection(dx, dy);
    else
        m_document->moveSelection(dx, dy);
}

} // namespace kx
