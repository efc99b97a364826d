/*
 * Qt Test suite that drives the framework's four data-bound edits (text, date, list and button)
 * against an orders query and checks how they follow the record, obey field and process rights,
 * handle masks and refused values, open linked records from the popup menu and load domain lists.
 * Each test gets a fresh set of objects from init: the fixture and its database, a message-box
 * recorder, a window holding a panel, a data module, the orders query and a data source. cleanup
 * deletes them again. makeEdit creates one edit on the panel and binds it to m_src. Forms opened
 * through a launcher are TEditTestForm objects that append every message they receive to
 * g_formLog, which the tests search afterwards.
 */
#include "tests/ui/support_editfixture.h"
#include "tests/ui/support_edittyping.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/runtime/KxClassRegistry.h"
#include "framework/data/rights/KxFieldRights.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/edits/KXDbBtnEdt.h"
#include "framework/ui/edits/KXDbDateEdt.h"
#include "framework/ui/edits/KXDbEdt.h"
#include "framework/ui/edits/KxDbImgEdt.h"
#include "framework/ui/edits/KxEditPopupMenu.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/DataModule.h"
#include "platform/vcl/DataSource.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QClipboard>
#include <QtTest>

#include <memory>

namespace {

// Shared by every TEditTestForm and cleared in init, so each test sees only the messages of the
// forms it opened itself.
QStringList g_formLog;   // "<form>:<message>:<argument>"

// The data module of the orders the edits show.
class TEditOrdersDM : public kx::DataModule
{
    Q_OBJECT
public:
    using kx::DataModule::DataModule;
};

// A process form that records what it receives.
class TEditTestForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject *KxMsgObj READ KxMsgObj)
public:
    // The callback turns each message into one log entry such as "CUST:LOCATE:<key>". The tag
    // shows which registered class built the form, so a test can tell whether the customer form or
    // the sale form was asked to locate.
    explicit TEditTestForm(const QString &tag)
        : m_msgObj(new KxnMsgObj(this, [tag](KxnMsgObj *, QObject *, const QString &msg, const QVariant &arg, int &) {
            g_formLog << tag + ":" + msg.toUpper() + ":" + arg.toString();
        }))
    {
    }
    // Backs the KxMsgObj property declared above, which is how the form's message object is
    // reached by name.
    QObject *KxMsgObj() const { return m_msgObj; }

private:
    KxnMsgObj *m_msgObj;
};

// A launcher without a host window: nothing else closes the forms it opened, so they close
// with it, as the host's close would close them.
class TestLauncher : public KxnLauncher
{
public:
    ~TestLauncher() override { CloseAll(); }
};

// Chooses which of the four edit classes makeEdit creates. The data-driven tests carry it in their
// rows.
enum EditKind { DbEdit, DbDateEdit, DbImgEdit, DbBtnEdit };

// Line-edit based edits report their text and combo based ones their current item. Any other
// widget gives an empty string, which the tests also use for "shows nothing".
QString shownText(QWidget *w)
{
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return line->text();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    return {};
}

} // namespace

// Needed so QTest::addColumn<EditKind> and QFETCH can hold the enum.
Q_DECLARE_METATYPE(EditKind)

