/*
 * Draws and maintains connector lines between two sibling widgets on one parent. The KxCt helpers
 * do the geometry: an end point on a control's rectangle, the margin kept for arrow heads and
 * caption, the widget's bounds, the dash pattern, and the arrow and caption shapes. A KxnConnector
 * names its two controls, finds them among its parent's children and follows them through the
 * parent's KxnConnectorWatch. In layOut it sets the end points and resizes itself to cover the
 * line. drawing() then builds the route, arrow heads and caption in the widget's own coordinates,
 * for both painting and hit testing. A Batch defers layouts until the outermost batch ends, and
 * KxnConnectionList holds every live connector.
 */
#include "framework/ui/diagram/KxConnection.h"

#include "framework/ui/diagram/KxnConnectorWatch.h"
#include "platform/vcl/TColor.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTimer>
#include <QTransform>
#include <QtMath>

#include <cmath>

namespace KxCt {

QPoint connectPoint(const QRect &r, KxnCtConnectPoint cp)
{
    // Points use left + width and top + height, one pixel beyond QRect::right()/bottom(): for a
    // rect at (10, 20) sized 40 x 30, cpRight is (50, 35).
    const int l = r.left(), t = r.top(), w = r.width(), h = r.height();
    switch (cp) {
    case cpLeftTop: return {l, t};
    case cpLeft: return {l, t + h / 2};
    case cpLeftBottom: return {l, t + h};
    case cpBottom: return {l + w / 2, t + h};
    case cpRightBottom: return {l + w, t + h};
    case cpRight: return {l + w, t + h / 2};
    case cpRightTop: return {l + w, t};
    case cpTop: return {l + w / 2, t};
    case cpAuto: break;
    }
    // cpAuto, and any value the switch does not list, gives the centre.
    return {l + w / 2, t + h / 2};
}

QPoint endPoint(const QRect &self, KxnCtConnectPoint selfCp, const QRect *other, KxnCtConnectPoint otherCp,
                const QPoint &otherEnd, TLineTurnType turnType)
{
    QPoint p;
    if (selfCp != cpAuto) {
        p = connectPoint(self, selfCp);
    } else {
        // With cpAuto the nearest of the eight points wins. Nearness is measured to the other
        // control's chosen point, or to the loose end's position when there is no other control.
        const QPoint ref = other ? connectPoint(*other, otherCp) : otherEnd;
        long best = -1;
        for (int i = cpLeftTop; i <= cpTop; ++i) {
            const QPoint q = connectPoint(self, KxnCtConnectPoint(i));
            const long d = std::lround(std::hypot(double(q.x() - ref.x()), double(q.y() - ref.y())));
            // Distances are rounded and compared strictly, so a tie keeps the point found first.
            if (best < 0 || d < best) {
                best = d;
                p = q;
            }
        }
    }
    // For a three-turn route, an end that lies above or below the other control stays where it is.
    // An end beside it moves to the side facing it: the right side when self starts further left.
    if (turnType == ltTurn3 && other) {
        const bool outside = p.x() < other->left() || p.x() > other->left() + other->width();
        if (outside)
            p = self.left() < other->left() ? connectPoint(self, cpRight) : connectPoint(self, cpLeft);
    }
    return p;
}

int margin(KxnCtArrowStyle beginStyle, int beginSize, KxnCtArrowStyle endStyle, int endSize, int textHeight,
           int lineWidth)
{
    int m = 0;
    if (beginStyle != asNoArrow)
        m = std::max(0, beginSize);
    if (endStyle != asNoArrow && endSize > m)
        m = endSize;
    const auto round = [](KxnCtArrowStyle s) { return s == asDiamondArrow || s == asOvalArrow; };
    // Example: plain arrows of sizes 12 and 9 give m = 12, then 12 / 3 = 4. With a caption 15 high
    // and a line width of 2, it becomes 15 + 2 + 2 = 19.
    m = round(beginStyle) || round(endStyle) ? m / 2 : m / 3;
    if (textHeight > 0)
        m = std::max(m, textHeight + lineWidth + 2);
    return m;
}

QRect bounds(const QPoint &p1, const QPoint &p2, int lineWidth, int m, const QSize &parentSize)
{
    const QRect r(std::min(p1.x(), p2.x()) - lineWidth - m, std::min(p1.y(), p2.y()) - lineWidth - m,
                  std::abs(p1.x() - p2.x()) + 2 * lineWidth + 2 * m, std::abs(p1.y() - p2.y()) + 2 * lineWidth + 2 * m);
    // The rectangle around both points grows by line width plus margin on every side, then is cut
    // to the parent's area.
    return r & QRect(QPoint(0, 0), parentSize);
}

QPoint shiftLooseEnd(const QPoint &loose, const QPoint &other, int shift, const QPoint &centre)
{
    const auto step = [shift](int from, int to, int mid) {
        // Each coordinate moves shift pixels toward the other end's. When the two are equal it
        // moves toward the centre instead, and it stays put when that is equal too: loose (0, 50),
        // other (100, 50), centre (50, 50), shift 10 gives (10, 50).
        const int towards = to != from ? to : mid;
        return towards > from ? from + shift : towards < from ? from - shift : from;
    };
    return {step(loose.x(), other.x(), centre.x()), step(loose.y(), other.y(), centre.y())};
}

int directionAngle(const QPoint &p, const QPoint &q)
{
    // Degrees with y pointing down, as on screen: a point to the right is 0, one below is 90.
    return qRound(qRadiansToDegrees(std::atan2(double(q.y() - p.y()), double(q.x() - p.x()))));
}

QPolygon arrowPolygon(KxnCtArrowStyle style, const QPoint &p, int a, int s)
{
    // The point at the given angle and distance from the tip p.
    const auto at = [&](double degrees, double length) {
        const double r = qDegreesToRadians(degrees);
        return QPoint(p.x() + qRound(length * std::cos(r)), p.y() + qRound(length * std::sin(r)));
    };
    switch (style) {
    // a is the direction from the tip back along the line, so the wings open 15 degrees to either
    // side of it, behind the tip.
    case asArrow: return QPolygon({p, at(a - 15, s), at(a + 15, s)});
    case asOpenArrow: return QPolygon({at(a - 15, s), p, at(a + 15, s)});
    case asStealthArrow: return QPolygon({p, at(a - 15, s), at(a, 2.0 * s / 3), at(a + 15, s)});
    // The side corners lie at 45 degrees and s / sqrt 2 away, so the diamond spans s along the
    // line.
    case asDiamondArrow: return QPolygon({p, at(a + 45, s / M_SQRT2), at(a, s), at(a - 45, s / M_SQRT2)});
    case asOvalArrow: {
        const QPoint c = at(a, s / 2);
        // The oval comes back as two corners of an s-by-s box centred half a size back along the
        // line; paintEvent draws an ellipse in that box.
        return QPolygon({QPoint(c.x() - s / 2, c.y() - s / 2), QPoint(c.x() - s / 2 + s, c.y() - s / 2 + s)});
    }
    case asNoArrow: break;
    }
    return {};
}

QPoint captionOrigin(const QPoint &mid, int a, int w, int h)
{
    // The angle is negated and brought into 0..359: a = -30 gives 30 and a = 90 gives 270. The
    // origin then lies half the text width back along the line and h above it, so the rotated text
    // centres over mid.
    const double b = qDegreesToRadians(double(((360 - a) % 360 + 360) % 360));
    return {mid.x() - qRound(std::cos(b) * w / 2) - qRound(std::sin(b) * h),
            mid.y() + qRound(std::sin(b) * w / 2) - qRound(std::cos(b) * h)};
}

namespace {

// The repeating pattern: period, and the pieces at offsets within it (a piece of
// length 1 is a dot).
struct Piece { int at; int length; };

void stepPattern(const QPoint &s, const QPoint &e, int period, const QList<Piece> &pieces, Pattern *out,
                 int squareSide = 0)
{
    // n, the larger of the two spans, is the number of steps. Only whole periods are laid, so a
    // line shorter than one period gets nothing and a leftover shorter than a period stays empty.
    const int n = std::max(std::abs(e.x() - s.x()), std::abs(e.y() - s.y()));
    if (period <= 0 || n < period)
        return;
    const auto pt = [&](int k) {
        // Step k of n is interpolated along the line and rounded.
        return QPoint(s.x() + qRound(double(k) * (e.x() - s.x()) / n), s.y() + qRound(double(k) * (e.y() - s.y()) / n));
    };
    for (int k = 0; k + period <= n; k += period) {
        // With a square side, each period gets one square centred at its start instead of lines.
        if (squareSide > 0) {
            const QPoint c = pt(k);
            out->squares << QRect(c.x() - squareSide / 2, c.y() - squareSide / 2, squareSide, squareSide);
            continue;
        }
        for (const Piece &piece : pieces)
            out->lines << QLine(pt(k + piece.at), pt(k + piece.at + piece.length));
    }
}

} // namespace

Pattern patternPieces(KxnCtLineStyle style, const QPoint &s, const QPoint &e, int w)
{
    Pattern out;
    // A width under 1 counts as 1.
    w = std::max(1, w);
    switch (style) {
    case lsSolid: out.lines << QLine(s, e); break;
    case lsRoundDot: stepPattern(s, e, 2 * w, {{0, 1}}, &out); break;
    case lsSquareDot: stepPattern(s, e, 3 * w, {}, &out, w <= 7 ? 2 : w / 4); break;
    // For width 2, a dash is 4 long in a period of 8, and a dash-dot adds a one-pixel dot at 8 in
    // a period of 14.
    case lsDash: stepPattern(s, e, 4 * w, {{0, 2 * w}}, &out); break;
    case lsDashDot: stepPattern(s, e, 7 * w, {{0, 2 * w}, {4 * w, 1}}, &out); break;
    case lsLongDash: stepPattern(s, e, 6 * w, {{0, 4 * w}}, &out); break;
    case lsLongDashDot: stepPattern(s, e, 9 * w, {{0, 4 * w}, {6 * w, 1}}, &out); break;
    case lsLongDashDotDot: stepPattern(s, e, 11 * w, {{0, 4 * w}, {6 * w, 1}, {8 * w, 1}}, &out); break;
    }
    return out;
}

} // namespace KxCt

