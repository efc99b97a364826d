// The data-aware button edit: its code lookup by typing (the grid's statement and list),
// its keys, its lookup window by button and Shift+F4, and the checks of a typed value.
#include "tests/ui/support_editfixture.h"
#include "tests/ui/support_edittyping.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/edits/KxEditTypeAhead.h"
#include "framework/ui/edits/KxLookupHook.h"
#include "framework/ui/grid/KxTypeAheadPopup.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QAction>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// Parented to the window in init; the orders query is opened on it, and the data source is created
// under it.
class TBtnEditOrdersDM : public kx::DataModule
{
    Q_OBJECT
public:
    using kx::DataModule::DataModule;
};

// The process a form belongs to, as the launcher's processes publish it.
class TBtnEditProcess : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name MEMBER name)
public:
    // The process name read through the form's Process property; warehouseRight relies on it being
    // SALEORD.
    QString name = QStringLiteral("SALEORD");
};

// A form that publishes its process, as a framework form does.
class TBtnEditForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject *Process MEMBER process)
public:
    // Null except in warehouseRight, which points it at a process object living only for that
    // test.
    QObject *process = nullptr;
};

} // namespace

// Each test builds a window holding the button edit bound to the orders query's CUSTCODE and a
// line edit to move the focus to, with tom logged in and typing lookup at level 1.
class TestKxDbBtnEdit : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> m_fx;
    std::unique_ptr<KxMsgBoxRecorder> m_boxes;
    // The data module and both edits are children of this window, so resetting it frees them
    // together.
    std::unique_ptr<TBtnEditForm> m_window;
    KxnQuery *m_q = nullptr;
    kx::DataSource *m_src = nullptr;
    KxnDbBtnEdit *m_edit = nullptr;
    QLineEdit *m_other = nullptr;

    // Null whenever no typing lookup is running; tests check its absence to see that a run ended.
    KxTypeAheadPopup *list() const { return m_edit->typeAhead()->popup(); }
    QStringList listed() const
    {
        QStringList out;
        // list() is tested on every pass, so the result is empty when no list exists.
        for (int r = 0; list() && r < list()->model()->rowCount(); ++r)
            out << list()->model()->index(r, 0).data().toString();
        return out;
    }
    void focusEdit()
    {
        m_edit->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(m_edit->hasFocus());
        // Selecting all lets the typed text replace the current value.
        m_edit->selectAll();
    }
    void leave()
    {
        // The edit checks and stores its text when the focus leaves it, and this is how the tests
        // make that happen.
        m_other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(m_other->hasFocus());
    }
    // The field's value, not the edit's text: until the edit is left, it keeps the fixture's
    // O'Brien.
    QString stored() const { return m_q->findField("CUSTCODE")->asString(); }

