// The local temporary table and query on real SQLite: the structure copied
// from a reference table, the file and in-memory scratch databases, ERIs of new
// records, structure changes keeping pending edits, SQL parts, domain formats.

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/ids/KxERI.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/text/KxNumKind.h"
#include "framework/data/query/KxISTmpQuery.h"
#include "framework/data/query/KxISTmpTable.h"
#include "framework/data/util/KXDButil.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlStatement.h"
#include "platform/sql/SqlStructure.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Table.h"
#include "tests/support/TempCatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kx;

namespace {

// Returns the first index whose leading field matches the name in any case, or null; the pointer
// points into the list, so the list must outlive it.
const SqlIndexDef *indexOn(const QList<SqlIndexDef> &indexes, const QString &field)
{
    for (const SqlIndexDef &i : indexes)
        if (i.fields.value(0).compare(field, Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}

// Counts the rows of a table on the given connection, answering -1 when the query fails or returns
// no row so that a failure is not mistaken for an empty table.
int rowCountOf(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    if (!KxSql::exec(db, q, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)) || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace

// Checks the temporary table and query built from the PRODUCT reference table of the TOVIN alias,
// with a fresh home directory, catalogue and system information made for each test in init.
class TestKxISTmpTable : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // Catalogue that provides the TOVIN alias holding the PRODUCT reference table.
    std::unique_ptr<TempCatalogue> m_cat;
    // System information installed as the global one in init and removed again in cleanup.
    std::unique_ptr<KxnSystemInfo> m_sys;
    std::unique_ptr<KxnDBUtil> m_util;

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open("TOVIN", "TOVIN");
        // PRODUCT gets one index of each kind (primary key, unique, plain) for the index copying
        // tests.
        m_cat->exec("TOVIN", "CREATE TABLE PRODUCT (ERI CHAR(16) NOT NULL, CODE VARCHAR(10), NAME NVARCHAR(40),"
                             " SPEC VARCHAR(20), PRICE DECIMAL(18,4), PRIMARY KEY (ERI))");
        m_cat->exec("TOVIN", "CREATE UNIQUE INDEX PRODUCT_CODE ON PRODUCT (CODE)");
        m_cat->exec("TOVIN", "CREATE INDEX PRODUCT_NAME ON PRODUCT (NAME)");
        QDir().mkpath(m_home->filePath("Bin")); // the ERI generator keeps its counter there
        KxnSystemInfoOptions opt;
        opt.exePath = m_home->filePath("Bin");
        // missingAliasOrTableIsReported switches this off so that its messages go to the recorder.
        opt.runAsDaemon = true;
        m_sys = std::make_unique<KxnSystemInfo>(opt);
        // Installed globally, so cleanup must clear it before the object is destroyed.
        SetSysInfo(m_sys.get());
        m_util = std::make_unique<KxnDBUtil>();
    }
    void cleanup()
    {
        // The order reverses init: the utility goes first, the global system information is
        // cleared before its object dies, and the temporary home is removed last.
        m_util.reset();
        SetSysInfo(nullptr);
        m_sys.reset();
        m_cat.reset();
        m_home.reset();
    }

    void allIndexesCopiedWithDescendingForced()
    {
        KxnISTmpTable t;
        t.SetReferDataBaseName("TOVIN");
        t.SetReferTableName("product");
        // The reference table name is upper-cased when stored.
        QCOMPARE(t.ReferTableName(), QString("PRODUCT"));
        // With isCreateAllIndex set, every index of the reference table is copied, not only the
        // primary key.
        t.isCreateAllIndex = true;
        t.SetCreateTempTable(true);
        QVERIFY(t.isCreated());
        const QList<SqlIndexDef> idx = SqlStructure::readIndexes(t.connection(), t.tableName());
        const SqlIndexDef *a = indexOn(idx, "ERI");
        const SqlIndexDef *b = indexOn(idx, "CODE");
        const SqlIndexDef *c = indexOn(idx, "NAME");
        QVERIFY(a && b && c);
        QVERIFY(a->primary);
        // The unique CODE index stays ascending while the plain NAME index is made descending.
        QVERIFY(b->unique && !b->primary && !b->descending.contains(true));
        QVERIFY(!c->unique && c->descending.value(0));
        // The fields come over in order.
        QCOMPARE(t.tableDefs().fields.size(), 5);
        QCOMPARE(t.tableDefs().fields.at(4).name, QString("PRICE"));
    }

    void onlyThePrimaryIndexByDefault()
    {
        KxnISTmpTable t;
        t.SetReferDataBaseName("TOVIN");
        t.SetReferTableName("PRODUCT");
        t.SetCreateTempTable(true);
        const QList<SqlIndexDef> idx = SqlStructure::readIndexes(t.connection(), t.tableName());
        // Without isCreateAllIndex, only the primary key on ERI comes over.
        QVERIFY(indexOn(idx, "ERI") && indexOn(idx, "ERI")->primary);
        QVERIFY(!indexOn(idx, "CODE"));
        QVERIFY(!indexOn(idx, "NAME"));
    }

    void fileTableLivesInTheScratchFileAndGoesWithTheComponent()
    {
        QString file, name;
        {
            KxnISTmpTable t;
            t.SetReferDataBaseName("TOVIN");
            t.SetReferTableName("PRODUCT");
            t.SetCreateTempTable(true);
            name = t.tableName();
            QCOMPARE(t.TempTableName(), name);
            // A file table lives in a scratch file on disk, found through the table's database
            // name.
            file = SqlConnection::scratchFilePath(t.databaseName());
            QVERIFY(!file.isEmpty());
            QVERIFY(QFileInfo::exists(file));
            QVERIFY(SqlStructure::exists(t.connection(), name));
        }
        // Leaving the scope destroys the component, which removes the scratch file.
        QVERIFY(!QFileInfo::exists(file));
    }

    void memoryTableLeavesNoFileAndIsDropped()
    {
        // A connection of our own keeps the shared in-memory database alive to look into it.
        SqlConnection::openMemory("MemoryProbe");
        // The guard closes the probe connection even when a check fails.
        auto closeProbe = qScopeGuard([] { SqlConnection::close("MemoryProbe"); });
        QString name;
        {
            KxnISTmpTable t;
            t.isUsedMemery = true;
            t.SetReferDataBaseName("TOVIN");
            t.SetReferTableName("PRODUCT");
            t.SetCreateTempTable(true);
            name = t.tableName();
            QCOMPARE(t.databaseName(), QString("Memory"));
            // Memory tables report "Memory" as their database and prefix the temporary name with
            // it.
            QCOMPARE(t.TempTableName(), QString("Memory ") + name);
            QVERIFY(SqlConnection::scratchFilePath(t.databaseName()).isEmpty());
            QVERIFY(SqlStructure::exists(QSqlDatabase::database("MemoryProbe"), name));
            t.open();
            t.append();
            t.fieldByName("ERI")->setValue("0000000000000001");
            t.post();
            // The row posted through the table is seen through the probe, so both connections
            // share one in-memory database.
            QCOMPARE(rowCountOf(QSqlDatabase::database("MemoryProbe"), name), 1);
        }
        // Destroying the component drops its table from that shared database.
        QVERIFY(!SqlStructure::exists(QSqlDatabase::database("MemoryProbe"), name));
    }

    void creatingTwiceKeepsTheTable()
    {
        KxnISTmpTable t;
        t.SetReferDataBaseName("TOVIN");
        t.SetReferTableName("PRODUCT");
        // Creation can also be driven through the isCreateTempTable property, which is false until
        // set.
        QCOMPARE(t.property("isCreateTempTable").toBool(), false);
        t.setProperty("isCreateTempTable", true);
        const QString name = t.tableName();
        t.open();
        t.append();
        t.fieldByName("ERI")->setValue("0000000000000001");
        t.post();
        // Setting the property again on an existing table keeps the same name and the row already
        // posted.
        t.setProperty("isCreateTempTable", true);
        QCOMPARE(t.tableName(), name);
        QCOMPARE(rowCountOf(t.connection(), name), 1);
    }

    void missingAliasOrTableIsReported()
    {
        m_sys->RunAsDaemon = false; // the messages go to the test's sink
        KxMsgBoxRecorder boxes;
        kx::Table ref;
        ref.setDatabaseName("NOPE");
        ref.setTableName("PRODUCT");
        KxnISTmpTable t;
        t.SetReferTable(&ref);
        t.SetCreateTempTable(true);
        QVERIFY(!t.isCreated());
        QCOMPARE(boxes.requests.size(), 1);
        // An unknown alias on the reference table yields exactly one message, naming the alias.
        QCOMPARE(boxes.requests.at(0).text, QString("\"NOPE\" Not Exist Alias!"));

        KxnISTmpTable u;
        u.SetReferDataBaseName("TOVIN");
        u.SetReferTableName("NOTHERE");
        u.SetCreateTempTable(true);
        QVERIFY(!u.isCreated());
        QCOMPARE(boxes.requests.size(), 2);
        // An unknown table yields a second message, naming both the table and the alias.
        QCOMPARE(boxes.requests.at(1).text, QString("\"NOTHERE\" Not Exist Table Name on TOVIN!"));
    }

    void newRecordsGetAnEri_data()
    {
        QTest::addColumn<int>("tableNr");
        QTest::addColumn<bool>("hasEri");
        // A positive table number gives new records a 16-character ERI that carries that number,
        // while 0 and -1 leave ERI empty.
        QTest::newRow("table 12") << 12 << true;
        QTest::newRow("table 0") << 0 << false;
        QTest::newRow("no table") << -1 << false;
    }
    void newRecordsGetAnEri()
    {
        QFETCH(int, tableNr);
        QFETCH(bool, hasEri);
        KxnISTmpTable t;
        t.SetTableNr(tableNr);
        t.SetReferDataBaseName("TOVIN");
        t.SetReferTableName("PRODUCT");
        int validations = 0;
        // Counts every field validation, so the test can tell exactly when validation fires.
        t.OnFldValidate = [&validations](DataSet &, Field &, const QString &) { ++validations; };
        // CreateTempTableFrom creates the table and opens it in one step.
        t.CreateTempTableFrom();
        QVERIFY(t.active());
        t.append();
        const QString eri = t.fieldByName("ERI")->asString();
        QCOMPARE(!eri.isEmpty(), hasEri);
        if (hasEri) {
            QCOMPARE(eri.size(), 16);
            QCOMPARE(KxnERI::TableNrOfERI(eri), tableNr);
        }
        QCOMPARE(validations, 0); // quiet while the new record is initialised
        t.fieldByName("CODE")->setValue("A01");
        // Only the explicit change of CODE triggers validation.
        QCOMPARE(validations, 1);
        t.cancel();
    }

    void requiredFieldAnswered()
    {
        KxnISTmpTable t;
        t.SetReferDataBaseName("TOVIN");
        t.SetReferTableName("PRODUCT");
        t.CreateTempTableFrom();
        t.append();
        // CODE is marked required while the new record still has it empty.
        t.SetRequiredField(t.fieldByName("CODE"));
        // CHKRQRFLD answers 0 while the required field is empty and 1 once it holds a value, and
        // the message name is matched in any case.
        QCOMPARE(SendKxnMsg(nullptr, &t, "CHKRQRFLD"), 0);
        t.fieldByName("CODE")->setValue("A01");
        QCOMPARE(SendKxnMsg(nullptr, &t, "chkrqrfld"), 1);
        QCOMPARE(SendKxnMsg(nullptr, &t, "POST"), 0);
        t.cancel();
    }

    void alterTempFieldKeepsPositionRowsAndPendingEdits()
    {
        KxnISTmpTable t;
        t.SetReferDataBaseName("TOVIN");
        t.SetReferTableName("PRODUCT");
        t.isCreateAllIndex = true;
        t.CreateTempTableFrom();
        t.close();
        // Cached updates are turned on while the table is closed, so the two posted records stay
        // pending until the structure change.
        t.setCachedUpdates(true);
        t.open();
        t.append();
        t.fieldByName("ERI")->setValue("0000000000000001");
        t.fieldByName("NAME")->setValue("短名");
        t.post();
        t.append();
        t.fieldByName("ERI")->setValue("0000000000000002");
        t.fieldByName("CODE")->setValue("B");
        t.post();
        QVERIFY(t.updatesPending());

        // Changing an existing field, named here in lower case, rebuilds the table: pending edits
        // are applied first, rows and field order are kept, and NAME grows to 60 characters.
        t.AlterTempField("name", FieldType::String, 60, false, false);
        QVERIFY(t.active());
        QVERIFY(!t.updatesPending());
        QCOMPARE(t.recordCount(), 2);
        QCOMPARE(t.fieldByName("NAME")->index(), 2);
        QVERIFY(t.locate("ERI", "0000000000000001"));
        QCOMPARE(t.fieldByName("NAME")->asString(), QString("短名"));
        const TableDefs defs = SqlStructure::read(t.connection(), t.tableName());
        QCOMPARE(defs.fields.at(2).name, QString("NAME"));
        QCOMPARE(defs.fields.at(2).size, 60);
        // The indexes survive the rebuild.
        QVERIFY(indexOn(defs.indexes, "CODE") && indexOn(defs.indexes, "CODE")->unique);

        // A field that does not exist yet is added at the end, as the sixth field, and the rows
        // are kept.
        t.AlterTempField("QTY", FieldType::Integer, 0, false, false);
        QCOMPARE(t.fieldCount(), 6);
        QCOMPARE(t.field(5)->fieldName(), QString("QTY"));
        QCOMPARE(t.recordCount(), 2);
    }

    void alterTempFieldSetsThePersistentField()
    {
        QObject owner;
        KxnISTmpTable t(&owner);
        t.SetReferDataBaseName("TOVIN");
        t.SetReferTableName("PRODUCT");
        t.CreateTempTableFrom();
        // The last argument asks for a persistent field object on the table, sized as given.
        t.AlterTempField("MEMO1", FieldType::String, 30, false, true);
        Field *f = t.findField("MEMO1");
        QVERIFY(f);
        QCOMPARE(f->size(), 30);
        // Altering the same field again updates that object in place, keeping the same pointer
        // with the new size and display width.
        t.AlterTempField("MEMO1", FieldType::String, 50, false, true);
        QCOMPARE(t.findField("MEMO1"), f);
        QCOMPARE(f->size(), 50);
        QCOMPARE(f->displayWidth(), 50);
    }

    void alterTempFieldRefusesABadName()
    {
        KxnISTmpTable t;
        t.SetReferDataBaseName("TOVIN");
        t.SetReferTableName("PRODUCT");
        t.CreateTempTableFrom();
        // A name holding a quote and a statement is refused with an exception, and the table stays
        // open with its five fields unchanged.
        QVERIFY_THROWS_EXCEPTION(std::exception, t.AlterTempField("X\"; DROP TABLE PRODUCT; --", FieldType::String, 5, false, false));
        QVERIFY(t.active());
        QCOMPARE(t.fieldCount(), 5);
    }

    // --- the query ----------------------------------------------------------------------

    void queryText_data()
    {
        QTest::addColumn<QStringList>("parts"); // SQLWhere0..SQLWhereP, SQLOrderBy0, SQLOrderBy
        QTest::addColumn<QString>("expected");
        // With all parts empty, only the SELECT and the upper-cased FROM remain.
        QTest::newRow("no parts") << QStringList{"", "", "", "", "", "", "", ""} << "SELECT * FROM T";
        QTest::newRow("only SQLWhereP") << QStringList{"", "", "", "", "", "X=1", "", ""}
                                        << "SELECT * FROM T WHERE (X=1)";
        // Each non-empty WHERE part is wrapped in parentheses and the parts are joined with AND,
        // so the OR of the first part stays inside its own group.
        QTest::newRow("OR stays grouped") << QStringList{"A=1 OR B=2", "", "C=3", "", "", "", "", ""}
                                          << "SELECT * FROM T WHERE (A=1 OR B=2) AND (C=3)";
        // The two order parts are joined and upper-cased, a column already listed is dropped, and
        // blanks after commas go, giving CODE,NAME,PRICE.
        QTest::newRow("repeated order item") << QStringList{"", "", "", "", "", "", "code,name", "price, code"}
                                             << "SELECT * FROM T ORDER BY CODE,NAME,PRICE";
        // Empty items from leading, trailing or doubled commas are removed, leaving CODE alone.
        QTest::newRow("commas trimmed") << QStringList{"", "", "", "", "", "", ",CODE,", ",,"}
                                        << "SELECT * FROM T ORDER BY CODE";
    }
    void queryText()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, expected);
        KxnISTmpQuery q;
        q.SetSQLSelect("*");
        q.SetSQLFrom("t");
        const char *names[] = {"SQLWhere0", "SQLWhere", "SQLWhere1", "SQLWhere2", "SQLWhere3", "SQLWhereP",
                               "SQLOrderBy0", "SQLOrderBy"};
        // The parts are set through their property names, in the same order as the data column.
        for (int i = 0; i < 8; ++i)
            q.setProperty(names[i], parts.at(i));
        QCOMPARE(q.sqlText(), expected);
        // The SQLWhere getter returns its part exactly as it was set.
        QCOMPARE(q.SQLWhere(), parts.at(1));
    }

