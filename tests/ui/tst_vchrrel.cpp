// The relation view: its layout, the recorder on SQLite, drawing, cycles, expansion,
// the detail lines and opening a document from a node.
#include "tests/ui/support_opener.h"
#include "tests/ui/support_relations.h"

#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/query/KXQuery.h"
#include "framework/core/msg/KXVarPack.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/ui/diagram/KxConnection.h"
#include "framework/ui/relations/KxRelPanel.h"
#include "framework/ui/relations/KxnVchrRelLayout.h"
#include "framework/ui/relations/KxnVchrRelNode.h"
#include "framework/ui/relations/KxnVchrRelNodeList.h"
#include "framework/data/controller/KxnVchrRelRecorder.h"
#include "framework/data/util/KXDButil.h"
#include "framework/data/util/KxnTransaction.h"
#include "platform/sql/SqlStatement.h"
#include "tests/support/SqlPeer.h"

#include <QLineEdit>
#include <QSqlDatabase>
#include <QTabWidget>
#include "framework/ui/controls/KXPageCtl.h"
#include <QScopeGuard>
#include <QtTest>

using relfx::eri;

namespace {

using Places = QList<KxnVchrRelPlace>;
using Rects = QList<QRect>;

// Builds one entry of a layout input: parent is the index of the entry it hangs from (-1 for the
// root) and level says its side, as the rows below use it: 0 the root, 1 a source drawn to the
// left, 2 a target drawn to the right; every node is 140 by 100, the size
// detailLinesFollowRelViewLines checks.
KxnVchrRelPlace place(int parent, int level)
{
    return {parent, level, QSize(140, 100)};
}

// A record navigator as a process's form has one: the controller it drives and the
// control editing starts in.
class TestRecordNavigator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *DBController READ controller)
    Q_PROPERTY(QObject *FirstEditor READ firstEditor)
public:
    // No controller is given: the test that uses this navigator checks only that opening a
    // document shows the page holding FirstEditor.
    QObject *controller() const { return nullptr; }
    QObject *firstEditor() const { return editor; }
    QWidget *editor = nullptr;
};

} // namespace

// Each test gets a fresh fixture database and a 900 by 600 area to draw into; drawings are made
// with KxnVchrRelNode::Draw and read back through the root's drawing list, and most tests drive
// nodes through messages (EXPANDALL, CLOSEALLCHILD, CLOSEALLPARENT) or mouse events.
class TestVchrRel : public QObject
{
    Q_OBJECT
    std::unique_ptr<RelationFixture> m_fx;
    // The parent of every node drawn by draw(); its 900 by 600 size is what centres the root, so
    // the root starts at ((900-140)/2, (600-100)/2) = (380, 250).
    std::unique_ptr<QWidget> m_area;

    // Draws the relation view of the document with this ERI into m_area and returns the current
    // document's node.
    KxnVchrRelNode *draw(const QString &root)
    {
        return KxnVchrRelNode::Draw(m_area.get(), root);
    }
    // All nodes of the drawing the root belongs to, in drawing order: the root, its targets depth
    // first, then its sources.
    QList<KxnVchrRelNode *> nodesOf(const KxnVchrRelNode *root) const { return root->Drawing()->nodes(); }
    // The ERIs of the drawn nodes in drawing order, so a comparison checks both which documents
    // are drawn and in what order.
    QStringList erisOf(const KxnVchrRelNode *root) const
    {
        QStringList out;
        for (const KxnVchrRelNode *n : nodesOf(root))
            out << n->ERI();
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<RelationFixture>();
        QVERIFY(m_fx->ready());
        m_area = std::make_unique<QWidget>();
        m_area->resize(900, 600);
    }
    // Nodes are children of m_area, so its reset removes every drawing before the recorder and the
    // fixture go; the recorder is deleted because it remembers per connection whether VCHRREL
    // exists, and that must not carry into the next test.
    void cleanup()
    {
        m_area.reset();
        delete GetVchrRelCtl();
        m_fx.reset();
    }

