// The grid's spreadsheet export takes only finite numbers as number cells: a REAL column
// holding an infinity (SQLite keeps 1e999 as one) goes out as the text the grid shows,
// so that the workbook opens; finite numbers, the largest included, stay numbers.
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridColumn.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Query.h"
#include "tests/support/ZipPart.h"
#include "tests/support/process/OrdersProcess.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestGridExportFinite : public QObject
{
    Q_OBJECT
private slots:
    void cells_data()
    {
        QTest::addColumn<QString>("literal");   // the value as SQL writes it
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<QString>("cellText");  // <v> of a number cell, <t> of a text cell
        QTest::newRow("infinity") << "1e999" << false << "INF";
        QTest::newRow("minus infinity") << "-1e999" << false << "-INF";
        QTest::newRow("1e308") << "1e308" << true << "1E+308";
        QTest::newRow("smallest") << "-1e308" << true << "-1E+308";
        QTest::newRow("five") << "5" << true << "5";
        QTest::newRow("half") << "-0.5" << true << "-0.5";
    }
    void cells()
    {
        QFETCH(QString, literal);
        QFETCH(bool, isNumber);
        QFETCH(QString, cellText);
        OrdersProcess fx;
        fx.exec(QStringLiteral("CREATE TABLE MEASURES (ID INTEGER, R FLOAT)"));
        fx.exec(QStringLiteral("INSERT INTO MEASURES VALUES (1, %1)").arg(literal));
        kx::Query query;
        query.setDatabaseName(QStringLiteral("TOVIN"));
        query.setSql({QStringLiteral("SELECT ID, R FROM MEASURES")});
        query.open();
        kx::DataSource source;
        source.setDataSet(&query);
        KxnDBGrid grid;
        grid.setDataSource(&source);
        for (const char *name : {"ID", "R"})
            grid.CreateColumn()->setFieldName(QString::fromLatin1(name));
        grid.resize(400, 200);
        grid.show();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("measures.xlsx"));
        grid.exportTo(file, KxnDBGrid::ExportExcel);
        const QString sheet = QString::fromUtf8(ZipPart(file, QStringLiteral("xl/worksheets/sheet1.xml")));
        // The value's cell: B2.
        const QRegularExpression cell(QStringLiteral("<c r=\"B2\"( t=\"inlineStr\")?>(?:<v>([^<]*)</v>|<is><t>([^<]*)</t></is>)</c>"));
        const QRegularExpressionMatch m = cell.match(sheet);
        QVERIFY2(m.hasMatch(), qPrintable(sheet.right(600)));
        QCOMPARE(m.captured(1).isEmpty(), isNumber);
        QCOMPARE(isNumber ? m.captured(2) : m.captured(3), cellText);
        // No number cell of the sheet holds anything but a finite number.
        const QRegularExpression values(QStringLiteral("<v>([^<]*)</v>"));
        for (auto it = values.globalMatch(sheet); it.hasNext();) {
            bool ok = false;
            const double d = it.next().captured(1).toDouble(&ok);
            QVERIFY(ok && std::isfinite(d));
        }
    }
};

QTEST_MAIN(TestGridExportFinite)
#include "tst_gridexportfinite.moc"
