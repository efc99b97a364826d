// The item model over a dataset, shown and edited in a QTableView offscreen:
// it reports each change as what it is (a row changed, inserted or removed, a
// column shown or hidden, a label) and a view stays on the dataset's record.

#include <QtTest>

#include "platform/vcl/CurrentRowLink.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "platform/vcl/Table.h"
#include "tests/support/TempCatalogue.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <functional>

using namespace kx;

namespace {

// Every cell the model shows is the dataset's own text of that row.
QString differences(const DataSetModel &model, const DataSet &ds)
{
    // Returns the first mismatch as a short message, or an empty string when model and dataset
    // agree. The checks run in order (row count, column count, then headers and cells column by
    // column, then the current row), so each later check runs only once the earlier ones have
    // passed.
    if (model.rowCount() != ds.rowCount())
        return QStringLiteral("rows %1 != %2").arg(model.rowCount()).arg(ds.rowCount());
    // A field adds one to the count when visible() is true and nothing when hidden, so four fields
    // with one hidden must give three model columns.
    int visible = 0;
    for (Field *f : ds.fields())
        visible += f->visible();
    if (model.columnCount() != visible)
        return QStringLiteral("columns %1 != %2").arg(model.columnCount()).arg(visible);
    // Each column is mapped back to its field through the model's own fieldAt. The header must
    // then equal that field's display label, and every cell in the column must equal the dataset's
    // text for that row and field.
    for (int c = 0; c < model.columnCount(); ++c) {
        Field *f = model.fieldAt(c);
        if (model.headerData(c, Qt::Horizontal).toString() != f->displayLabel())
            return QStringLiteral("header %1").arg(c);
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.index(r, c).data().toString() != ds.textAt(r, f, true))
                return QStringLiteral("cell %1,%2").arg(r).arg(c);
    }
    // Rows and cells can all match while the model still points at a stale record, so the current
    // row is compared as well.
    if (model.currentRow() != ds.currentRow())
        return QStringLiteral("current %1 != %2").arg(model.currentRow()).arg(ds.currentRow());
    // An empty result is what the callers test with isEmpty().
    return {};
}

// Rows (or columns) named by a list of insert/remove signals: "3" or "2-4", joined by blanks.
QString ranges(const QSignalSpy &spy)
{
    // Row and column insert/remove signals carry (parent, first, last), so arguments 1 and 2 are
    // the range. Two signals (3,3) and (2,4) give "3 2-4", in the order they were emitted. An
    // empty spy gives "".
    QStringList out;
    for (const QList<QVariant> &args : spy) {
        const int first = args.at(1).toInt(), last = args.at(2).toInt();
        out << (first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
    }
    return out.join(u' ');
}

// Rows touched by dataChanged signals: "all" when one covered every row.
QString changedRows(const QSignalSpy &spy, int rowCount)
{
    // dataChanged carries (topLeft, bottomRight, roles), so the first two arguments give the row
    // span of each signal.
    QList<int> rows;
    for (const QList<QVariant> &args : spy) {
        const int first = args.at(0).toModelIndex().row(), last = args.at(1).toModelIndex().row();
        // "all" is returned at once, even if other signals came too. It needs a span from row 0 to
        // the last row and more than one row, so a change to the only row of a one-row model reads
        // "0". rowCount is the model's count after the operation.
        if (first == 0 && last == rowCount - 1 && rowCount > 1)
            return QStringLiteral("all");
        // Rows are collected without duplicates, so two signals for row 3 still give just "3".
        for (int r = first; r <= last; ++r)
            if (!rows.contains(r))
                rows.append(r);
    }
    // Sorted so the result does not depend on signal order: signals for rows 5 and then 2 give "2
    // 5".
    std::sort(rows.begin(), rows.end());
    QStringList out;
    for (int r : rows)
        out << QString::number(r);
    return out.join(u' ');
}

} // namespace

