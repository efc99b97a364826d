// The field and process rights on the orders form opened through the launcher: the
// first editor of a user who may not see it, an edit started by typing into a data-aware
// edit of a data source that edits by itself, copy down in the lines grid, and what the
// rights hide from the grid's layout, its submenu of referenced records and the form's
// check box and memo.

#include "support_navfixture.h"

#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/TOrdersFormPages.h"
#include "tests/ui/support_edittyping.h"

#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/data/rights/KxFieldRights.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXMemo.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KxDbImgEdt.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/edits/KXDbDateEdt.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridLayoutMenu.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/Field.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>

namespace {

const QString kDenied = QStringLiteral("您无%1的权限，请洽系统管理者！");

// The key of a field of the orders form's data module in the field rights.
QString fieldKey(const QString &table, const QString &field)
{
    return KxnFieldRights::FieldKey(QString::fromLatin1(kx::DataModule::staticMetaObject.className()), table, field);
}

// "FIELD=letters" lines of a table as field rights.
void denyFields(KxnFieldRights &rights, const QString &table, const QStringList &denied)
{
    for (const QString &line : denied)
        rights.SetDenied(fieldKey(table, line.section(u'=', 0, 0)), line.section(u'=', 1));
}

// Pops the grid's layout menu up as the right mouse button does and picks the command's
// item when it is enabled (else the menu is closed). Answers whether it was enabled.
bool pickFromLayoutMenu(KxnDBGrid *grid, int command)
{
    bool enabled = false;
    bool seen = false;
    QTimer::singleShot(0, grid, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *item = menu ? KxGridLayoutMenu::find(menu, command) : nullptr;
        seen = item && item->isVisible();
        enabled = seen && item->isEnabled();
        if (!menu)
            return;
        if (enabled) {
            menu->setActiveAction(item);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    const QRect cell = grid->view()->visualRect(grid->currentIndex());
    grid->PopupLayoutMenu(grid->view()->viewport()->mapToGlobal(cell.center()));
    if (!seen)
        qWarning("the layout menu did not show the command %d", command);
    return enabled;
}

QStringList lineValues(KxnQuery *lines, const char *field)
{
    QStringList out;
    for (int row = 0; row < lines->rowCount(); ++row)
        out << lines->textAt(row, lines->findField(QLatin1String(field)), false);
    return out;
}

} // namespace

class TestOrdersRights : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { SetProfile(nullptr); }

    // --- the first editor --------------------------------------------------------------------

    void editingStartsInTheFirstFieldTheUserMayUse_data()
    {
        QTest::addColumn<QString>("denied");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("codeShown");
        QTest::newRow("may not see the code, new order") << "S" << int(Qt::Key_F2) << false;
        QTest::newRow("may not see the code, edit") << "S" << int(Qt::Key_F3) << false;
        QTest::newRow("may not change the code, edit") << "E" << int(Qt::Key_F3) << true;
    }
    void editingStartsInTheFirstFieldTheUserMayUse()
    {
        QFETCH(QString, denied);
        QFETCH(int, key);
        QFETCH(bool, codeShown);
        NavOrdersFixture f(2, false);
        KxnFieldRights rights;
        rights.SetDenied(fieldKey(QStringLiteral("ORDERS"), QStringLiteral("CODE")), denied);
        QVERIFY(f.openForm());
        auto *panel = f.form->findChild<KxnPanel *>(QStringLiteral("EdtCodeHidden"));
        QCOMPARE(panel != nullptr, !codeShown);
        f.key(Qt::Key(key));
        QVERIFY(f.nav->isEditing());
        QCOMPARE(f.form->EdtCode->isVisible(), codeShown);
        if (panel)
            QVERIFY(panel->isVisible());
        // The date is the next field: editing starts there.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.form->EdtDate));
        QVERIFY(f.takeBoxes().isEmpty());
    }

    // --- edits started by typing ---------------------------------------------------------------

    void typingIntoAnEditPassesTheNavigatorsChecks_data()
    {
        QTest::addColumn<QString>("denied");    // the process's denied letters
        QTest::addColumn<QString>("creator");   // EDITORCODE of the orders, with the creator rule on
        QTest::addColumn<int>("orders");
        QTest::addColumn<QString>("control");   // "code", "customer" or "status"
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("no edit right, code") << "U" << "" << 2 << "code" << QStringList{kDenied.arg("修改")};
        QTest::newRow("no edit right, customer") << "U" << "" << 2 << "customer" << QStringList{kDenied.arg("修改")};
        QTest::newRow("no edit right, state") << "U" << "" << 2 << "status" << QStringList{kDenied.arg("修改")};
        QTest::newRow("another user's order") << "" << "bob" << 2 << "code" << QStringList{"只有制单人才可删除或修改"};
        QTest::newRow("no add right, no order yet") << "A" << "" << 0 << "code" << QStringList{kDenied.arg("新增")};
        QTest::newRow("allowed") << "" << "tom" << 2 << "code" << QStringList{};
    }
    void typingIntoAnEditPassesTheNavigatorsChecks()
    {
        QFETCH(QString, denied);
        QFETCH(QString, creator);
        QFETCH(int, orders);
        QFETCH(QString, control);
        QFETCH(QStringList, boxes);
        NavOrdersFixture f(orders, false);
        f.fx.exec("UPDATE ORDERS SET EDITORCODE=?", {creator});
        std::unique_ptr<KxnProfile> settings;
        if (!creator.isEmpty())
            settings = OrdersPanels::profile(f.fx, {{"EDITABLE", "1"}});
        KxnPrcRights rights;
        if (!denied.isEmpty())
            rights.SetDenied("101", denied);   // the orders process is number 101
        QVERIFY(f.openForm());
        f.nav->isContinueInsert = false;
        // A form whose data source keeps the default: typing starts the edit.
        f.form->DSOrders->setAutoEdit(true);
        const auto stored = [&f] {
            return f.fx.value("SELECT group_concat(CODE || CUST || IFNULL(STATUS, ''), '|') FROM ORDERS").toString();
        };
        const QString before = stored();
        QWidget *edit = control == "code"       ? static_cast<QWidget *>(f.form->EdtCode)
                        : control == "customer" ? static_cast<QWidget *>(f.form->EdtCust)
                                                : static_cast<QWidget *>(f.form->EdtStatus);
        edit->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(edit->hasFocus());
        auto *line = qobject_cast<QLineEdit *>(edit);
        if (line)
            line->selectAll();
        // One key when refused: every refused key shows the refusal again.
        typeText(edit, control == "status" ? QStringLiteral("确") : boxes.isEmpty() ? QStringLiteral("N9")
                                                                                   : QStringLiteral("N"));
        QCOMPARE(f.takeBoxes(), boxes);
        const bool allowed = boxes.isEmpty();
        QCOMPARE(f.nav->isEditing(), allowed);
        QCOMPARE(f.form->QryOrders->state() != kx::DataSetState::Browse, allowed);
        if (!allowed) {
            // Nothing changed on screen, and F7 has nothing to save.
            if (line && orders > 0)
                QVERIFY(line->text() != "N");
            f.key(Qt::Key_F7);
            QCOMPARE(stored(), before);
            QCOMPARE(f.orderCount(), orders);
            return;
        }
        // The edit is the document's, logged as the EDIT button's, and F7 saves it.
        QCOMPARE(f.log, QStringList{"U|[" + OrdersProcess::orderERI(1) + "] (订单:O001)"});
        f.key(Qt::Key_F7);
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.fx.value("SELECT CODE FROM ORDERS WHERE ERI=?", {OrdersProcess::orderERI(1)}).toString(),
                 QString("N9"));
    }

