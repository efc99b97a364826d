#pragma once

// TKxnForm: the base window of every framework form. It binds itself to its running
// process (KxnProcess), hands that process to its record navigator, toolbars and search
// panel, relabels captions from the process definition, answers the framework's named
// messages, maps the keyboard onto its record navigator, shows field help on F1, keeps
// its window layout per user, and on its first activation wakes up its data
// controllers, grids, tree lists and browse panels.
//
// The form works as a top-level window (or an MDI sub-window) and as a modal dialog
// (ShowModal). Descendants build their controls in their constructor; the form takes
// stock of them once (Loaded), at the latest when it first gets a message or is shown.
//
// The parts the form drives are found among its components (its QObject children, depth
// first) by class name, so the form needs none of their code: the record navigator
// "KxnDBNavigator" (the last one), grids "KxnDBGrid" and tree lists "KxnTreeList",
// browse panels "KxnDBBrwPanel", the search panel "KxnDBSrhPanel" (the last one),
// approval buttons "KxnAgreeBtn", and the function-button toolbars (KxnNavigator: the
// first is the function toolbar, the others follow). What the form reads and calls of
// them goes by name:
//   record navigator  properties isEditing, UseButtons (bit i = button i), DBController,
//                     RelPanel, RptProcess, isHasEngScrutiny, isContinueInsert;
//                     invokable SetProcess(QObject*), GetButton(int) -> QObject*,
//                     DoButtonAction(int index, bool force), CheckAutoEdit(QObject*)
//                     -> bool; its caption button is its
//                     child KxnPrcCaptionBtn; messages "PRNIMMED", forwarded messages
//   toolbars, panel   property Process
//   approval buttons  property Caption (or text), isHasEngScrutiny; slot click()
//   grids             "FORMACTIVED"; captions are the horizontal header data of the
//                     view's model (setHeaderData relabels them)
//   any component     property RTChkFdPerm (set at first activation)
//
// Keys: the form previews the keys of the focused control. Ctrl+I focuses the system
// bar's browse page, F1 shows field help; with a record navigator, Ctrl+N/L/B/E move,
// F2-F10 (and Ctrl+S for F7) press its buttons and Ctrl+F5 opens the phrase process;
// without one, OnKeyDown runs. Enter in a stand-alone edit moves to the next control
// after the edit has taken the key, unless the edit refused a date (IsDateRefused);
// a grid and its cell editor keep Enter for their own column movement, a memo takes
// it as a line break.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class KxnMsgObj;
class KxnProcess;
class QEventLoop;
class QKeyEvent;

// The buttons of the record navigator, by index (its UseButtons bits).
namespace KxnDBNavBtn {
enum : int {
    kxdbnvFind, kxdbnvFirst, kxdbnvPrev, kxdbnvNext, kxdbnvLast, kxdbnvNew, kxdbnvClone, kxdbnvEdit,
    kxdbnvDelete, kxdbnvPrint, kxdbnvRelation, kxdbnvPost, kxdbnvCancel, kxdbnvCatch, kxdbnvClose
};
}

class TKxnForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObjObject)
    Q_PROPERTY(bool OnLookupDetailMode READ OnLookupDetailMode)
    Q_PROPERTY(QString PrcName READ PrcName WRITE SetPrcName)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)

