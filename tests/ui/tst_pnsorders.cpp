// A process diagram over the sample orders process: its blocks start the orders process
// through the host's launcher, open an order by its identifier in its process and open a
// web page.
#include "tests/support/process/OrdersProcess.h"
#include "tests/support/process/TOrdersForm.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/ui/diagram/KxDiagramBlocks.h"
#include "framework/ui/diagram/KxPNS.h"
#include "framework/ui/diagram/fmPNS.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "framework/ui/launcher/KxnProcess.h"
#include "framework/ui/launcher/KxnRequestInfo.h"
#include "platform/diagram/Diagram.h"
#include "platform/diagram/DiagramFile.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

class TestPnsOrders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void blocksStartTheOrdersProcess()
    {
        // The orders are seeded before any click; the form that the Orders block opens is later
        // expected to show the code O001.
        OrdersProcess fx;
        fx.seedOrders(3, 1);
        // The variant STD matches the Diagrams/STD folder the diagram is saved in below, where the
        // catalogue's ORDERFLOW entry is looked for.
        fx.sys()->SystemVariant = "STD";
        Diagram d;
        // Each block is a process block in its initial style, 120 by 60 at y = 20; lefts of 20,
        // 180 and 340 leave 40 units between neighbours (20 + 120 = 140, then 180), and the
        // diagram takes each block through add.
        const auto block = [&d](const char *name, const QString &target, const char *type, double left) {
            auto *b = new KxnDgmProcessBlock;
            b->setInitStyle(true);
            b->setName(QLatin1String(name));
            b->setRect(QRectF(left, 20, 120, 60));
            b->setTarget(target);
            b->setTargetType(QLatin1String(type));
            d.add(b);
            return b;
        };
        block("Orders", "ORDERS", "PC", 20);
        block("Second", OrdersProcess::orderERI(2), "ERI", 180);
        block("Web", "www.example.com/orders?week=12", "HTTP", 340);
        QDir().mkpath(fx.home() + "/Diagrams/STD");
        QString error;
        QVERIFY2(DiagramFile::saveToFile(d, fx.home() + "/Diagrams/STD/ORDERFLOW.pnd", &error), qPrintable(error));
        QFile catalogue(fx.home() + "/pns.xml");
        QVERIFY(catalogue.open(QIODevice::WriteOnly));
        // The Home entry names ORDERFLOW, so showing "HOME" shows that diagram, as the wait on
        // ShownName checks.
        catalogue.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PNS><Params><Home NA=\"ORDERFLOW\"/></Params>"
                        "<Items><ORDERFLOW FI=\"\" CP=\"订单流程\"/></Items></PNS>");
        catalogue.close();

        KxnPNS pns;
        pns.SetPnsFileName(catalogue.fileName());
        QStringList opened;
        // Web targets reach this opener in place of a browser; it records each URL and reports
        // success.
        pns.UrlOpener = [&opened](const QUrl &url) {
            opened << url.toString();
            return true;
        };
        pns.ShowPnsViewer("HOME");
        auto *viewer = static_cast<TFormPNS *>(pns.PnsViewer());
        QTRY_COMPARE(viewer->ShownName(), QStringLiteral("ORDERFLOW"));

        viewer->ClickObject(viewer->CurrentDiagram()->find("Orders"));
        // Opening is not immediate, so the test waits until the launcher has an ORDERS process.
        QTRY_VERIFY(fx.launcher()->FindProcess("ORDERS"));
        auto *form = qobject_cast<TOrdersForm *>(fx.launcher()->FindProcess("ORDERS")->Form());
        QVERIFY(form);
        QTRY_COMPARE(form->EdtCode->text(), QStringLiteral("O001"));

        // The order's own process, which is the one open: the launcher asks it to show the order.
        viewer->ClickObject(viewer->CurrentDiagram()->find("Second"));
        QTRY_VERIFY(fx.launcher()->OpeningRecord());
        // Showing the second order reuses the ORDERS process: there is still one process, and it
        // is the current one.
        QCOMPARE(fx.launcher()->ProcessCount(), 1);
        QCOMPARE(fx.launcher()->CurrentProcess()->Name(), QStringLiteral("ORDERS"));

        viewer->ClickObject(viewer->CurrentDiagram()->find("Web"));
        QTRY_COMPARE(opened, QStringList{"http://www.example.com/orders?week=12"});
    }
};

// QTEST_MAIN creates the application the widgets need and runs each private slot as a test.
QTEST_MAIN(TestPnsOrders)
#include "tst_pnsorders.moc"
