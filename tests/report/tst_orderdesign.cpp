// A template designed through the designer's operations (not written as XML): a
// list of orders grouped by the first letter of their codes, each group with its
// total. The orders process's report form loads it, fills it and writes it as PDF;
// the form's design command opens the same designer.
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/report/component/KxReport.h"
#include "framework/report/design/KxRptEngineDesigner.h"
#include "framework/report/export/Kx_frAdvExportPDF.h"
#include "framework/report/form/KxRptPreviewWindow.h"
#include "platform/report/designer/DesignDocument.h"
#include "platform/report/designer/ReportDesigner.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/ReportView.h"
#include "platform/report/render/ReportPreview.h"
#include "platform/vcl/DelphiFormat.h"
#include "tests/support/PopplerTools.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/OrdersReport.h"
#include "tests/support/process/report/TOrdersRptForm.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kx;

namespace {

// The font and the optional display format go through setSelectionProperty right after
// insertObject, so they land on whatever insertObject left selected; an empty format leaves the
// memo's display format as the designer set it.
ReportView *memoAt(DesignDocument &doc, const QRect &rect, const QStringList &lines, const QString &format = {})
{
    ReportView *m = doc.insertObject(QStringLiteral("Memo"), rect);
    doc.setMemo(m, lines);
    doc.setSelectionProperty(QStringLiteral("FontName"), QStringLiteral("宋体"));
    if (!format.isEmpty())
        doc.setSelectionProperty(QStringLiteral("DisplayFormat"), format);
    return m;
}

// The orders list with a group per letter of the code and the group's total.
void designGroupedList(DesignDocument &doc)
{
    // newReport comes first so the bands below go into an empty design. Band tops rise as 0, 48,
    // 80, 110, 200, and each memo sits inside its band: the group header covers 48 to 72 and its
    // memo 50 to 70.
    doc.newReport();
    doc.insertBand(BandType::ReportTitle, 0, 40);
    memoAt(doc, QRect(0, 4, 600, 32), {QStringLiteral("订单分组清单")});
    // Set right after the title memo is inserted, so it applies through the selection to that
    // memo.
    doc.setSelectionProperty(QStringLiteral("FontSize"), 16);
    doc.insertBand(BandType::GroupHeader, 48, 24);
    // The condition takes the first character of CODE, so codes such as D001 and O005 fall into
    // groups D and O. The header memo prints the same expression.
    doc.setSelectionProperty(QStringLiteral("GroupCondition"), QStringLiteral("COPY(QryOrders.\"CODE\", 1, 1)"));
    memoAt(doc, QRect(0, 50, 300, 20), {QStringLiteral("类别 [COPY(QryOrders.\"CODE\", 1, 1)]")});
    doc.insertBand(BandType::MasterData, 80, 22);
    // Binds the master data band to QryOrders, the data set that the three memos below read their
    // fields from.
    doc.setSelectionProperty(QStringLiteral("DataSet"), QStringLiteral("QryOrders"));
    memoAt(doc, QRect(0, 81, 100, 20), {QStringLiteral("[QryOrders.\"CODE\"]")});
    memoAt(doc, QRect(100, 81, 120, 20), {QStringLiteral("[QryOrders.\"CUST\"]")});
    ReportView *amount = memoAt(doc, QRect(220, 81, 140, 20), {QStringLiteral("[QryOrders.\"AMOUNT\"]")}, QStringLiteral(",0.00"));
    // Set through setProperty on the returned memo, not through the selection.
    doc.setProperty(amount, QStringLiteral("Alignment"), MemoAlign::Right);
    doc.insertBand(BandType::GroupFooter, 110, 24);
    // SUM in the group footer resets per group, giving each letter's subtotal. The top frame draws
    // a line above it.
    ReportView *total = memoAt(doc, QRect(120, 112, 240, 20), {QStringLiteral("小计 [SUM(QryOrders.\"AMOUNT\")]")},
                               QStringLiteral(",0.00"));
    doc.setProperty(total, QStringLiteral("FrameTyp"), FrameSide::Top);
    doc.insertBand(BandType::PageFooter, 200, 24);
    memoAt(doc, QRect(0, 202, 300, 20), {QStringLiteral("第 [PAGE#] 页")});
}

} // namespace