// Each test slot gets a fresh TempCatalogue from init(), with ITEMS filled, and cleanup() drops
// it, so rows changed by one test are never seen by the next. The models, views and datasets are
// local to each slot.
class TestDataSetModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempCatalogue> m_cat;

    // ITEMS: ID 1..10, CODE C1..C10, NAME N1..N10, QTY ID/2.
    void fillItems()
    {
        // CODE is NOT NULL. viewStaysOnTheCurrentRecord clears CODE to make a post fail at the
        // database.
        m_cat->exec("TOVIN", "CREATE TABLE ITEMS (ID INTEGER PRIMARY KEY, CODE VARCHAR(10) NOT NULL, "
                             "NAME VARCHAR(20), QTY DOUBLE)");
        // QTY is i / 2.0, so ID 3 holds 1.5 and ID 10 holds 5.0.
        for (int i = 1; i <= 10; ++i)
            m_cat->exec("TOVIN", "INSERT INTO ITEMS VALUES (?, ?, ?, ?)",
                        {i, QString("C%1").arg(i), QString("N%1").arg(i), i / 2.0});
    }
    // Binds a Table to ITEMS in TOVIN and opens it. The tests expect row r to hold ID r + 1, as
    // the data comment of signalsPerOperation states.
    static void openItems(Table &t)
    {
        t.setDatabaseName("TOVIN");
        t.setTableName("ITEMS");
        t.open();
    }
    // ID and CODE are set because CODE is NOT NULL; NAME and QTY stay empty. With post false the
    // new record is left unposted.
    static void appendItem(DataSet &ds, int id, bool post = true)
    {
        ds.append();
        ds.fieldByName("ID")->setValue(id);
        ds.fieldByName("CODE")->setAsString(QString("C%1").arg(id));
        if (post)
            ds.post();
    }

