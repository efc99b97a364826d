// The progress box is on the screen, drawn, while its caller works without returning to
// the event loop. Offscreen a window is exposed at once; the run on a real X display
// (registered in extra.cmake when xvfb-run exists) is where the window system must first
// put the box on the screen.

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/boxes/fmMsgBox.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWindow>

class TstProgressBoxShown : public QObject
{
    Q_OBJECT

private slots:
    void shownWhileTheCallerWorks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("reading") << QStringLiteral("读取更新资料中...");
        QTest::newRow("transfer") << QStringLiteral("资料传输中...");
    }

    void shownWhileTheCallerWorks()
    {
        QFETCH(QString, text);
        QWidget host;
        host.resize(640, 480);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        KxnMsgBox *box = ShowKxnProgress(text, QStringLiteral("进度"));
        // From here on no event loop runs, as in a command at work.
        TFormMsgBox *form = box->form();
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QVERIFY(form->windowHandle());
        QVERIFY(form->windowHandle()->isExposed());
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // What the screen shows where the box is: drawn, not the host's plain background.
            const QRect r = form->frameGeometry();
            const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
            QVERIFY(!shot.isNull());
            QSet<QRgb> colours;
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    colours.insert(shot.pixel(x, y));
            QVERIFY2(colours.size() > 8, qPrintable(QStringLiteral("%1 colour(s) on the screen where the box is").arg(colours.size())));
        }
        CloseKxnProgress();
        QVERIFY(!KxnProgressBox());
    }
};

QTEST_MAIN(TstProgressBoxShown)
#include "tst_progressboxshown.moc"
