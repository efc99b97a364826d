/*
 * Collects rectangles and page-break rows, then optimize() builds column and row grid lines from
 * their edges and maps each rectangle to a half-open cell range. Results are kept apart from the
 * input, so object() gives the input before optimize and the cells after; adding an object drops
 * the last result.
 */
#include "platform/report/export/LayoutOptimizer.h"

#include <QSet>

#include <algorithm>

namespace kx {

namespace {
// Smart mode's tolerance in units; SmartAlign uses twice this.
constexpr int kTolerance = 4;
}

void LayoutOptimizer::setMaxPieces(int level, int pieces)
{
    // The level is not used; the cap is kept at least 1.
    Q_UNUSED(level);
    m_maxPieces = qMax(1, pieces);
}

void LayoutOptimizer::addObject(const Object &o)
{
    Object n = o;
    // Edges given in reverse are swapped, so left <= right and top <= bottom.
    if (n.right < n.left)
        std::swap(n.left, n.right);
    if (n.bottom < n.top)
        std::swap(n.top, n.bottom);
    m_objects.append(n);
    m_result.clear();
}

void LayoutOptimizer::pageBreak()
{
    // The break is the lowest bottom of all objects added so far, never above the previous break.
    int bottom = m_breaks.isEmpty() ? 0 : m_breaks.last();
    for (const Object &o : m_objects)
        bottom = qMax(bottom, o.bottom);
    m_breaks.append(bottom);
}

void LayoutOptimizer::reset()
{
    m_objects.clear();
    m_breaks.clear();
    m_colEdges.clear();
    m_rowEdges.clear();
    m_result.clear();
}

// Sorted distinct edges; with a tolerance, an edge within the tolerance of the last
// kept line joins it.
QList<int> LayoutOptimizer::gridLines(QList<int> edges, int tolerance)
{
    std::sort(edges.begin(), edges.end());
    QList<int> lines;
    for (int e : edges)
        if (lines.isEmpty() || e - lines.last() > tolerance)
            lines.append(e);
    return lines;
}

// The index of the grid line nearest to the edge.
int LayoutOptimizer::cellOf(const QList<int> &lines, int edge)
{
    auto it = std::lower_bound(lines.begin(), lines.end(), edge);
    if (it == lines.end())
        return int(lines.size()) - 1;
    int i = int(it - lines.begin());
    // The nearer neighbour wins, ties going to the upper line: lines [0, 10] and edge 4 give index
    // 0; an edge past the last line gives the last index.
    if (i > 0 && edge - lines[i - 1] < *it - edge)
        --i;
    return i;
}

void LayoutOptimizer::optimize(Mode mode)
{
    m_result.clear();
    if (m_objects.isEmpty()) {
        m_colEdges.clear();
        m_rowEdges.clear();
        return;
    }
    QList<int> xs, ys;
    xs.reserve(m_objects.size() * 2);
    ys.reserve(m_objects.size() * 2 + m_breaks.size());
    for (const Object &o : m_objects) {
        xs << o.left << o.right;
        ys << o.top << o.bottom;
    }
    ys << m_breaks;
    int tolerance = mode == optNone ? 0 : (mode == optSmart ? kTolerance : 2 * kTolerance);
    m_colEdges = gridLines(xs, tolerance);
    // Columns are lines minus one; the tolerance grows (0 to 1, then doubling) until they fit the
    // cap. Rows are not capped.
    while (int(m_colEdges.size()) - 1 > m_maxPieces) {
        tolerance = tolerance == 0 ? 1 : tolerance * 2;
        m_colEdges = gridLines(xs, tolerance);
    }
    m_rowEdges = gridLines(ys, mode == optNone ? 0 : (mode == optSmart ? kTolerance : 2 * kTolerance));
    // When all edges fall on one line, a second line one unit on keeps at least one column or row.
    if (m_colEdges.size() < 2)
        m_colEdges.append(m_colEdges.last() + 1);
    if (m_rowEdges.size() < 2)
        m_rowEdges.append(m_rowEdges.last() + 1);

    // Cells taken so far, for the overlap check.
    QSet<quint64> taken;
    auto key = [](int c, int r) { return (quint64(quint32(r)) << 32) | quint32(c); };
    m_result.reserve(m_objects.size());
    const int lastCol = colCount(), lastRow = rowCount();
    for (const Object &o : m_objects) {
        Object r;
        r.tag = o.tag;
        // left and top are clamped inside the grid and right and bottom pushed past them, so every
        // range spans at least one cell, even a zero-width object.
        r.left = qMin(cellOf(m_colEdges, o.left), lastCol - 1);
        r.top = qMin(cellOf(m_rowEdges, o.top), lastRow - 1);
        r.right = qMax(cellOf(m_colEdges, o.right), r.left + 1);
        r.bottom = qMax(cellOf(m_rowEdges, o.bottom), r.top + 1);
        const bool multi = r.right - r.left > 1 || r.bottom - r.top > 1;
        if (multi) {
            bool clash = false;
            for (int row = r.top; row < r.bottom && !clash; ++row)
                for (int c = r.left; c < r.right && !clash; ++c)
                    clash = taken.contains(key(c, row));
            // A clashing multi-cell range shrinks to its first cell; single-cell ranges are never
            // checked and may share a cell.
            if (clash) {
                r.right = r.left + 1;
                r.bottom = r.top + 1;
            }
        }
        // The cells are marked even for a shrunk or single-cell range, so later multi-cell ranges
        // avoid them.
        for (int row = r.top; row < r.bottom; ++row)
            for (int c = r.left; c < r.right; ++c)
                taken.insert(key(c, row));
        m_result.append(r);
    }
}

} // namespace kx
