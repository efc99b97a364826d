// KxnDBGrid: the layout menu's commands, the saved layouts, the export and the
// submenu of referenced records.

#include "framework/ui/grid/KXDBGrid.h"

#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/forms/fmSelFlds.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/KxCellsCutWarning.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/ui/grid/KxAfterScrollOff.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridExporter.h"
#include "framework/ui/grid/KxGridForeignRecords.h"
#include "framework/ui/grid/KxGridGroupModel.h"
#include "framework/ui/grid/KxGridHeader.h"
#include "framework/ui/grid/KxGridLayout.h"
#include "framework/ui/grid/KxGridLayoutFiles.h"
#include "framework/ui/grid/KxGridLayoutMenu.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/IniFile.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <limits>

// Warnings of this file go to this category: a layout file that is rejected or cannot be read, and
// a failed move to the first record after loading.
Q_LOGGING_CATEGORY(lcDBGridCommands, "kx.ui.grid.commands")

namespace {

// The hooks a host or a test installs; empty: the grid's own.
KxGridColumnPicker &installedColumnPicker()
{
    // A function-local static: each hook exists once for the whole program and is shared by every
    // grid. An empty one makes the callers fall back to the framework's own function.
    static KxGridColumnPicker picker;
    return picker;
}

KxGridSaveFileChooser &installedSaveFileChooser()
{
    static KxGridSaveFileChooser chooser;
    return chooser;
}

std::function<void(const QString &)> &installedFileOpener()
{
    static std::function<void(const QString &)> opener;
    return opener;
}

// The column picker window of the framework.
bool KxGridPickColumns(QWidget *owner, kx::DataSet *dataSet, const QStringList &hiddenByRights,
                       const QStringList &designOrder, const QStringList &designHidden, QStringList &ticked)
{
    KxnNestedLoop nested;
    TFormSelFlds picker(owner);
    picker.FillFields(dataSet, hiddenByRights, designOrder, designHidden);
    // When the window is not accepted, ticked is left untouched, and false tells the grid to
    // change nothing.
    if (picker.exec() != QDialog::Accepted)
        return false;
    picker.GetTickedFields(ticked);
    return true;
}

QString KxGridChooseSaveFile(QWidget *parent, const QString &proposed, const QStringList &filters, int &filterIndex)
{
    // The dialog starts on the filter used last; filters.value gives an empty string for an index
    // out of range.
    QString selected = filters.value(filterIndex);
    KxnNestedLoop nested;
    const QString name = QFileDialog::getSaveFileName(parent, QString(), proposed, filters.join(QStringLiteral(";;")),
                                                      &selected);
    // A filter the list does not hold (indexOf gives -1) comes back as 0, the Excel filter, so the
    // caller always gets an index into filters.
    filterIndex = qMax(0, int(filters.indexOf(selected)));
    return name;
}

void KxGridOpenFile(const QString &fileName)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

// The file name with the export format's extension in place of its own.
QString KxGridExportFileName(QString name, const QString &extension)
{
    // Example with ".xlsx": "sales.XLSX" is kept as typed, "sales.txt" becomes "sales.xlsx" and
    // "sales" becomes "sales.xlsx". QFileInfo's suffix is what follows the last dot, so "q1.sales"
    // loses ".sales".
    if (name.endsWith(extension, Qt::CaseInsensitive))
        return name;
    const QFileInfo info(name);
    if (!info.suffix().isEmpty())
        name.chop(info.suffix().size() + 1);
    return name + extension;
}

} // namespace

void KxnDBGrid::SetColumnPicker(KxGridColumnPicker picker)
{
    // Passing an empty function brings the grid's own picker back, because each caller tests the
    // installed hook before using it.
    installedColumnPicker() = std::move(picker);
}

void KxnDBGrid::SetSaveFileChooser(KxGridSaveFileChooser chooser)
{
    installedSaveFileChooser() = std::move(chooser);
}

