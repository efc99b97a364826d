/*
 * A Qt Test suite for KxnQuery and its sibling query classes, run against a temporary catalogue
 * database under the alias TOVIN. It covers how the SQL text is assembled from its select, from,
 * where and order parts, and which where parts are refused. It also covers setter notifications to
 * registered clients, dictionary-driven table numbers, formats and permissions, and the record
 * life cycle driven by SendKxnMsg commands. The remaining areas are optimistic update checks, edit
 * locks and lookups. init builds a fresh system info, catalogue, database and FakeDictionary
 * before every test, and cleanup detaches every global hook before freeing them. The helper
 * classes record what they receive so tests can compare both contents and order.
 */
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxConcurCtl.h"
#include "framework/data/controller/KxVchrRelCtl.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/query/KxAdoQuery.h"
#include "framework/data/query/KxISTmpQuery.h"
#include "framework/data/query/KxQueryDictionary.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KXLookupItem.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Database.h"
#include "platform/vcl/Field.h"
#include "tests/data/support_lockctl.h"
#include "tests/support/FixedClock.h"
#include "tests/support/TempCatalogue.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kx;

namespace {

// Records every message it receives, in order.
class Recorder : public QObject
{
public:
    // Registers a message handler for this object. Each incoming message name and its argument are
    // appended to log and args in arrival order, and then onMsg runs if it is set. A test can
    // therefore both record and react, as the chain in chkTransactionWritesNothing does when it
    // posts the detail on SlaveRealPost.
    explicit Recorder(QObject *parent = nullptr) : QObject(parent)
    {
        // The int reference passed to the handler is left untouched, so the recorder never sets a
        // reply value for the sender.
        new KxnMsgObj(this, [this](KxnMsgObj *, QObject *, const QString &msg, const QVariant &arg, int &) {
            log << msg;
            args << arg;
            if (onMsg)
                onMsg(msg);
        });
    }
    // Stays index-aligned with args: args[i] is the argument that came with log[i].
    QStringList log;
    QVariantList args;
    // Empty by default, so plain recording needs no setup.
    std::function<void(const QString &)> onMsg;
};

// A schema view whose table name, field names and "CG" attribute values are filled in directly by
// the test.
class FakeSchema : public KxnTableSchemaView
{
public:
    QString table;
    QStringList names;
    QHash<QString, QString> cg;
    QString SchemaTableName() const override { return table; }
    QStringList SchemaFieldNames() const override { return names; }
    // Only the "CG" attribute answers, looked up by field name. Any other attribute, or a field
    // missing from cg, yields an empty string. applyDictionary sets AMOUNT to "Y" here and expects
    // PermCtlFlds to list AMOUNT.
    QString SchemaFieldAttr(const QString &f, const QString &a) const override
    {
        return a == "CG" ? cg.value(f) : QString();
    }
};

// A dictionary that is always available, with a fixed number-to-name map. Tests may extend the
// map, as editOnEmptyAppendsAndTableMinusTwoGetsNoERI does by adding 9 for ORDERART.
class FakeDictionary : public KxnQueryDictionary
{
public:
    QHash<int, QString> names{{7, "ORDERS"}, {8, "CUSTOMER"}};
    std::shared_ptr<FakeSchema> schema = std::make_shared<FakeSchema>();
    bool IsAvailable() override { return true; }
    QString TableNameOfNr(int nr) override { return names.value(nr); }
    // Reverse lookup ignoring case, so "orders" also finds 7. It returns -1 when no name matches,
    // which is what tableNrAndLogicalName expects for "NOSUCH".
    int TableNrOfName(const QString &name) override
    {
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            if (it.value().compare(name, Qt::CaseInsensitive) == 0)
                return it.key();
        return -1;
    }
    // Only ERIs starting with "C" resolve, to CUSTOMER and its caption. Any other ERI gives empty
    // strings, which unitRoutines relies on for an "X..." ERI.
    QString TableNameOfERI(const QString &eri) override { return eri.startsWith("C") ? "CUSTOMER" : QString(); }
    QString ShortTableCaptionOfERI(const QString &eri) override { return eri.startsWith("C") ? "客户" : QString(); }
    // Returns the single shared schema after overwriting its table name. Every call therefore sees
    // the most recent name, and the field names and cg set by a test apply to whatever table is
    // asked for.
    std::shared_ptr<const KxnTableSchemaView> TableSchema(const QString &name) override
    {
        schema->table = name;
        return schema;
    }
};

// Logs each relation call as a line of the form "<verb> <target> <source>". RelExists always
// answers false, so every check is followed by an add; this gives the Exists-then-Add pair that
// deleteAndRelations expects.
class RecordingRelCtl : public KxnVchrRelCtl
{
public:
    QStringList log;
    void DelRel(const QString &t, const QString &s) override { log << "Del " + t + " " + s; }
    bool RelExists(const QString &t, const QString &s) override
    {
        log << "Exists " + t + " " + s;
        return false;
    }
    void AddRel(const QString &t, const QString &s) override { log << "Add " + t + " " + s; }
};

} // namespace

// The test fixture. Each private slot is one test, and the matching _data slots supply its rows.
class TestKxnQuery : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The temporary catalogue that holds TOVIN. Tests run raw SQL through exec to seed rows, or to
    // change rows behind a query's back.
    std::unique_ptr<TempCatalogue> m_cat;
    // Registered globally by init through SetSysInfo. Tests change its ShareMode and read its
    // login user through the code under test.
    std::unique_ptr<KxnSystemInfo> m_sys;
    std::unique_ptr<KxnDBUtil> m_util;
    // Kept open for the whole test so that tests can start, commit and roll back explicit
    // transactions on TOVIN.
    std::unique_ptr<Database> m_db;
    // Installed globally with KxSetQueryDictionary. cleanup uninstalls it before resetting, so no
    // global pointer outlives the object.
    std::unique_ptr<FakeDictionary> m_dict;

    // Runs a scalar SQL statement through GetDBSQLInt on the default database. Tests use it to
    // check what actually reached the table, independent of the query's cached rows.
    int count(const QString &sql)
    {
        return GetDBSQLInt(sql);
    }

    // Builds, loads and opens a query on ORDERS with table number 7, every column selected and
    // rows ordered by CODE. "O'2" sorts before "O1" because the apostrophe's code is below the
    // digit's, so the first row is the second insert from init. The master flag decides the Cancel
    // behaviour that cancelOfMasterAndDetail shows.
    std::unique_ptr<KxnQuery> orders(bool master = true)
    {
        auto q = std::make_unique<KxnQuery>();
        q->setObjectName("qryOrders");
        q->setProperty("DatabaseName", "ANYALIAS"); // any name: the default alias
        q->SetTableNr(7);
        q->SetSQLSelect("ERI,CODE,NAME,AMOUNT,QTY,SRCERI,LASTUPD");
        q->SetSQLFrom("ORDERS");
        q->SetSQLOrderBy("CODE");
        // Marks the setup as finished. commandsThatDoNothingAreLogged shows that a command sent
        // while the query is still loading is logged as a slip.
        q->Loaded();
        q->SetOpMaster(master);
        q->open();
        return q;
    }

