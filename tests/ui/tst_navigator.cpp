// Function-button toolbar, navigator buttons and the process caption button.
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/controls/KxSharedImages.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Offers the navigator what these tests read from a process: Name and Caption as Qt properties,
// and LogAction, which records each call as kind|text in log so a test can compare the entries.
class FakeProcess : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name MEMBER name)
    Q_PROPERTY(QString Caption MEMBER caption)
public:
    // Matches the process name that the rights check in rightsHideButtons denies SEND for.
    QString name = "MSGFS";
    // The spaces matter: the navigator's prcCaption comes back trimmed, while the favourites
    // manager in processMenu receives this caption with its spaces, as "MSGFS/  短信发送 ".
    QString caption = "  短信发送 ";
    QStringList log;
    Q_INVOKABLE void LogAction(const QString &kind, const QString &text) { log << kind + "|" + text; }
};

// clickIsLogged parents the navigator to this widget, and its GetCurrentERI decides the log text:
// a non-empty value is put in brackets before the entry, and an empty one leaves the prefix out.
class FakeForm : public QWidget
{
    Q_OBJECT
public:
    QString eri;
    Q_INVOKABLE QString GetCurrentERI() const { return eri; }
};

// Skips the first three ordered items, which are the head items (separator, spacer and caption
// button, as headOrder shows), and lists each button as objectName@position. For example, SEND,
// SEP and CLOSE give SEND@3, SEP@4 and CLOSE@5.
QStringList itemNames(const KxnNavigator &nav)
{
    QStringList names;
    const auto items = nav.orderedItems();
    for (int i = 3; i < items.size(); ++i)
        names << items[i]->objectName() + "@" + QString::number(nav.positionOf(items[i]));
    return names;
}

} // namespace

