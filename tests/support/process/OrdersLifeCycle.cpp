/*
 * Drives one or more orders forms with seeded random keys and clicks, as a user would, while a
 * second connection plays another program writing the same database, and checks after every step
 * that the form and the database agree. Steps holds all the state: the seats (one per form), the
 * random generator, the peer connection, and the dirty flags that tell whether the current form
 * has read since someone else wrote. run() takes a snapshot, does one browsing or editing step
 * chosen by weight, then check() and the per-action checks turn any disagreement into a mismatch.
 * Each mismatch comes with the last steps. The triggers are created in the constructor, so they
 * exist before the first step.
 */
#include "tests/support/process/OrdersLifeCycle.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBArtGrid.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Field.h"
#include "tests/support/SqlPeer.h"
#include "tests/support/process/GridTyping.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Customer codes typed into the customer edit; with the catalogue triggers, C10 fires the rename
// trigger, and any of them other than C1 fires the add trigger.
const QStringList kCustomers{QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C10")};
// Item codes typed into the ITEM cell of a line.
const QStringList kItems{QStringLiteral("A1"), QStringLiteral("A10"), QStringLiteral("B2")};

// What a document holds, written so that the form's copy and the database's compare: the
// head, then its lines and its clauses (each sorted, as sets).
struct DocumentText
{
    // Head is "ERI|CODE|CUST|amount", lines are "ERI|ITEM|QTY" and clauses are "type|string". The
    // lines and clauses are sorted before they are compared, so their order does not matter to
    // operator==.
    QString head;
    QStringList lines, clauses;
    bool operator==(const DocumentText &o) const = default;
    // Used only in mismatch texts.
    QString describe() const
    {
        return head + QStringLiteral(" lines[") + lines.join(u',') + QStringLiteral("] clauses[") + clauses.join(u',')
               + u']';
    }
};

// Null or invalid gives "-", anything else two decimals (12.5 gives "12.50"), the same text the
// field overload gives, so stored and shown amounts compare.
QString amountText(const QVariant &v)
{
    return v.isNull() || !v.isValid() ? QStringLiteral("-") : QString::number(v.toDouble(), 'f', 2);
}

// A missing field and a null field both give "-".
QString amountText(const kx::Field *f)
{
    return !f || f->isNull() ? QStringLiteral("-") : QString::number(f->asFloat(), 'f', 2);
}

} // namespace

// The implementation behind OrdersLifeCycle: every step, check and piece of bookkeeping lives
// here.
class OrdersLifeCycle::Steps
{
public:
    // Needs at least one form: the first seat becomes the current one. Every box the recorder sees
    // is answered with 6.
    Steps(OrdersProcess &fx, const QList<TOrdersForm *> &forms, KxMsgBoxRecorder &boxes, quint32 seed, Options options)
        : m_fx(fx), m_boxes(boxes), m_rng(seed), m_seed(seed), m_options(options)
    {
        for (TOrdersForm *form : forms) {
            // Each navigator has isContinueInsert switched off before any step runs.
            auto *nav = static_cast<KxnDBNavigator *>(form->NavOrders);
            nav->isContinueInsert = false;
            m_seats.append({form, nav, false});
        }
        m_form = m_seats.first().form;
        m_nav = m_seats.first().nav;
        m_boxes.answerWith = [](const KxMsgBoxRequest &) { return 6; };
        // The other program writes through its own SqlPeer on the program's data folder.
        m_peer = std::make_unique<SqlPeer>(fx.dataFolder(), QStringLiteral("TOVIN"));
        // The database refuses orders of a customer that is closed, whoever writes them (the
        // customer itself is known: the form takes its code).
        m_peer->exec(QStringLiteral("INSERT INTO CUSTOMER (ERI,CODE,CNAME,GCODE,ZJM) VALUES "
                                    "('02V0000000000999',?,'已停用客户','','TY')"),
                     {refusedCustomer()});
        // One trigger for INSERT and one for UPDATE, both aborting any write of an order whose new
        // CUST is refusedCustomer(); %1 fills both the trigger's name and its event.
        for (const char *when : {"INSERT", "UPDATE"})
            m_peer->exec(QStringLiteral("CREATE TRIGGER ORDERS_REFUSE_%1 BEFORE %1 ON ORDERS WHEN NEW.CUST='%2' "
                                        "BEGIN SELECT RAISE(ABORT,'客户已停用'); END")
                             .arg(QLatin1String(when), refusedCustomer()));
        // The side-effect triggers and the SIDELOG table exist only with this option, and
        // triggered() relies on that.
        if (m_options.catalogueTriggers)
            addCatalogueTriggers();
    }