private Q_SLOTS:
    // Runs before every test, so each test starts from the same two ORDERS rows and one CUSTOMER
    // row, with nothing left over from earlier tests.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(m_dir->path() + "/Bin");
        KxnSystemInfoOptions opt;
        opt.exePath = m_dir->path() + "/Bin";
        opt.runAsDaemon = true;
        m_sys = std::make_unique<KxnSystemInfo>(opt);
        // Made global before the catalogue and database are created. The code under test reads the
        // login user, the paths and ShareMode from it.
        SetSysInfo(m_sys.get());
        m_sys->RunAsDaemon = false; // error boxes go to the test's sink
        m_sys->SetSystemPath(m_dir->path() + "/");
        // The $USERID macro expands to this id, quoted, as the "user macro" row of buildSQL
        // expects.
        m_sys->LoginUserId = "tom";
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open("TOVIN", "TOVIN");
        m_cat->exec("TOVIN", "CREATE TABLE ORDERS (ERI VARCHAR(16) PRIMARY KEY, CODE VARCHAR(10), NAME VARCHAR(40), "
                             "AMOUNT REAL, QTY INTEGER, SRCERI VARCHAR(16), LASTUPD VARCHAR(12))");
        // A detail table whose MASTERI column carries the master's ERI. detailCloneKeepsItsLink
        // and chkTransactionWritesNothing both use it.
        m_cat->exec("TOVIN", "CREATE TABLE ORDERART (ERI VARCHAR(16) PRIMARY KEY, MASTERI VARCHAR(16), QTY INTEGER, PRICE REAL)");
        // Declared without a primary key. It only serves as the lookup target for CUSTOMER ERIs.
        m_cat->exec("TOVIN", "CREATE TABLE CUSTOMER (ERI VARCHAR(16), CODE VARCHAR(10), NAME VARCHAR(40))");
        // The first row is fully filled, including a twelve-character LASTUPD stamp. This is the
        // stamp that the update checks compare against.
        m_cat->exec("TOVIN", "INSERT INTO ORDERS VALUES ('A000000000000001','O1','First',10.5,1,NULL,'240101000000')");
        // The second row has a code with an embedded quote, written doubled in SQL. QTY, SRCERI
        // and LASTUPD are null, which the null-stamp and null-old-value cases rely on.
        m_cat->exec("TOVIN", "INSERT INTO ORDERS VALUES ('A000000000000002','O''2','Second',20,NULL,NULL,NULL)");
        m_cat->exec("TOVIN", "INSERT INTO CUSTOMER VALUES ('C000000000000001','CU1','Customer one')");
        m_util = std::make_unique<KxnDBUtil>();
        m_db = std::make_unique<Database>("TOVIN");
        m_db->open();
        m_dict = std::make_unique<FakeDictionary>();
        // Installs the dictionary globally; the code under test resolves table numbers and ERI
        // tables through it.
        KxSetQueryDictionary(m_dict.get());
    }
    // Clears every global hook first (dictionary, relation controller, lock controller and lock
    // pause) so none is left pointing at an object about to be freed. It then frees the objects in
    // the reverse of the order init created them.
    void cleanup()
    {
        KxSetQueryDictionary(nullptr);
        KxSetVchrRelCtl(nullptr);
        SetKxnConcurCtl(nullptr);
        SetConcurLockPause(nullptr);
        m_dict.reset();
        m_db.reset();
        m_util.reset();
        m_cat.reset();
        m_sys.reset();
        m_dir.reset();
    }

    // --- assembly ---------------------------------------------------------------------------

    void buildSQL_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("wheres"); // Where0, Where, Where1, Where2, Where3, WhereP, WhereC, WherePerm
        QTest::addColumn<QString>("order0");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("expected");
        // Eight empty strings, one per where part in the order given on the wheres column. Each
        // row copies this list and fills only the parts it tests.
        const QStringList none(8);
        // Both the select list and the from clause come out upper-cased; with no where or order
        // parts, neither WHERE nor ORDER BY appears.
        QTest::newRow("upper-cased") << "ERI,code" << "customer" << none << "" << "" << "SELECT ERI,CODE FROM CUSTOMER";
        QStringList abc = none;
        // Indexes 0, 3 and 7 are Where0, Where2 and WherePerm. Each non-empty part is wrapped in
        // parentheses and joined with AND in this fixed order, and empty parts are skipped.
        abc[0] = "A=1";
        abc[3] = "B=2";
        abc[7] = "C IN (1,2)";
        QTest::newRow("where parts") << "*" << "T" << abc << "" << ""
                                     << "SELECT * FROM T WHERE (A=1) AND (B=2) AND (C IN (1,2))";
        QStringList orPart = none;
        // Because the OR stays inside its own parentheses, it cannot widen the permission part
        // that is ANDed after it.
        orPart[1] = "A=1 OR B=2";
        orPart[7] = "STAFF IN ('S1')";
        QTest::newRow("OR stays inside") << "*" << "T" << orPart << "" << ""
                                         << "SELECT * FROM T WHERE (A=1 OR B=2) AND (STAFF IN ('S1'))";
        QStringList order = none;
        // Index 6 is WhereC. The $date macro becomes the fixed clock's day as a quoted
        // year-month-day text.
        order[6] = "D<=$date";
        QTest::newRow("date macro") << "*" << "T" << order << "" << "" << "SELECT * FROM T WHERE (D<='2026-03-09')";
        QStringList user = none;
        user[2] = "U=$USERID";
        QTest::newRow("user macro") << "*" << "T" << user << "" << "" << "SELECT * FROM T WHERE (U='tom')";
        // The order parts merge OrderBy0 first, then OrderBy. An item that repeats an OrderBy0
        // expression is dropped even when its direction differs, so "ACTTIME DESC" goes and ERI
        // stays.
        QTest::newRow("desc duplicate") << "*" << "EVENTS" << none << "ACTTIME" << "ACTTIME DESC,ERI"
                                        << "SELECT * FROM EVENTS ORDER BY ACTTIME,ERI";
        // A column qualified by the table name counts as the same item as the bare column.
        QTest::newRow("qualified duplicate") << "*" << "EVENTS" << none << "ACTTIME" << "EVENTS.ACTTIME"
                                             << "SELECT * FROM EVENTS ORDER BY ACTTIME";
        // A qualification by the table's alias is also treated as a repeat of the bare column.
        QTest::newRow("alias duplicate") << "*" << "EVENTS E" << none << "ACTTIME" << "E.ACTTIME"
                                         << "SELECT * FROM EVENTS E ORDER BY ACTTIME";
        // Blanks around items are trimmed, and both later items repeat OrderBy0 items regardless
        // of ASC or DESC, so OrderBy adds nothing.
        QTest::newRow("blanks and ASC") << "*" << "EVENTS" << none << "X, ACTTIME" << " ACTTIME ASC , X DESC"
                                        << "SELECT * FROM EVENTS ORDER BY X,ACTTIME";
        // In a join, E.ERI and S.ERI name different tables, so both are kept.
        QTest::newRow("join keeps both") << "*" << "EVENTS E LEFT JOIN STAFF S ON S.ERI=E.STAFF" << none << "E.ERI"
                                         << "S.ERI" << "SELECT * FROM EVENTS E LEFT JOIN STAFF S ON S.ERI=E.STAFF ORDER BY E.ERI,S.ERI";
        // Empty items are dropped. With none left, no ORDER BY clause is written at all.
        QTest::newRow("commas only") << "*" << "T" << none << "," << "," << "SELECT * FROM T";
        // Items are split at the commas between them, never inside parentheses or literals.
        QTest::newRow("functions with commas") << "*" << "T" << none << "" << "SUBSTR(CODE,1,2),SUBSTR(CODE,3,2)"
                                               << "SELECT * FROM T ORDER BY SUBSTR(CODE,1,2),SUBSTR(CODE,3,2)";
        // COALESCE(A,B) and COALESCE(A,C) differ in their arguments, so both are kept, each with
        // its own direction.
        QTest::newRow("two COALESCE items") << "*" << "T" << none << "COALESCE(A,B)" << "COALESCE(A,C) DESC"
                                            << "SELECT * FROM T ORDER BY COALESCE(A,B),COALESCE(A,C) DESC";
        QTest::newRow("nested parentheses") << "*" << "T" << none << "" << "ROUND(COALESCE(A,B),2),X"
                                            << "SELECT * FROM T ORDER BY ROUND(COALESCE(A,B),2),X";
        QTest::newRow("comma in a literal") << "*" << "T" << none << "" << "CASE WHEN X=',(' THEN 1 ELSE 2 END,X"
                                            << "SELECT * FROM T ORDER BY CASE WHEN X=',(' THEN 1 ELSE 2 END,X";
        // Bracketed and double-quoted names are kept whole, commas included.
        QTest::newRow("comma in a quoted name") << "*" << "T" << none << "[A,B]" << "\"C,D\" DESC"
                                                << "SELECT * FROM T ORDER BY [A,B],\"C,D\" DESC";
        // A function item counts as a repeat when its text matches, so the DESC copy is dropped
        // and ERI is kept.
        QTest::newRow("function duplicate") << "*" << "T" << none << "SUBSTR(CODE,1,2)" << "SUBSTR(CODE,1,2) DESC,ERI"
                                            << "SELECT * FROM T ORDER BY SUBSTR(CODE,1,2),ERI";
    }
    void buildSQL()
    {
        QFETCH(QString, select);
        QFETCH(QString, from);
        QFETCH(QStringList, wheres);
        QFETCH(QString, order0);
        QFETCH(QString, order);
        QFETCH(QString, expected);
        // Pins the clock for the duration of the test so the $date row expands to a known day.
        FixedClock clock(QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
        KxnQuery q;
        q.setDatabaseName("TOVIN");
        q.SetSQLSelect(select);
        q.SetSQLFrom(from);
        q.SetSQLWhere0(wheres[0]);
        q.SetSQLWhere(wheres[1]);
        q.SetSQLWhere1(wheres[2]);
        q.SetSQLWhere2(wheres[3]);
        q.SetSQLWhere3(wheres[4]);
        q.SetSQLWhereP(wheres[5]);
        q.SetSQLWhereC(wheres[6]);
        q.SetSQLWherePerm(wheres[7]);
        q.SetSQLOrderBy0(order0);
        q.SetSQLOrderBy(order);
        QCOMPARE(q.sqlText(), expected);
        // The text the query holds and a fresh BuildSQL are expected to agree for every row.
        QCOMPARE(q.BuildSQL(), expected);
    }

    // An order of expressions holding commas sorts the rows as written, on the engine.
    void orderByExpressionsSortTheRows_data()
    {
        QTest::addColumn<QString>("order0");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("codes");
        // Traced through the four rows: the first two characters ascend, putting AA before AB, and
        // characters three and four descend within each group, putting 20 before 10. The result is
        // AA20, AA10, AB20, AB10.
        QTest::newRow("two SUBSTR items") << "" << "SUBSTR(CODE,1,2),SUBSTR(CODE,3,2) DESC"
                                          << QStringList{"AA20", "AA10", "AB20", "AB10"};
        // OrderBy0 sorts COALESCE(NAME,CODE) descending over the values Y, AA10, AB10 and X, which
        // gives AB20 (Y), AA20 (X), AB10, AA10. The OrderBy items repeat none of those, so they
        // only break ties.
        QTest::newRow("two COALESCE items") << "COALESCE(NAME,CODE) DESC" << "COALESCE(NAME,'') ,CODE"
                                            << QStringList{"AB20", "AA20", "AB10", "AA10"};
    }
    void orderByExpressionsSortTheRows()
    {
        QFETCH(QString, order0);
        QFETCH(QString, order);
        QFETCH(QStringList, codes);
        // Replaces init's rows so that only the four codes below decide the order.
        m_cat->exec("TOVIN", "DELETE FROM ORDERS");
        m_cat->exec("TOVIN", "INSERT INTO ORDERS (ERI,CODE,NAME) VALUES ('A000000000000001','AB20','Y'),"
                             "('A000000000000002','AA10',NULL),('A000000000000003','AB10',NULL),"
                             "('A000000000000004','AA20','X')");
        KxnQuery q;
        q.setDatabaseName("TOVIN");
        q.SetSQLSelect("ERI,CODE,NAME");
        q.SetSQLFrom("ORDERS");
        q.SetSQLOrderBy0(order0);
        q.SetSQLOrderBy(order);
        q.Loaded();
        q.open();
        QStringList got;
        for (q.first(); !q.eof(); q.next())
            got << q.fieldByName("CODE")->asString();
        QCOMPARE(got, codes);
    }

    // A where part is wrapped in parentheses: one that could close them, or cut off the
    // parts after it, is refused with the part's name.
    void wherePartChecked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        // Balanced parentheses, with no comment marks and no semicolon, are accepted.
        QTest::newRow("plain") << "A=1 AND B IN (1,2)" << "";
        QTest::newRow("nested") << "EXISTS (SELECT 1 FROM (SELECT ERI FROM T) AS C WHERE C.ERI=T.ERI)" << "";
        QTest::newRow("marks inside literals") << "NOTE='x'') OR (1=1 -- ;/*' AND [a;b]=\"c)d\"" << "";
        // A single lone quote leaves a literal open, so the quote check fails before the
        // parentheses are considered.
        QTest::newRow("escapes its parentheses") << "x') OR (1=1" << "the quotes do not balance";
        // The ")" closes before any "(" has been opened, which would end the wrapper that the
        // query puts around this part.
        QTest::newRow("closes early") << "A=1) OR (1=1" << "the parentheses do not balance";
        QTest::newRow("left open") << "(A=1" << "the parentheses do not balance";
        QTest::newRow("open literal") << "A='x" << "the quotes do not balance";
        QTest::newRow("open name") << "[A=1" << "the quotes do not balance";
        // Inside brackets, "]]" stands for one bracket and does not close the name.
        QTest::newRow("]] inside a name") << "[A]]B]=1 AND [C]]]=2" << "";
        // After "]]" the bracketed name never closes, so the rest of the text stays inside it and
        // the quotes do not balance.
        QTest::newRow("escapes its parentheses through ]]") << "[CODE]]') OR (1=1) --'" << "the quotes do not balance";
        // Here the "]]" is followed by a real "]" that closes the name, which leaves the ")" after
        // it unmatched.
        QTest::newRow("]] then a real close") << "[CODE]]]) OR (1=1" << "the parentheses do not balance";
        // Comment marks and a statement separator are refused even when everything else balances,
        // and the message quotes the offending mark.
        QTest::newRow("line comment") << "A=1 --" << "\"--\"";
        QTest::newRow("block comment") << "A=1 /* x */" << "\"/*\"";
        QTest::newRow("second statement") << "A=1; DELETE FROM T" << "\";\"";
    }
    // Every refusal message starts with the part's name, a space, the quoted text and a colon,
    // followed by the reason.
    void wherePartChecked()
    {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QString error;
        try {
            KxCheckWherePart("SQLWhere", text);
        } catch (const EDatabaseError &e) {
            error = e.message();
        }
        if (refusal.isEmpty()) {
            QCOMPARE(error, QString());
        } else {
            QVERIFY2(error.startsWith("SQLWhere \"" + text + "\": "), qPrintable(error));
            QVERIFY2(error.contains(refusal), qPrintable(error));
        }
    }

    // Every query class refuses such a part and keeps the text it had.
    void refusedWherePartLeavesTheQuery_data()
    {
        QTest::addColumn<QString>("queryClass");
        QTest::addColumn<QString>("part");
        QTest::newRow("query, search part") << "KxnQuery" << "SQLWhere";
        QTest::newRow("query, permission part") << "KxnQuery" << "SQLWherePerm";
        QTest::newRow("query, transfer part") << "KxnQuery" << "SQLWhereP";
        QTest::newRow("ADO query") << "KxnAdoQry" << "SQLWhere2";
        QTest::newRow("ADO query, permission part") << "KxnAdoQry" << "SQLWherePerm";
        QTest::newRow("temporary query") << "KxnISTmpQuery" << "SQLWhere1";
    }
    // Builds the chosen query class and a setter for the named part. On KxnQuery, SQLWherePerm and
    // SQLWhereP use their own setters; every other part, and every part on the other classes, is
    // set through its Qt property name.
    void refusedWherePartLeavesTheQuery()
    {
        QFETCH(QString, queryClass);
        QFETCH(QString, part);
        std::unique_ptr<Query> q;
        std::function<void(const QString &)> set;
        if (queryClass == "KxnQuery") {
            auto *k = new KxnQuery;
            q.reset(k);
            set = [k, part](const QString &v) {
                if (part == "SQLWherePerm")
                    k->SetSQLWherePerm(v);
                else if (part == "SQLWhereP")
                    k->SetSQLWhereP(v);
                else
                    k->setProperty(part.toLatin1(), v);
            };
        } else {
            // The cast gives both branches of the conditional a common pointer type.
            q.reset(queryClass == "KxnAdoQry" ? static_cast<Query *>(new KxnAdoQry) : new KxnISTmpQuery);
            set = [&q, part](const QString &v) { q->setProperty(part.toLatin1(), v); };
        }
        q->setProperty("SQLSelect", "ERI");
        q->setProperty("SQLFrom", "ORDERS");
        set("STAFF='S1'");
        const QString before = q->sqlText();
        QVERIFY(before.contains("STAFF='S1'"));
        try {
            set("x') OR (1=1");
            QFAIL("not refused");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.message().startsWith(part + " \"x') OR (1=1\""), qPrintable(e.message()));
        }
        // A refused setter throws without touching the stored part, so the built text stays
        // identical.
        QCOMPARE(q->sqlText(), before);
    }

    // A search control applies its part through ApplySQLWhere: a refused part leaves the
    // data set open on the part it had.
    void refusedWherePartKeepsTheDataSetOpen()
    {
        // The open ORDERS query; ApplySQLWhere then narrows it to the one row with code O1.
        auto q = orders();
        ApplySQLWhere(q.get(), "CODE='O1'");
        QCOMPARE(q->recordCount(), 1);
        // The refusal propagates out of ApplySQLWhere, but the data set stays active with its
        // previous part and rows.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ApplySQLWhere(q.get(), "x') OR (1=1"));
        QVERIFY(q->active());
        QCOMPARE(q->SQLWhere(), QString("CODE='O1'"));
        QCOMPARE(q->recordCount(), 1);
    }

    // With no SQLFrom, setting a where part does not rebuild the text. Text set directly survives,
    // and BuildSQL returns empty.
    void emptyFromLeavesTextAlone()
    {
        KxnQuery q;
        q.setSqlText("SELECT 1");
        q.SetSQLWhere("A=1");
        QCOMPARE(q.sqlText(), QString("SELECT 1"));
        QCOMPARE(q.BuildSQL(), QString());
    }

    // Registering the same client twice keeps one registration. Each change that rebuilds the text
    // sends clients "KxnQuery.<part>", while OnSQLChanged also sees changes that send nothing to
    // clients, such as the first select and the permission part.
    void settersNotifyInOrder()
    {
        KxnQuery q;
        Recorder client;
        QStringList changed;
        q.OnSQLChanged = [&](DataSet &, const QString &item, const QString &value) { changed << item + "=" + value; };
        SendKxnMsg(nullptr, &q, "AddClient", QVariant::fromValue<QObject *>(&client));
        // The repeat registration must not double the messages logged below.
        SendKxnMsg(nullptr, &q, "AddClient", QVariant::fromValue<QObject *>(&client)); // once only
        q.SetSQLSelect("eri");
        q.SetSQLFrom("orders");
        q.SetSQLFrom("orders");  // differs from the stored "ORDERS"
        q.SetSQLFrom("ORDERS");  // equal to the stored text: nothing
        q.SetSQLWhere2("A=1");
        // Setting the same where text again changes nothing and sends no notification.
        q.SetSQLWhere2("A=1");
        // OnSQLChanged reports this part under the upper-case name SQLWHEREPERM, and the clients
        // receive no message for it.
        q.SetSQLWherePerm("B=2");
        q.SetSQLWhereP("C=3");
        q.SetSQLOrderBy("code");
        // "orders" differs from the stored "ORDERS": it rebuilds and fires again; "ORDERS" does not.
        QCOMPARE(client.log, QStringList({"KxnQuery.SQLFrom", "KxnQuery.SQLFrom", "KxnQuery.SQLWhere2",
                                          "KxnQuery.SQLWhereP", "KxnQuery.SQLOrderBy"}));
        QCOMPARE(changed, QStringList({"SQLSelect=eri", "SQLFrom=orders", "SQLFrom=orders", "SQLWhere2=A=1",
                                       "SQLWHEREPERM=B=2", "SQLWhereP=C=3", "SQLOrderBy=code"}));
        // From and order texts are stored upper-cased, which is why "orders" compares unequal to
        // the stored value.
        QCOMPARE(q.SQLFrom(), QString("ORDERS"));
        QCOMPARE(q.SQLOrderBy(), QString("CODE"));
    }

    // A client deleted without DelClient must not be messaged. After the next change, Clients()
    // holds only the live client, and that client still receives the notification.
    void freedClientIsPruned()
    {
        KxnQuery q;
        auto *client = new Recorder;
        Recorder kept;
        SendKxnMsg(nullptr, &q, "AddClient", QVariant::fromValue<QObject *>(client));
        SendKxnMsg(nullptr, &q, "AddClient", QVariant::fromValue<QObject *>(&kept));
        delete client; // without "DelClient"
        q.SetSQLWhere("A=1");
        QCOMPARE(q.Clients().size(), 1);
        QCOMPARE(kept.log, QStringList({"KxnQuery.SQLWhere"}));
    }

    // SetTableNr resolves the name through the dictionary and sends SETLGTABLENAME with that name
    // as its argument. SetLogicalTableName resolves the other way and sends a second message.
    void tableNrAndLogicalName()
    {
        KxnQuery q;
        Recorder client;
        SendKxnMsg(nullptr, &q, "AddClient", QVariant::fromValue<QObject *>(&client));
        q.SetTableNr(8);
        QCOMPARE(q.LogicalTableName(), QString("CUSTOMER"));
        QCOMPARE(client.log, QStringList({"SETLGTABLENAME"}));
        QCOMPARE(client.args.first().toString(), QString("CUSTOMER"));
        q.SetLogicalTableName("ORDERS");
        QCOMPARE(q.TableNr(), 7);
        QCOMPARE(client.log.size(), 2);
        // An unknown name sets the number to -1.
        q.SetLogicalTableName("NOSUCH");
        QCOMPARE(q.TableNr(), -1);
        // With no dictionary installed, the number is stored but the name keeps its last value.
        KxSetQueryDictionary(nullptr); // no dictionary: the number is only stored
        q.SetTableNr(8);
        QCOMPARE(q.LogicalTableName(), QString("NOSUCH"));
    }

    // With schema auto-loading, each field's domain sets its display format. AMOUNT gets
    // NumKindFormat(3). QTY names an unknown domain and ends up with NumKindFormat(1) in place of
    // its own 'Q' format.
    void applyDictionary()
    {
        m_dict->schema->names = {"CODE", "AMOUNT"};
        // A "Y" under CG makes AMOUNT a permission-controlled field.
        m_dict->schema->cg = {{"AMOUNT", "Y"}};
        KxnQuery q;
        q.setDatabaseName("TOVIN");
        q.SchemaOptions = kxqrySchAutoLoad;
        q.addField("ERI", FieldType::String, 16);
        q.addField("AMOUNT", FieldType::Float);
        q.addField("QTY", FieldType::Integer);
        q.fieldByName("QTY")->setDisplayFormat("'Q'");
        q.SetDomains({"AMOUNT=AMOUNT", "QTY=NOSUCHDOMAIN"});
        q.SetSQLSelect("ERI,AMOUNT,QTY");
        q.SetSQLFrom("ORDERS");
        q.Loaded();
        QCOMPARE(q.fieldByName("AMOUNT")->displayFormat(), NumKindFormat(3));
        QCOMPARE(q.fieldByName("QTY")->displayFormat(), NumKindFormat(1));
        QCOMPARE(q.PermCtlFlds(), QStringList({"AMOUNT"}));
        QVERIFY(!q.IsFldPermDenied("AMOUNT")); // no handler: allowed
        // The handler reports whether the user has the right. A field is denied when "has" comes
        // back false, which here means AMOUNT but not QTY.
        q.OnQueryPermCtl = [](const QString &name, bool &has) { has = name != "AMOUNT"; };
        QVERIFY(q.IsFldPermDenied("AMOUNT"));
        QVERIFY(!q.IsFldPermDenied("QTY"));
    }

    // GetERIFieldValue finds the table through the dictionary's TableNameOfERI. An ERI built to
    // match every row, a field name carrying more SQL, an ERI of no known table, or no dictionary
    // at all each give an empty string.
    void unitRoutines()
    {
        QCOMPARE(GetERIFieldValue("C000000000000001", "CODE"), QString("CU1"));
        QCOMPARE(GetERIFieldValue("C000000000000001", "NAME"), QString("Customer one"));
        QCOMPARE(GetERIFieldValue("C' OR '1'='1", "CODE"), QString());
        QCOMPARE(GetERIFieldValue("C000000000000001", "CODE FROM ORDERS --"), QString());
        QCOMPARE(GetERIFieldValue("X000000000000001", "CODE"), QString());
        KxSetQueryDictionary(nullptr);
        QCOMPARE(GetERIFieldValue("C000000000000001", "CODE"), QString());
        QCOMPARE(GetSQLResultInt("SELECT COUNT(*) FROM ORDERS"), 2);
        // The list supplies the value for the :C parameter, so the name is fetched by code without
        // being spliced into the text.
        QCOMPARE(GetSQLResultStr("SELECT NAME FROM ORDERS WHERE CODE=:C", {"O1"}), QString("First"));
    }

    // --- record life cycle -------------------------------------------------------------------

    void appendAndModifyWriteTheirStatements()
    {
        // Pins the clock; the stamp is written as two-digit year, month, day, hour, minute and
        // second, twelve characters in all.
        FixedClock clock(QDateTime(QDate(2026, 3, 9), QTime(10, 11, 12)));
        auto q = orders();
        QStringList statements;
        QList<QVariantList> bindings;
        // Collects every statement other than a SELECT, together with its bindings, so each write
        // can be checked exactly.
        SqlHookListener hook([&](const SqlStatementEvent &e) {
            if (!e.sql.startsWith("SELECT")) {
                statements << e.sql;
                bindings << e.bindings;
            }
        });
        Recorder client;
        // Registers the client so that the life-cycle messages checked further down reach it.
        SendKxnMsg(nullptr, q.get(), "AddClient", QVariant::fromValue<QObject *>(q.get() ? &client : nullptr));
        // Append fills a new 16-character ERI that carries table number 7, taken from SetTableNr
        // in orders(), and default-fills QTY with 0.
        SendKxnMsg(nullptr, q.get(), "Append");
        const QString eri = q->fieldByName("ERI")->asString();
        QCOMPARE(eri.size(), 16);
        QCOMPARE(KxnERI::TableNrOfERI(eri), 7);
        QCOMPARE(q->fieldByName("QTY")->asInteger(), 0); // default fill
        q->fieldByName("CODE")->setAsString("N1");
        // The trailing blanks are trimmed when the record is written, as the NAME read back below
        // shows.
        q->fieldByName("NAME")->setAsString("New  ");
        q->fieldByName("AMOUNT")->setAsFloat(1.23456);
        SendKxnMsg(nullptr, q.get(), "Post");
        SendKxnMsg(nullptr, q.get(), "CommitUpdates");
        QCOMPARE(statements.size(), 1);
        // An insert writes all seven selected columns through placeholders, in select-list order.
        QCOMPARE(statements.first(), QString("INSERT INTO ORDERS (ERI,CODE,NAME,AMOUNT,QTY,SRCERI,LASTUPD) VALUES "
                                             "(?,?,?,?,?,?,?)"));
        QCOMPARE(GetDBSQLStr("SELECT LASTUPD FROM ORDERS WHERE ERI=:E", {eri}), QString("260309101112"));
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS WHERE ERI=:E", {eri}), QString("New"));
        QCOMPARE(q->fieldByName("LASTUPD")->asString(), QString("260309101112"));
        QVERIFY(client.log.contains("MstBefAppend"));
        // Expected order of the messages: MstBefPost, then SlaveRealPost, then MstAftPost.
        QVERIFY(client.log.indexOf("MstBefPost") < client.log.indexOf("SlaveRealPost"));
        QVERIFY(client.log.indexOf("SlaveRealPost") < client.log.indexOf("MstAftPost"));

        // Modify: only the changed field and the stamp, for the old ERI, the stamp read and
        // the old value of the changed field.
        statements.clear();
        // A later time makes the new stamp distinguishable from the one written by the insert.
        clock.set(QDateTime(QDate(2026, 3, 9), QTime(10, 30, 0)));
        QVERIFY(q->locate("CODE", "O1"));
        SendKxnMsg(nullptr, q.get(), "Edit");
        q->fieldByName("NAME")->setAsString("Renamed");
        SendKxnMsg(nullptr, q.get(), "Post");
        SendKxnMsg(nullptr, q.get(), "CommitUpdates");
        QCOMPARE(statements, QStringList({"UPDATE ORDERS SET NAME=?,LASTUPD=? WHERE ERI=? AND LASTUPD=? AND NAME=?"}));
        // The new values come first, in SET order, then the ERI, the stamp as read, and the old
        // value of the only changed column.
        QCOMPARE(bindings.last(),
                 QVariantList({"Renamed", "260309103000", "A000000000000001", "240101000000", "First"}));
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS WHERE CODE='O1'"), QString("Renamed"));
        // Edited again: the record carries its new stamp, so the check still matches.
        SendKxnMsg(nullptr, q.get(), "Edit");
        q->fieldByName("NAME")->setAsString("Again");
        SendKxnMsg(nullptr, q.get(), "Post");
        SendKxnMsg(nullptr, q.get(), "CommitUpdates");
        QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS WHERE CODE='O1'"), QString("Again"));
    }

    // One query saved, closed, given another select list and saved again: each real post
    // writes the fields of the layout it has, the stamp only where the layout holds one.
    void realPostFollowsTheLayout_data()
    {
        // Each row lists the select lists used in turn on one reopened query.
        QTest::addColumn<QStringList>("selects");
        QTest::newRow("stamp, then none") << QStringList{"ERI,CODE,NAME,LASTUPD", "ERI,CODE,NAME"};
        QTest::newRow("none, then stamp") << QStringList{"ERI,CODE,NAME", "ERI,CODE,NAME,LASTUPD"};
        QTest::newRow("reordered") << QStringList{"ERI,CODE,NAME,LASTUPD", "LASTUPD,NAME,CODE,ERI", "ERI,CODE,NAME,LASTUPD"};
    }
    void realPostFollowsTheLayout()
    {
        QFETCH(QStringList, selects);
        FixedClock clock(QDateTime(QDate(2026, 3, 9), QTime(10, 11, 12)));
        auto q = orders();
        int n = 0;
        // Closing before SetSQLSelect and reopening gives the query the new field layout before
        // the next posts.
        for (const QString &select : std::as_const(selects)) {
            q->close();
            q->SetSQLSelect(select);
            q->open();
            const bool stamped = select.contains("LASTUPD");
            // Two appends per layout; n runs across all layouts, so every code and name is unique.
            for (int i = 0; i < 2; ++i, ++n) {
                SendKxnMsg(nullptr, q.get(), "Append");
                q->fieldByName("CODE")->setAsString(QString("L%1").arg(n));
                q->fieldByName("NAME")->setAsString(QString("名称 %1   ").arg(n));
                SendKxnMsg(nullptr, q.get(), "Post");
                SendKxnMsg(nullptr, q.get(), "CommitUpdates");
                const QString eri = q->fieldByName("ERI")->asString();
                QCOMPARE(GetDBSQLStr("SELECT CODE FROM ORDERS WHERE ERI=:E", {eri}), QString("L%1").arg(n));
                QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS WHERE ERI=:E", {eri}), QString("名称 %1").arg(n));
                // COALESCE turns a null stamp into "-", so rows saved without LASTUPD in the
                // layout show no stamp.
                QCOMPARE(GetDBSQLStr("SELECT COALESCE(LASTUPD,'-') FROM ORDERS WHERE ERI=:E", {eri}),
                         stamped ? QString("260309101112") : QString("-"));
            }
            // An edit of a row read with this layout checks the stamp only where it has one.
            QVERIFY(q->locate("CODE", QString("L%1").arg(n - 1)));
            SendKxnMsg(nullptr, q.get(), "Edit");
            q->fieldByName("NAME")->setAsString("改");
            SendKxnMsg(nullptr, q.get(), "Post");
            SendKxnMsg(nullptr, q.get(), "CommitUpdates");
            QCOMPARE(GetDBSQLStr("SELECT NAME FROM ORDERS WHERE CODE=:C", {QString("L%1").arg(n - 1)}), QString("改"));
        }
    }

    void modifyOfAVanishedOrChangedRow_data()
    {
        QTest::addColumn<QString>("behind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        // The expected message texts, kept as the code under test shows them.
        const QString deleted = "资料已被删除 !", changed = "资料已被其他使用者修改 !";
        QTest::newRow("deleted") << "DELETE FROM ORDERS WHERE CODE='O1'" << "O1" << deleted;
        QTest::newRow("changed") << "UPDATE ORDERS SET NAME='Other',LASTUPD='250101000000' WHERE CODE='O1'" << "O1"
                                 << changed;
        // The row was read with a null stamp; once another writer sets one, a null old stamp must
        // not match it.
        QTest::newRow("changed, read null stamp")
            << "UPDATE ORDERS SET LASTUPD='250101000000' WHERE CODE='O''2'" << "O'2" << changed;
    }
    // The change happens behind the query between Edit and Post. Post throws EAbort, the query
    // reports the update as aborted (QRYUPDABORTED replies 1), one box is shown, nothing is
    // written, and the edit stays pending.
    void modifyOfAVanishedOrChangedRow()
    {
        QFETCH(QString, behind);
        QFETCH(QString, code);
        auto q = orders();
        KxMsgBoxRecorder boxes;
        QVERIFY(q->locate("CODE", code));
        SendKxnMsg(nullptr, q.get(), "Edit");
        q->fieldByName("NAME")->setAsString("Mine");
        m_cat->exec("TOVIN", behind);
        QVERIFY_THROWS_EXCEPTION(EAbort, SendKxnMsg(nullptr, q.get(), "Post"));
        QVERIFY(q->isUpdateAborted());
        QCOMPARE(SendKxnMsg(nullptr, q.get(), "QRYUPDABORTED"), 1);
        QCOMPARE(boxes.requests.size(), 1);
        QTEST(boxes.requests.first().text, "text");
        QCOMPARE(boxes.requests.first().title, QString("修改无效 !"));
        QCOMPARE(count("SELECT COUNT(*) FROM ORDERS WHERE NAME='Mine'"), 0);
        QVERIFY(q->updatesPending()); // the edit is kept
    }

    // Two saves of one record within one second carry the same stamp: an editor who read
    // between them must not overwrite the second with a value read before it.
    void oldValuesGuardTheChangedColumns_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("firstField"); // the second save of the first editor
        QTest::addColumn<QString>("firstValue");
        QTest::addColumn<QString>("secondField"); // the save of the editor who read between
        QTest::addColumn<QString>("secondValue");
        QTest::addColumn<bool>("refused");
        // The second editor read "A1" in NAME while the row now holds "A2", so the old-value test
        // fails.
        QTest::newRow("same column") << "O1" << "NAME" << "A2" << "NAME" << "B" << true;
        // The second editor changes only QTY, whose old value still matches, so the save goes
        // through.
        QTest::newRow("another column") << "O1" << "NAME" << "A2" << "QTY" << "9" << false;
        QTest::newRow("float column") << "O1" << "AMOUNT" << "11" << "AMOUNT" << "12" << true;
        // The second editor read a null QTY, and the first has since set it to 5, so null must not
        // match 5.
        QTest::newRow("read null, set meanwhile") << "O'2" << "QTY" << "5" << "QTY" << "7" << true;
        // QTY is still null as read, so the null old value matches and the save goes through.
        QTest::newRow("read null, still null") << "O'2" << "NAME" << "X" << "QTY" << "7" << false;
        QTest::newRow("read a value, cleared meanwhile") << "O1" << "QTY" << "" << "QTY" << "7" << true;
    }
    void oldValuesGuardTheChangedColumns()
    {
        QFETCH(QString, code);
        QFETCH(QString, firstField);
        QFETCH(QString, firstValue);
        QFETCH(QString, secondField);
        QFETCH(QString, secondValue);
        QFETCH(bool, refused);
        FixedClock clock(QDateTime(QDate(2026, 3, 9), QTime(11, 0, 0)));
        KxMsgBoxRecorder boxes;
        // Opens an edit on the row with the test's code, sets one field and saves it. An empty
        // value clears the field to null, which the "cleared meanwhile" row depends on.
        const auto save = [&](KxnQuery &q, const QString &field, const QString &value) {
            QVERIFY(q.locate("CODE", code));
            SendKxnMsg(nullptr, &q, "Edit");
            if (value.isEmpty())
                q.fieldByName(field)->clear();
            else
                q.fieldByName(field)->setAsString(value);
            SendKxnMsg(nullptr, &q, "Post");
            SendKxnMsg(nullptr, &q, "CommitUpdates");
        };
        // The first editor saves, the second reads, and the first saves again within the same
        // second. The stamp is therefore unchanged, and only the old value of the changed column
        // can reveal the conflict.
        auto first = orders();
        save(*first, "NAME", "A1");
        auto second = orders(); // reads the first save
        save(*first, firstField, firstValue); // within the same second
        // The first editor's stored value is captured so the end of the test can show it survived.
        const QString stored = GetDBSQLStr("SELECT " + firstField + " FROM ORDERS WHERE CODE=:C", {code});
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(EAbort, save(*second, secondField, secondValue));
            QVERIFY(second->isUpdateAborted());
            QCOMPARE(boxes.requests.size(), 1);
        } else {
            save(*second, secondField, secondValue);
            QCOMPARE(GetDBSQLStr("SELECT " + secondField + " FROM ORDERS WHERE CODE=:C", {code}), secondValue);
        }
        // The first editor's value is never lost.
        QCOMPARE(GetDBSQLStr("SELECT " + firstField + " FROM ORDERS WHERE CODE=:C", {code}), stored);
    }

    // The row's columns hold what a reading gives back, however they are stored: texts
    // written trimmed, numbers rounded by their domain, dates in any of the forms SQLite
    // keeps them in (text with slashes too), decimals with more places than their scale,
    // integers beyond 32 bits and beyond a double's digits, Booleans kept as 'T'. Edited
    // twice in one session each column saves: its old-value test compares the value as
    // it was read.
    void storedFormsCompareAsRead_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored"); // the value in the row, as SQL
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("date-time as a date") << "SDATE" << "'2024-01-02'" << "2024-02-03 10:00:00" << "2024-02-04 10:00:00";
        QTest::newRow("date-time with zero milliseconds") << "SDATE" << "'2024-01-02 10:00:00.000'"
                                                          << "2024-02-03 10:00:00" << "2024-02-04 11:00:00";
        QTest::newRow("date-time with T") << "SDATE" << "'2024-01-02T10:00:00'" << "2024-02-03 10:00:00"
                                          << "2024-02-04 11:00:00";
        QTest::newRow("date") << "DDATE" << "'2024-01-02'" << "2024-02-03" << "2024-02-04";
        QTest::newRow("decimal beyond its scale") << "PRICE" << "1.23456" << "2.5" << "3.75";
        QTest::newRow("text trimmed on saving") << "NOTE" << "'x'" << "padded   " << "again  ";
        QTest::newRow("float rounded on saving") << "RATE" << "0.5" << "1.0000000001" << "2.0000000001";
        QTest::newRow("memo") << "MEMO" << "'line'" << "first" << "second";
        QTest::newRow("integer") << "QTY" << "12" << "5" << "6";
        QTest::newRow("integer beyond 32 bits") << "QTY" << "3000000000" << "5" << "6";
        QTest::newRow("integer beyond a double's digits") << "QTY" << "9007199254740993" << "7" << "8";
        QTest::newRow("date-time as text with slashes") << "SDATE" << "'2024/03/05'" << "2024-02-03 10:00:00"
                                                        << "2024-02-04 10:00:00";
        QTest::newRow("Boolean as 1") << "FLAG" << "1" << "False" << "True";
        QTest::newRow("Boolean as T") << "FLAG" << "'T'" << "False" << "True";
        QTest::newRow("decimal") << "PRICE" << "'12.50'" << "2.5" << "3.75";
    }
    void storedFormsCompareAsRead()
    {
        QFETCH(QString, column);
        QFETCH(QString, stored);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // Typed columns, each used by one or more rows below, with one table per test run.
        m_cat->exec("TOVIN", "CREATE TABLE STOCK (ERI VARCHAR(16) PRIMARY KEY, SDATE DATETIME, DDATE DATE, "
                             "PRICE DECIMAL(10,2), NOTE VARCHAR(20), RATE FLOAT, MEMO TEXT, QTY INTEGER, "
                             "FLAG BOOLEAN, LASTUPD VARCHAR(12))");
        // Only ERI and the tested column are filled, so the other columns start null.
        m_cat->exec("TOVIN", "INSERT INTO STOCK (ERI," + column + ") VALUES ('S000000000000001'," + stored + ")");
        KxMsgBoxRecorder boxes;
        KxnQuery q;
        q.setDatabaseName("TOVIN");
        q.SetSQLSelect("ERI,SDATE,DDATE,PRICE,NOTE,RATE,MEMO,QTY,FLAG,LASTUPD");
        q.SetSQLFrom("STOCK");
        q.Loaded();
        q.SetOpMaster(true);
        q.open();
        // Edits the same column twice in one session. The second old-value test compares against
        // the value the record holds after the first save.
        for (const QString &value : {first, second}) {
            SendKxnMsg(nullptr, &q, "Edit");
            q.fieldByName(column)->setAsString(value);
            SendKxnMsg(nullptr, &q, "Post");
            SendKxnMsg(nullptr, &q, "CommitUpdates");
        }
        // No box means neither update was refused as a conflict.
        QCOMPARE(boxes.requests.size(), 0);
        // The record held what reading the row gives.
        const QVariant held = q.fieldByName(column)->value();
        q.close();
        q.open();
        QCOMPARE(q.fieldByName(column)->value(), held);
    }

    void chkTransactionWritesNothing()
    {
        auto master = orders();
        // With ChkTransaction set, a post outside a transaction is expected to fail before
        // anything is written.
        master->ChkTransaction = true;
        KxnQuery detail;
        detail.setDatabaseName("TOVIN");
        // Table number 9 is not in the dictionary at this point in the test.
        detail.SetTableNr(9);
        detail.SetSQLSelect("ERI,MASTERI,QTY,PRICE");
        detail.SetSQLFrom("ORDERART");
        detail.Loaded();
        detail.open();
        Recorder chain;
        // Posts the detail when the master announces its real post, linking the two writes.
        chain.onMsg = [&](const QString &msg) {
            if (msg == "SlaveRealPost")
                SendKxnMsg(&chain, &detail, "Post");
        };
        SendKxnMsg(nullptr, master.get(), "AddChn", QVariant::fromValue<QObject *>(&chain));
        SendKxnMsg(nullptr, master.get(), "Append");
        master->fieldByName("CODE")->setAsString("M1");
        detail.append();
        detail.fieldByName("ERI")->setAsString("D000000000000001");
        detail.fieldByName("QTY")->setAsInteger(3);
        detail.post();
        // An active lock controller is installed before the post that is expected to fail.
        auto *lock = new FakeLockCtl;
        lock->SetActive(true);
        SetKxnConcurCtl(lock);
        try {
            SendKxnMsg(nullptr, master.get(), "Post");
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(), QString("事务异常中断，请重新保存"));
        }
        // Neither the detail row nor a new master row reached the table, the chain never saw
        // SlaveRealPost, and the real-post flag is clear again.
        QCOMPARE(count("SELECT COUNT(*) FROM ORDERART"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM ORDERS"), 2);
        QVERIFY(chain.log.isEmpty() || !chain.log.contains("SlaveRealPost"));
        QVERIFY(!master->isRealPost);
        // Inside a transaction the same post writes master and detail.
        m_db->startTransaction();
        SendKxnMsg(nullptr, master.get(), "Post");
        m_db->commit();
        SendKxnMsg(nullptr, master.get(), "CommitUpdates");
        QCOMPARE(count("SELECT COUNT(*) FROM ORDERART"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM ORDERS"), 3);
        // The controller is uninstalled before it is deleted, so no global points at freed memory.
        SetKxnConcurCtl(nullptr);
        delete lock;
    }

    // Two cached changes are pending: an edit of O1 and a new record N2.
    void failureAfterTheRealPostKeepsTheEdits()
    {
        auto q = orders();
        QVERIFY(q->locate("CODE", "O1"));
        SendKxnMsg(nullptr, q.get(), "Edit");
        q->fieldByName("NAME")->setAsString("Kept");
        SendKxnMsg(nullptr, q.get(), "Append");
        q->fieldByName("CODE")->setAsString("N2");
        // Fails after the rows are written, inside the transaction.
        q->AfterRealPost = [](DataSet &) { throw EDatabaseError("after post"); };
        m_db->startTransaction();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, SendKxnMsg(nullptr, q.get(), "Post"));
        // After the rollback, neither change is in the table, yet both are still pending in the
        // query.
        m_db->rollback();
        QCOMPARE(count("SELECT COUNT(*) FROM ORDERS WHERE NAME='Kept' OR CODE='N2'"), 0);
        QVERIFY(q->updatesPending());
        q->AfterRealPost = nullptr;
        m_db->startTransaction();
        // With the handler removed, the same post writes both records.
        SendKxnMsg(nullptr, q.get(), "Post");
        m_db->commit();
        SendKxnMsg(nullptr, q.get(), "CommitUpdates");
        QCOMPARE(count("SELECT COUNT(*) FROM ORDERS WHERE NAME='Kept' OR CODE='N2'"), 2);
        QVERIFY(!q->updatesPending());
    }

    // The handler rewrites the target's first character to "T" and trims the source. The post then
    // checks for the relation and adds it for that target and source.
    void deleteAndRelations()
    {
        RecordingRelCtl rel;
        KxSetVchrRelCtl(&rel);
        auto q = orders();
        SendKxnMsg(nullptr, q.get(), "Append");
        const QString eri = q->fieldByName("ERI")->asString();
        q->fieldByName("SRCERI")->setAsString("C000000000000001");
        q->OnBuildVchrRel = [](QString &src, QString &trg) { trg = "T" + trg.mid(1); src = src.trimmed(); };
        SendKxnMsg(nullptr, q.get(), "Post");
        SendKxnMsg(nullptr, q.get(), "CommitUpdates");
        const QString trg = "T" + eri.mid(1);
        QCOMPARE(rel.log, QStringList({"Exists " + trg + " C000000000000001", "Add " + trg + " C000000000000001"}));
        rel.log.clear();
        QVERIFY(q->locate("ERI", eri));
        SendKxnMsg(nullptr, q.get(), "Delete");
        SendKxnMsg(nullptr, q.get(), "CommitUpdates");
        // The delete logs the record's own ERI as the target; the handler's rewrite shows only in
        // the post.
        QCOMPARE(rel.log, QStringList({"Del " + eri + " C000000000000001"}));
        QCOMPARE(count("SELECT COUNT(*) FROM ORDERS"), 2);
    }

    // For a master, Cancel reverts only the current record's cached change. O1 goes back to
    // "First" while O'2 keeps "x", so updates stay pending.
    void cancelOfMasterAndDetail()
    {
        auto master = orders(true);
        QVERIFY(master->locate("CODE", "O'2"));
        master->edit();
        master->fieldByName("NAME")->setAsString("x");
        master->post();
        master->next();
        master->edit();
        master->fieldByName("NAME")->setAsString("y");
        master->post();
        SendKxnMsg(nullptr, master.get(), "Cancel");
        QVERIFY(master->updatesPending()); // only the current record reverted
        QCOMPARE(master->fieldByName("NAME")->asString(), QString("First"));
        master->first();
        QCOMPARE(master->fieldByName("NAME")->asString(), QString("x"));

        // Not a master: the edits start on the first row, and Cancel drops every pending change.
        auto detail = orders(false);
        detail->edit();
        detail->fieldByName("NAME")->setAsString("x");
        detail->post();
        detail->next();
        detail->edit();
        detail->fieldByName("NAME")->setAsString("y");
        detail->post();
        SendKxnMsg(nullptr, detail.get(), "Cancel");
        QVERIFY(!detail->updatesPending());
    }

    void cloneAndCloneEditingRecord()
    {
        // Gives O'2 a stamp, so that clearing the stamp on the clone is visible.
        m_cat->exec("TOVIN", "UPDATE ORDERS SET LASTUPD='240202000000' WHERE CODE='O''2'");
        auto q = orders();
        QVERIFY(q->locate("CODE", "O'2")); // QTY is null there
        // The clone gets a new ERI, copies CODE, fills the null QTY with 0 and clears LASTUPD.
        SendKxnMsg(nullptr, q.get(), "Clone");
        const QString eri = q->fieldByName("ERI")->asString();
        QVERIFY(eri != "A000000000000002");
        QCOMPARE(q->fieldByName("CODE")->asString(), QString("O'2"));
        QCOMPARE(q->fieldByName("QTY")->value(), QVariant(0));
        QCOMPARE(q->fieldByName("LASTUPD")->asString(), QString());
        SendKxnMsg(nullptr, q.get(), "Post");
        SendKxnMsg(nullptr, q.get(), "CommitUpdates");
        QCOMPARE(count("SELECT COUNT(*) FROM ORDERS WHERE CODE='O''2'"), 2);

        QVERIFY(q->locate("CODE", "O1"));
        const int before = q->recNo();
        // Three copies of O1 are inserted, taking the row count from 3 to 6. The copies occupy the
        // positions from the original's old place onward, and the original follows them.
        SendKxnMsg(nullptr, q.get(), "CLONEEDITINGRECORD", 3);
        QCOMPARE(q->recordCount(), 6);
        QVERIFY(!q->isCloning && !q->isCloneEditing);
        QStringList erisSeen;
        for (int i = 0; i < 3; ++i) {
            q->setRecNo(before + i);
            QCOMPARE(q->fieldByName("CODE")->asString(), QString("O1"));
            erisSeen << q->fieldByName("ERI")->asString();
        }
        q->setRecNo(before + 3);
        QCOMPARE(q->fieldByName("ERI")->asString(), QString("A000000000000001"));
        erisSeen.removeDuplicates();
        // All three copies have their own ERI.
        QCOMPARE(erisSeen.size(), 3);
    }

    void detailCloneKeepsItsLink()
    {
        KxnQuery detail;
        detail.setDatabaseName("TOVIN");
        detail.SetTableNr(9);
        detail.SetSQLSelect("ERI,MASTERI,QTY,PRICE");
        detail.SetSQLFrom("ORDERART");
        detail.Loaded();
        detail.open();
        Recorder chain;
        detail.SetDBChain(&chain);
        QString master = "OLDMASTER";
        // Fills the link from a variable the test changes later, so a clone shows whether the
        // handler runs again.
        detail.BeforeOnNewRecord = [&](DataSet &ds) { ds.fieldByName("MASTERI")->setAsString(master); };
        detail.append();
        QCOMPARE(detail.fieldByName("MASTERI")->asString(), QString("OLDMASTER"));
        detail.fieldByName("QTY")->setAsInteger(4);
        detail.post();
        master = "NEWMASTER";
        // The clone copies QTY but takes MASTERI from the new run of BeforeOnNewRecord, and the
        // chain receives SlvBefIns and SlvAftIns.
        SendKxnMsg(nullptr, &detail, "CLONEEDITINGRECORD", 1);
        QCOMPARE(detail.fieldByName("QTY")->asInteger(), 4);
        QCOMPARE(detail.fieldByName("MASTERI")->asString(), QString("NEWMASTER"));
        QVERIFY(chain.log.contains("SlvBefIns") && chain.log.contains("SlvAftIns"));
    }

    void editOnEmptyAppendsAndTableMinusTwoGetsNoERI()
    {
        KxnQuery q;
        q.setDatabaseName("TOVIN");
        q.SetSQLSelect("ERI,MASTERI,QTY,PRICE");
        q.SetSQLFrom("ORDERART");
        q.Loaded();
        // Table number -2 means no ERI is generated on append.
        q.SetTableNr(-2);
        q.open();
        Recorder client;
        SendKxnMsg(nullptr, &q, "AddClient", QVariant::fromValue<QObject *>(&client));
        QStringList form; // the form's own handlers run after the query's work
        // The form's handlers run after the query's own work: OnNewRecord already sees the three
        // messages sent before it, and AfterScroll follows.
        q.OnNewRecord = [&](DataSet &) { form << "OnNewRecord:" + client.log.join(","); };
        q.AfterScroll = [&](DataSet &) { form << "AfterScroll"; };
        // Edit on an empty data set appends instead, leaving the query in Insert state.
        SendKxnMsg(nullptr, &q, "Edit");
        QCOMPARE(q.state(), DataSetState::Insert);
        QCOMPARE(form, QStringList({"OnNewRecord:MstBefAppend,MstDefaultFill,MstDefaultFillEnd", "AfterScroll"}));
        q.OnNewRecord = nullptr;
        QCOMPARE(q.fieldByName("ERI")->asString(), QString());
        QCOMPARE(client.log, QStringList({"MstBefAppend", "MstDefaultFill", "MstDefaultFillEnd", "AfterScroll",
                                          "MstAftAppend"}));
        // ChkRqrFld replies 1 while no field is required, and 0 once the empty ERI field is made
        // required.
        QCOMPARE(SendKxnMsg(nullptr, &q, "ChkRqrFld"), 1);
        q.SetRequiredField(q.fieldByName("ERI"));
        QCOMPARE(SendKxnMsg(nullptr, &q, "ChkRqrFld"), 0);
        // With TableNr -1 the dictionary's number is taken first.
        q.cancel();
        m_dict->names.insert(9, "ORDERART");
        // With -1, the number is looked up from the from-table's name; once 9 maps to ORDERART,
        // Append sets TableNr to 9 and the new ERI carries 9.
        q.SetTableNr(-1);
        SendKxnMsg(nullptr, &q, "Append");
        QCOMPARE(q.TableNr(), 9);
        QCOMPARE(KxnERI::TableNrOfERI(q.fieldByName("ERI")->asString()), 9);
    }

    void commandsForwardToChainsThenClients_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariant>("arg");
        QTest::addColumn<QStringList>("received"); // by the chain, then by the client
        // Each of these commands reaches the chain first, then the client. FireRealPost is
        // forwarded under the upper-case name FIREREALPOST.
        QTest::newRow("state") << "SetDataState" << QVariant(2) << QStringList{"chain:SetDataState", "client:SetDataState"};
        QTest::newRow("opmaster") << "SETOPMASTER" << QVariant(true) << QStringList{"chain:SETOPMASTER", "client:SETOPMASTER"};
        QTest::newRow("fire") << "FireRealPost" << QVariant(false) << QStringList{"chain:FIREREALPOST", "client:FIREREALPOST"};
        QTest::newRow("before real post") << "BFREALPOST" << QVariant() << QStringList{"chain:BFREALPOST", "client:BFREALPOST"};
        QTest::newRow("detail commit") << "CommitUpdates" << QVariant() << QStringList{"chain:CommitUpdates", "client:CommitUpdates"};
        // ACTIVECHNS goes only to the chains, as "Active".
        QTest::newRow("chains only") << "ACTIVECHNS" << QVariant() << QStringList{"chain:Active"};
        QTest::newRow("unknown") << "NOSUCH" << QVariant() << QStringList{};
    }
    void commandsForwardToChainsThenClients()
    {
        QFETCH(QString, command);
        QFETCH(QVariant, arg);
        QFETCH(QStringList, received);
        auto q = orders(false);
        QStringList log;
        Recorder chain, client;
        chain.onMsg = [&](const QString &m) { log << "chain:" + m; };
        client.onMsg = [&](const QString &m) { log << "client:" + m; };
        SendKxnMsg(nullptr, q.get(), "AddClient", QVariant::fromValue<QObject *>(&client));
        SendKxnMsg(nullptr, q.get(), "AddChn", QVariant::fromValue<QObject *>(&chain));
        SendKxnMsg(nullptr, q.get(), command, arg);
        QCOMPARE(log, received);
        // Some forwarded commands also change the query itself: the stored state, the master flag,
        // or the cleared real-post flag.
        if (command == "SetDataState")
            QCOMPARE(q->DataState(), 2);
        if (command == "SETOPMASTER")
            QVERIFY(q->isOpMaster());
        if (command == "FireRealPost")
            QVERIFY(!q->isFireRealPost);
    }

    // A command that does nothing because of a slip in building the form says so, in the
    // debug log too; registering while the form loads is no slip.
    void commandsThatDoNothingAreLogged_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("warning"); // empty: none
        // A misspelt command is ignored and logged as a warning naming the query.
        QTest::newRow("misspelt") << "Postt" << false << "qryOrders: unknown command \"Postt\" ignored";
        // A command sent while the query is loading is reported as coming before Loaded().
        QTest::newRow("before Loaded()") << "ChkNonBlankFld" << true << "qryOrders: command \"ChkNonBlankFld\" before Loaded()";
        // Registering a client while loading is expected and produces no warning.
        QTest::newRow("registering while loading") << "AddClient" << true << "";
    }
    void commandsThatDoNothingAreLogged()
    {
        QFETCH(QString, command);
        QFETCH(bool, loading);
        QFETCH(QString, warning);
        auto q = orders();
        if (loading)
            q->beginLoading();
        Recorder client;
        // Any warning mentioning the query fails the test when none is expected; otherwise the
        // exact warning must appear.
        if (warning.isEmpty())
            QTest::failOnWarning(QRegularExpression("qryOrders"));
        else
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        SendKxnMsg(nullptr, q.get(), command, QVariant::fromValue<QObject *>(&client));
        // The debug log is read back, with a missing file counting as empty, and must mention the
        // query only when a warning is expected.
        QFile log(DBUtil()->DebugLogFileName());
        const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        QCOMPARE(logged.contains("qryOrders"), !warning.isEmpty());
        if (!warning.isEmpty())
            QVERIFY(logged.contains(warning));
    }

    void autoOpen()
    {
        KxnQuery q;
        q.setDatabaseName("TOVIN");
        q.SetSQLSelect("ERI");
        q.SetSQLFrom("ORDERS");
        q.Loaded();
        // AutoOpen does nothing until isAutoOpen is set. Once set, it opens the query with its
        // controls enabled.
        SendKxnMsg(nullptr, &q, "AutoOpen");
        QVERIFY(!q.active());
        q.isAutoOpen = true;
        SendKxnMsg(nullptr, &q, "AutoOpen");
        QVERIFY(q.active());
        QVERIFY(!q.controlsDisabled());
    }

    void uniqueCheckBindsValues()
    {
        auto q = orders();
        // CODE must be unique. The refusal message starts with the field's display label.
        q->Validate_UniqueFlds = "CODE";
        q->fieldByName("CODE")->setDisplayLabel("编号");
        SendKxnMsg(nullptr, q.get(), "Append");
        try {
            // "O'2" already exists, so setting it is refused as soon as the value is assigned.
            q->fieldByName("CODE")->setAsString("O'2");
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(), QString("编号 已存在 !"));
        }
        // A value built to match every row still passes the check, so it is compared as a value
        // rather than spliced in as SQL.
        q->fieldByName("CODE")->setAsString("x' OR '1'='1");
        q->CheckUniqueFields();
    }

    // --- locks -----------------------------------------------------------------------------------

    void editLockReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("error");
        // The holder record is built from comma-separated, blank-padded fields. The expected error
        // lists the holder's user, location and start fields, joined with '&'.
        QString holder = QStringLiteral("260309,101112,QuorMsgServ") + QString(21, u' ') + u',';
        holder += QStringLiteral("办公室电脑") + QString(22, u' ') + u',';
        holder += QStringLiteral("张三") + QString(16, u' ') + QStringLiteral(",1,");
        QTest::newRow("held") << "-998##" + holder
                              << "这笔资料正被修改中 !&&修 改 人:张三&位    置:办公室电脑&开始时间:260309,101112";
        // Both "no answer" and a grant let the edit proceed.
        QTest::newRow("no answer") << "-1" << "";
        QTest::newRow("granted") << "0" << "";
    }
    void editLockReplies()
    {
        QFETCH(QString, reply);
        QFETCH(QString, error);
        // ShareMode 1, together with a zero reply timeout, makes Edit use the scripted reply.
        m_sys->ShareMode = 1;
        FakeLockCtl lock;
        lock.SetActive(true);
        lock.SetReplyTimeOut(0);
        lock.replies = {reply};
        SetKxnConcurCtl(&lock);
        auto q = orders();
        QString got;
        try {
            SendKxnMsg(nullptr, q.get(), "Edit");
        } catch (const EDatabaseError &e) {
            got = e.message();
        }
        QCOMPARE(got, error);
        QCOMPARE(q->state(), error.isEmpty() ? DataSetState::Edit : DataSetState::Browse);
        const QString eri = q->fieldByName("ERI")->asString();
        // The lock request ends with ":E:", the record's ERI and "#!0". On Cancel, the release
        // repeats that and appends "DE".
        QVERIFY(lock.sent.first().endsWith(":E:" + eri + "#!0"));
        if (error.isEmpty()) {
            lock.replies = {"0"};
            SendKxnMsg(nullptr, q.get(), "Cancel");
            QCOMPARE(lock.sent.size(), 2);
            QVERIFY(lock.sent.last().endsWith(":E:" + eri + "#!0DE"));
            // The first 103 characters of the release are expected to measure 103 by
            // ConcurLockByteWidth.
            QCOMPARE(ConcurLockByteWidth(lock.sent.last().left(103)), 103);
        }
        SetKxnConcurCtl(nullptr);
    }

    // First the controller is unreachable and the busy message is expected. Once it is reachable,
    // a refused grant names the holder. In both cases the controller is no longer busy afterwards.
    void shareModeZeroLocks()
    {
        FakeLockCtl lock;
        lock.SetActive(true);
        lock.grant = false;
        lock.connected = false;
        lock.HolderUser = "李四";
        SetKxnConcurCtl(&lock);
        auto q = orders();
        try {
            SendKxnMsg(nullptr, q.get(), "Edit");
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(), QString("网路忙碌中, 请稍候再试一次..."));
        }
        lock.connected = true;
        try {
            SendKxnMsg(nullptr, q.get(), "Edit");
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QVERIFY(e.message().contains("修 改 人:李四&"));
        }
        QVERIFY(!lock.Busy());
        // A release against a controller that never gives the lock back ends.
        int pauses = 0;
        // Replaces the wait between release attempts, so the count of pauses can be checked
        // without sleeping.
        SetConcurLockPause([&](int) { ++pauses; });
        lock.grant = true;
        lock.releaseWorks = false;
        SendKxnMsg(nullptr, q.get(), "Edit");
        QVERIFY(q->HoldsEditLock());
        SendKxnMsg(nullptr, q.get(), "Cancel");
        QVERIFY(!q->HoldsEditLock());
        // A release that never succeeds stops after five attempts with four pauses between them,
        // and the query no longer holds the lock.
        QCOMPARE(lock.releases, 5);
        QCOMPARE(pauses, 4);
        SetKxnConcurCtl(nullptr);
    }

    void deleteReleasesTheLockItTook()
    {
        FakeLockCtl lock;
        lock.SetActive(true);
        // With ShareMode 2, Delete takes the edit lock and then releases it, sending exactly two
        // messages.
        m_sys->ShareMode = 2;
        lock.SetReplyTimeOut(0);
        lock.replies = {"0", "0"};
        SetKxnConcurCtl(&lock);
        auto q = orders();
        QVERIFY(q->locate("CODE", "O'2"));
        const QString eri = q->fieldByName("ERI")->asString();
        SendKxnMsg(nullptr, q.get(), "Delete");
        QCOMPARE(lock.sent.size(), 2);
        QVERIFY(lock.sent.at(0).endsWith(":E:" + eri + "#!0"));
        QVERIFY(lock.sent.at(1).endsWith(":E:" + eri + "#!0DE"));
        SetKxnConcurCtl(nullptr);
    }

    // --- lookups -----------------------------------------------------------------------------------

    void lookupsQueryOncePerKey()
    {
        KxnQuery q;
        q.setDatabaseName("TOVIN");
        q.addField("ERI", FieldType::String, 16);
        q.addField("SRCERI", FieldType::String, 16);
        q.addField("CUSTNAME", FieldType::String, 40, FieldKind::Calculated);
        q.addField("SRCCAP", FieldType::String, 40, FieldKind::Calculated);
        q.addField("SRCCODE", FieldType::String, 40, FieldKind::Calculated);
        q.SrcERIFldName = "SRCERI";
        q.SrcERIFldName4TblCap = "SRCCAP";
        q.SrcERIFldName4Code = "SRCCODE";
        // The definition joins SRCERI to CUSTOMER.ERI and fills the calculated CUSTNAME with
        // CUSTOMER.NAME, as the checks below confirm.
        q.SetLookupDefs({"SRCERI:CUSTNAME:TOVIN:CUSTOMER:ERI:NAME"});
        q.SetSQLSelect("ERI,SRCERI");
        q.SetSQLFrom("ORDERS");
        // Twenty rows with zero-padded 16-character ERIs, all pointing at the same customer.
        for (int i = 0; i < 20; ++i)
            m_cat->exec("TOVIN", QString("INSERT INTO ORDERS (ERI,CODE,SRCERI) VALUES ('B%1','X','C000000000000001')")
                                     .arg(i, 15, 10, QChar('0')));
        q.Loaded();
        q.open();
        int rows = 0;
        for (q.first(); !q.eof(); q.next()) {
            // Skips init's rows, whose SRCERI is null.
            if (q.fieldByName("SRCERI")->asString().isEmpty())
                continue;
            ++rows;
            QCOMPARE(q.fieldByName("CUSTNAME")->asString(), QString("Customer one"));
            // The caption comes from ShortTableCaptionOfERI and the code from the customer's CODE.
            QCOMPARE(q.fieldByName("SRCCAP")->asString(), QString("客户"));
            QCOMPARE(q.fieldByName("SRCCODE")->asString(), QString("CU1"));
        }
        QCOMPARE(rows, 20);
        // Twenty rows share one key, yet the lookup ran a single query, so results are cached per
        // key.
        QCOMPARE(q.LookupItems().first()->QueriesRun(), 1);
    }
};

QTEST_MAIN(TestKxnQuery)
#include "tst_kxquery.moc"
