#pragma once

// KxnDBNavigator: the record toolbar of every document form.
//
// It sits at the top of a framework form (TKxnForm), is bound to the form's data
// controller and shows up to fifteen buttons: search, the four moves, new, clone, edit,
// delete, print, relation, post, cancel, catch and close. It never touches the data set
// itself: it checks the user's operation letters for the running process, asks the usual
// questions, sends string commands to the controller ("Append", "Post", ...) and follows
// the controller's "DBCtl." notifications to show the buttons of the state the document
// is in (browsing with records, browsing an empty key cursor, editing, inactive). It
// writes the process's activity log and handles the application's errors.
//
// PRINT, RELATION and SEARCH open menus (the reports of the process and the record's
// print history; the transfers out of the document while browsing and into it while
// editing, and the relation view; the normal and advanced search): see
// KxDbNavigatorMenus.cpp. The relation view is drawn on the relation panel (KxRelPanel.h);
// the lookup window and the query schemes are reached through KxDbNavigatorHooks.h.
// CATCH answers the request of the process that opened this one: the controller's clients
// answer first (a browse panel answers a pick of several rows with its selected rows),
// else the current record's field does; the request is answered once.
//
// Buttons come from the host's shared image list when it registers one, else from the
// navigator's own glyphs and captions (KxDbNavGlyphs.h): without buttons no key and no
// command would act.
//
// Errors: the last navigator that got a parent handles the application's errors
// (KxnApplication's guard): a silent abort stays silent, a lost database connection
// (SqlConnectionError) ends the program with "连接服务器失败！..." and closes the main
// window (said once: what fails after it until the window has closed goes to the log),
// anything else is shown with its text. When that navigator goes, the one before
// it takes over, and after the last the framework's own handling comes back.

#include "framework/data/controller/KxDBController.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/launcher/KxnProcess.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <exception>
#include <functional>
#include <memory>

class KxnMsgObj;
class KxnDBNavigator;
class QAction;
class QHBoxLayout;
class QMenu;
class QTimer;

namespace kx {
class DataSet;
class Field;
} // namespace kx

// The buttons by index (bit i of UseButtons is button i).
enum KxnDBNavBtnValues : int {
    kxdbnvFind, kxdbnvFirst, kxdbnvPrev, kxdbnvNext, kxdbnvLast, kxdbnvNew, kxdbnvClone, kxdbnvEdit,
    kxdbnvDelete, kxdbnvPrint, kxdbnvRelation, kxdbnvPost, kxdbnvCancel, kxdbnvCatch, kxdbnvClose
};
inline constexpr int KxnDBNavButtonCount = 15;
// A set of buttons: bit i = button i.
using KxnDBNavBtns = int;
inline constexpr KxnDBNavBtns KxnDBNavBit(int index) { return 1 << index; }

// Which relation menu: the transfers into the edited document, or out of the browsed one.
enum class KxnDBNavRelMode { kxdbrmTransIn, kxdbrmTransOut };

using KxnDBNavNotify = std::function<void(KxnDBNavigator *sender)>;
using KxnDBNavEvent = std::function<void(KxnDBNavigator *sender)>;
using KxnDBNavPostEvent = std::function<void(KxnDBNavigator *sender, bool isInsert)>;
// lstInfo: the chosen item's name=value lines; clearing isDoDefault stops the default.
using KxnDBNavRelEvent = std::function<void(KxnDBNavigator *sender, const QStringList &lstInfo, bool &isDoDefault)>;
using KxnDBNavRptEvent = std::function<void(KxnDBNavigator *sender, const QStringList &lstInfo, bool &isDoDefault)>;
using KxnDBNavBefRelMenuPopup = std::function<void(QMenu *sender, KxnDBNavRelMode transMode, bool &isPopup)>;

