// A layout file of the orders form's lines grid (the user's DBGrid.ini) that would leave
// no column to see does not hide the grid for good: a file that hides every column is
// not read, and columns stored narrower than a column can be dragged (one pixel, or
// nothing to see) are shown at the narrowest width a user can drag; stored widths of 0 or
// below, bands and unknown fields leave the grid its columns.
//
// The form is opened through the launcher as the user "tom", whose profile folder holds
// the file.

#include "framework/core/boxes/KxnApplication.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridColumn.h"
#include "framework/ui/grid/KxGridHeader.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestOrdersLayoutNoColumn : public QObject
{
    Q_OBJECT

private slots:
    void everyColumnStaysReachable_data()
    {
        QTest::addColumn<QString>("columns");
        const auto four = [](const char *width, const char *visible, const char *band) {
            QString s = QStringLiteral("Columns=4\n");
            int i = 0;
            for (const char *f : {"SERIAL", "ITEM", "QTY", "PRICE"})
                s += QStringLiteral("Column%1=%2,%3,%4,%5\n").arg(++i).arg(QLatin1String(f), QLatin1String(width),
                                                                   QLatin1String(visible), QLatin1String(band));
            return s;
        };
        QTest::newRow("every column hidden") << four("60", "0", "0");
        QTest::newRow("one pixel wide") << four("1", "1", "0");
        QTest::newRow("seven pixels wide") << four("7", "1", "0");
        QTest::newRow("width 0") << four("0", "1", "0");
        QTest::newRow("negative width") << four("-5", "1", "0");
        QTest::newRow("every column frozen") << four("60", "1", "1") + QStringLiteral("BandCount=2\n");
        QTest::newRow("a band beyond the count") << four("60", "1", "3") + QStringLiteral("BandCount=1\n");
        QTest::newRow("only an unknown field shown")
            << four("60", "0", "0").replace(QStringLiteral("Columns=4"), QStringLiteral("Columns=5"))
                   + QStringLiteral("Column5=NOPE,60,1,0\n");
        QTest::newRow("no column") << QStringLiteral("Columns=0\n");
    }
    void everyColumnStaysReachable()
    {
        QFETCH(QString, columns);
        OrdersProcess fx;
        fx.seedOrders(1, 2);
        QVERIFY(QDir().mkpath(fx.profileFolder() + QStringLiteral("tom")));
        QFile file(fx.profileFolder() + QStringLiteral("tom/DBGrid.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write((QStringLiteral("[OrdersForm.GridLines]\nVersion=1\n") + columns).toUtf8());
        file.close();
        TOrdersForm *form = fx.openForm();
        QVERIFY(form);
        form->show();
        KxnDBGrid *grid = form->GridLines;
        QVERIFY(!grid->isHidden());
        int shown = 0;
        for (const KxnDBGridColumn *c : grid->columns()) {
            if (!c->visible())
                continue;
            ++shown;
            QVERIFY2(c->width() >= KxGridHeader::NarrowestSection, qPrintable(c->fieldName()));
        }
        QVERIFY(shown > 0);
    }
};

int main(int argc, char **argv)
{
    KxnApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestOrdersLayoutNoColumn t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_orderslayoutnocolumn.moc"
