// The report form's preview window: its tool bars and their hints, the print right,
// the initial zoom, activation and closing.
#include "framework/report/form/KxRptPreviewWindow.h"
#include "platform/report/fill/PreparedReport.h"
#include "platform/report/model/Report.h"
#include "platform/report/render/PreviewCanvas.h"
#include "platform/report/render/ReportPreview.h"

#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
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
        o.text = QStringLiteral("第 %1 页").arg(i);
        o.left = 40;
        o.top = 40;
        o.width = 200;
        o.height = 24;
        p.objects << o;
        r.pages << p;
    }
    return r;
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
