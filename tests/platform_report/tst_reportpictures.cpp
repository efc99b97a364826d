// Pictures on many pages: a picture that every page shows is decoded once and held
// once in the written PDF file.
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/PictureView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/vcl/Query.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/QpdfTools.h"
#include "tests/support/ReportTemplateParts.h"
#include "tests/support/TempCatalogue.h"

#include <QBuffer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace kx;

namespace {

// A picture that compresses badly, as a photo does: its file bytes.
QByteArray noisyPicture(const char *format)
{
    // 320 by 200 pixels; red is random from a generator seeded with 7, so every run makes the same
    // bytes, while green and blue rise along x and y. The noise keeps the compressed file large,
    // so a picture stored once per page would show in the file size.
    QImage img(320, 200, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(random.bounded(256), (x * 255) / img.width(), (y * 255) / img.height()));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The bytes are the whole file in the named format, as setPictureData receives them.
    img.save(&buffer, format);
    return bytes;
}

} // namespace

class TestReportPictures : public QObject
{
    Q_OBJECT
    TempCatalogue m_cat;
    QTemporaryDir m_dir;
    QObject m_form;
    // Pages in the list, and rows inserted by initTestCase: one row a page.
    static constexpr int kPages = 98;

    // A list of kPages A4 pages (one row a page) whose page header shows the picture.
    QString writeList(const QByteArray &picture, const QString &name)
    {
        Report report(&m_form);
        ReportPage *page = report.addPage();
        auto *header = new BandView(page);
        header->setName(QStringLiteral("PH"));
        header->setBandType(BandType::PageHeader);
        header->setGeometry(0, 0, 700, 110);
        // An empty picture leaves the logo out, which gives the baseline file that the growth is
        // measured against.
        if (!picture.isEmpty()) {
            auto *logo = new PictureView(page);
            logo->setName(QStringLiteral("Logo"));
            logo->setGeometry(0, 0, 160, 100);
            logo->setPictureData(picture);
        }
        auto *rows = new BandView(page);
        rows->setName(QStringLiteral("Rows"));
        rows->setBandType(BandType::MasterData);
        rows->setDataSet(QStringLiteral("QryPages"));
        // A band 900 units high leaves room for only one row on each page.
        rows->setGeometry(0, 120, 700, 900); // a row a page
        auto *memo = new MemoView(page);
        memo->setName(QStringLiteral("Row"));
        memo->setGeometry(0, 120, 300, 20);
        memo->setMemo({QStringLiteral("ROW [QryPages.\"N\"]")});
        const PreparedReport prepared = ReportFiller(report).prepare();
        // Fewer pages only warn here; the page count check in the test is what fails.
        if (prepared.pageCount() < kPages)
            qWarning("%d pages", prepared.pageCount());
        const QString file = m_dir.filePath(name);
        PdfOutput::write(prepared, file);
        return file;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (!qpdfInstalled() || !popplerInstalled())
            QSKIP("qpdf and poppler-utils are not installed");
        m_cat.open(QStringLiteral("RPT"), QStringLiteral("rpt"));
        m_cat.exec(QStringLiteral("rpt"), QStringLiteral("CREATE TABLE PAGES(N INTEGER)"));
        for (int n = 1; n <= kPages; ++n)
            m_cat.exec(QStringLiteral("rpt"), QStringLiteral("INSERT INTO PAGES VALUES(?)"), {n});
        addQuery(&m_form, QStringLiteral("QryPages"), QStringLiteral("rpt"),
                 QStringLiteral("SELECT N FROM PAGES ORDER BY N"));
    }

    void everyPageShowsOnePicture_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("PNG") << QByteArray("PNG");
        QTest::newRow("JPEG") << QByteArray("JPEG");
        QTest::newRow("BMP") << QByteArray("BMP");
    }
    void everyPageShowsOnePicture()
    {
        QFETCH(QByteArray, format);
        const QByteArray picture = noisyPicture(format.constData());
        const QString with = writeList(picture, QStringLiteral("with.pdf"));
        const QString without = writeList(QByteArray(), QStringLiteral("without.pdf"));
        // One image in a file of 98 pages means every page header refers to the same image object.
        QCOMPARE(pdfPageCount(with), kPages);
        QCOMPARE(pdfImageCount(with), 1);
        QCOMPARE(pdfImageCount(without), 0);
        // The file grows by one picture (the image as the writer stores it is at most
        // its raw pixels), not by one a page.
        const qint64 grown = QFileInfo(with).size() - QFileInfo(without).size();
        // 320 * 200 * 3 = 192000 raw RGB bytes for the one image, plus 64 bytes a page for each
        // page's reference (6272), gives a bound of 198272; a copy on every page would exceed it
        // many times over.
        QVERIFY2(grown < 320 * 200 * 3 + 64 * kPages, qPrintable(QString::number(grown)));
        // The last row printed shows that the whole list was written.
        QVERIFY(pdfText(with).contains(QStringLiteral("ROW %1").arg(kPages)));
    }
};

QTEST_MAIN(TestReportPictures)
#include "tst_reportpictures.moc"