private Q_SLOTS:
    void init()
    {
        m_fx = std::make_unique<EditFixture>();
        QVERIFY(m_fx->ready());
        m_fx->exec("ALTER TABLE CUSTOMER ADD CNAME VARCHAR(40)");
        m_fx->exec("ALTER TABLE CUSTOMER ADD GCODE VARCHAR(10)");
        m_fx->exec("ALTER TABLE CUSTOMER ADD ZJM VARCHAR(10)");
        // O'Brien is written with a doubled quote. A1 and A10 belong to no group, B02 is in G1 and
        // XA1 is in G2.
        m_fx->exec("UPDATE CUSTOMER SET CNAME='奥布莱恩', ZJM='ABLE' WHERE CODE='O''Brien'");
        m_fx->exec("UPDATE CUSTOMER SET CNAME='北二', ZJM='BE', GCODE='G1' WHERE CODE='B02'");
        m_fx->exec("INSERT INTO CUSTOMER (CODE,CNAME,GCODE,ZJM) VALUES ('A10','甲十','','JS'),('A1','甲一','','JY'),"
                   "('XA1','别组','G2','BZ')");
        // tom is a member of G1 only, which decides which grouped customers his list may show.
        m_fx->exec("CREATE TABLE EMPGROUP2 (GCODE VARCHAR(10), CODE VARCHAR(20))");
        m_fx->exec("INSERT INTO EMPGROUP2 VALUES ('G1','tom')");
        m_fx->exec("CREATE TABLE GODOWN (ERI VARCHAR(16), CODE VARCHAR(10))");
        m_fx->exec("CREATE TABLE GWNSTAFF (MASTERI VARCHAR(16), STAFF VARCHAR(20))");
        // tom is staffed only to warehouse W01, whose ERI is G1.
        m_fx->exec("INSERT INTO GODOWN VALUES ('G1','W01'),('G2','W02')");
        m_fx->exec("INSERT INTO GWNSTAFF VALUES ('G1','tom')");
        m_fx->sys()->LoginUserId = "tom";
        // Level 1 turns typing lookup on; noLookupWithoutCodeDomainLevelOrEdit shows that 0 turns
        // it off.
        m_fx->sys()->TypeAheadLevel = 1;
        m_boxes = std::make_unique<KxMsgBoxRecorder>(6);
        m_window = std::make_unique<TBtnEditForm>();
        m_window->resize(420, 300);
        auto *dm = new TBtnEditOrdersDM(m_window.get());
        m_q = m_fx->openOrders(dm);
        // With the CUSTCODE domain, the field is a code looked up in CUSTOMER.
        m_q->SetDomains({"STATUS=ORDSTATUS", "CUSTCODE=CUSTCODE"});
        m_src = new kx::DataSource(dm);
        m_src->setDataSet(m_q);
        m_edit = new KxnDbBtnEdit(m_window.get());
        m_edit->setObjectName("edtCust");
        m_edit->setGeometry(20, 20, 160, 20);
        m_edit->setDataSource(m_src);
        m_edit->setDataField("CUSTCODE");
        m_other = new QLineEdit(m_window.get());
        m_other->setGeometry(240, 20, 100, 20);
        m_window->show();
        m_window->activateWindow();
        // The window must be active for the focus-driven steps to work.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        SetLookupControlValueHandler({});
        // The window goes before the fixture, so the edit and its source are freed before the
        // database.
        m_window.reset();
        m_boxes.reset();
        m_fx.reset();
    }

    // --- type-ahead ----------------------------------------------------------------------------

    void typingListsAndLeavingStoresTheFirstCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QString>("stored");
        // A1 matches exactly and comes first, then A10 and XA1, which contain it.
        QTest::newRow("an exact code before a longer one") << "a1" << QStringList{"A1", "A10", "XA1"} << "A1";
        // "a" is in the codes A1, A10 and XA1 and in O'Brien's mnemonic ABLE, but not in B02's BE.
        QTest::newRow("part of a code, or of a mnemonic") << "a" << QStringList{"A1", "A10", "XA1", "O'Brien"} << "A1";
        // Found in B02's name 北二.
        QTest::newRow("a name") << "北" << QStringList{"B02"} << "B02";
        QTest::newRow("a quote typed") << "o'b" << QStringList{"O'Brien"} << "O'Brien";
        QTest::newRow("an injection shows no other group's row")
            << "%') OR GCODE='G2' OR ('" << QStringList{} << "";
        // An empty list leads to the refusal branch below.
        QTest::newRow("nothing matches") << "zz" << QStringList{} << "";
    }
    void typingListsAndLeavingStoresTheFirstCode()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        // XA1 is put in no group, so tom sees it; the injection row moves it to G2, so only a
        // widened statement could list it.
        m_fx->exec("UPDATE CUSTOMER SET GCODE='' WHERE CODE='XA1'"); // in no group: anyone's
        if (QTest::currentDataTag() == QByteArray("an injection shows no other group's row"))
            m_fx->exec("UPDATE CUSTOMER SET GCODE='G2' WHERE CODE='XA1'");
        const QString before = stored();
        focusEdit();
        typeText(m_edit, typed);
        QCOMPARE(m_q->state(), kx::DataSetState::Edit);
        QTRY_VERIFY(list() && list()->isVisible()); // the list shows when its rows arrive
        QCOMPARE(listed(), found);
        // The list sits under the edit, with the button edit's size.
        QCOMPARE(list()->size(), KxTypeAheadPopup::editSize(1));
        // The list's top lies one pixel below the edit's bottom.
        QCOMPARE(list()->y(), m_edit->geometry().bottom() + 1);
        leave();
        if (found.isEmpty()) {
            // A text that matches nothing is refused, naming it, and stays to be corrected.
            // (The edit holds the field's size of what was typed.)
            QVERIFY(!m_edit->text().isEmpty() && typed.startsWith(m_edit->text()));
            QTRY_COMPARE(m_boxes->requests.size(), 1);
            QCOMPARE(m_boxes->requests.first().text,
                     QStringLiteral("输入的代号不存在:%1，请修正或按 Esc 键放弃!").arg(m_edit->text()));
            QCOMPARE(stored(), before);
            QTRY_VERIFY(m_edit->hasFocus());
            return;
        }
        // The first listed code is the one stored.
        QTEST(stored(), "stored");
        QVERIFY(!list()); // freed with the run
    }

    void aGroupsCustomersAreListedToItsMembersOnly()
    {
        // B02 moves into G2, a group tom is not in.
        m_fx->exec("UPDATE CUSTOMER SET GCODE='G2' WHERE CODE='B02'");
        focusEdit();
        typeText(m_edit, "b");
        QTRY_COMPARE(listed(), QStringList({"O'Brien"})); // "b" in its code; B02 is group G2's now
    }

    void downInAnEmptyEditListsEveryPermittedRecord()
    {
        focusEdit();
        // Backspace removes the selected text, leaving the edit empty.
        pressKey(m_edit, Qt::Key_Backspace); // empty now, the order being edited
        QCOMPARE(m_edit->text(), QString());
        pressKey(m_edit, Qt::Key_Down);
        // Lists every customer tom may see, leaving out XA1 of G2.
        QCOMPARE(listed(), QStringList({"A1", "A10", "B02", "O'Brien"}));
        QTRY_VERIFY(list()->table()->hasFocus());
        QCOMPARE(list()->table()->currentIndex().row(), 0);
        // Down moves in the list, Enter takes that code.
        QTest::keyClick(list()->table(), Qt::Key_Down);
        // Down moves to row 1, A10, and Return takes it, with the cursor placed after its three
        // characters.
        QTest::keyClick(list()->table(), Qt::Key_Return);
        QTRY_VERIFY(m_edit->hasFocus());
        QCOMPARE(m_edit->text(), QString("A10"));
        QCOMPARE(m_edit->cursorPosition(), 3);
        QTRY_VERIFY(!list());
        leave();
        QCOMPARE(stored(), QString("A10"));
    }

    void downWithTheListOpenTakesTheFocusIntoIt()
    {
        focusEdit();
        typeText(m_edit, "a");
        pressKey(m_edit, Qt::Key_Down);
        QTRY_VERIFY(list()->table()->hasFocus());
        QVERIFY(list()->isVisible()); // the edit's leaving did not end the run
        QCOMPARE(stored(), QString("O'Brien")); // and wrote nothing yet
        // Up on the first row: back into the edit, the typed text still there.
        QTest::keyClick(list()->table(), Qt::Key_Up);
        QTRY_VERIFY(m_edit->hasFocus());
        QCOMPARE(m_edit->text(), QString("a"));
        // A click in the list takes that row's code.
        pressKey(m_edit, Qt::Key_Down);
        QTableView *table = list()->table();
        // Here XA1 is still in G2, so "a" lists only three rows.
        QCOMPARE(listed(), QStringList({"A1", "A10", "O'Brien"}));
        // Row 1 is A10.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 0)).center());
        QTRY_COMPARE(m_edit->text(), QString("A10"));
        QTRY_VERIFY(m_edit->hasFocus());
        leave();
        QCOMPARE(stored(), QString("A10"));
    }

    void enterTakesTheListsCurrentCode()
    {
        focusEdit();
        typeText(m_edit, "a1");
        QVERIFY(list());
        // Return takes the list's current row, the first one, A1.
        pressKey(m_edit, Qt::Key_Return);
        QCOMPARE(m_edit->text(), QString("A1"));
        QVERIFY(!list());
        leave();
        QCOMPARE(stored(), QString("A1"));
    }

    void escClosesTheListAndKeepsTheValue()
    {
        focusEdit();
        typeText(m_edit, "a");
        QVERIFY(list());
        // Escape drops the typed a along with the list, and the edit shows the stored value again.
        pressKey(m_edit, Qt::Key_Escape);
        QVERIFY(!list());
        QCOMPARE(m_edit->text(), QString("O'Brien"));
        leave();
        QCOMPARE(stored(), QString("O'Brien"));
    }

    void leavingTheListForAnotherControlLeavesTheEdit()
    {
        focusEdit();
        typeText(m_edit, "b0");
        pressKey(m_edit, Qt::Key_Down);
        QTRY_VERIFY(list()->table()->hasFocus());
        // Leaving from the list, not from the edit, still ends the run and stores the current row,
        // B02.
        leave();
        QVERIFY(!list());
        QCOMPARE(stored(), QString("B02"));
    }

    void theListGoesAboveWhenBelowHasNoRoom()
    {
        m_edit->move(20, 250);
        focusEdit();
        typeText(m_edit, "a");
        QTRY_VERIFY(list() && list()->isVisible());
        // The list's bottom ends three pixels above the edit's top.
        QCOMPARE(list()->y() + list()->height(), m_edit->y() - 3);
    }

    void noLookupWithoutCodeDomainLevelOrEdit_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Without the code domain, the text is stored as typed, in lower case.
        QTest::newRow("no code domain") << "CUSTREF" << 1 << true << "a1" << "a1";
        // Without the lookup a code is taken as typed (and must be one).
        QTest::newRow("level 0") << "CUSTCODE" << 0 << true << "A1" << "A1";
        // Not allowed to edit: the typed text is never stored.
        QTest::newRow("not allowed to edit") << "CUSTCODE" << 1 << false << "a1" << "O'Brien";
    }
    void noLookupWithoutCodeDomainLevelOrEdit()
    {
        QFETCH(QString, domain);
        QFETCH(int, level);
        QFETCH(bool, allowed);
        QFETCH(QString, typed);
        m_q->SetDomains({"CUSTCODE=" + domain});
        m_fx->sys()->TypeAheadLevel = level;
        m_edit->setAllowEdit(allowed);
        focusEdit();
        typeText(m_edit, typed);
        pressKey(m_edit, Qt::Key_Down);
        // In every row, no list opens, even on Down.
        QVERIFY(!list());
        leave();
        QTEST(stored(), "stored");
    }

    // --- lookup window -----------------------------------------------------------------------

    void buttonAndShiftF4OpenTheLookupWhileEditing()
    {
        QList<KxnLookupRequest> asked;
        SetLookupControlValueHandler([&asked](const KxnLookupRequest &r) {
            asked << r;
            // Returning false means no choice was made, so nothing is written.
            return false;
        });
        int before = 0, after = 0;
        m_edit->BeforeSelect = [&before](KxnDbBtnEdit *) { ++before; };
        m_edit->AfterSelected = [&after](KxnDbBtnEdit *) { ++after; };
        m_edit->setProperty("LookupSQLWhere", "CODE<>'X'");
        m_edit->setProperty("LookupSQLOrderBy", "CNAME");
        m_edit->setProperty("LookupGridGroupFields", "GCODE");
        // The edit's first action is its button.
        QAction *button = m_edit->actions().value(0);
        QVERIFY(button);
        // Browsing: nothing opens.
        button->trigger();
        pressKey(m_edit, Qt::Key_F4, Qt::ShiftModifier);
        QVERIFY(asked.isEmpty());
        m_q->edit();
        // The lookup opens only when the query is in Edit and DataState is 2.
        SetOrdPropValue(m_q, "DataState", 2); // as the controller marks an edit
        button->trigger();
        pressKey(m_edit, Qt::Key_F4, Qt::ShiftModifier);
        // One request from the button and one from Shift+F4, with BeforeSelect run before each.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(before, 2);
        const KxnLookupRequest &r = asked.first();
        QCOMPARE(r.control.data(), m_edit);
        QCOMPARE(r.table, QString("CUSTOMER")); // what the field refers to
        QCOMPARE(r.keyField, QString("CODE"));
        QCOMPARE(r.sqlWhere, QString("CODE<>'X'"));
        QCOMPARE(r.orderBy, QString("CNAME"));
        QCOMPARE(r.groupFields, QString("GCODE"));
        QVERIFY(!r.isMultiSelect);
        QCOMPARE(r.buttons, 7);
        SendKxnMsg(nullptr, m_edit, KxMsg::AFTERSELECTED);
        // The handler chose nothing, so AfterSelected ran only for this message.
        QCOMPARE(after, 1);
        // Neither without isAutoLookup nor while not allowed to edit.
        m_edit->setProperty("isAutoLookup", false);
        button->trigger();
        m_edit->setProperty("isAutoLookup", true);
        m_edit->setAllowEdit(false);
        pressKey(m_edit, Qt::Key_F4, Qt::ShiftModifier);
        // Neither call made a request.
        QCOMPARE(asked.size(), 2);
    }

    void aFieldWithoutReferenceOpensNoLookup()
    {
        int asked = 0;
        SetLookupControlValueHandler([&asked](const KxnLookupRequest &) { return bool(++asked); });
        // CODE refers to no table, so Shift+F4 asks nothing even while editing.
        m_edit->setDataField("CODE");
        m_q->edit();
        SetOrdPropValue(m_q, "DataState", 2);
        pressKey(m_edit, Qt::Key_F4, Qt::ShiftModifier);
        QCOMPARE(asked, 0);
    }

    // --- checks --------------------------------------------------------------------------------

    void anUnfinishedMaskIsRefused()
    {
        // By Qt's mask rules, this needs two letters, shown in upper case, followed by a digit.
        m_edit->setInputMask(">AA9");
        focusEdit();
        m_edit->setCursorPosition(0);
        // A single Q leaves the mask unfinished.
        typeText(m_edit, "Q");
        leave();
        QTRY_COMPARE(m_boxes->requests.size(), 1);
        QCOMPARE(m_boxes->requests.first().text, QString("输入的值不合法，请用 Escape 键放弃后重新输入!"));
        QTRY_VERIFY(m_edit->hasFocus());
        // The value is refused and left unchanged.
        QCOMPARE(stored(), QString("O'Brien"));
    }

    void warehouseRight_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a warehouse the user is staffed to") << "tom" << "W01" << true;
        QTest::newRow("one he is not") << "tom" << "W02" << false;
        // admin is accepted for W02 even though he is not staffed to it.
        QTest::newRow("the exempt user") << "admin" << "W02" << true;
        // The quotes match no warehouse, so it is refused.
        QTest::newRow("an injection") << "tom" << "X' OR '1'='1" << false;
    }
    void warehouseRight()
    {
        QFETCH(QString, user);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        m_fx->sys()->LoginUserId = user;
        // As the expected box shows, this domain makes the edit check the typed warehouse and the
        // user's right to it.
        m_q->SetDomains({"CUSTCODE=GWNCODE"});
        TBtnEditProcess process;
        m_window->process = &process;
        KxnPrcRights rights;
        rights.SetDenied("12", "G"); // no process registry: SALEORD has the number of its P_PRC row
        focusEdit();
        // The two trailing spaces are dropped: an accepted row stores the code alone.
        typeText(m_edit, typed + "  ");
        leave();
        if (accepted) {
            QVERIFY(m_boxes->requests.isEmpty());
            QCOMPARE(stored(), typed);
        } else {
            QTRY_COMPARE(m_boxes->requests.size(), 1);
            // The refusal names the typed code.
            QCOMPARE(m_boxes->requests.first().text, "输入仓库不合法或没有取得仓库:" + typed + "的操作权限!");
            QCOMPARE(stored(), QString("O'Brien"));
        }
    }
};

QTEST_MAIN(TestKxDbBtnEdit)
#include "tst_kxdbbtnedit.moc"