class TestDbEdits : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> m_fx;
    // Records message boxes instead of showing them; tests read its requests list to see which
    // texts were raised.
    std::unique_ptr<KxMsgBoxRecorder> m_boxes;
    // Parent of the panel and the data module, so resetting it in cleanup deletes the edits, the
    // query and the data source with them.
    std::unique_ptr<QWidget> m_window;
    // This and the following raw pointers belong to the window or the data module. They are valid
    // only between init and cleanup.
    KxnPanel *m_panel = nullptr;
    TEditOrdersDM *m_dm = nullptr;
    KxnQuery *m_q = nullptr;
    kx::DataSource *m_src = nullptr;

    // Every edit is bound the same way: DataSource first, then DataField. The parent is the panel
    // unless a test passes a form. The list edit also gets _ClickToSetSelectValues set to true;
    // domainSelectValues checks that the flag reads false once the items are loaded.
    QWidget *makeEdit(EditKind kind, const QString &field, QWidget *parent = nullptr)
    {
        QWidget *edit = nullptr;
        switch (kind) {
        case DbEdit: edit = new KxnDbEdit(parent ? parent : m_panel); break;
        case DbDateEdit: edit = new KxnDbDateEdit(parent ? parent : m_panel); break;
        case DbImgEdit: edit = new KxnDBImgEdit(parent ? parent : m_panel); break;
        case DbBtnEdit: edit = new KxnDbBtnEdit(parent ? parent : m_panel); break;
        }
        edit->setObjectName("edt" + field);
        // The top position cycles through six rows by the panel's child count, taken after the new
        // edit joined it. For example, with 5 children y = 20 + 30*5 = 170, and a sixth child
        // wraps back to y = 20.
        edit->setGeometry(20, 20 + 30 * (m_panel->children().size() % 6), 160, 20);
        edit->setProperty("DataSource", QVariant::fromValue<QObject *>(m_src));
        edit->setProperty("DataField", field);
        if (kind == DbImgEdit)
            edit->setProperty("_ClickToSetSelectValues", true);
        edit->show();
        return edit;
    }

    // Focus as a click gives it, with the whole text selected for typing over it.
    void focus(QWidget *w)
    {
        // Mouse focus imitates a click. QTRY_VERIFY waits because the focus may only arrive
        // through the event loop.
        w->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(w->hasFocus());
        // Selecting everything makes the next typeText replace the shown value rather than insert
        // into it.
        if (auto *line = qobject_cast<QLineEdit *>(w))
            line->selectAll();
    }

    // Posts the record and writes it, as the controller's save does.
    void save()
    {
        // The local post comes first, then the Post and CommitUpdates messages to the query. Only
        // after those do the fixture's SQL reads see the new value.
        m_q->post();
        SendKxnMsg(nullptr, m_q, "Post");
        SendKxnMsg(nullptr, m_q, "CommitUpdates");
    }

    // Tries each edit class in turn and returns null for any other widget. The four classes have
    // no shared base here that exposes the binding.
    static KxnDbEditBinding *bindingOf(QWidget *w)
    {
        if (auto *e = qobject_cast<KxnDbEdit *>(w))
            return e->binding();
        if (auto *e = qobject_cast<KxnDbDateEdit *>(w))
            return e->binding();
        if (auto *e = qobject_cast<KxnDBImgEdit *>(w))
            return e->binding();
        if (auto *e = qobject_cast<KxnDbBtnEdit *>(w))
            return e->binding();
        return nullptr;
    }

    // The same kind and field pairs used throughout: CODE for the text edit, ORDDATE for the date
    // edit, STATUS for the list edit and CUSTCODE for the button edit.
    static void addKinds()
    {
        QTest::addColumn<EditKind>("kind");
        QTest::addColumn<QString>("field");
        QTest::newRow("KxnDbEdit") << DbEdit << "CODE";
        QTest::newRow("KxnDbDateEdit") << DbDateEdit << "ORDDATE";
        QTest::newRow("KxnDBImgEdit") << DbImgEdit << "STATUS";
        QTest::newRow("KxnDbBtnEdit") << DbBtnEdit << "CUSTCODE";
    }

