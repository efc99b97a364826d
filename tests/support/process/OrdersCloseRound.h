#pragma once

// One end of the program met by the orders form in the middle of a loop of its own, as a
// user meets it: the form is opened through the launcher (a window of its own beside the
// main window, or in the main window's MDI area), an order is typed (a new one, the current
// one changed, or nothing), a loop of the form is opened (the customer lookup, a refusal
// box of a grid cell or of an edit, the tree list's progress box, a grid's context menu, the
// context menu of a grid cell's open editor),
// the framework's CloseMainForm arrives while the loop runs (or just before it starts, so
// that the loop itself delivers it), the loop is ended as a user ends it, and the save
// question is answered by a click. run() then checks what must hold and answers the
// mismatches (empty when everything held):
//
//   - while any loop of the form ran after CloseMainForm, the main window and the form
//     were there; the close was put off while a loop ran, and only then;
//   - the question came once no loop of the form ran (its own box the only one) and the
//     loop's window (the lookup window, the menu, the progress box, the refusal box) had gone; the boxes were the refusal (when there was one), then the
//     question (when an order was typed);
//   - the stored orders and lines are the ones before, with the typed order saved when the
//     answer was Yes and nothing refused stood in its way;
//   - the main window and the form are there exactly when the answer kept them (Cancel, or
//     Yes with a value still refused), the order then still being typed; asked again and
//     answered No, the program ends.
//
//   OrdersProcess fx(OrdersProcess::StartUp::Framework);   // the lookup window registered
//   fx.seedOrders(2, 2);
//   OrdersPanels::seed(fx);   // the customers' lookup definition
//   OrdersCloseRound round;
//   round.loop = OrdersCloseRound::Loop::Lookup;
//   round.answer = OrdersCloseRound::Answer::Yes;
//   const QStringList mismatches = round.run(fx);   // empty: every rule held
//
// random() draws a round from a generator; rounds may follow one another on the same
// process (each opens its own main window and form).

#include <QString>
#include <QStringList>

#include <random>

class OrdersProcess;

class OrdersCloseRound
{
public:
    enum class Loop { None, Lookup, CellRefusal, EditRefusal, TreeProgress, ContextMenu, CellEditorMenu };
    enum class Typing { Nothing, NewOrder, ChangedOrder };
    enum class Answer { Yes, No, Cancel };
    // When CloseMainForm comes: while the loop is open, or just before the key or click
    // that opens it (the loop delivers it).
    enum class CloseWhen { WhileOpen, BeforeItOpens };

    bool mdi = false;
    Typing typing = Typing::ChangedOrder;
    Loop loop = Loop::None;
    CloseWhen closeWhen = CloseWhen::WhileOpen;
    Answer answer = Answer::Yes;
    // The lookup window: a customer taken (the last listed) or the window cancelled.
    bool lookupTakes = true;
    // How long the user reads a box, and leaves a loop open after the close was asked.
    int readMs = 80;
    // The code typed for the order.
    QString code = QStringLiteral("E777");

    // Whether the loop can be opened with that typing (a refusal and the lookup need an
    // order being typed; the cell refusal a changed order, whose lines the grid shows).
    bool possible() const;
    static OrdersCloseRound random(std::mt19937 &generator, int serial);
    QString describe() const;

    QStringList run(OrdersProcess &fx) const;
};
