// The data controller's delete control (reference checks, save lock, repositioning),
// batch approval, the staff/editor and date filters, the aborted post and the relation
// view's entry, on a document form over real SQLite.

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/data/controller/KxRIChecker.h"
#include "framework/data/repository/KxProfile.h"
#include "platform/vcl/Field.h"
#include "tests/data/support_docform.h"
#include "tests/data/support_lockctl.h"

#include <QFile>
#include <QtTest>

using namespace kx;

namespace {

// Key of the n-th seeded order, built by the fixture with the same 7 that fullOrders passes to the
// query. Tests compare it with GetCurrentERI and use it to locate rows or count them by ERI.
QString eri7(int n)
{
    return DocumentFixture::eri(7, n);
}

// An edit control bound to a field, as the forms have them.
class BoundEdit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *Field MEMBER field)
    Q_PROPERTY(bool ReadOnly MEMBER readOnly)
public:
    using QObject::QObject;
    // Exposed as the Field property. editMarksTheFieldsInUse expects the controller to set
    // ReadOnly on an edit whose Field is in use during an edit, and to clear it again after the
    // post.
    QObject *field = nullptr;
    // Exposed as the ReadOnly property, which the controller writes. It starts false unless a test
    // sets it first.
    bool readOnly = false;
};

// ORDERS with the columns the filters and the approval read, and STAFFER.
void addDocumentColumns(DocumentFixture &fx)
{
    // Each statement runs separately against the fixture's database. STAFFER holds, per user CODE,
    // comma-separated lists of quoted staff and editor codes, as the tests insert them (for
    // example 'S01','S02'). The filters read those lists.
    for (const char *sql : {"ALTER TABLE ORDERS ADD STAFF VARCHAR(10)", "ALTER TABLE ORDERS ADD SDATE DATETIME",
                            "ALTER TABLE ORDERS ADD SCRUTINY VARCHAR(20)", "ALTER TABLE ORDERS ADD ESCRUTINY VARCHAR(20)",
                            "CREATE TABLE STAFFER (CODE VARCHAR(10), STAFFS VARCHAR(200), EDITORS VARCHAR(200))"})
        fx.cat.exec("TOVIN", QString::fromLatin1(sql));
}

// Selects the columns added by addDocumentColumns, so that function must run first or the query
// fails. The from argument becomes the query's FROM, which lets a test put an alias such as
// "ORDERS O" in front of the table.
std::unique_ptr<KxnQuery> fullOrders(DocumentFixture &fx, const QString &from = "ORDERS")
{
    return fx.query("ERI,CODE,NAME,CUST,EDITORCODE,LASTUPD,STAFF,SDATE,SCRUTINY,ESCRUTINY", from, "CODE", 7, true);
}

// A settings store with PERMISSION on, installed for its lifetime.
class PermissionOn
{
public:
    // The profile folder lives in the fixture's temporary directory. SetProfilePath comes before
    // SetActive so the store opens there. The PERMISSION row is inserted and the store reopened
    // before SetProfile installs it, so the value is already readable when a form is built. Tests
    // therefore construct this before their Form.
    explicit PermissionOn(DocumentFixture &fx)
    {
        const QString folder = fx.dir.path() + "/Profile";
        QDir().mkpath(folder);
        fx.sys->SetProfilePath(folder);
        store.SetActive(true);
        store.ExecSQL("INSERT INTO SYSTEMINFO (ERI,NAME,VALUE) VALUES ('1','PERMISSION','1')");
        store.Reopen();
        SetProfile(&store);
    }
    // Uninstalls the store so later tests build forms without the permission filter.
    ~PermissionOn() { SetProfile(nullptr); }
    // Owned here and installed globally by address, so it must outlive every form built while it
    // is active.
    KxnProfile store;
};

// Reads CODE from the master's current record, which is how tests see where the controller is
// positioned.
QString codeOf(Form &f)
{
    return f.master->fieldByName("CODE")->asString();
}

} // namespace

