// Themed label, page control, dock, shared images, memo, field help window and UI utilities.
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/controls/KXMemo.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/controls/KxSharedImages.h"
#include "framework/ui/controls/KxUIUtils.h"
#include "framework/ui/controls/fmFldHelp.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

namespace {

// Stands in for a data field, giving only the DisplayLabel property that a label reads for its
// caption.
class FakeField : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString DisplayLabel MEMBER displayLabel)
public:
    QString displayLabel;
};

// Data set whose invokable FindField returns the one field for "CUSTNO" in any case, and null for
// any other name.
class FakeDataSet : public QObject
{
    Q_OBJECT
public:
    FakeField field;
    Q_INVOKABLE QObject *FindField(const QString &name)
    {
        return name.compare("CUSTNO", Qt::CaseInsensitive) == 0 ? &field : nullptr;
    }
};

// Exposes the data set through a DataSet property, so the label can go from edit to source to data
// set to field by properties alone.
class FakeDataSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *DataSet MEMBER dataSet)
public:
    QObject *dataSet = nullptr;
};

// Edit carrying the DataField and DataSource properties, so a label attached to it can look up the
// field's caption.
class FakeEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString DataField MEMBER dataField)
    Q_PROPERTY(QObject *DataSource MEMBER dataSource)
public:
    using QLineEdit::QLineEdit;
    QString dataField;
    QObject *dataSource = nullptr;
};

} // namespace

