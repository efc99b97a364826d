#pragma once
// kx::LayoutOptimizer: turns object rectangles (report units) into a grid of columns
// and rows and gives each object its cell range [c0, c1) x [r0, r1).
//
// Modes:
//   None        every distinct edge is a grid line;
//   Smart       edges closer than a tolerance (4 units) become one grid line;
//   SmartAlign  as Smart with twice the tolerance, so nearly aligned objects share
//               their columns.
// The grid never has more columns than the piece cap (400 by default): the tolerance
// grows until the columns fit.
//
// Ranges given back never overlap where they span more than one cell: a multi-cell
// range that would cover a cell an earlier object already holds is reduced to its
// first cell (a spreadsheet reader rejects overlapping merged ranges).

#include <QList>

namespace kx {

class LayoutOptimizer
{
public:
    enum Mode { optNone = 0, optSmart = 1, optSmartAlign = 2 };

    struct Object
    {
        int left = 0, top = 0, right = 0, bottom = 0; // input: units; output: cells
        int tag = 0;                                  // the caller's reference
    };

    void setMaxPieces(int level, int pieces);
    int maxPieces() const { return m_maxPieces; }
    void addObject(const Object &o);
    // Marks the end of a page: its bottom becomes a row edge.
    void pageBreak();
    void optimize(Mode mode);
    void reset();

    int colCount() const { return int(m_colEdges.size()) > 1 ? int(m_colEdges.size()) - 1 : 0; }
    int rowCount() const { return int(m_rowEdges.size()) > 1 ? int(m_rowEdges.size()) - 1 : 0; }
    int objectCount() const { return int(m_objects.size()); }
    int colWidth(int i) const { return m_colEdges[i + 1] - m_colEdges[i]; }
    int rowHeight(int k) const { return m_rowEdges[k + 1] - m_rowEdges[k]; }
    // After optimize: the object's cell range; before: its input rectangle.
    const Object &object(int i) const { return m_result.isEmpty() ? m_objects[i] : m_result[i]; }

private:
    static QList<int> gridLines(QList<int> edges, int tolerance);
    static int cellOf(const QList<int> &lines, int edge);

    int m_maxPieces = 400;
    QList<Object> m_objects;
    QList<int> m_breaks;
    QList<int> m_colEdges, m_rowEdges;
    QList<Object> m_result;
};

} // namespace kx
