// A report filled from a real SQLite table and written by the spreadsheet export,
// read back from the .xlsx file: every cell holds the value as filled, not the lines
// the fill broke a stretched memo into to draw it (a code or an 18-digit number in a
// narrow memo gets no line breaks it does not have), a memo broken over two pages gives
// one cell a page that together hold its value, and with number conversion numbers
// are number cells, dates from 1900 on show as the same dates (1 January to 28
// February 1900 included) and dates before 1900 stay text.

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/report/export/JsExcelExport.h"
#include "platform/report/export/CsvExportFilter.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportFile.h"
#include "platform/report/model/ReportPage.h"
#include "tests/support/ReportTextOracle.h"
#include "tests/support/SpreadsheetCellsOracle.h"
#include "tests/support/TempCatalogue.h"

#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace kx;

class TestSpreadsheetValues : public QObject
{
    Q_OBJECT
    TempCatalogue m_cat;
    QObject m_form;
    QTemporaryDir m_dir;
    int m_tables = 0;

    QString table(const QList<QPair<QString, QString>> &rows)
    {
        const QString name = QStringLiteral("CELLS%1").arg(++m_tables);
        m_cat.exec(QStringLiteral("cells"), QStringLiteral("CREATE TABLE %1(N INTEGER, V VARCHAR(4000), C VARCHAR(40))").arg(name));
        for (int i = 0; i < rows.size(); ++i)
            m_cat.exec(QStringLiteral("cells"), QStringLiteral("INSERT INTO %1 VALUES(?, ?, ?)").arg(name),
                       {i, rows[i].first, rows[i].second});
        const QString query = QStringLiteral("Qry%1").arg(name);
        addQuery(&m_form, query, QStringLiteral("cells"), QStringLiteral("SELECT N, V, C FROM %1 ORDER BY N").arg(name));
        return query;
    }

    PreparedReport filled(Report &design)
    {
        Report report(&m_form);
        ReportFile::read(report, ReportFile::write(design));
        return ReportFiller(report).prepare();
    }

    QString exported(PreparedReport &prepared, const QString &name, bool convert)
    {
        TJsFrExcelExport filter;
        filter.setShowDialog(false);
        filter.setOpenAfterDone(false);
        filter.setTryToConvert(convert);
        const QString file = m_dir.filePath(name + QStringLiteral(".xlsx"));
        prepared.exportTo(filter, file);
        return file;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip is not installed");
        QVERIFY(m_dir.isValid());
        SetKxnMsgBoxSink([](const KxMsgBoxRequest &) { return 1; });
        m_cat.open(QStringLiteral("CELLS"), QStringLiteral("cells"));
    }

