#pragma once

// KxnDBGrid: the framework's data grid. It shows a data set through
// kx::DataSetModel and adds what every framework grid has: the scheme's colours
// and fonts, field rights per column, read-only rules and colours, rounding of
// typed numbers by the field's domain, the warehouse-right check, Enter moving
// through the editable columns up to the input edge (appending at the end),
// row insert and delete that keep the position, the layout menu with its
// commands (reload, insert, delete, copy down, select all, export, pick columns,
// input edge, widths, groups, fonts, save and load layout), saved layouts per
// user, a fixed first band, the group panel with group rows, multi-select by
// record, search by typing, and the type-ahead code lookup in code cells
// (KxTypeAhead).
//
// Columns are KxnDBGridColumn objects in the grid's column list; each shows the
// field of its FieldName. In browse-template mode (KXBrwPnlTmplate, the default)
// the data set's fields follow the columns each time the data set opens: the
// fields of the columns are visible, in column order, the others are not.
//
// A field the user may not see (field right "S") is hidden everywhere: its
// column is hidden, the field is made invisible, and neither the exports, the
// column picker nor the submenu of referenced records list it.
//
// The grid answers the message "FORMACTIVED" (the form's first activation):
// it loads its saved layout once (when the environment's IsLoadGridLayout is
// on), then applies the field rights.

#include "framework/ui/forms/KxCaptionMap.h"
#include "framework/ui/grid/KxDBGridColumn.h"

#include <QColor>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <exception>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QModelIndex;
class KxnMsgObj;
class KxDBGridView;
class KxGridDelegate;
class KxGridGroupModel;
class KxGridGroupPanel;
class KxGridHeader;
class KxGridLayout;
class KxTypeAhead;

namespace kx {
class CurrentRowLink;
class DataSet;
class DataSetModel;
class DataSource;
class Field;
}

class KxnDBGrid;

// OnLayoutMenuClick: fired first for every command; the command runs only while isDoDefault stays true.
using KxnGrdLayoutMnuClickEvent = std::function<void(KxnDBGrid *sender, QAction *item, bool &isDoDefault)>;
// OnEditing: whether a cell of the column may be edited (allow starts true).
using KxnGridEditingEvent = std::function<void(KxnDBGrid *sender, KxnDBGridColumn *column, bool &allow)>;
// OnKxColumnEnterMove: after Enter moved the focus (the focused row and column index).
using TTLChangeColumnEvent = std::function<void(KxnDBGrid *sender, const QModelIndex &node, int columnIndex)>;
// The column picker the grid opens (command "挑选显示栏位..."): shows the fields of the data set
// except those hidden by rights and answers the ticked field names; false when cancelled.
using KxGridColumnPicker = std::function<bool(QWidget *owner, kx::DataSet *dataSet, const QStringList &hiddenByRights,
                                              const QStringList &designOrder, const QStringList &designHidden,
                                              QStringList &ticked)>;
// The save dialog of the export: answers the file name (empty: cancelled) and the filter chosen (0-based).
using KxGridSaveFileChooser = std::function<QString(QWidget *parent, const QString &proposedName,
                                                    const QStringList &filters, int &filterIndex)>;

