// Numbers typed into the report designer's property inspector: an integer is read as
// Delphi reads one, so a text with anything after the number ("5<NUL>abc", pasted) is
// no number and leaves the object as it was; a real number is taken only when finite.
#include "platform/report/designer/DesignDocument.h"
#include "platform/report/designer/PropertyInspector.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/Report.h"
#include "platform/report/model/ReportPage.h"

#include <QtTest>

class TestDesignerTypedNumbers : public QObject
{
    Q_OBJECT
private slots:
    void typed_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("value");   // as the property reads afterwards
        // fromUtf8 with an explicit length keeps the embedded NUL, giving the five characters 5,
        // NUL, a, b, c.
        const QString nul = QString::fromUtf8("5\0abc", 5);
        for (const char *p : {"Left", "Top", "Width", "Height"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 NUL").arg(QLatin1String(p)))) << p << nul << false << "";
            QTest::newRow(qPrintable(QStringLiteral("%1 NUL end").arg(QLatin1String(p))))
                << p << QString::fromUtf8("7\0", 2) << false << "";
            // 1e308 is a finite double but far beyond int, so a geometry property must refuse it.
            QTest::newRow(qPrintable(QStringLiteral("%1 1e308").arg(QLatin1String(p)))) << p << "1e308" << false << "";
            QTest::newRow(qPrintable(QStringLiteral("%1 beyond int").arg(QLatin1String(p)))) << p << "99999999999" << false << "";
            // Blanks around a number are accepted: " 37 " reads as 37.
            QTest::newRow(qPrintable(QStringLiteral("%1 number").arg(QLatin1String(p)))) << p << " 37 " << true << "37";
        }
        for (const char *p : {"FrameColor", "FillColor", "FontColor"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 NUL").arg(QLatin1String(p)))) << p << nul << false << "";
            QTest::newRow(qPrintable(QStringLiteral("%1 code").arg(QLatin1String(p)))) << p << "255" << true << "255";
            // "$" marks hexadecimal: $FF00 is 65280.
            QTest::newRow(qPrintable(QStringLiteral("%1 hex").arg(QLatin1String(p)))) << p << "$FF00" << true << "65280";
        }
        // FrameWidth takes real numbers, but only finite ones; 1e999 overflows a double to
        // infinity.
        for (const char *text : {"inf", "-inf", "nan", "1e999"})
            QTest::newRow(qPrintable(QStringLiteral("FrameWidth %1").arg(QLatin1String(text)))) << "FrameWidth" << text << false << "";
        QTest::newRow("FrameWidth NUL") << "FrameWidth" << QString::fromUtf8("2\0", 2) << false << "";
        QTest::newRow("FrameWidth number") << "FrameWidth" << "2.5" << true << "2.5";
    }
    void typed()
    {
        QFETCH(QString, property);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(QString, value);
        kx::Report report;
        kx::ReportPage *page = report.addPage();
        auto *memo = new kx::MemoView(page);
        memo->setName(QStringLiteral("Memo1"));
        memo->setGeometry(10, 20, 100, 30);
        kx::DesignDocument document(&report);
        document.select(memo);
        kx::PropertyInspector inspector(&document);
        inspector.show();
        // Kept so that a refused edit can be shown to leave the exact QVariant in place.
        const QVariant before = memo->prop(property);
        QCOMPARE(inspector.editValue(property, text), taken);
        if (taken)
            QCOMPARE(memo->prop(property).toString(), value);
        else
            QCOMPARE(memo->prop(property), before);
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TestDesignerTypedNumbers)
#include "tst_designertypednumbers.moc"
