// The framework tree list: its menu, refresh, fonts and layout files.
#include "tests/data/support_repository.h"
#include "tests/support/StubProcessForm.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/grid/KxGridLayoutFiles.h"
#include "platform/vcl/IniFile.h"

#include <QHeaderView>
#include <QMenu>
#include <QtTest>

// Tests the tree list of a stub form against a fresh repository fixture in each test. init points
// the profile path into the fixture's home, then builds a stub form and a three-column tree with
// one root and one child node. cleanup releases them in reverse order. The tests check which
// layout-menu commands are visible, that refresh runs its handler once under a progress message
// box with the form's updates off, and the lower bound of the font size. They also check that a
// layout saved to the user's ini files comes back when a new tree receives the FORMACTIVED
// message.
class TestKxTreeList : public QObject
{
    Q_OBJECT

    std::unique_ptr<RepositoryFixture> fx;
    std::unique_ptr<StubProcessForm> form;
    KxnTreeList *tree = nullptr;

    // The folder is the profile path plus the login id set in init, so layout files are kept per
    // user.
    QString userFolder() const { return fx->sys()->GetProfilePath() + "tom/"; }
    // UpdateLayoutMenu is called first, so visibility reflects the current handler and
    // multi-select state; separators and submenu entries are skipped, and command ids come from
    // each action's data in menu order.
    QList<int> visibleCommands()
    {
        tree->UpdateLayoutMenu();
        QList<int> out;
        for (QAction *a : tree->LayoutMenu()->actions())
            if (a->isVisible() && !a->isSeparator() && !a->menu())
                out << a->data().toInt();
        return out;
    }
    KxnTreeList *newTree()
    {
        // The form name and this object name make up the ini section keys checked in
        // layoutRoundTrip ("PartsForm.TreeParts" and "PartsForm_TreeParts").
        auto *t = new KxnTreeList(form.get());
        t->setObjectName("TreeParts");
        t->setHeaderLabels({"编号", "名称", "数量"});
        auto *root = new QTreeWidgetItem(t, {"P1", "整机", "1"});
        new QTreeWidgetItem(root, {"P1-1", "主板", "2"});
        return t;
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<RepositoryFixture>();
        fx->sys()->RunAsDaemon = false;
        fx->sys()->LoginUserId = "tom";
        // The profile sits inside the fixture's home, so each test starts without a user folder,
        // as noUserFolderLeavesTheDesign relies on.
        fx->sys()->SetProfilePath(fx->home() + "/Profile/");
        form = std::make_unique<StubProcessForm>("PartsForm");
        tree = newTree();
    }
    void cleanup()
    {
        // The form, and the tree it parents, go before the fixture, the reverse of the order init
        // built them in.
        form.reset();
        fx.reset();
    }

    void refreshShowsOnlyWithAHandler_data()
    {
        QTest::addColumn<bool>("handler");
        QTest::addColumn<bool>("multiSelect");
        QTest::addColumn<QList<int>>("shown");
        using T = KxnTreeList;
        // QCOMPARE compares whole lists, so the expected rows also fix the menu order: refresh or
        // select-all comes before these five.
        const QList<int> always{T::cmdAutoWidth, T::cmdFontLarger, T::cmdFontSmaller, T::cmdSaveLayout, T::cmdLoadLayout};
        QTest::newRow("plain") << false << false << always;
        QTest::newRow("with refresh") << true << false << QList<int>{T::cmdRefresh} + always;
        QTest::newRow("multi-select") << false << true << QList<int>{T::cmdSelectAll} + always;
    }
    void refreshShowsOnlyWithAHandler()
    {
        QFETCH(bool, handler);
        QFETCH(bool, multiSelect);
        QFETCH(QList<int>, shown);
        if (handler)
            tree->OnRefresh = [](KxnTreeList *) {};
        tree->SetMultiSelect(multiSelect);
        QCOMPARE(visibleCommands(), shown);
    }

