/*
 * Tests how a lookup definition is parsed and how its values are filled in, using a temporary
 * TOVIN catalogue that init rebuilds for each test. The definition is a colon-separated string
 * with these parts in order: key fields, result fields, database, lookup table, lookup key fields
 * and lookup result fields. Within a part, ';' separates several keys and ',' separates several
 * results. Each test builds an ORDERS query whose PNAME and PSPEC fields are calculated and sets
 * OnCalcFields to call Refresh. Refresh then writes the looked-up values into each record, and a
 * SQL hook counts how many PRODUCT statements reach the engine.
 */
#include "framework/core/env/KXSysInfo.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KXLookupItem.h"
#include "framework/data/util/KXTable.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"
#include "tests/support/TempCatalogue.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kx;

class TestKxLookupItem : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempCatalogue> m_cat;
    // Created last in init and reset first in cleanup, so it never outlives the catalogue.
    std::unique_ptr<KxnDBUtil> m_util;

    // ORDERS rows with persistent fields: the key and two calculated lookup fields.
    std::unique_ptr<Query> orders()
    {
        auto q = std::make_unique<Query>();
        q->setDatabaseName("TOVIN");
        q->setSqlText("SELECT ID, PRODCODE, COLOUR FROM ORDERS ORDER BY ID");
        q->addField("ID", FieldType::Integer);
        q->addField("PRODCODE", FieldType::String, 10);
        q->addField("COLOUR", FieldType::String, 10);
        // PNAME and PSPEC are not in the SELECT list, so their only values are the ones Refresh
        // writes during OnCalcFields.
        q->addField("PNAME", FieldType::String, 40, FieldKind::Calculated);
        q->addField("PSPEC", FieldType::String, 40, FieldKind::Calculated);
        return q;
    }