void KxnDBGrid::SetFileOpener(std::function<void(const QString &)> opener)
{
    installedFileOpener() = std::move(opener);
}

// --- the menu -----------------------------------------------------------------------------------------

void KxnDBGrid::UpdateLayoutMenu()
{
    kx::DataSource *src = dataSource();
    kx::DataSet *bound = src ? src->dataSet() : nullptr;
    KxGridLayoutMenu::State state;
    state.hasDataSet = bound != nullptr;
    state.active = bound && bound->active();
    // With no data set bound, 1 is passed as the value to fall back on.
    state.dataState = GetOrdPropDef(bound, QStringLiteral("DataState"), 1);
    state.multiSelect = m_multiSelect;
    state.groupPanel = ShowGroupPanel();
    state.editable = m_editable;
    state.showLayoutCmd = m_showLayoutCmd;
    // A fixed submenu is kept as it was built. Otherwise its entries are rebuilt from the focused
    // row at every popup.
    if (!m_foreignerFixed)
        rebuildForeignMenu();
    // The referenced-records item shows only while opening is allowed and the submenu has entries.
    // A fixed submenu also needs a launcher and a bound data set.
    state.foreignItems = m_foreignerOpenable && !m_foreignMenu->isEmpty()
                         && (!m_foreignerFixed || (Launcher() && bound));
    KxGridLayoutMenu::apply(m_menu, state);
    if (QAction *fit = KxGridLayoutMenu::find(m_menu, cmdFitToScreen))
        fit->setChecked(m_autoWidth);
    // Copy down writes only where the user may type.
    if (QAction *copy = KxGridLayoutMenu::find(m_menu, cmdCopyDown))
        copy->setEnabled(canCopyDown());
}

bool KxnDBGrid::canCopyDown() const
{
    // No focused column, or a column without a field, gives false, which also disables the menu
    // item.
    const KxnDBGridColumn *column = focusedColumn();
    return column && column->field() && isColumnEditable(column);
}

void KxnDBGrid::PopupLayoutMenu(const QPoint &globalPos)
{
    UpdateLayoutMenu();
    // The menu runs its own event loop, so the grid can be destroyed before exec returns. The
    // guard lets the method stop instead of touching a dead object.
    QPointer<KxnDBGrid> self(this);
    QAction *chosen = nullptr;
    {
        KxnNestedLoop nested;
        chosen = m_menu->exec(globalPos);
    }
    if (!self)
        return;
    const int command = KxGridLayoutMenu::commandOf(chosen);
    // Only items placed directly in the layout menu are commands. An item of a submenu, such as a
    // referenced record, acts through its own triggered connection. The && keeps chosen from being
    // dereferenced unless a command was found.
    if (command >= 0 && chosen->parent() == m_menu)
        DoLayoutCommand(command);
}

void KxnDBGrid::DoLayoutCommand(int command)
{
    bool isDoDefault = true;
    // The handler gets the menu's item for the command, which is null when the menu holds no item
    // with that tag. Setting isDoDefault to false skips the grid's own command.
    if (OnLayoutMenuClick)
        OnLayoutMenuClick(this, KxGridLayoutMenu::find(m_menu, command), isDoDefault);
    if (!isDoDefault)
        return;
    // An EAbort ends the command quietly, and any other std::exception goes to showFailure.
    // Exceptions of other types leave the method.
    try {
        runCommand(command);
    } catch (const kx::EAbort &) {
    } catch (const std::exception &) {
        showFailure(std::current_exception());
    }
}

