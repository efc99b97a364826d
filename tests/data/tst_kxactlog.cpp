/*
 * Exercises the activity log against a default database. OpenLog writes a SYSLOG row for the
 * logged-in user and a process number and returns its ERI. LogAction adds SYSLOGACT rows tied to
 * that ERI through MASTERI, and CloseLog fills in ENDTIME. A fixed clock makes every stored time
 * exact. Process 53, an inactive log or a closed connection produce no rows, and ActLog() points
 * at a log only while it exists.
 */
#include "framework/data/rights/KxActLog.h"
#include "platform/sql/SqlStatement.h"
#include "tests/data/support_defaultdb.h"
#include "tests/support/FixedClock.h"

#include <QtTest>

class TestKxActLog : public QObject
{
    Q_OBJECT

    std::unique_ptr<DefaultDbFixture> m_fx;

    int rows(const QString &table) { return GetDBSQLInt(QStringLiteral("SELECT COUNT(*) FROM ") + table); }

private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<DefaultDbFixture>();
        m_fx->exec("CREATE TABLE SYSLOG (ERI VARCHAR(16) PRIMARY KEY, USERID VARCHAR(20), USERNAME VARCHAR(40), "
                   "BGNTIME DATETIME, PROCID INTEGER, DATECATE VARCHAR(4), ENDTIME DATETIME)");
        m_fx->exec("CREATE TABLE SYSLOGACT (ERI VARCHAR(16) PRIMARY KEY, MASTERI VARCHAR(16), BGNTIME DATETIME, "
                   "ACT VARCHAR(20), CONTENT VARCHAR(200))");
        m_fx->sys()->LoginUserId = "tom";
        // The user name carries an apostrophe, so reading it back unchanged checks that the insert
        // keeps such text intact.
        m_fx->sys()->LoginUserName = "O'Brien";
    }
    void cleanup() { m_fx.reset(); }

    void openActionCloseRoundTrip()
    {
        // 5 January: a server reading month-day text in day-month order would store 1 May.
        FixedClock clock(QDateTime(QDate(2026, 1, 5), QTime(13, 14, 15, 678)));
        KxnActLog log;
        QCOMPARE(ActLog(), &log);

        const QString eri = log.OpenLog(12);
        QCOMPARE(eri.size(), 16);
        // Log heads carry table number 66 in their ERI and action rows 67, as the two checks
        // expect.
        QCOMPARE(KxnERI::TableNrOfERI(eri), 66);
        auto row = OpenDBSQL("SELECT * FROM SYSLOG WHERE ERI=:ERI", {eri});
        QVERIFY(row);
        QCOMPARE(row->fieldByName("USERID")->asString(), QString("tom"));
        QCOMPARE(row->fieldByName("USERNAME")->asString(), QString("O'Brien"));
        QCOMPARE(row->fieldByName("PROCID")->asInteger(), 12);
        QCOMPARE(row->fieldByName("DATECATE")->asString(), QString("2601"));
        QCOMPARE(row->fieldByName("BGNTIME")->asDateTime(), QDateTime(QDate(2026, 1, 5), QTime(13, 14, 15, 678)));
        QVERIFY(row->fieldByName("ENDTIME")->isNull());

        const QString content = "a'b; DROP TABLE SYSLOG; --";
        // advance(1000) moves the clock one second, so the action's BGNTIME is one second after
        // the log's.
        clock.advance(1000);
        // The content mixes an apostrophe, a statement separator and a comment marker. It must
        // come back verbatim, and SYSLOG still holds its one row afterwards.
        log.LogAction(eri, "SAVE", content);
        auto act = OpenDBSQL("SELECT * FROM SYSLOGACT WHERE MASTERI=:M", {eri});
        QVERIFY(act);
        QCOMPARE(act->recordCount(), 1);
        QCOMPARE(KxnERI::TableNrOfERI(act->fieldByName("ERI")->asString()), 67);
        QCOMPARE(act->fieldByName("ACT")->asString(), QString("SAVE"));
        QCOMPARE(act->fieldByName("CONTENT")->asString(), content);
        QCOMPARE(act->fieldByName("BGNTIME")->asDateTime(), QDateTime(QDate(2026, 1, 5), QTime(13, 14, 16, 678)));
        QCOMPARE(rows("SYSLOG"), 1);

        // CloseLog stamps ENDTIME from the clock at the time of the call, not at open.
        clock.set(QDateTime(QDate(2026, 5, 13), QTime(8, 0)));
        log.CloseLog(eri);
        QCOMPARE(GetDBSQLDateTime("SELECT ENDTIME FROM SYSLOG WHERE ERI=:ERI", {eri}),
                 QDateTime(QDate(2026, 5, 13), QTime(8, 0)));
    }

    void process53IsNeverLogged()
    {
        KxnActLog log;
        QStringList statements;
        // Every SQL statement issued while the hook lives is collected, so an empty list proves
        // process 53 runs no statement at all, not merely that it adds no rows.
        SqlHookListener hook([&](const SqlStatementEvent &e) { statements << e.sql; });
        QCOMPARE(log.OpenLog(53), QString("IGNORE"));
        log.LogAction("IGNORE", "SAVE", "x");
        log.CloseLog("IGNORE");
        QVERIFY2(statements.isEmpty(), qPrintable(statements.join('\n')));
        QCOMPARE(rows("SYSLOG"), 0);
        QCOMPARE(rows("SYSLOGACT"), 0);
    }

    void inactiveOrDisconnectedWritesNothing()
    {
        KxnActLog log;
        // While the log is inactive, and later while the connection is closed, OpenLog returns an
        // empty string and LogAction writes nothing.
        log.SetActive(false);
        QCOMPARE(log.OpenLog(12), QString());
        log.LogAction("0000000000000001", "SAVE", "x");
        log.SetActive(true);
        m_fx->db()->close();
        QCOMPARE(log.OpenLog(12), QString());
        log.LogAction("0000000000000001", "SAVE", "x");
        m_fx->db()->open();
        QCOMPARE(rows("SYSLOG"), 0);
        QCOMPARE(rows("SYSLOGACT"), 0);
    }

    void noGlobalWithoutObject()
    {
        {
            KxnActLog log;
        }
        QCOMPARE(ActLog(), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestKxActLog)
#include "tst_kxactlog.moc"
