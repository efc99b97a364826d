// Random report templates (bands present or not, memos of random fonts, sizes,
// frames and alignments, turned ones among them, stretched or fixed, footers growing
// with the page's totals, paper from A4 down to labels) filled from a real table and
// written to PDF, each checked against what must hold of its pages and its file (see
// tests/support/RandomReportLayouts.h). A fixed seed here; bench/report runs any.
#include "tests/support/RandomReportLayouts.h"

#include <QTemporaryDir>
#include <QtTest>

class TestReportRandomLayouts : public QObject
{
    Q_OBJECT
    TempCatalogue m_cat;
    QObject m_form;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        if (!popplerInstalled() || !qpdfInstalled())
            QSKIP("poppler-utils or qpdf is not installed");
        QVERIFY(m_dir.isValid());
        m_cat.open(QStringLiteral("LAYOUTS"), QStringLiteral("layouts"));
        random_layouts::createTable(m_cat, QStringLiteral("layouts"), &m_form);
    }

    void randomReports()
    {
        constexpr quint32 kSeed = 20240613;
        constexpr int kReports = 40;
        int filled = 0;
        for (int i = 0; i < kReports; ++i) {
            const quint32 seed = kSeed + quint32(i);
            const random_layouts::Outcome out =
                random_layouts::run(seed, &m_form, m_dir.filePath(QStringLiteral("layout%1.pdf").arg(seed)));
            QVERIFY2(out.faults.isEmpty(), qPrintable(QStringLiteral("seed %1: %2\n%3").arg(seed).arg(out.description,
                                                                                                    out.faults.mid(0, 8).join(u'\n'))));
            filled += out.refusal.isEmpty();
        }
        // Most templates fill; a few are refused naming what cannot print.
        QVERIFY2(filled >= kReports * 2 / 3, qPrintable(QStringLiteral("only %1 of %2 filled").arg(filled).arg(kReports)));
    }
};

QTEST_MAIN(TestReportRandomLayouts)
#include "tst_reportrandomlayouts.moc"
