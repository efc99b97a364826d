// What the order's head edits hold is what the user typed, through the orders form opened
// by the launcher and real keys (top-level and in an MDI host): a date edit holding a text
// that is no date refuses the save once and keeps the text in view (the field keeps its
// date), Enter on it does the same, and the next save stores no other date; a stored value
// that is no date shows empty and marked, never as a date; a code typed in another letter
// case (letters beyond ASCII too) is the record's own code, taken without a word.
#include "tests/support/process/GridTyping.h"
#include "tests/ui/support_navfixture.h"

#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/edits/KXDbDateEdt.h"
#include "platform/vcl/Field.h"

#include <QMdiArea>
#include <QtTest>

namespace {

struct HeadFixture
{
    QMdiArea area; // outlives the process: its forms close first
    NavOrdersFixture f{2, false};

    explicit HeadFixture(bool mdi)
    {
        if (mdi) {
            area.resize(900, 700);
            area.show();
            if (!QTest::qWaitForWindowActive(&area))
                qWarning("the MDI host did not become active");
            f.fx.launcher()->SetMdiArea(&area);
        }
    }
    bool open()
    {
        if (!f.openForm())
            return false;
        f.nav->isContinueInsert = false;
        return true;
    }
};

void addPlacements()
{
    QTest::addColumn<bool>("mdi");
    QTest::newRow("top-level") << false;
    QTest::newRow("MDI") << true;
}

} // namespace

