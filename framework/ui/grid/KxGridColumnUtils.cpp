/*
 * Builds, sizes and moves through the columns of a KxnDBGrid, and switches the grid between
 * browsing and editing. BuildColumnsFromFields walks the data set's visible fields and asks
 * CreateColumnForField for each column. CreateColumnForField looks for a select list in the data
 * dictionary's schema and otherwise falls back to ColumnClassForField. Each built column then gets
 * its field name and a capped width. FitColumnsToGrid compares the summed column widths with the
 * viewport. SetEditMode sets the data source and grid flags and, on entering editing, calls
 * MoveToNextEditableColumn to focus the first editable column.
 */
#include "framework/ui/grid/KxGridColumnUtils.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QHeaderView>
#include <QScopeGuard>

namespace {
// Cap in pixels on the width BuildColumnsFromFields gives a column; a long label or a wide field
// is cut to it.
constexpr int kBuiltColumnMaxWidth = 100;
}

void DeleteAllColumns(KxnDBGrid *grid)
{
    if (!grid)
        return;
    // Deleting from the last column down leaves the indices of the remaining columns unchanged;
    // the loop ends when the count reaches zero.
    while (grid->columnCount() > 0)
        grid->deleteColumn(grid->column(grid->columnCount() - 1));
}

KxnDBGridColumn::ColumnClass ColumnClassForField(const kx::Field *field)
{
    // A null field gets Mask, the same class as any type not listed below.
    if (!field)
        return KxnDBGridColumn::Mask;
    // Kind is tested before type, so a lookup field of Boolean type still gets a Lookup column.
    if (field->fieldKind() == kx::FieldKind::Lookup)
        return KxnDBGridColumn::Lookup;
    switch (field->dataType()) {
    case kx::FieldType::Boolean: return KxnDBGridColumn::Check;
    case kx::FieldType::Date:
    case kx::FieldType::DateTime: return KxnDBGridColumn::Date;
    case kx::FieldType::Bytes: return KxnDBGridColumn::Button;
    case kx::FieldType::Memo: return KxnDBGridColumn::Memo;
    default: return KxnDBGridColumn::Mask;
    }
}

KxnDBGridColumn *CreateColumnForField(KxnDBGrid *grid, kx::Field *field)
{
    if (!grid || !field)
        return nullptr;
    // The schema is fetched only when a dictionary exists and the data set has a logical table
    // name; otherwise schema stays empty and the select-list branch below is skipped.
    const QString table = GetLogicalTableName(field->dataSet());
    KxnDD *dd = DD();
    std::shared_ptr<KxnXMLTbSchema> schema;
    if (dd && !table.isEmpty()) {
        try {
            schema = dd->GetSchema(table);
        } catch (const std::exception &) {
            // BuildColumnsFromFields answers a null result by creating the column from
            // ColumnClassForField itself.
            return nullptr; // the table has no schema
        }
    }
    // Releases the schema on every return from here on, the image column's early return included,
    // and only when GetSchema gave one.
    auto release = kx::Cleanup("schema release", [&] {
        if (schema)
            dd->ReleaseSchema(table, false);
    });
    // Whole-number fields (the engines read INTEGER columns as 64-bit ones).
    const kx::FieldType type = field->dataType();
    const bool integer = type == kx::FieldType::Smallint || type == kx::FieldType::Integer
                         || type == kx::FieldType::Word || type == kx::FieldType::LargeInt;
    if (schema && integer && field->fieldKind() != kx::FieldKind::Lookup) {
        const QString list = KxnXMLTbSchema::GetNodeAttrList(schema->GetFieldDomainNode(field->fieldName()), QStringLiteral("SL"));
        // Lines are CRLF-separated and empty ones are dropped; "1=Open\r\n2=Closed" gives values
        // {"1","2"} and descriptions {"Open","Closed"}.
        const QStringList lines = list.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (!lines.isEmpty()) {
            KxnDBGridColumn *c = grid->CreateColumn(KxnDBGridColumn::Image);
            QStringList values, descriptions;
            for (const QString &line : lines) {
                // The split is at the first '='; a line without one serves as both value and
                // description, so "5" gives value "5" and description "5".
                const qsizetype eq = line.indexOf(u'=');
                values.append(eq < 0 ? line : line.left(eq));
                descriptions.append(eq < 0 ? line : line.mid(eq + 1));
            }
            c->setImageItems(values, descriptions);
            c->setShowDescription(true);
            return c;
        }
    }
    return grid->CreateColumn(ColumnClassForField(field));
}