private Q_SLOTS:
    // Runs before every test slot, so each starts from the ten ITEMS rows.
    void init()
    {
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open("TOVIN", "TOVIN");
        fillItems();
    }
    // Runs after every test slot and destroys the catalogue.
    void cleanup() { m_cat.reset(); }

    void showsAndEditsThroughTheDataSet()
    {
        DataSet ds;
        // A dataset with fields made in code, no database. It has four fields, but HIDDEN is
        // invisible, so the model has three columns: ID, NAME and QTY.
        Field *id = ds.addField("ID", FieldType::Integer);
        Field *name = ds.addField("NAME", FieldType::String, 10);
        name->setDisplayLabel("名称");
        Field *qty = ds.addField("QTY", FieldType::Float);
        // The format gives the display text only. Row 1 holds 2 × 1000.5 = 2001, shown as
        // "2,001.00", while EditRole gives the bare "2001".
        qty->setDisplayFormat("#,##0.00");
        ds.addField("HIDDEN", FieldType::String)->setVisible(false);
        ds.open();
        // Each record gives values for the first three fields only; HIDDEN gets none. Row i−1 gets
        // QTY i × 1000.5.
        for (int i = 1; i <= 3; ++i)
            ds.appendRecord({i, QString("n%1").arg(i), i * 1000.5});
        ds.first();
        // Made read-only after the rows are appended, so column 0 is reported as not editable.
        id->setReadOnly(true);

        DataSource src;
        src.setDataSet(&ds);
        DataSetModel model;
        model.setDataSource(&src);
        QTableView view;
        view.setModel(&model);
        view.resize(400, 200);
        view.show();
        // The view must be on screen before an editor can be opened and typed into.
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("名称"));
        QCOMPARE(model.index(1, 2).data().toString(), QString("2,001.00"));
        QCOMPARE(model.index(1, 2).data(Qt::EditRole).toString(), QString("2001"));
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
        // recNo counts from 1, so 1 is row 0. Reading cells of rows 1 and 2 left the record where
        // first() put it.
        QCOMPARE(ds.recNo(), 1); // reading moved nothing

        // Edit a cell through the view's editor.
        const QModelIndex cell = model.index(2, 1);
        view.setCurrentIndex(cell);
        view.edit(cell);
        auto *editor = view.findChild<QLineEdit *>();
        QVERIFY(editor);
        // Selecting all makes the typed text replace "n3" instead of being added to it.
        editor->selectAll();
        QTest::keyClicks(editor, "changed");
        QTest::keyClick(editor, Qt::Key_Return);
        // Row 2 is recNo 3, so committing the cell moved the dataset to the edited record.
        QTRY_COMPARE(ds.recNo(), 3); // the view commits on its next event loop turn
        QVERIFY2(model.lastError().isEmpty(), qPrintable(model.lastError()));
        // The commit only puts the record in Edit with the new value; the post below is a separate
        // step, and the value must still read back after it.
        QCOMPARE(ds.state(), DataSetState::Edit);
        QCOMPARE(name->asString(), QString("changed"));
        QCOMPARE(model.index(2, 1).data().toString(), QString("changed"));
        ds.post();
        QCOMPARE(model.index(2, 1).data().toString(), QString("changed"));

        // A refused value leaves the dataset untouched and says why.
        QVERIFY(!model.setData(model.index(0, 2), "abc"));
        QVERIFY(model.lastError().contains("abc"));
        // Row 0's QTY keeps 1 × 1000.5.
        QCOMPARE(ds.valueAt(0, qty).toDouble(), 1000.5);

        // Rows follow the dataset: an append is an inserted row, a delete a
        // removed one; only the close resets.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        ds.checkBrowseMode();
        // ID is made writable again before appendRecord sets it to 4.
        id->setReadOnly(false);
        ds.appendRecord({4, "n4", 1});
        QCOMPARE(model.rowCount(), 4);
        // The fourth record lands at row 3 and is announced as one inserted row, not a reset.
        QCOMPARE(ranges(inserted), QString("3"));
        // The appended record is current, so deleting it removes row 3 again.
        ds.deleteRecord();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(ranges(removed), QString("3"));
        QCOMPARE(resets.count(), 0);
        // Closing is the one change here expected to reset the model, leaving zero rows.
        ds.close();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(resets.count(), 1);
    }

    void scrollingCostsNoReset()
    {
        DataSet ds;
        // One Integer field with IDs 0..99; no view is attached.
        ds.addField("ID", FieldType::Integer);
        ds.open();
        for (int i = 0; i < 100; ++i)
            ds.appendRecord({i});
        DataSource src;
        src.setDataSet(&ds);
        DataSetModel model;
        model.setDataSource(&src);
        // Row 0 is made current before the spies start, so only the 50 moves below are counted.
        ds.setRecNo(1);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy current(&model, &DataSetModel::currentRowChanged);
        for (int i = 0; i < 50; ++i)
            ds.next();
        QCOMPARE(resets.count(), 0);
        // Each next() is one currentRowChanged with the new row as its argument. After 50 steps
        // from row 0 the last one carries 50, and no move resets the model.
        QCOMPARE(current.count(), 50);
        QCOMPARE(current.last().first().toInt(), 50);
    }

    // The model checker watches a real table through every kind of change;
    // after each the model shows exactly the dataset's rows and fields.
    void modelCheckerFollowsEveryOperation()
    {
        // The table is still closed when the model is attached, so "open" is itself a change the
        // model must report. The tester checks the model's consistency rules on every signal and
        // fails the test through QtTest.
        Table t;
        DataSource src;
        src.setDataSet(&t);
        DataSetModel model;
        model.setDataSource(&src);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTableView view; // a real view and selection as well
        view.setModel(&model);
        // attach returns a null pointer when it cannot link the view, which the check guards
        // against.
        QVERIFY(CurrentRowLink::attach(&view));

        // The steps run in order on the same table, so each starts where the previous one left the
        // rows, the current record and the columns.
        const QList<std::pair<const char *, std::function<void()>>> steps = {
            {"open", [&] { openItems(t); }},
            {"scroll", [&] { t.next(); t.setRecNo(6); t.last(); t.prior(); t.first(); }},
            {"locate", [&] { QVERIFY(t.locate("CODE", "C7")); }},
            {"edit", [&] { t.edit(); t.fieldByName("NAME")->setAsString("edited"); }},
            {"post", [&] { t.post(); }},
            {"insert in the middle", [&] { t.setRecNo(3); t.insert(); }},
            {"post the insert", [&] { t.fieldByName("ID")->setValue(20); t.fieldByName("CODE")->setAsString("X"); t.post(); }},
            {"append and cancel", [&] { t.append(); t.cancel(); }},
            {"append and post", [&] { appendItem(t, 21); }},
            {"delete in the middle", [&] { t.setRecNo(5); t.deleteRecord(); }},
            {"delete the last", [&] { t.last(); t.deleteRecord(); }},
            {"delete the first", [&] { t.first(); t.deleteRecord(); }},
            {"hide a column", [&] { t.fieldByName("NAME")->setVisible(false); }},
            {"show it again", [&] { t.fieldByName("NAME")->setVisible(true); }},
            {"relabel", [&] { t.fieldByName("QTY")->setDisplayLabel("数量"); }},
            {"move a field", [&] { t.fieldByName("QTY")->setIndex(0); }},
            {"changes while controls are off",
             [&] {
                 // Several deletes, an append and a column hidden while controls are disabled.
                 // Once enableControls runs, the model must again match the dataset.
                 t.disableControls();
                 t.setRecNo(2);
                 t.deleteRecord();
                 t.setRecNo(6);
                 t.deleteRecord();
                 appendItem(t, 22);
                 t.fieldByName("CODE")->setVisible(false);
                 t.enableControls();
             }},
            {"refresh", [&] { t.refresh(); }},
            {"close", [&] { t.close(); }},
            {"open again", [&] { t.open(); }},
        };
        // A failing QVERIFY inside a step only returns from the lambda. currentTestFailed() is
        // therefore checked after each step, to stop with that step's name.
        for (const auto &[name, step] : steps) {
            step();
            if (QTest::currentTestFailed())
                QFAIL(name);
            // After every step the whole model is compared with the table, not just the signals it
            // sent.
            const QString diff = differences(model, t);
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(name, diff)));
            // The CurrentRowLink keeps the view's current row on the table's record after each
            // step.
            QCOMPARE(view.currentIndex().row(), t.currentRow());
        }
    }

    // Cached updates undone: deleted rows come back at their places and
    // inserted ones go, reported row by row, the checker watching.
    void cancelledUpdatesAreReportedRowByRow()
    {
        // With cached updates the deletes, append and edit below stay pending until cancelUpdates
        // undoes them together.
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT * FROM ITEMS ORDER BY ID");
        q.setCachedUpdates(true);
        q.open();
        DataSource src;
        src.setDataSet(&q);
        DataSetModel model;
        model.setDataSource(&src);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        q.setRecNo(3);
        // Row 2 (ID 3) is removed, leaving nine rows: 1,2,4,5,6,7,8,9,10.
        q.deleteRecord();
        q.setRecNo(7);
        // Row 6 now holds ID 8, which goes too, leaving eight rows.
        q.deleteRecord();
        // ID 30 is appended at row 8.
        appendItem(q, 30);
        q.setRecNo(2);
        q.edit();
        q.fieldByName("NAME")->setAsString("changed");
        q.post();
        // The spies start only now, so they see just what cancelUpdates sends.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        q.cancelUpdates();
        QCOMPARE(resets.count(), 0);
        // The appended ID 30 sat at row 8 and is removed there.
        QCOMPARE(ranges(removed), QString("8"));
        // ID 3 returns at row 2; then, with ID 3 back, ID 8 returns at row 7 (1,2,3,4,5,6,7,8,…).
        // The edit of ID 2 is undone too, which differences checks.
        QCOMPARE(ranges(inserted), QString("2 7"));
        const QString diff = differences(model, q);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // Which signals each operation sends: rows and columns as they changed,
    // a reset only where the whole set changed.
    void signalsPerOperation_data()
    {
        // Per row: the operation, then the expected reset count, inserted and removed rows in
        // ranges() form, changed rows in changedRows() form, and inserted and removed columns.
        // Last come whether any headerDataChanged came and the model's current row afterwards.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("resets");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("columnsInserted");
        QTest::addColumn<QString>("columnsRemoved");
        QTest::addColumn<bool>("headers");
        QTest::addColumn<int>("current");
        // The table starts on row 3 (ID 4) with the columns ID, CODE, NAME, QTY.
        QTest::newRow("next") << "next" << 0 << "" << "" << "" << "" << "" << false << 4;
        // setRecNo(8) is row 7; "last" is row 9 of ten.
        QTest::newRow("recno") << "recno" << 0 << "" << "" << "" << "" << "" << false << 7;
        QTest::newRow("last") << "last" << 0 << "" << "" << "" << "" << "" << false << 9;
        // A case-insensitive "c6" finds C6, which is ID 6 at row 5.
        QTest::newRow("locate") << "locate" << 0 << "" << "" << "" << "" << "" << false << 5;
        QTest::newRow("edit a field") << "edit" << 0 << "" << "" << "3" << "" << "" << false << 3;
        QTest::newRow("post") << "post" << 0 << "" << "" << "3" << "" << "" << false << 3;
        QTest::newRow("cancel an edit") << "cancel" << 0 << "" << "" << "3" << "" << "" << false << 3;
        // The new record enters at the current row 3 and pushes ID 4 down, so the row count only
        // grows by one.
        QTest::newRow("insert and post") << "insert" << 0 << "3" << "" << "3" << "" << "" << false << 3;
        // The eleventh record lands at row 10.
        QTest::newRow("append and post") << "append" << 0 << "10" << "" << "10" << "" << "" << false << 10;
        // Cancelling the insert takes back the same row 3 it added.
        QTest::newRow("insert and cancel") << "insert cancel" << 0 << "3" << "3" << "3" << "" << "" << false << 3;
        QTest::newRow("delete") << "delete" << 0 << "" << "3" << "" << "" << "" << false << 3;
        // Starting on row 9, deleting it leaves row 8 as the current row.
        QTest::newRow("delete the last") << "delete last" << 0 << "" << "9" << "" << "" << "" << false << 8;
        // With controls off, row 3 is deleted and ID 42 appended at row 9 of ten. On enable the
        // model is expected to report every row changed and the headers, without a reset.
        QTest::newRow("controls off") << "disabled" << 0 << "9" << "3" << "all" << "" << "" << true << 9;
        QTest::newRow("resync") << "resync" << 0 << "" << "" << "all" << "" << "" << true << 3;
        QTest::newRow("refresh") << "refresh" << 1 << "" << "" << "" << "" << "" << false << 3;
        // Closing resets the model and leaves no current row, so -1.
        QTest::newRow("close") << "close" << 1 << "" << "" << "" << "" << "" << false << -1;
        // NAME is column 2 among ID, CODE, NAME, QTY.
        QTest::newRow("hide a column") << "hide" << 0 << "" << "" << "" << "" << "2" << true << 3;
        // QTY was hidden before the model was attached, so the model starts with three columns and
        // QTY comes back as column 3.
        QTest::newRow("show a column") << "show" << 0 << "" << "" << "" << "3" << "" << true << 3;
        QTest::newRow("relabel") << "label" << 0 << "" << "" << "" << "" << "" << true << 3;
        QTest::newRow("same label") << "same label" << 0 << "" << "" << "" << "" << "" << false << 3;
        // Moving QTY to the front is expected as column 3 removed and column 0 inserted, rather
        // than as a column move.
        QTest::newRow("move a field") << "move" << 0 << "" << "" << "" << "0" << "3" << true << 3;
    }
    void signalsPerOperation()
    {
        QFETCH(QString, operation);
        Table t;
        openItems(t);
        t.setRecNo(4);
        // Setup runs before the model is attached, so its signals are not counted: post and cancel
        // start in Edit, "delete last" starts on row 9, and "show" starts with QTY hidden.
        if (operation == "post" || operation == "cancel") {
            t.edit();
            t.fieldByName("NAME")->setAsString("x");
        } else if (operation == "delete last") {
            t.last();
        } else if (operation == "show") {
            t.fieldByName("QTY")->setVisible(false);
        }
        DataSource src;
        src.setDataSet(&t);
        DataSetModel model;
        // The model is attached after the setup and the spies after the model.
        model.setDataSource(&src);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy columnsInserted(&model, &QAbstractItemModel::columnsInserted);
        QSignalSpy columnsRemoved(&model, &QAbstractItemModel::columnsRemoved);
        QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);

        if (operation == "next") {
            t.next();
        } else if (operation == "recno") {
            t.setRecNo(8);
        } else if (operation == "last") {
            t.last();
        } else if (operation == "locate") {
            QVERIFY(t.locate("CODE", "c6", DataSet::CaseInsensitive));
        } else if (operation == "edit") {
            t.edit();
            t.fieldByName("NAME")->setAsString("y");
        } else if (operation == "post") {
            t.post();
        } else if (operation == "cancel") {
            t.cancel();
        } else if (operation == "insert") {
            t.insert();
            t.fieldByName("ID")->setValue(40);
            t.fieldByName("CODE")->setAsString("I");
            t.post();
        } else if (operation == "append") {
            appendItem(t, 41);
        } else if (operation == "insert cancel") {
            t.insert();
            t.cancel();
        } else if (operation == "delete" || operation == "delete last") {
            // Deletes row 3, or row 9 when the setup moved to the last record.
            t.deleteRecord();
        } else if (operation == "disabled") {
            t.disableControls();
            t.deleteRecord();
            appendItem(t, 42);
            t.enableControls();
        } else if (operation == "resync") {
            t.resync();
        } else if (operation == "refresh") {
            t.refresh();
        } else if (operation == "close") {
            t.close();
        } else if (operation == "hide") {
            t.fieldByName("NAME")->setVisible(false);
        } else if (operation == "show") {
            t.fieldByName("QTY")->setVisible(true);
        } else if (operation == "label") {
            t.fieldByName("NAME")->setDisplayLabel("名称");
        } else if (operation == "same label") {
            // Expected to send no header signal and to change nothing else shown.
            t.fieldByName("NAME")->setDisplayLabel(QString());
        } else if (operation == "move") {
            t.fieldByName("QTY")->setIndex(0);
        } else {
            // A data row with a name not handled above fails instead of passing with no signals.
            QFAIL("unknown operation");
        }

        QTEST(int(resets.count()), "resets");
        QTEST(ranges(inserted), "inserted");
        QTEST(ranges(removed), "removed");
        // The row count after the operation decides whether a full-span dataChanged counts as
        // "all".
        QTEST(changedRows(changed, model.rowCount()), "changed");
        QTEST(ranges(columnsInserted), "columnsInserted");
        QTEST(ranges(columnsRemoved), "columnsRemoved");
        QTEST(!headers.isEmpty(), "headers");
        QTEST(model.currentRow(), "current");
        const QString diff = differences(model, t);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A real table view stays on the dataset's record through scrolling,
    // post, insert and delete, and a click in it moves the dataset.
    void viewStaysOnTheCurrentRecord()
    {
        Table t;
        openItems(t);
        DataSource src;
        src.setDataSet(&t);
        DataSetModel model;
        model.setDataSource(&src);
        QTableView view;
        view.setModel(&model);
        // Whole rows are selected, so the loop below can check that the current record's row is
        // selected.
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.resize(500, 400);
        // The link is kept to watch moveRefused and read lastError later.
        CurrentRowLink *link = CurrentRowLink::attach(&view);
        QVERIFY(link);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The record the view is on, by its ID.
        const auto viewId = [&] {
            const QModelIndex current = view.currentIndex();
            return current.isValid() ? model.index(current.row(), 0).data().toInt() : -1;
        };
        // -1 for an empty table keeps it comparable with viewId.
        const auto dataSetId = [&] { return t.isEmpty() ? -1 : t.fieldByName("ID")->asInteger(); };
        QCOMPARE(viewId(), 1);
        // Column 2 is made current so the loop can check that following the record never changes
        // the column.
        view.setCurrentIndex(model.index(0, 2)); // the current column is kept
        const QList<std::pair<const char *, std::function<void()>>> steps = {
            {"next", [&] { t.next(); }},
            {"recno", [&] { t.setRecNo(7); }},
            {"last", [&] { t.last(); }},
            {"locate", [&] { t.locate("ID", 5); }},
            {"edit and post", [&] { t.edit(); t.fieldByName("NAME")->setAsString("p"); t.post(); }},
            {"insert", [&] { t.insert(); }},
            {"post the insert", [&] { t.fieldByName("ID")->setValue(50); t.fieldByName("CODE")->setAsString("P"); t.post(); }},
            {"delete", [&] { t.deleteRecord(); }},
            {"append", [&] { appendItem(t, 51); }},
            {"delete the last", [&] { t.deleteRecord(); }},
            {"first, then delete", [&] { t.first(); t.deleteRecord(); }},
            {"a row removed above", [&] {
                 // Row 5 is current. The row above it goes while controls are off, and the
                 // bookmark brings the same record back, now at row 4, so the view must move with
                 // it.
                 t.setRecNo(6);
                 const DataSet::Bookmark here = t.bookmark();
                 t.disableControls();
                 t.setRecNo(2);
                 t.deleteRecord();
                 t.gotoBookmark(here);
                 t.enableControls();
             }},
        };
        // After each step, the view's row, the record's ID, the column and the row selection must
        // all match the dataset.
        for (const auto &[name, step] : steps) {
            step();
            QVERIFY2(view.currentIndex().row() == t.currentRow(), name);
            QVERIFY2(viewId() == dataSetId(), name);
            QVERIFY2(view.currentIndex().column() == 2, name);
            QVERIFY2(view.selectionModel()->isRowSelected(t.currentRow(), {}), name);
        }

        // A click on another row moves the dataset there.
        const auto click = [&](int row) {
            // Clicks the centre of the row's column 1 cell in viewport coordinates.
            const QRect cell = view.visualRect(model.index(row, 1));
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
        };
        click(2);
        QCOMPARE(t.currentRow(), 2);
        QCOMPARE(viewId(), dataSetId());
        // A pending edit is posted first.
        t.edit();
        // A pending change of NAME on row 2 is left for the click to deal with.
        t.fieldByName("NAME")->setAsString("clicked away");
        click(4);
        QCOMPARE(t.state(), DataSetState::Browse);
        QCOMPARE(t.currentRow(), 4);
        // Row 2 shows the value posted by the click, and the dataset is back in Browse on row 4.
        QCOMPARE(model.index(2, 2).data().toString(), QString("clicked away"));
        // An edit that cannot be posted keeps the dataset and the view where they are.
        t.edit();
        // CODE is NOT NULL, so the post that the click triggers fails.
        t.fieldByName("CODE")->clear();
        QSignalSpy refused(link, &CurrentRowLink::moveRefused);
        click(1);
        QCOMPARE(refused.count(), 1);
        // The database's refusal, as a user reads it; the engine's words go to the log.
        QCOMPARE(link->lastError(), QString("资料违反数据库的限制，未能储存"));
        // After the refusal the dataset stays in Edit on row 4 and the view stays on row 4 too.
        QCOMPARE(t.state(), DataSetState::Edit);
        QCOMPARE(t.currentRow(), 4);
        QCOMPARE(view.currentIndex().row(), 4);
        t.cancel();
        // An empty new record is dropped when the user clicks away from it.
        t.append();
        // The new record is the last row, so its index equals the row count before the append.
        const int appended = t.currentRow();
        QCOMPARE(view.currentIndex().row(), appended);
        // The target ID is read before the click, while row 3 still holds it.
        const int target = model.index(3, 0).data().toInt();
        click(3);
        QCOMPARE(t.state(), DataSetState::Browse);
        // Dropping the empty record takes the row count back to what it was before the append.
        QCOMPARE(model.rowCount(), appended);
        QCOMPARE(dataSetId(), target);
        QCOMPARE(viewId(), target);
        // Closing leaves the view without a current row; opening puts it on the first.
        t.close();
        QVERIFY(!view.currentIndex().isValid());
        // Reopening puts the view on row 0.
        t.open();
        QCOMPARE(view.currentIndex().row(), 0);
    }

    // A field hidden, shown or relabelled reaches the view's header.
    // A view that shows the model through a proxy (here sorted backwards) follows the
    // record and moves it the same way.
    void currentRowLinkThroughAProxy()
    {
        Table t;
        openItems(t);
        DataSource src;
        src.setDataSet(&t);
        DataSetModel model;
        model.setDataSource(&src);
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        // Sorted descending on ID, so ID 1 is the proxy's last row and ID 10 its first.
        proxy.sort(0, Qt::DescendingOrder);
        QTableView view;
        view.setModel(&proxy);
        QVERIFY(CurrentRowLink::attach(&view));
        // sourceModel looks through the proxy to the DataSetModel, which is how the link reaches
        // the dataset behind a proxied view.
        QCOMPARE(CurrentRowLink::sourceModel(&proxy), &model);
        // The ID is read through the proxy, from column 0 of the view's current row.
        const auto viewId = [&] { return view.currentIndex().sibling(view.currentIndex().row(), 0).data().toInt(); };
        QCOMPARE(viewId(), 1);
        QCOMPARE(view.currentIndex().row(), proxy.rowCount() - 1);
        // The view must follow a move made on the dataset, through the proxy's reversed order.
        t.setRecNo(3);
        QCOMPARE(viewId(), 3);
        // Proxy row 0 holds ID 10, so the dataset must move to ID 10.
        view.setCurrentIndex(proxy.index(0, 1));
        QCOMPARE(t.fieldByName("ID")->asInteger(), viewId());
    }

    void headerFollowsTheFields()
    {
        Table t;
        openItems(t);
        DataSource src;
        src.setDataSet(&t);
        DataSetModel model;
        model.setDataSource(&src);
        QTableView view;
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QHeaderView *header = view.horizontalHeader();
        // Labels are read in the header's visual order, mapped back to the model's logical
        // columns.
        const auto labels = [&] {
            QStringList out;
            for (int v = 0; v < header->count(); ++v)
                out << model.headerData(header->logicalIndex(v), Qt::Horizontal).toString();
            return out.join(u',');
        };
        QCOMPARE(labels(), QString("ID,CODE,NAME,QTY"));
        // QTY's width is taken while it is column 3.
        const int qtyWidth = header->sectionSize(3);
        t.fieldByName("CODE")->setVisible(false);
        QCOMPARE(labels(), QString("ID,NAME,QTY"));
        // Hiding CODE removes one column, so QTY, now column 2, keeps its width.
        QCOMPARE(header->sectionSize(2), qtyWidth); // the other columns keep their sizes
        t.fieldByName("NAME")->setDisplayLabel("名称");
        QCOMPARE(labels(), QString("ID,名称,QTY"));
        t.fieldByName("CODE")->setVisible(true);
        // CODE comes back at column 1, while NAME keeps its new label.
        QCOMPARE(labels(), QString("ID,CODE,名称,QTY"));
        // A field's Tag is the program's own (read and written by name): it changes nothing shown.
        QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
        // QObject::setProperty returns true only for a declared property, so this also shows that
        // Field declares Tag.
        QVERIFY(t.fieldByName("QTY")->setProperty("Tag", 99));
        QCOMPARE(t.fieldByName("QTY")->tag(), 99);
        // Changing Tag sends no headerDataChanged.
        QCOMPARE(headers.count(), 0);
        QCOMPARE(labels(), QString("ID,CODE,名称,QTY"));
    }
};

// Generates main() to run every private slot. The .moc include is needed because the Q_OBJECT
// class is defined in this .cpp.
QTEST_MAIN(TestDataSetModel)
#include "tst_datasetmodel.moc"
