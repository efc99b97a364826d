#pragma once

// KxnDBBrwPanel: the browse page of a document form. Once the form's data controller is
// active and the panel is shown (a form opening on another page builds its browse page
// when the user first turns to it), it builds, on its own, a read-only master grid over
// the controller's browse cursor, the quick-search strip under it with the saved-query
// button and the record count, the function buttons of UseButtons with their batch
// commands, the preview button, and for a two-level browse the pane of detail pages (one
// per master-slave chain). It never edits data itself: it sends the controller commands
// by name.
//
// What the browse list holds: the browse layout (P_LAY, found through the process when
// not named) may define the browse statement and chooses the columns; the user's
// default query scheme applies; the user's row restrictions are the controller's
// (KxnDBController::RowRestriction, in the access part SQLWherePerm from the controller's
// first opening, whichever page is shown), qualified anew when a layout gives the list
// another FROM. The count is taken over the browse statement itself.

#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/panels/KxBrowseSql.h"

#include <QLabel>

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>

class KxnCapsuleBtn;
class KxnChkbox;
class KxnComponentPrinter;
class KxnDBController;
class KxnDBGrid;
class KxnDBInqBtn;
class KxnDBIsPanel;
class KxnDBBrwPanel;
class KxnDBBrwPanelBtnCmd;
class KxnMsgObj;
class KxnPageControl;
class KxnQuery;
class KxnRequestInfo;
class QFrame;
class QHBoxLayout;
class QLabel;
class QSplitter;
class QToolButton;

namespace kx {
class DataSet;
class Field;
} // namespace kx

using KxnDbBrwPnlBtnEvent = std::function<void(KxnDBBrwPanel *sender, const QString &btnName)>;
using KxnDbBrwPnlActEvent =
    std::function<void(KxnDBBrwPanel *sender, const QString &btnName, QString &command, int percentage)>;
using KxnDBBrwPnlCreateFieldEvent = std::function<void(KxnDBBrwPanel *sender, kx::Field *field, bool &isCreate)>;

class KxnDBBrwPanel : public KxnPanel
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObjObject)
    Q_PROPERTY(QObject *DBController READ dbControllerObject WRITE setDBControllerObject)
    Q_PROPERTY(int BrowseType READ browseTypeNumber WRITE setBrowseTypeNumber)
    Q_PROPERTY(bool isVertical MEMBER isVertical)
    Q_PROPERTY(bool isUsePreviewBtn MEMBER isUsePreviewBtn)
    Q_PROPERTY(bool isDBClickToLaunch MEMBER isDBClickToLaunch)
    Q_PROPERTY(QStringList UseButtons READ UseButtons WRITE SetUseButtons)
    Q_PROPERTY(QString TransInProcess MEMBER TransInProcess)
    Q_PROPERTY(QString BrwDefLayout MEMBER BrwDefLayout)
    Q_PROPERTY(QString SumField MEMBER SumField)

