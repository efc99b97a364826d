#pragma once

// The life of orders as users live it: random sequences of what a user does on the orders
// form opened through the launcher (new, clone, edit the head, add, change and delete
// lines and clauses, save, cancel, delete, move, refresh, a save the database refuses) and
// of what another program does meanwhile on the same catalogue (a second process changing,
// deleting or adding orders), all drawn from one seed. After every step the database and
// the form are checked:
//
//   - what the form shows (the order, its lines, its clauses, the list of orders the record
//     navigator moves through) equals a fresh read of the database, whenever the form has
//     read since the other program last wrote;
//   - no line and no clause is left without its order;
//   - a save holds afterwards what the user had typed (a row without an item is no line),
//     and leaves no change pending in any data set of the document;
//   - a clone shows its source's lines, in their order, and, saved before its lines change,
//     stores them;
//   - a refused save (the database refuses it, or another program changed the order meanwhile)
//     leaves the database as it was.
//
//   KxMsgBoxRecorder boxes(6);
//   OrdersProcess fx; fx.seedOrders(6, 2);
//   TOrdersForm *form = fx.openForm();
//   OrdersLifeCycle life(fx, form, boxes, seed);
//   const OrdersLifeCycle::Report r = life.run(300);
//   // r.mismatches is empty when every check held
//
// Boxes are answered by the recorder (Yes to every question); the form's record navigator
// does not start the next order by itself after a save.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <random>

class KxMsgBoxRecorder;
class OrdersProcess;
class SqlPeer;
class TOrdersForm;

class OrdersLifeCycle
{
public:
    struct Report
    {
        int steps = 0;
        // One line per check that failed: the step, what was checked, what differed.
        QStringList mismatches;
        // How often each kind of step ran.
        QMap<QString, int> actions;
        // How often each catalogue trigger changed another order ("rename", "delete", "add").
        QMap<QString, int> triggered;
    };

    struct Options
    {
        // Triggers of the catalogue that change other orders when an order or a line is
        // written, whoever writes it (the form's saves and the other program's alike):
        // rename one, delete one with its lines and clauses, add one.
        bool catalogueTriggers = false;
    };

    OrdersLifeCycle(OrdersProcess &fx, TOrdersForm *form, KxMsgBoxRecorder &boxes, quint32 seed);
    // Several forms of the program on the orders (each opened through the launcher, side
    // by side in an MDI host or top-level): a user goes from one to another now and then,
    // and each step is taken and checked on the form the user is at. A form is checked
    // against the database once it has read since another form or program wrote.
    OrdersLifeCycle(OrdersProcess &fx, const QList<TOrdersForm *> &forms, KxMsgBoxRecorder &boxes, quint32 seed,
                    Options options);
    ~OrdersLifeCycle();
    OrdersLifeCycle(const OrdersLifeCycle &) = delete;
    OrdersLifeCycle &operator=(const OrdersLifeCycle &) = delete;

    // Runs `steps` steps, checking after each; stops after the first step with a mismatch
    // when stopAtFirst (its mismatches are all reported).
    Report run(int steps, bool stopAtFirst = false);

    // The customer code whose orders the database refuses (a trigger of the catalogue).
    static QString refusedCustomer() { return QStringLiteral("ZZ"); }

private:
    class Steps;
    std::unique_ptr<Steps> m_steps;
};
