/*
 * Lays report objects onto spreadsheet cells in passes: it counts how many items cover each cell,
 * copies fills and edge borders in page order, records merges for multi-cell ranges no other item
 * touches, then gives each text a cell, with the smallest ranges choosing first. Cells are made on
 * demand in a hash keyed by row and column, so only cells that carry something are kept. The
 * result is sorted row by row at the end.
 */
#include "platform/report/export/CellPlan.h"

#include "platform/report/model/ReportTypes.h"

#include <algorithm>

namespace kx {

namespace {
quint64 cellPlanKey(int row, int column)
{
    // Row goes in the high 32 bits and column in the low; the quint32 casts keep a negative column
    // from sign-extending into the row half. Row 2, column 5 gives 0x0000000200000005.
    return (quint64(quint32(row)) << 32) | quint32(column);
}
} // namespace

void CellPlan::plan(const QList<Item> &items)
{
    m_cells.clear();
    m_merges.clear();
    QHash<quint64, Cell> cells;
    QHash<quint64, int> cover; // how many items cover a cell
    // Creates the cell with its row and column the first time it is asked for; later calls return
    // the same cell.
    auto cellAt = [&](int row, int column) -> Cell & {
        auto it = cells.find(cellPlanKey(row, column));
        if (it == cells.end()) {
            Cell c;
            c.row = row;
            c.column = column;
            it = cells.insert(cellPlanKey(row, column), c);
        }
        return *it;
    };
    for (const Item &it : items)
        for (int r = it.r0; r <= it.r1; ++r)
            for (int c = it.c0; c <= it.c1; ++c)
                ++cover[cellPlanKey(r, c)];

    // Fills and borders, in page order.
    for (const Item &it : items) {
        for (int r = it.r0; r <= it.r1; ++r)
            for (int c = it.c0; c <= it.c1; ++c) {
                if (it.fill) {
                    Cell &cell = cellAt(r, c);
                    cell.fill = true;
                    cell.fillColor = it.fillColor;
                }
                // A border style of 0 draws nothing, so such an item adds only its fill.
                if (!it.frameSides || it.border.style == 0)
                    continue;
                // Only the outer edges of the range get borders: for rows 1..3, top is set on row
                // 1 only and bottom on row 3 only.
                const bool top = r == it.r0 && (it.frameSides & FrameSide::Top);
                const bool bottom = r == it.r1 && (it.frameSides & FrameSide::Bottom);
                const bool left = c == it.c0 && (it.frameSides & FrameSide::Left);
                const bool right = c == it.c1 && (it.frameSides & FrameSide::Right);
                if (!(top || bottom || left || right))
                    continue;
                Cell &cell = cellAt(r, c);
                // Items are walked in page order, so a later item's border overwrites an earlier
                // one on the same side.
                if (top)
                    cell.top = it.border;
                if (bottom)
                    cell.bottom = it.border;
                if (left)
                    cell.left = it.border;
                if (right)
                    cell.right = it.border;
            }
    }

    // Merged ranges: only where no other item touches the range.
    for (int i = 0; i < items.size(); ++i) {
        const Item &it = items[i];
        // A single-cell range is never merged.
        if (it.c1 == it.c0 && it.r1 == it.r0)
            continue;
        bool alone = true;
        for (int r = it.r0; r <= it.r1 && alone; ++r)
            for (int c = it.c0; c <= it.c1 && alone; ++c)
                alone = cover.value(cellPlanKey(r, c)) == 1;
        if (!alone)
            continue;
        m_merges.append({i, it.c0, it.r0, it.c1, it.r1});
        for (int r = it.r0; r <= it.r1; ++r)
            for (int c = it.c0; c <= it.c1; ++c)
                cellAt(r, c).mergedBy = i;
    }

    // A cell of its own for every text; the smaller ranges choose first.
    QList<int> order;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].hasText)
            order.append(i);
    auto area = [&](int i) {
        const Item &it = items[i];
        return qint64(it.c1 - it.c0 + 1) * qint64(it.r1 - it.r0 + 1);
    };
    // stable_sort keeps page order among equal areas; a 1x1 text chooses before a 2x3 range (area
    // 6) that covers it.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return area(a) < area(b); });
    for (int i : order) {
        const Item &it = items[i];
        bool placed = false;
        for (int r = it.r0; r <= it.r1 && !placed; ++r)
            for (int c = it.c0; c <= it.c1 && !placed; ++c) {
                Cell &cell = cellAt(r, c);
                // The first free cell, scanning row by row, goes to this text.
                if (cell.item < 0) {
                    cell.item = i;
                    placed = true;
                }
            }
        if (!placed)
            cellAt(it.r0, it.c0).joined.append(i);
    }

    // Hash order is arbitrary, hence the sort by row, then column.
    m_cells = cells.values();
    std::sort(m_cells.begin(), m_cells.end(), [](const Cell &a, const Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
}

} // namespace kx