public:
    enum KxDBBrwType { kxbt_SINGLE, kxbt_2LEVEL };

    explicit KxnDBBrwPanel(QWidget *parent = nullptr);
    ~KxnDBBrwPanel() override;

    QObject *KxMsgObjObject() const;
    KxnDBController *DBController() const;
    void SetDBController(KxnDBController *controller);
    QObject *dbControllerObject() const;
    void setDBControllerObject(QObject *controller);
    KxDBBrwType BrowseType = kxbt_SINGLE;
    int browseTypeNumber() const { return int(BrowseType); }
    void setBrowseTypeNumber(int type) { BrowseType = KxDBBrwType(type); }
    bool isVertical = true;
    bool isUsePreviewBtn = true;
    bool isDBClickToLaunch = false;
    QStringList UseButtons() const { return m_useButtons; }
    void SetUseButtons(const QStringList &lines);
    QString TransInProcess;
    QString BrwDefLayout;
    QString SumField;
    bool isBatchAborted = false;

    KxnDbBrwPnlBtnEvent OnBtnClick, BeforeBatchAction, AfterBatchAction;
    KxnDbBrwPnlActEvent OnBatchAction;
    KxnDBBrwPnlCreateFieldEvent OnCreateMastFd, OnCreateDetailFd;
    std::function<void(kx::DataSet *sender, QString &tableName)> OnDBIsPnlGetTbNa;

    // --- built parts --------------------------------------------------------------------
    // Builds the panel now (when the controller is ready and nothing is built yet).
    Q_INVOKABLE void Build();
    // Builds the panel when it is shown; else its first showing builds it.
    Q_INVOKABLE void BuildWhenShown();
    bool isBuilt() const { return m_built; }
    // The master grid; asking for it builds the panel first when needed.
    KxnDBGrid *MasterGrid();
    KxnDBIsPanel *IsPanel() const { return m_isPanel; }
    KxnDBInqBtn *InqBtn() const { return m_inqBtn; }
    KxnCapsuleBtn *RecCountBtn() const { return m_countBtn; }
    KxnChkbox *SyncDataChkBox() const { return m_syncBox; }
    KxnCapsuleBtn *FunctionButton(const QString &name) const { return m_buttons.value(name.toUpper()); }
    KxnCapsuleBtn *PreviewButton() const { return m_previewBtn; }
    KxnComponentPrinter *Reporter();
    // The caption shown instead of the list when the query right is denied (else null).
    QLabel *DeniedLabel() const;
    // The browse data set (the cursor's current query) and the field list of the grid.
    kx::DataSet *BrowseDataSet() const;
    QStringList BrowseFields() const { return m_fields; }
    QString LayoutName() const { return m_layoutName; }
    // Why the controller's row restriction could not be worked out (the list then shows
    // no row); empty when it was.
    QString LastRestrictionError() const;

    // --- detail pages ----------------------------------------------------------------------
    int ChainCount() const { return m_chainCount; }
    void ShowDetailPages(bool show);
    bool DetailPagesShown() const;
    void SetLinkedDisplay(bool linked);
    bool isLinkedDisplay() const { return m_linked; }
    KxnDBGrid *DetailGrid(int chain) const { return m_detailGrids.value(chain); }
    KxnPageControl *DetailPageControl() const { return m_detailPages; }
    // The dotted line between the list and the detail pages, shown with the pages.
    QFrame *SlaveSptLine() const { return m_sptLine; }

    // --- commands -------------------------------------------------------------------------
    // The count over the browse statement; shown on the count button. -1 when it failed.
    int ShowRecordCount();
    // A function button's click (by name), as the user's click.
    void ButtonClick(const QString &name);
    // Writes the barcode file of the selected rows and starts the barcode program
    // (901 design, 902 print); the copies question is asked through CopiesAsker.
    void BarcodePrint(KxnDBGrid *grid, int command);
    // The preview of the master grid.
    void Preview();
    // Answers a pick request (MULTISELECT "1") with the key of every selected row.
    void AnswerPick(KxnRequestInfo *request);

    // The copies question ("请输入复制份数："); answers false when cancelled. Tests replace it.
    static void SetCopiesAsker(std::function<bool(QWidget *parent, int &copies)> asker);
    // The batch delete's confirmation; tests replace it (default: the framework's box).
    static void SetConfirm(std::function<bool(const QString &text, const QString &title)> confirm);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void handleMsg(const QString &msg, const QVariant &arg);
    void clearBuilt();
    void buildParts();
    void loadLayout();
    void applyRowRestrictions();
    void applyDefaultScheme();
    void bindMasterGrid();
    QStringList masterFieldList() const;
    void createMasterColumns(const QStringList &list);
    void createDetailPane();
    void createDetailPages();
    void buildDetailColumns(KxnDBGrid *grid, kx::DataSet *ds);
    void createFunctionButtons();
    void placeFunctionButtons();
    void addBarcodeItems(KxnDBGrid *grid);
    void syncChanged(bool synced);
    void masterDoubleClicked();
    void detailDoubleClicked(int chain);
    void runBatch(const QString &name, const KxnDBBrwPanelBtnCmd &cmd);
    QString batchCheck(const QString &command, const QString &eri);
    QString processName() const;
    // The print right "P" of the form's process, as the record navigator's print button asks
    // it; refused: the user is told and false is answered.
    bool printPermitted() const;
    // Whether the user may see a field of the master list, or of a detail data set.
    bool isFieldShown(const QString &fieldName, kx::DataSet *detail = nullptr) const;
    void activateOwnPage();
    KxnQuery *browseQuery() const;

    KxnMsgObj *m_msgObj = nullptr;
    QPointer<KxnDBController> m_controller;
    QStringList m_useButtons;
    QHash<QString, KxnDBBrwPanelBtnCmd *> m_commands;
    bool m_built = false;
    bool m_building = false;
    bool m_linked = true;
    bool m_pagesShown = false;
    bool m_layoutSql = false;
    int m_chainCount = 0;
    QString m_layoutName;
    QStringList m_fields, m_groupFields;

    QPointer<KxnPanel> m_main;
    QPointer<QLabel> m_denied;
    QSplitter *m_splitter = nullptr;
    KxnDBGrid *m_grid = nullptr;
    KxnDBIsPanel *m_isPanel = nullptr;
    KxnDBInqBtn *m_inqBtn = nullptr;
    KxnCapsuleBtn *m_countBtn = nullptr;
    KxnCapsuleBtn *m_sumBtn = nullptr;
    KxnChkbox *m_syncBox = nullptr;
    KxnCapsuleBtn *m_previewBtn = nullptr;
    QHash<QString, KxnCapsuleBtn *> m_buttons;
    KxnComponentPrinter *m_printer = nullptr;

    KxnPanel *m_slavePanel = nullptr;
    QFrame *m_sptLine = nullptr;
    QHBoxLayout *m_slaveRow = nullptr;
    QToolButton *m_chainBtn = nullptr;
    QToolButton *m_closeBtn = nullptr;
    KxnPageControl *m_detailPages = nullptr;
    QList<KxnDBGrid *> m_detailGrids;
    QList<KxnDBIsPanel *> m_detailIsPanels;
    KxDetailFieldSets m_fieldSets;
};
