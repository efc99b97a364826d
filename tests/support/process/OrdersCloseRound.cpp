/*
 * Plays one round of ending the program while the orders form may hold typed, unsaved data and may
 * have a nested loop open: a lookup window, a context menu, a refusal box or the tree list's
 * progress box. random draws a playable combination, describe names it, and run drives it:
 * LoopDriver opens, holds and ends the loop on a 5 ms timer and asks for the close, while
 * BoxAnswerer answers each box after readMs. run then checks that the close waited for every loop,
 * that the save question came only after them, and that stored rows and open windows match the
 * answer. PutOffCounter swaps the global Qt message handler for the length of run.
 */
#include "tests/support/process/OrdersCloseRound.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/boxes/fmMsgBox.h"
#include "framework/core/runtime/KxNestedLoop.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "framework/ui/panels/fmLookupWnd.h"
#include "platform/vcl/Field.h"
#include "tests/support/BoxAnswerer.h"
#include "tests/support/MdiHost.h"
#include "tests/support/process/GridTyping.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// Compared verbatim with the texts and buttons the message boxes show; kYes, kNo and kCancel
// answer the save question, kOk acknowledges the refusal box.
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");
const QString kCancel = QStringLiteral("取 消");
const QString kOk = QStringLiteral("确 定");
// The save question's text, used to spot that box in boxes.seen.
const QString kQuestion = QStringLiteral("储存编辑中的资料吗 ?");
// The refusal box's text; in refusal loops it prompts the close request.
const QString kInvalidInput = QStringLiteral("输入值不合法，请按 Esc 键重新输入!");
// A value beyond a double's range; refusal rounds type it and expect the kInvalidInput box.
const QString kRefused = QStringLiteral("1e400");
// Upper bound for each qWaitFor in run.
constexpr int kWaitMs = 10000;

using Loop = OrdersCloseRound::Loop;
using Typing = OrdersCloseRound::Typing;
using Answer = OrdersCloseRound::Answer;
using CloseWhen = OrdersCloseRound::CloseWhen;

// Both refusal loops put up an extra box answered with kOk before the question, and with a refused
// value pending, Yes saves nothing and keeps the form open.
bool isRefusal(Loop loop)
{
    return loop == Loop::CellRefusal || loop == Loop::EditRefusal;
}

// The launcher says, once per put-off close, that the host closes later: counted here
// instead of being written out.
int g_putOffs = 0;
// The handler in place before PutOffCounter; messages not counted go on to it when there is one.
QtMessageHandler g_previousHandler = nullptr;

// Matching info messages are swallowed and counted; everything else is forwarded unchanged.
void countPutOffs(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtInfoMsg && text.contains(QLatin1String("the host closes once"))) {
        ++g_putOffs;
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Resets the count and installs the handler on construction, restores the earlier one on
// destruction; the earlier handler lives in a single global, so counters must not nest.
struct PutOffCounter
{
    PutOffCounter()
    {
        g_putOffs = 0;
        g_previousHandler = qInstallMessageHandler(countPutOffs);
    }
    ~PutOffCounter() { qInstallMessageHandler(g_previousHandler); }
};

// One key click per UTF-16 code unit, with Key_unknown and the unit as text, so the widget
// receives it as typed text; a surrogate pair goes in as two clicks.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

KxnDBNavigator *navigatorOf(TOrdersForm *f)
{
    // The form's order navigator as the class whose editing state and isContinueInsert the round
    // uses.
    return qobject_cast<KxnDBNavigator *>(f->NavOrders);
}

TFormLookupWnd *openLookupWindow()
{
    // Only a visible lookup window counts; hidden ones are skipped.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *lookup = qobject_cast<TFormLookupWnd *>(w); lookup && lookup->isVisible())
            return lookup;
    return nullptr;
}

QMenu *openMenu()
{
    // Null when no popup is active or the popup is not a QMenu.
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// Counts visible message boxes; run requires exactly one, the question's own, when the question
// comes.
int openBoxes()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TFormMsgBox *>(w) && w->isVisible())
            ++n;
    return n;
}

