/*
 * Implements a data-aware grid that shows a data set through a chain of models. A data-set model
 * feeds a grouping and sorting proxy, and two tree views show that proxy: the main view, and a
 * fixed-band view laid over the main view's left edge that shares its selection model. The grid's
 * column objects decide which model sections show, in what order and at what width; syncSections
 * rebuilds that mapping, and the depth counter m_syncing keeps the views' own reports of those
 * changes from being taken as the user's. A data link follows the data set's opening, insert state
 * and requests for typed values, and field rights are applied once the form reports that it has
 * been activated.
 */
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxGridLayoutFiles.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/rights/KxFieldRights.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/edits/KxTypedNumber.h"
#include "framework/ui/grid/KxAfterScrollOff.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridColumnUtils.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "framework/ui/grid/KxGridGroupModel.h"
#include "framework/ui/grid/KxGridGroupPanel.h"
#include "framework/ui/grid/KxGridHeader.h"
#include "framework/ui/grid/KxGridLayoutMenu.h"
#include "framework/ui/grid/KxGridValueRules.h"
#include "framework/ui/grid/KxTypeAhead.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/vcl/ScopeCleanup.h"
#include "platform/vcl/CurrentRowLink.h"
#include "platform/vcl/DataLink.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "framework/core/boxes/KxnApplication.h"
#include "platform/sql/SqlError.h"

#include <QApplication>
#include <QDateTime>
#include <algorithm>
#include <utility>
#include <QDrag>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcDBGrid, "kx.ui.grid")

namespace {

// A column tagged with this value was made read-only by the rights; isSectionEditable and
// canEditIndex both refuse it.
constexpr int kGridRightsReadOnlyTag = 99;
// The band's edge line is 3 pixels wide and starts on the band's last pixel, so it covers the seam
// between the two views.
constexpr int kFixedBandLineWidth = 3;
constexpr int kGroupRecordIndent = 12; // per group level, left of a group's records

// Counts a re-entrant section: while it is above zero the grid's own changes of
// the views are not taken for the user's.
class KxGridSyncScope
{
public:
    // Increments on construction and decrements on destruction. Nested scopes, such as
    // syncSections calling updateFrozenBand with each opening one, therefore stack, and the count
    // returns to its earlier value even when an exception leaves the scope.
    explicit KxGridSyncScope(int &depth) : m_depth(depth) { ++m_depth; }
    ~KxGridSyncScope() { --m_depth; }
    KxGridSyncScope(const KxGridSyncScope &) = delete;
    KxGridSyncScope &operator=(const KxGridSyncScope &) = delete;

private:
    // A reference to the grid's counter, which must outlive the scope.
    int &m_depth;
};

// Keeps a data set's controls quiet for a scope.
class KxGridControlsOff
{
public:
    // Each disableControls is paired with one enableControls in the destructor, so nested scopes
    // over the same data set balance.
    explicit KxGridControlsOff(kx::DataSet *ds) : m_ds(ds)
    {
        if (m_ds)
            m_ds->disableControls();
    }
    ~KxGridControlsOff()
    {
        // Turning the controls back on tells the data sources, which may read again:
        // a failure there is logged, never let out of this destructor.
        if (m_ds)
            kx::RunCleanupQuietly("controls back on", [this] { m_ds->enableControls(); });
    }
    KxGridControlsOff(const KxGridControlsOff &) = delete;
    KxGridControlsOff &operator=(const KxGridControlsOff &) = delete;

private:
    // A guarded pointer: if the data set is destroyed inside the scope, the destructor finds null
    // and skips enabling its controls.
    QPointer<kx::DataSet> m_ds;
};

// The slots applyAppearance caches in m_colors; for any other slot, schemeColor reads the
// environment on every call.
const int kGridColorSlots[] = {kxcGrd,      kxcGrdHdr,     kxcGrdHdrFont, kxcGrdGrpNode, kxcGrdGrpNodeFont,
                               kxcGrdHigh,  kxcGrdHighFont, kxcGrdGrpPnl, kxcGrdGrpPnlFont, kxcGrdLine,
                               kxcGrdFont,  kxcGrdFontReadOnly};

} // namespace

// Watches the data source: the fields follow the columns each time the data set opens.
class KxnDBGrid::Link : public kx::DataLink
{
public:
    // Holds the grid by reference; the grid owns this link and detaches it from its source first
    // in its own destructor.
    explicit Link(KxnDBGrid &grid) : m_grid(grid) {}
    bool showsData() const override { return true; }

    // Enter appended the current row: dropped, not posted, while nobody has typed into it
    // (its values are still those the new row was given).
    void markAppended()
    {
        // The values right after the append are kept so that checkBrowseMode can tell whether
        // anyone changed them.
        m_appended = true;
        m_given = dataValues();
    }

protected:
    void activeChanged() override { m_grid.dataSetActivated(); }
    void editingChanged() override
    {
        // Any state other than Insert clears the mark, so a row already posted or cancelled is
        // never dropped later.
        if (!dataSet() || dataSet()->state() != kx::DataSetState::Insert)
            m_appended = false;
    }
    void checkBrowseMode() override
    {
        kx::DataSet *ds = dataSet();
        if (!m_appended || !ds || ds->state() != kx::DataSetState::Insert)
            return;
        // The form's edits write into the fields before the comparison; without this, a value
        // typed only into a form edit would look untouched and the row would be cancelled.
        ds->updateRecord(); // what the form's edits hold counts as typed
        if (m_grid.editorChanged() || dataValues() != m_given)
            return;
        m_appended = false;
        // Nothing was typed, neither in the cell editor nor in the fields, so the appended row is
        // cancelled instead of posted.
        ds->cancel();
    }
    // The data set wants what is being typed (before a post, or a controller's save of the
    // whole document): the open cell editor writes its text and closes; a value it refuses
    // (the editor says so, once) stops whatever asked.
    void updateData() override
    {
        // storeOpenEditor returns false only when the editor refused its value; EAbort then ends
        // the caller's operation without a further message, as handleKey and EnterMove treat it.
        if (!m_grid.storeOpenEditor())
            throw kx::EAbort();
    }

private:
    KxnDBGrid &m_grid;
    bool m_appended = false;
    QVariantList m_given;

    // Calculated fields are left out, since their values are recomputed and would not show what
    // was typed.
    QVariantList dataValues() const
    {
        QVariantList values;
        if (const kx::DataSet *ds = dataSet())
            for (const kx::Field *f : ds->fields())
                if (!f->isCalculated())
                    values.append(f->value());
        return values;
    }
};

