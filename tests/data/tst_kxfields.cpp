/*
 * Checks KxnFields, a name-to-value snapshot filled from a data set's current record by
 * LoadFromDataSet. The first load fixes the list of fields, with the names upper-cased. Later
 * loads only refresh the values of names that are already present. Index and name accessors read
 * and write those values, ignoring unknown names and entries that have no field object.
 */
#include "framework/data/util/KXFields.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QtTest>

using namespace kx;

class TestKxFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snapshotKeepsNulls()
    {
        DataSet ds;
        ds.addField("code", FieldType::String, 10);
        ds.addField("Qty", FieldType::Integer);
        ds.addField("Price", FieldType::Float);
        ds.addField("Day", FieldType::DateTime);
        ds.open();
        ds.appendRecord({QVariant(), QVariant(), QVariant(), QVariant()});

        KxnFields snap;
        snap.LoadFromDataSet(&ds);
        QCOMPARE(snap.Count(), 4);
        // Names are stored in upper case while lookups ignore case, so "code" finds CODE.
        QCOMPARE(snap.GetName(0), QString("CODE"));
        // A null string field reads as an empty string, while the other types may read as invalid
        // or null.
        QCOMPARE(snap.GetValueByName("code"), QVariant(QString("")));
        for (const char *n : {"QTY", "PRICE", "DAY"}) {
            const QVariant v = snap.GetValueByName(n);
            QVERIFY2(!v.isValid() || v.isNull(), n);
        }

        ds.appendRecord({"A01", 5, 1.5, QDateTime(QDate(2024, 1, 2), QTime(0, 0))});
        // Loading again picks up the values of the record appended last.
        snap.LoadFromDataSet(&ds);
        QCOMPARE(snap.GetValueByName("CODE"), QVariant(QString("A01")));
        QCOMPARE(snap.GetValueByName("QTY").toInt(), 5);
        QCOMPARE(snap.GetValueByName("DAY").toDateTime().date(), QDate(2024, 1, 2));
    }

    void laterLoadsKeepTheFirstFieldSet()
    {
        DataSet a;
        a.addField("X", FieldType::Integer);
        a.open();
        a.appendRecord({1});
        DataSet b;
        b.addField("X", FieldType::Integer);
        b.addField("Y", FieldType::Integer);
        b.open();
        b.appendRecord({2, 3});

        KxnFields snap;
        // A null data set is accepted and leaves the snapshot empty.
        snap.LoadFromDataSet(nullptr);
        QCOMPARE(snap.Count(), 0);
        snap.LoadFromDataSet(&a);
        // b has X and Y, but only X existed after the first load, so X takes b's value 2 and Y
        // stays unknown.
        snap.LoadFromDataSet(&b);
        QCOMPARE(snap.Count(), 1);
        QCOMPARE(snap.GetValueByName("X").toInt(), 2);
        QVERIFY(!snap.GetValueByName("Y").isValid());
        snap.SetValueByName("Y", 9); // not present: nothing happens
        QCOMPARE(snap.Count(), 1);
        snap.SetValue(0, 7);
        QCOMPARE(snap.GetValue(0).toInt(), 7);
        // An index out of range gives a null field rather than an error.
        QCOMPARE(snap.GetField(-1), nullptr);

        snap.Add("EMPTY");
        QVERIFY(!snap.GetValue(1).isValid()); // an entry without an object reads null
        snap.SetValue(1, 3);
        QVERIFY(!snap.GetValue(1).isValid());
        snap.Clear();
        QCOMPARE(snap.Count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestKxFields)
#include "tst_kxfields.moc"
