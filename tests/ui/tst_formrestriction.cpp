// One restriction for every window of the orders form, also after another program changed
// it, and records opened by their identifier while a search narrows the form's list.
//
// The editor list: "PERMISSION" is on and tom may see the orders he entered (the even ones).
// Another program (a second process on the catalogue) gives him ann's orders instead (the
// odd ones). Until the form is refreshed every window lists the orders it listed before
// (the navigator, the query window, the search page, a record opened by its identifier,
// the browse page, also when that page is first shown only now, and never closed or
// empty); after the refresh every window lists the new ones.
//
// Open by identifier: the form's list narrowed by the search page's range or by the browse
// page's strip; an order in the search is shown, one outside it is shown with the search
// dropped (the list widened to every order the user may see), one outside the user's
// rows or one deleted meanwhile by another program is not shown, the user is told why and
// the call fails; through the launcher and through the relation view.

#include "support_doors.h"

#include "tests/support/SqlPeer.h"

#include "framework/ui/relations/KxnVchrRelNode.h"

#include <QtTest>

namespace {

QStringList sorted(QStringList list)
{
    list.removeDuplicates();
    list.sort();
    return list;
}

// Every window of the form, each answering the orders it lets the user reach.
QMap<QString, QStringList> windows(DoorsFixture &f)
{
    using namespace Doors;
    QMap<QString, QStringList> out;
    // The record navigator, first to last and back.
    QStringList reached;
    f.nav->Button(kxdbnvFirst)->click();
    reached << shown(f);
    for (int i = 0; i < f.orders; ++i) {
        f.nav->Button(kxdbnvNext)->click();
        reached << shown(f);
    }
    out["navigator"] = sorted(reached);
    // The query window and the search page's range over every order: "name:listed codes".
    const auto listedBy = [](const QString &answer) {
        const QString what = answer.section(u':', 1);
        return what.startsWith("listed ") ? sorted(what.mid(7).split(u',', Qt::SkipEmptyParts)) : QStringList{what};
    };
    out["query window"] = listedBy(queryWindowDoor(f));
    out["search page"] = listedBy(searchPageDoor(f, code(1), code(f.orders)));
    // Every order opened by its identifier: the ones shown; the others are refused.
    reached.clear();
    for (int n = 1; n <= f.orders; ++n) {
        const QString line = openByIdentifier(f, n);
        if (line == code(n) + ":opened " + code(n))
            reached << code(n);
        else if (!line.startsWith(code(n) + u':' + KxRowRestriction::recordRefusal() + " failed "))
            reached << line;
    }
    out["open by identifier"] = sorted(reached);
    // The browse page, once it was built (the search page's range shows it too).
    KxnDBBrwPanel *brw = f.form->Panels->Browse;
    if (brw->isBuilt()) {
        kx::DataSet *list = brw->BrowseDataSet();
        out["browse page"] = list && list->active() ? sorted(codesOf(list)) : QStringList{"closed"};
    }
    return out;
}

QStringList orderCodes(std::initializer_list<int> numbers)
{
    QStringList out;
    for (int n : numbers)
        out << Doors::code(n);
    return out;
}

} // namespace