void KxnDBGrid::runCommand(int command)
{
    kx::DataSource *src = dataSource();
    kx::DataSet *bound = src ? src->dataSet() : nullptr;
    switch (command) {
    case cmdReload:
        // Reload only reopens a data set that is already open; a closed one stays closed.
        if (bound && bound->active()) {
            bound->close();
            bound->open();
        }
        break;
    case cmdInsert:
        if (isEditingData())
            insertRecord();
        break;
    case cmdDelete:
        if (isEditingData()) {
            // The cleanup runs when the case's block ends, so isActiveLookupQuery is set to 1
            // whether the delete succeeded, was cancelled or threw.
            auto lookups = kx::Cleanup("lookups after a grid command", [this] { SetOrdPropValue(dataSet(), QStringLiteral("isActiveLookupQuery"), 1); });
            deleteRecord();
        }
        break;
    case cmdCopyDown:
        if (isEditingData())
            copyDown();
        break;
    case cmdSelectAll: selectAllRows(); break;
    case cmdExport: ExportData(); break;
    case cmdPickColumns:
        // Picking columns while data is being edited does nothing.
        if (!isEditingData())
            pickColumns();
        break;
    case cmdInputEdge: {
        QMenu edges(this);
        // Each action keeps its ordinal among the visible columns as data. chooseInputEdge uses it
        // when the action's text cannot be read back.
        for (const auto &[text, ordinal] : inputEdgeChoices())
            edges.addAction(text)->setData(ordinal);
        KxnNestedLoop nested;
        if (QAction *a = edges.exec(QCursor::pos()))
            chooseInputEdge(a->text(), a->data().toInt());
        break;
    }
    case cmdFitToScreen: SetAutoWidth(!m_autoWidth); break;
    case cmdAutoWidth: autoWidthColumns(); break;
    case cmdExpandGroups: expandAllGroups(); break;
    case cmdCollapseGroups: collapseAllGroups(); break;
    case cmdFontLarger: changeFontSizes(1); break;
    case cmdFontSmaller:
        // Example: at size 5 the command lowers every size by 1; at 4 it does nothing, so the cell
        // font stops at 4.
        if (FontSize() >= 5)
            changeFontSizes(-1);
        break;
    case cmdSaveLayout: SaveLayout(); break;
    case cmdLoadLayout: LoadLayout(false); break;
    default: break;
    }
}

// --- row commands -----------------------------------------------------------------------------------------

bool KxnDBGrid::deleteCurrentRecord()
{
    kx::DataSet *ds = dataSet();
    // An empty data set may still delete while in insert state, which removes the new row that has
    // not been posted.
    if (!ds || !m_canDelete || (ds->isEmpty() && ds->state() != kx::DataSetState::Insert))
        return false;
    // Any answer of the box other than 6 cancels, and nothing is deleted.
    if (ShowKxnMessage(QStringLiteral("要删除选择的资料吗 ?"), QStringLiteral("请确认"), 4) != 6)
        return false;
    ds->deleteRecord();
    return true;
}

void KxnDBGrid::deleteRowKeepPosition()
{
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    const int row = ds->currentRow();
    // Example: deleting the record at row 3 remembers row 2's bookmark and goes back there when it
    // is still valid. At row 0 the bookmark is 0, meaning none, and the data set stays where the
    // delete left it.
    const kx::DataSet::Bookmark previous = row > 0 ? ds->bookmarkAt(row - 1) : 0;
    if (deleteCurrentRecord() && previous && ds->bookmarkValid(previous))
        ds->gotoBookmark(previous);
}

void KxnDBGrid::deleteRecord()
{
    kx::DataSet *ds = dataSet();
    if (!ds || !isEditingData())
        return;
    const kx::DataSet::Bookmark here = ds->bookmark();
    const int row = ds->currentRow();
    // Shown afterwards: the previous record, or the next one when the first goes.
    const kx::DataSet::Bookmark shown = ds->bookmarkAt(row > 0 ? row - 1 : row + 1);
    // Controls stay frozen while the record goes and the position moves. The cleanup turns them
    // back on however the method ends, rethrow included.
    ds->disableControls();
    auto enable = kx::Cleanup("controls after a grid command", [ds] { ds->enableControls(); });
    bool deleted = false;
    try {
        deleted = deleteCurrentRecord();
    } catch (...) {
        // A refused delete shows the record it was about.
        if (here && ds->bookmarkValid(here))
            ds->gotoBookmark(here);
        throw;
    }
    // A cancelled delete returns to the record it started on. Example: deleting row 0 shows the
    // record that was row 1.
    const kx::DataSet::Bookmark target = deleted ? shown : here;
    if (target && ds->bookmarkValid(target))
        ds->gotoBookmark(target);
}