    void refreshFillsUnderTheProgressBox()
    {
        KxMsgBoxRecorder boxes;
        int calls = 0;
        tree->OnRefresh = [&](KxnTreeList *t) {
            ++calls;
            QVERIFY(!form->updatesEnabled()); // drawn once the nodes are in
            t->clear();
        };
        // The handler must run exactly once, and the form's updates must be back on when the
        // command returns.
        tree->DoLayoutCommand(KxnTreeList::cmdRefresh);
        QCOMPARE(calls, 1);
        QVERIFY(form->updatesEnabled());
        // Exactly one box is requested, a progress box with fixed text and title.
        QCOMPARE(boxes.requests.size(), 1);
        QVERIFY(boxes.requests.first().progress);
        QCOMPARE(boxes.requests.first().text, QString("重新读取资料中！"));
        QCOMPARE(boxes.requests.first().title, QString("请稍后"));
    }

    void fontSmallerStopsAtFour()
    {
        tree->SetFontSize(6);
        // From 6, four smaller steps give 5, 4, 4, 4; one larger step then gives 5.
        for (int i = 0; i < 4; ++i)
            tree->DoLayoutCommand(KxnTreeList::cmdFontSmaller);
        QCOMPARE(tree->FontSize(), 4);
        tree->DoLayoutCommand(KxnTreeList::cmdFontLarger);
        QCOMPARE(tree->FontSize(), 5);
    }

    void layoutRoundTrip()
    {
        // Logical column 2 moved to visual position 0; after the reload this shows as
        // logicalIndex(0) == 2.
        tree->header()->moveSection(2, 0);
        tree->header()->resizeSection(1, 150);
        tree->header()->setSectionHidden(0, true);
        tree->SetFontSize(12);
        tree->DoLayoutCommand(KxnTreeList::cmdSaveLayout);
        // Column layout goes to TreeList.ini under "form.object", font sizes to TreeListProp.ini
        // under "form_object".
        QVERIFY(IniFile(userFolder() + "TreeList.ini").sectionExists("PartsForm.TreeParts"));
        QCOMPARE(IniFile(userFolder() + "TreeListProp.ini").readInteger("PartsForm_TreeParts", "FontSize"), 12);
        // A rebuilt tree has design defaults, so the values checked after FORMACTIVED can only
        // come from the files.
        delete tree;
        tree = newTree();
        SendKxnMsg(nullptr, tree, "FORMACTIVED");
        QCOMPARE(tree->header()->logicalIndex(0), 2);
        QCOMPARE(tree->header()->sectionSize(1), 150);
        QVERIFY(tree->header()->isSectionHidden(0));
        QCOMPARE(tree->FontSize(), 12);
    }

    void folderWithoutLayoutStillReadsTheFontSizes()
    {
        QDir().mkpath(userFolder());
        // Only the properties file is written; there is no TreeList.ini.
        KxGridLayoutFiles::writeSection(userFolder() + "TreeListProp.ini", "PartsForm_TreeParts",
                                        {{"FontSize", "14"}, {"HeaderFontSize", "11"}});
        const int width = tree->header()->sectionSize(1);
        SendKxnMsg(nullptr, tree, "FORMACTIVED");
        QCOMPARE(tree->FontSize(), 14);
        QCOMPARE(tree->HeaderFontSize(), 11);
        // Without a layout file, the column widths keep their design values.
        QCOMPARE(tree->header()->sectionSize(1), width);
    }

    void noUserFolderLeavesTheDesign()
    {
        tree->SetFontSize(9);
        // With no folder and no files, the font size set in code stays, and handling the message
        // creates no folder.
        SendKxnMsg(nullptr, tree, "FORMACTIVED");
        QCOMPARE(tree->FontSize(), 9);
        QVERIFY(!QDir(userFolder()).exists());
    }
};

QTEST_MAIN(TestKxTreeList)
#include "tst_kxtreelist.moc"
