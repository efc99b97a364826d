#pragma once

// A user typing orders by keys, drawn at random from a seed, against a model of what the
// user typed: on the orders form opened through the launcher the user starts new orders
// (F2), edits (F3), clones (F5), deletes (F4), saves (F7) and cancels; in the lines' grid
// the user types and pastes cells (ending them with Enter, Tab or Esc), inserts rows
// (Insert), adds rows by Enter past the last cell, takes untouched rows away (Esc) and
// deletes rows (Ctrl+Delete). The model keeps the rows as the user made them (a row is a
// line once it has an item) and says what each key does to them:
//
//   - after every step the grid shows the model's rows (item and quantity, in order);
//   - after every F7 the database holds the model's lines (the rows with an item, in their
//     order, under the order's code); a row holding a value but no item refuses the save
//     with "品号 不可空白！" and, when there is no line, the save is refused with
//     "明细资料不可空白 !": nothing is written and the rows stay as they were;
//   - after F4 the order and its lines are gone.
//
//   KxMsgBoxRecorder boxes(6);
//   OrdersProcess fx; fx.seedOrders(4, 2);
//   TOrdersForm *form = fx.openForm();
//   OrdersTyping typing(fx, form, boxes, seed, {});
//   const OrdersTyping::Report r = typing.run(300);
//   // r.mismatches is empty when every check held

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class KxMsgBoxRecorder;
class OrdersProcess;
class TOrdersForm;

class OrdersTyping
{
public:
    struct Options
    {
        // The grid's serial number and item in a fixed band, the rest beside it.
        bool frozenBand = false;
    };

    struct Report
    {
        int steps = 0;
        int saves = 0;            // saves that stored
        int refusedSaves = 0;     // saves refused (no line, or a row without its item)
        QStringList mismatches;   // the step, what was checked, what differed
        QMap<QString, int> actions;
    };

    OrdersTyping(OrdersProcess &fx, TOrdersForm *form, KxMsgBoxRecorder &boxes, quint32 seed, Options options);
    ~OrdersTyping();
    OrdersTyping(const OrdersTyping &) = delete;
    OrdersTyping &operator=(const OrdersTyping &) = delete;

    Report run(int steps, bool stopAtFirst = false);

private:
    class Steps;
    std::unique_ptr<Steps> m_steps;
};
