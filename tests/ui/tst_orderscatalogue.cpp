// Saving orders on catalogues as customers have them: triggers that make the database pass
// a statement over (RAISE(IGNORE) on an order's or a line's insert, update or delete), a
// code that is unique with its conflicts ignored, foreign keys enforced with and without
// cascade. Through the orders form opened by the launcher and real keys, every save either
// stores exactly what was typed or is refused whole, with nothing written, no line left
// without its order, and the typed work still in the form.
#include "tests/support/process/GridTyping.h"
#include "tests/ui/support_navfixture.h"

#include "framework/ui/edits/KXDbBtnEdt.h"
#include "platform/vcl/Field.h"

#include <QtTest>

namespace {

// The only box a refused save may raise; on refusal the test expects the recorded boxes to be
// exactly a list holding this one text.
const QString kNotAccepted = QStringLiteral("数据库未接受这笔资料，未能储存 !");

// The catalogue's changes of each schema.
QStringList schemaStatements(const QString &schema)
{
    // Builds a BEFORE trigger named IGNORE_<when>_<table> whose body RAISE(IGNORE) makes SQLite
    // skip the statement without returning an error. The optional condition goes between the table
    // name and BEGIN; left empty, the trigger fires on every row, e.g. ignore("DELETE", "ORDERS")
    // skips every order delete.
    const auto ignore = [](const char *when, const char *table, const char *condition = "") {
        return QStringLiteral("CREATE TRIGGER IGNORE_%1_%2 BEFORE %1 ON %2 %3 BEGIN SELECT RAISE(IGNORE); END")
            .arg(QLatin1String(when), QLatin1String(table), QLatin1String(condition));
    };
    // SQLite's ALTER TABLE cannot add a foreign key, so ORDERLINE is rebuilt: renamed, recreated
    // with MASTERI referencing ORDERS(ERI), refilled by SELECT * (which relies on both tables
    // having the same column order), then the old copy is dropped. foreign_keys is switched on
    // only after the copy; onDelete is either empty or ON DELETE CASCADE.
    const auto linesReferringTo = [](const char *onDelete) {
        return QStringList{
            "ALTER TABLE ORDERLINE RENAME TO ORDERLINE_OLD",
            QStringLiteral("CREATE TABLE ORDERLINE (ERI VARCHAR(16) NOT NULL PRIMARY KEY, "
                           "MASTERI VARCHAR(16) NOT NULL REFERENCES ORDERS(ERI) %1, SERIAL INTEGER, ITEM VARCHAR(20), "
                           "QTY INTEGER, PRICE DECIMAL(18,2))")
                .arg(QLatin1String(onDelete)),
            "INSERT INTO ORDERLINE SELECT * FROM ORDERLINE_OLD",
            "DROP TABLE ORDERLINE_OLD",
            "PRAGMA foreign_keys=ON",
        };
    };
    // Each named schema maps to its statements; "plain" and any unknown name fall through to an
    // empty list, leaving the seeded tables unchanged.
    if (schema == "order insert ignored")
        return {ignore("INSERT", "ORDERS")};
    if (schema == "line insert ignored")
        return {ignore("INSERT", "ORDERLINE")};
    if (schema == "order update ignored")
        return {ignore("UPDATE", "ORDERS")};
    if (schema == "line update ignored")
        return {ignore("UPDATE", "ORDERLINE")};
    if (schema == "line delete ignored")
        return {ignore("DELETE", "ORDERLINE")};
    if (schema == "order delete ignored")
        return {ignore("DELETE", "ORDERS")};
    // Same rebuild for ORDERS, adding UNIQUE(CODE) ON CONFLICT IGNORE, so a row whose code is
    // already stored is dropped silently instead of failing.
    if (schema == "code unique, conflicts ignored")
        return {"ALTER TABLE ORDERS RENAME TO ORDERS_OLD",
                "CREATE TABLE ORDERS (ERI VARCHAR(16) NOT NULL PRIMARY KEY, CODE VARCHAR(12), ORDDATE DATETIME, "
                "CUST VARCHAR(10), AMOUNT DECIMAL(18,2), NOTE VARCHAR(200), EDITORCODE VARCHAR(10), "
                "LASTUPD VARCHAR(12), SCRUTINY VARCHAR(20), STATUS VARCHAR(1), URGENT INTEGER, "
                "UNIQUE(CODE) ON CONFLICT IGNORE)",
                "INSERT INTO ORDERS SELECT * FROM ORDERS_OLD", "DROP TABLE ORDERS_OLD"};
    if (schema == "foreign keys")
        return linesReferringTo("");
    if (schema == "foreign keys with cascade")
        return linesReferringTo("ON DELETE CASCADE");
    return {};
}

// The scripts each schema refuses; every other one is stored as typed.
bool refuses(const QString &schema, const QString &script)
{
    // Keyed by schema, each value lists the scripts whose save must be refused. A schema with no
    // entry here, such as "plain" or either foreign-key schema, refuses none.
    static const QHash<QString, QStringList> refused{
        {"order insert ignored", {"new order", "new order, a taken code", "clone"}},
        {"line insert ignored", {"new order", "new order, a taken code", "line added", "clone"}},
        // Every save of an order seeded without its editor writes the order's row too.
        {"order update ignored", {"head changed", "line added", "line changed", "line deleted"}},
        // A line added renumbers the lines before it.
        {"line update ignored", {"line added", "line changed"}},
        {"line delete ignored", {"line deleted", "delete"}},
        {"order delete ignored", {"delete"}},
        // A clone takes its source's code.
        {"code unique, conflicts ignored", {"new order, a taken code", "clone"}},
    };
    // value() on a missing key gives an empty list, so contains is false and the save is expected
    // to store.
    return refused.value(schema).contains(script);
}

// One string of every order (ERI|CODE|CUST, joined by #) and every line
// (ERI|MASTERI|SERIAL|ITEM|QTY), with @ between the two, each sorted by ERI; any written row
// changes it, so equal strings before and after show nothing was written. IFNULL keeps a NULL
// field from making the whole concatenated row NULL, which group_concat would then skip.
QString snapshot(OrdersProcess &fx)
{
    return fx.value("SELECT group_concat(R, '#') FROM (SELECT ERI || '|' || IFNULL(CODE,'') || '|' || IFNULL(CUST,'') AS R "
                    "FROM ORDERS ORDER BY ERI)")
               .toString()
           + u'@'
           + fx.value("SELECT group_concat(R, '#') FROM (SELECT ERI || '|' || MASTERI || '|' || IFNULL(SERIAL,'') || '|' "
                      "|| IFNULL(ITEM,'') || '|' || IFNULL(QTY,'') AS R FROM ORDERLINE ORDER BY ERI)")
                 .toString();
}

// An order's stored lines as "ITEM×QTY", ordered by SERIAL with ERI breaking ties. With no lines
// group_concat yields NULL, which reads as an empty string and, with SkipEmptyParts, an empty
// list. Lines A1 qty 1 and A10 qty 2 give {"A1×1", "A10×2"}.
QStringList storedLines(OrdersProcess &fx, const QString &order)
{
    return fx.value("SELECT group_concat(L, '|') FROM (SELECT IFNULL(ITEM,'') || '×' || IFNULL(QTY,'') AS L "
                    "FROM ORDERLINE WHERE MASTERI=? ORDER BY SERIAL, ERI)",
                    {order})
        .toString()
        .split(u'|', Qt::SkipEmptyParts);
}

// What the form's lines dataset holds, in the same "ITEM×QTY" shape as storedLines so the two
// compare directly; ITEM is trimmed, and an inactive dataset gives an empty list.
QStringList shownLines(TOrdersForm *form)
{
    QStringList out;
    kx::DataSet *q = form->QryLines;
    const kx::Field *item = q->findField("ITEM"), *qty = q->findField("QTY");
    for (int row = 0; q->active() && row < q->rowCount(); ++row)
        out << q->valueAt(row, item).toString().trimmed() + u'×' + q->valueAt(row, qty).toString();
    return out;
}

} // namespace

