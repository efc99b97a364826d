// The function buttons' extra rights: the truth table of IsPrcBtnAllowed (no object,
// inactive, empty names, no line, each letter on its own), and the toolbar's check.

#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/panels/KxPrcExtraPerm.h"

#include <QtTest>

// Each truthTable row either leaves no permission object or makes one with two fixed lines, then
// compares IsPrcBtnAllowed with the expected answer.
class TestPrcExtraPerm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void truthTable_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("process");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<bool>("allowed");
        // Rows down to "no line" expect true although "X" is listed for ORDERS;EXPORT: with no
        // active object, a blank name, or no line for the pair (PRINT has none), nothing is
        // denied.
        QTest::newRow("no object") << false << true << "ORDERS" << "EXPORT" << "X" << true;
        QTest::newRow("inactive") << true << false << "ORDERS" << "EXPORT" << "X" << true;
        QTest::newRow("empty process") << true << true << "" << "EXPORT" << "X" << true;
        QTest::newRow("empty button") << true << true << "ORDERS" << "" << "X" << true;
        QTest::newRow("no line") << true << true << "ORDERS" << "PRINT" << "X" << true;
        QTest::newRow("denied") << true << true << "ORDERS" << "EXPORT" << "X" << false;
        QTest::newRow("other letter") << true << true << "ORDERS" << "EXPORT" << "P" << true;
        // Lower-case names are still denied by the upper-case line, so names must match regardless
        // of case.
        QTest::newRow("case of names") << true << true << "orders" << "export" << "X" << false;
        // "SK" and "SZ" against "KZS", and "SX" against "XY", are all denied: letters are matched
        // one by one rather than as a substring, and one listed letter is enough.
        QTest::newRow("both letters denied, other order") << true << true << "ORDERS" << "APPROVE" << "SK" << false;
        QTest::newRow("one of two letters denied") << true << true << "ORDERS" << "EXPORT" << "SX" << false;
        QTest::newRow("no letter of two denied") << true << true << "ORDERS" << "EXPORT" << "SK" << true;
        QTest::newRow("letters not adjacent") << true << true << "ORDERS" << "APPROVE" << "SZ" << false;
    }

    void truthTable()
    {
        QFETCH(bool, exists);
        QFETCH(bool, active);
        QFETCH(QString, process);
        QFETCH(QString, button);
        QFETCH(QString, letters);
        QFETCH(bool, allowed);
        // The object is never passed to IsPrcBtnAllowed, so it must be found through the global,
        // and the pointer keeps it alive until the comparison.
        std::unique_ptr<KxnPrcExtraPerm> perm;
        if (exists) {
            perm = std::make_unique<KxnPrcExtraPerm>();
            perm->Active = active;
            perm->Lines = {"ORDERS;EXPORT=XY", "ORDERS;APPROVE=KZS"};
        }
        QCOMPARE(IsPrcBtnAllowed(process, button, letters), allowed);
    }

    void globalGoesWithTheObject()
    {
        {
            KxnPrcExtraPerm perm;
            QCOMPARE(PrcExtraPerm(), &perm);
        }
        // Leaving the scope resets the global to null, and with no object every button is allowed.
        QCOMPARE(PrcExtraPerm(), nullptr);
        QVERIFY(IsPrcBtnAllowed("ORDERS", "EXPORT", "X"));
    }
};

QTEST_MAIN(TestPrcExtraPerm)
#include "tst_prcextraperm.moc"
