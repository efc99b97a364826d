// The orders process as a user works it through its panels: the browse page builds itself
// once the controller is active, a quick search finds an order, the order opens on its
// page, and its customer is picked through the lookup window; the page cannot change
// while the order is being edited; the search page's range and the detail pane of lines.

#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/process/TOrdersFormPages.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxDbCursor.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/edits/KxLookupHook.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridGroupModel.h"
#include "framework/ui/panels/KXDBBrwPanel.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "framework/ui/controls/KXHtmlViewer.h"
#include "framework/ui/panels/KXDBSrhPanel.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/fmDbSrhItem.h"
#include "framework/ui/panels/fmLookupWnd.h"
#include "platform/sql/SqlConnection.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Field.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTreeWidget>
#include <QtTest>

class TestOrdersPanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        RegisterLookupWnd();
        KxnDBBrwPanel::SetConfirm([](const QString &, const QString &) { return true; });
    }

    void cleanup()
    {
        SetLookupControlValueHandler({});
        TFormLookupWnd::SetModalRunner({});
        KxnDBSrhPanel::SetInputRunner({});
        SetProfile(nullptr);
    }

    void findAnOrderOpenItAndPickItsCustomer()
    {
        OrdersProcess fx;
        fx.seedOrders(12, 2);
        OrdersPanels::seed(fx);
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBBrwPanel *brw = form->Panels->Browse;
        KxnDBGrid *grid = brw->MasterGrid();
        QVERIFY(grid);
        QCOMPARE(grid->dataSet()->recordCount(), 12);
        QVERIFY(grid->columnByFieldName("CODE"));
        QCOMPARE(grid->columnByFieldName("CODE")->caption(), QString("单号"));

        // Quick search by the first column (the order code), Enter in the edit.
        KxnDBIsPanel *is = brw->IsPanel();
        QCOMPARE(is->SlotField(0).toUpper(), QString("CODE"));
        is->TextEdit(0)->setFocus();
        QTest::keyClicks(is->TextEdit(0), "o007");
        QTest::keyClick(is->TextEdit(0), Qt::Key_Return);
        QCOMPARE(grid->dataSet()->recordCount(), 1);
        QCOMPARE(is->CountButton()->text(), QString("共 1 笔"));
        QCOMPARE(form->EdtCode->text(), QString("O007"));
        QVERIFY(is->TextEdit(0)->hasFocus());   // the form did not move on

        // Opened on its page; the customer picked through the lookup window.
        form->Panels->Control->setCurrentIndex(2);
        SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::EDIT));
        QCOMPARE(GetOrdPropDef(form->QryOrders, "DataState", 1), 2);
        QString shownTable;
        TFormLookupWnd::SetModalRunner([&shownTable](TFormLookupWnd *w) {
            shownTable = w->Table();
            w->Query()->locate("CODE", "C05");
            return int(QDialog::Accepted);
        });
        form->Panels->CustLookup->DoLookup();
        QCOMPARE(shownTable, QString("CUSTOMER"));
        QCOMPARE(form->Panels->CustLookup->text(), QString("C05"));
        QCOMPARE(form->QryOrders->findField("CUST")->asString(), QString("C05"));

        // While the order is edited the browse tab cannot be chosen.
        QTabBar *bar = form->Panels->Control->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        QCOMPARE(form->Panels->Control->currentIndex(), 2);

        SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::POST));
        QCOMPARE(fx.value("SELECT CUST FROM ORDERS WHERE CODE='O007'").toString(), QString("C05"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        QCOMPARE(form->Panels->Control->currentIndex(), 0);
    }

    // The form opens on its search page; its browse page is built when the user first turns
    // to it, not while the form opens.
    void browsePageIsBuiltWhenFirstShown()
    {
        OrdersProcess fx;
        fx.seedOrders(3, 1);
        OrdersPanels::seed(fx);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        QCOMPARE(form->Panels->Control->currentWidget()->objectName(), QString("TabSearch"));
        QTest::qWait(20);   // what the opening left queued has run
        KxnDBBrwPanel *brw = form->Panels->Browse;
        QVERIFY(!brw->isBuilt());
        QTabBar *bar = form->Panels->Control->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        QCOMPARE(form->Panels->Control->currentIndex(), 0);
        QVERIFY(brw->isBuilt());
        QCOMPARE(brw->BrowseDataSet()->recordCount(), 3);
        QCOMPARE(brw->IsPanel()->CountButton()->text(), QString("共 3 笔"));
    }

    void badQuickSearchIsReportedNotShownAsResult()
    {
        OrdersProcess fx;
        fx.seedOrders(5, 1);
        OrdersPanels::seed(fx);
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBIsPanel *is = form->Panels->Browse->IsPanel();
        fx.sys()->RunAsDaemon = false;   // the box is shown (to the recorder)
        KxMsgBoxRecorder sink;
        is->SetSlotField(0, "AMOUNT");
        is->TextEdit(0)->setText("100 or 1=1");
        QVERIFY(!is->Search());
        QVERIFY(is->LastError().contains("不是有效的数字"));
        QCOMPARE(sink.requests.size(), 1);
        is->TextEdit(0)->setText("300");
        QVERIFY(is->Search());
        QCOMPARE(form->Panels->Browse->BrowseDataSet()->recordCount(), 3);   // 300.50, 400.50, 500.50
    }

    // Clicking "速 查" after typing acts as Enter does: one search (the data set opened
    // once), at most one box, the same rows and count. Leaving the edit for the button is
    // no search of its own.
    void speedButtonSearchesOnceAsEnterDoes_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");   // refused: one box, the list as it was
        QTest::newRow("a code") << "CODE" << "O01" << false;
        QTest::newRow("a number") << "AMOUNT" << "300" << false;
        QTest::newRow("no number") << "AMOUNT" << "x1" << true;
    }
    void speedButtonSearchesOnceAsEnterDoes()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        int byEnter = -1;
        for (const bool byButton : {false, true}) {
            OrdersProcess fx;
            fx.seedOrders(12, 1);
            OrdersPanels::seed(fx);
            fx.sys()->RunAsDaemon = false;   // boxes reach the recorder
            KxMsgBoxRecorder boxes;
            TOrdersForm *form = OrdersPanels::openBrowsing(fx);
            QVERIFY(form);
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form));
            KxnDBIsPanel *is = form->Panels->Browse->IsPanel();
            kx::DataSet *browse = form->Panels->Browse->BrowseDataSet();
            is->SetSlotField(0, field);
            QLineEdit *edit = is->TextEdit(0);
            edit->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(edit->hasFocus());
            QTest::keyClicks(edit, typed);
            int opens = 0;
            QObject::connect(browse, &kx::DataSet::activeChanged, is, [&opens](bool active) { opens += active ? 1 : 0; });
            if (byButton)
                QTest::mouseClick(is->SearchButton(), Qt::LeftButton);
            else
                QTest::keyClick(edit, Qt::Key_Return);
            QApplication::processEvents();
            const QString how = byButton ? "button" : "Enter";
            int shown = 0;
            for (const KxMsgBoxRequest &r : std::as_const(boxes.requests))
                shown += r.progress ? 0 : 1;
            QVERIFY2(opens == (refused ? 0 : 1), qPrintable(how + QString(" opened the list %1 times").arg(opens)));
            QVERIFY2(shown == (refused ? 1 : 0), qPrintable(how + QString(" showed %1 boxes").arg(shown)));
            if (refused)
                QCOMPARE(browse->recordCount(), 12);
            else
                QVERIFY(browse->recordCount() < 12);
            if (byButton)
                QCOMPARE(browse->recordCount(), byEnter);
            byEnter = browse->recordCount();
            QCOMPARE(is->CountButton()->text(), QString("共 %1 笔").arg(browse->recordCount()));
        }
    }

    // A long run of digits typed in a number slot is refused in a box that stays short: the
    // value shown cut with "…", not repeated in full; the list stays as it was.
    void longTypedNumberIsShownShortened()
    {
        OrdersProcess fx;
        fx.seedOrders(5, 1);
        OrdersPanels::seed(fx);
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        KxnDBIsPanel *is = form->Panels->Browse->IsPanel();
        is->SetSlotField(0, "AMOUNT");
        QLineEdit *edit = is->TextEdit(0);
        edit->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClicks(edit, QString(400, u'9'));
        QCOMPARE(edit->text().size(), 400);
        QTest::keyClick(edit, Qt::Key_Return);
        QStringList texts;
        for (const KxMsgBoxRequest &r : std::as_const(boxes.requests))
            if (!r.progress)
                texts << r.text;
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().size() < 80, qPrintable(texts.first()));
        QVERIFY(texts.first().contains(QString(40, u'9') + QStringLiteral("…")));
        QVERIFY(texts.first().contains("不是有效的数字"));
        QCOMPARE(form->Panels->Browse->BrowseDataSet()->recordCount(), 5);
        QCOMPARE(is->CountButton()->text(), QString("共 5 笔"));
    }

    // A refused search in a lookup window opened over the orders form (a NUL pasted, the
    // first search of the window) leaves the list as it was, its count with it.
    void refusedFirstLookupSearchKeepsTheList()
    {
        OrdersProcess fx;
        fx.seedOrders(3, 1);
        OrdersPanels::seed(fx, 12);
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        QVERIFY(fx.openForm());   // the process the lookup is opened from
        bool active = false;
        int rows = -1, gridRows = -1;
        QString count, error;
        TFormLookupWnd::SetModalRunner([&](TFormLookupWnd *w) {
            QLineEdit *e = w->IsPanel()->TextEdit(0);
            e->setFocus(Qt::MouseFocusReason);
            e->clear();
            e->insert(QString("C0") + QChar(0));   // as pasted
            QTest::keyClick(e, Qt::Key_Return);
            active = w->Query()->active();
            rows = w->Query()->recordCount();
            gridRows = w->Grid()->dataSetModel()->rowCount();
            count = w->IsPanel()->CountButton()->text();
            error = w->IsPanel()->LastError();
            return int(QDialog::Rejected);
        });
        QString result;
        ShowLookupWnd("CUSTOMER", "", "CODE", "", "", false, true, 7, "", "", "", result);
        QVERIFY2(error.contains("NUL"), qPrintable(error));
        QVERIFY(active);
        QCOMPARE(rows, 12);
        QCOMPARE(gridRows, 12);
        QCOMPARE(count, QString("共 12 笔"));
    }

    // "共 N 笔" equals the rows shown whoever opened them again: a class picked in the lookup
    // window's tree, a range of the search page, a batch delete of the browse page.
    void countFollowsTheRowsShown_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a class picked in the lookup tree") << "class";
        QTest::newRow("a range of the search page") << "range";
        QTest::newRow("a batch delete") << "delete";
    }
    void countFollowsTheRowsShown()
    {
        QFETCH(QString, how);
        OrdersProcess fx;
        fx.seedOrders(12, 1);
        OrdersPanels::seed(fx, 9);
        auto profile = OrdersPanels::profile(fx, {{"FETCHTREE", "1"}});
        if (how == "class") {
            QString shown, counted;
            TFormLookupWnd::SetModalRunner([&](TFormLookupWnd *w) {
                QTreeWidget *tree = w->ClassTree();
                tree->setCurrentItem(tree->topLevelItem(2));   // B(南区)
                shown = QString("共 %1 笔").arg(w->Query()->recordCount());
                counted = w->IsPanel()->CountButton()->text();
                return int(QDialog::Rejected);
            });
            QString result;
            ShowLookupWnd("CUSTOMER", "", "CODE", "", "", false, true, 7, "", "", "", result);
            QCOMPARE(shown, QString("共 3 笔"));
            QCOMPARE(counted, shown);
            return;
        }
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBBrwPanel *brw = form->Panels->Browse;
        kx::DataSet *browse = brw->BrowseDataSet();
        QCOMPARE(brw->IsPanel()->CountButton()->text(), QString("共 12 笔"));
        if (how == "range") {
            KxnDBSrhPanel::SetInputRunner([](TFormDbSrhItem *item) {
                qobject_cast<QLineEdit *>(item->FirstEdit(0))->setText("O003");
                qobject_cast<QLineEdit *>(item->SecondEdit(0))->setText("O005");
                return int(QDialog::Accepted);
            });
            form->Panels->Search->LinkClicked("IQR:0");
        } else {
            KxnDBGrid *grid = brw->MasterGrid();
            QItemSelectionModel *sel = grid->view()->selectionModel();
            for (int row : {0, 1})
                sel->select(grid->view()->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            brw->ButtonClick("DELALL");
            QCOMPARE(fx.value("SELECT COUNT(*) FROM ORDERS").toInt(), 10);
        }
        QCOMPARE(brw->IsPanel()->CountButton()->text(), QString("共 %1 笔").arg(browse->recordCount()));
        QCOMPARE(browse->recordCount(), how == "range" ? 3 : 10);
    }

    // The search page's tab reads "说明", and the page shows the process description as a
    // reader reads it: without the form's relabelling directive.
    void searchPageShowsTheDescription()
    {
        OrdersProcess fx;
        fx.seedOrders(3, 1);
        OrdersPanels::seed(fx);
        QDir().mkpath(fx.home() + "/Html/Prc");
        QFile page(fx.home() + "/Html/Prc/DbSrh.htm");
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>\r\n<table>\r\n<tr><td id=\"PrcDesc\">\r\n(说明)\r\n</td>\r\n</tr>\r\n</table>\r\n"
                   "<a href=\"IQR:0\">依单号查询</a>\r\n</body></html>\r\n");
        page.close();
        fx.sys()->SetHtmlPath(fx.home() + "/Html/");
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        form->show();
        KxnDbPageControl *pages = form->Panels->Control;
        const int at = pages->indexOf(form->Panels->Search->parentWidget());
        QVERIFY(at >= 0);
        QCOMPARE(pages->tabText(at), QString("说明"));
        pages->setCurrentIndex(at);
        QTRY_VERIFY(form->Panels->Search->Viewer());
        const QString shown = form->Panels->Search->Viewer()->toPlainText();
        QVERIFY2(shown.contains("订单作业"), qPrintable(shown));
        QVERIFY2(!shown.contains('#') && !shown.contains("订货客户"), qPrintable(shown));
    }

    void searchPageAppliesTheRangeOfAKey()
    {
        OrdersProcess fx;
        fx.seedOrders(9, 1);
        OrdersPanels::seed(fx);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        form->show();
        KxnDBSrhPanel *srh = form->Panels->Search;
        QVERIFY(srh->IqTable());
        TFormDbSrhItem *w = srh->InputWindow(0);
        QVERIFY(w);
        QCOMPARE(w->RowCount(), 1);
        QVERIFY(w->SecondEdit(0));   // the code takes a range
        KxnDBSrhPanel::SetInputRunner([](TFormDbSrhItem *item) {
            qobject_cast<QLineEdit *>(item->FirstEdit(0))->setText("O003");
            qobject_cast<QLineEdit *>(item->SecondEdit(0))->setText("O005");
            return int(QDialog::Accepted);
        });
        srh->LinkClicked("IQR:0");
        QCOMPARE(srh->RangeText(), QString("(CODE>='O003') AND (CODE<='O005')"));
        kx::DataSet *browse = form->DBCtlOrders->Cursor()->Current();
        QCOMPARE(browse->recordCount(), 3);
        srh->LinkClicked("IQR:x");   // not a number: nothing happens
        QCOMPARE(browse->recordCount(), 3);
    }

    void detailPaneShowsTheLinesOfTheOrder()
    {
        OrdersProcess fx;
        fx.seedOrders(4, 3);
        OrdersPanels::seed(fx);
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBBrwPanel *brw = form->Panels->Browse;
        QCOMPARE(brw->ChainCount(), 1);
        brw->ShowDetailPages(true);
        QVERIFY(brw->DetailPagesShown());
        KxnDBGrid *lines = brw->DetailGrid(0);
        QVERIFY(lines);
        QCOMPARE(lines->dataSet()->recordCount(), 3);
        QVERIFY(brw->findChild<QWidget *>("BrwOrdersSlavePageCtl") || form->findChild<QWidget *>("BrwOrdersSlavePageCtl"));
        // Full display: the lines of every order listed.
        brw->SetLinkedDisplay(false);
        QCOMPARE(lines->dataSet()->recordCount(), 12);
        brw->SetLinkedDisplay(true);
        QCOMPARE(lines->dataSet()->recordCount(), 3);
    }

    // The browse page over more orders than its grid shows at first: the count, the move to
    // the last order through the controller and the lines of that order see every order.
    void browsePageOverALongListSeesEveryOrder()
    {
        OrdersProcess fx;
        const int orders = 600;
        fx.seedOrders(orders, 2);
        OrdersPanels::seed(fx);
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBBrwPanel *brw = form->Panels->Browse;
        kx::DataSet *browse = brw->BrowseDataSet();
        QVERIFY(browse->canFetchMore());
        QVERIFY(browse->fetchedRowCount() < orders);
        QCOMPARE(brw->IsPanel()->CountButton()->text(), QString("共 %1 笔").arg(orders));
        brw->ShowDetailPages(true);
        KxnDBGrid *lines = brw->DetailGrid(0);
        QVERIFY(lines);
        // The first order saved while the rest of the list remains to be read.
        form->Panels->Control->setCurrentIndex(2);
        SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::EDIT));
        form->QryOrders->findField("CUST")->setAsString("C05");
        QVERIFY(browse->canFetchMore());
        SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::POST));
        QCOMPARE(fx.value("SELECT CUST FROM ORDERS WHERE CODE='O001'").toString(), QString("C05"));
        form->Panels->Control->setCurrentIndex(0);
        SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::LAST));
        QCOMPARE(browse->findField("CODE")->asString(), QString("O%1").arg(orders));
        QVERIFY(!browse->canFetchMore());
        QCOMPARE(lines->dataSet()->recordCount(), 2);
        QCOMPARE(browse->recordCount(), orders);
        SendKxnMsg(form, form->DBCtlOrders, QLatin1String(KxMsg::FIRST));
        QCOMPARE(browse->findField("CODE")->asString(), QString("O001"));
        QCOMPARE(lines->dataSet()->recordCount(), 2);
    }

    // The browse page left half-read while another user saves 3,000 times: the list gives
    // its read snapshot back, so every checkpoint completes and the WAL stays within what
    // the engine lets it reach between checkpoints (1,000 pages of 4 KB) and a little
    // more: under 6 MB. (Holding the snapshot, the same saves grew it past 12 MB.) The list
    // still shows the orders as they were when it opened, read as the grid scrolls.
    void aHalfReadBrowseListLetsCheckpointsComplete()
    {
        OrdersProcess fx;
        const int orders = 999; // O001..O999: the list's order is the codes' order
        fx.seedOrders(orders, 1);
        OrdersPanels::seed(fx);
        TOrdersForm *form = OrdersPanels::openBrowsing(fx);
        QVERIFY(form);
        KxnDBBrwPanel *brw = form->Panels->Browse;
        kx::DataSet *browse = brw->BrowseDataSet();
        QVERIFY(browse->canFetchMore());
        const QString catalogue = QSqlDatabase::database("TOVIN", false).databaseName();
        QSqlDatabase other = SqlConnection::openBeside("OTHER", "TOVIN");
        auto closeOther = qScopeGuard([&other] {
            other = QSqlDatabase();
            SqlConnection::close("OTHER");
        });
        QSqlQuery save(other);
        QVERIFY(save.prepare("UPDATE ORDERS SET CUST=? WHERE ERI=?"));
        qint64 walMost = 0;
        QString lastSaved; // the last order's customer as saved last
        for (int i = 0; i < 3000; ++i) {
            const int order = i % orders + 1;
            save.addBindValue(QString("S%1").arg(i));
            save.addBindValue(OrdersProcess::orderERI(order));
            if (order == orders)
                lastSaved = QString("S%1").arg(i);
            QVERIFY2(save.exec(), qPrintable(save.lastError().text()));
            QCoreApplication::processEvents(); // the program runs on while the others save
            walMost = qMax(walMost, QFileInfo(catalogue + "-wal").size());
        }
        QVERIFY2(walMost < 6 * 1024 * 1024, qPrintable(QString("the WAL reached %1 bytes").arg(walMost)));
        QSqlQuery checkpoint(other);
        QVERIFY(checkpoint.exec("PRAGMA wal_checkpoint(TRUNCATE)") && checkpoint.next());
        QCOMPARE(checkpoint.value(0).toInt(), 0); // not busy
        QCOMPARE(QFileInfo(catalogue + "-wal").size(), 0);
        // The orders as they were at the open: the last one's customer was never saved over
        // in that list, and every order is there.
        KxnDBGrid *grid = brw->findChild<KxnDBGrid *>();
        QVERIFY(grid);
        while (grid->groupModel()->canFetchMore({}))
            grid->groupModel()->fetchMore({});
        QCOMPARE(browse->fetchedRowCount(), orders);
        browse->last();
        QCOMPARE(browse->findField("CODE")->asString(), QString("O%1").arg(orders));
        QCOMPARE(browse->findField("CUST")->asString(), QString("C%1").arg(orders % 7));
        QCOMPARE(fx.value("SELECT CUST FROM ORDERS WHERE CODE=?", {QString("O%1").arg(orders)}).toString(), lastSaved);
    }
};

QTEST_MAIN(TestOrdersPanels)
#include "tst_orderspanels.moc"
