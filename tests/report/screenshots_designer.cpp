// Renders the report designer with a designed orders list open (palette, property
// list, a selected memo), the report settings window, the preview window of that list,
// the PDF options window, and the first page of the list written by the advanced PDF
// filter (through pdftoppm when it is installed), so a person can check the look and
// that Chinese texts are readable.
// Usage: report_designer_screenshots <output folder>
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/design/KxRptEngineDesigner.h"
#include "framework/report/export/FormExportPDFOptions.h"
#include "framework/report/export/Kx_frAdvExportPDF.h"
#include "framework/report/form/KXRptDlgInfo.h"
#include "framework/report/form/KxRptPreviewWindow.h"
#include "framework/report/form/fmRptDlgInfo.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/edits/KXSpinEdt.h"
#include "framework/ui/controls/KxGrpBox.h"
#include "platform/report/designer/DesignCanvas.h"
#include "platform/report/designer/DesignDocument.h"
#include "platform/report/designer/PropertyInspector.h"
#include "platform/report/designer/ReportDesigner.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportView.h"
#include "platform/report/render/ReportPreview.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/OrdersReport.h"
#include "tests/support/process/report/TOrdersRptForm.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace kx;

namespace {

ReportView *shotMemo(DesignDocument &doc, const QRect &rect, const QString &text, const QString &format = {})
{
    ReportView *m = doc.insertObject(QStringLiteral("Memo"), rect);
    doc.setMemo(m, {text});
    doc.setSelectionProperty(QStringLiteral("FontName"), QStringLiteral("宋体"));
    if (!format.isEmpty())
        doc.setSelectionProperty(QStringLiteral("DisplayFormat"), format);
    return m;
}

// The orders list grouped by the first letter of the code, with the group's total.
ReportView *designList(DesignDocument &doc)
{
    doc.newReport();
    doc.insertBand(BandType::ReportTitle, 0, 44);
    shotMemo(doc, QRect(0, 4, 640, 36), QStringLiteral("订单分组清单"));
    doc.setSelectionProperty(QStringLiteral("FontSize"), 16);
    doc.setSelectionProperty(QStringLiteral("Alignment"), MemoAlign::Center | MemoAlign::Middle);
    doc.insertBand(BandType::GroupHeader, 52, 24);
    doc.setSelectionProperty(QStringLiteral("GroupCondition"), QStringLiteral("COPY(QryOrders.\"CODE\", 1, 1)"));
    shotMemo(doc, QRect(0, 54, 300, 20), QStringLiteral("类别 [COPY(QryOrders.\"CODE\", 1, 1)]"));
    doc.insertBand(BandType::MasterData, 84, 24);
    doc.setSelectionProperty(QStringLiteral("DataSet"), QStringLiteral("QryOrders"));
    shotMemo(doc, QRect(0, 86, 100, 20), QStringLiteral("[QryOrders.\"CODE\"]"));
    shotMemo(doc, QRect(100, 86, 120, 20), QStringLiteral("[QryOrders.\"CUST\"]"));
    shotMemo(doc, QRect(220, 86, 220, 20), QStringLiteral("[QryOrders.\"NOTE\"]"));
    ReportView *amount = shotMemo(doc, QRect(440, 86, 140, 20), QStringLiteral("[QryOrders.\"AMOUNT\"]"), QStringLiteral(",0.00"));
    doc.setProperty(amount, QStringLiteral("Alignment"), MemoAlign::Right);
    doc.insertBand(BandType::GroupFooter, 116, 26);
    ReportView *total = shotMemo(doc, QRect(340, 118, 240, 20), QStringLiteral("小计 [SUM(QryOrders.\"AMOUNT\")]"),
                                 QStringLiteral(",0.00"));
    doc.setProperty(total, QStringLiteral("FrameTyp"), FrameSide::Top);
    doc.setProperty(total, QStringLiteral("Alignment"), MemoAlign::Right);
    doc.insertBand(BandType::PageFooter, 210, 26);
    shotMemo(doc, QRect(0, 212, 300, 20), QStringLiteral("第 [PAGE#] 页"));
    return total;
}

void save(QWidget *w, const QString &file)
{
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        qWarning("%s: the window was not shown", qPrintable(file));
    QTest::qWait(100);
    w->grab().save(file);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    KxMsgBoxRecorder boxes;
    KxnRptDialogInfo::Register();
    OrdersProcess fx;
    OrdersReport rpt(fx);
    fx.seedOrders(8, 2);
    rpt.seedDocumentOrder(QStringLiteral("D001"), 3);
    TOrdersRptForm *form = rpt.openForm();
    if (!form)
        return 1;
    form->ApplyRange();
    const QString file = QDir(rpt.reportsFolder()).filePath(QStringLiteral("ORDERSGRP.frf"));
    {
        KxnRptEngineDesigner component;
        std::unique_ptr<ReportDesigner> designer(component.createDesigner(*form->RptOrders, file, form));
        ReportView *total = designList(*designer->document());
        designer->document()->saveAs(file);
        designer->document()->select(total);
        designer->inspector()->refresh();
        designer->resize(1200, 760);
        save(designer.get(), out + QStringLiteral("/designer.png"));
        designer->close();
    }

    {
        TKxnRptDlgInfo window;
        const QString folder = rpt.reportsFolder();
        for (const char *name : {"ORDERSRPT.v2.frf", "ORDERSRPT01.frf"})
            QFile::copy(QDir(folder).filePath(QStringLiteral("ORDERSRPT.frf")), QDir(folder).filePath(QString::fromLatin1(name)));
        window.InitDialog(rpt.prcNr(), QString::fromLatin1(OrdersReport::ProcessName), true, folder,
                          QStringLiteral("ORDERSRPT.v2.frf"));
        window.KxnBtnEditBtnArt->setText(QStringLiteral("A01"));
        window.KxnSpinEditBtnLineCount->setValue(3);
        save(&window, out + QStringLiteral("/settings.png"));
    }

    fx.exec(QStringLiteral("INSERT INTO RPTCTRL (ERI,CODE,USERNAME,TEMPFILE,STAFF) VALUES (?,?,?,?,?)"),
            {QStringLiteral("0000000000000001"), QString::number(rpt.prcNr()), QStringLiteral("订单分组"),
             QStringLiteral("ORDERSGRP"), QStringLiteral("tom")});
    form->PreviewReport();
    if (!form->PreviewForm)
        return 2;
    form->PreviewForm->resize(1000, 760);
    form->PreviewForm->ToolbarButtonVwPg->click();
    save(form->PreviewForm, out + QStringLiteral("/preview.png"));

    {
        TFormExportPDFOptions options;
        options.KxnRadioButtonCustom->setChecked(true);
        options.KxnEditPages->setText(QStringLiteral("1,3,5-12"));
        save(&options, out + QStringLiteral("/pdfoptions.png"));
    }

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("grouped.pdf"));
    KxfrAdvancePDFExport filter;
    filter.setOpenAfterExport(false);
    form->PreviewForm->Preview()->saveTo(pdf, &filter);
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                       QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                       QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                                                       out + QStringLiteral("/grouped-pdf")});
    form->PreviewForm->close();
    return 0;
}
