/*
 * Tests the table-driven byte converters between GB and Big5 (TBIG2GB, TGB2BIG), and the language
 * detection and code-page conversion built on them in KxnLangObj and KxnLocalInfo. Character tests
 * encode Unicode text with Qt's codecs, pass the bytes through a converter and decode the result
 * with the other codec, so each row reads as a pair of characters. Byte-level rows pin the edge
 * rules: ASCII passes unchanged, unmappable pairs become "?", and a lead byte at the very end is
 * copied. Language tests run both with and without an environment object registered through
 * SetSysInfo, and each clears it again before finishing.
 */
#include <QtTest>

#include "framework/core/text/BIG2GB.h"
#include "framework/core/text/GB2BIG.h"
#include "framework/core/text/GbBig5Tables.h"
#include "framework/core/env/KXLocalInfo.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxnLangObj.h"
#include "platform/vcl/DelphiFormat.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
// Thin wrappers over Qt's codecs, so test rows can be written as Unicode text.
QByteArray gbk(const QString &s) { return QStringEncoder("GBK").encode(s); }
QByteArray big5(const QString &s) { return QStringEncoder("Big5").encode(s); }
QString fromGbk(const QByteArray &b) { return QStringDecoder("GBK").decode(b); }
QString fromBig5(const QByteArray &b) { return QStringDecoder("Big5").decode(b); }
}