KxnDBGrid::KxnDBGrid(QWidget *parent)
    : QFrame(parent), m_link(std::make_unique<Link>(*this))
{
    // Messages sent to the grid's message object reach handleMsg, which acts only on the
    // form-activated message.
    m_msgObj = new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &arg,
                                          int &result) { handleMsg(msg, arg, result); });
    setFrameShape(QFrame::NoFrame);
    m_model = new kx::DataSetModel(this);
    m_groups = new KxGridGroupModel(this);
    m_groups->setSourceModel(m_model);
    // Group rows and the group panel take their caption from the section's column; a section
    // without a column gets an empty caption.
    m_groups->setCaptionProvider([this](int section) {
        const KxnDBGridColumn *c = columnOfSection(section);
        return c ? c->shownCaption() : QString();
    });

    m_groupPanel = new KxGridGroupPanel(this);
    m_groupPanel->hide();
    m_view = new KxDBGridView(this, false, this);
    m_header = static_cast<KxGridHeader *>(m_view->header());
    m_delegate = new KxGridDelegate(this);
    m_typeAhead = new KxTypeAhead(this);
    m_view->setItemDelegate(m_delegate);
    m_view->setModel(m_groups);
    m_view->viewport()->installEventFilter(this);
    m_view->setSortingEnabled(false);
    m_header->setSortIndicatorShown(true);
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    m_header->OnGroupDrag = [this](int section) { startGroupDrag(section); };
    // A click on the column already sorted ascending sorts it descending; any other click sorts
    // ascending. Example: three clicks on one header give ascending, descending, ascending.
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int section) {
        const KxnDBGridColumn *c = columnOfSection(section);
        if (!c || !c->field())
            return;
        const bool same = sortField().compare(c->fieldName(), Qt::CaseInsensitive) == 0;
        setSortField(c->fieldName(), same && sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder);
    });

    // The fixed-band view is a child of the main view so that it can sit over its left columns;
    // sharing the selection model keeps the current cell and the selection the same in both.
    m_frozen = new KxDBGridView(this, true, m_view);
    // Each view its own delegate: a view takes its delegate's editor signals as its own.
    m_frozenDelegate = new KxGridDelegate(this);
    m_frozen->setItemDelegate(m_frozenDelegate);
    m_frozen->setModel(m_groups);
    m_frozen->setSelectionModel(m_view->selectionModel());
    m_frozen->hide();
    // The fixed band's edge: a line in the grid-line colour.
    m_bandLine = new QWidget(m_view);
    m_bandLine->setAutoFillBackground(true);
    m_bandLine->hide();
    auto *frozenHeader = static_cast<KxGridHeader *>(m_frozen->header());
    frozenHeader->OnGroupDrag = m_header->OnGroupDrag;
    connect(frozenHeader, &QHeaderView::sectionClicked, m_header, &QHeaderView::sectionClicked);
    // The scroll bars follow each other both ways; setting a slider to the value it already has
    // emits nothing, so the pair does not loop.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(), &QScrollBar::setValue);
    connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(), &QScrollBar::setValue);
    // Expanding or collapsing a group in either view does the same in the other, so rows stay
    // level across the band.
    connect(m_view, &QTreeView::expanded, m_frozen, &QTreeView::expand);
    connect(m_view, &QTreeView::collapsed, m_frozen, &QTreeView::collapse);
    connect(m_frozen, &QTreeView::expanded, m_view, &QTreeView::expand);
    connect(m_frozen, &QTreeView::collapsed, m_view, &QTreeView::collapse);
    for (KxGridHeader *h : {m_header, frozenHeader}) {
        connect(h, &QHeaderView::sectionResized, this, [this](int logical, int, int size) { sectionResized(logical, size); });
        // What changes a header outside a synchronisation leaves it to the next one.
        const auto changed = [this] {
            if (!m_syncing)
                m_sectionsFresh = false;
        };
        connect(h, &QHeaderView::sectionResized, this, changed);
        connect(h, &QHeaderView::sectionMoved, this, changed);
        connect(h, &QHeaderView::sectionCountChanged, this, changed);
        // A section the user drags also reorders the column list.
        connect(h, &QHeaderView::sectionMoved, this, [this] { followHeaderMoves(); });
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_groupPanel);
    layout->addWidget(m_view);
    setFocusProxy(m_view);

    // Binds the data set's current row to the selection model; a move the data set refuses is
    // reported with its reason, and an empty reason shows nothing.
    m_rowLink = new kx::CurrentRowLink(m_model, m_view->selectionModel());
    connect(m_rowLink, &kx::CurrentRowLink::moveRefused, this, [this](const QString &why) {
        if (!why.isEmpty())
            showError(why);
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
    // Both viewports are repainted because the current cell is drawn in whichever view holds it.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        m_view->viewport()->update();
        m_frozen->viewport()->update();
    });
    // While the model's columns come and go, the sections' sizes are the views', not the user's.
    const auto columnsChanging = [this] {
        m_sectionsFresh = false;
        ++m_syncing;
    };
    const auto columnsChanged = [this] {
        --m_syncing;
        syncSections();
    };
    connect(m_model, &QAbstractItemModel::columnsAboutToBeInserted, this, columnsChanging);
    connect(m_model, &QAbstractItemModel::columnsAboutToBeRemoved, this, columnsChanging);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, columnsChanging);
    connect(m_model, &QAbstractItemModel::columnsInserted, this, columnsChanged);
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, columnsChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, columnsChanged);
    // The data model's resets and column changes synchronise the sections above; a change
    // of its layout, or any change of the grouping model the views show, leaves them to the
    // next synchronisation.
    const auto stale = [this] { m_sectionsFresh = false; };
    connect(m_model, &QAbstractItemModel::layoutChanged, this, stale);
    connect(m_groups, &QAbstractItemModel::modelAboutToBeReset, this, stale);
    connect(m_groups, &QAbstractItemModel::layoutChanged, this, stale);
    connect(m_groups, &QAbstractItemModel::columnsInserted, this, stale);
    connect(m_groups, &QAbstractItemModel::columnsRemoved, this, stale);
    // Grouped rows are indented 12 pixels per group level; without groups, records start at the
    // left edge.
    connect(m_groups, &QAbstractItemModel::layoutChanged, this, [this] {
        const bool grouped = !m_groups->isIdentity() && !m_groups->groupFields().isEmpty();
        m_view->setIndentation(grouped ? kGroupRecordIndent : 0);
        m_frozen->setIndentation(grouped ? kGroupRecordIndent : 0);
        updateFrozenGeometry();
    });

    m_menu = new QMenu(this);
    m_foreignMenu = KxGridLayoutMenu::build(m_menu);
    m_view->setContextMenuPolicy(Qt::DefaultContextMenu);
    applyAppearance();
}

// The order matters: the view is hidden first, then the link and model are detached, then the
// columns are deleted.
KxnDBGrid::~KxnDBGrid()
{
    // A grid shown as a window of its own is hidden while it is still whole: the widget's
    // destructor would close it after this one, and its views' reports of that would
    // reach a grid that is no longer there.
    if (isWindow() && isVisible())
        hide();
    // The link and the models go before the columns they ask about; the columns go
    // while the grid is still whole.
    m_link->setDataSource(nullptr);
    m_model->setDataSource(nullptr);
    // The list is emptied before deleting, and each column's signals to the grid are cut, so the
    // destroyed handler (removeAll and syncSections) never runs against a half-destroyed grid.
    const QList<KxnDBGridColumn *> columns = std::exchange(m_columns, {});
    for (KxnDBGridColumn *c : columns) {
        disconnect(c, nullptr, this, nullptr);
        delete c;
    }
}

QObject *KxnDBGrid::KxMsgObj() const
{
    return m_msgObj;
}

QObject *KxnDBGrid::layoutMenuObject() const
{
    return m_menu;
}

// --- data ---------------------------------------------------------------------------------------

kx::DataSource *KxnDBGrid::dataSource() const
{
    return m_link->dataSource();
}

void KxnDBGrid::setDataSource(kx::DataSource *source)
{
    if (source == dataSource())
        return;
    // The model is set first, so its reset has already synchronised the sections when the link
    // reports the new data set.
    m_model->setDataSource(source); // the model hears the data set before the grid
    m_link->setDataSource(source);
    // Also runs here, so switching sources, including to null, always clears picked records and
    // measured widths.
    dataSetActivated();
}

QObject *KxnDBGrid::dataSourceObject() const
{
    return dataSource();
}

void KxnDBGrid::setDataSourceObject(QObject *source)
{
    // An object that is not a data source gives null, which detaches the grid.
    setDataSource(qobject_cast<kx::DataSource *>(source));
}

kx::DataSet *KxnDBGrid::dataSet() const
{
    return m_model->dataSet();
}