using namespace KxCt;

// ---- KxnCtArrows ----

KxnCtArrows::KxnCtArrows(KxnConnector *owner)
    : QObject(owner)
    , m_owner(owner)
{
}

void KxnCtArrows::changed()
{
    // Arrow styles and sizes set the margin and so the bounds, which is why each change lays the
    // owner out again.
    if (m_owner)
        m_owner->recalculate();
}

void KxnCtArrows::setBeginStyle(KxnCtArrowStyle s) { m_beginStyle = s; changed(); }
void KxnCtArrows::setEndStyle(KxnCtArrowStyle s) { m_endStyle = s; changed(); }
void KxnCtArrows::setBeginSize(int s) { m_beginSize = s; changed(); }
void KxnCtArrows::setEndSize(int s) { m_endSize = s; changed(); }

// ---- KxnConnector ----

KxnConnector::KxnConnector(QWidget *parent)
    : QWidget(parent)
    , m_arrows(new KxnCtArrows(this))
{
    // The widget is transparent: only the line, heads and caption are painted.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    resize(100, 100);
    // Every connector joins the global list here and leaves it in the destructor.
    KxnConnectionList().add(this);
    if (parent) {
        // The parent's shared watch learns of this connector, so it can report when the
        // connector's controls move.
        m_watch = KxnConnectorWatch::of(parent);
        m_watch->add(this);
        m_watchedParent = parent;
        // Beneath the controls, as a graphic control is drawn on its parent: a press
        // beside the line reaches the control there, one on a control's edge the control.
        lower();
    }
}

