#pragma once

// The orders form of the sample document process: an order (ORDERS) with its lines
// (ORDERLINE), edited through a data controller. Its data module holds the two framework
// queries, their data sources, the master-slave chain and the controller; the controller
// opens the data when the form first wakes up. A line's required field is its item (a row
// without one is dropped when the order is saved), and the chain numbers the lines in
// SERIAL in the order shown.
//
// The form shows the order in the framework's data-aware edits bound through its data
// source (the code and the amount in text edits, the date in a date edit, the customer
// in a button edit that looks the code up, the state in an image edit, the urgency in a
// check box bound as they are) and the note in a read-only memo bound the same way (the
// field rights hide both as they hide the edits), and the lines on three pages: in the framework grid (the item's
// code looked up by typing), in a tree list by item, and the order's top and bottom
// clauses in two clause grids. Its record navigator (at the top, in the navigator dock,
// with the process caption button and its menu) drives the controller: F2 starts a new
// order in the edits, F7 saves it, Ctrl+N moves on, F4 deletes; typing starts no edit by
// itself.

#include "framework/ui/forms/KxForm.h"

#include <QHash>

class KxnChkbox;
class KxnDataSrc;
class KxnDBArticleGrid;
class TOrdersFormPages;
class KxnDBGrid;
class KxnDBImgEdit;
class KxnDbBtnEdit;
class KxnDbDateEdit;
class KxnDbEditBinding;
class KxnPageControl;
class KxnTreeList;
class KxnDBChain;
class KxnDBController;
class KxnLabel;
class KxnMemo;
class KxnNavigator;
class KxnNavigatorDock;
class KxnPanel;
class KxnQuery;
class QLineEdit;

namespace kx {
class DataModule;
class DataSource;
class DataSetModel;
} // namespace kx

class TOrdersForm : public TKxnForm
{
    Q_OBJECT
public:
    explicit TOrdersForm(QWidget *parent = nullptr);
    ~TOrdersForm() override;

    // The class the repository's process definition names.
    static constexpr const char *ClassName = "TOrdersForm";

    kx::DataModule *DMOrders;
    KxnQuery *QryOrders;
    KxnQuery *QryLines;
    KxnDataSrc *DSOrders;
    kx::DataSource *DSLines;
    KxnDBChain *ChainLines;
    KxnDBController *DBCtlOrders;

    KxnNavigatorDock *NavDock;
    // The record navigator, a KxnDBNavigator (declared as a widget here, so that tests
    // with stand-ins of that class name can include this header).
    QWidget *NavOrders;
    KxnNavigator *FuncBar;
    KxnPanel *PanelHead;
    KxnLabel *LblCode, *LblDate, *LblCust, *LblAmount, *LblStatus, *LblNote;
    // KxnDbEdit (declared as line edits here, so that tests with stand-ins of that class
    // name can include this header).
    QLineEdit *EdtCode, *EdtAmount;
    KxnDbDateEdit *EdtDate;
    KxnDbBtnEdit *EdtCust;
    KxnDBImgEdit *EdtStatus;
    KxnChkbox *ChkUrgent;
    KxnMemo *MemoNote;
    KxnPageControl *PagesLines;
    KxnDBGrid *GridLines;
    kx::DataSetModel *LinesModel;
    KxnTreeList *TreeLines;
    // The clauses page (TOrdersFormClauses.cpp): the order's top and bottom clauses.
    QWidget *PageClauses = nullptr;
    KxnDBArticleGrid *GridArtTop = nullptr;
    KxnDBArticleGrid *GridArtBottom = nullptr;

    // The browse, search and order pages (TOrdersFormPages.h).
    TOrdersFormPages *Panels = nullptr;

    // Whether the chain numbers the lines (SERIAL); a form of the same tables may not.
    bool NumberLines = true;

    // The control showing a field of the order (null for a field without one).
    QWidget *EditorOf(const QString &fieldName) const;
    // Fills the tree list from the lines: one node per item with its lines under it.
    void FillLineTree();

protected:
    void Activate() override;

private:
    void buildClausePage();
    void bindUrgentBox();
    void bindNoteMemo();
    void buildRecordNavigator();

    void buildPages(class QVBoxLayout *layout);
    QHash<QString, QWidget *> m_editors;   // upper-cased field name -> control
    KxnDbEditBinding *m_urgentBinding = nullptr;
    KxnDbEditBinding *m_noteBinding = nullptr;
};
