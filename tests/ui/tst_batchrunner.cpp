// A batch command over the selected records: the percentages, the log texts, a command
// emptied by the owner, the abort flag, a record that is gone and one whose command
// fails in the middle (collected and reported, the batch goes on), the parsing of the
// function-button lines.

#include "framework/ui/panels/KxBatchRunner.h"
#include "framework/ui/panels/KxBrwPanelBtnCmd.h"
#include "platform/vcl/DataSetTypes.h"

#include <QtTest>

class TestBatchRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three records give the percentages 25, 50 and 75, even steps that stop short of 100. Log is
    // called for every record with the command as given, E2 included, even though the owner then
    // empties E2's command. An emptied command is a skip, not a failure: only two commands run,
    // Done counts 2 and the report stays empty.
    void percentagesLogAndCommands()
    {
        KxBatchRunner run;
        QStringList log, executed;
        QList<int> percentages;
        run.Locate = [](const QString &) { return true; };
        run.Log = [&log](const QString &eri, const QString &cmd) { log << QString("[%1] %2").arg(eri, cmd); };
        // OnAction gets the command by reference, so clearing it here is how the owner drops one
        // record. The third argument, the abort flag, is left alone.
        run.OnAction = [&percentages](QString &cmd, int pct, bool &) {
            percentages << pct;
            if (pct == 50)
                cmd.clear();   // the owner skips the second record
        };
        QString current;
        run.Execute = [&executed](const QString &cmd) { executed << cmd; };
        // Run returns true when the batch was not aborted.
        QVERIFY(run.Run({"E1", "E2", "E3"}, "BATCHDELETE"));
        QCOMPARE(percentages, (QList<int>{25, 50, 75}));
        QCOMPARE(log, (QStringList{"[E1] BATCHDELETE", "[E2] BATCHDELETE", "[E3] BATCHDELETE"}));
        QCOMPARE(executed.size(), 2);
        QCOMPARE(run.Done(), 2);
        QVERIFY(run.Report().isEmpty());
    }

    // For each batch size from 1 to 39, the last record's percentage stays below 100. With a
    // single record the only step is the midpoint, 50.
    void lastRecordNeverReportsHundred()
    {
        for (int n = 1; n < 40; ++n)
            QVERIFY(KxBatchRunner::Percentage(n - 1, n) < 100);
        QCOMPARE(KxBatchRunner::Percentage(0, 1), 50);
    }

    // The first record arrives at 25 and runs. The second arrives at 50, and the owner raises
    // abort before its command runs. So exactly one command executes and Run returns false.
    void abortStops()
    {
        KxBatchRunner run;
        int executed = 0;
        run.OnAction = [](QString &, int pct, bool &abort) { abort = pct > 40; };
        run.Execute = [&executed](const QString &) { ++executed; };
        QVERIFY(!run.Run({"E1", "E2", "E3"}, "X"));
        QCOMPARE(executed, 1);
    }

    // Locate stores the current record in `at`, so Check and Execute can tell which record they
    // are working on. GONE fails Locate, E4 is refused by Check, and E2's command throws. All
    // three are collected, and E5 still runs after them. Run still returns true because nothing
    // aborted.
    void failuresAreCollectedAndTheBatchGoesOn()
    {
        KxBatchRunner run;
        QStringList executedOn;
        QString at;
        run.Locate = [&at](const QString &eri) {
            at = eri;
            return eri != "GONE";
        };
        // A non-empty return is the reason for refusing the record, and it is copied into the
        // report as given.
        run.Check = [&at](const QString &) { return at == "E4" ? QString("只有制单人才可删除或修改") : QString(); };
        run.Execute = [&at, &executedOn](const QString &) {
            // A kx::EDatabaseError thrown mid-command is caught per record, and its message
            // becomes that record's line in the report.
            if (at == "E2")
                throw kx::EDatabaseError("资料已被 订单明细 使用，不得删除！");
            executedOn << at;
        };
        QVERIFY(run.Run({"E1", "E2", "GONE", "E4", "E5"}, "BATCHDELETE"));
        QCOMPARE(executedOn, (QStringList{"E1", "E5"}));
        QCOMPARE(run.Failures().size(), 3);
        const QString report = run.Report();
        // The report opens with the number of records left unprocessed, followed by one "[ERI]
        // reason" line per failure.
        QVERIFY(report.startsWith("3 笔资料未处理"));
        QVERIFY(report.contains("[E2] 资料已被 订单明细 使用，不得删除！"));
        QVERIFY(report.contains("[GONE] 资料已不存在"));
        QVERIFY(report.contains("[E4] 只有制单人才可删除或修改"));
    }

    // A button line is name=caption, then an optional kind and command, each trimmed. A trailing
    // empty command still counts as having one, with kind 0. A line without '=' fails to parse.
    void buttonLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("hasCommand");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("command");
        QTest::newRow("caption only") << "A=Cap" << true << "A" << "Cap" << false << 0 << "";
        QTest::newRow("trimmed") << "B=Cap, 1 ,BATCHDELETE " << true << "B" << "Cap" << true << 1 << "BATCHDELETE";
        QTest::newRow("kind 0") << "C= 汇出 ,0," << true << "C" << "汇出" << true << 0 << "";
        QTest::newRow("no equals") << "D" << false << "" << "" << false << 0 << "";
    }

    void buttonLines()
    {
        QFETCH(QString, line);
        QString name, caption;
        bool hasCommand = false;
        KxnDBBrwPanelBtnCmd cmd;
        // QTEST compares Parse's result with the row's "ok" column. The same column is then
        // fetched so the field checks can be skipped on a failed parse.
        QTEST(KxnDBBrwPanelBtnCmd::Parse(line, name, caption, hasCommand, cmd), "ok");
        QFETCH(bool, ok);
        if (!ok)
            return;
        QTEST(name, "name");
        QTEST(caption, "caption");
        QTEST(hasCommand, "hasCommand");
        QTEST(cmd.Kind, "kind");
        QTEST(cmd.Command, "command");
    }
};

QTEST_GUILESS_MAIN(TestBatchRunner)
#include "tst_batchrunner.moc"
