// Closing the orders form while a new order is being typed asks the form's save question,
// whoever closes it: the user closing the form's window or pressing F10, the user closing
// the MDI host, the framework's CloseMainForm. Yes saves the order and the form (and the
// host) closes; No drops it and closes; Cancel keeps the order being typed and the host
// open. With several forms open the last opened is asked first, and the first that stays
// keeps the host open without asking the others. In the MDI area F10 and the navigator's
// close button close the form's sub-window: the process ends.
//
// The forms are opened through the launcher, keys and clicks go to the real widgets, and
// the framework's boxes are answered by clicking their buttons.

#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "tests/support/MdiHost.h"
#include "tests/support/process/GridTyping.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/BoxAnswerer.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

namespace {

const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");
const QString kCancel = QStringLiteral("取 消");
const QString kQuestion = QStringLiteral("储存编辑中的资料吗 ?");

void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

KxnDBNavigator *navigatorOf(TOrdersForm *f)
{
    return qobject_cast<KxnDBNavigator *>(f->NavOrders);
}

// F2 in the form starts a new order; its code is typed into the edit that has the focus.
bool startNewOrder(TOrdersForm *form, const QString &code)
{
    form->EdtCode->setFocus();
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : form->EdtCode;
    QTest::keyClick(focus, Qt::Key_F2);
    if (!navigatorOf(form)->isEditing() || !QApplication::focusWidget())
        return false;
    typeText(QApplication::focusWidget(), code);
    // and its line: an order is saved with the lines typed into it.
    form->GridLines->setFocus();
    if (!TypeIntoCell(form->GridLines, QStringLiteral("ITEM"), QStringLiteral("A1")))
        return false;
    form->EdtCode->setFocus();
    return QApplication::focusWidget() != nullptr;
}

// The forms the launcher opens go into an MDI host the framework finds as the only main
// window shown.
struct OrdersHost : MdiHost
{
    explicit OrdersHost(OrdersProcess &fx) : MdiHost(false, QSize(900, 700)) { fx.launcher()->SetMdiArea(area); }
};

} // namespace

