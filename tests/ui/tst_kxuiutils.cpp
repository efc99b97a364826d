// Field sizes from the schema and the catalogue with the controls bound to the fields,
// and switching a form's bound controls between browsing and editing.

#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QLineEdit>
#include <QtTest>

namespace {

// Log filled by the bound controls' own SetEditMode, each call adding the control's class name and
// both flags; the edit-mode test requires it to stay empty, so switching modes there must not go
// through these methods.
QStringList g_calls;

// A data-aware control as the utilities see one: DataSource and DataField by name.
#define KX_BOUND_CONTROL(Name)                                                                              \
    class Name : public QLineEdit                                                                           \
    {                                                                                                       \
        Q_OBJECT                                                                                            \
        Q_PROPERTY(QObject *DataSource MEMBER DataSource)                                                   \
        Q_PROPERTY(QString DataField MEMBER DataField)                                                      \
    public:                                                                                                 \
        Name(QWidget *parent, QObject *source, const QString &field)                                        \
            : QLineEdit(parent), DataSource(source), DataField(field)                                       \
        {                                                                                                   \
            setFocusPolicy(Qt::StrongFocus);                                                                \
            resize(80, 20);                                                                                 \
        }                                                                                                   \
        Q_INVOKABLE void SetEditMode(bool isEdit, bool isAppendOnly)                                        \
        {                                                                                                   \
            g_calls << QString("%1:%2:%3").arg(#Name).arg(isEdit).arg(isAppendOnly);                        \
        }                                                                                                   \
        QObject *DataSource;                                                                                \
        QString DataField;                                                                                  \
    };

// Two controls identical except for their class name, so the utilities can be checked against
// either kind; both start at 80 × 20 with StrongFocus, the values the tests compare against.
KX_BOUND_CONTROL(BoundEdit)
KX_BOUND_CONTROL(KxnDbEdit)

// A form with a data module holding a framework query on ORDERS, with a calculated field
// CUSTNAME that looks the customer's name up in CUSTOMER, and a plain calculated NOTE2.
struct LookupForm
{
    // Owns everything below: the data module is parented to the form, and the queries and source
    // to the module, so all of them are freed with the form.
    TKxnForm form;
    kx::DataModule *module = new kx::DataModule(&form);
    KxnQuery *orders = new KxnQuery(module);
    KxnQuery *customers = new KxnQuery(module);
    kx::DataSource *source = new kx::DataSource(module);
    kx::Field *custName = nullptr;
    kx::Field *calculated = nullptr;
    LookupForm()
    {
        // Both queries are framework queries on the same database, so the lookup below can resolve
        // against the fixture's tables.
        orders->setDatabaseName("TOVIN");
        orders->SetSQLSelect("ERI,CODE,CUST");
        orders->SetSQLFrom("ORDERS");
        orders->Loaded();
        customers->setDatabaseName("TOVIN");
        customers->SetSQLSelect("CODE,NAME");
        customers->SetSQLFrom("CUSTOMER");
        customers->Loaded();
        // Controls are bound through this source, and the edit-mode test passes the same source to
        // pick them out.
        source->setDataSet(orders);
        // Created 20 characters long on purpose, shorter than the 50 the test's CUSTOMER.NAME
        // declares, so any growth is visible.
        custName = AddDataSetField(orders, "CUSTNAME", "C", 20, int(kx::FieldKind::Lookup));
        // Each order's CUST value is matched to CUSTOMER.CODE, and NAME is returned; NAME's
        // declared length is what the lookup field is expected to take.
        custName->setLookupDataSet(customers);
        custName->setKeyFields("CUST");
        custName->setLookupKeyFields("CODE");
        custName->setLookupResultField("NAME");
        // Calculated with no lookup data set, so no catalogue column can give its length; the
        // lookup test expects 200 for it.
        calculated = AddDataSetField(orders, "NOTE2", "C", 20, int(kx::FieldKind::Calculated));
    }
};

} // namespace

// Each test builds its own fixture or form, and every control is parented to it, so nothing
// carries over between tests except the call log.
class TestKxUIUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Clears the log before each test so that one test's calls cannot fail another.
    void init() { g_calls.clear(); }