class TestOrdersHead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A text that is no date, left in the date edit: F7 refuses it once with "无效的日期!"
    // and writes nothing, the text stays in view to be corrected (the field keeps its
    // date); refused first by Enter, the F7 that follows stops without saying it again. No
    // later save stores another date than the one typed: corrected, the date is saved.
    void aDateThatIsNoDateRefusesTheSave_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enterFirst");
        for (const bool mdi : {false, true})
            for (const char *typed : {"13/45", "2024/13/45", "abc", "2026-13-45x", "no date"})
                for (const bool enter : {false, true})
                    QTest::newRow(qPrintable(QString("%1, %2%3").arg(mdi ? "MDI" : "top-level", typed, enter ? ", Enter first" : "")))
                        << mdi << QString(typed) << enter;
    }
    void aDateThatIsNoDateRefusesTheSave()
    {
        QFETCH(bool, mdi);
        QFETCH(QString, typed);
        QFETCH(bool, enterFirst);
        HeadFixture h(mdi);
        NavOrdersFixture &f = h.f;
        QVERIFY(h.open());
        const QString order = f.current();
        const QString before = f.fx.value("SELECT ORDDATE FROM ORDERS WHERE ERI=?", {order}).toString();
        const QDate shown = f.form->QryOrders->findField("ORDDATE")->asDateTime().date();
        f.key(Qt::Key_F3);
        KxnDbDateEdit *date = f.form->EdtDate;
        date->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(date->hasFocus());
        date->selectAll();
        f.type(typed);
        if (enterFirst) {
            f.key(Qt::Key_Return);
            QTRY_VERIFY(!f.boxes.requests.isEmpty());
            QCOMPARE(f.takeBoxes(), QStringList{"无效的日期!"});
            QTRY_VERIFY(date->hasFocus());
            QCOMPARE(date->text(), typed);
        }
        for (int save = 0; save < 2; ++save) {
            f.key(Qt::Key_F7);
            QTest::qWait(50);
            // Said once for the text: at the first action that met it.
            QCOMPARE(f.takeBoxes(), enterFirst || save > 0 ? QStringList() : QStringList{"无效的日期!"});
            QCOMPARE(f.state(), 2);
            QTRY_VERIFY(date->hasFocus());
            QCOMPARE(date->text(), typed);
            QCOMPARE(f.form->QryOrders->findField("ORDDATE")->asDateTime().date(), shown);
            QCOMPARE(f.fx.value("SELECT ORDDATE FROM ORDERS WHERE ERI=?", {order}).toString(), before);
        }
        date->selectAll();
        f.type("2024/6/2");
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList());
        QCOMPARE(f.state(), 1);
        QVERIFY(f.fx.value("SELECT ORDDATE FROM ORDERS WHERE ERI=?", {order}).toString().startsWith("2024-06-02"));
    }

    // A text that is no date, left for another edit (Tab, a click, the program moving the
    // focus), then F7 wherever the focus is then: "无效的日期!" is said once in all, the
    // save is refused with nothing written, and the text stays in view.
    void aDateLeftThenSavedIsRefusedOnce_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("leave");   // "Tab", "click", "program"
        for (const bool mdi : {false, true})
            for (const char *leave : {"Tab", "click", "program"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(mdi ? "MDI" : "top-level", leave))) << mdi << QString(leave);
    }
    void aDateLeftThenSavedIsRefusedOnce()
    {
        QFETCH(bool, mdi);
        QFETCH(QString, leave);
        HeadFixture h(mdi);
        NavOrdersFixture &f = h.f;
        QVERIFY(h.open());
        const QString order = f.current();
        const QString before = f.fx.value("SELECT CODE || ' ' || ORDDATE FROM ORDERS WHERE ERI=?", {order}).toString();
        f.key(Qt::Key_F3);
        f.form->EdtCode->setFocus(Qt::TabFocusReason);
        f.form->EdtCode->selectAll();
        f.type("DT1");
        KxnDbDateEdit *date = f.form->EdtDate;
        date->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(date->hasFocus());
        date->selectAll();
        f.type("no date");
        QStringList said;
        if (leave == "Tab") {
            f.key(Qt::Key_Tab);
            QTest::qWait(50);
            said << f.takeBoxes();
        } else if (leave == "click") {
            f.form->EdtCode->setFocus(Qt::MouseFocusReason);
            QTest::qWait(50);
            said << f.takeBoxes();
        } else {
            // Moved before any box could be shown: the F7 is typed in the code's edit.
            f.form->EdtCode->setFocus();
        }
        f.key(Qt::Key_F7);
        QTest::qWait(50);
        said << f.takeBoxes();
        QCOMPARE(said, QStringList{"无效的日期!"});
        QCOMPARE(f.state(), 2);
        QCOMPARE(date->text(), QString("no date"));
        QCOMPARE(f.fx.value("SELECT CODE || ' ' || ORDDATE FROM ORDERS WHERE ERI=?", {order}).toString(), before);
    }

    // A new order whose date was refused by Enter is not saved without its date: the
    // date typed stays, and every save stops until it is a date.
    void aNewOrdersRefusedDateIsNotDropped_data() { addPlacements(); }
    void aNewOrdersRefusedDateIsNotDropped()
    {
        QFETCH(bool, mdi);
        HeadFixture h(mdi);
        NavOrdersFixture &f = h.f;
        QVERIFY(h.open());
        const int orders = f.orderCount();
        f.key(Qt::Key_F2);
        f.type("N1");
        f.form->GridLines->setFocus();
        f.form->QryLines->setRecNo(1);
        QVERIFY(TypeIntoCell(f.form->GridLines, "ITEM", "A1"));
        KxnDbDateEdit *date = f.form->EdtDate;
        date->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(date->hasFocus());
        date->selectAll();
        f.type("13/45");
        f.key(Qt::Key_Return);
        QTRY_VERIFY(!f.boxes.requests.isEmpty());
        QCOMPARE(f.takeBoxes(), QStringList{"无效的日期!"});
        QCOMPARE(date->text(), QString("13/45"));
        f.key(Qt::Key_F7);
        f.key(Qt::Key_F7);
        QCOMPARE(f.state(), 3);
        QCOMPARE(f.orderCount(), orders);
        date->selectAll();
        f.type("2024/7/3");
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList());
        QCOMPARE(f.state(), 1);
        QVERIFY(f.fx.value("SELECT ORDDATE FROM ORDERS WHERE CODE='N1'").toString().startsWith("2024-07-03"));
    }

    // A stored value that is no date shows empty, marked with what it holds; saving the
    // order without touching it leaves it as stored.
    void aStoredValueThatIsNoDateShowsEmpty_data() { addPlacements(); }
    void aStoredValueThatIsNoDateShowsEmpty()
    {
        QFETCH(bool, mdi);
        HeadFixture h(mdi);
        NavOrdersFixture &f = h.f;
        f.fx.exec("UPDATE ORDERS SET ORDDATE='not a date' WHERE ERI=?", {OrdersProcess::orderERI(1)});
        QVERIFY(h.open());
        QCOMPARE(f.current(), OrdersProcess::orderERI(1));
        KxnDbDateEdit *date = f.form->EdtDate;
        QCOMPARE(date->text(), QString());
        QVERIFY2(date->placeholderText().contains("not a date"), qPrintable(date->placeholderText()));
        // Wherever the field is shown (a grid's cell, a report), never as a date.
        const kx::Field *field = f.form->QryOrders->findField("ORDDATE");
        QVERIFY2(field->displayText() == QString() || field->displayText() == QString("not a date"),
                 qPrintable(field->displayText()));
        QVERIFY(!field->text().contains("1899"));
        f.key(Qt::Key_F3);
        date->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(date->hasFocus());
        QCOMPARE(date->text(), QString());
        f.form->EdtCust->setFocus();
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList());
        QCOMPARE(f.fx.value("SELECT ORDDATE FROM ORDERS WHERE ERI=?", {OrdersProcess::orderERI(1)}).toString(),
                 QString("not a date"));
        // The next order, a date, shows it and no mark.
        f.key(Qt::Key_N, Qt::ControlModifier);
        QVERIFY(!date->text().isEmpty());
        QCOMPARE(date->placeholderText(), QString());
    }

    // A code typed in another letter case is the record's own code, letters beyond ASCII
    // as much as ASCII ones: no refusal, and the record's code stored.
    void aCodeInAnotherCaseIsTheRecordsCode_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("where");   // "customer" (the head's button edit) or "item" (a grid cell)
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        for (const bool mdi : {false, true}) {
            const QString p = mdi ? "MDI, " : "top-level, ";
            QTest::newRow(qPrintable(p + "customer ü1")) << mdi << "customer" << "ü1" << "Ü1";
            QTest::newRow(qPrintable(p + "customer Ü1")) << mdi << "customer" << "Ü1" << "Ü1";
            QTest::newRow(qPrintable(p + "customer c2")) << mdi << "customer" << "c2" << "C2";
            QTest::newRow(qPrintable(p + "item é5")) << mdi << "item" << "é5" << "É5";
            QTest::newRow(qPrintable(p + "item b2")) << mdi << "item" << "b2" << "B2";
        }
    }
    void aCodeInAnotherCaseIsTheRecordsCode()
    {
        QFETCH(bool, mdi);
        QFETCH(QString, where);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        HeadFixture h(mdi);
        NavOrdersFixture &f = h.f;
        f.fx.exec("INSERT INTO CUSTOMER (ERI,CODE,CNAME,GCODE,ZJM) VALUES ('02V0000000000911','Ü1','慕尼黑','','MNH')");
        f.fx.exec("INSERT INTO PRODUCT (CODE,CNAME,SPEC,BARCODE,GCODE,ZJM) VALUES ('É5','垫圈','Φ5','6950','','DQ')");
        QVERIFY(h.open());
        const QString order = f.current();
        f.key(Qt::Key_F3);
        if (where == "customer") {
            auto *cust = f.form->EdtCust;
            cust->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(cust->hasFocus());
            cust->selectAll();
            for (const QChar c : typed)
                QTest::sendKeyEvent(QTest::Click, cust, Qt::Key_unknown, QString(c), Qt::NoModifier);
            f.key(Qt::Key_Return);
            QTest::qWait(20);
            QCOMPARE(f.takeBoxes(), QStringList());
            QCOMPARE(cust->text(), stored);
        } else {
            f.form->GridLines->setFocus();
            f.form->QryLines->setRecNo(1);
            QVERIFY(TypeIntoCell(f.form->GridLines, "ITEM", typed));
            QTest::qWait(20);
            QCOMPARE(f.takeBoxes(), QStringList());
        }
        f.key(Qt::Key_F7);
        QCOMPARE(f.takeBoxes(), QStringList());
        QCOMPARE(f.state(), 1);
        if (where == "customer")
            QCOMPARE(f.fx.value("SELECT CUST FROM ORDERS WHERE ERI=?", {order}).toString(), stored);
        else
            QCOMPARE(f.fx.value("SELECT ITEM FROM ORDERLINE WHERE MASTERI=? ORDER BY SERIAL", {order}).toString(), stored);
    }

    // A code that is no record's is refused once, whichever edit it was typed in.
    void anUnknownCodeIsRefusedOnce_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("typed");
        for (const bool mdi : {false, true})
            for (const char *typed : {"ü9", "Z9"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(mdi ? "MDI" : "top-level", typed))) << mdi << QString(typed);
    }
    void anUnknownCodeIsRefusedOnce()
    {
        QFETCH(bool, mdi);
        QFETCH(QString, typed);
        HeadFixture h(mdi);
        NavOrdersFixture &f = h.f;
        QVERIFY(h.open());
        f.key(Qt::Key_F3);
        auto *cust = f.form->EdtCust;
        cust->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(cust->hasFocus());
        cust->selectAll();
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, cust, Qt::Key_unknown, QString(c), Qt::NoModifier);
        f.key(Qt::Key_Return);
        QTRY_VERIFY(!f.boxes.requests.isEmpty());
        QTest::qWait(50);
        const QStringList boxes = f.takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(typed), qPrintable(boxes.first()));
    }
};

QTEST_MAIN(TestOrdersHead)
#include "tst_ordershead.moc"