void KxnDBGrid::insertRecord()
{
    kx::DataSet *ds = dataSet();
    if (!ds || !m_editing || !m_canInsert)
        return;
    // A new row nobody typed into is the row the key would add: one key, one row.
    if (isUntouchedNewRow())
        return;
    // The position is taken before the insert and restored after the post, so focus returns to the
    // record the user was on.
    const kx::DataSet::Bookmark here = ds->bookmark();
    ds->insert();
    // Going back to the row would drop a new row nobody typed into: it is posted first.
    if (ds->state() == kx::DataSetState::Insert)
        ds->post();
    if (here && ds->bookmarkValid(here))
        ds->gotoBookmark(here);
}

void KxnDBGrid::copyDown()
{
    kx::DataSet *ds = dataSet();
    KxnDBGridColumn *column = focusedColumn();
    kx::Field *field = column ? column->field() : nullptr;
    if (!ds || !field || !canCopyDown())
        return;
    // The value meets the rules typing it into a cell meets; a refused one changes nothing.
    const QModelIndex cell = currentIndex();
    // The result is not used: the call is there for its throw, which ends the command before any
    // row is touched.
    ValidateEditText(column, cell.isValid() ? cell.data(Qt::EditRole).toString() : field->asString());
    // The value copied is the one the field holds in the focused row.
    const QVariant value = field->value();
    const kx::DataSet::Bookmark here = ds->bookmark();
    auto *required = qobject_cast<kx::Field *>(GetObjProp(ds, QStringLiteral("RequiredField")));
    // The required-field check is skipped when the data set's RequiredField is the copied field
    // itself.
    const bool checkRequired = required && required->fieldName().compare(field->fieldName(), Qt::CaseInsensitive) != 0;
    ds->disableControls();
    // However the loop ends, the cleanup re-enables controls and returns to the starting record. A
    // failing post therefore still leaves the grid on the user's row.
    auto back = kx::Cleanup("position after a grid command", [ds, here] {
        ds->enableControls();
        if (here && ds->bookmarkValid(here))
            ds->gotoBookmark(here);
    });
    // The data set is brought to browse mode before the loop edits rows one by one.
    ds->checkBrowseMode();
    for (const kx::DataSet::Bookmark row : shownRowsBelow()) {
        ds->gotoBookmark(row);
        // A row whose required field is empty is left as it is.
        if (checkRequired && SendKxnMsg(this, ds, QString::fromLatin1(KxMsg::CHKRQRFLD)) == 0)
            continue;
        // Each row is edited and posted on its own, so rows handled before a failing post keep the
        // new value.
        ds->edit();
        field->setValue(value);
        ds->post();
    }
}

std::vector<quint64> KxnDBGrid::shownRowsBelow() const
{
    std::vector<kx::DataSet::Bookmark> rows;
    kx::DataSet *ds = dataSet();
    if (!ds || ds->isEmpty())
        return rows;
    // With an identity grouping, the view shows records in the data set's own order. Walking
    // next() until eof then gives the rows below; the walk moves the record, so the start is
    // restored afterwards.
    if (m_groups->isIdentity()) {
        const kx::DataSet::Bookmark here = ds->bookmark();
        for (ds->next(); !ds->eof(); ds->next())
            rows.push_back(ds->bookmark());
        if (here && ds->bookmarkValid(here))
            ds->gotoBookmark(here);
        return rows;
    }
    // Sorted or grouped: the rows as the grid shows them.
    const std::vector<int> order = m_groups->recordOrder();
    // Example: a shown order of rows [4, 1, 7, 2] with current row 1 gives the bookmarks of rows 7
    // and 2. A current row missing from the order gives none.
    auto at = std::find(order.begin(), order.end(), ds->currentRow());
    if (at == order.end())
        return rows;
    for (++at; at != order.end(); ++at)
        rows.push_back(ds->bookmarkAt(*at));
    return rows;
}

