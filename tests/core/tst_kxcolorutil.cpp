/*
 * Tests the colour helpers: lightening and darkening move each channel by a fixed amount, clamped
 * to 0..255, and system colours such as clBtnFace are first resolved through the application
 * palette. The two drawing helpers must leave the painter's pen as they found it and paint only
 * the expected pixels.
 */
#include <QtTest>

#include <QImage>
#include <QPainter>

#include "framework/core/boxes/KxColorUtil.h"

class TestKxColorUtil : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shade_data()
    {
        QTest::addColumn<int>("color");
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("lighter");
        QTest::addColumn<int>("darker");
        // Each channel moves by the amount and is clamped: 250 + 20 stops at 255, 10 - 20 stops at
        // 0, and 100 becomes 120 or 80.
        QTest::newRow("clamped at 255 and 0") << int(RGBToColor(250, 10, 100)) << 20
                                              << int(RGBToColor(255, 30, 120)) << int(RGBToColor(230, 0, 80));
        QTest::newRow("white") << int(clWhite) << 24 << int(clWhite) << int(RGBToColor(231, 231, 231));
        QTest::newRow("black") << int(clBlack) << 24 << int(RGBToColor(24, 24, 24)) << int(clBlack);
        QTest::newRow("zero amount") << int(clNavy) << 0 << int(clNavy) << int(clNavy);
    }
    void shade()
    {
        QFETCH(int, color);
        QFETCH(int, amount);
        QTEST(int(LightenColor(color, amount)), "lighter");
        QTEST(int(DarkenColor(color, amount)), "darker");
    }

    void systemColourResolvedFirst()
    {
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Button, QColor(100, 110, 120));
        QGuiApplication::setPalette(palette);
        // clBtnFace takes the palette's Button colour (100, 110, 120) before shading, so 10 is
        // added to each channel; subtracting 200 then clamps every channel to 0.
        QCOMPARE(LightenColor(clBtnFace, 10), RGBToColor(110, 120, 130));
        QCOMPARE(DarkenColor(clBtnFace, 200), RGBToColor(0, 0, 0));
    }

    void draw3DFrame()
    {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        const QPen before(Qt::red);
        painter.setPen(before);
        // The expected pixels below are the grey 100 shifted by 30 either way: 130 on the lighter
        // edges and 70 on the darker ones.
        Draw3DFrame(painter, 2, 2, 30, RGBToColor(100, 100, 100), 10, 12);
        // The helper changes the pen while drawing and must restore it.
        QCOMPARE(painter.pen().color(), before.color());
        painter.end();
        const QRgb light = qRgb(130, 130, 130), dark = qRgb(70, 70, 70);
        QCOMPARE(image.pixel(2, 10), light); // start of the left edge
        QCOMPARE(image.pixel(2, 2), light);  // top-left corner
        QCOMPARE(image.pixel(11, 2), light); // top edge stops short of the corner
        QCOMPARE(image.pixel(12, 2), dark);  // right edge starts at the corner
        QCOMPARE(image.pixel(12, 10), dark);
        QCOMPARE(image.pixel(3, 10), dark);
        QCOMPARE(image.pixel(6, 6), qRgb(255, 255, 255)); // inside untouched
        QCOMPARE(image.pixel(13, 2), qRgb(255, 255, 255));
    }

    void drawEtchedListItem()
    {
        QImage image(80, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        const QRect rect(0, 0, 40, 20);
        DrawEtchedListItem(painter, QStringLiteral("WWWWWWWWWWWWWWWWWWWW"), rect, RGBToColor(200, 200, 200));
        QCOMPARE(painter.pen().color(), QColor(Qt::black));
        painter.end();
        // The rectangle's bottom two rows carry the etched line: 200 + 24 on the last row and 200
        // - 24 on the row above.
        QCOMPARE(image.pixel(10, 19), qRgb(224, 224, 224)); // last row: lighter
        QCOMPARE(image.pixel(10, 18), qRgb(176, 176, 176)); // the row above: darker
        bool inked = false;
        for (int x = 2; x < 40 && !inked; ++x)
            for (int y = 3; y < 18 && !inked; ++y)
                inked = image.pixel(x, y) != qRgb(255, 255, 255);
        QVERIFY(inked);
        // Twenty wide letters overflow 40 pixels, so any ink right of the rectangle would show
        // that clipping failed.
        for (int x = 41; x < 80; ++x) // clipped to the rectangle
            for (int y = 0; y < 30; ++y)
                QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
    }
};

QTEST_MAIN(TestKxColorUtil)
#include "tst_kxcolorutil.moc"
