// The column routines of the user-interface utilities on the framework grid.
#include "support_grid.h"

#include <QtTest>

using gridfx::GridFixture;

// The test functions share one fixture pointer that is remade for each function and data row, so a
// fresh grid, query and form are used every time.
class TestKxGridColumns : public QObject
{
    Q_OBJECT

    std::unique_ptr<GridFixture> fx;

    KxnDBGrid *grid() const { return fx->grid; }

private Q_SLOTS:
    // Runs before every test function and data row; cleanup drops the fixture afterwards, so
    // read-only columns, edge columns and edit modes do not carry over.
    void init() { fx = std::make_unique<GridFixture>(); }
    void cleanup() { fx.reset(); }

    // Each row gives a field type and kind and the column class expected for it. Rows with kind 0
    // are decided by type alone, a lookup kind turns a String field into a Lookup column, and a
    // calculated Float still gets Mask.
    void columnClassForField_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("columnClass");
        using C = KxnDBGridColumn;
        using T = kx::FieldType;
        QTest::newRow("string") << int(T::String) << 0 << int(C::Mask);
        QTest::newRow("float") << int(T::Float) << 0 << int(C::Mask);
        QTest::newRow("time") << int(T::Time) << 0 << int(C::Mask);
        QTest::newRow("boolean") << int(T::Boolean) << 0 << int(C::Check);
        QTest::newRow("date") << int(T::Date) << 0 << int(C::Date);
        QTest::newRow("date and time") << int(T::DateTime) << 0 << int(C::Date);
        QTest::newRow("bytes") << int(T::Bytes) << 0 << int(C::Button);
        QTest::newRow("memo") << int(T::Memo) << 0 << int(C::Memo);
        QTest::newRow("lookup") << int(T::String) << int(kx::FieldKind::Lookup) << int(C::Lookup);
        QTest::newRow("calculated number") << int(T::Float) << int(kx::FieldKind::Calculated) << int(C::Mask);
    }
    void columnClassForField()
    {
        QFETCH(int, type);
        QFETCH(int, kind);
        QFETCH(int, columnClass);
        // Only the type and the kind vary; the name "F" and size 10 are the same in every row.
        kx::Field f("F", kx::FieldType(type), 10, kx::FieldKind(kind));
        QCOMPARE(int(ColumnClassForField(&f)), columnClass);
    }

    void buildColumnsFromFields()
    {
        DeleteAllColumns(grid());
        QCOMPARE(grid()->columnCount(), 0);
        // Only ERI is hidden, so it is the one field left without a column.
        for (kx::Field *f : fx->query->fields())
            f->setVisible(f->fieldName() != "ERI");
        BuildColumnsFromFields(grid());
        QStringList built;
        for (KxnDBGridColumn *c : grid()->columns()) {
            built << c->fieldName();
            // The built columns are not wider than 100.
            QVERIFY(c->width() <= 100);
        }
        QCOMPARE(built, QStringList({"SERIAL", "PRODCODE", "NAME", "QTY", "PRICE", "AMOUNT", "GWNCODE", "REMARK", "KIND"}));
        // KIND's domain has a select list in the table's schema: an image column of it.
        KxnDBGridColumn *kind = grid()->columnByFieldName("KIND");
        // KIND becomes an image column, with the domain's values and descriptions paired by
        // position, so imageText("1") gives the second description.
        QCOMPARE(kind->columnClass(), KxnDBGridColumn::Image);
        QCOMPARE(kind->imageValues(), QStringList({"0", "1", "2"}));
        QCOMPARE(kind->imageDescriptions(), QStringList({"普通", "赠品", "退货"}));
        QCOMPARE(kind->imageText("1"), QString("赠品"));
        QCOMPARE(grid()->columnByFieldName("NAME")->columnClass(), KxnDBGridColumn::Mask);
    }

    void noSchemaNoColumn()
    {
        fx->query->SetLogicalTableName("NOSUCHTABLE");
        // With the logical table unknown, no schema is found for KIND and no column is created for
        // it.
        QVERIFY(!CreateColumnForField(grid(), fx->field("KIND")));
    }

    void fitColumnsToGrid_data()
    {
        QTest::addColumn<int>("gridWidth");
        QTest::addColumn<bool>("autoWidth");
        // A grid wider than its columns turns AutoWidth on; a narrower grid leaves it off.
        QTest::newRow("columns narrower than the grid") << 1400 << true;
        QTest::newRow("columns wider than the grid") << 300 << false;
    }
    void fitColumnsToGrid()
    {
        QFETCH(int, gridWidth);
        QFETCH(bool, autoWidth);
        grid()->resize(gridWidth, 200);
        // The form is shown so the grid has its real width when the columns are fitted.
        fx->form->show();
        FitColumnsToGrid(grid());
        QCOMPARE(grid()->AutoWidth(), autoWidth);
    }

    void moveToNextEditableColumn_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("edge");     // empty: none
        QTest::addColumn<QString>("readOnly"); // a column made read-only
        QTest::addColumn<bool>("fromFirst");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("to");
        // A false answer means the focus wrapped to the first editable column, PRODCODE. At the
        // edge column PRICE it wraps; one column before the edge it moves on to PRICE. With
        // fromFirst it goes to PRODCODE, answering false only when starting at the edge.
        QTest::newRow("next column") << "PRODCODE" << "" << "" << false << true << "NAME";
        QTest::newRow("skips a read-only column") << "PRODCODE" << "" << "NAME" << false << true << "QTY";
        QTest::newRow("last column wraps") << "KIND" << "" << "" << false << false << "PRODCODE";
        QTest::newRow("the edge wraps") << "PRICE" << "PRICE" << "" << false << false << "PRODCODE";
        QTest::newRow("before the edge") << "QTY" << "PRICE" << "" << false << true << "PRICE";
        QTest::newRow("from the first") << "AMOUNT" << "" << "" << true << true << "PRODCODE";
        QTest::newRow("from the first at the edge") << "PRICE" << "PRICE" << "" << true << false << "PRODCODE";
    }
    void moveToNextEditableColumn()
    {
        QFETCH(QString, from);
        QFETCH(QString, edge);
        QFETCH(QString, readOnly);
        QFETCH(bool, fromFirst);
        QFETCH(bool, answer);
        QFETCH(QString, to);
        // A current record is set first so the grid has a row in which a column can take focus.
        fx->query->first();
        if (!edge.isEmpty())
            grid()->setInputEdgeColumn(grid()->columnByFieldName(edge));
        if (!readOnly.isEmpty())
            grid()->columnByFieldName(readOnly)->setReadOnly(true);
        QVERIFY(grid()->setFocusedColumn(grid()->columnByFieldName(from)));
        QCOMPARE(MoveToNextEditableColumn(grid(), fromFirst), answer);
        QCOMPARE(grid()->focusedColumn()->fieldName(), to);
    }

    void setEditMode()
    {
        fx->form->show();
        fx->query->first();
        // Editing with append and delete allowed. The test expects insert off, row select off, the
        // data source editing on its own, and focus on the first editable column.
        SetEditMode(grid(), true, true);
        QVERIFY(grid()->Editing() && grid()->CanAppend() && grid()->CanDelete());
        QVERIFY(!grid()->CanInsert() && !grid()->RowSelect());
        QVERIFY(fx->source->autoEdit());
        QCOMPARE(grid()->focusedColumn()->fieldName(), QString("PRODCODE")); // the first editable one
        // A form switches its grids by the invokable member.
        QVERIFY(QMetaObject::invokeMethod(grid(), "SetEditMode", Qt::DirectConnection, Q_ARG(bool, false),
                                          Q_ARG(bool, false)));
        QVERIFY(!grid()->Editing() && !grid()->CanAppend() && !grid()->CanDelete() && !grid()->CanInsert());
        QVERIFY(grid()->RowSelect());
        QVERIFY(!fx->source->autoEdit());
        QVERIFY(!grid()->canEditIndex(grid()->currentIndex()));
    }
};

QTEST_MAIN(TestKxGridColumns)
#include "tst_kxgridcolumns.moc"
