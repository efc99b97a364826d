/*
 * Exercises the framework's edit controls through their visible behaviour: spin edit range, popup
 * menu captions per class, clipboard commands, closing-date rules of date edits on a report form,
 * table-driven presets, account-subject numbering and Shift+F4 lookups of button edits, and
 * parsing of domain value lists for image edits. One EditFixture serves the whole run and supplies
 * the ORDERS rows, the domains and the system dates; each test parents its edits to a fresh window
 * built in init(). LookupStandIn installs a process-wide lookup handler only for its own scope,
 * and FixedClock pins "today" for the date presets.
 */
#include "tests/support/FixedClock.h"
#include "tests/ui/support_editfixture.h"
#include "tests/ui/support_edittyping.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/core/msg/KxMsgNames.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXDateEdt.h"
#include "framework/ui/edits/KXDbDateEdt.h"
#include "framework/ui/edits/KXDbEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/edits/KXPickEdt.h"
#include "framework/ui/edits/KXSpinEdt.h"
#include "framework/ui/edits/KxDbImgEdt.h"
#include "framework/ui/edits/KxDomainValues.h"
#include "framework/ui/edits/KxEditPopupMenu.h"
#include "framework/ui/edits/KxImgEdt.h"
#include "framework/ui/edits/KxLookupHook.h"

#include <QClipboard>
#include <QtTest>

#include <memory>

namespace {

// Stands for the report form, which the edits know by its class name only.
class TKxnRptForm : public QWidget
{
    Q_OBJECT
};

// Records the keys that reach it.
class KeyWitness : public QWidget
{
public:
    // Key codes in the order they arrived; an empty list means the child edit swallowed the key.
    QList<int> keys;

protected:
    // The base handler is not called, so keys stop here and are only recorded.
    void keyPressEvent(QKeyEvent *e) override { keys << e->key(); }
};

// Registers a lookup window for the test's lifetime.
class LookupStandIn
{
public:
    // SetLookupControlValueHandler returns the handler it replaces; the constructor keeps it and
    // the destructor puts it back. Later tests therefore see no handler, which
    // shiftF4WithoutLookupWindowDoesNothing checks first.
    explicit LookupStandIn(std::function<bool(const KxnLookupRequest &)> handler)
        : m_previous(SetLookupControlValueHandler(std::move(handler)))
    {
    }
    ~LookupStandIn() { SetLookupControlValueHandler(m_previous); }

private:
    KxLookupControlValueHandler m_previous;
};

// Looks only at a direct child KxnEditPopupMenu and returns an empty list when there is none, as
// expected for image, pick, spin and check box edits. Each caption is the action text, '/', and
// its data number with separators left out, e.g. "复制/1".
QStringList menuCaptions(QWidget *edit)
{
    auto *menu = edit->findChild<KxnEditPopupMenu *>(QString(), Qt::FindDirectChildrenOnly);
    if (!menu)
        return {};
    QStringList captions;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            captions << a->text() + "/" + QString::number(a->data().toInt());
    return captions;
}

} // namespace

class TestEdits : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> m_fx;
    // Rebuilt for every test, and it owns the edits the tests create with it as parent, so those
    // edits are gone before the next test.
    std::unique_ptr<QWidget> m_window;