private Q_SLOTS:
    void init()
    {
        m_cat = std::make_unique<TempCatalogue>();
        m_cat->open("TOVIN", "TOVIN");
        // PRODUCT has two P2 rows that differ only in COLOUR. A lookup on CODE alone gets the RED
        // one (M4), while a CODE;COLOUR lookup can reach the BLUE one (M5).
        m_cat->exec("TOVIN", "CREATE TABLE PRODUCT (CODE VARCHAR(10), COLOUR VARCHAR(10), NAME VARCHAR(40), SPEC VARCHAR(40))");
        m_cat->exec("TOVIN", "INSERT INTO PRODUCT VALUES ('P1', 'RED', '螺丝', 'M3')");
        m_cat->exec("TOVIN", "INSERT INTO PRODUCT VALUES ('P2', 'RED', '螺母', 'M4')");
        m_cat->exec("TOVIN", "INSERT INTO PRODUCT VALUES ('P2', 'BLUE', '蓝螺母', 'M5')");
        m_cat->exec("TOVIN", "CREATE TABLE ORDERS (ID INTEGER, PRODCODE VARCHAR(10), COLOUR VARCHAR(10))");
        // Order 4 uses code P9, which has no PRODUCT row. It is the case where the lookup finds
        // nothing.
        m_cat->exec("TOVIN", "INSERT INTO ORDERS VALUES (1, 'P1', 'RED'), (2, 'P1', 'RED'), (3, 'P2', 'BLUE'), (4, 'P9', 'RED')");
        m_util = std::make_unique<KxnDBUtil>();
    }
    void cleanup()
    {
        m_util.reset();
        m_cat.reset();
    }

    void parsesAndBuildsTheStatement()
    {
        auto q = orders();
        // Spaces around separators and lower-case names are accepted. The database and table names
        // come back upper-cased.
        KxnLookupItemObj obj(q.get(), " prodcode : pname, pspec, PNAME : tovin : product : code : name, spec ");
        QCOMPARE(obj.LookupTable(), QString("PRODUCT"));
        QCOMPARE(obj.DatabaseName(), QString("TOVIN"));
        QCOMPARE(obj.LookupFieldCount(), 2);
        // Each lookup key is bound as :Param<n>, counting from 0, and wrapped as " (KEY=:ParamN)
        // ". This gives the double space after WHERE.
        QCOMPARE(obj.BuildSQL(), QString("SELECT NAME,SPEC FROM PRODUCT WHERE  (CODE=:Param0) "));

        // Two keys give Param0 for CODE and Param1 for COLOUR, joined with AND in the order they
        // are listed.
        KxnLookupItemObj two(q.get(), "PRODCODE;COLOUR:PNAME:TOVIN:PRODUCT:CODE;COLOUR:NAME");
        QCOMPARE(two.BuildSQL(), QString("SELECT NAME FROM PRODUCT WHERE  (CODE=:Param0)  AND  (COLOUR=:Param1) "));

        KxnLookupItemObj shortDef(q.get(), "PRODCODE:PNAME:TOVIN:PRODUCT:CODE");
        // With only five parts there are no lookup result fields, and BuildSQL returns an empty
        // string instead of raising.
        QCOMPARE(shortDef.BuildSQL(), QString());
    }

    void missingFieldsRaise_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("message");
        // The key and result names are checked against the query's fields. The table name is
        // checked separately, and a name containing ';' is refused.
        QTest::newRow("key") << "NOKEY:PNAME:TOVIN:PRODUCT:CODE:NAME" << "Lookup: Key Field NOKEY NOT Found!";
        QTest::newRow("result") << "PRODCODE:NORES:TOVIN:PRODUCT:CODE:NAME" << "Lookup: Result Field NORES NOT Found!";
        QTest::newRow("bad table") << "PRODCODE:PNAME:TOVIN:PRODUCT;X:CODE:NAME" << "Invalid table or field name: \"PRODUCT;X\"";
    }
    void missingFieldsRaise()
    {
        QFETCH(QString, definition);
        QFETCH(QString, message);
        auto q = orders();
        try {
            KxnLookupItemObj obj(q.get(), definition);
            // The constructor itself must raise. Reaching this line means the definition was
            // accepted.
            QFAIL("no error");
        } catch (const EDatabaseError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    void refreshFillsFromTheCache()
    {
        auto q = orders();
        Query lookup;
        KxnLookupItem item(q.get(), "PRODCODE:PNAME,PSPEC:TOVIN:PRODUCT:CODE:NAME,SPEC", &lookup);
        // The item copies the database named in the definition onto the query it uses for lookups.
        QCOMPARE(lookup.databaseName(), QString("TOVIN"));
        q->OnCalcFields = [&item](DataSet &) { item.Refresh(); };

        int statements = 0;
        // Only statements against PRODUCT are counted, so the ORDERS select itself is ignored.
        SqlHookListener tap([&statements](const SqlStatementEvent &ev) {
            if (ev.sql.contains("FROM PRODUCT"))
                ++statements;
        });
        q->open();
        QStringList seen;
        for (q->first(); !q->eof(); q->next())
            seen << q->fieldByName("PRODCODE")->asString() + "=" + q->fieldByName("PNAME")->asString() + "/"
                        + q->fieldByName("PSPEC")->asString() + (q->fieldByName("PNAME")->isNull() ? "(null)" : "");
        // Orders 1 and 2 (P1) get M3. Order 3 (P2, keyed on CODE only) gets the RED row's M4.
        // Order 4 (P9) matches nothing, so PNAME stays null and shows as empty.
        QCOMPARE(seen, QStringList({"P1=螺丝/M3", "P1=螺丝/M3", "P2=螺母/M4", "P9=/(null)"}));
        // Four rows with three distinct codes give three statements. The unmatched P9 still costs
        // one statement.
        QCOMPARE(statements, 3); // the second P1 row came from the cache
    }

    void severalKeys()
    {
        auto q = orders();
        Query lookup;
        KxnLookupItem item(q.get(), "PRODCODE;COLOUR:PNAME:TOVIN:PRODUCT:CODE;COLOUR:NAME", &lookup);
        q->OnCalcFields = [&item](DataSet &) { item.Refresh(); };
        q->open();
        QVERIFY(q->locate("ID", 3));
        // Order 3 is P2/BLUE, and keying on both columns selects that row instead of the first P2
        // row.
        QCOMPARE(q->fieldByName("PNAME")->asString(), QString("蓝螺母"));
    }

    void buildLookupItemsFromLookupFields()
    {
        KxnTable product;
        product.setDatabaseName("TOVIN");
        product.SetTableName("PRODUCT");
        product.open();
        Query q;
        q.setDatabaseName("TOVIN");
        q.setSqlText("SELECT ID, PRODCODE FROM ORDERS ORDER BY ID");
        q.addField("ID", FieldType::Integer);
        q.addField("PRODCODE", FieldType::String, 10);
        // Both lookup fields share one lookup dataset and one key, so BuildLookupItems merges them
        // into a single definition.
        for (const auto &[name, result] : {std::pair{"PNAME", "NAME"}, std::pair{"PSPEC", "SPEC"}}) {
            Field *f = q.addField(name, FieldType::String, 40, FieldKind::Lookup);
            f->setLookupDataSet(&product);
            // The key is given in mixed case here and comes back as PRODCODE in the definition.
            f->setKeyFields("ProdCode");
            f->setLookupKeyFields("CODE");
            f->setLookupResultField(result);
        }
        q.open();
        QStringList defs;
        BuildLookupItems(&q, defs);
        // The database and table are taken from the KxnTable, and the result columns keep the
        // order in which the fields were added.
        QCOMPARE(defs, QStringList({"PRODCODE:PNAME,PSPEC:TOVIN:PRODUCT:CODE:NAME,SPEC"}));
        QVERIFY(q.active());
        // BuildLookupItems leaves the query active and turns its Lookup fields into Calculated
        // fields, which Refresh fills from then on.
        QCOMPARE(q.fieldByName("PNAME")->fieldKind(), FieldKind::Calculated);

        Query lookup;
        KxnLookupItem item(&q, defs.first(), &lookup);
        q.OnCalcFields = [&item](DataSet &) { item.Refresh(); };
        // refresh recalculates each record, so the newly attached OnCalcFields handler runs. Order
        // 3 (P2) resolves to the first P2 row's SPEC, M4.
        q.refresh();
        QVERIFY(q.locate("ID", 3));
        QCOMPARE(q.fieldByName("PSPEC")->asString(), QString("M4"));
    }
};

QTEST_GUILESS_MAIN(TestKxLookupItem)
#include "tst_kxlookupitem.moc"