void KxnDBGrid::dataSetActivated()
{
    // Picked bookmarks and the widest measured texts belong to the previous data, so they are
    // cleared on every open or close.
    m_picked.clear();
    for (KxnDBGridColumn *c : std::as_const(m_columns))
        c->resetWidestText();
    if (!dataSet())
        return;
    captureDesignReadOnly();
    if (m_template)
        applyBrowseTemplate();
    // The sections follow the data set's columns at every open (the model's reset at the
    // open has synchronised them already unless something changed them since).
    if (!m_sectionsFresh || m_template)
        syncSections();
}

void KxnDBGrid::applyBrowseTemplate()
{
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    KxGridControlsOff quiet(ds);
    // Every field is hidden first, so afterwards only fields that have a column can be visible.
    for (kx::Field *f : ds->fields())
        f->setVisible(false);
    alignFieldsToColumns(true);
}

void KxnDBGrid::alignFieldsToColumns(bool allColumns)
{
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    KxGridControlsOff quiet(ds);
    // Fields take consecutive indexes in column order, counting only columns that have a field.
    // Example: columns A (no field), B, C give B index 0 and C index 1.
    int position = 0;
    for (KxnDBGridColumn *c : std::as_const(m_columns)) {
        kx::Field *f = c->field();
        if (!f)
            continue;
        f->setIndex(position++);
        // A field hidden by rights stays hidden; otherwise it shows when allColumns is set or its
        // column is visible.
        f->setVisible(!isHiddenByRights(f->fieldName()) && (allColumns || c->visible()));
    }
}

// --- columns --------------------------------------------------------------------------------------

KxnDBGridColumn *KxnDBGrid::CreateColumn(KxnDBGridColumn::ColumnClass columnClass)
{
    auto *c = new KxnDBGridColumn(this, columnClass);
    m_columns.append(c);
    // The destroyed connection keeps m_columns in step when a column is deleted from outside the
    // grid.
    connect(c, &QObject::destroyed, this, [this, c] {
        m_columns.removeAll(c);
        syncSections();
    });
    return c;
}

void KxnDBGrid::deleteColumn(KxnDBGridColumn *column)
{
    // Ignores a null column or one this grid does not hold.
    if (!column || !m_columns.contains(column))
        return;
    m_columns.removeAll(column);
    delete column;
    syncSections();
}

void KxnDBGrid::moveColumn(KxnDBGridColumn *column, int index)
{
    const qsizetype from = m_columns.indexOf(column);
    if (from < 0)
        return;
    // The target is clamped into the list. Example: with 5 columns, index 9 becomes 4 and -2
    // becomes 0.
    index = qBound(0, index, int(m_columns.size()) - 1);
    if (from == index)
        return;
    m_columns.move(from, index);
    syncSections();
}