// A context menu asked for by the keyboard's menu key.
void askContextMenu(QWidget *w)
{
    const QPoint at(8, 8);
    // Keyboard reason, at a point inside the widget, as if the menu key were pressed.
    QContextMenuEvent e(QContextMenuEvent::Keyboard, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
}

// All orders as one string of ERI|CODE|CUST|AMOUNT rows joined by ';' in ERI order, so snapshots
// compare as plain strings; a NULL customer or amount becomes an empty field. `where` is pasted in
// verbatim after WHERE.
QString storedOrders(OrdersProcess &fx, const QString &where = QString())
{
    return fx
        .value(QStringLiteral("SELECT group_concat(R, ';') FROM (SELECT ERI||'|'||CODE||'|'||IFNULL(CUST,'')||'|'"
                              "||IFNULL(CAST(AMOUNT AS TEXT),'') AS R FROM ORDERS %1 ORDER BY ERI)")
                   .arg(where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where))
        .toString();
}

// The lines of every order but those of the given code.
QString storedLines(OrdersProcess &fx, const QString &butOfCode = QString())
{
    // Orders whose code equals the bound value have their lines left out.
    return fx
        .value(QStringLiteral("SELECT group_concat(R, ';') FROM (SELECT ERI||'|'||MASTERI||'|'||ITEM||'|'"
                              "||CAST(QTY AS TEXT)||'|'||CAST(PRICE AS TEXT) AS R FROM ORDERLINE WHERE MASTERI NOT IN "
                              "(SELECT ERI FROM ORDERS WHERE CODE=?) ORDER BY ERI)"),
               {butOfCode})
        .toString();
}

// Plays the user while a loop of the form runs: asks the program to end (CloseMainForm)
// once the loop is open, leaves it open a while, then ends it as a user does; notes that
// the host and the form stayed while any loop ran after the close was asked for.
class LoopDriver
{
public:
    // The 5 ms timer runs on the thread's event loop, so ticks keep coming inside the nested loops
    // the form opens; it stops when the driver is destroyed.
    LoopDriver(const OrdersCloseRound &round, QWidget *host, TOrdersForm *form)
        : m_round(round), m_host(host), m_form(form)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(5);
    }

    // Set once by askClose; run waits for it.
    bool closeAsked = false;
    // Ticks seen after the close request while a nested loop ran, proving a loop outlived the
    // request.
    int ticksWhileLooping = 0;
    // Cleared if at any such tick the host is hidden or either guarded pointer has gone null.
    bool stayedWhileLooping = true;
    QString picked;   // the customer the lookup window gave

    void askClose()
    {
        // Repeated requests do nothing, so the refusal box, the driver and BeforeItOpens may all
        // call it.
        if (closeAsked)
            return;
        closeAsked = true;
        // Started before CloseMainForm so readMs is counted from the request itself.
        m_sinceClose.start();
        CloseMainForm();
    }

private:
    void tick()
    {
        // Checked before m_done so watching goes on after the driver's own step is finished.
        if (closeAsked && KxnNestedLoop::Depth() > 0) {
            ++ticksWhileLooping;
            if (!m_host || !m_host->isVisible() || !m_form)
                stayedWhileLooping = false;
        }
        if (m_done)
            return;
        switch (m_round.loop) {
        case Loop::Lookup:
            // The first tick that sees the window asks for the close; with BeforeItOpens the
            // request already stands, so later ticks end the window once readMs has passed since
            // it.
            if (TFormLookupWnd *w = openLookupWindow()) {
                if (!closeAsked)
                    askClose();
                else if (m_sinceClose.elapsed() >= m_round.readMs)
                    endLookup(w);
            }
            break;
        case Loop::ContextMenu:
        case Loop::CellEditorMenu:
            if (QMenu *menu = openMenu()) {
                if (!closeAsked)
                    askClose();
                else if (m_sinceClose.elapsed() >= m_round.readMs) {
                    // Set before the key so ticks delivered while Escape is handled do nothing
                    // more.
                    m_done = true;
                    QTest::keyClick(menu, Qt::Key_Escape);
                }
            }
            break;
        case Loop::TreeProgress:
            // The refresh is chosen; the close is asked for at once, before the refresh
            // shows its progress box.
            if (QMenu *menu = openMenu()) {
                QAction *refresh = nullptr;
                for (QAction *a : menu->actions())
                    if (a->text() == QStringLiteral("重新读取资料"))
                        refresh = a;
                // Without the refresh entry the menu is retried on the next tick.
                if (!refresh)
                    return;
                m_done = true;
                menu->setActiveAction(refresh);
                // Chosen with Return, then the close is asked at once; if BeforeItOpens already
                // asked it, askClose does nothing.
                QTest::keyClick(menu, Qt::Key_Return);
                askClose();
            }
            break;
        case Loop::CellRefusal:
        case Loop::EditRefusal:
        case Loop::None:
            break;   // a refusal box asks for the close when it is seen
        }
    }

    void endLookup(TFormLookupWnd *w)
    {
        m_done = true;
        // lookupTakes false: the window is cancelled and nothing is picked.
        if (!m_round.lookupTakes) {
            w->Navigator()->FindButton(QStringLiteral("CANCEL"))->click();   // "取消"
            return;
        }
        QAbstractItemView *view = w->Grid()->view();
        view->setFocus(Qt::OtherFocusReason);
        // End moves to the last record, whose CODE is noted before it is taken back.
        QTest::keyClick(view, Qt::Key_End);
        picked = w->Query()->findField(QStringLiteral("CODE"))->asString();
        w->Navigator()->FindButton(QStringLiteral("CATCH"))->click();   // "取回"
    }

    // A reference: the round must outlive the driver, as *this does in run.
    const OrdersCloseRound &m_round;
    // Guarded pointers turn null when the host or form is destroyed, which tick detects.
    QPointer<QWidget> m_host;
    QPointer<TOrdersForm> m_form;
    QTimer m_timer;
    QElapsedTimer m_sinceClose;
    bool m_done = false;
};

