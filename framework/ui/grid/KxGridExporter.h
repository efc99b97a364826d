#pragma once

// KxGridExporter: writes what a KxnDBGrid shows into a file: its visible columns
// (never a field hidden by rights), with their captions, and its records in the
// order the grid shows them (every group open).
//
//  - spreadsheet: an .xlsx workbook written row by row (the library's constant-
//    memory mode), numbers as numbers, texts as texts (never formulas; a literal
//    "_xHHHH_" kept as typed; a text longer than a cell holds cut and counted);
//  - XML: <Grid><Columns>...</Columns><Rows><Row><Cell Field="...">text</Cell>...
//    (a carriage return written as "&#13;", so it reads back);
//  - HTML: a table, every value escaped;
//  - CSV: through the framework's stream exporter and CSV file (values quoted,
//    the field names as the first line, a value that a spreadsheet would take for
//    a formula written with a leading "'").
//
// Rows go out one by one (nothing holds the whole export) under the progress box
// "资料存出..."; each file is written beside its target and takes its place only
// once it is complete.

#include "framework/ui/grid/KXDBGrid.h"

class KxGridExporter
{
public:
    static QString progressText() { return QStringLiteral("资料存出..."); }

    explicit KxGridExporter(KxnDBGrid *grid) : m_grid(grid) {}

    // Throws std::runtime_error (or the stream file's error) with the cause. Answers how
    // many texts were cut to what a spreadsheet cell holds (32,767 characters).
    int write(const QString &fileName, KxnDBGrid::ExportFormat format);

private:
    void writeCsv(const QString &fileName);

    KxnDBGrid *m_grid;
};