class TestNavigator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and undoes what the tests change globally: the env fallback's colour
    // depth and scheme, the rights check and the process menu managers. Without it, a denied SEND
    // or a red scheme colour would carry over into later tests.
    void init()
    {
        KxEnv::resetFallback();
        KxnNavigator::SetRightsCheck({});
        ProcessMenuManagers() = KxnProcessMenuManagers();
    }

    void buttonsFromUseButtons()
    {
        KxnNavigator nav;
        QCOMPARE(nav.height(), 60 + 4);   // grows to its buttons
        QCOMPARE(nav.color(), QColor(154, 159, 142));
        // Each entry is name=caption. SEP=- becomes a separator, 34×5 in a vertical bar, while the
        // other entries become 34×60 buttons.
        nav.setUseButtons({"SEND=发送", "SEP=-", "CLOSE=退出"});
        QCOMPARE(itemNames(nav), (QStringList{"SEND@3", "SEP@4", "CLOSE@5"}));
        QVERIFY(!qobject_cast<KxnSeparaterBtn *>(nav.FindButton("SEND")));
        QVERIFY(qobject_cast<KxnSeparaterBtn *>(nav.FindButton("SEP")));
        QCOMPARE(nav.FindButton("SEND")->text(), QString("发送"));
        QCOMPARE(nav.FindButton("CLOSE")->size(), QSize(34, 60));
        QCOMPARE(nav.FindButton("SEP")->size(), QSize(34, 5));
        // The QPointers show what the second list does: SEP is dropped, so its button is
        // destroyed, while SEND remains the same object. Positions close up, and FuncBtnDef joins
        // the entries with each one ending in a semicolon.
        QPointer<KxnNavigatorBtn> sep = nav.FindButton("SEP");
        QPointer<KxnNavigatorBtn> send = nav.FindButton("SEND");
        nav.setUseButtons({"SEND=发送", "CLOSE=退出"});
        QVERIFY(!sep);
        QCOMPARE(nav.FindButton("SEP"), nullptr);
        QCOMPARE(nav.FindButton("SEND"), send.data());   // kept, not rebuilt
        QCOMPARE(itemNames(nav), (QStringList{"SEND@3", "CLOSE@4"}));
        QCOMPARE(nav.FuncBtnDef(), QString("SEND=发送;CLOSE=退出;"));
    }

    void duplicateNamesShareAButton()
    {
        KxnNavigator nav;
        // Names compare without case, so print=列印 reuses PRINT's button: the count is 3 head items
        // plus 2. The shared button keeps the first caption, but takes the later entry's index 2
        // as its tag and moves after CLOSE to position 5.
        nav.setUseButtons({"PRINT=打印", "CLOSE=退出", "print=列印"});
        QCOMPARE(nav.orderedItems().size(), 3 + 2);
        KxnNavigatorBtn *print = nav.FindButton("Print");
        QCOMPARE(print->tag(), 2);
        QCOMPARE(print->text(), QString("打印"));
        QCOMPARE(itemNames(nav), (QStringList{"CLOSE@4", "PRINT@5"}));
    }

    void clickReportsTheNameAsWritten()
    {
        KxnNavigator nav;
        nav.setUseButtons({"send=发送", "CLOSE=退出"});
        QVERIFY(nav.FindButton("SEND"));
        // The signal carries the navigator and the name as written in the list. FindButton matches
        // "SEND" to the entry send, yet the click reports "send"; "close" finds CLOSE, which
        // reports "CLOSE".
        QSignalSpy spy(&nav, &KxnNavigator::OnBtnClick);
        nav.show();
        QTest::mouseClick(nav.FindButton("SEND"), Qt::LeftButton);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<QObject *>(), &nav);
        QCOMPARE(spy.at(0).at(1).toString(), QString("send"));
        QTest::mouseClick(nav.FindButton("close"), Qt::LeftButton);
        QCOMPARE(spy.at(1).at(1).toString(), QString("CLOSE"));
    }

    void horizontalLayout()
    {
        KxnNavigator nav;
        nav.setUseButtons({"SEND=发送", "SEP=-", "CLOSE=退出"});
        // Horizontal sizes are 54×32 with the glyph at the left and 5×32 separators. The bar
        // height 36 is 32 plus the same 4 as the vertical 60+4, and the head spacer is hidden
        // until the bar is vertical again.
        nav.setVertical(false);
        QCOMPARE(nav.defaultBtnWidth(), 54);
        QCOMPARE(nav.defaultBtnHeight(), 32);
        QCOMPARE(nav.FindButton("SEND")->size(), QSize(54, 32));
        QCOMPARE(nav.FindButton("SEND")->buttonLayout(), KxnNavigatorBtn::blGlyphLeft);
        QCOMPARE(nav.FindButton("SEP")->size(), QSize(5, 32));
        QCOMPARE(nav.height(), 36);
        QVERIFY(nav.headSpacer()->isHidden());
        nav.setVertical(true);
        QCOMPARE(nav.FindButton("SEND")->size(), QSize(34, 60));
        QVERIFY(!nav.headSpacer()->isHidden());
    }

    void dockedAtTheSideStacksButtons_data()
    {
        // The dock position picks the stacking: the left and right edges give a column (equal x, B
        // below A), and the top edge gives a row. Button sizes stay 34×60 and 34×5 in every row.
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("column");
        QTest::newRow("top: a row") << int(KxnNavigatorDock::dpTop) << false;
        QTest::newRow("left: a column") << int(KxnNavigatorDock::dpLeft) << true;
        QTest::newRow("right: a column") << int(KxnNavigatorDock::dpRight) << true;
    }
    void dockedAtTheSideStacksButtons()
    {
        QFETCH(int, position);
        QFETCH(bool, column);
        QWidget form;
        form.resize(400, 400);
        auto *dock = new KxnNavigatorDock(&form);
        dock->setPosition(KxnNavigatorDock::TDockPosition(position));
        auto *nav = new KxnNavigator(dock);
        dock->layout()->addWidget(nav);
        nav->setUseButtons({"A=甲", "SEP=-", "B=乙"});
        dock->resize(column ? QSize(40, 400) : QSize(400, 64));
        form.show();
        // Waiting for exposure lets the layout run before the button positions are read.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QPoint a = nav->FindButton("A")->pos(), b = nav->FindButton("B")->pos();
        QCOMPARE(a.x() == b.x(), column);
        QCOMPARE(b.y() > a.y(), column);
        QCOMPARE(nav->FindButton("SEP")->size(), QSize(34, 5));
        QCOMPARE(nav->FindButton("A")->size(), QSize(34, 60));
        // Moved to the top edge it lays its buttons out in a row again.
        dock->setPosition(KxnNavigatorDock::dpTop);
        dock->resize(400, 64);
        // Polled, so a relayout that happens later in the event loop still counts.
        QTRY_VERIFY(nav->FindButton("B")->x() > nav->FindButton("A")->x());
    }

    void headOrder()
    {
        KxnNavigator nav;
        nav.setPrcCaption("短信发送");
        QVERIFY(!nav.captionButton()->isHidden());
        QVERIFY(!nav.headSeparator()->isHidden());
        // vertical: separator, spacer, caption button
        QCOMPARE(nav.positionOf(nav.headSeparator()), 0);
        QCOMPARE(nav.positionOf(nav.headSpacer()), 1);
        QCOMPARE(nav.positionOf(nav.captionButton()), 2);
        // Horizontal order puts the caption button first and the separator after it.
        nav.setVertical(false);
        QCOMPARE(nav.positionOf(nav.captionButton()), 0);
        QCOMPARE(nav.positionOf(nav.headSeparator()), 1);
    }

    void rightsHideButtons()
    {
        // Called with the process name, the button name and a right; false hides the button. Only
        // right X on SEND for MSGFS is denied here.
        KxnNavigator::SetRightsCheck([](const QString &prc, const QString &btn, const QString &right) {
            return !(prc == "MSGFS" && btn.toUpper() == "SEND" && right == "X");
        });
        KxnNavigator nav;
        nav.setUseButtons({"SEND=发送", "CLOSE=退出"});
        nav.show();
        FakeProcess process;
        QSignalSpy changed(&nav, &KxnNavigator::OnProcessChanged);
        // Setting the process emits OnProcessChanged once and applies the rights check at once.
        nav.setProcess(&process);
        QCOMPARE(changed.size(), 1);
        QVERIFY(nav.FindButton("SEND")->isHidden());
        QVERIFY(!nav.FindButton("CLOSE")->isHidden());
        // A button hidden by the rights stays hidden even when asked to show. Lookup ignores case
        // here too.
        nav.SetButtonVisible("send", true);
        QVERIFY(nav.FindButton("SEND")->isHidden());
        nav.SetButtonVisible("CLOSE", false);
        QVERIFY(nav.FindButton("CLOSE")->isHidden());
        nav.SetButtonVisible("NOSUCH", true);   // ignored
        nav.SetButtonCaption("close", "关闭");
        QCOMPARE(nav.FindButton("CLOSE")->text(), QString("关闭"));
        // The caption is taken from the process's Caption property, trimmed.
        QCOMPARE(nav.prcCaption(), QString("短信发送"));
    }

    void clickIsLogged()
    {
        FakeForm form;
        form.eri = "E";
        auto *nav = new KxnNavigator(&form);
        nav->setUseButtons({"SEND=发送"});
        FakeProcess process;
        nav->setProcess(&process);
        form.show();
        QTest::mouseClick(nav->FindButton("SEND"), Qt::LeftButton);
        // Each click logs through the process's LogAction with kind F and text "[ERI] NAME
        // (caption)".
        QCOMPARE(process.log, QStringList{"F|[E] SEND (发送)"});
        form.eri.clear();
        QTest::mouseClick(nav->FindButton("SEND"), Qt::LeftButton);
        QCOMPARE(process.log.last(), QString("F|SEND (发送)"));
    }

    void glyphsFromTheSharedList()
    {
        QPixmap search(16, 16);
        search.fill(Qt::blue);
        QPixmap send(16, 16);
        send.fill(Qt::green);
        KxnSharedImageList list{{search, send}, {"SEARCH", "SEND"}, {"查询", ""}};
        // The list holds pixmaps, names and captions in parallel. It is cleared right after
        // setUseButtons, so the glyphs are taken when the buttons are built.
        SetSharedImageList(&list);
        KxnNavigator nav;
        nav.setUseButtons({"SEND=发送", "OTHER=其他"});
        SetSharedImageList(nullptr);
        // SEND has no caption in the list and OTHER is missing: both take the SEARCH glyph
        QCOMPARE(nav.FindButton("SEND")->glyph().toImage().pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(nav.FindButton("OTHER")->glyph().toImage().pixelColor(0, 0), QColor(Qt::blue));
        KxnNavigator plain;
        plain.setUseButtons({"SEND=发送"});
        // Without a shared list a button has no glyph.
        QVERIFY(plain.FindButton("SEND")->glyph().isNull());
    }

    void captionButtonWidth()
    {
        QWidget form;
        auto *btn = new KxnPrcCaptionBtn(&form);
        QVERIFY(btn->isHidden());
        QCOMPARE(btn->toolTip(), QString("作业选单"));
        QCOMPARE(btn->font().pointSize(), 16);
        btn->setPrcCaption("短信发送");
        const int textWidth = QFontMetrics(btn->font()).horizontalAdvance("短信发送");
        // Width is the caption's advance in the 16-point font plus 24, so an advance of 64 gives
        // 88. An empty caption hides the button again.
        QCOMPARE(btn->width(), textWidth + 24);
        QVERIFY(!btn->isHidden());
        btn->setPrcCaption(QString());
        QVERIFY(btn->isHidden());
    }

    void processMenu()
    {
        {
            KxnPrcCaptionBtn plain;
            // With no managers set, the menu holds only the window item, whose data is 1.
            QCOMPARE(plain.processMenu()->actions().size(), 1);
            QCOMPARE(plain.windowItem()->text(), QString("视窗放大/还原"));
            QCOMPARE(plain.windowItem()->data().toInt(), 1);
        }
        QStringList favourites;
        ProcessMenuManagers().addFavorite = [&](const QString &n, const QString &c) { favourites << n + "/" + c; };
        ProcessMenuManagers().showDiagram = [](const QString &) {};
        KxnPrcCaptionBtn btn;
        // Once managers are set, the favourites and diagram items exist, but they stay hidden
        // until a process is given.
        QVERIFY(btn.favoritesItem() && btn.diagramItem());
        QVERIFY(!btn.favoritesItem()->isVisible());
        QVERIFY(!btn.diagramItem()->isVisible());
        QVERIFY(!btn.diagramSeparator()->isVisible());
        FakeProcess process;
        btn.setProcess(&process);
        QVERIFY(btn.favoritesItem()->isVisible());
        QVERIFY(btn.diagramSeparator()->isVisible());
        btn.favoritesItem()->trigger();
        QCOMPARE(favourites, QStringList{"MSGFS/  短信发送 "});
        // Dropdown decides whether processMenu is attached as the button's menu.
        btn.setDropdown(false);
        QCOMPARE(btn.menu(), nullptr);
        btn.setDropdown(true);
        QCOMPARE(btn.menu(), btn.processMenu());
    }

    void windowItemToggles()
    {
        QWidget form;
        auto *btn = new KxnPrcCaptionBtn(&form);
        form.show();
        // The item toggles the maximised state of the window holding the button. The QTRY polls
        // wait for the state change to reach the widget.
        btn->windowItem()->trigger();
        QTRY_VERIFY(form.isMaximized());
        btn->windowItem()->trigger();
        QTRY_VERIFY(!form.isMaximized());
    }

    void separatorColours()
    {
        KxnSeparaterBtn normal;
        // Normally a separator takes the navigator colour lightened by 32.
        QCOMPARE(normal.color(), KxEnv::lighten(KxEnv::schemeColor(KxEnv::kxcNav), 32));
        // At 256 colours it takes kxcNavSep instead, and 0x0000FF comes back as QColor(255, 0, 0).
        KxEnv::fallback().colorDepth = 256;
        KxEnv::fallback().scheme[KxEnv::kxcNavSep] = 0x0000FF;
        KxnSeparaterBtn few;
        QCOMPARE(few.color(), QColor(255, 0, 0));
        QWidget bar;
        // CreateSeparatorBtn makes a 1-wide separator of the given height as a child of the bar.
        KxnSeparaterBtn *made = CreateSeparatorBtn(&bar, 32);
        QCOMPARE(made->size(), QSize(1, 32));
        QCOMPARE(made->parentWidget(), &bar);
    }

    void hotTrackColour()
    {
        QWidget bar;
        auto *b = new KxnNavigatorBtn(&bar);
        QCOMPARE(b->size(), QSize(34, 60));
        b->setFontColor(Qt::white);
        // Hovering shows the font in yellow, and leaving restores the colour that was set.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(b, &enter);
        QCOMPARE(b->fontColor(), QColor(Qt::yellow));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(b, &leave);
        QCOMPARE(b->fontColor(), QColor(Qt::white));
    }

    void messagesAreIgnored()
    {
        KxnNavigator nav;
        QVERIFY(GetKxnMsgObj(&nav));
        // SYSINFOCHANGED is answered with 0.
        QCOMPARE(SendKxnMsg(nullptr, &nav, "SYSINFOCHANGED"), 0);
    }

    void parentedToolbarTakesTheScheme()
    {
        QWidget form;
        KxnNavigator nav;
        nav.setUseButtons({"SEND=发送"});
        // Being given a parent switches the bar to the scheme's navigator colour with white window
        // text. Buttons take kxcPrcCapFont whether they were made before or after.
        nav.setParent(&form);
        QCOMPARE(nav.color(), KxEnv::schemeColor(KxEnv::kxcNav));
        QCOMPARE(nav.palette().color(QPalette::WindowText), QColor(Qt::white));
        // buttons keep the caption font colour, built before or after the parenting
        QCOMPARE(nav.FindButton("SEND")->fontColor(), KxEnv::schemeColor(KxEnv::kxcPrcCapFont));
        nav.setUseButtons({"SEND=发送", "CLOSE=退出"});
        QCOMPARE(nav.FindButton("CLOSE")->fontColor(), KxEnv::schemeColor(KxEnv::kxcPrcCapFont));
        // A navigator made later reads the scheme as it is then; here 0x0000FF again gives red.
        KxEnv::fallback().scheme[KxEnv::kxcPrcCapFont] = 0x0000FF;
        KxnNavigator red(&form);
        red.setUseButtons({"SEND=发送"});
        QCOMPARE(red.FindButton("SEND")->fontColor(), QColor(255, 0, 0));
        nav.setParent(nullptr);
    }
};

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
