// The column picker: which fields it lists, what it hands back, and moving lines.

#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/controls/KXTriangleBtn.h"
#include "framework/ui/forms/fmSelFlds.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QListWidget>
#include <QtTest>

#include <memory>

namespace {

// CODE, NAME, PRICE, COST, NOTE (its label holds " : "), MEMO (not visible).
std::unique_ptr<kx::DataSet> goods()
{
    // Builds six string fields of width 20, each with a label, then makes only MEMO invisible, so
    // the tests can tell listing (every field) from ticking (visible fields).
    auto ds = std::make_unique<kx::DataSet>();
    const struct { const char *name; const char *label; } fields[] = {
        {"CODE", "编号"}, {"NAME", "名称"}, {"PRICE", "单价"}, {"COST", "成本"}, {"NOTE", "说明 : 附注"}, {"MEMO", "备忘"},
    };
    for (const auto &f : fields)
        ds->addField(f.name, kx::FieldType::String, 20)->setDisplayLabel(QString::fromUtf8(f.label));
    ds->findField("MEMO")->setVisible(false);
    return ds;
}

// Reads each line's field name from its Qt::UserRole data, not its text, so order checks do not
// depend on how labels are padded.
QStringList listed(const TFormSelFlds &picker)
{
    QStringList names;
    for (int i = 0; i < picker.CheckListBoxFlds->count(); ++i)
        names << picker.CheckListBoxFlds->item(i)->data(Qt::UserRole).toString();
    return names;
}

} // namespace

