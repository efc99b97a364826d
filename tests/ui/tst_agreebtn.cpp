// The approval button on a document table: approving and undoing under the approval
// letters, the browse state, the closing date and the approver rule; one statement per
// click, written only while the document is as the form showed it.

#include "support_navfixture.h"

#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/navigator/KxAgreeBtn.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "tests/support/FixedClock.h"

#include <QtTest>

namespace {

// The voucher process's form: its approval button is the one under test.
class TNavVoucherForm : public TKxnForm
{
    Q_OBJECT
};

// A voucher seen by one user: the query on the table, its source and the button.
struct VoucherView
{
    // Each view opens its own query, so two views hold separate copies of the row. Table number
    // 105 and ProcId "VOUCHERS" tie the button to the process that VoucherFixture registers.
    explicit VoucherView(const QString &table = QStringLiteral("VOUCHER"))
    {
        query.setDatabaseName("TOVIN");
        query.SetTableNr(105);
        query.SetSQLSelect("*");
        query.SetSQLFrom(table);
        query.Loaded();
        query.open();
        source.setDataSet(&query);
        button.ProcId = "VOUCHERS";
        button.SetDataSource(&source);
    }
    // Returns the approver as this view's query holds it, which can differ from the stored row
    // until the query is read again.
    QString scrutiny() const { return query.findField("SCRUTINY")->asString(); }

    KxnQuery query;
    kx::DataSource source;
    KxnAgreeBtn button;
};

struct VoucherFixture : NavOrdersFixture
{
    KxnProcess *process = nullptr;

    // Seeds no orders and opens no order form; only the voucher process is run.
    VoucherFixture()
        : NavOrdersFixture(0, false)
    {
        // The class has to be registered before RunProcess, which creates the form by this class
        // name. The destructor unregisters it so the next fixture can register it again.
        KxClassRegistry::RegisterClass("TNavVoucherForm", [](QObject *) -> QObject * { return new TNavVoucherForm; });
        fx.addProcess("VOUCHERS", "TNavVoucherForm", "传票");
        process = fx.launcher()->RunProcess("VOUCHERS");
        // VOUCHER has the approval-date and English-approver columns; VOUCHERB lacks them, for the
        // test of a table without the date column.
        fx.exec("CREATE TABLE VOUCHER (ERI VARCHAR(16) PRIMARY KEY, SDATE DATETIME, SCRUTINY VARCHAR(20), "
                "SCRDATE VARCHAR(19), ESCRUTINY VARCHAR(20))");
        fx.exec("CREATE TABLE VOUCHERB (ERI VARCHAR(16) PRIMARY KEY, SDATE DATETIME, SCRUTINY VARCHAR(20))");
        // With the closing date at 2024-01-31, vouchers dated on or before it can be neither
        // approved nor undone, as the closing-date rows of the data table expect.
        fx.sys()->ClsDate = QDateTime(QDate(2024, 1, 31), QTime(0, 0));
        // Clears the remembered column sets, so the tables just created are read afresh.
        KxnAgreeBtn::ForgetTableColumns();
    }
    ~VoucherFixture() { KxClassRegistry::UnregisterClass("TNavVoucherForm"); }

    void voucher(const QString &table, const QDate &date, const QString &approver)
    {
        // Every voucher gets the same ERI, so a table holds one voucher and stored() can read it
        // without a WHERE clause.
        fx.exec(QStringLiteral("INSERT INTO %1 (ERI,SDATE,SCRUTINY) VALUES ('02X0000000000001',?,?)").arg(table),
                {QDateTime(date, QTime(0, 0)), approver});
    }
    QString stored(const QString &column, const QString &table = QStringLiteral("VOUCHER"))
    {
        return fx.value(QStringLiteral("SELECT %1 FROM %2").arg(column, table)).toString();
    }
};

} // namespace

