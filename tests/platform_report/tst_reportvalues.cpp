// Values of report expressions filled from a real SQLite table and read back from the
// PDF: DECIMAL, NUMERIC, BIGINT, REAL and text columns compare with each other by the
// numbers they hold (exact decimals and integers exactly, a float as far as it tells
// its value) at 2^53 and at 18 digits; STRTODATE of an empty field is a NULL date that
// prints as nothing, and of a text that is no date fails the fill naming the text;
// SUM, MIN and MAX of 64-bit integers and exact decimals keep every digit; an exact
// decimal shown with a number format keeps its 18 digits.

#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportFile.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PdfOutput.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/QpdfTools.h"
#include "tests/support/ReportTemplateParts.h"
#include "tests/support/TempCatalogue.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kx;

namespace {

void reload(Report &from, Report &to)
{
    ReportFile::read(to, ReportFile::write(from));
}

// The kinds of column compared, as the table declares them.
const QStringList kKinds = {QStringLiteral("DEC"), QStringLiteral("NUM"), QStringLiteral("BIG"), QStringLiteral("FLT"),
                            QStringLiteral("TXT")};

// What a column of a kind holds of a whole number: the number itself, a REAL the
// nearest float (whole at these sizes), a text its digits.
__int128 heldValue(const QString &kind, qint64 v)
{
    return kind == QLatin1String("FLT") ? __int128(qint64(double(v))) : __int128(v);
}

// How the comparison must come out: two texts compare as texts, anything else by the
// numbers held.
bool expectedHolds(const QString &kx, qint64 x, const QString &op, const QString &ky, qint64 y)
{
    int c = 0;
    if (kx == QLatin1String("TXT") && ky == QLatin1String("TXT")) {
        c = QString::compare(QString::number(x), QString::number(y));
    } else {
        const __int128 a = heldValue(kx, x), b = heldValue(ky, y);
        c = a < b ? -1 : (a > b ? 1 : 0);
    }
    return op == u'=' ? c == 0 : op == u'<' ? c < 0 : c > 0;
}

} // namespace

class TestReportValues : public QObject
{
    Q_OBJECT
    TempCatalogue m_cat;
    QObject m_form;
    QTemporaryDir m_dir;

    // Fills the report and writes it as PDF; the text of each page of the file.
    QStringList fillAndExport(Report &report, PreparedReport &prepared, const QString &name)
    {
        prepared = ReportFiller(report).prepare();
        const QString file = m_dir.filePath(name + QStringLiteral(".pdf"));
        PdfOutput::write(prepared, file);
        [&] { QVERIFY(qpdfCheck(file)); }();
        QStringList pages = pdfText(file).split(u'\f');
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }

