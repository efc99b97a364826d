/*
 * Qt Test cases for KxnDBController, which runs a document form's commands on a master query
 * positioned by a key cursor. build fills a Form with a master, a linked detail, the controller
 * and a recording client, and commands go in by name through Form::cmd or SendKxnMsg. The tests
 * check the client's notification log, the master's DataState and the rows in the database; in
 * these tests DataState is 1 in browse, 2 in edit and 3 in insert. After a save they compare the
 * cursor's own query, the list of keys, with a fresh SELECT. Further cases cover refusals by
 * rights, by references and by a busy controller, as well as message boxes and logged warnings.
 */
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxDbCursor.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"
#include "tests/data/support_docform.h"
#include "tests/data/support_document.h"
#include "tests/support/SqlPeer.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

#include <utility>

using namespace kx;

namespace {

// Key of the nth seeded order.
QString eri7(int n)
{
    return DocumentFixture::eri(7, n);
}

} // namespace

class TestKxnDBController : public QObject
{
    Q_OBJECT

    static QStringList keyList(const Form &f)
    {
        // Reads the ERI of each row of the cursor's own query in row order: the key list as the
        // controller holds it.
        KxnQuery *keys = f.ctl->Cursor()->OwnQuery();
        QStringList list;
        for (int row = 0; row < keys->rowCount(); ++row)
            list << keys->valueAt(row, keys->findField("ERI")).toString();
        return list;
    }
    // The list's keys as a list opened now reads them (no conditions, by CODE).
    static QStringList freshKeys()
    {
        QSqlQuery fresh(QSqlDatabase::database("TOVIN"));
        // A failed read returns a single "?", so it cannot compare equal to an empty list.
        if (!fresh.exec("SELECT ERI FROM ORDERS ORDER BY CODE"))
            return {"?"};
        QStringList keys;
        while (fresh.next())
            keys << fresh.value(0).toString();
        return keys;
    }

private Q_SLOTS:
    // Qt Test calls cleanup after each test. It removes the permission check rightsLettersDenied
    // installs, so later tests run without one.
    void cleanup() { SetKxDBCtlPermissionCheck(nullptr); }

    // The master holds only the current order (one record) while the cursor moves through all 3.
    // Command names are matched in any case, and LOCATE takes a key.
    void opensThroughTheCursor()
    {
        DocumentFixture fx;
        fx.seedOrders(3, 2);
        Form f;
        build(fx, f);
        QVERIFY(f.ctl->IsDataSetReady());
        QCOMPARE(f.master->recordCount(), 1);
        QCOMPARE(f.ctl->GetCurrentERI(), eri7(1));
        QCOMPARE(f.detail->recordCount(), 2);
        f.cmd("NEXT");
        QCOMPARE(f.ctl->GetCurrentERI(), eri7(2));
        QCOMPARE(f.detail->fieldByName("MASTERI")->asString(), eri7(2));
        f.cmd("last");
        QCOMPARE(f.ctl->GetCurrentERI(), eri7(3));
        f.cmd("LOCATE", eri7(1));
        QCOMPARE(f.ctl->GetCurrentERI(), eri7(1));
    }