void KxnDBGrid::autoWidthColumns()
{
    if (!dataSet())
        return;
    const QFontMetrics header(m_view->header()->font());
    const QFontMetrics cells(m_view->font());
    for (KxnDBGridColumn *c : visibleColumns()) {
        const int caption = header.horizontalAdvance(c->shownCaption());
        // Each width is the wider of the caption and the widest cell text, plus 10 pixels. A
        // column without a field is sized by its caption alone. Example: a 60 px caption and 85 px
        // of text give 95.
        c->setWidth(qMax(c->field() ? cells.horizontalAdvance(c->widestText()) : 0, caption) + 10);
    }
}

void KxnDBGrid::changeFontSizes(int delta)
{
    // All three sizes move by the same delta; nothing here bounds the sums.
    SetFontSize(FontSize() + delta);
    SetBandFontSize(BandFontSize() + delta);
    SetHeaderFontSize(HeaderFontSize() + delta);
}

void KxnDBGrid::pickColumns()
{
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    const KxGridColumnPicker picker = installedColumnPicker() ? installedColumnPicker() : KxGridPickColumns;
    // A pending ForgetDesignHiddenColumns clears the design's hidden list once, just before the
    // picker gets it. The flag is then reset.
    if (m_forgetDesignHidden) {
        m_designHidden.clear();
        m_forgetDesignHidden = false;
    }
    QStringList ticked;
    if (!picker(this, ds, m_hiddenByRights, m_designOrder, m_designHidden, ticked))
        return;
    // An empty pick is refused with an error and leaves every column as it was.
    if (ticked.isEmpty()) {
        ShowKxnError(QStringLiteral("至少要选一个栏位 !"));
        return;
    }
    bool first = true;
    ++m_syncing; // one synchronisation of the views afterwards, not one per column
    for (KxnDBGridColumn *c : std::as_const(m_columns)) {
        // A ticked column whose field is hidden by rights stays hidden.
        const bool on = ticked.contains(c->fieldName(), Qt::CaseInsensitive) && !isHiddenByRights(c->fieldName());
        c->setVisible(on);
        // With two bands, the first column turned on goes to the fixed band 0 and every later one
        // to band 1, so the fixed band ends with one column.
        if (on && m_bandCount >= 2) {
            c->setBandIndex(first ? 0 : 1);
            first = false;
        }
    }
    --m_syncing;
    // The fields follow the new visibility, and then the views are synchronised once.
    alignFieldsToColumns(false);
    syncSections();
}

QList<QPair<QString, int>> KxnDBGrid::inputEdgeChoices() const
{
    QList<QPair<QString, int>> out;
    const QList<KxnDBGridColumn *> visible = visibleColumns();
    for (qsizetype i = 0; i < visible.size(); ++i) {
        KxnDBGridColumn *c = visible.at(i);
        // Example: the fifth visible column, at absolute index 7 and captioned "Qty", gives "7
        // Qty" with ordinal 4. " (目前)" is added when it is the input edge.
        QString text = QStringLiteral("%1 %2").arg(m_columns.indexOf(c)).arg(c->shownCaption());
        if (c == inputEdgeColumn())
            text += QStringLiteral(" (目前)");
        out.append({text, int(i)});
    }
    return out;
}

void KxnDBGrid::chooseInputEdge(const QString &choice, int ordinal)
{
    bool ok = false;
    // The first space-separated word is read back as the absolute index. When it is not a number,
    // the ordinal among the visible columns picks the column instead. An index out of range yields
    // null, which clears the edge.
    const int absolute = choice.section(u' ', 0, 0).toInt(&ok);
    KxnDBGridColumn *column = ok ? m_columns.value(absolute) : visibleColumns().value(ordinal);
    setInputEdgeColumn(column);
}