class KxnDBGrid : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
    Q_PROPERTY(QObject *DataSource READ dataSourceObject WRITE setDataSourceObject)
    Q_PROPERTY(bool Editable READ Editable WRITE SetEditable)
    Q_PROPERTY(bool ShowLayoutCmd READ ShowLayoutCmd WRITE SetShowLayoutCmd)
    Q_PROPERTY(bool isForeignerOpenable READ isForeignerOpenable WRITE SetForeignerOpenable)
    Q_PROPERTY(bool isForeignerFixed READ isForeignerFixed WRITE SetForeignerFixed)
    Q_PROPERTY(int InputEdge READ InputEdge WRITE SetInputEdge)
    Q_PROPERTY(int InputEdgeT READ InputEdgeT WRITE SetInputEdgeT)
    Q_PROPERTY(QObject *LayoutMenu READ layoutMenuObject)
    Q_PROPERTY(bool KXBrwPnlTmplate READ KXBrwPnlTmplate WRITE SetKXBrwPnlTmplate)
    Q_PROPERTY(QStringList GroupControlKeys READ GroupControlKeys WRITE SetGroupControlKeys)
    Q_PROPERTY(QString SearchSqlWhere READ SearchSqlWhere WRITE SetSearchSqlWhere)
    Q_PROPERTY(bool Editing READ Editing WRITE SetEditing)
    Q_PROPERTY(bool CanAppend READ CanAppend WRITE SetCanAppend)
    Q_PROPERTY(bool CanInsert READ CanInsert WRITE SetCanInsert)
    Q_PROPERTY(bool CanDelete READ CanDelete WRITE SetCanDelete)
    Q_PROPERTY(bool RowSelect READ RowSelect WRITE SetRowSelect)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool LookupMultiSelect READ LookupMultiSelect WRITE SetLookupMultiSelect)
    Q_PROPERTY(bool AutoWidth READ AutoWidth WRITE SetAutoWidth)
    Q_PROPERTY(bool ShowGroupPanel READ ShowGroupPanel WRITE SetShowGroupPanel)
    Q_PROPERTY(int BandCount READ BandCount WRITE SetBandCount)
    Q_PROPERTY(int FontSize READ FontSize WRITE SetFontSize)
    Q_PROPERTY(int BandFontSize READ BandFontSize WRITE SetBandFontSize)
    Q_PROPERTY(int HeaderFontSize READ HeaderFontSize WRITE SetHeaderFontSize)