class TestFormSelFlds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A field in hiddenByRights is never listed. A non-empty designOrder limits the list to the
    // names it gives, matched without regard to case, yet the list keeps the data set's field
    // order. designHidden, also case-blind, drops the named fields.
    void fillFields_data()
    {
        QTest::addColumn<QStringList>("hiddenByRights");
        QTest::addColumn<QStringList>("designOrder");
        QTest::addColumn<QStringList>("designHidden");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("ticked");
        const QStringList all{"CODE", "NAME", "PRICE", "COST", "NOTE", "MEMO"};
        const QStringList visible{"CODE", "NAME", "PRICE", "COST", "NOTE"};
        // With no restrictions all six fields are listed but only the five visible ones are
        // ticked: MEMO is listed, unticked.
        QTest::newRow("every field, the visible ticked") << QStringList() << QStringList() << QStringList() << all
                                                        << visible;
        QTest::newRow("hidden by rights never listed")
            << QStringList{"COST"} << QStringList() << QStringList() << QStringList{"CODE", "NAME", "PRICE", "NOTE", "MEMO"}
            << QStringList{"CODE", "NAME", "PRICE", "NOTE"};
        // "price" matches PRICE, and CODE comes first because it precedes PRICE in goods(), not
        // because of the design order.
        QTest::newRow("design order keeps field order")
            << QStringList() << QStringList{"price", "CODE"} << QStringList() << QStringList{"CODE", "PRICE"}
            << QStringList{"CODE", "PRICE"};
        // COST is named in the design order but denied by rights, so NAME is the only field left.
        QTest::newRow("design order cannot bring back a denied field")
            << QStringList{"COST"} << QStringList{"COST", "NAME"} << QStringList() << QStringList{"NAME"}
            << QStringList{"NAME"};
        QTest::newRow("design hidden") << QStringList() << QStringList() << QStringList{"note", "MEMO"}
                                       << QStringList{"CODE", "NAME", "PRICE", "COST"}
                                       << QStringList{"CODE", "NAME", "PRICE", "COST"};
    }
    void fillFields()
    {
        QFETCH(QStringList, hiddenByRights);
        QFETCH(QStringList, designOrder);
        QFETCH(QStringList, designHidden);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, ticked);
        auto ds = goods();
        TFormSelFlds picker;
        QVERIFY(picker.FillFields(ds.get(), hiddenByRights, designOrder, designHidden));
        QCOMPARE(listed(picker), expected);
        QCOMPARE(picker.TickedFields(), ticked);
    }

    // FillFields returns false for an empty data set, for a null one and when every field is
    // design-hidden; in the last case the list is left empty.
    void nothingToListIsSaid()
    {
        TFormSelFlds picker;
        kx::DataSet empty;
        QVERIFY(!picker.FillFields(&empty, {}, {}, {}));
        QVERIFY(!picker.FillFields(nullptr, {}, {}, {}));
        auto ds = goods();
        QVERIFY(!picker.FillFields(ds.get(), {}, {}, {"CODE", "NAME", "PRICE", "COST", "NOTE", "MEMO"}));
        QCOMPARE(picker.CheckListBoxFlds->count(), 0);
    }

    void linesShowLabelAndName()
    {
        // The label is padded to the given width and then " : " and the name follow: 编号 is 2
        // characters, so 8 spaces bring it to 10.
        QCOMPARE(TFormSelFlds::LineText("编号", "CODE", 10), QString("编号         : CODE"));
        auto ds = goods();
        TFormSelFlds picker;
        picker.FillFields(ds.get(), {}, {}, {});
        // The longest name (PRICE) plus five sets the width of the label part.
        QCOMPARE(picker.CheckListBoxFlds->item(4)->text(), QString("说明 : 附注    : NOTE"));
    }

    void aLabelHoldingTheSeparatorStillGivesTheFieldName()
    {
        auto ds = goods();
        TFormSelFlds picker;
        // NOTE is the only line, and its label holds the same " : " that separates label from name
        // in the line text. GetTickedFields must still yield NOTE and must replace, not extend,
        // the list passed in.
        picker.FillFields(ds.get(), {}, {"NOTE"}, {});
        QStringList names{"stale"};
        picker.GetTickedFields(names);
        QCOMPARE(names, QStringList{"NOTE"});
    }

    void movingLinesChangesTheOrder()
    {
        auto ds = goods();
        // CODE, made invisible, starts unticked, so the test can see the check state travel with
        // the moved line.
        ds->findField("CODE")->setVisible(false);
        TFormSelFlds picker;
        picker.FillFields(ds.get(), {}, {"CODE", "NAME", "PRICE"}, {});
        picker.CheckListBoxFlds->setCurrentRow(0);
        // The down button moves the current line one place down, and the current row follows it to
        // row 1.
        QTest::mouseClick(picker.KxnTriangleBtnMoveDn, Qt::LeftButton, {}, QPoint(16, 20));
        QCOMPARE(listed(picker), (QStringList{"NAME", "CODE", "PRICE"}));
        QCOMPARE(picker.CheckListBoxFlds->currentRow(), 1);
        QCOMPARE(picker.CheckListBoxFlds->item(1)->checkState(), Qt::Unchecked);   // the tick moved with it
        // Moves CODE, now the current line at row 1, down to row 2, the last row.
        picker.MoveSelected(1);
        picker.MoveSelected(1);   // at the bottom: nothing
        QCOMPARE(listed(picker), (QStringList{"NAME", "PRICE", "CODE"}));
        picker.CheckListBoxFlds->item(2)->setCheckState(Qt::Checked);
        // TickedFields follows the list's present order, not the data set's field order, so CODE
        // comes last.
        QCOMPARE(picker.TickedFields(), (QStringList{"NAME", "PRICE", "CODE"}));
        picker.CheckListBoxFlds->setCurrentRow(0);
        // Moving the top line up leaves the order as it was.
        QTest::mouseClick(picker.KxnTriangleBtnMoveUp, Qt::LeftButton, {}, QPoint(16, 12));
        QCOMPARE(listed(picker), (QStringList{"NAME", "PRICE", "CODE"}));
    }

    void buttonsTickAllOrNoneAndClose()
    {
        auto ds = goods();
        TFormSelFlds picker;
        picker.FillFields(ds.get(), {}, {}, {});
        picker.show();
        // Select-none unticks every line; select-all then ticks all six, the invisible MEMO
        // included.
        QTest::mouseClick(picker.KxnCapsuleBtnSelNone, Qt::LeftButton);
        QCOMPARE(picker.TickedFields(), QStringList());
        QTest::mouseClick(picker.KxnCapsuleBtnSelAll, Qt::LeftButton);
        QCOMPARE(picker.TickedFields().size(), 6);
        QTest::mouseClick(picker.KxnCapsuleBtnOk, Qt::LeftButton);
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        // OK closes the dialog, so it is shown again before Cancel is tried.
        picker.show();
        QTest::mouseClick(picker.KxnCapsuleBtnCancel, Qt::LeftButton);
        QCOMPARE(picker.result(), int(QDialog::Rejected));
        QVERIFY(picker.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(picker.windowTitle(), QString("挑选栏位"));
    }
};

QTEST_MAIN(TestFormSelFlds)
#include "tst_formselflds.moc"
