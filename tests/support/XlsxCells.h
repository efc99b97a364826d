#pragma once

#include <QMap>
#include <QPair>
#include <QString>

// A cell of an .xlsx worksheet as a spreadsheet reads it: a text (shared or inline)
// or a number.
struct XlsxCell
{
    bool number = false;
    QString text;
    double value = 0;
};

// The cells that hold a value in one worksheet of an .xlsx file (sheet numbers from
// 1), by (row, column) from 0; empty when the file or sheet cannot be read.
QMap<QPair<int, int>, XlsxCell> XlsxSheetCells(const QString &file, int sheet = 1);
