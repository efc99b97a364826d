// The program's end never frees the report form under a file dialog of its preview: the
// framework's CloseMainForm (a lost share server, a lost connection) may arrive while the
// preview's "储存" or "开启报表" dialog is open. Those dialogs run their own loop and
// belong to the preview, which belongs to the form: the main window, the form and its
// preview stay until the dialog has ended, and then the program ends.
//
// The report form is opened through the launcher as a window of its own beside the main
// window or in its MDI area; the dialog is opened by the preview's own action and
// cancelled as a user cancels it.
#include "framework/core/boxes/KxMainForm.h"
#include "framework/core/boxes/KxMsgBoxSink.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/report/form/KxRptPreviewWindow.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "platform/report/model/Report.h"
#include "platform/report/render/ReportPreview.h"
#include "tests/support/MdiHost.h"
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/report/OrdersReport.h"
#include "tests/support/process/report/TOrdersRptForm.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestPreviewDialogsClose : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theCloseWaitsForTheDialog_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("mdi");
        for (const bool save : {true, false})
            for (const bool mdi : {false, true})
                QTest::addRow("%s, %s", save ? "save dialog" : "open dialog", mdi ? "mdi" : "top-level") << save << mdi;
    }

    void theCloseWaitsForTheDialog()
    {
        QFETCH(bool, save);
        QFETCH(bool, mdi);
        OrdersProcess fx(OrdersProcess::StartUp::Framework);   // the program's own start-up
        OrdersReport rpt(fx);
        fx.seedOrders(2, 2);
        fx.sys()->RunAsDaemon = false;
        KxMsgBoxRecorder boxes;
        auto host = std::make_unique<MdiHost>();
        QVERIFY(QTest::qWaitForWindowExposed(&host->window));
        fx.launcher()->SetMdiArea(mdi ? host->area : nullptr);
        QPointer<TOrdersRptForm> form = rpt.openForm();
        QVERIFY(form);
        form->PreviewReport();
        QPointer<KxnRptPreviewWindow> preview = form->PreviewForm;
        QVERIFY(preview);
        QAction *action = save ? preview->Preview()->actSave : preview->Preview()->actOpen;
        QVERIFY(action->isEnabled());

        // The user: the close comes once the dialog is open; the dialog is read a while and
        // cancelled. Meanwhile the main window, the form and its preview stay.
        bool closeAsked = false;
        bool stayed = true;
        int ticksWhileOpen = 0;
        QElapsedTimer since;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (!closeAsked) {
                closeAsked = true;
                since.start();
                CloseMainForm();
                return;
            }
            ++ticksWhileOpen;
            if (!host->window.isVisible() || !form || !preview)
                stayed = false;
            if (since.elapsed() >= 150)
                dialog->reject();
        });
        driver.start(5);
        action->trigger();   // the dialog's loop runs here
        driver.stop();

        QVERIFY(closeAsked);
        QVERIFY(ticksWhileOpen > 0);
        QVERIFY(stayed);
        QTRY_VERIFY_WITH_TIMEOUT(!host->window.isVisible(), 5000);
        QTRY_VERIFY(!form);
        QTRY_VERIFY(!preview);
        QCOMPARE(fx.launcher()->ProcessCount(), 0);
    }
};

QTEST_MAIN(TestPreviewDialogsClose)
#include "tst_previewdialogsclose.moc"