private Q_SLOTS:
    // Registers factories under two class names. Whatever creates a form by those names gets a
    // logging test form tagged CUST or SALE.
    void initTestCase()
    {
        KxClassRegistry::RegisterClass("TEditTestCustForm", [](QObject *) { return new TEditTestForm("CUST"); });
        KxClassRegistry::RegisterClass("TEditTestSaleForm", [](QObject *) { return new TEditTestForm("SALE"); });
    }

    // The domain cache is cleared because domainSelectValues counts exactly one domain read per
    // test. A list cached by an earlier test would hide that read.
    void init()
    {
        g_formLog.clear();
        KxnDomainValues::ClearCache();
        m_fx = std::make_unique<EditFixture>();
        // Every later step needs the fixture's database, so the test stops here if it did not
        // open.
        QVERIFY(m_fx->ready());
        m_boxes = std::make_unique<KxMsgBoxRecorder>();
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 260);
        m_panel = new KxnPanel(m_window.get());
        m_panel->setGeometry(0, 0, 400, 260);
        m_panel->setColor(QColor(200, 210, 220));
        m_dm = new TEditOrdersDM(m_window.get());
        // The query is owned by the data module. That gives the bindings the module name
        // TEditOrdersDM that the rights keys use, as rightsNeedADataModule shows by contrast.
        m_q = m_fx->openOrders(m_dm);
        m_src = new kx::DataSource(m_dm);
        m_src->setDataSet(m_q);
        m_window->show();
        m_window->activateWindow();
        // focus() and the key presses only work once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    // The window goes first, and with it the edits, data module, query and data source. Only then
    // are the recorder and the fixture reset.
    void cleanup()
    {
        m_window.reset();
        m_boxes.reset();
        m_fx.reset();
    }

    // --- binding -------------------------------------------------------------------------------

    void followsScrollEditPostAndCancel_data()
    {
        QTest::addColumn<EditKind>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("first");      // shown on the first order
        QTest::addColumn<QString>("second");     // shown on the second order
        QTest::addColumn<QString>("typed");      // typed on the second order, then posted
        QTest::addColumn<QString>("column");     // what the database then holds ...
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("dropped");    // typed, then cancelled
        // Each row traces one value. The date typed as 2024/4/5 is stored as 2024-04-05 and
        // compared through substr(ORDDATE,1,10) to drop any time part. The list text shown for the
        // first item is stored as "0". The button edit's values contain quotes so that storing
        // them is checked.
        QTest::newRow("KxnDbEdit") << DbEdit << "CODE" << "O1" << "O2" << "N2" << "CODE" << "N2" << "ZZ";
        QTest::newRow("KxnDbDateEdit") << DbDateEdit << "ORDDATE" << "2024/3/1" << "2024/3/2" << "2024/4/5"
                                       << "substr(ORDDATE,1,10)" << "2024-04-05" << "2025/1/1";
        QTest::newRow("KxnDBImgEdit") << DbImgEdit << "STATUS" << "否" << "是" << "否" << "STATUS" << "0" << "是";
        QTest::newRow("KxnDbBtnEdit") << DbBtnEdit << "CUSTCODE" << "O'Brien" << "B02" << "K'7" << "CUSTCODE" << "K'7"
                                      << "ZZ";
    }
    // Walks one edit through browsing, typing, posting, a cancelled change and scrolling back.
    // Each step is compared with the rows' expected texts and with the database.
    void followsScrollEditPostAndCancel()
    {
        QFETCH(EditKind, kind);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, dropped);
        QWidget *edit = makeEdit(kind, field);
        QTEST(shownText(edit), "first");
        m_q->next();
        QTEST(shownText(edit), "second");

        focus(edit);
        // Focus alone must leave the record in browse; only the typing below starts the edit.
        QCOMPARE(m_q->state(), kx::DataSetState::Browse);
        typeText(edit, typed);
        QCOMPARE(m_q->state(), kx::DataSetState::Edit);   // typing put the record into edit
        save();
        QCOMPARE(m_q->state(), kx::DataSetState::Browse);
        QFETCH(QString, column);
        // ORD_2 is read because next() moved the query to the second order before the typing.
        QTEST(m_fx->text("SELECT " + column + " FROM ORDERS WHERE ERI=:ERI", {editseed::ORD_2}), "stored");
        QCOMPARE(shownText(edit), typed);

        focus(edit);
        if (kind == DbImgEdit)
            pressKey(edit, Qt::Key_Down);   // typing would search with the text typed before
        else
            typeText(edit, dropped);
        // For the list edit, Down moves from the posted item, the first in the domain, to the
        // second, which is that row's dropped text.
        QCOMPARE(shownText(edit), dropped);
        // Cancelling drops the unposted change, and the edit shows the value posted before again.
        m_q->cancel();
        QCOMPARE(shownText(edit), typed);
        m_q->prior();
        QTEST(shownText(edit), "first");
    }

    void leavingWritesTheText_data()
    {
        QTest::addColumn<EditKind>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("KxnDbEdit") << DbEdit << "CODE" << "K9";
        QTest::newRow("KxnDbDateEdit") << DbDateEdit << "ORDDATE" << "2023/12/31";
        QTest::newRow("KxnDbBtnEdit") << DbBtnEdit << "CUSTCODE" << "Q9";
    }
    // The typed text reaches the field only when the focus leaves the edit, which is shown by
    // comparing the field before and after the tab.
    void leavingWritesTheText()
    {
        QFETCH(EditKind, kind);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QWidget *edit = makeEdit(kind, field);
        auto *other = new QLineEdit(m_panel);
        other->setGeometry(20, 200, 100, 20);
        other->show();
        focus(edit);
        typeText(edit, typed);
        QVERIFY(m_q->findField(field)->asString() != typed);   // still in the edit only
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(m_q->findField(field)->asString(), typed);
    }

    void withoutFieldTheEditIsEmptyAndReadOnly_data() { addKinds(); }
    // An edit bound to an unknown field shows nothing and ignores typing. It stays empty even when
    // given a real field while the data set is closed.
    void withoutFieldTheEditIsEmptyAndReadOnly()
    {
        QFETCH(EditKind, kind);
        QWidget *edit = makeEdit(kind, "NOSUCHFIELD");
        QCOMPARE(shownText(edit), QString());
        focus(edit);
        typeText(edit, "1");
        QCOMPARE(m_q->state(), kx::DataSetState::Browse);
        QCOMPARE(shownText(edit), QString());
        m_q->close();   // a closed data set takes nothing either
        edit->setProperty("DataField", "CODE");
        QCOMPARE(shownText(edit), QString());
    }

    // A second query on the same table, moved to its last order, is shown once the edit switches
    // to its source. Clearing the source empties the edit.
    void anotherDataSourceShowsItsRecord()
    {
        auto *edit = static_cast<KxnDbEdit *>(makeEdit(DbEdit, "CODE"));
        KxnQuery *other = m_fx->openOrders(m_dm);
        other->last();
        auto *src = new kx::DataSource(m_dm);
        src->setDataSet(other);
        edit->setDataSource(src);
        QCOMPARE(edit->text(), QString("O3"));
        edit->setDataSource(nullptr);
        QCOMPARE(edit->text(), QString());
    }

    // --- rights --------------------------------------------------------------------------------

    void fieldRights_data()
    {
        QTest::addColumn<EditKind>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("denied");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("locked");
        // Four rows per kind: S hides and locks the edit, E only locks it, and no letters or other
        // letters (AU) leave it editable and visible.
        const QList<QPair<EditKind, QString>> kinds{
            {DbEdit, "CODE"}, {DbDateEdit, "ORDDATE"}, {DbImgEdit, "STATUS"}, {DbBtnEdit, "CUSTCODE"}};
        for (const auto &[kind, field] : kinds) {
            const QByteArray name = kind == DbEdit       ? "KxnDbEdit"
                                    : kind == DbDateEdit ? "KxnDbDateEdit"
                                    : kind == DbImgEdit  ? "KxnDBImgEdit"
                                                         : "KxnDbBtnEdit";
            QTest::newRow(name + " without see right") << kind << field << "S" << true << true;
            QTest::newRow(name + " without edit right") << kind << field << "E" << false << true;
            QTest::newRow(name + " with both rights") << kind << field << "" << false << false;
            QTest::newRow(name + " other letters") << kind << field << "AU" << false << false;
        }
    }
    // Denied letters are registered under module, table and field. The check runs when RTChkFdPerm
    // is set, and that property reads false again afterwards. A hidden edit is covered by a panel
    // painted in the parent's colour darkened by 16 and loses its focus, while a locked one still
    // shows its value but takes no typing.
    void fieldRights()
    {
        QFETCH(EditKind, kind);
        QFETCH(QString, field);
        QFETCH(QString, denied);
        QFETCH(bool, hidden);
        QFETCH(bool, locked);
        KxnFieldRights rights;
        if (!denied.isEmpty())
            rights.SetDenied(KxnFieldRights::FieldKey("TEditOrdersDM", "ORDERS", field), denied);
        QWidget *edit = makeEdit(kind, field);
        const QRect geometry = edit->geometry();
        KxnDbEditBinding *binding = bindingOf(edit);
        QCOMPARE(binding->moduleName(), QString("TEditOrdersDM"));
        QCOMPARE(binding->tableName(), QString("ORDERS"));

        edit->setProperty("RTChkFdPerm", true);   // as the form does at its first activation
        QCOMPARE(edit->property("RTChkFdPerm").toBool(), false);
        QCOMPARE(edit->property("LockEditByPerm").toBool(), locked);
        QCOMPARE(edit->isHidden(), hidden);
        KxnPanel *panel = binding->hidingPanel();
        QCOMPARE(panel != nullptr, hidden);
        if (hidden) {
            QCOMPARE(panel->caption(), QString("-"));
            QCOMPARE(panel->parentWidget(), m_panel);
            // The cover is one pixel shorter at top and bottom. For example, an edit at
            // (20,50,160,20) is covered by a panel at (20,51,160,18).
            QCOMPARE(panel->geometry(), QRect(geometry.left(), geometry.top() + 1, geometry.width(), geometry.height() - 2));
            QCOMPARE(panel->color(), KxEnv::darken(m_panel->color(), 16));
            QVERIFY(panel->isVisible());
            QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
        }

        // The group control cannot unlock what the rights locked.
        edit->setProperty("GroupControlKey", "G1");
        edit->setProperty("GroupControlValue", true);
        // Both the group value and a direct setProperty of isAllowEdit leave the result at
        // !locked.
        QCOMPARE(edit->property("isAllowEdit").toBool(), !locked);
        edit->setProperty("isAllowEdit", true);
        QCOMPARE(edit->property("isAllowEdit").toBool(), !locked);

        if (!hidden) {
            const QString before = shownText(edit);
            focus(edit);
            // The list edit searches its items by the typed text, so it is given a domain text
            // rather than a digit.
            typeText(edit, kind == DbImgEdit ? "是" : "1");
            QCOMPARE(m_q->state(), locked ? kx::DataSetState::Browse : kx::DataSetState::Edit);
            if (locked)
                QCOMPARE(shownText(edit), before);
            // A locked edit shows its value on the parent's colour darkened by 16.
            const QImage look = edit->grab().toImage();
            const QColor expected = locked ? KxEnv::darken(m_panel->color(), 16) : QColor(Qt::white);
            // The pixel is sampled at mid width, two pixels down, inside the field's background
            // rather than on its text.
            QCOMPARE(look.pixelColor(look.width() / 2, 2), expected);
        }
    }

    // The date edit is hidden by a denied S. Six tab presses, more than the edits on the panel,
    // must reach the last edit and never land on the hidden one.
    void tabNeverReachesAHiddenEdit()
    {
        KxnFieldRights rights;
        rights.SetDenied(KxnFieldRights::FieldKey("TEditOrdersDM", "ORDERS", "ORDDATE"), "S");
        QWidget *first = makeEdit(DbEdit, "CODE");
        QWidget *hiddenEdit = makeEdit(DbDateEdit, "ORDDATE");
        QWidget *last = makeEdit(DbImgEdit, "STATUS");
        hiddenEdit->setProperty("RTChkFdPerm", true);
        focus(first);
        QSet<QWidget *> reached;
        for (int i = 0; i < 6; ++i) {
            pressKey(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget();
        }
        QVERIFY(reached.contains(last));
        QVERIFY(!reached.contains(hiddenEdit));
    }

    // The group value changes the allow-edit state only once a group key is set. A false value
    // leaves the edit reachable by click but not by tab.
    void groupControlFollowsItsValueWhileAllowed()
    {
        auto *edit = static_cast<KxnDBImgEdit *>(makeEdit(DbImgEdit, "STATUS"));
        edit->setGroupControlValue(true);   // no key: no effect
        edit->setAllowEdit(false);
        edit->setGroupControlValue(true);
        QVERIFY(!edit->isAllowEdit());
        edit->setGroupControlKey("G1");
        edit->setGroupControlValue(true);
        QVERIFY(edit->isAllowEdit());
        edit->setGroupControlValue(false);
        QVERIFY(!edit->isAllowEdit());
        QCOMPARE(edit->focusPolicy(), Qt::ClickFocus);   // no tab stop while not editable
    }

    void costFieldNeedsTheCostRight_data()
    {
        QTest::addColumn<bool>("launcher");
        QTest::addColumn<QString>("deniedLetters");
        QTest::addColumn<bool>("costEffect");
        QTest::addColumn<bool>("hidden");
        // A denied C hides a cost field only when it sits on a process form without the right. The
        // same letter is ignored with no launcher, and a field not marked as cost ignores it too.
        QTest::newRow("no launcher grants the right") << false << "C" << true << false;
        QTest::newRow("process without cost right") << true << "C" << true << true;
        QTest::newRow("process with cost right") << true << "X" << true << false;
        QTest::newRow("not a cost field") << true << "C" << false << false;
    }
    // With a launcher, the edit is placed on the form of the silently run SALEORD process, so the
    // rights of that process decide. Without one it sits on the test panel. The hidden column is
    // expected for both hiding and locking.
    void costFieldNeedsTheCostRight()
    {
        QFETCH(bool, launcher);
        QFETCH(QString, deniedLetters);
        QFETCH(bool, costEffect);
        std::unique_ptr<TestLauncher> l;
        QWidget *form = m_panel;
        if (launcher) {
            l = std::make_unique<TestLauncher>();
            l->SetSilent(true);
            KxnProcess *p = l->RunProcess("SALEORD");
            QVERIFY(p);
            form = qobject_cast<QWidget *>(p->Form());
        }
        KxnPrcRights rights;
        rights.SetDenied("12", deniedLetters);   // no process registry: SALEORD has the number of its P_PRC row
        auto *edit = static_cast<KxnDbEdit *>(makeEdit(DbEdit, "COST", form));
        edit->setCostEffect(costEffect);
        edit->setProperty("RTChkFdPerm", true);
        QTEST(edit->isHidden(), "hidden");
        QTEST(edit->lockEditByPerm(), "hidden");
    }

    // SE is denied for TEditOrdersDM.ORDERS.CODE, yet the edit stays visible and editable, because
    // its query belongs to the window and so has no data module to match the key.
    void rightsNeedADataModule()
    {
        KxnFieldRights rights;
        rights.SetDenied(KxnFieldRights::FieldKey("TEditOrdersDM", "ORDERS", "CODE"), "SE");
        KxnQuery *loose = m_fx->openOrders(m_window.get());   // owned by the form, not a data module
        auto *src = new kx::DataSource(m_window.get());
        src->setDataSet(loose);
        auto *edit = new KxnDbEdit(m_panel);
        edit->setDataSource(src);
        edit->setDataField("CODE");
        edit->show();
        edit->setProperty("RTChkFdPerm", true);
        QVERIFY(!edit->isHidden());
        QVERIFY(!edit->lockEditByPerm());
    }

    // --- text edit -----------------------------------------------------------------------------

    void maskRefusesAnUnfinishedText()
    {
        // In the mask ">AA9", '>' upper-cases and A, A, 9 require two letters and a digit. A
        // single Q leaves the text incomplete, so the post throws and the record stays in edit.
        auto *edit = static_cast<KxnDbEdit *>(makeEdit(DbEdit, "CODE"));
        edit->setInputMask(">AA9");
        focus(edit);
        edit->setCursorPosition(0);
        typeText(edit, "Q");
        try {
            m_q->post();
            QFAIL("posted an unfinished text");
        } catch (const kx::EDatabaseError &e) {
            QCOMPARE(e.message(), QString("输入值不合法，请按 Esc 键重新输入!"));
        }
        QCOMPARE(m_q->state(), kx::DataSetState::Edit);
        // Escape restores the field's own value and clears the link's modified flag.
        pressKey(edit, Qt::Key_Escape);   // the field's value again
        QCOMPARE(edit->text(), QString("O1"));
        QVERIFY(!edit->binding()->link().isModified());
    }

    // A masked edit takes keys from its first place whenever its text was loaded: a new
    // record, another record, the focus given by the program (as the record navigator gives
    // it to the first editor) or before the load.
    void maskedEditTakesKeysAfterALoad_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("focusFirst");
        QTest::addColumn<bool>("append");
        QTest::newRow("new record, then the focus") << int(DbEdit) << false << true;
        QTest::newRow("the focus, then a new record") << int(DbEdit) << true << true;
        QTest::newRow("the focus, then the next record") << int(DbEdit) << true << false;
        QTest::newRow("button edit: new record, then the focus") << int(DbBtnEdit) << false << true;
        QTest::newRow("button edit: the focus, then the next record") << int(DbBtnEdit) << true << false;
    }
    // The kind column is stored as int and cast back. Whatever the order of focus and loading,
    // "ab1" must fill the mask from its first place, upper-cased to "AB1", and be saved.
    void maskedEditTakesKeysAfterALoad()
    {
        QFETCH(int, kind);
        QFETCH(bool, focusFirst);
        QFETCH(bool, append);
        auto *edit = static_cast<QLineEdit *>(makeEdit(EditKind(kind), "CODE"));
        edit->setInputMask(">AA9");
        const auto giveFocus = [edit] {
            edit->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(edit->hasFocus());
        };
        if (focusFirst)
            giveFocus();
        if (append)
            m_q->append();
        else
            m_q->next();
        if (!focusFirst)
            giveFocus();
        QTest::keyClicks(edit, "ab1");
        QCOMPARE(edit->text(), QString("AB1"));
        QVERIFY(edit->hasAcceptableInput());
        save();
        QCOMPARE(m_q->findField("CODE")->asString(), QString("AB1"));
    }

    // Only trailing blanks are cut: "A 1   " is stored and shown as "A 1", keeping the inner
    // blank. ORD_1 is read because the query never moved.
    void trailingBlanksAreDropped()
    {
        auto *edit = static_cast<KxnDbEdit *>(makeEdit(DbEdit, "CUSTCODE"));
        focus(edit);
        typeText(edit, "A 1   ");
        save();
        QCOMPARE(m_fx->text("SELECT CUSTCODE FROM ORDERS WHERE ERI=:ERI", {editseed::ORD_1}), QString("A 1"));
        QCOMPARE(edit->text(), QString("A 1"));
    }

    // Letters cannot go into AMOUNT. Leaving raises exactly one box, and the focus comes back with
    // the wrong text selected so it can be typed over.
    void refusedValueKeepsTheFocus()
    {
        auto *edit = static_cast<KxnDbEdit *>(makeEdit(DbEdit, "AMOUNT"));
        auto *other = new QLineEdit(m_panel);
        other->setGeometry(20, 200, 100, 20);
        other->show();
        focus(edit);
        typeText(edit, "abc");
        other->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_boxes->requests.size(), 1);
        QCOMPARE(m_boxes->requests.first().text, QStringLiteral("输入值不合法，请按 Esc 键重新输入!"));
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->selectedText(), QString("abc"));
    }

    // The open-record item depends on state read at Prepare time: a live launcher,
    // isForeignerOpenable and a non-empty key. The launcher is created after the first Prepare, so
    // only the second one shows the item.
    void openRecordThroughTheLauncher()
    {
        auto *edit = static_cast<KxnDbEdit *>(makeEdit(DbEdit, "CUSTCODE"));
        edit->setProperty("EditForTable", "CUSTOMER");
        edit->setProperty("EditForField", "CODE");
        KxnEditPopupMenu *menu = edit->popupMenu();
        menu->Prepare();
        QVERIFY(!menu->ItemByTag(KxnEditPopupMenu::OpenRecordTag)->isVisible());   // no launcher
        TestLauncher launcher;
        launcher.SetSilent(true);
        menu->Prepare();
        QAction *open = menu->ItemByTag(KxnEditPopupMenu::OpenRecordTag);
        QCOMPARE(open->text(), QString("开启资料"));
        QVERIFY(open->isVisible());
        // The typed key, quote and all, finds its customer.
        QCOMPARE(edit->text(), QString("O'Brien"));
        menu->RunCommand(KxnEditPopupMenu::OpenRecordTag);
        // The key, quote included, arrives as the LOCATE argument of the customer form.
        QVERIFY2(g_formLog.contains("CUST:LOCATE:" + editseed::CUST_A), qPrintable(g_formLog.join('|')));

        edit->setProperty("isForeignerOpenable", false);
        menu->Prepare();
        QVERIFY(!open->isVisible());
        edit->setProperty("isForeignerOpenable", true);
        // The last order has no customer code, so the item hides again.
        m_q->last();   // an empty customer code
        menu->Prepare();
        QVERIFY(!open->isVisible());
    }

    // Without setting EditForTable or EditForField, an edit on CUSTCODE reports CUSTOMER and CODE
    // once isForeignerFixed is false, and opens the customer form. CODE gets no target and cannot
    // open anything.
    void openRecordFollowsTheDictionarysReference()
    {
        TestLauncher launcher;
        launcher.SetSilent(true);
        auto *customer = static_cast<KxnDbEdit *>(makeEdit(DbEdit, "CUSTCODE"));
        customer->setProperty("isForeignerFixed", false);
        QVERIFY(customer->canOpenRecord());
        QCOMPARE(customer->property("EditForTable").toString(), QString("CUSTOMER"));
        QCOMPARE(customer->property("EditForField").toString(), QString("CODE"));
        customer->popupMenu()->RunCommand(KxnEditPopupMenu::OpenRecordTag);
        QVERIFY2(g_formLog.contains("CUST:LOCATE:" + editseed::CUST_A), qPrintable(g_formLog.join('|')));
        // A field without a reference offers nothing.
        auto *code = static_cast<KxnDbEdit *>(makeEdit(DbEdit, "CODE"));
        code->setProperty("isForeignerFixed", false);
        QVERIFY(!code->canOpenRecord());
    }

    void openRecordOfTheRecordsOwnIdentifier_data()
    {
        QTest::addColumn<EditKind>("kind");
        QTest::newRow("KxnDbEdit") << DbEdit;
        QTest::newRow("KxnDbBtnEdit") << DbBtnEdit;
    }
    // The table "*" with the field ERI opens the record's own key. After next() the sale form
    // receives LOCATE for the second order. The menu is found with findChild, which works for both
    // kinds through the QWidget pointer.
    void openRecordOfTheRecordsOwnIdentifier()
    {
        QFETCH(EditKind, kind);
        TestLauncher launcher;
        launcher.SetSilent(true);
        QWidget *edit = makeEdit(kind, "CODE");
        edit->setProperty("EditForTable", "*");
        edit->setProperty("EditForField", "ERI");
        m_q->next();
        auto *menu = edit->findChild<KxnEditPopupMenu *>();
        menu->Prepare();
        QVERIFY(menu->ItemByTag(KxnEditPopupMenu::OpenRecordTag)->isVisible());
        menu->RunCommand(KxnEditPopupMenu::OpenRecordTag);
        QVERIFY2(g_formLog.contains("SALE:LOCATE:" + editseed::ORD_2), qPrintable(g_formLog.join('|')));
    }

    // Command 2 puts the clipboard text into the field: it starts the edit, and P7 is stored. Once
    // editing is disallowed, the same command leaves the record in browse.
    void pasteFromTheMenuStartsTheEdit()
    {
        auto *edit = static_cast<KxnDbEdit *>(makeEdit(DbEdit, "CODE"));
        QApplication::clipboard()->setText("P7");
        focus(edit);
        edit->popupMenu()->RunCommand(2);
        QCOMPARE(m_q->state(), kx::DataSetState::Edit);
        save();
        QCOMPARE(m_fx->text("SELECT CODE FROM ORDERS WHERE ERI=:ERI", {editseed::ORD_1}), QString("P7"));
        edit->setAllowEdit(false);
        edit->popupMenu()->RunCommand(2);
        QCOMPARE(m_q->state(), kx::DataSetState::Browse);
    }

    // --- date edit -----------------------------------------------------------------------------

    void refusedDate()
    {
        auto *edit = static_cast<KxnDbDateEdit *>(makeEdit(DbDateEdit, "ORDDATE"));
        auto *other = new QLineEdit(m_panel);
        other->setGeometry(20, 200, 100, 20);
        other->show();
        focus(edit);
        typeText(edit, "2024/13/45");
        QVERIFY_THROWS_EXCEPTION(kx::EDatabaseError, edit->ValidateEdit());
        // The text typed stays, selected, to be corrected: the field keeps the date it had.
        QCOMPARE(edit->text(), QString("2024/13/45"));
        QCOMPARE(edit->selectedText(), QString("2024/13/45"));
        QCOMPARE(m_q->findField("ORDDATE")->asDateTime().date(), QDate(2024, 3, 1));
        QVERIFY(m_fx->sys()->IsDateRefused);

        // Leaving with a wrong date: the box, and the edit keeps the focus.
        m_fx->sys()->IsDateRefused = false;
        edit->selectAll();
        // 2024 is a leap year, so 2024/2/30 is refused on leaving while 2024/2/29 below is taken
        // and clears the flag.
        typeText(edit, "2024/2/30");
        other->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(m_boxes->requests.size(), 1);
        QCOMPARE(m_boxes->requests.first().text, QString("无效的日期!"));
        QTRY_VERIFY(edit->hasFocus());
        QVERIFY(m_fx->sys()->IsDateRefused);
        QCOMPARE(m_q->findField("ORDDATE")->asDateTime().date(), QDate(2024, 3, 1));

        // Leaving with a good date clears the flag.
        edit->selectAll();
        typeText(edit, "2024/2/29");
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
        QVERIFY(!m_fx->sys()->IsDateRefused);
        QCOMPARE(m_q->findField("ORDDATE")->asDateTime().date(), QDate(2024, 2, 29));
    }

    // ShowCalendar does nothing while editing is disallowed. Once allowed, the calendar opens on
    // the field's date, and a click on a day cell closes it and puts the record into edit. The
    // test checks only that the picked date is valid and is what post stores.
    void calendarOpensOnlyWhileTheDateMayChange()
    {
        auto *edit = static_cast<KxnDbDateEdit *>(makeEdit(DbDateEdit, "ORDDATE"));
        edit->setAllowEdit(false);
        edit->ShowCalendar();
        QVERIFY(!edit->isCalendarShown());
        edit->setAllowEdit(true);
        edit->ShowCalendar();
        QVERIFY(edit->isCalendarShown());
        QCOMPARE(edit->calendar()->selectedDate(), QDate(2024, 3, 1));
        auto *days = edit->calendar()->findChild<QAbstractItemView *>();
        QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(days->model()->index(3, 3)).center());
        QVERIFY(!edit->isCalendarShown());
        QCOMPARE(m_q->state(), kx::DataSetState::Edit);
        const QDate picked = edit->date();
        QVERIFY(picked.isValid());
        m_q->post();
        QCOMPARE(m_q->findField("ORDDATE")->asDateTime().date(), picked);
    }

    // --- image edit ----------------------------------------------------------------------------

    void domainSelectValues()
    {
        // Counts the statements that mention P_DMN while two list edits on STATUS load their
        // items. Both get the same two items from a single read, since the cache was emptied in
        // init.
        int reads = 0;
        SqlHookListener watch([&reads](const SqlStatementEvent &e) {
            if (e.sql.contains("P_DMN"))
                ++reads;
        });
        auto *edit = static_cast<KxnDBImgEdit *>(makeEdit(DbImgEdit, "STATUS"));
        const QList<KxnSelectValue> expected{{"0", 0, "否"}, {"1", 1, "是"}};
        QCOMPARE(edit->Items(), expected);
        QCOMPARE(edit->currentText(), QString("否"));
        auto *second = static_cast<KxnDBImgEdit *>(makeEdit(DbImgEdit, "STATUS"));
        QCOMPARE(second->Items(), expected);
        QCOMPARE(reads, 1);   // one read of the domain for the run
        QCOMPARE(edit->property("_ClickToSetSelectValues").toBool(), false);
    }

    // showPopup does nothing in browse. Space on a focused, editable list edit starts the edit and
    // drops the list. After a cancel and with editing disallowed, Space changes neither the record
    // state nor the list.
    void listDropsDownOnlyWhileEditing()
    {
        auto *edit = static_cast<KxnDBImgEdit *>(makeEdit(DbImgEdit, "STATUS"));
        edit->showPopup();
        QVERIFY(!edit->view()->isVisible());
        focus(edit);
        pressKey(edit, Qt::Key_Space);   // the blank key: into edit, and the list drops down
        QCOMPARE(m_q->state(), kx::DataSetState::Edit);
        QTRY_VERIFY(edit->view()->isVisible());
        edit->hidePopup();
        m_q->cancel();
        edit->setAllowEdit(false);
        pressKey(edit, Qt::Key_Space);
        QCOMPARE(m_q->state(), kx::DataSetState::Browse);
        QVERIFY(!edit->view()->isVisible());
    }
};

// QTEST_MAIN builds the application and runs every private slot. The moc include is needed because
// the Q_OBJECT classes live in this .cpp file.
QTEST_MAIN(TestDbEdits)
#include "tst_dbedits.moc"