    // build has already registered the form's client, so adding it again and removing an unknown
    // recorder both leave one client. OnNotifyClient may rewrite a message before it is sent, and
    // a client destroyed after registering is not counted when BROWSE notifies.
    void clientsRegisterOnce()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 1);
        Form f;
        build(fx, f);
        f.cmd("ADDCLIENT", QVariant::fromValue<QObject *>(f.client));
        QCOMPARE(f.ctl->Clients().size(), 1);
        DocRecorder other;
        f.cmd("DELCLIENT", QVariant::fromValue<QObject *>(&other));
        QCOMPARE(f.ctl->Clients().size(), 1);
        f.ctl->OnNotifyClient = [](KxnDBController *, QString &m) {
            if (m == "DBCtl.DoFind")
                m = "DBCtl.Renamed";
        };
        f.cmd("FIND");
        QCOMPARE(f.log(), QStringList({"DBCtl.Renamed"}));
        {
            DocRecorder gone;
            f.cmd("ADDCLIENT", QVariant::fromValue<QObject *>(&gone));
        }
        f.cmd("BROWSE"); // a destroyed client is skipped
        QCOMPARE(f.ctl->Clients().size(), 1);
    }

    // APPEND puts the master in state 3 and starts a linked detail row. POST logs DoAppend, DoPost
    // and FinishPost in that order, calls OnFinishPost once with isInsert true, and returns to
    // state 1.
    void appendAndPostInOrder()
    {
        DocumentFixture fx;
        fx.seedOrders(2, 1);
        Form f;
        build(fx, f);
        QList<bool> finished;
        f.ctl->OnFinishPost = [&](KxnDBController *, bool isInsert) { finished << isInsert; };
        f.cmd("APPEND");
        QCOMPARE(f.master->DataState(), 3);
        const QString eri = f.master->fieldByName("ERI")->asString();
        f.master->fieldByName("CODE")->setAsString("N1");
        QCOMPARE(f.detail->fieldByName("MASTERI")->asString(), eri);
        f.detail->fieldByName("QTY")->setAsInteger(5);
        f.cmd("POST");
        QCOMPARE(f.log(), QStringList({"DBCtl.DoAppend", "DBCtl.DoPost", "DBCtl.FinishPost"}));
        QCOMPARE(finished, QList<bool>({true}));
        QCOMPARE(f.master->DataState(), 1);
        // An insert fills EDITORCODE, here with tom from the fixture's setup.
        QCOMPARE(GetDBSQLStr("SELECT EDITORCODE FROM ORDERS WHERE ERI=:E", {eri}), QString("tom"));
        QCOMPARE(GetDBSQLInt("SELECT QTY FROM ORDERART WHERE MASTERI=:E", {eri}), 5);
        // The cursor shows the new record.
        QCOMPARE(f.ctl->Cursor()->OwnQuery()->SQLWhere(), QString());
        QCOMPARE(f.ctl->GetCurrentERI(), eri);
        QCOMPARE(f.ctl->Cursor()->OwnQuery()->recordCount(), 3);
    }

    // After a save the key list reads as a key list opened again would, in the cursor's
    // order and conditions. Nobody else wrote meanwhile: a new record is placed where the
    // order puts it (or left out, outside the conditions), an edited record that keeps its
    // place is read again on its own; an edited one that left its place or the list, or a
    // list without an order, makes it read the whole list again.
    void savedRecordShownWhereTheOrderPutsIt_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("edited"); // 0: a new record, else the order edited
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("cust");
        QTest::addColumn<bool>("shown");  // the saved record is in the list and shown
        QTest::addColumn<bool>("reread"); // the whole list was read again
        // With 5 orders coded O1 to O5, O35 falls between O3 and O4, and O25 in descending order
        // between O3 and O2. Renaming order 1 to A keeps it first, so it is placed without a read
        // of the list, while renaming order 3 to Z or A moves it away from O2 and O4.
        QTest::newRow("new, first") << "CODE" << "" << 0 << "A" << "C1" << true << false;
        QTest::newRow("new, between") << "CODE" << "" << 0 << "O35" << "C1" << true << false;
        QTest::newRow("new, last") << "CODE" << "" << 0 << "Z" << "C1" << true << false;
        QTest::newRow("new, descending") << "CODE DESC" << "" << 0 << "O25" << "C1" << true << false;
        QTest::newRow("new, two columns") << "CUST DESC, CODE" << "" << 0 << "O45" << "C1" << true << false;
        QTest::newRow("new, no code") << "CODE" << "" << 0 << "" << "C1" << true << false;
        QTest::newRow("new, outside the conditions") << "CODE" << "CUST='C1'" << 0 << "O35" << "C2" << false << false;
        QTest::newRow("new, no order") << "" << "" << 0 << "O35" << "C1" << true << true;
        QTest::newRow("edited in place") << "CODE" << "" << 3 << "O35" << "C1" << true << false;
        QTest::newRow("edited, first stays first") << "CODE" << "" << 1 << "A" << "C1" << true << false;
        QTest::newRow("edited to the end") << "CODE" << "" << 3 << "Z" << "C1" << true << true;
        QTest::newRow("edited to the start") << "CODE" << "" << 3 << "A" << "C1" << true << true;
        QTest::newRow("edited out of the conditions") << "CODE" << "CUST='C1'" << 3 << "O3" << "C2" << false << true;
    }
    // The saved record is either appended (edited 0) or located and edited. The list reads during
    // POST are counted, and the resulting key list is compared with a fresh SELECT using the same
    // filter and order.
    void savedRecordShownWhereTheOrderPutsIt()
    {
        QFETCH(QString, order);
        QFETCH(QString, filter);
        QFETCH(int, edited);
        QFETCH(QString, code);
        QFETCH(QString, cust);
        QFETCH(bool, shown);
        QFETCH(bool, reread);
        DocumentFixture fx;
        fx.seedOrders(5, 1);
        Form f;
        // The master is opened with the row's order and filter instead of build's default.
        auto master = fx.query("ERI,CODE,NAME,CUST,EDITORCODE,LASTUPD", "ORDERS", order, 7, true);
        master->SetSQLWhere0(filter);
        build(fx, f, std::move(master));
        if (edited > 0) {
            f.cmd("LOCATE", eri7(edited));
            f.cmd("EDIT");
        } else {
            f.cmd("APPEND");
        }
        const QString saved = f.master->fieldByName("ERI")->asString();
        f.master->fieldByName("CODE")->setAsString(code);
        f.master->fieldByName("CUST")->setAsString(cust);
        int listReads = 0;
        {
            // The hook lives only for the POST, so reads made while building or locating are not
            // counted.
            SqlHookListener hook([&](const SqlStatementEvent &ev) {
                // The list's own statement: no condition on a key.
                if (ev.sql.startsWith("SELECT ERI FROM ORDERS") && !ev.sql.contains(" IN (") && !ev.sql.contains("ERI="))
                    ++listReads;
            });
            f.cmd("POST");
        }
        QCOMPARE(listReads > 0, reread);
        KxnQuery *keys = f.ctl->Cursor()->OwnQuery();
        QStringList list;
        for (int row = 0; row < keys->rowCount(); ++row)
            list << keys->valueAt(row, keys->findField("ERI")).toString();
        QSqlQuery fresh(QSqlDatabase::database("TOVIN"));
        QVERIFY(fresh.exec("SELECT ERI FROM ORDERS" + (filter.isEmpty() ? QString() : " WHERE " + filter)
                           + (order.isEmpty() ? QString() : " ORDER BY " + order)));
        QStringList expected;
        while (fresh.next())
            expected << fresh.value(0).toString();
        QCOMPARE(list, expected);
        QCOMPARE(list.contains(saved), shown);
        // The form stands on the saved record exactly when that record is in the list, and the
        // controller and the cursor agree on the current key.
        QCOMPARE(f.ctl->GetCurrentERI() == saved, shown);
        QCOMPARE(f.ctl->Cursor()->GetCurrentERI(), f.ctl->GetCurrentERI());
        if (shown) {
            QCOMPARE(f.master->fieldByName("CODE")->asString(), code);
            // A seeded order and a new one alike show one detail line.
            QCOMPARE(f.detail->recordCount(), 1);
        }
    }

    // Whoever else wrote meanwhile, the key list after a save equals a fresh read: the
    // saved key is placed into the list kept only when nobody else wrote (another program,
    // another form on the same connection), else the list is read again.
    void keyListAfterASaveEqualsAFreshRead_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("edited"); // 0: a new record, else the order edited
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("cust");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("reread");
        // The other writers' codes O22 and O23 sort between O2 and O3. Deleting order 2 or
        // renaming order 1 to O99 also changes the list away from the saved record's place.
        QTest::newRow("nobody else") << "" << 0 << "" << "C1" << true << false;
        QTest::newRow("another process inserts, new") << "process inserts" << 0 << "" << "C1" << true << true;
        QTest::newRow("another process inserts, edited") << "process inserts" << 3 << "" << "C1" << true << true;
        QTest::newRow("another process deletes, new") << "process deletes" << 0 << "" << "C1" << true << true;
        QTest::newRow("another process changes an order") << "process changes" << 3 << "" << "C1" << true << true;
        QTest::newRow("another form inserts, new") << "form inserts" << 0 << "" << "C1" << true << true;
        QTest::newRow("another form inserts, edited") << "form inserts" << 3 << "" << "C1" << true << true;
        QTest::newRow("new record enters the conditions") << "" << 0 << "CUST='C1'" << "C1" << true << false;
        QTest::newRow("new record outside the conditions") << "" << 0 << "CUST='C1'" << "C2" << false << false;
        QTest::newRow("edited record leaves the conditions") << "" << 3 << "CUST='C1'" << "C2" << false << true;
        QTest::newRow("edited record stays in the conditions") << "" << 3 << "CUST='C1'" << "C1" << true << false;
    }

    void keyListAfterASaveEqualsAFreshRead()
    {
        QFETCH(QString, writer);
        QFETCH(int, edited);
        QFETCH(QString, filter);
        QFETCH(QString, cust);
        QFETCH(bool, shown);
        QFETCH(bool, reread);
        DocumentFixture fx;
        fx.seedOrders(5, 1);
        Form f;
        auto master = fx.query("ERI,CODE,NAME,CUST,EDITORCODE,LASTUPD", "ORDERS", "CODE", 7, true);
        master->SetSQLWhere0(filter);
        build(fx, f, std::move(master));
        if (edited > 0) {
            f.cmd("LOCATE", eri7(edited));
            f.cmd("EDIT");
        } else {
            f.cmd("APPEND");
            f.master->fieldByName("CODE")->setAsString("O35");
        }
        const QString saved = f.master->fieldByName("ERI")->asString();
        f.master->fieldByName("CUST")->setAsString(cust);
        if (writer.startsWith("process")) {
            // A separate connection on the same data folder commits before this form's save.
            SqlPeer other(fx.cat.dataFolder(), "TOVIN");
            if (writer == "process inserts")
                other.exec("INSERT INTO ORDERS (ERI,CODE,CUST) VALUES (?,'O22','C1')", {eri7(99)});
            else if (writer == "process deletes")
                other.exec("DELETE FROM ORDERS WHERE ERI=?", {eri7(2)});
            else
                other.exec("UPDATE ORDERS SET CODE='O99' WHERE ERI=?", {eri7(1)});
        } else if (writer == "form inserts") {
            // A second form on this connection saves a new order O23 with one line before this
            // form's POST.
            Form g;
            build(fx, g);
            g.cmd("APPEND");
            g.master->fieldByName("CODE")->setAsString("O23");
            g.master->fieldByName("CUST")->setAsString("C1");
            g.detail->fieldByName("QTY")->setAsInteger(1);
            g.cmd("POST");
            QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS WHERE CODE='O23'"), 1);
        }
        int listReads = 0;
        {
            SqlHookListener hook([&](const SqlStatementEvent &ev) {
                if (ev.sql.startsWith("SELECT ERI FROM ORDERS") && !ev.sql.contains(" IN (") && !ev.sql.contains("ERI="))
                    ++listReads;
            });
            f.cmd("POST");
        }
        // The saved CUST reached the database in every case.
        QCOMPARE(GetDBSQLStr("SELECT CUST FROM ORDERS WHERE ERI=:E", {saved}), cust);
        QCOMPARE(listReads > 0, reread);
        KxnQuery *keys = f.ctl->Cursor()->OwnQuery();
        QStringList list;
        for (int row = 0; row < keys->rowCount(); ++row)
            list << keys->valueAt(row, keys->findField("ERI")).toString();
        QSqlQuery fresh(QSqlDatabase::database("TOVIN"));
        QVERIFY(fresh.exec("SELECT ERI FROM ORDERS" + (filter.isEmpty() ? QString() : " WHERE " + filter)
                           + " ORDER BY CODE"));
        QStringList expected;
        while (fresh.next())
            expected << fresh.value(0).toString();
        QCOMPARE(list, expected);
        QCOMPARE(f.ctl->GetCurrentERI() == saved, shown);
        QCOMPARE(f.ctl->Cursor()->GetCurrentERI(), f.ctl->GetCurrentERI());
        // The form shows what the database holds of the record it stands on.
        QCOMPARE(f.master->fieldByName("CUST")->asString(),
                 GetDBSQLStr("SELECT CUST FROM ORDERS WHERE ERI=:E", {f.ctl->GetCurrentERI()}));
    }

    // A trigger of the catalogue that the save fires (on the order or on its lines) and
    // that renames, deletes or adds another order: the list is read again and equals a
    // fresh read, wherever the other order stands (here away from the saved record's
    // neighbours, which the placing compares).
    void keyListAfterASaveWithTriggersEqualsAFreshRead_data()
    {
        QTest::addColumn<QString>("trigger"); // fired by the save: {ERI} is the saved order
        QTest::addColumn<int>("edited");      // 0: a new record, else the order edited
        QTest::addColumn<bool>("reread");
        const QString rename = "UPDATE ORDERS SET CODE='O9' WHERE ERI='" + eri7(1) + "';";
        const QString remove = "DELETE FROM ORDERS WHERE ERI='" + eri7(1) + "';";
        const QString insert = "INSERT INTO ORDERS (ERI,CODE,CUST) VALUES ('" + eri7(98) + "','O0','C1');";
        // The WHEN clause keeps the order that the insert body adds, eri7(98), from firing the
        // trigger.
        const auto onOrders = [](const char *when, const QString &body) {
            return QString("CREATE TRIGGER SIDE AFTER %1 ON ORDERS WHEN NEW.ERI<>'%2' BEGIN %3 END")
                .arg(QLatin1String(when), eri7(98), body);
        };
        // Fires on a detail line insert or update. Every trigger is named SIDE, and at most one is
        // created per row.
        const auto onLines = [](const char *when, const QString &body) {
            return QString("CREATE TRIGGER SIDE AFTER %1 ON ORDERART BEGIN %2 END").arg(QLatin1String(when), body);
        };
        // Without a trigger, an edited order that keeps its place is placed without a list read;
        // every trigger row expects one.
        QTest::newRow("order saved, no trigger") << QString() << 3 << false;
        QTest::newRow("a new order renames another") << onOrders("INSERT", rename) << 0 << true;
        QTest::newRow("an edited order renames another") << onOrders("UPDATE", rename) << 3 << true;
        QTest::newRow("a new order deletes another") << onOrders("INSERT", remove) << 0 << true;
        QTest::newRow("an edited order deletes another") << onOrders("UPDATE", remove) << 3 << true;
        QTest::newRow("a new order adds another") << onOrders("INSERT", insert) << 0 << true;
        QTest::newRow("an edited order adds another") << onOrders("UPDATE", insert) << 3 << true;
        QTest::newRow("a new line renames an order") << onLines("INSERT", rename) << 0 << true;
        QTest::newRow("a changed line renames an order") << onLines("UPDATE", rename) << 3 << true;
        QTest::newRow("a changed line deletes an order") << onLines("UPDATE", remove) << 3 << true;
        QTest::newRow("a changed line adds an order") << onLines("UPDATE", insert) << 3 << true;
    }

    void keyListAfterASaveWithTriggersEqualsAFreshRead()
    {
        QFETCH(QString, trigger);
        QFETCH(int, edited);
        QFETCH(bool, reread);
        DocumentFixture fx;
        fx.seedOrders(5, 1);
        if (!trigger.isEmpty())
            fx.cat.exec("TOVIN", trigger);
        Form f;
        build(fx, f, fx.query("ERI,CODE,NAME,CUST,EDITORCODE,LASTUPD", "ORDERS", "CODE", 7, true));
        // An edited order also changes its line's QTY so that a trigger on ORDERART fires; a new
        // order gets a line with QTY 1 for the same reason.
        if (edited > 0) {
            f.cmd("LOCATE", eri7(edited));
            f.cmd("EDIT");
            f.master->fieldByName("NAME")->setAsString("changed");
            // The detail may already be in edit; edit() is called only from browse.
            if (f.detail->state() == DataSetState::Browse)
                f.detail->edit();
            f.detail->fieldByName("QTY")->setAsInteger(7);
        } else {
            f.cmd("APPEND");
            f.master->fieldByName("CODE")->setAsString("O35");
            f.master->fieldByName("CUST")->setAsString("C1");
            f.detail->fieldByName("QTY")->setAsInteger(1);
        }
        const QString saved = f.master->fieldByName("ERI")->asString();
        int listReads = 0;
        {
            SqlHookListener hook([&](const SqlStatementEvent &ev) {
                if (ev.sql.startsWith("SELECT ERI FROM ORDERS") && !ev.sql.contains(" IN (") && !ev.sql.contains("ERI="))
                    ++listReads;
            });
            f.cmd("POST");
        }
        // The saved order exists once, the list equals a fresh read, and both the controller and
        // the cursor still stand on the saved key.
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS WHERE ERI=:E", {saved}), 1);
        QCOMPARE(keyList(f), freshKeys());
        QCOMPARE(listReads > 0, reread);
        QCOMPARE(f.ctl->GetCurrentERI(), saved);
        QCOMPARE(f.ctl->Cursor()->GetCurrentERI(), saved);
    }

    // Another program commits while the list's data sources hear of the placed row (a
    // grid on the list, say, that reads meanwhile): its order is not in the list, so the
    // list is read again; the next save's list equals a fresh read too.
    void aCommitWhileTheSavedKeyIsPlacedReadsTheListAgain_data()
    {
        QTest::addColumn<int>("edited"); // 0: a new record, else the order edited
        QTest::newRow("new record") << 0;
        QTest::newRow("edited in place") << 3;
    }

    // OnDataChange on a DataSource over the cursor's query runs while the saved key is announced.
    // When armed, it lets the peer commit O22 once, and std::exchange disarms it before the
    // insert.
    void aCommitWhileTheSavedKeyIsPlacedReadsTheListAgain()
    {
        QFETCH(int, edited);
        DocumentFixture fx;
        fx.seedOrders(5, 1);
        Form f;
        build(fx, f, fx.query("ERI,CODE,NAME,CUST,EDITORCODE,LASTUPD", "ORDERS", "CODE", 7, true));
        SqlPeer other(fx.cat.dataFolder(), "TOVIN");
        bool armed = false;
        int commits = 0;
        DataSource listSource;
        listSource.setDataSet(f.ctl->Cursor()->OwnQuery());
        listSource.OnDataChange = [&](DataSource &, Field *) {
            if (!std::exchange(armed, false))
                return;
            other.exec("INSERT INTO ORDERS (ERI,CODE,CUST) VALUES (?,'O22','C1')", {eri7(99)});
            ++commits;
        };
        if (edited > 0) {
            f.cmd("LOCATE", eri7(edited));
            f.cmd("EDIT");
            f.master->fieldByName("NAME")->setAsString("changed");
        } else {
            f.cmd("APPEND");
            f.master->fieldByName("CODE")->setAsString("O35");
            f.master->fieldByName("CUST")->setAsString("C1");
            f.detail->fieldByName("QTY")->setAsInteger(1);
        }
        const QString saved = f.master->fieldByName("ERI")->asString();
        armed = true;
        f.cmd("POST");
        // The handler fired exactly once, and the list still matches a fresh read that holds O22.
        QCOMPARE(commits, 1);
        QCOMPARE(keyList(f), freshKeys());
        QCOMPARE(f.ctl->GetCurrentERI(), saved);
        // The next save, nobody else writing: placed into a list that holds the other
        // program's order.
        f.cmd("EDIT");
        f.master->fieldByName("NAME")->setAsString("changed again");
        f.cmd("POST");
        QCOMPARE(keyList(f), freshKeys());
        QVERIFY(keyList(f).contains(eri7(99)));
        QCOMPARE(f.ctl->GetCurrentERI(), saved);
    }

    // Columns the key list shows are read again with the record saved.
    void shownColumnsOfTheSavedRecordReadAgain()
    {
        // SetSelectFields adds CODE and NAME as list columns, and after an edit the list row shows
        // the new NAME. A new order O15 sorts between O1 and O2, so it stands at recNo 2 with its
        // columns filled, and moving the cursor onto row 2 loads it into the master.
        DocumentFixture fx;
        fx.seedOrders(3, 1);
        Form f;
        build(fx, f);
        KxnDBCursor *cursor = f.ctl->Cursor();
        cursor->SetSelectFields({"CODE", "NAME"}, ".");
        f.cmd("LOCATE", eri7(2));
        f.cmd("EDIT");
        f.master->fieldByName("NAME")->setAsString("renamed");
        f.cmd("POST");
        QCOMPARE(cursor->OwnQuery()->fieldByName("NAME")->asString(), QString("renamed"));
        f.cmd("APPEND");
        f.master->fieldByName("CODE")->setAsString("O15");
        f.master->fieldByName("NAME")->setAsString("new one");
        f.cmd("POST");
        QCOMPARE(cursor->OwnQuery()->recNo(), 2);
        QCOMPARE(cursor->OwnQuery()->fieldByName("NAME")->asString(), QString("new one"));
        QCOMPARE(cursor->OwnQuery()->fieldByName("CODE")->asString(), QString("O15"));
        cursor->First();
        QCOMPARE(f.master->fieldByName("CODE")->asString(), QString("O1"));
        cursor->Next();
        QCOMPARE(f.master->fieldByName("NAME")->asString(), QString("new one"));
    }

    // An EDITORCODE already holding ann is kept by an update save, unlike the insert in
    // appendAndPostInOrder.
    void editorCodeKeptWhenSet()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 1);
        fx.cat.exec("TOVIN", "UPDATE ORDERS SET EDITORCODE='ann'");
        Form f;
        build(fx, f);
        f.cmd("EDIT");
        QCOMPARE(f.master->DataState(), 2);
        f.master->fieldByName("NAME")->setAsString("changed");
        f.cmd("POST");
        QCOMPARE(GetDBSQLStr("SELECT EDITORCODE FROM ORDERS"), QString("ann"));
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS"), QString("changed"));
        QCOMPARE(f.log(), QStringList({"DBCtl.DoEdit", "DBCtl.DoPost", "DBCtl.FinishPost"}));
    }

    // The trigger makes the master's update fail after the detail line was written. The whole save
    // is undone, trisShifting is cleared, and the master stays in edit with its values and no
    // FinishPost; once the trigger is dropped, the same POST writes both.
    void failedPostWritesNothingAndKeepsTheEdits()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 1);
        Form f;
        build(fx, f);
        f.cmd("EDIT");
        f.master->fieldByName("NAME")->setAsString("changed");
        f.detail->edit();
        f.detail->fieldByName("QTY")->setAsInteger(77);
        f.detail->post();
        // The master's write fails after the detail was written.
        fx.cat.exec("TOVIN", "CREATE TRIGGER NO_ORDERS BEFORE UPDATE ON ORDERS BEGIN SELECT RAISE(ABORT,'refused'); END");
        f.ctl->trisShifting = true; // a transfer item was applied to the record
        QVERIFY_THROWS_EXCEPTION(std::exception, f.cmd("POST"));
        QVERIFY(!f.ctl->trisShifting);
        // The line keeps its seeded QTY of 1, not the 77 written before the failure.
        QCOMPARE(GetDBSQLInt("SELECT QTY FROM ORDERART"), 1);
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS"), QString("Order 1"));
        QCOMPARE(f.master->DataState(), 2);
        QCOMPARE(f.master->fieldByName("NAME")->asString(), QString("changed"));
        QVERIFY(!f.log().contains("DBCtl.FinishPost"));
        // Corrected, it saves.
        fx.cat.exec("TOVIN", "DROP TRIGGER NO_ORDERS");
        f.cmd("POST");
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS"), QString("changed"));
        QCOMPARE(GetDBSQLInt("SELECT QTY FROM ORDERART"), 77);
    }

    // A detail row deleted while the document is edited goes with the document's save,
    // in its transaction; a cancel brings it back.
    void detailDeleteWaitsForTheSave_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("left");
        QTest::newRow("saved") << "POST" << 2;
        QTest::newRow("cancelled") << "CANCEL" << 3;
    }
    // The delete leaves only the buffer (2 rows against 3 in the database). POST writes it and
    // CANCEL brings back 3, both ending in browse.
    void detailDeleteWaitsForTheSave()
    {
        QFETCH(QString, end);
        QFETCH(int, left);
        DocumentFixture fx;
        fx.seedOrders(1, 3);
        Form f;
        build(fx, f);
        f.cmd("EDIT");
        f.detail->first();
        SendKxnMsg(nullptr, f.detail, "Delete"); // as the detail grid's navigator sends it
        QCOMPARE(f.detail->recordCount(), 2);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERART"), 3);
        f.cmd(end);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERART"), left);
        QCOMPARE(f.detail->recordCount(), left);
        QCOMPARE(f.master->DataState(), 1);
    }

    // Each move of the key cursor tells the clients once that the record was loaded: the
    // closing of the data set on the way is not told.
    void navigationTellsTheReloadOnce()
    {
        DocumentFixture fx;
        fx.seedOrders(3, 1);
        Form f;
        build(fx, f);
        int active = 0;
        // Counts OnActiveChanged. NEXT reloads the master yet reports once, and the client log
        // gets each of the four notifications once.
        f.ctl->OnActiveChanged = [&](QObject *, KxnDataLink *) { ++active; };
        f.cmd("NEXT");
        QCOMPARE(f.ctl->GetCurrentERI(), eri7(2));
        QCOMPARE(active, 1);
        QCOMPARE(f.client->log, QStringList({"DBCtl.ActiveChanged", "DBCtl.DataChanged", "DBCtl.EditingChanged",
                                             "DBCtl.RecordChanged"}));
        f.master->close(); // closed by other code: told
        QCOMPARE(active, 2);
    }

    // RunAsDaemon off sends message boxes to the recorder. REFRESH rereads order 2 from the
    // database under one progress box titled with the connection name; the box is gone
    // (KxnProgressBox null) after the command and also after a failing one.
    void refreshShowsItsProgressBox()
    {
        DocumentFixture fx;
        fx.sys->RunAsDaemon = false;
        fx.seedOrders(2, 1);
        Form f;
        build(fx, f);
        KxMsgBoxRecorder boxes;
        f.cmd("NEXT");
        fx.cat.exec("TOVIN", "UPDATE ORDERS SET NAME='Renamed' WHERE ERI=?", {eri7(2)});
        f.cmd("REFRESH");
        QCOMPARE(f.master->fieldByName("NAME")->asString(), QString("Renamed"));
        QCOMPARE(f.ctl->GetCurrentERI(), eri7(2));
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests.first().text, QString("读取更新资料中..."));
        QCOMPARE(boxes.requests.first().title, QString("TOVIN"));
        QVERIFY(boxes.requests.first().progress);
        QVERIFY(!KxnProgressBox());
        QVERIFY(f.log().contains("DBCtl.DoRefresh"));
        // Closed also when the reading fails.
        fx.cat.exec("TOVIN", "DROP TABLE ORDERS");
        QVERIFY_THROWS_EXCEPTION(std::exception, f.cmd("REFRESH"));
        QVERIFY(!KxnProgressBox());
    }

    // A command that does nothing because of a slip in building the form says so.
    void commandsThatDoNothingAreLogged_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("warning");
        QTest::newRow("misspelt") << "NEXTT" << true << "FormOrders.ctl: unknown command \"NEXTT\" ignored";
        QTest::newRow("before Loaded()") << "LOCATE" << false
                                         << "FormOrders.ctl: command \"LOCATE\" before Loaded(): the key cursor is not bound";
    }
    // The controller is built by hand under a QObject named FormOrders, so the warning is prefixed
    // FormOrders.ctl, and without Loaded() its key cursor is unbound. ignoreMessage makes the test
    // fail unless the warning is emitted, and the same text must also reach the debug log file.
    void commandsThatDoNothingAreLogged()
    {
        QFETCH(QString, command);
        QFETCH(bool, loaded);
        QFETCH(QString, warning);
        DocumentFixture fx;
        fx.seedOrders(2, 0);
        QObject module;
        module.setObjectName("FormOrders");
        // Released from its unique_ptr and given to the module, which deletes it with its other
        // children.
        KxnQuery *master = fx.orders().release();
        master->setParent(&module);
        auto *src = new DataSource(&module);
        src->setDataSet(master);
        auto *ctl = new KxnDBController(&module);
        ctl->setObjectName("ctl");
        ctl->beginLoading();
        ctl->SetDataSource(src);
        if (loaded)
            ctl->Loaded();
        master->open();
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        SendKxnMsg(nullptr, ctl, command, eri7(2));
        // The current key stays at order 1 although order 2 was passed.
        QCOMPARE(ctl->GetCurrentERI(), eri7(1)); // nothing happened
        QFile log(DBUtil()->DebugLogFileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(warning));
    }

    // CANCEL restores the NAME that was read, returns to browse and calls OnFinishCancel once;
    // BefCancel is logged before DoCancel.
    void cancelRevertsTheRecord()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 1);
        Form f;
        build(fx, f);
        int finished = 0;
        f.ctl->OnFinishCancel = [&](KxnDBController *) { ++finished; };
        f.cmd("EDIT");
        f.master->fieldByName("NAME")->setAsString("changed");
        f.cmd("CANCEL");
        QCOMPARE(f.master->fieldByName("NAME")->asString(), QString("Order 1"));
        QCOMPARE(f.master->DataState(), 1);
        QCOMPARE(finished, 1);
        QCOMPARE(f.log(), QStringList({"DBCtl.DoEdit", "DBCtl.BefCancel", "DBCtl.DoCancel", "DBCtl.FinishCancel"}));
    }

    // CheckDelRefs returns the name of a referring document, or an empty string to allow the
    // delete. Order O1 is refused with an error box naming it, before BefDelete and with nothing
    // deleted. Order 2 passes BATCHDELETE and loses its 2 lines, so ORDERART goes from 4 rows to
    // 2, and the form returns to order 1.
    void deleteAndReferenceRefusal()
    {
        DocumentFixture fx;
        fx.sys->RunAsDaemon = false; // the refusal box goes to the test's sink
        fx.seedOrders(2, 2);
        Form f;
        build(fx, f);
        KxMsgBoxRecorder boxes;
        f.ctl->CheckDelRefs = [](DataSet *ds, const QString &) {
            return ds->fieldByName("CODE")->asString() == "O1" ? QString("出货单") : QString();
        };
        f.cmd("DELETE");
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests.first().kind, int(kxmkError));
        QCOMPARE(boxes.requests.first().text, QString("资料已被 出货单 使用，不得删除！"));
        QCOMPARE(boxes.requests.first().title, QString("删除控管"));
        QVERIFY(!f.log().contains("DBCtl.BefDelete"));
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS"), 2);
        f.cmd("NEXT");
        f.cmd("BATCHDELETE");
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS"), 1);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERART WHERE MASTERI=:M", {eri7(2)}), 0);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERART"), 2);
        QVERIFY(f.log().contains("DBCtl.FinishDelete"));
        QCOMPARE(f.ctl->GetCurrentERI(), eri7(1));
    }

    // CheckModifyRefs names CODE and CUST as in use. EDIT makes CODE read-only, along with the
    // object whose Field property is CODE, and POST and CANCEL clear that again. CUST stays
    // read-only because AfterOpen sets it whenever the master is read.
    void inUseFieldsRestored()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 1);
        Form f;
        build(fx, f);
        QObject edit(&f.module);
        edit.setProperty("Field", QVariant::fromValue<QObject *>(f.master->fieldByName("CODE")));
        edit.setProperty("ReadOnly", false);
        // Read-only for another reason, whenever the record is read.
        f.master->AfterOpen = [](DataSet &ds) { ds.fieldByName("CUST")->setReadOnly(true); };
        f.master->fieldByName("CUST")->setReadOnly(true);
        f.ctl->CheckModifyRefs = [](DataSet *, const QString &) { return QStringList({"CODE", "CUST"}); };
        f.cmd("EDIT");
        QVERIFY(f.master->fieldByName("CODE")->readOnly());
        QVERIFY(edit.property("ReadOnly").toBool());
        f.cmd("POST");
        QVERIFY(!f.master->fieldByName("CODE")->readOnly());
        QVERIFY(!edit.property("ReadOnly").toBool());
        QVERIFY(f.master->fieldByName("CUST")->readOnly());
        f.cmd("EDIT");
        f.cmd("CANCEL");
        QVERIFY(!f.master->fieldByName("CODE")->readOnly());
        QVERIFY(f.master->fieldByName("CUST")->readOnly());
    }

    // BefPost sends POST and NEXT while the controller is busy. The nested POST does not run
    // BefPost again, the name is saved once, and the controller is no longer busy afterwards.
    void commandDuringAPostIsRefused()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 1);
        Form f;
        build(fx, f);
        int posts = 0;
        f.ctl->BefPost = [&](KxnDBController *c) {
            ++posts;
            QVERIFY(c->isBusy());
            SendKxnMsg(nullptr, c, "POST"); // a second click on Save
            SendKxnMsg(nullptr, c, "NEXT");
        };
        f.cmd("EDIT");
        f.master->fieldByName("NAME")->setAsString("once");
        f.cmd("POST");
        QCOMPARE(posts, 1);
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS"), QString("once"));
        QVERIFY(!f.ctl->isBusy());
    }

    void rightsLettersDenied_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("text");
        // APPEND and CLONE both ask for A, and both deletes ask for D.
        QTest::newRow("append") << "APPEND" << "A" << "您无新增的权限，请洽系统管理者！";
        QTest::newRow("clone") << "CLONE" << "A" << "您无新增的权限，请洽系统管理者！";
        QTest::newRow("edit") << "EDIT" << "U" << "您无修改的权限，请洽系统管理者！";
        QTest::newRow("delete") << "DELETE" << "D" << "您无删除的权限，请洽系统管理者！";
        QTest::newRow("batch delete") << "BATCHDELETE" << "D" << "您无删除的权限，请洽系统管理者！";
        QTest::newRow("approve") << "BATCHSCRUTINY" << "S" << "您无覆核权限!";
        QTest::newRow("undo approval") << "BATCHENGLECT" << "K" << "您无解覆核权限!";
    }
    // The permission check refuses only the row's letter, and only for process ORDERPRC. The
    // command throws EDatabaseError with the row's text, and nothing changes: browse state, one
    // order, no DoAppend.
    void rightsLettersDenied()
    {
        QFETCH(QString, command);
        QFETCH(QString, letter);
        QFETCH(QString, text);
        DocumentFixture fx;
        fx.seedOrders(1, 1);
        Form f;
        build(fx, f);
        f.ctl->SetProcess("ORDERPRC");
        // No rights installed: allowed.
        SetKxDBCtlPermissionCheck([letter](const QString &prc, const QString &l) { return prc != "ORDERPRC" || l != letter; });
        try {
            f.cmd(command);
            QFAIL("not refused");
        } catch (const EDatabaseError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), text);
        }
        QCOMPARE(f.master->DataState(), 1);
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM ORDERS"), 1);
        QVERIFY(!f.log().contains("DBCtl.DoAppend"));
    }

    // SETLAYOUT takes newline-separated names in any case and hides the fields not named. Once the
    // master is closed, APPEND and NEXT send no notification.
    void layoutAndNotReady()
    {
        DocumentFixture fx;
        fx.seedOrders(1, 1);
        Form f;
        build(fx, f);
        f.cmd("SETLAYOUT", "code\nNAME");
        QVERIFY(f.master->fieldByName("CODE")->visible());
        QVERIFY(!f.master->fieldByName("CUST")->visible());
        QCOMPARE(f.log(), QStringList({"DBCtl.LayoutChanged"}));
        f.master->close();
        f.client->log.clear();
        f.cmd("APPEND");
        f.cmd("NEXT");
        QCOMPARE(f.log(), QStringList());
        // A dataset without a message object is refused.
        DataSet plain;
        DataSource src;
        src.setDataSet(&plain);
        KxnDBController other;
        other.SetDataSource(&src);
        QVERIFY(!other.DataSource());
    }
};

QTEST_MAIN(TestKxnDBController)
#include "tst_kxdbcontroller.moc"