KxnConnector::~KxnConnector()
{
    // m_destroying stops any layout for the rest of destruction.
    m_destroying = true;
    KxnConnectionList().remove(this);
    if (m_watch) {
        // Both ends stop being followed; a null new control drops the old one without taking
        // another.
        m_watch->follow(this, m_w1, nullptr);
        m_watch->follow(this, m_w2, nullptr);
    }
}

void KxnConnector::setControl1(const QString &name)
{
    m_control1 = name;
    recalculate();
}

void KxnConnector::setControl2(const QString &name)
{
    m_control2 = name;
    recalculate();
}

void KxnConnector::setControls(QWidget *control1, QWidget *control2)
{
    // Only a sibling is followed: a widget with the same parent that is not this connector. Any
    // other widget's name is kept, but its end stays unresolved until layOut finds a sibling of
    // that name.
    const auto sibling = [this](QWidget *w) { return w && w->parentWidget() == parentWidget() && w != this ? w : nullptr; };
    m_control1 = control1 ? control1->objectName() : QString();
    m_control2 = control2 ? control2->objectName() : QString();
    watch(m_w1, sibling(control1));
    watch(m_w2, sibling(control2));
    recalculate();
}

bool KxnConnector::isUnresolved() const
{
    // An end is unresolved when it is named but its control is not held.
    return (!m_control1.isEmpty() && !m_w1) || (!m_control2.isEmpty() && !m_w2);
}

void KxnConnector::setLineColor(int color)
{
    if (m_lineColor == color)
        return;
    m_lineColor = color;
    update();
}