class TestOrderDesign : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // pdfText below needs the poppler tools, so the test skips without them.
    void designedTemplatePrints()
    {
        if (!popplerInstalled())
            QSKIP("poppler-utils are not installed");
        OrdersProcess fx;
        OrdersReport rpt(fx);
        fx.seedOrders(5, 2);
        // The returned total of order D001's three lines is the expected subtotal of group D.
        const double docTotal = rpt.seedDocumentOrder(QStringLiteral("D001"), 3);
        KxMsgBoxRecorder boxes;
        TOrdersRptForm *form = rpt.openForm();
        QVERIFY(form);
        form->ApplyRange(); // the data sets open, so the memo editor lists their fields

        // The RPTCTRL row inserted later names TEMPFILE ORDERSGRP, which is how the form finds
        // this file (checked after PreviewReport).
        const QString file = QDir(rpt.reportsFolder()).filePath(QStringLiteral("ORDERSGRP.frf"));
        {
            KxnRptEngineDesigner component;
            // The inner scope ends the unique_ptr, so the designer is destroyed before the file's
            // existence is checked and the report is previewed.
            std::unique_ptr<ReportDesigner> designer(component.createDesigner(*form->RptOrders, QString(), form));
            designGroupedList(*designer->document());
            QStringList askedFor;
            // Records the name offered and answers with the target path. Saving an untitled
            // document must ask exactly once.
            designer->OnAskFileName = [&](const QString &current) {
                askedFor << current;
                return file;
            };
            QVERIFY(designer->save()); // untitled: saved as
            QCOMPARE(askedFor.size(), 1);
            QCOMPARE(designer->document()->caption(), QStringLiteral("报表设计 - ") + file);
        }
        QVERIFY(QFileInfo::exists(file));

        // Links this process number to the template ORDERSGRP, so the form's next preview loads
        // the designed file instead of its own.
        fx.exec(QStringLiteral("INSERT INTO RPTCTRL (ERI,CODE,USERNAME,TEMPFILE,STAFF) VALUES (?,?,?,?,?)"),
                {QStringLiteral("0000000000000001"), QString::number(rpt.prcNr()), QStringLiteral("订单分组"),
                 QStringLiteral("ORDERSGRP"), QStringLiteral("tom")});
        form->PreviewReport();
        QVERIFY(form->PreviewForm);
        QCOMPARE(form->RptOrders->TemplateFileName(), file);
        kx::ReportPreview *preview = form->PreviewForm->Preview();
        // Texts of every prepared object on every page, in page order, so indexOf below reflects
        // print order.
        QStringList texts;
        for (const PreparedPage &p : preview->report().pages)
            for (const PreparedObject &o : p.objects)
                texts << o.text;
        // Five O orders of 100.5 to 500.5 sum to 1502.5, which the ",0.00" format writes as
        // 1,502.50.
        const QString oTotal = FormatFloat(QStringLiteral(",0.00"), 100.5 + 200.5 + 300.5 + 400.5 + 500.5);
        const QString dTotal = FormatFloat(QStringLiteral(",0.00"), docTotal);
        QVERIFY2(texts.contains(QStringLiteral("类别 D")), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral("类别 O")));
        QVERIFY2(texts.contains(QStringLiteral("小计 ") + oTotal), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral("小计 ") + dTotal));
        // Group D's subtotal must come before group O's header, so the groups print in data order
        // and each footer closes its own group.
        QVERIFY(texts.indexOf(QStringLiteral("小计 ") + dTotal) < texts.indexOf(QStringLiteral("类别 O")));

        // Written as PDF through the framework's filter, as the preview's save does.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("grouped.pdf"));
        KxfrAdvancePDFExport filter;
        // With opening after export off, saveTo writes the file and launches no viewer.
        filter.setOpenAfterExport(false);
        preview->saveTo(pdf, &filter);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("订单分组清单")), qPrintable(text.left(1500)));
        QVERIFY(text.contains(QStringLiteral("小计 ") + oTotal));
        QVERIFY(text.contains(QStringLiteral("O005")));
        // Setting KX_KEEP_PDF keeps a copy of the written file for inspection after the temporary
        // directory is gone.
        if (qEnvironmentVariableIsSet("KX_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("KX_KEEP_PDF"));
        form->PreviewForm->close();
    }

    // The form's design command opens the registered designer on the template it
    // loaded.
    void designCommandOpensTheDesigner()
    {
        OrdersProcess fx;
        OrdersReport rpt(fx);
        // Registration lets the form's design command find a designer; without it DesignReport has
        // none to open.
        KxnRptEngineDesigner::Register();
        KxMsgBoxRecorder boxes;
        TOrdersRptForm *form = rpt.openForm();
        QVERIFY(form);
        QString seenFile;
        // Queued with zero delay, it runs only once an event loop turns. Because it is armed
        // before DesignReport, the test depends on DesignReport spinning a loop while the designer
        // is shown. It records the visible designer's file and closes it so DesignReport returns.
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *designer = qobject_cast<ReportDesigner *>(w); designer && designer->isVisible()) {
                    seenFile = designer->document()->fileName();
                    designer->close();
                }
        });
        form->DesignReport();
        // Without a RPTCTRL row the form's own template, ORDERSRPT.frf, is what the designer
        // opens.
        QCOMPARE(seenFile, QDir(rpt.reportsFolder()).filePath(QStringLiteral("ORDERSRPT.frf")));
    }
};

QTEST_MAIN(TestOrderDesign)
#include "tst_orderdesign.moc"
