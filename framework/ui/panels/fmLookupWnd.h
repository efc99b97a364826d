#pragma once

// TFormLookupWnd: the window in which a user picks a code from a table instead of typing
// it. It lists the table's rows in a grid under a quick-search strip, optionally beside
// the tree of the table's classes, and returns the key field's value of the chosen row
// (or rows, in the order they were picked, one per line).
//
//   - Lookup mode ("速查", modal): the rows come from the table's lookup definition
//     (P_SQL "LK_" + table), its lookup condition and the caller's condition.
//     "取回" returns the choice; "详细" opens the table's own process to pick a record
//     there and waits for its answer, until it answers, its form closes or it is cancelled.
//   - Query mode ("查询", modeless): the rows of a form's table (P_SQL "QR_" + table);
//     moving in the grid moves the form's controller to the same record. The first
//     search edit takes the edit mask of the table's code.
//
// A user denied warehouse right "G" sees only the warehouses (GODOWN) assigned to them.
// Of every table the window lists only the rows the user may see: in query mode the
// form's controller says which (KxnDBController::RowRestriction, as its browse page and
// navigator have them), in lookup mode the one function behind it (KxRowRestriction)
// with the rights of the process of the form that opened the window. The restriction
// sits in SQLWherePerm, out of reach of every search of the window.
//
// RegisterLookupWnd() makes the window the one the framework's button edits open, and its
// query mode the record navigator's normal search ("普通查询").

#include "framework/ui/launcher/KxnRequestInfo.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class KxnDataSrc;
class KxnDBController;
class KxnDBCursor;
class KxnDBGrid;
class KxnDBGridColumn;
class KxnDBIsPanel;
class KxnMsgObj;
class KxnNavigator;
class KxnPageControl;
class KxnQuery;
class KxnRequestInfo;
class KxnXMLTbSchema;
class KxClassTree;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace kx {
class DataSet;
class DataSource;
class Field;
class IdleRowReader;
} // namespace kx

class TFormLookupWnd : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObjObject)