    // A one-row query of the catalogue under a name.
    void query(const QString &name, const QString &sql) { addQuery(&m_form, name, QStringLiteral("values"), sql); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!popplerInstalled() || !qpdfInstalled())
            QSKIP("poppler-utils or qpdf is not installed");
        QVERIFY(m_dir.isValid());
        m_cat.open(QStringLiteral("VALUES"), QStringLiteral("values"));
        // Each case: a value V in every kind of column, and a neighbouring value W.
        QStringList columns{QStringLiteral("CASENAME VARCHAR(20)")};
        for (const QString &side : {QStringLiteral("V"), QStringLiteral("W")})
            columns << QStringLiteral("DEC%1 DECIMAL(18,0)").arg(side) << QStringLiteral("NUM%1 NUMERIC(18,0)").arg(side)
                    << QStringLiteral("BIG%1 BIGINT").arg(side) << QStringLiteral("FLT%1 REAL").arg(side)
                    << QStringLiteral("TXT%1 VARCHAR(30)").arg(side);
        m_cat.exec(QStringLiteral("values"), QStringLiteral("CREATE TABLE NUMS(%1)").arg(columns.join(QStringLiteral(", "))));
        const QList<std::tuple<QString, qint64, qint64>> cases = {
            {QStringLiteral("2^53"), 9007199254740993LL, 9007199254740992LL},
            {QStringLiteral("18 digits"), 123456789012345678LL, 123456789012345677LL},
            {QStringLiteral("-18 digits"), -123456789012345678LL, -123456789012345679LL},
        };
        for (const auto &[name, v, w] : cases) {
            QVariantList row{name};
            for (qint64 x : {v, w})
                row << x << x << x << x << QString::number(x);
            m_cat.exec(QStringLiteral("values"), QStringLiteral("INSERT INTO NUMS VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), row);
        }
        m_cat.exec(QStringLiteral("values"), QStringLiteral("CREATE TABLE FRACTIONS(AMT DECIMAL(10,2), RATE REAL, TXT VARCHAR(10))"));
        m_cat.exec(QStringLiteral("values"), QStringLiteral("INSERT INTO FRACTIONS VALUES(?, ?, ?)"),
                   {QStringLiteral("0.10"), 0.1, QStringLiteral("0.10")});
        m_cat.exec(QStringLiteral("values"), QStringLiteral("CREATE TABLE DATES(N INTEGER, D VARCHAR(20))"));
        m_cat.exec(QStringLiteral("values"), QStringLiteral("CREATE TABLE BADDATES(N INTEGER, D VARCHAR(20))"));
        const QList<QVariantList> dates{{1, QVariant()}, {2, QString()}, {3, QStringLiteral("2026/03/01")},
                                        {4, QStringLiteral("   ")}, {5, QStringLiteral("1999-12-31")}};
        for (const QVariantList &r : dates)
            m_cat.exec(QStringLiteral("values"), QStringLiteral("INSERT INTO DATES VALUES(?, ?)"), r);
        m_cat.exec(QStringLiteral("values"), QStringLiteral("INSERT INTO BADDATES VALUES(?, ?)"), {1, QString()});
        m_cat.exec(QStringLiteral("values"), QStringLiteral("INSERT INTO BADDATES VALUES(?, ?)"), {2, QStringLiteral("31st of never")});
        m_cat.exec(QStringLiteral("values"),
                   QStringLiteral("CREATE TABLE TOTALS(G INTEGER, BIG BIGINT, DEC DECIMAL(18,0), AMT DECIMAL(10,2), FLT REAL)"));
        const QList<QVariantList> totals{
            {1, 9007199254740993LL, 123456789012345678LL, QStringLiteral("0.01"), 0.5},
            {1, 9007199254740993LL, 123456789012345678LL, QStringLiteral("0.02"), 0.25},
            {1, 9007199254740993LL, 123456789012345678LL, QStringLiteral("0.03"), 0.25},
            {2, 9223372036854775807LL, -1, QStringLiteral("-1.5"), 1.0},
            {2, 9223372036854775807LL, -2, QStringLiteral("-2"), 1.0},
        };
        for (const QVariantList &r : totals)
            m_cat.exec(QStringLiteral("values"), QStringLiteral("INSERT INTO TOTALS VALUES(?, ?, ?, ?, ?)"), r);
        query(QStringLiteral("QryNums"), QStringLiteral("SELECT * FROM NUMS ORDER BY CASENAME"));
        query(QStringLiteral("QryFractions"), QStringLiteral("SELECT AMT, RATE, TXT FROM FRACTIONS"));
        query(QStringLiteral("QryDates"), QStringLiteral("SELECT N, D FROM DATES ORDER BY N"));
        query(QStringLiteral("QryBadDates"), QStringLiteral("SELECT N, D FROM BADDATES ORDER BY N"));
        query(QStringLiteral("QryTotals"), QStringLiteral("SELECT G, BIG, DEC, AMT, FLT FROM TOTALS ORDER BY G"));
    }

    // Every kind of column against every kind, with {=, <, >}, for a value against
    // itself and against its neighbour: the page prints what the numbers held say.
    void comparisonTable_data()
    {
        QTest::addColumn<QString>("caseName");
        QTest::addColumn<qint64>("v");
        QTest::addColumn<qint64>("w");
        QTest::newRow("2^53") << QStringLiteral("2^53") << 9007199254740993LL << 9007199254740992LL;
        QTest::newRow("18 digits") << QStringLiteral("18 digits") << 123456789012345678LL << 123456789012345677LL;
        QTest::newRow("-18 digits") << QStringLiteral("-18 digits") << -123456789012345678LL << -123456789012345679LL;
    }
    void comparisonTable()
    {
        QFETCH(QString, caseName);
        QFETCH(qint64, v);
        QFETCH(qint64, w);
        const QString qry = QStringLiteral("QryCase%1").arg(QString::number(qHash(caseName)));
        query(qry, QStringLiteral("SELECT * FROM NUMS WHERE CASENAME = '%1'").arg(caseName));
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        page->setMargins(50, 50, 50, 50);
        // One memo per pair of columns, printing its three comparisons: each column
        // of V against each of V and each of W.
        QStringList texts, expected;
        for (const QString &right : {QStringLiteral("V"), QStringLiteral("W")}) {
            for (const QString &kx : kKinds) {
                for (const QString &ky : kKinds) {
                    QString text = QStringLiteral("%1V:%2%3").arg(kx, ky, right);
                    QString line = text;
                    for (const QString &op : {QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">")}) {
                        text += QStringLiteral(" %1[IF(%2.\"%3V\" %1 %2.\"%4%5\", 'yes', 'no')]").arg(op, qry, kx, ky, right);
                        const bool holds = expectedHolds(kx, v, op, ky, right == u'V' ? v : w);
                        line += QStringLiteral(" %1%2").arg(op, holds ? QStringLiteral("yes") : QStringLiteral("no"));
                    }
                    texts << text;
                    expected << line;
                }
            }
        }
        addBand(page, BandType::MasterData, 0, 10 * int(texts.size()), QStringLiteral("Case"), qry);
        for (int i = 0; i < texts.size(); ++i)
            addMemo(page, QStringLiteral("Cmp%1").arg(i), (i % 2) * 350, (i / 2) * 20, 340, 20, texts[i]);
        Report report(&m_form);
        reload(design, report);
        PreparedReport prepared;
        const QStringList pages = fillAndExport(report, prepared, QStringLiteral("compare"));
        QStringList printed;
        for (const PreparedPage &p : prepared.pages)
            for (const PreparedObject &o : p.objects)
                printed << o.text;
        const QString all = pages.join(QString()).simplified();
        for (const QString &line : std::as_const(expected)) {
            QVERIFY2(printed.contains(line), qPrintable(QStringLiteral("%1 is not printed:\n%2").arg(line, printed.join(u'\n'))));
            QVERIFY2(all.contains(line), qPrintable(line + QStringLiteral(" is not in the PDF")));
        }
    }

