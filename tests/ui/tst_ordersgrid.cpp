// The orders process with its lines in the framework grid: an order typed into its edits
// (the customer's code looked up by typing), its lines typed in the grid (the item's code
// looked up by typing) and its clauses typed in the clause grid are saved together; the
// lines' tree page.
#include "support_navfixture.h"

#include "tests/support/process/GridTyping.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/ui/support_edittyping.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/edits/KXDbDateEdt.h"
#include "framework/ui/edits/KxDbImgEdt.h"
#include "framework/ui/edits/KxEditTypeAhead.h"
#include "framework/ui/grid/KxDBArtGrid.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "framework/ui/grid/KxTypeAhead.h"
#include "framework/ui/grid/KxTypeAheadPopup.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Field.h"

#include <QLineEdit>
#include <QtTest>

class TestOrdersGrid : public QObject
{
    Q_OBJECT

    static void typeIntoCell(KxnDBGrid *grid, const QString &text) { QVERIFY(TypeIntoFocusedCell(grid, text)); }

private Q_SLOTS:
    void anOrderTypedIntoItsEditsAndGridsIsSavedWhole()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        fx.sys()->TypeAheadLevel = 1;
        KxMsgBoxRecorder boxes(6);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        KxnDBController *ctl = form->DBCtlOrders;
        // Browsing, typing changes nothing: the controller starts every edit.
        form->EdtCode->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(form->EdtCode->hasFocus());
        typeText(form->EdtCode, "X");
        QCOMPARE(form->EdtCode->text(), QString("O001"));
        SendKxnMsg(form, ctl, QLatin1String(KxMsg::APPEND));

        // The order's fields, typed as a person types them; Enter moves on.
        const auto typeInto = [](QWidget *edit, const QString &text) {
            edit->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(edit->hasFocus());
            if (auto *line = qobject_cast<QLineEdit *>(edit))
                line->selectAll();
            typeText(edit, text);
        };
        typeInto(form->EdtCode, "N200");
        pressKey(form->EdtCode, Qt::Key_Return);
        typeInto(form->EdtDate, "2024/6/3");
        pressKey(form->EdtDate, Qt::Key_Return);
        typeInto(form->EdtCust, "c1");
        KxTypeAheadPopup *customers = form->EdtCust->typeAhead()->popup();
        QTRY_VERIFY(customers && customers->isVisible()); // the list shows when its rows arrive
        QCOMPARE(customers->model()->rowCount(), 2); // C1 and C10; the exact code first
        pressKey(form->EdtCust, Qt::Key_Return);
        QCOMPARE(form->QryOrders->findField("CUST")->asString(), QString("C1"));
        typeInto(form->EdtStatus, "确认");
        QTest::mouseClick(form->ChkUrgent, Qt::LeftButton, {}, QPoint(6, form->ChkUrgent->height() / 2));
        QVERIFY(form->ChkUrgent->isChecked());

