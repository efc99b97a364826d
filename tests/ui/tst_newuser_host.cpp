// Driver: closing the MDI host while orders are typed; form-code saves with an open cell
// editor; focus in MDI forms.
#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "platform/vcl/Field.h"
#include "tests/support/process/GridTyping.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/ui/support_boxanswer.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>

class tst_NewUserHost : public QObject
{
    Q_OBJECT
private:
    // Sends each character as one key click with Qt::Key_unknown and the character as the event's
    // text, so the widget gets plain typed text rather than key codes; an empty string sends
    // nothing.
    static void typeText(QWidget *w, const QString &text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Callers dereference the result without checking it, so each form's NavOrders must be a
    // KxnDBNavigator, because qobject_cast gives null otherwise.
    static KxnDBNavigator *nav(TOrdersForm *f) { return qobject_cast<KxnDBNavigator *>(f->NavOrders); }

private slots:
    // Each of the four ways of closing gets three rows, one per box answer: yes expects the typed
    // order saved (3 orders) and the form gone, no expects 2 orders and the form gone, and cancel
    // expects 2 orders with the form still shown and editing.
    void hostClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<int>("orders");
        for (const char *how : {"CloseMainForm", "host", "window", "F10"}) {
            QTest::addRow("%s yes", how) << QString::fromLatin1(how) << QStringLiteral("是") << false << 3;
            QTest::addRow("%s no", how) << QString::fromLatin1(how) << QStringLiteral("否") << false << 2;
            QTest::addRow("%s cancel", how) << QString::fromLatin1(how) << QStringLiteral("取 消") << true << 2;
        }
    }
    void hostClose()
    {
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, stays);
        QFETCH(int, orders);
        OrdersProcess fx;
        fx.seedOrders(2, 1);
        // Only the CloseMainForm and host rows put the form in the MDI area of a shown main
        // window. The window and F10 rows open the form without a host, so the host's visibility
        // is checked only for the MDI rows.
        const bool mdi = how == QLatin1String("CloseMainForm") || how == QLatin1String("host");
        QMainWindow host;
        if (mdi) {
            auto *area = new QMdiArea(&host);
            host.setCentralWidget(area);
            fx.launcher()->SetMdiArea(area);
            host.resize(900, 700);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
        }
        QPointer<TOrdersForm> form = fx.openForm();
        QVERIFY(form);
        // From here on, boxes are answered with this row's answer and collected in seen, which the
        // test counts after the close.
        BoxAnswerer boxes(fx.sys(), {answer});
        form->EdtCode->setFocus();
        // If nothing has focus, the key goes to the form itself, so the F2 click always has a
        // receiver.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.data(), Qt::Key_F2);
        QVERIFY2(nav(form)->isEditing(), "F2 did not start a new order");
        // The order code is typed into whatever widget F2 left focused, and F10 is later sent to
        // that same widget.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        typeText(focus, QStringLiteral("N900"));
        // The close is asked for by the framework call, by closing the host, by closing the form's
        // own top-level window, or by F10 from the focused field.
        if (how == QLatin1String("CloseMainForm"))
            CloseMainForm();
        else if (how == QLatin1String("host"))
            host.close();
        else if (how == QLatin1String("window"))
            form->window()->close();
        else
            QTest::keyClick(focus, Qt::Key_F10);
        // Whatever the path, exactly one box must appear. QTRY_COMPARE keeps processing events
        // until it does, since the close may be handled after this line.
        QTRY_COMPARE(boxes.seen.size(), 1);
        // The short wait lets any deletion finish before the checks. form is a QPointer, so it
        // reads as null once the form is destroyed.
        QTest::qWait(50);
        qInfo() << "orders" << fx.value("SELECT COUNT(*) FROM ORDERS").toInt() << "form" << (form ? "alive" : "gone")
                << (form ? nav(form)->isEditing() : false);
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS").toInt(), orders);
        // With the yes answer, the one new row must be the order typed as N900.
        if (orders == 3)
            QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS WHERE CODE='N900'").toInt(), 1);
        if (mdi)
            QCOMPARE(host.isVisible(), stays);
        // Written as form && ... so a deleted form counts as not visible instead of being
        // dereferenced.
        QCOMPARE(form && form->isVisible(), stays);
        if (stays) {
            QVERIFY(nav(form)->isEditing());
            // The cancel rows leave the form editing, so any box raised during teardown is
            // answered no.
            boxes.answers = {QStringLiteral("否")};
        }
    }

    void severalFormsOneCancels()
    {
        OrdersProcess fx;
        fx.seedOrders(2, 1);
        // Two more process names are registered with the same form class, so three separate orders
        // forms can be open at once.
        fx.addProcess(QStringLiteral("ORDERS2"), QLatin1String(TOrdersForm::ClassName), QStringLiteral("订单二"));
        fx.addProcess(QStringLiteral("ORDERS3"), QLatin1String(TOrdersForm::ClassName), QStringLiteral("订单三"));
        QMainWindow host;
        auto *area = new QMdiArea(&host);
        host.setCentralWidget(area);
        fx.launcher()->SetMdiArea(area);
        host.resize(900, 700);
        host.show();
        TOrdersForm *f1 = fx.openForm();
        TOrdersForm *f2 = fx.openForm(QStringLiteral("ORDERS2"));
        TOrdersForm *f3 = fx.openForm(QStringLiteral("ORDERS3"));
        QVERIFY(f1 && f2 && f3);
        // n numbers the typed codes in opening order: f1 gets M1, f2 gets M2 and f3 gets M3.
        int n = 0;
        for (TOrdersForm *f : {f1, f2, f3}) {
            // Each form's parent is taken to be its QMdiSubWindow. Activating it first makes the
            // F2 and the typing reach the form being prepared.
            area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(f->parentWidget()));
            f->EdtCode->setFocus();
            QTest::keyClick(f->EdtCode, Qt::Key_F2);
            QVERIFY(nav(f)->isEditing());
            typeText(QApplication::focusWidget(), QStringLiteral("M%1").arg(++n));
        }
        // last opened first: f3 yes, f2 cancel -> host stays, f1 not asked
        BoxAnswerer boxes(fx.sys(), {QStringLiteral("是"), QStringLiteral("取 消")});
        CloseMainForm();
        // After two boxes, the test waits and checks again that the count is still 2. This proves
        // that once f2's box was cancelled, f1 was never asked.
        QTRY_COMPARE(boxes.seen.size(), 2);
        QTest::qWait(100);
        QCOMPARE(boxes.seen.size(), 2);
        QVERIFY(host.isVisible());
        // f3 was answered yes, so its code M3 is in the database.
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS WHERE CODE='M3'").toInt(), 1);
        QVERIFY(f2 && nav(f2)->isEditing());
        QVERIFY(nav(f1)->isEditing());
        // now all no
        boxes.answers = {QStringLiteral("否"), QStringLiteral("否")};
        host.close();
        // The count includes the two earlier boxes, so 4 means one new box each for f2 and f1.
        QTRY_COMPARE(boxes.seen.size(), 4);
        QTRY_VERIFY(!host.isVisible());
        // The two orders there before plus M3. M1 and M2 were answered no and are not stored.
        QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS").toInt(), 3);
    }

    // A save by form code (the form posting through its controller; a tool button that takes
    // no focus) while a grid cell editor is open.
    void codeSave_data()
    {
        // Every row pairs host kind with save path. A quantity of "77" must be stored, while "7x"
        // must be refused and leave the row as it was.
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<bool>("saved");
        for (bool mdi : {false, true})
            for (bool btn : {false, true}) {
                const char *w = mdi ? "mdi" : "window";
                const char *b = btn ? "toolbutton" : "POST";
                QTest::addRow("%s %s ok", w, b) << mdi << btn << QStringLiteral("77") << true;
                QTest::addRow("%s %s refused", w, b) << mdi << btn << QStringLiteral("7x") << false;
            }
    }
    void codeSave()
    {
        QFETCH(bool, mdi);
        QFETCH(bool, byButton);
        QFETCH(QString, qty);
        QFETCH(bool, saved);
        OrdersProcess fx;
        fx.seedOrders(2, 2);
        QMainWindow host;
        // The area is always created as a child of host, but it is installed as the central widget
        // and the launcher's MDI area only for mdi rows.
        auto *area = new QMdiArea(&host);
        if (mdi) {
            host.setCentralWidget(area);
            fx.launcher()->SetMdiArea(area);
            host.resize(900, 700);
            host.show();
        }
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        // Without an MDI area, the form is shown as its own top-level window and must be exposed
        // before keys are sent.
        if (!mdi) {
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form->window()));
        }
        BoxAnswerer boxes(fx.sys());
        auto *button = new QToolButton(form->PanelHead);
        // NoFocus keeps the click from taking focus out of the open cell editor, so the post
        // happens while the editor is still open.
        button->setFocusPolicy(Qt::NoFocus);
        button->setText(QStringLiteral("存"));
        button->show();
        connect(button, &QToolButton::clicked, form, [form] {
            SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::POST));
        });
        form->EdtCode->setFocus();
        QTest::keyClick(form->EdtCode, Qt::Key_F3);
        QVERIFY(nav(form)->isEditing());
        form->GridLines->setFocus();
        QVERIFY(form->GridLines->setFocusedColumn(form->GridLines->columnByFieldName(QStringLiteral("QTY"))));
        form->GridLines->editCurrent();
        // The line editor is reached through the current column's view and its KxGridDelegate. The
        // test stops if the delegate is not that type or the editor is not a QLineEdit.
        KxDBGridView *view = form->GridLines->viewFor(form->GridLines->currentIndex().column());
        auto *delegate = qobject_cast<KxGridDelegate *>(view->itemDelegate());
        auto *editor = delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
        QVERIFY(editor);
        // Selecting everything first makes the typed quantity replace the old one instead of being
        // added to it.
        editor->selectAll();
        typeText(editor, qty);
        // ERI picks out the current line, so the before and after reads look at the same ORDERLINE
        // row.
        const QString eri = form->QryLines->findField(QStringLiteral("ERI"))->asString();
        const int before = fx.value("SELECT QTY FROM ORDERLINE WHERE ERI=?", {eri}).toInt();
        if (byButton)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            try {
                // An exception from the direct POST is only logged. The outcome is judged
                // afterwards from the stored quantity, the editing state and the boxes.
                SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::POST));
            } catch (const std::exception &e) {
                qInfo() << "POST raised" << e.what();
            }
        QTest::qWait(200);
        qInfo() << "boxes" << boxes.seen << "editing" << nav(form)->isEditing();
        const int after = fx.value("SELECT QTY FROM ORDERLINE WHERE ERI=?", {eri}).toInt();
        // Saved means the typed quantity is stored, the form browses and no box appeared. Refused
        // means the quantity is unchanged, the form still edits and exactly one box appeared.
        if (saved) {
            QCOMPARE(after, qty.toInt());
            QVERIFY(!nav(form)->isEditing());
            QCOMPARE(boxes.seen.size(), 0);
        } else {
            QCOMPARE(after, before);
            QVERIFY(nav(form)->isEditing());
            QCOMPARE(boxes.seen.size(), 1);
        }
        boxes.answers = {QStringLiteral("否")};
    }

    void mdiFocus()
    {
        OrdersProcess fx;
        fx.seedOrders(2, 1);
        fx.addProcess(QStringLiteral("ORDERS2"), QLatin1String(TOrdersForm::ClassName), QStringLiteral("订单二"));
        QMainWindow host;
        auto *area = new QMdiArea(&host);
        host.setCentralWidget(area);
        fx.launcher()->SetMdiArea(area);
        host.resize(900, 700);
        host.show();
        // The host must be the active window, or QApplication::focusWidget stays null and none of
        // the focus checks could pass.
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        TOrdersForm *f1 = fx.openForm();
        QVERIFY(f1);
        QTest::qWait(50);
        QWidget *focus = QApplication::focusWidget();
        qInfo() << "focus after open" << (focus ? focus->objectName() : QString("none"));
        // Opening a form must by itself put focus on a widget inside it.
        QVERIFY(focus && f1->isAncestorOf(focus));
        QTest::keyClick(focus, Qt::Key_F2);
        QVERIFY(nav(f1)->isEditing());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        BoxAnswerer boxes(fx.sys(), {QStringLiteral("否"), QStringLiteral("否"), QStringLiteral("否")});
        // The cancel is sent as a message after Escape, and any boxes it raises are answered no,
        // so the form is back to browsing before the second form opens.
        SendKxnMsg(f1, f1->DBCtlOrders, QLatin1String(KxMsg::CANCEL));
        QVERIFY(!nav(f1)->isEditing());
        TOrdersForm *f2 = fx.openForm(QStringLiteral("ORDERS2"));
        QVERIFY(f2);
        QTest::qWait(50);
        focus = QApplication::focusWidget();
        QVERIFY2(focus && f2->isAncestorOf(focus), focus ? qPrintable(focus->objectName()) : "none");
        // switch back to the first by ctrl+tab? use the area's activation like a click on its title
        QMdiSubWindow *sub1 = qobject_cast<QMdiSubWindow *>(f1->parentWidget());
        // A click near the top middle of the first subwindow activates it, and focus must then
        // move back into f1.
        QTest::mouseClick(sub1, Qt::LeftButton, {}, QPoint(sub1->width() / 2, 8));
        QTest::qWait(50);
        focus = QApplication::focusWidget();
        QVERIFY2(focus && f1->isAncestorOf(focus), focus ? qPrintable(focus->objectName()) : "none");
        QTest::keyClick(focus, Qt::Key_F3);
        QVERIFY(nav(f1)->isEditing());
        // Moving to the next subwindow must carry focus into f2, shown by F3 starting an edit
        // there.
        area->activateNextSubWindow();
        QTest::qWait(50);
        focus = QApplication::focusWidget();
        QVERIFY2(focus && f2->isAncestorOf(focus), focus ? qPrintable(focus->objectName()) : "none");
        QTest::keyClick(focus, Qt::Key_F3);
        QVERIFY(nav(f2)->isEditing());
    }
};

// The KxnApplication must exist before the test object is built and run.
int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_NewUserHost t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_newuser_host.moc"