void KxnConnector::setLineWidth(int width)
{
    if (m_lineWidth == width)
        return;
    m_lineWidth = width;
    // Width enters the bounds, so the widget is laid out again.
    recalculate();
}

void KxnConnector::setLineStyle(KxnCtLineStyle style)
{
    // While the line turns, only solid and round-dot styles are accepted; any other style leaves
    // the style as it was.
    if (m_lineTurn && style != lsSolid && style != lsRoundDot)
        return;
    m_lineStyle = style;
    update();
}

void KxnConnector::setConnectToControl1(KxnCtConnectPoint cp)
{
    if (m_cp1 == cp)
        return;
    m_cp1 = cp;
    recalculate();
}

void KxnConnector::setConnectToControl2(KxnCtConnectPoint cp)
{
    if (m_cp2 == cp)
        return;
    m_cp2 = cp;
    recalculate();
}

void KxnConnector::setLineTurnType(TLineTurnType t)
{
    if (m_turnType == t)
        return;
    m_turnType = t;
    update();
}

void KxnConnector::setLineTurn(bool on)
{
    // Turning is kept only for solid and round-dot lines; for any other style it is switched off.
    m_lineTurn = (m_lineStyle == lsSolid || m_lineStyle == lsRoundDot) ? on : false;
    update();
}

void KxnConnector::setCaption(const QString &text)
{
    if (m_caption == text)
        return;
    m_caption = text;
    // A caption changes the margin, and with it the bounds.
    recalculate();
}

void KxnConnector::setReverseCaption(const QString &text)
{
    if (m_reverseCaption == text)
        return;
    m_reverseCaption = text;
    // The reverse text only replaces what is drawn, so a repaint is enough.
    update();
}

void KxnConnector::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new font changes the caption height, and so the margin, only when there is a caption.
    if (event->type() == QEvent::FontChange && !m_caption.isEmpty())
        recalculate();
}

QWidget *KxnConnector::findSibling(const QString &name) const
{
    if (name.isEmpty() || !parentWidget())
        return nullptr;
    for (QObject *child : parentWidget()->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // Other connectors are skipped, so a line never ends on another line even with a matching
        // name. Names compare with case.
        if (w && w != this && !qobject_cast<KxnConnector *>(w) && w->objectName() == name)
            return w;
    }
    return nullptr;
}

void KxnConnector::watch(QPointer<QWidget> &slot, QWidget *control)
{
    // The same control again leaves the watch untouched.
    if (slot == control)
        return;
    QWidget *old = slot;
    slot = control;
    // The parent's watch tells this connector when the control moves, resizes or goes
    // (one entry per end).
    if (!m_watch)
        return;
    if (old)
        m_watch->follow(this, old, nullptr);
    if (control)
        m_watch->follow(this, nullptr, control);
}

void KxnConnector::controlMoved()
{
    // Only a geometry that differs from the one recorded at the last layout triggers a new one, so
    // repeated reports cost nothing.
    if ((m_w1 && m_w1->geometry() != m_r1) || (m_w2 && m_w2->geometry() != m_r2))
        recalculate();
}

void KxnConnector::controlDestroyed(QObject *control)
{
    // The named control went: its end becomes loose. The geometry follows once the
    // deletion is over (the parent may be in the middle of destroying).
    const QString name = control->objectName();
    // An empty name clears neither end.
    if (!name.isEmpty() && name == m_control1)
        m_control1.clear();
    if (!name.isEmpty() && name == m_control2)
        m_control2.clear();
    queueRecalculate();
}

void KxnConnector::queueOnce(bool KxnConnector::*queued, void (KxnConnector::*work)())
{
    // queued is a flag member and work is a member function: a request made while one is pending
    // is absorbed.
    if (this->*queued)
        return;
    this->*queued = true;
    // The timer's context is this connector, so the call is dropped if the connector goes first.
    QTimer::singleShot(0, this, [this, queued, work] {
        if (!(this->*queued))
            return;   // done meanwhile
        this->*queued = false;
        (this->*work)();
    });
}

void KxnConnector::queueRecalculate()
{
    // Many children added at once (a drawing of many nodes) make one recalculation.
    queueOnce(&KxnConnector::m_recalculateQueued, &KxnConnector::recalculateAndUpdate);
}

void KxnConnector::recalculateAndUpdate()
{
    recalculate();
    update();
}

