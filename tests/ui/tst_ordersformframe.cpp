// The orders form opened through the launcher as a top-level window and as a sub-window
// of a host's MDI area: what its controls find of their form is the form either way, never
// the host's main window. The warehouse right of the grid and the button edit, the layout
// sections of the grid and the tree list, and the caption button's "视窗放大/还原".

#include "support_navfixture.h"

#include "tests/support/process/OrdersPanels.h"
#include "tests/ui/support_edittyping.h"

#include "framework/data/rights/KxPrcRights.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridDelegate.h"
#include "framework/ui/grid/KxGridLayoutFiles.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/IniFile.h"

#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QtTest>

namespace {

// The host's main window with its MDI area; the orders form opens in it while it lives.
struct OrdersHost
{
    QMainWindow window;
    QMdiArea *area = new QMdiArea;

    OrdersHost()
    {
        window.setObjectName(QStringLiteral("HostWindow"));
        area->setObjectName(QStringLiteral("HostArea"));
        window.setCentralWidget(area);
        window.resize(900, 700);
        window.show();
    }
};

// Opens the orders form, inside the host's MDI area when there is a host.
bool openOrders(NavOrdersFixture &f, std::unique_ptr<OrdersHost> &host, bool mdi)
{
    if (mdi && !host) {
        host = std::make_unique<OrdersHost>();
        if (!QTest::qWaitForWindowActive(&host->window))
            return false;
    }
    f.fx.launcher()->SetMdiArea(mdi ? host->area : nullptr);
    if (!f.openForm())
        return false;
    return !mdi || qobject_cast<QMdiSubWindow *>(f.form->parentWidget()) != nullptr;
}

void closeOrders(NavOrdersFixture &f)
{
    f.boxes.answerWith = [](const KxMsgBoxRequest &) { return 7; };   // an edit is dropped
    f.fx.launcher()->CloseAll();
    QTRY_COMPARE(f.fx.launcher()->ProcessCount(), 0);
}

// Types into the focused cell of the grid as a person does, then presses Enter.
bool typeIntoCell(KxnDBGrid *grid, const QString &text)
{
    grid->editCurrent();
    auto *delegate = qobject_cast<KxGridDelegate *>(grid->view()->itemDelegate());
    auto *editor = delegate ? qobject_cast<QLineEdit *>(delegate->openEditor()) : nullptr;
    if (!editor)
        return false;
    editor->selectAll();
    typeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
}

} // namespace

class TestOrdersFormFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void warehouseRightHoldsWhereverTheFormIs_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("control");   // "grid" or "edit"
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("window, grid, not staffed") << false << "grid" << "W2" << false;
        QTest::newRow("MDI, grid, not staffed") << true << "grid" << "W2" << false;
        QTest::newRow("MDI, grid, staffed") << true << "grid" << "W1" << true;
        QTest::newRow("window, button edit, not staffed") << false << "edit" << "W2" << false;
        QTest::newRow("MDI, button edit, not staffed") << true << "edit" << "W2" << false;
        QTest::newRow("MDI, button edit, staffed") << true << "edit" << "W1" << true;
    }
    void warehouseRightHoldsWhereverTheFormIs()
    {
        QFETCH(bool, mdi);
        QFETCH(QString, control);
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        NavOrdersFixture f(1, false);
        OrdersPanels::seed(f.fx);
        OrdersPanels::addWarehouses(f.fx);   // tom is staffed to W1 only
        KxnPrcRights rights;
        rights.SetDenied("101", "G");   // no process registry: the orders process has the number of its P_PRC row
        // The customer holds a warehouse code on this form, so the orders tom may list are
        // those of his warehouse from the first opening on.
        f.fx.exec("UPDATE ORDERS SET CUST='W1'");
        // The item's code and the customer take warehouse codes on this form.
        f.fx.launcher()->OnProcessCreated = [](KxnLauncher *, KxnProcess *p) {
            if (auto *form = qobject_cast<TOrdersForm *>(p->Form())) {
                form->QryLines->SetDomains({"ITEM=GWNCODE", "QTY=QUANTITY", "PRICE=PRICE"});
                form->QryOrders->SetDomains({"CUST=GWNCODE", "STATUS=ORDSTATUS"});
            }
        };
        std::unique_ptr<OrdersHost> host;
        QVERIFY(openOrders(f, host, mdi));
        f.nav->isContinueInsert = false;
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        const QString refusal = QStringLiteral("输入仓库不合法或没有取得仓库:%1的操作权限!").arg(code);
        if (control == "grid") {
            KxnDBGrid *grid = f.form->GridLines;
            f.form->PagesLines->setCurrentWidget(grid);
            f.form->QryLines->first();
            QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("ITEM")));
            QVERIFY(typeIntoCell(grid, code));
            QCOMPARE(f.takeBoxes(), accepted ? QStringList() : QStringList{refusal});
            QCOMPARE(f.form->QryLines->findField("ITEM")->asString(), accepted ? code : QString("ITEM-1"));
        } else {
            KxnDbBtnEdit *edit = f.form->EdtCust;
            edit->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(edit->hasFocus());
            edit->selectAll();
            typeText(edit, code);
            f.form->EdtAmount->setFocus(Qt::TabFocusReason);   // leaving stores the code
            if (accepted) {
                QTRY_COMPARE(f.form->QryOrders->findField("CUST")->asString(), code);
                QCOMPARE(f.takeBoxes(), QStringList());
            } else {
                // Shown once the focus has moved; the edit takes it back.
                QTRY_VERIFY(!f.boxes.requests.isEmpty());
                QCOMPARE(f.takeBoxes(), QStringList{refusal});
                QTRY_VERIFY(edit->hasFocus());
                QCOMPARE(f.form->QryOrders->findField("CUST")->asString(), QString("W1"));
            }
        }
        closeOrders(f);
    }

    // Copy down puts the value into the rows below only as typing it there would.
    void copyDownMeetsTheWarehouseRight_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("code");   // on the first line; the second holds the other warehouse
        QTest::addColumn<bool>("accepted");
        QTest::newRow("window, not staffed") << false << "W2" << false;
        QTest::newRow("MDI, not staffed") << true << "W2" << false;
        QTest::newRow("MDI, staffed") << true << "W1" << true;
    }
    void copyDownMeetsTheWarehouseRight()
    {
        QFETCH(bool, mdi);
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        const QString other = code == "W1" ? QStringLiteral("W2") : QStringLiteral("W1");
        NavOrdersFixture f(1, false);
        OrdersPanels::seed(f.fx);
        OrdersPanels::addWarehouses(f.fx);   // tom is staffed to W1 only
        f.fx.exec("UPDATE ORDERLINE SET ITEM=?", {code});
        f.fx.exec("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,2,?,4,20)",
                  {OrdersProcess::lineERI(1, 2), OrdersProcess::orderERI(1), other});
        KxnPrcRights rights;
        rights.SetDenied("101", "G");
        f.fx.launcher()->OnProcessCreated = [](KxnLauncher *, KxnProcess *p) {
            if (auto *form = qobject_cast<TOrdersForm *>(p->Form()))
                form->QryLines->SetDomains({"ITEM=GWNCODE", "QTY=QUANTITY", "PRICE=PRICE"});
        };
        std::unique_ptr<OrdersHost> host;
        QVERIFY(openOrders(f, host, mdi));
        f.nav->isContinueInsert = false;
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        KxnDBGrid *grid = f.form->GridLines;
        f.form->PagesLines->setCurrentWidget(grid);
        f.form->QryLines->first();
        QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("ITEM")));
        grid->DoLayoutCommand(KxnDBGrid::cmdCopyDown);
        const QString refusal = QStringLiteral("输入仓库不合法或没有取得仓库:%1的操作权限!").arg(code);
        QCOMPARE(f.takeBoxes(), accepted ? QStringList() : QStringList{refusal});
        const QString expected = code + u',' + (accepted ? code : other);
        f.nav->Button(kxdbnvPost)->click();
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.takeBoxes(), QStringList());
        QCOMPARE(f.fx.value("SELECT group_concat(ITEM, ',') FROM (SELECT ITEM FROM ORDERLINE ORDER BY SERIAL)").toString(),
                 expected);
        closeOrders(f);
    }

    void layoutSectionsAreNamedByTheForm_data()
    {
        QTest::addColumn<QString>("control");   // "grid" or "tree"
        QTest::addColumn<bool>("savedInMdi");
        QTest::newRow("grid saved in the MDI area") << "grid" << true;
        QTest::newRow("grid saved in a window") << "grid" << false;
        QTest::newRow("tree list saved in the MDI area") << "tree" << true;
        QTest::newRow("tree list saved in a window") << "tree" << false;
    }
    void layoutSectionsAreNamedByTheForm()
    {
        QFETCH(QString, control);
        QFETCH(bool, savedInMdi);
        const bool grid = control == "grid";
        NavOrdersFixture f(1, false);
        std::unique_ptr<OrdersHost> host;
        QVERIFY(openOrders(f, host, savedInMdi));
        // A width of the first column, saved with the layout.
        if (grid) {
            f.form->GridLines->columnByFieldName("ITEM")->setWidth(177);
            f.form->GridLines->SaveLayout();
        } else {
            f.form->PagesLines->setCurrentWidget(f.form->TreeLines);
            f.form->TreeLines->header()->resizeSection(0, 177);
            f.form->TreeLines->SaveLayout();
        }
        const KxGridLayoutFiles::Kind kind = grid ? KxGridLayoutFiles::grid() : KxGridLayoutFiles::treeList();
        const QString name = grid ? QStringLiteral("GridLines") : QStringLiteral("TreeLines");
        const QString folder = KxGridLayoutFiles::userFolder();
        QCOMPARE(IniFile(folder + kind.layoutFile).readSections(), QStringList{"OrdersForm." + name});
        QCOMPARE(IniFile(folder + kind.propFile).readSections(), QStringList{"OrdersForm_" + name});
        closeOrders(f);
        // The other way of opening the form reads the same layout.
        QVERIFY(openOrders(f, host, !savedInMdi));
        if (grid) {
            QCOMPARE(f.form->GridLines->columnByFieldName("ITEM")->width(), 177);
        } else {
            QCOMPARE(f.form->TreeLines->header()->sectionSize(0), 177);
        }
        closeOrders(f);
    }

    // A stored layout a few pixels high, or placed off every screen (or outside the MDI
    // area), reopens the form whole inside the area it is shown in, at a usable size.
    void aStoredLayoutReopensInView_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::addColumn<QString>("stored");   // "tiny" or "away"
        QTest::newRow("window, tiny height at the bottom") << false << "tiny";
        QTest::newRow("window, off every screen") << false << "away";
        QTest::newRow("MDI, tiny height at the bottom") << true << "tiny";
        QTest::newRow("MDI, outside the area") << true << "away";
    }
    void aStoredLayoutReopensInView()
    {
        QFETCH(bool, mdi);
        QFETCH(QString, stored);
        NavOrdersFixture f(1, false);
        f.fx.sys()->IsRestoreFormLayout = true;
        std::unique_ptr<OrdersHost> host;
        QVERIFY(openOrders(f, host, mdi));
        const QString file = f.form->LayoutFileName();
        closeOrders(f);
        const QRect area = mdi ? host->area->viewport()->rect()
                               : QGuiApplication::primaryScreen()->availableGeometry();
        const QRect layout = stored == "tiny" ? QRect(area.left() + 20, area.bottom() - 3, 700, 4)
                                              : QRect(area.right() + 3000, area.top() - 4000, 700, 500);
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        {
            IniFile ini(file);
            ini.writeInteger("OrdersForm", "Left", layout.left());
            ini.writeInteger("OrdersForm", "Top", layout.top());
            ini.writeInteger("OrdersForm", "Width", layout.width());
            ini.writeInteger("OrdersForm", "Height", layout.height());
        }
        QVERIFY(openOrders(f, host, mdi));
        QWidget *frame = mdi ? f.form->parentWidget() : static_cast<QWidget *>(f.form);
        const QRect shown = mdi ? frame->geometry() : frame->frameGeometry();
        QVERIFY2(area.contains(shown), qPrintable(QString("%1,%2 %3x%4").arg(shown.x()).arg(shown.y())
                                                      .arg(shown.width()).arg(shown.height())));
        QVERIFY2(frame->height() >= 160, qPrintable(QString::number(frame->height())));
        QVERIFY(frame->height() >= frame->minimumSizeHint().height() || frame->height() == area.height());
        closeOrders(f);
    }

    // A layout that cannot be saved is said in one Chinese box naming the file, not its path.
    void aLayoutThatCannotBeSavedIsSaidInChinese()
    {
        NavOrdersFixture f(1, false);
        std::unique_ptr<OrdersHost> host;
        QVERIFY(openOrders(f, host, false));
        const QString file = f.form->LayoutFileName();
        const QString folder = QFileInfo(file).absolutePath();
        // A plain file where the user's folder should be: the folder cannot be made.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto unblock = qScopeGuard([&] { QFile::remove(folder); });
        f.takeBoxes();
        QAction *item = nullptr;
        for (QAction *a : f.nav->CaptionButton()->processMenu()->actions())
            if (a->text() == "储存视窗位置")
                item = a;
        QVERIFY(item);
        item->trigger();
        const QStringList boxes = f.takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QString text = boxes.first();
        QVERIFY2(text.contains("OrdersForm.ini"), qPrintable(text));
        QVERIFY2(!text.contains(folder) && !text.contains(QFileInfo(folder).fileName() + "/"), qPrintable(text));
        text.remove("OrdersForm.ini");
        QVERIFY2(!text.contains(QRegularExpression("[A-Za-z]")), qPrintable(text));
        QFile::remove(folder);
        closeOrders(f);
    }

    void theWindowItemMaximisesTheForm_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::newRow("window") << false;
        QTest::newRow("MDI area") << true;
    }
    void theWindowItemMaximisesTheForm()
    {
        QFETCH(bool, mdi);
        NavOrdersFixture f(1, false);
        std::unique_ptr<OrdersHost> host;
        QVERIFY(openOrders(f, host, mdi));
        QWidget *frame = mdi ? f.form->parentWidget() : static_cast<QWidget *>(f.form);
        QAction *item = f.nav->CaptionButton()->windowItem();
        QCOMPARE(item->text(), QString("视窗放大/还原"));
        QVERIFY(!frame->isMaximized());
        item->trigger();
        QTRY_VERIFY(frame->isMaximized());
        if (host)
            QVERIFY(!host->window.isMaximized());
        item->trigger();
        QTRY_VERIFY(!frame->isMaximized());
        if (host)
            QVERIFY(!host->window.isMaximized());
        closeOrders(f);
    }
};

QTEST_MAIN(TestOrdersFormFrame)
#include "tst_ordersformframe.moc"