    // An exact decimal against a float and a text: as far as the float tells (0.10 is
    // 0.1, not the float's 0.1000000000000000055...), and a sum of floats as the float
    // it is.
    void decimalsAndFloats_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<bool>("holds");
        QTest::newRow("DECIMAL 0.10 = REAL 0.1") << "QryFractions.\"AMT\" = QryFractions.\"RATE\"" << true;
        QTest::newRow("DECIMAL 0.10 > REAL 0.1") << "QryFractions.\"AMT\" > QryFractions.\"RATE\"" << false;
        QTest::newRow("DECIMAL 0.10 = text 0.10") << "QryFractions.\"AMT\" = QryFractions.\"TXT\"" << true;
        QTest::newRow("REAL 0.1 = text 0.10") << "QryFractions.\"RATE\" = QryFractions.\"TXT\"" << true;
        QTest::newRow("DECIMAL 0.30 = 0.1 + 0.2 in floats") << "QryFractions.\"AMT\" * 3 = 0.1 + 0.2" << false;
        QTest::newRow("DECIMAL 0.30 < 0.1 + 0.2 in floats") << "QryFractions.\"AMT\" * 3 < 0.1 + 0.2" << true;
        QTest::newRow("DECIMAL plus a float is a float") << "QryFractions.\"AMT\" + 0.2 * 1 = 0.3" << false;
        QTest::newRow("DECIMAL times 3 = text 0.3") << "QryFractions.\"AMT\" * 3 = '0.3'" << true;
        QTest::newRow("DECIMAL + 1 = 1.1") << "QryFractions.\"AMT\" + 1 = 1.1" << true;
        QTest::newRow("DECIMAL < infinity") << "QryFractions.\"AMT\" < 1e308 * 10" << true;
        QTest::newRow("DECIMAL = NaN") << "QryFractions.\"AMT\" = (1e308 * 10 - 1e308 * 10)" << false;
        QTest::newRow("negated DECIMAL") << "-QryFractions.\"AMT\" = -0.1" << true;
    }
    void decimalsAndFloats()
    {
        QFETCH(QString, expression);
        QFETCH(bool, holds);
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        addBand(page, BandType::MasterData, 40, 20, QStringLiteral("Row"), QStringLiteral("QryFractions"));
        addMemo(page, QStringLiteral("Result"), 0, 40, 400, 20, QStringLiteral("result [IF(%1, 'holds', 'fails')]").arg(expression));
        Report report(&m_form);
        reload(design, report);
        PreparedReport prepared;
        const QStringList pages = fillAndExport(report, prepared, QStringLiteral("fractions"));
        const QString expected = holds ? QStringLiteral("result holds") : QStringLiteral("result fails");
        QCOMPARE(prepared.pages[0].objects[0].text, expected);
        QVERIFY2(pages.value(0).contains(expected), qPrintable(pages.value(0)));
    }

    // STRTODATE of a NULL or empty field is a NULL date: it prints as nothing, formats
    // as nothing and the fill goes on.
    void strToDateOfEmptyFields()
    {
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        addBand(page, BandType::MasterData, 40, 20, QStringLiteral("Dates"), QStringLiteral("QryDates"));
        addMemo(page, QStringLiteral("Date"), 0, 40, 600, 20,
                QStringLiteral("date [QryDates.\"N\"] <[FORMATDATETIME('yyyy-mm-dd', STRTODATE(QryDates.\"D\"))]>"
                               " <[STRTODATE(QryDates.\"D\")]> <[IF(STRTODATE(QryDates.\"D\") = STRTODATE(''), 'none', 'a date')]>"));
        Report report(&m_form);
        reload(design, report);
        PreparedReport prepared;
        const QStringList pages = fillAndExport(report, prepared, QStringLiteral("strtodate"));
        QCOMPARE(pages.size(), 1);
        QStringList printed;
        for (const PreparedObject &o : prepared.pages[0].objects)
            printed << o.text;
        QCOMPARE(printed, (QStringList{"date 1 <> <> <none>", "date 2 <> <> <none>",
                                       "date 3 <2026-03-01> <2026/03/01 00:00:00> <a date>", "date 4 <> <> <none>",
                                       "date 5 <1999-12-31> <1999/12/31 00:00:00> <a date>"}));
        for (const QString &line : std::as_const(printed))
            QVERIFY2(pages[0].contains(line), qPrintable(pages[0]));
    }

    // A text that is no date fails the fill, naming the object and the text.
    void strToDateOfATextThatIsNoDate()
    {
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        addBand(page, BandType::MasterData, 40, 20, QStringLiteral("Dates"), QStringLiteral("QryBadDates"));
        addMemo(page, QStringLiteral("DueDate"), 0, 40, 400, 20,
                QStringLiteral("[FORMATDATETIME('yyyy-mm-dd', STRTODATE(QryBadDates.\"D\"))]"));
        Report report(&m_form);
        reload(design, report);
        try {
            ReportFiller(report).prepare();
            QFAIL("a text that is no date was taken as a date");
        } catch (const ReportError &e) {
            QCOMPARE(e.message(), QStringLiteral("DueDate: STRTODATE: '31st of never' is not a date"));
        }
    }

    // Totals of 64-bit integers and exact decimals keep every digit (float sums would
    // print 27021597764222976 and 3.70370367037037E17); a sum past 64 bits stays exact;
    // a float column sums as floats; MIN and MAX give the value as it came.
    void exactTotals()
    {
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        addBand(page, BandType::GroupHeader, 20, 20, QStringLiteral("Group"))->setGroupCondition(QStringLiteral("QryTotals.\"G\""));
        addBand(page, BandType::MasterData, 40, 20, QStringLiteral("Rows"), QStringLiteral("QryTotals"));
        addMemo(page, QStringLiteral("Row"), 0, 40, 400, 20, QStringLiteral("row [QryTotals.\"BIG\"]"));
        addBand(page, BandType::GroupFooter, 60, 60, QStringLiteral("Foot"));
        addMemo(page, QStringLiteral("Sums"), 0, 60, 700, 20,
                QStringLiteral("sum [SUM(QryTotals.\"BIG\")] dec [SUM(QryTotals.\"DEC\")] amt [SUM(QryTotals.\"AMT\")]"
                               " real [SUM(QryTotals.\"FLT\")]"));
        addMemo(page, QStringLiteral("Limits"), 0, 80, 700, 20,
                QStringLiteral("min [MIN(QryTotals.\"AMT\")] max [MAX(QryTotals.\"DEC\")] big [MAX(QryTotals.\"BIG\") - 1]"));
        addMemo(page, QStringLiteral("Formatted"), 0, 100, 700, 20, QStringLiteral("[SUM(QryTotals.\"DEC\")]"), QStringLiteral("#,##0.00"));
        Report report(&m_form);
        reload(design, report);
        PreparedReport prepared;
        const QStringList pages = fillAndExport(report, prepared, QStringLiteral("totals"));
        QStringList printed;
        for (const PreparedObject &o : prepared.pages[0].objects)
            if (o.name != QLatin1String("Row"))
                printed << o.text;
        QCOMPARE(printed, (QStringList{"sum 27021597764222979 dec 370370367037037034 amt 0.06 real 1",
                                       "min 0.01 max 123456789012345678 big 9007199254740992",
                                       "370,370,367,037,037,034.00",
                                       "sum 18446744073709551614 dec -3 amt -3.5 real 2",
                                       "min -2 max -1 big 9223372036854775806",
                                       "-3.00"}));
        for (const QString &line : std::as_const(printed))
            QVERIFY2(pages.value(0).contains(line), qPrintable(pages.value(0)));
    }

    // An 18-digit DECIMAL shown with a number format keeps its digits, in a memo's
    // display format and through FORMATFLOAT.
    void decimalsKeepTheirDigitsInFormats()
    {
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        addBand(page, BandType::MasterData, 40, 40, QStringLiteral("Case"), QStringLiteral("QryNums"));
        addMemo(page, QStringLiteral("Shown"), 0, 40, 600, 20, QStringLiteral("[QryNums.\"DECV\"]"), QStringLiteral("#,##0"));
        addMemo(page, QStringLiteral("Formatted"), 0, 60, 600, 20,
                QStringLiteral("[FORMATFLOAT('0.00', QryNums.\"BIGV\")] [FORMATFLOAT('#,##0', QryNums.\"NUMV\")]"));
        Report report(&m_form);
        reload(design, report);
        PreparedReport prepared;
        const QStringList pages = fillAndExport(report, prepared, QStringLiteral("formats"));
        QStringList printed;
        for (const PreparedObject &o : prepared.pages[0].objects)
            printed << o.text;
        // Ordered by the case name: "-18 digits", "18 digits", "2^53".
        QCOMPARE(printed, (QStringList{"-123,456,789,012,345,678", "-123456789012345678.00 -123,456,789,012,345,678",
                                       "123,456,789,012,345,678", "123456789012345678.00 123,456,789,012,345,678",
                                       "9,007,199,254,740,993", "9007199254740993.00 9,007,199,254,740,993"}));
        for (const QString &line : std::as_const(printed))
            QVERIFY2(pages.value(0).contains(line), qPrintable(pages.value(0)));
    }
};

QTEST_MAIN(TestReportValues)
#include "tst_reportvalues.moc"
