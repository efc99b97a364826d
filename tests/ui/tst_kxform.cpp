// The base form: its messages, its keyboard map over the record navigator, Enter between
// controls, the first activation, and its use as a modal dialog.
//
// The record navigator, grids, tree lists, browse panels and approval buttons are
// stand-ins that carry the class names the form looks for and record what reaches them.

#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/ui/controls/KXMemo.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/forms/KxCaptionMap.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DelphiFormat.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Cleared in init before every test, so each test compares only its own entries; tests compare the
// whole list in order, so one extra or missing entry fails the check.
QStringList g_log;   // what the stand-ins received, in order

// The record navigator as the form sees it: properties and invokables by name.
class KxnDBNavigator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ msgObj)
    Q_PROPERTY(bool isEditing MEMBER isEditing)
    Q_PROPERTY(int UseButtons MEMBER UseButtons)
    Q_PROPERTY(QObject *DBController MEMBER DBController)
    Q_PROPERTY(QObject *RelPanel MEMBER RelPanel)
    Q_PROPERTY(QObject *RptProcess MEMBER RptProcess)
    Q_PROPERTY(bool isHasEngScrutiny MEMBER isHasEngScrutiny)
    Q_PROPERTY(bool isContinueInsert MEMBER isContinueInsert)
public:
    // Every message that reaches this navigator is logged as "nav:" plus the name, its sender is
    // kept, and the answer is set to 7, which is why the message rows expect 7 whenever the
    // navigator answers.
    explicit KxnDBNavigator(QWidget *parent)
        : QWidget(parent), m_msgObj(new KxnMsgObj(this, [this](KxnMsgObj *, QObject *sender, const QString &msg,
                                                               const QVariant &, int &result) {
              g_log << "nav:" + msg;
              lastSender = sender;
              result = 7;
          }))
    {
        setObjectName("KxnDBNavigator1");
        // Fifteen buttons, indices 0 to 14, one for each bit of the UseButtons mask; the key rows
        // press indices up to 14.
        for (int i = 0; i < 15; ++i)
            m_buttons << new QToolButton(this);
    }
    QObject *msgObj() const { return m_msgObj; }
    // QList::value gives a null pointer for an index outside 0 to 14 rather than failing.
    Q_INVOKABLE QObject *GetButton(int index) const { return m_buttons.value(index); }
    // A forced press adds "!" to the entry; none of the key rows expect it, so those presses reach
    // the navigator unforced.
    Q_INVOKABLE void DoButtonAction(int index, bool force) { g_log << QString("press:%1%2").arg(index).arg(force ? "!" : ""); }
    // Process is not a property, so the form can set it only through this invokable; the process
    // test reads the field afterwards.
    Q_INVOKABLE void SetProcess(QObject *process) { Process = process; }

    bool isEditing = false;
    // Bit i set means button i is in use; 0x7FFF sets all fifteen bits, and the key rows clear bit
    // 5 or bit 9 to take one button out of use.
    int UseButtons = 0x7FFF;
    QObject *DBController = nullptr;
    QObject *RelPanel = nullptr;
    QObject *RptProcess = nullptr;
    QObject *Process = nullptr;
    // Set by each message, so it holds the sender of the latest message only.
    QObject *lastSender = nullptr;
    bool isHasEngScrutiny = false;
    // Starts true; the continue-inserting test sets it to false before Loaded so that a change to
    // true can be seen.
    bool isContinueInsert = true;

private:
    KxnMsgObj *m_msgObj;
    QList<QToolButton *> m_buttons;
};

// A component that records its messages under a tag; the class names are the ones the
// form looks for.
#define KX_RECORDING_COMPONENT(Name)                                                                        \
    class Name : public QWidget                                                                             \
    {                                                                                                       \
        Q_OBJECT                                                                                            \
        Q_PROPERTY(QObject *KxMsgObj READ msgObj)                                                           \
        Q_PROPERTY(QObject *DBController MEMBER DBController)                                               \
    public:                                                                                                 \
        Name(QWidget *parent, const QString &tag)                                                           \
            : QWidget(parent), m_msgObj(new KxnMsgObj(this, [tag](KxnMsgObj *, QObject *sender,             \
                                                                  const QString &msg, const QVariant &,     \
                                                                  int &) {                                  \
                  g_log << tag + ":" + msg + (sender ? "@" + sender->objectName() : QString());             \
              }))                                                                                           \
        {                                                                                                   \
            setObjectName(tag);                                                                             \
        }                                                                                                   \
        QObject *msgObj() const { return m_msgObj; }                                                        \
        QObject *DBController = nullptr;                                                                    \
                                                                                                            \
    private:                                                                                                \
        KxnMsgObj *m_msgObj;                                                                                \
    };

// Each panel logs "tag:message@sender name" and leaves the answer untouched, so a panel never
// changes what SendKxnMsg returns.
KX_RECORDING_COMPONENT(KxnDBBrwPanel)