// One of the fifteen buttons: its name (the key into the image list), the states it shows
// in (mask bits: 1 editing, 2 browsing with records, 4 browsing an empty key cursor,
// 8 inactive), its hint and the button once created.
struct KxnDBNavigatorBtnDef
{
    QString Name;
    quint8 Mask = 0;
    QString Hint;
    QPointer<KxnNavigatorBtn> Button;
};

// How the error handler treats an error: a silent abort, a lost connection to the
// database (the program ends), or a message to show (Text, a "." added when its last
// character sorts after ".").
struct KxnAppErrorClass
{
    // Foreign: not a std::exception; the framework's own handling shows it.
    enum Kind { Silent, ConnectionLost, Message, Foreign } kind = Message;
    QString text;
};
KxnAppErrorClass KxnClassifyAppError(std::exception_ptr error);

// The choice made in the relation menu.
struct KxnTransInfoPack
{
    QString Trans_Mode, DstPrcName;
    bool isCurrentDay = false, isAutoApply = false, isCompare = false, isTranArt = false, isShowPlusMsg = false;
};

class KxnDBNavigator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObjObject)
    Q_PROPERTY(QString PrcCaption READ PrcCaption WRITE SetPrcCaption)
    Q_PROPERTY(QString Diagram READ Diagram WRITE SetDiagram)
    Q_PROPERTY(KxnDBController *DBController READ DBController WRITE SetDBController)
    Q_PROPERTY(int UseButtons READ UseButtons WRITE SetUseButtons)
    Q_PROPERTY(QWidget *FirstEditor READ FirstEditor WRITE SetFirstEditor)
    Q_PROPERTY(QWidget *RelPanel READ RelPanel WRITE SetRelPanel)
    Q_PROPERTY(QObject *RptProcess READ RptProcess WRITE SetRptProcess)
    Q_PROPERTY(bool isDisplayAllButtons READ isDisplayAllButtons WRITE SetDisplayAllButtons)
    Q_PROPERTY(bool IsUseSearchBtn READ IsUseSearchBtn WRITE SetIsUseSearchBtn)
    Q_PROPERTY(bool isAutoClose MEMBER isAutoClose)
    Q_PROPERTY(bool isContinueInsert MEMBER isContinueInsert)
    Q_PROPERTY(bool isDeleteConfirm MEMBER isDeleteConfirm)
    Q_PROPERTY(bool isInContinueInsert READ isInContinueInsert)
    Q_PROPERTY(bool isEditing READ isEditing)
    Q_PROPERTY(bool isHasEngScrutiny MEMBER isHasEngScrutiny)
    Q_PROPERTY(int DefaultBtnLayout READ DefaultBtnLayout WRITE SetDefaultBtnLayout)
    Q_PROPERTY(int DefaultBtnWidth READ DefaultBtnWidth WRITE SetDefaultBtnWidth)
    Q_PROPERTY(int DefaultBtnWidthLite READ DefaultBtnWidthLite WRITE SetDefaultBtnWidthLite)
    Q_PROPERTY(int DefaultBtnHeight READ DefaultBtnHeight WRITE SetDefaultBtnHeight)

