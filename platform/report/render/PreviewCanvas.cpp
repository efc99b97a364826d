/*
 * Shows a prepared report's current page, or two side by side, in a scroll area, scaled by a zoom
 * that relayout derives from the zoom mode and the viewport size. relayout sets the zoom and the
 * scroll ranges, and pageRect turns a slot into its viewport rectangle from that zoom and the
 * scroll values. paintEvent draws through pageRect and objectAt hit-tests through it, so a click
 * lands on the object drawn under it. The canvas keeps only a pointer to the report, so the report
 * must stay alive while it is set.
 */
#include "platform/report/render/PreviewCanvas.h"

#include "platform/report/render/PageRenderer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace kx {

namespace {
// Pixels of gray around the pages and between two pages; relayout counts it into the scrollable
// size and pageRect offsets pages by it.
constexpr int kGap = 10;
}

PreviewCanvas::PreviewCanvas(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // Without tracking, mouseMoveEvent would only arrive while a button is held, and the hover
    // hint and cursor would never change.
    viewport()->setMouseTracking(true);
    // paintEvent fills the whole viewport itself before drawing the pages.
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
}

// Emits pageChanged even when the page was already 0, so listeners refresh for the new report's
// page count.
void PreviewCanvas::setReport(const PreparedReport *report)
{
    m_report = report;
    m_page = 0;
    m_markedPage = m_markedObject = -1;
    relayout();
    Q_EMIT pageChanged(m_page);
}

// Out-of-range requests are clamped: page 12 of a 10-page report becomes 9. Nothing happens, and
// nothing is emitted, without pages or when the page is unchanged.
void PreviewCanvas::setPage(int page)
{
    if (!m_report || m_report->pageCount() == 0)
        return;
    page = qBound(0, page, m_report->pageCount() - 1);
    if (page == m_page)
        return;
    m_page = page;
    relayout();
    Q_EMIT pageChanged(m_page);
}

void PreviewCanvas::setZoomMode(ZoomMode mode)
{
    m_mode = mode;
    relayout();
}

// Leaves any fitting mode; the clamp stops repeated keyboard zooming at 0.1 and 8.
void PreviewCanvas::setZoom(double factor)
{
    m_mode = ZoomCustom;
    m_zoom = qBound(0.1, factor, 8.0);
    relayout();
}

// Not checked here; paintEvent draws the mark only when the object index exists on that page.
void PreviewCanvas::setMarked(int page, int object)
{
    m_markedPage = page;
    m_markedObject = object;
    viewport()->update();
}

// With no report, or for a slot past the last page, a fixed size stands in so zoom and layout
// still get nonzero sizes.
QSize PreviewCanvas::pageSizeUnits(int page) const
{
    if (!m_report || page < 0 || page >= m_report->pageCount())
        return QSize(794, 1123);
    const PreparedPage &p = m_report->pages[page];
    return QSize(p.widthUnits, p.heightUnits);
}