    void layoutIsAPureFunction_data()
    {
        QTest::addColumn<Places>("nodes");
        QTest::addColumn<QPoint>("root");
        QTest::addColumn<Rects>("expected");
        // Each row gives the layout's input and the exact rectangles back, one per input entry in
        // the same order; the root keeps the point it is given unless sources would fall left of
        // 0.
        QTest::newRow("alone") << Places{place(-1, 0)} << QPoint(380, 250) << Rects{QRect(380, 250, 140, 100)};
        // Targets go 40 right of the root's edge: 380 + 140 + 40 = 560; rows start at y 10 and
        // stack 120 apart (100 high plus a 20 gap), so 10 then 130.
        QTest::newRow("two targets stack 120 apart, 40 right of the edge")
            << Places{place(-1, 0), place(0, 2), place(0, 2)} << QPoint(380, 250)
            << Rects{QRect(380, 250, 140, 100), QRect(560, 10, 140, 100), QRect(560, 130, 140, 100)};
        // A source sits 40 left of the node it feeds: 380 - 40 - 140 = 200.
        QTest::newRow("a source 40 left of the node")
            << Places{place(-1, 0), place(0, 1)} << QPoint(380, 250)
            << Rects{QRect(380, 250, 140, 100), QRect(200, 10, 140, 100)};
        // With the root at x 100 the source lands at 100 - 180 = -80 and its own source at -260;
        // everything then shifts right by 260, giving 360, 180, 0 and the target at 100 + 180 +
        // 260 = 540, while y values stay as placed.
        QTest::newRow("sources left of 0 move the whole drawing right")
            << Places{place(-1, 0), place(0, 1), place(1, 1), place(0, 2)} << QPoint(100, 50)
            << Rects{QRect(360, 50, 140, 100), QRect(180, 10, 140, 100), QRect(0, 10, 140, 100), QRect(540, 10, 140, 100)};
        // Targets of targets form the next column (180, then 360); rows are taken in drawing
        // order, so node 1 and its child share y 10, and node 3 and its child share y 130.
        QTest::newRow("targets of targets share their column in drawing order")
            << Places{place(-1, 0), place(0, 2), place(1, 2), place(0, 2), place(3, 2)} << QPoint(0, 300)
            << Rects{QRect(0, 300, 140, 100), QRect(180, 10, 140, 100), QRect(360, 10, 140, 100), QRect(180, 130, 140, 100),
                     QRect(360, 130, 140, 100)};
    }
    void layoutIsAPureFunction()
    {
        // Layout is checked with no widgets at all: the same input must always give the same
        // rectangles.
        QFETCH(Places, nodes);
        QFETCH(QPoint, root);
        QFETCH(Rects, expected);
        QCOMPARE(KxnVchrRelLayout::Place(nodes, root), expected);
    }

