// Every door of the orders form checks its operation letter: for a user denied a letter
// (query "I", add "A", edit "U", delete "D", print "P", transfer "R", or restricted to his
// warehouse by "G"), each door that needs it refuses with the record navigator's text and
// shows no row, and every other door works as for a user denied nothing. The doors: the
// record navigator's buttons and keys, the search page's range, the browse page's preview
// and batch buttons, F6, F8, F9, the query window "普通查询" and a record opened by its
// identifier. The form is opened through the launcher, top-level and in an MDI area.
//
// The random walk uses the doors in a random order for a user denied random letters, with
// searches (the search page's range and the browse page's strip), refreshes and deletions
// in between, and with editor lists that another program changes, and checks each step
// against a model of the form (the fixed seeds here; any seed in bench_doorrights).

#include "support_doors.h"
#include "support_doorwalk.h"

#include <QtTest>

class TestDoorRights : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { SetProfile(nullptr); }

    void everyDoorChecksItsLetter_data()
    {
        QTest::addColumn<QString>("door");
        QTest::addColumn<QString>("letter");   // "" denies nothing
        QTest::addColumn<bool>("mdi");
        // In an MDI area: each door for nothing denied, for the letters it asks and for the
        // warehouse right.
        for (const QString &door : Doors::doors())
            for (const QString &letter : QStringList{QString()} + Doors::letters())
                for (const bool mdi : {false, true}) {
                    if (mdi && !letter.isEmpty() && letter != "G" && !Doors::needs(door).contains(letter))
                        continue;
                    QTest::addRow("%s, %s%s", qPrintable(door),
                                  letter.isEmpty() ? "nothing denied" : qPrintable("denied " + letter),
                                  mdi ? ", MDI" : "")
                        << door << letter << mdi;
                }
    }
    void everyDoorChecksItsLetter()
    {
        QFETCH(QString, door);
        QFETCH(QString, letter);
        QFETCH(bool, mdi);
        std::unique_ptr<MdiHost> host(mdi ? new MdiHost : nullptr);   // outlives the process
        DoorsFixture f(letter);
        QVERIFY(f.open(host.get()));
        const QStringList visible = Doors::codes(f.orders, letter == "G");
        QCOMPARE(Doors::shown(f), visible.first());
        QCOMPARE(Doors::use(f, door), Doors::expected(door, letter, visible, f.orders));
        // Whatever the door did, the form shows an order the user may see.
        const QString now = Doors::shown(f);
        QVERIFY2(visible.contains(now) || now == "none", qPrintable(now));
        QVERIFY(f.takeBoxes().isEmpty());
    }

    // Random doors, searches, refreshes and deletions for users denied random letters,
    // each step checked against the model of the form.
    void randomDoorsAgreeWithTheModel_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("denied");   // "?": random letters
        QTest::addColumn<bool>("editorLists"); // "PERMISSION" on, changed by another program
        const QStringList denied{"G", "GD", "?", "?", "GIR", "", "GAUP", "?", "", "G", "?", "GI"};
        for (quint32 seed = 1; seed <= quint32(denied.size()); ++seed) {
            const bool lists = seed > 8;
            QTest::addRow("seed %u, denied %s%s%s", seed, qPrintable(denied.at(seed - 1)),
                          lists ? ", editor lists" : "", seed % 2 == 0 ? ", MDI" : "")
                << seed << (seed % 2 == 0) << denied.at(seed - 1) << lists;
        }
    }
    void randomDoorsAgreeWithTheModel()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, mdi);
        QFETCH(QString, denied);
        QFETCH(bool, editorLists);
        const DoorWalk::Result r = DoorWalk::run(seed, 40, mdi, denied, editorLists);
        QStringList kinds;
        for (auto it = r.kinds.cbegin(); it != r.kinds.cend(); ++it)
            kinds << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        qInfo("%s: %s", qPrintable(r.denied), qPrintable(kinds.join(", ")));
        QVERIFY2(r.mismatches.isEmpty(), qPrintable(r.denied + "\n" + r.mismatches.join(u'\n')));
        QVERIFY(r.steps == 40);
    }
};

QTEST_MAIN(TestDoorRights)
#include "tst_doorrights.moc"