public:
    // Command ids of the layout menu (the items' tags).
    enum LayoutCommand {
        cmdReload = 0, cmdDetail = 1, cmdSelectAll = 2, cmdExport = 3, cmdPickColumns = 4, cmdInputEdge = 5,
        cmdFitToScreen = 6, cmdAutoWidth = 7, cmdExpandGroups = 8, cmdCollapseGroups = 9, cmdFontLarger = 10,
        cmdFontSmaller = 11, cmdSaveLayout = 12, cmdLoadLayout = 13, cmdCopyDown = 14, cmdInsert = 15, cmdDelete = 16,
    };
    // Export formats, in the order of the save dialog's filters.
    enum ExportFormat { ExportExcel = 0, ExportCsv = 1, ExportXml = 2, ExportHtml = 3 };

    explicit KxnDBGrid(QWidget *parent = nullptr);
    ~KxnDBGrid() override;

    QObject *KxMsgObj() const;

    // --- data -------------------------------------------------------------------------------
    kx::DataSource *dataSource() const;
    void setDataSource(kx::DataSource *source);
    QObject *dataSourceObject() const;
    void setDataSourceObject(QObject *source);
    // The data set while its data source shows an open one; null otherwise.
    kx::DataSet *dataSet() const;
    kx::DataSetModel *dataSetModel() const { return m_model; }
    KxGridGroupModel *groupModel() const { return m_groups; }
    // The main view (a tree view: group rows are its parent rows).
    KxDBGridView *view() const { return m_view; }
    KxDBGridView *frozenView() const { return m_frozen; }
    // The type-ahead code lookup of the grid's cells.
    KxTypeAhead *typeAhead() const { return m_typeAhead; }
    KxGridGroupPanel *groupPanel() const { return m_groupPanel; }

    // --- columns -------------------------------------------------------------------------------
    const QList<KxnDBGridColumn *> &columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    KxnDBGridColumn *column(int index) const { return m_columns.value(index); }
    KxnDBGridColumn *columnByFieldName(const QString &fieldName) const;
    KxnDBGridColumn *CreateColumn(KxnDBGridColumn::ColumnClass columnClass = KxnDBGridColumn::Mask);
    void deleteColumn(KxnDBGridColumn *column);
    void moveColumn(KxnDBGridColumn *column, int index);
    // The visible columns as the grid shows them (the fixed band first).
    QList<KxnDBGridColumn *> visibleColumns() const;
    // The column of the focused cell, and its position among the visible columns (-1: none).
    KxnDBGridColumn *focusedColumn() const;
    int focusedVisibleIndex() const;
    // Focuses a column in the current row; false when it is not shown.
    bool setFocusedColumn(KxnDBGridColumn *column);
    // Whether a column's cells may be edited at all (field and column rules, not the grid's state).
    bool isColumnEditable(const KxnDBGridColumn *column) const;
    bool isSectionEditable(int section) const;
    // The view's section of a column (-1 when its field is not shown).
    int sectionOf(const KxnDBGridColumn *column) const;
    KxnDBGridColumn *columnOfSection(int section) const;

    // --- published settings -----------------------------------------------------------------
    bool Editable() const { return m_editable; }
    void SetEditable(bool on);
    bool ShowLayoutCmd() const { return m_showLayoutCmd; }
    void SetShowLayoutCmd(bool on);
    bool isForeignerOpenable() const { return m_foreignerOpenable; }
    void SetForeignerOpenable(bool on) { m_foreignerOpenable = on; }
    bool isForeignerFixed() const { return m_foreignerFixed; }
    void SetForeignerFixed(bool on) { m_foreignerFixed = on; }
    // The input edge as an ordinal among the visible columns, and as an absolute column index.
    // The edge is kept on its column: picking, hiding or moving columns does not move it.
    int InputEdge() const;
    void SetInputEdge(int edge);
    int InputEdgeT() const;
    void SetInputEdgeT(int index);
    // Sets the edge on a column (both numbers; null: none).
    void setInputEdgeColumn(KxnDBGridColumn *column);
    KxnDBGridColumn *inputEdgeColumn() const;
    QMenu *LayoutMenu() const { return m_menu; }
    QObject *layoutMenuObject() const;
    bool KXBrwPnlTmplate() const { return m_template; }
    void SetKXBrwPnlTmplate(bool on) { m_template = on; }
    // The form's caption map: a column captioned from its field's label shows the label
    // relabelled, whenever the field appears (the map is set before the data opens).
    void setCaptionPairs(const KxnCaptionPairs &pairs);
    const KxnCaptionPairs &captionPairs() const { return m_captionPairs; }
    QStringList GroupControlKeys() const { return m_groupControlKeys; }
    void SetGroupControlKeys(const QStringList &keys) { m_groupControlKeys = keys; }
    QString SearchSqlWhere() const { return m_searchSqlWhere; }
    void SetSearchSqlWhere(const QString &where) { m_searchSqlWhere = where; }
    // The options of the grid: cells editable, records appended, inserted and deleted from the
    // grid, whole rows selected (browsing), several rows selected, columns fitted to the width.
    bool Editing() const { return m_editing; }
    void SetEditing(bool on);
    bool CanAppend() const { return m_canAppend; }
    void SetCanAppend(bool on) { m_canAppend = on; }
    bool CanInsert() const { return m_canInsert; }
    void SetCanInsert(bool on) { m_canInsert = on; }
    bool CanDelete() const { return m_canDelete; }
    void SetCanDelete(bool on) { m_canDelete = on; }
    bool RowSelect() const { return m_rowSelect; }
    void SetRowSelect(bool on);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool on);
    // The lookup window's multi-select: the rows picked are kept by record, in pick order.
    bool LookupMultiSelect() const { return m_lookupMultiSelect; }
    void SetLookupMultiSelect(bool on);
    bool AutoWidth() const { return m_autoWidth; }
    void SetAutoWidth(bool on);
    bool ShowGroupPanel() const;
    void SetShowGroupPanel(bool on);
    // Two bands: the columns of band 0 stay fixed at the left.
    int BandCount() const { return m_bandCount; }
    void SetBandCount(int count);
    int FontSize() const;
    void SetFontSize(int size);
    int BandFontSize() const { return m_bandFontSize; }
    void SetBandFontSize(int size);
    int HeaderFontSize() const;
    void SetHeaderFontSize(int size);

    // --- events -----------------------------------------------------------------------------------
    KxnGrdLayoutMnuClickEvent OnLayoutMenuClick;
    KxnGridEditingEvent OnEditing;
    TTLChangeColumnEvent OnKxColumnEnterMove;

    // --- rights and values --------------------------------------------------------------------
    // Applies the field rights once (later calls do nothing).
    void ApplyFieldRights();
    bool fieldRightsApplied() const { return m_rightsApplied; }
    // Upper-cased names of the fields hidden by rights.
    QStringList HiddenByRights() const { return m_hiddenByRights; }
    bool isHiddenByRights(const QString &fieldName) const;
    // The text an edited cell of the column stores: the code the type-ahead lookup found,
    // numbers without thousands separators, rounded by the field's domain; a warehouse
    // code checked. Throws with the message to show.
    QString ValidateEditText(KxnDBGridColumn *column, const QString &text) const;
    // Whether the cell at a view index may be edited now.
    bool canEditIndex(const QModelIndex &index) const;

    // --- commands -------------------------------------------------------------------------------
    // Runs a layout-menu command as its item would (OnLayoutMenuClick first).
    void DoLayoutCommand(int command);
    // The layout menu's items as they would show for a popup now.
    void UpdateLayoutMenu();
    // The grid's context menu (the layout menu; a derived grid may show its own).
    virtual void PopupLayoutMenu(const QPoint &globalPos);
    // The grid's part of a form switching between browsing and editing (what the form's
    // SetEditMode asks of each grid bound to its data sources).
    Q_INVOKABLE void SetEditMode(bool isEdit, bool isAppendOnly);
    // Enter: moves to the next editable column, the next row, or appends.
    void EnterMove();
    // Delete keeping the position: deletes the focused record and shows the previous one.
    void deleteRowKeepPosition();
    // Delete of the menu and of Ctrl+Delete (only while the data is being edited).
    void deleteRecord();
    void insertRecord();
    // Copies the focused cell's value into the rows below; only a column the user may edit
    // (the command is disabled on any other).
    void copyDown();
    bool canCopyDown() const;
    void autoWidthColumns();
    void expandAllGroups();
    void collapseAllGroups();
    void changeFontSizes(int delta);
    // Picks the columns through the installed column picker.
    void pickColumns();
    // The input-edge choices: "%d %s" with the absolute index and the caption (" (目前)" on the
    // current edge); each with the ordinal among the visible columns.
    QList<QPair<QString, int>> inputEdgeChoices() const;
    void chooseInputEdge(const QString &choice, int ordinal);

    // --- groups and sorting -----------------------------------------------------------------------
    QStringList groupFields() const;
    void setGroupFields(const QStringList &fields);
    void addGroupField(const QString &fieldName, int position = -1);
    void removeGroupField(const QString &fieldName);
    QString sortField() const;
    Qt::SortOrder sortOrder() const;
    // A field hidden by rights sorts nothing.
    void setSortField(const QString &fieldName, Qt::SortOrder order = Qt::AscendingOrder);

    // Every record read whenever the data set opens, instead of as the view scrolls.
    void SetLoadAllRecords(bool on);
    bool LoadAllRecords() const;

    // --- selection --------------------------------------------------------------------------------
    // The records picked in multi-select, in the order they were picked.
    QList<quint64> SelectedBookmarks() const { return m_picked; }
    void selectAllRows();
    // The text typed for the search by typing (empty when none).
    QString autoSearchText() const { return m_searchText; }
    void autoSearch(const QString &text);

    // --- layouts --------------------------------------------------------------------------------
    // The grid's name in the layout files: "<form name>.<grid name>" and "<form name>_<grid name>",
    // the form being the one the grid sits on (KxnFormWidgetOf), also inside an MDI sub-window.
    QString layoutSection() const;
    QString propSection() const;
    // Loads the saved layout now (the first automatic load also takes the design snapshot).
    void LoadLayout(bool automatic = false);
    void ReloadLayout() { LoadLayout(false); }
    // Saves the layout into the user's folder (copying the Default layout there first).
    // Throws with the cause when the files cannot be written.
    void SaveLayout();
    void ForgetDesignHiddenColumns() { m_forgetDesignHidden = true; }
    // The layout of the grid as it is, and applying one.
    KxGridLayout currentLayout() const;
    void applyLayout(const KxGridLayout &layout);
    QStringList designOrder() const { return m_designOrder; }
    QStringList designHidden() const { return m_designHidden; }

    // --- export ---------------------------------------------------------------------------------
    // The export command: the save dialog, the file, the questions. Public for the toolbar.
    void ExportData();
    // Writes the grid's rows into a file of the format (no questions). Throws on failure.
    void exportTo(const QString &fileName, ExportFormat format);
    // The columns an export writes: the visible columns, none hidden by rights.
    QList<KxnDBGridColumn *> exportColumns() const;

    // --- foreign records ------------------------------------------------------------------------
    // The submenu of the records the focused row refers to ("开启基本资料"); rebuilt on popup.
    QMenu *foreignMenu() const { return m_foreignMenu; }
    void rebuildForeignMenu();

    // --- hooks (an empty one brings the grid's own back) --------------------------------------
    // The column picker: the framework's picker window by default.
    static void SetColumnPicker(KxGridColumnPicker picker);
    // The export's save dialog: the desktop's file dialog by default.
    static void SetSaveFileChooser(KxGridSaveFileChooser chooser);
    // Opens an exported file the way the desktop opens it (tests replace it).
    static void SetFileOpener(std::function<void(const QString &fileName)> opener);

    // --- for the columns, the views and the delegate ----------------------------------------
    void columnChanged(KxnDBGridColumn *column, bool layout);
    // A column took a field name: in browse-template mode its field shows (as the
    // template shows the fields of the columns when the data set opens).
    void columnFieldNamed(KxnDBGridColumn *column);
    void columnCaptionChanged(KxnDBGridColumn *column);
    bool handleKey(QKeyEvent *event);
    // A grid colour by scheme slot (cached from the environment).
    QColor schemeColor(int slot) const;
    // The background of the focused cell in the highlighted row.
    QColor focusColor() const { return m_focusColor; }
    // Applies the environment's colours and fonts again.
    void applyAppearance();
    // The current view index of the focused cell (either view).
    QModelIndex currentIndex() const;
    // Opens the in-place editor on the focused cell when it may be edited.
    void editCurrent();
    // The view that shows a column (the fixed band's or the main one).
    KxDBGridView *viewFor(int section) const;
    // Shows an error of an edit or command in the framework's error box.
    void showError(const QString &text) const;
    // Shows a failure of an edit or command: a database gone or broken goes to the one
    // handler that tells the user once and ends the program; anything else is shown in the
    // error box as the user reads it (a database failure in Chinese by its class, never
    // the engine's or the driver's words).
    void showFailure(std::exception_ptr failure) const;
    void startGroupDrag(int section);

