/*
 * Tests KxnDBCursor, which is attached to a KxnQuery client through SetClient and then opened. On
 * opening it runs its own key-only query (OwnQuery) over the client's FROM and where parts, and on
 * each move it reloads the client with just the row whose ERI the cursor stands on. The tests
 * check which SQL parts the cursor takes from the client (the order, the SQLWhere0 filter) and
 * which it copies (SQLWhere2, comma-join conditions). They also check when a move avoids a
 * requery, and that a cursor removes itself from the client's Clients list when destroyed.
 */
#include "framework/data/controller/KxDbCursor.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Field.h"
#include "tests/data/support_document.h"

#include <QtTest>

using namespace kx;

// Each test slot gets a fresh DocumentFixture from init, so rows deleted or added by one test
// never reach the next.
class TestKxnDBCursor : public QObject
{
    Q_OBJECT

    std::unique_ptr<DocumentFixture> fx;

    // Builds the client query over the given FROM: ERI, code, name and the joined area name as
    // ANAME, ordered by C.CODE. The two trailing arguments go to DocumentFixture::query as they
    // stand.
    std::unique_ptr<KxnQuery> customers(const QString &from)
    {
        return fx->query("C.ERI,C.CODE,C.NAME,A.NAME AS ANAME", from, "C.CODE", 8, true);
    }
    // The key the fixture makes for customer n; inserts and assertions both go through it so the
    // keys compare equal.
    static QString eri(int n) { return DocumentFixture::eri(8, n); }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<DocumentFixture>();
        fx->cat.exec("TOVIN", "INSERT INTO AREA VALUES ('0100000000000001','N','North')");
        fx->cat.exec("TOVIN", "INSERT INTO AREA VALUES ('0100000000000002','S','South')");
        // Customer i gets code K(6-i), so i=1 has K5 and i=5 has K1, and ordering by code visits
        // ERIs 5,4,3,2,1. Odd i is in area N and even i in S, which gives three North customers
        // (1,3,5) and two South (2,4).
        for (int i = 1; i <= 5; ++i)
            fx->cat.exec("TOVIN", "INSERT INTO CUSTOMER VALUES (?,?,?,?)",
                         {eri(i), QString("K%1").arg(6 - i), QString("Cust %1").arg(i), i % 2 ? "N" : "S"});
    }
    // Drops the fixture so its database and rows go away before the next init.
    void cleanup() { fx.reset(); }

    void pagesThroughAnAliasedJoin()
    {
        auto client = customers("CUSTOMER C LEFT JOIN AREA A ON A.CODE=C.AREA");
        client->SetSQLWhere2("C.AREA IS NOT NULL");
        KxnDBCursor cursor;
        cursor.SetClient(client.get());
        // The alias is taken from the first table of the client's FROM, "CUSTOMER C".
        QCOMPARE(cursor.ClientAlias(), QString("C"));
        // SetClient registers the cursor with the client, which is how later part changes on the
        // client reach it.
        QVERIFY(client->Clients().contains(&cursor));
        cursor.Open();
        // The cursor took over the order; the client keeps the copied SQLWhere2.
        QCOMPARE(cursor.OwnQuery()->SQLSelect(), QString("C.ERI"));
        QCOMPARE(client->SQLOrderBy(), QString());
        QCOMPARE(client->SQLWhere2(), QString("C.AREA IS NOT NULL"));
        // Every customer has an area, so the IS NOT NULL condition keeps all five rows in the
        // cursor's own query.
        QCOMPARE(cursor.OwnQuery()->recordCount(), 5);
        // Ordered by CODE: K1 is customer 5.
        QCOMPARE(client->recordCount(), 1);
        QCOMPARE(client->fieldByName("ERI")->asString(), eri(5));
        // The client's SQLWhere is replaced by an equality on the aliased key of the current row.
        QCOMPARE(client->SQLWhere(), QString("C.ERI='%1'").arg(eri(5)));
        cursor.Next();
        QCOMPARE(client->fieldByName("ERI")->asString(), eri(4));
        // Customer 4 is even, so the join gives area S, whose name is South.
        QCOMPARE(client->fieldByName("ANAME")->asString(), QString("South"));
        cursor.Last();
        QCOMPARE(cursor.GetClientERI(), eri(1));
        // After Last the test accepts either Eof or the fifth record number, since both mean the
        // cursor is past or on the last of the five rows.
        QVERIFY(cursor.Eof() || cursor.OwnQuery()->recNo() == 5);
        // One step back from customer 1 (K5) in code order is customer 2 (K4).
        cursor.Prior();
        QCOMPARE(cursor.GetClientERI(), eri(2));
        cursor.First();
        QCOMPARE(cursor.GetClientERI(), eri(5));
        // GetNextERI leaves the position (and the client) alone.
        QCOMPARE(cursor.GetNextERI(), eri(4));
        QCOMPARE(cursor.GetCurrentERI(), eri(5));
        QCOMPARE(cursor.GetClientERI(), eri(5));
        // LocateERI moves the cursor to the given key and reloads the client with that row.
        QVERIFY(cursor.LocateERI(eri(3)));
        QCOMPARE(cursor.GetClientERI(), eri(3));
        // RestoreQuery keeps the joins.
        cursor.RestoreQuery();
        QCOMPARE(cursor.OwnQuery()->SQLFrom(), client->SQLFrom());
        QVERIFY(cursor.OwnQuery()->SQLFrom().contains("JOIN AREA"));
    }

    void scrollOntoTheLoadedKeyDoesNotRequery()
    {
        auto client = customers("CUSTOMER C LEFT JOIN AREA A ON A.CODE=C.AREA");
        KxnDBCursor cursor;
        cursor.SetClient(client.get());
        cursor.Open();
        int selects = 0;
        // Only the client's full-row select contains C.NAME, because the cursor's own query
        // selects C.ERI alone. The counter therefore counts client reloads only.
        SqlHookListener hook([&](const SqlStatementEvent &e) {
            if (e.sql.contains("C.NAME"))
                ++selects;
        });
        // Reopen(".") keeps the cursor on customer 5, which the client already holds, so no client
        // select runs.
        cursor.Reopen(".");
        QCOMPARE(cursor.GetClientERI(), eri(5));
        QCOMPARE(selects, 0);
        // Moving to customer 4 needs a new row, which gives exactly one client select.
        cursor.Next();
        QCOMPARE(selects, 1);
    }

    void reopen()
    {
        auto client = customers("CUSTOMER C LEFT JOIN AREA A ON A.CODE=C.AREA");
        KxnDBCursor cursor;
        cursor.SetClient(client.get());
        cursor.Open();
        // Reopen(">") lands on the last row in code order, customer 1 (K1… K5 reversed gives ERI 1
        // last).
        cursor.Reopen(">");
        QCOMPARE(cursor.GetClientERI(), eri(1));
        // A key that no longer exists: the client shows the row the cursor stands on.
        fx->cat.exec("TOVIN", "DELETE FROM CUSTOMER WHERE ERI=?", {eri(3)});
        cursor.Reopen(eri(3));
        QCOMPARE(cursor.GetClientERI(), cursor.GetCurrentERI());
        // With customer 3 gone, the cursor ends on the first row in code order, customer 5 with
        // K1, and the client follows it.
        QCOMPARE(cursor.GetClientERI(), eri(5));
    }

    void partsMovedAndCopied()
    {
        auto client = customers("CUSTOMER C LEFT JOIN AREA A ON A.CODE=C.AREA");
        KxnDBCursor cursor;
        cursor.SetClient(client.get());
        cursor.Open();
        // Setting SQLWhere0 on an attached client moves it: the client's part reads empty while
        // the cursor's query filters to the three North customers.
        client->SetSQLWhere0("C.AREA='N'");
        QCOMPARE(client->SQLWhere0(), QString());
        QCOMPARE(cursor.OwnQuery()->SQLWhere0(), QString("C.AREA='N'"));
        QCOMPARE(cursor.OwnQuery()->recordCount(), 3);
        // SQLWhere2 is copied instead: both sides keep it. Of the North customers 1, 3 and 5,
        // customer 5 has K1 and drops out, which leaves two.
        client->SetSQLWhere2("C.CODE<>'K1'");
        QCOMPARE(client->SQLWhere2(), QString("C.CODE<>'K1'"));
        QCOMPARE(cursor.OwnQuery()->SQLWhere2(), QString("C.CODE<>'K1'"));
        QCOMPARE(cursor.OwnQuery()->recordCount(), 2);
    }

    // A comma join keeps its join condition in a where part: the client keeps it (the
    // cursor copies it), so each key loads one record with its own joined values.
    void commaJoinKeepsItsJoinCondition_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("filter part") << "SQLWhere0";
        QTest::newRow("chain part") << "SQLWhere1";
        QTest::newRow("transfer part") << "SQLWhereP";
    }
    void commaJoinKeepsItsJoinCondition()
    {
        QFETCH(QString, part);
        auto client = customers("CUSTOMER C, AREA A");
        // SQLWhereP is set through its setter; the other two parts are set by name through
        // QObject::setProperty.
        const auto setPart = [&](const QString &v) {
            if (part == "SQLWhereP")
                client->SetSQLWhereP(v);
            else
                client->setProperty(part.toLatin1(), v);
        };
        // The join condition is set before the cursor is attached, so the cursor has to pick it up
        // at Open.
        setPart("A.CODE=C.AREA");
        KxnDBCursor cursor;
        cursor.SetClient(client.get());
        cursor.Open();
        // With the condition each of the five customers pairs with its own area. Without it the
        // comma join would pair each customer with both areas, giving ten rows.
        QCOMPARE(cursor.OwnQuery()->recordCount(), 5);
        // The client also keeps the join condition beside its key equality, so it loads one row
        // and not one per area.
        QCOMPARE(client->recordCount(), 1);
        QCOMPARE(client->fieldByName("ERI")->asString(), eri(5));
        // Customer 5 is odd, so area N and North.
        QCOMPARE(client->fieldByName("ANAME")->asString(), QString("North"));
        cursor.Next();
        QCOMPARE(client->recordCount(), 1);
        QCOMPARE(client->fieldByName("ERI")->asString(), eri(4));
        QCOMPARE(client->fieldByName("ANAME")->asString(), QString("South"));
        // A later change of the part reaches the cursor and stays with the client.
        setPart("A.CODE=C.AREA AND A.CODE='N'");
        // Only North customers 1, 3 and 5 remain in the cursor's query.
        QCOMPARE(cursor.OwnQuery()->recordCount(), 3);
        QCOMPARE(client->recordCount(), 1);
        cursor.Last();
        QCOMPARE(client->recordCount(), 1);
        // After Last the client still holds one row, and it is the one the cursor stands on.
        QCOMPARE(client->fieldByName("ERI")->asString(), cursor.GetCurrentERI());
    }

    // The record condition replaces SQLWhere: a comma join holding a condition there
    // would lose it, so the cursor refuses such a client and names it.
    void commaJoinWithItsOwnSQLWhereRefused()
    {
        auto client = customers("CUSTOMER C, AREA A");
        client->SetSQLWhere("A.CODE=C.AREA");
        KxnDBCursor cursor;
        cursor.SetClient(client.get());
        try {
            // Open must throw an EDatabaseError whose message starts with a prefix naming the
            // client and mentions the comma join.
            cursor.Open();
            QFAIL("not refused");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().startsWith("customer: "), qPrintable(e.message()));
            QVERIFY2(e.message().contains("comma join"), qPrintable(e.message()));
        }
        // The refusal leaves the client's own SQLWhere as it was.
        QCOMPARE(client->SQLWhere(), QString("A.CODE=C.AREA"));
    }

    void selectFieldsQualified()
    {
        auto client = customers("CUSTOMER C LEFT JOIN AREA A ON A.CODE=C.AREA");
        KxnDBCursor cursor;
        cursor.SetClient(client.get());
        cursor.Open();
        // The "." argument keeps the position. The cursor's select puts C.ERI first, followed by
        // the given fields, and keeps the order by C.CODE.
        cursor.SetSelectFields({"C.CODE", "C.NAME"}, ".");
        QCOMPARE(cursor.OwnQuery()->SQLSelect(), QString("C.ERI,C.CODE,C.NAME"));
        QCOMPARE(cursor.OwnQuery()->SQLOrderBy(), QString("C.CODE"));
        QCOMPARE(cursor.GetCurrentERI(), eri(5));
        // The ERI field is kept in the own query but hidden.
        QVERIFY(!cursor.OwnQuery()->fieldByName("ERI")->visible());
    }

    void badOrEmptyKeyLoadsNoRow()
    {
        // A customer whose key holds quotes; its code K0 sorts before K1, so the cursor starts on
        // it.
        fx->cat.exec("TOVIN", "INSERT INTO CUSTOMER VALUES ('x'' OR ''1''=''1','K0','Bad','N')");
        auto client = customers("CUSTOMER C LEFT JOIN AREA A ON A.CODE=C.AREA");
        KxnDBCursor cursor;
        cursor.SetClient(client.get());
        cursor.Open();
        QCOMPARE(cursor.GetCurrentERI(), QString("x' OR '1'='1"));
        // Such a key is not put into the client's condition: the client gets an empty-key equality
        // and loads no row.
        QCOMPARE(client->recordCount(), 0);
        QCOMPARE(client->SQLWhere(), QString("C.ERI=''"));
    }

    void destroyedCursorLeavesItsClient()
    {
        auto client = customers("CUSTOMER C LEFT JOIN AREA A ON A.CODE=C.AREA");
        {
            KxnDBCursor cursor;
            cursor.SetClient(client.get());
            cursor.Open();
            // One registration while the cursor lives.
            QCOMPARE(client->Clients().size(), 1);
        }
        QCOMPARE(client->Clients().size(), 0);
        client->SetSQLWhere0("C.AREA='S'"); // no cursor to hear it
        // With no cursor attached the part stays on the client, unlike the move seen when a cursor
        // is listening.
        QCOMPARE(client->SQLWhere0(), QString("C.AREA='S'"));
    }
};

QTEST_MAIN(TestKxnDBCursor)
#include "tst_kxdbcursor.moc"