class TestLabel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Resets the environment's fallback settings before each test; the tab-shading test changes
    // the colour depth in them.
    void init() { KxEnv::resetFallback(); }

    void positioning_data()
    {
        QTest::addColumn<int>("align");
        QTest::addColumn<QPoint>("expected");
        // edit at (100, 40) 80 x 21, label 65 x 18, gap 2, margin 1
        QTest::newRow("left") << int(KxnLabel::kxalLeft) << QPoint(33, 41);
        QTest::newRow("top") << int(KxnLabel::kxalTop) << QPoint(101, 20);
        QTest::newRow("bottom") << int(KxnLabel::kxalBottom) << QPoint(101, 63);
        QTest::newRow("right") << int(KxnLabel::kxalRight) << QPoint(182, 41);
    }
    void positioning()
    {
        QFETCH(int, align);
        QFETCH(QPoint, expected);
        QWidget form;
        auto *edit = new QLineEdit(&form);
        edit->setGeometry(100, 40, 80, 21);
        auto *label = new KxnLabel(&form);
        QCOMPARE(label->size(), QSize(65, 18));
        label->setAlignTo(KxnLabel::KxnAlignTo(align));
        label->setAttachTo(edit);
        QCOMPARE(label->pos(), expected);
    }

    void followsTheControl()
    {
        QWidget form;
        auto *edit = new QLineEdit(&form);
        edit->setGeometry(100, 40, 65, 21);
        auto *label = new KxnLabel(&form);
        label->setAttachTo(edit);
        QCOMPARE(label->pos(), QPoint(33, 41));
        form.show();
        // After the move the label follows to 200 − 65 − 2 = 133, at the same y.
        edit->move(200, 40);
        QCOMPARE(label->pos(), QPoint(133, 41));
        // Deleting the attached control must clear the label's pointer rather than leave it
        // dangling.
        delete edit;
        QCOMPARE(label->attachTo(), nullptr);
    }

    void attachesOnlyToASibling()
    {
        QWidget form;
        QWidget other(&form);
        auto *edit = new QLineEdit(&other);
        // The edit sits inside another widget, not beside the label, so the label must not follow
        // it and stays where it was put.
        edit->setGeometry(100, 40, 65, 21);
        auto *label = new KxnLabel(&form);
        label->move(5, 5);
        label->setAttachTo(edit);
        edit->move(150, 40);
        QCOMPARE(label->pos(), QPoint(5, 5));
    }

    void labelTypes()
    {
        KxnLabel label;
        label.setText("Name");
        label.setLabelType(KxnLabel::kxltNonBlank);
        // Set twice to show that the asterisk is added only once.
        label.setLabelType(KxnLabel::kxltNonBlank);
        QCOMPARE(label.text(), QString("Name*"));
        QCOMPARE(label.color(), KxEnv::schemeColor(KxEnv::kxcLabel));
        label.setTransparent(true);
        label.setLabelType(KxnLabel::kxltFree);
        QVERIFY(label.isTransparent());
        // Important type drops the transparency set before and paints the text black.
        label.setLabelType(KxnLabel::kxltImportant);
        QVERIFY(!label.isTransparent());
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::black));
    }

    void captionFromTheField()
    {
        QWidget form;
        FakeDataSet dataSet;
        dataSet.field.displayLabel = "客户编号";
        FakeDataSource source;
        source.dataSet = &dataSet;
        auto *edit = new FakeEdit(&form);
        edit->dataField = "CUSTNO";
        edit->dataSource = &source;
        // Already holds the label's default name, so the label has to take the next free name by
        // adding "1".
        auto *taken = new QWidget(&form);
        taken->setObjectName("KxnLabelCUSTNO");
        auto *label = new KxnLabel(&form);
        label->setAttachTo(edit);
        QCOMPARE(label->text(), QString("客户编号"));
        QCOMPARE(label->objectName(), QString("KxnLabelCUSTNO1"));
        QCOMPARE(label->textFormat(), Qt::PlainText);   // a display label "<b>x" shows as written
    }

    void pageAccelerators()
    {
        KxnPageControl pages;
        // Only the last caption has its own ampersand; it must keep it and get no number.
        for (const char *caption : {"Main", "Detail", "Memo", "&Extra"})
            pages.addTab(new QWidget, QString::fromLatin1(caption));
        pages.setCurrentIndex(2);
        pages.Loaded();
        // Loaded moves the control back to its first page, whatever page was current before.
        QCOMPARE(pages.currentIndex(), 0);
        QCOMPARE(pages.tabText(0), QString("Main(&1)"));
        QCOMPARE(pages.tabText(1), QString("Detail(&2)"));
        QCOMPARE(pages.tabText(2), QString("Memo(&3)"));
        QCOMPARE(pages.tabText(3), QString("&Extra"));
        pages.setAccelerators(false);
        QCOMPARE(pages.tabText(1), QString("Detail"));
        QCOMPARE(pages.tabText(3), QString("&Extra"));
    }

    void pageHotTrackAndFrameColours()
    {
        KxnPageControl pages;
        pages.setColor(QColor(200, 200, 200));
        for (int i = 0; i < 3; ++i)
            pages.addTab(new QWidget, QString::number(i));
        // Before Loaded the frame colours are a fixed grey; Loaded derives them from the control
        // colour, lighter and darker by 48.
        QCOMPARE(pages.frameHighlightColor(), QColor(128, 128, 128));
        pages.Loaded();
        QCOMPARE(pages.frameHighlightColor(), KxEnv::lighten(QColor(200, 200, 200), 48));
        QCOMPARE(pages.frameShadowColor(), KxEnv::darken(QColor(200, 200, 200), 48));
        pages.resize(500, 200);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        auto *bar = static_cast<KxnPageTabBar *>(pages.tabBar());
        // Collects every distinct pixel colour inside one tab, to check whether the hot-track text
        // colour appears there.
        auto colours = [bar](int tab) {
            QSet<QRgb> seen;
            const QImage img = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect r = bar->tabRect(tab);
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    seen.insert(img.pixel(x, y));
            return seen;
        };
        const QRect r1 = bar->tabRect(1);
        // The frame is painted in its colours.
        const QImage img = bar->grab().toImage();
        QCOMPARE(img.pixelColor(r1.left(), r1.center().y()), pages.frameHighlightColor());
        QCOMPARE(img.pixelColor(r1.right(), r1.center().y()), pages.frameShadowColor());
        // The tab under the mouse shows its caption in the hot-track colour.
        QVERIFY(!colours(1).contains(pages.hotTrackTextColor().rgb()));
        QTest::mouseMove(bar, r1.center());
        // Hover is tracked through mouse events, so the test waits for the tab bar to report the
        // hot tab before grabbing again.
        QTRY_COMPARE(bar->hotTab(), 1);
        QVERIFY(colours(1).contains(pages.hotTrackTextColor().rgb()));
    }

    // The pane is the page control's own: filled with its colour inside its frame border,
    // whatever the platform style would draw.
    void paneIsFilledInsideItsFrameBorder()
    {
        KxnPageControl pages;
        pages.setColor(QColor(230, 240, 250));
        pages.setFrameBorderColor(QColor(90, 90, 90));
        pages.addTab(new QWidget, "Main");
        pages.Loaded();
        pages.resize(300, 160);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        const QImage img = pages.grab().toImage();
        const QRect pane = pages.paneRect();
        // The outer edge pixels are the border colour, and from 3 pixels inside the pane is the
        // control's own colour.
        QCOMPARE(img.pixelColor(pane.left(), pane.center().y()), QColor(90, 90, 90));
        QCOMPARE(img.pixelColor(pane.right(), pane.center().y()), QColor(90, 90, 90));
        QCOMPARE(img.pixelColor(pane.center().x(), pane.bottom()), QColor(90, 90, 90));
        QCOMPARE(img.pixelColor(pane.left() + 3, pane.top() + 3), QColor(230, 240, 250));
        QCOMPARE(img.pixelColor(pane.center()), QColor(230, 240, 250));
    }

    void sideTabAccelerators()
    {
        KxnPageControl pages;
        pages.setTabPosition(QTabWidget::West);
        pages.addTab(new QWidget, "Main");
        pages.Loaded();
        // With the tabs on the side, the number goes on its own line after "\r\n".
        QCOMPARE(pages.tabText(0), QString("Main\r\n(&1)"));
        pages.setAccelerators(false);
        QCOMPARE(pages.tabText(0), QString("Main"));
    }

    void tabShading()
    {
        KxnPageControl pages;
        for (int i = 0; i < 4; ++i)
            pages.addTab(new QWidget, QString::number(i));
        pages.setCurrentIndex(0);
        const QColor tab = KxEnv::schemeColor(KxEnv::kxcPgCtlTab);
        // The current tab takes the control's colour; unselected tabs darken by 16 more per step,
        // starting from the scheme tab colour.
        QCOMPARE(pages.tabShade(0), pages.color());
        QCOMPARE(pages.tabShade(1), tab);
        QCOMPARE(pages.tabShade(2), KxEnv::darken(tab, 16));
        QCOMPARE(pages.tabShade(3), KxEnv::darken(tab, 32));
        pages.resize(500, 200);
        pages.show();
        const QImage img = pages.tabBar()->grab().toImage();
        const QRect r3 = pages.tabBar()->tabRect(3);
        // beside the caption (which carries its accelerator "(&4)")
        QCOMPARE(img.pixelColor(r3.left() + 4, r3.center().y()), KxEnv::darken(tab, 32));
        // At a colour depth of 256 the graded shades give way to the single scheme colour for
        // unselected tabs.
        KxEnv::fallback().colorDepth = 256;
        QCOMPARE(pages.tabShade(2), KxEnv::schemeColor(KxEnv::kxcPgCtlTabUnsel));
    }

    void dockColour()
    {
        KxnNavigatorDock dock;
        // Without a parent the dock has a fixed default colour; once placed on a form it takes the
        // scheme's navigator colour.
        QCOMPARE(dock.color(), QColor(154, 159, 142));
        QWidget form;
        dock.setParent(&form);
        QCOMPARE(dock.color(), KxEnv::schemeColor(KxEnv::kxcNav));
        // The dock lives on the stack, so it must leave the form before the form's destructor
        // would delete it a second time.
        dock.setParent(nullptr);
    }

    void sharedImages()
    {
        QPixmap bmp;
        QString caption = "old";
        // A failed lookup also clears the caption, so a stale "old" value cannot leak out.
        QVERIFY(!GetSharedImage(nullptr, "SEARCH", bmp, caption));
        QCOMPARE(caption, QString());
        QCOMPARE(SharedImageList(), nullptr);
        QPixmap red(16, 16);
        red.fill(Qt::red);
        // Images, names and captions are matched by position; with two names and one caption, SEND
        // has none.
        KxnSharedImageList list{{red, QPixmap(8, 8)}, {"SEARCH", "SEND"}, {"查询"}};
        // The lowercase name still finds "SEARCH", so the lookup ignores case.
        QVERIFY(GetSharedImage(&list, "search", bmp, caption));
        QCOMPARE(caption, QString("查询"));
        QCOMPARE(bmp.size(), QSize(16, 16));
        QVERIFY(GetSharedImage(&list, "SEND", bmp, caption));
        QCOMPARE(caption, QString());   // no caption at that position
        QVERIFY(!GetSharedImage(&list, "MISSING", bmp, caption));
        QCOMPARE(caption, QString());
    }

    void memoMenu()
    {
        QWidget form;
        auto *memo = new KxnMemo(&form);
        const auto actions = memo->popupMenu()->actions();
        QStringList captions;
        QList<int> tags;
        for (QAction *a : actions) {
            captions << a->text();
            tags << a->data().toInt();
        }
        QCOMPARE(captions, (QStringList{"剪切", "复制", "粘贴", "删除"}));
        // Each action's data holds its position (cut, copy, paste, delete), which is what the
        // menu's handler works from.
        QCOMPARE(tags, (QList<int>{0, 1, 2, 3}));
        memo->setPlainText("ab");
        QTextCursor c = memo->textCursor();
        c.setPosition(1);
        memo->setTextCursor(c);
        QApplication::clipboard()->setText("XY");
        // Paste at cursor position 1 puts the clipboard text between "a" and "b".
        actions.at(2)->trigger();
        QCOMPARE(memo->toPlainText(), QString("aXYb"));
        memo->selectAll();
        actions.at(3)->trigger();
        QCOMPARE(memo->toPlainText(), QString());
    }

    void helpWindowPlacement_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("room") << QPoint(100, 100) << QPoint(100, 100);
        // The window does not fit at the cursor, so it is placed at 800 − 217 − 10 = 573 and 600 −
        // 241 − 30 = 329.
        QTest::newRow("bottom right") << QPoint(790, 590) << QPoint(800 - 217 - 10, 600 - 241 - 30);
        // 700 + 217 overruns the 800 width, so only x moves to 573, and y keeps 50.
        QTest::newRow("right only") << QPoint(700, 50) << QPoint(573, 50);
    }
    void helpWindowPlacement()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QPoint, expected);
        QCOMPARE(TFormFldHelp::placeAt(cursor, QSize(217, 241), QSize(800, 600)), expected);
    }

    void helpWindowCountsDownAndCloses()
    {
        auto help = std::make_unique<TFormFldHelp>();
        QCOMPARE(help->size(), QSize(217, 241));
        QCOMPARE(help->windowTitle(), QString("栏位说明"));
        help->SetHelpText("客户的编号");
        QCOMPARE(help->helpText(), QString("客户的编号"));
        QStringList seen;
        help->setTickInterval(2);
        auto *label = help->findChild<QLabel *>("LabelLeftTime");
        QObject watcher;
        QTimer poll;
        // A zero-interval poll records each change of the countdown label, so every number shown
        // is caught; the watcher object serves as the connection's context.
        QObject::connect(&poll, &QTimer::timeout, &watcher, [&] {
            if (seen.isEmpty() || seen.last() != label->text())
                seen << label->text();
        });
        help->show();
        poll.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(!help->isVisible(), 5000);
        // Ten ticks pass before the window closes, one number for each.
        QCOMPARE(help->ticks(), 10);
        QCOMPARE(help->leftTimeText(), QString("离关闭剩下 0 秒"));
        QVERIFY(!seen.join(',').contains("-1"));
        // the countdown shows 9 .. 0, one number a tick, in order
        QStringList counted = seen.filter("秒");
        counted.removeDuplicates();
        QStringList expected;
        for (int n = 9; n >= 0; --n)
            expected << QString("离关闭剩下 %1 秒").arg(n);
        QCOMPARE(counted, expected);
        // closing did not free it: the owner does, once
        QPointer<TFormFldHelp> alive(help.get());
        // Flushes any pending deferred deletes; the window must still exist afterwards, because
        // its owner here is the unique_ptr.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive);
    }

    void helpWindowCloseButton()
    {
        TFormFldHelp help;
        help.show();
        QTest::mouseClick(help.findChild<QAbstractButton *>("KxnCapsuleBtnClose"), Qt::LeftButton);
        QVERIFY(!help.isVisible());
    }

    void menuItems()
    {
        QMenu menu;
        QAction *plain = NewTBMenuItem(&menu, "视窗放大/还原", 1, false);
        // "-" yields a separator; the last argument set to true gives the item a submenu; the
        // number is stored as the action's data.
        QAction *sep = NewTBMenuItem(&menu, "-", 0, false);
        QAction *sub = NewTBMenuItem(&menu, "更多", 7, true);
        QCOMPARE(menu.actions(), (QList<QAction *>{plain, sep, sub}));
        QCOMPARE(plain->data().toInt(), 1);
        QVERIFY(sep->isSeparator());
        QVERIFY(sub->menu());
        QCOMPARE(sub->data().toInt(), 7);
    }

    void findComponents()
    {
        QWidget form;
        auto *panel = new QWidget(&form);
        panel->setObjectName("Panel1");
        auto *deep = new QLineEdit(panel);
        deep->setObjectName("EditName");
        auto *direct = new QLineEdit(&form);
        direct->setObjectName("EditName");
        // The panel is the form's first child, so its nested edit is reached before the later
        // direct child; the lowercase query shows that name matching ignores case.
        QCOMPARE(FindComponentByName(&form, "editname"), deep);   // depth-first
        QCOMPARE(FindComponentByName(&form, "nothing"), nullptr);
        auto *onlyDeep = new QMenu(panel);
        Q_UNUSED(onlyDeep);
        // The menu is a grandchild only, so searching by class name does not find it, while the
        // direct child is found.
        QCOMPARE(FindComponentByClassName(&form, "qmenu"), nullptr);   // direct children only
        QCOMPARE(FindComponentByClassName(&form, "qlineedit"), direct);
    }

    void revealAndFocus()
    {
        QWidget form;
        auto *pages = new KxnPageControl(&form);
        pages->addTab(new QWidget, "A");
        auto *page = new QWidget;
        pages->addTab(page, "B");
        auto *box = new QWidget(page);
        auto *edit = new QLineEdit(box);
        // The edit is on the second page and inside a hidden box, so revealing it has to switch
        // pages and show the box.
        box->hide();
        form.show();
        // The window is activated so that focus can actually land; focus arrives through the event
        // loop, hence the retrying check.
        QApplication::setActiveWindow(&form);
        QCOMPARE(pages->currentIndex(), 0);
        RevealAndFocus(edit);
        QCOMPARE(pages->currentIndex(), 1);
        QVERIFY(!box->isHidden());
        QTRY_VERIFY(edit->hasFocus());
    }
};

QTEST_MAIN(TestLabel)
#include "tst_label.moc"
