// A text field keeps as many bytes of code page 936 as its column is wide, and the orders
// form never lets a typed character go unseen on saving: the order's code (12 wide) in its
// edit and the item (20 wide) in a cell of the lines grid take, when typed key by key or
// pasted, only the whole characters that fit that width (a Chinese character takes two);
// what the edit shows after typing is what is stored (the item, a product's code).

#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "platform/vcl/Field.h"
#include "tests/support/process/GridTyping.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/BoxAnswerer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

namespace {

void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

class TestOrdersTypedWidth : public QObject
{
    Q_OBJECT

private slots:
    void typedTextIsWhatIsStored_data()
    {
        QTest::addColumn<QString>("where");   // CODE edit (12), ITEM cell (20)
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        for (bool pasted : {false, true}) {
            const char *how = pasted ? "pasted" : "typed";
            QTest::addRow("code, %s, ASCII to the width", how) << "CODE" << pasted << "ABCDEFGHIJKL" << "ABCDEFGHIJKL";
            QTest::addRow("code, %s, a Chinese character past the width", how)
                << "CODE" << pasted << "ABCDEFGHIJK中" << "ABCDEFGHIJK";
            QTest::addRow("code, %s, six Chinese characters", how) << "CODE" << pasted << "订单一二三四" << "订单一二三四";
            QTest::addRow("code, %s, seven Chinese characters", how) << "CODE" << pasted << "订单一二三四五" << "订单一二三四";
            QTest::addRow("code, %s, a mark past the width", how)
                << "CODE" << pasted << QStringLiteral("ABCDEFGHIJKe\u0301") << "ABCDEFGHIJKe";
            QTest::addRow("item, %s, eleven Chinese characters", how)
                << "ITEM" << pasted << "一二三四五六七八九十百" << "一二三四五六七八九十";
            QTest::addRow("item, %s, mixed", how) << "ITEM" << pasted << "A1螺丝M4×20长款" << "A1螺丝M4×20长款";
        }
    }
    void typedTextIsWhatIsStored()
    {
        QFETCH(QString, where);
        QFETCH(bool, pasted);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        if (where == QLatin1String("ITEM"))   // the item is looked up among the products
            fx.exec("INSERT INTO PRODUCT (CODE,CNAME,GCODE) VALUES (?,'新品','')", {stored});
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        form->show();
        BoxAnswerer boxes(fx.sys());
        form->EdtCode->setFocus();
        QTest::keyClick(form->EdtCode, Qt::Key_F3);
        auto *nav = qobject_cast<KxnDBNavigator *>(form->NavOrders);
        QVERIFY(nav->isEditing());

        QLineEdit *edit = form->EdtCode;
        if (where == QLatin1String("ITEM")) {
            form->GridLines->setFocus();
            QVERIFY(form->GridLines->setFocusedColumn(form->GridLines->columnByFieldName(where)));
            form->GridLines->editCurrent();
            KxDBGridView *view = form->GridLines->viewFor(form->GridLines->currentIndex().column());
            auto *delegate = qobject_cast<KxGridDelegate *>(view->itemDelegate());
            edit = delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
            QVERIFY(edit);
        }
        edit->selectAll();
        if (pasted) {
            QGuiApplication::clipboard()->setText(typed);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            typeText(edit, typed);
        }
        QCOMPARE(edit->text(), stored);
        if (where == QLatin1String("ITEM"))
            QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form->EdtCode, Qt::Key_F7);
        QVERIFY(!nav->isEditing());
        const QString table = where == QLatin1String("CODE") ? QStringLiteral("ORDERS") : QStringLiteral("ORDERLINE");
        QCOMPARE(fx.value(QStringLiteral("SELECT %1 FROM %2").arg(where, table)).toString(), stored);
        if (where == QLatin1String("CODE"))
            QCOMPARE(form->EdtCode->text(), stored);
    }
};

int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestOrdersTypedWidth t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_orderstypedwidth.moc"