class TestKxDBCtlData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test row. The lock test installs a stack-allocated FakeLockCtl that would
    // dangle if it stayed global, and the reference checker is created from the P_CHKRI.xml of a
    // test's own temporary repository.
    void cleanup()
    {
        SetKxnConcurCtl(nullptr);
        // The global checker goes with the test's definition file.
        delete KxnRICheckerIfAny();
    }

    // --- staff and editor filter ------------------------------------------------------------

    void buildDataFilter_data()
    {
        QTest::addColumn<QString>("staffs");
        QTest::addColumn<QString>("editors");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("expected");
        // The editor condition also lets through rows with no editor. It is padded with spaces and
        // parenthesised so it can follow the staff part after AND.
        const QString ed = " (ORDERS.EDITORCODE IN ('E1','E2') OR ORDERS.EDITORCODE IS NULL) ";
        QTest::newRow("staff only") << "'S01','S02'" << "" << "ORDERS" << " ORDERS.STAFF IN ('S01','S02') ";
        QTest::newRow("staff only, no FROM") << "'S01','S02'" << "" << "" << " STAFF IN ('S01','S02') ";
        QTest::newRow("editor only") << "" << "'E1','E2'" << "ORDERS" << ed;
        QTest::newRow("editor only, no FROM") << "" << "'E1'" << ""
                                              << " (EDITORCODE IN ('E1') OR EDITORCODE IS NULL) ";
        // Each part keeps its own surrounding spaces, so the join shows two spaces before AND. The
        // space after the comma in 'E1', 'E2' is dropped from the list.
        QTest::newRow("both") << "'S01'" << "'E1', 'E2'" << "ORDERS" << " ORDERS.STAFF IN ('S01')  AND " + ed;
        QTest::newRow("both, no FROM") << "'S01'" << "'E1'" << ""
                                       << " STAFF IN ('S01')  AND  (EDITORCODE IN ('E1') OR EDITORCODE IS NULL) ";
        QTest::newRow("none") << "" << "" << "ORDERS" << "";
        // Lists of only whitespace count as empty and give no condition at all.
        QTest::newRow("blank lists") << "   " << " " << "ORDERS" << "";
        QTest::newRow("aliased FROM") << "'S01'" << "" << "ORDERS O" << " O.STAFF IN ('S01') ";
        // A doubled quote inside a code is kept as it stands, and the bare code S02 comes back
        // quoted.
        QTest::newRow("quote in a code, bare codes") << "'O''Neil', S02" << "" << ""
                                                    << " STAFF IN ('O''Neil','S02') ";
    }
    void buildDataFilter()
    {
        QFETCH(QString, staffs);
        QFETCH(QString, editors);
        QFETCH(QString, from);
        DocumentFixture fx;
        addDocumentColumns(fx);
        fx.sys->LoginUserId = "o'tom"; // bound, not pasted
        fx.cat.exec("TOVIN", "INSERT INTO STAFFER VALUES (?,?,?)", {"o'tom", staffs, editors});
        fx.seedOrders(1, 0);
        Form f;
        build(fx, f, fullOrders(fx));
        f.master->SetSQLFrom(from);
        // Seeded with "stale" so the "none" row, which expects "", proves BuildDataFilter replaces
        // the text rather than appending to it.
        QString text = "stale";
        f.ctl->BuildDataFilter(text);
        QTEST(text, "expected");
    }

    // Four orders: O1, O3 and O4 carry staff S01, O2 has none, and O3's editor E9 is outside the
    // user's E1/E2 list. Only O1 and O4 should reach the key cursor, in that order. RunAsDaemon is
    // false, so any filter error would be recorded as a box.
    void permissionFilterShowsTheUsersRows()
    {
        DocumentFixture fx;
        addDocumentColumns(fx);
        fx.sys->RunAsDaemon = false;
        fx.seedOrders(4, 0);
        fx.cat.exec("TOVIN", "UPDATE ORDERS SET STAFF='S01' WHERE CODE IN ('O1','O3','O4')");
        fx.cat.exec("TOVIN", "UPDATE ORDERS SET EDITORCODE='E9' WHERE CODE='O3'");
        // SQL doubling stores the lists with their quotes, as 'S01' and 'E1','E2', the form
        // BuildDataFilter parses. The row is keyed 'tom', like the other permission tests.
        fx.cat.exec("TOVIN", "INSERT INTO STAFFER VALUES ('tom','''S01''','''E1'',''E2''')");
        fx.cat.exec("TOVIN", "UPDATE ORDERS SET EDITORCODE='E1' WHERE CODE='O4'");
        PermissionOn permission(fx);
        KxMsgBoxRecorder boxes;
        Form f;
        build(fx, f, fullOrders(fx));
        // O2 is another staff's, O3 another editor's.
        QCOMPARE(f.ctl->Cursor()->OwnQuery()->recordCount(), 2);
        QCOMPARE(codeOf(f), QString("O1"));
        f.cmd("NEXT");
        QCOMPARE(codeOf(f), QString("O4"));
        // The master query carries the same permission condition as the key cursor, so its SQL
        // cannot reach rows the cursor hides.
        QVERIFY(f.master->SQLWherePerm().contains("STAFF IN ('S01')"));
        QCOMPARE(f.ctl->LastFilterError(), QString());
        QCOMPARE(boxes.requests.size(), 0);
    }

    // Each row is a staff list the parser must reject: an unclosed quote, text that would close
    // the IN list, a statement in a bare code, an empty element. The last row drops STAFFER so the
    // lookup itself fails.
    void brokenListFailsClosed_data()
    {
        QTest::addColumn<QString>("staffs");
        QTest::addColumn<bool>("dropStaffer");
        QTest::newRow("unterminated quote") << "'S01" << false;
        QTest::newRow("injection after a code") << "'S01') OR (1=1" << false;
        QTest::newRow("statement in a bare code") << "S01;DELETE FROM ORDERS" << false;
        QTest::newRow("empty code") << "'S01',,'S02'" << false;
        QTest::newRow("STAFFER unreadable") << "'S01'" << true;
    }
    // Failing closed means both the key cursor and the master get the condition 1=0. No rows show,
    // LastFilterError is set, and exactly one box is shown (RunAsDaemon is false).
    void brokenListFailsClosed()
    {
        QFETCH(QString, staffs);
        QFETCH(bool, dropStaffer);
        DocumentFixture fx;
        addDocumentColumns(fx);
        fx.sys->RunAsDaemon = false;
        fx.seedOrders(3, 0);
        fx.cat.exec("TOVIN", "UPDATE ORDERS SET STAFF='S01'");
        // The list is bound as a parameter, so it arrives in STAFFER exactly as the data row wrote
        // it.
        fx.cat.exec("TOVIN", "INSERT INTO STAFFER VALUES ('tom',?,'')", {staffs});
        if (dropStaffer)
            fx.cat.exec("TOVIN", "DROP TABLE STAFFER");
        PermissionOn permission(fx);
        KxMsgBoxRecorder boxes;
        Form f;
        build(fx, f, fullOrders(fx));
        QCOMPARE(f.ctl->Cursor()->OwnQuery()->SQLWherePerm(), QString("1=0"));
        QCOMPARE(f.master->SQLWherePerm(), QString("1=0"));
        QCOMPARE(f.ctl->Cursor()->OwnQuery()->recordCount(), 0);
        QVERIFY(f.master->isEmpty());
        QVERIFY(!f.ctl->LastFilterError().isEmpty());
        QCOMPARE(boxes.requests.size(), 1);
        // Only the first 20 characters of the error are matched, because the box may wrap the
        // error in more text.
        QVERIFY(boxes.requests.first().text.contains(f.ctl->LastFilterError().left(20)));
        // All three orders still exist, so nothing in the rejected list was executed.
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS"), 3);
    }

    // O1 sits exactly on the bound and the filter is strictly greater, so O1 drops out while O2,
    // one second later, stays.
    void dateFilter_data()
    {
        QTest::addColumn<bool>("permission");
        QTest::addColumn<QDateTime>("bound");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("part");
        const QDateTime noon(QDate(2026, 3, 1), QTime(12, 0));
        // The conditions are collected and joined, each in parentheses.
        QTest::newRow("date only") << false << noon << QStringList({"O2", "O3"}) << "(SDATE > '2026-03-01 12:00:00')";
        // With permission on, O2 (staff S02) drops out. The staff condition comes first, each part
        // in its own parentheses, joined by AND.
        QTest::newRow("with the staff filter")
            << true << noon << QStringList({"O3"}) << "(ORDERS.STAFF IN ('S01')) AND (SDATE > '2026-03-01 12:00:00')";
        // An invalid QDateTime is written as the fixed early bound shown, which every seeded SDATE
        // passes.
        QTest::newRow("no bound set") << false << QDateTime() << QStringList({"O1", "O2", "O3"})
                                      << "(SDATE > '1899-12-30 00:00:00')";
    }
    // isFltByDt is set after build, so OpenData(true) must reopen the data for the date condition
    // to apply. The cursor holds only keys, so each key's ERI is mapped back to its CODE through
    // the database to check both membership and order.
    void dateFilter()
    {
        QFETCH(bool, permission);
        QFETCH(QDateTime, bound);
        QFETCH(QStringList, codes);
        QFETCH(QString, part);
        DocumentFixture fx;
        addDocumentColumns(fx);
        fx.seedOrders(3, 0);
        fx.cat.exec("TOVIN", "UPDATE ORDERS SET SDATE='2026-03-01 12:00:00', STAFF='S01' WHERE CODE='O1'");
        fx.cat.exec("TOVIN", "UPDATE ORDERS SET SDATE='2026-03-01 12:00:01', STAFF='S02' WHERE CODE='O2'");
        fx.cat.exec("TOVIN", "UPDATE ORDERS SET SDATE='2026-03-02', STAFF='S01' WHERE CODE='O3'");
        fx.cat.exec("TOVIN", "INSERT INTO STAFFER VALUES ('tom','''S01''','')");
        fx.sys->FilterDate = bound;
        // Declared before the Form so it is destroyed after it, keeping the global profile
        // installed while the form exists.
        std::unique_ptr<PermissionOn> on;
        if (permission)
            on = std::make_unique<PermissionOn>(fx);
        Form f;
        build(fx, f, fullOrders(fx));
        f.ctl->isFltByDt = true;
        f.ctl->OpenData(true);
        QCOMPARE(f.ctl->Cursor()->OwnQuery()->SQLWherePerm(), part);
        QCOMPARE(codeOf(f), codes.first());
        QStringList seen;
        KxnQuery *keys = f.ctl->Cursor()->OwnQuery();
        // Walks the key cursor from first to eof. The master shows only the current record, so the
        // full result set is read here.
        for (keys->first(); !keys->eof(); keys->next())
            seen << GetDBSQLStr("SELECT CODE FROM ORDERS WHERE ERI=:E", {keys->fieldByName("ERI")->asString()});
        QCOMPARE(seen, codes);
    }

    // Two orders are seeded with three detail rows each. The detail is closed and both auto-open
    // flags are set, so the FORMACTIVED command alone must reopen it with the current order's
    // three rows.
    void autoOpenOpensTheOtherDataSets()
    {
        DocumentFixture fx;
        fx.seedOrders(2, 3);
        Form f;
        build(fx, f);
        f.detail->close();
        f.detail->isAutoOpen = true;
        f.ctl->isAutoOpen = true;
        f.cmd("FORMACTIVED");
        QVERIFY(f.detail->active());
        QCOMPARE(f.detail->recordCount(), 3);
        // A data module's automatic open reaches the controller the same way.
        f.detail->close();
        AutoOpenDataSets(&f.module);
        QVERIFY(f.detail->active());
    }

    // --- delete control ---------------------------------------------------------------------

    void deleteRefusedByAReference_data()
    {
        // An empty handler means no OnCheckRecInUse and the dictionary check decides. "default"
        // sets isDoDefault so the built-in test still runs. "unused" sets isExists to false, which
        // lets the delete go ahead.
        QTest::addColumn<QString>("handler");
        QTest::addColumn<bool>("refused");
        QTest::newRow("dictionary check") << "" << true;
        QTest::newRow("handler runs the default test") << "default" << true;
        QTest::newRow("handler answers: not used") << "unused" << false;
    }
    // INVOICE row I1 references order O1 through ORDERCODE. P_CHKRI.xml in the repository declares
    // that link for ORDERS.CODE with a caption, and SetActiveRI turns the check on. The refusal
    // box text carries that caption.
    void deleteRefusedByAReference()
    {
        QFETCH(QString, handler);
        QFETCH(bool, refused);
        DocumentFixture fx;
        fx.sys->RunAsDaemon = false;
        fx.seedOrders(2, 2);
        fx.cat.exec("TOVIN", "CREATE TABLE INVOICE (ERI VARCHAR(16), ORDERCODE VARCHAR(10))");
        fx.cat.exec("TOVIN", "INSERT INTO INVOICE VALUES ('I1','O1')");
        const QString repo = fx.dir.path() + "/Repository";
        QDir().mkpath(repo);
        fx.sys->SetRepositoryPath(repo);
        // The checker reads this definition from the repository path set just above, so the path
        // must be set before the file is written and the form built.
        QFile def(repo + "/P_CHKRI.xml");
        QVERIFY(def.open(QIODevice::WriteOnly));
        def.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<P_CHKRI><ORDERS><CODE><CHKRDFLD>"
                  "<RI_FLDNAME>ORDERCODE</RI_FLDNAME><RI_TBLNAME>INVOICE</RI_TBLNAME>"
                  "<RI_TBLCAPTION>发票</RI_TBLCAPTION><RI_CONDITION/></CHKRDFLD></CODE></ORDERS></P_CHKRI>\n");
        def.close();
        fx.util->SetActiveRI(true);
        Form f;
        build(fx, f);
        QStringList asked;
        if (!handler.isEmpty())
            f.ctl->OnCheckRecInUse = [&](QObject *, DataSet *, Field *field, const QString &table,
                                         const QString &rmtTable, const QString &rmtField, bool &isExists,
                                         bool &isDoDefault) {
                // Records each consulted link as table.field<remote table.remote field, so the
                // test can check which reference was asked about.
                asked << table + "." + field->fieldName() + "<" + rmtTable + "." + rmtField;
                if (handler == "default")
                    isDoDefault = true;
                else
                    isExists = false;
            };
        int finished = 0;
        f.ctl->OnFinishDelete = [&](KxnDBController *) { ++finished; };
        KxMsgBoxRecorder boxes;
        f.cmd("DELETE");
        if (!handler.isEmpty())
            QCOMPARE(asked, QStringList({"ORDERS.CODE<INVOICE.ORDERCODE"}));
        if (refused) {
            QCOMPARE(boxes.requests.size(), 2); // the checking box, then the refusal
            QCOMPARE(boxes.requests.last().text, QString("资料已被 发票 使用，不得删除！"));
            QCOMPARE(boxes.requests.last().title, QString("删除控管"));
            QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS"), 2);
            QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERART"), 4);
            // An empty log means no DBCtl delete step ran once the reference check refused.
            QCOMPARE(f.log(), QStringList());
            QCOMPARE(finished, 0);
            // After the refusal the record stays current.
            QCOMPARE(f.ctl->GetCurrentERI(), eri7(1));
            // A record nobody uses goes.
            f.cmd("NEXT");
            f.cmd("DELETE");
            QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS WHERE ERI=:E", {eri7(2)}), 0);
        } else {
            QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS WHERE ERI=:E", {eri7(1)}), 0);
        }
        // In the refused case only the second delete (of O2, which nothing references) reaches
        // OnFinishDelete, so the counter is 1 in every row.
        QCOMPARE(finished, 1);
    }

    // Both CODE and CUST are declared as referenced, and INVOICE holds O1 and C1. EDIT must lock
    // both fields and their bound edits. After POST the controller may unlock only what it locked
    // itself: CODE and its edit go back to writable, while CUST, already read-only, stays
    // read-only.
    void editMarksTheFieldsInUse()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 0);
        fx.cat.exec("TOVIN", "CREATE TABLE INVOICE (ERI VARCHAR(16), ORDERCODE VARCHAR(10))");
        fx.cat.exec("TOVIN", "INSERT INTO INVOICE VALUES ('I1','O1')");
        const QString repo = fx.dir.path() + "/Repository";
        QDir().mkpath(repo);
        fx.sys->SetRepositoryPath(repo);
        QFile def(repo + "/P_CHKRI.xml");
        QVERIFY(def.open(QIODevice::WriteOnly));
        def.write("<P_CHKRI><ORDERS><CODE><CHKRDFLD><RI_FLDNAME>ORDERCODE</RI_FLDNAME><RI_TBLNAME>INVOICE"
                  "</RI_TBLNAME><RI_TBLCAPTION>发票</RI_TBLCAPTION><RI_CONDITION/></CHKRDFLD></CODE>"
                  "<CUST><CHKRDFLD><RI_FLDNAME>ORDERCODE</RI_FLDNAME><RI_TBLNAME>INVOICE</RI_TBLNAME>"
                  "<RI_TBLCAPTION>发票</RI_TBLCAPTION><RI_CONDITION/></CHKRDFLD></CUST></ORDERS></P_CHKRI>\n");
        fx.cat.exec("TOVIN", "INSERT INTO INVOICE VALUES ('I2','C1')");
        def.close();
        fx.util->SetActiveRI(true);
        Form f;
        build(fx, f);
        auto *codeEdit = new BoundEdit(&f.module);
        codeEdit->field = f.master->fieldByName("CODE");
        auto *custEdit = new BoundEdit(&f.module);
        custEdit->field = f.master->fieldByName("CUST");
        custEdit->readOnly = true; // read-only for another reason, as its field
        // A form makes a field read-only each time its data set opens: the saved record is
        // read again after the post.
        f.master->AfterOpen = [](DataSet &ds) {
            if (Field *cust = ds.findField("CUST"))
                cust->setReadOnly(true);
        };
        // Set now as well, because the data set is already open when AfterOpen is assigned.
        f.master->fieldByName("CUST")->setReadOnly(true);
        f.cmd("EDIT");
        // Fields are listed in the order the definition gives them.
        QCOMPARE(f.ctl->RecInUseFields(), QStringList({"CODE", "CUST"}));
        QVERIFY(f.master->fieldByName("CODE")->readOnly());
        QVERIFY(codeEdit->readOnly);
        QVERIFY(!f.master->fieldByName("NAME")->readOnly());
        f.master->fieldByName("NAME")->setAsString("changed");
        f.cmd("POST");
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS"), QString("changed"));
        // The save reloads the record, and CODE comes back writable.
        QVERIFY(!f.master->fieldByName("CODE")->readOnly());
        QVERIFY(!codeEdit->readOnly);
        QVERIFY(f.master->fieldByName("CUST")->readOnly());
        QVERIFY(custEdit->readOnly);
    }

    // A refused lock should stop the delete before it starts. A granted lock with a failing delete
    // should roll back the master and its details.
    void deleteUnderTheSaveLock_data()
    {
        QTest::addColumn<bool>("grant");
        QTest::addColumn<bool>("fails");
        QTest::newRow("lock held elsewhere") << false << false;
        QTest::newRow("lock granted") << true << false;
        QTest::newRow("delete fails: rolled back") << true << true;
    }
    // FakeLockCtl decides from grant, records each lock name it is asked for in requested, and
    // counts releases. It is installed globally for this test only and removed again in cleanup.
    void deleteUnderTheSaveLock()
    {
        QFETCH(bool, grant);
        QFETCH(bool, fails);
        DocumentFixture fx;
        fx.seedOrders(2, 1);
        if (fails)
            fx.cat.exec("TOVIN", "CREATE TRIGGER NO_DEL BEFORE DELETE ON ORDERS BEGIN SELECT RAISE(ABORT,'refused'); END");
        Form f;
        build(fx, f);
        FakeLockCtl lock;
        lock.SetActive(true);
        lock.grant = grant;
        SetKxnConcurCtl(&lock);
        QString error;
        // Both the lock refusal and the database failure surface as exceptions thrown out of cmd.
        try {
            f.cmd("DELETE");
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (!grant) {
            // The lock is asked for once and refused, so no DBCtl step runs.
            QCOMPARE(error, QString("网路忙碌中, 请稍候再删..."));
            QCOMPARE(f.log(), QStringList());
            QCOMPARE(lock.requested, QStringList({"S:ORDERS"}));
        } else if (fails) {
            QVERIFY(error.contains("refused"));
            // Only BefDelete ran. The rollback leaves the first order current, with its detail
            // still in the table.
            QCOMPARE(f.log(), QStringList({"DBCtl.BefDelete"}));
            QCOMPARE(f.ctl->GetCurrentERI(), eri7(1));
        } else {
            QCOMPARE(error, QString());
            QCOMPARE(lock.requested.count("S:ORDERS"), 1); // once for the whole delete
        }
        // One order with one detail each is seeded per order, so a delete leaves 1 and 1, and any
        // other outcome leaves 2 and 2.
        const bool deleted = grant && !fails;
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS"), deleted ? 1 : 2);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERART"), deleted ? 1 : 2); // details with their master
        QCOMPARE(lock.releases, grant ? lock.requested.size() : 0); // every lock taken is given back
        // The busy flag is cleared on every path, including both exception paths.
        QVERIFY(!f.ctl->isBusy());
    }

    // Row is the 1-based position among three orders. After the delete the next order is shown, or
    // the new last one when the last was deleted. isLastAfterDelete moves to the last order even
    // when the first is deleted, so O3 is shown.
    void deleteRepositions_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("lastAfterDelete");
        QTest::addColumn<QString>("shown");
        QTest::newRow("middle: the next") << 2 << false << "O3";
        QTest::newRow("last: the new last") << 3 << false << "O2";
        QTest::newRow("first, host wants the last") << 1 << true << "O3";
        QTest::newRow("first: the next") << 1 << false << "O2";
    }
    void deleteRepositions()
    {
        QFETCH(int, row);
        QFETCH(bool, lastAfterDelete);
        QFETCH(QString, shown);
        DocumentFixture fx;
        fx.seedOrders(3, 1);
        fx.sys->isLastAfterDelete = lastAfterDelete;
        Form f;
        build(fx, f);
        QStringList order;
        // Hook order is recorded to prove that BefDelete fires before OnFinishDelete.
        f.ctl->BefDelete = [&](KxnDBController *) { order << "BefDelete"; };
        // Checked inside the hook, so repositioning must already be done when OnFinishDelete
        // fires.
        f.ctl->OnFinishDelete = [&](KxnDBController *c) {
            order << "OnFinishDelete";
            QCOMPARE(c->GetCurrentERI(), GetDBSQLStr("SELECT ERI FROM ORDERS WHERE CODE=:C", {shown}));
        };
        // Moves to the row under test by its ERI.
        f.cmd("LOCATE", eri7(row));
        f.cmd("DELETE");
        QCOMPARE(order, QStringList({"BefDelete", "OnFinishDelete"}));
        // The controller's own steps run in this order, and exactly once each.
        QCOMPARE(f.log(), QStringList({"DBCtl.BefDelete", "DBCtl.DoDelete", "DBCtl.FinishDelete"}));
        QCOMPARE(codeOf(f), shown);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS WHERE ERI=:E", {eri7(row)}), 0);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERART WHERE MASTERI=:E", {eri7(row)}), 0);
    }

    // --- batch approval ---------------------------------------------------------------------

    void approvalInOneTransaction_data()
    {
        // The approval must still write ORDERS when the query's FROM carries an alias.
        QTest::addColumn<QString>("from");
        QTest::newRow("table") << "ORDERS";
        QTest::newRow("aliased table") << "ORDERS O";
    }
    // The test moves to the second order and approves it. The login user's names, both containing
    // quotes, must land in SCRUTINY and ESCRUTINY of that row only, the master must be refreshed,
    // and the position must be kept.
    void approvalInOneTransaction()
    {
        QFETCH(QString, from);
        DocumentFixture fx;
        addDocumentColumns(fx);
        fx.seedOrders(2, 0);
        fx.sys->LoginUserName = "O'Brien";
        fx.sys->LoginUserEName = "Mc'Coy";
        Form f;
        build(fx, f, fullOrders(fx, from));
        f.cmd("NEXT");
        f.cmd("BATCHSCRUTINY");
        QCOMPARE(GetDBSQLStr("SELECT SCRUTINY FROM ORDERS WHERE ERI=:E", {eri7(2)}), QString("O'Brien"));
        QCOMPARE(GetDBSQLStr("SELECT ESCRUTINY FROM ORDERS WHERE ERI=:E", {eri7(2)}), QString("Mc'Coy"));
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS WHERE SCRUTINY IS NOT NULL"), 1);
        // Read from the master, not the database, so it proves the form was refreshed after the
        // update.
        QCOMPARE(f.master->fieldByName("SCRUTINY")->asString(), QString("O'Brien")); // refreshed
        QCOMPARE(f.ctl->GetCurrentERI(), eri7(2));
        f.cmd("BATCHENGLECT");
        // In SQLite, NULL || '/' gives NULL, so a result of "/" means the withdrawal wrote empty
        // strings into both columns.
        QCOMPARE(GetDBSQLStr("SELECT SCRUTINY || '/' || ESCRUTINY FROM ORDERS WHERE ERI=:E", {eri7(2)}), QString("/"));
        QCOMPARE(f.master->fieldByName("ESCRUTINY")->asString(), QString());
        // A second column that cannot be written leaves nothing half-approved.
        fx.cat.exec("TOVIN", "CREATE TRIGGER NO_E BEFORE UPDATE OF ESCRUTINY ON ORDERS BEGIN "
                             "SELECT RAISE(ABORT,'refused'); END");
        // SCRUTINY would be written first, but the trigger on ESCRUTINY aborts. The empty SCRUTINY
        // afterwards proves both columns are written in one transaction that is rolled back as a
        // whole.
        QVERIFY_THROWS_EXCEPTION(std::exception, f.cmd("BATCHSCRUTINY"));
        QCOMPARE(GetDBSQLStr("SELECT SCRUTINY FROM ORDERS WHERE ERI=:E", {eri7(2)}), QString());
        QVERIFY(!f.ctl->isBusy());
    }

    // --- aborted post -----------------------------------------------------------------------

    // However boxes are shown (to the user, or raised as errors without a user interface)
    // a post refused because the record changed takes the cancel-and-reload path.
    void abortedPostShowsTheDatabase_data()
    {
        // behind is SQL run after the edit starts and before the post. Each case appears twice,
        // with and without a user interface.
        QTest::addColumn<QString>("behind");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<bool>("daemon");
        for (const bool daemon : {false, true}) {
            const char *mode = daemon ? ", no user interface" : "";
            // O1 disappears, so the reload shows the next order, O2.
            QTest::addRow("deleted%s", mode) << "DELETE FROM ORDERS WHERE CODE='O1'" << "Order 2" << daemon;
            QTest::addRow("changed%s", mode)
                << "UPDATE ORDERS SET NAME='Other',LASTUPD='250101000000' WHERE CODE='O1'" << "Other" << daemon;
            // LASTUPD is left unchanged, yet the post is still expected to be refused, so
            // detection does not rest on that column alone.
            QTest::addRow("changed in the same second%s", mode)
                << "UPDATE ORDERS SET NAME='Other' WHERE CODE='O1'" << "Other" << daemon;
        }
    }
    // A refused post must not call OnFinishPost and must log nothing past DoPost. It leaves the
    // master in Browse with the database's values, records one box only when RunAsDaemon is false,
    // and clears the busy flag.
    void abortedPostShowsTheDatabase()
    {
        QFETCH(QString, behind);
        QFETCH(QString, shownName);
        QFETCH(bool, daemon);
        DocumentFixture fx;
        fx.sys->RunAsDaemon = daemon;
        fx.seedOrders(2, 1);
        Form f;
        build(fx, f);
        KxMsgBoxRecorder boxes;
        QList<bool> finished;
        f.ctl->OnFinishPost = [&](KxnDBController *, bool isInsert) { finished << isInsert; };
        f.cmd("EDIT");
        f.master->fieldByName("NAME")->setAsString("Mine");
        // Runs on the fixture's connection while the form holds its edit buffer, so the database
        // changes underneath the form.
        fx.cat.exec("TOVIN", behind);
        f.cmd("POST");
        // Reports that the last post was refused, as opposed to saved.
        QVERIFY(f.ctl->isUpdateAborted());
        QCOMPARE(finished, QList<bool>());
        QCOMPARE(f.log(), QStringList({"DBCtl.DoEdit", "DBCtl.DoPost"}));
        QCOMPARE(f.master->DataState(), 1);
        QCOMPARE(f.master->state(), DataSetState::Browse);
        QCOMPARE(f.master->fieldByName("NAME")->asString(), shownName);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS WHERE NAME='Mine'"), 0);
        // With RunAsDaemon set, no box is recorded. The refusal is seen only through
        // isUpdateAborted.
        QCOMPARE(boxes.requests.size(), daemon ? 0 : 1);
        if (!daemon)
            QCOMPARE(boxes.requests.first().text,
                     QString(behind.startsWith("DELETE") ? "资料已被删除 !" : "资料已被其他使用者修改 !"));
        QVERIFY(!f.ctl->isBusy());
        // Edited again from what the database holds, the record saves.
        if (f.master->isEmpty())
            return;
        f.cmd("EDIT");
        f.master->fieldByName("NAME")->setAsString("Mine again");
        f.cmd("POST");
        QVERIFY(!f.ctl->isUpdateAborted());
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS WHERE NAME='Mine again'"), 1);
    }

    // --- relation view ----------------------------------------------------------------------

    void relationViewLocates_data()
    {
        // The handler's isDoDefault decides whether the controller locates the related record or
        // leaves the current one.
        QTest::addColumn<bool>("doDefault");
        QTest::addColumn<QString>("shown");
        QTest::newRow("default: located") << true << "O3";
        QTest::newRow("handler keeps the record") << false << "O1";
    }
    // Three orders are seeded and the form starts on O1. VchrRelCall returns whether the default
    // was done, and it forwards both the sender and the ERI to the handler.
    void relationViewLocates()
    {
        QFETCH(bool, doDefault);
        QFETCH(QString, shown);
        DocumentFixture fx;
        fx.seedOrders(3, 0);
        Form f;
        build(fx, f);
        QObject node;
        QString heard;
        // The sender must arrive unchanged, so the handler can tell which node asked.
        f.ctl->OnVchrRelCall = [&](QObject *sender, const QString &eri, bool &isDoDefault) {
            QCOMPARE(sender, &node);
            heard = eri;
            isDoDefault = doDefault;
        };
        // Asks for the third order. It is located only when the handler leaves isDoDefault true.
        QCOMPARE(f.ctl->VchrRelCall(&node, eri7(3)), doDefault);
        QCOMPARE(heard, eri7(3));
        QCOMPARE(codeOf(f), shown);
    }
};

// Creates the application object the tests need and runs every private slot, including each data
// row.
QTEST_MAIN(TestKxDBCtlData)
#include "tst_kxdbctldata.moc"
