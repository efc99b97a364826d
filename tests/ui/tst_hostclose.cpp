// Closing the host (the main window holding the MDI area) asks every open form first, as
// closing the form itself does: an order being typed in a sub-window is saved on Yes,
// dropped on No, and Cancel keeps the host open with the order still being typed. It
// holds whoever closes the host: the framework's CloseMainForm() or the user (the window
// system's close of the main window). A form that has nothing to save lets the host go
// without a question. The orders form is opened through the launcher.

#include "support_navfixture.h"

#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/boxes/KxnApplication.h"
#include "framework/ui/edits/KXDbBtnEdt.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWindow>
#include <QtTest>

namespace {

const QString kAskSave = QStringLiteral("储存编辑中的资料吗 ?");

// The host: a main window with the MDI area the launcher opens its forms in.
struct HostWithOrders
{
    QMainWindow main;
    NavOrdersFixture f{2, false};

    explicit HostWithOrders(bool named)
    {
        auto *area = new QMdiArea(&main);
        main.setCentralWidget(area);
        main.resize(900, 700);
        // Unnamed, the host is found as the program's only main window.
        if (named)
            SetMainForm(&main);
        main.show();
        main.activateWindow();
        f.fx.launcher()->SetMdiArea(area);
        if (QTest::qWaitForWindowActive(&main))
            opened = f.openForm();
    }
    bool opened = false;
    ~HostWithOrders() { SetMainForm(nullptr); }

    // The host closes as the caller asked; the close is over when this returns.
    void close(const QString &by)
    {
        if (by == "CloseMainForm") {
            CloseMainForm();   // queued
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        } else {
            // The window system's close (the user's click on the title bar's close box).
            QVERIFY(main.windowHandle());
            main.windowHandle()->close();
        }
    }

    // F3 on the first order, its customer typed over.
    void typeCustomer(const QString &code)
    {
        f.key(Qt::Key_F3);
        QCOMPARE(f.state(), 2);
        f.form->EdtCust->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(f.form->EdtCust->hasFocus());
        f.form->EdtCust->selectAll();
        f.type(code);
    }
    QString storedCustomer()
    {
        return f.fx.value("SELECT CUST FROM ORDERS WHERE ERI=?", {OrdersProcess::orderERI(1)}).toString();
    }
};

} // namespace

class TestHostClose : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closingTheHostAsksAboutTheOrderBeingTyped_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<bool>("named");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("hostStays");
        for (const char *by : {"CloseMainForm", "user"}) {
            for (const bool named : {true, false}) {
                const QString at = QStringLiteral("%1, %2").arg(by, named ? "named host" : "only main window");
                QTest::newRow(qPrintable(at + ", yes: saved")) << by << named << 6 << "C2" << false;
                QTest::newRow(qPrintable(at + ", no: dropped")) << by << named << 7 << "C1" << false;
                QTest::newRow(qPrintable(at + ", cancel: host stays")) << by << named << 2 << "C1" << true;
            }
        }
    }
    void closingTheHostAsksAboutTheOrderBeingTyped()
    {
        QFETCH(QString, by);
        QFETCH(bool, named);
        QFETCH(int, answer);
        QFETCH(bool, hostStays);
        HostWithOrders h(named);
        NavOrdersFixture &f = h.f;
        QVERIFY(h.opened);
        QVERIFY(qobject_cast<QMdiSubWindow *>(f.form->parentWidget()));
        QPointer<TOrdersForm> form(f.form);
        QCOMPARE(h.storedCustomer(), QString("C1"));
        h.typeCustomer("C2");
        if (QTest::currentTestFailed())
            return;
        f.boxes.answerWith = [answer](const KxMsgBoxRequest &) { return answer; };
        h.close(by);
        QCOMPARE(f.takeBoxes(), QStringList{kAskSave});
        QTEST(h.storedCustomer(), "stored");
        QCOMPARE(h.main.isVisible(), hostStays);
        if (hostStays) {
            // The order is still being typed, as typed, in the form left open.
            QVERIFY(form && form->isVisible());
            QVERIFY(f.nav->isEditing());
            QCOMPARE(f.state(), 2);
            QCOMPARE(f.form->EdtCust->text(), QString("C2"));
            QCOMPARE(f.fx.launcher()->ProcessCount(), 1);
            // Saved now, the host closes without another question.
            f.boxes.answerWith = [](const KxMsgBoxRequest &) { return 6; };
            f.key(Qt::Key_F7);
            QCOMPARE(h.storedCustomer(), QString("C2"));
            h.close(by);
            QCOMPARE(f.takeBoxes(), QStringList{});
            QVERIFY(!h.main.isVisible());
        }
        // A closed host leaves no form behind.
        QTRY_VERIFY(!form);
        QCOMPARE(f.fx.launcher()->ProcessCount(), 0);
    }

    // Of two orders being typed, the form opened last is asked first and says Cancel: the
    // host stays, the first form is not asked, and both orders are still being typed.
    void aFormThatStaysKeepsTheHostOpen()
    {
        HostWithOrders h(true);
        NavOrdersFixture &f = h.f;
        QVERIFY(h.opened);
        h.typeCustomer("C2");
        if (QTest::currentTestFailed())
            return;
        f.fx.addProcess("ORDERS2", QLatin1String(TOrdersForm::ClassName), "订单二");
        QPointer<TOrdersForm> second = f.fx.openForm("ORDERS2");
        QVERIFY(second && second != f.form);
        auto *secondNav = static_cast<KxnDBNavigator *>(second->NavOrders);
        second->EdtCode->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(second->EdtCode->hasFocus());
        QTest::keyClick(second->EdtCode, Qt::Key_F3);
        QVERIFY(secondNav->isEditing());
        second->EdtCode->setFocus(Qt::TabFocusReason);
        second->EdtCode->selectAll();
        QTest::keyClicks(second->EdtCode, "N2");
        // The second form (opened last) is asked first and says Cancel.
        int asked = 0;
        f.boxes.answerWith = [&asked](const KxMsgBoxRequest &) { return ++asked == 1 ? 2 : 6; };
        h.close("user");
        QCOMPARE(f.takeBoxes(), QStringList{kAskSave});
        QVERIFY(h.main.isVisible());
        QVERIFY(second && secondNav->isEditing());
        QCOMPARE(second->EdtCode->text(), QString("N2"));
        QVERIFY(f.nav->isEditing());
        QCOMPARE(h.storedCustomer(), QString("C1"));
    }

    // Nothing being typed: the host closes at once, its forms with it.
    void aHostWithNothingToSaveClosesWithoutAQuestion_data()
    {
        QTest::addColumn<QString>("by");
        QTest::newRow("CloseMainForm") << "CloseMainForm";
        QTest::newRow("user") << "user";
    }
    void aHostWithNothingToSaveClosesWithoutAQuestion()
    {
        QFETCH(QString, by);
        HostWithOrders h(true);
        QVERIFY(h.opened);
        QPointer<TOrdersForm> form(h.f.form);
        h.close(by);
        QCOMPARE(h.f.takeBoxes(), QStringList{});
        QVERIFY(!h.main.isVisible());
        QTRY_VERIFY(!form);
    }
};

int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    // The last window closing must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
    TestHostClose test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostclose.moc"
