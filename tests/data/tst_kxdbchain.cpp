/*
 * Qt Test cases for KxnDBChain, which keeps a detail query restricted to the rows linked to the
 * master's current record. makeDoc wires an orders master and an order-lines detail through two
 * DataSources and the chain. Each test then moves the master or sends it messages such as
 * "Append", "Post" or "Delete" through SendKxnMsg. It checks the detail's where condition, its
 * rows, and what reached ORDERS and ORDERART through the SQL helpers. DocumentFixture::eri(7, n)
 * is the key of the nth seeded order, and seedOrders(orders, lines) seeds that many orders, each
 * with that many lines.
 */
#include "framework/data/controller/KxDBChain.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "tests/data/support_document.h"

#include <QtTest>

using namespace kx;

namespace {

// Owns one master/detail pair. Members are destroyed in reverse order, so the chain goes before
// the data sources and queries it points at.
struct Doc {
    std::unique_ptr<KxnQuery> master, detail;
    std::unique_ptr<DataSource> srcMaster, srcDetail;
    std::unique_ptr<KxnDBChain> chain;
};

// Links master ERI to detail MASTERI unless other field lists are given. The chain's properties
// are set between beginLoading and Loaded, and the detail is opened before the master; the tests
// then expect the detail already restricted to the master's first order.
Doc makeDoc(DocumentFixture &fx, const QString &mstFlds = "ERI", const QString &slvFlds = "MASTERI")
{
    Doc d;
    d.master = fx.orders();
    d.detail = fx.details();
    d.srcMaster = std::make_unique<DataSource>();
    d.srcMaster->setDataSet(d.master.get());
    d.srcDetail = std::make_unique<DataSource>();
    d.srcDetail->setDataSet(d.detail.get());
    d.chain = std::make_unique<KxnDBChain>();
    d.chain->setObjectName("chain");
    d.chain->beginLoading();
    d.chain->SetDataSourceMaster(d.srcMaster.get());
    d.chain->SetDataSourceSlave(d.srcDetail.get());
    d.chain->SetFldNamesMaster(mstFlds);
    d.chain->SetFldNamesSlave(slvFlds);
    d.chain->SetActive(true);
    d.chain->Loaded();
    d.detail->open();
    d.master->open();
    return d;
}

// Counts in the database, not in the detail's buffer, so only rows a save has written are seen.
int detailRows(const QString &masterEri)
{
    return GetDBSQLInt("SELECT COUNT(*) FROM ORDERART WHERE MASTERI=:M", {masterEri});
}

} // namespace

