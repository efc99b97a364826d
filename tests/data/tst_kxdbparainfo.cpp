/*
 * Tests KxnDbParaInfo, which reads a named column from the first row of a parameter table. It
 * keeps one query per table, with table names matched without regard to case, until a
 * SYSINFOCHANGED broadcast empties that cache. Constructing a reader makes it the global
 * DbParaInfo and the "KxnDbParaInfo" singleton; the GetPara* functions give 0 or an empty text
 * while no reader exists. Each value read passes first through the OnReadPara callback and then to
 * the requester's ONREADPARA message handler, and either one may change it.
 */
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/util/KxDbParaInfo.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataSetTypes.h"
#include "platform/vcl/DelphiFormat.h"
#include "tests/data/support_defaultdb.h"

#include <QtTest>

namespace {

// A requester that sees every value read for it and may change it.
class Requester : public QObject
{
public:
    // The message object hears every message sent to this requester; only parameter reads are
    // acted on.
    Requester()
    {
        new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &arg, int &) {
            if (!KxMsg::is(msg, KxMsg::ONREADPARA))
                return;
            // The argument may not carry a KxnDBReadParaInfo, in which case the cast gives null
            // and the read is ignored.
            auto *info = KxMsgArgAs<KxnDBReadParaInfo>(arg);
            if (!info)
                return;
            // Records table.field=value as the value arrives here, which is after the reader's
            // OnReadPara has run.
            seen << info->TableName + "." + info->FieldName + "=" + info->Value.toString();
            // A null replacement leaves the value as it came.
            if (!replacement.isNull())
                info->Value = replacement;
        });
    }
    QStringList seen;
    QVariant replacement;
};

} // namespace

class TestKxDbParaInfo : public QObject
{
    Q_OBJECT

