// The framework grid: its models, values, rights, keys, menu and selection.
#include "support_grid.h"

#include "framework/data/rights/KxFieldRights.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/rights/KxWarehouseRight.h"
#include "framework/ui/forms/fmSelFlds.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "framework/ui/grid/KxGridForeignRecords.h"
#include "framework/ui/grid/KxGridGroupModel.h"
#include "framework/ui/grid/KxGridLayoutMenu.h"
#include "framework/ui/grid/KxGridValueRules.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "platform/vcl/DataSetModel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

using gridfx::GridFixture;

namespace {

// Lists the PRODCODE of every record in the order the group model places them: recordOrder yields
// data-set model rows, each read in the PRODCODE column, so the list reflects sorting and grouping
// without walking the group rows.
QStringList codesShown(KxnDBGrid *grid)
{
    QStringList out;
    kx::DataSetModel *m = grid->dataSetModel();
    // The column is found through the field, not a fixed number, so it stays right whatever
    // columns the grid shows.
    const int col = m->columnOf(grid->dataSet()->findField("PRODCODE"));
    for (int row : grid->groupModel()->recordOrder())
        out << m->index(row, col).data().toString();
    return out;
}

} // namespace

// Each test function, and each data row, gets a fresh GridFixture from init() and loses it in
// cleanup(), so no grid state, handler or right set by one test carries into the next.
class TestKxDBGrid : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridFixture> fx;

    KxnDBGrid *grid() const { return fx->grid; }
    // Collects the texts of the error-kind message boxes the fixture recorded, in order, so a test
    // can check both that input was refused and how often.
    QStringList errors() const
    {
        QStringList out;
        for (const KxMsgBoxRequest &r : fx->boxes.requests)
            if (r.kind == kxmkError)
                out << r.text;
        return out;
    }
    // A failing QVERIFY here returns only from this helper; the calling test goes on, and its
    // later checks then fail in turn.
    void focus(const char *field)
    {
        QVERIFY(grid()->setFocusedColumn(grid()->columnByFieldName(QString::fromLatin1(field))));
    }
    // Gives null when the view's delegate is not a KxGridDelegate or the open editor is not a
    // QLineEdit; every caller checks it with QVERIFY before typing.
    QLineEdit *openLineEditor() const
    {
        auto *delegate = qobject_cast<KxGridDelegate *>(grid()->view()->itemDelegate());
        return delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
    }
    // An empty string stands for "no focused column", which no real field name equals.
    QString focusedField() const
    {
        return grid()->focusedColumn() ? grid()->focusedColumn()->fieldName() : QString();
    }

