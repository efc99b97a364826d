/*
 * Tests the process and field rights objects and the global lookups that go through them.
 * Constructing a KxnPrcRights or KxnFieldRights makes it the object that PrcRights() or
 * FieldRights() returns, and the free functions IsPrcPermitted and IsFieldAllowed then consult it.
 * With neither object alive, every letter is allowed, and once the object goes out of scope the
 * lookups allow everything again. Process lines map a number to its denied letters, as in
 * "12=ADP". Field lines map a "class;data set;field" key the same way, and an inactive object
 * denies nothing.
 */
#include "framework/data/repository/KxPD.h"
#include "framework/data/rights/KxFieldRights.h"
#include "framework/data/rights/KxPrcRights.h"

#include <QtTest>

class TestKxRights : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everythingAllowedWithoutRightsObjects()
    {
        QCOMPARE(PrcRights(), nullptr);
        QCOMPARE(FieldRights(), nullptr);
        // With no rights objects alive, each letter passes both lookups, whatever the process or
        // field.
        for (const QString letter : {"I", "A", "U", "D", "P", "R", "S", "K", "C", "L", "X"}) {
            QVERIFY(IsPrcPermitted("Order", letter));
            QVERIFY(IsFieldAllowed("TOrderDM", "qryOrders", "ORDERS.AMOUNT", letter));
        }
    }

    void processRights_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("nr");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<bool>("allowed");
        // Rows trace the line "12=ADP": A, D and P are denied and U is not. Lowercase "a" passes,
        // so letter matching is exact. An empty letter, a number without a line (13) and the
        // letter-less line "14=" all allow, and an inactive object allows everything.
        QTest::newRow("add denied") << true << "12" << "A" << false;
        QTest::newRow("delete denied") << true << "12" << "D" << false;
        QTest::newRow("print denied") << true << "12" << "P" << false;
        QTest::newRow("edit allowed") << true << "12" << "U" << true;
        QTest::newRow("letters are exact") << true << "12" << "a" << true;
        QTest::newRow("empty letter") << true << "12" << "" << true;
        QTest::newRow("no line") << true << "13" << "A" << true;
        QTest::newRow("empty line") << true << "14" << "A" << true;
        QTest::newRow("inactive") << false << "12" << "A" << true;
    }
    void processRights()
    {
        QFETCH(bool, active);
        QFETCH(QString, nr);
        QFETCH(QString, letter);
        KxnPrcRights rights;
        rights.SetLines({"12=ADP", "14="});
        rights.SetActive(active);
        QTEST(rights.IsPermitted(nr, letter), "allowed");
    }

    void processRightsByName()
    {
        KxnPDInfo pd;
        // Registers process "Order" under number 12, so a name lookup resolves to the line "12".
        pd.AddPrc("0080000000000001", 12, "Order", "订单");
        KxnPrcRights rights;
        QCOMPARE(PrcRights(), &rights);
        // SetDenied writes or replaces the line for a number. Later, "12" is set to "" and keeps
        // an empty line "12=" rather than being removed, while the new number 0 is appended after
        // it.
        rights.SetDenied("12", "ADP");
        // The lowercase name still finds process 12, so name lookup ignores case, unlike the
        // letters.
        QVERIFY(!IsPrcPermitted("order", "D"));
        QVERIFY(IsPrcPermitted("Order", "U"));
        // An unknown process has the number 0: allowed unless a line "0" says otherwise.
        QVERIFY(IsPrcPermitted("Nope", "X"));
        rights.SetDenied("0", "X");
        QVERIFY(!IsPrcPermitted("Nope", "X"));
        rights.SetDenied("12", "");
        QVERIFY(IsPrcPermitted("Order", "D"));
        QCOMPARE(rights.Lines(), QStringList({"12=", "0=X"}));
    }

    void fieldKey_data()
    {
        QTest::addColumn<QString>("dataSet");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("key");
        // FieldKey joins class, data set and field with ';'. A field written as "TABLE.FIELD" puts
        // its table in place of the data set: "qryOther" with "ORDERS.AMOUNT" gives
        // "TOrderDM;ORDERS;AMOUNT".
        QTest::newRow("plain") << "ORDERS" << "AMOUNT" << "TOrderDM;ORDERS;AMOUNT";
        QTest::newRow("qualified field wins") << "qryOther" << "ORDERS.AMOUNT" << "TOrderDM;ORDERS;AMOUNT";
        QTest::newRow("qualified without data set") << "" << "ORDERS.AMOUNT" << "TOrderDM;ORDERS;AMOUNT";
    }
    void fieldKey()
    {
        QFETCH(QString, dataSet);
        QFETCH(QString, field);
        QTEST(KxnFieldRights::FieldKey("TOrderDM", dataSet, field), "key");
    }

    void fieldRights_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("dataSet");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<bool>("allowed");
        // AMOUNT denies only S, while COST denies S and E. Keys match in any case, so
        // "torderdm;orders;amount" still hits. An empty class, data set, field or letter allows.
        QTest::newRow("see denied") << true << "TOrderDM" << "ORDERS" << "AMOUNT" << "S" << false;
        QTest::newRow("edit allowed") << true << "TOrderDM" << "ORDERS" << "AMOUNT" << "E" << true;
        QTest::newRow("qualified name") << true << "TOrderDM" << "any" << "ORDERS.AMOUNT" << "S" << false;
        QTest::newRow("key any case") << true << "torderdm" << "orders" << "amount" << "S" << false;
        QTest::newRow("both denied") << true << "TOrderDM" << "ORDERS" << "COST" << "E" << false;
        QTest::newRow("other field") << true << "TOrderDM" << "ORDERS" << "QTY" << "S" << true;
        QTest::newRow("empty class") << true << "" << "ORDERS" << "AMOUNT" << "S" << true;
        QTest::newRow("empty data set") << true << "TOrderDM" << "" << "AMOUNT" << "S" << true;
        QTest::newRow("empty field") << true << "TOrderDM" << "ORDERS" << "" << "S" << true;
        QTest::newRow("empty letter") << true << "TOrderDM" << "ORDERS" << "AMOUNT" << "" << true;
        QTest::newRow("inactive") << false << "TOrderDM" << "ORDERS" << "AMOUNT" << "S" << true;
    }
    void fieldRights()
    {
        QFETCH(bool, active);
        QFETCH(QString, cls);
        QFETCH(QString, dataSet);
        QFETCH(QString, field);
        QFETCH(QString, letter);
        KxnFieldRights rights;
        rights.SetLines({"TOrderDM;ORDERS;AMOUNT=S", "TOrderDM;ORDERS;COST=SE"});
        rights.SetActive(active);
        // The object just constructed is the one the global lookup uses.
        QCOMPARE(FieldRights(), &rights);
        QTEST(IsFieldAllowed(cls, dataSet, field, letter), "allowed");
    }

    // Rules set inside the block deny through the globals; once both objects are destroyed the
    // same calls are allowed again.
    void globalsGoWithTheirObjects()
    {
        {
            KxnPrcRights prc;
            KxnFieldRights fld;
            prc.SetLines({"0=X"});
            fld.SetLines({"C;D;F=S"});
            QVERIFY(!IsPrcPermitted("Nope", "X"));
            QVERIFY(!IsFieldAllowed("C", "D", "F", "S"));
        }
        QVERIFY(IsPrcPermitted("Nope", "X"));
        QVERIFY(IsFieldAllowed("C", "D", "F", "S"));
    }
};

QTEST_GUILESS_MAIN(TestKxRights)
#include "tst_kxrights.moc"