class TestOrdersCatalogue : public QObject
{
    Q_OBJECT

    struct Typed
    {
        QString code;       // the head's code after the script
        QStringList lines;  // the lines after the script, in their order
        bool deleted = false;
    };

    // setRecNo counts from 1, so row 0 is the first line.
    static void goToRow(TOrdersForm *form, int row)
    {
        form->GridLines->setFocus();
        form->QryLines->setRecNo(row + 1);
    }

    // Types into the named column of the grid's current row; callers here ignore the returned
    // result.
    static bool typeCell(TOrdersForm *form, const char *column, const QString &text)
    {
        return TypeIntoCell(form->GridLines, QLatin1String(column), text);
    }

    // Runs a script up to (not including) its save; answers what the user typed.
    static Typed runScript(NavOrdersFixture &f, const QString &script)
    {
        // Starts from what is stored for the current order, so the editing scripts change only
        // what they touch.
        Typed t;
        TOrdersForm *form = f.form;
        t.code = form->QryOrders->findField("CODE")->asString();
        t.lines = storedLines(f.fx, f.current());
        // Both new-order scripts press F2, type a code and fill ITEM and QTY of the first line.
        // The taken-code variant types O001, which the unique-code schema is expected to refuse.
        if (script.startsWith("new order")) {
            f.key(Qt::Key_F2);
            t.code = script.endsWith("taken code") ? "O001" : "N1";
            f.type(t.code);
            goToRow(form, 0);
            typeCell(form, "ITEM", "A10");
            typeCell(form, "QTY", "3");
            t.lines = {"A10×3"};
        } else if (script == "clone") {
            form->EdtCode->setFocus();
            f.key(Qt::Key_F5);
        } else if (script == "delete") {
            // Nothing is typed for a delete; the test then presses F4 instead of F7.
            t.deleted = true;
        } else {
            // Each remaining script first presses F3 to edit the order shown.
            f.key(Qt::Key_F3);
            if (script == "head changed") {
                form->EdtCust->setFocus();
                form->EdtCust->selectAll();
                f.type("C2");
            } else if (script == "line added") {
                // Edits the last row's PRICE cell and presses Return; the ITEM and QTY typed next
                // are expected to form a new last line, B2×5.
                goToRow(form, form->QryLines->rowCount() - 1);
                form->GridLines->setFocusedColumn(form->GridLines->columnByFieldName("PRICE"));
                form->GridLines->editCurrent();
                f.key(Qt::Key_Return);
                typeCell(form, "ITEM", "B2");
                typeCell(form, "QTY", "5");
                t.lines << "B2×5";
            } else if (script == "line changed") {
                goToRow(form, 0);
                typeCell(form, "QTY", "7");
                // section keeps the item before ×, so "A1×1" becomes "A1×7".
                t.lines[0] = t.lines[0].section(u'×', 0, 0) + "×7";
            } else if (script == "line deleted") {
                goToRow(form, form->QryLines->rowCount() - 1);
                // Ctrl+Delete on the grid's view removes the focused last line, so the expected
                // list drops its last entry.
                QTest::keyClick(form->GridLines->view(), Qt::Key_Delete, Qt::ControlModifier);
                t.lines.removeLast();
            }
        }
        return t;
    }

private Q_SLOTS:
    // One row per schema and script pair: 10 schemas times 8 scripts give 80 rows, each named
    // "schema: script".
    void everySaveStoresWhatWasTypedOrNothing_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("script");
        const QStringList schemas{"plain",
                                  "order insert ignored",
                                  "line insert ignored",
                                  "order update ignored",
                                  "line update ignored",
                                  "line delete ignored",
                                  "order delete ignored",
                                  "code unique, conflicts ignored",
                                  "foreign keys",
                                  "foreign keys with cascade"};
        const QStringList scripts{"new order", "new order, a taken code", "clone",        "head changed",
                                  "line added", "line changed",           "line deleted", "delete"};
        for (const QString &schema : schemas)
            for (const QString &script : scripts)
                QTest::newRow(qPrintable(schema + ": " + script)) << schema << script;
    }
    void everySaveStoresWhatWasTypedOrNothing()
    {
        QFETCH(QString, schema);
        QFETCH(QString, script);
        NavOrdersFixture f(2, false);
        // The existing lines are replaced by two per order: serial 1 is A1 qty 1 and serial 2 is
        // A10 qty 2, both priced 1.
        f.fx.exec("DELETE FROM ORDERLINE");
        for (int o = 1; o <= 2; ++o)
            for (int s = 1; s <= 2; ++s)
                f.fx.exec("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,?,?,?,?)",
                          {OrdersProcess::lineERI(o, s), OrdersProcess::orderERI(o), s, s == 1 ? "A1" : "A10", s, 1});
        // The schema is changed after seeding, so a trigger cannot skip the seed rows; the
        // rebuilds copy those rows over.
        for (const QString &sql : schemaStatements(schema))
            f.fx.exec(sql);
        QVERIFY(f.openForm());
        f.nav->isContinueInsert = false;
        // The order shown on opening; clone and delete results are checked against it.
        const QString source = f.current();
        const QString before = snapshot(f.fx);
        const Typed typed = runScript(f, script);
        // Navigator state after the script; a refused save must leave the form in this same state.
        const int editing = f.state();
        f.key(typed.deleted ? Qt::Key_F4 : Qt::Key_F7);
        QStringList boxes = f.takeBoxes();
        boxes.removeAll("删除这笔资料吗 ?");
        boxes.removeAll("要删除选择的资料吗 ?");
        // Whatever the outcome, no stored line may refer to a missing order.
        QCOMPARE(f.fx.value("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI NOT IN (SELECT ERI FROM ORDERS)").toInt(), 0);
        if (refuses(schema, script)) {
            // Refused whole: said, nothing written, the typed work still there.
            QCOMPARE(boxes, QStringList{kNotAccepted});
            QCOMPARE(snapshot(f.fx), before);
            // A refused delete leaves the form browsing the source order, its grid matching what
            // is stored.
            if (typed.deleted) {
                QCOMPARE(f.state(), 1);
                QCOMPARE(f.current(), source);
                QCOMPARE(shownLines(f.form), storedLines(f.fx, source));
            } else {
                // A refused save keeps the form editing, with the typed lines and code still
                // shown.
                QCOMPARE(f.state(), editing);
                QCOMPARE(shownLines(f.form), typed.lines);
                QCOMPARE(f.form->QryOrders->findField("CODE")->asString(), typed.code);
            }
            return;
        }
        QCOMPARE(boxes, QStringList());
        QCOMPARE(f.state(), 1);
        // An accepted delete removes the order and every line referring to it.
        if (typed.deleted) {
            QCOMPARE(f.fx.value("SELECT COUNT(*) FROM ORDERS WHERE ERI=?", {source}).toInt(), 0);
            QCOMPARE(f.fx.value("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI=?", {source}).toInt(), 0);
            return;
        }
        // The order shown after saving, which for a new order or a clone is the newly stored row.
        const QString saved = f.current();
        QCOMPARE(f.fx.value("SELECT CODE FROM ORDERS WHERE ERI=?", {saved}).toString(), typed.code);
        QCOMPARE(storedLines(f.fx, saved), typed.lines);
        QCOMPARE(shownLines(f.form), typed.lines);
        // The clone's source must still hold the lines that the clone copied from it.
        if (script == "clone")
            QCOMPARE(storedLines(f.fx, source), typed.lines);
    }
};

QTEST_MAIN(TestOrdersCatalogue)
#include "tst_orderscatalogue.moc"