// --- layouts ----------------------------------------------------------------------------------------------

QString KxnDBGrid::layoutSection() const
{
    // Example: a form named fmOrder holding a grid named grdLines gives "fmOrder.grdLines";
    // propSection gives "fmOrder_grdLines".
    return QStringLiteral("%1.%2").arg(KxnFormWidgetOf(this)->objectName(), objectName());
}

QString KxnDBGrid::propSection() const
{
    return QStringLiteral("%1_%2").arg(KxnFormWidgetOf(this)->objectName(), objectName());
}

void KxnDBGrid::takeDesignSnapshot()
{
    // Every column's field name is recorded in column order, along with the names of the hidden
    // ones. The picker receives these as the design order and the design's hidden list.
    m_snapshotTaken = true;
    m_designHidden.clear();
    m_designOrder.clear();
    for (const KxnDBGridColumn *c : std::as_const(m_columns)) {
        m_designOrder.append(c->fieldName());
        if (!c->visible())
            m_designHidden.append(c->fieldName());
    }
}

KxGridLayout KxnDBGrid::currentLayout() const
{
    KxGridLayout layout;
    for (const KxnDBGridColumn *c : m_columns) {
        // A column hidden by rights keeps the visibility the user gave it.
        const bool visible = isHiddenByRights(c->fieldName())
                                 ? m_visibleBeforeRights.value(c->fieldName().toUpper(), c->visible())
                                 : c->visible();
        // Each column is stored with its field name, width, visibility and band, in the grid's
        // column order.
        layout.columns.append({c->fieldName(), c->width(), visible, c->bandIndex()});
    }
    layout.sortField = sortField();
    layout.sortDescending = sortOrder() == Qt::DescendingOrder;
    layout.groups = groupFields();
    // The edge is saved by field name, so it stays on its column when the columns are reordered.
    layout.inputEdgeField = inputEdgeColumn() ? inputEdgeColumn()->fieldName() : QString();
    layout.bandCount = m_bandCount;
    layout.groupPanel = ShowGroupPanel();
    return layout;
}

