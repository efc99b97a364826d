// Favourites: the user's rows of SHORTCUT as a menu, adding a process once, running an
// entry by its own key, and the window in which the user edits the list.

#include "support_navfixture.h"

#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/data/repository/KXDD.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/forms/KxForm.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/navigator/KxFavorite.h"
#include "framework/ui/navigator/fmFavorite.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridColumn.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "platform/vcl/Field.h"
#include "tests/support/FixedClock.h"

#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

namespace {

// Tests the per-user favourites list stored in a SHORTCUT table: adding a process key, building
// the popup menu from the user's rows, launching an entry by its own key through a veto hook, and
// the editing window. Each test builds a FavoriteFixture that creates and registers SHORTCUT and
// seeds rows with row(). It then drives a KxnFavorite or TFormFavorite and checks the database or
// the menu texts. init and cleanup register TNavFavoriteProbe by name around every test, so
// processes added with that class name can open a form.
class TNavFavoriteProbe : public TKxnForm
{
    Q_OBJECT
};

struct FavoriteFixture : NavOrdersFixture
{
    // Creates SHORTCUT, enters it in the repository's P_TBL under 120, and reloads the dictionary
    // so the new table is known before any favourite is written.
    FavoriteFixture()
        : NavOrdersFixture(1, false)
    {
        fx.exec("CREATE TABLE SHORTCUT (ERI VARCHAR(16) PRIMARY KEY, TYPE SMALLINT, STAFF VARCHAR(10), "
                "SGROUP VARCHAR(20), NR SMALLINT, DESCRIP VARCHAR(40), SKEY VARCHAR(40), LASTUPD VARCHAR(12))");
        fx.execRepository("INSERT INTO P_TBL VALUES ('0010000000000009',120,'SHORTCUT','','常用作业','')");
        fx.dictionary()->Load();
    }
    // Inserts one SHORTCUT row for the given user. type defaults to 0, the kind the favourites
    // tests treat as entries, and LASTUPD is left empty.
    void row(int n, const QString &staff, const QString &group, int nr, const QString &text, const QString &key,
             int type = 0)
    {
        // The key is "03C" plus n zero-padded to 13 digits, so n=1 gives "03C0000000000001", which
        // fills ERI's 16 characters exactly.
        fx.exec("INSERT INTO SHORTCUT VALUES (?,?,?,?,?,?,?,'')",
                {QStringLiteral("03C%1").arg(n, 13, 10, QLatin1Char('0')), type, staff, group, nr, text, key});
    }
    // Counts SHORTCUT rows matching a raw SQL condition pasted after WHERE. The default "1=1"
    // counts every row.
    int rows(const QString &where = "1=1")
    {
        return fx.value("SELECT COUNT(*) FROM SHORTCUT WHERE " + where).toInt();
    }
};

} // namespace

