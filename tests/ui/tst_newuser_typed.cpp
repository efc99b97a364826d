// Driver: codes in another letter case, numbers the column cannot keep, lows.
#include "framework/core/boxes/KxnApplication.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "platform/vcl/Field.h"
#include "tests/support/process/GridTyping.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/ui/support_boxanswer.h"

#include <QLineEdit>
#include <QTest>

class tst_NewUserTyped : public QObject
{
    Q_OBJECT
private:
    // Each character is sent as one key click carrying the character as text; an empty string
    // sends nothing.
    static void typeText(QWidget *w, const QString &text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    static KxnDBNavigator *nav(TOrdersForm *f) { return qobject_cast<KxnDBNavigator *>(f->NavOrders); }
    static QWidget *focus() { return QApplication::focusWidget(); }

    // Opens and shows the form, then presses the given key (F3 by default) on EdtCode. It returns
    // null if the form did not open or the navigator is not editing, and every caller QVERIFYs
    // that.
    TOrdersForm *openEditing(OrdersProcess &fx, int key = Qt::Key_F3)
    {
        TOrdersForm *form = fx.openForm();
        if (!form)
            return nullptr;
        form->show();
        QTest::qWaitForWindowExposed(form);
        form->EdtCode->setFocus();
        QTest::keyClick(form->EdtCode, Qt::Key(key));
        return nav(form)->isEditing() ? form : nullptr;
    }

private slots:
    // Each row pairs what the user types (lower case, or with a trailing space) with the code
    // already stored. For example, "a10 " must end up as A10.
    void codeCaseGrid_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a1") << "a1" << "A1";
        QTest::newRow("b2") << "b2" << "B2";
        QTest::newRow("A10") << "A10" << "A10";
        QTest::newRow("a10 ") << "a10 " << "A10";
    }
    void codeCaseGrid()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        OrdersProcess fx;
        fx.seedOrders(1, 2);
        // Every line gets the stored code, so a correct match leaves only one spelling in the
        // column.
        fx.exec("UPDATE ORDERLINE SET ITEM=?", {stored});
        TOrdersForm *form = openEditing(fx);
        QVERIFY(form);
        BoxAnswerer boxes(fx.sys());
        form->GridLines->setFocus();
        QVERIFY(TypeIntoCell(form->GridLines, QStringLiteral("ITEM"), typed));
        QTest::keyClick(focus() ? focus() : form->EdtCode, Qt::Key_F7);
        QTest::qWait(50);
        qInfo() << boxes.seen;
        QVERIFY(!nav(form)->isEditing());
        // A DISTINCT count of 1 means the typed value was stored as the existing code, not as a
        // second spelling of it.
        QCOMPARE(fx.value("SELECT COUNT(DISTINCT ITEM) FROM ORDERLINE").toInt(), 1);
        QCOMPARE(fx.value("SELECT MIN(ITEM) FROM ORDERLINE").toString(), stored);
        // The tree page must also list the lines under a single top-level item.
        form->PagesLines->setCurrentWidget(form->TreeLines);
        QCOMPARE(form->TreeLines->topLevelItemCount(), 1);
    }

    // Same case rows as the grid test, but typed into the customer button edit, where the stored
    // value and the edit's text must both read the upper-case code.
    void codeCaseButtonEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("c1") << "c1" << "C1";
        QTest::newRow("c10") << "c10" << "C10";
        QTest::newRow("C2") << "C2" << "C2";
    }
    void codeCaseButtonEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        TOrdersForm *form = openEditing(fx);
        QVERIFY(form);
        BoxAnswerer boxes(fx.sys());
        form->EdtCust->setFocus();
        form->EdtCust->selectAll();
        typeText(form->EdtCust, typed);
        // Leaving the edit with Tab comes before the save; the text it shows afterwards is logged.
        QTest::keyClick(form->EdtCust, Qt::Key_Tab);
        QTest::qWait(50);
        qInfo() << "text after tab" << form->EdtCust->text() << boxes.seen;
        QTest::keyClick(focus() ? focus() : form->EdtCode, Qt::Key_F7);
        QTest::qWait(50);
        qInfo() << boxes.seen;
        QVERIFY(!nav(form)->isEditing());
        QCOMPARE(fx.value("SELECT CUST FROM ORDERS").toString(), stored);
        QCOMPARE(form->EdtCust->text(), stored);
    }

    // dec is true for AMOUNT and PRICE and false for the QTY column. Rows whose refusal depends on
    // !dec are refused only in QTY. For example, "1.5" is refused in QTY but stored as 1.5 in
    // PRICE, and the same holds for "12.340" and "1,234.5".
    void numbers_data()
    {
        QTest::addColumn<QString>("where");   // AMOUNT edit, PRICE cell, QTY cell
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("byF7");
        for (bool f7 : {false, true})
        for (const char *w : {"AMOUNT", "PRICE", "QTY"}) {
            const bool dec = qstrcmp(w, "QTY") != 0;
            const char *k = f7 ? "F7" : "Tab";
            QTest::addRow("%s %s ok", k, w) << w << "12" << false << f7;
            QTest::addRow("%s %s scale", k, w) << w << "12.345" << true << f7;
            QTest::addRow("%s %s scale 0", k, w) << w << "12.340" << !dec << f7;
            QTest::addRow("%s %s digits", k, w) << w << "12345678901234567890" << true << f7;
            QTest::addRow("%s %s 17 digits", k, w) << w << "12345678901234567" << true << f7;
            QTest::addRow("%s %s exp", k, w) << w << "1e30" << true << f7;
            QTest::addRow("%s %s neg scale", k, w) << w << "-0.001" << true << f7;
            QTest::addRow("%s %s letters", k, w) << w << "12a" << true << f7;
            QTest::addRow("%s %s int big", k, w) << w << "9223372036854775808" << true << f7;
            QTest::addRow("%s %s decimal", k, w) << w << "1.5" << !dec << f7;
            QTest::addRow("%s %s nan", k, w) << w << "nan" << true << f7;
            QTest::addRow("%s %s inf", k, w) << w << "inf" << true << f7;
            QTest::addRow("%s %s fullwidth", k, w) << w << "１２" << true << f7;
            QTest::addRow("%s %s grouped", k, w) << w << "1,234.5" << !dec << f7;
        }
    }
    void numbers()
    {
        QFETCH(QString, where);
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        QFETCH(bool, byF7);
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        TOrdersForm *form = openEditing(fx);
        QVERIFY(form);
        // Up to three boxes are confirmed, so a box shown while leaving the edit cannot block the
        // test.
        BoxAnswerer boxes(fx.sys(), {QStringLiteral("确 定"), QStringLiteral("确 定"), QStringLiteral("确 定")});
        QLineEdit *edit = nullptr;
        // e becomes null if the editor is destroyed when focus leaves it, so the later text checks
        // only run on an editor that still exists.
        QPointer<QLineEdit> e;
        if (where == QLatin1String("AMOUNT")) {
            edit = form->EdtAmount;
            edit->setFocus();
            edit->selectAll();
            typeText(edit, typed);
            e = edit;
            QTest::keyClick(edit, byF7 ? Qt::Key_F7 : Qt::Key_Tab);
        } else {
            form->GridLines->setFocus();
            form->GridLines->setFocusedColumn(form->GridLines->columnByFieldName(where));
            form->GridLines->editCurrent();
            KxDBGridView *view = form->GridLines->viewFor(form->GridLines->currentIndex().column());
            auto *delegate = qobject_cast<KxGridDelegate *>(view->itemDelegate());
            edit = delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
            QVERIFY(edit);
            edit->selectAll();
            typeText(edit, typed);
            e = edit;
            QTest::keyClick(edit, byF7 ? Qt::Key_F7 : Qt::Key_Tab);
        }
        QTest::qWait(50);
        // These are the boxes shown on leaving the edit, taken before any separate F7.
        const QStringList afterLeave = boxes.seen;
        qInfo() << "after leave" << afterLeave << "edit" << (e ? e->text() : QString("gone")) << "focus"
                << (focus() ? focus()->objectName() : QString());
        kx::Field *f = (where == QLatin1String("AMOUNT") ? form->QryOrders : form->QryLines)->findField(where);
        qInfo() << "field" << f->asString() << "display" << f->displayText();
        // Tab rows have only left the edit, so a separate F7 is needed to save them.
        if (!byF7)
            QTest::keyClick(focus() ? focus() : form->EdtCode, Qt::Key_F7);
        QTest::qWait(50);
        qInfo() << "after F7" << boxes.seen << "editing" << nav(form)->isEditing();
        // Every box must be free of characters from 'A' to 'z' (a range that also covers the few
        // signs between Z and a), unless it names the Esc key.
        for (const QString &t : boxes.seen)
            for (QChar c : t)
                QVERIFY2(c.unicode() < 'A' || c.unicode() > 'z' || t.contains(QStringLiteral("Esc")), qPrintable(t));
        const QString table = where == QLatin1String("AMOUNT") ? "ORDERS" : "ORDERLINE";
        const QVariant db = fx.value(QStringLiteral("SELECT %1 FROM %2").arg(where, table));
        qInfo() << "db" << db;
        if (refused) {
            QVERIFY(afterLeave.size() >= 1);
            // A refused value must give the invalid-input box on leaving. The form stays editing,
            // F7 raises no second box, and a surviving editor still holds the typed text.
            QCOMPARE(afterLeave.first(), QStringLiteral("输入值不合法，请按 Esc 键重新输入!"));
            QVERIFY(nav(form)->isEditing());
            QCOMPARE(boxes.seen.size(), 1);
            if (e)
                QCOMPARE(e->text(), typed);
        } else {
            QCOMPARE(afterLeave.size(), 0);
            QVERIFY(!nav(form)->isEditing());
            f = (where == QLatin1String("AMOUNT") ? form->QryOrders : form->QryLines)->findField(where);
            // Accepted values are compared as numbers after commas are removed, so "1,234.5" must
            // be stored as 1234.5.
            QCOMPARE(f->asString().toDouble(), QString(typed).remove(u',').toDouble());
            // A still-visible editor must show the field's own display text, not the raw text that
            // was typed.
            if (e && e->isVisible())
                QCOMPARE(e->text(), f->displayText());
        }
        boxes.answers = {QStringLiteral("否")};
    }

    // ZZ9 is typed as a customer code. Across the Tab and the F7, the unknown-code box must appear
    // exactly once, not once for each.
    void unknownCodeOnce()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        TOrdersForm *form = openEditing(fx);
        QVERIFY(form);
        BoxAnswerer boxes(fx.sys());
        form->EdtCust->setFocus();
        form->EdtCust->selectAll();
        typeText(form->EdtCust, QStringLiteral("ZZ9"));
        QTest::keyClick(form->EdtCust, Qt::Key_Tab);
        QTest::qWait(50);
        qInfo() << "after tab" << boxes.seen << (focus() ? focus()->objectName() : QString());
        QTest::keyClick(focus() ? focus() : form->EdtCode, Qt::Key_F7);
        QTest::qWait(50);
        qInfo() << "after F7" << boxes.seen << nav(form)->isEditing();
        int n = 0;
        for (const QString &t : boxes.seen)
            n += t.contains(QStringLiteral("输入的代号不存在"));
        QCOMPARE(n, 1);
        boxes.answers = {QStringLiteral("否")};
    }

    // Same check for the ITEM cell of the lines grid, with the code typed into the delegate's open
    // editor.
    void unknownCodeOnceGrid()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        TOrdersForm *form = openEditing(fx);
        QVERIFY(form);
        BoxAnswerer boxes(fx.sys());
        form->GridLines->setFocus();
        form->GridLines->setFocusedColumn(form->GridLines->columnByFieldName("ITEM"));
        form->GridLines->editCurrent();
        KxDBGridView *view = form->GridLines->viewFor(form->GridLines->currentIndex().column());
        auto *delegate = qobject_cast<KxGridDelegate *>(view->itemDelegate());
        QLineEdit *edit = delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
        QVERIFY(edit);
        edit->selectAll();
        typeText(edit, "ZZ9");
        QTest::keyClick(edit, Qt::Key_Tab);
        QTest::qWait(50);
        qInfo() << "after tab" << boxes.seen << (focus() ? focus()->objectName() : QString());
        QTest::keyClick(focus() ? focus() : form->EdtCode, Qt::Key_F7);
        QTest::qWait(50);
        qInfo() << "after F7" << boxes.seen << nav(form)->isEditing();
        int n = 0;
        for (const QString &t : boxes.seen)
            n += t.contains(QStringLiteral("输入的代号不存在"));
        QCOMPARE(n, 1);
        boxes.answers = {QStringLiteral("否")};
    }

    // Eleven letters come first, so the twelfth QChar is a base character followed by one or two
    // combining marks stored as separate QChars.
    void combiningMark_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("e acute past 12") << QStringLiteral("ABCDEFGHIJKe\u0301");
        QTest::newRow("two marks") << QStringLiteral("ABCDEFGHIJKa\u0301\u0302");
        QTest::newRow("han + mark") << QStringLiteral("ABCDEFGHIJK中\u0301");
    }
    void combiningMark()
    {
        QFETCH(QString, typed);
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        TOrdersForm *form = openEditing(fx);
        QVERIFY(form);
        BoxAnswerer boxes(fx.sys());
        form->EdtCode->selectAll();
        typeText(form->EdtCode, typed);
        // The logged text size and maxLength show whether the edit cut the typed text and where.
        qInfo() << "text" << form->EdtCode->text() << form->EdtCode->text().size() << "maxLength" << form->EdtCode->maxLength();
        QTest::keyClick(form->EdtCode, Qt::Key_F7);
        QTest::qWait(50);
        const QString db = fx.value("SELECT CODE FROM ORDERS").toString();
        qInfo() << "db" << db << db.size() << boxes.seen;
        // The 12th character is stored as typed, or the whole value is refused.
        if (!nav(form)->isEditing())
            QCOMPARE(db.left(12), typed.left(12));
        boxes.answers = {QStringLiteral("否")};
    }
};

// The KxnApplication must exist before the test object is built and run.
int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_NewUserTyped t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_newuser_typed.moc"
