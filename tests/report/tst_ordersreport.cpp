// The sample orders process prints: its report form fills the order list and the
// order document, previews them and writes them as PDF.
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/form/KxRptPreviewWindow.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/report/render/ReportPreview.h"
#include "platform/vcl/DelphiFormat.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/OrdersReport.h"
#include "tests/support/process/report/TOrdersRptForm.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The texts of a prepared report, page by page, objects in order.
QStringList pageTexts(const kx::PreparedPage &page)
{
    QStringList texts;
    for (const kx::PreparedObject &o : page.objects)
        if (!o.text.isEmpty())
            texts << o.text;
    return texts;
}

QString allText(const kx::PreparedReport &r)
{
    QStringList texts;
    for (const kx::PreparedPage &p : r.pages)
        texts << pageTexts(p);
    return texts.join(u'\n');
}

QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestOrdersReport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void printsListAndDocument()
    {
        OrdersProcess fx;
        OrdersReport rpt(fx);
        fx.seedOrders(5, 2);
        const double total = rpt.seedDocumentOrder(QStringLiteral("D001"), 60);
        KxMsgBoxRecorder boxes;
        TOrdersRptForm *form = rpt.openForm();
        QVERIFY(form);

        form->PreviewReport();
        QVERIFY(form->PreviewForm);
        const kx::PreparedReport &list = form->PreviewForm->Preview()->report();
        const QString listText = allText(list);
        QVERIFY2(listText.contains(QStringLiteral("O001")), qPrintable(listText));
        QVERIFY(listText.contains(QStringLiteral("D001")));
        QVERIFY(listText.contains(QStringLiteral("共 6 张订单")));
        QVERIFY(listText.contains(QStringLiteral("第 1 页，共 1 页")));
        QVERIFY(listText.contains(QString::fromUtf8(OrdersReport::CompanyName)) == false); // the logo shows instead
        form->PreviewForm->close();
        QTRY_VERIFY(!form->PreviewForm);

        // The user's own settings name the order document.
        fx.exec(QStringLiteral("INSERT INTO RPTCTRL (ERI,CODE,USERNAME,TEMPFILE,STAFF) VALUES (?,?,?,?,?)"),
                {QStringLiteral("0000000000000001"), QString::number(rpt.prcNr()), QStringLiteral("订货单"),
                 QStringLiteral("ORDERDOC"), QStringLiteral("tom")});
        form->EdtCodeFrom->setText(QStringLiteral("D001"));
        form->EdtCodeTo->setText(QStringLiteral("D001"));
        form->PreviewReport();
        QVERIFY(form->PreviewForm);
        const kx::PreparedReport &doc = form->PreviewForm->Preview()->report();
        QVERIFY(doc.pageCount() >= 2);
        const QString docText = allText(doc);
        if (qEnvironmentVariableIsSet("KX_DUMP")) { QFile f(qEnvironmentVariable("KX_DUMP")); f.open(QIODevice::WriteOnly); f.write(docText.toUtf8()); }
        QVERIFY2(docText.contains(QStringLiteral("订货单")), qPrintable(docText));
        QVERIFY2(docText.contains(QStringLiteral("合计金额: %1").arg(FormatFloat(QStringLiteral(",0.00"), total))), qPrintable(docText));
        QVERIFY(docText.contains(QStringLiteral("第 1 页，共 %1 页").arg(doc.pageCount())));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("order.pdf"));
        kx::PdfOutput::write(doc, pdf);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("订货单")), qPrintable(text.left(2000)));
        if (qEnvironmentVariableIsSet("KX_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("KX_KEEP_PDF"));
    }
};

QTEST_MAIN(TestOrdersReport)
#include "tst_ordersreport.moc"
