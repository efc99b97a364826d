// Renders the report form of the sample orders process, the preview of its order
// document and the document as PDF (report-form.png, report-preview.png, order.pdf)
// into a folder, so a person can check the look: nothing clipped, no band over the
// page footer, Chinese text in a Chinese font. scripts/screenshots.sh renders two
// pages of the PDF with pdftoppm.
// Usage: report_screenshots <output folder>
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/form/KxRptPreviewWindow.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXDateEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "platform/report/render/PdfOutput.h"
#include "platform/report/render/ReportPreview.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/OrdersReport.h"
#include "tests/support/process/report/TOrdersRptForm.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    QDir().mkpath(out);
    OrdersProcess fx;
    OrdersReport rpt(fx);
    fx.seedOrders(5, 2);
    rpt.seedDocumentOrder(QStringLiteral("D001"), 60);
    fx.sys()->RunAsDaemon = false;
    KxMsgBoxRecorder boxes;
    fx.exec(QStringLiteral("INSERT INTO RPTCTRL (ERI,CODE,USERNAME,TEMPFILE,STAFF) VALUES (?,?,?,?,?)"),
            {QStringLiteral("0000000000000001"), QString::number(rpt.prcNr()), QStringLiteral("订货单"),
             QStringLiteral("ORDERDOC"), QStringLiteral("tom")});
    TOrdersRptForm *form = rpt.openForm();
    if (!form) {
        std::fprintf(stderr, "the report form did not open\n");
        return 1;
    }
    form->EdtCodeFrom->setText(QStringLiteral("D001"));
    form->EdtCodeTo->setText(QStringLiteral("D001"));
    form->DateFrom->setDate(QDate(2024, 5, 1));
    form->DateTo->setDate(QDate(2024, 5, 31));
    form->EdtNote->setText(QStringLiteral("O'Brien 的订单"));
    form->ChkDetail->setChecked(true);
    form->show();
    QTest::qWait(200);
    form->grab().save(QDir(out).filePath(QStringLiteral("report-form.png")));

    form->PreviewReport();
    KxnRptPreviewWindow *preview = form->PreviewForm;
    preview->resize(1000, 860);
    preview->Preview()->setZoomMode(kx::PreviewCanvas::ZoomPageWidth);
    QTest::qWait(300);
    preview->grab().save(QDir(out).filePath(QStringLiteral("report-preview.png")));
    kx::PdfOutput::write(preview->Preview()->report(), QDir(out).filePath(QStringLiteral("order.pdf")));
    preview->close();
    return 0;
}