void BuildColumnsFromFields(KxnDBGrid *grid)
{
    kx::DataSet *ds = grid ? grid->dataSet() : nullptr;
    if (!ds)
        return;
    // Widths are measured in the framework font, not the grid's own font.
    const QFontMetrics metrics(KxEnv::frameworkFont());
    for (kx::Field *f : ds->fields()) {
        if (!f->visible())
            continue;
        KxnDBGridColumn *c = CreateColumnForField(grid, f);
        if (!c)
            c = grid->CreateColumn(ColumnClassForField(f));
        c->setFieldName(f->fieldName());
        // A displayWidth below 4 counts as 4; label 40 px, averageCharWidth 7, displayWidth 20
        // gives max(40, 140) + 10 = 150, capped to 100.
        const int natural = qMax(metrics.horizontalAdvance(f->displayLabel()),
                                 metrics.averageCharWidth() * qMax(f->displayWidth(), 4)) + 10;
        c->setWidth(qMin(natural, kBuiltColumnMaxWidth));
    }
}

void FitColumnsToGrid(KxnDBGrid *grid)
{
    if (!grid)
        return;
    int total = 0;
    for (const KxnDBGridColumn *c : grid->columns())
        total += c->width();
    // Auto width is on only when the sum is strictly smaller: three 100 px columns in a 400 px
    // viewport turn it on, in a 300 px viewport off.
    grid->SetAutoWidth(total < grid->view()->viewport()->width());
}

bool MoveToNextEditableColumn(KxnDBGrid *grid, bool isFromFirst)
{
    const QList<KxnDBGridColumn *> visible = grid ? grid->visibleColumns() : QList<KxnDBGridColumn *>();
    // No grid, no visible column or no data set answers true and leaves the focus where it is.
    if (visible.isEmpty() || !grid->dataSet())
        return true;
    int last = int(visible.size()) - 1;
    // An input edge at or after the last visible column has no effect; an earlier one becomes the
    // last index the walk can reach.
    if (const int edge = grid->InputEdge(); edge >= 0 && edge < last)
        last = edge;
    bool answer = true;
    int wraps = 0;
    bool firstRound = true;
    // Trace with visible 0..4, no edge, focus on 2 and nothing editable: 3, 4, then the wrap to 0
    // (answer false), 1, 2, 3, 4, then the second wrap returns false.
    int at = grid->focusedVisibleIndex();
    do {
        // Reaching last wraps to 0 and makes the answer false; a second wrap means every column up
        // to last was tried without finding an editable one.
        if (at >= last) {
            at = 0;
            if (++wraps == 2)
                return false; // a whole round found nothing editable
            answer = false;
        } else if (isFromFirst && firstRound) {
            at = 0;
        } else {
            // A negative focused index (no focused column) starts at 0.
            at = at < 0 ? 0 : at + 1;
        }
        firstRound = false;
        // The focus is set at each step, so a false return leaves it on the last column tried.
        grid->setFocusedColumn(visible.at(at));
    } while (!grid->isColumnEditable(visible.at(at)));
    return answer;
}

void SetEditMode(KxnDBGrid *grid, bool isEdit, bool isAppendOnly)
{
    if (!grid)
        return;
    // Without a data source only the grid's own flags change.
    if (kx::DataSource *src = grid->dataSource())
        src->setAutoEdit(isEdit);
    grid->SetEditing(isEdit);
    grid->SetCanAppend(isEdit);
    grid->SetCanDelete(isEdit);
    // Append-only keeps appending and deleting on and only inserting off.
    grid->SetCanInsert(isEdit && !isAppendOnly);
    grid->SetRowSelect(!isEdit);
    // The result is not used here; entering editing only needs the focus on an editable column.
    if (isEdit)
        MoveToNextEditableColumn(grid, true);
}