void KxnConnector::resolveControls()
{
    // A control found before stands while it is still the parent's child of that name:
    // the parent's children are searched only when it is not.
    const auto stands = [this](const QPointer<QWidget> &w, const QString &name) {
        // An unnamed end stands only while no control is held. A named end stands while its
        // control is still a child of the same parent under that name.
        return name.isEmpty() ? !w : (w && w->parentWidget() == parentWidget() && w->objectName() == name);
    };
    // The connector has a new parent, or none: the old watch stops following the ends, the ends
    // are dropped and they are searched for again under the new parent.
    if (parentWidget() != m_watchedParent) {
        // A new parent: its watch takes over (the controls found there follow).
        if (m_watch) {
            m_watch->follow(this, m_w1, nullptr);
            m_watch->follow(this, m_w2, nullptr);
        }
        m_watch = nullptr;
        m_w1 = nullptr;
        m_w2 = nullptr;
        m_watchedParent = parentWidget();
        if (m_watchedParent) {
            m_watch = KxnConnectorWatch::of(m_watchedParent);
            m_watch->add(this);
            lower();
        }
    }
    if (!stands(m_w1, m_control1))
        watch(m_w1, findSibling(m_control1));
    if (!stands(m_w2, m_control2))
        watch(m_w2, findSibling(m_control2));
}

namespace {

// Depth of nested Batch objects; layouts wait while it is above zero.
int g_connectorBatchDepth = 0;

// Connectors with a deferred layout, in the order they first asked. QPointer lets one destroyed
// meanwhile be skipped.
QList<QPointer<KxnConnector>> &batchedConnectors()
{
    static QList<QPointer<KxnConnector>> list;
    return list;
}

} // namespace

void KxnConnector::enlistInBatch()
{
    // m_batched keeps each connector in the list once, however many layouts it asks for.
    if (!m_batched) {
        m_batched = true;
        batchedConnectors().append(this);
    }
}

KxnConnector::Batch::Batch()
{
    ++g_connectorBatchDepth;
}

KxnConnector::Batch::~Batch()
{
    // Only the outermost batch runs the deferred layouts.
    if (--g_connectorBatchDepth > 0)
        return;
    // The list is taken and emptied before any layout runs.
    const QList<QPointer<KxnConnector>> pending = std::exchange(batchedConnectors(), {});
    for (const QPointer<KxnConnector> &c : pending) {
        if (!c)
            continue;
        c->m_batched = false;
        // Each connector lays out once, and repaints when any of its deferred requests asked for a
        // repaint.
        if (std::exchange(c->m_recalculateInBatch, false))
            c->layOut(std::exchange(c->m_repaintInBatch, false));
    }
}

int KxnConnector::currentMargin() const
{
    // Caption height counts only when there is a caption.
    const int textHeight = m_caption.isEmpty() ? 0 : fontMetrics().height();
    return margin(m_arrows->beginStyle(), m_arrows->beginSize(), m_arrows->endStyle(), m_arrows->endSize(),
                  textHeight, m_lineWidth);
}

void KxnConnector::recalculate()
{
    // recalculate() always repaints; relayout() repaints only when the points, corners or bounds
    // changed.
    layOut(true);
}

void KxnConnector::relayout()
{
    layOut(false);
}

