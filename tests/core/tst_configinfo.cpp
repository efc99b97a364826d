/*
 * Tests how KxnConfigInfo writes settings back to its XML file. Each test writes raw bytes into a
 * temporary directory, activates a config object on that file and calls SetValue with the save
 * flag. It then inspects the bytes on disk, or reads the file again with a fresh object as the
 * next program start would. A Chinese code page declared in the file must survive a write. Text
 * that the declared encoding or XML itself cannot hold must be refused, leaving the file byte for
 * byte as before, while ordinary names and values must round-trip exactly.
 */
#include <QtTest>

#include "framework/core/env/KxnConfigInfo.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
// Returns an empty array when the file cannot be opened, so the comparisons that follow fail
// instead of crashing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A QVERIFY inside a void helper returns only from the helper, so the calling test keeps running
// after a failed open.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Used both to build input files and to search saved bytes for text in its expected encoding.
QByteArray gbk(const QString &text) { return QStringEncoder("GBK").encode(text); }

// The file as the environment object loads it.
bool activate(KxnConfigInfo &config, const QString &path)
{
    // The file name must be set before SetActive(true) loads the file; a false result is explained
    // by LastError.
    config.SetFileName(path);
    return config.SetActive(true);
}
} // namespace

class TestConfigInfo : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // All test files share one temporary directory, which QTemporaryDir removes when the test
    // object is destroyed.
    QString file(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // A file declared in a Chinese code page is written back in that code page, so the
    // next start (and the Windows programs that share it) can still read it.
    void keepsTheDeclaredEncoding_data()
    {
        // declared is written verbatim into the XML declaration; the lowercase row expects the
        // same behaviour as the uppercase ones.
        QTest::addColumn<QByteArray>("declared");
        QTest::newRow("GB2312") << QByteArray("GB2312");
        QTest::newRow("gbk") << QByteArray("gbk");
        QTest::newRow("GB18030") << QByteArray("GB18030");
    }
    void keepsTheDeclaredEncoding()
    {
        QFETCH(QByteArray, declared);
        const QString path = file("cfg-" + QString::fromLatin1(declared) + ".xml");
        // The body is GBK bytes under each declaration, and GB2312, GBK and GB18030 encode these
        // characters alike.
        writeAll(path, "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\r\n<TOVIN>\r\n  <SystemName>"
                           + gbk(QStringLiteral("进销存系统")) + "</SystemName>\r\n</TOVIN>\r\n");
        {
            // Scoped so that the object is gone before the file is read back.
            KxnConfigInfo config;
            QVERIFY2(activate(config, path), qPrintable(config.LastError()));
            QCOMPARE(config.GetValue("SystemName"), QStringLiteral("进销存系统"));
            QVERIFY2(config.SetValue("Company", QStringLiteral("台北分公司"), true), qPrintable(config.LastError()));
        }
        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.contains(gbk(QStringLiteral("台北分公司"))));
        QVERIFY(bytes.contains(gbk(QStringLiteral("进销存系统"))));
        // The new value must be stored in the declared code page, not as UTF-8.
        QVERIFY(!bytes.contains(QStringLiteral("台北分公司").toUtf8()));
        QVERIFY(bytes.contains("encoding="));
        QVERIFY(bytes.contains(declared)); // the declaration still names the encoding

        KxnConfigInfo again; // the next start
        QVERIFY2(activate(again, path), qPrintable(again.LastError()));
        QCOMPARE(again.GetValue("Company"), QStringLiteral("台北分公司"));
        QCOMPARE(again.GetValue("SystemName"), QStringLiteral("进销存系统"));
    }

    void utf8StaysUtf8()
    {
        const QString path = file("utf8.xml");
        writeAll(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOVIN><A>1</A></TOVIN>\n");
        KxnConfigInfo config;
        QVERIFY2(activate(config, path), qPrintable(config.LastError()));
        // The value holds a character outside the Basic Multilingual Plane, which UTF-8 can carry,
        // so the write succeeds and the bytes hold its UTF-8 form.
        QVERIFY(config.SetValue("B", QStringLiteral("值🔑"), true));
        QVERIFY(readAll(path).contains(QStringLiteral("值🔑").toUtf8()));
    }

    // What the declared code page cannot hold is refused; the file stays as it was.
    void refusesTextTheCodePageCannotHold()
    {
        const QString path = file("narrow.xml");
        const QByteArray before = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<TOVIN><A>1</A></TOVIN>\n";
        writeAll(path, before);
        KxnConfigInfo config;
        QVERIFY2(activate(config, path), qPrintable(config.LastError()));
        // The test expects GB2312 to lack at least one character of this value, so SetValue
        // returns false.
        QVERIFY(!config.SetValue("Password", QStringLiteral("Pässwörd🔑"), true));
        QVERIFY2(config.LastError().contains("Password"), qPrintable(config.LastError()));
        // The error names the key but must not echo the refused value.
        QVERIFY(!config.LastError().contains(QStringLiteral("Pässwörd")));
        QCOMPARE(readAll(path), before);
        // The refused value is not kept in memory either, so the default comes back; the object
        // stays usable for a later valid write.
        QCOMPARE(config.GetValue("Password", "none"), QString("none"));
        QVERIFY(config.SetValue("A", "2"));
        QCOMPARE(config.GetValue("A"), QString("2"));
    }

    // Names that are not XML names and values XML cannot carry would leave a file that
    // no longer parses, losing every setting in it: they are refused and nothing is written.
    void refusesWhatXmlCannotHold_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // The name rows break XML element syntax; the value rows hold characters XML 1.0 forbids:
        // control characters, NUL, a lone surrogate and U+FFFF.
        QTest::newRow("blank in name") << "Share Mode" << "1";
        QTest::newRow("digit first") << "1Mode" << "1";
        QTest::newRow("empty name") << "" << "1";
        QTest::newRow("markup in name") << "A><B" << "1";
        QTest::newRow("control character") << "Note" << QString("a") + QChar(0x01) + "b";
        QTest::newRow("nul") << "Note" << QString("a") + QChar(0) + "b";
        QTest::newRow("lone surrogate") << "Note" << QString("a") + QChar(0xD800);
        QTest::newRow("U+FFFF") << "Note" << QString("a") + QChar(0xFFFF);
    }
    void refusesWhatXmlCannotHold()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        const QString path = file("strict.xml");
        const QByteArray before = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOVIN><A>1</A></TOVIN>\n";
        writeAll(path, before);
        KxnConfigInfo config;
        QVERIFY2(activate(config, path), qPrintable(config.LastError()));
        QVERIFY(!config.SetValue(name, value, true));
        QVERIFY(!config.LastError().isEmpty());
        // The refusal happens before anything is written, so the bytes match and a fresh object
        // still reads A as 1.
        QCOMPARE(readAll(path), before);
        KxnConfigInfo again;
        QVERIFY2(activate(again, path), qPrintable(again.LastError()));
        QCOMPARE(again.GetValue("A"), QString("1"));
    }

    void acceptsOrdinaryNamesAndValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // Dots, dashes and Chinese letters are valid in XML names; markup characters in a value
        // must be escaped on write and unescaped on read; tab and newline are legal XML
        // characters.
        QTest::newRow("plain") << "ShareMode" << "2";
        QTest::newRow("dots and dashes") << "db.Host-2" << "x";
        QTest::newRow("chinese name") << QStringLiteral("公司") << QStringLiteral("总部");
        QTest::newRow("markup characters in value") << "Where" << "a<b && c>\"d\"";
        QTest::newRow("tab and line break") << "Note" << "a\tb\nc";
    }
    void acceptsOrdinaryNamesAndValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        const QString path = file("ordinary.xml");
        writeAll(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOVIN/>\n");
        KxnConfigInfo config;
        QVERIFY2(activate(config, path), qPrintable(config.LastError()));
        QVERIFY2(config.SetValue(name, value, true), qPrintable(config.LastError()));
        KxnConfigInfo again;
        QVERIFY2(activate(again, path), qPrintable(again.LastError()));
        // The comparison is exact, so any change to escaping or whitespace in the round trip fails
        // it.
        QCOMPARE(again.GetValue(name), value);
    }
};

QTEST_GUILESS_MAIN(TestConfigInfo)
#include "tst_configinfo.moc"
