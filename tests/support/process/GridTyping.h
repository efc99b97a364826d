#pragma once

// Typing into a grid's cell as a person does: the cell's editor opens on the current
// record, its text is selected and typed over key by key, and Enter leaves it (the grid
// then moves on as Enter makes it).

#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridDelegate.h"

#include <QLineEdit>
#include <QTest>

// Opens the focused cell's editor; null when none opened (the cell takes no typing).
inline QLineEdit *OpenFocusedCellEditor(KxnDBGrid *grid)
{
    grid->editCurrent();
    // The view holding the cell: the fixed band's or the main one, each with its own delegate.
    KxDBGridView *view = grid->viewFor(grid->currentIndex().column());
    auto *delegate = qobject_cast<KxGridDelegate *>(view->itemDelegate());
    return delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
}

// Into the focused cell; false when no editor opened (the cell takes no typing).
inline bool TypeIntoFocusedCell(KxnDBGrid *grid, const QString &text)
{
    QLineEdit *editor = OpenFocusedCellEditor(grid);
    if (!editor)
        return false;
    editor->selectAll();
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
}

// Into the cell of a column (by field name) of the current record.
inline bool TypeIntoCell(KxnDBGrid *grid, const QString &column, const QString &text)
{
    return grid->setFocusedColumn(grid->columnByFieldName(column)) && TypeIntoFocusedCell(grid, text);
}