KxnDBGridColumn *KxnDBGrid::columnByFieldName(const QString &fieldName) const
{
    // Compared without case; the first match wins when two columns name the same field.
    for (KxnDBGridColumn *c : m_columns)
        if (c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

QList<KxnDBGridColumn *> KxnDBGrid::visibleColumns() const
{
    // With two bands, band-0 columns come first, as syncSections orders the sections. Columns
    // without a section are skipped, so the indexes here are positions among shown columns.
    QList<KxnDBGridColumn *> fixed, rest;
    for (KxnDBGridColumn *c : m_columns) {
        if (!c->visible() || sectionOf(c) < 0)
            continue;
        (m_bandCount >= 2 && c->bandIndex() == 0 ? fixed : rest).append(c);
    }
    return fixed + rest;
}

int KxnDBGrid::sectionOf(const KxnDBGridColumn *column) const
{
    kx::Field *f = column ? column->field() : nullptr;
    // A column without a field, or one whose field the model does not hold, has no section (-1).
    return f ? m_model->columnOf(f) : -1;
}

KxnDBGridColumn *KxnDBGrid::columnOfSection(int section) const
{
    // Taken from the list made when the sections were last put in order (every paint asks).
    if (m_sectionColumns.size() == m_model->columnCount() && section >= 0 && section < m_sectionColumns.size())
        return m_sectionColumns.at(section);
    const kx::Field *f = m_model->fieldAt(section);
    // Falls back to the slow lookup through the field name while the cache does not match the
    // model's column count.
    return f ? columnByFieldName(f->fieldName()) : nullptr;
}

bool KxnDBGrid::isSectionEditable(int section) const
{
    const KxnDBGridColumn *column = columnOfSection(section);
    // Lookup, button and graphic columns never edit in the cell, whatever their read-only flags.
    if (!column || column->readOnly() || column->disableEditor() || column->tag() == kGridRightsReadOnlyTag)
        return false;
    switch (column->columnClass()) {
    case KxnDBGridColumn::Lookup:
    case KxnDBGridColumn::Button:
    case KxnDBGridColumn::Graphic: return false;
    default: break;
    }
    const kx::Field *f = m_model->fieldAt(section);
    // The field must also be writable and a plain data field.
    return f && !f->readOnly() && f->fieldKind() == kx::FieldKind::Data;
}

QModelIndex KxnDBGrid::currentIndex() const
{
    return m_view->currentIndex();
}

KxnDBGridColumn *KxnDBGrid::focusedColumn() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? columnOfSection(i.column()) : nullptr;
}

int KxnDBGrid::focusedVisibleIndex() const
{
    return int(visibleColumns().indexOf(focusedColumn()));
}

bool KxnDBGrid::setFocusedColumn(KxnDBGridColumn *column)
{
    const int section = sectionOf(column);
    if (section < 0)
        return false;
    QModelIndex current = currentIndex();
    if (!current.isValid()) {
        const int row = m_model->currentRow();
        // Without a current cell, the data set's current row is mapped through the grouping model.
        // A record inside a collapsed group maps to no index, and the call fails.
        current = row >= 0 ? m_groups->mapFromSource(m_model->index(row, section)) : QModelIndex();
        if (!current.isValid())
            return false;
    }
    // With multi-select, NoUpdate moves the current cell without touching the user's selection.
    m_view->selectionModel()->setCurrentIndex(current.sibling(current.row(), section),
                                               m_multiSelect ? QItemSelectionModel::NoUpdate
                                                             : QItemSelectionModel::ClearAndSelect
                                                                   | QItemSelectionModel::Rows);
    return true;
}

bool KxnDBGrid::isColumnEditable(const KxnDBGridColumn *column) const
{
    const int section = sectionOf(column);
    // With two columns on one field, only the one columnOfSection returns for that section counts
    // as editable.
    return section >= 0 && columnOfSection(section) == column && isSectionEditable(section);
}

void KxnDBGrid::columnChanged(KxnDBGridColumn *column, bool layout)
{
    // Changes made by a synchronisation are not fed back into it.
    if (m_syncing)
        return;
    if (layout) {
        syncSections();
        return;
    }
    if (const int s = sectionOf(column); s >= 0) {
        KxGridSyncScope scope(m_syncing);
        // A width-only change resizes both headers directly inside a sync scope, so sectionResized
        // does not write the width back to the column.
        m_view->header()->resizeSection(s, column->width());
        m_frozen->header()->resizeSection(s, column->width());
        updateFrozenGeometry();
    }
}

void KxnDBGrid::columnFieldNamed(KxnDBGridColumn *column)
{
    // Only in template mode, where fields are hidden unless a column shows them; a field hidden by
    // rights stays hidden.
    kx::Field *f = m_template && column ? column->field() : nullptr;
    if (f && !f->visible() && !isHiddenByRights(f->fieldName()))
        f->setVisible(true);
}

void KxnDBGrid::columnCaptionChanged(KxnDBGridColumn *)
{
    // Group rows and the group panel show column captions, so both are refreshed.
    m_groups->captionsChanged();
    m_groupPanel->update();
}

void KxnDBGrid::syncSections()
{
    if (m_syncing)
        return;
    KxGridSyncScope scope(m_syncing);
    QHeaderView *h = m_view->header();
    const int n = m_model->columnCount();
    // Rebuilds the section-to-column cache that every paint reads through columnOfSection.
    m_sectionColumns.clear();
    for (int s = 0; s < n; ++s) {
        const kx::Field *f = m_model->fieldAt(s);
        m_sectionColumns.append(f ? columnByFieldName(f->fieldName()) : nullptr);
    }
    QList<int> order;
    order.reserve(n);
    QList<KxnDBGridColumn *> fixedFirst, rest;
    for (KxnDBGridColumn *c : std::as_const(m_columns))
        (m_bandCount >= 2 && c->bandIndex() == 0 ? fixedFirst : rest).append(c);
    // Target visual order: sections of band-0 columns, then those of the other columns in list
    // order, then any section without a column. Example: columns C, A, B on sections 2, 0, 1 and a
    // field D on section 3 with no column give 2, 0, 1, 3.
    for (KxnDBGridColumn *c : fixedFirst + rest)
        if (const int s = sectionOf(c); s >= 0 && !order.contains(s))
            order.append(s);
    for (int s = 0; s < n; ++s)
        if (!order.contains(s))
            order.append(s);
    for (int s = 0; s < n; ++s) {
        const KxnDBGridColumn *c = columnOfSection(s);
        // Sections without a column, or whose column is hidden, are hidden; with auto width the
        // stretch mode sets the widths instead of the columns.
        h->setSectionHidden(s, !c || !c->visible());
        if (c && !m_autoWidth)
            h->resizeSection(s, c->width());
    }
    for (int v = 0; v < n; ++v) {
        const int cur = h->visualIndex(order.at(v));
        // At step v, visual positions 0 to v-1 already hold their sections, so each move only
        // shifts later ones.
        if (cur != v)
            h->moveSection(cur, v);
    }
    h->setSectionResizeMode(m_autoWidth ? QHeaderView::Stretch : QHeaderView::Interactive);
    // Both headers mark the input-edge column's section; -1 when there is no edge column.
    m_header->setInputEdgeSection(sectionOf(inputEdgeColumn()));
    static_cast<KxGridHeader *>(m_frozen->header())->setInputEdgeSection(sectionOf(inputEdgeColumn()));
    updateFrozenBand();
    m_groupPanel->update();
    m_sectionsFresh = true;
}

void KxnDBGrid::updateFrozenBand()
{
    // With one band and the band view already hidden there is nothing to place; the view's band
    // width goes back to 0.
    if (m_bandCount < 2 && m_frozen->isHidden()) {
        // No fixed band: its view stays hidden, its sections are placed once it shows.
        m_bandLine->hide();
        m_view->setFixedBandWidth(0);
        return;
    }
    KxGridSyncScope scope(m_syncing);
    QHeaderView *main = m_view->header();
    QHeaderView *fixed = m_frozen->header();
    bool any = false;
    const int n = m_model->columnCount();
    for (int s = 0; s < n; ++s) {
        const KxnDBGridColumn *c = columnOfSection(s);
        // Only visible band-0 columns show in the band, and only when two bands are set.
        const bool inBand = m_bandCount >= 2 && c && c->visible() && c->bandIndex() == 0;
        fixed->setSectionHidden(s, !inBand);
        fixed->resizeSection(s, main->sectionSize(s));
        any = any || inBand;
    }
    // The band header follows the main header's visual order, so its sections line up with the
    // main view's columns.
    for (int v = 0; v < n; ++v) {
        const int logical = main->logicalIndex(v);
        const int cur = fixed->visualIndex(logical);
        if (cur != v)
            fixed->moveSection(cur, v);
    }
    // A band with no visible column is hidden, and the main view uses its full width again.
    if (!any) {
        m_frozen->hide();
        m_bandLine->hide();
        m_view->setFixedBandWidth(0);
        return;
    }
    if (m_frozen->font() != m_view->font())
        m_frozen->setFont(m_view->font());
    if (fixed->font() != main->font())
        fixed->setFont(main->font());
    m_frozen->show();
    m_bandLine->show();
    // Over the main view's rows, the band's edge over both (raised once: a raise reorders).
    const QObjectList &stack = m_view->children();
    // raise() reorders the children, so it is done only when the band view is not already
    // second-to-last under the edge line.
    if (stack.size() < 2 || stack.at(stack.size() - 2) != m_frozen || stack.constLast() != m_bandLine) {
        m_frozen->raise();
        m_bandLine->raise();
    }
    updateFrozenGeometry();
}

void KxnDBGrid::updateFrozenGeometry()
{
    // Nothing to place while the band view is hidden.
    if (!!m_frozen->isHidden())
        return;
    QHeaderView *main = m_view->header();
    int width = 0;
    // The band's width is the sum of the main view's sizes of the sections shown in the band.
    for (int s = 0; s < m_model->columnCount(); ++s)
        if (!m_frozen->header()->isSectionHidden(s))
            width += main->sectionSize(s);
    m_view->setFixedBandWidth(width);
    const int frame = m_view->frameWidth();
    // The band covers the header and the viewport, inside the main view's frame.
    const int height = m_view->viewport()->height() + main->height();
    m_frozen->setGeometry(frame, frame, width, height);
    m_bandLine->setGeometry(frame + width - 1, frame, kFixedBandLineWidth, height);
    m_frozen->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
}

void KxnDBGrid::sectionResized(int logical, int size)
{
    // A hidden section reports 0: that is no width the user gave.
    if (m_syncing || size <= 0 || m_view->header()->isSectionHidden(logical))
        return;
    KxGridSyncScope scope(m_syncing);
    if (KxnDBGridColumn *c = columnOfSection(logical))
        c->setWidth(size);
    m_view->header()->resizeSection(logical, size);
    m_frozen->header()->resizeSection(logical, size);
    updateFrozenGeometry();
}

void KxnDBGrid::followHeaderMoves()
{
    if (m_syncing)
        return;
    // The column list takes the order the user gave the sections.
    QHeaderView *h = m_view->header();
    QList<KxnDBGridColumn *> ordered;
    for (int v = 0; v < h->count(); ++v)
        if (KxnDBGridColumn *c = columnOfSection(h->logicalIndex(v)); c && !ordered.contains(c))
            ordered.append(c);
    QList<KxnDBGridColumn *> result;
    qsizetype next = 0;
    for (KxnDBGridColumn *c : std::as_const(m_columns))
        result.append(ordered.contains(c) ? ordered.at(next++) : c);
    m_columns = result;
    if (m_template)
        alignFieldsToColumns(true);
    syncSections();
}

KxDBGridView *KxnDBGrid::viewFor(int section) const
{
    // The band view holds a section only while it is shown and that section is visible in its
    // header.
    if (!m_frozen->isHidden() && section >= 0 && !m_frozen->header()->isSectionHidden(section))
        return m_frozen;
    return m_view;
}

KxGridDelegate *KxnDBGrid::delegateOf(const KxDBGridView *view) const
{
    // Each view has its own delegate, so the one to ask depends on which view is editing.
    return view == m_frozen ? m_frozenDelegate : m_delegate;
}

KxDBGridView *KxnDBGrid::editingView() const
{
    if (m_view->isEditing())
        return m_view;
    if (m_frozen->isEditing())
        return m_frozen;
    return nullptr;
}

// --- settings -------------------------------------------------------------------------------------

void KxnDBGrid::SetEditable(bool on)
{
    m_editable = on;
}

void KxnDBGrid::SetShowLayoutCmd(bool on)
{
    m_showLayoutCmd = on;
}

int KxnDBGrid::InputEdge() const
{
    // Position of the edge column among the visible columns; -1 when it is hidden or has no
    // section.
    if (m_edgeColumn)
        return int(visibleColumns().indexOf(m_edgeColumn.data()));
    // Without a column, the stored raw value is returned.
    return m_inputEdge;
}

void KxnDBGrid::SetInputEdge(int edge)
{
    m_inputEdge = edge;
    // A negative or out-of-range edge finds no column.
    m_edgeColumn = edge >= 0 ? visibleColumns().value(edge) : nullptr;
    m_inputEdgeT = m_edgeColumn ? int(m_columns.indexOf(m_edgeColumn.data())) : -1;
    syncSections();
}

int KxnDBGrid::InputEdgeT() const
{
    if (m_edgeColumn)
        return int(m_columns.indexOf(m_edgeColumn.data()));
    return m_inputEdgeT;
}

void KxnDBGrid::SetInputEdgeT(int index)
{
    setInputEdgeColumn(index >= 0 ? m_columns.value(index) : nullptr);
    // Without a column the raw index is still kept, so InputEdgeT reports what was set, for
    // example before the columns exist.
    if (!m_edgeColumn)
        m_inputEdgeT = index;
}

void KxnDBGrid::setInputEdgeColumn(KxnDBGridColumn *column)
{
    m_edgeColumn = column;
    m_inputEdgeT = column ? int(m_columns.indexOf(column)) : -1;
    m_inputEdge = column ? int(visibleColumns().indexOf(column)) : -1;
    syncSections();
}

KxnDBGridColumn *KxnDBGrid::inputEdgeColumn() const
{
    return m_edgeColumn;
}

void KxnDBGrid::SetEditing(bool on)
{
    m_editing = on;
    // Turning editing off writes the open cell editor's value.
    if (!on) {
        if (KxDBGridView *v = editingView())
            if (QWidget *editor = delegateOf(v)->openEditor())
                v->submitEditor(editor);
    }
}

void KxnDBGrid::SetRowSelect(bool on)
{
    m_rowSelect = on;
    // Multi-select always selects whole rows.
    const auto behaviour = on || m_multiSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems;
    m_view->setSelectionBehavior(behaviour);
    m_frozen->setSelectionBehavior(behaviour);
}

void KxnDBGrid::SetMultiSelect(bool on)
{
    m_multiSelect = on;
    const auto mode = on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    m_view->setSelectionMode(mode);
    m_frozen->setSelectionMode(mode);
    SetRowSelect(m_rowSelect);
    // The data set's moves leave a multiple selection alone.
    m_rowLink->setSelectionFlags(on ? QItemSelectionModel::NoUpdate
                                    : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!on)
        m_picked.clear();
}

void KxnDBGrid::SetLookupMultiSelect(bool on)
{
    m_lookupMultiSelect = on;
    m_picked.clear();
}

void KxnDBGrid::SetAutoWidth(bool on)
{
    m_autoWidth = on;
    syncSections();
}

bool KxnDBGrid::ShowGroupPanel() const
{
    return !m_groupPanel->isHidden();
}

void KxnDBGrid::SetShowGroupPanel(bool on)
{
    m_groupPanel->setVisible(on);
}

void KxnDBGrid::SetBandCount(int count)
{
    // Clamped to 1 or 2. Example: 0 gives 1 and 5 gives 2.
    count = qBound(1, count, 2);
    if (count == m_bandCount)
        return;
    m_bandCount = count;
    syncSections();
}

int KxnDBGrid::FontSize() const
{
    return m_view->font().pointSize();
}

void KxnDBGrid::SetFontSize(int size)
{
    QFont f = m_view->font();
    // The size goes through boundedFontSize before it is applied.
    f.setPointSize(KxGridLayoutFiles::boundedFontSize(size));
    m_view->setFont(f);
    m_frozen->setFont(f);
    m_delegate->fontChanged(f);
    m_frozenDelegate->fontChanged(f);
    // The items are laid out again so that row heights follow the new font.
    m_view->doItemsLayout();
    m_frozen->doItemsLayout();
    updateFrozenGeometry();
}

void KxnDBGrid::setCaptionPairs(const KxnCaptionPairs &pairs)
{
    m_captionPairs = pairs;
    m_groups->captionsChanged();
}

void KxnDBGrid::SetBandFontSize(int size)
{
    // Only stored here; applyAppearance resets it to the framework font's size.
    m_bandFontSize = KxGridLayoutFiles::boundedFontSize(size);
}

int KxnDBGrid::HeaderFontSize() const
{
    return m_view->header()->font().pointSize();
}

void KxnDBGrid::SetHeaderFontSize(int size)
{
    QFont f = m_view->header()->font();
    f.setPointSize(KxGridLayoutFiles::boundedFontSize(size));
    m_view->header()->setFont(f);
    m_frozen->header()->setFont(f);
    updateFrozenGeometry();
}

// --- appearance -------------------------------------------------------------------------------------

QColor KxnDBGrid::schemeColor(int slot) const
{
    // Cells ask for their colours on every paint: the environment is read only when a
    // slot was never taken in.
    const auto it = m_colors.constFind(slot);
    // Slots not in the cache are read from the environment on each call.
    return it != m_colors.cend() ? *it : KxEnv::schemeColor(slot);
}

void KxnDBGrid::applyAppearance()
{
    // One read of the environment: the cells ask for these colours on every paint.
    const KxEnv::Values env = KxEnv::current();
    // The cache is refilled on every call, so a new parent picks up the colours current at that
    // time.
    for (int slot : kGridColorSlots)
        m_colors.insert(slot, KxEnv::tcolor(env.scheme[slot]));
    QFont font = KxEnv::frameworkFont();
    QPalette pal = m_view->palette();
    pal.setColor(QPalette::Base, schemeColor(kxcGrd));
    pal.setColor(QPalette::Window, schemeColor(kxcGrd));
    pal.setColor(QPalette::Text, schemeColor(kxcGrdFont));
    pal.setColor(QPalette::Highlight, schemeColor(kxcGrdHigh));
    pal.setColor(QPalette::HighlightedText, schemeColor(kxcGrdHighFont));
    for (KxDBGridView *v : {m_view, m_frozen}) {
        v->setPalette(pal);
        v->setFont(font);
        static_cast<KxGridHeader *>(v->header())->setColors(schemeColor(kxcGrdHdr), schemeColor(kxcGrdHdrFont),
                                                           schemeColor(kxcGrdLine));
        v->header()->setFont(font);
    }
    m_bandFontSize = font.pointSize();
    // The focus colour is the highlight colour made darker with factor 112, which divides its
    // value by 1.12.
    m_focusColor = schemeColor(kxcGrdHigh).darker(112);
    QPalette line = m_bandLine->palette();
    line.setColor(QPalette::Window, schemeColor(kxcGrdLine));
    m_bandLine->setPalette(line);
    m_menu->setFont(font);
    m_delegate->fontChanged(font);
    m_frozenDelegate->fontChanged(font);
    m_groupPanel->setFont(font);
    m_groupPanel->update();
    updateFrozenGeometry();
}

bool KxnDBGrid::event(QEvent *event)
{
    const bool done = QFrame::event(event);
    // The base class handles the event first, then a parent change reapplies the colours and
    // fonts.
    if (event->type() == QEvent::ParentChange)
        applyAppearance();
    return done;
}

void KxnDBGrid::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    updateFrozenGeometry();
}