class TestFormRestriction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { SetProfile(nullptr); }

    void everyWindowListsTheSameOrdersAfterAnotherProgramChangesTheEditorList_data()
    {
        QTest::addColumn<QString>("browse");   // when the browse page is first shown
        QTest::addColumn<bool>("mdi");
        for (const char *browse : {"before the change", "after the change", "after the refresh"})
            for (const bool mdi : {false, true})
                QTest::addRow("browse page shown %s%s", browse, mdi ? ", MDI" : "") << QString(browse) << mdi;
    }
    void everyWindowListsTheSameOrdersAfterAnotherProgramChangesTheEditorList()
    {
        QFETCH(QString, browse);
        QFETCH(bool, mdi);
        std::unique_ptr<MdiHost> host(mdi ? new MdiHost : nullptr);   // outlives the process
        DoorsFixture f(QString(), 6, {{"PERMISSION", "1"}});
        f.fx.exec("ALTER TABLE STAFFER ADD COLUMN STAFFS VARCHAR(200)");
        f.fx.exec("ALTER TABLE STAFFER ADD COLUMN EDITORS VARCHAR(200)");
        f.fx.exec("UPDATE ORDERS SET EDITORCODE=CASE WHEN CAST(SUBSTR(CODE,2) AS INTEGER) % 2 = 0 THEN 'tom' ELSE 'ann' END");
        f.fx.exec("UPDATE STAFFER SET EDITORS=? WHERE CODE='tom'", {QString("'tom'")});
        const QStringList before = orderCodes({2, 4, 6}), after = orderCodes({1, 3, 5});
        QVERIFY(f.open(host.get()));
        QCOMPARE(Doors::shown(f), before.first());
        if (browse == "before the change")
            QCOMPARE(Doors::showBrowsePage(f), QString());

        SqlPeer other(f.fx.dataFolder(), "TOVIN");
        QCOMPARE(other.exec("UPDATE STAFFER SET EDITORS=? WHERE CODE='tom'", {QString("'ann'")}), 1);
        if (browse == "after the change")
            QCOMPARE(Doors::showBrowsePage(f), QString());
        // Until the refresh, every window lists what the form read at its opening.
        for (const auto &[window, reached] : windows(f).asKeyValueRange())
            QVERIFY2(reached == before, qPrintable(window + ": " + reached.join(u',')));
        QVERIFY(f.takeBoxes().isEmpty());

        int result = 0;
        QVERIFY(f.fx.launcher()->SendProcessMsg(nullptr, "ORDERS", "REFRESH", {}, result));
        QVERIFY2(after.contains(Doors::shown(f)), qPrintable(Doors::shown(f)));
        if (browse == "after the refresh")
            QCOMPARE(Doors::showBrowsePage(f), QString());
        const QMap<QString, QStringList> lists = windows(f);
        QVERIFY(lists.contains("browse page"));
        for (const auto &[window, reached] : lists.asKeyValueRange())
            QVERIFY2(reached == after, qPrintable(window + ": " + reached.join(u',')));
        QVERIFY(f.takeBoxes().isEmpty());
    }

    void aRecordOpenedByItsIdentifierIsShownOrTheUserIsToldWhy_data()
    {
        QTest::addColumn<QString>("search");   // "range", "strip" or "none"
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("through");   // "launcher" or "relation view"
        QTest::addColumn<bool>("mdi");
        for (const char *search : {"range", "strip", "none"})
            for (const char *target : {"in the search", "outside the search", "outside the user's orders", "deleted",
                                       "deleted in the search"})
                for (const char *through : {"launcher", "relation view"})
                    for (const bool mdi : {false, true}) {
                        // The relation view draws no link to an order the user may not see or
                        // that is gone.
                        if (QString(through) == "relation view" && QString(target).startsWith("outside the user"))
                            continue;
                        if (QString(through) == "relation view" && QString(target).startsWith("deleted"))
                            continue;
                        // Without a search every order he may see is listed (the deleted one
                        // too); the strip's search lists only the order shown.
                        if (QString(search) == "none" && (QString(target) == "outside the search"
                                                          || QString(target) == "deleted in the search"))
                            continue;
                        if (QString(search) == "strip" && QString(target) == "deleted in the search")
                            continue;
                        QTest::addRow("%s, %s, through the %s%s", search, target, through, mdi ? ", MDI" : "")
                            << QString(search) << QString(target) << QString(through) << mdi;
                    }
    }
    void aRecordOpenedByItsIdentifierIsShownOrTheUserIsToldWhy()
    {
        QFETCH(QString, search);
        QFETCH(QString, target);
        QFETCH(QString, through);
        QFETCH(bool, mdi);
        std::unique_ptr<MdiHost> host(mdi ? new MdiHost : nullptr);   // outlives the process
        DoorsFixture f("G", 8);   // tom sees the odd orders
        QVERIFY(f.open(host.get()));
        // The list narrowed to O001 and O003.
        if (search == "range") {
            QCOMPARE(Doors::searchPageDoor(f, "O001", "O003"), QString("range:listed O001,O003"));
        } else if (search == "strip") {
            QCOMPARE(Doors::showBrowsePage(f), QString());
            KxnDBIsPanel *strip = f.form->Panels->Browse->IsPanel();
            strip->TextEdit(0)->setText("O00");
            QVERIFY(strip->Search());
            strip->TextEdit(0)->setText("O001");   // a second search replaces the first
            QVERIFY(strip->Search());
            QCOMPARE(Doors::codesOf(f.cursor()->Current()), QStringList{"O001"});
            f.form->Panels->Control->setCurrentIndex(2);
        }
        const QStringList narrowed = Doors::codesOf(f.cursor()->Current());
        if (search == "none")
            QCOMPARE(narrowed, orderCodes({1, 3, 5, 7}));
        const QString range = f.form->Panels->Search->RangeText();
        QCOMPARE(range.isEmpty(), search != "range");
        const QString before = Doors::shown(f);
        QCOMPARE(before, QString("O001"));
        const int n = target == "in the search"           ? 1
                      : target == "outside the search"    ? 5
                      : target == "deleted"               ? 7
                      : target == "deleted in the search" ? 3
                                                          : 4;
        const QString eri = OrdersProcess::orderERI(n);
        // Another program deletes the order; the list read before still holds its key
        // unless it lies outside the search.
        if (target.startsWith("deleted")) {
            SqlPeer other(f.fx.dataFolder(), "TOVIN");
            QCOMPARE(other.exec("DELETE FROM ORDERS WHERE ERI=?", {eri}), 1);
        }
        f.takeBoxes();
        bool opened = false;
        if (through == "launcher") {
            opened = f.fx.launcher()->OpenRecordByERI(eri) != nullptr;
        } else {
            // The relation view of the order shown, related to the target.
            f.fx.exec("INSERT INTO VCHRREL VALUES ('0320000000000001',?,?,?,?)", {eri, eri, OrdersProcess::orderERI(1),
                                                                                  OrdersProcess::orderERI(1)});
            f.press(Qt::Key_F9);
            auto *root = qobject_cast<KxnVchrRelNode *>(f.nav->RelationRoot());
            QVERIFY(root);
            KxnVchrRelNode *node = nullptr;
            for (KxnVchrRelNode *candidate : root->Drawing()->nodes())
                if (candidate->ERI() == eri)
                    node = candidate;
            QVERIFY(node);
            node->OpenDocument();
            opened = Doors::shown(f) == Doors::code(n);
        }
        const QStringList boxes = f.takeBoxes();
        const QStringList list = Doors::codesOf(f.cursor()->Current());
        if (target == "in the search" || target == "outside the search") {
            // Shown, without a word; outside the search the list is every order he may see.
            QVERIFY(opened);
            QCOMPARE(Doors::shown(f), Doors::code(n));
            QCOMPARE(boxes, QStringList());
            QCOMPARE(list, target == "in the search" ? narrowed : orderCodes({1, 3, 5, 7}));
            // A dropped search leaves no range on the search page.
            QCOMPARE(f.form->Panels->Search->RangeText(), target == "in the search" ? range : QString());
        } else {
            // Not shown: told why once, the form and its list as they were.
            QVERIFY(!opened);
            QCOMPARE(boxes, QStringList{target.startsWith("deleted") ? QString("找不到此单据！")
                                                                     : KxRowRestriction::recordRefusal()});
            QCOMPARE(Doors::shown(f), before);
            QCOMPARE(list, narrowed);
            QCOMPARE(f.form->Panels->Search->RangeText(), range);
        }
    }
};

QTEST_MAIN(TestFormRestriction)
#include "tst_formrestriction.moc"
