// A form opened in the host's MDI area takes the keyboard: the focus is inside the form
// (not on its sub-window's frame) once the launcher has opened it, and again whenever its
// sub-window is activated, so F2 and F3 typed at the host work at once, without a click
// into the form. The keys are typed at the host's window as the window system delivers
// them. The test runs on any platform; ctest runs it under Xvfb (xcb) too, where the
// window system decides about activation as on a desktop, and the part that needs a real
// display skips elsewhere. A sub-window minimised and restored gives the focus back to its
// form too.

#include "support_navfixture.h"

#include "framework/core/boxes/KxnApplication.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWindow>
#include <QtTest>

namespace {

// The host: a main window with the MDI area the launcher opens its forms in.
struct MdiHost
{
    QMainWindow main;
    QMdiArea *area = nullptr;
    NavOrdersFixture f{2, false};

    MdiHost()
    {
        area = new QMdiArea(&main);
        main.setCentralWidget(area);
        main.resize(900, 700);
        main.show();
        main.activateWindow();
        f.fx.launcher()->SetMdiArea(area);
    }

    // Opened through the launcher, as the user opens a process.
    TOrdersForm *open(const QString &process = {})
    {
        TOrdersForm *form = f.fx.openForm(process);
        if (form && process.isEmpty()) {
            f.form = form;
            f.nav = static_cast<KxnDBNavigator *>(form->NavOrders);
        }
        return form;
    }

    static bool focusInside(const QWidget *form)
    {
        const QWidget *focus = QApplication::focusWidget();
        return form && focus && form->isAncestorOf(focus);
    }

    // A key typed at the host's window: the window system hands it to the focused widget.
    void typeAtHost(Qt::Key key)
    {
        QTest::keyClick(main.windowHandle(), key);
    }
};

KxnDBNavigator *navOf(TOrdersForm *form)
{
    return static_cast<KxnDBNavigator *>(form->NavOrders);
}

// Clicks a button of a sub-window's title bar as the user does: the mouse over it, then
// pressed and released there.
void clickTitleBarButton(QMdiSubWindow *sub, QStyle::SubControl button)
{
    QStyleOptionTitleBar title;
    title.initFrom(sub);
    title.subControls = QStyle::SC_All;
    title.titleBarFlags = sub->windowFlags();
    title.titleBarState = sub->windowState();
    title.rect = QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &title, sub));
    const QPoint at = sub->style()->subControlRect(QStyle::CC_TitleBar, &title, button, sub).center();
    QTest::mouseMove(sub, at);
    // On a real display that move warps the pointer, and its motion comes back from the
    // window system when it will: the sub-window takes the button under the pointer from
    // the last motion it saw, so it sees this one before the press.
    QMouseEvent move(QEvent::MouseMove, at, sub->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(sub, &move);
    QTest::mouseClick(sub, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

class TestMdiFormFocus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The host's window is activated by the window system after the form was opened in
    // it (a form opened while the host was still coming up): the focus still ends inside.
    void aFormOpenedBeforeTheHostIsActiveGetsTheFocus()
    {
        MdiHost h;
        TOrdersForm *form = h.open();
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowActive(&h.main));
        QTRY_VERIFY(MdiHost::focusInside(form));
        h.typeAtHost(Qt::Key_F2);
        QVERIFY(h.f.nav->isEditing());
        QCOMPARE(h.f.state(), 3);
    }

    // Of two forms, the one whose sub-window is activated (by the area, as a click on its
    // title does) takes the focus and the keys.
    void anActivatedSubWindowsFormHasTheFocus_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the area activates it") << "area";
        QTest::newRow("the next sub-window") << "next";
        QTest::newRow("the launcher opens it again") << "launcher";
    }
    void anActivatedSubWindowsFormHasTheFocus()
    {
        QFETCH(QString, how);
        MdiHost h;
        QVERIFY(QTest::qWaitForWindowActive(&h.main));
        QPointer<TOrdersForm> first = h.open();
        QVERIFY(first);
        h.f.fx.addProcess("ORDERS2", QLatin1String(TOrdersForm::ClassName), "订单二");
        QPointer<TOrdersForm> second = h.open("ORDERS2");
        QVERIFY(second && second != first);
        QTRY_VERIFY(MdiHost::focusInside(second));
        auto *firstSub = qobject_cast<QMdiSubWindow *>(first->parentWidget());
        QVERIFY(firstSub);
        if (how == "area")
            h.area->setActiveSubWindow(firstSub);
        else if (how == "next")
            h.area->activateNextSubWindow();
        else
            QCOMPARE(h.f.fx.openForm(), first.data());
        QTRY_COMPARE(h.area->activeSubWindow(), firstSub);
        QTRY_VERIFY(MdiHost::focusInside(first));
        h.typeAtHost(Qt::Key_F3);
        QVERIFY(navOf(first)->isEditing());
        QVERIFY(!navOf(second)->isEditing());
        // And back: the second form takes the keys again.
        h.area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(second->parentWidget()));
        QTRY_VERIFY(MdiHost::focusInside(second));
        h.typeAtHost(Qt::Key_F3);
        QVERIFY(navOf(second)->isEditing());
    }

    // A sub-window minimised and restored by the buttons of its title stays the active one
    // all along: restored, the focus goes back inside its form and the keys act.
    void aRestoredSubWindowsFormHasTheFocus_data()
    {
        QTest::addColumn<int>("forms");
        QTest::newRow("one form") << 1;
        QTest::newRow("beside another form") << 2;
    }
    void aRestoredSubWindowsFormHasTheFocus()
    {
        QFETCH(int, forms);
        MdiHost h;
        QVERIFY(QTest::qWaitForWindowActive(&h.main));
        if (forms > 1) {
            h.f.fx.addProcess("ORDERS2", QLatin1String(TOrdersForm::ClassName), "订单二");
            QVERIFY(h.open("ORDERS2"));
        }
        QPointer<TOrdersForm> form = h.open();
        QVERIFY(form);
        auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
        QVERIFY(sub);
        QTRY_COMPARE(h.area->activeSubWindow(), sub);
        QTRY_VERIFY(MdiHost::focusInside(form));
        clickTitleBarButton(sub, QStyle::SC_TitleBarMinButton);
        QTRY_VERIFY(sub->isMinimized());
        QTRY_VERIFY(!MdiHost::focusInside(form));
        clickTitleBarButton(sub, QStyle::SC_TitleBarNormalButton);
        QTRY_VERIFY(!sub->isMinimized());
        QCOMPARE(h.area->activeSubWindow(), sub);
        QTRY_VERIFY(MdiHost::focusInside(form));
        h.typeAtHost(Qt::Key_F3);
        QVERIFY(navOf(form)->isEditing());
    }

    // Under a real display the window system activates the host when it has mapped it;
    // the form opened at once must still have the focus then.
    void underARealDisplayTheFormHasTheFocus()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X display (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        MdiHost h;
        TOrdersForm *form = h.open();
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowActive(&h.main));
        QTest::qWait(200);   // let the window system's activation arrive
        QVERIFY(MdiHost::focusInside(form));
        QCOMPARE(QGuiApplication::focusWindow(), h.main.windowHandle());
        h.typeAtHost(Qt::Key_F3);
        QVERIFY(h.f.nav->isEditing());
    }
};

int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    TestMdiFormFocus test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mdiformfocus.moc"