void KxnConnector::layOut(bool repaint)
{
    // A layout asked for while one is running does nothing.
    if (m_destroying || m_recalculating)
        return;
    // Inside a batch the request is only noted, and a repaint asked for by any request is kept.
    if (g_connectorBatchDepth > 0) {
        m_recalculateInBatch = true;
        m_repaintInBatch = m_repaintInBatch || repaint;
        enlistInBatch();
        return;
    }
    resolveControls();
    // With no control named there is nothing to attach: the widget keeps its place and only
    // repaints.
    if (m_control1.isEmpty() && m_control2.isEmpty()) {
        update();
        return;
    }
    m_recalculating = true;
    const QPoint p1Before = m_p1, p2Before = m_p2;
    const QList<QPoint> cornersBefore = m_corners;
    if (m_p1.isNull() && m_p2.isNull()) {
        m_p1 = QPoint(x(), y());
        m_p2 = QPoint(x() + width(), y() + width());
    }
    const int m = currentMargin();
    const QRect r1 = m_w1 ? m_w1->geometry() : QRect();
    const QRect r2 = m_w2 ? m_w2->geometry() : QRect();
    m_r1 = r1;
    m_r2 = r2;
    // A named end whose control is missing goes to (0, 0), while an unnamed end keeps its last
    // point as a loose end. End 1 is placed against end 2's previous point, and end 2 then against
    // end 1's new one.
    if (!m_control1.isEmpty())
        m_p1 = m_w1 ? endPoint(r1, m_cp1, m_w2 ? &r2 : nullptr, m_cp2, m_p2, m_turnType) : QPoint();
    if (!m_control2.isEmpty())
        m_p2 = m_w2 ? endPoint(r2, m_cp2, m_w1 ? &r1 : nullptr, m_cp1, m_p1, m_turnType) : QPoint();
    // Without a parent the clip rectangle is as large as a widget can be.
    const QSize parentSize = parentWidget() ? parentWidget()->size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // OnRoute, when set, supplies corner points in parent coordinates, and only when both controls
    // are held.
    m_corners = OnRoute && m_w1 && m_w2 ? OnRoute(this) : QList<QPoint>();
    QRect b = bounds(m_p1, m_p2, m_lineWidth, m, parentSize);
    for (const QPoint &corner : std::as_const(m_corners))
        b |= bounds(corner, corner, m_lineWidth, m, parentSize);
    const bool moved = b != geometry() || m_p1 != p1Before || m_p2 != p2Before || m_corners != cornersBefore;
    if (b != geometry())
        setGeometry(b);
    m_recalculating = false;
    // A line laid out where it was needs no painting (a widget asked to paint on its own
    // costs Qt a pass over its siblings: thousands of lines repainted for nothing would
    // cost the square of their number).
    if (repaint || moved)
        update();
}

KxnCtDrawing KxnConnector::drawing() const
{
    KxnCtDrawing d;
    const int w = width(), h = height();
    const QRect own(0, 0, w, h);
    const bool has1 = m_w1 && !m_control1.isEmpty();
    const bool has2 = m_w2 && !m_control2.isEmpty();
    // In widget coordinates, a loose start sits at the right middle and a loose end at the left
    // middle, unless a connect point is set.
    QPoint s = has1 ? m_p1 - pos() : (m_cp1 == cpAuto ? QPoint(w, h / 2) : connectPoint(own, m_cp1));
    QPoint e = has2 ? m_p2 - pos() : (m_cp2 == cpAuto ? QPoint(0, h / 2) : connectPoint(own, m_cp2));
    // A loose end is pulled toward the other end, or toward the centre, by margin plus line width,
    // away from the widget's edge.
    const int shift = currentMargin() + m_lineWidth;
    const QPoint centre(w / 2, h / 2);
    if (!has1 || !has2) {
        const QPoint s0 = s, e0 = e;
        if (!has1)
            s = shiftLooseEnd(s0, e0, shift, centre);
        if (!has2)
            e = shiftLooseEnd(e0, s0, shift, centre);
    }
    // The route: its corner points; `drawn` marks the segments that are painted.
    QList<QPoint> pts{s, e};
    QList<bool> drawn{true};
    if (m_lineTurn && has1 && has2 && (m_lineStyle == lsSolid || m_lineStyle == lsRoundDot)) {
        const QRect r1 = m_w1->geometry().translated(-pos());
        const QRect r2 = m_w2->geometry().translated(-pos());
        // sOutside2: the start lies outside the second control's horizontal span.
        const bool sOutside2 = s.x() < r2.left() || s.x() > r2.left() + r2.width();
        if (!m_corners.isEmpty()) {
            pts = {s};
            for (const QPoint &corner : m_corners)
                pts << corner - pos();
            pts << e;
            // A route from OnRoute draws every segment through its corners.
            drawn = QList<bool>(pts.size() - 1, true);
        } else if (m_turnType == ltTurn3) {
            // Three turns: across to the middle x, then vertically to the end's level, then in to
            // the end. When the start lies above or below the second control, a single vertical
            // segment drops to the end's level instead.
            if (sOutside2) {
                const int mx = (s.x() + e.x()) / 2;
                pts = {s, QPoint(mx, s.y()), QPoint(mx, e.y()), e};
                drawn = {true, true, true};
            } else {
                pts = {s, QPoint(s.x(), e.y())};
                drawn = {true};
            }
        } else {
            const bool eOutside1 = e.y() < r1.top() || e.y() > r1.top() + r1.height();
            pts = {s, QPoint(s.x(), e.y()), e};
            // One turn: down from the start to the end's level, then across. The vertical leg is
            // drawn only when the end lies outside the first control's vertical span, and the
            // horizontal leg only when the start lies outside the second control's horizontal
            // span.
            drawn = {eOutside1, sOutside2};
        }
    }
    for (int i = 0; i + 1 < pts.size(); ++i)
        if (drawn.at(i))
            d.route << QLine(pts.at(i), pts.at(i + 1));
    // A head points back along its segment; a zero-length segment gets none.
    const auto head = [](KxnCtArrowStyle style, int size, const QPoint &tip, const QPoint &from) {
        if (style == asNoArrow || tip == from)
            return QPolygon();
        return arrowPolygon(style, tip, directionAngle(tip, from), size);
    };
    d.beginArrow = head(m_arrows->beginStyle(), m_arrows->beginSize(), pts.first(), pts.at(1));
    d.endArrow = head(m_arrows->endStyle(), m_arrows->endSize(), pts.last(), pts.at(pts.size() - 2));
    if (!m_caption.isEmpty()) {
        // Along the longest segment (the last of equally long ones), where it has the
        // most room away from the controls, and upright: a segment running leftward
        // takes it from its other end, so that the text never reads upside down.
        qsizetype at = pts.size() - 2;
        int longest = -1;
        // Scanned from the end with a strict comparison, so Manhattan lengths 40, 40, 10 pick
        // segment 1.
        for (qsizetype i = pts.size() - 2; i >= 0; --i) {
            const int length = (pts.at(i + 1) - pts.at(i)).manhattanLength();
            if (length > longest) {
                longest = length;
                at = i;
            }
        }
        // A route given round other controls runs its long stretch close beside them:
        // the caption goes on its last turn, in the gap beside the second control, when
        // the text fits there.
        if (!m_corners.isEmpty() && pts.size() >= 4) {
            // The segment before the last is the leg of the last turn.
            const qsizetype turn = pts.size() - 3;
            if ((pts.at(turn + 1) - pts.at(turn)).manhattanLength() >= fontMetrics().horizontalAdvance(m_caption))
                at = turn;
        }
        QPoint a = pts.at(at), b = pts.at(at + 1);
        d.captionText = m_caption;
        // A leftward segment is taken from its other end, and it shows the reverse caption when
        // one is set.
        if (b.x() < a.x()) {
            std::swap(a, b);
            if (!m_reverseCaption.isEmpty())
                d.captionText = m_reverseCaption;
        }
        const QFontMetrics fm = fontMetrics();
        d.hasCaption = true;
        d.captionAngle = directionAngle(a, b);
        // The height passed includes line width plus 2, so the text clears the line.
        d.captionOrigin = captionOrigin(QPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2), d.captionAngle,
                                        fm.horizontalAdvance(d.captionText), fm.height() + m_lineWidth + 2);
    }
    return d;
}