bool KxnDBGrid::eventFilter(QObject *watched, QEvent *event)
{
    // The band's height depends on the viewport, so a viewport resize places the band again.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        updateFrozenGeometry();
    return QFrame::eventFilter(watched, event);
}

void KxnDBGrid::showError(const QString &text) const
{
    // An empty text shows nothing, so callers can pass a lastError that may be empty.
    if (text.isEmpty())
        return;
    // The rows' own failure, when the database is gone: the program ends, told once by the
    // one handler every other path reaches.
    if (m_model && text == m_model->lastError() && IsSqlConnectionLost(m_model->lastFailure())) {
        KxnHandleAppException(const_cast<KxnDBGrid *>(this), m_model->lastFailure());
        return;
    }
    ShowKxnError(text);
}

void KxnDBGrid::showFailure(std::exception_ptr failure) const
{
    if (!failure)
        return;
    auto *self = const_cast<KxnDBGrid *>(this);
    // A lost connection goes to the application handler; any other failure is only shown.
    if (IsSqlConnectionLost(failure))
        KxnHandleAppException(self, failure);
    else
        KxnShowAppException(self, failure);
}

// --- messages ---------------------------------------------------------------------------------------

void KxnDBGrid::handleMsg(const QString &msg, const QVariant &, int &result)
{
    result = 0;
    // Only the form-activated message is handled, and result stays 0 in every case.
    if (!KxIsMsg(KxMsgUpper(msg), KxMsg::FORMACTIVED))
        return;
    // Without system info, the layout is loaded.
    const bool load = SysInfo() ? SysInfo()->IsLoadGridLayout : true;
    if (load && !m_layoutLoaded) {
        // The flag is set before loading, so a failing load is tried once only; its exception is
        // logged, not shown.
        m_layoutLoaded = true; // also when the load fails
        try {
            LoadLayout(true);
        } catch (const std::exception &e) {
            qCWarning(lcDBGrid).noquote() << objectName() << "layout not loaded:" << e.what();
        }
    }
    // Applies the rights after the layout, so a layout can never show a column the rights hide.
    ApplyFieldRights();
}