// The zoom is fitted to the current page's size. With a viewport 814 pixels wide and a page 794
// units wide, page width gives (814 - 20) / 794 = 1.0. Two pages subtract three gaps (left,
// middle, right) and divide by two page widths. qMax(1, ...) keeps a zero-sized page from dividing
// by zero.
void PreviewCanvas::relayout()
{
    const QSize vp = viewport()->size();
    const QSize ps = pageSizeUnits(m_page);
    switch (m_mode) {
    case Zoom100:
        m_zoom = 1.0;
        break;
    case ZoomPageWidth:
        m_zoom = double(vp.width() - 2 * kGap) / qMax(1, ps.width());
        break;
    case ZoomWholePage:
        m_zoom = qMin(double(vp.width() - 2 * kGap) / qMax(1, ps.width()),
                      double(vp.height() - 2 * kGap) / qMax(1, ps.height()));
        break;
    case ZoomTwoPages:
        m_zoom = qMin(double(vp.width() - 3 * kGap) / qMax(1, 2 * ps.width()),
                      double(vp.height() - 2 * kGap) / qMax(1, ps.height()));
        break;
    case ZoomCustom:
        break;
    }
    // A viewport narrower than its gaps gives a negative fit; the floor keeps the zoom positive.
    m_zoom = qMax(0.05, m_zoom);
    // Content size is the pages plus a gap on every side; the ranges are only the excess over the
    // viewport, so content smaller than it cannot scroll.
    const int w = int(ps.width() * m_zoom) * pagesShown() + (pagesShown() + 1) * kGap;
    const int h = int(ps.height() * m_zoom) + 2 * kGap;
    horizontalScrollBar()->setRange(0, qMax(0, w - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setRange(0, qMax(0, h - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    verticalScrollBar()->setSingleStep(20);
    viewport()->update();
}

// Both slots step by the current page's width, so a second page starts one first-page width plus a
// gap further right. Pages narrower than the viewport are centred, otherwise they start at kGap,
// and the scroll values shift them.
QRect PreviewCanvas::pageRect(int slot) const
{
    const QSize ps = pageSizeUnits(m_page + slot);
    const int w = int(ps.width() * m_zoom), h = int(ps.height() * m_zoom);
    const int total = int(pageSizeUnits(m_page).width() * m_zoom) * pagesShown() + (pagesShown() - 1) * kGap;
    const int x0 = qMax(kGap, (viewport()->width() - total) / 2) - horizontalScrollBar()->value();
    const int x = x0 + slot * (int(pageSizeUnits(m_page).width() * m_zoom) + kGap);
    return QRect(x, kGap - verticalScrollBar()->value(), w, h);
}

// Each page gets a shadow 3 pixels down and right, then a white sheet. Clipping, translating and
// scaling let PageRenderer draw in report units; save and restore keep that from carrying into the
// next slot. The mark's pen is 2 / zoom wide, so it stays 2 pixels on screen.
void PreviewCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(128, 128, 128));
    if (!m_report)
        return;
    for (int slot = 0; slot < pagesShown(); ++slot) {
        const int index = m_page + slot;
        if (index >= m_report->pageCount())
            break;
        const QRect r = pageRect(slot);
        p.fillRect(r.translated(3, 3), QColor(64, 64, 64));
        p.fillRect(r, Qt::white);
        p.save();
        p.setClipRect(r);
        p.translate(r.topLeft());
        p.scale(m_zoom, m_zoom);
        PageRenderer::drawPage(p, m_report->pages[index]);
        if (index == m_markedPage && m_markedObject >= 0 && m_markedObject < m_report->pages[index].objects.size()) {
            const PreparedObject &o = m_report->pages[index].objects[m_markedObject];
            p.setPen(QPen(Qt::red, 2 / m_zoom));
            p.drawRect(QRectF(o.left, o.top, o.width, o.height));
        }
        p.restore();
    }
}

// The base class resizes the viewport first; relayout then reads the new size, which the fitting
// modes depend on.
void PreviewCanvas::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The position is mapped back into report units by undoing pageRect's offset and the zoom. Objects
// are searched from the end, so where objects overlap the later one in the list wins.
const PreparedObject *PreviewCanvas::objectAt(const QPoint &pos, int *page) const
{
    if (!m_report)
        return nullptr;
    for (int slot = 0; slot < pagesShown(); ++slot) {
        const int index = m_page + slot;
        if (index >= m_report->pageCount())
            break;
        const QRect r = pageRect(slot);
        if (!r.contains(pos))
            continue;
        const QPointF u = QPointF(pos - r.topLeft()) / m_zoom;
        const auto &objs = m_report->pages[index].objects;
        for (int i = int(objs.size()) - 1; i >= 0; --i)
            if (QRectF(objs[i].left, objs[i].top, objs[i].width, objs[i].height).contains(u)) {
                if (page)
                    *page = index;
                return &objs[i];
            }
    }
    return nullptr;
}

// Hint and cursor start from nothing and the arrow on every move, so leaving an object restores
// them. An empty hint also hides any tooltip still showing.
void PreviewCanvas::mouseMoveEvent(QMouseEvent *event)
{
    QString hint;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    if (const PreparedObject *o = objectAt(event->position().toPoint()))
        if (OnMouseOverObject)
            OnMouseOverObject(*o, hint, cursor);
    viewport()->setCursor(cursor);
    viewport()->setToolTip(hint);
    if (hint.isEmpty())
        QToolTip::hideText();
    QAbstractScrollArea::mouseMoveEvent(event);
}

// Only the left button reports a click; the base handler still runs for every press.
void PreviewCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        if (const PreparedObject *o = objectAt(event->position().toPoint()))
            if (OnObjectClick)
                OnObjectClick(*o);
    QAbstractScrollArea::mousePressEvent(event);
}

} // namespace kx
