// The code-page-translating queries: which conversion runs when, SQL text
// converted once, parameters converted into a copy, field data both ways.

#include <QtTest>

#include "framework/core/env/KXLocalInfo.h"
#include "framework/data/query/ExQuery.h"
#include "platform/vcl/Field.h"
#include "tests/support/TempCatalogue.h"

namespace {

// Converts a few characters and logs every call, so a test sees the direction
// and any second conversion of the same value.
class StubConverter : public ExtTextConverter
{
public:
    // The fields are public so each test row can set the switch and the two language codes; init
    // resets them by assigning a fresh stub.
    bool on = true;
    int client = 0;
    int database = 1;
    mutable QStringList log;

    bool IsTranslate() const override { return on; }
    // Index 1 asks for the client's language and any other index for the database's. The defaults
    // give client 0 and database 1, which the switch table's rows treat as Big5 and GB.
    int GetLanguage(int index) const override { return index == 1 ? client : database; }
    QString Big5ToGB(const QString &text) const override
    {
        log << "B2G:" + text;
        return QString(text).replace(u'國', u'国').replace(u'臺', u'台');
    }
    QString GBToBig5(const QString &text) const override
    {
        log << "G2B:" + text;
        return QString(text).replace(u'国', u'國').replace(u'台', u'臺');
    }
    // Logs the code page step but returns the text unchanged, so only the Big5/GB step alters
    // data.
    QString ConvertCodePage(const QString &text) const override
    {
        log << "CP:" + text;
        return text;
    }
};

} // namespace

class TestExQuery : public QObject
{
    Q_OBJECT

    StubConverter m_stub;
    std::unique_ptr<TempCatalogue> m_cat;

    // Shared by ExtQuery and ExtADOQuery, which both offer these two setters.
    template<typename Q>
    void prepare(Q &q, const QString &sql)
    {
        q.setDatabaseName("TOVIN");
        q.setSqlText(sql);
    }

private Q_SLOTS:
    void init()
    {
        // Assigning a fresh stub clears the log and restores the switch and languages, so each
        // test starts with a Big5 client and a GB database.
        m_stub = StubConverter();
        SetExtTextConverter(&m_stub);
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open("TOVIN", "TOVIN");
        m_cat->exec("TOVIN", "CREATE TABLE T (ID INTEGER, NAME VARCHAR(20), DAY DATETIME)");
        // Row 1 holds GB text for the converted literals to match, row 2 an empty name and row 3 a
        // null date.
        m_cat->exec("TOVIN", "INSERT INTO T VALUES (1, '中国', '2024-05-01'), (2, '', '2024-05-02'), (3, '台北', NULL)");
    }
    void cleanup()
    {
        // The global converter points at the member stub, so it is unset before the test's objects
        // go.
        SetExtTextConverter(nullptr);
        m_cat.reset();
    }