protected:
    // Whether the grid's data is being edited: its data set's DataState (else its state) is 2 or 3.
    virtual bool isEditingData() const;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Link;
    friend class Link;
    void handleMsg(const QString &msg, const QVariant &arg, int &result);
    void dataSetActivated();
    void applyBrowseTemplate();
    void syncSections();
    void updateFrozenBand();
    void followHeaderMoves();
    void sectionResized(int logical, int newSize);
    void selectionChanged();
    void runCommand(int command);
    void takeDesignSnapshot();
    void captureDesignReadOnly();
    // The data set's DataState (property by name), else fallback.
    int dataState(int fallback) const;
    // The fields follow the columns: in order, visible as the columns (all columns' fields
    // with allColumns); fields hidden by rights stay invisible.
    void alignFieldsToColumns(bool allColumns);
    bool moveToNextRecord();
    // An open cell editor holds text the cell does not.
    bool editorChanged() const;
    // The open cell editor writes its text into the field and closes; false when the value
    // was refused (said by the editor, which stays open on it).
    bool storeOpenEditor();
    // Bookmarks of the rows shown below the current one (sorted or grouped: as shown); the
    // current row does not move.
    std::vector<quint64> shownRowsBelow() const;
    void cycleImageValue();
    // Deletes the focused record as the grid's own delete does (confirmation); false when not done.
    bool deleteCurrentRecord();
    // The current row is one added while editing (not yet stored) that nobody has typed
    // into: every cell the user may type into holds what a new row is given (nothing, an
    // empty text, a zero), and no cell editor holds other text.
    bool isUntouchedNewRow() const;
    // Esc on the grid (no cell editor open): an untouched new row goes again.
    void dropUntouchedNewRow();
    void updateFrozenGeometry();
    KxDBGridView *editingView() const;
    KxGridDelegate *delegateOf(const KxDBGridView *view) const;

    KxnMsgObj *m_msgObj = nullptr;
    kx::DataSetModel *m_model = nullptr;
    KxGridGroupModel *m_groups = nullptr;
    KxDBGridView *m_view = nullptr;
    KxDBGridView *m_frozen = nullptr;
    QWidget *m_bandLine = nullptr;
    KxGridHeader *m_header = nullptr;
    KxGridDelegate *m_delegate = nullptr;        // the scrolling view's
    KxGridDelegate *m_frozenDelegate = nullptr;  // the fixed band's
    KxTypeAhead *m_typeAhead = nullptr;
    KxGridGroupPanel *m_groupPanel = nullptr;
    kx::CurrentRowLink *m_rowLink = nullptr;
    std::unique_ptr<Link> m_link;
    QMenu *m_menu = nullptr;
    QMenu *m_foreignMenu = nullptr;
    QList<KxnDBGridColumn *> m_columns;
    QPointer<KxnDBGridColumn> m_edgeColumn;
    bool m_designCaptured = false;

    bool m_editable = true;
    bool m_showLayoutCmd = true;
    bool m_foreignerOpenable = true;
    bool m_foreignerFixed = false;
    int m_inputEdge = -1;
    int m_inputEdgeT = -1;
    bool m_template = true;
    QStringList m_groupControlKeys;
    KxnCaptionPairs m_captionPairs;
    QString m_searchSqlWhere;
    bool m_editing = false;
    bool m_canAppend = false;
    bool m_canInsert = false;
    bool m_canDelete = false;
    bool m_rowSelect = false;
    bool m_multiSelect = false;
    bool m_lookupMultiSelect = false;
    bool m_autoWidth = false;
    int m_bandCount = 1;
    int m_bandFontSize = 9;

    bool m_rightsApplied = false;
    bool m_layoutLoaded = false;
    bool m_snapshotTaken = false;
    bool m_forgetDesignHidden = false;
    QStringList m_hiddenByRights;
    QHash<QString, bool> m_visibleBeforeRights; // upper-cased field name -> the column's visibility without the rights
    QHash<QString, bool> m_designReadOnly; // upper-cased field name -> read-only at design time
    QStringList m_designOrder;
    QStringList m_designHidden;
    QList<quint64> m_picked;
    QString m_searchText;
    qint64 m_searchTime = 0;
    QString m_lastExportName;
    int m_lastExportFilter = 0;
    int m_syncing = 0;
    // The headers show the sections as the last synchronisation made them and nothing has
    // changed them since (no reset, no column in or out, no section moved or resized):
    // a data set opened again right after its model's reset synchronised them needs no second pass.
    bool m_sectionsFresh = false;
    QHash<int, QColor> m_colors;
    QColor m_focusColor;
    QList<KxnDBGridColumn *> m_sectionColumns; // the column of each section, made when the sections are synchronised
};
