// Captions stay readable on their fill: the configured colour where it stands out, the
// scheme's dark caption colour where it would not; measured on rendered pixels.
#include "framework/core/boxes/KxColorUtil.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KxNavigatorBtn.h"
#include "framework/ui/controls/fmFldHelp.h"
#include "tests/support/RenderedContrast.h"

#include <QAbstractButton>
#include <QTest>

// Each test slot runs as its own case, and each _data slot fills named columns that QFETCH reads
// back in the slot of the same base name.
class TestCaptionContrast : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contrastRatio_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(0, 0, 0) << QColor(255, 255, 255) << 21.0;
        QTest::newRow("equal") << QColor(212, 208, 200) << QColor(212, 208, 200) << 1.0;
        QTest::newRow("white on tool bar grey") << QColor(255, 255, 255) << QColor(212, 208, 200) << 1.53;
    }
    void contrastRatio()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // Both argument orders are checked against one expected value, so the ratio must not
        // depend on which colour is lighter; 0.02 absorbs the rounding of the tabulated 1.53.
        QVERIFY(qAbs(ContrastRatio(a, b) - ratio) < 0.02);
        QVERIFY(qAbs(ContrastRatio(b, a) - ratio) < 0.02);
    }

    void readableCaptionColor_data()
    {
        QTest::addColumn<QColor>("caption");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("drawn");
        // The expected fallback is read from the colour scheme, not fixed, so the rows follow
        // whatever kxcPrcCapFont holds when the test runs.
        const QColor dark = KxEnv::schemeColor(KxEnv::kxcPrcCapFont);
        QTest::newRow("white on grey") << QColor(Qt::white) << QColor(212, 208, 200) << dark;
        QTest::newRow("white on near white") << QColor(Qt::white) << QColor(251, 251, 251) << dark;
        QTest::newRow("white on dark blue stays") << QColor(Qt::white) << QColor(0, 40, 64) << QColor(Qt::white);
        // Too dark a caption on a black fill gives white, not the scheme colour, so the
        // replacement depends on the fill.
        QTest::newRow("dark on dark: white") << QColor(20, 20, 20) << QColor(0, 0, 0) << QColor(Qt::white);
    }
    void readableCaptionColor()
    {
        QFETCH(QColor, caption);
        QFETCH(QColor, fill);
        QFETCH(QColor, drawn);
        QCOMPARE(ReadableCaptionColor(caption, fill), drawn);
    }

    void defaultCapsuleButton()
    {
        KxnCapsuleBtn b;
        // The button needs a size so there are pixels to render and measure.
        b.resize(65, 20);
        QVERIFY(RenderedCaptionContrast(&b) >= kMinCaptionContrast);
    }

    void fieldHelpCloseButton()
    {
        TFormFldHelp help;
        auto *close = help.findChild<QAbstractButton *>(QStringLiteral("KxnCapsuleBtnClose"));
        // Stops the case here if no child has that object name, rather than using a null pointer
        // below.
        QVERIFY(close);
        QVERIFY(RenderedCaptionContrast(close) >= kMinCaptionContrast);
    }

    void navigatorButtonOnLightBar()
    {
        KxnNavigator nav;
        nav.setUseButtons({QStringLiteral("SEND=发送")});
        nav.setColor(KxEnv::tcolor(13160660));
        KxnNavigatorBtn *b = nav.FindButton(QStringLiteral("SEND"));
        QVERIFY(b);
        // White is set after the bar colour, so the check covers a configured colour that would
        // not stand out on that fill.
        b->setFontColor(Qt::white);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        QVERIFY(RenderedCaptionContrast(b) >= kMinCaptionContrast);
        // On a dark bar the configured white stays.
        nav.setColor(QColor(0, 40, 64));
        // Only the bar colour changes, and the caption colour is worked out again from it.
        QCOMPARE(b->captionColor(), QColor(Qt::white));
    }
};

QTEST_MAIN(TestCaptionContrast)
#include "tst_captioncontrast.moc"
