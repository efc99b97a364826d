// The base form with its process, its repository and its database: the caption map of
// the process definition, field help from the dictionary, the print history a report
// writes, and modal processes of the launcher.

#include "tests/support/FixedClock.h"
#include "tests/support/ModalWindowCloser.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/controls/fmFldHelp.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSetModel.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

// The record navigator as far as the print history needs it.
class KxnDBNavigator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject *DBController MEMBER DBController)
public:
    using QWidget::QWidget;
    // Declared as a Qt property so that code which looks the controller up by the name
    // "DBController" through the meta-object system finds it; it stays null until the owning form
    // sets it.
    QObject *DBController = nullptr;
};

// The orders form with a record navigator on its controller.
class TNavOrdersForm : public TOrdersForm
{
    Q_OBJECT
public:
    // The navigator is a child of the form, so the form deletes it. It points at the orders
    // controller, which is the one the print history test later steps with "Next".
    TNavOrdersForm()
    {
        auto *nav = new KxnDBNavigator(this);
        nav->DBController = DBCtlOrders;
    }
};

// A report's form: it prints on behalf of its calling process.
class TReportProbeForm : public TKxnForm
{
    Q_OBJECT
};

// A form whose labels and grid columns cover the cases of the caption map: a named label with
// spaces and an asterisk, a label with no object name, a named label ending in a colon, and a grid
// with one mapped and one unmapped column.
class TCaptionProbeForm : public TKxnForm
{
    Q_OBJECT
public:
    TCaptionProbeForm()
    {
        // The test expects "单 号 *" to come out as "订单号*": the spaces are dropped when the caption
        // is matched, and the trailing asterisk is kept after the mapped text.
        named = new KxnLabel(this);
        named->setObjectName("LblCode");
        named->setText("单 号 *");
        // With no object name this label keeps "单号", even though the map has an entry for that
        // caption.
        unnamed = new KxnLabel(this);
        unnamed->setText("单号");
        // Named, but its caption ends in a colon; the test expects it to stay "单号:" unchanged.
        colon = new KxnLabel(this);
        colon->setObjectName("LblColon");
        colon->setText("单号:");
        grid = new KxnDBGrid(this);
        grid->setObjectName("GridLines");
        // "数量" has an entry in the map and becomes "订购数量"; "品号" has none and keeps its caption.
        for (const char *caption : {"品号", "数量"})
            grid->CreateColumn()->setCaption(QString::fromUtf8(caption));
    }
    // Public so the test can read the texts after the map has been applied.
    KxnLabel *named, *unnamed, *colon;
    KxnDBGrid *grid;
};

// A data-aware edit as the form sees one: DataSource and DataField by name.
class BoundEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QObject *DataSource MEMBER DataSource)
    Q_PROPERTY(QString DataField MEMBER DataField)
public:
    // The edit is a child of the given parent. The source and field are stored as plain
    // properties, so nothing is read from the data set here.
    BoundEdit(QWidget *parent, QObject *source, const QString &field)
        : QLineEdit(parent), DataSource(source), DataField(field)
    {
    }
    QObject *DataSource;
    QString DataField;
};

// Presses F1 on the widget; answers the text of the field help window that came up
// (which is then closed), or "<none>".
QString helpShownFor(QWidget *w)
{
    // Returned unchanged when no field help window comes up, so a field without help and an
    // unbound widget give the same answer.
    QString shown = "<none>";
    // The timer is started before the key press so it can fire while the help window is up;
    // closing the window lets the key click return.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&shown, &watch] {
        // qobject_cast gives null for any other modal widget or for none, so polling goes on until
        // the help window itself is active.
        if (auto *help = qobject_cast<TFormFldHelp *>(QApplication::activeModalWidget())) {
            shown = help->helpText();
            help->close();
            // Stopped at once so a later modal window within this call is left alone.
            watch.stop();
        }
    });
    watch.start();
    // Focus is set first because the focused widget decides which field's help is asked for; for
    // the grid, the focused column's field decides.
    w->setFocus();
    QTest::keyClick(w, Qt::Key_F1);
    return shown;
}

} // namespace

class TestKxFormProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The launcher creates forms from the class name given to addProcess. Each factory ignores its
    // QObject argument and returns a new form.
    void initTestCase()
    {
        KxClassRegistry::RegisterClass("TNavOrdersForm", [](QObject *) -> QObject * { return new TNavOrdersForm; });
        KxClassRegistry::RegisterClass("TReportProbeForm", [](QObject *) -> QObject * { return new TReportProbeForm; });
        KxClassRegistry::RegisterClass("TCaptionProbeForm", [](QObject *) -> QObject * { return new TCaptionProbeForm; });
    }

    void captionMapRelabelsNamedLabelsAndGridColumns()
    {
        OrdersProcess fx;
        // The description is the fourth argument. The test expects "单号" to map to "订单号" and "数量"
        // to "订购数量". The "单号=无效" after the second '#' does not replace the first mapping.
        fx.addProcess("CAPTIONS", "TCaptionProbeForm", "标题", "说明#单号=订单号,数量=订购数量#单号=无效");
        int reads = 0;
        // Counts the statements that read the process description from P_PRC, to show it is read
        // once for the form class.
        SqlHookListener hook([&reads](const SqlStatementEvent &e) {
            if (e.sql.contains("DESCRIPTION FROM P_PRC"))
                ++reads;
        });
        KxnProcess *process = fx.launcher()->RunProcess("CAPTIONS");
        QVERIFY(process);
        auto *form = qobject_cast<TCaptionProbeForm *>(process->Form());
        QCOMPARE(form->named->text(), QString("订单号*"));
        QCOMPARE(form->unnamed->text(), QString("单号"));
        QCOMPARE(form->colon->text(), QString("单号:"));
        QCOMPARE(form->grid->column(0)->caption(), QString("品号"));
        QCOMPARE(form->grid->column(1)->caption(), QString("订购数量"));
        // A second form of the class reads the description no more.
        TCaptionProbeForm second;
        second.Loaded();
        QCOMPARE(second.named->text(), QString("订单号*"));
        QCOMPARE(reads, 1);
    }

    void fieldHelpComesFromTheDictionary()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 2);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        // Both edits are bound to the orders data source by name. CUST has a help text in the
        // dictionary and NOTE has none.
        auto *cust = new BoundEdit(form->PanelHead, form->DSOrders, "CUST");
        auto *note = new BoundEdit(form->PanelHead, form->DSOrders, "NOTE");
        // A plain line edit has neither a DataSource nor a DataField property, so it names no
        // field.
        auto *loose = new QLineEdit(form->PanelHead);
        // Shown so that each widget can take focus before F1 is pressed.
        for (QWidget *w : {static_cast<QWidget *>(cust), static_cast<QWidget *>(note), static_cast<QWidget *>(loose)})
            w->show();
        QCOMPARE(helpShownFor(cust), QString("订货客户的代号。"));
        QCOMPARE(helpShownFor(note), QString("<none>"));   // a field without help
        QCOMPARE(helpShownFor(loose), QString("<none>"));  // not bound to a field
        // In the lines' grid the focused column's field counts.
        QVERIFY(form->GridLines->setFocusedColumn(form->GridLines->columnByFieldName("ITEM")));
        // F1 goes to the grid's view, and the help comes from the ITEM field of the focused
        // column.
        QCOMPARE(helpShownFor(form->GridLines->view()), QString("订购物料的编号。"));
    }

    void anAttachedLabelTakesItsFieldsCaption()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        // The query must be open so that its fields and their captions exist when the labels are
        // attached.
        QVERIFY(form->QryOrders->active());
        auto *cust = new BoundEdit(form->PanelHead, form->DSOrders, "CUST");
        auto *again = new BoundEdit(form->PanelHead, form->DSOrders, "CUST");
        auto *missing = new BoundEdit(form->PanelHead, form->DSOrders, "NOSUCHFIELD");
        auto *first = new KxnLabel(form->PanelHead);
        auto *second = new KxnLabel(form->PanelHead);
        auto *none = new KxnLabel(form->PanelHead);
        none->setText("原样");
        // Attaching copies the field's caption "客户" into the label and renames it "KxnLabel" plus
        // the field name.
        first->setAttachTo(cust);
        // A second label on the same field gets the suffix 1, "KxnLabelCUST1", so the object names
        // stay distinct.
        second->setAttachTo(again);
        // The edit names a field the data set lacks, so the label keeps both its text and its
        // name.
        none->setAttachTo(missing);
        QCOMPARE(first->text(), QString("客户"));
        QCOMPARE(first->objectName(), QString("KxnLabelCUST"));
        QCOMPARE(second->text(), QString("客户"));
        QCOMPARE(second->objectName(), QString("KxnLabelCUST1"));
        QCOMPARE(none->text(), QString("原样"));   // no such field: the caption stays
    }

    void aFunctionButtonClickIsLoggedUnderItsProcess()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        QStringList log;
        // The log id returned here comes first in every recorded line, taken from the eri argument
        // of LogAction.
        fx.launcher()->Services.OpenLog = [](int) { return QStringLiteral("LOG1"); };
        // Each LogAction call is kept as "eri action content", so the test can check both how many
        // lines were logged and their exact text.
        fx.launcher()->Services.LogAction = [&log](const QString &eri, const QString &action, const QString &content) {
            log << eri + " " + action + " " + content;
        };
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        // Waits until the form reports itself activated before its function bar is used.
        QTRY_VERIFY(form->Activated());
        KxnNavigatorBtn *print = form->FuncBar->FindButton("PRINT");
        QVERIFY(print);
        form->FuncBar->show();
        // Closes any modal window the print button opens, so that click() returns.
        ModalWindowCloser closer;   // whatever the print button opens
        print->click();
        QCOMPARE(log.size(), 1);
        // Expected: the log id, action "F", then the current order's ERI in brackets, the button
        // name and its caption in parentheses.
        QCOMPARE(log.first(), QString("LOG1 F [%1] PRINT (打印)").arg(OrdersProcess::orderERI(1)));
    }

    void printHistoryRowHasARealDateTime()
    {
        OrdersProcess fx;
        // At least two orders are needed, since "Next" later moves to orderERI(2).
        fx.seedOrders(2, 1);
        fx.addProcess("NAVORDERS", "TNavOrdersForm", "订单");
        fx.addProcess("ORDRPT", "TReportProbeForm", "订单报表");
        // The clock supplies the print time. The two times lie on either side of a year end, so
        // the stored PRNTIME must sort and read back as a real date and time.
        FixedClock clock(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
        KxnProcess *orders = fx.launcher()->RunProcess("NAVORDERS");
        QVERIFY(orders);
        auto *ordersForm = qobject_cast<TNavOrdersForm *>(orders->Form());
        QTRY_VERIFY(ordersForm->Activated());
        QVERIFY(ordersForm->QryOrders->active());
        QCOMPARE(ordersForm->GetCurrentERI(), OrdersProcess::orderERI(1));
        KxnProcess *report = fx.launcher()->RunProcess("ORDRPT");
        QVERIFY(report);
        auto *reportForm = qobject_cast<TKxnForm *>(report->Form());

        // Without a calling process there is nothing to record.
        SendKxnMsg(reportForm, reportForm, "BeforePrintReport");
        QCOMPARE(fx.value("SELECT COUNT(*) FROM PRNHISTORY").toInt(), 0);

        // Linking the report to the orders process gives the print history its record: the caller
        // form's current order.
        report->SetCaller(orders);
        QStringList statements;
        // Registered only after the caller is set, so the earlier message without a caller is not
        // counted.
        SqlHookListener hook([&statements](const SqlStatementEvent &e) {
            if (e.sql.contains("PRNHISTORY"))
                statements << e.sql;
        });
        SendKxnMsg(reportForm, reportForm, "BeforePrintReport");
        QCOMPARE(statements.size(), 1);
        // The login id does not appear in the statement text, so the values reach the database as
        // bound parameters.
        QVERIFY(!statements.first().contains(fx.sys()->LoginUserId));   // values are bound
        clock.set(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 1)));
        // The "Next" message to the orders controller moves to the second order, so the third
        // print records orderERI(2) at the new time.
        SendKxnMsg(ordersForm->DSOrders, ordersForm->DBCtlOrders, "Next");
        SendKxnMsg(reportForm, reportForm, "BeforePrintReport");

        // Read back through the named connection directly, independent of the framework's query
        // classes.
        QSqlQuery q(QSqlDatabase::database("TOVIN"));
        QVERIFY(q.exec("SELECT ERI, DATAERI, PRNUSER, PRNTIME FROM PRNHISTORY ORDER BY PRNUSER, PRNTIME"));
        QVERIFY(q.next());
        QVERIFY(q.value(0).toString().startsWith("01W"));   // table 68
        QCOMPARE(q.value(1).toString(), OrdersProcess::orderERI(1));
        QCOMPARE(q.value(2).toString(), QString("tom"));
        QCOMPARE(q.value(3).toDateTime(), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
        QVERIFY(q.next());   // the later print sorts after the earlier one across the year
        QCOMPARE(q.value(1).toString(), OrdersProcess::orderERI(2));
        QCOMPARE(q.value(3).toDateTime(), QDateTime(QDate(2024, 1, 1), QTime(0, 0, 1)));
        QVERIFY(!q.next());
    }

    void aModalProcessKeepsTheOtherWindowsFromInput()
    {
        OrdersProcess fx;
        fx.addProcess("ORDRPT", "TReportProbeForm", "订单报表");
        // With the third argument true the process runs modally, as Modal() then confirms.
        KxnProcess *report = fx.launcher()->RunProcess("ORDRPT", false, true);
        QVERIFY(report);
        QVERIFY(report->Modal());
        auto *form = qobject_cast<QWidget *>(report->Form());
        QCOMPARE(form->windowModality(), Qt::ApplicationModal);
        QVERIFY(form->isVisible());
        // While the modal process is open the launcher refuses another process and returns null.
        QCOMPARE(fx.launcher()->RunProcess(OrdersProcess::ProcessName), nullptr);   // not while it is open
    }
};

// QTEST_MAIN builds the application and runs the private slots. The moc include is needed because
// Q_OBJECT classes are declared in this .cpp file.
QTEST_MAIN(TestKxFormProcess)
#include "tst_kxformprocess.moc"