class TestGbBig5 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tableLayout()
    {
        // Entry 0 of BIG2GB is Big5 A1 40 (the ideographic space).
        QCOMPARE(kBig2GbTable[0], static_cast<unsigned short>(0xA1A1));
        // The table entry and a real conversion of the first pair agree, showing that the table is
        // indexed from that pair.
        QCOMPARE(TBIG2GB().Convert(QByteArray::fromHex("a140")), QByteArray::fromHex("a1a1"));
        // Entry 0 of GB2BIG is GB A1 A1, the same space.
        QCOMPARE(kGb2BigTable[0], static_cast<unsigned short>(0xA140));
    }

    void characters_data()
    {
        QTest::addColumn<QString>("traditional");
        QTest::addColumn<QString>("simplified");
        QTest::newRow("china") << "中國" << "中国";
        QTest::newRow("body") << "體" << "体";
        QTest::newRow("terrace") << "臺灣" << "台湾";
        QTest::newRow("language") << "語言" << "语言";
        QTest::newRow("east") << "東" << "东";
        QTest::newRow("door") << "門" << "门";
        QTest::newRow("horse") << "馬" << "马";
        QTest::newRow("mixed ascii") << "ERI 資料 01" << "ERI 资料 01";
    }
    void characters()
    {
        QFETCH(QString, traditional);
        QFETCH(QString, simplified);
        // Each row is checked both ways: Big5 to GB must yield the simplified form, and GB to Big5
        // the traditional form.
        QCOMPARE(fromGbk(TBIG2GB().Convert(big5(traditional))), simplified);
        const QString back = fromBig5(TGB2BIG().Convert(gbk(simplified)));
        if (traditional == QStringLiteral("臺灣"))
            QCOMPARE(back, QStringLiteral("台灣")); // 台 is also a traditional character
        else
            QCOMPARE(back, traditional);
    }

    void asciiUnchanged()
    {
        QByteArray ascii;
        // All 128 ASCII bytes, NUL and control bytes included, must pass through both converters
        // unchanged.
        for (int c = 0; c < 128; ++c)
            ascii += char(c);
        QCOMPARE(TBIG2GB().Convert(ascii), ascii);
        QCOMPARE(TGB2BIG().Convert(ascii), ascii);
    }

    void outOfRange_data()
    {
        QTest::addColumn<bool>("gbToBig");
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        // A pair the table cannot map becomes "?", as the system conversion writes it.
        QTest::newRow("gbk lead 0x81") << true << QByteArray::fromHex("8140") << QByteArray("?");
        QTest::newRow("big5 user area") << false << QByteArray::fromHex("fa40") << QByteArray("?");
        // FE FE lies past the table's end and becomes one "?", and the ASCII byte after it is
        // kept.
        QTest::newRow("big5 past end") << false << QByteArray::fromHex("fefe41") << QByteArray("?A");
        // A lead byte with no trail byte after it is copied unchanged.
        QTest::newRow("lead byte at end") << false << QByteArray::fromHex("41a4") << QByteArray::fromHex("41a4");
        QTest::newRow("gb trail 0x40 below base") << true << QByteArray::fromHex("a140") << QByteArray("?");
        // A pair whose lead is below the table is one unknown character: its trail byte never
        // starts the next pair, so the character after it still converts (仭中 -> ?中).
        QTest::newRow("gbk extension pair then 中") << true << QByteArray::fromHex("81a1d6d0")
                                                    << QByteArray::fromHex("3fa4a4");
        QTest::newRow("big5 extension pair then 中") << false << QByteArray::fromHex("87a1a4a4")
                                                     << QByteArray::fromHex("3fd6d0");
        // In the GB direction too, a dangling lead byte is copied after the characters converted
        // before it.
        QTest::newRow("gbk extension lead at end") << true << QByteArray::fromHex("d6d09f") << QByteArray::fromHex("a4a49f");
    }
    void outOfRange()
    {
        QFETCH(bool, gbToBig);
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QCOMPARE(gbToBig ? TGB2BIG().Convert(in) : TBIG2GB().Convert(in), out);
    }

    void gbkExtensionHasDefinedOutput()
    {
        // 0xAA40 lies in the GBK extension area inside the table's range: 狜 is a Big5
        // character too, and converts to it.
        QCOMPARE(fromBig5(TGB2BIG().Convert(QByteArray::fromHex("aa40"))), QStringLiteral("狜"));
        QCOMPARE(fromBig5(TGB2BIG().Convert(QByteArray::fromHex("aa40d6d0"))), QStringLiteral("狜中"));
    }

    // Characters of one code page that the other lacks come out as "?", never as another
    // valid character of the target code page.
    void unmappableCharactersBecomeQuestionMarks_data()
    {
        QTest::addColumn<bool>("gbToBig");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pinyin a macron") << true << QStringLiteral("aā中") << QStringLiteral("a?中");
        // Here 号 still converts to 號 while ① before it becomes "?", so one unmappable character
        // does not disturb its neighbour.
        QTest::newRow("circled one") << true << QStringLiteral("①号") << QStringLiteral("?號");
    }
    void unmappableCharactersBecomeQuestionMarks()
    {
        QFETCH(bool, gbToBig);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        if (gbToBig)
            QCOMPARE(fromBig5(TGB2BIG().Convert(gbk(text))), expected);
        else
            QCOMPARE(fromGbk(TBIG2GB().Convert(big5(text))), expected);
    }

    // code 0 means traditional and 1 simplified; override -1 leaves the choice to the locale, any
    // other value wins, so en_US gives 0 unless overridden.
    void localInfoLanguages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("override");
        QTest::addColumn<int>("code");
        QTest::newRow("zh_TW") << "zh_TW" << -1 << 0;
        QTest::newRow("zh_HK") << "zh_HK" << -1 << 0;
        QTest::newRow("zh_CN") << "zh_CN" << -1 << 1;
        QTest::newRow("zh_SG") << "zh_SG" << -1 << 1;
        QTest::newRow("en_US") << "en_US" << -1 << 0;
        QTest::newRow("override wins") << "en_US" << 1 << 1;
        QTest::newRow("override traditional") << "zh_CN" << 0 << 0;
    }
    void localInfoLanguages()
    {
        QFETCH(QString, locale);
        QFETCH(int, override);
        QFETCH(int, code);
        KxnLangObj lang;
        lang.DetectLanguage(QLocale(locale), override);
        // After detection, every language slot from 0 to 4 answers the same code.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(lang.GetLanguage(i), code);
        // With an environment object: simplified sets the Chinese fonts; both name the
        // language files after the client setting.
        KxnSystemInfoOptions opt;
        // Points at a path with no install, so the environment object starts from its defaults.
        opt.exePath = QDir::tempPath() + "/kx-no-such-install/Bin";
        opt.runAsDaemon = true;
        KxnSystemInfo sys(opt);
        SetSysInfo(&sys);
        // Only simplified detection changes the caption font, so the old value is kept for
        // comparison.
        const QString captionBefore = sys.CaptionFontName;
        lang.DetectLanguage(QLocale(locale), override);
        SetSysInfo(nullptr);
        QCOMPARE(sys.CaptionFontName, code == 1 ? QStringLiteral("楷体_GB2312") : captionBefore);
        QCOMPARE(sys.FontName, QStringLiteral("宋体"));
        // The resource and font file names end in the code, so 1 gives TOVINRes.01.
        QCOMPARE(sys.ResFileName, QString("TOVINRes.0%1").arg(code));
        QCOMPARE(sys.FontFileName, QString("TOVINFont.0%1").arg(code));
    }

    void languageSetting_data()
    {
        QTest::addColumn<QString>("configValue");   // the "Language" key; empty: none
        QTest::addColumn<QString>("envValue");      // KXN_LANGUAGE; empty: unset
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << "" << "" << -1;
        QTest::newRow("config gbk") << "GBK" << "" << 1;
        QTest::newRow("config big5") << "Big5" << "" << 0;
        // The config value is matched ignoring surrounding blanks and case ("GBK" and " simplified
        // " both give 1); an unrecognised value leaves no override.
        QTest::newRow("config simplified") << " simplified " << "" << 1;
        QTest::newRow("config unknown ignored") << "klingon" << "" << -1;
        // KXN_LANGUAGE beats the config and accepts a locale name or a bare digit.
        QTest::newRow("environment wins") << "Big5" << "zh_CN" << 1;
        QTest::newRow("environment traditional") << "" << "0" << 0;
    }
    void languageSetting()
    {
        QFETCH(QString, configValue);
        QFETCH(QString, envValue);
        QFETCH(int, expected);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("Bin")));
        QFile xml(dir.filePath("Bin/TOVINConfig.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOVIN>\n  <SystemPath>" + dir.path().toUtf8()
                  + "/</SystemPath>\n");
        if (!configValue.isEmpty())
            xml.write("  <Language>" + configValue.toUtf8() + "</Language>\n");
        xml.write("</TOVIN>\n");
        xml.close();
        // The variable is set before KxnSystemInfo is built, which is when the override is read,
        // and the scope guard unsets it even if a check returns early.
        if (envValue.isEmpty())
            qunsetenv("KXN_LANGUAGE");
        else
            qputenv("KXN_LANGUAGE", envValue.toUtf8());
        const auto unsetLater = qScopeGuard([] { qunsetenv("KXN_LANGUAGE"); });
        KxnSystemInfoOptions opt;
        opt.exePath = dir.filePath("Bin");
        opt.runAsDaemon = true;
        KxnSystemInfo sys(opt);
        QCOMPARE(sys.LanguageOverride(), expected);
        // With no override, the rest of the test does not apply.
        if (expected < 0)
            return;
        SetSysInfo(&sys);
        {
            KxnLocalInfo info;   // detects at creation, whatever the machine's locale
            QCOMPARE(info.GetLanguage(1), expected);
            QCOMPARE(info.GetLanguage(2), expected);
        }
        SetSysInfo(nullptr);
    }

    void convertCodePageLongText()
    {
        KxnLocalInfo info;
        info.LangObj()->DetectLanguage(QLocale("zh_CN"), -1);
        QString text;
        // The text grows past 100 KB, so the check covers long input and not just short strings.
        while (text.size() < 80 * 1024)
            text += QStringLiteral("中文资料ABC 123，");
        const QByteArray bytes = gbk(text);
        QVERIFY(bytes.size() > 100 * 1024);
        // With both sides simplified, the conversion must return the bytes unchanged.
        QCOMPARE(info.ConvertCodePage(bytes), bytes);
        // GB client, Big5 database: a character Big5 lacks becomes "?".
        info.LangObj()->SetLanguage(2, 0);
        // The ASCII "A" after the "?" still comes through.
        QCOMPARE(info.ConvertCodePage(gbk("中文资A")), big5("中文") + QByteArray("?A"));
    }

    // RegisterSingleton makes info the process-wide LocalInfo and registers it under
    // "kxnlocalinfo"; the lookup ignores case, BroadcastMsg keeps it registered, and destroying
    // info unregisters it.
    void localInfoRegistersAndAnswers()
    {
        KxnSystemInfoOptions opt;
        opt.exePath = QDir::tempPath() + "/kx-no-such-install/Bin";
        opt.runAsDaemon = true;
        KxnSystemInfo sys(opt);
        SetSysInfo(&sys);
        {
            KxnLocalInfo info;
            info.RegisterSingleton();
            // Dates show the Chinese short weekday names from now on.
            QCOMPARE(FormatDateTime("ddd", QDateTime(QDate(2024, 5, 1), QTime(9, 0))), QStringLiteral("三"));
            QCOMPARE(FormatDateTime("ddd", QDateTime(QDate(2024, 5, 5), QTime(9, 0))), QStringLiteral("日"));
            QCOMPARE(LocalInfo(), &info);
            QCOMPARE(sys.Singleton("kxnlocalinfo"), &info);
            sys.BroadcastMsg();
            QCOMPARE(LocalInfo(), &info);
        }
        QCOMPARE(LocalInfo(), nullptr);
        QCOMPARE(sys.Singleton("KxnLocalInfo"), nullptr);
        SetSysInfo(nullptr);
        // The static short day names start with Sunday, even with no environment object set.
        QCOMPARE(KxnLocalInfo::ShortDayNames().first(), QStringLiteral("日"));
    }
};

// QTEST_MAIN provides the application object the text codecs and locale code run under.
QTEST_MAIN(TestGbBig5)
#include "tst_gbbig5.moc"