    // Triggers that change another order than the one written (each notes what it did in
    // SIDELOG): an order whose customer becomes C10, or a line whose quantity becomes a
    // multiple of 7, renames another order so that it moves to the other end of the list
    // of orders; a new order of a customer other than C1 adds an order (without lines); a
    // new line whose quantity is a multiple of 5 deletes another order with its lines and
    // clauses while there are more than 6.
    void addCatalogueTriggers()
    {
        // Each side effect writes one row here; triggered() counts them by WHAT.
        m_peer->exec(QStringLiteral("CREATE TABLE SIDELOG (WHAT VARCHAR(10), ERI VARCHAR(16))"));
        // The lowest ERI other than %1 gets its code's first letter swapped: a code starting with
        // A gets Z, any other gets A ("L00003" becomes "A00003", then "Z00003"). %1 is filled with
        // NEW.ERI or NEW.MASTERI below.
        const QString rename = QStringLiteral(
            "INSERT INTO SIDELOG SELECT 'rename', ERI FROM ORDERS WHERE ERI=(SELECT MIN(ERI) FROM ORDERS WHERE ERI<>%1); "
            "UPDATE ORDERS SET CODE=CASE WHEN CODE LIKE 'A%' THEN 'Z' ELSE 'A' END || SUBSTR(CODE,2) "
            "WHERE ERI=(SELECT MIN(ERI) FROM ORDERS WHERE ERI<>%1);");
        // Takes the highest ERI other than %1 and deletes its lines and clauses before the order
        // itself, so check() never finds a line or clause without its order.
        const QString remove = QStringLiteral(
            "INSERT INTO SIDELOG SELECT 'delete', MAX(ERI) FROM ORDERS WHERE ERI<>%1; "
            "DELETE FROM ORDERLINE WHERE MASTERI=(SELECT MAX(ERI) FROM ORDERS WHERE ERI<>%1); "
            "DELETE FROM VCHRART WHERE SRCERI=(SELECT MAX(ERI) FROM ORDERS WHERE ERI<>%1); "
            "DELETE FROM ORDERS WHERE ERI=(SELECT MAX(ERI) FROM ORDERS WHERE ERI<>%1);");
        // The added key is "02TT" followed by NEW.ERI from its fifth character, and the code is
        // "T" followed by its last five characters. For "02AB000000000042" that gives
        // "02TT000000000042" and "T00042", with customer C1 and amount 1.
        const QString add = QStringLiteral(
            "INSERT INTO ORDERS (ERI,CODE,CUST,AMOUNT,LASTUPD) "
            "VALUES ('02TT' || SUBSTR(NEW.ERI,5), 'T' || SUBSTR(NEW.ERI,-5), 'C1', 1, 'TRIGGER'); "
            "INSERT INTO SIDELOG VALUES ('add', '02TT' || SUBSTR(NEW.ERI,5));");
        // The add trigger skips customer C1 and keys starting with 02TT, and the order it adds has
        // both, so it does not fire itself. The line triggers fire only when QTY changes to a
        // multiple of 7, or when a line with a multiple of 5 is inserted while more than six
        // orders exist.
        for (const QString &sql : {
                 QStringLiteral("CREATE TRIGGER SIDE_RENAME_BY_ORDER AFTER UPDATE OF CUST ON ORDERS "
                                "WHEN NEW.CUST='C10' AND OLD.CUST IS NOT 'C10' BEGIN %1 END")
                     .arg(rename.arg(QStringLiteral("NEW.ERI"))),
                 QStringLiteral("CREATE TRIGGER SIDE_ADD_BY_ORDER AFTER INSERT ON ORDERS "
                                "WHEN NEW.CUST<>'C1' AND NEW.ERI NOT LIKE '02TT%' BEGIN %1 END")
                     .arg(add),
                 QStringLiteral("CREATE TRIGGER SIDE_RENAME_BY_LINE AFTER UPDATE OF QTY ON ORDERLINE "
                                "WHEN NEW.QTY % 7 = 0 AND OLD.QTY IS NOT NEW.QTY BEGIN %1 END")
                     .arg(rename.arg(QStringLiteral("NEW.MASTERI"))),
                 QStringLiteral("CREATE TRIGGER SIDE_DELETE_BY_LINE AFTER INSERT ON ORDERLINE "
                                "WHEN NEW.QTY % 5 = 0 AND (SELECT COUNT(*) FROM ORDERS) > 6 BEGIN %1 END")
                     .arg(remove.arg(QStringLiteral("NEW.MASTERI"))),
             })
            m_peer->exec(sql);
    }

    // Without the catalogue option SIDELOG does not exist, so the map is empty. Otherwise each row
    // arrives from rows() as "WHAT|count", for example "rename|3".
    QMap<QString, int> triggered() const
    {
        QMap<QString, int> out;
        if (!m_options.catalogueTriggers)
            return out;
        for (const QString &row : rows(QStringLiteral("SELECT WHAT, COUNT(*) FROM SIDELOG GROUP BY WHAT")))
            out.insert(row.section(u'|', 0, 0), row.section(u'|', 1, 1).toInt());
        return out;
    }

    // The user goes to another form (as a click into it does): what is being typed in the
    // form left is stored as its focus goes.
    void takeSeat(int at)
    {
        // Clone tracking belongs to the form being left. The leaving seat keeps its dirty flag,
        // and the new seat's flag becomes m_peerDirty.
        m_cloneOf.clear();
        m_seats[m_at].dirty = m_peerDirty;
        m_at = at;
        m_form = m_seats.at(at).form;
        m_nav = m_seats.at(at).nav;
        m_peerDirty = m_seats.at(at).dirty;
        // A form that is gone is still made current; run() notices it on the next step.
        if (!m_form)
            return;
        // In an MDI area the sub-window is activated; a form with a window of its own is activated
        // instead.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(m_form->parentWidget()); sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
        else
            m_form->activateWindow();
        // processEvents delivers the focus change before the next step types anything.
        m_form->EdtCode->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }

    // Runs up to steps steps and stops early when a form is gone or hidden, or, with stopAtFirst,
    // after the first step that has mismatches. Boxes and mismatches are reset at the start of
    // each step, so every report line holds only that step's own findings.
    Report run(int steps, bool stopAtFirst)
    {
        Report report;
        for (int i = 0; i < steps; ++i) {
            bool gone = false;
            for (const Seat &seat : std::as_const(m_seats))
                gone = gone || !seat.form || !seat.form->isVisible();
            if (gone) {
                report.mismatches << QStringLiteral("step %1: an orders form is gone").arg(i);
                break;
            }
            m_boxes.requests.clear();
            m_mismatches.clear();
            m_step = QStringLiteral("step %1 (seed %2)").arg(i).arg(m_seed);
            // Offset 1..size-1 never lands on the current seat. With three seats, m_at 2 and pick
            // 0: (2+1+0)%3 = 0.
            if (m_seats.size() > 1 && chance(20)) {
                const int to = (m_at + 1 + pick(int(m_seats.size()) - 1)) % int(m_seats.size());
                takeSeat(to);
                report.actions[QStringLiteral("go to another form")] += 1;
                m_step += QStringLiteral(" at form %1").arg(to + 1);
            }
            // save() and refusedSave() compare against this to prove that a refused save wrote
            // nothing.
            m_before = snapshot();
            QString action;
            try {
                // The state before the step picks the kind of step; an exception becomes a
                // mismatch instead of ending the run.
                action = browsing() ? browseStep() : editStep();
            } catch (const std::exception &e) {
                mismatch(QStringLiteral("the step threw: ") + QString::fromUtf8(e.what()));
            }
            m_step += u' ' + action;
            report.actions[action] += 1;
            // Once the step ends browsing, no clone is being edited any more.
            if (browsing())
                m_cloneOf.clear();
            // What this form (or the other program) wrote, the other forms have not read.
            if (m_seats.size() > 1 && snapshot() != m_before)
                for (int s = 0; s < m_seats.size(); ++s)
                    if (s != m_at)
                        m_seats[s].dirty = true;
            check();
            report.steps = i + 1;
            // Only the last 12 steps are kept in the trail attached to mismatches.
            m_trail << m_step + QStringLiteral(" -> state %1, order %2").arg(state()).arg(currentERI());
            if (m_trail.size() > 12)
                m_trail.removeFirst();
            // Every mismatch of the step is reported with the step's text and the trail; a step
            // without mismatches adds nothing.
            if (!m_mismatches.isEmpty()) {
                for (const QString &m : std::as_const(m_mismatches))
                    report.mismatches << m_step + QStringLiteral(": ") + m + QStringLiteral("\n  after: ")
                                             + m_trail.join(QStringLiteral("\n         "));
                if (stopAtFirst)
                    break;
            }
        }
        // Side-effect counts are gathered after the last step, whether the loop ran out or
        // stopped.
        report.triggered = triggered();
        return report;
    }

private:
    // --- the form as a user meets it ------------------------------------------------------

    int state() const { return GetOrdPropDef(m_form->QryOrders, QStringLiteral("DataState"), 1); }
    // DataState 1 (also the default when the property is absent) counts as browsing; every other
    // state counts as editing.
    bool browsing() const { return state() == 1; }
    // Uniform in 0..n-1; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    // True for 20 of the 100 values when percent is 20.
    bool chance(int percent) { return pick(100) < percent; }
    // The list must not be empty.
    template<typename T> const T &pickOf(const QList<T> &list) { return list.at(pick(int(list.size()))); }