public:
    enum Button { SearchButton = 1, CatchButton = 2, CancelButton = 4 };

    explicit TFormLookupWnd(QWidget *parent = nullptr);
    ~TFormLookupWnd() override;

    QObject *KxMsgObjObject() const;

    // --- parts ------------------------------------------------------------------------
    KxnNavigator *Navigator() const { return m_nav; }
    KxnDBGrid *Grid() const { return m_grid; }
    KxnDBIsPanel *IsPanel() const { return m_isPanel; }
    QTreeWidget *ClassTree() const { return m_tree; }
    QLabel *LabelMsg() const { return m_labelMsg; }
    KxnQuery *Query() const { return m_query; }
    QMenu *GridOptionsMenu() const { return m_optionsMenu; }

    // --- setting up -------------------------------------------------------------------
    void SetTable(const QString &table);
    void SetButtons(int buttons);
    void SetMultiSelect(bool on);
    // Rows read as the grid scrolls (on), or every row (off, the default unless the
    // environment's IsLookupPartialLoad is on): the window shows as soon as the first rows
    // are read and the rest is read while it waits for input, from the same result (the
    // rows as of the open, in their order). Meanwhile the count is the result's total, and
    // whatever needs every row (the end of the list, finding a row, a pick by typed code)
    // reads the rest first.
    void SetPartialLoad(bool on);
    // True while rows of the list remain to be read in the background.
    bool isReadingRest() const;
    void SetClassTreeEnabled(bool on) { m_useTree = on; }
    void SetCallerWhere(const QString &where) { m_callerWhere = where; }
    // The control (or form) that opened the window: its form's process is the one whose
    // rights count (the active window may belong to another process).
    void SetOpener(QObject *opener) { m_opener = opener; }
    QString ProcessName() const;
    // Builds and opens the row set; false when it has no rows.
    bool PrepareLookup(const QString &selectList, const QString &keyField, const QString &text,
                       const QString &orderBy, const QString &groupFields, const QString &firstField);
    void PrepareQuery(KxnDBController *controller);

    // --- results ----------------------------------------------------------------------
    // The chosen key values, CRLF-joined (the "详细" reply when one came).
    QString CollectResult() const;
    bool isRequestPending() const { return m_request != nullptr; }
    // Waits for the "详细" reply: until it is answered, its process goes or it is cancelled.
    void WaitForReply();
    KxnRequestInfo *Request() const { return m_request; }

    // --- commands -----------------------------------------------------------------------
    void ButtonClick(const QString &name);
    // Selection mode: 0 default, 1 in pick order (asks first when rows are selected).
    void SetSelectionMode(int mode, bool ask = true);
    int SelectionMode() const { return m_selectionMode; }
    void StoreSelectionMode();
    // Filters the rows by the class of a tree item ("全部": no class filter).
    void ClassSelected(QTreeWidgetItem *item);
    QString KeyField() const { return m_keyField; }
    // The edit mask of a field's domain (P_FLDDMN, P_DMN.EDITMASK); when it cannot be read,
    // "AAAA.aaa" for ACCSUBJ.CODE and none otherwise.
    static QString EditMaskOf(const QString &table, const QString &fieldName);
    QString Table() const { return m_table; }

    // The modal run of the window; tests replace it to act as the user (default: exec()).
    static void SetModalRunner(std::function<int(TFormLookupWnd *window)> runner);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleMsg(const QString &msg);
    void initFields();
    void buildClassTree();
    void addClassNodes(QTreeWidgetItem *parent, const QList<struct KxClassNode> &nodes);
    void fieldChosen(QObject *edit, kx::Field *field);
    void startSearch();
    // The user's row restriction of the listed table, qualified for from.
    QString rowRestriction(const QString &from) const;

    KxnMsgObj *m_msgObj = nullptr;
    KxnNavigator *m_nav = nullptr;
    KxnPageControl *m_pages = nullptr;
    QPlainTextEdit *m_memoSql = nullptr;
    QTreeWidget *m_tree = nullptr;
    KxnDBGrid *m_grid = nullptr;
    KxnDBIsPanel *m_isPanel = nullptr;
    QLabel *m_labelMsg = nullptr;
    KxnQuery *m_query = nullptr;
    KxnDataSrc *m_source = nullptr;
    kx::IdleRowReader *m_rest = nullptr; // the rows after the first, read in the background
    QMenu *m_optionsMenu = nullptr;
    std::shared_ptr<KxnXMLTbSchema> m_schema;
    std::unique_ptr<KxClassTree> m_classes;
    QPointer<KxnDBController> m_controller;
    QPointer<KxnRequestInfo> m_request;
    QPointer<QObject> m_opener;
    QString m_table, m_tableERI, m_keyField, m_callerWhere;
    QStringList m_labels;
    int m_buttons = 7;
    int m_selectionMode = 0;
    bool m_multi = false;
    bool m_useTree = false;
    bool m_queryMode = false;
    bool m_busy = false;
};

// --- entry routines ---------------------------------------------------------------------------

// The modal lookup: the chosen value(s) in result (empty when cancelled); true when chosen.
// opener: the control the lookup is for (its form's process counts; null: the active window).
bool ShowLookupWnd(const QString &table, const QString &selectList, const QString &keyField, const QString &text,
                   const QString &sqlWhere, bool isMultiSelect, bool isAllowPrcSearch, int buttons,
                   const QString &orderBy, const QString &groupFields, const QString &firstField, QString &result,
                   QObject *opener = nullptr);
// Chooses for a control: writes the value into the control's field (DataSource and
// DataField by name) and its text, then sends it "AFTERSELECTED".
bool LookupControlValue(QWidget *control, const QString &table, const QString &selectList, const QString &keyField,
                        const QString &sqlWhere, bool isMultiSelect, bool isAllowPrcSearch, int buttons,
                        const QString &orderBy, const QString &groupFields, const QString &firstField);
// Chooses through the field's dictionary reference (the referenced table and field).
bool LookupFieldValue(QWidget *control, const QString &table, const QString &field, const QString &sqlWhere,
                      bool isMultiSelect, bool isAllowPrcSearch, int buttons, const QString &orderBy,
                      const QString &groupFields, const QString &firstField);
// Chooses for a grid column: one record per chosen line (appended from the second on).
bool LookupColumnValue(KxnDBGridColumn *column, const QString &table, const QString &selectList,
                       const QString &keyField, const QString &sqlWhere, bool isMultiSelect, bool isAllowPrcSearch,
                       int buttons, const QString &orderBy, const QString &groupFields, const QString &startText,
                       const QString &firstField);
// The modeless query window of a controller's table.
TFormLookupWnd *ShowQueryWnd(KxnDBController *controller);
// Makes this window the lookup of the framework's button edits and the query window of
// the record navigator's normal search.
void RegisterLookupWnd();