QString answerCaption(Answer answer)
{
    // Yes and No map to their captions; any other answer gives kCancel.
    return answer == Answer::Yes ? kYes : answer == Answer::No ? kNo : kCancel;
}

} // namespace

bool OrdersCloseRound::possible() const
{
    // The rule random and run both apply; Lookup needs any typing, CellRefusal and CellEditorMenu
    // need a changed order.
    switch (loop) {
    case Loop::Lookup: return typing != Typing::Nothing;
    case Loop::CellRefusal:
    case Loop::CellEditorMenu: return typing == Typing::ChangedOrder;
    // The edit refuses its value from an event of its own, after the key: a close asked
    // before it would come first.
    case Loop::EditRefusal: return typing != Typing::Nothing && closeWhen == CloseWhen::WhileOpen;
    // These three loops play with any typing and close timing, which also lets random's redraw
    // loop end.
    case Loop::None:
    case Loop::TreeProgress:
    case Loop::ContextMenu: return true;
    }
    return false;
}

OrdersCloseRound OrdersCloseRound::random(std::mt19937 &generator, int serial)
{
    // A uniform integer from 0 to n-1.
    const auto below = [&generator](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(generator)); };
    OrdersCloseRound r;
    r.mdi = below(2) == 1;
    r.typing = Typing(below(3));
    r.closeWhen = CloseWhen(below(2));
    // Loops are redrawn until the combination is playable.
    do
        r.loop = Loop(below(7));
    while (!r.possible());
    r.answer = Answer(below(3));
    // Takes a customer two times in three.
    r.lookupTakes = below(3) != 0;
    // From 10 to 69 ms.
    r.readMs = 10 + below(60);
    // New orders sort after the others by code; a changed one keeps its lines.
    r.code = (r.typing == Typing::NewOrder ? QStringLiteral("Z%1") : QStringLiteral("Y%1")).arg(serial);
    return r;
}

QString OrdersCloseRound::describe() const
{
    // Indexed by the enums' values, so each array must follow its enum's order.
    static const char *const loops[] = {"no loop", "customer lookup", "a cell's refusal box", "an edit's refusal box",
                                        "the tree list's progress box", "a grid's context menu",
                                        "a cell editor's context menu"};
    static const char *const typings[] = {"nothing typed", "a new order", "the order changed"};
    static const char *const answers[] = {"yes", "no", "cancel"};
    // Reads like "mdi, <typing> (Z7), <loop>", then the lookup's outcome, the close timing and the
    // answer with its delay.
    QString text = QStringLiteral("%1, %2 (%3), %4").arg(QLatin1String(mdi ? "mdi" : "top-level"),
                                                           QLatin1String(typings[int(typing)]), code,
                                                           QLatin1String(loops[int(loop)]));
    if (loop == Loop::Lookup)
        text += QLatin1String(lookupTakes ? " taking a customer" : " cancelled");
    if (loop != Loop::None)
        text += QLatin1String(closeWhen == CloseWhen::WhileOpen ? ", closed while open" : ", closed as it opens");
    return text + QStringLiteral(", %1, read %2 ms").arg(QLatin1String(answers[int(answer)])).arg(readMs);
}

