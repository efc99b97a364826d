#pragma once

// The column routines of the user-interface utilities that act on a KxnDBGrid:
// building its columns from the data set's fields, sizing them, moving the
// focus through the editable columns, and switching the grid between browsing
// and editing.

#include "framework/ui/grid/KxDBGridColumn.h"

class KxnDBGrid;

namespace kx {
class Field;
}

// Frees every column of the grid.
void DeleteAllColumns(KxnDBGrid *grid);
// A column per visible field of the grid's data set, in field order, at most 100
// pixels wide, in the environment's font.
void BuildColumnsFromFields(KxnDBGrid *grid);
// A column for the field: an integer field whose domain in the table's schema has a
// select list ("SL": "value=description" lines) becomes an image column of those
// values; any other field gets the class ColumnClassForField answers. Null when the
// data set's table has no schema.
KxnDBGridColumn *CreateColumnForField(KxnDBGrid *grid, kx::Field *field);
// The column class of a field by its kind and type.
KxnDBGridColumn::ColumnClass ColumnClassForField(const kx::Field *field);
// Switches the automatic column width on when the columns are narrower than the grid.
void FitColumnsToGrid(KxnDBGrid *grid);
// Moves the focus to the next editable visible column of the row, up to the input
// edge; answers false when it wrapped to the first column (the caller goes on to
// the next row). With isFromFirst the search starts at the first column. A row
// without any editable column answers false after one round.
bool MoveToNextEditableColumn(KxnDBGrid *grid, bool isFromFirst);
// The grid's part of a form switching between browsing and editing: editing, appending,
// deleting and (unless isAppendOnly) inserting on, whole-row selection off and the focus
// on the first editable column; or all of it off and whole rows selected. The data
// source's AutoEdit follows isEdit.
void SetEditMode(KxnDBGrid *grid, bool isEdit, bool isAppendOnly);