class TestFavorite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Registers a factory for the probe form before each test so that addProcess entries naming
    // "TNavFavoriteProbe" can be instantiated.
    void init() { KxClassRegistry::RegisterClass("TNavFavoriteProbe", [](QObject *) -> QObject * { return new TNavFavoriteProbe; }); }
    // Removed after each test so no registration carries over into the next one.
    void cleanup() { KxClassRegistry::UnregisterClass("TNavFavoriteProbe"); }

    void addingAProcessWritesOneRow()
    {
        FavoriteFixture f;
        // Pins the time so LASTUPD can be compared exactly below.
        FixedClock clock(QDateTime(QDate(2024, 7, 8), QTime(9, 10, 11)));
        f.row(1, "tom", "", 1, "甲", "PRCA");
        f.row(2, "tom", "", 5, "乙", "PRCB");
        f.row(3, "amy", "", 9, "丙", "PRCC");
        // Type 1 with number 30 must not count when the next number is chosen.
        f.row(4, "tom", "", 30, "别类", "PRCX", 1);   // not a favourite
        KxnFavorite favorite;
        QVERIFY(favorite.AddFavorite("ORDERS", "订单"));
        QVERIFY(!favorite.AddFavorite("ORDERS", "订单"));   // the same key once per user
        QCOMPARE(f.rows("SKEY='ORDERS'"), 1);
        QSqlQuery q(QSqlDatabase::database("TOVIN"));
        QVERIFY(q.exec("SELECT ERI,TYPE,STAFF,NR,DESCRIP,LASTUPD FROM SHORTCUT WHERE SKEY='ORDERS'"));
        QVERIFY(q.next());
        QVERIFY(q.value(0).toString().startsWith("03C"));   // table 120
        QCOMPARE(q.value(1).toInt(), 0);
        QCOMPARE(q.value(2).toString(), QString("tom"));
        // tom's type-0 rows are numbered 1 and 5. amy's 9 and the type-1 row's 30 are ignored, so
        // the new entry gets 5+1=6.
        QCOMPARE(q.value(3).toInt(), 6);                    // after the user's highest number
        QCOMPARE(q.value(4).toString(), QString("订单"));
        // LASTUPD is the fixed clock as yyMMddhhmmss: 2024-07-08 09:10:11 gives 240708091011.
        QCOMPARE(q.value(5).toString(), QString("240708091011"));
        // Another user's first favourite is number 1; the key is theirs to add too.
        f.fx.sys()->LoginUserId = "bob";
        QVERIFY(favorite.AddFavorite("ORDERS", "订单"));
        QCOMPARE(f.fx.value("SELECT NR FROM SHORTCUT WHERE STAFF='bob'").toInt(), 1);
        // An empty key only rebuilds the menu.
        QVERIFY(!favorite.AddFavorite("", "空"));
        // Four seeded rows, tom's ORDERS and bob's ORDERS make 6. The empty key added nothing.
        QCOMPARE(f.rows(), 6);
    }

    void theMenuGroupsTheEntries()
    {
        FavoriteFixture f;
        f.row(1, "tom", "", 7, "库存", "STOCK");
        f.row(2, "tom", "A", 2, "客户", "CUST");
        f.row(3, "tom", "B", 1, "订单", "ORDERS");
        f.row(4, "tom", "", 3, "报表", "REPORT");
        f.row(5, "tom", "B", 4, "出货", "SHIP");
        f.row(6, "amy", "", 1, "别人的", "OTHER");
        KxnFavorite favorite;
        favorite.BuildFavoriteMenu();
        // Group B (numbers 1 and 4) comes before group A (number 2). Ungrouped entries follow,
        // then the fixed "加入" and "整理" items. amy's row is absent, and numbers are shown as two
        // digits.
        QCOMPARE(NavMenuTexts(favorite.PopupMenu()),
                 (QStringList{"B    [01 - 订单,04 - 出货]", "A    [02 - 客户]", "-", "03 - 报表", "-", "07 - 库存", "-",
                              "加入", "整理"}));
    }

    // Captions are shown as written: '&' in a caption or a group is no mnemonic.
    void anAmpersandIsShownNotUnderlined()
    {
        FavoriteFixture f;
        f.row(1, "tom", "R&D", 1, "研发 & 设计", "DESIGN");
        f.row(2, "tom", "", 2, "A&B", "AB");
        KxnFavorite favorite;
        favorite.BuildFavoriteMenu();
        const QStringList shown{"R&D    [01 - 研发 & 设计]", "-", "02 - A&B", "-", "加入", "整理"};
        QStringList seen;
        for (const QAction *a : favorite.PopupMenu()->actions()) {
            if (a->isSeparator()) {
                seen << "-";
                continue;
            }
            // A caption whose text still held a single '&' would yield a mnemonic, so every '&'
            // must have been escaped as "&&".
            QVERIFY2(QKeySequence::mnemonic(a->text()).isEmpty(), qPrintable(a->text()));
            // iconText gives the caption with the escaping undone, as the user sees it.
            QString line = a->iconText();
            if (a->menu()) {
                QStringList inner;
                for (const QAction *i : a->menu()->actions()) {
                    QVERIFY2(QKeySequence::mnemonic(i->text()).isEmpty(), qPrintable(i->text()));
                    inner << i->iconText();
                }
                // For a submenu, its own text with doubled ampersands collapsed is joined with its
                // items' captions, to match the "group    [items]" form expected above.
                line = a->text().replace("&&", "&") + '[' + inner.join(',') + ']';
            }
            seen << line;
        }
        QCOMPARE(seen, shown);
    }

    // A caption longer than the column is cut before a character that would not fit whole.
    void aLongCaptionIsCutBetweenCharacters_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("stored");
        // DESCRIP holds 40 characters. 39 of them are used here so that the 2-unit emoji would end
        // at unit 41.
        const QString head = QString(39, QChar(u'甲'));
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");   // U+1F600, two UTF-16 units
        // 39 + 2 would exceed 40, so the emoji is dropped whole and only the 39 characters are
        // kept.
        QTest::newRow("emoji across the limit") << head + emoji + "乙" << head;
        // 38 + 2 = 40 fits, so the emoji is kept and the following "乙" is cut.
        QTest::newRow("emoji within the limit") << QString(38, QChar(u'甲')) + emoji + "乙" << QString(38, QChar(u'甲')) + emoji;
        QTest::newRow("plain") << QString(45, QChar(u'丙')) << QString(40, QChar(u'丙'));
    }
    void aLongCaptionIsCutBetweenCharacters()
    {
        QFETCH(QString, caption);
        FavoriteFixture f;
        KxnFavorite favorite;
        QVERIFY(favorite.AddFavorite("ORDERS", caption));
        const QString stored = f.fx.value("SELECT DESCRIP FROM SHORTCUT WHERE SKEY='ORDERS'").toString();
        QTEST(stored, "stored");
        // Guards against half of a surrogate pair reaching the stored text.
        QVERIFY(!stored.contains(QChar(QChar::ReplacementCharacter)));
        // The menu shows the stored, cut caption as entry number 1.
        QVERIFY(NavMenuItem(favorite.PopupMenu(), "01 - " + stored));
    }

    void eachEntryRunsItsOwnProcess()
    {
        FavoriteFixture f;
        f.fx.addProcess("PRCA", "TNavFavoriteProbe", "甲作业");
        f.fx.addProcess("PRCB", "TNavFavoriteProbe", "乙作业");
        f.row(1, "tom", "", 3, "甲", "PRCA");
        // Both rows share number 3, so only the key can tell the two menu entries apart.
        f.row(2, "tom", "", 3, "乙", "PRCB");   // renumbered to the same number
        KxnFavorite favorite;
        favorite.BuildFavoriteMenu();
        QStringList asked;
        bool veto = true;
        // The hook is called with each entry's key before launch. Clearing isDoIt stops the
        // launch, and the key is still recorded.
        favorite.OnBeforeRun = [&asked, &veto](QObject *, const QString &key, bool &isDoIt) {
            asked << key;
            isDoIt = !veto;
        };
        NavMenuItem(favorite.PopupMenu(), "03 - 乙")->trigger();
        // First trigger: vetoed, so PRCB was not started even though the hook saw it.
        QVERIFY(!f.fx.launcher()->FindProcess("PRCB"));   // vetoed
        veto = false;
        NavMenuItem(favorite.PopupMenu(), "03 - 乙")->trigger();
        QVERIFY(f.fx.launcher()->FindProcess("PRCB"));
        // Triggering "03 - 乙" started only its own process, not the other entry numbered 3.
        QVERIFY(!f.fx.launcher()->FindProcess("PRCA"));
        NavMenuItem(favorite.PopupMenu(), "03 - 甲")->trigger();
        QVERIFY(f.fx.launcher()->FindProcess("PRCA"));
        // The vetoed call is recorded too, so PRCB appears twice.
        QCOMPARE(asked, (QStringList{"PRCB", "PRCB", "PRCA"}));
    }

    void theCaptionButtonAddsTheProcess()
    {
        FavoriteFixture f;
        KxnFavorite favorite;
        QVERIFY(f.openForm());   // its caption button is made while the manager exists
        const auto buttons = f.nav->findChildren<KxnPrcCaptionBtn *>();
        // Exactly one process caption button exists on the navigator after the form opens.
        QCOMPARE(buttons.size(), 1);
        QAction *add = buttons.first()->favoritesItem();
        QVERIFY(add);
        QCOMPARE(add->text(), QString("加到我的最爱"));
        QVERIFY(add->isVisible());
        add->trigger();
        QCOMPARE(f.rows("SKEY='ORDERS' AND DESCRIP='订单' AND STAFF='tom'"), 1);
        // The added process becomes the first entry, numbered 1, with the process caption as its
        // text.
        QCOMPARE(NavMenuTexts(favorite.PopupMenu()).first(), QString("01 - 订单"));
        // The menu's "加入" adds the current process, once.
        NavMenuItem(favorite.PopupMenu(), "加入")->trigger();
        // The current process is already a favourite, so "加入" leaves the row count at 1.
        QCOMPARE(f.rows(), 1);
    }

    void theWindowEditsTheUsersList()
    {
        FavoriteFixture f;
        f.row(1, "tom", "", 2, "订单", "ORDERS");
        f.row(2, "tom", "", 1, "客户", "CUST");
        f.row(3, "amy", "", 1, "别人的", "OTHER");
        TFormFavorite window;
        QCOMPARE(window.windowTitle(), QString("常用作业设定"));
        // The settings window's caption button offers no dropdown and shows no arrow.
        QVERIFY(!window.KxnDBNavigator1->CaptionButton()->isDropdown());
        QVERIFY(!window.KxnDBNavigator1->CaptionButton()->hasDropdownArrow());
        QCOMPARE(window.KxnDBNavigator1->PrcCaption(), QString("常用作业设定"));
        const QAbstractItemModel *model = window.KxnDBGrid1->view()->model();
        QStringList headers;
        for (int c = 0; c < model->columnCount(); ++c)
            headers << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"群组", "编号", "说明", "键值"}));
        // amy's row is excluded. Column 2 is "说明", and "客户" (number 1) comes before "订单" (number
        // 2).
        QCOMPARE(model->rowCount(), 2);   // the user's rows, by number
        QCOMPARE(model->index(0, 2).data().toString(), QString("客户"));
        QVERIFY(window.KxnDBGrid1->columnByFieldName("SKEY")->readOnly());   // the key is read-only
        // The key is read-only both in the grid column and in the underlying field.
        QVERIFY(window.KxnQueryShortcut->findField("SKEY")->readOnly());
        // Renumbered through the navigator: edit, change, save.
        window.KxnDBNavigator1->DoButtonAction(kxdbnvEdit, false);
        QVERIFY(window.KxnDBNavigator1->isEditing());
        window.KxnQueryShortcut->findField("NR")->setAsInteger(9);
        window.KxnDBNavigator1->DoButtonAction(kxdbnvPost, false);
        // The post went through to the database: CUST's number is now 9.
        QCOMPARE(f.fx.value("SELECT NR FROM SHORTCUT WHERE SKEY='CUST'").toInt(), 9);
    }

    void organizingShowsTheWindowAndRebuildsTheMenu()
    {
        FavoriteFixture f;
        KxnFavorite favorite;
        favorite.BuildFavoriteMenu();
        // Inserted after the menu was built, so the menu does not show it until it is rebuilt.
        f.row(1, "tom", "", 4, "订单", "ORDERS");
        QString shown;
        // The zero-delay timer fires inside the modal window's event loop. It records the title
        // and closes the window, so the trigger below can return.
        QTimer::singleShot(0, [&shown] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                shown = w->windowTitle();
                w->close();
            }
        });
        NavMenuItem(favorite.PopupMenu(), "整理")->trigger();
        QCOMPARE(shown, QString("常用作业设定"));
        // The window went with the call (it has one owner) and the menu is read again.
        const QWidgetList windows = QApplication::topLevelWidgets();
        // No TFormFavorite remains among the top-level widgets once the call returns.
        QVERIFY(std::none_of(windows.begin(), windows.end(),
                             [](QWidget *w) { return qobject_cast<TFormFavorite *>(w) != nullptr; }));
        // The menu was read again after the window closed, so the row added above is now the first
        // entry.
        QCOMPARE(NavMenuTexts(favorite.PopupMenu()).first(), QString("04 - 订单"));
    }
};

int main(int argc, char **argv)
{
    // The framework application object must exist before any test runs.
    KxnApplication app(argc, argv);
    TestFavorite test;
    // Records this source's directory so QFINDTESTDATA-style lookups resolve relative to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_favorite.moc"