    // Values a narrow stretched memo breaks into lines, and values a spreadsheet
    // reads as numbers or dates.
    void cellsHoldTheValuesAsFilled_data()
    {
        QTest::addColumn<bool>("convert");
        QTest::newRow("texts") << false;
        QTest::newRow("number conversion") << true;
    }
    void cellsHoldTheValuesAsFilled()
    {
        QFETCH(bool, convert);
        const QList<QPair<QString, QString>> rows = {
            {QStringLiteral("123456789012345678"), QStringLiteral("ORD-2024-000123-XYZ-77")},
            {QStringLiteral("ORD-2024-000123-XYZ-77-ABCDEFGH"), QStringLiteral("123456789012345678")},
            {QStringLiteral("stainless steel elbow with thread and seal"), QStringLiteral("12.5")},
            {QStringLiteral("1900/01/01"), QStringLiteral("1900/02/28")},
            {QStringLiteral("1900/03/01"), QStringLiteral("1899/12/31")},
            {QStringLiteral("2024/05/01"), QStringLiteral("-42")},
            {QStringLiteral("12") + QChar(0xA0) + QStringLiteral("34"), QStringLiteral("x")},
        };
        const QString query = table(rows);
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        addBand(page, BandType::MasterData, 40, 20, QStringLiteral("Rows"), query);
        addMemo(page, QStringLiteral("Val"), 0, 40, 70, 20, QStringLiteral("[%1.\"V\"]").arg(query))->setStretched(true);
        addMemo(page, QStringLiteral("Code"), 90, 40, 60, 20, QStringLiteral("[%1.\"C\"]").arg(query));
        PreparedReport prepared = filled(design);
        // The page shows the long values broken into lines.
        QCOMPARE(prepared.pages[0].objects[0].name, QStringLiteral("Val"));
        QVERIFY2(prepared.pages[0].objects[0].text.contains(u'\n'), qPrintable(prepared.pages[0].objects[0].text));
        const QString file = exported(prepared, convert ? QStringLiteral("values-converted") : QStringLiteral("values"), convert);
        const QList<XlsxCell> cells = XlsxSheetCells(file).values();
        // "#" marks a number cell that reads as the rest (the number, or the date a
        // spreadsheet shows for it).
        const QStringList expected =
            convert ? QStringList{"123456789012345678", "ORD-2024-000123-XYZ-77", "ORD-2024-000123-XYZ-77-ABCDEFGH",
                                  "123456789012345678", "stainless steel elbow with thread and seal", "#12.5",
                                  "#1900/01/01", "#1900/02/28", "#1900/03/01", "1899/12/31", "#2024/05/01", "#-42",
                                  "1234", "x"}
                    : QStringList{"123456789012345678", "ORD-2024-000123-XYZ-77", "ORD-2024-000123-XYZ-77-ABCDEFGH",
                                  "123456789012345678", "stainless steel elbow with thread and seal", "12.5",
                                  "1900/01/01", "1900/02/28", "1900/03/01", "1899/12/31", "2024/05/01", "-42",
                                  "1234", "x"};
        QCOMPARE(cells.size(), expected.size());
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const bool number = expected[i].startsWith(u'#');
            const QString text = number ? expected[i].mid(1) : expected[i];
            QVERIFY2(cells[i].number == number && cellReadings(cells[i]).contains(text),
                     qPrintable(QStringLiteral("cell %1: %2 \"%3\" instead of \"%4\"").arg(i)
                                    .arg(cells[i].number ? QStringLiteral("number") : QStringLiteral("text"))
                                    .arg(cellReadings(cells[i]).join(QStringLiteral(" / ")), expected[i])));
        }
    }

    // The CSV export writes the values as filled too: a code or an 18-digit number
    // the page shows over two lines is one field without a line break.
    void csvFieldsHoldTheValuesAsFilled()
    {
        const QList<QPair<QString, QString>> rows = {
            {QStringLiteral("123456789012345678"), QStringLiteral("A1")},
            {QStringLiteral("ORD-2024-000123-XYZ-77-ABCDEFGH"), QStringLiteral("A2")},
            {QStringLiteral("stainless steel elbow with thread and seal"), QStringLiteral("A3")},
        };
        const QString query = table(rows);
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        addBand(page, BandType::MasterData, 40, 20, QStringLiteral("Rows"), query);
        addMemo(page, QStringLiteral("Val"), 0, 40, 70, 20, QStringLiteral("[%1.\"V\"]").arg(query))->setStretched(true);
        addMemo(page, QStringLiteral("Code"), 90, 40, 60, 20, QStringLiteral("[%1.\"C\"]").arg(query));
        PreparedReport prepared = filled(design);
        CsvExportFilter csv;
        const QString file = m_dir.filePath(QStringLiteral("values.csv"));
        prepared.exportTo(csv, file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringDecoder decoder("GB18030");
        const QString text = decoder.decode(f.readAll());
        QCOMPARE(text, QStringLiteral("123456789012345678,A1\r\nORD-2024-000123-XYZ-77-ABCDEFGH,A2\r\n"
                                      "stainless steel elbow with thread and seal,A3\r\n"));
    }

    // Random values, some broken over pages: the cells of each memo's column hold
    // the values as filled. (The report benchmark runs any seed.)
    void cellsEqualTheFilledValues_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("convert");
        for (quint32 seed : {1u, 2u, 3u, 4u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << (seed % 2 == 0);
    }
    void cellsEqualTheFilledValues()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, convert);
        QRandomGenerator rng(seed);
        QList<QPair<QString, QString>> rows;
        QStringList values, codes;
        for (int i = 0, n = 40 + rng.bounded(60); i < n; ++i) {
            rows << qMakePair(randomFieldText(rng), randomFieldText(rng));
            values << rows.last().first;
            codes << rows.last().second;
        }
        const QString query = table(rows);
        Report design(&m_form);
        buildRandomTextTemplate(design, rng, query);
        PreparedReport prepared = filled(design);
        const QString file = exported(prepared, QStringLiteral("random%1").arg(seed), convert);
        const QStringList mismatches = spreadsheetMismatches(file, values, codes, convert);
        QVERIFY2(mismatches.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(mismatches.mid(0, 10).join(u'\n'))));
    }
};

QTEST_MAIN(TestSpreadsheetValues)
#include "tst_spreadsheetvalues.moc"