class TestAgreeBtn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aClickApprovesOrUndoes_data()
    {
        QTest::addColumn<QString>("approver");   // stored before the click
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("denied");
        QTest::addColumn<bool>("editing");
        // An empty value installs no profile; "undo by another" then still refuses, just as with
        // the setting "1".
        QTest::addColumn<QString>("uncheckable");   // setting; empty: no settings store
        QTest::addColumn<QString>("expected");       // SCRUTINY after the click
        QTest::addColumn<QString>("box");
        // After the closing date, so the date alone never blocks these rows.
        const QDate after(2024, 2, 10);
        QTest::newRow("approve") << "" << after << "" << false << "" << "汤姆" << "";
        QTest::newRow("approve on the closing date") << "" << QDate(2024, 1, 31) << "" << false << "" << ""
                                                     << "不可 覆核/解覆核 关帐日期前单据!";
        QTest::newRow("approve before it") << "" << QDate(2024, 1, 2) << "" << false << "" << ""
                                           << "不可 覆核/解覆核 关帐日期前单据!";
        // The denied letter S takes away approving and K takes away undoing, as the rows' boxes
        // show.
        QTest::newRow("approve without S") << "" << after << "S" << false << "" << "" << "您无覆核权限!";
        QTest::newRow("approve while editing") << "" << after << "" << true << "" << "" << "请于浏览模式下再执行覆核!";
        QTest::newRow("undo by the approver") << "汤姆" << after << "" << false << "" << "" << "";
        QTest::newRow("undo by another") << "艾米" << after << "" << false << "" << "艾米" << "只有覆核人才可解覆核";
        QTest::newRow("undo by another, rule on") << "艾米" << after << "" << false << "1" << "艾米"
                                                  << "只有覆核人才可解覆核";
        QTest::newRow("undo by another, rule off") << "艾米" << after << "" << false << "0" << "" << "";
        QTest::newRow("undo without K") << "汤姆" << after << "K" << false << "" << "汤姆" << "您无解覆核权限!";
        QTest::newRow("undo while editing") << "汤姆" << after << "" << true << "" << "汤姆"
                                            << "请于浏览模式下再执行解覆核!";
        QTest::newRow("undo on the closing date") << "汤姆" << QDate(2024, 1, 31) << "" << false << "" << "汤姆"
                                                  << "不可 覆核/解覆核 关帐日期前单据!";
    }
    void aClickApprovesOrUndoes()
    {
        QFETCH(QString, approver);
        QFETCH(QDate, date);
        QFETCH(QString, denied);
        QFETCH(bool, editing);
        QFETCH(QString, uncheckable);
        QFETCH(QString, box);
        VoucherFixture f;
        QVERIFY(f.process);
        f.voucher("VOUCHER", date, approver);
        // A profile is installed only for rows with a setting. It is removed right after the
        // click, before store is destroyed.
        std::unique_ptr<KxnProfile> store;
        if (!uncheckable.isEmpty()) {
            store = std::make_unique<KxnProfile>();
            store->SetActive(true);
            store->AddSysInfo("UNCHECKABLE", "解覆核限覆核人", uncheckable, "0", 1);
            SetProfile(store.get());
        }
        KxnPrcRights rights;
        // Rights are keyed by the process number of the running voucher process.
        rights.SetDenied(QString::number(f.process->Nr()), denied);
        VoucherView view;
        // Before any click, the text shows the state that was stored: "覆 核 >>" when unapproved and
        // "解覆核>>" when approved.
        QCOMPARE(view.button.text(), approver.isEmpty() ? QString("覆 核 >>") : QString("解覆核>>"));
        // Puts the query into edit mode so the click meets a form that is not browsing; cancel
        // then returns it to browse.
        if (editing)
            view.query.edit();
        view.button.click();
        if (editing)
            view.query.cancel();
        SetProfile(nullptr);
        QTEST(f.stored("SCRUTINY"), "expected");
        QCOMPARE(f.takeBoxes(), box.isEmpty() ? QStringList() : QStringList{box});
        // The text and the form's field are then checked against the state that was stored,
        // whichever way the click went.
        const bool approved = !f.stored("SCRUTINY").isEmpty();
        QCOMPARE(view.button.text(), approved ? QString("解覆核>>") : QString("覆 核 >>"));
        QCOMPARE(view.scrutiny(), f.stored("SCRUTINY"));   // the form shows what is stored
        if (!approved)
            QVERIFY(f.stored("SCRDATE").isEmpty());
    }

    void oneStatementWithTheTimeOfTheClick()
    {
        VoucherFixture f;
        f.voucher("VOUCHER", QDate(2024, 3, 1), "");
        FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
        VoucherView view;
        // Calling it twice must still list ESCRUTINY only once in Columns().
        view.button.SetHasEngScrutiny(true);
        view.button.SetHasEngScrutiny(true);
        QCOMPARE(view.button.Columns(), (QStringList{"SCRUTINY", "SCRDATE", "ESCRUTINY"}));
        // The clock is moved after the view opens, so the approval date written must be the time
        // of the click: 17:45:30, not 08:00.
        clock.set(QDateTime(QDate(2024, 3, 5), QTime(17, 45, 30)));   // the form was open all day
        QStringList updates;
        // Collects only UPDATE statements, so the counts below show one statement per click.
        SqlHookListener hook([&updates](const SqlStatementEvent &e) {
            if (e.sql.startsWith("UPDATE", Qt::CaseInsensitive))
                updates << e.sql;
        });
        int signs = 0;
        view.button.AfterSignAction = [&signs](QObject *) { ++signs; };
        view.button.click();
        QCOMPARE(updates.size(), 1);
        // The approver's name does not appear in the SQL text, so it must be passed as a bound
        // value.
        QVERIFY(!updates.first().contains("汤姆"));   // bound
        QCOMPARE(f.stored("SCRDATE"), QString("2024/03/05 17:45:30"));
        QCOMPARE(f.stored("ESCRUTINY"), QString("汤姆"));
        QCOMPARE(signs, 1);
        int unsigns = 0;
        view.button.AfterUnSignAction = [&unsigns](QObject *) { ++unsigns; };
        // The second click undoes the approval and clears all three columns in a single statement.
        view.button.click();
        QCOMPARE(updates.size(), 2);
        QCOMPARE(f.stored("SCRUTINY"), QString());
        QCOMPARE(f.stored("SCRDATE"), QString());
        QCOMPARE(f.stored("ESCRUTINY"), QString());
        QCOMPARE(unsigns, 1);
    }

    void aTableWithoutTheDateColumnIsApprovedWithoutIt()
    {
        VoucherFixture f;
        f.voucher("VOUCHERB", QDate(2024, 3, 1), "");
        // VOUCHERB has no SCRDATE or ESCRUTINY, yet approving still writes SCRUTINY and shows no
        // box.
        VoucherView view("VOUCHERB");
        view.button.click();
        QCOMPARE(f.stored("SCRUTINY", "VOUCHERB"), QString("汤姆"));
        QVERIFY(f.takeBoxes().isEmpty());
    }

    void twoUsersAtOnceOverwriteNothing()
    {
        VoucherFixture f;
        f.voucher("VOUCHER", QDate(2024, 3, 1), "");
        // Both views read the row before any click, so Amy's copy goes stale once Tom approves.
        VoucherView tom, amy;   // both see the voucher unapproved
        tom.button.click();
        QCOMPARE(f.stored("SCRUTINY"), QString("汤姆"));
        f.fx.sys()->LoginUserName = "艾米";
        // Stored and shown states differ, so nothing is written; she gets a box and her view is
        // read again, switching her button to undo.
        amy.button.click();   // her screen is out of date
        QCOMPARE(f.takeBoxes(), QStringList{"单据已被他人覆核或解覆核，已重新读取单据！"});
        QCOMPARE(f.stored("SCRUTINY"), QString("汤姆"));
        QCOMPARE(amy.scrutiny(), QString("汤姆"));   // read again
        QCOMPARE(amy.button.text(), QString("解覆核>>"));
        // Anyone may undo (setting off). Tom undoes; Amy, who saw it approved, clicks undo
        // too: nothing is left to undo, she is told and sees it as it is.
        KxnProfile store;
        // Setting "0" lets anyone undo, so the refusal that follows can only come from the stale
        // state.
        store.SetActive(true);
        store.AddSysInfo("UNCHECKABLE", "解覆核限覆核人", "0", "0", 1);
        SetProfile(&store);
        f.fx.sys()->LoginUserName = "汤姆";
        tom.button.click();
        QCOMPARE(f.stored("SCRUTINY"), QString());
        f.fx.sys()->LoginUserName = "艾米";
        // Amy's view still shows the voucher approved even though Tom has undone it.
        QCOMPARE(amy.button.text(), QString("解覆核>>"));
        amy.button.click();
        SetProfile(nullptr);
        QCOMPARE(f.takeBoxes(), QStringList{"单据已被他人覆核或解覆核，已重新读取单据！"});
        QCOMPARE(f.stored("SCRUTINY"), QString());
        QCOMPARE(amy.button.text(), QString("覆 核 >>"));
    }
};

int main(int argc, char **argv)
{
    // KxnApplication is created before the test object and stays alive through qExec.
    KxnApplication app(argc, argv);
    TestAgreeBtn test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_agreebtn.moc"