    void widenControl_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expected");
        // The expected widths fit 6 × size + 6: size 50 gives 306, and size 0 gives 6. A control
        // that is already at least that wide keeps its width.
        QTest::newRow("narrow") << 80 << 50 << 306;
        QTest::newRow("exactly wide enough") << 306 << 50 << 306;
        QTest::newRow("wider stays") << 400 << 50 << 400;
        QTest::newRow("size 0") << 2 << 0 << 6;
    }
    void widenControl()
    {
        QFETCH(int, width);
        QFETCH(int, size);
        QFETCH(int, expected);
        QWidget w;
        w.resize(width, 20);
        WidenControl(&w, size);
        // Only the width may change; the height set above must survive.
        QCOMPARE(w.width(), expected);
        QCOMPARE(w.height(), 20);
    }

    void schemaLengthsReachTheFieldsAndTheirEdits()
    {
        OrdersProcess fx;
        // Schema text: CODE 12 and CUST 50 as text, AMOUNT as a number, and GONE, which the query
        // has no field for and which must be skipped.
        fx.execRepository("UPDATE P_XML SET XMLTEXT=? WHERE NAME='SCHEMA_ORDERS'",
                          {QByteArray("<ORDERS><FD><CODE TP=\"C\" LN=\"12\"/><CUST TP=\"C\" LN=\"50\"/>"
                                      "<AMOUNT TP=\"N\" LN=\"40\"/><GONE TP=\"C\" LN=\"9\"/></FD></ORDERS>")});
        fx.seedOrders(1, 0);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        // Bound with a lowercase field name, so the match with "CUST" must ignore case; it starts
        // 80 wide and should grow to 6 × 50 + 6 = 306.
        auto *cust = new BoundEdit(form->PanelHead, form->DSOrders, "cust");
        // Same field name but a different data source, so its width must stay at 80.
        auto *other = new BoundEdit(form->PanelHead, form->DSLines, "CUST");   // another data set
        kx::Field *amount = form->QryOrders->findField("AMOUNT");
        const int amountSize = amount->size();
        QCOMPARE(form->QryOrders->findField("CUST")->size(), 10);   // as the table declares it

        SyncFieldSizesFromSchema(form->QryOrders, "ORDERS", true);
        QCOMPARE(form->QryOrders->findField("CUST")->size(), 50);
        QCOMPARE(form->QryOrders->findField("CODE")->size(), 12);
        QCOMPARE(amount->size(), amountSize);   // not a text field in the schema
        QCOMPARE(cust->width(), 306);
        QCOMPARE(other->width(), 80);

        // With no schema row for the table, the earlier sizes stand.
        SyncFieldSizesFromSchema(form->QryOrders, "NOSUCHTABLE", true);   // no schema: nothing
        QCOMPARE(form->QryOrders->findField("CUST")->size(), 50);
    }

    void lookupFieldsTakeTheLengthOfTheirColumn()
    {
        OrdersProcess fx;
        // Recreated so that NAME is declared VARCHAR(50), the length the lookup field should take.
        fx.exec("DROP TABLE CUSTOMER");   // the fixture's customers give way to these
        fx.exec("CREATE TABLE CUSTOMER (CODE VARCHAR(10), NAME VARCHAR(50))");
        LookupForm f;
        auto *edit = new BoundEdit(&f.form, f.source, "CUSTNAME");
        auto *calcEdit = new BoundEdit(&f.form, f.source, "NOTE2");
        int catalogueReads = 0;
        // Counts every statement that names CUSTOMER in its text or its bindings, which shows
        // whether the catalogue was queried.
        SqlHookListener hook([&catalogueReads](const SqlStatementEvent &e) {
            if (e.bindings.contains(QVariant("CUSTOMER")) || e.sql.contains("CUSTOMER", Qt::CaseInsensitive))
                ++catalogueReads;
        });
        // First call: the 20-character lookup field grows to NAME's 50, and its edit to at least 6
        // × 50 + 6 = 306.
        FixMSSQLLookupFieldSizes(f.orders, true);
        QCOMPARE(f.custName->size(), 50);
        QVERIFY(edit->width() >= 306);
        QCOMPARE(f.calculated->size(), 200);   // a calculated text without lookup data
        // The calculated field's 200 characters give a width of 6 × 200 + 6 = 1206.
        QCOMPARE(calcEdit->width(), 1206);
        QVERIFY(catalogueReads > 0);

        // Asked again, the length comes from what was read before.
        const int reads = catalogueReads;
        // Shrunk again so that the second call has to restore 50; the read count must not move, so
        // the length is served from what was read the first time.
        f.custName->setSize(20);
        FixMSSQLLookupFieldSizes(f.orders, false);
        QCOMPARE(f.custName->size(), 50);
        QCOMPARE(catalogueReads, reads);

        // A longer field keeps its size.
        f.custName->setSize(80);
        FixMSSQLLookupFieldSizes(f.orders, false);
        QCOMPARE(f.custName->size(), 80);
    }

    void editModeSwitchesTheBoundControls()
    {
        OrdersProcess fx;
        LookupForm f;
        // A real data field next to the calculated ones, so the two kinds can be told apart in
        // focus handling.
        AddDataSetField(f.orders, "CODE", "C", 12);   // a data field
        // A second source over the same data set; its controls must be left alone, because the
        // match is by source, not by data set.
        kx::DataSource otherSource;
        otherSource.setDataSet(f.orders);
        auto *panel = new KxnPanel(&f.form);
        auto *code = new BoundEdit(panel, f.source, "CODE");
        auto *name = new KxnDbEdit(panel, f.source, "CUSTNAME");
        auto *grid = new KxnDBGrid(&f.form);
        grid->setDataSource(f.source);
        auto *elsewhere = new BoundEdit(&f.form, &otherSource, "CODE");
        auto *unbound = new BoundEdit(&f.form, f.source, "NOSUCHFIELD");
        // The panel's background is captured before the switch; in browse mode the calculated
        // field's edit base is expected to be this colour darkened by 16.
        const QColor parent = panel->palette().color(panel->backgroundRole());

        SetEditMode(&f.form, f.source, false, false);
        QCOMPARE(code->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(name->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(name->palette().color(QPalette::Base), KxEnv::darken(parent, 16));
        // The remaining checks show that browse mode turns only this form's controls on f.source
        // to ClickFocus, while other sources and unknown fields keep StrongFocus.
        QCOMPARE(elsewhere->focusPolicy(), Qt::StrongFocus);   // another data source
        QCOMPARE(unbound->focusPolicy(), Qt::StrongFocus);
        QVERIFY(!grid->Editing() && grid->RowSelect()); // the grid switched itself
        QVERIFY(g_calls.isEmpty());

        // Edit mode, append only: the data field takes Tab again, and the grid allows appending
        // but not inserting.
        SetEditMode(&f.form, nullptr, true, true);
        QCOMPARE(code->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(elsewhere->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(name->focusPolicy(), Qt::ClickFocus);   // a calculated field never takes Tab
        QVERIFY(grid->Editing() && grid->CanAppend() && !grid->CanInsert() && !grid->RowSelect());
        QVERIFY(g_calls.isEmpty());
    }
};

QTEST_MAIN(TestKxUIUtils)
#include "tst_kxuiutils.moc"