// --- rights ------------------------------------------------------------------------------------------

void KxnDBGrid::captureDesignReadOnly()
{
    if (m_designCaptured)
        return;
    m_designCaptured = true;
    // Read-only flags as designed, keyed by upper-cased field name, taken once before rights or
    // layouts can change them.
    for (const KxnDBGridColumn *c : std::as_const(m_columns))
        m_designReadOnly.insert(c->fieldName().toUpper(), c->readOnly());
}

bool KxnDBGrid::isHiddenByRights(const QString &fieldName) const
{
    return m_hiddenByRights.contains(fieldName.toUpper());
}

void KxnDBGrid::ApplyFieldRights()
{
    if (m_rightsApplied)
        return;
    // Needs a data module and a table name; without either the rights are not applied, and are not
    // tried again.
    m_rightsApplied = true; // once, also when something below fails
    kx::DataSet *ds = dataSet();
    kx::DataModule *module = ds ? kx::DataModule::nearest(ds) : nullptr;
    const QString table = ds ? GetDataSetTableName(ds) : QString();
    if (!module || table.isEmpty())
        return;
    captureDesignReadOnly();
    const QString className = QString::fromLatin1(module->metaObject()->className());
    const auto *query = qobject_cast<const KxnQuery *>(ds);
    m_hiddenByRights.clear();
    {
        KxGridControlsOff quiet(ds);
        for (KxnDBGridColumn *c : std::as_const(m_columns)) {
            kx::Field *f = c->field();
            if (!f)
                continue;
            const QString name = f->fieldName();
            // "S" is checked for seeing a field and "E" for editing it; a query can also deny a
            // field by itself.
            const bool see = IsFieldAllowed(className, table, name, QStringLiteral("S"))
                             && !(query && query->IsFldPermDenied(name));
            if (see) {
                // A visible field is made read-only when it was designed read-only and its column
                // still is, or when the edit right is missing.
                if ((m_designReadOnly.value(name.toUpper()) && c->readOnly())
                    || !IsFieldAllowed(className, table, name, QStringLiteral("E")))
                    c->setTag(kGridRightsReadOnlyTag);
                continue;
            }
            // The sync scope keeps each setVisible from re-syncing; one syncSections runs after
            // the loop.
            KxGridSyncScope scope(m_syncing);
            // The layout keeps what the user chose for the column: it shows again once
            // the right is granted.
            if (!m_visibleBeforeRights.contains(name.toUpper()))
                m_visibleBeforeRights.insert(name.toUpper(), c->visible());
            c->setVisible(false);
            f->setVisible(false);
            if (!m_hiddenByRights.contains(name.toUpper()))
                m_hiddenByRights.append(name.toUpper());
        }
        // Fields without a column are not shown by the grid, yet the data set may show
        // them (outside browse-template mode) and the submenu of referenced records lists them.
        for (kx::Field *f : ds->fields()) {
            const QString name = f->fieldName().toUpper();
            // Fields that have a column, or that are already listed, were handled above.
            if (columnByFieldName(name) || m_hiddenByRights.contains(name))
                continue;
            if (IsFieldAllowed(className, table, f->fieldName(), QStringLiteral("S"))
                && !(query && query->IsFldPermDenied(f->fieldName())))
                continue;
            f->setVisible(false);
            m_hiddenByRights.append(name);
        }
    }
    // A layout read before the rights may group or sort by a field now hidden.
    const QStringList groups = groupFields();
    if (std::any_of(groups.cbegin(), groups.cend(), [this](const QString &g) { return isHiddenByRights(g); }))
        setGroupFields(groups);
    if (isHiddenByRights(sortField()))
        setSortField(QString());
    syncSections();
    // Hidden only when the rights leave the user no column to see; a layout that shows
    // none is not read (applyLayout), and a column the user hid is shown again with the picker.
    if (!m_columns.isEmpty()
        && std::all_of(m_columns.cbegin(), m_columns.cend(),
                       [this](const KxnDBGridColumn *c) { return isHiddenByRights(c->fieldName()); }))
        hide();
}

// --- values -----------------------------------------------------------------------------------------

QString KxnDBGrid::ValidateEditText(KxnDBGridColumn *column, const QString &text) const
{
    kx::Field *f = column ? column->field() : nullptr;
    kx::DataSet *ds = dataSet();
    // Without a column, a field or a data set, the text passes through unchanged.
    if (!f || !ds)
        return text;
    // Domains: "FIELD=DOMAIN" lines of the data set, read by property name (none: no domains).
    const QString domain = KxDomainOf(ds->property("Domains").toStringList(), f->fieldName());
    // The text passes through type-ahead, then the code check, then number or date formatting, and
    // last the warehouse check; each step gets the previous step's result.
    QString result = m_typeAhead->validate(column, text);
    // A code is one of a record the user may use, at every type-ahead level.
    result = KxGridValueRules::typedCode(f, domain, result, SearchSqlWhere());
    // Auto-increment fields are not parsed as numbers.
    if (f->isNumeric() && f->dataType() != kx::FieldType::AutoInc) {
        // Read as the data-aware edit reads it, then rounded by the domain's numeric kind.
        try {
            result = KxGridValueRules::numberText(KxTypedNumberText(*f, result), domain);
        } catch (const std::runtime_error &) {
            // A number that cannot be read becomes a database error carrying the invalid-input
            // text.
            throw kx::EDatabaseError(KxInvalidInputText());
        }
    }
    else if (column->columnClass() == KxnDBGridColumn::Date)
        result = KxGridValueRules::dateText(result);
    if (domain.compare(QLatin1String("GWNCODE"), Qt::CaseInsensitive) == 0)
        KxGridValueRules::checkWarehouseRight(KxGridValueRules::processNameOf(this), result);
    return result;
}