public:
    explicit KxnDBNavigator(QWidget *parent = nullptr);
    ~KxnDBNavigator() override;

    KxnMsgObj *KxMsgObj() const { return m_msgObj; }
    QObject *KxMsgObjObject() const;

    QString PrcCaption() const;
    void SetPrcCaption(const QString &caption);
    QString Diagram() const;
    void SetDiagram(const QString &diagram);
    KxnPrcCaptionBtn *CaptionButton() const { return m_captionBtn; }

    KxnDBController *DBController() const { return m_controller; }
    void SetDBController(KxnDBController *controller);
    KxnDBNavBtns UseButtons() const { return m_useButtons; }
    void SetUseButtons(KxnDBNavBtns buttons);
    QWidget *FirstEditor() const { return m_firstEditor; }
    void SetFirstEditor(QWidget *editor) { m_firstEditor = editor; }
    QWidget *RelPanel() const { return m_relPanel; }
    void SetRelPanel(QWidget *panel);
    QObject *RptProcess() const { return m_rptProcess; }
    void SetRptProcess(QObject *process) { m_rptProcess = process; }
    bool isDisplayAllButtons() const { return m_displayAll; }
    void SetDisplayAllButtons(bool on);
    bool IsUseSearchBtn() const { return m_useSearchBtn; }
    void SetIsUseSearchBtn(bool on);
    bool isInContinueInsert() const { return m_inContinueInsert; }
    bool isEditing() const { return m_isEditing; }
    // One of its actions (or its handling of a failure) is running: a box or a progress box
    // of it may be delivering other events meanwhile.
    bool isActing() const { return m_acting > 0; }
    // How long the cursor rests on a record before its print history is looked up.
    static constexpr int kHistoryLookupDelayMs = 60;
    bool isModified() const { return m_isModified; }
    int DefaultBtnLayout() const { return m_btnLayout; }
    void SetDefaultBtnLayout(int layout);
    int DefaultBtnWidth() const { return m_btnWidth; }
    void SetDefaultBtnWidth(int width);
    int DefaultBtnWidthLite() const { return m_btnWidthLite; }
    void SetDefaultBtnWidthLite(int width);
    int DefaultBtnHeight() const { return m_btnHeight; }
    void SetDefaultBtnHeight(int height);

    bool isAutoClose = true;
    bool isContinueInsert = true;
    bool isDeleteConfirm = true;
    bool isHasEngScrutiny = false;

    // The running process (the base form calls SetProcess with it).
    KxnProcess *Process() const;
    Q_INVOKABLE void SetProcess(QObject *process);
    // The button of that index, or null.
    Q_INVOKABLE QObject *GetButton(int index) const;
    KxnNavigatorBtn *Button(int index) const;
    const KxnDBNavigatorBtnDef &ButtonDef(int index) const { return m_defs.at(size_t(index)); }
    // Presses a button as a click does, without clearing isInContinueInsert; a missing,
    // disabled or hidden button acts only with force. Errors pass on to the caller.
    Q_INVOKABLE void DoButtonAction(int index, bool force);
    // The user's operation letter in the process (I A U D P R); refusals are shown.
    bool CheckPermission(const QString &letter);
    // A control of the form is about to put a data set into Edit by itself (a data-aware
    // edit whose data source edits automatically; an empty data set takes a new record
    // instead). While the document is browsing, a data set of the document (the
    // controller's, or another of its data module) passes the checks of the EDIT button
    // ("U" and the creator rule), or of NEW ("A") for the controller's empty data set.
    // Refusals are shown; false: the control leaves the record alone.
    Q_INVOKABLE bool CheckAutoEdit(QObject *dataSet);
    // Asks whether to save a document being edited; false: stay.
    bool ConfirmSave();
    // The current record's ERI; empty without a controller.
    QString GetCurrentERI() const;
    // Applies the process's request (order, where part, the record to start at) once.
    void ApplyRequestInfo();
    // The application's error handler of this navigator.
    void HandleAppException(QObject *sender, std::exception_ptr error);

    // Builds the buttons of UseButtons and places them.
    void BuildButtons();
    void ArrangeButtons();
    // The state the buttons show now: 1 editing, 2 browsing with records, 4 browsing an
    // empty key cursor, 8 inactive (mask bits).
    int StateMask() const;
    // Width of a button of that index on the current screen.
    int ButtonWidth(int index) const;
    // The screen is narrower than 1024 pixels: the first five buttons are narrow.
    bool isLiteScreen() const;

    // --- menus (KxDbNavigatorMenus.cpp) ---------------------------------------------------
    // The print check: printing is allowed unless the host checks approval and the
    // document is not approved ("单据未覆核不得打印!").
    bool CheckPrintScrutiny();
    // Prints the default report without showing the menu.
    void PrintImmediately();
    // Chooses the report PrintImmediately prints: the user's default report of the
    // process, else the first; a name outside the list means the first.
    virtual void SelectDefaultReport();
    QMenu *PrintMenu() const { return m_printMenu; }
    QMenu *TransOutMenu() const { return m_transOutMenu; }
    QMenu *TransInMenu() const { return m_transInMenu; }
    QMenu *SearchMenu() const { return m_searchMenu; }
    QAction *DefaultReportItem() const { return m_defaultReportItem; }
    QAction *PrintHistoryItem() const { return m_historyItem; }
    QString DefaultReportName() const { return m_defaultReportName; }
    // The items of the print menu and their reports (name=value lines: ERI, NAME,
    // CAPTION, LAYERI), in menu order.
    QList<QStringList> ReportList() const { return m_reports; }
    // Whether the current record was printed before (the PRINT caption is red then); looked
    // up once the cursor has rested on the record for a moment.
    bool isPrintedBefore() const { return m_printedBefore; }
    // Runs the report click of a report of the list (as its menu item does).
    void ReportClick(int index);
    // Runs a transfer of the relation menus' items (as its menu item does).
    void RelationClick(KxnDBNavRelMode mode, int index);
    QList<QStringList> TransferItems(KxnDBNavRelMode mode) const;
    KxnTransInfoPack TransferChoice() const { return m_transChoice; }
    // Carries the document into another process (the item's name=value lines).
    void Transfer(const QStringList &item);
    // Draws the document-relation view on the relation panel.
    void DrawRelationView();
    QWidget *RelationRoot() const { return m_relRoot; }
    QString TransSrcPrcName() const { return m_transSrcPrcName; }
    bool isPermSuspended() const { return m_permSuspended; }
    void SetPermSuspended(bool on) { m_permSuspended = on; }

    // The fifteen click events, in button order; an assigned one replaces the default
    // action of its button.
    KxnDBNavNotify OnBtnFindClick, OnBtnFirstClick, OnBtnPrevClick, OnBtnNextClick, OnBtnLastClick;
    KxnDBNavNotify OnBtnNewClick, OnBtnCloneClick, OnBtnEditClick, OnBtnDeleteClick, OnBtnPrintClick;
    KxnDBNavNotify OnBtnRealtionClick, OnBtnPostClick, OnBtnCancelClick, OnBtnCatchClick, OnBtnCloseClick;
    KxnDBNavNotify OnCustomizeButton;
    KxnDBNavPostEvent OnFinishPost;
    KxnDBNavEvent OnFinishCancel, OnFinishDelete;
    KxnDBNavRelEvent OnRelationMenuClick;
    KxnDBNavRptEvent OnReportMenuClick;
    KxnDBNavNotify OnProcessChanged;
    KxnDBNavBefRelMenuPopup BeforeRelMenuPopup;

    // The named-message handler of KxMsgObj.
    void HandleMsg(QObject *sender, const QString &msg, const QVariant &arg, int &result);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    // --- state ----------------------------------------------------------------------------
    void setArranged(int &member, int value);
    void parented();
    void loaded();
    void activeChanged();
    void editingChanged();
    void recordChanged(kx::Field *field);
    void SetEditMode(bool value);
    void UpdateButtonVisibility();
    void UpdateMoveButtons();
    void updateSeparators();
    bool isActiveState() const;
    bool processHasRequest() const;
    bool buttonShown(int index) const;
    void SetFormEditMode(bool value);
    QWidget *ownerForm() const;
    kx::DataSet *dataSet() const;
    void send(const char *command, const QVariant &arg = {});
    void revealFirstEditor();
    void activatePageOfFirstEditor();
    KxnDBNavNotify &clickEvent(int index);

    // --- actions --------------------------------------------------------------------------
    void BtnClick(KxnNavigatorBtn *button);
    void dispatch(int index);
    // Moves the focus here, so that the editor left stores its value; a refused value stops a save.
    void leaveEditor();
    void moveAction(int index);
    void startEditing(const char *command);
    void newAction(bool clone);
    void editAction();
    void deleteAction();
    bool ConfirmDelete();
    void postAction();
    void cancelAction();
    void catchAction();
    void closeAction();
    void logAction(const QString &letter);
    void freeRelationRoot();
    KxnNavigatorBtn *createButton(int index);
    void applyButtonLook(int index, KxnNavigatorBtn *button);

    // --- menus (KxDbNavigatorMenus.cpp) ---------------------------------------------------
    void resetMenus();
    bool printMenuAction();
    void buildPrintMenu();
    void updatePrintHistoryItems();
    void showPrintHistory();
    void updatePrintedColour();
    void lookUpPrintedBefore();
    void relationMenuAction();
    void buildTransferMenu(KxnDBNavRelMode mode);
    void searchMenuAction();
    void normalSearch();
    void advancedSearch();
    bool checkTransferScrutiny();
    bool checkDestinationRights(const QStringList &item);
    void runTransfer(const QStringList &item);
    void popupBelowButton(QMenu *menu, int index, bool shiftLeft);

    KxnMsgObj *m_msgObj = nullptr;
    QHBoxLayout *m_layout = nullptr;
    KxnPrcCaptionBtn *m_captionBtn = nullptr;
    KxnSeparaterBtn *m_headSep = nullptr;      // after the caption button
    KxnSeparaterBtn *m_editSep = nullptr;      // before NEW, CLONE, EDIT, DELETE
    KxnSeparaterBtn *m_printSep = nullptr;     // before PRINT, RELATION
    KxnSeparaterBtn *m_closeSep = nullptr;     // before CLOSE
    std::array<KxnDBNavigatorBtnDef, KxnDBNavButtonCount> m_defs;

    QPointer<KxnDBController> m_controller;
    QPointer<KxnProcess> m_process;
    QPointer<QObject> m_rptProcess;
    QPointer<QWidget> m_firstEditor;
    QPointer<QWidget> m_relPanel;
    QPointer<QWidget> m_relRoot;
    QPointer<KxnRequestInfo> m_appliedRequest;
    QPointer<QWidget> m_closeQueryForm;
    QPointer<QWidget> m_editModeForm;   // the form whose controls were switched last
    int m_formEditMode = -1;            // to browsing (0) or editing (1); -1 not yet
    KxnDBNavBtns m_useButtons = 0;
    bool m_displayAll = false;
    bool m_useSearchBtn = true;
    bool m_inContinueInsert = false;
    int m_btnLayout = KxnNavigatorBtn::blGlyphLeft;
    int m_btnWidth = 52;
    int m_btnWidthLite = 40;
    int m_btnHeight = 32;
    bool m_loaded = false;
    bool m_isEditing = false;
    int m_acting = 0; // depth of the actions and failure handlings running
    bool m_isModified = false;
    bool m_isOwnPostCancel = false;
    bool m_applyingRequest = false;
    bool m_permSuspended = false;
    bool m_isPostAllowed = true;
    bool m_printPopup = true;
    bool m_transferring = false;
    int m_lastEditAction = -1;
    QString m_transSrcPrcName;

    // print menu
    QMenu *m_printMenu = nullptr;
    QList<QStringList> m_reports;
    QList<QAction *> m_reportItems;
    QAction *m_historySep = nullptr;
    QAction *m_historyItem = nullptr;
    QAction *m_defaultReportItem = nullptr;
    QString m_defaultReportName;
    bool m_defaultChosen = false;
    QString m_lastHistoryERI;
    bool m_printedBefore = false;
    bool m_printPassed = false;
    QTimer *m_historyTimer = nullptr;
    // relation menus
    QMenu *m_transOutMenu = nullptr;
    QMenu *m_transInMenu = nullptr;
    QList<QStringList> m_transOutItems, m_transInItems;
    KxnTransInfoPack m_transChoice;
    QMenu *m_searchMenu = nullptr;
};
