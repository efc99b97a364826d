/*
 * Tests how KxnDataLink forwards dataset events, and the owner-wide helpers that act on every
 * dataset reached through a DataSource owned by an object. FlaggedDataSet adds isFalseState and
 * isOpMaster as Qt properties, which the code under test reads by name. The first test checks that
 * callbacks receive the link's owner as sender and that all events stop while isFalseState is
 * true. The second test checks that datasets marked isOpMaster are skipped when auto-calculated
 * fields are disabled. It also checks that AutoOpenDataSets opens a dataset itself only when that
 * dataset has no message object.
 */
#include "framework/data/util/KXDButil.h"
#include "framework/data/controller/KxnDataLink.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QtTest>

using namespace kx;

// A dataset with the framework queries' in-place refresh flag.
class FlaggedDataSet : public DataSet
{
    Q_OBJECT
    Q_PROPERTY(bool isFalseState MEMBER m_falseState)
    Q_PROPERTY(bool isOpMaster MEMBER m_opMaster)
public:
    using DataSet::DataSet;
    // Read through the isFalseState property. While it is true, the link reports no events at all,
    // including for close, open, append and post.
    bool m_falseState = false;
    // Read through the isOpMaster property. A dataset with it set keeps autoCalcFields on when
    // DisableAutoCalcFields runs.
    bool m_opMaster = false;
};

class TestKxnDataLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eventsFallSilentWhileFalseState()
    {
        QObject owner;
        FlaggedDataSet ds;
        Field *name = ds.addField("NAME", FieldType::String, 10);
        DataSource src;
        src.setDataSet(&ds);
        KxnDataLink link(&owner);
        QStringList events;
        link.OnActiveChanged = [&](QObject *sender, KxnDataLink *l) {
            // The sender is the owner passed to the link's constructor, not the dataset or the
            // data source.
            QCOMPARE(sender, &owner);
            QCOMPARE(l, &link);
            events << "active";
        };
        link.OnEditingChanged = [&](QObject *, KxnDataLink *) { events << "editing"; };
        link.OnDataSetChanged = [&](QObject *, KxnDataLink *) { events << "dataset"; };
        // The changed field is passed when there is one, and a null field gives "record:" with no
        // name.
        link.OnRecordChanged = [&](QObject *, Field *f) { events << "record:" + (f ? f->fieldName() : QString()); };
        link.setDataSource(&src);
        ds.open();
        QVERIFY(events.contains("active"));
        events.clear();
        ds.append();
        name->setAsString("x");
        QVERIFY(events.contains("editing"));
        QVERIFY(events.contains("record:NAME"));
        ds.post();

        events.clear();
        // The flag is set before close, so events from reopening are suppressed as well as those
        // from editing.
        ds.m_falseState = true;
        ds.close();
        ds.open();
        ds.append();
        name->setAsString("y");
        ds.post();
        // On failure, the message lists whichever events slipped through.
        QVERIFY2(events.isEmpty(), qPrintable(events.join(',')));
    }

    void ownerWideSwitches()
    {
        QObject owner;
        auto *plain = new FlaggedDataSet(&owner);
        plain->addField("A", FieldType::Integer);
        auto *master = new FlaggedDataSet(&owner);
        master->m_opMaster = true;
        (new DataSource(&owner))->setDataSet(plain);
        (new DataSource(&owner))->setDataSet(master);

        DisableAutoCalcFields(&owner);
        QVERIFY(!plain->autoCalcFields());
        QVERIFY(master->autoCalcFields());
        EnableAutoCalcFields(&owner);
        QVERIFY(plain->autoCalcFields());
        DisableLookupQueries(&owner);
        // DisableLookupQueries records its switch as the dynamic property isActiveLookupQuery on
        // each dataset.
        QCOMPARE(plain->property("isActiveLookupQuery"), QVariant(false));

        // A dataset with a message object is asked to open itself; one without is opened.
        int asked = 0;
        // Parenting the message object to master is what makes AutoOpenDataSets send it AUTOOPEN
        // instead of opening it. The name is compared without regard to case.
        new KxnMsgObj(master, [&asked](KxnMsgObj *, QObject *, const QString &msg, const QVariant &, int &) {
            if (msg.compare(QLatin1String(KxMsg::AUTOOPEN), Qt::CaseInsensitive) == 0)
                ++asked;
        });
        AutoOpenDataSets(&owner);
        QVERIFY(plain->active());
        QVERIFY(!master->active());
        // The plain dataset is opened directly, while master receives exactly one AUTOOPEN message
        // and stays closed.
        QCOMPARE(asked, 1);
    }
};

QTEST_GUILESS_MAIN(TestKxnDataLink)
#include "tst_kxndatalink.moc"
