// The lookup window on the sample process's customers: one row and several in the order
// they were picked, a long list shown on its first rows while the rest is read behind
// them, the class tree and its filters, the warehouse restriction that no
// search lifts and the one user exempt from it, and "详细" whose wait ends when the other
// process answers or closes.

#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/RenderedContrast.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridGroupModel.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/edits/KxLookupHook.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "framework/ui/panels/fmLookupWnd.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Field.h"

#include <QItemSelectionModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QMap>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Picks a row as a Ctrl+click does (on a cell the grid shows).
void pickRow(KxnDBGrid *grid, int row)
{
    QAbstractItemModel *model = grid->view()->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        const QModelIndex at = model->index(row, c);
        if (at.flags().testFlag(Qt::ItemIsSelectable) && !grid->view()->isColumnHidden(c)) {
            grid->view()->selectionModel()->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            return;
        }
    }
}

// Customers K00001 .. K<rows> in place of the sample's, written in one statement.
void fillCustomers(OrdersProcess &fx, int rows)
{
    fx.exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<?) "
            "INSERT INTO CUSTOMER (ERI,CODE,NAME,CLAS,WEIGHT) SELECT '02V' || substr('0000000000000' || x, -13, 13), "
            "'K' || substr('00000' || x, -5, 5), 'customer ' || x, 'A1', x FROM n",
            {rows});
}

QString customerCode(int n)
{
    return QString("K%1").arg(n, 5, 10, QLatin1Char('0'));
}

// Customers enough that the lookup window shows before the rest of them is read.
constexpr int kManyCustomers = 20000;

// The customer lookup as the user opens it from the orders form: the order edited, its
// customer code erased (no typed start), the customer edit's button pressed. Answers the
// edit's text once the window is gone.
QString lookUpCustomerOnTheOrdersForm(OrdersProcess &fx)
{
    TOrdersForm *form = fx.openForm();
    auto *nav = form ? form->findChild<KxnDBNavigator *>() : nullptr;
    if (!nav || !nav->Button(kxdbnvEdit))
        return "no orders form";
    nav->Button(kxdbnvEdit)->click();
    form->EdtCust->setFocus(Qt::MouseFocusReason);
    form->EdtCust->selectAll();
    QTest::keyClick(form->EdtCust, Qt::Key_Delete);
    if (!form->EdtCust->text().isEmpty())
        return "the customer code stays";
    QAction *button = form->EdtCust->actions().value(0);
    if (!button)
        return "no lookup button";
    button->trigger();
    return form->EdtCust->text();
}

// The text of the code column of a row the grid shows.
QString codeShownAt(KxnDBGrid *grid, int row)
{
    kx::DataSetModel *model = grid->dataSetModel();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->fieldAt(c) && model->fieldAt(c)->fieldName().compare("CODE", Qt::CaseInsensitive) == 0)
            return model->data(model->index(row, c)).toString();
    return {};
}

QStringList codesShown(kx::DataSet *ds, const QString &field = "CODE")
{
    QStringList out;
    for (ds->first(); !ds->eof(); ds->next())
        out << ds->findField(field)->asString();
    return out;
}

} // namespace

class TestLookupWnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        TFormLookupWnd::SetModalRunner({});
        SetLookupControlValueHandler({});
        SetProfile(nullptr);
    }

    void picksOneRow()
    {
        OrdersProcess fx;
        OrdersPanels::seed(fx, 6);
        TFormLookupWnd::SetModalRunner([](TFormLookupWnd *w) {
            // The definition's columns, ordered by the key, positioned on the typed start.
            if (w->Query()->findField("CODE")->asString() != "C03")
                return int(QDialog::Rejected);
            w->Query()->next();
            return int(QDialog::Accepted);
        });
        QString result;
        QVERIFY(ShowLookupWnd("customer", "", "code", "C03", "", false, true, 7, "", "", "", result));
        QCOMPARE(result, QString("C04"));
        TFormLookupWnd::SetModalRunner([](TFormLookupWnd *) { return int(QDialog::Rejected); });
        QVERIFY(!ShowLookupWnd("CUSTOMER", "", "CODE", "", "", false, true, 7, "", "", "", result));
        QVERIFY(result.isEmpty());
    }

    void picksSeveralRowsInPickOrder()
    {
        OrdersProcess fx;
        OrdersPanels::seed(fx, 6);
        TFormLookupWnd::SetModalRunner([](TFormLookupWnd *w) {
            w->SetSelectionMode(1, false);
            pickRow(w->Grid(), 4);
            pickRow(w->Grid(), 1);
            pickRow(w->Grid(), 2);
            return int(QDialog::Accepted);
        });
        QString result;
        QVERIFY(ShowLookupWnd("CUSTOMER", "", "CODE", "", "", true, true, 7, "", "", "", result));
        QCOMPARE(result, QString("C05\r\nC02\r\nC03"));
        // In the default mode the rows come in the grid's order.
        TFormLookupWnd::SetModalRunner([](TFormLookupWnd *w) {
            w->SetSelectionMode(0, false);
            pickRow(w->Grid(), 4);
            pickRow(w->Grid(), 1);
            return int(QDialog::Accepted);
        });
        QVERIFY(ShowLookupWnd("CUSTOMER", "", "CODE", "", "", true, true, 7, "", "", "", result));
        QCOMPARE(result, QString("C02\r\nC05"));
    }

    // The grid holds every record unless IsLookupPartialLoad is on (the rest read in the
    // background once the window shows); with it, it shows the first rows and the rest is
    // read as needed (the count, a typed start beyond them).
    void partialLoadFollowsTheSetting_data()
    {
        QTest::addColumn<bool>("partial");
        QTest::newRow("every record") << false;
        QTest::newRow("IsLookupPartialLoad") << true;
    }
    void partialLoadFollowsTheSetting()
    {
        QFETCH(bool, partial);
        OrdersProcess fx;
        const int customers = 600;
        OrdersPanels::seed(fx, customers);
        KxnSystemInfo *info = SysInfo();
        QVERIFY(info);
        const bool before = info->IsLookupPartialLoad;
        info->IsLookupPartialLoad = partial;
        const auto restore = qScopeGuard([&] { info->IsLookupPartialLoad = before; });
        int shown = -1;
        int counted = -1;
        bool more = false;
        QString at;
        TFormLookupWnd::SetModalRunner([&](TFormLookupWnd *w) {
            QTest::qWaitFor([w] { return !w->isReadingRest(); });
            shown = w->Grid()->dataSetModel()->rowCount();
            more = w->Query()->canFetchMore();
            counted = w->Query()->recordCount();
            at = w->Query()->findField("CODE")->asString();
            return int(QDialog::Accepted);
        });
        QString result;
        QVERIFY(ShowLookupWnd("CUSTOMER", "", "CODE", "", "", false, true, 7, "", "", "", result));
        QCOMPARE(more, partial);
        QCOMPARE(shown, partial ? int(kx::DataSet::FetchBatch) : customers);
        QCOMPARE(counted, customers);
        QCOMPARE(result, QString("C01"));
        QVERIFY(ShowLookupWnd("CUSTOMER", "", "CODE", "C599", "", false, true, 7, "", "", "", result));
        QCOMPARE(at, QString("C599"));
        QCOMPARE(result, QString("C599"));
    }

    // By default the window shows on the first rows of a long list while the rest is read
    // in the background, and it holds every record all the same: the count is the total,
    // End reaches the last record, a search typed in the strip or a code typed in the list
    // finds one near the end, and the record picked is the one the form's edit gets.
    void longListShowsOnItsFirstRows_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("picked");
        QTest::newRow("End: the last record") << "end" << customerCode(kManyCustomers);
        QTest::newRow("typed search near the end") << "search" << customerCode(kManyCustomers - 7);
        QTest::newRow("code typed in the list") << "type" << customerCode(kManyCustomers - 3);
        QTest::newRow("the first row as shown") << "" << customerCode(1);
    }
    void longListShowsOnItsFirstRows()
    {
        QFETCH(QString, action);
        QFETCH(QString, picked);
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        OrdersPanels::seed(fx, 0);
        fillCustomers(fx, kManyCustomers);
        RegisterLookupWnd();
        int shownAtFirst = -1;
        bool restToCome = false;
        QString firstShown, count, current;
        int currentRow = -1;
        TFormLookupWnd::SetModalRunner([&](TFormLookupWnd *w) {
            shownAtFirst = w->Grid()->view()->model()->rowCount();
            restToCome = w->isReadingRest() && w->Query()->canFetchMore();
            firstShown = codeShownAt(w->Grid(), 0);
            count = w->IsPanel()->CountButton()->text();
            QAbstractItemView *view = w->Grid()->view();
            if (action == "end") {
                view->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(view, Qt::Key_End);
                currentRow = view->currentIndex().row();
            } else if (action == "type") {
                view->setFocus(Qt::OtherFocusReason);
                QTest::keyClicks(view, picked);
            } else if (action == "search") {
                QLineEdit *e = w->IsPanel()->TextEdit(0);
                e->setFocus(Qt::MouseFocusReason);
                e->clear();
                QTest::keyClicks(e, picked);
                QTest::keyClick(e, Qt::Key_Return);
            }
            current = w->Query()->findField("CODE")->asString();
            w->Navigator()->FindButton("CATCH")->click();   // "取回"
            return w->result();
        });
        const QString chosen = lookUpCustomerOnTheOrdersForm(fx);
        QVERIFY(restToCome);
        QVERIFY2(shownAtFirst > 0 && shownAtFirst < kManyCustomers, qPrintable(QString::number(shownAtFirst)));
        QCOMPARE(firstShown, customerCode(1));
        QCOMPARE(count, QString("共 %1 笔").arg(kManyCustomers));
        if (action == "end")
            QCOMPARE(currentRow, kManyCustomers - 1);
        QCOMPARE(current, picked);
        QCOMPARE(chosen, picked);
    }

    // Another user adds a customer while the window reads the rest of its list: the window
    // keeps the rows as of its open, and once every row is in its connection holds no old
    // snapshot (a checkpoint completes).
    void backgroundReadKeepsItsSnapshotThenGivesItBack()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 1);
        OrdersPanels::seed(fx, 0);
        fillCustomers(fx, kManyCustomers);
        RegisterLookupWnd();
        const QString otherUser = "LOOKUP_OTHER_USER";
        const auto dropOther = qScopeGuard([otherUser] { QSqlDatabase::removeDatabase(otherUser); });
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", otherUser);
            other.setDatabaseName(fx.dataFolder() + "/TOVIN.sqlite");
            QVERIFY(other.open());
            const auto checkpointCompletes = [&other] {
                QSqlQuery q(other);
                return q.exec("PRAGMA wal_checkpoint(PASSIVE)") && q.next() && q.value(0).toInt() == 0
                    && q.value(1).toInt() == q.value(2).toInt();
            };
            bool restToCome = false, inserted = false, allIn = false, givenBack = false, newcomerShown = true;
            int shown = -1, counted = -1;
            QString last;
            TFormLookupWnd::SetModalRunner([&](TFormLookupWnd *w) {
                restToCome = w->isReadingRest();
                QSqlQuery q(other);
                inserted = q.exec("INSERT INTO CUSTOMER (ERI,CODE,NAME,CLAS,WEIGHT) "
                                  "VALUES ('02V9999999999999','K99999','newcomer','A1',0)");
                allIn = QTest::qWaitFor([w] { return !w->isReadingRest(); });
                givenBack = QTest::qWaitFor(checkpointCompletes);
                shown = w->Grid()->view()->model()->rowCount();
                counted = w->Query()->recordCount();
                last = codeShownAt(w->Grid(), shown - 1);
                newcomerShown = w->Query()->locate("CODE", "K99999");
                return int(QDialog::Rejected);
            });
            lookUpCustomerOnTheOrdersForm(fx);
            QVERIFY(restToCome);
            QVERIFY(inserted);
            QVERIFY(allIn);
            QCOMPARE(shown, kManyCustomers);
            QCOMPARE(counted, kManyCustomers);
            QCOMPARE(last, customerCode(kManyCustomers));
            QVERIFY(!newcomerShown);
            QVERIFY(givenBack);
        }
    }

    void classTreeFiltersTheRows()
    {
        OrdersProcess fx;
        OrdersPanels::seed(fx, 9);
        fx.exec("INSERT INTO CUSTCLAS VALUES ('0B00000000000009','A','北区',"
                "'A2')");   // listed again under its own descendant: not followed
        auto profile = OrdersPanels::profile(fx, {{"FETCHTREE", "1"}});
        QStringList captions;
        QList<QStringList> filtered;
        TFormLookupWnd::SetModalRunner([&](TFormLookupWnd *w) {
            QTreeWidget *tree = w->ClassTree();
            if (tree->isHidden())
                return int(QDialog::Rejected);
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                captions << tree->topLevelItem(i)->text(0);
            QTreeWidgetItem *a = tree->topLevelItem(1);
            tree->setCurrentItem(a);
            filtered << codesShown(w->Query());
            tree->setCurrentItem(tree->topLevelItem(2));   // B, a leaf
            filtered << codesShown(w->Query());
            // A2 lists A again under itself: shown once, the tree ends.
            QTreeWidgetItem *a2 = a->child(1);
            captions << a2->text(0) + QString::number(a2->childCount());
            tree->setCurrentItem(tree->topLevelItem(0));   // 全部
            filtered << codesShown(w->Query());
            return int(QDialog::Rejected);
        });
        QString result;
        ShowLookupWnd("CUSTOMER", "", "CODE", "", "", false, true, 7, "", "", "", result);
        QCOMPARE(captions, (QStringList{"全部", "A(北区)", "B(南区)", "A2(北二)0"}));
        QCOMPARE(filtered.size(), 3);
        QCOMPARE(filtered.at(0), (QStringList{"C01", "C02", "C04", "C05", "C07", "C08"}));
        QCOMPARE(filtered.at(1), (QStringList{"C03", "C06", "C09"}));
        QCOMPARE(filtered.at(2).size(), 9);
    }

    // The selected class reads well: its caption against its fill at least 4.5:1.
    void selectedClassReads()
    {
        OrdersProcess fx;
        OrdersPanels::seed(fx, 6);
        auto profile = OrdersPanels::profile(fx, {{"FETCHTREE", "1"}});
        double contrast = 0;
        TFormLookupWnd::SetModalRunner([&contrast](TFormLookupWnd *w) {
            QTreeWidget *tree = w->ClassTree();
            QTreeWidgetItem *b = tree->topLevelItem(2);
            tree->setCurrentItem(b);
            QApplication::processEvents();
            contrast = RenderedCaptionContrast(tree->viewport(), tree->visualItemRect(b));
            return int(QDialog::Rejected);
        });
        QString result;
        ShowLookupWnd("CUSTOMER", "", "CODE", "", "", false, true, 7, "", "", "", result);
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
    }

    // The user's grid layout of a table's lookup comes back the next time that table is
    // looked up, and only for that table.
    void lookupKeepsTheSavedLayoutOfItsTable()
    {
        OrdersProcess fx;
        OrdersPanels::seed(fx, 3);
        OrdersPanels::addWarehouses(fx);
        QString result;
        TFormLookupWnd::SetModalRunner([](TFormLookupWnd *w) {
            w->Grid()->columnByFieldName("NAME")->setVisible(false);
            w->Grid()->SaveLayout();
            return int(QDialog::Rejected);
        });
        ShowLookupWnd("CUSTOMER", "", "CODE", "", "", false, true, 7, "", "", "", result);
        QMap<QString, bool> nameShown;
        TFormLookupWnd::SetModalRunner([&nameShown](TFormLookupWnd *w) {
            KxnDBGridColumn *name = w->Grid()->columnByFieldName("NAME");
            nameShown[w->Table()] = name && name->visible();
            return int(QDialog::Rejected);
        });
        ShowLookupWnd("CUSTOMER", "", "CODE", "", "", false, true, 7, "", "", "", result);
        ShowLookupWnd("GODOWN", "", "CODE", "", "", false, true, 7, "", "", "", result);
        QCOMPARE(nameShown.value("CUSTOMER", true), false);
        QCOMPARE(nameShown.value("GODOWN", false), true);
    }

    // The query window's first search edit takes the edit mask of the code's domain; the
    // mask's separators alone search for every row.
    void queryWindowTakesTheCodesEditMask()
    {
        OrdersProcess fx;
        fx.seedOrders(5, 1);
        OrdersPanels::seed(fx);
        fx.execRepository("INSERT INTO P_DMN (ERI,NAME,EDITMASK) VALUES ('0DM0000000000001','ORDCODE','>A999')");
        fx.execRepository("INSERT INTO P_SYM VALUES ('0050000000000010','P_FLDDMN')");
        fx.execRepository("INSERT INTO P_LNK VALUES (?,?,?,?,?)",
                          {QString("0060000000000010"), OrdersProcess::fieldERI("ORDERS", "CODE"),
                           QString("0DM0000000000001"), QString("0050000000000010"), 1});
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        QPointer<TFormLookupWnd> w = ShowQueryWnd(form->DBCtlOrders);
        QVERIFY(w);
        KxnEdit *code = w->IsPanel()->EditCtl();
        QCOMPARE(code->inputMask(), QString(">A999"));
        code->setFocus();
        QTest::keyClicks(code, "o004");
        QCOMPARE(code->text(), QString("O004"));
        QVERIFY(w->IsPanel()->Search());
        QCOMPARE(w->Query()->recordCount(), 1);
        code->clear();
        QVERIFY(w->IsPanel()->Search());
        QCOMPARE(w->Query()->recordCount(), 5);
        w->close();
    }

    void warehouseLookupStaysRestricted()
    {
        OrdersProcess fx;
        OrdersPanels::seed(fx, 3);
        OrdersPanels::addWarehouses(fx);
        KxnPrcRights rights;
        rights.SetDenied("101", "G");   // no process registry: the orders process has the number of its P_PRC row
        TOrdersForm *form = fx.openForm();   // the process the lookup is opened from
        QVERIFY(form);
        QList<QStringList> seen;
        TFormLookupWnd::SetModalRunner([&seen](TFormLookupWnd *w) {
            seen << codesShown(w->Query());
            KxnDBIsPanel *is = w->IsPanel();
            for (const QString &typed : {QString("*"), QString(), QString("W")}) {
                is->TextEdit(0)->setText(typed);
                is->Search();
                seen << codesShown(w->Query());
            }
            return int(QDialog::Rejected);
        });
        QString result;
        ShowLookupWnd("GODOWN", "", "CODE", "", "", false, true, 7, "", "", "", result);
        QCOMPARE(seen.size(), 4);
        for (const QStringList &codes : seen)
            QCOMPARE(codes, QStringList{"W1"});
        // The administrator sees every warehouse.
        fx.sys()->LoginUserId = "admin";
        seen.clear();
        ShowLookupWnd("GODOWN", "", "CODE", "", "", false, true, 7, "", "", "", result);
        QCOMPARE(seen.first(), (QStringList{"W1", "W2"}));
    }

    void exemptUserSeesEveryWarehouse_data()
    {
        QTest::addColumn<QString>("setting"); // WarehouseExemptUser; empty: not in the configuration
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("admin by default") << "" << "admin" << QStringList{"W1", "W2"};
        QTest::newRow("Admin is another user") << "" << "Admin" << QStringList{};
        QTest::newRow("a staffed user") << "" << "ann" << QStringList{"W2"};
        QTest::newRow("the setting names another user") << "ann" << "ann" << QStringList{"W1", "W2"};
        QTest::newRow("admin once another is named") << "ann" << "admin" << QStringList{};
        QTest::newRow("nobody exempt") << "-" << "admin" << QStringList{};
    }
    void exemptUserSeesEveryWarehouse()
    {
        QFETCH(QString, setting);
        QFETCH(QString, user);
        QFETCH(QStringList, codes);
        OrdersProcess fx;
        OrdersPanels::seed(fx, 3);
        OrdersPanels::addWarehouses(fx);
        OrdersPanels::setWarehouseExemptUser(fx, setting);
        KxnPrcRights rights;
        rights.SetDenied("101", "G");   // no process registry: the orders process has the number of its P_PRC row
        QVERIFY(fx.openForm());   // the process the lookup is opened from
        fx.sys()->LoginUserId = user;
        QStringList seen{"not shown"};
        TFormLookupWnd::SetModalRunner([&seen](TFormLookupWnd *w) {
            seen = codesShown(w->Query());
            return int(QDialog::Rejected);
        });
        QString result;
        ShowLookupWnd("GODOWN", "", "CODE", "", "", false, true, 7, "", "", "", result);
        QCOMPARE(seen, codes);
    }

    void queryWindowMovesTheFormsRecord()
    {
        OrdersProcess fx;
        fx.seedOrders(5, 1);
        OrdersPanels::seed(fx);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        QPointer<TFormLookupWnd> w = ShowQueryWnd(form->DBCtlOrders);
        QVERIFY(w);
        QVERIFY(!w->isModal());
        QVERIFY(w->windowTitle().endsWith("查询"));
        QCOMPARE(w->Query()->recordCount(), 5);
        QVERIFY(w->Query()->findField("CODE"));
        QVERIFY(w->Query()->locate("CODE", "O004"));
        QCOMPARE(form->EdtCode->text(), QString("O004"));
        w->ButtonClick("CANCEL");   // "关闭"
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
    }

    void detailPickEndsWhenAnsweredOrClosed()
    {
        OrdersProcess fx;
        fx.seedOrders(3, 1);
        OrdersPanels::seed(fx);
        TFormLookupWnd::SetModalRunner([](TFormLookupWnd *w) {
            w->ButtonClick("SEARCH");   // opens the orders process with the request
            return w->result();
        });
        // Answered by the other process.
        QTimer::singleShot(200, [&fx] {
            KxnProcess *p = fx.launcher()->FindProcess("ORDERS");
            if (p && p->Request())
                p->Request()->ReplyOk("O002");
        });
        QString result;
        QVERIFY(ShowLookupWnd("ORDERS", "", "CODE", "", "", false, true, 7, "", "", "", result));
        QCOMPARE(result, QString("O002"));
        fx.launcher()->CloseAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The other process's form closes without an answer: the wait ends with nothing.
        QTimer::singleShot(200, [&fx] { fx.launcher()->CloseAll(); });
        QVERIFY(!ShowLookupWnd("ORDERS", "", "CODE", "", "", false, true, 7, "", "", "", result));
        QVERIFY(result.isEmpty());
    }
};

QTEST_MAIN(TestLookupWnd)
#include "tst_lookupwnd.moc"