// The framework's grid and tree list, recording the messages they get under a tag before
// they handle them.
void recordMessagesOf(QObject *component, const QString &tag)
{
    // The component must expose a KxMsgObj property holding a KxnMsgObj, since the result is used
    // without a check.
    auto *msgObj = qobject_cast<KxnMsgObj *>(GetObjProp(component, QStringLiteral("KxMsgObj")));
    // The handler already in place is copied before it is replaced, so the wrapper can still pass
    // each message to the component's own handling.
    KxnMsgObjEvent handle = msgObj->OnMsg;
    // The entry is logged before the earlier handler runs, so the log keeps arrival order even
    // when that handling sends further messages.
    msgObj->OnMsg = [tag, handle](KxnMsgObj *obj, QObject *sender, const QString &msg, const QVariant &arg, int &r) {
        g_log << tag + ":" + msg + (sender ? "@" + sender->objectName() : QString());
        if (handle)
            handle(obj, sender, msg, arg, r);
    };
}

// A real framework grid whose object name is its tag, so the sender and tag in the log are
// readable in the activation test.
class RecordingGrid : public KxnDBGrid
{
public:
    RecordingGrid(QWidget *parent, const QString &tag) : KxnDBGrid(parent)
    {
        setObjectName(tag);
        recordMessagesOf(this, tag);
    }
};

class RecordingTreeList : public KxnTreeList
{
public:
    RecordingTreeList(QWidget *parent, const QString &tag) : KxnTreeList(parent)
    {
        setObjectName(tag);
        recordMessagesOf(this, tag);
    }
};

// Caption reads and writes the button text; each click logs "click:" plus that text, which is how
// the batch approval test tells the two buttons apart.
class KxnAgreeBtn : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool isHasEngScrutiny MEMBER isHasEngScrutiny)
public:
    KxnAgreeBtn(QWidget *parent, const QString &caption) : QToolButton(parent)
    {
        setText(caption);
        connect(this, &QToolButton::clicked, this, [this] { g_log << "click:" + text(); });
    }
    // The process test sets this on a button and expects the navigator's flag of the same name to
    // be true after the process arrives.
    bool isHasEngScrutiny = false;
};

// A component whose field rights are switched on at run time.
class RightsProbe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool RTChkFdPerm MEMBER RTChkFdPerm)
public:
    using QObject::QObject;
    // Starts false; the activation test expects it true afterwards even though the probe sits on a
    // nested page, not on the form.
    bool RTChkFdPerm = false;
};

// An edit that checks its date when Enter reaches it, as the framework's date edit does.
class RefusingDateEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    // On Return or Enter with text that does not parse as yyyy/MM/dd, the edit logs the refusal,
    // puts a valid date in place, selects it and raises the refused flag, and then still hands the
    // key to QLineEdit.
    void keyPressEvent(QKeyEvent *e) override
    {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            && !QDate::fromString(text(), "yyyy/MM/dd").isValid()) {
            g_log << "refused:" + text();
            setText("2024/05/01");
            selectAll();
            // The form reads this flag: the tests expect it to keep focus on this edit for that
            // Enter and to clear the flag.
            SysInfo()->IsDateRefused = true;
        }
        QLineEdit::keyPressEvent(e);
    }
};

class TProbeForm : public TKxnForm
{
    Q_OBJECT
public:
    using TKxnForm::TKxnForm;
    using TKxnForm::Activate;
    // The form reads this flag when it activates; the close-on-activation test expects it to close
    // without doing any of the first-activation work.
    void SetCloseOnActivation(bool on) { m_closeOnActivation = on; }
};

// A form that turns the continue-inserting setting round before its navigator takes it.
class TContrarianForm : public TKxnForm
{
    Q_OBJECT
public:
    using TKxnForm::TKxnForm;
    // Inverts whatever value the form has derived; with a setting of "0" the navigator would get
    // true, and this override turns it into false.
    void AdjustContinueInsert(bool &isContinueInsert) override { isContinueInsert = !isContinueInsert; }
};

// A phrase process's form for Ctrl+F5.
class TPhraseForm : public TKxnForm
{
    Q_OBJECT
public:
    using TKxnForm::TKxnForm;
};

// The environment object alone, for forms without a repository.
struct FormEnvironment
{
    // The temporary directory and everything made in it are removed when the environment is
    // destroyed.
    QTemporaryDir dir;
    std::unique_ptr<KxnSystemInfo> sys;
    FormEnvironment()
    {
        // Bin and Profile are created before the options and the profile path refer to them.
        QDir().mkpath(dir.filePath("Bin"));
        QDir().mkpath(dir.filePath("Profile"));
        KxnSystemInfoOptions options;
        options.exePath = dir.filePath("Bin");
        options.runAsDaemon = true;
        options.runUpdater = false;
        sys = std::make_unique<KxnSystemInfo>(options);
        // Made global here so that SysInfo() in the form and in RefusingDateEdit returns this
        // object.
        SetSysInfo(sys.get());
        sys->SetProfilePath(dir.filePath("Profile"));
        sys->LoginUserId = "tom";
    }
    // The body runs before the members are destroyed, so the global pointer is cleared before sys
    // is deleted, and sys is deleted before the directory, in reverse order of declaration.
    ~FormEnvironment() { SetSysInfo(nullptr); }
};

// Two controls one above the other on the form.
template <class First, class Second = QLineEdit>
std::pair<First *, Second *> twoControls(TKxnForm &form)
{
    // The layout belongs to the form, and the controls are created in order, which gives the focus
    // chain first then second that the Enter tests rely on.
    auto *layout = new QVBoxLayout(&form);
    auto *first = new First(&form);
    auto *second = new Second(&form);
    layout->addWidget(first);
    layout->addWidget(second);
    return {first, second};
}