    void switchTable_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("client");
        QTest::addColumn<int>("database");
        QTest::addColumn<bool>("ado");
        QTest::addColumn<bool>("toClient");
        QTest::addColumn<bool>("useCodePage");
        QTest::addColumn<QStringList>("calls");
        // Columns: switch, client and database language, ADO form, direction, code page flag,
        // expected calls. For example, "ado code page" goes toward the client with the code page
        // step and logs CP before G2B. Equal languages or an unknown code log nothing.
        QTest::newRow("off") << false << 0 << 1 << false << false << false << QStringList{};
        QTest::newRow("big5 client to db") << true << 0 << 1 << false << false << false << QStringList{"B2G:x"};
        QTest::newRow("big5 client from db") << true << 0 << 1 << false << true << false << QStringList{"G2B:x"};
        QTest::newRow("gb client to db") << true << 1 << 0 << false << false << false << QStringList{"G2B:x"};
        QTest::newRow("gb client from db") << true << 1 << 0 << false << true << false << QStringList{"B2G:x"};
        QTest::newRow("same languages") << true << 1 << 1 << false << false << false << QStringList{};
        QTest::newRow("unknown code") << true << 2 << 1 << false << true << false << QStringList{};
        QTest::newRow("ado code page") << true << 0 << 1 << true << true << true << QStringList{"CP:x", "G2B:x"};
        QTest::newRow("ado no code page") << true << 1 << 0 << true << false << false << QStringList{"G2B:x"};
        QTest::newRow("ado same languages") << true << 0 << 0 << true << true << true << QStringList{};
    }
    void switchTable()
    {
        QFETCH(bool, on);
        QFETCH(int, client);
        QFETCH(int, database);
        QFETCH(bool, ado);
        QFETCH(bool, toClient);
        QFETCH(bool, useCodePage);
        QFETCH(QStringList, calls);
        m_stub.on = on;
        m_stub.client = client;
        m_stub.database = database;
        bool translated = false;
        if (ado) {
            ExtADOQuery q;
            q.TranslateText("x", toClient, useCodePage);
            translated = q.IsTranslated();
        } else {
            ExtQuery q;
            q.TranslateText("x", toClient);
            translated = q.property("isTranslated").toBool();
        }
        QCOMPARE(m_stub.log, calls);
        // In these rows the translated flag is set exactly when a conversion call was made.
        QCOMPARE(translated, !calls.isEmpty());
    }

    void sqlTextConvertedOnce()
    {
        ExtQuery q;
        // The literal is in Big5 form; converted to GB it matches row 1, and the NAME read comes
        // back converted toward the client.
        prepare(q, "SELECT ID, NAME FROM T\nWHERE NAME = '中國'");
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.fieldByName("NAME")->asString(), QString("中國")); // back toward the client
        // The converted text is kept as one entry per line of the original SQL, and sql() then
        // returns that converted list.
        QCOMPARE(q.TranslatedSQL, QStringList({"SELECT ID, NAME FROM T", "WHERE NAME = '中国'"}));
        QCOMPARE(q.sql(), q.TranslatedSQL);
        q.close();
        q.open();
        q.close();
        // The two further opens reuse TranslatedSQL, so the SELECT text was converted only once.
        QCOMPARE(m_stub.log.filter("B2G:SELECT").size(), 1);
        // A new text converts again.
        q.setSqlText("SELECT ID FROM T WHERE NAME = '臺北'");
        q.open();
        QCOMPARE(q.fieldByName("ID")->asInteger(), 3);
        QCOMPARE(m_stub.log.filter("B2G:SELECT").size(), 2);
    }

    void reopenDoesNotConvertAParameterTwice()
    {
        ExtQuery q;
        prepare(q, "SELECT ID FROM T WHERE NAME = :N AND ID < :ID AND (DAY > :DAY OR DAY IS NULL)");
        q.paramByName("N").setAsString("中國");
        q.paramByName("ID").setAsInteger(10);
        q.paramByName("DAY").setAsDateTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        // Each open converts the caller's string parameter into a copy and leaves the parameter
        // itself in Big5 form.
        for (int i = 0; i < 2; ++i) {
            q.open();
            QCOMPARE(q.recordCount(), 1);
            q.close();
            QCOMPARE(q.paramByName("N").value, QVariant("中國")); // the caller's value is untouched
        }
        q.execSQL();
        // Two opens and execSQL give three conversions of the original value. No entry for the GB
        // form means no copy was converted a second time.
        QCOMPARE(m_stub.log.filter("B2G:中國").size(), 3);
        QVERIFY(m_stub.log.filter("B2G:中国").isEmpty());
        // Integer and date parameters are never converted.
        for (const QString &call : std::as_const(m_stub.log))
            QVERIFY2(!call.contains("2020") && call != "B2G:10", qPrintable(call));
    }

    void convertedTextKeepsTheParameters()
    {
        ExtQuery q;
        // Both the parameter and the Big5 literal must reach GB form to match rows 1 and 3.
        prepare(q, "SELECT ID FROM T WHERE NAME = :N OR NAME = '臺北' ORDER BY ID");
        q.paramByName("N").setAsString("中國");
        for (int i = 0; i < 2; ++i) {
            q.open();
            QCOMPARE(q.recordCount(), 2);   // the literal and the parameter both converted
            QCOMPARE(q.fieldByName("ID")->asInteger(), 1);
            q.close();
        }
        // The stored converted text keeps the :N placeholder, while the parameter value stays as
        // the caller set it.
        QCOMPARE(q.sql(), QStringList{"SELECT ID FROM T WHERE NAME = :N OR NAME = '台北' ORDER BY ID"});
        QCOMPARE(q.paramByName("N").value, QVariant("中國"));
    }

    void fieldDataBothWays()
    {
        ExtQuery q;
        prepare(q, "SELECT ID, NAME FROM T ORDER BY ID");
        q.open();
        m_stub.log.clear();
        // next() moves to row 2, whose NAME is empty.
        q.next();
        QCOMPARE(q.fieldByName("NAME")->asString(), QString()); // empty: no conversion
        QVERIFY(m_stub.log.isEmpty());
        q.edit();
        q.fieldByName("NAME")->setAsString("臺灣");
        // Writing converts toward the database first; reading the same field converts back, so the
        // client sees the text it wrote.
        QCOMPARE(m_stub.log.value(0), QString("B2G:臺灣")); // stored in the database's script
        QCOMPARE(q.fieldByName("NAME")->asString(), QString("臺灣"));
        q.post();
        q.edit();
        // After post, the old value is reported in client form.
        QCOMPARE(q.fieldByName("NAME")->oldValue(), QVariant("臺灣"));
        q.cancel();
    }

    void switchOffChangesNothing()
    {
        m_stub.on = false;
        ExtQuery q;
        prepare(q, "SELECT ID, NAME FROM T WHERE NAME = :N");
        q.paramByName("N").setAsString("中国");
        q.open();
        QCOMPARE(q.fieldByName("NAME")->asString(), QString("中国"));
        // With the switch off nothing is converted and TranslatedSQL stays empty, so the GB
        // parameter and the row come through as stored.
        QVERIFY(q.TranslatedSQL.isEmpty());
        QVERIFY(m_stub.log.isEmpty());
    }

    void equalLanguagesCopyTheText()
    {
        m_stub.database = 0;
        ExtQuery q;
        prepare(q, "SELECT ID, NAME FROM T WHERE ID = 1");
        q.open();
        // With equal languages the text is copied into TranslatedSQL unconverted, and the stored
        // GB name is returned unchanged.
        QCOMPARE(q.TranslatedSQL, q.sql());
        QCOMPARE(q.fieldByName("NAME")->asString(), QString("中国"));
        QVERIFY(m_stub.log.isEmpty());
    }

    void adoFormNeverConvertsItsText()
    {
        ExtADOQuery q;
        // The literal is written in GB form because the ADO form sends its SQL text as given.
        prepare(q, "SELECT ID, NAME FROM T WHERE NAME = '中国' OR NAME = :N ORDER BY ID");
        q.paramByName("N").setAsString("臺北");
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QVERIFY(m_stub.log.filter("SELECT").isEmpty());
        QVERIFY(q.TranslatedSQL.isEmpty());
        QVERIFY(m_stub.log.contains("B2G:臺北")); // parameter without the code page step
        QVERIFY(!m_stub.log.contains("CP:臺北"));
        m_stub.log.clear();
        QCOMPARE(q.fieldByName("NAME")->asString(), QString("中國"));
        // Reading runs the code page step and then GB to Big5, the same order the switch table
        // expects for "ado code page".
        QCOMPARE(m_stub.log, QStringList({"CP:中国", "G2B:中国"}));
    }

    void realTablesConvertThePair()
    {
        SetExtTextConverter(nullptr);
        KxnLocalInfo local;
        local.RegisterSingleton();
        // With the stub unset and a KxnLocalInfo registered, ExtConverter() converts this pair
        // both ways, while its switch reads off.
        QCOMPARE(ExtConverter()->Big5ToGB("中國"), QString("中国"));
        QCOMPARE(ExtConverter()->GBToBig5("中国"), QString("中國"));
        QVERIFY(!ExtConverter()->IsTranslate()); // no environment object: the switch is off
    }
};

QTEST_GUILESS_MAIN(TestExQuery)
#include "tst_exquery.moc"
