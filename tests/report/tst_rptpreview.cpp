// The report form's preview window: its tool bars and their hints, the print right,
// the initial zoom, activation, keys and closing; the keys in the orders form's own
// preview too.
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/report/export/FormExportPDFOptions.h"
#include "framework/report/form/KxRptPreviewWindow.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/controls/KxGrpBox.h"
#include "framework/ui/edits/KXEdt.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/model/Report.h"
#include "platform/report/render/PreviewCanvas.h"
#include "platform/report/render/ReportPreview.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/ModalWindowCloser.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/OrdersReport.h"
#include "tests/support/process/report/TOrdersRptForm.h"

#include <QFileDialog>
#include <QKeySequence>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace kx;

namespace {

PreparedReport threePages()
{
    PreparedReport r;
    r.title = QStringLiteral("订单清单");
    for (int i = 1; i <= 3; ++i) {
        PreparedPage p;
        PreparedObject o;
        o.kind = QStringLiteral("Memo");
        o.name = QStringLiteral("Memo1");
        o.text = QStringLiteral("第 %1 页，共 3 页").arg(i);
        o.left = 40;
        o.top = 40;
        o.width = 200;
        o.height = 24;
        p.objects << o;
        r.pages << p;
    }
    return r;
}

// A key sent to a preview, what it should do on a report of three or more pages shown
// from page 2 (index 1) after a find of "页，共" that stopped on page 1: page, zoom (+1
// in, -1 out, 0 unchanged) and whether the find window opens.
struct KeyRow
{
    QString name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int startPage;
    int expectedPage;
    int zoom;
    bool findWindow;
};

QList<KeyRow> keyRows()
{
    QList<KeyRow> rows;
    // Every key of the control's table.
    for (const ReportPreview::KeyBinding &b : ReportPreview::keyTable()) {
        KeyRow r{QStringLiteral("table ") + QKeySequence(b.key | b.modifiers.toInt()).toString(), b.key, b.modifiers, 1, 1,
                 0, false};
        switch (b.command) {
        case ReportPreview::KeyNextPage: r.expectedPage = 2; break;
        case ReportPreview::KeyPriorPage: r.expectedPage = 0; break;
        case ReportPreview::KeyFirstPage: r.expectedPage = 0; break;
        case ReportPreview::KeyLastPage: r.expectedPage = -1; break; // the last page
        case ReportPreview::KeyZoomIn: r.zoom = 1; break;
        case ReportPreview::KeyZoomOut: r.zoom = -1; break;
        case ReportPreview::KeyFind: r.findWindow = true; break;
        case ReportPreview::KeyFindNext: r.startPage = 0; break; // the find goes on to page 2
        }
        rows << r;
    }
    // Keys the control does not use: they change nothing and end in the window.
    const QList<QPair<int, Qt::KeyboardModifiers>> others{
        {Qt::Key_Escape, Qt::NoModifier},   {Qt::Key_Return, Qt::NoModifier},   {Qt::Key_Enter, Qt::KeypadModifier},
        {Qt::Key_Space, Qt::NoModifier},    {Qt::Key_Tab, Qt::NoModifier},      {Qt::Key_Backspace, Qt::NoModifier},
        {Qt::Key_Delete, Qt::NoModifier},   {Qt::Key_Insert, Qt::NoModifier},   {Qt::Key_A, Qt::NoModifier},
        {Qt::Key_F, Qt::NoModifier},        {Qt::Key_Q, Qt::ShiftModifier},     {Qt::Key_5, Qt::NoModifier},
        {Qt::Key_F1, Qt::NoModifier},       {Qt::Key_F2, Qt::NoModifier},       {Qt::Key_F5, Qt::NoModifier},
        {Qt::Key_F10, Qt::NoModifier},      {Qt::Key_F12, Qt::NoModifier},      {Qt::Key_N, Qt::ControlModifier},
        {Qt::Key_E, Qt::ControlModifier},   {Qt::Key_P, Qt::ControlModifier},   {Qt::Key_Menu, Qt::NoModifier},
        {Qt::Key_Shift, Qt::ShiftModifier}, {Qt::Key_Control, Qt::ControlModifier}};
    for (const auto &o : others)
        rows << KeyRow{QStringLiteral("other ") + QKeySequence(o.first | o.second.toInt()).toString(), o.first, o.second,
                       1, 1, 0, false};
    return rows;
}

// Sends the row's key to the target inside a preview showing from its start page and
// checks what the key did. The preview must have three pages or more.
void checkKey(ReportPreview *preview, QWidget *target, const KeyRow &row)
{
    QVERIFY(preview->pageCount() >= 3);
    preview->firstPage();
    QVERIFY(preview->find(QStringLiteral("页，共")));
    QCOMPARE(preview->page(), 0);
    preview->canvas()->setPage(row.startPage);
    const double zoom = preview->canvas()->zoom();
    ModalWindowCloser rejecter;
    QPointer<QWidget> alive(target);
    QTest::keyClick(target, Qt::Key(row.key), row.modifiers);
    QVERIFY(alive);
    QCOMPARE(preview->page(), row.expectedPage < 0 ? preview->pageCount() - 1 : row.expectedPage);
    if (row.zoom > 0)
        QVERIFY(preview->canvas()->zoom() > zoom);
    else if (row.zoom < 0)
        QVERIFY(preview->canvas()->zoom() < zoom);
    else
        QCOMPARE(preview->canvas()->zoom(), zoom);
    QCOMPARE(rejecter.count, row.findWindow ? 1 : 0);
}

} // namespace

class TestRptPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void captionButtonsAndHints()
    {
        KxnRptPreviewWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("报表预览"));
        window.SetCaption(QStringLiteral("订单清单 (ORDERSRPT)"));
        QCOMPARE(window.windowTitle(), QStringLiteral("报表预览 - 订单清单 (ORDERSRPT)"));
        const QList<QPair<QToolButton *, QString>> hints = {
            {window.ToolbarButtonLeftest, "首页"},           {window.ToolbarButtonLeft, "上页"},
            {window.ToolbarButtonRight, "下页"},             {window.ToolbarButtonRightest, "末页"},
            {window.ToolbarButtonPrint, "打印"},             {window.ToolbarButtonSave, "储存"},
            {window.ToolbarButtonOpen, "开启报表"},          {window.ToolbarButtonFind, "找寻"},
            {window.ToolbarButtonVw100, "显示大小: 100%"},   {window.ToolbarButtonVwFx, "显示大小: 整页"},
            {window.ToolbarButtonVwPg, "显示大小: 页宽"},    {window.ToolbarButtonClose, "关闭"}};
        for (const auto &h : hints)
            QCOMPARE(h.first->toolTip(), h.second);
        QCOMPARE(window.TBToolbar2->windowTitle(), QStringLiteral("Tools"));
        QCOMPARE(window.TBToolbar4->windowTitle(), QStringLiteral("Close"));
        QVERIFY(window.ToolbarButtonPrint->parentWidget() == window.TBToolbar2);
        QVERIFY(window.ToolbarButtonClose->parentWidget() == window.TBToolbar4);
        QVERIFY(!window.Preview()->toolBar()->isVisibleTo(&window));
    }

    // Without the print right printing and saving are off; the rest works.
    void printRight_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("with P") << true;
        QTest::newRow("without P") << false;
    }
    void printRight()
    {
        QFETCH(bool, right);
        KxnRptPreviewWindow window;
        window.ShowReport(threePages(), 0);
        window.SetPrintEnabled(right);
        QCOMPARE(window.PrintEnabled(), right);
        QCOMPARE(window.ToolbarButtonPrint->isEnabled(), right);
        QCOMPARE(window.ToolbarButtonSave->isEnabled(), right);
        QCOMPARE(window.Preview()->actSave->isEnabled(), right);
        for (QToolButton *b : {window.ToolbarButtonRight, window.ToolbarButtonRightest, window.ToolbarButtonOpen,
                               window.ToolbarButtonFind, window.ToolbarButtonVw100, window.ToolbarButtonVwFx,
                               window.ToolbarButtonVwPg})
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        window.ToolbarButtonRightest->click();
        QCOMPARE(window.Preview()->page(), 2);
        QVERIFY(window.ToolbarButtonLeftest->isEnabled());
        QVERIFY(!window.ToolbarButtonRight->isEnabled());
        window.ToolbarButtonLeft->click();
        QCOMPARE(window.Preview()->page(), 1);
    }

    // The initial zoom: two pages leave every zoom button unmarked; the buttons mark
    // the zoom they choose.
    void zoom_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("checked");
        QTest::newRow("100 %") << 0 << int(PreviewCanvas::Zoom100) << "ToolbarButtonVw100";
        QTest::newRow("page width") << 1 << int(PreviewCanvas::ZoomPageWidth) << "ToolbarButtonVwPg";
        QTest::newRow("whole page") << 2 << int(PreviewCanvas::ZoomWholePage) << "ToolbarButtonVwFx";
        QTest::newRow("two pages") << 3 << int(PreviewCanvas::ZoomTwoPages) << "";
    }
    void zoom()
    {
        QFETCH(int, initial);
        QFETCH(int, mode);
        QFETCH(QString, checked);
        KxnRptPreviewWindow window;
        window.ShowReport(threePages(), initial);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.FormActivate();
        QCOMPARE(int(window.Preview()->zoomMode()), mode);
        QCOMPARE(window.Preview()->canvas()->pagesShown(), mode == int(PreviewCanvas::ZoomTwoPages) ? 2 : 1);
        for (QToolButton *b : {window.ToolbarButtonVw100, window.ToolbarButtonVwFx, window.ToolbarButtonVwPg})
            QCOMPARE(b->isChecked(), b->objectName() == checked);
        window.ToolbarButtonVwFx->click();
        QCOMPARE(window.Preview()->zoomMode(), PreviewCanvas::ZoomWholePage);
        QVERIFY(window.ToolbarButtonVwFx->isChecked());
        QVERIFY(!window.ToolbarButtonVw100->isChecked());
        // A later activation keeps the zoom the user chose.
        window.FormActivate();
        QCOMPARE(window.Preview()->zoomMode(), PreviewCanvas::ZoomWholePage);
    }

    void activationMakesTheReportCurrent()
    {
        Report shown, other;
        Report::setCurrent(&other);
        KxnRptPreviewWindow window;
        window.SetReport(&shown);
        window.ShowReport(threePages(), 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QTRY_COMPARE(Report::current(), &shown);
        Report::setCurrent(&other);
        window.FormActivate();
        QCOMPARE(Report::current(), &shown);
    }

    void keysGoToThePreview()
    {
        KxnRptPreviewWindow window;
        window.ShowReport(threePages(), 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_PageDown);
        QCOMPARE(window.Preview()->page(), 1);
        QTest::keyClick(&window, Qt::Key_End);
        QCOMPARE(window.Preview()->page(), 2);
    }

    // Every key of the control's key table and keys it does not use, sent to the real
    // window and to the page area with the focus: each key does its command or nothing,
    // once (an unused key goes up from the control to the window and stops there).
    void everyKey_data()
    {
        QTest::addColumn<bool>("toFocus");
        QTest::addColumn<int>("row");
        const QList<KeyRow> rows = keyRows();
        for (int i = 0; i < rows.size(); ++i) {
            QTest::newRow(qPrintable(QStringLiteral("window, ") + rows[i].name)) << false << i;
            QTest::newRow(qPrintable(QStringLiteral("page area, ") + rows[i].name)) << true << i;
        }
    }
    void everyKey()
    {
        QFETCH(bool, toFocus);
        QFETCH(int, row);
        KxnRptPreviewWindow window;
        window.ShowReport(threePages(), 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *target = &window;
        if (toFocus) {
            window.Preview()->canvas()->setFocus();
            target = window.Preview()->canvas();
        }
        checkKey(window.Preview(), target, keyRows().at(row));
    }

    // The orders form's real preview, opened through the launcher: every key of the
    // table and the others, one after another in the same window.
    void ordersFormPreviewKeys()
    {
        OrdersProcess fx;
        OrdersReport rpt(fx);
        rpt.seedDocumentOrder(QStringLiteral("D001"), 100);
        fx.exec(QStringLiteral("INSERT INTO RPTCTRL (ERI,CODE,USERNAME,TEMPFILE,STAFF) VALUES (?,?,?,?,?)"),
                {QStringLiteral("0000000000000001"), QString::number(rpt.prcNr()), QStringLiteral("订货单"),
                 QStringLiteral("ORDERDOC"), QStringLiteral("tom")});
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        TOrdersRptForm *form = rpt.openForm();
        QVERIFY(form);
        form->EdtCodeFrom->setText(QStringLiteral("D001"));
        form->EdtCodeTo->setText(QStringLiteral("D001"));
        form->PreviewReport();
        QPointer<KxnRptPreviewWindow> preview = form->PreviewForm;
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        for (const KeyRow &row : keyRows()) {
            checkKey(preview->Preview(), preview, row);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(row.name));
            QVERIFY(preview);
        }
        QCOMPARE(boxes.requests.size(), 0);
    }

    // Save and Open in the orders form's own preview fail for real (a page range past
    // the last page chosen for the PDF; a damaged prepared report opened): the preview
    // says why in a message box and keeps the report it shows; the program goes on.
    void saveAndOpenFailuresAreReported_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::newRow("save, PDF past the last page") << QStringLiteral("save") << QStringLiteral("储存");
        QTest::newRow("open a damaged prepared report") << QStringLiteral("open") << QStringLiteral("开启报表");
    }
    void saveAndOpenFailuresAreReported()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QTemporaryDir dir;
        const QString file = dir.filePath(command == QLatin1String("save") ? QStringLiteral("orders.pdf")
                                                                          : QStringLiteral("damaged.frp"));
        if (command == QLatin1String("open")) {
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write("KXPR not a prepared report");
        }
        OrdersProcess fx;
        OrdersReport rpt(fx);
        rpt.seedDocumentOrder(QStringLiteral("D001"), 100);
        fx.exec(QStringLiteral("INSERT INTO RPTCTRL (ERI,CODE,USERNAME,TEMPFILE,STAFF) VALUES (?,?,?,?,?)"),
                {QStringLiteral("0000000000000001"), QString::number(rpt.prcNr()), QStringLiteral("订货单"),
                 QStringLiteral("ORDERDOC"), QStringLiteral("tom")});
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        TOrdersRptForm *form = rpt.openForm();
        QVERIFY(form);
        form->EdtCodeFrom->setText(QStringLiteral("D001"));
        form->EdtCodeTo->setText(QStringLiteral("D001"));
        form->PreviewReport();
        QPointer<KxnRptPreviewWindow> preview = form->PreviewForm;
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        const PreparedReport shown = preview->Preview()->report();
        QVERIFY(shown.pageCount() > 0);
        const QString pastTheEnd = QString::number(shown.pageCount() + 1);

        // Answers the windows that come up: the file window, the PDF options, the box.
        QStringList errors;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                return;
            if (auto *fd = qobject_cast<QFileDialog *>(w)) {
                for (const QString &f : fd->nameFilters())
                    if (f.contains(QStringLiteral("进阶")))
                        fd->selectNameFilter(f);
                answerFileDialog(fd, file);
            } else if (auto *od = qobject_cast<TFormExportPDFOptions *>(w)) {
                od->KxnRadioButtonCustom->setChecked(true);
                od->KxnEditPages->setText(pastTheEnd);
                QTimer::singleShot(0, od, [od] { od->KxnNavigator1BtnClick(nullptr, QStringLiteral("OK")); });
            } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
                errors << box->windowTitle() + u'|' + box->text();
                box->close();
            } else {
                w->close();
            }
        });
        answer.start(10);
        QTest::mouseClick(command == QLatin1String("save") ? preview->ToolbarButtonSave : preview->ToolbarButtonOpen,
                          Qt::LeftButton);
        QTRY_COMPARE(errors.size(), 1);
        answer.stop();
        QVERIFY2(errors.first().startsWith(title + u'|'), qPrintable(errors.first()));
        // The cause: the page typed, or the file that could not be read.
        const QString cause = command == QLatin1String("save") ? QStringLiteral("「%1」").arg(pastTheEnd)
                                                               : QFileInfo(file).fileName();
        QVERIFY2(errors.first().contains(cause), qPrintable(errors.first()));
        QVERIFY(preview);
        QVERIFY(preview->Preview()->report() == shown);
    }

    void closeButton()
    {
        KxnRptPreviewWindow window;
        QSignalSpy closed(&window, &KxnRptPreviewWindow::Closed);
        window.show();
        window.ToolbarButtonClose->click();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(window.ModalResult(), 1);
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestRptPreview)
#include "tst_rptpreview.moc"