void KxnDBGrid::applyLayout(const KxGridLayout &layout)
{
    // A layout that would leave no column to see (a file edited by hand, or saved while
    // every column was hidden) is not read: the grid keeps the columns it shows.
    const auto shows = [this, &layout](const KxnDBGridColumn *c) {
        // A column counts as shown only if rights allow it and, in order, its saved entry (field
        // name matched without case) or its current state says visible.
        if (isHiddenByRights(c->fieldName()))
            return false;
        for (const KxGridLayout::Column &saved : layout.columns)
            if (saved.field.compare(c->fieldName(), Qt::CaseInsensitive) == 0)
                return saved.visible;
        return c->visible();   // a column the layout does not know keeps its visibility
    };
    // A grid with no columns at all skips this check.
    if (!m_columns.isEmpty() && std::none_of(m_columns.cbegin(), m_columns.cend(), shows)) {
        qCWarning(lcDBGridCommands).noquote() << "the layout of" << layoutSection()
                                              << "shows no column: it is not read";
        return;
    }
    // A stored width is one the user could have dragged: no wider than the screen and no
    // narrower than the header lets a column be (a file of one-pixel columns would show none).
    const QScreen *shownOn = screen();
    // Without a screen there is no upper bound on widths.
    const int widest = shownOn ? qMax(shownOn->availableGeometry().width(), 1) : std::numeric_limits<int>::max();
    QList<KxnDBGridColumn *> ordered;
    {
        ++m_syncing;
        // The guard lowers the counter even if a setter throws, so later changes synchronise the
        // views again.
        auto done = qScopeGuard([this] { --m_syncing; });
        for (const KxGridLayout::Column &saved : layout.columns) {
            KxnDBGridColumn *c = columnByFieldName(saved.field);
            // An unknown field name, or one met a second time in the file, is skipped, so each
            // column takes the first entry naming it.
            if (!c || ordered.contains(c))
                continue;
            if (saved.width > 0)
                c->setWidth(qBound(KxGridHeader::NarrowestSection, saved.width, qMax(widest, KxGridHeader::NarrowestSection)));
            if (isHiddenByRights(c->fieldName()))
                m_visibleBeforeRights.insert(c->fieldName().toUpper(), saved.visible);
            c->setVisible(saved.visible && !isHiddenByRights(c->fieldName()));
            c->setBandIndex(saved.band);
            ordered.append(c);
        }
        // Columns the layout does not know keep their place after the known ones, in the
        // moving band when the layout has a fixed one.
        for (KxnDBGridColumn *c : std::as_const(m_columns)) {
            if (ordered.contains(c))
                continue;
            if (layout.bandCount >= 2)
                c->setBandIndex(1);
            ordered.append(c);
        }
        // The list now holds the known columns in file order, then the rest in their old order.
        m_columns = ordered;
        // Example: a file with 3 bands gives 2, and one with 0 gives 1.
        m_bandCount = qBound(1, layout.bandCount, 2);
    }
    SetShowGroupPanel(layout.groupPanel);
    if (!layout.inputEdgeField.isEmpty())
        m_edgeColumn = columnByFieldName(layout.inputEdgeField);
    alignFieldsToColumns(false);
    syncSections();
    setGroupFields(layout.groups);
    setSortField(layout.sortField, layout.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void KxnDBGrid::LoadLayout(bool automatic)
{
    // The design snapshot is taken on the first automatic load, before any saved layout changes
    // the columns, even when no data set is open.
    if (automatic && !m_snapshotTaken)
        takeDesignSnapshot();
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    const KxGridLayoutFiles::Kind kind = KxGridLayoutFiles::grid();
    const QString folder = KxGridLayoutFiles::folderToLoad(kind);
    if (folder.isEmpty())
        return;
    // However the method leaves from here on, the guard moves to the first record. A failure of
    // that move is only logged.
    auto selectFirst = qScopeGuard([this] {
        kx::DataSet *now = dataSet();
        if (now && now->rowCount() > 0) {
            try {
                now->first();
            } catch (const std::exception &e) {
                qCWarning(lcDBGridCommands).noquote() << "after loading the layout:" << e.what();
            }
        }
    });
    const IniFile layoutFile(folder + kind.layoutFile);
    KxGridLayout layout;
    QString why;
    // A layout that cannot be read is skipped, and its reason is logged only when one is given.
    if (layout.read(layoutFile, layoutSection(), &why))
        applyLayout(layout);
    else if (!why.isEmpty())
        qCWarning(lcDBGridCommands).noquote() << why;
    const IniFile props(folder + kind.propFile);
    const QString section = propSection();
    // The ordinal InputEdge of the property file applies only when the layout named no edge
    // column.
    if (layout.inputEdgeField.isEmpty() && props.valueExists(section, QStringLiteral("InputEdge")))
        SetInputEdge(props.readInteger(section, QStringLiteral("InputEdge"), -1));
    // Each read falls back to the current size, so a missing key leaves that size as it is.
    SetFontSize(props.readInteger(section, QStringLiteral("FontSize"), FontSize()));
    SetBandFontSize(props.readInteger(section, QStringLiteral("BandFontSize"), BandFontSize()));
    SetHeaderFontSize(props.readInteger(section, QStringLiteral("HeaderFontSize"), HeaderFontSize()));
}

void KxnDBGrid::SaveLayout()
{
    const KxGridLayoutFiles::Kind kind = KxGridLayoutFiles::grid();
    const QString folder = KxGridLayoutFiles::folderToSave(kind);
    // The columns go under the form.grid section and the sizes and ordinal edge under form_grid;
    // then the folder is uploaded.
    KxGridLayoutFiles::writeSection(folder + kind.layoutFile, layoutSection(), currentLayout().entries());
    KxGridLayoutFiles::writeSection(folder + kind.propFile, propSection(),
                                    {{QStringLiteral("InputEdge"), QString::number(InputEdge())},
                                     {QStringLiteral("FontSize"), QString::number(FontSize())},
                                     {QStringLiteral("BandFontSize"), QString::number(BandFontSize())},
                                     {QStringLiteral("HeaderFontSize"), QString::number(HeaderFontSize())}});
    KxGridLayoutFiles::upload(kind, folder);
}

// --- export -----------------------------------------------------------------------------------------------

QList<KxnDBGridColumn *> KxnDBGrid::exportColumns() const
{
    QList<KxnDBGridColumn *> out;
    // A column is exported only when it has a field and that field is not hidden by rights.
    for (KxnDBGridColumn *c : visibleColumns())
        if (c->field() && !isHiddenByRights(c->fieldName()))
            out.append(c);
    return out;
}

void KxnDBGrid::exportTo(const QString &fileName, ExportFormat format)
{
    KxGridExporter(this).write(fileName, format);
}

void KxnDBGrid::ExportData()
{
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    KxAfterScrollOff quiet(ds);
    static const QStringList filters = {QStringLiteral("Excel (*.xlsx)"), QStringLiteral("CSV (*.csv)"),
                                        QStringLiteral("XML (*.xml)"), QStringLiteral("HTML (*.htm)")};
    static const QStringList extensions = {QStringLiteral(".xlsx"), QStringLiteral(".CSV"), QStringLiteral(".xml"),
                                           QStringLiteral(".htm")};
    // The last filter chosen is the starting one, kept within the four filters.
    int filter = qBound(0, m_lastExportFilter, int(filters.size()) - 1);
    QString proposed = m_lastExportName;
    // The proposed name drops the last file's extension, because the chosen filter adds its own.
    // Example: "sales.xlsx" proposes "sales".
    if (const QFileInfo last(proposed); !last.suffix().isEmpty())
        proposed.chop(last.suffix().size() + 1);
    const KxGridSaveFileChooser chooser = installedSaveFileChooser() ? installedSaveFileChooser() : KxGridChooseSaveFile;
    QString name = chooser(this, proposed, filters, filter);
    if (name.isEmpty())
        return;
    // A chooser hook can answer any index, so it is clamped again. The index then picks both the
    // extension and the ExportFormat, whose order matches filters.
    filter = qBound(0, filter, int(filters.size()) - 1);
    name = KxGridExportFileName(name, extensions.at(filter));
    m_lastExportName = name;
    m_lastExportFilter = filter;
    const auto format = ExportFormat(filter);
    // An existing file is overwritten only when the user answers 6 to the warning.
    if (QFileInfo::exists(name)
        && ShowKxnWarning(QStringLiteral("[%1] 已存在&&覆盖吗 ?").arg(name), QStringLiteral("请确定"), 4) != 6)
        return;
    // The writer's result goes to the cells-cut warning.
    ShowKxnCellsCutWarning(KxGridExporter(this).write(name, format));
    // A CSV file is not offered for opening.
    if (format == ExportCsv)
        return;
    if (ShowKxnMessage(QStringLiteral("要开启[%1]吗?").arg(name), QStringLiteral("提示"), 4) == 6)
        (installedFileOpener() ? installedFileOpener() : KxGridOpenFile)(name);
}

// --- referenced records ---------------------------------------------------------------------------------

void KxnDBGrid::rebuildForeignMenu()
{
    // clear deletes the actions the submenu owns, so the old entries and their connections go with
    // them.
    m_foreignMenu->clear();
    if (!m_foreignerOpenable)
        return;
    for (const KxGridForeignEntry &entry : KxGridForeignRecords::entries(dataSet(), m_hiddenByRights)) {
        QAction *a = m_foreignMenu->addAction(entry.caption);
        // Each entry is captured by value, so an action opens the record it was built for, even
        // after the submenu is rebuilt.
        connect(a, &QAction::triggered, this, [entry] { KxGridForeignRecords::open(entry); });
    }
}