private Q_SLOTS:
    // Runs before each test function and before each data row, so a test that needs other settings
    // must rebuild the fixture itself, as exemptUserIsASetting does.
    void init()
    {
        fx = std::make_unique<GridFixture>();
    }
    void cleanup() { fx.reset(); }

    // --- models ------------------------------------------------------------------------------

    void modelsStaySoundThroughEditsGroupsAndSorting()
    {
        // Both testers watch their models for the whole test and turn any breach of the item-model
        // rules during the edits, regrouping and resorting below into a test failure.
        QAbstractItemModelTester tester(grid()->groupModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester source(grid()->dataSetModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Appending needs the data set in an editable state, so editing is started first.
        fx->startEditing();
        KxnQuery *q = fx->query;
        q->append();
        fx->field("PRODCODE")->setAsString("C7");
        fx->field("GWNCODE")->setAsString("W02");
        fx->field("QTY")->setAsFloat(1);
        q->post();
        // With no sort and no grouping the grid keeps data-set order, so the appended C7 comes
        // last.
        QCOMPARE(codesShown(grid()), QStringList({"A1", "A10", "B2", "C7"}));
        grid()->setSortField("QTY", Qt::DescendingOrder);
        // Sorted by quantity, descending: A1 has the largest quantity and C7, with 1, the
        // smallest.
        QCOMPARE(codesShown(grid()), QStringList({"A1", "B2", "A10", "C7"}));
        grid()->setGroupFields({"GWNCODE"});
        // Grouping by GWNCODE gives two top-level group rows; W01 holds A1 and B2, and records
        // keep the quantity order within each group, so the flat record order does not change.
        QCOMPARE(grid()->groupModel()->rowCount(), 2);
        const QModelIndex w01 = grid()->groupModel()->index(0, 0);
        QCOMPARE(w01.data(KxGridGroupModel::GroupValueRole).toString(), QString("W01"));
        QCOMPARE(w01.data(KxGridGroupModel::GroupCountRole).toInt(), 2);
        QCOMPARE(codesShown(grid()), QStringList({"A1", "B2", "A10", "C7"}));
        // A changed group value moves its record to the other group.
        q->first();
        // Moving A1 from W01 to W02 leaves W01 with only B2, and A1, having the largest quantity,
        // leads W02.
        q->edit();
        fx->field("GWNCODE")->setAsString("W02");
        q->post();
        QCOMPARE(grid()->groupModel()->index(0, 0).data(KxGridGroupModel::GroupCountRole).toInt(), 1);
        QCOMPARE(codesShown(grid()), QStringList({"B2", "A1", "A10", "C7"}));
        // last() is C7, the last data-set row, so deleting it leaves only the three fixture
        // records.
        q->last();
        q->deleteRecord();
        QCOMPARE(codesShown(grid()), QStringList({"B2", "A1", "A10"}));
        // Two group fields, then no sort and no grouping: the grid must fall back to plain
        // data-set order.
        grid()->setGroupFields({"GWNCODE", "KIND"});
        grid()->setSortField(QString());
        grid()->setGroupFields({});
        QCOMPARE(codesShown(grid()), QStringList({"A1", "A10", "B2"}));
        // Reopening reloads the rows; with no grouping the top-level rows are records, so the
        // three remaining records give three rows.
        q->close();
        q->open();
        QCOMPARE(grid()->groupModel()->rowCount(), 3);
    }

    // A post in a sorted or grouped grid places again only the row whose sort or group value
    // changed (a move; a group made for a new value, a group left empty taken out) and only
    // reports the row for another field: no row is placed anew as a whole. The rows end
    // as a fresh placement orders them, and the current record stays current.
    void postPlacesOnlyTheChangedRow_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("change");
        // moved, inserted and removed are the counts of rowsMoved, rowsInserted and rowsRemoved
        // signals the group model must emit for the change.
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        // A field that is neither the sort nor a group field may only change data: no move.
        QTest::newRow("sorted, another field") << false << "other" << 0 << 0 << 0;
        // 5.5 keeps A10 between B2 and the added lines, so the sort value changes but the place
        // does not.
        QTest::newRow("sorted, the sort field, same place") << false << "same" << 0 << 0 << 0;
        QTest::newRow("sorted, the sort field, another place") << false << "move" << 1 << 0 << 0;
        // Appended blank: placed, then moved as its values are set.
        QTest::newRow("sorted, a row appended") << false << "append" << 1 << 1 << 0;
        QTest::newRow("sorted, a row deleted") << false << "delete" << 0 << 0 << 1;
        QTest::newRow("grouped, another field") << true << "other" << 0 << 0 << 0;
        // 0.5 sends the record to the bottom of its own group: one move within the group.
        QTest::newRow("grouped, the sort field within its group") << true << "down" << 1 << 0 << 0;
        QTest::newRow("grouped, into the other group") << true << "group" << 1 << 0 << 0;
        // W05 is a value no record has yet: its group row is inserted, then the record moves into
        // it.
        QTest::newRow("grouped, into a new group") << true << "new group" << 1 << 1 << 0;
        // The record was first made the only member of W09; moving it back to W02 is one move, and
        // removing the emptied W09 group row is one removal.
        QTest::newRow("grouped, out of a group left empty") << true << "empty group" << 1 << 0 << 1;
        // Appended blank: in a group of its own, moved into W02, then within it by its amount.
        QTest::newRow("grouped, a row appended") << true << "append" << 2 << 2 << 1;
        // Deleting A10 leaves W02 with other records, so only the record's own row is removed.
        QTest::newRow("grouped, a row deleted") << true << "delete" << 0 << 0 << 1;
    }
    void postPlacesOnlyTheChangedRow()
    {
        QFETCH(bool, grouped);
        QFETCH(QString, change);
        QFETCH(int, moved);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        // Adds records beyond the three fixture ones, so moves happen among many rows; per the
        // note on the "same" case, their quantity lies below A10's.
        fx->addLines(4, 150);
        KxnQuery *q = fx->query;
        KxGridGroupModel *rows = grid()->groupModel();
        QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        fx->form->show();
        // The sort is set before grouping so that the groups are built already sorted;
        // expandAllGroups makes the record rows visible under their groups.
        grid()->setSortField("QTY", Qt::DescendingOrder);
        if (grouped) {
            grid()->setGroupFields({"GWNCODE"});
            grid()->expandAllGroups();
        }
        // This setup post happens before the spies exist, so its signals are not counted.
        if (change == "empty group") { // a record alone in its group first
            q->setRecNo(3);
            q->edit();
            fx->field("GWNCODE")->setAsString("W09");
            q->post();
        }
        // setRecNo is 1-based: record 2 is A10 (see currentRecordFollowsAcrossGroups), and record
        // 3 is the one just left alone in W09.
        q->setRecNo(change == "empty group" ? 3 : 2);
        // A layout change or a reset would mean the whole model was placed anew; both must stay at
        // zero.
        QSignalSpy layouts(rows, &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy resets(rows, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy moves(rows, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserts(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(rows, &QAbstractItemModel::rowsRemoved);
        // An append goes through a blank row placed first and then moved as its values are set,
        // which the counts in the data rows reflect.
        if (change == "append") {
            q->append();
            fx->field("ERI")->setAsString("E999999999999999");
            fx->field("PRODCODE")->setAsString("N1");
            fx->field("GWNCODE")->setAsString("W02");
            fx->field("QTY")->setAsFloat(6);
            q->post();
        } else if (change == "delete") {
            q->deleteRecord();
        } else {
            q->edit();
            if (change == "other")
                fx->field("REMARK")->setAsString("改过");
            else if (change == "same")
                fx->field("QTY")->setAsFloat(5.5); // A10: between B2 (7) and the lines (1)
            else if (change == "move")
                fx->field("QTY")->setAsFloat(100);
            else if (change == "down")
                fx->field("QTY")->setAsFloat(0.5);
            else if (change == "group")
                fx->field("GWNCODE")->setAsString("W01");
            else if (change == "new group")
                fx->field("GWNCODE")->setAsString("W05");
            else if (change == "empty group")
                fx->field("GWNCODE")->setAsString("W02");
            q->post();
        }
        QCOMPARE(layouts.count(), 0);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(moves.count(), moved);
        QCOMPARE(inserts.count(), inserted);
        QCOMPARE(removals.count(), removed);
        // As a fresh placement orders them.
        KxGridGroupModel fresh;
        fresh.setSourceModel(grid()->dataSetModel());
        fresh.setSortField("QTY", Qt::DescendingOrder);
        if (grouped)
            fresh.setGroupFields({"GWNCODE"});
        QCOMPARE(rows->recordOrder(), fresh.recordOrder());
        QCOMPARE(rows->rowCount(), fresh.rowCount());
        for (int g = 0; grouped && g < fresh.rowCount(); ++g) {
            QCOMPARE(rows->index(g, 0).data(KxGridGroupModel::GroupValueRole),
                     fresh.index(g, 0).data(KxGridGroupModel::GroupValueRole));
            QCOMPARE(rows->index(g, 0).data(KxGridGroupModel::GroupCountRole),
                     fresh.index(g, 0).data(KxGridGroupModel::GroupCountRole));
        }
        // After a delete the current record is another one, so the check that the view's current
        // row maps to the data set's current row is made only for the other changes.
        if (change != "delete")
            QCOMPARE(rows->mapToSource(grid()->currentIndex()).row(), q->currentRow());
    }

    // Grouped by GWNCODE and expanded: the grid's current index must follow the data set into
    // whatever group its record belongs to, and clicking a record must move the data set back.
    void currentRecordFollowsAcrossGroups()
    {
        grid()->setGroupFields({"GWNCODE"});
        grid()->expandAllGroups();
        // Setting the record in the data set alone must move the grid's current index to a record
        // row under the W02 group.
        fx->query->setRecNo(2); // A10, in group W02
        const QModelIndex current = grid()->currentIndex();
        QVERIFY(current.isValid());
        QCOMPARE(current.parent().data(KxGridGroupModel::GroupValueRole).toString(), QString("W02"));
        // Clicking a record of the other group moves the data set there.
        const QModelIndex b2 = grid()->groupModel()->index(1, 0, grid()->groupModel()->index(0, 0));
        // Row 1 under group 0 is the second record of W01, which is B2.
        grid()->view()->selectionModel()->setCurrentIndex(b2, QItemSelectionModel::ClearAndSelect);
        QCOMPARE(fx->code(), QString("B2"));
        // A group row moves nothing.
        grid()->view()->selectionModel()->setCurrentIndex(grid()->groupModel()->index(0, 0),
                                                          QItemSelectionModel::ClearAndSelect);
        // The group row was made current, yet the data set still sits on B2, since a group row
        // stands for no record.
        QCOMPARE(fx->code(), QString("B2"));
        // Collapsing and expanding act on every group row, here checked on group 0 and group 1.
        grid()->collapseAllGroups();
        QVERIFY(!grid()->view()->isExpanded(grid()->groupModel()->index(0, 0)));
        grid()->expandAllGroups();
        QVERIFY(grid()->view()->isExpanded(grid()->groupModel()->index(1, 0)));
    }

    // --- values ------------------------------------------------------------------------------

    void typedNumbersAreRoundedByDomain_data()
    {
        // field is the column typed into, typed the raw text, stored the text ValidateEditText
        // must return.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Price keeps four decimals by cutting, not rounding: 1,234.56789 loses its comma and the
        // trailing 9, giving 1234.5678; -1.23456 likewise becomes -1.2345.
        QTest::newRow("price, thousands") << "PRICE" << "1,234.56789" << "1234.5678";
        QTest::newRow("price, negative") << "PRICE" << "-1.23456" << "-1.2345";
        QTest::newRow("price, a tenth stays a tenth") << "PRICE" << "0.1" << "0.1";
        // Quantity rounds half up to two places: 2.345 gives 2.35; an empty text is taken as 0.
        QTest::newRow("quantity, two decimals half up") << "QTY" << "2.345" << "2.35";
        QTest::newRow("quantity, empty is zero") << "QTY" << "" << "0";
        // Amount rounds any remainder up: 2.341 already gives 2.35, where half-up rounding would
        // give 2.34.
        QTest::newRow("amount, rounds up") << "AMOUNT" << "2.341" << "2.35";
        QTest::newRow("amount, integer") << "AMOUNT" << "1,000" << "1000";
        // SERIAL has no numeric domain, so only the thousands separators are removed.
        QTest::newRow("no domain: only separators go") << "SERIAL" << "1,234" << "1234";
    }
    void typedNumbersAreRoundedByDomain()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // Both kinds get two decimals; the data rows expect half-up rounding from the Quantity
        // setting and rounding up from the Amount one.
        fx->sys->SetNumFormat(KxNumKind::Quantity, 2, 0, true);
        fx->sys->SetNumFormat(KxNumKind::Amount, 2, 1, true);
        // ValidateEditText returns the text that will be stored, so comparing with stored checks
        // parsing and rounding together.
        QCOMPARE(grid()->ValidateEditText(grid()->columnByFieldName(field), typed), stored);
    }

    // Text with two decimal points is no number: validation throws std::runtime_error rather than
    // returning a value.
    void typedNumberThatIsNoNumberIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, grid()->ValidateEditText(grid()->columnByFieldName("PRICE"), "1.2.3"));
    }

    // The whole path through the real editor: the typed text is validated on Return, stored cut to
    // the price precision, and focus moves on to AMOUNT with no error box.
    void typedValueReachesTheFieldThroughTheEditor()
    {
        fx->startEditing();
        grid()->show();
        fx->query->setRecNo(2);
        focus("PRICE");
        grid()->editCurrent();
        QLineEdit *editor = openLineEditor();
        QVERIFY(editor);
        editor->setText("1,234.56789");
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(fx->field("PRICE")->asString(), QString("1234.5678"));
        QCOMPARE(focusedField(), QString("AMOUNT"));
        QVERIFY(errors().isEmpty());
    }

    // user is the login, code the typed warehouse, processHasG whether the process keeps right G,
    // accepted whether the code must pass.
    void warehouseCodeIsChecked_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("processHasG");
        QTest::addColumn<bool>("accepted");
        // tom is staffed at W01 only, so W02 and an unknown W99 are refused.
        QTest::newRow("staffed warehouse") << "tom" << "W01" << false << true;
        QTest::newRow("warehouse without the user") << "tom" << "W02" << false << false;
        QTest::newRow("no such warehouse") << "tom" << "W99" << false << false;
        // admin is the default exempt user and passes any known warehouse.
        QTest::newRow("the exempt user") << "admin" << "W02" << false << true;
        // The exempt name is compared with its case, so Admin is not exempt.
        QTest::newRow("exempt name, other case") << "Admin" << "W02" << false << false;
        QTest::newRow("an injection string") << "tom" << "X' OR '1'='1" << false << false;
        // When the process does not deny G, every warehouse passes, even for tom.
        QTest::newRow("the process grants every warehouse") << "tom" << "W02" << true << true;
    }
    void warehouseCodeIsChecked()
    {
        QFETCH(QString, user);
        QFETCH(QString, code);
        QFETCH(bool, processHasG);
        QFETCH(bool, accepted);
        // The rights are looked up by process number; the stub process has none of its own, so per
        // the note below it counts as process 0.
        StubProcess process("SALEORD");
        fx->form->setProcess(&process);
        KxnPrcRights rights; // an unknown process has the number 0
        // Only when G is denied for process 0 does the check fall back to the user's own
        // warehouses and the exempt user.
        if (!processHasG)
            rights.SetDenied("0", "G");
        fx->sys->LoginUserId = user;
        KxnDBGridColumn *column = grid()->columnByFieldName("GWNCODE");
        // An accepted code comes back unchanged, since a warehouse code is not reformatted.
        if (accepted) {
            QCOMPARE(grid()->ValidateEditText(column, code), code);
            return;
        }
        // A refused code throws std::runtime_error whose message names the code; the QFAIL is
        // reached only if nothing was thrown.
        try {
            grid()->ValidateEditText(column, code);
            QFAIL("the code was accepted");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("输入仓库不合法或没有取得仓库:%1的操作权限!").arg(code));
        }
    }

    // The same refusal reached through the editor: one error box, the field keeps W01, focus stays
    // on GWNCODE and the editor stays open for a new entry.
    void refusedWarehouseKeepsTheEditorOpen()
    {
        StubProcess process("SALEORD");
        fx->form->setProcess(&process);
        KxnPrcRights rights;
        rights.SetDenied("0", "G");
        fx->startEditing();
        grid()->show();
        focus("GWNCODE");
        grid()->editCurrent();
        QLineEdit *editor = openLineEditor();
        QVERIFY(editor);
        editor->setText("W02");
        QTest::keyClick(editor, Qt::Key_Return);
        // Exactly one box is expected, so the refusal must not be reported twice.
        QCOMPARE(errors(), QStringList({"输入仓库不合法或没有取得仓库:W02的操作权限!"}));
        QCOMPARE(fx->field("GWNCODE")->asString(), QString("W01"));
        QCOMPARE(focusedField(), QString("GWNCODE"));
        QVERIFY(grid()->view()->isEditing());
    }

    // setting is what goes into the configuration, exempt what WarehouseExemptUser() must return
    // for it.
    void exemptUserIsASetting_data()
    {
        QTest::addColumn<QString>("setting"); // empty: not in the configuration
        QTest::addColumn<QString>("exempt");
        QTest::newRow("not set") << "" << "admin";
        QTest::newRow("another user") << "boss" << "boss";
        // "-" means nobody is exempt: the function returns an empty name.
        QTest::newRow("nobody") << "-" << "";
    }
    void exemptUserIsASetting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, exempt);
        // The fixture is built from the configuration, so it is reset and rebuilt with the setting
        // in place.
        fx.reset();
        QList<QPair<QString, QString>> config{{"ShareMode", "0"}};
        if (!setting.isEmpty())
            config.append({"WarehouseExemptUser", setting});
        fx = std::make_unique<GridFixture>(0, config);
        QCOMPARE(WarehouseExemptUser(), exempt);
        StubProcess process("SALEORD");
        fx->form->setProcess(&process);
        KxnPrcRights rights;
        rights.SetDenied("0", "G");
        // boss is staffed nowhere, so W01 can pass only if boss is the exempt user.
        fx->sys->LoginUserId = "boss"; // not staffed anywhere
        bool accepted = true;
        try {
            grid()->ValidateEditText(grid()->columnByFieldName("GWNCODE"), "W01");
        } catch (const std::runtime_error &) {
            accepted = false;
        }
        // Only the "another user" row names boss as exempt, so only it accepts.
        QCOMPARE(accepted, exempt == "boss");
    }

    // --- rights -------------------------------------------------------------------------------

    void fieldRights_data()
    {
        QTest::addColumn<QStringList>("denied"); // "FIELD=letters"
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("readOnly");
        QTest::addColumn<bool>("gridShown");
        // S hides a column and its field; E makes it read-only. SERIAL is read-only in every row
        // regardless of rights.
        QTest::newRow("no see right") << QStringList{"NAME=S"} << QStringList{"NAME"} << QStringList{"SERIAL"} << true;
        QTest::newRow("no edit right") << QStringList{"PRICE=E"} << QStringList{} << QStringList{"SERIAL", "PRICE"}
                                       << true;
        QTest::newRow("both") << QStringList{"PRICE=SE", "QTY=E"} << QStringList{"PRICE"}
                              << QStringList{"SERIAL", "QTY"} << true;
        // Denying S on every column hides them all, and then the grid itself is hidden.
        QStringList all;
        for (const char *f : {"SERIAL", "PRODCODE", "NAME", "QTY", "PRICE", "AMOUNT", "GWNCODE", "REMARK", "KIND"})
            all << QString("%1=S").arg(f);
        QTest::newRow("every field denied") << all << QStringList{"SERIAL", "PRODCODE", "NAME", "QTY", "PRICE",
                                                                  "AMOUNT", "GWNCODE", "REMARK", "KIND"}
                                            << QStringList{} << false;
    }
    // Applies the denied rights, activates the form, then checks which columns are hidden and
    // read-only, and that a reload leaves the hidden ones hidden.
    void fieldRights()
    {
        QFETCH(QStringList, denied);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, readOnly);
        QFETCH(bool, gridShown);
        KxnFieldRights rights;
        // Field rights are keyed by the module's class name, the table ORDERDTL and the field.
        const QString cls = QString::fromLatin1(fx->module->metaObject()->className());
        for (const QString &line : denied)
            rights.SetDenied(KxnFieldRights::FieldKey(cls, "ORDERDTL", line.section('=', 0, 0)), line.section('=', 1));
        fx->form->show();
        fx->startEditing();
        // The FORMACTIVED message is what makes the grid apply the field rights.
        SendKxnMsg(nullptr, grid(), "FORMACTIVED");
        QCOMPARE(grid()->HiddenByRights(), hidden);
        for (const QString &f : hidden) {
            QVERIFY(!grid()->columnByFieldName(f)->visible());
            QVERIFY(!fx->field(qPrintable(f))->visible());
        }
        // Visible columns the grid will not edit, in column order, are compared with readOnly.
        QStringList tagged;
        for (KxnDBGridColumn *c : grid()->columns())
            if (c->visible() && !grid()->isColumnEditable(c))
                tagged << c->fieldName();
        QCOMPARE(tagged, readOnly);
        QCOMPARE(grid()->isVisible(), gridShown);
        for (const QString &f : readOnly) {
            // SERIAL is read-only by its own setting, not by rights, so the tag and cell checks
            // are made only for columns that rights made read-only.
            if (f == "SERIAL")
                continue;
            QCOMPARE(grid()->columnByFieldName(f)->tag(), 99);
            // A cell of the current row in that column must be refused by canEditIndex, not only
            // marked by the tag.
            const QModelIndex cell = grid()->currentIndex().sibling(grid()->currentIndex().row(),
                                                                   grid()->sectionOf(grid()->columnByFieldName(f)));
            QVERIFY(!grid()->canEditIndex(cell));
        }
        // Reloading shows the data set again: what rights hid stays hidden.
        grid()->DoLayoutCommand(KxnDBGrid::cmdLoadLayout);
        fx->query->SetDataState(1);
        grid()->DoLayoutCommand(KxnDBGrid::cmdReload);
        for (const QString &f : hidden) {
            QVERIFY(!fx->field(qPrintable(f))->visible());
            QVERIFY(!grid()->columnByFieldName(f)->visible());
        }
    }

    // Rights are applied on the first FORMACTIVED only: a denial added before the second
    // activation leaves NAME visible.
    void rightsApplyOnce()
    {
        KxnFieldRights rights;
        SendKxnMsg(nullptr, grid(), "FORMACTIVED");
        const QString cls = QString::fromLatin1(fx->module->metaObject()->className());
        rights.SetDenied(KxnFieldRights::FieldKey(cls, "ORDERDTL", "NAME"), "S");
        SendKxnMsg(nullptr, grid(), "FORMACTIVED");
        QVERIFY(grid()->columnByFieldName("NAME")->visible());
    }

    // The launcher made here must be the one Launcher() hands out; the foreign-record menu relies
    // on it.
    void deniedFieldIsNotInTheForeignRecordSubmenu()
    {
        KxnLauncher launcher;
        QCOMPARE(Launcher(), &launcher);
        // Without rights: both fields with a foreign reference.
        QList<KxGridForeignEntry> entries = KxGridForeignRecords::entries(fx->query, grid()->HiddenByRights());
        QStringList captions;
        for (const KxGridForeignEntry &e : entries)
            captions << e.caption + "|" + e.table + "." + e.field;
        QCOMPARE(captions, QStringList({"PRODCODE - A1|PRODUCT.CODE", "GWNCODE - W01|GODOWN.CODE"}));
        KxnFieldRights rights;
        const QString cls = QString::fromLatin1(fx->module->metaObject()->className());
        // Once PRODCODE loses S and the layout is reloaded, the foreign-record submenu lists only
        // GWNCODE.
        rights.SetDenied(KxnFieldRights::FieldKey(cls, "ORDERDTL", "PRODCODE"), "S");
        SendKxnMsg(nullptr, grid(), "FORMACTIVED");
        grid()->DoLayoutCommand(KxnDBGrid::cmdReload);
        grid()->UpdateLayoutMenu();
        QStringList shown;
        for (QAction *a : grid()->foreignMenu()->actions())
            shown << a->text();
        QCOMPARE(shown, QStringList({"GWNCODE - W01"}));
    }

    void foreignCaption_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("withText");
        // A value of up to 30 characters is appended to the label; at 31 only the label remains.
        QTest::newRow("30 characters") << 30 << true;
        QTest::newRow("31 characters") << 31 << false;
        QTest::newRow("short") << 2 << true;
    }
    void foreignCaption()
    {
        QFETCH(int, length);
        QFETCH(bool, withText);
        // One repeated character makes the length count characters, not bytes: 30 gives "品号 - "
        // plus the text, 31 gives "品号" alone.
        const QString text(length, QChar(u'字'));
        QCOMPARE(KxGridForeignEntry::captionFor("品号", text), withText ? "品号 - " + text : QString("品号"));
    }

    // --- Enter and the row keys -----------------------------------------------------------------

    void enterMovesToTheInputEdgeThenOnToTheNextRow()
    {
        // Enter walks editable columns left to right up to the input edge column, then goes on to
        // the first editable column of the next row.
        fx->startEditing();
        grid()->show();
        grid()->setInputEdgeColumn(grid()->columnByFieldName("QTY"));
        fx->query->first();
        focus("PRODCODE");
        QStringList path;
        // Four presses from PRODCODE: NAME, QTY (the edge), then A10's PRODCODE and NAME.
        for (int i = 0; i < 4; ++i) {
            grid()->EnterMove();
            path << fx->code() + ":" + focusedField();
        }
        // SERIAL is read-only: the next row starts at PRODCODE.
        QCOMPARE(path, QStringList({"A1:NAME", "A1:QTY", "A10:PRODCODE", "A10:NAME"}));
        // The walk keeps the grid in edit mode throughout.
        QVERIFY(grid()->view()->isEditing());
    }

    void enterOnTheLastRowAppends_data()
    {
        // canAppend decides whether Enter past the last row adds a record; rows is the row count
        // expected afterwards.
        QTest::addColumn<bool>("canAppend");
        QTest::addColumn<int>("rows");
        QTest::newRow("appending allowed") << true << 4;
        QTest::newRow("appending not allowed") << false << 3;
    }
    void enterOnTheLastRowAppends()
    {
        QFETCH(bool, canAppend);
        QFETCH(int, rows);
        fx->startEditing();
        grid()->SetCanAppend(canAppend);
        // Insert is switched off so only the append setting decides what happens on the last row.
        grid()->SetCanInsert(false);
        grid()->show();
        fx->query->last();
        focus("KIND");
        // Enter from KIND on the last row: with appending a fourth record appears, without it the
        // count stays 3, and in both cases focus lands on PRODCODE.
        grid()->EnterMove();
        QCOMPARE(fx->query->rowCount(), rows);
        QCOMPARE(focusedField(), QString("PRODCODE"));
    }

    // With every column read-only the search for the next editable column must give up and return
    // false instead of cycling through the columns forever.
    void enterWithoutEditableColumnsDoesNotLoop()
    {
        fx->startEditing();
        for (KxnDBGridColumn *c : grid()->columns())
            c->setReadOnly(true);
        fx->query->first();
        focus("NAME");
        QVERIFY(!MoveToNextEditableColumn(grid(), false));
    }

    void ctrlDelete_data()
    {
        // dataState is set on the query before the key press; the data rows name state 1 browsing
        // and state 2 editing.
        QTest::addColumn<int>("dataState");
        QTest::addColumn<int>("row");      // 1-based
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("shown");
        // While browsing Ctrl+Delete deletes nothing and the record stays A10.
        QTest::newRow("browsing: nothing") << 1 << 2 << false << GridFixture::kCodes << "A10";
        // Deleting row 2, A10, shows the previous row, A1.
        QTest::newRow("editing: the previous row") << 2 << 2 << false << QStringList{"A1", "B2"} << "A1";
        // Deleting the first row, A1, has no previous row, so the next one, A10, is shown.
        QTest::newRow("the first row: the next one") << 3 << 1 << false << QStringList{"A10", "B2"} << "A10";
        // A refusing BeforeDelete keeps every row, returns to B2 and shows the refusal text as an
        // error box.
        QTest::newRow("refused: back to the row") << 2 << 3 << true << GridFixture::kCodes << "B2";
    }
    void ctrlDelete()
    {
        QFETCH(int, dataState);
        QFETCH(int, row);
        QFETCH(bool, refuse);
        QFETCH(QStringList, left);
        QFETCH(QString, shown);
        fx->startEditing();
        fx->query->SetDataState(dataState);
        // The EDatabaseError message thrown from BeforeDelete is the text the error box must show.
        if (refuse)
            fx->query->BeforeDelete = [](kx::DataSet &) { throw kx::EDatabaseError("明细不可删除"); };
        grid()->show();
        fx->query->setRecNo(row);
        grid()->view()->setFocus();
        // The key goes to the view, which must have focus for the shortcut to reach the grid.
        QTest::keyClick(grid()->view(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(codesShown(grid()), left);
        QCOMPARE(fx->code(), shown);
        QCOMPARE(errors(), refuse ? QStringList{"明细不可删除"} : QStringList{});
    }

    // Deleting the current row this way asks for confirmation with the recorded text and title,
    // then removes B2 and shows the previous row, A10.
    void deleteKeepingPositionShowsThePreviousRow()
    {
        fx->startEditing();
        fx->query->setRecNo(3);
        grid()->deleteRowKeepPosition();
        QCOMPARE(codesShown(grid()), QStringList({"A1", "A10"}));
        QCOMPARE(fx->code(), QString("A10"));
        QCOMPARE(fx->boxes.requests.first().text, QString("要删除选择的资料吗 ?"));
        QCOMPARE(fx->boxes.requests.first().title, QString("请确认"));
    }

    // Insert adds a record before the current one: OnNewRecord fills PRODCODE with NEW, it appears
    // before A10, and the current record goes back to A10.
    void insertKeepsTheRow()
    {
        fx->startEditing();
        fx->query->OnNewRecord = [this](kx::DataSet &) { fx->field("PRODCODE")->setAsString("NEW"); };
        fx->query->setRecNo(2);
        grid()->view()->setFocus();
        QTest::keyClick(grid()->view(), Qt::Key_Insert);
        QCOMPARE(codesShown(grid()), QStringList({"A1", "NEW", "A10", "B2"}));
        QCOMPARE(fx->code(), QString("A10"));
    }

    void spaceCyclesAnImageColumn()
    {
        fx->startEditing();
        grid()->show();
        // setRecNo is 1-based: record 3 has KIND 2.
        fx->query->setRecNo(3); // KIND 2
        focus("KIND");
        grid()->view()->setFocus();
        // Space on the KIND column steps its value: from 2 it wraps to 0, then goes on to 1.
        QTest::keyClick(grid()->view(), Qt::Key_Space);
        QCOMPARE(fx->field("KIND")->asInteger(), 0);
        QTest::keyClick(grid()->view(), Qt::Key_Space);
        QCOMPARE(fx->field("KIND")->asInteger(), 1);
    }

    // Copy down takes the focused column's value from the current row into the rows below it,
    // skipping any row whose required field is empty.
    void copyDownSkipsRowsWithoutTheRequiredField()
    {
        fx->startEditing();
        // PRODCODE is made required and cleared in record 3, so that row must keep its own remark.
        fx->query->SetRequiredField(fx->field("PRODCODE"));
        fx->query->setRecNo(3);
        fx->query->edit();
        fx->field("PRODCODE")->clear();
        fx->query->post();
        fx->query->first();
        focus("REMARK");
        grid()->DoLayoutCommand(KxnDBGrid::cmdCopyDown);
        QStringList remarks;
        for (int r = 0; r < fx->query->rowCount(); ++r)
            remarks << fx->query->textAt(r, fx->field("REMARK"), false);
        // Row 2 receives the first row's remark; row 3, lacking PRODCODE, keeps its two-line
        // remark.
        QCOMPARE(remarks, QStringList({"普通", "普通", "第一行\r\n第二行"}));
        QCOMPARE(fx->code(), QString("A1"));
    }

    // --- menu ---------------------------------------------------------------------------------

    void layoutMenuItemsPerDataState_data()
    {
        QTest::addColumn<int>("state"); // 0: no data set
        QTest::addColumn<bool>("groupPanel");
        QTest::addColumn<QList<int>>("shown");
        using G = KxnDBGrid;
        // While browsing, Reload is shown but not the editing commands; without a group panel the
        // expand and collapse commands are hidden.
        QTest::newRow("browsing") << 1 << false
                                  << QList<int>{G::cmdReload, G::cmdExport, G::cmdPickColumns, G::cmdInputEdge,
                                                G::cmdFitToScreen, G::cmdAutoWidth, G::cmdFontLarger,
                                                G::cmdFontSmaller, G::cmdSaveLayout, G::cmdLoadLayout};
        // While editing, Insert, Delete and Copy down appear and Reload is gone; the group panel
        // adds expand and collapse.
        QTest::newRow("editing, group panel")
            << 2 << true
            << QList<int>{G::cmdInsert, G::cmdDelete, G::cmdCopyDown, G::cmdExport, G::cmdPickColumns,
                          G::cmdInputEdge, G::cmdFitToScreen, G::cmdAutoWidth, G::cmdExpandGroups,
                          G::cmdCollapseGroups, G::cmdFontLarger, G::cmdFontSmaller, G::cmdSaveLayout,
                          G::cmdLoadLayout};
        // With no data set only the group commands, enabled by the panel, remain.
        QTest::newRow("no data set") << 0 << true << QList<int>{G::cmdExpandGroups, G::cmdCollapseGroups};
    }
    // Lists the visible command items of the layout menu in menu order and compares them with the
    // expected commands for the data state and panel setting.
    void layoutMenuItemsPerDataState()
    {
        QFETCH(int, state);
        QFETCH(bool, groupPanel);
        QFETCH(QList<int>, shown);
        if (state == 0)
            grid()->setDataSource(nullptr);
        else
            fx->query->SetDataState(state);
        grid()->SetShowGroupPanel(groupPanel);
        grid()->UpdateLayoutMenu();
        // Actions with a negative command number are not commands and are left out of the
        // comparison.
        QList<int> visible;
        for (QAction *a : grid()->LayoutMenu()->actions())
            if (a->isVisible() && KxGridLayoutMenu::commandOf(a) >= 0)
                visible << KxGridLayoutMenu::commandOf(a);
        QCOMPARE(visible, shown);
    }

    // A handler that sets isDoDefault to false still sees the command but stops its default
    // action: the font size does not change.
    void layoutMenuHandlerMayCancel()
    {
        QList<int> seen;
        grid()->OnLayoutMenuClick = [&](KxnDBGrid *, QAction *item, bool &isDoDefault) {
            seen << item->data().toInt();
            isDoDefault = false;
        };
        const int size = grid()->FontSize();
        grid()->DoLayoutCommand(KxnDBGrid::cmdFontLarger);
        QCOMPARE(seen, QList<int>({KxnDBGrid::cmdFontLarger}));
        QCOMPARE(grid()->FontSize(), size);
        // The first menu item is Reload, and command 0 finds that same item.
        QCOMPARE(grid()->LayoutMenu()->actions().first()->text(), QString("重新读取资料"));
        QCOMPARE(KxGridLayoutMenu::find(grid()->LayoutMenu(), 0)->text(), QString("重新读取资料"));
    }

    void fontSmallerStopsAtFour()
    {
        // Shrinking from 6 five times stops at 4; one step larger then gives 5.
        grid()->SetFontSize(6);
        for (int i = 0; i < 5; ++i)
            grid()->DoLayoutCommand(KxnDBGrid::cmdFontSmaller);
        QCOMPARE(grid()->FontSize(), 4);
        grid()->DoLayoutCommand(KxnDBGrid::cmdFontLarger);
        QCOMPARE(grid()->FontSize(), 5);
    }

    // Input-edge choices label each visible column with its absolute index, hidden ones included,
    // while the number paired with a choice counts only visible columns.
    void inputEdgeChoicesShowAbsoluteIndexes()
    {
        grid()->columnByFieldName("NAME")->setVisible(false);
        grid()->setInputEdgeColumn(grid()->columnByFieldName("PRICE"));
        const auto choices = grid()->inputEdgeChoices();
        // With NAME (index 2) hidden: PRODCODE is 1, QTY 3 and PRICE 4 in the labels, and PRICE,
        // the current edge, is marked and paired with visible position 3.
        QCOMPARE(choices.at(1).first, QString("1 PRODCODE"));
        QCOMPARE(choices.at(2).first, QString("3 QTY"));
        QCOMPARE(choices.at(3).first, QString("4 PRICE (目前)"));
        QCOMPARE(choices.at(3).second, 3);
        // Choosing QTY sets InputEdge to its visible position 2 and InputEdgeT to its absolute
        // index 3.
        grid()->chooseInputEdge(choices.at(2).first, choices.at(2).second);
        QCOMPARE(grid()->InputEdge(), 2);
        QCOMPARE(grid()->InputEdgeT(), 3);
        // The edge stays on its column when another one comes back.
        grid()->columnByFieldName("NAME")->setVisible(true);
        QCOMPARE(grid()->InputEdge(), 3);
        QCOMPARE(grid()->inputEdgeColumn()->fieldName(), QString("QTY"));
    }

    // Replaces the column picker with a function that records the hidden columns it is offered and
    // ticks three fields, then checks the result in two bands.
    void pickColumns()
    {
        QStringList offered;
        // The picker is process-wide, so the scope guard below puts the default back even when a
        // check fails.
        KxnDBGrid::SetColumnPicker([&](QWidget *, kx::DataSet *, const QStringList &hidden, const QStringList &,
                                       const QStringList &, QStringList &ticked) {
            offered = hidden;
            ticked = {"PRODCODE", "QTY", "NAME"};
            return true;
        });
        auto reset = qScopeGuard([] { KxnDBGrid::SetColumnPicker({}); });
        // Two bands: the first ticked column goes to the fixed band 0 and the rest to band 1, so
        // the frozen view must show.
        grid()->SetBandCount(2);
        grid()->DoLayoutCommand(KxnDBGrid::cmdPickColumns);
        QStringList shown;
        for (KxnDBGridColumn *c : grid()->visibleColumns())
            shown << c->fieldName() + QString::number(c->bandIndex());
        // Columns keep the grid's order, not the tick order: NAME comes before QTY.
        QCOMPARE(shown, QStringList({"PRODCODE0", "NAME1", "QTY1"}));
        QVERIFY(!fx->field("PRICE")->visible());
        QVERIFY(grid()->frozenView()->isVisibleTo(grid()));
        // A picker that ticks nothing is refused with an error and the three columns chosen before
        // stay.
        KxnDBGrid::SetColumnPicker([](QWidget *, kx::DataSet *, const QStringList &, const QStringList &,
                                      const QStringList &, QStringList &ticked) {
            ticked.clear();
            return true;
        });
        grid()->DoLayoutCommand(KxnDBGrid::cmdPickColumns);
        QCOMPARE(errors(), QStringList({"至少要选一个栏位 !"}));
        QCOMPARE(grid()->visibleColumns().size(), 3);
    }

    // A fixed band switched on in a grid already shown lays out its rows beside the main
    // view's: each row at the same height in both bands.
    void fixedBandSwitchedOnLaterShowsItsRows()
    {
        // The form must be exposed so that the fixed band is switched on in a grid already laid
        // out.
        fx->form->show();
        QVERIFY(QTest::qWaitForWindowExposed(fx->form.get()));
        QVERIFY(!grid()->frozenView()->isVisible());
        const QList<KxnDBGridColumn *> shown = grid()->visibleColumns();
        QVERIFY(shown.size() >= 2);
        // The first visible column goes to the fixed band and all others to the main one.
        for (KxnDBGridColumn *c : shown)
            c->setBandIndex(c == shown.first() ? 0 : 1);
        grid()->SetBandCount(2);
        // qWaitFor keeps processing events for up to 5000 ms until the frozen view is visible.
        QVERIFY(QTest::qWaitFor([this] { return grid()->frozenView()->isVisible(); }, 5000));
        QCoreApplication::processEvents();
        KxDBGridView *fixed = grid()->frozenView();
        KxDBGridView *main = grid()->view();
        // Both views share the row model, so one row index is looked up in each, at the section of
        // its band's column.
        const int fixedSection = grid()->sectionOf(shown.at(0));
        const int mainSection = grid()->sectionOf(shown.at(1));
        QAbstractItemModel *rows = main->model();
        QVERIFY(rows->rowCount() >= 3);
        // For each row, its rectangle in the fixed band must be valid, start at the same height as
        // in the main view, and map back to the same row.
        for (int r = 0; r < rows->rowCount(); ++r) {
            const QRect inBand = fixed->visualRect(rows->index(r, fixedSection));
            QVERIFY2(inBand.isValid(), qPrintable(QString("row %1").arg(r)));
            QCOMPARE(inBand.top(), main->visualRect(rows->index(r, mainSection)).top());
            QCOMPARE(fixed->indexAt(inBand.center()).row(), r);
        }
    }

    // Uses the real picker dialog: a zero-delay timer runs once the dialog's modal loop is
    // running, reads and ticks its list, then accepts it.
    void pickColumnsInThePickerWindow()
    {
        KxnFieldRights rights;
        rights.SetDenied(KxnFieldRights::FieldKey(QString::fromLatin1(fx->module->metaObject()->className()),
                                                  "ORDERDTL", "PRICE"),
                         "S");
        SendKxnMsg(nullptr, grid(), "FORMACTIVED");
        QStringList listed;
        // The lambda runs inside DoLayoutCommand's modal loop, so listed is filled by the time the
        // command returns.
        QTimer::singleShot(0, this, [&] {
            auto *picker = qobject_cast<TFormSelFlds *>(QApplication::activeModalWidget());
            // If no picker is active the lambda returns here without accepting, and the listed
            // checks below then fail.
            QVERIFY(picker);
            for (int i = 0; i < picker->CheckListBoxFlds->count(); ++i) {
                QListWidgetItem *line = picker->CheckListBoxFlds->item(i);
                listed << line->data(Qt::UserRole).toString();
                // Each item's UserRole holds the field name; only NAME and QTY are ticked.
                line->setCheckState(listed.last() == "NAME" || listed.last() == "QTY" ? Qt::Checked : Qt::Unchecked);
            }
            picker->accept();
        });
        grid()->DoLayoutCommand(KxnDBGrid::cmdPickColumns);
        QVERIFY(!listed.contains("PRICE")); // never offered
        QVERIFY(listed.contains("NAME"));
        QStringList shown;
        for (KxnDBGridColumn *c : grid()->visibleColumns())
            shown << c->fieldName();
        QCOMPARE(shown, QStringList({"NAME", "QTY"}));
    }

    // Auto width sizes each column to the widest text drawn in it or its header, plus a margin,
    // then Fit to screen switches on stretching.
    void autoWidthFollowsTheTextsDrawn()
    {
        fx->form->show();
        grid()->columnByFieldName("NAME")->setWidth(20);
        grid()->columnByFieldName("REMARK")->setWidth(300);
        QVERIFY(QTest::qWaitForWindowExposed(fx->form.get()));
        QApplication::processEvents();
        grid()->view()->viewport()->repaint(); // the cells are drawn, their widths noted
        grid()->DoLayoutCommand(KxnDBGrid::cmdAutoWidth);
        const QFontMetrics cells(grid()->view()->font());
        const QFontMetrics header(grid()->view()->header()->font());
        // NAME's width must equal the larger of its cell text's and header's advance, plus 10.
        QCOMPARE(grid()->columnByFieldName("NAME")->width(),
                 qMax(cells.horizontalAdvance("螺母 \"大\""), header.horizontalAdvance("NAME")) + 10);
        QVERIFY(grid()->columnByFieldName("REMARK")->width() < 300);
        // Fit to screen sets AutoWidth and makes section 0 stretch.
        grid()->DoLayoutCommand(KxnDBGrid::cmdFitToScreen);
        QVERIFY(grid()->AutoWidth());
        QCOMPARE(grid()->view()->header()->sectionResizeMode(0), QHeaderView::Stretch);
    }

    // The picker receives the column order and the columns hidden in the design, taken at the
    // first activation; once forgotten, the design-hidden list is empty.
    void designSnapshotGoesToThePicker()
    {
        QStringList hiddenSeen, orderSeen;
        KxnDBGrid::SetColumnPicker([&](QWidget *, kx::DataSet *, const QStringList &, const QStringList &order,
                                       const QStringList &hidden, QStringList &ticked) {
            orderSeen = order;
            hiddenSeen = hidden;
            ticked = {"NAME"};
            return true;
        });
        auto reset = qScopeGuard([] { KxnDBGrid::SetColumnPicker({}); });
        // REMARK is hidden before the first activation so that it becomes part of the design
        // snapshot.
        grid()->columnByFieldName("REMARK")->setVisible(false);
        SendKxnMsg(nullptr, grid(), "FORMACTIVED"); // the first activation takes the snapshot
        grid()->DoLayoutCommand(KxnDBGrid::cmdPickColumns);
        QCOMPARE(hiddenSeen, QStringList({"REMARK"}));
        QCOMPARE(orderSeen.first(), QString("SERIAL"));
        // After ForgetDesignHiddenColumns the picker is offered an empty design-hidden list.
        grid()->ForgetDesignHiddenColumns();
        grid()->DoLayoutCommand(KxnDBGrid::cmdPickColumns);
        QCOMPARE(hiddenSeen, QStringList());
    }

    // --- a result read as the view scrolls ---------------------------------------------------------

    // The grid shows the rows read so far; whatever needs every row reads the rest first.
    void aLongResultIsReadWhereEveryRowCounts_data()
    {
        // Each action needs every row: scrolling to the end, grouping, sorting and selecting all
        // must each read the whole result.
        QTest::addColumn<QString>("action");
        QTest::newRow("scrolling to the end") << "scroll";
        QTest::newRow("grouping") << "group";
        QTest::newRow("sorting") << "sort";
        QTest::newRow("selecting all") << "select all";
    }
    void aLongResultIsReadWhereEveryRowCounts()
    {
        QFETCH(QString, action);
        // 1000 records are more than the first read returns, so the data set can still fetch more
        // before the action.
        const int lines = 1000;
        fx->addLines(4, lines);
        fx->form->show();
        QVERIFY(QTest::qWaitForWindowExposed(fx->form.get()));
        kx::DataSetModel *model = grid()->dataSetModel();
        QVERIFY(fx->query->canFetchMore());
        QVERIFY(model->rowCount() < lines);
        if (action == "scroll") {
            // Each round scrolls to the bottom and lets the view fetch more; the round limit ends
            // the loop even if fetching never stops.
            for (int round = 0; model->canFetchMore({}) && round < lines; ++round) {
                grid()->view()->scrollToBottom();
                QCoreApplication::processEvents();
            }
            QCOMPARE(codesShown(grid()).size(), lines);
            QCOMPARE(codesShown(grid()).last(), QString("L%1").arg(lines));
        } else if (action == "group") {
            grid()->setGroupFields({"GWNCODE"});
            int counted = 0;
            for (int g = 0; g < grid()->groupModel()->rowCount(); ++g)
                counted += grid()->groupModel()->index(g, 0).data(KxGridGroupModel::GroupCountRole).toInt();
            QCOMPARE(counted, lines);
        } else if (action == "sort") {
            // A descending sort must read every row first: L1000 can only come first if the last
            // record was read.
            grid()->setSortField("SERIAL", Qt::DescendingOrder);
            QCOMPARE(codesShown(grid()).size(), lines);
            QCOMPARE(codesShown(grid()).first(), QString("L%1").arg(lines));
        } else {
            // Select all is offered only with multi-select, so that is switched on first.
            grid()->SetMultiSelect(true);
            grid()->DoLayoutCommand(KxnDBGrid::cmdSelectAll);
            QCOMPARE(grid()->view()->selectionModel()->selectedRows().size(), lines);
        }
        // Whatever the action, the model and the data set end with every record read and nothing
        // left to fetch.
        QCOMPARE(model->rowCount(), lines);
        QVERIFY(!fx->query->canFetchMore());
        QCOMPARE(fx->query->recordCount(), lines);
    }

    // --- selection and search ---------------------------------------------------------------------

    void selectAllSendsNoScrollEvents()
    {
        // Select all must not fire the data set's AfterScroll for each row, and the handler must
        // be in place again afterwards.
        grid()->SetMultiSelect(true);
        int scrolls = 0;
        // Counts AfterScroll calls during select all; zero is expected.
        fx->query->AfterScroll = [&](kx::DataSet &) { ++scrolls; };
        grid()->UpdateLayoutMenu();
        QVERIFY(KxGridLayoutMenu::find(grid()->LayoutMenu(), KxnDBGrid::cmdSelectAll)->isVisible());
        grid()->DoLayoutCommand(KxnDBGrid::cmdSelectAll);
        QCOMPARE(grid()->view()->selectionModel()->selectedRows().size(), 3);
        QCOMPARE(scrolls, 0);
        QVERIFY(fx->query->AfterScroll); // the handler is back
    }

    // Picks rows by selection commands and checks which records SelectedBookmarks reports, before
    // and after a resort.
    void multiSelectKeepsThePickOrder()
    {
        grid()->SetMultiSelect(true);
        grid()->SetLookupMultiSelect(true);
        QItemSelectionModel *sel = grid()->view()->selectionModel();
        const auto pick = [&](int row, QItemSelectionModel::SelectionFlags how) {
            sel->select(grid()->groupModel()->index(row, 0), how | QItemSelectionModel::Rows);
        };
        // Row 2 is picked, then 0 and 1, then 2 is dropped, so the bookmarks of rows 0 and 1
        // remain.
        pick(2, QItemSelectionModel::ClearAndSelect);
        pick(0, QItemSelectionModel::Select);
        pick(1, QItemSelectionModel::Select);
        pick(2, QItemSelectionModel::Deselect);
        const QList<quint64> picked = grid()->SelectedBookmarks();
        QCOMPARE(picked, QList<quint64>({fx->query->bookmarkAt(0), fx->query->bookmarkAt(1)}));
        // A new sort order moves the rows but must leave the list of picked bookmarks equal.
        grid()->setSortField("PRODCODE", Qt::DescendingOrder); // the picks survive a new order
        QCOMPARE(grid()->SelectedBookmarks(), picked);
    }

    // Typing searches the focused column by prefix, regardless of case: "b" finds B2.
    void typingSearchesTheFocusedColumn()
    {
        grid()->show();
        fx->query->first();
        focus("PRODCODE");
        grid()->autoSearch("b");
        QCOMPARE(fx->code(), QString("B2"));
        QCOMPARE(grid()->autoSearchText(), QString("b"));
        // "bx" matches nothing: the record and the search text stay as they were.
        grid()->autoSearch("x"); // nothing starts with "bx": the record stays
        QCOMPARE(fx->code(), QString("B2"));
        QCOMPARE(grid()->autoSearchText(), QString("b"));
    }

    // A column's header shows the field's display label until the column gets a caption of its
    // own, which then takes over.
    void headerCaptionsComeFromLabels()
    {
        fx->field("NAME")->setDisplayLabel("品名");
        const int section = grid()->sectionOf(grid()->columnByFieldName("NAME"));
        QCOMPARE(grid()->groupModel()->headerData(section, Qt::Horizontal).toString(), QString("品名"));
        grid()->columnByFieldName("NAME")->setCaption("名称");
        QCOMPARE(grid()->groupModel()->headerData(section, Qt::Horizontal).toString(), QString("名称"));
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestKxDBGrid)
#include "tst_kxdbgrid.moc"
