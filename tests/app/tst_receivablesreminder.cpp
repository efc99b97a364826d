/*
 * Tests ReceivablesReminder against a fresh temporary catalogue pair for each test: con1 holds the
 * EVENTS queue and the SMSREMINDRUN record of the last run day, and con2 holds SYSCTRL, customers,
 * SENDCUST and bills. Each test fixes time with FixedClock, seeds rows through the SmsCatalogues
 * helpers, then drives the reminder through SendReminders, tick, BuildReminderText or amountText.
 * It checks the queued EVENTS rows, the logMessage signal and the recorded day. The covered
 * behaviour is customer selection, template text, amount formatting, one run per day across
 * restarts, and the all-or-nothing handling of errors.
 */
#include <QtTest>

#include "app/ReceivablesReminder.h"
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/boxes/fmMsgBox.h"
#include "tests/app/SmsCatalogues.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempCatalogue.h"
#include "platform/sql/SqlStatement.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace SmsCatalogues;

namespace {

// Every fixture is dated relative to kToday; kAt10 falls inside the 10:00 send minute that init
// sets.
const QDate kToday(2024, 5, 1);
const QDateTime kAt10(kToday, QTime(10, 0, 0));

// Distinct identifiers shaped like the framework's, table 9999.
ReceivablesReminder::EriGenerator counterEri()
{
    // The counter lives in a shared_ptr so that copies of the lambda advance one count. Calls
    // yield the suffixes 0001, 0002 and so on, padded to four digits. Distinct values matter
    // because a repeated ERI makes a later insert fail.
    auto n = std::make_shared<int>(0);
    return [n] { return QStringLiteral("7PR0000ZZZZZ%1").arg(++*n, 4, 10, QLatin1Char('0')); };
}

// A phone queued twice would keep only its last CONTENT here, so tests also compare the returned
// count or eventCount.
QMap<QString, QString> queuedByPhone()
{
    QMap<QString, QString> rows;
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("con1")));
    q.exec(QStringLiteral("SELECT MSGPHONE,CONTENT FROM EVENTS"));
    while (q.next())
        rows.insert(q.value(0).toString(), q.value(1).toString());
    return rows;
}

} // namespace

// m_cat and m_rem are rebuilt by init and torn down by cleanup, so no state carries over between
// tests.
class TestReceivablesReminder : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempCatalogue> m_cat;
    std::unique_ptr<ReceivablesReminder> m_rem;

    // The day of the last run as the catalogue records it ("" without a record).
    static QString recordedDay()
    {
        // A null scalar, when no row exists yet, converts to an empty string.
        return scalar(QStringLiteral("con1"), QStringLiteral("SELECT LASTRUN FROM SMSREMINDRUN WHERE PROJ='LORAMI'"))
            .toString();
    }

    void setSysCtrl(const QVariant &isStop, const QVariant &masg)
    {
        // SYSCTRL is emptied first so the single inserted row is the one the reminder reads.
        // ISSTOP is the stop switch and MASG is the message template.
        exec(QStringLiteral("con2"), QStringLiteral("DELETE FROM SYSCTRL"));
        exec(QStringLiteral("con2"), QStringLiteral("INSERT INTO SYSCTRL (ISSTOP,MASG) VALUES (?,?)"), {isStop, masg});
    }

