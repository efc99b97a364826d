/*
 * Builds a cross table from a data set. prepare validates the function and fields, then tallies
 * every record into per-cell, per-row, per-column and grand totals held as CrossCell values keyed
 * by row and column index. It then replaces the prepared object with framed memos, laid out in
 * blocks of as many columns as fit the object's width, each block repeating the header row and row
 * headers. draw does nothing, since the memos carry all of the output.
 */
#include "platform/report/objects/CrossTableObject.h"

#include "platform/report/expr/ExprNode.h"
#include "platform/report/expr/MemoTemplate.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/objects/ObjectFillContext.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QHash>

#include <limits>

namespace kx {

namespace {

// Running tally of one cell; value() turns it into the result of the chosen function.
struct CrossCell
{
    double sum = 0, min = 0, max = 0;
    qint64 count = 0;
    void add(double v)
    {
        // The first value seeds min and max, so cells holding only negative or only positive
        // values get their true extremes.
        min = count ? qMin(min, v) : v;
        max = count ? qMax(max, v) : v;
        sum += v;
        ++count;
    }
    QVariant value(const QString &function) const
    {
        // COUNT answers 0 for a cell with no records; the other functions give a null value, so an
        // empty cell is not shown as 0.
        if (function == QLatin1String("COUNT"))
            return count;
        if (!count)
            return QVariant();
        if (function == QLatin1String("AVG"))
            return sum / double(count);
        if (function == QLatin1String("MIN"))
            return min;
        if (function == QLatin1String("MAX"))
            return max;
        // Any other name, which prepare limits to SUM, falls through to the sum.
        return sum;
    }
};

Field *crossField(DataSet &ds, const QString &name, const QString &table)
{
    Field *f = ds.findField(name);
    if (!f)
        throw ReportError(QStringLiteral("%1: no field '%2'").arg(table, name));
    return f;
}

} // namespace

void CrossTableObject::prepare(ReportView &view, ObjectFillContext &context, QList<PreparedObject> &out) const
{
    auto &cross = static_cast<CrossTableView &>(view);
    const QString function = cross.m_function.trimmed().toUpper();
    static const QStringList functions = {QStringLiteral("SUM"), QStringLiteral("COUNT"), QStringLiteral("AVG"),
                                          QStringLiteral("MIN"), QStringLiteral("MAX")};
    if (!functions.contains(function))
        throw ReportError(QStringLiteral("cross table function '%1' is not one of SUM, COUNT, AVG, MIN, MAX").arg(cross.m_function));
    DataSet *ds = context.dataSet(cross.m_dataSet);
    if (!ds)
        throw ReportError(QStringLiteral("data set '%1' not found").arg(cross.m_dataSet));
    if (!ds->active())
        ds->open();
    Field *rowField = crossField(*ds, cross.m_rowField, cross.m_dataSet);
    Field *colField = crossField(*ds, cross.m_columnField, cross.m_dataSet);
    // COUNT with no CellField counts records (each adds 1 below); every other case needs the named
    // field to exist.
    Field *cellField = function == QLatin1String("COUNT") && cross.m_cellField.isEmpty()
                           ? nullptr
                           : crossField(*ds, cross.m_cellField, cross.m_dataSet);

    // The rows are read where they are kept: the data set's position stays.
    QStringList rows, cols;
    QHash<QString, int> rowIndex, colIndex;
    QHash<quint64, CrossCell> cells;
    // Row index goes into the high 32 bits and column index into the low ones; total, the largest
    // int, never equals a real index and marks the total row or column.
    auto key = [](int r, int c) { return (quint64(quint32(r)) << 32) | quint32(c); };
    const int total = std::numeric_limits<int>::max();
    for (int i = 0; i < ds->rowCount(); ++i) {
        const QString r = ExprNode::toText(ds->valueAt(i, rowField));
        const QString c = ExprNode::toText(ds->valueAt(i, colField));
        if (!rowIndex.contains(r)) {
            rowIndex.insert(r, int(rows.size()));
            rows << r;
        }
        if (!colIndex.contains(c)) {
            colIndex.insert(c, int(cols.size()));
            cols << c;
        }
        const QVariant v = cellField ? ds->valueAt(i, cellField) : QVariant(1);
        // A null cell value is tallied as 0, so it still raises COUNT and can lower MIN.
        const double d = v.isNull() ? 0 : ExprNode::toNumber(v);
        const int ri = rowIndex.value(r), ci = colIndex.value(c);
        // Each record feeds four tallies: its cell, its row total, its column total and the grand
        // total; e.g. a record of row A, column X, value 5 adds 5 to all four.
        for (const quint64 k : {key(ri, ci), key(ri, total), key(total, ci), key(total, total)})
            cells[k].add(d);
    }

    // A copy is needed because out is cleared and refilled with memos; the add-in object itself is
    // not printed.
    const PreparedObject base = out.first();
    out.clear();
    ReportFont font;
    font.name = cross.m_fontName;
    font.size = cross.m_fontSize;
    auto addMemo = [&](const QString &name, const QString &text, int x, int y, int w, bool bold, int align) {
        PreparedObject m;
        m.kind = QStringLiteral("Memo");
        m.name = name;
        m.left = base.left + x;
        m.top = base.top + y;
        m.width = w;
        m.height = cross.m_cellHeight;
        m.text = text;
        m.font = font;
        if (bold)
            m.font.style = FontStyle::Bold;
        m.alignment = align | MemoAlign::Middle;
        m.frameTyp = FrameSide::All;
        m.frameColor = base.frameColor;
        m.frameWidth = base.frameWidth;
        out.append(m);
    };
    QList<int> colList;
    for (int c = 0; c < cols.size(); ++c)
        colList << c;
    if (cross.m_showTotals)
        colList << total;
    QList<int> rowList;
    for (int r = 0; r < rows.size(); ++r)
        rowList << r;
    if (cross.m_showTotals)
        rowList << total;
    const QString totalText = QStringLiteral("合计");
    // Columns per block: e.g. width 400, row headers 80 and cells 60 give (400 - 80) / 60 = 5, so
    // 7 columns plus the total column print as blocks of 5 and 3; a block always holds at least
    // one column.
    const int perBlock = qMax(1, (base.width - cross.m_rowHeaderWidth) / qMax(1, cross.m_cellWidth));
    int y = 0;
    // The extra condition lets a table with no columns still print one block with its header row
    // and row headers, after which the break below ends the loop.
    for (int first = 0; first < colList.size() || (first == 0 && colList.isEmpty()); first += perBlock) {
        const QList<int> block = colList.mid(first, perBlock);
        // The header row: the cross table's name over the row headers, then the
        // column values.
        addMemo(view.name() + QStringLiteral(".Corner"), QString(), 0, y, cross.m_rowHeaderWidth, true, MemoAlign::Left);
        int x = cross.m_rowHeaderWidth;
        for (int c : block) {
            addMemo(view.name() + QStringLiteral(".Column"), c == total ? totalText : cols[c], x, y, cross.m_cellWidth,
                    true, MemoAlign::Center);
            x += cross.m_cellWidth;
        }
        y += cross.m_cellHeight;
        for (int r : rowList) {
            addMemo(view.name() + QStringLiteral(".Row"), r == total ? totalText : rows[r], 0, y, cross.m_rowHeaderWidth,
                    r == total, MemoAlign::Left);
            x = cross.m_rowHeaderWidth;
            for (int c : block) {
                const auto it = cells.constFind(key(r, c));
                // A row and column that never met in the data have no tally and format a null
                // value; bold marks any cell in a total row or column.
                const QVariant v = it == cells.constEnd() ? QVariant() : it->value(function);
                addMemo(view.name() + QStringLiteral(".Cell"), MemoTemplate::formatValue(v, cross.m_cellFormat), x, y,
                        cross.m_cellWidth, r == total || c == total, MemoAlign::Right);
                out.last().displayFormat = cross.m_cellFormat;
                x += cross.m_cellWidth;
            }
            y += cross.m_cellHeight;
        }
        if (colList.isEmpty())
            break;
        y += cross.m_cellHeight / 2; // a gap before the next block of columns
    }
}

} // namespace kx
