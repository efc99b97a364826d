#include "framework/ui/relations/KxnVchrRelLayout.h"

#include <algorithm>

int KxnVchrRelLayout::AnchorOf(int level, const QRect &from)
{
    return level == 1 ? from.left() : from.left() + from.width();
}

int KxnVchrRelLayout::LeftOf(int level, int anchorX, int width)
{
    return level == 1 ? anchorX - width - ColumnGap : anchorX + ColumnGap;
}

int KxnVchrRelLayout::TopOf(int k, int height)
{
    return k * (height + RowGap) + TopMargin;
}

int KxnVchrRelLayout::ShiftOf(const QList<int> &lefts)
{
    int least = 0;
    for (int left : lefts)
        least = std::min(least, left);
    return -least;
}

QList<QRect> KxnVchrRelLayout::Place(const QList<KxnVchrRelPlace> &nodes, const QPoint &rootPos)
{
    QList<QRect> rects;
    rects.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const KxnVchrRelPlace &n = nodes.at(i);
        if (i == 0 || n.parent < 0 || n.parent >= i) {
            rects << QRect(rootPos, n.size);
            continue;
        }
        const int left = LeftOf(n.level, AnchorOf(n.level, rects.at(n.parent)), n.size.width());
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
