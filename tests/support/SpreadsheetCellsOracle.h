#pragma once

// What must hold of a list report of two memos a record ("Val" and "Code", see
// buildRandomTextTemplate) written to an .xlsx file by the spreadsheet export: the
// cells of each memo's column hold the values as filled, in record order, without
// the line breaks the fill put in to draw them: each value in one cell, or, where the
// fill broke a memo over two pages, in one cell a page that together give the value.
// With number conversion, a value that reads as a number printing back as itself is
// a number cell of that number, a date from 1900 on a number cell that a spreadsheet
// shows as that date, anything else (a date before 1900 too) a text.

#include "tests/support/XlsxCells.h"

#include <QDate>
#include <QLocale>
#include <QStringList>

#include <cmath>

// The day a spreadsheet shows for a day number: day 1 is 1900-01-01 and day 60 the
// 29 February 1900 it counts (invalid here).
inline QDate spreadsheetDate(double day)
{
    const int d = int(std::floor(day));
    if (d == 60)
        return QDate();
    return d < 60 ? QDate(1899, 12, 31).addDays(d) : QDate(1899, 12, 30).addDays(d);
}

// How a cell holding a piece of a value must read: the texts it may stand for.
inline QStringList cellReadings(const XlsxCell &c)
{
    if (!c.number)
        return {c.text};
    QStringList out{QString::number(c.value, 'f', QLocale::FloatingPointShortest)};
    if (const QDate d = spreadsheetDate(c.value); d.isValid() && c.value == std::floor(c.value))
        out << d.toString(QStringLiteral("yyyy/MM/dd"));
    return out;
}

// Whether a whole value must be a number cell with conversion on.
inline bool mustBeNumber(const QString &value)
{
    bool ok = false;
    const double d = QLocale::c().toDouble(value, &ok);
    if (ok && std::isfinite(d) && QString::number(d, 'f', QLocale::FloatingPointShortest) == value)
        return true;
    const QDate date = QDate::fromString(value, QStringLiteral("yyyy/MM/dd"));
    return date.isValid() && date >= QDate(1900, 1, 1);
}

// The mismatches between the cells of one column (in row order) and the values.
inline QStringList columnMismatches(const QString &name, const QList<XlsxCell> &cells, const QStringList &values,
                                    bool converted)
{
    QStringList out;
    qsizetype k = 0;
    for (const QString &given : values) {
        const QString value = given.trimmed();
        if (value.isEmpty())
            continue;
        if (k >= cells.size()) {
            out << QStringLiteral("%1: \"%2\" is in no cell").arg(name, value);
            return out;
        }
        // The whole value in one cell, of the kind it must be.
        const XlsxCell &first = cells[k];
        if (cellReadings(first).contains(value)) {
            if (converted && first.number != mustBeNumber(value))
                out << QStringLiteral("%1: \"%2\" is %3 cell").arg(name, value, first.number ? QStringLiteral("a number") : QStringLiteral("a text"));
            else if (!converted && first.number)
                out << QStringLiteral("%1: \"%2\" is a number cell without conversion").arg(name, value);
            ++k;
            continue;
        }
        // Or in cells of the parts of a memo broken over pages, in order.
        QString rest = value;
        int parts = 0;
        while (!rest.isEmpty() && k < cells.size()) {
            QString piece;
            for (const QString &r : cellReadings(cells[k]))
                if (!r.isEmpty() && rest.startsWith(r) && r.size() > piece.size())
                    piece = r;
            if (piece.isEmpty())
                break;
            rest = rest.mid(piece.size());
            while (!rest.isEmpty() && rest.front().isSpace())
                rest.remove(0, 1);
            ++k;
            ++parts;
        }
        if (!rest.isEmpty() || parts < 2) {
            out << QStringLiteral("%1: \"%2\" is not in the cells (at cell %3: \"%4\")")
                       .arg(name, value.left(200)).arg(k).arg(k < cells.size() ? cellReadings(cells[k]).first().left(200) : QString());
            return out;
        }
    }
    if (k < cells.size())
        out << QStringLiteral("%1: %2 cells more than values, the first \"%3\"").arg(name).arg(cells.size() - k)
                   .arg(cellReadings(cells[k]).first());
    return out;
}

// The mismatches between the first sheet of the file and the records' values and
// codes; empty when none.
inline QStringList spreadsheetMismatches(const QString &file, const QStringList &values, const QStringList &codes,
                                         bool converted)
{
    const QMap<QPair<int, int>, XlsxCell> cells = XlsxSheetCells(file);
    if (cells.isEmpty())
        return {QStringLiteral("no cells read from %1").arg(file)};
    int first = INT_MAX, last = -1;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        first = qMin(first, it.key().second);
        last = qMax(last, it.key().second);
    }
    QList<XlsxCell> valueCells, codeCells;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        if (it.key().second == first)
            valueCells << it.value();
        else if (it.key().second == last)
            codeCells << it.value();
    }
    return columnMismatches(QStringLiteral("Val"), valueCells, values, converted)
        + columnMismatches(QStringLiteral("Code"), codeCells, codes, converted);
}