    std::unique_ptr<DefaultDbFixture> m_fx;

private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<DefaultDbFixture>();
        m_fx->exec("CREATE TABLE SYSCTRL (CNAME VARCHAR(40), ENAME VARCHAR(40), RPTISLOGO INTEGER, "
                   "RPTCLABLE VARCHAR(40), RPTELABLE VARCHAR(40), CLOSEDATE DATE)");
        // One row holding a CJK name, a name with an escaped quote, a number, a NULL label, an
        // empty label and a date bound as a parameter.
        m_fx->exec("INSERT INTO SYSCTRL VALUES ('中文名','O''Name',1,NULL,'',?)", {QDate(2024, 5, 1)});
        m_fx->exec("CREATE TABLE EMPTYPARA (VALUE INTEGER)");
    }
    void cleanup() { m_fx.reset(); }

    void readsValuesOfTheFirstRow_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("text") << "CNAME" << QVariant(QString("中文名"));
        // A lower-case field name still finds ENAME.
        QTest::newRow("quote") << "ename" << QVariant(QString("O'Name"));
        QTest::newRow("number") << "RPTISLOGO" << QVariant(1);
        // A NULL text and an empty text both read as an empty string.
        QTest::newRow("null text") << "RPTCLABLE" << QVariant(QString());
        QTest::newRow("empty text") << "RPTELABLE" << QVariant(QString());
        // A DATE column is a typed date field on both engines: it reads as the platform's
        // short date.
        QTest::newRow("date") << "CLOSEDATE"
                              << QVariant(FormatDateTime(DelphiFormatSettings::global().shortDateFormat,
                                                         QDateTime(QDate(2024, 5, 1), QTime(0, 0))));
        // A field the table lacks reads as 0, not as an error.
        QTest::newRow("missing field") << "NOPE" << QVariant(0);
    }
    void readsValuesOfTheFirstRow()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        KxnDbParaInfo reader;
        QVariant value;
        // The table name is given in lower case here, so it too is matched without regard to case.
        reader.ReadPara("sysctrl", field, value);
        QCOMPARE(value.toString(), expected.toString());
        QCOMPARE(value.toString().isEmpty(), expected.toString().isEmpty());
    }

    void typedReadsAndGlobals()
    {
        // No reader has been constructed yet, so the global functions fall back to 0 and an empty
        // string.
        QCOMPARE(GetParaInt("SYSCTRL", "RPTISLOGO"), 0);   // no reader: 0 and empty
        QCOMPARE(GetParaStr("SYSCTRL", "CNAME"), QString());
        KxnDbParaInfo reader;
        // Constructing the reader is enough to register it in both places.
        QCOMPARE(DbParaInfo(), &reader);
        QCOMPARE(m_fx->sys()->Singleton("KxnDbParaInfo"), &reader);
        QCOMPARE(GetParaInt("SYSCTRL", "RPTISLOGO"), 1);
        QCOMPARE(GetParaStr("SYSCTRL", "CNAME"), QString("中文名"));
        // A text column read as an integer gives 0.
        QCOMPARE(reader.ReadParaInt("SYSCTRL", "CNAME"), 0);
    }

    void tableIsReadOnceAndKept()
    {
        KxnDbParaInfo reader;
        QStringList statements;
        SqlHookListener hook([&](const SqlStatementEvent &e) { statements << e.sql; });
        QCOMPARE(reader.ReadParaStr("SYSCTRL", "CNAME"), QString("中文名"));
        QCOMPARE(reader.ReadParaStr("sysctrl", "ENAME"), QString("O'Name"));
        // Two reads in different case run a single upper-cased SELECT, so the cache is keyed on
        // the upper-cased table name.
        QCOMPARE(statements, QStringList({"SELECT * FROM SYSCTRL"}));
        QCOMPARE(reader.CachedCount(), 1);
        QCOMPARE(reader.GetParaQuery("Sysctrl"), reader.GetParaQuery("SYSCTRL"));
    }

    void emptyTableIsNotKept()
    {
        KxnDbParaInfo reader;
        QStringList statements;
        SqlHookListener hook([&](const SqlStatementEvent &e) { statements << e.sql; });
        QVariant value = "x";
        // An empty table sets the value to 0 (replacing "x") and is not cached, so each read
        // queries the table again.
        reader.ReadPara("EMPTYPARA", "VALUE", value);
        QCOMPARE(value, QVariant(0));
        QCOMPARE(reader.CachedCount(), 0);
        reader.ReadPara("EMPTYPARA", "VALUE", value);
        QCOMPARE(statements.size(), 2);   // the next call reads it again
        m_fx->exec("INSERT INTO EMPTYPARA VALUES (7)");
        // Once the table has a row, the read returns it and the table is cached.
        QCOMPARE(reader.ReadParaInt("EMPTYPARA", "VALUE"), 7);
        QCOMPARE(reader.CachedCount(), 1);
    }

    void changedValueIsSeenAfterSysInfoChanged()
    {
        KxnDbParaInfo reader;
        QCOMPARE(reader.ReadParaStr("SYSCTRL", "CNAME"), QString("中文名"));
        m_fx->exec("UPDATE SYSCTRL SET CNAME='新名'");
        // The update is not seen while the cached query is kept.
        QCOMPARE(reader.ReadParaStr("SYSCTRL", "CNAME"), QString("中文名"));   // kept
        // The broadcast empties the cache; the next read fetches the new value, and the reader
        // stays the global one.
        m_fx->sys()->BroadcastMsg(KxMsg::SYSINFOCHANGED);
        QCOMPARE(reader.CachedCount(), 0);
        QCOMPARE(reader.ReadParaStr("SYSCTRL", "CNAME"), QString("新名"));
        QCOMPARE(DbParaInfo(), &reader);
    }

    void requesterAndEventMayChangeTheValue()
    {
        KxnDbParaInfo reader;
        QStringList events;
        // The callback receives the value before the field name, and it may change the value in
        // place; this one appends "!".
        reader.OnReadPara = [&](KxnDbParaInfo *r, const QString &table, QVariant &value, const QString &field) {
            QCOMPARE(r, &reader);
            events << table + "." + field + "=" + value.toString();
            value = value.toString() + "!";
        };
        Requester requester;
        QCOMPARE(reader.ReadParaStr("SYSCTRL", "CNAME", &requester), QString("中文名!"));
        QCOMPARE(events, QStringList({"SYSCTRL.CNAME=中文名"}));
        // The event saw the raw value and the requester saw the event's result, which shows the
        // order: event first, requester last.
        QCOMPARE(requester.seen, QStringList({"SYSCTRL.CNAME=中文名!"}));
        requester.replacement = QString("改");
        // Because the requester runs last, its replacement is what the caller gets.
        QCOMPARE(reader.ReadParaStr("SYSCTRL", "CNAME", &requester), QString("改"));
    }

    void tableNamesAreChecked_data()
    {
        QTest::addColumn<QString>("table");
        // Table names holding a statement separator, a comment or a quote are refused with
        // EDatabaseError.
        QTest::newRow("statement") << "SYSCTRL; DELETE FROM SYSCTRL";
        QTest::newRow("comment") << "SYSCTRL --";
        QTest::newRow("quote") << "SYS'CTRL";
    }
    void tableNamesAreChecked()
    {
        QFETCH(QString, table);
        KxnDbParaInfo reader;
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, reader.ReadParaStr(table, "CNAME"));
        // The SYSCTRL row is still there after the refused call.
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM SYSCTRL"), 1);
    }
};

// The reader needs no GUI, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestKxDbParaInfo)
#include "tst_kxdbparainfo.moc"