bool KxnDBGrid::canEditIndex(const QModelIndex &index) const
{
    // Group rows never edit, and neither does any cell while editing is off or rows are selected
    // whole.
    if (!index.isValid() || m_groups->isGroupRow(index) || !m_editing || m_rowSelect)
        return false;
    KxnDBGridColumn *c = columnOfSection(index.column());
    kx::DataSet *ds = dataSet();
    if (!c || !isColumnEditable(c) || !ds || !ds->canModify())
        return false;
    // Without autoEdit, a data set in browse mode is not put into edit by the grid.
    if (const kx::DataSource *src = dataSource(); src && !src->autoEdit() && ds->state() == kx::DataSetState::Browse)
        return false;
    bool allow = true;
    // OnEditing may veto the edit, but it cannot overrule a rights read-only tag.
    if (OnEditing)
        OnEditing(const_cast<KxnDBGrid *>(this), c, allow);
    // The rights filter has the last word.
    return allow && c->tag() != kGridRightsReadOnlyTag;
}

int KxnDBGrid::dataState(int fallback) const
{
    // Taken from the data set's DataState property when it has one, otherwise from fallback.
    return GetOrdPropDef(dataSet(), QStringLiteral("DataState"), fallback);
}

bool KxnDBGrid::isEditingData() const
{
    kx::DataSet *ds = dataSet();
    const int state = dataState(ds ? ds->stateNumber() : 0);
    // Only states 2 and 3 count as editing data.
    return state == 2 || state == 3;
}

// --- keys and Enter ---------------------------------------------------------------------------------

bool KxnDBGrid::handleKey(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Keys without text, Escape and Space end the type-ahead search, so the next letter starts a
    // new search.
    if (event->text().isEmpty() || key == Qt::Key_Escape || key == Qt::Key_Space)
        m_searchText.clear();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EnterMove();
        // Enter is always consumed, even when EnterMove does nothing.
        return true;
    }
    // A refused operation shows why; the key is used up either way.
    const auto guarded = [this](const std::function<void()> &work) {
        try {
            work();
        } catch (const kx::EAbort &) {
        } catch (const std::exception &) {
            showFailure(std::current_exception());
        }
        // EAbort is silent; other exceptions are shown. The key is reported as handled in both
        // cases.
        return true;
    };
    if (key == Qt::Key_Delete && mods == Qt::ControlModifier)
        return guarded([this] {
            if (isEditingData())
                deleteRecord();
        });
    if (key == Qt::Key_Insert && mods == Qt::NoModifier)
        return guarded([this] {
            if (m_editing && m_canInsert)
                insertRecord();
        });
    // Escape takes the new row away only when nothing was typed into it; otherwise it goes to the
    // view.
    if (key == Qt::Key_Escape && mods == Qt::NoModifier && isUntouchedNewRow())
        return guarded([this] { dropUntouchedNewRow(); });
    if (key == Qt::Key_Space && mods == Qt::NoModifier) {
        const KxnDBGridColumn *c = focusedColumn();
        if (c && c->columnClass() == KxnDBGridColumn::Image && isEditingData())
            return guarded([this] { cycleImageValue(); });
    }
    // false lets the view handle the key.
    return false;
}

void KxnDBGrid::cycleImageValue()
{
    KxnDBGridColumn *c = focusedColumn();
    kx::Field *f = c ? c->field() : nullptr;
    if (!f || c->imageValues().isEmpty() || !canEditIndex(currentIndex()))
        return;
    const QStringList values = c->imageValues();
    // Steps to the next image value and wraps at the end. Example: with values 0, 1, 2, a field
    // holding 2, or a value not in the list, becomes 0.
    const qsizetype at = values.indexOf(f->asString());
    const QString next = values.at(at < 0 || at + 1 >= values.size() ? 0 : at + 1);
    // Written through the grouping model; a refused write shows the model's last error.
    if (!m_groups->setData(currentIndex(), next, Qt::EditRole))
        showError(m_model->lastError());
}

bool KxnDBGrid::storeOpenEditor()
{
    KxDBGridView *v = editingView();
    KxGridDelegate *delegate = v ? delegateOf(v) : nullptr;
    QWidget *editor = delegate ? delegate->openEditor() : nullptr;
    // The editor writing its value (which may post the row it leaves) is not asked again.
    if (!editor || delegate->writing())
        return true;
    return v->submitEditor(editor);
}

bool KxnDBGrid::isUntouchedNewRow() const
{
    kx::DataSet *ds = dataSet();
    // Only a data set that is open, has a current row whose update status is Inserted, and has no
    // changed cell editor qualifies, and only while editing is on.
    if (!ds || !ds->active() || !m_editing || ds->currentRow() < 0 || ds->updateStatus() != kx::UpdateStatus::Inserted
        || editorChanged())
        return false;
    bool any = false;
    for (const KxnDBGridColumn *c : m_columns) {
        if (!c->visible() || !isColumnEditable(c))
            continue;
        // Every visible editable column must still hold its new-row value; a row with no such
        // column does not count as untouched.
        if (!IsFieldAsNew(c->field()))
            return false;
        any = true;
    }
    return any;
}

void KxnDBGrid::dropUntouchedNewRow()
{
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    // Shown afterwards: the row above it, else the one that followed it.
    const int row = ds->currentRow();
    // The neighbour's bookmark is taken before the row goes: the row above, else the one below.
    // Example: at row 0, row 1's bookmark is taken.
    const kx::DataSet::Bookmark shown = ds->bookmarkAt(row > 0 ? row - 1 : row + 1);
    if (ds->state() == kx::DataSetState::Insert)
        ds->cancel();
    else
        ds->deleteRecord();
    if (shown && ds->bookmarkValid(shown) && ds->bookmark() != shown)
        ds->gotoBookmark(shown);
}

bool KxnDBGrid::editorChanged() const
{
    KxDBGridView *v = editingView();
    QWidget *editor = v ? delegateOf(v)->openEditor() : nullptr;
    const QModelIndex cell = currentIndex();
    // Compares the editor's text with the current cell's edit text; false when no editor is open.
    return editor && cell.isValid()
           && KxGridDelegate::editorText(editor) != cell.data(Qt::EditRole).toString();
}

bool KxnDBGrid::moveToNextRecord()
{
    kx::DataSet *ds = dataSet();
    if (!ds)
        return false;
    if (m_groups->isIdentity()) {
        // Without sorting or grouping the data set's own order applies, and false is returned at
        // the end.
        ds->next();
        return !ds->eof();
    }
    // Sorted or grouped: the next record as the grid shows them.
    const std::vector<int> order = m_groups->recordOrder();
    const auto at = std::find(order.begin(), order.end(), ds->currentRow());
    // False when the current row is not in the shown order or is the last one shown.
    if (at == order.end() || at + 1 == order.end())
        return false;
    // The record number is the row index plus one.
    ds->setRecNo(*(at + 1) + 1);
    return true;
}

void KxnDBGrid::SetEditMode(bool isEdit, bool isAppendOnly)
{
    ::SetEditMode(this, isEdit, isAppendOnly);
}

