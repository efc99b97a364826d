// The preview's search over a filled report: it finds what a page shows where the
// page shows it, read as the text was filled, across the line breaks the fill put in
// when it broke a stretched memo's text at its width (between words, or inside a word
// longer than a line), across the memo's own line breaks and in a prepared report
// saved and opened again. Random texts from a real SQLite table, each word and pair
// of neighbouring words a page shows (and its PDF page holds) is found on that page.

#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportFile.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/report/render/ReportPreview.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/ReportTextOracle.h"
#include "tests/support/TempCatalogue.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kx;

class TestReportSearch : public QObject
{
    Q_OBJECT
    TempCatalogue m_cat;
    QObject m_form;
    QTemporaryDir m_dir;
    int m_tables = 0;

    // A table of the texts (V) and codes (C), and the query of the form that reads it.
    QString table(const QList<QPair<QString, QString>> &rows)
    {
        const QString name = QStringLiteral("TEXTS%1").arg(++m_tables);
        m_cat.exec(QStringLiteral("search"), QStringLiteral("CREATE TABLE %1(N INTEGER, V VARCHAR(4000), C VARCHAR(40))").arg(name));
        for (int i = 0; i < rows.size(); ++i)
            m_cat.exec(QStringLiteral("search"), QStringLiteral("INSERT INTO %1 VALUES(?, ?, ?)").arg(name),
                       {i, rows[i].first, rows[i].second});
        const QString query = QStringLiteral("Qry%1").arg(name);
        addQuery(&m_form, query, QStringLiteral("search"), QStringLiteral("SELECT N, V, C FROM %1 ORDER BY N").arg(name));
        return query;
    }

    PreparedReport filled(Report &design)
    {
        Report report(&m_form);
        ReportFile::read(report, ReportFile::write(design));
        return ReportFiller(report).prepare();
    }

    QStringList pdfPages(const PreparedReport &prepared, const QString &name)
    {
        const QString file = m_dir.filePath(name + QStringLiteral(".pdf"));
        PdfOutput::write(prepared, file);
        QStringList pages = pdfRawText(file).split(u'\f');
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!popplerInstalled())
            QSKIP("poppler-utils are not installed");
        QVERIFY(m_dir.isValid());
        m_cat.open(QStringLiteral("SEARCH"), QStringLiteral("search"));
    }

    // A phrase the fill broke between two lines, a code broken inside, and a phrase
    // over the text's own line break: the preview finds each on its page, and so
    // does the search in the same report saved and opened again.
    void findsAcrossTheLinesOfAMemo_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::newRow("two words on two lines") << QStringLiteral("seal ring");
        QTest::newRow("a code broken inside") << QStringLiteral("ORD-2024-000123-XYZ-77-ABCDEFGH");
        QTest::newRow("an 18-digit number broken inside") << QStringLiteral("123456789012345678");
        QTest::newRow("over the text's own line break") << QStringLiteral("last words");
        QTest::newRow("blanks in the search") << QStringLiteral("seal   ring");
    }
    void findsAcrossTheLinesOfAMemo()
    {
        QFETCH(QString, wanted);
        QList<QPair<QString, QString>> rows;
        for (int i = 0; i < 80; ++i)
            rows << qMakePair(QStringLiteral("row %1").arg(i), QStringLiteral("C%1").arg(i));
        rows[60].first = QStringLiteral("stainless steel elbow with thread and seal ring ORD-2024-000123-XYZ-77-ABCDEFGH "
                                        "123456789012345678 and the last\nwords");
        const QString query = table(rows);
        Report design(&m_form);
        ReportPage *page = design.addPage();
        page->setPaper(9);
        addBand(page, BandType::MasterData, 40, 20, QStringLiteral("Rows"), query);
        addMemo(page, QStringLiteral("Val"), 0, 40, 80, 20, QStringLiteral("[%1.\"V\"]").arg(query))->setStretched(true);
        const PreparedReport prepared = filled(design);
        QVERIFY(prepared.pageCount() > 1);
        // The page and the object that show it, and that they show it across lines.
        int shownPage = -1;
        for (int p = 0; p < prepared.pageCount() && shownPage < 0; ++p)
            for (const PreparedObject &o : prepared.pages[p].objects)
                if (o.text.startsWith(QLatin1String("stainless")))
                    shownPage = p;
        QVERIFY(shownPage > 0);
        const QStringList pdf = pdfPages(prepared, QStringLiteral("across"));
        QVERIFY2(pdf.value(shownPage).remove(QRegularExpression(QStringLiteral("\\s"))).contains(textWords(wanted).join(QString())),
                 qPrintable(pdf.value(shownPage)));

        ReportPreview preview;
        preview.setReport(prepared);
        QVERIFY2(preview.find(wanted), qPrintable(wanted));
        QCOMPARE(preview.page(), shownPage);

        const QString file = m_dir.filePath(QStringLiteral("across.kxp"));
        prepared.saveToFile(file);
        PreparedReport loaded;
        loaded.loadFromFile(file);
        int p = 0, o = 0;
        QVERIFY(loaded.findText(wanted, p, o));
        QCOMPARE(p, shownPage);
        QCOMPARE(loaded.pages[p].objects[o].text, prepared.pages[p].objects[o].text);
    }

    // Random texts: every word and pair of neighbouring words a page shows is found on
    // that page. (The report benchmark runs any seed.)
    void findsEveryWordAPageShows_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u, 4u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void findsEveryWordAPageShows()
    {
        QFETCH(quint32, seed);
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
        const PreparedReport prepared = filled(design);
        const QStringList pdf = pdfPages(prepared, QStringLiteral("random%1").arg(seed));
        const QStringList mismatches = searchMismatches(prepared, pdf, QStringLiteral("Val"), values)
                                       + searchMismatches(prepared, pdf, QStringLiteral("Code"), codes, false);
        QVERIFY2(mismatches.isEmpty(), qPrintable(QStringLiteral("seed %1: %2 mismatches, first:\n%3")
                                                      .arg(seed).arg(mismatches.size()).arg(mismatches.mid(0, 10).join(u'\n'))));
    }
};

QTEST_MAIN(TestReportSearch)
#include "tst_reportsearch.moc"