    // Goes to the focused widget, or to the form when nothing has focus.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : static_cast<QWidget *>(m_form.data()), k, mods);
    }

    // Select-all makes the typed text replace the old text, and Return commits it.
    void typeInto(QWidget *edit, const QString &text)
    {
        edit->setFocus(Qt::MouseFocusReason);
        if (auto *line = qobject_cast<QLineEdit *>(edit))
            line->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Callers ignore the returned result.
    static bool typeIntoCell(KxnDBGrid *grid, const QString &column, const QString &text)
    {
        return TypeIntoCell(grid, column, text);
    }

    // A button that is missing, hidden or disabled is not clicked, so the step does nothing.
    void clickButton(int index)
    {
        if (QWidget *b = m_nav->Button(index); b && b->isVisible() && b->isEnabled())
            QTest::mouseClick(b, Qt::LeftButton);
    }

    // A row of a grid made current, as a click on it does.
    static void goToRow(KxnDBGrid *grid, int row)
    {
        // setRecNo counts from 1, so row 0 is record 1; a row past the end only focuses the grid.
        grid->setFocus();
        if (kx::DataSet *ds = grid->dataSet(); ds && row < ds->rowCount())
            ds->setRecNo(row + 1);
    }

    // Empty when the orders query is inactive or empty, or has no ERI field; the weights of
    // browseStep and peerChange treat empty as having no record.
    QString currentERI() const
    {
        const kx::Field *f = m_form->QryOrders->active() ? m_form->QryOrders->findField(QStringLiteral("ERI")) : nullptr;
        return f && !m_form->QryOrders->isEmpty() ? f->asString() : QString();
    }

    // Counter-based code: the first call gives "L00001", the next "L00002".
    QString newCode() { return QStringLiteral("L%1").arg(++m_codes, 5, 10, QLatin1Char('0')); }

    // --- browsing ---------------------------------------------------------------------------

    QString browseStep()
    {
        // Counted on the program's own connection; from 14 orders on, new orders become rare and
        // the peer adds none, which keeps the list small.
        const int orders = m_fx.value(QStringLiteral("SELECT COUNT(*) FROM ORDERS")).toInt();
        const bool hasRecord = !currentERI().isEmpty();
        struct Choice { const char *name; int weight; std::function<void()> run; };
        // A weight of 0 is never chosen. Refresh always has weight 4, so the total is never 0.
        const std::vector<Choice> choices{
            {"new", orders < 14 ? 9 : 2, [this] { startNew(); }},
            {"clone", hasRecord && orders < 14 ? 4 : 0, [this] { clone(); }},
            {"edit", hasRecord ? 16 : 0, [this] { key(Qt::Key_F3); }},
            {"delete", hasRecord ? (orders > 8 ? 8 : 3) : 0, [this] { deleteOrder(); }},
            {"move", hasRecord ? 12 : 0, [this] { move(); }},
            {"refresh", 4, [this] { SendKxnMsg(m_form, m_nav, QStringLiteral("REFRESH")); m_peerDirty = false; }},
            {"other program changes the order", hasRecord ? 4 : 0, [this] { peerChange(currentERI()); }},
            {"other program deletes the order", hasRecord && orders > 3 ? 2 : 0, [this] { peerDelete(currentERI()); }},
            {"other program adds an order", orders < 14 ? 3 : 0, [this] { peerInsert(); }},
        };
        return choose(choices);
    }

    // Weighted draw. With weights 9, 4 and 16 the total is 29; a draw of 11 passes the first
    // choice (11-9=2) and runs the second, because 2<4.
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
        // Reached only when no choice matched.
        return {};
    }

    void startNew()
    {
        // F2 starts a new order; if the form still browses, the new order was refused and nothing
        // is typed.
        key(Qt::Key_F2);
        if (browsing())
            return;
        typeInto(m_form->EdtCode, newCode());
        typeInto(m_form->EdtCust, pickOf(kCustomers));
        // The new order comes with one blank line: filled in.
        KxnDBGrid *grid = m_form->GridLines;
        // Row 0 is the blank line that a new order comes with.
        goToRow(grid, 0);
        typeIntoCell(grid, QStringLiteral("ITEM"), pickOf(kItems));
        typeIntoCell(grid, QStringLiteral("QTY"), QString::number(1 + pick(9)));
    }

    // F5: the clone shows its source's lines, in their order, and no other row; saved
    // before its lines change, it stores them.
    void clone()
    {
        // Read before F5, while the current record is still the source.
        const QString source = currentERI();
        const QStringList sourceLines = orderedLines(source);
        key(Qt::Key_F5);
        // F5 did nothing: no clone to track.
        if (browsing())
            return;
        m_cloneLines = sourceLines;
        m_cloneOf = source;
        // (A source without lines gives the clone the one row to type into a new order has.)
        const QStringList shown = shownOrderedLines();
        // The one row of a source without lines shows an empty item and quantity 0, hence "×0".
        const QStringList expected = sourceLines.isEmpty() ? QStringList{QStringLiteral("×0")} : sourceLines;
        // Checked only while the form has read since the other program's last write; otherwise it
        // may rightly show older lines.
        if (!m_peerDirty && shown != expected)
            mismatch(QStringLiteral("the clone of %1 shows [%2], its source holds [%3]")
                         .arg(source, shown.join(u','), sourceLines.join(u',')));
    }

    // The lines of an order as stored, "item×qty" in their order.
    QStringList orderedLines(const QString &eri) const
    {
        // For example "A1×3"; a null item becomes empty and a null quantity gives nothing after
        // the ×.
        return rows(QStringLiteral("SELECT TRIM(IFNULL(ITEM,'')) || '×' || IFNULL(QTY,'') FROM ORDERLINE WHERE MASTERI=? "
                                   "ORDER BY SERIAL, ERI"),
                    {eri});
    }

    // The lines the form shows, in the same form.
    QStringList shownOrderedLines() const
    {
        // Built like orderedLines so that the two lists compare; empty when a field or the query
        // is missing.
        QStringList out;
        KxnQuery *l = m_form->QryLines;
        const kx::Field *item = l->active() ? l->findField(QStringLiteral("ITEM")) : nullptr;
        const kx::Field *qty = l->active() ? l->findField(QStringLiteral("QTY")) : nullptr;
        for (int row = 0; item && qty && row < l->rowCount(); ++row)
            out << l->valueAt(row, item).toString().trimmed() + u'×' + l->valueAt(row, qty).toString();
        return out;
    }

    void deleteOrder()
    {
        // Key taken before F4; the order still being stored means the delete was refused or
        // declined, and the form stays as far behind as it was.
        const QString eri = currentERI();
        key(Qt::Key_F4);
        if (m_fx.value(QStringLiteral("SELECT COUNT(*) FROM ORDERS WHERE ERI=?"), {eri}).toInt() == 0)
            m_peerDirty = false; // deleted: the list was read again
    }

    void move()
    {
        // One of four Ctrl+letter keys, picked uniformly.
        static const Qt::Key keys[] = {Qt::Key_B, Qt::Key_L, Qt::Key_N, Qt::Key_E};
        key(keys[pick(4)], Qt::ControlModifier);
    }

    // --- editing ----------------------------------------------------------------------------

    QString editStep()
    {
        // Change and delete a line pick a row with pick(rowCount), so both need at least one row.
        kx::DataSet *lines = m_form->QryLines;
        const bool hasLine = lines->active() && lines->rowCount() > 0;
        struct Choice { const char *name; int weight; std::function<void()> run; };
        // The other program writes during an edit only in state 2.
        const std::vector<Choice> choices{
            {"edit the head", 10, [this] { editHead(); }},
            {"add a line", 6, [this] { addLine(); }},
            {"change a line", hasLine ? 8 : 0, [this] { changeLine(); }},
            {"delete a line", hasLine ? 3 : 0, [this] { deleteLine(); }},
            {"add a clause", 3, [this] { addClause(); }},
            {"change a clause", 3, [this] { changeClause(); }},
            {"delete a clause", 2, [this] { deleteClause(); }},
            {"save", 16, [this] { save(); }},
            {"cancel", 5, [this] { cancel(); }},
            {"save refused by the database", 2, [this] { refusedSave(); }},
            {"other program changes the order", state() == 2 ? 3 : 0, [this] { peerChange(currentERI()); }},
            {"other program deletes the order", state() == 2 ? 1 : 0, [this] { peerDelete(currentERI()); }},
        };
        return choose(choices);
    }

    void editHead()
    {
        // The code is the last one seen 20% of the time (once there is one), otherwise a new code.
        // The amount looks like "1234.05", with cents always two digits.
        switch (pick(3)) {
        case 0: typeInto(m_form->EdtCode, chance(20) && !m_lastCode.isEmpty() ? m_lastCode : newCode()); break;
        case 1: typeInto(m_form->EdtCust, pickOf(kCustomers)); break;
        default: typeInto(m_form->EdtAmount, QStringLiteral("%1.%2").arg(pick(5000)).arg(pick(100), 2, 10, QLatin1Char('0')));
        }
        // Kept so that a later head edit can type the code again.
        if (const kx::Field *code = m_form->QryOrders->findField(QStringLiteral("CODE")))
            m_lastCode = code->asString();
    }

    void addLine()
    {
        m_cloneOf.clear(); // the clone's lines are the user's own from here on
        KxnDBGrid *grid = m_form->GridLines;
        kx::DataSet *lines = m_form->QryLines;
        // A random existing row, or row 0 when there are none.
        const int row = lines->rowCount() > 0 ? pick(lines->rowCount()) : 0;
        goToRow(grid, row);
        QTest::keyClick(grid->view(), Qt::Key_Insert); // a blank line before the current one
        // After the insert the same row number holds the new blank line.
        goToRow(grid, row);
        typeIntoCell(grid, QStringLiteral("ITEM"), pickOf(kItems));
        // Quantities 1..50 include multiples of 5 and 7, which fire the line triggers when saved.
        typeIntoCell(grid, QStringLiteral("QTY"), QString::number(1 + pick(50)));
    }

    void changeLine()
    {
        m_cloneOf.clear(); // the clone's lines are the user's own from here on
        KxnDBGrid *grid = m_form->GridLines;
        goToRow(grid, pick(m_form->QryLines->rowCount()));
        // 70% of changes touch QTY (1..99), the rest the item.
        if (chance(70))
            typeIntoCell(grid, QStringLiteral("QTY"), QString::number(1 + pick(99)));
        else
            typeIntoCell(grid, QStringLiteral("ITEM"), pickOf(kItems));
    }

    void deleteLine()
    {
        m_cloneOf.clear(); // the clone's lines are the user's own from here on
        KxnDBGrid *grid = m_form->GridLines;
        goToRow(grid, pick(m_form->QryLines->rowCount()));
        // Ctrl+Delete goes to the grid's view, with the chosen row current.
        QTest::keyClick(grid->view(), Qt::Key_Delete, Qt::ControlModifier);
    }

    // Either clause grid, each half the time.
    KxnDBArticleGrid *clauseGrid() { return chance(50) ? m_form->GridArtTop : m_form->GridArtBottom; }

    void addClause()
    {
        KxnDBArticleGrid *grid = clauseGrid();
        // The typed text goes into the STRING cell of the clause just appended.
        grid->DoArticleCommand(KxnDBArticleGrid::cmdAppendArticle);
        typeIntoCell(grid, QStringLiteral("STRING"), QStringLiteral("条文%1").arg(pick(1000)));
    }

    void changeClause()
    {
        KxnDBArticleGrid *grid = clauseGrid();
        kx::DataSet *q = grid->ArtQuery();
        // No clause: nothing to change.
        if (!q->active() || q->rowCount() == 0)
            return;
        goToRow(grid, pick(q->rowCount()));
        typeIntoCell(grid, QStringLiteral("STRING"), QStringLiteral("改%1").arg(pick(1000)));
    }

    void deleteClause()
    {
        KxnDBArticleGrid *grid = clauseGrid();
        kx::DataSet *q = grid->ArtQuery();
        if (!q->active() || q->rowCount() == 0)
            return;
        goToRow(grid, pick(q->rowCount()));
        grid->DoArticleCommand(KxnDBArticleGrid::cmdDeleteArticle);
    }

    void save()
    {
        // In typed mode blank-item rows and empty clauses are left out, as the save drops them.
        const DocumentText typed = formDocument(true);
        const QString eri = currentERI();
        // Captured before F7, because a successful save clears m_peerDirty.
        const bool peerBefore = m_peerDirty;
        key(Qt::Key_F7);
        // Read right after F7, before any other action can touch the controller.
        const bool aborted = m_form->DBCtlOrders->isUpdateAborted();
        // Still editing after F7: the save was refused.
        if (!browsing()) {
            // Refused: the database holds what it held.
            if (snapshot() != m_before)
                mismatch(QStringLiteral("a refused save changed the database"));
            return;
        }
        m_peerDirty = false; // saved or cancelled: the list and the order were read again
        // A save can be aborted and the form back to browsing; that is accepted only when the
        // other program had written.
        if (aborted) {
            if (!peerBefore)
                mismatch(QStringLiteral("a save was refused though nobody else wrote (master %1, lines %2)")
                             .arg(m_form->QryOrders->isUpdateAborted())
                             .arg(m_form->QryLines->isUpdateAborted()));
            if (snapshot() != m_before)
                mismatch(QStringLiteral("a refused save changed the database"));
            return;
        }
        // What the user typed is what the database holds, unless the other program wrote
        // to the order meanwhile (what it wrote and the user did not change stays).
        const DocumentText stored = storedDocument(eri);
        // Compared only when nobody else wrote, because the other program's values may rightly
        // remain.
        if (!peerBefore && stored != typed)
            mismatch(QStringLiteral("saved %1, the database holds %2").arg(typed.describe(), stored.describe()));
        // A clone saved as it was made holds its source's lines, in their order.
        const QString cloneOf = std::exchange(m_cloneOf, QString());
        // The saved key is read after the save and is the clone's own.
        const QString savedERI = currentERI();
        if (!cloneOf.isEmpty() && !peerBefore && orderedLines(savedERI) != m_cloneLines)
            mismatch(QStringLiteral("the clone %1 of %2 holds [%3], its source held [%4]")
                         .arg(savedERI, cloneOf, orderedLines(savedERI).join(u','), m_cloneLines.join(u',')));
        // After a save, no pending changes may remain in the lines or in either clause grid.
        if (m_form->QryLines->updatesPending() || m_form->GridArtTop->ArtQuery()->updatesPending()
            || m_form->GridArtBottom->ArtQuery()->updatesPending())
            mismatch(QStringLiteral("a data set of the document holds changes after its save"));
    }

    void cancel()
    {
        m_cloneOf.clear();
        // Clone tracking stops, and the navigator's Cancel button is clicked if it is visible and
        // enabled.
        clickButton(kxdbnvCancel);
    }

    void refusedSave()
    {
        // The refused customer makes the database trigger abort the save.
        typeInto(m_form->EdtCust, refusedCustomer());
        // Kept so the form can be checked to still be editing in the same state.
        const int editing = state();
        key(Qt::Key_F7);
        if (m_form->DBCtlOrders->isUpdateAborted() && m_peerDirty) {
            // The other program changed the order first: that refusal cancels the edit.
            m_peerDirty = false;
            if (snapshot() != m_before)
                mismatch(QStringLiteral("a refused save changed the database"));
            return;
        }
        // The refused save must keep the form editing in the same state, leave the database as it
        // was, and show at least one box that is not a progress box.
        if (state() != editing)
            mismatch(QStringLiteral("a save the database refused did not keep the form editing (state %1)").arg(state()));
        if (snapshot() != m_before)
            mismatch(QStringLiteral("a save the database refused changed the database"));
        if (boxTexts().isEmpty())
            mismatch(QStringLiteral("a save the database refused said nothing"));
        // Still editing: a listed customer is typed, so later saves can succeed.
        if (!browsing())
            typeInto(m_form->EdtCust, pickOf(kCustomers)); // the user puts it right
    }

    // --- the other program --------------------------------------------------------------------

    QString stamp() { return QStringLiteral("P%1").arg(++m_stamps, 11, 10, QLatin1Char('0')); }

    // 60% of the time the customer changes and LASTUPD gets a new stamp; otherwise the quantity of
    // the order's first line (by ERI) grows by 100. An order without lines is left alone, and the
    // form is not marked behind.
    void peerChange(const QString &eri)
    {
        if (eri.isEmpty() || !peerHolds(eri))
            return;
        if (chance(60)) {
            m_peer->exec(QStringLiteral("UPDATE ORDERS SET CUST=?, LASTUPD=? WHERE ERI=?"), {pickOf(kCustomers), stamp(), eri});
        } else {
            const QString line = m_peer->value(QStringLiteral("SELECT ERI FROM ORDERLINE WHERE MASTERI=? ORDER BY ERI"), {eri}).toString();
            if (line.isEmpty())
                return;
            m_peer->exec(QStringLiteral("UPDATE ORDERLINE SET QTY=QTY+100 WHERE ERI=?"), {line});
        }
        m_peerDirty = true;
    }

    // Asked on the peer's own connection.
    bool peerHolds(const QString &eri)
    {
        return m_peer->value(QStringLiteral("SELECT COUNT(*) FROM ORDERS WHERE ERI=?"), {eri}).toInt() > 0;
    }

    // Lines, clauses and then the order go in one immediate transaction, leaving no line or clause
    // without its order.
    void peerDelete(const QString &eri)
    {
        if (eri.isEmpty() || !peerHolds(eri))
            return;
        m_peer->exec(QStringLiteral("BEGIN IMMEDIATE"));
        m_peer->exec(QStringLiteral("DELETE FROM ORDERLINE WHERE MASTERI=?"), {eri});
        m_peer->exec(QStringLiteral("DELETE FROM VCHRART WHERE SRCERI=?"), {eri});
        m_peer->exec(QStringLiteral("DELETE FROM ORDERS WHERE ERI=?"), {eri});
        m_peer->exec(QStringLiteral("COMMIT"));
        m_peerDirty = true;
    }

    // Each call gets a new n: for n=3 the order is "02TP000000000003", code "P00003", amount 10,
    // with one line "02UP000000000003" of serial 1 and price 1.
    void peerInsert()
    {
        const int n = ++m_peerOrders;
        const QString eri = QStringLiteral("02TP%1").arg(n, 12, 10, QLatin1Char('0'));
        m_peer->exec(QStringLiteral("BEGIN IMMEDIATE"));
        m_peer->exec(QStringLiteral("INSERT INTO ORDERS (ERI,CODE,CUST,AMOUNT,LASTUPD) VALUES (?,?,?,?,?)"),
                     {eri, QStringLiteral("P%1").arg(n, 5, 10, QLatin1Char('0')), pickOf(kCustomers), 10, stamp()});
        m_peer->exec(QStringLiteral("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,?,?,?,?)"),
                     {QStringLiteral("02UP%1").arg(n, 12, 10, QLatin1Char('0')), eri, 1, pickOf(kItems), 1 + pick(9), 1});
        m_peer->exec(QStringLiteral("COMMIT"));
        m_peerDirty = true;
    }

    // --- checks -------------------------------------------------------------------------------

    void mismatch(const QString &what)
    {
        // The texts of the boxes shown during this step (not progress boxes) are attached, since
        // run() clears the requests before each step.
        QString text = what;
        const QStringList shown = boxTexts();
        if (!shown.isEmpty())
            text += QStringLiteral(" (boxes: ") + shown.join(QStringLiteral("; ")) + u')';
        m_mismatches << text;
    }

    // Progress boxes carry no message worth comparing.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const KxMsgBoxRequest &r : std::as_const(m_boxes.requests))
            if (!r.progress)
                texts << r.text;
        return texts;
    }

    // Reads on the "TOVIN" connection and joins each row's columns with '|', for example
    // "02TP000000000001|P00001|C1". A failed statement throws, and run() turns that into a
    // mismatch.
    QStringList rows(const QString &sql, const QVariantList &bindings = {}) const
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("TOVIN"));
        QSqlQuery q(db);
        if (!KxSql::exec(db, q, sql, bindings))
            throw std::runtime_error(q.lastError().text().toStdString());
        QStringList out;
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            out << values.join(u'|');
        }
        return out;
    }

    // Every row of the document tables, in key order.
    QString snapshot() const
    {
        // Orders, lines and clauses, each ordered by ERI and separated by '#'. Two snapshots are
        // equal exactly when every stored row is equal.
        return rows(QStringLiteral("SELECT ERI,CODE,CUST,AMOUNT,LASTUPD,EDITORCODE FROM ORDERS ORDER BY ERI")).join(u'\n')
               + u'#' + rows(QStringLiteral("SELECT ERI,MASTERI,SERIAL,ITEM,QTY,PRICE FROM ORDERLINE ORDER BY ERI")).join(u'\n')
               + u'#' + rows(QStringLiteral("SELECT ERI,SRCERI,TYPE,SERIAL,STRING FROM VCHRART ORDER BY ERI")).join(u'\n');
    }

    // The document as the form holds it: the head, the lines, the clauses typed (or, once
    // saved, with their numbers).
    DocumentText formDocument(bool typed) const
    {
        // Typed mode compares with the database after a save; browsing mode compares with the
        // database as it stands.
        DocumentText d;
        KxnQuery *o = m_form->QryOrders;
        const auto text = [o](const char *name) {
            const kx::Field *f = o->findField(QLatin1String(name));
            return f ? f->asString().trimmed() : QString();
        };
        // No current order leaves the head empty.
        if (o->active() && !o->isEmpty())
            d.head = text("ERI") + u'|' + text("CODE") + u'|' + text("CUST") + u'|'
                     + amountText(o->findField(QStringLiteral("AMOUNT")));
        KxnQuery *l = m_form->QryLines;
        // Same columns as storedDocument's lines, so each row becomes "ERI|ITEM|QTY".
        const QList<const kx::Field *> lf{l->findField(QStringLiteral("ERI")), l->findField(QStringLiteral("ITEM")),
                                          l->findField(QStringLiteral("QTY"))};
        for (int row = 0; l->active() && row < l->rowCount(); ++row) {
            QStringList v;
            for (const kx::Field *f : lf)
                v << l->valueAt(row, f).toString().trimmed();
            // A row without an item is no line: the save drops it.
            if (typed && v.at(1).isEmpty())
                continue;
            d.lines << v.join(u'|');
        }
        d.lines.sort();
        // Each clause is prefixed with its grid's typeValue(), which is compared with VCHRART's
        // TYPE.
        for (KxnDBArticleGrid *grid : {m_form->GridArtTop, m_form->GridArtBottom}) {
            kx::DataSet *q = grid->ArtQuery();
            const kx::Field *s = q->active() ? q->findField(QStringLiteral("STRING")) : nullptr;
            for (int row = 0; s && row < q->rowCount(); ++row) {
                const QString value = q->valueAt(row, s).toString().trimmed();
                // In typed mode empty clauses are dropped, as storedDocument's own query drops
                // them.
                if (!typed || !value.isEmpty())
                    d.clauses << grid->typeValue() + u'|' + value;
            }
        }
        d.clauses.sort();
        return d;
    }

    // A missing order gives an empty head. A stored amount that is empty gives "-", anything else
    // two decimals ("12.5" gives "12.50"), matching formDocument's text.
    DocumentText storedDocument(const QString &eri) const
    {
        DocumentText d;
        const QStringList head = rows(QStringLiteral("SELECT ERI,CODE,CUST,AMOUNT FROM ORDERS WHERE ERI=?"), {eri});
        if (!head.isEmpty()) {
            QStringList v = head.first().split(u'|');
            v[3] = v[3].isEmpty() ? QStringLiteral("-") : amountText(v[3].toDouble());
            d.head = v.join(u'|');
        }
        d.lines = rows(QStringLiteral("SELECT ERI,TRIM(IFNULL(ITEM,'')),IFNULL(QTY,'') FROM ORDERLINE WHERE MASTERI=?"), {eri});
        d.lines.sort();
        d.clauses = rows(QStringLiteral("SELECT TYPE,STRING FROM VCHRART WHERE SRCERI=? AND TRIM(IFNULL(STRING,''))<>''"), {eri});
        d.clauses.sort();
        return d;
    }

    // Runs after each step. Any state: no line or clause without its order, and the navigator
    // edits exactly when the order is not browsing. Browsing and up to date: the list, the current
    // order, the document, the code edit and both clause grids must match the database.
    void check()
    {
        if (!m_form)
            return;
        // No line or clause without its order, whatever happened.
        const int lonelyLines = rows(QStringLiteral("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI NOT IN (SELECT ERI FROM ORDERS)")).value(0).toInt();
        const int lonelyClauses = rows(QStringLiteral("SELECT COUNT(*) FROM VCHRART WHERE SRCERI NOT IN (SELECT ERI FROM ORDERS)")).value(0).toInt();
        if (lonelyLines || lonelyClauses)
            mismatch(QStringLiteral("%1 lines and %2 clauses without their order").arg(lonelyLines).arg(lonelyClauses));
        if (m_nav->isEditing() == browsing())
            mismatch(QStringLiteral("the navigator edits (%1) while the order's state is %2").arg(m_nav->isEditing()).arg(state()));
        if (!browsing() || m_peerDirty)
            return;
        // Browsing, and the form has read since the other program wrote: it shows the database.
        KxnDBCursor *cursor = m_form->DBCtlOrders->Cursor();
        KxnQuery *keys = cursor->OwnQuery();
        QStringList listed;
        const kx::Field *k = keys->active() ? keys->findField(QStringLiteral("ERI")) : nullptr;
        for (int row = 0; k && row < keys->rowCount(); ++row)
            listed << keys->valueAt(row, k).toString();
        // The cursor's own SQL is run again; the first column of each row is compared with the
        // listed ERIs, in order.
        const QStringList fresh = rows(keys->sqlText());
        QStringList freshKeys;
        for (const QString &r : fresh)
            freshKeys << r.section(u'|', 0, 0);
        if (listed != freshKeys)
            mismatch(QStringLiteral("the list of orders [%1], read afresh [%2]").arg(listed.join(u','), freshKeys.join(u',')));
        const QString eri = currentERI();
        if (cursor->GetCurrentERI().trimmed() != eri)
            mismatch(QStringLiteral("the list stands on %1, the form shows %2").arg(cursor->GetCurrentERI(), eri));
        // An empty list agrees with showing no order; a list with rows does not.
        if (eri.isEmpty()) {
            if (!freshKeys.isEmpty())
                mismatch(QStringLiteral("the form shows no order though there are %1").arg(freshKeys.size()));
            return;
        }
        const DocumentText shown = formDocument(false);
        DocumentText stored = storedDocument(eri);
        // While browsing, empty clauses are kept on both sides, since formDocument(false) keeps
        // them too.
        stored.clauses = rows(QStringLiteral("SELECT TYPE,IFNULL(STRING,'') FROM VCHRART WHERE SRCERI=?"), {eri});
        stored.clauses.sort();
        if (shown != stored)
            mismatch(QStringLiteral("the form shows %1, the database holds %2").arg(shown.describe(), stored.describe()));
        const QString code = m_form->QryOrders->findField(QStringLiteral("CODE"))->asString();
        if (m_form->EdtCode->text() != code)
            mismatch(QStringLiteral("the code edit shows %1 for %2").arg(m_form->EdtCode->text(), code));
        // Both clause grids must hold the current order's clauses.
        for (KxnDBArticleGrid *grid : {m_form->GridArtTop, m_form->GridArtBottom})
            if (grid->DocumentERI() != eri)
                mismatch(QStringLiteral("%1 holds the clauses of %2").arg(grid->objectName(), grid->DocumentERI()));
        if (m_form->QryLines->updatesPending())
            mismatch(QStringLiteral("the lines hold changes while browsing"));
    }

    // A form of the program and whether it has read since another form or program wrote.
    struct Seat
    {
        // Becomes null when the form is deleted, which run() reports as a gone form.
        QPointer<TOrdersForm> form;
        KxnDBNavigator *nav = nullptr;
        // True when this form has not read since another form or the other program wrote; it holds
        // the value of m_peerDirty while the seat is not current.
        bool dirty = false;
    };

    // The program's fixture, used for counts on its own connection.
    OrdersProcess &m_fx;
    QList<Seat> m_seats;
    int m_at = 0; // the form the user is at: m_form, m_nav and m_peerDirty are its
    QPointer<TOrdersForm> m_form;
    KxnDBNavigator *m_nav = nullptr;
    // Cleared each step; answers and records every box.
    KxMsgBoxRecorder &m_boxes;
    std::mt19937 m_rng;
    quint32 m_seed;
    Options m_options;
    std::unique_ptr<SqlPeer> m_peer;
    // The current seat's dirty flag. While true, the checks that compare the form with the
    // database are skipped.
    bool m_peerDirty = false;
    // Counters behind newCode(), stamp() and peerInsert(), so that codes, stamps and keys never
    // repeat within a run.
    int m_codes = 0, m_stamps = 0, m_peerOrders = 0;
    // m_before is the snapshot taken at the start of the step.
    QString m_lastCode, m_step, m_before;
    QString m_cloneOf;          // the source of the clone being edited, until its lines change
    QStringList m_cloneLines;   // the source's lines when it was cloned
    QStringList m_mismatches;
    QStringList m_trail; // the last steps, told with a mismatch
};

// One form, default Options.
OrdersLifeCycle::OrdersLifeCycle(OrdersProcess &fx, TOrdersForm *form, KxMsgBoxRecorder &boxes, quint32 seed)
    : m_steps(std::make_unique<Steps>(fx, QList<TOrdersForm *>{form}, boxes, seed, Options()))
{
}

OrdersLifeCycle::OrdersLifeCycle(OrdersProcess &fx, const QList<TOrdersForm *> &forms, KxMsgBoxRecorder &boxes,
                                 quint32 seed, Options options)
    : m_steps(std::make_unique<Steps>(fx, forms, boxes, seed, options))
{
}

// Defined here, where Steps is a complete type, as std::unique_ptr needs for its destructor.
OrdersLifeCycle::~OrdersLifeCycle() = default;

// Forwards to Steps::run.
OrdersLifeCycle::Report OrdersLifeCycle::run(int steps, bool stopAtFirst)
{
    return m_steps->run(steps, stopAtFirst);
}