    // A line between columns that are not neighbours goes round the nodes on its way
    // along the nearest free lane between rows; a clear elbow is kept as it is.
    void routeKeepsClearOfOtherNodes_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<Rects>("others");
        QTest::addColumn<QList<QPoint>>("corners");
        // With the only other node below both ends, the route returns no corners and the
        // connection keeps its simple elbow.
        QTest::newRow("nothing on the way: the plain elbow")
            << QPoint(140, 214) << QPoint(360, 60) << Rects{QRect(180, 300, 140, 100)} << QList<QPoint>{};
        // The node at x 180 to 320, y 10 to 110 lies across the elbow, so the line leaves into the
        // gap mid-way at x 160, runs along the lane at y 120 between rows 110 and 130, and drops
        // at x 340, mid-way between 320 and the end at 360.
        QTest::newRow("a node between: below it, to the gap beside the end")
            << QPoint(140, 214) << QPoint(360, 60) << Rects{QRect(180, 10, 140, 100)}
            << QList<QPoint>{{160, 214}, {160, 120}, {340, 120}, {340, 60}};
        // Going left from x 540 the turn is at 520, mid-way between the column ending at 500 and
        // 540; the lane at y 120 is the nearest gap between rows to both ends, and x 160 is
        // mid-way between 140 and 180.
        QTest::newRow("leftward past three nodes: the nearest free lane between them")
            << QPoint(540, 170) << QPoint(140, 180) << Rects{QRect(360, 10, 140, 100), QRect(180, 130, 140, 100),
                                                             QRect(360, 250, 140, 100)}
            << QList<QPoint>{{520, 170}, {520, 120}, {160, 120}, {160, 180}};
    }
    void routeKeepsClearOfOtherNodes()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(Rects, others);
        QFETCH(QList<QPoint>, corners);
        QCOMPARE(KxnVchrRelLayout::Route(from, to, others), corners);
    }

    void recorderOnSQLite()
    {
        // Each document gets a detail table, so detail ERIs such as ORDERDTL 11 exist and resolve
        // to their master.
        m_fx->addDocument(relfx::ORDERS, 1, "O-1", relfx::ORDERDTL);
        m_fx->addDocument(relfx::SALES, 1, "S-1", relfx::SALESDTL);
        // The recorder is reachable three ways and all three must be the same object:
        // GetVchrRelCtl, KxVchrRelCtl and the system's singleton registry.
        KxnVchrRelRecorder *rel = GetVchrRelCtl();
        QCOMPARE(rel->TableNr(), relfx::VCHRREL);
        QCOMPARE(KxVchrRelCtl(), static_cast<KxnVchrRelCtl *>(rel));
        QCOMPARE(m_fx->sys()->Singleton("KxnVchrRelCtl"), rel);
        // The master of a detail row is its MASTERI; a master is its own; an unknown table
        // gives the ERI itself; nothing gives nothing.
        QCOMPARE(rel->GetMasterERI(eri(relfx::ORDERDTL, 11)), eri(relfx::ORDERS, 1));
        QCOMPARE(rel->GetMasterERI(eri(relfx::ORDERS, 1)), eri(relfx::ORDERS, 1));
        QCOMPARE(rel->GetMasterERI(eri(300, 1)), eri(300, 1));
        QCOMPARE(rel->GetMasterERI(QString()), QString());
        // Recorded once, by the detail rows' masters.
        rel->AddRel(eri(relfx::SALESDTL, 11), eri(relfx::ORDERDTL, 11));
        rel->AddRel(eri(relfx::SALESDTL, 11), eri(relfx::ORDERDTL, 11));
        QCOMPARE(m_fx->relationRows(), 1);
        // AddRelation reports false both for a relation already recorded and when a master ERI is
        // empty, and writes no row in either case.
        QVERIFY(!rel->AddRelation(eri(relfx::SALESDTL, 11), eri(relfx::SALES, 1), eri(relfx::ORDERDTL, 11),
                                  eri(relfx::ORDERS, 1)));
        QVERIFY(!rel->AddRelation(eri(relfx::SALESDTL, 12), QString(), eri(relfx::ORDERDTL, 11), eri(relfx::ORDERS, 1)));
        QCOMPARE(m_fx->relationRows(), 1);
        QVERIFY(rel->RelExists(eri(relfx::SALESDTL, 11), eri(relfx::ORDERDTL, 11)));
        // Lookups run by master: the order O-1 has the sale S-1 as target although the row was
        // added for their detail lines.
        QCOMPARE(rel->GetTargets(eri(relfx::ORDERS, 1)), QStringList{eri(relfx::SALES, 1)});
        QCOMPARE(rel->GetSources(eri(relfx::SALES, 1)), QStringList{eri(relfx::ORDERS, 1)});
        // A value that looks like SQL stays a value.
        QCOMPARE(rel->GetTargets(QStringLiteral("' OR '1'='1")), QStringList());
        rel->DelRel(eri(relfx::SALESDTL, 11), eri(relfx::ORDERDTL, 11));
        QCOMPARE(m_fx->relationRows(), 0);
        QVERIFY(!rel->RelExists(eri(relfx::SALESDTL, 11), eri(relfx::ORDERDTL, 11)));
    }

    void withoutRelationTableNothingIsRecorded()
    {
        // An installation without VCHRREL: the recorder neither writes nor fails.
        m_fx->catalogue().exec("TOVIN", "DROP TABLE VCHRREL");
        // Documents exist, so any failure below comes only from the missing relation table.
        m_fx->addDocument(relfx::ORDERS, 1, "O-1", relfx::ORDERDTL);
        m_fx->addDocument(relfx::SALES, 1, "S-1", relfx::SALESDTL);
        KxnVchrRelRecorder *rel = GetVchrRelCtl();
        const QString target = eri(relfx::SALESDTL, 11), source = eri(relfx::ORDERDTL, 11);
        // Every call after this must be a quiet no-op: no row, no error, empty lookups.
        QVERIFY(!rel->HasRelationTable());
        rel->AddRel(target, source);
        QVERIFY(!rel->RelExists(target, source));
        rel->DelRel(target, source);
        QCOMPARE(rel->GetTargets(eri(relfx::ORDERS, 1)), QStringList());
        QCOMPARE(rel->GetSources(eri(relfx::SALES, 1)), QStringList());
        // Asked once per connection: a table made meanwhile counts from the next connection on.
        m_fx->catalogue().exec("TOVIN", "CREATE TABLE VCHRREL (ERI VARCHAR(16) PRIMARY KEY, TRGERI VARCHAR(16), "
                                        "MASTTRGERI VARCHAR(16), SRCERI VARCHAR(16), MASTSRCERI VARCHAR(16))");
        // The table now exists, but the recorder's answer for this connection is still "no table",
        // so nothing is written.
        rel->AddRel(target, source);
        QCOMPARE(m_fx->relationRows(), 0);
        // Reopening the connection makes the recorder ask again; only then is the relation
        // recorded.
        m_fx->catalogue().open("TOVIN", "TOVIN");
        rel->AddRel(target, source);
        QCOMPARE(m_fx->relationRows(), 1);
        QCOMPARE(rel->GetTargets(eri(relfx::ORDERS, 1)), QStringList{eri(relfx::SALES, 1)});
    }

    void drawsSourcesAndTargets()
    {
        // S1 and S2 were made from O1 and O2; O1 was made from S3 (a return); O3 vanished.
        for (int n : {1, 2})
            m_fx->addDocument(relfx::ORDERS, n, QStringLiteral("O-%1").arg(n));
        // S-4 has no order; it is drawn only as a target of S-2, one level beyond the root.
        for (int n : {1, 2, 3, 4})
            m_fx->addDocument(relfx::SALES, n, QStringLiteral("S-%1").arg(n));
        m_fx->relate(eri(relfx::SALES, 1), eri(relfx::ORDERS, 1));
        m_fx->relate(eri(relfx::SALES, 2), eri(relfx::ORDERS, 1));
        m_fx->relate(eri(relfx::SALES, 4), eri(relfx::SALES, 2));
        m_fx->relate(eri(relfx::ORDERS, 1), eri(relfx::SALES, 3));
        m_fx->relate(eri(relfx::ORDERS, 1), eri(relfx::ORDERS, 2));
        // ORDERS 3 was never added as a document, so this relation leads to nothing and draws no
        // node.
        m_fx->relate(eri(relfx::ORDERS, 1), eri(relfx::ORDERS, 3));
        KxnVchrRelNode *root = draw(eri(relfx::ORDERS, 1));
        // Order follows nodesOf: root, its targets with S-4 right after S-2, then the sources S-3
        // and O-2; the missing O-3 is left out.
        QCOMPARE(erisOf(root), (QStringList{eri(relfx::ORDERS, 1), eri(relfx::SALES, 1), eri(relfx::SALES, 2),
                                            eri(relfx::SALES, 4), eri(relfx::SALES, 3), eri(relfx::ORDERS, 2)}));
        QCOMPARE(root->TargetNodes().size(), 2);
        QCOMPARE(root->SourceNodes().size(), 2);
        QCOMPARE(root->Title(), QStringLiteral("订单主档"));
        // The four detail lines come from the order row the fixture wrote, in the order date,
        // number, partner, maker.
        QCOMPARE(root->DetailTexts(), (QStringList{"日期:2024/03/02", "单号:O-1", "对象:华北贸易", "制单:tom"}));
        // The nodes sit where the layout puts them.
        const Places graph{place(-1, 0), place(0, 2), place(0, 2), place(2, 2), place(0, 1), place(0, 1)};
        const Rects expected = KxnVchrRelLayout::Place(graph, QPoint((900 - 140) / 2, (600 - 100) / 2));
        Rects actual;
        for (const KxnVchrRelNode *n : nodesOf(root))
            actual << n->geometry();
        QCOMPARE(actual, expected);
        // Connectors: "来自" to the sources, "抛转至" to the targets, from this node to that.
        QCOMPARE(root->TargetConnectors().size(), 2);
        QCOMPARE(root->TargetConnectors().first()->caption(), QStringLiteral("抛转至"));
        // A connector names its second control by object name, which here is the target node's.
        QCOMPARE(root->TargetConnectors().first()->control2(), root->TargetNodes().first()->objectName());
        QCOMPARE(root->SourceConnectors().first()->caption(), QStringLiteral("来自"));
        // Source lines are drawn in green (0x008000).
        QCOMPARE(root->SourceConnectors().first()->lineColor(), 0x008000);
        // The drawing's list is registered only while it is drawn.
        QVERIFY(!m_fx->sys()->Registry()->HasVar("KxnVchrRelNodeTop"));
        // Names are unique without waiting for the clock.
        QStringList names;
        for (const KxnVchrRelNode *n : nodesOf(root))
            names << n->objectName();
        names.removeDuplicates();
        QCOMPARE(names.size(), nodesOf(root).size());
    }

    // A drawing reads in one transaction of its own only outside one of the program: it
    // leaves the connection as it found it, and inside the program's transaction reads
    // the rows written there, which stay the program's to keep or drop.
    void drawingLeavesTheConnectionAsItFoundIt_data()
    {
        QTest::addColumn<bool>("inTransaction");
        QTest::newRow("no transaction") << false;
        QTest::newRow("inside the program's transaction") << true;
    }
    void drawingLeavesTheConnectionAsItFoundIt()
    {
        QFETCH(bool, inTransaction);
        m_fx->addDocument(relfx::ORDERS, 1, QStringLiteral("O-1"));
        m_fx->addDocument(relfx::SALES, 1, QStringLiteral("S-1"));
        m_fx->relate(eri(relfx::SALES, 1), eri(relfx::ORDERS, 1));
        // The fixture's connection named TOVIN is the one the drawing reads through.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("TOVIN"));
        QVERIFY(db.isOpen());
        QStringList expected{eri(relfx::ORDERS, 1), eri(relfx::SALES, 1)};
        // Rows written inside the open transaction are not yet committed, yet the drawing must
        // show S-2.
        if (inTransaction) {
            QVERIFY(db.transaction());
            m_fx->addDocument(relfx::SALES, 2, QStringLiteral("S-2"));
            m_fx->relate(eri(relfx::SALES, 2), eri(relfx::ORDERS, 1));
            expected << eri(relfx::SALES, 2);
        }
        KxnVchrRelNode *root = draw(eri(relfx::ORDERS, 1));
        QCOMPARE(erisOf(root), expected);
        // The drawing neither leaves a transaction of its own open nor ends the program's.
        QCOMPARE(KxSql::inTransaction(db), inTransaction);
        delete root;
        if (inTransaction) {
            // After the rollback S-2 and its relation are gone, and a new drawing no longer shows
            // them.
            QVERIFY(db.rollback());
            root = draw(eri(relfx::ORDERS, 1));
            QCOMPARE(erisOf(root), (QStringList{eri(relfx::ORDERS, 1), eri(relfx::SALES, 1)}));
            QVERIFY(!KxSql::inTransaction(db));
            delete root;
        }
    }

    void savedRowsRecordTheirRelation()
    {
        // A sale line copied from an order line (as a transfer writes it, SRCERI naming the
        // source row) is recorded by the framework query through the recorder, by the
        // masters of both; each document's relation view then shows the other.
        m_fx->addDocument(relfx::ORDERS, 1, "O-1", relfx::ORDERDTL);
        m_fx->addDocument(relfx::SALES, 1, "S-1");
        // SRCERI is added only here, so the recorder sees the source row through this column of
        // the saved line.
        m_fx->catalogue().exec("TOVIN", "ALTER TABLE SALESDTL ADD SRCERI VARCHAR(16)");
        // Makes sure the recorder exists before the query saves, so the save can record through
        // it.
        GetVchrRelCtl();
        KxnQuery lines;
        lines.setObjectName("qrySalesDtl");
        lines.setProperty("DatabaseName", "TOVIN");
        lines.SetTableNr(relfx::SALESDTL);
        lines.SetSQLSelect("ERI,MASTERI,QTY,SRCERI");
        lines.SetSQLFrom("SALESDTL");
        lines.Loaded();
        lines.SetOpMaster(true);
        lines.open();
        // The row goes through the query's messages, Append, Post and CommitUpdates, as a form's
        // save sends them, not through direct SQL.
        SendKxnMsg(nullptr, &lines, "Append");
        lines.fieldByName("MASTERI")->setAsString(eri(relfx::SALES, 1));
        lines.fieldByName("QTY")->setAsInteger(2);
        lines.fieldByName("SRCERI")->setAsString(eri(relfx::ORDERDTL, 11));
        SendKxnMsg(nullptr, &lines, "Post");
        SendKxnMsg(nullptr, &lines, "CommitUpdates");
        QCOMPARE(m_fx->relationRows(), 1);
        // The sale line's master is S-1 and ORDERDTL 11's master is O-1, so the row names both
        // documents.
        QCOMPARE(GetDBSQLStr("SELECT MASTTRGERI FROM VCHRREL"), eri(relfx::SALES, 1));
        QCOMPARE(GetDBSQLStr("SELECT MASTSRCERI FROM VCHRREL"), eri(relfx::ORDERS, 1));
        KxnVchrRelNode *order = draw(eri(relfx::ORDERS, 1));
        QCOMPARE(erisOf(order), (QStringList{eri(relfx::ORDERS, 1), eri(relfx::SALES, 1)}));
        delete order;
        KxnVchrRelNode *sale = draw(eri(relfx::SALES, 1));
        // From the sale's side the same row shows the order as its source.
        QCOMPARE(sale->SourceNodes().size(), 1);
        QCOMPARE(sale->SourceNodes().first()->ERI(), eri(relfx::ORDERS, 1));
    }

    // Another program drops the relation table after the recorder looked for it: the
    // transfers saved from then on are saved all the same (within their transaction, as a
    // document's save runs them), without their relation, and the log tells it once.
    void aRelationTableDroppedByAnotherProgramLeavesTransfersSaved()
    {
        m_fx->addDocument(relfx::ORDERS, 1, "O-1", relfx::ORDERDTL);
        m_fx->addDocument(relfx::SALES, 1, "S-1");
        m_fx->catalogue().exec("TOVIN", "ALTER TABLE SALESDTL ADD SRCERI VARCHAR(16)");
        GetVchrRelCtl();
        KxnQuery lines;
        lines.setObjectName("qrySalesDtl");
        lines.setProperty("DatabaseName", "TOVIN");
        lines.SetTableNr(relfx::SALESDTL);
        lines.SetSQLSelect("ERI,MASTERI,QTY,SRCERI");
        lines.SetSQLFrom("SALESDTL");
        lines.Loaded();
        lines.SetOpMaster(true);
        lines.open();
        // Each call saves one sale line copied from ORDERDTL 11 with the given quantity inside its
        // own transaction, as a document's save runs it.
        const auto transfer = [&lines](int qty) {
            KxnTransaction trans(DBUtil()->ResolveDefaultDatabase());
            SendKxnMsg(nullptr, &lines, "Append");
            lines.fieldByName("MASTERI")->setAsString(eri(relfx::SALES, 1));
            lines.fieldByName("QTY")->setAsInteger(qty);
            lines.fieldByName("SRCERI")->setAsString(eri(relfx::ORDERDTL, 11));
            SendKxnMsg(nullptr, &lines, "Post");
            SendKxnMsg(nullptr, &lines, "CommitUpdates");
            trans.Commit();
        };
        // With the table present the first transfer records its relation.
        transfer(1);
        QCOMPARE(m_fx->relationRows(), 1);
        // The handler is a capture-less lambda so it converts to QtMessageHandler; the log and the
        // previous handler are therefore statics it can reach without capturing.
        static QStringList relationLog;
        relationLog.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            // Only messages of the kx.vchrrel category are kept; all others go on to the handler
            // that was installed before.
            if (context.category && qstrcmp(context.category, "kx.vchrrel") == 0)
                relationLog << text;
            else if (previous)
                previous(type, context, text);
        });
        // If a check fails and the test returns early, the guard puts the old handler back.
        auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
        {
            // A second connection drops the table behind the recorder's back; the scope closes it
            // before the transfers run.
            SqlPeer other(m_fx->catalogue().dataFolder(), "TOVIN");
            other.exec("DROP TABLE VCHRREL");
        }
        transfer(2);
        transfer(3);
        // The guard is dismissed and the handler restored by hand, so the log stops collecting
        // before the checks below.
        restore.dismiss();
        qInstallMessageHandler(previous);
        // All three lines are saved: three rows with this SRCERI and quantities 1 + 2 + 3 = 6.
        QCOMPARE(GetDBSQLInt("SELECT COUNT(*) FROM SALESDTL WHERE SRCERI=:S", {eri(relfx::ORDERDTL, 11)}), 3);
        QCOMPARE(GetDBSQLInt("SELECT SUM(QTY) FROM SALESDTL"), 6);
        QVERIFY(!lines.updatesPending());
        // Two transfers failed to record, yet the log holds one entry: the failure is told once.
        QCOMPARE(relationLog.size(), 1);
        QVERIFY2(relationLog.first().contains("no such table: VCHRREL"), qPrintable(relationLog.first()));
        // Nothing more is asked of the table on this connection.
        QVERIFY(!GetVchrRelCtl()->RelExists(eri(relfx::SALESDTL, 11), eri(relfx::ORDERDTL, 11)));
        QCOMPARE(relationLog.size(), 1);
    }

    // Each document once, and one line for every relation between drawn documents,
    // however many paths lead to a document ("a>b": b was made from a).
    void everyRelationBetweenDrawnDocumentsHasItsLine_data()
    {
        QTest::addColumn<QStringList>("relations");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<int>>("drawn");
        // A row gives the relations, the view mode and the documents expected to be drawn; every
        // relation whose two documents are both drawn must have exactly one visible line.
        QTest::newRow("a second path: the direct line stays") << QStringList{"1>2", "2>3", "1>3"} << "MUTI"
                                                             << QList<int>{1, 2, 3};
        QTest::newRow("a second path found first") << QStringList{"1>3", "1>2", "2>3"} << "MUTI" << QList<int>{1, 2, 3};
        QTest::newRow("a cycle: the current document has its source") << QStringList{"1>2", "2>3", "3>1"} << "MUTI"
                                                                       << QList<int>{1, 2, 3};
        // S-4 is both a source of S-1 and of S-2, a target; it is drawn once and both its lines
        // exist.
        QTest::newRow("a source made a target too") << QStringList{"4>1", "1>2", "4>2"} << "MUTI" << QList<int>{1, 2, 4};
        // S-5 is only another source of a target, so it is not drawn and the 5>2 relation has no
        // line.
        QTest::newRow("a target's other source is not drawn") << QStringList{"1>2", "5>2"} << "MUTI" << QList<int>{1, 2};
        // In SINGLE mode only one level is drawn, but the relation between the two targets S-2 and
        // S-3 still gets its line.
        QTest::newRow("one level: related targets") << QStringList{"1>2", "1>3", "2>3"} << "SINGLE"
                                                    << QList<int>{1, 2, 3};
    }
    void everyRelationBetweenDrawnDocumentsHasItsLine()
    {
        QFETCH(QStringList, relations);
        QFETCH(QString, mode);
        QFETCH(QList<int>, drawn);
        m_fx->sys()->RelViewMode = mode;
        for (int n = 1; n <= 5; ++n)
            m_fx->addDocument(relfx::SALES, n, QStringLiteral("S-%1").arg(n));
        for (const QString &r : relations)
            m_fx->relate(eri(relfx::SALES, r.section('>', 1).toInt()), eri(relfx::SALES, r.section('>', 0, 0).toInt()));
        // On the relation page, as the record navigator draws it.
        QTabWidget pages;
        // The panel sits on a tab page of a shown window, as on a record navigator's relation
        // page, so lines are laid out in real geometry.
        pages.resize(900, 600);
        auto *sheet = new QWidget;
        auto *panel = new KxnRelPanel(sheet);
        panel->resize(880, 560);
        pages.addTab(sheet, "关系");
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        KxnVchrRelNode *root = KxnVchrRelNode::Draw(panel->Canvas(), eri(relfx::SALES, 1));
        QCoreApplication::processEvents();
        KxnVchrRelNodeList *drawing = root->Drawing();
        QStringList expectedDocs;
        for (int n : drawn)
            expectedDocs << eri(relfx::SALES, n);
        QStringList docs = erisOf(root);
        // The size is compared before sorting, so a document drawn twice fails here even when the
        // sorted lists match.
        QCOMPARE(docs.size(), expectedDocs.size());   // each once
        docs.sort();
        QCOMPARE(docs, expectedDocs);
        int lines = 0;
        for (const QString &r : relations) {
            KxnVchrRelNode *from = drawing->nodeOf(eri(relfx::SALES, r.section('>', 0, 0).toInt()));
            KxnVchrRelNode *to = drawing->nodeOf(eri(relfx::SALES, r.section('>', 1).toInt()));
            // Relations with an end that is not drawn need no line and do not count.
            if (!from || !to)
                continue;
            ++lines;
            KxnConnector *line = drawing->lineBetween(from, to);
            QVERIFY2(line, qPrintable(r));
            QVERIFY(line->isVisible());
            const QSet<QWidget *> ends{line->controlWidget1(), line->controlWidget2()};
            // Compared as a set, so the line's direction does not matter, only that it joins these
            // two nodes.
            QCOMPARE(ends, (QSet<QWidget *>{from, to}));
        }
        // No extra lines: the drawing's list and the canvas' connectors both hold exactly one per
        // counted relation.
        QCOMPARE(drawing->lines().size(), lines);
        QCOMPARE(panel->Canvas()->findChildren<KxnConnector *>().size(), lines);
        // Closing the targets takes their lines along, wherever they run.
        SendKxnMsg(nullptr, root, "CLOSEALLCHILD");
        SendKxnMsg(nullptr, root, "CLOSEALLPARENT");
        // Closing children and parents leaves only the current document, and no connector remains
        // on the canvas, even lines between two closed nodes.
        QCOMPARE(erisOf(root), QStringList{eri(relfx::SALES, 1)});
        QCOMPARE(panel->Canvas()->findChildren<KxnConnector *>().size(), 0);
    }

    void otherModesDrawOneLevel()
    {
        m_fx->sys()->RelViewMode = "SINGLE";
        for (int n : {1, 2, 3})
            m_fx->addDocument(relfx::SALES, n, QStringLiteral("S-%1").arg(n));
        m_fx->relate(eri(relfx::SALES, 2), eri(relfx::SALES, 1));
        m_fx->relate(eri(relfx::SALES, 3), eri(relfx::SALES, 2));
        KxnVchrRelNode *root = draw(eri(relfx::SALES, 1));
        // SINGLE draws S-2, made from S-1, but not S-3, made from S-2.
        QCOMPARE(erisOf(root), (QStringList{eri(relfx::SALES, 1), eri(relfx::SALES, 2)}));
        // Expanding adds nothing in this mode.
        SendKxnMsg(nullptr, root, "EXPANDALL");
        QCOMPARE(erisOf(root).size(), 2);
    }

    void cycleEndsWithTwoNodes()
    {
        // A made B, B made A: two nodes, not endless recursion.
        m_fx->addDocument(relfx::ORDERS, 1, "A");
        m_fx->addDocument(relfx::SALES, 1, "B");
        // Each document is the other's source and target; the drawing must stop at nodes already
        // drawn.
        m_fx->relate(eri(relfx::SALES, 1), eri(relfx::ORDERS, 1));
        m_fx->relate(eri(relfx::ORDERS, 1), eri(relfx::SALES, 1));
        KxnVchrRelNode *root = draw(eri(relfx::ORDERS, 1));
        QCOMPARE(erisOf(root), (QStringList{eri(relfx::ORDERS, 1), eri(relfx::SALES, 1)}));
        SendKxnMsg(nullptr, root, "EXPANDALL");
        QCOMPARE(nodesOf(root).size(), 2);
    }

    void expandAllTwiceAddsNothingTwice()
    {
        for (int n : {1, 2, 3, 4})
            m_fx->addDocument(relfx::SALES, n, QStringLiteral("S-%1").arg(n));
        // S-2 is made from S-1 and S-3 from S-2, while S-1 was made from S-4: four documents over
        // three levels.
        m_fx->relate(eri(relfx::SALES, 2), eri(relfx::SALES, 1));
        m_fx->relate(eri(relfx::SALES, 3), eri(relfx::SALES, 2));
        m_fx->relate(eri(relfx::SALES, 1), eri(relfx::SALES, 4));
        KxnVchrRelNode *root = draw(eri(relfx::SALES, 1));
        const QStringList drawn = erisOf(root);
        QCOMPARE(drawn.size(), 4);
        // A second EXPANDALL must find every relation already drawn and add no node.
        SendKxnMsg(nullptr, root, "EXPANDALL");
        SendKxnMsg(nullptr, root, "EXPANDALL");
        QCOMPARE(erisOf(root), drawn);
        // Closed children come back once.
        SendKxnMsg(nullptr, root, "CLOSEALLCHILD");
        // CLOSEALLCHILD removes the targets S-2 and S-3 along with the root's target connectors;
        // the source S-4 stays.
        QCOMPARE(erisOf(root), (QStringList{eri(relfx::SALES, 1), eri(relfx::SALES, 4)}));
        QVERIFY(root->TargetConnectors().isEmpty());
        SendKxnMsg(nullptr, root, "EXPANDALL");
        SendKxnMsg(nullptr, root, "EXPANDALL");
        QCOMPARE(erisOf(root).size(), 4);
        // After re-expanding, the root again has its one target, not a second copy of it.
        QCOMPARE(root->TargetNodes().size(), 1);
        SendKxnMsg(nullptr, root, "CLOSEALLPARENT");
        // CLOSEALLPARENT removes S-4 only: S-1, S-2 and S-3 remain.
        QCOMPARE(erisOf(root).size(), 3);
        // Freeing the current document's node closes the drawing.
        delete root;
        QCOMPARE(m_area->findChildren<KxnVchrRelNode *>().size(), 0);
        QCOMPARE(m_area->findChildren<KxnConnector *>().size(), 0);
    }

    void detailLinesFollowRelViewLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("body");
        QTest::addColumn<QList<bool>>("shown");
        // RelViewLines -1 hides the body; 0 to 4 show that many detail lines from the top, in
        // DetailTexts order.
        QTest::newRow("-1: no body") << -1 << false << QList<bool>{false, false, false, false};
        QTest::newRow("0") << 0 << true << QList<bool>{false, false, false, false};
        QTest::newRow("1: date") << 1 << true << QList<bool>{true, false, false, false};
        QTest::newRow("2: date and number") << 2 << true << QList<bool>{true, true, false, false};
        QTest::newRow("3: and partner") << 3 << true << QList<bool>{true, true, true, false};
        QTest::newRow("4: all") << 4 << true << QList<bool>{true, true, true, true};
    }
    void detailLinesFollowRelViewLines()
    {
        QFETCH(int, lines);
        QFETCH(bool, body);
        QFETCH(QList<bool>, shown);
        m_fx->sys()->RelViewLines = lines;
        // A bare node reads RelViewLines when made, so the value is set first.
        KxnVchrRelNode node(m_area.get());
        QCOMPARE(node.BodyShown(), body);
        QCOMPARE(node.DetailLinesShown(), shown);
        // The number line's rectangle is empty exactly when the second line, the number, is
        // hidden; clicks there open documents.
        QCOMPARE(node.NumberLineRect().isEmpty(), !shown.at(1));
        // The node keeps its 140 by 100 size whatever the number of lines.
        QCOMPARE(node.size(), QSize(140, 100));
    }

    void voucherAndSupplierLines()
    {
        // The voucher's supplier code S01 is shown on the partner line by the name the fixture
        // holds for it.
        m_fx->catalogue().exec("TOVIN", "INSERT INTO ACCVCHR1 VALUES (?,?,?,?,?,?)",
                               {eri(relfx::ACCVCHR1, 1), "V-9", QDate(2024, 5, 6), "S01", "amy", 1});
        KxnVchrRelNode *root = draw(eri(relfx::ACCVCHR1, 1));
        QVERIFY(root->IsVoucher());
        QCOMPARE(root->Title(), QStringLiteral("凭证作业"));
        // Only the first three lines are compared: date, number and partner.
        QCOMPARE(root->DetailTexts().mid(0, 3), (QStringList{"日期:2024/05/06", "单号:V-9", "对象:东方纸业"}));
        // Level colours: the current document's header and text.
        QCOMPARE(root->HeaderColor(), QColor(0xFF, 0xB8, 0x98));
        QCOMPARE(root->TextColor(), QColor(0, 0, 0x80));
    }

    void numberLineOpensTheDocument_data()
    {
        QTest::addColumn<bool>("voucher");
        QTest::addColumn<QString>("call");
        // A plain document opens through its table's default process; a voucher runs ACCVCHR2
        // instead.
        QTest::newRow("default process of the table") << false << "exec:" + relfx::PRC_SALES;
        QTest::newRow("voucher") << true << "run:ACCVCHR2";
    }
    void numberLineOpensTheDocument()
    {
        QFETCH(bool, voucher);
        QFETCH(QString, call);
        QString doc = eri(relfx::SALES, 1);
        if (voucher) {
            doc = eri(relfx::ACCVCHR1, 1);
            m_fx->catalogue().exec("TOVIN", "INSERT INTO ACCVCHR1 VALUES (?,?,?,?,?,?)", {doc, "V-1", QDate(2024, 5, 6), "S01", "amy", 1});
        } else {
            m_fx->addDocument(relfx::SALES, 1, "S-1");
        }
        // The form opened: its editor on a page not shown yet.
        KxnPageControl form;
        form.addTab(new QWidget, "list");
        auto *page = new QWidget;
        auto *editor = new QLineEdit(page);
        form.addTab(page, "detail");
        auto *navigator = new TestRecordNavigator;
        navigator->setParent(&form);
        navigator->editor = editor;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Records each open request as text instead of opening a real process, and hands back the
        // form set here.
        RecordingOpener opener;
        opener.form = &form;
        m_area->show();
        KxnVchrRelNode *root = draw(doc);
        const QRect number = root->NumberLineRect();
        QCOMPARE(root->HintAt(number.center()), QStringLiteral("按此可至该张单据"));
        // (70, 10) lies outside the number line, so it has no hint.
        QCOMPARE(root->HintAt(QPoint(70, 10)), QString());
        // A click beside the number line opens nothing; on it, the document.
        QTest::mouseClick(root, Qt::LeftButton, {}, QPoint(70, 10));
        QCOMPARE(opener.calls, QStringList());
        QTest::mouseClick(root, Qt::LeftButton, {}, number.center());
        QCOMPARE(opener.calls, QStringList{call});
        // Index 1 is the page holding the navigator's FirstEditor.
        QCOMPARE(form.currentIndex(), 1);
        // Without a number nothing opens.
        m_fx->catalogue().exec("TOVIN", voucher ? "UPDATE ACCVCHR1 SET INVNO=''" : "UPDATE SALES SET CODE='  '");
        // OpenDocument is called directly, so the count stays 1 only if this call adds no open
        // request.
        root->OpenDocument();
        QCOMPARE(opener.calls.size(), 1);
    }

    void nodeIsDragged()
    {
        m_fx->addDocument(relfx::SALES, 1, "S-1");
        m_area->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_area.get()));
        KxnVchrRelNode *root = draw(eri(relfx::SALES, 1));
        const QPoint before = root->pos();
        // The move is built by hand so it carries the held left button; the drag from (20, 10) to
        // (50, 30) must move the node by the same (30, 20).
        QTest::mousePress(root, Qt::LeftButton, {}, QPoint(20, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 30), root->mapToGlobal(QPointF(50, 30)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(root, &move);
        QTest::mouseRelease(root, Qt::LeftButton, {}, QPoint(50, 30));
        QCOMPARE(root->pos(), before + QPoint(30, 20));
    }
};

// Widgets are made in these tests, so the runner needs a full application object, which QTEST_MAIN
// sets up when widgets are in use.
QTEST_MAIN(TestVchrRel)
#include "tst_vchrrel.moc"