        KxnDBGrid *grid = form->GridLines;
        grid->SetEditMode(true, false);
        grid->SetCanAppend(false); // the test ends the lines itself: Enter adds none
        grid->SetCanInsert(false);
        // The new order comes with its first line, blank, being inserted.
        QCOMPARE(form->QryLines->rowCount(), 1);
        QCOMPARE(form->QryLines->state(), kx::DataSetState::Insert);
        form->QryLines->findField("SERIAL")->setAsInteger(1);
        QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("ITEM")));
        typeIntoCell(grid, "a1"); // the list puts the exact code first
        QVERIFY(!grid->typeAhead()->popup() || !grid->typeAhead()->popup()->isVisible());
        QCOMPARE(grid->focusedColumn()->fieldName(), QString("QTY"));
        typeIntoCell(grid, "3");
        typeIntoCell(grid, "1,234.5");
        QCOMPARE(form->QryLines->findField("ITEM")->asString(), QString("A1"));

        // The clauses: one typed and left with Enter, the next still in its cell at the save.
        form->PagesLines->setCurrentWidget(form->PageClauses);
        KxnDBArticleGrid *clauses = form->GridArtBottom;
        QVERIFY(clauses->Editing());
        QVERIFY(clauses->setFocusedColumn(clauses->columnByFieldName("STRING")));
        typeIntoCell(clauses, "货到付款");
        clauses->editCurrent();
        auto *delegate = qobject_cast<KxGridDelegate *>(clauses->view()->itemDelegate());
        auto *editor = delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
        QVERIFY(editor);
        typeText(editor, "含税");
        QVERIFY(boxes.requests.isEmpty());

        SendKxnMsg(form, ctl, QLatin1String(KxMsg::POST));
        QCOMPARE(GetOrdPropDef(form->QryOrders, "DataState", 1), 1);
        const QString order = form->QryOrders->findField("ERI")->asString();
        const auto stored = [&fx, &order](const char *sql) { return fx.value(QLatin1String(sql), {order}).toString(); };
        QCOMPARE(stored("SELECT CODE FROM ORDERS WHERE ERI=?"), QString("N200"));
        QCOMPARE(stored("SELECT CUST FROM ORDERS WHERE ERI=?"), QString("C1"));
        QCOMPARE(stored("SELECT substr(ORDDATE,1,10) FROM ORDERS WHERE ERI=?"), QString("2024-06-03"));
        QCOMPARE(stored("SELECT STATUS FROM ORDERS WHERE ERI=?"), QString("1"));
        QCOMPARE(stored("SELECT URGENT FROM ORDERS WHERE ERI=?"), QString("1"));
        QCOMPARE(stored("SELECT COUNT(*) FROM ORDERLINE WHERE MASTERI=?"), QString("1"));
        QCOMPARE(stored("SELECT ITEM FROM ORDERLINE WHERE MASTERI=?"), QString("A1"));
        QCOMPARE(stored("SELECT QTY FROM ORDERLINE WHERE MASTERI=?"), QString("3"));
        QCOMPARE(fx.value("SELECT PRICE FROM ORDERLINE WHERE MASTERI=?", {order}).toDouble(), 1234.5);
        QCOMPARE(stored("SELECT group_concat(SERIAL || ' ' || STRING, '|') FROM "
                        "(SELECT * FROM VCHRART WHERE SRCERI=? AND TYPE='1' ORDER BY SERIAL)"),
                 QString("1 货到付款|2 含税"));
        QCOMPARE(stored("SELECT COUNT(*) FROM VCHRART WHERE SRCERI=? AND TYPE='0'"), QString("0"));
        // The edits show what was saved.
        QCOMPARE(form->EdtCust->text(), QString("C1"));
        QCOMPARE(form->EdtStatus->currentText(), QString("确认"));
    }

    // Copy down fills the rows shown below the current one, in the order the grid shows them.
    void copyDownFollowsTheShownOrder_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::addColumn<QString>("stored");   // "serial=quantity" after copying serial 2's quantity down
        QTest::newRow("as read") << "" << "1=2,2=4,3=4";
        QTest::newRow("sorted descending") << "sort" << "1=4,2=4,3=6";
        QTest::newRow("grouped by item") << "group" << "1=4,2=4,3=4";
    }
    void copyDownFollowsTheShownOrder()
    {
        QFETCH(QString, arrangement);
        QFETCH(QString, stored);
        NavOrdersFixture f(1, false);
        f.fx.exec("UPDATE ORDERLINE SET QTY=2, ITEM='B1'");
        f.fx.exec("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,2,'A1',4,20),(?,?,3,'B1',6,30)",
                  {OrdersProcess::lineERI(1, 2), OrdersProcess::orderERI(1), OrdersProcess::lineERI(1, 3),
                   OrdersProcess::orderERI(1)});
        QVERIFY(f.openForm());
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        KxnDBGrid *grid = f.form->GridLines;
        f.form->PagesLines->setCurrentWidget(grid);
        if (arrangement == "sort")
            grid->setSortField("SERIAL", Qt::DescendingOrder);   // shown 3, 2, 1
        else if (arrangement == "group")
            grid->setGroupFields({"ITEM"});                       // A1: 2; B1: 1, 3
        KxnQuery *lines = f.form->QryLines;
        QVERIFY(lines->locate("SERIAL", 2));
        QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("QTY")));
        grid->DoLayoutCommand(KxnDBGrid::cmdCopyDown);
        QCOMPARE(lines->findField("SERIAL")->asInteger(), 2);   // the current line stays
        f.nav->Button(kxdbnvPost)->click();
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.fx.value("SELECT group_concat(SERIAL||'='||QTY, ',') FROM (SELECT * FROM ORDERLINE ORDER BY SERIAL)")
                     .toString(),
                 stored);
    }

    // Enter on the last cell adds a line; one nobody typed into is dropped when the order is
    // saved or the line is left, one typed into is saved.
    void aLineEnterAddedIsSavedOnlyWhenTypedInto_data()
    {
        QTest::addColumn<QString>("typed");     // into the new line's item cell; empty: nothing
        QTest::addColumn<bool>("leaveFirst");   // Up to the line before, then save
        QTest::addColumn<QString>("stored");    // the order's items after the save
        QTest::newRow("untouched, saved") << "" << false << "ITEM-1";
        QTest::newRow("untouched, left") << "" << true << "ITEM-1";
        QTest::newRow("typed into") << "B2" << false << "B2,ITEM-1";
    }
    void aLineEnterAddedIsSavedOnlyWhenTypedInto()
    {
        QFETCH(QString, typed);
        QFETCH(bool, leaveFirst);
        QFETCH(QString, stored);
        NavOrdersFixture f(1, false);
        f.fx.sys()->TypeAheadLevel = 0;
        QVERIFY(f.openForm());
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        KxnDBGrid *grid = f.form->GridLines;
        f.form->PagesLines->setCurrentWidget(grid);
        f.form->QryLines->last();
        QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("PRICE")));
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), Qt::Key_Return);
        QCOMPARE(f.form->QryLines->state(), kx::DataSetState::Insert);
        QCOMPARE(f.form->QryLines->rowCount(), 2);
        if (!typed.isEmpty()) {
            QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("ITEM")));
            typeIntoCell(grid, typed);
        }
        if (leaveFirst) {
            f.form->QryLines->prior();
            QCOMPARE(f.form->QryLines->rowCount(), 1);
        }
        f.key(Qt::Key_F7);
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.takeBoxes(), QStringList());
        QCOMPARE(f.fx.value("SELECT group_concat(ITEM, ',') FROM (SELECT ITEM FROM ORDERLINE ORDER BY ITEM)").toString(),
                 stored);
    }

    void treePageSumsTheLinesByItem()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 3);
        fx.exec("UPDATE ORDERLINE SET ITEM='A1' WHERE SERIAL IN (1,3)");
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        form->QryOrders->close();
        form->QryOrders->open(); // the lines as they are now
        form->PagesLines->setCurrentWidget(form->TreeLines);
        QCOMPARE(form->TreeLines->topLevelItemCount(), 2);
        QTreeWidgetItem *a1 = form->TreeLines->topLevelItem(0);
        QCOMPARE(a1->text(0), QString("A1"));
        QCOMPARE(a1->childCount(), 2);
        QCOMPARE(a1->text(2), QString("8")); // quantities 2 and 6
        // The tree list's refresh command fills it again.
        form->TreeLines->clear();
        form->TreeLines->DoLayoutCommand(KxnTreeList::cmdRefresh);
        QCOMPARE(form->TreeLines->topLevelItemCount(), 2);
    }
};

QTEST_MAIN(TestOrdersGrid)
#include "tst_ordersgrid.moc"