private Q_SLOTS:
    void init()
    {
        // The catalogue is created before the reminder, so the reminder never sees missing tables.
        m_cat = std::make_unique<TempCatalogue>();
        create(*m_cat);
        m_rem = std::make_unique<ReceivablesReminder>();
        m_rem->setProject(QStringLiteral("LORAMI"));
        m_rem->setSendTime(QStringLiteral("10:00"));
        m_rem->setEriGenerator(counterEri());
    }

    void cleanup()
    {
        // The reminder is destroyed before close() and before the catalogue is dropped, so it
        // never outlives its connections.
        m_rem.reset();
        close();
        m_cat.reset();
    }

    void projectAndStopSwitch_data()
    {
        QTest::addColumn<QString>("proj");
        QTest::addColumn<QVariant>("isStop");
        QTest::addColumn<int>("rows");
        // Only the exact project LORAMI queues, and only when ISSTOP is not 1; 2 and NULL do not
        // stop it. The lowercase name and the empty project queue nothing.
        QTest::newRow("LORAMI, ISSTOP 0") << "LORAMI" << QVariant(0) << 1;
        QTest::newRow("LORAMI, ISSTOP 2") << "LORAMI" << QVariant(2) << 1;
        QTest::newRow("LORAMI, ISSTOP NULL") << "LORAMI" << QVariant() << 1;
        QTest::newRow("LORAMI, ISSTOP 1") << "LORAMI" << QVariant(1) << 0;
        QTest::newRow("lorami") << "lorami" << QVariant(0) << 0;
        QTest::newRow("no project") << "" << QVariant(0) << 0;
    }
    void projectAndStopSwitch()
    {
        QFETCH(QString, proj);
        QFETCH(QVariant, isStop);
        QFETCH(int, rows);
        FixedClock clock(kAt10);
        setSysCtrl(isStop, QString());
        addCustomer("C01", "ABC", "13900000001", 1, kToday);
        addBill("C01", "100", "0", kToday, 0);
        m_rem->setProject(proj);
        // The return value of SendReminders must match the rows actually written to EVENTS.
        QCOMPARE(m_rem->SendReminders(), rows);
        QCOMPARE(eventCount(), rows);
    }

    // Which customers get a row, and with what amount; through the SQLite driver
    // and through ODBC (the SQL Server code path, with decimals as text).
    void customerSelection_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("cents");
        // The engine travels as int because QTest columns need a registered type.
        QTest::newRow("QSQLITE") << int(SqlEngine::SQLite) << true;
        // The SQLite ODBC driver types a computed column by its first value, so
        // fractions after whole amounts would be cut: that case runs on QSQLITE only.
        QTest::newRow("ODBC") << int(SqlEngine::OdbcSQLite) << false;
    }
    void customerSelection()
    {
        QFETCH(int, engine);
        QFETCH(bool, cents);
        // For ODBC, both catalogues are reopened under the same connection names, so the
        // reminder's statements go through that driver.
        if (engine != int(SqlEngine::SQLite)) {
            close();
            m_cat->open(QStringLiteral("TOVIN"), QStringLiteral("con1"), SqlEngine(engine));
            m_cat->open(QStringLiteral("ACC"), QStringLiteral("con2"), SqlEngine(engine));
        }
        QList<SqlStatementEvent> statements;
        // Every statement is captured with its SQL, bindings and success flag for the checks at
        // the end of the test.
        SqlHookListener listener([&](const SqlStatementEvent &e) { statements.append(e); });
        FixedClock clock(kAt10);
        const QDate tomorrow = kToday.addDays(1);
        // The template P1:P3 turns each CONTENT into "abbreviation:amount", which keeps the
        // expected map readable.
        setSysCtrl(0, QStringLiteral("P1:P3"));
        // OWES sums 100 + (50 − 20) = 130. The bill dated tomorrow and the closed one are left
        // out.
        addCustomer("C01", "OWES", "13900000001", 1, kToday.addDays(-30));
        addBill("C01", "100", "0", kToday, 0);          // billed today: counts
        addBill("C01", "50", "20", kToday.addDays(-3), 0);
        addBill("C01", "999", "0", tomorrow, 0);        // after today: not yet owed
        addBill("C01", "500", "0", kToday, 1);          // closed bill
        // PAID nets to 0 and CREDIT to 50 − 80 = −30, NOTEL has no phone, and LATER's customer
        // date is after today. None of them gets a row.
        addCustomer("C02", "PAID", "13900000002", 1, kToday);
        addBill("C02", "100", "100", kToday, 0);
        addCustomer("C03", "CREDIT", "13900000003", 1, kToday);
        addBill("C03", "50", "80", kToday, 0);
        addCustomer("C04", "NOTEL", "", 1, kToday);
        addBill("C04", "100", "0", kToday, 0);
        addCustomer("C05", "LATER", "13900000005", 1, tomorrow);
        addBill("C05", "100", "0", kToday, 0);
        addCustomer("C06", "TWO", "13900000016", 1, kToday);   // two rows marked for sending
        addCustomer("C06X", "-", "13900000006", 1, kToday);
        // Moving C06X's SENDCUST row onto C06 and deleting C06X's customer gives C06 two marked
        // rows. The test expects one EVENTS row for C06, at the phone ending 006.
        exec("con2", "UPDATE SENDCUST SET CUST='C06' WHERE CUST='C06X'");
        exec("con2", "DELETE FROM CUSTOMER WHERE CODE='C06X'");
        addBill("C06", "10", "0", kToday, 0);
        // OFF has its only SENDCUST row unmarked, so nothing is queued.
        addCustomer("C07", "OFF", "13900000007", 0, kToday);
        addBill("C07", "100", "0", kToday, 0);
        addCustomer("C08", "MIXED", "13800000008", 0, kToday);  // phone of the row not marked is ignored
        addCustomer("C08X", "-", "13900000008", 1, kToday);
        // Only C08's marked row, the one ending 008, supplies the phone.
        exec("con2", "UPDATE SENDCUST SET CUST='C08' WHERE CUST='C08X'");
        exec("con2", "DELETE FROM CUSTOMER WHERE CODE='C08X'");
        addBill("C08", "8", "0", kToday, 0);
        addCustomer("C09", "NULLS", "13900000009", 1, kToday);
        // A NULL received amount counts as 0 and a NULL closed flag as open, giving 70.
        addBill("C09", "70", QVariant(), kToday, QVariant());   // open bill, nothing received
        // 0.1 + 0.2 must read 0.3, not a binary-float tail.
        if (cents) {
            addCustomer("C10", "CENTS", "13900000010", 1, kToday);
            addBill("C10", "0.1", "0", kToday, 0);
            addBill("C10", "0.2", "0", kToday, 0);
        }
        // NOBILL has no bills and gets no row. SHORT's phone has ten digits and must be logged
        // instead of queued.
        addCustomer("C11", "NOBILL", "13900000011", 1, kToday);
        addCustomer("C12", "SHORT", "1390000012", 1, kToday);   // the poll would never send it
        addBill("C12", "10", "0", kToday, 0);
        QSignalSpy log(m_rem.get(), &ReceivablesReminder::logMessage);

        // The sum is OWES, TWO, MIXED, NULLS and, when the cents row runs, CENTS.
        QCOMPARE(m_rem->SendReminders(), cents ? 5 : 4);
        QMap<QString, QString> expected{
            {"13900000001", "OWES:130"},
            {"13900000006", "TWO:10"},
            {"13900000008", "MIXED:8"},
            {"13900000009", "NULLS:70"},
        };
        if (cents)
            expected.insert("13900000010", "CENTS:0.3");
        QCOMPARE(queuedByPhone(), expected);
        // The first line names the skipped C12 and the second reports the queued count.
        QCOMPARE(log.count(), 2);
        QVERIFY(log.at(0).at(0).toString().contains("C12"));
        QVERIFY(log.at(1).at(0).toString().contains(cents ? "5" : "4"));

        // Today's date is bound, never written into the statement.
        const auto customerQuery = std::find_if(statements.cbegin(), statements.cend(), [](const SqlStatementEvent &e) {
            return e.sql.contains(QLatin1String("FROM CUSTOMER A"));
        });
        QVERIFY(customerQuery != statements.cend());
        QVERIFY(customerQuery->ok);
        // The year of kToday would appear if the date were spliced into the SQL text.
        QVERIFY(!customerQuery->sql.contains(QLatin1String("2024")));
        // Exactly two bindings, both today, in that order.
        QCOMPARE(customerQuery->bindings, QVariantList({kToday, kToday}));
    }

    void queuedRowLayout()
    {
        // The seconds of the clock must reach ACTTIME.
        FixedClock clock(QDateTime(kToday, QTime(10, 0, 7)));
        setSysCtrl(0, QString());
        // The spaces around the phone must be trimmed, as checked at MSGPHONE.
        addCustomer("C01", "ABC", " 13900000001 ", 1, kToday);
        addBill("C01", "100", "0", kToday, 0);
        m_rem->setEriGenerator([] { return QStringLiteral("7PR00006ZGQE5000"); });
        QCOMPARE(m_rem->SendReminders(), 1);
        QSqlQuery q(QSqlDatabase::database("con1"));
        QVERIFY(q.exec("SELECT ERI,ACTIVE,ACTTIME,PRIORITY,REFCNT,SNDDB,SNDUSR,CONTENT,DESCRIPTION,"
                       "SENDMSG,NEEDSHTMSG,eTYPE,MSGPHONE,EXPTIME FROM EVENTS"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("7PR00006ZGQE5000"));
        QCOMPARE(q.value(1).toInt(), 1);
        // ACTTIME is the clock's time as two-digit year, month, day, hour, minute and second,
        // seconds included.
        QCOMPARE(q.value(2).toString(), QStringLiteral("240501100007"));
        QCOMPARE(q.value(3).toInt(), 0);
        QCOMPARE(q.value(4).toInt(), 0);
        QCOMPARE(q.value(5).toString(), QStringLiteral("0005"));
        QCOMPARE(q.value(6).toString(), QString());
        QCOMPARE(q.value(7).toString(),
                 QStringLiteral("亲爱的ABC:您好，于2024/05/01日您需缴付账款100元，请尽快支付，谢谢！"));
        QCOMPARE(q.value(8).toString(), QStringLiteral("系统短信"));
        QCOMPARE(q.value(9).toInt(), 0);
        QCOMPARE(q.value(10).toInt(), 1);
        QCOMPARE(q.value(11).toInt(), 0);
        QCOMPARE(q.value(12).toString(), QStringLiteral("13900000001"));
        // EXPTIME is left NULL and exactly one row exists.
        QVERIFY(q.value(13).isNull());
        QVERIFY(!q.next());
    }

    void templateText_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("abbr");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("expected");
        // P1 becomes the abbreviation, P2 the date followed by 日, P3 the amount; P4 is left as
        // written.
        QTest::newRow("template") << "P1欠款P3元" << "ABC" << "1234.5" << "ABC欠款1234.5元";
        QTest::newRow("no template") << "" << "ABC" << "100"
                                     << "亲爱的ABC:您好，于2024/05/01日您需缴付账款100元，请尽快支付，谢谢！";
        QTest::newRow("all three") << "P2 P1 P3 P4" << "X" << "5" << "2024/05/01日 X 5 P4";
        // The placeholders are replaced in order over the whole text, so text brought in by P1 is
        // searched again: "P1" becomes "AP2BP3", then A, the date and BP3, then A, the date, B and
        // 7.
        QTest::newRow("P1 text searched again") << "P1" << "AP2BP3" << "7" << "A2024/05/01日B7";
    }
    void templateText()
    {
        QFETCH(QString, templ);
        QFETCH(QString, abbr);
        QFETCH(QString, amount);
        QFETCH(QString, expected);
        FixedClock clock(kAt10);
        setSysCtrl(0, templ);
        // BuildReminderText reads MASG from SYSCTRL and the date from the fixed clock.
        QCOMPARE(m_rem->BuildReminderText(abbr, amount), expected);
    }

    // The amount goes from the database into the text without a binary-float tail.
    void templateThroughDatabase()
    {
        FixedClock clock(kAt10);
        setSysCtrl(0, QStringLiteral("P1欠款P3元"));
        addCustomer("C01", "ABC", "13900000001", 1, kToday);
        // The amount is stored as text, summed by the database and read back.
        addBill("C01", "1234.5", "0", kToday, 0);
        QCOMPARE(m_rem->SendReminders(), 1);
        QCOMPARE(queuedByPhone().value("13900000001"), QStringLiteral("ABC欠款1234.5元"));
    }

    void amountText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("positive");
        // Trailing fractional zeros are dropped: "1234.50" gives 1234.5 and "100.00" gives 100.
        QTest::newRow("decimal text") << QVariant("1234.50") << "1234.5" << true;
        QTest::newRow("whole decimal") << QVariant("100.00") << "100" << true;
        QTest::newRow("integer") << QVariant(100) << "100" << true;
        QTest::newRow("double") << QVariant(1234.5) << "1234.5" << true;
        QTest::newRow("double sum") << QVariant(0.1 + 0.2) << "0.3" << true;
        QTest::newRow("zero") << QVariant("0.00") << "0" << false;
        QTest::newRow("negative") << QVariant("-30") << "-30" << false;
        // Null and unparsable values read as "0" and are not positive; zero and negative amounts
        // keep their text but are not positive either.
        QTest::newRow("null") << QVariant() << "0" << false;
        QTest::newRow("garbage") << QVariant("abc") << "0" << false;
    }
    void amountText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(bool, positive);
        // The flag is seeded with the opposite value, so the comparison proves amountText writes
        // it.
        bool isPositive = !positive;
        QCOMPARE(ReceivablesReminder::amountText(value, &isPositive), text);
        QCOMPARE(isPositive, positive);
    }

    // Ticks inside and around the set minute run the reminder once.
    void oneRunPerDay()
    {
        setSysCtrl(0, QString());
        addCustomer("C01", "ABC", "13900000001", 1, kToday);
        addBill("C01", "100", "0", kToday, 0);
        FixedClock clock(QDateTime(kToday, QTime(9, 59, 30)));
        // At 09:59:30 the send minute has not come, so tick returns false and queues nothing.
        QVERIFY(!m_rem->tick());
        QCOMPARE(eventCount(), 0);
        clock.set(QDateTime(kToday, QTime(10, 0, 29)));
        // A tick inside the minute runs and queues the one row.
        QVERIFY(m_rem->tick());
        QCOMPARE(eventCount(), 1);
        clock.set(QDateTime(kToday, QTime(10, 0, 59)));
        // A later tick in the same minute, or later that day, is refused because the run day is
        // already held in memory.
        QVERIFY(!m_rem->tick());
        clock.set(QDateTime(kToday, QTime(15, 0, 0)));
        QVERIFY(!m_rem->tick());
        QCOMPARE(eventCount(), 1);
        QCOMPARE(m_rem->lastRunDate(), kToday);
        // The next day runs again, also when its first tick comes late.
        clock.set(QDateTime(kToday.addDays(1), QTime(10, 1, 2)));
        // The first tick of the next day runs even though it comes after the send minute.
        QVERIFY(m_rem->tick());
        QCOMPARE(eventCount(), 2);
    }

    // The day of the run survives a restart through the catalogue the rows went to; the
    // settings file is read, never written.
    void restartWithinTheMinute()
    {
        setSysCtrl(0, QString());
        addCustomer("C01", "ABC", "13900000001", 1, kToday);
        addBill("C01", "100", "0", kToday, 0);
        QTemporaryDir dir;
        const QString ini = dir.filePath("QuorMsg.ini");
        // The settings file carries SETTIME and SendUser but no run day, so the day can only come
        // from SMSREMINDRUN.
        const QByteArray settings = "[Server]\r\nSendUser=u\r\nSETTIME=10:00\r\n";
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(settings);
        }
        FixedClock clock(QDateTime(kToday, QTime(10, 0, 10)));
        m_rem->setIniFileName(ini);
        QVERIFY(m_rem->tick());
        QCOMPARE(eventCount(), 1);
        // The day is recorded in ISO form, year-month-day.
        QCOMPARE(recordedDay(), QStringLiteral("2024-05-01"));

        ReceivablesReminder restarted;
        restarted.setProject("LORAMI");
        restarted.setEriGenerator(counterEri());
        restarted.setIniFileName(ini);
        QSignalSpy log(&restarted, &ReceivablesReminder::logMessage);
        clock.set(QDateTime(kToday, QTime(10, 0, 40)));
        // The restarted instance's first tick returns true, reads today from SMSREMINDRUN and
        // queues nothing.
        QVERIFY(restarted.tick());   // asks the catalogue once
        QCOMPARE(restarted.lastRunDate(), kToday);
        QVERIFY(!restarted.tick());
        QCOMPARE(eventCount(), 1);
        // Finding the day already recorded is not logged.
        QCOMPARE(log.count(), 0);

        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file must be byte-identical afterwards.
        QCOMPARE(f.readAll(), settings);
    }

    // What an earlier version kept in the settings file counts while the catalogue has no
    // record: today's run done there is not queued again after the update.
    void dayKeptInTheSettingsFileByAnEarlierVersion_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("clockLine");
        // A kept day equal to today suppresses the run. Yesterday and an unparsable value do not.
        // A day after today runs and logs the one line containing the clock text counted below.
        QTest::newRow("today") << "2024-05-01" << 0 << false;
        QTest::newRow("yesterday") << "2024-04-30" << 1 << false;
        QTest::newRow("ten years ahead") << "2034-12-13" << 1 << true;
        QTest::newRow("not a date") << "13/12/2034" << 1 << false;
    }
    void dayKeptInTheSettingsFileByAnEarlierVersion()
    {
        QFETCH(QString, kept);
        QFETCH(int, rows);
        QFETCH(bool, clockLine);
        setSysCtrl(0, QString());
        addCustomer("C01", "ABC", "13900000001", 1, kToday);
        addBill("C01", "100", "0", kToday, 0);
        QTemporaryDir dir;
        const QString ini = dir.filePath("QuorMsg.ini");
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The day is kept under the key LastRemindDate in the Server section.
            f.write("[Server]\r\nLastRemindDate=" + kept.toLatin1() + "\r\n");
        }
        m_rem->setIniFileName(ini);
        QSignalSpy log(m_rem.get(), &ReceivablesReminder::logMessage);
        FixedClock clock(kAt10);
        QVERIFY(m_rem->tick());
        QCOMPARE(eventCount(), rows);
        QCOMPARE(m_rem->lastRunDate(), kToday);
        int clockLines = 0;
        for (const QList<QVariant> &line : std::as_const(log))
            clockLines += line.at(0).toString().contains(QStringLiteral("系统时钟")) ? 1 : 0;
        QCOMPARE(clockLines, clockLine ? 1 : 0);
        // Once recorded in the catalogue, the catalogue's day counts.
        if (rows) {
            QCOMPARE(recordedDay(), QStringLiteral("2024-05-01"));
            clock.set(QDateTime(kToday.addDays(1), QTime(10, 0)));
            QVERIFY(m_rem->tick());
            QCOMPARE(eventCount(), 2);
        }
    }

    // A recorded day after today comes from a clock that was set ahead: today's reminders
    // run, one line says why, and today is recorded.
    void dayRecordedAfterTodayRunsToday()
    {
        setSysCtrl(0, QString());
        for (const char *code : {"C01", "C02", "C03"}) {
            // The phone ends in the third character of the code, so C01 gets 13900000001.
            addCustomer(code, code, QStringLiteral("1390000000%1").arg(code[2]), 1, kToday.addYears(-1));
            addBill(code, "10", "0", kToday.addYears(-1), 0);
        }
        // A run under a clock ten years ahead records its day.
        FixedClock clock(QDateTime(QDate(2034, 12, 13), QTime(10, 0)));
        // The run under the clock set ahead records that later day.
        QCOMPARE(m_rem->SendReminders(), 3);
        QCOMPARE(recordedDay(), QStringLiteral("2034-12-13"));
        // The old rows are removed so the counts below reflect only today's run.
        exec("con1", "DELETE FROM EVENTS");
        // The clock is put right: the same server, then a restarted one, each run today once.
        clock.set(kAt10);
        QSignalSpy log(m_rem.get(), &ReceivablesReminder::logMessage);
        // Today runs despite the recorded later day, and the day is rewritten to today.
        QVERIFY(m_rem->tick());
        QCOMPARE(eventCount(), 3);
        QCOMPARE(recordedDay(), QStringLiteral("2024-05-01"));
        QCOMPARE(log.count(), 2); // the clock's line and the count
        const QString line = log.at(0).at(0).toString();
        // The clock line names both the recorded day and today.
        QVERIFY2(line.contains("2034-12-13") && line.contains("2024-05-01"), qPrintable(line));
        QVERIFY(!m_rem->tick());
        ReceivablesReminder restarted;
        restarted.setProject("LORAMI");
        restarted.setEriGenerator(counterEri());
        clock.set(QDateTime(kToday, QTime(10, 5)));
        // The restarted instance finds today recorded and adds nothing.
        QVERIFY(restarted.tick());
        QCOMPARE(eventCount(), 3);
    }

    // When the day cannot be recorded (the catalogue refuses the write), nothing is queued;
    // the ticks that try again say so once; once it can, the reminders go out once.
    void dayThatCannotBeRecordedQueuesNothing()
    {
        setSysCtrl(0, QString());
        for (const char *code : {"C01", "C02", "C03"}) {
            addCustomer(code, code, QStringLiteral("1390000000%1").arg(code[2]), 1, kToday.addDays(-10));
            addBill(code, "10", "0", kToday.addDays(-10), 0);
        }
        FixedClock clock(QDateTime(kToday.addDays(-1), QTime(10, 0)));
        // Yesterday's run creates the SMSREMINDRUN row, so today's attempt is an UPDATE, which the
        // trigger blocks.
        QCOMPARE(m_rem->SendReminders(), 3); // yesterday's run
        exec("con1", "DELETE FROM EVENTS");
        // The trigger aborts any update of SMSREMINDRUN with the message 'read-only'.
        exec("con1", "CREATE TRIGGER NORUN BEFORE UPDATE ON SMSREMINDRUN BEGIN SELECT RAISE(ABORT,'read-only'); END");
        for (int start = 0; start < 2; ++start) { // the server started twice
            ReceivablesReminder server;
            server.setProject("LORAMI");
            server.setEriGenerator(counterEri());
            QSignalSpy log(&server, &ReceivablesReminder::logMessage);
            for (int minute = 0; minute < 5; ++minute) {
                clock.set(QDateTime(kToday, QTime(10 + start, minute)));
                // Every tick returns true because the run keeps being attempted.
                QVERIFY(server.tick());
            }
            QCOMPARE(eventCount(), 0);
            // Five failing ticks log one line for each server instance.
            QCOMPARE(log.count(), 1);
            QVERIFY2(log.at(0).at(0).toString().contains("read-only"), qPrintable(log.at(0).at(0).toString()));
            // A failed attempt leaves no day in memory, which is why every tick retries.
            QVERIFY(!server.lastRunDate().isValid());
        }
        exec("con1", "DROP TRIGGER NORUN");
        ReceivablesReminder server;
        server.setProject("LORAMI");
        server.setEriGenerator(counterEri());
        // Once the trigger is gone, a tick at 12:00 still runs the late reminders.
        clock.set(QDateTime(kToday, QTime(12, 0)));
        QVERIFY(server.tick());
        QCOMPARE(eventCount(), 3);
        QVERIFY(!server.tick());
        // A direct SendReminders call on another instance also finds today recorded and returns 0.
        QCOMPARE(m_rem->SendReminders(), 0);
        QCOMPARE(eventCount(), 3);
    }

    void noIniFileIsNotCreated()
    {
        setSysCtrl(0, QString());
        QTemporaryDir dir;
        const QString ini = dir.filePath("QuorMsg.ini");
        m_rem->setIniFileName(ini);
        FixedClock clock(kAt10);
        // A run with no customers still counts as done for the day.
        QVERIFY(m_rem->tick());
        // A missing settings file is not created.
        QVERIFY(!QFile::exists(ini));
        QVERIFY(!m_rem->tick());   // still once, from memory
    }

    // A database error is logged; nothing was written, so the next tick tries again.
    void errorBeforeAnyRowIsLoggedAndRetried()
    {
        setSysCtrl(0, QString());
        addCustomer("C01", "ABC", "13900000001", 1, kToday);
        addBill("C01", "100", "0", kToday, 0);
        // Renaming the bill table makes the query fail with an error naming BILRCVDY1.
        exec("con2", "ALTER TABLE BILRCVDY1 RENAME TO BILRCVDY1_OLD");
        // The recorder collects any message-box requests so the test can assert there were none.
        KxMsgBoxRecorder boxes;
        QSignalSpy log(m_rem.get(), &ReceivablesReminder::logMessage);
        FixedClock clock(kAt10);
        QVERIFY(m_rem->tick());
        QCOMPARE(eventCount(), 0);
        QCOMPARE(log.count(), 1);
        QVERIFY(log.at(0).at(0).toString().contains("BILRCVDY1"));
        QVERIFY(!m_rem->lastRunDate().isValid());
        QVERIFY(boxes.requests.isEmpty());   // logged, never a box

        exec("con2", "ALTER TABLE BILRCVDY1_OLD RENAME TO BILRCVDY1");
        // After the table is restored, the next minute retries and queues the row.
        clock.set(QDateTime(kToday, QTime(10, 1, 0)));
        QVERIFY(m_rem->tick());
        QCOMPARE(eventCount(), 1);
        QVERIFY(!m_rem->tick());
    }

    // An error in the middle queues nothing and records nothing: the rows and the day
    // are written together or not at all; the next tick tries again, and says nothing new.
    void errorInTheMiddleQueuesNothing()
    {
        setSysCtrl(0, QString());
        for (const char *code : {"C01", "C02", "C03"}) {
            addCustomer(code, code, QStringLiteral("1390000000%1").arg(code[2]), 1, kToday);
            addBill(code, "10", "0", kToday, 0);
        }
        m_rem->setEriGenerator([] { return QStringLiteral("7PR0000ZZZZZ0001"); });  // repeats: 2nd insert fails
        QSignalSpy log(m_rem.get(), &ReceivablesReminder::logMessage);
        FixedClock clock(kAt10);
        QVERIFY(m_rem->tick());
        QCOMPARE(eventCount(), 0);
        QCOMPARE(log.count(), 1);
        QVERIFY(!m_rem->lastRunDate().isValid());
        // The day stays unrecorded because the rows and the day are written together.
        QCOMPARE(recordedDay(), QString());
        clock.set(QDateTime(kToday, QTime(10, 1)));
        QVERIFY(m_rem->tick());
        // The same failure on the retry adds no second log line.
        QCOMPARE(log.count(), 1);
        // With distinct ERIs the third attempt succeeds and queues all three rows.
        m_rem->setEriGenerator(counterEri());
        clock.set(QDateTime(kToday, QTime(10, 2)));
        QVERIFY(m_rem->tick());
        QCOMPARE(eventCount(), 3);
        QCOMPARE(m_rem->lastRunDate(), kToday);
        QVERIFY(!m_rem->tick());
        QCOMPARE(eventCount(), 3);
    }

    void closedAccountSetIsLogged()
    {
        // Closing con2 makes SendReminders fail before any query and return −1, with a log line
        // naming the connection.
        QSqlDatabase::database("con2").close();
        QSignalSpy log(m_rem.get(), &ReceivablesReminder::logMessage);
        FixedClock clock(kAt10);
        QCOMPARE(m_rem->SendReminders(), -1);
        QCOMPARE(log.count(), 1);
        QVERIFY(log.at(0).at(0).toString().contains("con2"));
    }

    void invalidSendTimeNeverRuns()
    {
        // 25:99 is not a valid time, so no tick ever matches, even late in the day.
        m_rem->setSendTime("25:99");
        FixedClock clock(QDateTime(kToday, QTime(23, 59, 0)));
        QVERIFY(!m_rem->tick());
    }
};

// The tests need an event loop for QSignalSpy but no GUI.
QTEST_GUILESS_MAIN(TestReceivablesReminder)
#include "tst_receivablesreminder.moc"
