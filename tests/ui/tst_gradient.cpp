// Gradient fill and gradient button: bands, colours, directions, borders.
#include "framework/core/boxes/Gfvcl.h"
#include "framework/core/boxes/Gradbtn.h"

#include <QImage>
#include <QTest>

class TestGradient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // mulDiv(a, b, c) is a·b/c rounded to the nearest integer, halves away from zero: 255/2 =
    // 127.5 gives 128 and −127.5 gives −128. A zero divisor yields −1.
    void mulDiv_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("result");
        QTest::newRow("exact") << 2 << 10 << 5 << 4;
        QTest::newRow("down") << 1 << 105 << 100 << 1;
        QTest::newRow("half up") << 1 << 255 << 2 << 128;
        QTest::newRow("half negative away") << 1 << -255 << 2 << -128;
        QTest::newRow("by zero") << 1 << 1 << 0 << -1;
    }
    void mulDiv()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, result);
        QCOMPARE(TGradientFill::mulDiv(a, b, c), result);
    }

    // The rows match from = mulDiv(i, extent, n) and to = mulDiv(i + 1, extent, n). For thirds of
    // 10, 10/3 ≈ 3.33 rounds to 3 and 20/3 ≈ 6.67 rounds to 7.
    void bands_data()
    {
        QTest::addColumn<int>("i");
        QTest::addColumn<int>("extent");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("first of 100 over 105") << 0 << 105 << 100 << 0 << 1;
        QTest::newRow("last of 100 over 105") << 99 << 105 << 100 << 104 << 105;
        QTest::newRow("thirds 0") << 0 << 10 << 3 << 0 << 3;
        QTest::newRow("thirds 1") << 1 << 10 << 3 << 3 << 7;
        QTest::newRow("thirds 2") << 2 << 10 << 3 << 7 << 10;
        // With 256 bands over 20 pixels, band 1 runs from 20/256 ≈ 0.08 to 40/256 ≈ 0.16; both
        // round to 0, so the band is empty.
        QTest::newRow("empty band") << 1 << 20 << 256 << 0 << 0;
    }
    void bands()
    {
        QFETCH(int, i);
        QFETCH(int, extent);
        QFETCH(int, n);
        QFETCH(int, from);
        QFETCH(int, to);
        const auto r = TGradientFill::bandRange(i, extent, n);
        QCOMPARE(r.first, from);
        QCOMPARE(r.second, to);
    }

    // Band 0 is the begin colour and band n − 1 is the end colour. For the middle of three bands,
    // red 255 → 0 moves by 127.5, rounded away from zero to 128, leaving 127, while blue 0 → 255
    // moves by 128.
    void bandColours()
    {
        const QColor red(255, 0, 0), blue(0, 0, 255);
        QCOMPARE(TGradientFill::bandColor(red, blue, 0, 1), red);
        QCOMPARE(TGradientFill::bandColor(red, blue, 0, 3), red);
        QCOMPARE(TGradientFill::bandColor(red, blue, 1, 3), QColor(127, 0, 128));
        QCOMPARE(TGradientFill::bandColor(red, blue, 2, 3), blue);
    }

    // A new fill is 105 × 105 with 100 colours, and setNumberOfColors clamps its value into
    // 1..255.
    void numberOfColorsIsClamped()
    {
        TGradientFill fill;
        QCOMPARE(fill.size(), QSize(105, 105));
        QCOMPARE(fill.numberOfColors(), 100);
        fill.setNumberOfColors(0);
        QCOMPARE(fill.numberOfColors(), 1);
        fill.setNumberOfColors(1000);
        QCOMPARE(fill.numberOfColors(), 255);
    }

    // With one colour the whole area, from corner to corner, takes the begin colour and the end
    // colour goes unused.
    void oneColour()
    {
        TGradientFill fill;
        fill.setBeginColor(QColor(10, 20, 30));
        fill.setEndColor(QColor(200, 200, 200));
        fill.setNumberOfColors(1);
        const QImage img = fill.grab().toImage();
        QCOMPARE(img.pixelColor(0, 0), QColor(10, 20, 30));
        QCOMPARE(img.pixelColor(104, 104), QColor(10, 20, 30));
    }

    void directions_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QPoint>("redAt");
        QTest::addColumn<QPoint>("blueAt");
        // Each direction puts the begin colour on the edge it starts from and the end colour on
        // the opposite edge; 104 is the last pixel of a 105-pixel side.
        QTest::newRow("top to bottom") << int(TGradientFill::fdTopToBottom) << QPoint(50, 0) << QPoint(50, 104);
        QTest::newRow("bottom to top") << int(TGradientFill::fdBottomToTop) << QPoint(50, 104) << QPoint(50, 0);
        QTest::newRow("left to right") << int(TGradientFill::fdLeftToRight) << QPoint(0, 50) << QPoint(104, 50);
        QTest::newRow("right to left") << int(TGradientFill::fdRightToLeft) << QPoint(104, 50) << QPoint(0, 50);
    }
    void directions()
    {
        QFETCH(int, direction);
        QFETCH(QPoint, redAt);
        QFETCH(QPoint, blueAt);
        TGradientFill fill;
        fill.setBeginColor(Qt::red);
        fill.setEndColor(Qt::blue);
        fill.setFillDirection(TGradientFill::TFillDirection(direction));
        const QImage img = fill.render().toImage();
        QCOMPARE(img.pixelColor(redAt), QColor(Qt::red));
        QCOMPARE(img.pixelColor(blueAt), QColor(Qt::blue));
    }

    // With 100 bands over 105 rows, band 57 runs from 57 × 1.05 = 59.85 → 60 up to 61, so it is
    // the band starting at row 60. With the corner on, column 0 of that row shows another colour,
    // and (52, 52) is no longer the first band's pure red.
    void cornerLeavesTheSidesOfLaterBands()
    {
        TGradientFill fill;
        fill.setBeginColor(Qt::red);
        fill.setEndColor(Qt::blue);
        fill.setMakeCorner(true);
        const QImage img = fill.render().toImage();
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::red));   // the first band is full width
        const QColor side = img.pixelColor(0, 60);          // a band starting at row 60 begins at column 60
        QVERIFY(side != TGradientFill::bandColor(Qt::red, Qt::blue, 57, 100));
        QCOMPARE(img.pixelColor(52, 52).red() < 255, true);
    }

    void buttonBitmap()
    {
        TGradButton b;
        QCOMPARE(b.size(), QSize(75, 20));
        QCOMPARE(b.text(), QString("TGradButton"));
        b.setGradColor(QColor(250, 250, 250));
        b.setFaceColor(QColor(0, 0, 100));
        b.setBevelWidth(0);
        // With the bevel width at 0 the corner pixels show the gradient itself: near the grad
        // colour on the top row and near the face colour on row 19.
        const QImage img = b.grab().toImage();
        // 256 bands over 20 rows: the first bands are empty, the top row is the first drawn one
        const QColor top = img.pixelColor(0, 0);
        QVERIFY(top.red() >= 242 && top.blue() >= 242);
        const QColor last = img.pixelColor(0, 19);
        QVERIFY(last.red() < 20 && last.blue() > 95);
    }

    void borderWidthShrinksTheGradient()
    {
        TGradButton b;
        // grab() paints the button before gradientBitmap() is read. With no border the bitmap
        // covers the whole 75 × 20 button; a border of 2 takes 2 from each side, so 75 − 4 = 71
        // and 20 − 4 = 16.
        b.grab();
        QCOMPARE(b.gradientBitmap().size(), QSize(75, 20));
        b.setBorderWidth(2);
        b.grab();
        QCOMPARE(b.gradientBitmap().size(), QSize(71, 16));
        const QImage img = b.grab().toImage();
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::black));   // the margin outside the gradient
    }
};

QTEST_MAIN(TestGradient)
#include "tst_gradient.moc"
