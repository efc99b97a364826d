// The quick-search strip as a widget over a framework query of the sample catalogue: the
// field menu with "更多..." after 19 fields, the date edit of a date field, the count, the
// approval condition added once over many searches, "*" keeping the extra condition, and
// the locate mode (whole value or a part, both without regard to case), a strip narrower
// than its row narrowing its choosers, then its edits, then leaving slots out so that its
// buttons stay whole, "速 查" and Enter running one search, and input that is no value
// refused.

#include "tests/support/process/OrdersPanels.h"
#include "tests/support/process/OrdersProcess.h"

#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/data/controller/KXDataSrc.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KxProfile.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/edits/KXDateEdt.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/panels/KxDbIsPanel.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QLineEdit>
#include <QMenu>
#include <QtTest>

namespace {

struct IsPanelFixture
{
    explicit IsPanelFixture(OrdersProcess &fx, const QString &select = "ERI,CODE,ORDDATE,CUST,AMOUNT,NOTE")
    {
        query = new KxnQuery(&owner);
        query->setObjectName("QryOrders");
        query->setDatabaseName("TOVIN");
        query->SetSQLSelect(select);
        query->SetSQLFrom("ORDERS");
        query->SetSQLOrderBy("CODE");
        query->Loaded();
        query->open();
        query->findField("ERI")->setVisible(false);
        source = new KxnDataSrc(&owner);
        source->setDataSet(query);
        panel = new KxnDBIsPanel(&window);
        panel->SetDataSource(source);
        window.resize(900, 80);
        window.show();
        Q_UNUSED(fx);
    }
    QObject owner;
    QWidget window;
    KxnQuery *query;
    KxnDataSrc *source;
    KxnDBIsPanel *panel;
};

} // namespace

class TestDbIsPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { SetProfile(nullptr); }

    void moreAfterNineteenFields()
    {
        OrdersProcess fx;
        QStringList cols{"ERI VARCHAR(16)"};
        QStringList names{"ERI"};
        for (int i = 1; i <= 24; ++i) {
            cols << QString("F%1 VARCHAR(10)").arg(i, 2, 10, QLatin1Char('0'));
            names << QString("F%1").arg(i, 2, 10, QLatin1Char('0'));
        }
        fx.exec("CREATE TABLE WIDE (" + cols.join(',') + ")");
        fx.exec("INSERT INTO WIDE (ERI,F01) VALUES ('1','a')");
        QObject owner;
        auto *q = new KxnQuery(&owner);
        q->setDatabaseName("TOVIN");
        q->SetSQLSelect(names.join(','));
        q->SetSQLFrom("WIDE");
        q->Loaded();
        q->open();
        q->findField("ERI")->setVisible(false);
        auto *src = new KxnDataSrc(&owner);
        src->setDataSet(q);
        KxnDBIsPanel panel;
        panel.SetDataSource(src);
        panel.BuildFieldMenu(0);
        const QList<QAction *> top = panel.FieldMenu()->actions();
        QCOMPARE(top.size(), 21);   // 19 fields, a separator, "更多..."
        QVERIFY(top.at(19)->isSeparator());
        QCOMPARE(top.at(20)->text(), QString("更多..."));
        QCOMPARE(top.at(20)->menu()->actions().size(), 5);
        QCOMPARE(top.at(0)->text(), QString("F01"));
    }

    void narrowStripNarrowsItsEdits_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("editWidth"); // 0: narrower than 102, wider than 48
        QTest::addColumn<bool>("whole");    // "速 查" to the count inside the strip
        QTest::newRow("wide") << 900 << 102 << true;
        QTest::newRow("beside a grid") << 760 << 0 << true;
        // Still narrower: the slots at the end of the row are left out, the buttons stay whole.
        QTest::newRow("narrower than the least edits") << 300 << 48 << true;
    }
    void narrowStripNarrowsItsEdits()
    {
        QFETCH(int, width);
        QFETCH(int, editWidth);
        QFETCH(bool, whole);
        OrdersProcess fx;
        fx.seedOrders(3, 1);
        OrdersPanels::seed(fx);
        IsPanelFixture f(fx);
        f.panel->resize(width, f.panel->height());
        for (int slot = 0; slot < KxnDBIsPanel::SlotCount; ++slot) {
            const int w = f.panel->TextEdit(slot)->width();
            if (editWidth)
                QCOMPARE(w, editWidth);
            else
                QVERIFY2(w > 48 && w < 102, qPrintable(QString::number(w)));
        }
        const bool allSlots = width > 300;
        QCOMPARE(f.panel->TextEdit(3)->isVisibleTo(f.panel), allSlots);   // four slots in one row
        QCOMPARE(f.panel->isSlotLeftOut(3), !allSlots);
        QVERIFY(f.panel->TextEdit(0)->isVisibleTo(f.panel));
        QCOMPARE(f.panel->height(), 25);
        if (allSlots)
            QVERIFY(f.panel->SearchButton()->geometry().left() > f.panel->TextEdit(3)->geometry().right());
        QCOMPARE(f.panel->CountButton()->geometry().right() < width, whole);
    }

    // The buttons stay whole: the choosers give up width first (their captions cut with
    // "…"), then the edits, then the slots at the end; a slot left out does not search.
    void choosersGiveWayFirst()
    {
        OrdersProcess fx;
        fx.seedOrders(6, 0);
        IsPanelFixture f(fx);
        f.query->findField("CUST")->setDisplayLabel("订货客户代号");
        f.query->findField("ORDDATE")->setDisplayLabel("订货日期与时间");
        f.panel->SetSlotField(1, "CUST");
        f.panel->SetSlotField(2, "ORDDATE");
        f.panel->resize(900, f.panel->height());
        const int natural = f.panel->Chooser(2)->width();   // the widest caption
        const int right = f.panel->CountButton()->geometry().right();
        f.panel->resize(right - 20, f.panel->height());
        QVERIFY(f.panel->Chooser(2)->width() < natural);
        QVERIFY(f.panel->Chooser(2)->text().endsWith(u'…'));
        QCOMPARE(f.panel->TextEdit(0)->width(), 102);   // the edits keep their width
        QVERIFY(f.panel->CountButton()->geometry().right() < f.panel->width());
        QCOMPARE(f.panel->CountButton()->width(),
                 qMax(80, f.panel->CountButton()->fontMetrics().horizontalAdvance(f.panel->CountButton()->text()) + 20));
        // A slot left out does not search.
        f.panel->resize(260, f.panel->height());
        QVERIFY(f.panel->isSlotLeftOut(1));
        f.panel->TextEdit(1)->setText("C1");
        f.panel->TextEdit(0)->setText("O00");
        QVERIFY(f.panel->Search());
        QCOMPARE(f.query->recordCount(), 6);
    }

    // "速 查" runs the same search as Enter, over every slot, with a date in slot 1 too.
    void oneSearchForEnterAndTheButton()
    {
        OrdersProcess fx;
        fx.seedOrders(12, 0);
        IsPanelFixture f(fx);
        f.panel->resize(900, f.panel->height());
        f.panel->SetSlotField(0, "ORDDATE");
        f.panel->SetSlotField(1, "CODE");
        f.panel->DateEdit(0)->setDate(QDate(2024, 5, 4));
        f.panel->TextEdit(1)->setText("O01");
        QTest::mouseClick(f.panel->SearchButton(), Qt::LeftButton);
        const int byButton = f.query->recordCount();
        f.query->close();
        f.query->SetSQLWhere("");
        f.query->open();
        f.panel->TextEdit(1)->setFocus();
        QTest::keyClick(f.panel->TextEdit(1), Qt::Key_Return);
        QCOMPARE(f.query->recordCount(), byButton);
        QCOMPARE(byButton, 3);   // O010, O011, O012: dated the 4th of May or later
    }

    // Input that is no value of the slot is refused with its reason, never searched as
    // nothing: a date that is no date, a NUL character, half of a surrogate pair; a number is
    // never cut.
    void badInputIsRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no date") << "ORDDATE" << "2024/13/45" << "不是有效的日期";
        QTest::newRow("letters for a date") << "ORDDATE" << "yesterday" << "不是有效的日期";
        QTest::newRow("a NUL in the text") << "CODE" << QString("O0") + QChar(u'\0') + QString("1") << "NUL";
        // Half of a surrogate pair is no character either (the engine said "not an error").
        QTest::newRow("a lone high surrogate") << "CODE" << QString("O0") + QChar(0xD83D) << "不完整的字元";
        QTest::newRow("a lone low surrogate") << "CODE" << QChar(0xDE00) + QString("O0") << "不完整的字元";
    }
    void badInputIsRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        OrdersProcess fx;
        fx.seedOrders(6, 0);
        fx.sys()->RunAsDaemon = false;   // the reason is shown (to the recorder)
        KxMsgBoxRecorder boxes;
        IsPanelFixture f(fx);
        f.panel->SetSlotField(0, "CODE");
        f.panel->TextEdit(0)->setText("O002");
        QVERIFY(f.panel->Search());
        QCOMPARE(f.query->recordCount(), 1);
        f.panel->SetSlotField(0, field);
        QLineEdit *edit = f.panel->DateEdit(0)->isVisible() ? static_cast<QLineEdit *>(f.panel->DateEdit(0))
                                                            : static_cast<QLineEdit *>(f.panel->TextEdit(0));
        edit->setText(typed);
        QVERIFY(!f.panel->Search());
        QVERIFY2(f.panel->LastError().contains(reason), qPrintable(f.panel->LastError()));
        QCOMPARE(f.query->recordCount(), 1);   // the last search's rows stay
        QCOMPARE(boxes.requests.size(), 1);
    }

    void numbersAreNotCutToTheirWidth()
    {
        OrdersProcess fx;
        fx.seedOrders(3, 0);
        IsPanelFixture f(fx);
        f.panel->SetSlotField(0, "AMOUNT");
        const QString typed = "100000000000000000000.50";
        f.panel->TextEdit(0)->setFocus();
        QTest::keyClicks(f.panel->TextEdit(0), typed);
        QCOMPARE(f.panel->TextEdit(0)->text(), typed);
    }

    void dateFieldShowsTheDateEditAndSearchesByDate()
    {
        OrdersProcess fx;
        fx.seedOrders(6, 0);
        IsPanelFixture f(fx);
        f.panel->SetSlotField(0, "ORDDATE");
        QVERIFY(f.panel->DateEdit(0)->isVisible());
        QVERIFY(!f.panel->TextEdit(0)->isVisible());
        f.panel->DateEdit(0)->setDate(QDate(2024, 5, 4));
        QVERIFY(f.panel->DateSearch());
        QCOMPARE(f.query->recordCount(), 4);   // the 4th to the 7th of May
        QCOMPARE(f.panel->CountButton()->text(), QString("共 4 笔"));
        QVERIFY(f.query->SQLWhere().contains("'2024-05-04 00:00:00'"));
    }

    void approvalConditionIsAddedOnce()
    {
        OrdersProcess fx;
        fx.seedOrders(4, 0);
        fx.exec("UPDATE ORDERS SET SCRUTINY='tom' WHERE CODE IN ('O001','O002')");
        auto profile = OrdersPanels::profile(fx, {{"CHECK_SCRUTINY", "1"}});
        // With "*" the third slot's field is qualified: unapproved orders stay out, the
        // condition is added once however often the user searches.
        IsPanelFixture f(fx, "*");
        QCOMPARE(f.query->SQLWhere3(), QString("(ISNULL(SCRUTINY,'')<>'')"));
        for (int i = 0; i < 3; ++i) {
            f.panel->TextEdit(0)->setText("O");
            QVERIFY(f.panel->Search());
        }
        QCOMPARE(f.query->SQLWhere3(), QString("(ISNULL(SCRUTINY,'')<>'')"));
        QCOMPARE(f.query->recordCount(), 2);
    }

    void starKeepsTheExtraCondition()
    {
        OrdersProcess fx;
        fx.seedOrders(8, 0);
        IsPanelFixture f(fx);
        f.panel->ExtraSQLWhere = "CUST <> 'C1'";
        f.panel->TextEdit(0)->setText("*");
        QVERIFY(f.panel->Search());
        QCOMPARE(f.query->recordCount(), 6);   // O001 and O008 are C1's
        f.panel->TextEdit(0)->setText("");
        QVERIFY(f.panel->Search());
        QCOMPARE(f.query->recordCount(), 6);   // O001 and O008 are C1's
        f.panel->TextEdit(0)->setText("o00");
        QVERIFY(f.panel->Search());
        QCOMPARE(f.query->recordCount(), 6);   // O001 and O008 are C1's
    }

    void macroNamesTypedAreSearchedAsText()
    {
        OrdersProcess fx;
        fx.seedOrders(3, 0);
        fx.exec("UPDATE ORDERS SET CODE='$DATE' WHERE CODE='O002'");
        IsPanelFixture f(fx);
        f.panel->TextEdit(0)->setText("$date");
        QVERIFY(f.panel->Search());
        QCOMPARE(f.query->recordCount(), 1);
        QCOMPARE(f.query->findField("CODE")->asString(), QString("$DATE"));
    }

    void enterRunsTheSearch()
    {
        OrdersProcess fx;
        fx.seedOrders(5, 0);
        IsPanelFixture f(fx);
        f.panel->TextEdit(0)->setFocus();
        QTest::keyClicks(f.panel->TextEdit(0), "3");
        QTest::keyClick(f.panel->TextEdit(0), Qt::Key_Return);
        QCOMPARE(f.query->recordCount(), 1);
        QCOMPARE(f.query->findField("CODE")->asString(), QString("O003"));
    }

    // Leaving the edit for another control of the window searches; another window becoming
    // active (a lookup window opened over a document being edited) does not.
    void leavingTheEditSearchesAnotherWindowDoesNot_data()
    {
        QTest::addColumn<bool>("toOtherWindow");
        QTest::addColumn<int>("rows");
        QTest::newRow("another control of the window") << false << 1;
        QTest::newRow("another window") << true << 5;
    }
    void leavingTheEditSearchesAnotherWindowDoesNot()
    {
        QFETCH(bool, toOtherWindow);
        OrdersProcess fx;
        fx.seedOrders(5, 0);
        IsPanelFixture f(fx);
        auto *sibling = new QLineEdit(&f.window);
        sibling->move(0, 50);
        sibling->show();
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.panel->TextEdit(0)->setFocus();
        QTest::keyClicks(f.panel->TextEdit(0), "3");
        QCOMPARE(f.query->recordCount(), 5);
        QWidget other;
        if (toOtherWindow) {
            other.resize(200, 100);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else {
            sibling->setFocus(Qt::TabFocusReason);
        }
        QTRY_COMPARE(QApplication::focusWidget(), toOtherWindow ? nullptr : sibling);
        QTEST(f.query->recordCount(), "rows");
    }

    void locateWholeValueOrPart_data()
    {
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        QTest::newRow("whole, other case") << true << "o004" << "O004";
        QTest::newRow("whole, only a part: stays") << true << "o00" << "O001";
        QTest::newRow("part, other case") << false << "o00" << "O001";
        QTest::newRow("part, longer") << false << "o005" << "O005";
    }

    void locateWholeValueOrPart()
    {
        QFETCH(bool, exact);
        QFETCH(QString, typed);
        OrdersProcess fx;
        fx.seedOrders(6, 0);
        IsPanelFixture f(fx);
        f.panel->isSearchByLocate = true;
        f.panel->MatchBox()->setChecked(exact);
        f.panel->TextEdit(0)->setText(typed);
        QVERIFY(f.panel->Search());
        QCOMPARE(f.query->recordCount(), 6);   // positions, never filters
        QTEST(f.query->findField("CODE")->asString(), "found");
    }
};

QTEST_MAIN(TestDbIsPanel)
#include "tst_dbispanel.moc"