    // --- copy down -----------------------------------------------------------------------------

    void copyDownOnlyIntoColumnsTheUserMayEdit_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("denied");   // ORDERLINE "FIELD=letters"
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("values");   // the column's values afterwards
        QTest::newRow("no edit right on the price") << "PRICE" << QStringList{"PRICE=E"} << false
                                                    << QStringList{"10", "20", "30"};
        QTest::newRow("read-only line numbers") << "SERIAL" << QStringList{} << false << QStringList{"1", "2", "3"};
        QTest::newRow("quantities") << "QTY" << QStringList{"PRICE=E"} << true << QStringList{"2", "2", "2"};
    }
    void copyDownOnlyIntoColumnsTheUserMayEdit()
    {
        QFETCH(QString, column);
        QFETCH(QStringList, denied);
        QFETCH(bool, enabled);
        QFETCH(QStringList, values);
        NavOrdersFixture f(1, false);
        f.fx.exec("UPDATE ORDERLINE SET PRICE=SERIAL*10");
        f.fx.exec("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,2,'A2',4,20),(?,?,3,'A3',6,30)",
                  {OrdersProcess::lineERI(1, 2), OrdersProcess::orderERI(1), OrdersProcess::lineERI(1, 3),
                   OrdersProcess::orderERI(1)});
        KxnFieldRights rights;
        denyFields(rights, QStringLiteral("ORDERLINE"), denied);
        QVERIFY(f.openForm());
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        KxnDBGrid *grid = f.form->GridLines;
        f.form->QryLines->first();
        QVERIFY(grid->setFocusedColumn(grid->columnByFieldName(column)));
        QCOMPARE(pickFromLayoutMenu(grid, KxnDBGrid::cmdCopyDown), enabled);
        // The command itself, as a host's code may run it, does no more than the menu.
        grid->DoLayoutCommand(KxnDBGrid::cmdCopyDown);
        QCOMPARE(lineValues(f.form->QryLines, column.toLatin1()), values);
        // Saved with the POST button (the menu closed, the keyboard's focus went with it).
        f.nav->Button(kxdbnvPost)->click();
        QCOMPARE(f.state(), 1);
        QCOMPARE(f.fx.value("SELECT group_concat(V, ',') FROM (SELECT CAST(" + column
                            + " AS INTEGER) AS V FROM ORDERLINE ORDER BY SERIAL)")
                     .toString(),
                 values.join(u','));
    }

    // The lines' tree page shows no more of a line than the grid does.
    void theTreePageHidesWhatTheGridHides_data()
    {
        QTest::addColumn<QStringList>("denied");   // ORDERLINE "FIELD=letters"
        QTest::addColumn<bool>("qtyShown");
        QTest::newRow("quantity denied S") << QStringList{"QTY=S"} << false;
        QTest::newRow("quantity denied E") << QStringList{"QTY=E"} << true;
    }
    void theTreePageHidesWhatTheGridHides()
    {
        QFETCH(QStringList, denied);
        QFETCH(bool, qtyShown);
        NavOrdersFixture f(1, false);
        f.fx.exec("UPDATE ORDERLINE SET QTY=4321");
        KxnFieldRights rights;
        denyFields(rights, QStringLiteral("ORDERLINE"), denied);
        QVERIFY(f.openForm());
        QCOMPARE(f.form->GridLines->columnByFieldName("QTY")->visible(), qtyShown);
        f.form->PagesLines->setCurrentWidget(f.form->TreeLines);
        QTreeWidget *tree = f.form->TreeLines;
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *item = tree->topLevelItem(0);
        QCOMPARE(item->text(0), QString("ITEM-1"));
        QCOMPARE(item->childCount(), 1);
        QCOMPARE(item->child(0)->text(1), QString("1"));
        QCOMPARE(tree->isColumnHidden(2), !qtyShown);
        QCOMPARE(item->text(2), qtyShown ? QString("4321") : QString());
        QCOMPARE(item->child(0)->text(2).isEmpty(), !qtyShown);
    }

    // --- what the rights hide --------------------------------------------------------------------

    void aFieldWithoutAColumnIsHiddenFromTheReferencedRecords_data()
    {
        QTest::addColumn<QStringList>("denied");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("may see the item") << QStringList{} << QStringList{"品号 - ITEM-1"};
        QTest::newRow("may not see the item") << QStringList{"ITEM=S"} << QStringList{};
    }
    void aFieldWithoutAColumnIsHiddenFromTheReferencedRecords()
    {
        QFETCH(QStringList, denied);
        QFETCH(QStringList, items);
        NavOrdersFixture f(1, false);
        f.fx.execRepository("INSERT INTO P_XML VALUES (?,?)",
                            {QStringLiteral("SCHEMA_ORDERLINE"),
                             QByteArray("<ORDERLINE><FD><ITEM TP=\"C\" LN=\"20\" DM=\"PRODCODE\"/></FD>"
                                        "<DM><PRODCODE><RT TB=\"PRODUCT\" FD=\"CODE\"/></PRODCODE></DM></ORDERLINE>")});
        // The lines grid without the item's column, its fields not following the columns.
        f.fx.launcher()->OnProcessCreated = [](KxnLauncher *, KxnProcess *p) {
            if (auto *form = qobject_cast<TOrdersForm *>(p->Form())) {
                form->GridLines->deleteColumn(form->GridLines->columnByFieldName("ITEM"));
                form->GridLines->SetKXBrwPnlTmplate(false);
            }
        };
        KxnFieldRights rights;
        denyFields(rights, QStringLiteral("ORDERLINE"), denied);
        QVERIFY(f.openForm());
        KxnDBGrid *grid = f.form->GridLines;
        grid->UpdateLayoutMenu();
        QStringList shown;
        for (const QAction *a : grid->foreignMenu()->actions())
            shown << a->text();
        QCOMPARE(shown, items);
        QCOMPARE(grid->foreignMenu()->menuAction()->isVisible(), !items.isEmpty());
    }

    void aColumnHiddenByRightsShowsAgainOnceTheRightIsGranted()
    {
        NavOrdersFixture f(1, false);
        {
            KxnFieldRights rights;
            denyFields(rights, QStringLiteral("ORDERLINE"), {"QTY=S"});
            QVERIFY(f.openForm());
            QVERIFY(!f.form->GridLines->columnByFieldName("QTY")->visible());
            f.form->GridLines->DoLayoutCommand(KxnDBGrid::cmdSaveLayout);
            QVERIFY(f.form->close());
            QTRY_COMPARE(f.fx.launcher()->ProcessCount(), 0);
        }
        QVERIFY(f.openForm());
        QVERIFY(f.form->GridLines->columnByFieldName("QTY")->visible());
        QVERIFY(f.form->GridLines->visibleColumns().contains(f.form->GridLines->columnByFieldName("QTY")));
    }

    void aSavedLayoutNeitherGroupsNorSortsByAHiddenField()
    {
        NavOrdersFixture f(1, false);
        f.fx.exec("INSERT INTO ORDERLINE (ERI,MASTERI,SERIAL,ITEM,QTY,PRICE) VALUES (?,?,2,'A2',4,20)",
                  {OrdersProcess::lineERI(1, 2), OrdersProcess::orderERI(1)});
        QVERIFY(f.openForm());
        KxnDBGrid *grid = f.form->GridLines;
        grid->SetShowGroupPanel(true);
        grid->setGroupFields({"QTY"});
        grid->setSortField("PRICE", Qt::DescendingOrder);
        grid->DoLayoutCommand(KxnDBGrid::cmdSaveLayout);
        QVERIFY(f.form->close());
        QTRY_COMPARE(f.fx.launcher()->ProcessCount(), 0);

        KxnFieldRights rights;
        denyFields(rights, QStringLiteral("ORDERLINE"), {"QTY=S", "PRICE=S"});
        QVERIFY(f.openForm());
        grid = f.form->GridLines;
        QVERIFY(grid->ShowGroupPanel());   // the rest of the layout is read
        QCOMPARE(grid->groupFields(), QStringList());
        QCOMPARE(grid->sortField(), QString());
        QCOMPARE(grid->view()->header()->sortIndicatorSection(), -1);
        // The rows are plain lines: no group row shows a hidden quantity.
        QCOMPARE(grid->view()->model()->rowCount(), 2);
        QVERIFY(!grid->view()->model()->hasChildren(grid->view()->model()->index(0, 0)));
    }

    void theCheckBoxAndTheMemoHideFieldsTheUserMayNotSee_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("urgency") << "URGENT";
        QTest::newRow("note") << "NOTE";
    }
    void theCheckBoxAndTheMemoHideFieldsTheUserMayNotSee()
    {
        QFETCH(QString, field);
        NavOrdersFixture f(1, false);
        f.fx.exec("UPDATE ORDERS SET URGENT=1");
        KxnFieldRights rights;
        denyFields(rights, QStringLiteral("ORDERS"), {field + "=S"});
        QVERIFY(f.openForm());
        QWidget *control = f.form->EditorOf(field);
        QVERIFY(control);
        QVERIFY(control->isHidden());
        auto *panel = f.form->findChild<KxnPanel *>(control->objectName() + "Hidden");
        QVERIFY(panel);
        QCOMPARE(panel->caption(), QString("-"));
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        // The order's head is in sight now: the panel in the control's place.
        QVERIFY(panel->isVisible());
        QVERIFY(!control->isVisible());
    }

    // A column the user may see but not change ("E" denied) is drawn in the scheme's colour
    // for cells the user cannot type into, in the selected current row too; a column the
    // user may change shows there in the highlight's font colour.
    void aColumnReadOnlyByRightsIsDrawnReadOnlyInTheSelectedRow_data()
    {
        QTest::addColumn<QString>("denied");
        QTest::addColumn<QString>("typed");   // a column the user may change
        QTest::newRow("quantity") << "QTY" << "PRICE";
        QTest::newRow("price") << "PRICE" << "QTY";
        QTest::newRow("item") << "ITEM" << "QTY";
    }
    void aColumnReadOnlyByRightsIsDrawnReadOnlyInTheSelectedRow()
    {
        QFETCH(QString, denied);
        QFETCH(QString, typed);
        NavOrdersFixture f(1, false);
        KxnFieldRights rights;
        denyFields(rights, QStringLiteral("ORDERLINE"), {denied + "=E"});
        QVERIFY(f.openForm());
        KxnDBGrid *grid = f.form->GridLines;
        f.form->Panels->Control->setCurrentIndex(2);   // the order's own page: head and lines
        f.form->PagesLines->setCurrentWidget(grid);
        QTRY_VERIFY(grid->view()->isVisible());
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        QVERIFY(!grid->isColumnEditable(grid->columnByFieldName(denied)));
        QVERIFY(grid->isColumnEditable(grid->columnByFieldName(typed)));
        // The current cell elsewhere: the row is selected, the cells looked at are not focused.
        QVERIFY(grid->setFocusedColumn(grid->columnByFieldName("SERIAL")));
        QVERIFY(grid->view()->selectionModel()->isRowSelected(0, QModelIndex()));
        const QImage shot = grid->view()->viewport()->grab().toImage();
        const auto textColour = [&](const QString &field) {
            const QModelIndex cell = grid->view()->model()->index(0, grid->sectionOf(grid->columnByFieldName(field)));
            const QRect r = grid->view()->visualRect(cell).adjusted(2, 2, -2, -2);
            QColor darkest(Qt::white);
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (const QColor c = shot.pixelColor(x, y); c.lightness() < darkest.lightness())
                        darkest = c;
            return darkest;
        };
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
        };
        const QColor readOnly = grid->schemeColor(kxcGrdFontReadOnly);
        const QColor highlight = grid->schemeColor(kxcGrdHighFont);
        const QColor deniedColour = textColour(denied);
        const QColor typedColour = textColour(typed);
        QVERIFY2(distance(deniedColour, readOnly) < distance(deniedColour, highlight), qPrintable(deniedColour.name()));
        QVERIFY2(distance(typedColour, highlight) < distance(typedColour, readOnly), qPrintable(typedColour.name()));
    }

    // A control hidden because the user may not see its field holds no value, not even in
    // its hidden text: neither when the form opens, nor on another record, nor while the
    // order is being edited.
    void aControlHiddenByRightsHoldsNoValue_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("code edit") << "CODE";
        QTest::newRow("amount edit") << "AMOUNT";
        QTest::newRow("customer edit") << "CUST";
        QTest::newRow("date edit") << "ORDDATE";
        QTest::newRow("status") << "STATUS";
        QTest::newRow("urgency") << "URGENT";
        QTest::newRow("note") << "NOTE";
    }
    void aControlHiddenByRightsHoldsNoValue()
    {
        QFETCH(QString, field);
        NavOrdersFixture f(2, false);
        f.fx.exec("UPDATE ORDERS SET URGENT=1, STATUS='1'");
        KxnFieldRights rights;
        denyFields(rights, QStringLiteral("ORDERS"), {field + "=S"});
        QVERIFY(f.openForm());
        QWidget *control = f.form->EditorOf(field);
        QVERIFY(control);
        QVERIFY(control->isHidden());
        QVERIFY(!f.form->QryOrders->findField(field)->asString().isEmpty());
        const auto held = [control]() -> QString {
            if (auto *line = qobject_cast<QLineEdit *>(control))
                return line->text();
            if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
                return memo->toPlainText();
            if (auto *memo = qobject_cast<QTextEdit *>(control))
                return memo->toPlainText();
            if (auto *box = qobject_cast<QComboBox *>(control))
                return box->currentText();
            if (auto *check = qobject_cast<QAbstractButton *>(control))
                return check->isChecked() ? QStringLiteral("checked") : QString();
            return QStringLiteral("?");
        };
        QCOMPARE(held(), QString());
        f.form->QryOrders->next();
        QCOMPARE(held(), QString());
        f.key(Qt::Key_F3);
        QVERIFY(f.nav->isEditing());
        QCOMPARE(held(), QString());
    }
};

QTEST_MAIN(TestOrdersRights)
#include "tst_ordersrights.moc"
