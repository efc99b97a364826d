/*
 * Drives the orders form with random keystrokes and clicks from a seeded generator, and after each
 * step checks that the lines grid and the database agree with a model of the rows the user typed.
 * Steps holds that model (m_rows, m_code) and picks a weighted action: browseStep when the orders
 * query is in state 1, editStep otherwise. It sends the action's keys through QTest, then check()
 * compares the grid with the stored lines while browsing, or with the model while editing.
 * Mismatches carry the texts of the boxes shown and a trail of the last steps, and resync() copies
 * the form's rows back into the model. OrdersTyping only forwards to one Steps held behind a
 * unique_ptr.
 */
#include "tests/support/process/OrdersTyping.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridColumn.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Field.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// The item codes that typing and pasting choose from, uniformly through pickOf.
const QStringList kTypingItems{QStringLiteral("A1"), QStringLiteral("A10"), QStringLiteral("B2")};
// The customer codes editHead types into the order's customer box; the same three codes the
// fixture stores in CUSTOMER.
const QStringList kTypingCustomers{QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C10")};

// A row of the lines' grid as the user made it: a line once it has an item.
struct TypedRow
{
    // qty starts as "0", the quantity a new row is given, so an untyped row's text() is "×0" and
    // matches what shownRows reads from the grid.
    QString item, qty = QStringLiteral("0");
    bool priced = false;   // a price other than zero is on the row (the stored lines have one)
    bool fresh = false;    // added since the order was read (not stored yet)
    // As a new row is given it (no item, the quantity and price zero).
    bool blank() const { return item.isEmpty() && (qty.isEmpty() || qty == QLatin1String("0")) && !priced; }
    // For item A1 and quantity 5 this gives "A1×5", the same form shownRows builds from the grid.
    QString text() const { return item + u'×' + qty; }
};

// A row added during this edit; fresh marks it as not stored, which insertRow and escOnRow use to
// tell the form's own empty row from a typed one.
TypedRow newRow()
{
    TypedRow r;
    r.fresh = true;
    return r;
}

// With linesOnly, rows without an item are dropped, as a save is expected to drop them: rows A1×3
// and ×0 give [A1×3], or [A1×3, ×0] without linesOnly.
QStringList rowTexts(const QList<TypedRow> &rows, bool linesOnly)
{
    QStringList out;
    for (const TypedRow &r : rows)
        if (!linesOnly || !r.item.isEmpty())
            out << r.text();
    return out;
}

} // namespace

// One run's state: the random generator, the model of the typed rows, and the mismatches and trail
// of the current step.
class OrdersTyping::Steps
{
public:
    // The navigator comes from the form's NavOrders and is kept for the Cancel button that
    // cancel() clicks.
    Steps(OrdersProcess &fx, TOrdersForm *form, KxMsgBoxRecorder &boxes, quint32 seed, Options options)
        : m_fx(fx), m_form(form), m_boxes(boxes), m_rng(seed), m_seed(seed), m_options(options)
    {
        m_nav = static_cast<KxnDBNavigator *>(form->NavOrders);
        m_nav->isContinueInsert = false;
        // Every box the form asks for is answered with 6, while its text stays in requests for the
        // checks of the step.
        m_boxes.answerWith = [](const KxMsgBoxRequest &) { return 6; };
        // With frozenBand, SERIAL and ITEM sit in band 0 and QTY and PRICE in band 1, so an edit
        // may open in either view; openEditor looks in both.
        if (m_options.frozenBand) {
            KxnDBGrid *grid = form->GridLines;
            grid->SetBandCount(2);
            grid->columnByFieldName(QStringLiteral("SERIAL"))->setBandIndex(0);
            grid->columnByFieldName(QStringLiteral("ITEM"))->setBandIndex(0);
            grid->columnByFieldName(QStringLiteral("QTY"))->setBandIndex(1);
            grid->columnByFieldName(QStringLiteral("PRICE"))->setBandIndex(1);
        }
    }