// Returns false if the window does not become active within the default wait; the key tests need
// an active window so that key clicks reach the focused control through the form.
bool showActive(QWidget *w)
{
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

} // namespace

class TestKxForm : public QObject
{
    Q_OBJECT
    std::unique_ptr<FormEnvironment> m_env;

private Q_SLOTS:
    // Each test gets a fresh log and a fresh environment, which cleanup destroys again.
    void init()
    {
        g_log.clear();
        m_env = std::make_unique<FormEnvironment>();
    }
    void cleanup() { m_env.reset(); }

    // --- caption map ------------------------------------------------------------------------

    void captionMap_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        // The pairs stand between the first and second "#", separated by commas; the rows show
        // that blanks in the caption are dropped, a trailing star is kept, a colon leaves the
        // caption as it is, and letter case must match.
        const QString d = "x#old1=new1,old2=new2#tail=end";
        QTest::newRow("blanks and star") << d << "old 1 *" << "new1*";
        QTest::newRow("second pair") << d << "old2" << "new2";
        QTest::newRow("colon keeps the caption") << d << "old1:" << "old1:";
        QTest::newRow("after the second # ignored") << d << "tail" << "tail";
        QTest::newRow("letter case counts") << d << "OLD1" << "OLD1";
        QTest::newRow("no # at all") << "old1=new1" << "old1" << "new1";
        QTest::newRow("one # only") << "x#old1=new1" << "old1" << "new1";
        // Mapping "a" yields "c", so the result of one pair is matched again by a later pair.
        QTest::newRow("chained pairs") << "#a=b,b=c#" << "a" << "c";
        QTest::newRow("item without =") << "#abc,a=b#" << "abc" << "abc";
        // The old text holds a blank and the caption does not, yet they match, while the new text
        // keeps its blank as written.
        QTest::newRow("new text as written") << "#客 户=订货 客户#" << "客户*" << "订货 客户*";
        QTest::newRow("empty description") << "" << "old1" << "old1";
    }
    void captionMap()
    {
        QFETCH(QString, description);
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        // The description is parsed into pairs first, and only those pairs are applied to the
        // caption.
        QCOMPARE(KxMapCaption(caption, KxCaptionMapPairs(description)), expected);
    }

    // --- messages ---------------------------------------------------------------------------

    void messages_data()
    {
        QTest::addColumn<QString>("msg");
        QTest::addColumn<bool>("navigator");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("toolbars");
        QTest::addColumn<int>("result");
        // result is what SendKxnMsg returns; reached is the whole log the message leaves behind.
        QTest::addColumn<QStringList>("reached");
        // INEDITMODE is answered by the form itself, 1 while the navigator is editing and 0
        // otherwise, and is forwarded nowhere; the next row shows that letter case in the name
        // does not matter.
        QTest::newRow("INEDITMODE while editing") << "INEDITMODE" << true << true << 0 << 1 << QStringList();
        QTest::newRow("INEDITMODE browsing") << "InEditMode" << true << false << 0 << 0 << QStringList();
        QTest::newRow("INEDITMODE without navigator") << "INEDITMODE" << false << false << 1 << 0 << QStringList();
        // A name the form does not handle goes to the navigator in upper case, and the navigator's
        // 7 becomes the result, even with toolbars present.
        QTest::newRow("other name to the navigator, upper-cased")
            << "DoSomething" << true << false << 2 << 7 << QStringList{"nav:DOSOMETHING"};
        // With no navigator, each toolbar gets the message in the order created, and the answer of
        // the last one, 4 + 1 = 5, is returned.
        QTest::newRow("other name to every toolbar, the last answers")
            << "DoSomething" << false << false << 2 << 5 << QStringList{"tb0:DOSOMETHING", "tb1:DOSOMETHING"};
        QTest::newRow("other name, nobody to reach") << "DoSomething" << false << false << 0 << 0 << QStringList();
        // With no approval buttons on the form, BATCHSCRUTINY falls through to the navigator like
        // any other name.
        QTest::newRow("BATCHSCRUTINY without approval buttons")
            << "BatchScrutiny" << true << false << 0 << 7 << QStringList{"nav:BATCHSCRUTINY"};
        QTest::newRow("REDRAWVCHRREL") << "REDRAWVCHRREL" << true << false << 0 << 7 << QStringList{"nav:REDRAWVCHRREL"};
        QTest::newRow("ONLOOKUPDETAILMODE stays with the form")
            << "ONLOOKUPDETAILMODE" << true << false << 0 << 0 << QStringList();
    }
    void messages()
    {
        QFETCH(QString, msg);
        QFETCH(bool, navigator);
        QFETCH(bool, editing);
        QFETCH(int, toolbars);
        QFETCH(int, result);
        QFETCH(QStringList, reached);
        TKxnForm form;
        if (navigator)
            (new KxnDBNavigator(&form))->isEditing = editing;
        for (int i = 0; i < toolbars; ++i) {
            auto *bar = new KxnNavigator(&form);
            // Each toolbar's handler is replaced so that toolbar i logs "tbi:" and answers 4 + i,
            // which makes the answer show which toolbar spoke last.
            qobject_cast<KxnMsgObj *>(bar->kxMsgObj())->OnMsg = [i](KxnMsgObj *, QObject *, const QString &m,
                                                                  const QVariant &, int &r) {
                g_log << QString("tb%1:%2").arg(i).arg(m);
                r = 4 + i;
            };
        }
        QObject sender;
        // A plain object is enough as sender; the form does not need to know what sent the
        // message.
        QCOMPARE(SendKxnMsg(&sender, &form, msg), result);
        QCOMPARE(g_log, reached);
    }

    void forwardedMessagesKeepTheirFirstSender()
    {
        TKxnForm form;
        auto *nav = new KxnDBNavigator(&form);
        QObject sender;
        SendKxnMsg(&sender, &form, "ANYTHING");
        // The navigator sees the original sender, not the form that passed the message on.
        QCOMPARE(nav->lastSender, &sender);
    }

    void reportProcessAndLookupModeAreStored()
    {
        TKxnForm form;
        auto *nav = new KxnDBNavigator(&form);
        QObject reportProcess;
        QVERIFY(!form.OnLookupDetailMode());
        // The sender of SETRPTPROCESS is what ends up in the navigator's RptProcess.
        SendKxnMsg(&reportProcess, &form, "SETRPTPROCESS");
        QCOMPARE(nav->RptProcess, &reportProcess);
        // The mixed-case name still switches the form into lookup detail mode, with no sender at
        // all.
        SendKxnMsg(nullptr, &form, "OnLookupDetailMode");
        QVERIFY(form.OnLookupDetailMode());
    }

    void groupColumnsAreDroppedOnEveryBrowsePanel()
    {
        TKxnForm form;
        form.setObjectName("OrdersForm");
        auto *page = new QWidget(&form);
        new KxnDBBrwPanel(page, "brw1");
        new KxnDBBrwPanel(&form, "brw2");
        SendKxnMsg(nullptr, &form, "DELGRPCOLUMN");
        // Panels are reached both on a nested page and directly on the form, in this order, each
        // with the form as sender.
        QCOMPARE(g_log, (QStringList{"brw1:DELGRPCOLUMN@OrdersForm", "brw2:DELGRPCOLUMN@OrdersForm"}));
    }

    void batchApprovalClicksTheButtonsInThatState_data()
    {
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QStringList>("clicked");
        QTest::newRow("scrutiny clicks the unapproved") << "BATCHSCRUTINY" << QStringList{"click:覆 核 >>"};
        QTest::newRow("neglect clicks the approved") << "BATCHENGLECT" << QStringList{"click:解覆核>>"};
    }
    void batchApprovalClicksTheButtonsInThatState()
    {
        QFETCH(QString, msg);
        QFETCH(QStringList, clicked);
        TKxnForm form;
        new KxnDBNavigator(&form);
        new KxnAgreeBtn(&form, "覆 核 >>");
        new KxnAgreeBtn(&form, "解覆核>>");
        // The answer is 0, and only the button whose caption matches the message's state is
        // clicked.
        QCOMPARE(SendKxnMsg(nullptr, &form, msg), 0);
        QCOMPARE(g_log, clicked);   // the navigator is not asked while approval buttons exist
    }

    void closeMessageClosesTheForm()
    {
        // The form deletes itself on close; the QPointer turns null once that deletion happens.
        auto *form = new TKxnForm;
        form->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TKxnForm> alive(form);
        form->show();
        SendKxnMsg(nullptr, form, "close");
        QVERIFY(!form->isVisible());
        // Deletion comes after the close on a later turn of the event loop, so the check is
        // retried until the pointer clears.
        QTRY_VERIFY(!alive);
    }

    void processGoesToNavigatorToolbarsAndPanelWithItsCaption()
    {
        // The fixture opens an orders form whose process is then lent to a second, bare form.
        OrdersProcess fx;
        TOrdersForm *orders = fx.openForm();
        QVERIFY(orders);
        KxnProcess *process = orders->Process();
        TKxnForm form;
        auto *nav = new KxnDBNavigator(&form);
        auto *bar = new KxnNavigator(&form);
        auto *approval = new KxnAgreeBtn(&form, "覆 核 >>");
        approval->isHasEngScrutiny = true;
        // One SetProcess message sets the form's process, hands it to the navigator and the
        // toolbar, takes the title from the process, and raises the navigator's scrutiny flag
        // because an approval button has isHasEngScrutiny set.
        SendKxnMsg(process, &form, "SetProcess");
        QCOMPARE(form.Process(), process);
        QCOMPARE(nav->Process, process);
        QCOMPARE(bar->process(), process);
        QCOMPARE(form.windowTitle(), QString("订单"));
        QVERIFY(nav->isHasEngScrutiny);
        // With the launcher's load timing the title tells how long the opening took.
        fx.launcher()->isShowLoadTime = true;
        form.SetProcess(process);
        // With load timing on, the title is the caption followed by the seconds, with four
        // decimals, in parentheses.
        QVERIFY(QRegularExpression("^订单 \\(\\d+\\.\\d{4}\\)$").match(form.windowTitle()).hasMatch());
        SendKxnMsg(nullptr, &form, "ASSHOWMODAL");
        // ASSHOWMODAL marks the form's process as modal.
        QVERIFY(process->Modal());
    }

    // --- keys -------------------------------------------------------------------------------

    void keyMap_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("useButtons");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<bool>("controller");
        QTest::addColumn<QStringList>("expected");
        // all puts all fifteen buttons in use; hidden -1 means no button is hidden, and controller
        // says whether the navigator has a DBController.
        const int all = 0x7FFF, none = Qt::NoModifier, ctrl = Qt::ControlModifier;
        // The function keys press navigator buttons by index, F2 to 5, F3 to 7, F4 to 8, F5 to 6,
        // F7 to 11, F8 to 10, F10 to 14, while F6 and F9 send messages to the navigator instead.
        QTest::newRow("F2 new") << int(Qt::Key_F2) << none << false << all << -1 << true << QStringList{"press:5"};
        QTest::newRow("F3 edit") << int(Qt::Key_F3) << none << false << all << -1 << true << QStringList{"press:7"};
        QTest::newRow("F4 delete") << int(Qt::Key_F4) << none << false << all << -1 << true << QStringList{"press:8"};
        QTest::newRow("F5 clone") << int(Qt::Key_F5) << none << false << all << -1 << true << QStringList{"press:6"};
        QTest::newRow("F6 prints at once") << int(Qt::Key_F6) << none << false << all << -1 << true
                                           << QStringList{"nav:PRNIMMED"};
        QTest::newRow("F7 posts") << int(Qt::Key_F7) << none << false << all << -1 << true << QStringList{"press:11"};
        QTest::newRow("F8 relation") << int(Qt::Key_F8) << none << false << all << -1 << true << QStringList{"press:10"};
        QTest::newRow("F9 redraws the relations") << int(Qt::Key_F9) << none << false << all << -1 << true
                                                  << QStringList{"nav:REDRAWVCHRREL"};
        QTest::newRow("F10 closes") << int(Qt::Key_F10) << none << false << all << -1 << true << QStringList{"press:14"};
        // While editing, F2 and F3 do nothing, but F7, F10 and Ctrl+S still press their buttons.
        QTest::newRow("F3 while editing does nothing") << int(Qt::Key_F3) << none << true << all << -1 << true
                                                       << QStringList();
        QTest::newRow("F2 while editing does nothing") << int(Qt::Key_F2) << none << true << all << -1 << true
                                                       << QStringList();
        QTest::newRow("F7 while editing posts") << int(Qt::Key_F7) << none << true << all << -1 << true
                                                << QStringList{"press:11"};
        QTest::newRow("F10 while editing closes") << int(Qt::Key_F10) << none << true << all << -1 << true
                                                  << QStringList{"press:14"};
        QTest::newRow("Ctrl+S posts") << int(Qt::Key_S) << ctrl << true << all << -1 << true << QStringList{"press:11"};
        // Clearing bit 5 stops F2; clearing bit 9 stops F6 from sending its message, so F6 depends
        // on button 9 being in use.
        QTest::newRow("button not used") << int(Qt::Key_F2) << none << false << (all & ~(1 << 5)) << -1 << true
                                         << QStringList();
        QTest::newRow("F6 without print button") << int(Qt::Key_F6) << none << false << (all & ~(1 << 9)) << -1
                                                 << true << QStringList();
        // Without a DBController the function keys do nothing, while Ctrl+N still moves, as the
        // last row shows.
        QTest::newRow("no controller") << int(Qt::Key_F2) << none << false << all << -1 << false << QStringList();
        // Shift+F2 does nothing, so the modifiers must match the mapping, not just the key.
        QTest::newRow("Shift+F2") << int(Qt::Key_F2) << int(Qt::ShiftModifier) << false << all << -1 << true
                                  << QStringList();
        QTest::newRow("Ctrl+N next") << int(Qt::Key_N) << ctrl << false << all << -1 << true << QStringList{"press:3"};
        QTest::newRow("Ctrl+L prior") << int(Qt::Key_L) << ctrl << false << all << -1 << true << QStringList{"press:2"};
        QTest::newRow("Ctrl+B first") << int(Qt::Key_B) << ctrl << false << all << -1 << true << QStringList{"press:1"};
        QTest::newRow("Ctrl+E last") << int(Qt::Key_E) << ctrl << false << all << -1 << true << QStringList{"press:4"};
        // Hiding button 3 stops Ctrl+N even though the bit stays in the mask, so the button's
        // visibility is checked as well.
        QTest::newRow("Ctrl+N with next hidden") << int(Qt::Key_N) << ctrl << false << all << 3 << true
                                                 << QStringList();
        QTest::newRow("Ctrl+N also without controller") << int(Qt::Key_N) << ctrl << false << all << -1 << false
                                                        << QStringList{"press:3"};
    }
    void keyMap()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, editing);
        QFETCH(int, useButtons);
        QFETCH(int, hidden);
        QFETCH(bool, controller);
        QFETCH(QStringList, expected);
        TKxnForm form;
        // The keys go to the edit, not to the navigator, so the form must see them before the
        // focused control does.
        auto [nav, edit] = twoControls<KxnDBNavigator>(form);
        QObject ctl, relPanel;
        nav->isEditing = editing;
        nav->UseButtons = useButtons;
        nav->DBController = controller ? &ctl : nullptr;
        // Every row sets a relation panel, so no row covers its absence.
        nav->RelPanel = &relPanel;
        if (hidden >= 0)
            qobject_cast<QWidget *>(nav->GetButton(hidden))->hide();
        QVERIFY(showActive(&form));
        edit->setFocus();
        // The modifiers come from the table as an int and are converted back to Qt flags here.
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(g_log, expected);
    }

    void ctrlIAsksTheSystemBarToFocusItsBrowsePage()
    {
        KxnDBBrwPanel bar(nullptr, "sysbar");
        m_env->sys->RegisterSingleton(KxReg::KXNSYSBAR, &bar);
        TKxnForm form;
        auto *edit = new QLineEdit(&form);
        QVERIFY(showActive(&form));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(g_log, QStringList{"sysbar:FOCUSBROWSE@KxnForm"});
        // The bar lives on the stack of this test only, so it is taken out of the registry before
        // it is destroyed.
        m_env->sys->UnregisterSingleton(KxReg::KXNSYSBAR, &bar);
    }

    void keysWithoutNavigatorGoToTheFormsOwnHandler()
    {
        TKxnForm form;
        auto *edit = new QLineEdit(&form);
        // The handler logs the key code in hex and claims only F2; in Qt's key codes 0x1000031 is
        // F2 and 0x41 is A.
        form.OnKeyDown = [](TKxnForm *, QKeyEvent *e, bool &handled) {
            g_log << QString("keydown:%1").arg(e->key(), 0, 16);
            handled = e->key() == Qt::Key_F2;
        };
        QVERIFY(showActive(&form));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F2);
        QTest::keyClick(edit, Qt::Key_A);
        QCOMPARE(g_log, (QStringList{"keydown:1000031", "keydown:41"}));
        // The lower-case "a" comes from the key click sending the text without Shift.
        QCOMPARE(edit->text(), QString("a"));   // a key the handler leaves reaches the edit
    }

    void ctrlF5OpensThePhraseProcessModalForThisProcess()
    {
        OrdersProcess fx;
        // Registered under its class name so that the framework can build the phrase form by that
        // name; it is unregistered at the end of the test.
        KxClassRegistry::RegisterClass("TPhraseForm", [](QObject *) -> QObject * { return new TPhraseForm; });
        TOrdersForm *orders = fx.openForm();
        QVERIFY(orders);
        auto *form = new TProbeForm;
        form->setAttribute(Qt::WA_DeleteOnClose);
        new KxnDBNavigator(form);
        auto *edit = new QLineEdit(form);
        // The probe form borrows the orders process, so the phrase process opened by Ctrl+F5
        // should name that process as its caller.
        form->SetProcess(orders->Process());
        QVERIFY(showActive(form));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F5, Qt::ControlModifier);
        KxnProcess *phrase = fx.launcher()->FindProcess("PHRASE");
        QVERIFY(phrase);
        QVERIFY(phrase->Modal());
        QCOMPARE(phrase->Caller(), orders->Process());
        // The phrase form is shown application modal, not merely marked modal in its process.
        QCOMPARE(qobject_cast<QWidget *>(phrase->Form())->windowModality(), Qt::ApplicationModal);
        // Both forms are deleted here, before the class is unregistered and before the fixture
        // goes out of scope.
        delete phrase->Form();
        delete form;
        KxClassRegistry::UnregisterClass("TPhraseForm");
    }

    // --- Enter ------------------------------------------------------------------------------

    void enterMovesFromASingleLineEdit()
    {
        TKxnForm form;
        auto [first, second] = twoControls<QLineEdit>(form);
        int returns = 0;
        connect(first, &QLineEdit::returnPressed, [&returns] { ++returns; });
        QVERIFY(showActive(&form));
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(returns, 1);   // the edit took the key before the focus moved on
        // The focus moves to the next control in the focus chain.
        QCOMPARE(form.focusWidget(), second);
    }

    void enterInAMemoIsALineBreak()
    {
        TKxnForm form;
        // A memo keeps Enter for itself: the key becomes a line break and the focus does not move
        // on.
        auto [memo, after] = twoControls<KxnMemo>(form);
        Q_UNUSED(after);
        QVERIFY(showActive(&form));
        memo->setFocus();
        QTest::keyClicks(memo, "ab");
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, "c");
        QCOMPARE(memo->toPlainText(), QString("ab\nc"));
        QCOMPARE(form.focusWidget(), memo);
    }

    void enterInAGridCellEditorStaysWithTheGrid()
    {
        TKxnForm form;
        auto [grid, after] = twoControls<QTableView>(form);
        Q_UNUSED(after);
        QStandardItemModel model(2, 2);
        grid->setModel(&model);
        QVERIFY(showActive(&form));
        grid->setFocus();
        grid->setCurrentIndex(model.index(0, 0));
        // Opening an editor on the current cell makes the delegate's line edit the focus widget,
        // which must lie inside the grid for the test to mean anything.
        grid->edit(model.index(0, 0));
        auto *editor = qobject_cast<QLineEdit *>(form.focusWidget());
        QVERIFY(editor);
        QVERIFY(grid->isAncestorOf(editor));
        QTest::keyClicks(editor, "42");
        // Enter here must go to the grid's editor, not move the focus to the control after the
        // grid.
        QTest::keyClick(editor, Qt::Key_Return);
        // The grid's delegate commits and closes its editor on the next turn of the loop.
        QTRY_COMPARE(model.data(model.index(0, 0)).toString(), QString("42"));
        // After the commit the focus is either on the grid or on something inside it, never on the
        // next control.
        QVERIFY(form.focusWidget() == grid || grid->isAncestorOf(form.focusWidget()));
    }

    void firstEnterAfterARefusedDateStays()
    {
        TKxnForm form;
        auto [date, after] = twoControls<RefusingDateEdit>(form);
        QVERIFY(showActive(&form));
        date->setFocus();
        // Text that does not parse as a date is set directly, so only the Enter below triggers the
        // refusal.
        date->setText("2024/13/45");
        QTest::keyClick(date, Qt::Key_Return);
        // The edit saw the key exactly once and refused it.
        QCOMPARE(g_log, QStringList{"refused:2024/13/45"});
        QCOMPARE(form.focusWidget(), date);
        QVERIFY(!SysInfo()->IsDateRefused);   // this Enter used it up
        QTest::keyClick(date, Qt::Key_Return);   // the date shown now is valid
        QCOMPARE(form.focusWidget(), after);
    }

    void enterWhileADateIsRefusedStaysAndReachesTheControl()
    {
        TKxnForm form;
        auto [first, second] = twoControls<QLineEdit>(form);
        Q_UNUSED(second);
        int returns = 0;
        connect(first, &QLineEdit::returnPressed, [&returns] { ++returns; });
        bool pressHandler = false;
        // Records whether the form's key press handler ran for this Enter.
        form.OnKeyPress = [&pressHandler](TKxnForm *, QKeyEvent *, bool &) { pressHandler = true; };
        QVERIFY(showActive(&form));
        first->setFocus();
        // The flag is raised by hand, without any date edit, to show what the form alone does with
        // it.
        SysInfo()->IsDateRefused = true;
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(form.focusWidget(), first);
        // The edit still gets the key, yet the focus stays, the press handler is skipped, and the
        // flag is cleared.
        QCOMPARE(returns, 1);
        QVERIFY(!pressHandler);
        QVERIFY(!SysInfo()->IsDateRefused);
    }

    // --- first activation -------------------------------------------------------------------

    void firstActivationWakesTheFormOnce()
    {
        TProbeForm form;
        form.setObjectName("OrdersForm");
        // The data module belongs to the form, and its controller logs each message with its
        // sender's name.
        auto *module = new kx::DataModule(&form);
        auto *ctl = new KxnDBController(module);
        ctl->KxMsgObj()->OnMsg = [](KxnMsgObj *, QObject *sender, const QString &msg, const QVariant &, int &) {
            // The sender is used without a check, so every message reaching the controller here
            // must carry one.
            g_log << "ctl:" + msg + "@" + sender->objectName();
        };
        auto *page = new QWidget(&form);
        // The grid sits on a nested page and the tree list directly on the form; both must be
        // reached.
        new RecordingGrid(page, "grid");
        new RecordingTreeList(&form, "tree");
        auto *panel = new KxnDBBrwPanel(&form, "brw");
        auto *probe = new RightsProbe(page);
        QVERIFY(showActive(&form));
        QVERIFY(form.Activated());
        // The controller hears of the activation and then of the start page, before the grid and
        // then the tree list, all with the form as sender.
        QCOMPARE(g_log, (QStringList{"ctl:FormActived@OrdersForm", "ctl:ActiveIPage@OrdersForm",
                                     "grid:FORMACTIVED@OrdersForm", "tree:FORMACTIVED@OrdersForm"}));
        QVERIFY(probe->RTChkFdPerm);
        QCOMPARE(panel->DBController, nullptr);   // start page "I": browse panels stay as they are

        // Another window takes the activation, then the form again: nothing is sent twice.
        QWidget other;
        QVERIFY(showActive(&other));
        QVERIFY(showActive(&form));
        // After the form loses and regains activation, and after an explicit Activate, the log
        // still holds only the first four entries.
        form.Activate();
        QCOMPARE(g_log.size(), 4);
    }

    void browsePageStartWakesTheBrowsePanels_data()
    {
        QTest::addColumn<bool>("lookupDetailMode");
        QTest::addColumn<bool>("detailPage");
        QTest::addColumn<QStringList>("expected");
        // With start page "B", the controller gets ActiveBPage and the panel gets FORM.ACTIVEBPAGE
        // from the form; in lookup detail mode the panel is skipped; when the launcher asks for
        // the detail page, the controller gets ActiveDPage and the panel is still reached.
        QTest::newRow("browse page") << false << false
                                     << QStringList{"ctl:FormActived", "ctl:ActiveBPage", "brw:FORM.ACTIVEBPAGE@Probe"};
        QTest::newRow("lookup detail mode") << true << false << QStringList{"ctl:FormActived", "ctl:ActiveBPage"};
        QTest::newRow("launcher asks for the detail page")
            << false << true << QStringList{"ctl:FormActived", "ctl:ActiveDPage", "brw:FORM.ACTIVEBPAGE@Probe"};
    }
    void browsePageStartWakesTheBrowsePanels()
    {
        QFETCH(bool, lookupDetailMode);
        QFETCH(bool, detailPage);
        QFETCH(QStringList, expected);
        // The page letter is set before the form activates, since activation reads it.
        m_env->sys->PageLetter = "B";
        KxnLauncher launcher;
        launcher.isOpenDetailPage = detailPage;
        TProbeForm form;
        form.setObjectName("Probe");
        auto *module = new kx::DataModule(&form);
        auto *ctl = new KxnDBController(module);
        ctl->KxMsgObj()->OnMsg = [](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &) {
            g_log << "ctl:" + msg;
        };
        auto *panel = new KxnDBBrwPanel(&form, "brw");
        if (lookupDetailMode)
            SendKxnMsg(nullptr, &form, "ONLOOKUPDETAILMODE");
        // Activate is called directly, without showing the form.
        form.Activate();
        QCOMPARE(g_log, expected);
        // The cast gives both sides of QCOMPARE the same type; outside lookup detail mode the
        // panel is handed the form's controller.
        QCOMPARE(panel->DBController, lookupDetailMode ? nullptr : static_cast<QObject *>(ctl));
        QVERIFY(!launcher.isOpenDetailPage);   // one-shot
    }

    void closeOnActivationOnlyCloses()
    {
        TProbeForm form;
        new RecordingGrid(&form, "grid");
        // With close on activation, the form closes, stays not activated, and sends nothing to the
        // grid.
        form.SetCloseOnActivation(true);
        form.show();
        form.Activate();
        // The close may happen on a later turn of the event loop, so visibility is checked until
        // it changes.
        QTRY_VERIFY(!form.isVisible());
        QVERIFY(!form.Activated());
        QVERIFY(g_log.isEmpty());
    }

    // --- modal use --------------------------------------------------------------------------

    void showModalWaitsForTheResult()
    {
        TKxnForm form;
        // The timer fires inside the loop that ShowModal starts, where the form must already be
        // visible and application modal; setting mrOk ends that loop.
        QTimer::singleShot(0, &form, [&form] {
            QVERIFY(form.isVisible());
            QCOMPARE(form.windowModality(), Qt::ApplicationModal);
            form.SetModalResult(TKxnForm::mrOk);
        });
        // Once ShowModal returns, the form is hidden and its modality is back to NonModal.
        QCOMPARE(form.ShowModal(), int(TKxnForm::mrOk));
        QVERIFY(!form.isVisible());
        QCOMPARE(form.windowModality(), Qt::NonModal);
        // The same form can run modally again; closing it without a result gives mrCancel.
        QTimer::singleShot(0, &form, [&form] { form.close(); });
        QCOMPARE(form.ShowModal(), int(TKxnForm::mrCancel));
    }

    void datesReadTheFrameworksWayOnceAFormExists()
    {
        // The global format settings are reset first, so the form's construction alone must
        // produce the slash-separated year, month and day and the time with seconds.
        DelphiFormatSettings::global() = DelphiFormatSettings();
        TKxnForm form;
        const QDateTime moment(QDate(2024, 3, 5), QTime(7, 8, 9));
        QCOMPARE(FormatDateTime("ddddd", moment), QString("2024/03/05"));
        QCOMPARE(FormatDateTime("ddddd t", moment), QString("2024/03/05 07:08:09"));
    }

    void continueInsertingFollowsTheSystemSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("contrarian");
        QTest::addColumn<bool>("expected");
        QTest::newRow("no setting: the navigator's own") << "" << false << false;
        QTest::newRow("0") << "0" << false << true;
        QTest::newRow("1") << "1" << false << false;
        QTest::newRow("the form has the last word") << "0" << true << false;
    }
    void continueInsertingFollowsTheSystemSetting()
    {
        QFETCH(QString, setting);
        QFETCH(bool, contrarian);
        QFETCH(bool, expected);
        // The ERI is the default only while the profile stores its setting, and it is cleared
        // before the form loads.
        KxnERI eri;
        eri.SetShareMode(0);
        eri.SetCtlFileName(m_env->dir.filePath("TOVIN.seq"));
        SetDefaultERI(&eri);
        KxnProfile store;
        store.SetActive(true);
        // With no setting stored, the navigator keeps its own false; a stored "0" gives true and
        // "1" gives false.
        if (!setting.isEmpty())
            store.AddSysInfo("IsContinueInsert", "连续新增", setting, "0", 1);
        SetDefaultERI(nullptr);
        SetProfile(&store);
        // The form is deleted when this test ends, after the profile has been cleared.
        std::unique_ptr<TKxnForm> form(contrarian ? new TContrarianForm : new TKxnForm);
        auto *nav = new KxnDBNavigator(form.get());
        nav->isContinueInsert = false;
        // Loading reads the setting and passes the value through AdjustContinueInsert before the
        // navigator gets it.
        form->Loaded();
        SetProfile(nullptr);
        QCOMPARE(nav->isContinueInsert, expected);
    }

    void topmostIsSetOnceBeforeTheFirstShow()
    {
        TKxnForm form;
        // The flag is absent before the first show and present after it.
        QVERIFY(!form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        form.show();
        QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(form.isVisible());
        form.setWindowFlag(Qt::WindowStaysOnTopHint, false);   // a descendant may decide otherwise
        form.show();
        form.hide();
        form.show();
        // A later show after the flag was cleared does not set it again, so it is applied only on
        // the first show.
        QVERIFY(!form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
};

// QTEST_MAIN creates the application object the widgets need; the moc include is needed because
// this file declares Q_OBJECT classes.
QTEST_MAIN(TestKxForm)
#include "tst_kxform.moc"