// Returns every failed check; an empty list means the round behaved as answered.
QStringList OrdersCloseRound::run(OrdersProcess &fx) const
{
    QStringList mismatches;
    // Failures are collected rather than stopping the round, so one run reports all of them.
    const auto check = [&mismatches](bool held, const QString &what) {
        if (!held)
            mismatches << what;
    };
    if (!possible())
        return {QStringLiteral("the round cannot be played: ") + describe()};
    const bool typed = typing != Typing::Nothing;
    const bool refusal = isRefusal(loop);
    // With typing, Cancel keeps everything open, and so does Yes when a refused value stands; No,
    // or nothing typed, lets the program end.
    const bool stays = typed && (answer == Answer::Cancel || (answer == Answer::Yes && refusal));
    const bool saved = typed && answer == Answer::Yes && !refusal;
    // Snapshots taken before the form opens.
    const QString ordersBefore = storedOrders(fx);
    const QString linesBefore = storedLines(fx);
    check(fx.launcher()->ProcessCount() == 0, QStringLiteral("a form of an earlier round is still open"));

    PutOffCounter putOffs;
    // A fresh main window each round, destroyed when run returns.
    auto host = std::make_unique<MdiHost>();
    if (!QTest::qWaitForWindowExposed(&host->window))
        return {QStringLiteral("the main window did not show")};
    // Mdi rounds put the form in the host's area; null makes it a top-level window.
    fx.launcher()->SetMdiArea(mdi ? host->area : nullptr);
    QPointer<TOrdersForm> form = fx.openForm();
    if (!form)
        return {QStringLiteral("the orders form did not open")};
    // Activated so the keys that follow reach the form.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        host->area->setActiveSubWindow(sub);
    else
        form->activateWindow();
    // The record shown on opening; a changed order is this one.
    const QString currentERI = form->QryOrders->findField(QStringLiteral("ERI"))->asString();
    const QString othersBefore = storedOrders(fx, QStringLiteral("ERI<>'%1'").arg(currentERI));
    // The customer a saved change keeps when no lookup took another.
    const QString currentCust = fx.value(QStringLiteral("SELECT IFNULL(CUST,'') FROM ORDERS WHERE ERI=?"), {currentERI})
                                    .toString();

    // Queued in the order the boxes come: the refusal box's kOk first, then the question's answer.
    QStringList answers;
    if (refusal)
        answers << kOk;
    if (typed)
        answers << answerCaption(answer);
    BoxAnswerer boxes(fx.sys(), answers);
    boxes.delayMs = readMs;
    // Ticks start now, before any typing.
    LoopDriver driver(*this, &host->window, form);
    // What holds when the question is asked: no loop of the form runs any more (the
    // question's own box is the only one), the loop's window is gone.
    int depthAtQuestion = -1;
    bool loopGoneAtQuestion = false;
    // Only the first question is measured; the refusal box asks for the close while it is still
    // up.
    boxes.seen = [&](const QString &text) {
        if (text == kQuestion && depthAtQuestion < 0) {
            depthAtQuestion = KxnNestedLoop::Depth();
            loopGoneAtQuestion = !openLookupWindow() && !openMenu() && !KxnProgressBox() && openBoxes() == 1;
        } else if (refusal && text == kInvalidInput) {
            driver.askClose();
        }
    };

    // The user types.
    form->EdtCode->setFocus();
    if (typing == Typing::ChangedOrder) {
        // F3 must start editing the current order; the code is then selected and typed over.
        QTest::keyClick(form->EdtCode, Qt::Key_F3);
        check(navigatorOf(form)->isEditing(), QStringLiteral("F3 started no edit"));
        form->EdtCode->setFocus();
        form->EdtCode->selectAll();
        typeText(form->EdtCode, code);
    } else if (typing == Typing::NewOrder) {
        navigatorOf(form)->isContinueInsert = false;
        // F2 starts a new order, with isContinueInsert cleared first.
        QTest::keyClick(form->EdtCode, Qt::Key_F2);
        check(navigatorOf(form)->isEditing(), QStringLiteral("F2 started no order"));
        form->EdtCode->setFocus();
        typeText(form->EdtCode, code);
        // An order is saved with the lines typed into it: the new one gets its item.
        form->PagesLines->setCurrentWidget(form->GridLines);
        form->GridLines->setFocus();
        check(TypeIntoCell(form->GridLines, QStringLiteral("ITEM"), QStringLiteral("A1")),
              QStringLiteral("the new order's line took no item"));
        form->EdtCode->setFocus();
    }
    // Typing failures end the round before any close is asked.
    if (!mismatches.isEmpty())
        return mismatches;

    // The loop opens; the close comes.
    if (closeWhen == CloseWhen::BeforeItOpens && loop != Loop::None)
        driver.askClose();
    // With BeforeItOpens the close is already pending as the loop below opens, and the driver
    // waits readMs from that request.
    switch (loop) {
    case Loop::None:
        driver.askClose();
        break;
    case Loop::Lookup:
        form->EdtCust->setFocus();
        // Shift+F4 on the customer edit is expected to open the lookup window, which the driver
        // waits for.
        QTest::keyClick(form->EdtCust, Qt::Key_F4, Qt::ShiftModifier);
        break;
    case Loop::CellRefusal:
        form->PagesLines->setCurrentWidget(form->GridLines);
        // The refused value goes into the current line's PRICE cell and Enter leaves the editor.
        check(TypeIntoCell(form->GridLines, QStringLiteral("PRICE"), kRefused), QStringLiteral("no cell took typing"));
        break;
    case Loop::EditRefusal:
        form->EdtAmount->setFocus();
        form->EdtAmount->selectAll();
        typeText(form->EdtAmount, kRefused);
        // Tab leaves the amount edit with the refused value in it.
        QTest::keyClick(form->EdtAmount, Qt::Key_Tab);
        break;
    case Loop::TreeProgress:
        form->PagesLines->setCurrentWidget(form->TreeLines);
        // The driver picks the refresh entry from this menu.
        askContextMenu(form->TreeLines);
        break;
    case Loop::ContextMenu:
        form->PagesLines->setCurrentWidget(form->GridLines);
        askContextMenu(form->GridLines->view());
        break;
    case Loop::CellEditorMenu: {
        // The menu belongs to the editor: a close carried out under it frees both.
        form->PagesLines->setCurrentWidget(form->GridLines);
        // The PRICE cell's editor is opened without typing and the menu is asked on the editor
        // itself.
        QLineEdit *editor = form->GridLines->setFocusedColumn(form->GridLines->columnByFieldName(QStringLiteral("PRICE")))
            ? OpenFocusedCellEditor(form->GridLines)
            : nullptr;
        check(editor != nullptr, QStringLiteral("no cell editor opened"));
        if (editor)
            askContextMenu(editor);
        break;
    }
    }

    check(QTest::qWaitFor([&driver] { return driver.closeAsked; }, kWaitMs), QStringLiteral("the close was never asked"));
    // With typing the save question must come; without it the program must end with no question.
    if (typed)
        check(QTest::qWaitFor([&boxes] { return boxes.texts.contains(kQuestion); }, kWaitMs),
              QStringLiteral("the save question never came: ") + boxes.texts.join(u'|'));
    else
        check(QTest::qWaitFor([&host] { return !host->window.isVisible(); }, kWaitMs),
              QStringLiteral("the main window did not close"));
    // With readMs 25 this waits 90 ms.
    QTest::qWait(2 * readMs + 40);   // the answer has been acted on

    // While any loop ran, the host and the form were there; the close waited for the
    // loops, and only for them; the question came after them.
    check(driver.stayedWhileLooping, QStringLiteral("the main window or the form went while a loop ran"));
    if (loop != Loop::None && loop != Loop::TreeProgress)   // a refresh may end before the next tick
        check(driver.ticksWhileLooping > 0, QStringLiteral("no loop ran after the close was asked"));
    // A put-off is logged per postponed close: none when no loop ran, at least one otherwise.
    if (loop == Loop::None)
        check(g_putOffs == 0, QStringLiteral("the close waited with no loop running"));
    else
        check(g_putOffs > 0, QStringLiteral("the close did not wait for the loop"));
    if (typed) {
        // Depth 1 means only the question box's own loop was running.
        check(depthAtQuestion == 1, QStringLiteral("the question came with %1 loops running").arg(depthAtQuestion));
        check(loopGoneAtQuestion, QStringLiteral("the question came with the loop's window open"));
        const QStringList expected = refusal ? QStringList{kInvalidInput, kQuestion} : QStringList{kQuestion};
        // Only the leading boxes are compared; any box after them is not checked.
        check(boxes.texts.mid(0, expected.size()) == expected,
              QStringLiteral("boxes: ") + boxes.texts.join(u'|'));
    } else {
        // Nothing typed: no box at all.
        check(boxes.texts.isEmpty(), QStringLiteral("boxes with nothing typed: ") + boxes.texts.join(u'|'));
    }
    if (loop == Loop::Lookup && lookupTakes)
        check(!driver.picked.isEmpty(), QStringLiteral("the lookup window gave no customer"));

    // The stored rows are as answered.
    const QString pickedCust = loop == Loop::Lookup && lookupTakes ? driver.picked : QString();
    // A saved new order leaves the others unchanged and is stored once, with the taken customer if
    // any.
    if (saved && typing == Typing::NewOrder) {
        check(storedOrders(fx, QStringLiteral("CODE<>'%1'").arg(code)) == ordersBefore,
              QStringLiteral("the orders besides the new one changed"));
        check(fx.value(QStringLiteral("SELECT COUNT(*) FROM ORDERS WHERE CODE=?"), {code}).toInt() == 1,
              QStringLiteral("the new order was not saved"));
        if (!pickedCust.isEmpty())
            check(fx.value(QStringLiteral("SELECT CUST FROM ORDERS WHERE CODE=?"), {code}).toString() == pickedCust,
                  QStringLiteral("the new order's customer is not the one taken"));
    } else if (saved) {
        // A saved change: with code Y7, no lookup and customer C1 stored before, the row must read
        // "Y7|C1".
        check(storedOrders(fx, QStringLiteral("ERI<>'%1'").arg(currentERI)) == othersBefore,
              QStringLiteral("the orders besides the changed one changed"));
        const QString row = fx.value(QStringLiteral("SELECT CODE||'|'||IFNULL(CUST,'') FROM ORDERS WHERE ERI=?"),
                                     {currentERI})
                                .toString();
        check(row == code + u'|' + (pickedCust.isEmpty() ? currentCust : pickedCust),
              QStringLiteral("the changed order is stored as %1").arg(row));
    } else {
        // Unsaved: every order as before.
        check(storedOrders(fx) == ordersBefore, QStringLiteral("the orders changed: ") + storedOrders(fx));
    }
    // (The line typed into a new order is left out.)
    check(storedLines(fx, typing == Typing::NewOrder ? code : QString()) == linesBefore,
          QStringLiteral("the lines changed: ") + storedLines(fx));

    // The windows are as answered.
    check(host->window.isVisible() == stays, QStringLiteral("the main window is %1").arg(host->window.isVisible() ? "open" : "closed"));
    // The guarded form is null once it is closed.
    check(bool(form) == stays, QStringLiteral("the form is %1").arg(form ? "open" : "gone"));
    check(fx.launcher()->ProcessCount() == (stays ? 1 : 0), QStringLiteral("%1 processes open").arg(fx.launcher()->ProcessCount()));
    // A kept form is still editing and still shows the typed code and the taken customer.
    if (stays && form) {
        check(navigatorOf(form)->isEditing(), QStringLiteral("the kept order is no longer being typed"));
        check(form->EdtCode->text() == code, QStringLiteral("the kept order's code is ") + form->EdtCode->text());
        if (!pickedCust.isEmpty())
            check(form->EdtCust->text() == pickedCust, QStringLiteral("the kept order's customer is ") + form->EdtCust->text());
    }

    // Whatever stayed: asked again, the order is dropped and the program ends.
    if (host->window.isVisible()) {
        // No answers up to three boxes, so whatever is left is dropped.
        boxes.answers = {kNo, kNo, kNo};
        CloseMainForm();
        check(QTest::qWaitFor([&host] { return !host->window.isVisible(); }, kWaitMs),
              QStringLiteral("asked again, the main window did not close"));
        QTest::qWait(2 * readMs + 40);
        check(!form, QStringLiteral("asked again, the form did not close"));
        if (!saved)
            check(storedOrders(fx) == ordersBefore, QStringLiteral("the dropped order was stored"));
    }
    // Message boxes are answered automatically while closing; both globals are restored afterwards
    // so later rounds see their earlier values.
    if (form || fx.launcher()->ProcessCount() > 0) {
        // Left open by a failed check: closed without asking, for the next round.
        const bool autoAnswer = std::exchange(MsgBoxAutoAnswer, true);
        const int preset = std::exchange(MsgBoxAnswer, 7);
        fx.launcher()->CloseAll();
        MsgBoxAutoAnswer = autoAnswer;
        MsgBoxAnswer = preset;
    }
    return mismatches;
}