class TestKxnDBChain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With 3 orders of 2 lines, the detail holds the 2 lines of order 1 and the chain is
    // registered on both queries. Moving the master reopens the detail on the 2 lines of order 2.
    void followsTheMaster()
    {
        DocumentFixture fx;
        fx.seedOrders(3, 2);
        Doc d = makeDoc(fx);
        QCOMPARE(d.master->fieldByName("CODE")->asString(), QString("O1"));
        QCOMPARE(d.detail->recordCount(), 2);
        // The link condition is the slave field, an equals sign and the quoted master value, e.g.
        // MASTERI='<key of order 1>'.
        QCOMPARE(d.detail->SQLWhere1(), QString("MASTERI='%1'").arg(DocumentFixture::eri(7, 1)));
        QVERIFY(d.master->Chains().contains(d.chain.get()));
        QCOMPARE(d.detail->DBChain(), d.chain.get());
        d.master->next();
        QCOMPARE(d.detail->fieldByName("MASTERI")->asString(), DocumentFixture::eri(7, 2));
        QCOMPARE(d.detail->recordCount(), 2);
    }

    // The hook counts every statement that reads the detail table. With kxdbcSmartApply set,
    // moving to an order whose link value is unchanged issues none; once the option is cleared,
    // moving back reopens the detail.
    void smartApplyDoesNotReopen()
    {
        DocumentFixture fx;
        fx.seedOrders(2, 1);
        // Two orders of one customer: linked by CUST, scrolling keeps the same condition.
        Doc d = makeDoc(fx, "CUST", "CUST");
        int opens = 0;
        SqlHookListener hook([&](const SqlStatementEvent &e) {
            if (e.sql.contains("FROM ORDERART"))
                ++opens;
        });
        d.master->next();
        QCOMPARE(d.master->fieldByName("CODE")->asString(), QString("O2"));
        QCOMPARE(opens, 0);
        d.chain->SetOptions(d.chain->Options() & ~kxdbcSmartApply);
        d.master->first();
        QVERIFY(opens > 0);
    }

    // Both rows leave the link without a value: either the master is empty or the master field
    // list names no existing field.
    void emptyOrMissingLinkSelectsNothing_data()
    {
        QTest::addColumn<QString>("mstFlds");
        QTest::addColumn<bool>("emptyMaster");
        QTest::newRow("no master record") << "ERI" << true;
        QTest::newRow("no mapped master field") << "NOSUCHFIELD" << false;
    }
    // Either way the detail gets ImpossibleCondition and no rows.
    void emptyOrMissingLinkSelectsNothing()
    {
        QFETCH(QString, mstFlds);
        QFETCH(bool, emptyMaster);
        DocumentFixture fx;
        fx.seedOrders(2, 3);
        Doc d = makeDoc(fx, mstFlds);
        if (emptyMaster) {
            // A condition no order meets, so the master reopens empty.
            d.master->SetSQLWhere0("CODE='NONE'");
            d.master->close();
            d.master->open();
        }
        QCOMPARE(d.detail->SQLWhere1(), KxnDBChain::ImpossibleCondition());
        QVERIFY(!d.detail->SQLWhere1().contains('"')); // valid where double quotes name columns
        QCOMPARE(d.detail->recordCount(), 0);
        // A master delete through an empty link deletes no detail row of any document.
        if (!emptyMaster) {
            SendKxnMsg(nullptr, d.master.get(), "Delete");
            // 2 orders of 3 lines make 6 rows, and all of them must survive the delete.
            QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERART"), 6);
        }
    }

    // Two master names against one slave name make ApplyLink throw EDatabaseError; the message is
    // compared word for word.
    void fieldMapErrors()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 1);
        Doc d = makeDoc(fx);
        d.chain->SetFldNamesMaster("ERI;CUST");
        d.chain->SetOptions(d.chain->Options() & ~kxdbcSmartApply);
        try {
            d.chain->ApplyLink();
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("The Source FieldCount does't equl the Destination FieldCount!"));
        }
    }

    void quoteInALinkValue()
    {
        DocumentFixture fx;
        // The doubled quote stores CUST as A'B in both tables. The line's MASTERI plays no part,
        // since the link here is CUST.
        fx.cat.exec("TOVIN", "INSERT INTO ORDERS (ERI,CODE,CUST) VALUES ('0070000000000001','O1','A''B')");
        fx.cat.exec("TOVIN", "INSERT INTO ORDERART (ERI,MASTERI,CUST) VALUES ('0090000000000001','x','A''B')");
        Doc d = makeDoc(fx, "CUST", "CUST");
        // The quote is doubled again inside the condition, so it matches the one stored line.
        QCOMPARE(d.detail->SQLWhere1(), QString("CUST='A''B'"));
        QCOMPARE(d.detail->recordCount(), 1);
    }

    void appendFillsLinkFieldsAndPostWritesAll()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 0);
        Doc d = makeDoc(fx);
        d.chain->SetInitSyncFldsMaster("cust");
        d.chain->SetInitSyncFldsSlave("cust");
        SendKxnMsg(nullptr, d.master.get(), "Append");
        d.master->fieldByName("CODE")->setAsString("N1");
        d.master->fieldByName("CUST")->setAsString("C9");
        const QString eri = d.master->fieldByName("ERI")->asString();
        QVERIFY(d.detail->state() == DataSetState::Insert);
        QCOMPARE(d.detail->fieldByName("MASTERI")->asString(), eri);
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                SendKxnMsg(nullptr, d.detail.get(), "Append");
            QCOMPARE(d.detail->fieldByName("MASTERI")->asString(), eri);
            if (i > 0) // the first row was made before the master's customer was typed
                QCOMPARE(d.detail->fieldByName("CUST")->asString(), QString("C9"));
            d.detail->fieldByName("QTY")->setAsInteger(i + 1);
            d.detail->post();
        }
        // The master record is posted in its data set first; the "Post" message then saves the
        // document and "CommitUpdates" commits it.
        d.master->post();
        SendKxnMsg(nullptr, d.master.get(), "Post");
        SendKxnMsg(nullptr, d.master.get(), "CommitUpdates");
        QCOMPARE(detailRows(eri), 3);
        QCOMPARE(GetDBSQLInt("SELECT SUM(QTY) FROM ORDERART WHERE MASTERI=:M AND CUST='C9'", {eri}), 5);
    }

    // An order with no lines: the save throws and ORDERS keeps its seeded name. Once OnSlaveEmpty
    // sets anyway, the same save goes through.
    void emptyDetailRefusedUnlessTheHandlerAllows()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 0);
        Doc d = makeDoc(fx);
        d.master->edit();
        d.master->fieldByName("NAME")->setAsString("x");
        d.master->post();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, SendKxnMsg(nullptr, d.master.get(), "Post"));
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS"), QString("Order 1"));
        d.chain->OnSlaveEmpty = [](KxnDBChain *, bool &anyway, QString &) { anyway = true; };
        SendKxnMsg(nullptr, d.master.get(), "Post");
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS"), QString("x"));
    }

    // NOTE is required and only the first of the 3 lines gets one, so the save keeps 1 row and
    // drops the 2 left blank.
    void requiredFieldSweepDropsBlankRows()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 3);
        Doc d = makeDoc(fx);
        d.detail->SetRequiredField(d.detail->fieldByName("NOTE"));
        d.detail->first();
        d.detail->edit();
        d.detail->fieldByName("NOTE")->setAsString("kept");
        d.detail->post();
        d.master->edit();
        d.master->post();
        SendKxnMsg(nullptr, d.master.get(), "Post");
        QCOMPARE(detailRows(DocumentFixture::eri(7, 1)), 1);
    }

    // The sweep before the master posts: a row added and left as a new row is given (its
    // required field blank, nothing else set) is dropped; a row added or changed that holds
    // a value but not its required field refuses the save, nothing written. The required
    // field and the serial field are the fields of that name in every layout the detail is
    // opened with (the link opens it anew for each master).
    void requiredFieldSweepKeepsTypedRows_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("a new row left as given") << false;
        QTest::newRow("a new row with a quantity") << true;
    }
    void requiredFieldSweepKeepsTypedRows()
    {
        QFETCH(bool, typed);
        DocumentFixture fx;
        fx.seedOrders(2, 2);
        Doc d = makeDoc(fx);
        d.detail->SetRequiredField(d.detail->fieldByName("NOTE"));
        d.chain->SetSlaveSerialFld(d.detail->fieldByName("SERIAL"));
        d.master->next();   // the detail is opened again: its fields are made anew
        d.master->prior();
        // The required field and the serial field are found again after the detail's fields were
        // made anew.
        QVERIFY(d.detail->RequiredField());
        QCOMPARE(d.detail->RequiredField()->fieldName(), QString("NOTE"));
        QVERIFY(d.chain->SlaveSerialFld());
        for (d.detail->first(); !d.detail->eof(); d.detail->next()) {
            d.detail->edit();
            d.detail->fieldByName("NOTE")->setAsString("kept");
            d.detail->post();
        }
        const QString order = DocumentFixture::eri(7, 1);
        d.master->edit();
        d.master->post();
        // The appended row is posted with or without a quantity, as the data row asks.
        d.detail->append();
        if (typed)
            d.detail->fieldByName("QTY")->setAsInteger(5);
        d.detail->post();
        QCOMPARE(d.detail->fieldByName("SERIAL")->asInteger(), 2);   // numbered after the two
        // A row holding QTY but no NOTE makes the save throw. The buffer keeps its 3 rows, and the
        // database still holds only the 2 saved ones.
        if (typed) {
            try {
                SendKxnMsg(nullptr, d.master.get(), "Post");
                QFAIL("a row holding a quantity but no note was saved");
            } catch (const EDatabaseError &e) {
                QVERIFY2(e.message().contains("不可空白！"), qPrintable(e.message()));
            }
            QCOMPARE(d.detail->rowCount(), 3);
            QCOMPARE(detailRows(order), 2);
            return;
        }
        // Left as given, the new row is dropped and both kept rows are saved with their note.
        SendKxnMsg(nullptr, d.master.get(), "Post");
        QCOMPARE(detailRows(order), 2);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERART WHERE MASTERI=:M AND NOTE='kept'", {order}), 2);
    }

    // 3 orders of 4 lines: deleting order 2 removes its 4 lines and its order row, leaving 2
    // orders with 4 lines each.
    void masterDeleteRemovesOnlyItsDetails()
    {
        DocumentFixture fx;
        fx.seedOrders(3, 4);
        Doc d = makeDoc(fx);
        d.master->next();
        SendKxnMsg(nullptr, d.master.get(), "Delete");
        QCOMPARE(detailRows(DocumentFixture::eri(7, 2)), 0);
        QCOMPARE(detailRows(DocumentFixture::eri(7, 1)), 4);
        QCOMPARE(detailRows(DocumentFixture::eri(7, 3)), 4);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS"), 2);
    }

    void aSavedDetailHoldsNoPendingChange_data()
    {
        QTest::addColumn<bool>("added");
        QTest::newRow("detail row changed") << false;
        QTest::newRow("detail row added") << true;
    }

    // After a save and commit the detail holds no pending update. Another writer then sets QTY to
    // 12; had the next head save written the detail row again, it would read 11, so one row with
    // 12 shows nothing was rewritten. The row count is 3 when a line was added to the 2 seeded,
    // else 2.
    void aSavedDetailHoldsNoPendingChange()
    {
        QFETCH(bool, added);
        DocumentFixture fx;
        fx.seedOrders(1, 2);
        Doc d = makeDoc(fx);
        const QString order = DocumentFixture::eri(7, 1);
        d.master->edit();
        d.master->post();
        if (added)
            d.detail->append();
        else
            d.detail->edit();
        d.detail->fieldByName("QTY")->setAsInteger(11);
        d.detail->post();
        SendKxnMsg(nullptr, d.master.get(), "Post");
        SendKxnMsg(nullptr, d.master.get(), "CommitUpdates");
        QVERIFY(!d.detail->updatesPending());
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERART WHERE MASTERI=:M AND QTY=11", {order}), 1);
        // Somebody else sets the row back; the next save of the head writes no detail row again.
        ExecDBSQL("UPDATE ORDERART SET QTY=12 WHERE QTY=11");
        d.master->edit();
        d.master->fieldByName("NAME")->setAsString("again");
        d.master->post();
        SendKxnMsg(nullptr, d.master.get(), "Post");
        SendKxnMsg(nullptr, d.master.get(), "CommitUpdates");
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS WHERE ERI=:E", {order}), QString("again"));
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERART WHERE MASTERI=:M", {order}), added ? 3 : 2);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERART WHERE MASTERI=:M AND QTY=12", {order}), 1);
    }

    void aDeleteRightAfterASaveRemovesItsDetails_data()
    {
        QTest::addColumn<bool>("detailChanged");
        QTest::newRow("master saved") << false;
        QTest::newRow("master and a detail row saved") << true;
    }

    // Deleting order 1 right after its save still finds its 3 lines, while order 2 keeps its 3.
    void aDeleteRightAfterASaveRemovesItsDetails()
    {
        QFETCH(bool, detailChanged);
        DocumentFixture fx;
        fx.seedOrders(2, 3);
        Doc d = makeDoc(fx);
        d.master->edit();
        d.master->fieldByName("NAME")->setAsString("x");
        d.master->post();
        if (detailChanged) {
            d.detail->edit();
            d.detail->fieldByName("QTY")->setAsInteger(9);
            d.detail->post();
        }
        // The save posts the detail (which forgets the link condition), then commits.
        SendKxnMsg(nullptr, d.master.get(), "Post");
        SendKxnMsg(nullptr, d.master.get(), "CommitUpdates");
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS WHERE ERI=:E", {DocumentFixture::eri(7, 1)}), QString("x"));
        SendKxnMsg(nullptr, d.master.get(), "Delete");
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS"), 1);
        QCOMPARE(detailRows(DocumentFixture::eri(7, 1)), 0);
        QCOMPARE(detailRows(DocumentFixture::eri(7, 2)), 3);
    }

    // BeforeDelete throws EAbort on the detail and the exception is swallowed here, so all 3 lines
    // of the order remain.
    void refusedDetailDeleteEnds()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 3);
        Doc d = makeDoc(fx);
        d.detail->BeforeDelete = [](DataSet &) { throw EAbort(); };
        try {
            SendKxnMsg(nullptr, d.master.get(), "Delete");
        } catch (...) {
        }
        QCOMPARE(detailRows(DocumentFixture::eri(7, 1)), 3);
    }

    // An extra sync field is copied to every detail row as soon as the master field changes,
    // before any save.
    void extraSyncFieldReachesEveryRow()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 3);
        Doc d = makeDoc(fx);
        d.chain->SetExtraSyncFldsMaster("CUST");
        d.chain->SetExtraSyncFldsSlave("CUST");
        SendKxnMsg(nullptr, d.master.get(), "Edit");
        d.master->fieldByName("CUST")->setAsString("C2");
        QCOMPARE(d.detail->recordCount(), 3);
        for (d.detail->first(); !d.detail->eof(); d.detail->next())
            QCOMPARE(d.detail->fieldByName("CUST")->asString(), QString("C2"));
    }

    // recNo counts from 1 and SERIAL from 0. Inserting at recNo 3 puts QTY 99 at index 2 and
    // renumbers the 5 rows 0 to 4.
    void serialsRenumbered()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 4);
        Doc d = makeDoc(fx);
        d.chain->SetSlaveSerialFld(d.detail->fieldByName("SERIAL"));
        SendKxnMsg(nullptr, d.master.get(), "Edit");
        d.detail->setRecNo(3);
        d.detail->insert();
        d.detail->fieldByName("QTY")->setAsInteger(99);
        d.detail->post();
        QList<int> serials, qty;
        for (d.detail->first(); !d.detail->eof(); d.detail->next()) {
            serials << d.detail->fieldByName("SERIAL")->asInteger();
            qty << d.detail->fieldByName("QTY")->asInteger();
        }
        QCOMPARE(serials, QList<int>({0, 1, 2, 3, 4}));
        QCOMPARE(qty.at(2), 99);
        // Deleting in the middle renumbers the tail (while the document is edited).
        d.detail->SetDataState(2);
        // DataState 2 is the state EDIT gives in the controller tests. Deleting recNo 2 shifts the
        // tail down, and the 4 rows read 0 to 3.
        d.detail->setRecNo(2);
        d.detail->deleteRecord();
        serials.clear();
        for (d.detail->first(); !d.detail->eof(); d.detail->next())
            serials << d.detail->fieldByName("SERIAL")->asInteger();
        QCOMPARE(serials, QList<int>({0, 1, 2, 3}));
    }
};

QTEST_MAIN(TestKxnDBChain)
#include "tst_kxdbchain.moc"
