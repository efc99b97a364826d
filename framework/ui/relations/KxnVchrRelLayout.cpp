/*
 * Pure geometry for relation drawings. Place turns nodes given in drawing order into rectangles:
 * each is anchored beside the node it was drawn from, stacked in its column, and all are shifted
 * right so no left is negative. Route computes line corners that avoid the other nodes, using the
 * segment-crossing tests defined here.
 */
#include "framework/ui/relations/KxnVchrRelLayout.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Whether the straight horizontal or vertical segment a..b crosses a rectangle.
bool segmentCrosses(const QPoint &a, const QPoint &b, const QRect &r)
{
    // QRect built from two corners includes both, so a horizontal segment becomes a rectangle one
    // pixel high and still meets any rectangle it passes over.
    const QRect span(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                     QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    return span.intersects(r);
}

// Whether the path through the points crosses any of the rectangles.
bool pathCrosses(const QList<QPoint> &points, const QList<QRect> &obstacles)
{
    // Each consecutive pair of points is one segment; the first hit ends the test.
    for (qsizetype i = 0; i + 1 < points.size(); ++i)
        for (const QRect &r : obstacles)
            if (segmentCrosses(points.at(i), points.at(i + 1), r))
                return true;
    return false;
}

} // namespace

int KxnVchrRelLayout::AnchorOf(int level, const QRect &from)
{
    // A source (level 1) anchors at the left edge of the node it was drawn from, any other level
    // at the right edge, e.g. from at x 300 width 140 gives 300 for a source and 440 for a target.
    return level == 1 ? from.left() : from.left() + from.width();
}

int KxnVchrRelLayout::LeftOf(int level, int anchorX, int width)
{
    // Continuing the example with width 140: a source's left is 300 − 140 − 40 = 120, a target's
    // is 440 + 40 = 480.
    return level == 1 ? anchorX - width - ColumnGap : anchorX + ColumnGap;
}

int KxnVchrRelLayout::TopOf(int k, int height)
{
    // E.g. the third node (k 2) of height 100 gets 2 × 120 + 10 = 250.
    return k * (height + RowGap) + TopMargin;
}

int KxnVchrRelLayout::ShiftOf(const QList<int> &lefts)
{
    int least = 0;
    for (int left : lefts)
        least = std::min(least, left);
    // Starts from 0, so lefts {50, −130} give 130 and all non-negative lefts give 0.
    return -least;
}

QList<QRect> KxnVchrRelLayout::Place(const QList<KxnVchrRelPlace> &nodes, const QPoint &rootPos)
{
    QList<QRect> rects;
    rects.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const KxnVchrRelPlace &n = nodes.at(i);
        // The root, and any node whose parent is not an earlier entry, sits at rootPos, so
        // rects.at(n.parent) always exists below.
        if (i == 0 || n.parent < 0 || n.parent >= i) {
            rects << QRect(rootPos, n.size);
            continue;
        }
        const int left = LeftOf(n.level, AnchorOf(n.level, rects.at(n.parent)), n.size.width());
        // k counts the rectangles already at this exact left, so nodes sharing a column stack in
        // drawing order whatever their parent.
        const int k = int(std::count_if(rects.cbegin(), rects.cend(), [left](const QRect &r) { return r.left() == left; }));
        rects << QRect(QPoint(left, TopOf(k, n.size.height())), n.size);
    }
    QList<int> lefts;
    lefts.reserve(rects.size());
    for (const QRect &r : std::as_const(rects))
        lefts << r.left();
    const int shift = ShiftOf(lefts);
    for (QRect &r : rects)
        r.translate(shift, 0);
    return rects;
}

QList<QPoint> KxnVchrRelLayout::Route(const QPoint &s, const QPoint &e, const QList<QRect> &obstacles)
{
    const int mx = (s.x() + e.x()) / 2;
    // The plain elbow is across to the midpoint, up or down, and across; if it is clear, the empty
    // list tells the caller to use it.
    if (!pathCrosses({s, QPoint(mx, s.y()), QPoint(mx, e.y()), e}, obstacles))
        return {};
    const int dir = e.x() >= s.x() ? 1 : -1;
    // Both turn points sit half a gap into the column gaps, e.g. s.x 440 and e.x 620 give x1 460
    // and x2 600.
    const int x1 = s.x() + dir * ColumnGap / 2;
    const int x2 = e.x() - dir * ColumnGap / 2;
    // The obstacles on the way, and the lanes beside each of them.
    QList<QRect> onWay;
    QList<int> lanes;
    int lowest = std::max(s.y(), e.y());
    for (const QRect &r : obstacles) {
        // Only nodes whose horizontal extent overlaps the span between s and e can block the lane.
        if (r.right() < std::min(s.x(), e.x()) || r.left() > std::max(s.x(), e.x()))
            continue;
        onWay << r;
        // Each obstacle offers a lane 10 pixels above its top and 10 below its bottom.
        lanes << r.top() - RowGap / 2 << r.bottom() + 1 + RowGap / 2;
        lowest = std::max(lowest, r.bottom() + 1 + RowGap / 2);
    }
    const auto route = [&](int y) {
        return QList<QPoint>{QPoint(x1, s.y()), QPoint(x1, y), QPoint(x2, y), QPoint(x2, e.y())};
    };
    int best = lowest;
    int bestDetour = std::numeric_limits<int>::max();
    for (int y : std::as_const(lanes)) {
        // The detour is the vertical travel only; lanes above 0 are skipped, and on a tie the
        // earlier lane stays.
        const int detour = std::abs(s.y() - y) + std::abs(y - e.y());
        if (y < 0 || detour >= bestDetour)
            continue;
        QList<QPoint> path = route(y);
        // The stubs from s and to e are checked too, since they cross the column gaps.
        path.prepend(s);
        path.append(e);
        if (!pathCrosses(path, onWay)) {
            best = y;
            bestDetour = detour;
        }
    }
    // The answer holds only the four corners, not s and e; when no lane was free, best is still
    // the fallback below everything on the way.
    return route(best);
}
