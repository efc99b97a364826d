// What the orders form shows reads: the grid's captions, its input edge, its group rows,
// the tree list's header and the page tabs read at 4.5:1 or better (measured on the
// rendered widgets), the input edge still stands out, and the pages answer Alt+n.
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/RenderedContrast.h"

#include "framework/core/boxes/KxColorUtil.h"
#include "framework/ui/controls/KXPageCtl.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "tests/support/process/TOrdersFormPages.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KXTreeList.h"
#include "framework/ui/grid/KxDBGridColumn.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/grid/KxGridGroupModel.h"

#include <QHeaderView>
#include <QTabBar>
#include <QtTest>

namespace {

// Uses viewport coordinates, so the rect is only valid for header->viewport(), as every caller
// passes; a section at x 100, 80 wide, in a 24-high viewport gives QRect(103, 2, 74, 20).
QRect sectionRect(QHeaderView *header, int logical)
{
    // inside the section's frame lines: the caption on its fill
    return QRect(header->sectionViewportPosition(logical), 0, header->sectionSize(logical),
                 header->viewport()->height())
        .adjusted(3, 2, -3, -2);
}

} // namespace

// init builds a new fixture and form for every test function and cleanup drops them, so no grid
// grouping, edge column or page choice carries over between tests.
class TestOrdersColours : public QObject
{
    Q_OBJECT

    std::unique_ptr<OrdersProcess> fx;
    // Owned through the fixture; cleanup nulls it after fx.reset() so no test sees a form already
    // gone.
    TOrdersForm *form = nullptr;

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<OrdersProcess>();
        fx->seedOrders(1, 3);
        // Rows with SERIAL 1 and 3 get the same ITEM, which gives groupRowsRead's grouping on ITEM
        // rows to put together.
        fx->exec("UPDATE ORDERLINE SET ITEM='A1' WHERE SERIAL IN (1,3)");
        form = fx->openForm();
        QVERIFY(form);
        form->resize(760, 560);
        form->Panels->Control->setCurrentIndex(2); // the order's own page: head and lines
        // Contrast is measured on rendered pixels, so the form must be exposed before any test
        // samples it.
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    void cleanup()
    {
        fx.reset();
        form = nullptr;
    }

    void gridCaptionsAndInputEdgeRead()
    {
        KxnDBGrid *grid = form->GridLines;
        KxnDBGridColumn *qty = grid->columnByFieldName("QTY");
        grid->setInputEdgeColumn(qty);
        // Lets the header repaint with the new edge column before its pixels are read.
        QApplication::processEvents();
        QHeaderView *header = grid->view()->header();
        const QRect edge = sectionRect(header, grid->sectionOf(qty));
        const QRect plain = sectionRect(header, grid->sectionOf(grid->columnByFieldName("ITEM")));
        QVERIFY2(RenderedCaptionContrast(header->viewport(), edge) >= kMinTextContrast, "input edge caption");
        QVERIFY2(RenderedCaptionContrast(header->viewport(), plain) >= kMinTextContrast, "caption");
        // The edge stands out from the other captions.
        const QColor edgeFill = RenderedFill(header->viewport(), edge);
        const QColor plainFill = RenderedFill(header->viewport(), plain);
        // Compares the two fills with each other, not text against fill.
        QVERIFY2(ContrastRatio(edgeFill, plainFill) >= kMinCaptionContrast, "the edge does not stand out");
    }

    void groupRowsRead()
    {
        KxnDBGrid *grid = form->GridLines;
        grid->setGroupFields({"ITEM"});
        // The grouping must reach the view's model before index(0, 0) is read as a group row.
        QApplication::processEvents();
        QAbstractItemModel *model = grid->view()->model();
        const QModelIndex group = model->index(0, 0);
        QVERIFY(group.data(KxGridGroupModel::IsGroupRole).toBool());
        QRect row = grid->view()->visualRect(group);
        // Widened to the whole viewport width, so the sampled area covers the group row's full
        // width rather than only its first column.
        row.setLeft(0);
        row.setRight(grid->view()->viewport()->width() - 1);
        QVERIFY(RenderedCaptionContrast(grid->view()->viewport(), row) >= kMinTextContrast);
    }

    void treeListHeaderReads()
    {
        // The tree list's header is only laid out and painted once its page is current.
        form->PagesLines->setCurrentWidget(form->TreeLines);
        QApplication::processEvents();
        QHeaderView *header = form->TreeLines->header();
        QVERIFY(RenderedCaptionContrast(header->viewport(), sectionRect(header, 0)) >= kMinTextContrast);
    }

    void unselectedTabReadsAndPagesAnswerAltKeys()
    {
        KxnPageControl *pages = form->PagesLines;
        QCOMPARE(pages->currentIndex(), 0);
        QTabBar *bar = pages->tabBar();
        // Moving the pointer away from the tab bar keeps hover colouring out of the measured tab.
        QTest::mouseMove(form, QPoint(1, 1)); // no tab is hot
        // Tab 1 is the unselected one, since currentIndex is 0.
        QVERIFY(RenderedCaptionContrast(bar, bar->tabRect(1)) >= kMinTextContrast);
        form->activateWindow();
        // Alt shortcuts reach only the active window, so the key clicks below wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form, Qt::Key_2, Qt::AltModifier);
        QTRY_COMPARE(pages->currentIndex(), 1);
        QTest::keyClick(form, Qt::Key_1, Qt::AltModifier);
        QTRY_COMPARE(pages->currentIndex(), 0);
    }
};

QTEST_MAIN(TestOrdersColours)
#include "tst_orderscolours.moc"
