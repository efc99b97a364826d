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

#include "framework/core/env/KXSysInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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
        QTest::addColumn<bool>("launcherHook");   // denied through the launcher's rights hook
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
                        << door << letter << mdi << false;
                }
        // A host that denies through the launcher's hook and keeps no rights line: each door
        // refuses what the record navigator refuses.
        for (const QString &door : Doors::doors())
            for (const QChar letter : Doors::needs(door))
                QTest::addRow("%s, denied %s, launcher hook", qPrintable(door), qPrintable(QString(letter)))
                    << door << QString(letter) << false << true;
    }
    void everyDoorChecksItsLetter()
    {
        QFETCH(QString, door);
        QFETCH(QString, letter);
        QFETCH(bool, mdi);
        QFETCH(bool, launcherHook);
        std::unique_ptr<MdiHost> host(mdi ? new MdiHost : nullptr);   // outlives the process
        DoorsFixture f(letter);
        if (launcherHook)
            f.denyThroughLauncher();
        QVERIFY(f.open(host.get()));
        const QStringList visible = Doors::codes(f.orders, letter == "G");
        QCOMPARE(Doors::shown(f), visible.first());
        QCOMPARE(Doors::use(f, door), Doors::expected(door, letter, visible, f.orders));
        // Whatever the door did, the form shows an order the user may see.
        const QString now = Doors::shown(f);
        QVERIFY2(visible.contains(now) || now == "none", qPrintable(now));
        QVERIFY(f.takeBoxes().isEmpty());
    }

    // The browse grid's barcode items print labels: a user denied the print right is
    // refused as the record navigator's print button refuses him and no label file is
    // written, whether the rights object or the launcher's hook denies it.
    void barcodeItemsAskThePrintRight_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("denial");   // "", "rights object" or "launcher hook"
        for (const char *item : {"条码打印(直接打印)", "条码打印(设计)"})
            for (const char *denial : {"", "rights object", "launcher hook"})
                QTest::addRow("%s, %s", item, *denial ? denial : "nothing denied") << QString(item) << QString(denial);
    }
    void barcodeItemsAskThePrintRight()
    {
        QFETCH(QString, item);
        QFETCH(QString, denial);
        QTemporaryDir labels;
        QVERIFY(labels.isValid());
        DoorsFixture f(denial.isEmpty() ? QString() : QStringLiteral("P"), 6,
                       {{"BARCODE_ACTIVE", "1"}, {"BARCODE_SUPPORT_TBLS", "ORDERS"}, {"BARCODE_CSV_PATH", labels.path()}});
        if (denial == "launcher hook")
            f.denyThroughLauncher();
        QFile ini(QDir(f.fx.sys()->GetExePath()).filePath("Barcode.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Barcode]\r\nMainExe=/bin/true\r\n");
        ini.close();
        QVERIFY(f.open());
        QCOMPARE(Doors::showBrowsePage(f), QString());
        KxnDBGrid *grid = f.form->Panels->Browse->MasterGrid();
        QVERIFY(grid);
        grid->view()->selectAll();
        QAction *action = grid->LayoutMenu() ? NavMenuItem(grid->LayoutMenu(), item) : nullptr;
        QVERIFY(action && action->isEnabled());
        KxnDBBrwPanel::SetCopiesAsker([](QWidget *, int &copies) {
            copies = 1;
            return true;
        });
        f.takeBoxes();
        action->trigger();
        KxnDBBrwPanel::SetCopiesAsker({});
        const QStringList boxes = f.takeBoxes();
        const QStringList written = QDir(labels.path()).entryList(QDir::Files);
        if (denial.isEmpty()) {
            QVERIFY2(!boxes.contains(Doors::refusal("P")), qPrintable(boxes.join(u'|')));
            QVERIFY2(!written.isEmpty(), qPrintable(boxes.join(u'|')));
        } else {
            QCOMPARE(boxes, QStringList{Doors::refusal("P")});
            QCOMPARE(written, QStringList());
        }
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