    // Each step clears the recorded boxes and mismatches, runs one browsing or editing action,
    // counts it under its name in the report, and then checks the form.
    Report run(int steps, bool stopAtFirst)
    {
        Report report;
        for (int i = 0; i < steps; ++i) {
            // m_form is a QPointer, so it reads null once the form is destroyed; a hidden form
            // ends the run as well.
            if (!m_form || !m_form->isVisible()) {
                report.mismatches << QStringLiteral("step %1: the orders form is gone").arg(i);
                break;
            }
            m_boxes.requests.clear();
            m_mismatches.clear();
            m_step = QStringLiteral("step %1 (seed %2)").arg(i).arg(m_seed);
            QString action;
            // A throw, such as a failed query in storedRows, becomes a mismatch of this step
            // instead of ending the run.
            try {
                action = browsing() ? browseStep() : editStep();
            } catch (const std::exception &e) {
                mismatch(QStringLiteral("the step threw: ") + QString::fromUtf8(e.what()));
            }
            m_step += u' ' + action;
            report.actions[action] += 1;
            // A save counts as stored or refused by m_lastSaveStored, which save() sets.
            if (action == QLatin1String("save"))
                (m_lastSaveStored ? report.saves : report.refusedSaves) += 1;
            check();
            // Counts the steps that ran; a break on a vanished form leaves it at the previous
            // count.
            report.steps = i + 1;
            // A trail entry reads, for example, "step 4 (seed 7) save -> state 1, rows [A1×3]".
            m_trail << m_step + QStringLiteral(" -> state %1, rows [%2]").arg(state()).arg(shownRows().join(u','));
            // Only the last 14 entries are kept for the reports.
            if (m_trail.size() > 14)
                m_trail.removeFirst();
            if (!m_mismatches.isEmpty()) {
                for (const QString &m : std::as_const(m_mismatches))
                    report.mismatches << m_step + QStringLiteral(": ") + m + QStringLiteral("\n  after: ")
                                             + m_trail.join(QStringLiteral("\n         "));
                // The model follows the form again, so that the next steps are checked.
                resync();
                // stopAtFirst ends the run after the first step with a mismatch, once its
                // mismatches are reported.
                if (stopAtFirst)
                    break;
            }
        }
        return report;
    }

private:
    // --- the form -------------------------------------------------------------------------

    int state() const { return GetOrdPropDef(m_form->QryOrders, QStringLiteral("DataState"), 1); }
    // State 1 counts as browsing; every other state of QryOrders counts as editing.
    bool browsing() const { return state() == 1; }
    // Uniform in 0..n-1; n must be at least 1, which each caller keeps.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    // True for 55 of the 100 values 0..99 when percent is 55.
    bool chance(int percent) { return pick(100) < percent; }
    template<typename T> const T &pickOf(const QList<T> &list) { return list.at(pick(int(list.size()))); }
    KxnDBGrid *grid() const { return m_form->GridLines; }
    kx::DataSet *lines() const { return m_form->QryLines; }

