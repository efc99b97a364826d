// The sample orders process prints: its report form fills the order list and the
// order document, previews them and writes them as PDF (pdftotext reads them back).
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/text/KxAmountWords.h"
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
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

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
    // The list of orders and the document of one order: previewed, written as PDF,
    // and the PDF's text holds the Chinese texts, the group totals, the order's total
    // and "page N of M"; the company logo heads every page.
    void printsListAndDocument()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        OrdersProcess fx;
        OrdersReport rpt(fx);
        fx.seedOrders(5, 2);
        const double total = rpt.seedDocumentOrder(QStringLiteral("D001"), 60);
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        TOrdersRptForm *form = rpt.openForm();
        QVERIFY(form);
        QTemporaryDir dir;

        // The order list: the form's own template.
        form->PreviewReport();
        QVERIFY(form->PreviewForm);
        const kx::PreparedReport &list = form->PreviewForm->Preview()->report();
        QCOMPARE(list.pageCount(), 1);
        const QString listPdf = dir.filePath(QStringLiteral("list.pdf"));
        kx::PdfOutput::write(list, listPdf);
        const QString listText = pdfText(listPdf);
        for (const QString &expected : {QStringLiteral("订单报表"), QStringLiteral("O001"), QStringLiteral("D001"),
                                        QStringLiteral("C-华东"), QStringLiteral("第 3 张订单"),
                                        QStringLiteral("共 6 张订单，合计金额"), QStringLiteral("第 1 页，共 1 页"),
                                        FormatFloat(QStringLiteral(",0.00"), total)})
            QVERIFY2(listText.contains(expected), qPrintable(expected + u'\n' + listText));
        form->PreviewForm->close();
        QTRY_VERIFY(!form->PreviewForm);

        // The user's own settings name the order document; the conditions pick the order.
        fx.exec(QStringLiteral("INSERT INTO RPTCTRL (ERI,CODE,USERNAME,TEMPFILE,STAFF) VALUES (?,?,?,?,?)"),
                {QStringLiteral("0000000000000001"), QString::number(rpt.prcNr()), QStringLiteral("订货单"),
                 QStringLiteral("ORDERDOC"), QStringLiteral("tom")});
        form->EdtCodeFrom->setText(QStringLiteral("D001"));
        form->EdtCodeTo->setText(QStringLiteral("D001"));
        form->PreviewReport();
        QVERIFY(form->PreviewForm);
        const kx::PreparedReport &doc = form->PreviewForm->Preview()->report();
        // Sixty lines, their names in framed cells that keep clear of the frame.
        QCOMPARE(doc.pageCount(), 3);
        for (const kx::PreparedPage &page : doc.pages) {
            bool logo = false;
            for (const kx::PreparedObject &o : page.objects)
                logo |= o.name == QLatin1String("PictureCompany") && !o.picture.isEmpty();
            QVERIFY(logo);
        }
        const QString pdf = dir.filePath(QStringLiteral("order.pdf"));
        kx::PdfOutput::write(doc, pdf);
        const QString text = pdfText(pdf);
        QStringList expected{QStringLiteral("订货单"), QStringLiteral("单号: D001"), QStringLiteral("日期: 2024/05/20"),
                             QStringLiteral("备注: 请于五月底前交货 & 分两批 <急>"),
                             QStringLiteral("不锈钢六角螺栓 M8×40，镀锌，每盒一百支，附"),
                             QStringLiteral("合计金额: ") + FormatFloat(QStringLiteral(",0.00"), total),
                             QStringLiteral("大写: ") + FormatChNum(true, total), QStringLiteral("第 1 页，共 3 页"),
                             QStringLiteral("第 3 页，共 3 页")};
        // Each group's total, in its header and its footer.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("TOVIN")));
        QVERIFY(q.exec(QStringLiteral("SELECT I.GRP, SUM(L.QTY*L.PRICE) FROM ORDERLINE L JOIN RPTITEMS I ON I.ITEM=L.ITEM "
                                      "JOIN ORDERS O ON O.ERI=L.MASTERI WHERE O.CODE='D001' GROUP BY I.GRP")));
        int groups = 0;
        while (q.next()) {
            const QString amount = FormatFloat(QStringLiteral(",0.00"), q.value(1).toDouble());
            expected << QStringLiteral("%1 类，本类合计 %2").arg(q.value(0).toString(), amount)
                     << QStringLiteral("%1 小计: %2").arg(q.value(0).toString(), amount);
            ++groups;
        }
        QCOMPARE(groups, 3);
        for (const QString &e : expected)
            QVERIFY2(text.contains(e), qPrintable(e + u'\n' + text));
    }
};

QTEST_MAIN(TestOrdersReport)
#include "tst_ordersreport.moc"