    void partEventFiresOnEveryWrite()
    {
        KxnISTmpQuery q;
        QStringList seen;
        // Records every part change as name=value.
        q.OnSQLPartChanged = [&seen](QObject *, const QString &part, const QString &value) { seen << part + '=' + value; };
        q.SetSQLWhere("a=1");
        // The same value written twice still fires twice, so the event does not compare against
        // the old value.
        q.SetSQLWhere("a=1");
        q.SetSQLOrderBy("code");
        QCOMPARE(seen, (QStringList{"SQLWhere=a=1", "SQLWhere=a=1", "SQLOrderBy=code"}));
        // The event passes the value as written, while the getter returns it upper-cased.
        QCOMPARE(q.SQLOrderBy(), QString("CODE"));
    }

    void queryRunsOnTheTemporaryTableWithDomainFormats()
    {
        KxnISTmpQuery q;
        q.SetUsedMemery(true);
        q.SetReferDataBaseName("TOVIN");
        q.SetReferTableName("PRODUCT");
        // Each entry maps a field to a domain: PRICE to PRICE and CODE to SUBJCODE; their formats
        // are checked after opening.
        q.SetDomains({"PRICE=PRICE", "CODE=SUBJCODE"});
        q.SetCreateTempTable(true);
        QCOMPARE(q.databaseName(), QString("Memory"));
        // The query reads FROM the temporary table, under its upper-cased name.
        QCOMPARE(q.SQLFrom(), q.TempTable()->tableName().toUpper());
        // Rows written through the table are read by the query.
        KxnISTmpTable *t = q.TempTable();
        t->open();
        t->appendRecord({"0000000000000001", "1001.001", "苹果", "", 12.5});
        t->appendRecord({"0000000000000002", "1001.002", "梨", "", 3.0});
        q.SetSQLSelect("*");
        // Descending code order puts 1001.002 first, which is why NAME reads 梨.
        q.SetSQLOrderBy("CODE DESC");
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.fieldByName("NAME")->asString(), QString("梨"));
        // CODE takes the edit mask of its domain, and PRICE takes the format NumKindFormat(2).
        QCOMPARE(q.fieldByName("CODE")->editMask(), QString("AAAA.aaa"));
        QCOMPARE(q.fieldByName("PRICE")->displayFormat(), NumKindFormat(2));
        // "CHKRQRFLD" goes to the table.
        t->append();
        t->SetRequiredField(t->fieldByName("CODE"));
        // Sent to the query, CHKRQRFLD is answered by the table, giving 0 here because the new
        // record's required CODE is empty.
        QCOMPARE(SendKxnMsg(nullptr, &q, "CHKRQRFLD"), 0);
        t->cancel();
    }

    void queryValidationQuietWhileTheTableInitialises()
    {
        KxnISTmpQuery q;
        q.SetReferDataBaseName("TOVIN");
        q.SetReferTableName("PRODUCT");
        q.SetDomains({"NAME=NAME"});
        q.SetCreateTempTable(true);
        q.TempTable()->open();
        q.TempTable()->appendRecord({"0000000000000001", "A", "x", "", 1});
        q.SetSQLSelect("*");
        q.open();
        QStringList seen;
        q.OnFldValidate = [&seen](DataSet &, Field &, const QString &name) { seen << name; };
        q.edit();
        q.fieldByName("NAME")->setValue("y");
        // Editing the query field runs validation exactly once, passing the field's name.
        QCOMPARE(seen, QStringList{"NAME"});
        q.cancel();
    }
};

QTEST_MAIN(TestKxISTmpTable)
#include "tst_kxistmptable.moc"
