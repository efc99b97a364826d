/*
 * Tests the radio group controls. ArrangeRects is checked as a pure function that turns an item
 * count, column count, group size, text height and widest text into one rectangle per button. The
 * group widgets create one button per item and place it at those rectangles, again on every
 * resize. The tests also cover the Columns and ItemIndex properties, which clamp what is set.
 * Further checks: clicks fire OnClick, and a throwing handler is reported through the message box
 * sink. Loading postpones arranging and checking until Loaded(). Separately, a single radio
 * button's separator line and themed colours are checked.
 */
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KxGrpBox.h"
#include "framework/ui/controls/Trnctrls.h"

#include <QtTest>

class TestRadioGroup : public QObject
{
    Q_OBJECT

    static int checkedIndex(const TCustomTrRadioGroup &g)
    {
        // Returns -1 when none is checked and -2 when two are. This lets one comparison check both
        // the index and that only one button is checked.
        int found = -1;
        for (qsizetype i = 0; i < g.buttons().size(); ++i)
            if (g.buttons().at(i)->isChecked()) {
                if (found >= 0)
                    return -2;   // two checked
                found = int(i);
            }
        return found;
    }

private Q_SLOTS:
    void arrangement_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<QRect>>("rects");
        // A group of 200 x 100, text height 12, widest text 40: 83 pixels below the title.
        const int t = 12, top = 12 + 5;
        // Five items in 2 columns need 3 rows: 83 / 3 = 27 per row. The 2 spare pixels are split,
        // so rows start one pixel lower. Columns fill top to bottom first.
        QTest::newRow("5 items, 2 columns")
            << 5 << 2
            << QList<QRect>{{8, top + 1, 100, 27}, {8, top + 1 + 27, 100, 27}, {8, top + 1 + 54, 100, 27},
                            {108, top + 1, 100, 27}, {108, top + 1 + 27, 100, 27}};
        // With one column, the buttons are narrower than the group (64) and centred: (200 - 64) /
        // 2 = 68.
        QTest::newRow("3 items, 1 column centred")
            << 3 << 1
            << QList<QRect>{{68, top + 1, 64, 27}, {68, top + 1 + 27, 64, 27}, {68, top + 1 + 54, 64, 27}};
        // A single row takes the full 83-pixel height.
        QTest::newRow("4 items, 4 columns")
            << 4 << 4 << QList<QRect>{{8, top, 50, 83}, {58, top, 50, 83}, {108, top, 50, 83}, {158, top, 50, 83}};
        // Columns beyond the item count still divide the width: 200 / 3 = 66.
        QTest::newRow("2 items, 3 columns")
            << 2 << 3 << QList<QRect>{{8, top, 66, 83}, {74, top, 66, 83}};
        QTest::newRow("none") << 0 << 2 << QList<QRect>();
        Q_UNUSED(t);
    }
    void arrangement()
    {
        QFETCH(int, count);
        QFETCH(int, columns);
        QTEST(TCustomTrRadioGroup::ArrangeRects(count, columns, QSize(200, 100), 12, 40), "rects");
    }

    void buttonsFollowTheArrangement()
    {
        KxnRadioGroup g;
        g.resize(240, 120);
        g.setItems({"甲", "乙", "丙", "丁", "戊"});
        g.setColumns(2);
        QCOMPARE(g.buttons().size(), 5);
        const QFontMetrics fm = g.fontMetrics();
        int widest = 0;
        for (const QString &s : g.items())
            widest = std::max(widest, fm.horizontalAdvance(s));
        // The expected rectangles come from the widget's own font and size, so the check does not
        // depend on the test machine's font.
        const QList<QRect> rects = TCustomTrRadioGroup::ArrangeRects(5, 2, g.size(), fm.height(), widest);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(g.buttons().at(i)->geometry(), rects.at(i));
        // items 1 to 3 in the first column, 4 and 5 in the second
        QCOMPARE(g.buttons().at(2)->x(), g.buttons().at(0)->x());
        QVERIFY(g.buttons().at(3)->x() > g.buttons().at(2)->x());
        QCOMPARE(g.buttons().at(3)->y(), g.buttons().at(0)->y());
        g.show();
        g.resize(300, 150);   // a resize arranges again
        // After the resize, the second column starts at 300 / 2 + 8 = 158.
        QCOMPARE(g.buttons().at(3)->x(), 150 + 8);
        QCOMPARE(g.buttons().at(0)->text(), QString("甲"));
        QCOMPARE(g.buttons().at(0)->palette().color(QPalette::WindowText), KxEnv::tcolor(2635832));
    }

    void columnsAreKept_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("columns");
        // Columns below 1 become 1, and columns above 16 become 16.
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("-3") << -3 << 1;
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("16") << 16 << 16;
        QTest::newRow("20") << 20 << 16;
    }
    void columnsAreKept()
    {
        QFETCH(int, set);
        TTrnRadioGroup g;
        g.setProperty("Columns", set);
        QTEST(g.columns(), "columns");
    }

    void itemIndexIsKept_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("index");
        // An index past the last item becomes the last one, 2. Any negative value becomes -1, and
        // the buttons follow the kept value.
        QTest::newRow("7 of 3") << 7 << 2;
        QTest::newRow("-5") << -5 << -1;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("-1") << -1 << -1;
    }
    void itemIndexIsKept()
    {
        QFETCH(int, set);
        QFETCH(int, index);
        TTrnRadioGroup g;
        g.setItems({"a", "b", "c"});
        g.setItemIndex(0);
        g.setProperty("ItemIndex", set);
        QCOMPARE(g.itemIndex(), index);
        QCOMPARE(checkedIndex(g), index);
    }

    void deletingTheCheckedLastItem()
    {
        TTrnRadioGroup g;
        g.setItems({"a", "b", "c"});
        g.setItemIndex(2);
        g.setItems({"a", "b"});
        // Removing the checked last item moves the index to the new last item. An empty list
        // leaves -1 and no buttons.
        QCOMPARE(g.itemIndex(), 1);
        QCOMPARE(checkedIndex(g), 1);
        g.setItems({});
        QCOMPARE(g.itemIndex(), -1);
        QVERIFY(g.buttons().isEmpty());
    }

    void clickChecksItsItem()
    {
        KxnRadioGroup g;
        g.resize(200, 120);
        g.setItems({"a", "b", "c"});
        g.show();
        int clicks = 0;
        g.OnClick = [&clicks](TCustomTrRadioGroup *) { ++clicks; };
        // The click lands inside button 1, near its left edge and at half its height.
        QTest::mouseClick(g.buttons().at(1), Qt::LeftButton, {}, QPoint(8, g.buttons().at(1)->height() / 2));
        QCOMPARE(g.itemIndex(), 1);
        QCOMPARE(clicks, 1);
        // Clicking the checked button leaves it checked.
        QTest::mouseClick(g.buttons().at(1), Qt::LeftButton, {}, QPoint(8, g.buttons().at(1)->height() / 2));
        QCOMPARE(checkedIndex(g), 1);
        // Clicking the already checked button still fires OnClick.
        QCOMPARE(clicks, 2);
        // Setting ItemIndex in code fires nothing.
        g.setItemIndex(0);
        QCOMPARE(clicks, 2);
        QCOMPARE(checkedIndex(g), 0);
    }

    void failingClickHandlerIsReported()
    {
        KxMsgBoxRecorder boxes;
        TTrnRadioGroup g;
        g.resize(200, 120);
        g.setItems({"a", "b"});
        g.OnClick = [](TCustomTrRadioGroup *) { throw std::runtime_error("no such option"); };
        g.buttons().at(0)->click();
        // The exception does not undo the check. It surfaces as exactly one message box carrying
        // the exception text.
        QCOMPARE(g.itemIndex(), 0);
        QCOMPARE(boxes.requests.size(), 1);
        QCOMPARE(boxes.requests.first().text, QString("no such option"));
    }

    void loadingStoresTheIndex()
    {
        TTrnRadioGroup g;
        g.resize(200, 120);
        g.BeginLoading();
        // While loading, an index set before any items exist is kept, and the new buttons stay
        // unarranged at 0,0 until Loaded() arranges and checks them.
        g.setItemIndex(1);          // before the items exist
        g.setItems({"a", "b", "c"});
        QCOMPARE(g.itemIndex(), 1);
        const QRect unarranged = g.buttons().at(0)->geometry();   // not arranged while loading
        QCOMPARE(unarranged.topLeft(), QPoint(0, 0));
        g.Loaded();
        QCOMPARE(checkedIndex(g), 1);
        QVERIFY(g.buttons().at(0)->geometry() != unarranged);
    }

    void disablingTheGroupDisablesItsButtons()
    {
        TTrnRadioGroup g;
        g.setItems({"a", "b"});
        g.setEnabled(false);
        QVERIFY(!g.buttons().at(0)->isEnabled());
        g.setEnabled(true);
        QVERIFY(g.buttons().at(1)->isEnabled());
    }

    void separatorLineAndThemes()
    {
        QWidget parent;
        parent.setStyleSheet("background: rgb(200, 200, 200);");
        parent.resize(200, 60);
        TTrnRadioButton plain(&parent);
        // A plain radio button starts 25 high with its separator line on. Pixel (60, 22), near its
        // bottom, differs once the line is turned off.
        QCOMPARE(plain.height(), 25);
        QVERIFY(plain.needSeparateLine());
        plain.resize(120, 25);
        plain.setText("分隔");
        parent.show();
        const QImage withLine = plain.grab().toImage();
        plain.setNeedSeparateLine(false);
        const QImage withoutLine = plain.grab().toImage();
        QVERIFY(withLine.pixelColor(60, 22) != withoutLine.pixelColor(60, 22));   // the etched line
        KxnRadioButton themed(&parent);
        QCOMPARE(themed.palette().color(QPalette::WindowText), KxEnv::tcolor(2635832));
        QCOMPARE(themed.font().family(), KxEnv::frameworkFont().family());
        themed.setProperty("Transparent", true);
        QCOMPARE(themed.property("Transparent").toBool(), true);
        TCustomTrGroupBox box;
        QCOMPARE(box.palette().color(QPalette::WindowText), KxEnv::tcolor(1590376));
    }
};

QTEST_MAIN(TestRadioGroup)
#include "tst_radiogroup.moc"
