/*
 * Tests KxnVarPack, an ordered list of name=value lines in which each line may also point to a
 * QObject. Names match without regard to case, and setting an existing name replaces its line in
 * place. A line whose object is destroyed leaves the list by itself, while the pack never deletes
 * the objects. GetVarAs and the typed readers turn the stored text into values or fall back to
 * defaults. The last test checks the lines RegisterCoreUnits and FinalizeCoreUnits add to and
 * remove from a registry.
 */
#include <QtTest>

#include "framework/core/msg/KXVarPack.h"
#include "framework/core/env/KxCoreRegistrations.h"
#include "tests/support/FixedClock.h"

class TestKxVarPack : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void setVarReplacesInPlaceIgnoringCase()
    {
        KxnVarPack bag;
        QObject obj;
        // SetVarObj takes a name, a text and an object pointer; the first set of a name fixes the
        // position of its line.
        QVERIFY(bag.SetVarObj("First", "x", &obj));
        QVERIFY(bag.SetVar("A", "1"));
        QVERIFY(bag.SetVar("B", "b"));
        // "a" matches "A" and replaces that line in place with the new spelling, so the order
        // stays First, a, B.
        QVERIFY(bag.SetVar("a", "2"));
        QCOMPARE(bag.Lines(), QStringList({"First=x", "a=2", "B=b"}));
        // SetVar keeps the line's object; SetVarObj replaces text and object
        QVERIFY(bag.SetVar("FIRST", "y"));
        QCOMPARE(bag.GetVarObj("first"), &obj);
        QCOMPARE(bag.GetVar("First").toString(), QString("y"));
        QObject other;
        QVERIFY(bag.SetVarObj("first", "z", &other));
        QCOMPARE(bag.GetVarObj("FIRST"), &other);
        QCOMPARE(bag.Count(), 3);
        // The line takes the spelling used by the latest set, "first".
        QCOMPARE(bag.Lines().first(), QString("first=z"));
    }

    void valueMayHoldEqualsButNameMayNot()
    {
        KxnVarPack bag;
        QVERIFY(bag.SetVar("Where", "A=B"));
        QCOMPARE(bag.GetValue("where"), QString("A=B"));
        // A name that contains '=' is refused, and so is an empty name; nothing is added either
        // way.
        QVERIFY(!bag.SetVar("X=Y", "1"));
        QVERIFY(!bag.SetVarObj("", "1", nullptr));
        QCOMPARE(bag.Count(), 1);
    }

    void getVarAs_data()
    {
        QTest::addColumn<QString>("value");   // null: the name is absent
        QTest::addColumn<uint>("kind");
        QTest::addColumn<QVariant>("expected");

        // For a missing name the result's type depends on kind: kind 0 gives empty text, kind 1
        // gives false, and kinds 2 and 6 give integer 0.
        QTest::newRow("missing kind 0") << QString() << 0u << QVariant(QString());
        QTest::newRow("missing kind 1") << QString() << 1u << QVariant(false);
        QTest::newRow("missing kind 2") << QString() << 2u << QVariant(0);
        QTest::newRow("missing kind 6") << QString() << 6u << QVariant(0);
        QTest::newRow("empty kind 1") << QString("") << 1u << QVariant(false);
        QTest::newRow("abc kind 4") << QString("abc") << 4u << QVariant(QString("abc"));
        QTest::newRow("0 kind 1") << QString("0") << 1u << QVariant(false);
        // Under kind 1, "0" and "-1" give false and "5" gives true; under kind 2, "3" gives true.
        QTest::newRow("5 kind 1") << QString("5") << 1u << QVariant(true);
        QTest::newRow("-1 kind 1") << QString("-1") << 1u << QVariant(false);
        QTest::newRow("3 kind 2") << QString("3") << 2u << QVariant(true);
        // Text that cannot be converted comes back unchanged as a string, as with "12x", "x" and
        // the bad date below.
        QTest::newRow("yes kind 1 stays text") << QString("yes") << 1u << QVariant(QString("yes"));
        QTest::newRow("12 kind 5") << QString("12") << 5u << QVariant(12);
        // "$1F" is read as hexadecimal: 1×16 + 15 = 31.
        QTest::newRow("hex kind 4") << QString("$1F") << 4u << QVariant(31);
        QTest::newRow("12x kind 4") << QString("12x") << 4u << QVariant(QString("12x"));
        // The number is too large for the integer result, so the text comes back as it is.
        QTest::newRow("overflow kind 4") << QString("99999999999") << 4u << QVariant(QString("99999999999"));
        QTest::newRow("2.5 kind 3") << QString("2.5") << 3u << QVariant(2.5);
        QTest::newRow("x kind 3") << QString("x") << 3u << QVariant(QString("x"));
        // Kind 6 rows return the date as month/day/year text.
        QTest::newRow("iso date kind 6") << QString("2024-05-01") << 6u << QVariant(QString("05/01/2024"));
        QTest::newRow("date time kind 6") << QString("2024/5/1 13:45:10") << 6u << QVariant(QString("05/01/2024"));
        QTest::newRow("us date kind 6") << QString("12/31/2023") << 6u << QVariant(QString("12/31/2023"));
        QTest::newRow("bad date kind 6") << QString("2024-02-30") << 6u << QVariant(QString("2024-02-30"));
        // The shared date/time conversion: two-digit years near the clock's year, a time alone
        // on day zero, an AM/PM time.
        QTest::newRow("two-digit year kind 6") << QString("24/5/1") << 6u << QVariant(QString("05/01/2024"));
        QTest::newRow("time alone kind 6") << QString("08:30") << 6u << QVariant(QString("12/30/1899"));
        QTest::newRow("pm time kind 6") << QString("2024/5/1 1:05 PM") << 6u << QVariant(QString("05/01/2024"));
        QTest::newRow("kind 9 text") << QString("7") << 9u << QVariant(QString("7"));
    }

    void getVarAs()
    {
        QFETCH(QString, value);
        QFETCH(uint, kind);
        QFETCH(QVariant, expected);
        // The fixed clock makes the two-digit year row independent of the real date.
        FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(5, 0)));
        KxnVarPack bag;
        if (!value.isNull())
            bag.SetVar("Name", value);
        const QVariant got = bag.GetVarAs("NAME", kind);
        // Comparing metaType first stops a value of another type from passing as equal.
        QCOMPARE(got.metaType(), expected.metaType());
        QCOMPARE(got, expected);
    }

    void typedReadersFallBackToDefault()
    {
        KxnVarPack bag;
        bag.SetVar("n", "abc");
        bag.SetVar("m", "7");
        // "abc" is not a number, so the default -5 is returned; a missing name also gives its
        // default.
        QCOMPARE(bag.GetVarInt("n", -5), -5);
        QCOMPARE(bag.GetVarInt("m", -5), 7);
        QCOMPARE(bag.GetVarInt("missing", 3), 3);
        // "abc" is not read as a boolean, so the default true comes back, while "7" reads as true.
        QCOMPARE(bag.GetVarBool("n", true), true);
        QCOMPARE(bag.GetVarBool("m", false), true);
    }

    void delVarAndDestroyLeaveObjectsAlive()
    {
        auto *bag = new KxnVarPack;
        QPointer<QObject> obj = new QObject;
        bag->SetVarObj("Svc", "System", obj);
        // Deleting a name that is not there changes nothing.
        bag->DelVar("missing");
        QCOMPARE(bag->Count(), 1);
        // Destroying the pack does not delete the objects its lines point to, so the test deletes
        // obj itself.
        delete bag;
        QVERIFY(!obj.isNull());
        delete obj.data();
    }

    void destroyedObjectLeavesTheBag()
    {
        KxnVarPack bag;
        auto *a = new QObject;
        auto *b = new QObject;
        bag.SetVarObj("A", "System", a);
        bag.SetVarObj("B", "System", b);
        // A line with a null object has no object to follow, so it stays.
        bag.SetVarObj("Nil", "System", nullptr);
        // Deleting a removes its line, so the lookup returns null and HasVar reports false.
        delete a;
        QCOMPARE(bag.GetVarObj("A"), nullptr);
        QVERIFY(!bag.HasVar("A"));
        QCOMPARE(bag.Lines(), QStringList({"B=System", "Nil=System"}));
        // A line whose object was replaced no longer follows the old object
        auto *c = new QObject;
        bag.SetVarObj("B", "System", c);
        // Line B was moved to c, so deleting b leaves it in place; deleting c afterwards removes
        // it.
        delete b;
        QCOMPARE(bag.GetVarObj("B"), c);
        delete c;
        QCOMPARE(bag.Lines(), QStringList({"Nil=System"}));
    }

    void delVarIfObjOnlyRemovesOwnRegistration()
    {
        KxnVarPack bag;
        QObject a, b;
        bag.SetVarObj("Svc", "System", &b);
        // a is not the object held by Svc, so the line stays; only the matching object removes it,
        // and the name still matches case-insensitively.
        bag.DelVarIfObj("Svc", &a);
        QCOMPARE(bag.GetVarObj("Svc"), &b);
        bag.DelVarIfObj("svc", &b);
        QVERIFY(!bag.HasVar("Svc"));
    }

    void coreUnitRegistrations()
    {
        KxnVarPack registry;
        // Adds GlobalRuleVars and then KxnMainMemuMgr; only GlobalRuleVars gets an object.
        RegisterCoreUnits(&registry);
        QVERIFY(GlobalRuleVars());
        QCOMPARE(registry.Lines(), QStringList({"GlobalRuleVars=System", "KxnMainMemuMgr=System"}));
        QCOMPARE(registry.GetVarObj("GlobalRuleVars"), GlobalRuleVars());
        QCOMPARE(registry.GetVarObj("KxnMainMemuMgr"), nullptr);
        // After this, GlobalRuleVars() is null and its line has left the registry, while the
        // KxnMainMemuMgr line with its null object stays.
        FinalizeCoreUnits();
        QCOMPARE(GlobalRuleVars(), nullptr);
        QCOMPARE(registry.Lines(), QStringList({"KxnMainMemuMgr=System"}));
    }
};

QTEST_GUILESS_MAIN(TestKxVarPack)
#include "tst_kxvarpack.moc"