void KxnConnector::paintEvent(QPaintEvent *)
{
    const KxnCtDrawing d = drawing();
    const QColor colour = TColorToQColor(m_lineColor);
    QPainter p(this);
    // Flat caps keep dashes exactly the length patternPieces computed; the brush fills the heads
    // and squares.
    QPen pen(colour, m_lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(colour);
    for (const QLine &segment : d.route) {
        if (m_lineStyle == lsRoundDot && m_lineTurn && d.route.size() > 0 && m_w1 && m_w2) {
            // Along an elbow: 2-pixel dashes every 4 pixels.
            Pattern dots;
            const int n = std::max(std::abs(segment.dx()), std::abs(segment.dy()));
            // Example: a 10-pixel segment gets dashes 0-2 and 4-6. The stretch from 8 on is left
            // empty, since a full period of 4 no longer fits.
            for (int k = 0; k + 4 <= n; k += 4) {
                const auto pt = [&](int j) {
                    return QPoint(segment.x1() + qRound(double(j) * segment.dx() / n),
                                  segment.y1() + qRound(double(j) * segment.dy() / n));
                };
                dots.lines << QLine(pt(k), pt(k + 2));
            }
            p.drawLines(dots.lines);
            continue;
        }
        const Pattern pieces = patternPieces(m_lineStyle, segment.p1(), segment.p2(), m_lineWidth);
        p.drawLines(pieces.lines);
        if (!pieces.squares.isEmpty()) {
            // Squares are filled by the brush with no outline, then the line's pen comes back.
            p.setPen(Qt::NoPen);
            p.drawRects(pieces.squares);
            p.setPen(pen);
        }
    }
    const auto drawHead = [&](const QPolygon &poly, KxnCtArrowStyle style) {
        if (poly.isEmpty())
            return;
        // Open heads are two strokes in the line's pen; ovals and closed heads are filled with a
        // 1-pixel outline.
        if (style == asOpenArrow) {
            p.setPen(pen);
            p.drawPolyline(poly);
        } else if (style == asOvalArrow) {
            p.setPen(QPen(colour, 1));
            p.drawEllipse(QRect(poly.at(0), poly.at(1)));
        } else {
            p.setPen(QPen(colour, 1));
            p.drawPolygon(poly);
        }
        p.setPen(pen);
    };
    drawHead(d.beginArrow, m_arrows->beginStyle());
    drawHead(d.endArrow, m_arrows->endStyle());
    if (d.hasCaption) {
        p.setBrush(Qt::NoBrush);
        p.setPen(colour);
        p.setFont(font());
        // The painter moves to the caption origin and turns by the segment's angle, so the text
        // runs along the line; the ascent puts the text's top at the origin.
        p.translate(d.captionOrigin);
        p.rotate(d.captionAngle);
        p.drawText(QPoint(0, fontMetrics().ascent()), d.captionText);
    }
}

QPainterPath KxnConnector::hitPath() const
{
    const KxnCtDrawing d = drawing();
    QPainterPath route;
    for (const QLine &l : d.route) {
        route.moveTo(l.p1());
        route.lineTo(l.p2());
    }
    QPainterPathStroker stroker;
    // A click counts within a stroke at least 6 pixels wide around the route, cut flat at its
    // ends.
    stroker.setWidth(std::max(6, m_lineWidth));
    stroker.setCapStyle(Qt::FlatCap);
    return stroker.createStroke(route);
}

bool KxnConnector::hitTest(const QPoint &pos) const
{
    // Half a pixel moves the test to the pixel's centre.
    return hitPath().contains(QPointF(pos) + QPointF(0.5, 0.5));
}

bool KxnConnector::fire(Click kind)
{
    // A right click goes to OnRightClick, any other kind to OnDblClick; false when that handler is
    // not set.
    const auto &handler = kind == Click::Right ? OnRightClick : OnDblClick;
    if (!handler)
        return false;
    handler(this);
    return true;
}

void KxnConnector::clickAt(const QPoint &pos, Click kind)
{
    // Without either handler the connector never looks for a hit.
    if (!OnRightClick && !OnDblClick)
        return;
    if (hitTest(pos)) {
        fire(kind);
        return;
    }
    // Missed: the other connectors of the parent may lie under the point.
    if (!parentWidget())
        return;
    // Connectors' rectangles overlap, so a miss goes to the first visible sibling connector whose
    // line lies under the point and that has a handler for this kind of click.
    const QPoint inParent = mapToParent(pos);
    for (QObject *child : parentWidget()->children()) {
        auto *other = qobject_cast<KxnConnector *>(child);
        if (!other || other == this || !other->isVisible())
            continue;
        const QPoint local = other->mapFromParent(inParent);
        if (other->rect().contains(local) && other->hitTest(local) && other->fire(kind))
            return;
    }
}

void KxnConnector::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        clickAt(event->position().toPoint(), Click::Right);
    // The base handler still runs after the click is dispatched.
    QWidget::mouseReleaseEvent(event);
}