class TestOrdersCloseSavesNew : public QObject
{
    Q_OBJECT

private slots:
    void closingAsksAndDoesWhatIsAnswered_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<bool>("saved");
        for (const char *how : {"CloseMainForm", "the user closes the host", "the user closes the form", "F10"}) {
            QTest::addRow("%s, yes", how) << QString::fromLatin1(how) << kYes << false << true;
            QTest::addRow("%s, no", how) << QString::fromLatin1(how) << kNo << false << false;
            QTest::addRow("%s, cancel", how) << QString::fromLatin1(how) << kCancel << true << false;
        }
    }
    void closingAsksAndDoesWhatIsAnswered()
    {
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, stays);
        QFETCH(bool, saved);
        OrdersProcess fx;
        fx.seedOrders(2, 1);
        const bool mdi = how == QLatin1String("CloseMainForm") || how == QLatin1String("the user closes the host");
        std::unique_ptr<OrdersHost> host;
        if (mdi) {
            host = std::make_unique<OrdersHost>(fx);
            QVERIFY(QTest::qWaitForWindowExposed(&host->window));
        }
        QPointer<TOrdersForm> form = fx.openForm();
        QVERIFY(form);
        if (!mdi)
            form->show();
        BoxAnswerer boxes(fx.sys(), {answer});
        QVERIFY(startNewOrder(form, QStringLiteral("N900")));

        if (how == QLatin1String("CloseMainForm"))
            CloseMainForm();
        else if (how == QLatin1String("the user closes the host"))
            host->window.close();
        else if (how == QLatin1String("the user closes the form"))
            form->window()->close();
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
        QTRY_COMPARE(boxes.texts, QStringList{kQuestion});
        QTest::qWait(20);

        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS WHERE CODE='N900'").toInt(), saved ? 1 : 0);
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS").toInt(), saved ? 3 : 2);
        QCOMPARE(form && form->isVisible(), stays);
        if (mdi)
            QCOMPARE(host->window.isVisible(), stays);
        if (stays) {
            // The order is still being typed, as it was.
            QVERIFY(navigatorOf(form)->isEditing());
            QCOMPARE(form->EdtCode->text(), QStringLiteral("N900"));
            boxes.answers = {kNo};
        }
        QCOMPARE(boxes.texts.size(), 1);
    }

    // In the MDI area F10 and the navigator's close button close the form's sub-window,
    // after the form's question when an order is being typed: the sub-window goes, the
    // process ends, and the process opened again is a new form.
    void closingTheFormInTheMdiAreaClosesItsSubWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");    // empty: nothing typed
        QTest::addColumn<QString>("answer");   // empty: no question
        for (const char *how : {"F10", "关闭"}) {
            QTest::addRow("%s, nothing typed", how) << QString::fromUtf8(how) << QString() << QString();
            QTest::addRow("%s, typed, yes", how) << QString::fromUtf8(how) << QStringLiteral("N901") << kYes;
            QTest::addRow("%s, typed, no", how) << QString::fromUtf8(how) << QStringLiteral("N902") << kNo;
        }
    }
    void closingTheFormInTheMdiAreaClosesItsSubWindow()
    {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        OrdersProcess fx;
        fx.seedOrders(2, 1);
        OrdersHost host(fx);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QPointer<TOrdersForm> form = fx.openForm();
        QVERIFY(form);
        QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
        QVERIFY(sub);
        QCOMPARE(fx.launcher()->ProcessCount(), 1);
        BoxAnswerer boxes(fx.sys(), answer.isEmpty() ? QStringList() : QStringList{answer});
        if (!typed.isEmpty())
            QVERIFY(startNewOrder(form, typed));
        else
            form->EdtCode->setFocus();

        if (how == QLatin1String("F10"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
        else
            QTest::mouseClick(navigatorOf(form)->Button(kxdbnvClose), Qt::LeftButton);

        QTRY_VERIFY(!sub);
        QVERIFY(!form);
        QCOMPARE(host.area->subWindowList().size(), 0);
        QCOMPARE(fx.launcher()->ProcessCount(), 0);
        QVERIFY(host.window.isVisible());
        QCOMPARE(boxes.texts, answer.isEmpty() ? QStringList() : QStringList{kQuestion});
        if (!typed.isEmpty())
            QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS WHERE CODE=?", {typed}).toInt(), answer == kYes ? 1 : 0);
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS").toInt(), answer == kYes ? 3 : 2);

        // Opened again, the process shows a new form in a new sub-window.
        QPointer<TOrdersForm> again = fx.openForm();
        QVERIFY(again);
        QVERIFY(again->isVisible());
        QCOMPARE(host.area->subWindowList().size(), 1);
        QCOMPARE(fx.launcher()->ProcessCount(), 1);
    }

    // Cancel on F10's question in the MDI area keeps the sub-window and the order being
    // typed, with the keys going into the form again: typing goes on where it was.
    void cancelledF10InTheMdiAreaKeepsTheFocusInTheForm_data()
    {
        QTest::addColumn<bool>("newOrder");
        QTest::newRow("new order") << true;
        QTest::newRow("changed order") << false;
    }
    void cancelledF10InTheMdiAreaKeepsTheFocusInTheForm()
    {
        QFETCH(bool, newOrder);
        OrdersProcess fx;
        fx.seedOrders(2, 1);
        OrdersHost host(fx);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QPointer<TOrdersForm> form = fx.openForm();
        QVERIFY(form);
        QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
        QVERIFY(sub);
        if (newOrder) {
            QVERIFY(startNewOrder(form, QStringLiteral("N911")));
        } else {
            form->EdtCode->setFocus();
            QTest::keyClick(form->EdtCode, Qt::Key_F3);
            QVERIFY(navigatorOf(form)->isEditing());
            form->EdtCode->setFocus();
            form->EdtCode->selectAll();
            typeText(form->EdtCode, QStringLiteral("N911"));
        }
        QWidget *typedIn = QApplication::focusWidget();
        QVERIFY(typedIn && form->isAncestorOf(typedIn));
        BoxAnswerer boxes(fx.sys(), {kCancel});
        QTest::keyClick(typedIn, Qt::Key_F10);
        QTRY_COMPARE(boxes.texts, QStringList{kQuestion});
        QTest::qWait(100);   // the answer has been acted on

        QVERIFY(sub && form);
        QVERIFY(navigatorOf(form)->isEditing());
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus && form->isAncestorOf(focus), qPrintable(focus ? focus->objectName() : QStringLiteral("no focus")));
        QCOMPARE(focus, typedIn);
        // The keys go on into the form: a further character, then F10 answered No.
        typeText(focus, QStringLiteral("7"));
        QCOMPARE(form->EdtCode->text(), QStringLiteral("N9117"));
        boxes.answers = {kNo};
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
        QTRY_VERIFY(!sub);
        QVERIFY(!form);
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS WHERE CODE LIKE 'N911%'").toInt(), 0);
    }

    void severalFormsTheFirstThatStaysKeepsTheHost_data()
    {
        QTest::addColumn<bool>("byFramework");
        QTest::newRow("CloseMainForm") << true;
        QTest::newRow("the user closes the host") << false;
    }
    void severalFormsTheFirstThatStaysKeepsTheHost()
    {
        QFETCH(bool, byFramework);
        OrdersProcess fx;
        fx.seedOrders(2, 1);
        fx.addProcess(QStringLiteral("ORDERS2"), QLatin1String(TOrdersForm::ClassName), QStringLiteral("订单二"));
        fx.addProcess(QStringLiteral("ORDERS3"), QLatin1String(TOrdersForm::ClassName), QStringLiteral("订单三"));
        OrdersHost host(fx);
        QPointer<TOrdersForm> first = fx.openForm();
        QPointer<TOrdersForm> second = fx.openForm(QStringLiteral("ORDERS2"));
        QPointer<TOrdersForm> third = fx.openForm(QStringLiteral("ORDERS3"));
        QVERIFY(first && second && third);
        int n = 0;
        for (TOrdersForm *f : {first.data(), second.data(), third.data()}) {
            host.area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(f->parentWidget()));
            QVERIFY(startNewOrder(f, QStringLiteral("M%1").arg(++n)));
        }
        // The last opened saves, the second stays: the first is not asked.
        BoxAnswerer boxes(fx.sys(), {kYes, kCancel});
        if (byFramework)
            CloseMainForm();
        else
            host.window.close();
        QTRY_COMPARE(boxes.texts.size(), 2);
        QTest::qWait(50);
        QCOMPARE(boxes.texts.size(), 2);
        QVERIFY(host.window.isVisible());
        QVERIFY(!third);
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS WHERE CODE='M3'").toInt(), 1);
        QVERIFY(second && navigatorOf(second)->isEditing());
        QVERIFY(first && navigatorOf(first)->isEditing());

        // Asked again, both drop their orders and the host closes.
        boxes.answers = {kNo, kNo};
        if (byFramework)
            CloseMainForm();
        else
            host.window.close();
        QTRY_VERIFY(!host.window.isVisible());
        QCOMPARE(boxes.texts.size(), 4);
        QVERIFY(!first && !second);
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS").toInt(), 3);
    }
};

int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestOrdersCloseSavesNew t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ordersclosesavesnew.moc"