private Q_SLOTS:
    // These tests only read the orders: one fixture serves them all.
    void initTestCase()
    {
        // Built once in initTestCase; ready() must hold, or every test would read from a fixture
        // that is not usable.
        m_fx = std::make_unique<EditFixture>();
        QVERIFY(m_fx->ready());
    }
    void cleanupTestCase() { m_fx.reset(); }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(300, 200);
        m_window->show();
    }
    void cleanup() { m_window.reset(); }

    // Typed or stepped, the spin edit takes numbers past 99 and below 0 unless its form bounds it.
    void spinEditIsUnboundedUntilARangeIsSet_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::newRow("150") << "150" << 150;
        QTest::newRow("12345") << "12345" << 12345;
        QTest::newRow("-3") << "-3" << -3;
    }
    void spinEditIsUnboundedUntilARangeIsSet()
    {
        QFETCH(QString, typed);
        QFETCH(int, value);
        auto *spin = new KxnSpinEdit(m_window.get());
        spin->show();
        spin->setFocus();
        // Selecting all first makes the typed digits replace the starting value rather than join
        // it.
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        QTest::keyClick(spin, Qt::Key_Return);
        QCOMPARE(spin->value(), value);
        // Up steps by one from the committed value, e.g. 12345 to 12346 and -3 to -2, with no
        // bound reached.
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), value + 1);
    }

    void popupMenus_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QStringList>("captions");
        // The number after '/' is the command id that RunCommand takes. Date edits use the second
        // wording for cut and paste, and edits tied to data add command 99.
        const QStringList cut{"剪切/0", "复制/1", "粘贴/2", "删除/3"};
        const QStringList cutOut{"剪下/0", "复制/1", "贴上/2", "删除/3"};
        QTest::newRow("KxnDbEdit") << "KxnDbEdit" << (cut + QStringList{"开启资料/99"});
        QTest::newRow("KxnEdit") << "KxnEdit" << cut;
        QTest::newRow("KxnDbDateEdit") << "KxnDbDateEdit" << cutOut;
        QTest::newRow("KxnDateEdit") << "KxnDateEdit" << cutOut;
        QTest::newRow("KxnBtnEdit") << "KxnBtnEdit" << (cut + QStringList{"开启资料/99"});
        QTest::newRow("KxnDBImgEdit") << "KxnDBImgEdit" << QStringList();
        QTest::newRow("KxnImgEdit") << "KxnImgEdit" << QStringList();
        QTest::newRow("KxnPickEdit") << "KxnPickEdit" << QStringList();
        QTest::newRow("KxnSpinEdit") << "KxnSpinEdit" << QStringList();
        QTest::newRow("KxnChkbox") << "KxnChkbox" << QStringList();
    }
    void popupMenus()
    {
        QFETCH(QString, className);
        std::unique_ptr<QWidget> edit;
        // An unknown class name leaves edit null, so QVERIFY fails rather than comparing a wrong
        // widget.
        if (className == "KxnDbEdit") edit = std::make_unique<KxnDbEdit>(m_window.get());
        else if (className == "KxnEdit") edit = std::make_unique<KxnEdit>(m_window.get());
        else if (className == "KxnDbDateEdit") edit = std::make_unique<KxnDbDateEdit>(m_window.get());
        else if (className == "KxnDateEdit") edit = std::make_unique<KxnDateEdit>(m_window.get());
        else if (className == "KxnBtnEdit") edit = std::make_unique<KxnBtnEdit>(m_window.get());
        else if (className == "KxnDBImgEdit") edit = std::make_unique<KxnDBImgEdit>(m_window.get());
        else if (className == "KxnImgEdit") edit = std::make_unique<KxnImgEdit>(m_window.get());
        else if (className == "KxnPickEdit") edit = std::make_unique<KxnPickEdit>(m_window.get());
        else if (className == "KxnSpinEdit") edit = std::make_unique<KxnSpinEdit>(m_window.get());
        else if (className == "KxnChkbox") edit = std::make_unique<KxnChkbox>(m_window.get());
        QVERIFY(edit);
        // Checks that the created object is exactly that class, because the expected captions are
        // listed per class.
        QCOMPARE(QString(edit->metaObject()->className()), className);
        QTEST(menuCaptions(edit.get()), "captions");
        // Every edit except the check box is expected to be 20 pixels high.
        if (className != "KxnChkbox")
            QCOMPARE(edit->height(), 20);
        QCOMPARE(edit->font().pointSize(), KxEnv::frameworkFont().pointSize());
    }

    void clipboardItems()
    {
        KxnEdit edit(m_window.get());
        edit.setText("hello world");
        edit.setSelection(0, 5);
        KxnEditPopupMenu *menu = edit.popupMenu();
        // Commands 0 to 3 are cut, copy, paste and clear, matching the data numbers in the menu
        // captions.
        menu->RunCommand(1);   // copy
        QCOMPARE(QApplication::clipboard()->text(), QString("hello"));
        menu->RunCommand(0);   // cut
        QCOMPARE(edit.text(), QString(" world"));
        // Moving the cursor to the end makes the paste append: " world" plus "hello".
        edit.setCursorPosition(edit.text().size());
        menu->RunCommand(2);   // paste
        QCOMPARE(edit.text(), QString(" worldhello"));
        // The first six characters are " world", so clearing them leaves "hello".
        edit.setSelection(0, 6);
        menu->RunCommand(3);   // clear
        QCOMPARE(edit.text(), QString("hello"));
        // A read-only edit ignores clear, so the text stays "hello".
        edit.setReadOnly(true);
        edit.selectAll();
        menu->RunCommand(3);
        QCOMPARE(edit.text(), QString("hello"));
    }

    // --- date edit -----------------------------------------------------------------------------

    void reportFormKeepsDatesOpen_data()
    {
        QTest::addColumn<bool>("onReportForm");
        QTest::addColumn<bool>("omit");
        QTest::addColumn<QDate>("minEditDate");
        QTest::addColumn<QDate>("closeDate");
        QTest::addColumn<QDate>("chosen");
        QTest::addColumn<QDate>("shown");
        // Worked rows: with the period closed through 2024-03-31, March 15 and March 31 both
        // become April 1, while May 1 is kept. A date below MinEditDate is first raised to it; in
        // the last such row, January 1 is still closed, so it ends on April 1.
        const QDate closed(2024, 3, 31), minDate(2024, 1, 1);
        QTest::newRow("closed period") << true << false << minDate << closed << QDate(2024, 3, 15) << QDate(2024, 4, 1);
        QTest::newRow("closing day") << true << false << minDate << closed << closed << QDate(2024, 4, 1);
        QTest::newRow("open period") << true << false << minDate << closed << QDate(2024, 5, 1) << QDate(2024, 5, 1);
        QTest::newRow("before the lowest date") << true << false << QDate(2024, 2, 1) << QDate(2023, 12, 31)
                                                << QDate(2023, 6, 1) << QDate(2024, 2, 1);
        QTest::newRow("lowest date, then closed") << true << false << minDate << closed << QDate(2023, 6, 1)
                                                  << QDate(2024, 4, 1);
        QTest::newRow("omitted") << true << true << minDate << closed << QDate(2024, 3, 15) << QDate(2024, 3, 15);
        QTest::newRow("not a report form") << false << false << minDate << closed << QDate(2024, 3, 15)
                                           << QDate(2024, 3, 15);
    }
    void reportFormKeepsDatesOpen()
    {
        QFETCH(bool, onReportForm);
        QFETCH(bool, omit);
        QFETCH(QDate, minEditDate);
        QFETCH(QDate, closeDate);
        QFETCH(QDate, chosen);
        // These dates live on the shared fixture, so every row sets both before use.
        m_fx->sys()->MinEditDate = QDateTime(minEditDate, QTime(0, 0));
        m_fx->sys()->CloseDate = QDateTime(closeDate, QTime(0, 0));
        // The check goes by class name, and the edit sits on a page two levels below the form, so
        // the check must look past its direct parent.
        std::unique_ptr<QWidget> form(onReportForm ? new TKxnRptForm : new QWidget);
        auto *page = new QWidget(form.get());   // the edit sits on a page of the form
        auto *edit = new KxnDateEdit(page);
        edit->setProperty("isOmitSysInfoDate", omit);
        QCOMPARE(edit->isOnReportForm(), onReportForm);
        QList<QDate> changes;
        connect(edit, &KxnDateEdit::dateChanged, [&changes](const QDate &d) { changes << d; });
        edit->setDate(chosen);
        QTEST(edit->date(), "shown");
        // Exactly one dateChanged signal is emitted, and it carries the adjusted date, not the
        // chosen one.
        QCOMPARE(changes, QList<QDate>{edit->date()});   // the change event sees the kept date
        // A typed date is kept the same way once confirmed.
        edit->setText(KxnCustomDateEdit::FormatDate(chosen));
        // Typed text is judged only when editing is finished, and then the same closing-date rules
        // apply.
        Q_EMIT edit->editingFinished();
        QTEST(edit->date(), "shown");
    }

    void dateEditPresets_data()
    {
        QTest::addColumn<int>("editType");
        QTest::addColumn<QString>("cnd");
        QTest::addColumn<QDate>("shown");
        QTest::newRow("none") << int(KxnDateEdit::kxdtedNone) << "" << QDate();
        QTest::newRow("today") << int(KxnDateEdit::kxdtedToday) << "" << QDate(2024, 6, 18);
        QTest::newRow("begin") << int(KxnDateEdit::kxdtedBegin) << "" << QDate(2024, 3, 1);
        // Begin and end come from the fixture's ORDERS dates in ORDDATE; the condition narrows the
        // rows, which moves the end date back to March 1.
        QTest::newRow("end") << int(KxnDateEdit::kxdtedEnd) << "" << QDate(2024, 3, 2);
        QTest::newRow("end under a condition") << int(KxnDateEdit::kxdtedEnd) << "STATUS='0'" << QDate(2024, 3, 1);
    }
    void dateEditPresets()
    {
        QFETCH(int, editType);
        QFETCH(QString, cnd);
        // Today is pinned to 2024-06-18, so the "today" row is exact.
        FixedClock clock(QDateTime(QDate(2024, 6, 18), QTime(9, 30)));
        auto *edit = new KxnDateEdit(m_window.get());
        edit->setProperty("EditType", editType);
        edit->setProperty("EditForTable", "ORDERS");
        edit->setProperty("EditForField", "ORDDATE");
        edit->setProperty("EditForTableCnd", cnd);
        QVERIFY(!edit->isLoaded());
        // The preset is applied lazily: not at construction, only when the edit is first shown.
        edit->show();   // the first showing applies it
        QVERIFY(edit->isLoaded());
        QTEST(edit->date(), "shown");
    }

    void typedDateFollowsTheShortDateFormat()
    {
        KxnDateEdit edit(m_window.get());
        edit.setDate(QDate(2024, 3, 5));
        // Shows month and day without leading zeros, and reads text in the same format.
        QCOMPARE(edit.text(), QString("2024/3/5"));
        edit.setText("2024/13/45");
        // A month of 13 gives an invalid date rather than a rolled-over one.
        QVERIFY(!edit.date().isValid());
        edit.setText("2024/12/31");
        QCOMPARE(edit.date(), QDate(2024, 12, 31));
        edit.setReadOnly(true);
        edit.ShowCalendar();
        // A read-only edit does not open its calendar.
        QVERIFY(!edit.isCalendarShown());
    }

    // --- button edit ---------------------------------------------------------------------------

    void accountSubjectNumbers_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        // For ACCSUBJ in either case, a number of exactly four digits gets '.' appended when its
        // last digit is typed; other lengths, numbers already holding a point, and other tables
        // are left as typed.
        QTest::newRow("four digits") << "ACCSUBJ" << "1001" << "1001.";
        QTest::newRow("five digits") << "ACCSUBJ" << "10012" << "10012";
        QTest::newRow("with its point") << "ACCSUBJ" << "100.1" << "100.1";
        QTest::newRow("three digits") << "ACCSUBJ" << "100" << "100";
        QTest::newRow("lower case table") << "accsubj" << "2201" << "2201.";
        QTest::newRow("another table") << "CUSTOMER" << "1001" << "1001";
    }
    void accountSubjectNumbers()
    {
        QFETCH(QString, table);
        QFETCH(QString, text);
        KxnBtnEdit edit(m_window.get());
        edit.setProperty("EditForTable", table);
        // All but the last character is set directly and the cursor goes to the end, so the rule
        // runs on the single typed key.
        edit.setText(text.left(text.size() - 1));
        edit.setFocus();
        edit.end(false);
        typeText(&edit, text.right(1));   // the last key of the number
        QTEST(edit.text(), "after");
        // The cursor stays at the end of the text, after the appended point.
        QCOMPARE(edit.cursorPosition(), int(edit.text().size()));
    }

    void accountSubjectsStayOnForAnotherTable()
    {
        KxnBtnEdit edit(m_window.get());
        QVERIFY(!edit.isForSubjNo());
        edit.setEditForTable("ACCSUBJ");
        QVERIFY(edit.isForSubjNo());
        edit.setEditForTable("CUSTOMER");
        // Account-subject mode stays on after the table changes to another one.
        QVERIFY(edit.isForSubjNo());
    }

    void shiftF4WithoutLookupWindowDoesNothing()
    {
        QVERIFY(!HasLookupControlValueHandler());
        auto *witness = new KeyWitness;
        witness->setParent(m_window.get());
        auto *edit = new KxnBtnEdit(witness);
        edit->setProperty("EditForTable", "CUSTOMER");
        edit->setProperty("EditForField", "CODE");
        int before = 0;
        edit->BeforeSelect = [&before](KxnBtnEdit *) { ++before; };
        pressKey(edit, Qt::Key_F4, Qt::ShiftModifier);
        QCOMPARE(before, 0);
        // With no lookup handler, Shift+F4 neither runs BeforeSelect nor passes the key to the
        // parent.
        QVERIFY(witness->keys.isEmpty());   // swallowed
        QCOMPARE(edit->text(), QString());
    }

    void shiftF4OpensTheLookup_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("disableDetail");
        QTest::addColumn<bool>("opens");
        QTest::newRow("table and key") << "CUSTOMER" << "CODE" << false << true;
        QTest::newRow("no process search") << "CUSTOMER" << "CODE" << true << true;
        QTest::newRow("no key field") << "CUSTOMER" << "" << false << false;
        QTest::newRow("no table") << "" << "CODE" << false << false;
    }
    void shiftF4OpensTheLookup()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(bool, disableDetail);
        QFETCH(bool, opens);
        QStringList log;
        QList<KxnLookupRequest> requests;
        // The handler records the request, sets the control's Text to B02 and sends it
        // AfterSelected, as a lookup window does after a choice, then reports success.
        LookupStandIn lookup([&](const KxnLookupRequest &r) {
            requests << r;
            log << "lookup";
            r.control->setProperty("Text", "B02");
            SendKxnMsg(nullptr, r.control, "AfterSelected");
            return true;
        });
        KxnBtnEdit edit(m_window.get());
        edit.setProperty("EditForTable", table);
        edit.setProperty("EditForField", field);
        // The table condition is passed through unchanged as the request's sqlWhere.
        edit.setProperty("EditForTableCnd", "CODE<>''");
        edit.setProperty("isDisableDetail", disableDetail);
        edit.BeforeSelect = [&log](KxnBtnEdit *) { log << "before"; };
        edit.AfterSelected = [&log](KxnBtnEdit *e) { log << "after:" + e->text(); };
        pressKey(&edit, Qt::Key_F4, Qt::ShiftModifier);
        if (!opens) {
            QVERIFY(log.isEmpty());
            return;
        }
        // BeforeSelect runs before the lookup, and AfterSelected runs after it and already sees
        // the chosen text.
        QCOMPARE(log, QStringList({"before", "lookup", "after:B02"}));
        QCOMPARE(requests.size(), 1);
        const KxnLookupRequest &r = requests.first();
        QCOMPARE(r.control.data(), &edit);
        QCOMPARE(r.table, table);
        QCOMPARE(r.selectList, QString());
        QCOMPARE(r.keyField, field);
        QCOMPARE(r.sqlWhere, QString("CODE<>''"));
        QCOMPARE(r.isMultiSelect, false);
        // Process search is allowed exactly when isDisableDetail is false.
        QCOMPARE(r.isAllowPrcSearch, !disableDetail);
        QCOMPARE(r.buttons, 7);
        // The button beside the text does the same.
        log.clear();
        // The edit's first action is the button beside the text, and it follows the same path as
        // Shift+F4.
        edit.actions().first()->trigger();
        QCOMPARE(log, QStringList({"before", "lookup", "after:B02"}));
    }

    void buttonEditPresets_data()
    {
        QTest::addColumn<int>("editType");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << int(KxnBtnEdit::kxbtedNone) << "";
        QTest::newRow("begin") << int(KxnBtnEdit::kxbtedBegin) << "O1";
        // O1 and O3 are the first and last CODE values among the fixture's orders.
        QTest::newRow("end") << int(KxnBtnEdit::kxbtedEnd) << "O3";
    }
    void buttonEditPresets()
    {
        QFETCH(int, editType);
        KxnBtnEdit edit(m_window.get());
        edit.setProperty("EditType", editType);
        edit.setProperty("EditForTable", "ORDERS");
        edit.setProperty("EditForField", "CODE");
        edit.Loaded();
        QTEST(edit.text(), "shown");
        edit.setText("x");
        // Loaded applies the preset only once, so the text set by hand survives the second call.
        edit.Loaded();   // once only
        QCOMPARE(edit.text(), QString("x"));
    }

    // --- image edit items ---------------------------------------------------------------------

    void selectValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");   // value|image|description
        // The image index counts only the items that are kept, so in "A=甲;;B=乙" item B gets index
        // 1. An item without '=' uses its value as description, and only the first '=' splits, so
        // "1=a=b" gives description "a=b".
        QTest::newRow("two") << "0=否;1=是" << QStringList{"0|0|否", "1|1|是"};
        QTest::newRow("trailing separator") << "A=甲;B=乙;" << QStringList{"A|0|甲", "B|1|乙"};
        QTest::newRow("empty item skipped") << "A=甲;;B=乙" << QStringList{"A|0|甲", "B|1|乙"};
        QTest::newRow("no description") << "X;Y=y" << QStringList{"X|0|X", "Y|1|y"};
        QTest::newRow("equals in description") << "1=a=b" << QStringList{"1|0|a=b"};
        QTest::newRow("empty") << "" << QStringList();
    }
    void selectValues()
    {
        QFETCH(QString, text);
        QStringList items;
        for (const KxnSelectValue &v : KxnDomainValues::Parse(text))
            items << v.value + "|" + QString::number(v.imageIndex) + "|" + v.description;
        QTEST(items, "items");
    }

    void imageEditItems()
    {
        KxnImgEdit edit(m_window.get());
        edit.SetItems(KxnDomainValues::Parse("0=否;1=是"));
        edit.setValue("1");
        QCOMPARE(edit.currentText(), QString("是"));
        QCOMPARE(edit.value(), QString("1"));
        // Replacing the items keeps the current value shown, because "1" is also in the new list.
        edit.SetItems(KxnDomainValues::Parse("1=是;2=不定"));   // the value stays shown
        QCOMPARE(edit.currentText(), QString("是"));
        edit.setValue("9");
        // A value that no item has leaves the edit with an empty value.
        QCOMPARE(edit.value(), QString());
        QPixmap red(8, 8);
        red.fill(Qt::red);
        // Images are matched to items by index; a null pixmap gives item 0 no icon.
        edit.SetImages({QPixmap(), red});
        QVERIFY(edit.itemIcon(0).isNull());
        QVERIFY(!edit.itemIcon(1).isNull());
    }

    void unknownDomainReadsNothing()
    {
        // An unknown domain gives an empty list rather than failing; the lower-case name finds two
        // values.
        QCOMPARE(KxnDomainValues::Of("NOSUCH").size(), 0);
        QCOMPARE(KxnDomainValues::Of("ordstatus").size(), 2);
    }
};

QTEST_MAIN(TestEdits)
#include "tst_edits.moc"