void KxnConnector::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        clickAt(event->position().toPoint(), Click::Double);
    QWidget::mouseDoubleClickEvent(event);
}

// ---- KxnConnections ----

void KxnConnections::add(KxnConnector *c)
{
    // Called once by each new connector (which leaves the list when it goes).
    if (c)
        m_items.append(c);
}

void KxnConnections::remove(KxnConnector *c)
{
    // Searched from both ends at once: the connectors of a drawing go in the order they
    // were made or in reverse, so either way each is found near an end.
    for (qsizetype front = 0, back = m_items.size() - 1; front <= back; ++front, --back) {
        // The back is checked before the front, and a list of one is covered when front meets
        // back. A connector not in the list leaves it unchanged.
        if (m_items.at(back) == c) {
            m_items.removeAt(back);
            return;
        }
        if (m_items.at(front) == c) {
            m_items.removeAt(front);
            return;
        }
    }
}

bool KxnConnections::contains(const KxnConnector *c) const
{
    for (const auto &p : m_items)
        if (p == c)
            return true;
    return false;
}

int KxnConnections::count() const
{
    return int(m_items.size());
}

KxnConnector *KxnConnections::item(int index) const
{
    // An index out of range gives null.
    if (index < 0 || index >= m_items.size() || index > 255)
        return nullptr;
    return m_items.at(index);
}

KxnConnections &KxnConnectionList()
{
    // One list for the whole program, created on first use.
    static KxnConnections list;
    return list;
}