void KxnDBGrid::EnterMove()
{
    // Enter does nothing while rows are selected whole.
    if (m_rowSelect)
        return;
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    // The typed value first: a refused one keeps the editor where it is.
    if (KxDBGridView *v = editingView()) {
        QWidget *editor = delegateOf(v)->openEditor();
        if (editor && !v->submitEditor(editor))
            return;
    }
    try {
        // Tries the next editable column first, then the next record; at the last record it
        // appends when editing and appending or inserting are allowed, else it goes to the last
        // record.
        if (!MoveToNextEditableColumn(this, false) && !moveToNextRecord()) {
            if (m_editing && (m_canAppend || m_canInsert) && ds->canModify()) {
                ds->append();
                // The row is marked only when the append actually entered insert state, so
                // checkBrowseMode can drop it if left untouched.
                if (ds->state() == kx::DataSetState::Insert)
                    m_link->markAppended();
            } else {
                ds->last();
            }
        }
    } catch (const kx::EAbort &) {
        return;
    } catch (const std::exception &) {
        showFailure(std::current_exception());
        return;
    }
    // Opens the editor on the cell reached, when that cell may be edited.
    editCurrent();
    if (OnKxColumnEnterMove)
        OnKxColumnEnterMove(this, currentIndex(), int(m_columns.indexOf(focusedColumn())));
}

void KxnDBGrid::editCurrent()
{
    const QModelIndex index = currentIndex();
    if (!canEditIndex(index))
        return;
    // Focus goes to whichever view shows the column, the band view or the main view.
    KxDBGridView *v = viewFor(index.column());
    v->setFocus();
    v->editIndex(index);
}

// --- selection and search -----------------------------------------------------------------------------

void KxnDBGrid::selectionChanged()
{
    // Tracked only when multi-select and lookup multi-select are both on.
    if (!m_multiSelect || !m_lookupMultiSelect)
        return;
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    // The records selected now; the ones picked before keep their place, new ones go last.
    QList<quint64> now;
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    for (const QModelIndex &i : rows) {
        const QModelIndex source = m_groups->mapToSource(i);
        if (source.isValid())
            now.append(ds->bookmarkAt(source.row()));
    }
    QList<quint64> picked;
    for (quint64 b : std::as_const(m_picked))
        if (now.contains(b))
            picked.append(b);
    // Earlier picks keep their order and new selections are added after them. Example: picked [b3,
    // b1] with selection {b1, b5, b3} gives [b3, b1, b5].
    for (quint64 b : std::as_const(now))
        if (!picked.contains(b))
            picked.append(b);
    m_picked = picked;
}

void KxnDBGrid::SetLoadAllRecords(bool on)
{
    m_groups->setLoadAllRecords(on);
}

bool KxnDBGrid::LoadAllRecords() const
{
    return m_groups->loadAllRecords();
}

void KxnDBGrid::selectAllRows()
{
    kx::DataSet *ds = dataSet();
    if (!ds)
        return;
    // Every record, not only those read so far.
    if (!m_model->fetchAll())
        showError(m_model->lastError());
    // No scroll events while every row gets selected.
    KxAfterScrollOff quiet(ds);
    m_view->selectAll();
}

void KxnDBGrid::autoSearch(const QString &text)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Keys typed within the keyboard input interval extend the search text; after a longer pause
    // the search starts again.
    if (now - m_searchTime > QApplication::keyboardInputInterval())
        m_searchText.clear();
    m_searchTime = now;
    if (text.isEmpty()) {
        m_searchText.clear();
        return;
    }
    const QString wanted = m_searchText + text;
    KxnDBGridColumn *column = focusedColumn();
    if (!column)
        column = visibleColumns().value(0);
    const int section = sectionOf(column);
    kx::DataSet *ds = dataSet();
    if (section < 0 || !ds)
        return;
    const std::vector<int> order = m_groups->recordOrder();
    if (order.empty())
        return;
    const auto here = std::find(order.begin(), order.end(), ds->currentRow());
    // The search starts at the current record in shown order and wraps. Example: with 5 records
    // shown and the current record third, the order tried is 3, 4, 5, 1, 2.
    const size_t start = here == order.end() ? 0 : size_t(here - order.begin());
    for (size_t k = 0; k < order.size(); ++k) {
        const int row = order[(start + k) % order.size()];
        const QModelIndex source = m_model->index(row, section);
        QString shown = source.data(Qt::DisplayRole).toString();
        // Image columns are matched on the text shown for the value, not on the stored value.
        if (column->columnClass() == KxnDBGridColumn::Image)
            shown = column->imageText(source.data(Qt::EditRole).toString());
        if (!shown.startsWith(wanted, Qt::CaseInsensitive))
            continue;
        // The text is kept only on a match, so an unmatched key is not added to it.
        m_searchText = wanted;
        const QModelIndex target = m_groups->mapFromSource(source);
        if (target.isValid()) {
            // The match's group is expanded in the main view first, so the row can be made current
            // and scrolled to.
            if (!m_view->isExpanded(target.parent()) && target.parent().isValid())
                m_view->expand(target.parent());
            m_view->selectionModel()->setCurrentIndex(target, m_multiSelect ? QItemSelectionModel::NoUpdate
                                                                            : QItemSelectionModel::ClearAndSelect
                                                                                  | QItemSelectionModel::Rows);
            m_view->scrollTo(target);
        }
        m_view->viewport()->update();
        m_frozen->viewport()->update();
        return;
    }
}

// --- groups and sorting ------------------------------------------------------------------------------

QStringList KxnDBGrid::groupFields() const
{
    return m_groups->groupFields();
}

void KxnDBGrid::setGroupFields(const QStringList &fields)
{
    QStringList clean;
    for (const QString &f : fields)
        if (!f.isEmpty() && !clean.contains(f, Qt::CaseInsensitive) && !isHiddenByRights(f))
            clean.append(f);
    m_groups->setGroupFields(clean);
    m_groupPanel->update();
}

void KxnDBGrid::addGroupField(const QString &fieldName, int position)
{
    QStringList fields = groupFields();
    if (fields.contains(fieldName, Qt::CaseInsensitive))
        return;
    // A negative or too-large position appends the field.
    fields.insert(position < 0 || position > fields.size() ? fields.size() : position, fieldName);
    setGroupFields(fields);
}

void KxnDBGrid::removeGroupField(const QString &fieldName)
{
    QStringList fields = groupFields();
    fields.removeIf([&](const QString &f) { return f.compare(fieldName, Qt::CaseInsensitive) == 0; });
    setGroupFields(fields);
}

QString KxnDBGrid::sortField() const
{
    return m_groups->sortField();
}

Qt::SortOrder KxnDBGrid::sortOrder() const
{
    return m_groups->sortOrder();
}

void KxnDBGrid::setSortField(const QString &name, Qt::SortOrder order)
{
    // A field hidden by rights sorts nothing (its values would show through the order).
    const QString fieldName = isHiddenByRights(name) ? QString() : name;
    m_groups->setSortField(fieldName, order);
    const KxnDBGridColumn *c = columnByFieldName(fieldName);
    const int section = c ? sectionOf(c) : -1;
    // Without a column the section is -1, which clears the header's sort indicator.
    m_header->setSortIndicator(section, order);
    m_frozen->header()->setSortIndicator(section, order);
}

void KxnDBGrid::expandAllGroups()
{
    const QModelIndexList groups = m_groups->groupIndexes();
    // Only the main view is expanded here; its expanded signal expands the band view too.
    for (const QModelIndex &g : groups)
        m_view->expand(g);
}

void KxnDBGrid::collapseAllGroups()
{
    m_view->collapseAll();
    // Both views are collapsed directly.
    m_frozen->collapseAll();
}

void KxnDBGrid::startGroupDrag(int section)
{
    const KxnDBGridColumn *c = columnOfSection(section);
    // A drag starts only while the group panel is shown and the section has a column.
    if (!c || !ShowGroupPanel())
        return;
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    // Carries the field name as UTF-8 under the group panel's MIME type; exec blocks until the
    // drop ends.
    mime->setData(QLatin1String(KxGridGroupPanel::kFieldMimeType), c->fieldName().toUtf8());
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}
