// The lookup window's statement parts: the lookup definition or "*", the key field put
// in front, the row limit, the lookup and caller conditions, the warehouse restriction
// kept in SQLWherePerm, the order; the class filter of the tree; the class tree read with
// a cycle and a code listed twice.

#include "framework/ui/panels/KxClassTree.h"
#include "framework/ui/panels/KxLookupSql.h"

#include <QtTest>

#include <functional>

// Checks the pure string-building helpers of KxLookupSql and the tree that KxClassTree builds from
// class rows, with no database or window.
class TestLookupSql : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first eight columns are the plan's inputs and the last four are its expected parts. In
    // "definition without key", CODE is missing from NAME,TEL, so it is put in front as
    // CUSTOMER.CODE. In "joined from", the order is qualified as CUSTOMER.CODE while the select
    // keeps C.CODE.
    void plan_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("hasDef");
        QTest::addColumn<QString>("defSelect");
        QTest::addColumn<QString>("defFrom");
        QTest::addColumn<int>("topN");
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("perm");
        QTest::addColumn<QString>("order");

        // With no definition the select is "*". The order falls back to the key field, and to
        // WEIGHT when the key is "*".
        QTest::newRow("no definition") << "CUSTOMER" << "CODE" << false << "" << "" << 0 << false << ""
                                       << "*" << "CUSTOMER" << "" << "CODE";
        QTest::newRow("no definition, key *") << "CUSTOMER" << "*" << false << "" << "" << 0 << false << ""
                                              << "*" << "CUSTOMER" << "" << "WEIGHT";
        QTest::newRow("definition with key") << "CUSTOMER" << "CODE" << true << "CODE,NAME" << "" << 0 << false << ""
                                             << "CODE,NAME" << "CUSTOMER" << "" << "CODE";
        QTest::newRow("definition without key") << "CUSTOMER" << "CODE" << true << "NAME,TEL" << "" << 0 << false
                                                << "" << "CUSTOMER.CODE,NAME,TEL" << "CUSTOMER" << "" << "CODE";
        QTest::newRow("joined from") << "CUSTOMER" << "CODE" << true << "C.CODE,A.NAME"
                                     << "CUSTOMER C LEFT JOIN AREA A ON A.CODE=C.AREA" << 0 << false << ""
                                     << "C.CODE,A.NAME" << "CUSTOMER C LEFT JOIN AREA A ON A.CODE=C.AREA" << ""
                                     << "CUSTOMER.CODE";
        // topN 50 turns into the prefix "TOP 50 " on the definition's select, with one blank
        // before the columns.
        QTest::newRow("top n with a blank") << "CUSTOMER" << "CODE" << true << "CODE,NAME" << "" << 50 << false << ""
                                            << "TOP 50 CODE,NAME" << "CUSTOMER" << "" << "CODE";
        QTest::newRow("order given") << "CUSTOMER" << "CODE" << false << "" << "" << 0 << false << "NAME DESC"
                                     << "*" << "CUSTOMER" << "" << "NAME DESC";
        // Only GODOWN gets the EXISTS restriction. The user o'neil appears with the quote doubled,
        // as o''neil, so the literal stays closed.
        QTest::newRow("warehouse restricted") << "GODOWN" << "CODE" << false << "" << "" << 0 << true << ""
                                              << "*" << "GODOWN"
                                              << "EXISTS(SELECT ERI FROM GWNSTAFF WHERE MASTERI=GODOWN.ERI AND STAFF='o''neil')"
                                              << "CODE";
        // restricted is true here too, yet CUSTOMER gets no permission condition, so the flag
        // alone does not add one.
        QTest::newRow("other table not restricted") << "CUSTOMER" << "CODE" << false << "" << "" << 0 << true << ""
                                                    << "*" << "CUSTOMER" << "" << "CODE";
    }

    // The lookup condition, caller condition and user are fixed for every row. The definition's
    // where is ISDEL=0 only when a definition is found, so where3 must mirror hasDef, while whereC
    // and where2 pass through unchanged.
    void plan()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(bool, hasDef);
        QFETCH(QString, defSelect);
        QFETCH(QString, defFrom);
        QFETCH(int, topN);
        QFETCH(bool, restricted);
        QFETCH(QString, orderBy);
        KxLookupPlanInput in;
        in.table = table;
        in.keyField = key;
        in.definition.found = hasDef;
        in.definition.select = defSelect;
        in.definition.from = defFrom;
        in.definition.where = hasDef ? "ISDEL=0" : "";
        in.topN = topN;
        in.orderBy = orderBy;
        in.lookupCondition = "ACTIVE=1";
        in.callerWhere = "AREA='N'";
        in.warehouseRestricted = restricted;
        in.user = "o'neil";
        const KxLookupPlan p = KxLookupSql::plan(in);
        QTEST(p.select, "select");
        QTEST(p.from, "from");
        QTEST(p.wherePerm, "perm");
        QTEST(p.orderBy0, "order");
        QCOMPARE(p.where3, QString(hasDef ? "ISDEL=0" : ""));
        QCOMPARE(p.whereC, QString("ACTIVE=1"));
        QCOMPARE(p.where2, QString("AREA='N'"));
    }

    // A table name holding ";" or a key holding ")--" must make plan throw, rather than be placed
    // into the statement.
    void badNamesAreRefused()
    {
        KxLookupPlanInput in;
        in.table = "CUSTOMER;DROP TABLE X";
        in.keyField = "CODE";
        QVERIFY_THROWS_EXCEPTION(std::exception, KxLookupSql::plan(in));
        in.table = "CUSTOMER";
        in.keyField = "CODE)--";
        QVERIFY_THROWS_EXCEPTION(std::exception, KxLookupSql::plan(in));
    }

    // The base condition is wrapped in parentheses and ANDed with the class part. A single code
    // uses "=" and several use IN. The column is CODE on the class table itself and CLAS
    // elsewhere.
    void classFilter_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("isAll");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("classTable");
        QTest::addColumn<QString>("filter");
        QTest::newRow("all with base") << "AREA='N'" << true << "" << QStringList{} << false << "(AREA='N')";
        // "All" with an empty base gives an empty filter, not "()".
        QTest::newRow("all without base") << "" << true << "" << QStringList{} << false << "";
        QTest::newRow("parent") << "AREA='N'" << false << "A" << QStringList{"A", "A1", "A2"} << false
                                << "(AREA='N') AND (CLAS IN ('A','A1','A2'))";
        // A base of one blank counts as no base, so only the class part remains.
        QTest::newRow("leaf without base") << " " << false << "A1" << QStringList{"A1"} << false << "(CLAS = 'A1')";
        QTest::newRow("leaf of class table") << "" << false << "A1" << QStringList{"A1"} << true << "(CODE = 'A1')";
        QTest::newRow("parent of class table") << "" << false << "A" << QStringList{"A", "A1"} << true
                                               << "(CODE IN ('A','A1'))";
        // The code X' becomes 'X''' because its quote is doubled inside the literal.
        QTest::newRow("quote in code") << "" << false << "X'" << QStringList{"X'"} << false << "(CLAS = 'X''')";
    }

    void classFilter()
    {
        QFETCH(QString, base);
        QFETCH(bool, isAll);
        QFETCH(QString, code);
        QFETCH(QStringList, codes);
        QFETCH(bool, classTable);
        QTEST(KxLookupSql::classFilter(base, isAll, code, codes, classTable), "filter");
    }

    // D and E each list the other as parent and neither is top-level, so they are not roots. That
    // is why there are two roots, A and C.
    void classTreeStopsAtCycles()
    {
        KxClassTree tree;
        // A is top-level; B under A; A listed again under B; C under itself; D under E under D.
        tree.setRows({{"A", "甲", ""}, {"B", "乙", "A"}, {"A", "甲2", "B"}, {"C", "丙", "C"}, {"C", "丙", ""},
                      {"D", "丁", "E"}, {"E", "戊", "D"}, {"B1", "乙一", "B"}});
        // The two roots are A and C. C is listed both under itself and as top-level, and it
        // becomes a root with no children.
        QCOMPARE(tree.roots().size(), 2);
        const KxClassNode &a = tree.roots().at(0);
        QCOMPARE(a.caption(), QString("A(甲)"));
        QCOMPARE(a.children.size(), 1);
        QCOMPARE(a.children.at(0).code, QString("B"));
        QCOMPARE(a.children.at(0).children.size(), 1);   // B1; A again is not followed
        QCOMPARE(a.children.at(0).children.at(0).code, QString("B1"));
        QCOMPARE(tree.roots().at(1).code, QString("C"));
        QVERIFY(tree.roots().at(1).children.isEmpty());
        QCOMPARE(tree.codesUnder("A"), (QStringList{"A", "B", "B1"}));
        // Even though D and E form a cycle outside the shown tree, codesUnder still reaches both
        // and stops.
        QCOMPARE(tree.codesUnder("D"), (QStringList{"D", "E"}));
        QVERIFY(tree.hasChildren("B"));
        QVERIFY(!tree.hasChildren("B1"));
    }

    // A class under two parents shows once, under the first; a diamond of 16 levels holds
    // each of its 32 classes once (not 131,071 nodes).
    void classTreeShowsEachClassOnce()
    {
        KxClassTree tree;
        // X is listed under A and under B. Only A shows it, yet codesUnder("B") still counts X and
        // its child Y.
        tree.setRows({{"A", "甲", ""}, {"B", "乙", ""}, {"X", "共", "A"}, {"X", "共", "B"}, {"Y", "子", "X"}});
        QCOMPARE(tree.roots().size(), 2);
        QCOMPARE(tree.roots().at(0).children.size(), 1);
        QCOMPARE(tree.roots().at(0).children.at(0).code, QString("X"));
        QCOMPARE(tree.roots().at(0).children.at(0).children.size(), 1);
        QVERIFY(tree.roots().at(1).children.isEmpty());
        QCOMPARE(tree.codesUnder("B"), (QStringList{"B", "X", "Y"}));   // its classes for the filter

        // Each level from 1 to 15 adds an A and a B, and each is listed under both classes of the
        // level above. That gives 2 + 15×2 = 32 classes in 62 rows.
        QList<QStringList> rows{{"L0A", "0", ""}, {"L0B", "0", ""}};
        for (int level = 1; level < 16; ++level)
            for (const char *me : {"A", "B"})
                for (const char *parent : {"A", "B"})
                    rows << QStringList{QString("L%1%2").arg(level).arg(me), QString::number(level),
                                        QString("L%1%2").arg(level - 1).arg(parent)};
        tree.setRows(rows);
        int nodes = 0;
        // The lambda is held in a std::function so it can call itself for each node's children.
        const std::function<void(const QList<KxClassNode> &)> count = [&](const QList<KxClassNode> &list) {
            for (const KxClassNode &n : list) {
                ++nodes;
                count(n.children);
            }
        };
        count(tree.roots());
        // 32 nodes means each class appears exactly once, even though every class below level 0
        // has two parents.
        QCOMPARE(nodes, 32);
    }

    void classTables()
    {
        // The class table is derived from the table name. "customer" in lower case still maps to
        // CUSTCLAS, so the match ignores case.
        QCOMPARE(KxClassTree::classTableOf("PRODUCT"), QString("PRODCLAS"));
        QCOMPARE(KxClassTree::classTableOf("customer"), QString("CUSTCLAS"));
        QCOMPARE(KxClassTree::classTableOf("SUPPLIER"), QString("SUPPCLAS"));
        QCOMPARE(KxClassTree::parentColumn(), QString("PERCODE"));
    }
};

// A GUI-less main is enough, since these checks create no widgets.
QTEST_GUILESS_MAIN(TestLookupSql)
#include "tst_lookupsql.moc"