    // Sends the key to the focused widget, as a real key press goes, and to the form when nothing
    // has focus.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : static_cast<QWidget *>(m_form.data()), k, mods);
    }

    // Empty when QryOrders is closed, has no ERI field or holds no record; browseStep takes this
    // as having no order to act on.
    QString currentERI() const
    {
        KxnQuery *o = m_form->QryOrders;
        const kx::Field *f = o->active() ? o->findField(QStringLiteral("ERI")) : nullptr;
        return f && !o->isEmpty() ? f->asString() : QString();
    }

    // The rows the grid shows, "item×qty" in order.
    QStringList shownRows() const
    {
        QStringList out;
        kx::DataSet *q = lines();
        const kx::Field *item = q->active() ? q->findField(QStringLiteral("ITEM")) : nullptr;
        const kx::Field *qty = q->active() ? q->findField(QStringLiteral("QTY")) : nullptr;
        // An empty list when the lines query is closed or lacks ITEM or QTY; rows come in dataset
        // order, unsaved rows included.
        for (int row = 0; item && qty && row < q->rowCount(); ++row)
            out << q->valueAt(row, item).toString().trimmed() + u'×' + q->valueAt(row, qty).toString();
        return out;
    }

    // The stored lines of an order, in their order.
    QList<TypedRow> storedRows(const QString &eri) const
    {
        // Reads through the TOVIN connection, outside the form's datasets, so it sees only what
        // was written.
        QList<TypedRow> out;
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("TOVIN"));
        QSqlQuery q(db);
        // ITEM is trimmed and NULLs become '' so that the texts compare with shownRows; SERIAL
        // orders the lines, with ERI breaking ties.
        if (!KxSql::exec(db, q,
                         QStringLiteral("SELECT TRIM(IFNULL(ITEM,'')), IFNULL(QTY,''), PRICE FROM ORDERLINE WHERE MASTERI=? "
                                        "ORDER BY SERIAL, ERI"),
                         {eri}))
            throw std::runtime_error(q.lastError().text().toStdString());
        while (q.next()) {
            TypedRow r;
            r.item = q.value(0).toString();
            r.qty = q.value(1).toString();
            // A NULL or zero price counts as unpriced, which lets blank() take the row as
            // untouched.
            r.priced = !q.value(2).isNull() && q.value(2).toDouble() != 0;
            out << r;
        }
        return out;
    }

    QVariant value(const QString &sql, const QVariantList &bindings = {}) const { return m_fx.value(sql, bindings); }

    // Every order as ERI|CODE and every line as ERI|MASTERI|SERIAL|ITEM|QTY, joined by '#', the
    // two halves joined by '@'; an equal snapshot before and after a refused save means none of
    // these columns changed.
    QString snapshot() const
    {
        return value(QStringLiteral("SELECT group_concat(R, '#') FROM (SELECT ERI || '|' || IFNULL(CODE,'') AS R FROM "
                                    "ORDERS ORDER BY ERI)"))
                   .toString()
               + u'@'
               + value(QStringLiteral("SELECT group_concat(R, '#') FROM (SELECT ERI || '|' || MASTERI || '|' || "
                                      "IFNULL(SERIAL,'') || '|' || IFNULL(ITEM,'') || '|' || IFNULL(QTY,'') AS R FROM "
                                      "ORDERLINE ORDER BY ERI)"))
                     .toString();
    }

    // Progress boxes are left out, so the checks see only boxes with a message for the user.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const KxMsgBoxRequest &r : std::as_const(m_boxes.requests))
            if (!r.progress)
                texts << r.text;
        return texts;
    }

    // The texts of the step's boxes are added to the mismatch, for example "... (boxes: X; Y)".
    void mismatch(const QString &what)
    {
        QString text = what;
        const QStringList shown = boxTexts();
        if (!shown.isEmpty())
            text += QStringLiteral(" (boxes: ") + shown.join(QStringLiteral("; ")) + u')';
        m_mismatches << text;
    }

    // The grid's row made current, the grid focused (as a click on the row does): an open
    // cell editor stores its text and closes.
    void goToRow(int row)
    {
        // Focus goes to the grid first, as a click does, so that an open editor stores its text
        // before the row moves.
        grid()->setFocus(Qt::MouseFocusReason);
        // setRecNo counts from 1, so row 0 becomes record 1; a row out of range only moves the
        // focus.
        if (row >= 0 && row < lines()->rowCount())
            lines()->setRecNo(row + 1);
        // Lets the focus change and the row move take effect before the next key is sent.
        QApplication::processEvents();
    }

    int currentRow() const { return lines()->active() ? lines()->currentRow() : -1; }

    // Returns the line edit of whichever view, main or frozen, is editing; null when neither has a
    // line edit open.
    QLineEdit *openEditor() const
    {
        for (KxDBGridView *v : {grid()->view(), grid()->frozenView()}) {
            auto *delegate = qobject_cast<KxGridDelegate *>(v->itemDelegate());
            if (v->isEditing() && delegate)
                if (auto *line = qobject_cast<QLineEdit *>(delegate->openEditor()))
                    return line;
        }
        return nullptr;
    }

    // --- browsing ---------------------------------------------------------------------------

    QString browseStep()
    {
        // Weights: new is 8 below 12 orders and 2 from then on; clone needs a record and fewer
        // than 12 orders; delete needs a record and more than 3; a weight of 0 is never chosen.
        const int orders = value(QStringLiteral("SELECT COUNT(*) FROM ORDERS")).toInt();
        const bool hasRecord = !currentERI().isEmpty();
        struct Choice { const char *name; int weight; std::function<void()> run; };
        const std::vector<Choice> choices{
            {"new", orders < 12 ? 8 : 2, [this] { startNew(); }},
            {"edit", hasRecord ? 14 : 0, [this] { startEdit(); }},
            {"clone", hasRecord && orders < 12 ? 5 : 0, [this] { startClone(); }},
            {"delete", hasRecord && orders > 3 ? 3 : 0, [this] { deleteOrder(); }},
            {"move", hasRecord ? 6 : 0, [this] { move(); }},
        };
        return choose(choices);
    }

    // Weighted choice: with weights 8, 14, 5, 3, 6 the total is 36; a pick of 20 passes new (20 ≥
    // 8, leaving 12) and lands on edit (12 < 14). The total must be at least 1; both callers give
    // one choice a fixed positive weight.
    template<typename C> QString choose(const std::vector<C> &choices)
    {
        int total = 0;
        for (const C &c : choices)
            total += c.weight;
        int at = pick(total);
        for (const C &c : choices) {
            if (at < c.weight) {
                c.run();
                return QString::fromUtf8(c.name);
            }
            at -= c.weight;
        }
        return {};
    }

    // F2 from the code box starts an order; its code is typed into the box and confirmed with
    // Return.
    void startNew()
    {
        m_form->EdtCode->setFocus(Qt::MouseFocusReason);
        key(Qt::Key_F2);
        if (browsing()) {
            mismatch(QStringLiteral("F2 started no order"));
            return;
        }
        // Codes come from a counter per run, padded to five digits: the third new order is T00003.
        m_code = QStringLiteral("T%1").arg(++m_codes, 5, 10, QLatin1Char('0'));
        QLineEdit *code = m_form->EdtCode;
        code->setFocus(Qt::MouseFocusReason);
        code->selectAll();
        QTest::keyClicks(code, m_code);
        QTest::keyClick(code, Qt::Key_Return);
        // The new order comes with one row to type into.
        m_rows = {newRow()};
    }

    // The ERI is read before F3 so that the model takes the stored lines of the order being
    // edited.
    void startEdit()
    {
        const QString eri = currentERI();
        m_form->EdtCode->setFocus(Qt::MouseFocusReason);
        key(Qt::Key_F3);
        if (browsing()) {
            mismatch(QStringLiteral("F3 started no edit"));
            return;
        }
        // m_code takes the stored code, so that save compares against it when the head is left
        // alone.
        m_code = m_form->QryOrders->findField(QStringLiteral("CODE"))->asString();
        m_rows = storedRows(eri);
        if (m_rows.isEmpty()) {
            // An order without lines gets a row to type into.
            m_rows = {newRow()};
        }
    }

    void startClone()
    {
        // The clone shows its source's lines as they are stored, and no other row (checked
        // after the step).
        const QString eri = currentERI();
        // Half the time the clone starts from a row of the lines grid; qMax keeps pick's argument
        // at 1 when the order has no lines.
        if (chance(50))
            goToRow(pick(qMax(1, lines()->rowCount())));
        else
            m_form->EdtCode->setFocus(Qt::MouseFocusReason);
        key(Qt::Key_F5);
        if (browsing()) {
            mismatch(QStringLiteral("F5 started no clone"));
            return;
        }
        m_code = m_form->QryOrders->findField(QStringLiteral("CODE"))->asString();
        m_rows = storedRows(eri);
        // The copied lines are not yet stored under the clone, so each counts as added.
        for (TypedRow &r : m_rows)
            r.fresh = true;
        if (m_rows.isEmpty()) {
            m_rows = {newRow()};
        }
    }

    // F4 with the box answered 6; the order and its lines are then expected gone from the
    // database, while the model stays as it is, since browsing checks the grid against the
    // database.
    void deleteOrder()
    {
        const QString eri = currentERI();
        m_form->EdtCode->setFocus(Qt::MouseFocusReason);
        key(Qt::Key_F4);
        if (value(QStringLiteral("SELECT COUNT(*) FROM ORDERS WHERE ERI=?"), {eri}).toInt() != 0)
            mismatch(QStringLiteral("F4 left the order %1").arg(eri));
        if (value(QStringLiteral("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI=?"), {eri}).toInt() != 0)
            mismatch(QStringLiteral("F4 left lines of the order %1").arg(eri));
    }

    // Ctrl+B, L, N or E from the code box; whatever record becomes current, check compares the
    // grid with its stored lines.
    void move()
    {
        static const Qt::Key keys[] = {Qt::Key_B, Qt::Key_L, Qt::Key_N, Qt::Key_E};
        m_form->EdtCode->setFocus(Qt::MouseFocusReason);
        key(keys[pick(4)], Qt::ControlModifier);
    }

    // --- editing ----------------------------------------------------------------------------

    QString editStep()
    {
        // Actions on a row need at least one model row; Insert, editing the head, save and cancel
        // are always possible.
        const bool hasRow = !m_rows.isEmpty();
        struct Choice { const char *name; int weight; std::function<void()> run; };
        const std::vector<Choice> choices{
            {"type a cell, Enter", hasRow ? 20 : 0, [this] { typeCell(Qt::Key_Return, false); }},
            {"type a cell, Tab", hasRow ? 5 : 0, [this] { typeCell(Qt::Key_Tab, false); }},
            {"paste into a cell", hasRow ? 5 : 0, [this] { typeCell(Qt::Key_Return, true); }},
            {"type a cell, Esc", hasRow ? 4 : 0, [this] { typeCell(Qt::Key_Escape, false); }},
            {"Insert", 8, [this] { insertRow(); }},
            {"Enter past the last cell", hasRow ? 5 : 0, [this] { enterPastTheLastCell(); }},
            {"Esc on a row", hasRow ? 6 : 0, [this] { escOnRow(); }},
            {"delete a row", hasRow ? 4 : 0, [this] { deleteRow(); }},
            {"edit the head", 4, [this] { editHead(); }},
            {"save", 14, [this] { save(); }},
            {"cancel", 2, [this] { cancel(); }},
        };
        return choose(choices);
    }

    // Picks a row and, 55 times in 100, its ITEM cell with a listed code, otherwise its QTY cell
    // with a number from 1 to 99.
    void typeCell(Qt::Key finish, bool paste)
    {
        const int row = pick(int(m_rows.size()));
        goToRow(row);
        const bool item = chance(55);
        const QString column = item ? QStringLiteral("ITEM") : QStringLiteral("QTY");
        const QString text = item ? pickOf(kTypingItems) : QString::number(1 + pick(99));
        if (!grid()->setFocusedColumn(grid()->columnByFieldName(column))) {
            mismatch(QStringLiteral("no cell %1 on row %2").arg(column).arg(row));
            return;
        }
        grid()->editCurrent();
        QLineEdit *editor = openEditor();
        if (!editor) {
            mismatch(QStringLiteral("no editor opened on %1 of row %2").arg(column).arg(row));
            return;
        }
        editor->selectAll();
        // The model keeps only the first text on the row, so the check fails when a paste adds
        // rows or keeps the lines after it.
        if (paste) {
            // Copied from a list: the text and the lines after it.
            QGuiApplication::clipboard()->setText(text + QStringLiteral("\r\n") + pickOf(kTypingItems) + u'\n');
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        } else {
            // Each character goes as a key event carrying its text only.
            for (const QChar c : text)
                QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        if (finish == Qt::Key_Escape) {
            // Esc as often as it takes the editor away (the first may close the code list).
            for (int i = 0; i < 3 && openEditor(); ++i)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : editor, Qt::Key_Escape);
            if (openEditor())
                mismatch(QStringLiteral("Esc left the cell editor open"));
            return;
        }
        QTest::keyClick(editor, finish);
        // The model takes the text only when the cell was left with Enter or Tab.
        TypedRow &r = m_rows[row];
        (item ? r.item : r.qty) = text;
    }

    void insertRow()
    {
        // With no model row, Insert is pressed with the grid focused and the model takes one new
        // row.
        if (m_rows.isEmpty()) {
            grid()->setFocus(Qt::MouseFocusReason);
            QApplication::processEvents();
            key(Qt::Key_Insert);
            m_rows = {newRow()};
            return;
        }
        // Insert on a random row; the model puts the new row at that row's index.
        const int row = pick(int(m_rows.size()));
        goToRow(row);
        key(Qt::Key_Insert);
        // A new row nobody typed into is the row the key would add.
        if (m_rows.at(row).fresh && m_rows.at(row).blank())
            return;
        m_rows.insert(row, newRow());
    }

    // Return in the PRICE cell of the last row is expected to add a new row after it.
    void enterPastTheLastCell()
    {
        goToRow(int(m_rows.size()) - 1);
        if (!grid()->setFocusedColumn(grid()->columnByFieldName(QStringLiteral("PRICE")))) {
            mismatch(QStringLiteral("no price cell on the last row"));
            return;
        }
        grid()->editCurrent();
        key(Qt::Key_Return);
        m_rows.append(newRow());
    }

    void escOnRow()
    {
        // Esc on a random row, with no cell editor opened first.
        const int row = pick(int(m_rows.size()));
        goToRow(row);
        key(Qt::Key_Escape);
        // A row added and left untouched goes again; any other stays.
        if (m_rows.at(row).fresh && m_rows.at(row).blank())
            m_rows.removeAt(row);
    }

    // Ctrl+Delete on a random row, the confirmation answered 6; the model drops that row.
    void deleteRow()
    {
        const int row = pick(int(m_rows.size()));
        goToRow(row);
        key(Qt::Key_Delete, Qt::ControlModifier);
        m_rows.removeAt(row);
    }

    // Types a listed customer code into the head and confirms it with Return; the model does not
    // change, as only the lines and the code are checked.
    void editHead()
    {
        QLineEdit *cust = reinterpret_cast<QLineEdit *>(m_form->EdtCust);
        cust->setFocus(Qt::MouseFocusReason);
        cust->selectAll();
        QTest::keyClicks(cust, pickOf(kTypingCustomers));
        QTest::keyClick(cust, Qt::Key_Return);
    }

    // F7, then one of three outcomes is expected: refused for a missing item, refused for having
    // no line, or stored with exactly the typed lines.
    void save()
    {
        const QString before = snapshot();
        const QStringList typed = rowTexts(m_rows, true);
        key(Qt::Key_F7);
        m_lastSaveStored = false;
        bool itemMissing = false;
        for (const TypedRow &r : std::as_const(m_rows))
            itemMissing = itemMissing || (r.item.isEmpty() && !r.blank());
        if (itemMissing) {
            // A row holding a value but no item: refused on it, said, nothing written.
            const QStringList shown = boxTexts();
            // Exactly one box is expected, and its text must begin with the required-item message.
            if (shown.size() != 1 || !shown.first().startsWith(QStringLiteral("品号 不可空白！")))
                mismatch(QStringLiteral("a save with a row without its item was not refused for it"));
            if (browsing())
                mismatch(QStringLiteral("a save with a row without its item ended the edit"));
            if (snapshot() != before)
                mismatch(QStringLiteral("a save with a row without its item wrote"));
            return;
        }
        // Every row is blank, so no line would be written.
        if (typed.isEmpty()) {
            // No line: refused, said, nothing written.
            if (boxTexts() != QStringList{QStringLiteral("明细资料不可空白 !")})
                mismatch(QStringLiteral("a save without a line was not refused for it"));
            if (browsing())
                mismatch(QStringLiteral("a save without a line ended the edit"));
            if (snapshot() != before)
                mismatch(QStringLiteral("a save without a line wrote"));
            // The rows left untouched went with the check; the document, editing again,
            // offers one row to type into.
            m_rows = {newRow()};
            return;
        }
        // Any box, or a form still editing, means the save did not go through.
        if (!boxTexts().isEmpty() || !browsing()) {
            mismatch(QStringLiteral("the save of [%1] did not go through (state %2)").arg(typed.join(u',')).arg(state()));
            return;
        }
        m_lastSaveStored = true;
        const QString eri = currentERI();
        const QList<TypedRow> stored = storedRows(eri);
        // Rows without an item are expected to be dropped: the stored lines must equal the typed
        // lines exactly and in order.
        if (rowTexts(stored, false) != typed)
            mismatch(QStringLiteral("typed [%1], the database holds [%2]").arg(typed.join(u','), rowTexts(stored, false).join(u',')));
        const QString code = value(QStringLiteral("SELECT CODE FROM ORDERS WHERE ERI=?"), {eri}).toString();
        if (code != m_code)
            mismatch(QStringLiteral("the order's code %1 was typed %2").arg(code, m_code));
        // Any line whose MASTERI names no order is a mismatch.
        if (value(QStringLiteral("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI NOT IN (SELECT ERI FROM ORDERS)")).toInt())
            mismatch(QStringLiteral("a line without its order"));
        // The model becomes the stored rows, none of them fresh.
        m_rows = stored;
    }

    void cancel()
    {
        // Clicks Cancel only when the navigator shows it enabled; otherwise nothing happens and
        // the model stays.
        if (QWidget *b = m_nav->Button(kxdbnvCancel); b && b->isVisible() && b->isEnabled())
            QTest::mouseClick(b, Qt::LeftButton);
    }

    // --- checks -------------------------------------------------------------------------------

    void check()
    {
        // Browsing compares the grid with the current order's stored lines; editing compares it
        // with the model, blank rows included.
        if (!m_form)
            return;
        if (browsing()) {
            // Browsing: the form shows the order as the database holds it.
            const QString eri = currentERI();
            const QStringList stored = eri.isEmpty() ? QStringList() : rowTexts(storedRows(eri), false);
            if (shownRows() != stored)
                mismatch(QStringLiteral("the grid shows [%1], the database holds [%2]").arg(shownRows().join(u','), stored.join(u',')));
            return;
        }
        const QStringList model = rowTexts(m_rows, false);
        if (shownRows() != model)
            mismatch(QStringLiteral("the grid shows [%1], the user made [%2]").arg(shownRows().join(u','), model.join(u',')));
    }

    // After a mismatch the model takes the form's rows, so that later steps are checked on.
    void resync()
    {
        // Rows are rebuilt from the lines dataset; a row counts as fresh when its update status is
        // Inserted.
        m_rows.clear();
        kx::DataSet *q = lines();
        const kx::Field *item = q->active() ? q->findField(QStringLiteral("ITEM")) : nullptr;
        const kx::Field *qty = q->active() ? q->findField(QStringLiteral("QTY")) : nullptr;
        const kx::Field *price = q->active() ? q->findField(QStringLiteral("PRICE")) : nullptr;
        for (int row = 0; item && qty && price && row < q->rowCount(); ++row) {
            TypedRow r;
            r.item = q->valueAt(row, item).toString().trimmed();
            r.qty = q->valueAt(row, qty).toString();
            r.priced = !q->valueAt(row, price).isNull() && q->valueAt(row, price).toDouble() != 0;
            r.fresh = q->updateStatusAt(row) == kx::UpdateStatus::Inserted;
            m_rows << r;
        }
        if (const kx::Field *code = m_form->QryOrders->findField(QStringLiteral("CODE")))
            m_code = code->asString();
    }

    // The fixture, used for queries on the catalogue.
    OrdersProcess &m_fx;
    QPointer<TOrdersForm> m_form;
    KxnDBNavigator *m_nav = nullptr;
    KxMsgBoxRecorder &m_boxes;
    // Seeded with m_seed, so the same seed and form replay the same actions.
    std::mt19937 m_rng;
    quint32 m_seed;
    Options m_options;
    QList<TypedRow> m_rows;   // the grid's rows as the user made them, while editing
    QString m_code;           // the order's code as typed (or read)
    // Counts the new orders of this run, for the T codes.
    int m_codes = 0;
    // Set by save(): true only when the save went through.
    bool m_lastSaveStored = false;
    // The step's label, later followed by its action name, that prefixes each reported mismatch.
    QString m_step;
    QStringList m_mismatches;
    QStringList m_trail;
};

// All state lives in Steps; the wrapper only owns it.
OrdersTyping::OrdersTyping(OrdersProcess &fx, TOrdersForm *form, KxMsgBoxRecorder &boxes, quint32 seed, Options options)
    : m_steps(std::make_unique<Steps>(fx, form, boxes, seed, options))
{
}

// Defaulted here, where Steps is a complete type, as the unique_ptr requires.
OrdersTyping::~OrdersTyping() = default;

// Forwards to Steps::run, which returns the report once the steps end.
OrdersTyping::Report OrdersTyping::run(int steps, bool stopAtFirst)
{
    return m_steps->run(steps, stopAtFirst);
}