public:
    // ModalResult values (mrNone .. mrNo).
    enum { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

    explicit TKxnForm(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~TKxnForm() override;

    KxnMsgObj *KxMsgObj() const { return m_msgObj; }
    QObject *KxMsgObjObject() const;
    bool OnLookupDetailMode() const { return m_onLookupDetailMode; }
    QString PrcName() const { return m_prcName; }
    void SetPrcName(const QString &name) { m_prcName = name; }
    KxnProcess *Process() const;

    // Binds the process (the process sends "SetProcess" with itself as sender).
    void SetProcess(KxnProcess *process);
    // The ERI of the current record of the record navigator's controller; empty
    // without either.
    Q_INVOKABLE QString GetCurrentERI() const;
    // A control of the form is about to put a data set into Edit (or an empty one into
    // Insert) by itself, as a data-aware edit does when its data source edits
    // automatically: the record navigator's checks of its EDIT and NEW buttons decide
    // (KxnDBNavigator::CheckAutoEdit) and show a refusal. True without a record navigator.
    bool CheckAutoEdit(QObject *dataSet);
    // Relabels labels and grid column captions from the process definition of this
    // form's class (KxCaptionMap.h); nothing without an active repository. The
    // description is read once per class name and repository.
    void ApplyCaptionMap();

    // Takes stock of the components once: the framework font and colour, the caption
    // map, the navigators, panels and approval buttons, and the menu item that saves
    // the window layout. Runs by itself on the first message, show or key.
    void Loaded();

    QObject *RecordNavigator() const { return m_recordNavigator; }
    QObject *FunctionToolbar() const { return m_toolbar; }
    QList<QObject *> FurtherToolbars() const;
    QObject *SearchPanel() const { return m_searchPanel; }
    QList<QObject *> ApprovalButtons() const;
    bool Activated() const { return m_activated; }
    // While off the form leaves the keys of its controls alone (a control that handles
    // Enter itself, such as the quick-search strip's edits, switches it off while focused):
    // the control has each key first, and the form's own keys (F1 to F10, its Ctrl keys)
    // that the control leaves unused still act; Enter stays with the control.
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool on) { m_keyPreview = on; }

    // Shows the form as a modal dialog and waits until it closes: ModalResult, or
    // mrCancel when the form closed without one.
    int ShowModal();
    int ModalResult() const { return m_modalResult; }
    // A result other than mrNone closes the form.
    void SetModalResult(int result);

    // The window layout file: ProfilePath/<login user>/<form name>.ini. Raises
    // KxnRuntimeError for a user id that cannot name a folder.
    QString LayoutFileName() const;

    // The named-message handler of KxMsgObj; the message name is compared without case.
    virtual void HandleMsg(QObject *sender, const QString &msg, const QVariant &arg, int &result);
    // F1: the help text of the focused field (P_TBLFLD.HELPCONTENT) in the field help
    // window; nothing when there is none.
    virtual void ShowFieldHelp();
    // Writes the window layout file; a failure is shown with its cause.
    virtual void SaveLayout();
    // Applies the window layout file when it exists.
    virtual void LoadLayout();
    // Lets a descendant change the continue-inserting flag before the record navigator
    // takes it from the system setting.
    virtual void AdjustContinueInsert(bool &isContinueInsert);

    // The form's own key handling: without a record navigator every previewed key the
    // form does not map reaches OnKeyDown first (handled = true keeps it from the
    // control); Enter that the form does not take reaches OnKeyPress.
    std::function<void(TKxnForm *sender, QKeyEvent *event, bool &handled)> OnKeyDown;
    std::function<void(TKxnForm *sender, QKeyEvent *event, bool &handled)> OnKeyPress;

protected:
    // Every activation: the process becomes current; the first one wakes the form up.
    virtual void Activate();
    // Runs once at the end of Loaded(), when the descendant's components exist: a form
    // class that builds on its components (a report form takes its toolbar) does it here.
    virtual void AfterConstruction() {}

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Inside an MDI area the form goes with its sub-window: closed alone it would only be
    // hidden, leaving an empty frame and its process open.
    void closeEvent(QCloseEvent *event) override;
    void setVisible(bool visible) override;

    // When set, the next activation closes the form and does nothing else.
    bool m_closeOnActivation = false;

private:
    void scanComponents();
    void addLayoutMenuItem();
    void firstActivation();
    void watchSubWindow();
    // Inside an MDI area: the keyboard focus goes into the form (its control that had it
    // last, else the first one Tab reaches) when the focus is outside it.
    void takeFocus();
    // The form's keyboard table for a key typed at `target`. `leftUnused`: the key comes
    // after its control left it unused (key preview off), and only the form's own keys act.
    bool previewKey(QKeyEvent *event, QWidget *target, bool leftUnused = false);
    bool runKeyTable(QKeyEvent *event, QWidget *target, bool leftUnused);
    bool functionKey(int key);
    bool handleEnter(QKeyEvent *event, QWidget *target);
    // Stores the value of a data-aware edit that took Enter; false when it was refused.
    bool commitEnteredEdit(QWidget *edit);
    bool isKeyTarget(QWidget *w) const;
    bool navigatorButtonVisible(int index) const;
    void pressNavigatorButton(int index);
    int navigatorButtons() const;
    QObject *navigatorController() const;
    void writePrintHistory();
    void openPhraseProcess();
    void clickApprovalButtons(const QString &caption);

    KxnMsgObj *m_msgObj = nullptr;
    QString m_prcName;
    QPointer<KxnProcess> m_process;
    QPointer<QObject> m_toolbar;
    QList<QPointer<QObject>> m_toolbars;
    QPointer<QObject> m_recordNavigator;
    QPointer<QObject> m_searchPanel;
    QList<QPointer<QObject>> m_approvalButtons;
    QPointer<QEventLoop> m_modalLoop;
    int m_modalResult = mrNone;
    bool m_onLookupDetailMode = false;
    bool m_loaded = false;
    bool m_activated = false;
    bool m_shownBefore = false;
    bool m_deliveringEnter = false;
    bool m_watchingSubWindow = false;

private:
    bool m_keyPreview = true;
};
