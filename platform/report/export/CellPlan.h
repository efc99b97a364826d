#pragma once
// kx::CellPlan: decides what each cell of a spreadsheet block shows when the
// objects of report pages are laid on a grid (LayoutOptimizer gives their ranges).
//
// - Every object with a text gets a cell of its own inside its range: its first
//   cell, or the first cell of its range that no other text has taken (objects
//   with the smaller ranges choose first). A text that finds no free cell is added
//   on a new line to the text of its first cell, so no text is lost or hidden.
// - A range is merged only when no other object touches any of its cells; a frame
//   or fill behind other objects (a framed background) becomes borders along the
//   edges of its range and fill in its cells, with nothing merged over the texts.
// - Borders and fills of later objects (drawn later on the page) win.

#include "platform/report/export/WorkbookWriter.h"

#include <QHash>
#include <QList>
#include <QString>

namespace kx {

class CellPlan
{
public:
    struct Item
    {
        int c0 = 0, r0 = 0, c1 = 0, r1 = 0; // inclusive cell range
        bool hasText = false;               // needs a cell of its own
        int frameSides = 0;                 // FrameSide bits drawn as borders
        CellBorder border;
        bool fill = false;
        int fillColor = 0; // RGB
    };
    struct Cell
    {
        int row = 0, column = 0;
        int item = -1;        // the item whose text the cell shows, -1 for none
        QList<int> joined;    // items whose texts follow on new lines
        int mergedBy = -1;    // the item whose merged range holds the cell
        CellBorder top, left, right, bottom;
        bool fill = false;
        int fillColor = 0;
    };
    struct Merge
    {
        int item = -1;
        int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    };

    // Plans the items (in page order).
    void plan(const QList<Item> &items);
    // The cells that show something (a text, a border, a fill or a merged range),
    // row by row.
    const QList<Cell> &cells() const { return m_cells; }
    const QList<Merge> &merges() const { return m_merges; }

private:
    QList<Cell> m_cells;
    QList<Merge> m_merges;
};

} // namespace kx
