// What the orders form's grid writes: column captions taken from the fields' labels are
// relabelled by the process's caption map once the fields appear, and a cell whose text
// cannot be had (its field's text handler fails) shows a placeholder while the grid goes
// on painting.
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"
#include "tests/support/process/TOrdersFormPages.h"

#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXLbl.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridColumn.h"
#include "framework/ui/grid/KxDBGridView.h"
#include "framework/ui/panels/KXDBPageCtl.h"
#include "platform/vcl/DataSetModel.h"
#include "platform/vcl/Field.h"

#include <QHeaderView>
#include <QtTest>

#include <stdexcept>

class TestOrdersGridTexts : public QObject
{
    Q_OBJECT

    static QString headerCaption(KxnDBGrid *grid, const char *field)
    {
        QHeaderView *header = grid->view()->header();
        return header->model()->headerData(grid->sectionOf(grid->columnByFieldName(field)), Qt::Horizontal).toString();
    }

private Q_SLOTS:
    void captionMapRelabelsColumnsCaptionedByTheirFields_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("price");
        QTest::newRow("two pairs") << "订单作业#客户=订货客户,数量=订购数量,单 价=售价#" << "订购数量" << "售价";
        QTest::newRow("no pair for the lines") << "订单作业#客户=订货客户#" << "数量" << "单价";
    }
    void captionMapRelabelsColumnsCaptionedByTheirFields()
    {
        QFETCH(QString, description);
        QFETCH(QString, qty);
        QFETCH(QString, price);
        OrdersProcess fx;
        fx.seedOrders(1, 2);
        fx.execRepository("UPDATE P_PRC SET DESCRIPTION=? WHERE ERI=?", {description, OrdersProcess::PrcOrdersERI});
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        QCOMPARE(form->LblCust->text(), QString("订货客户"));
        QVERIFY(form->QryLines->findField("QTY")); // the fields are there now
        QCOMPARE(form->GridLines->columnByFieldName("QTY")->shownCaption(), qty);
        QCOMPARE(headerCaption(form->GridLines, "QTY"), qty);
        QCOMPARE(headerCaption(form->GridLines, "PRICE"), price);
        QCOMPARE(headerCaption(form->GridLines, "ITEM"), QString("品号"));
        // Opened again, the lines' fields are made anew: the captions stay relabelled.
        form->QryLines->close();
        form->QryLines->open();
        QCOMPARE(headerCaption(form->GridLines, "QTY"), qty);
    }

    void aCellWhoseTextFailsShowsAPlaceholder()
    {
        OrdersProcess fx;
        fx.seedOrders(1, 3);
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        form->resize(760, 560);
        form->Panels->Control->setCurrentIndex(2); // the order's own page: head and lines
        QVERIFY(QTest::qWaitForWindowExposed(form));
        kx::Field *qty = form->QryLines->findField("QTY");
        QVERIFY(qty);
        int failures = 0;
        qty->OnGetText = [&failures](kx::Field &f, QString &text, bool) {
            if (f.asInteger() == 4) { // the second line's quantity
                ++failures;
                throw std::runtime_error("the quantity cannot be shown");
            }
        };
        KxnDBGrid *grid = form->GridLines;
        QAbstractItemModel *model = grid->view()->model();
        const int section = grid->sectionOf(grid->columnByFieldName("QTY"));
        const QModelIndex failing = model->index(1, section);
        const QModelIndex fine = model->index(0, section);
        QCOMPARE(failing.data(Qt::DisplayRole).toString(), kx::DataSetModel::FailedCellText());
        QVERIFY(fine.data(Qt::DisplayRole).toString().startsWith(QLatin1Char('2')));
        // The grid paints (the failure stays inside the model), again and again.
        grid->view()->viewport()->repaint();
        const QImage first = grid->view()->viewport()->grab().toImage();
        QVERIFY(!first.isNull());
        QVERIFY(failures > 0);
        const QImage again = grid->view()->viewport()->grab().toImage();
        QCOMPARE(again, first);
        qty->OnGetText = {};
        QVERIFY(failing.data(Qt::DisplayRole).toString().startsWith(QLatin1Char('4')));
    }
};

QTEST_MAIN(TestOrdersGridTexts)
#include "tst_ordersgridtexts.moc"
