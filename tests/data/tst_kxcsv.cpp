/*
 * Tests how KxnCSVFile writes and reads CSV lines in GBK-family bytes. The tests cover the exact
 * bytes written under each quoting and escape setting, how raw lines are split and cleaned on
 * reading, and that a value written then read comes back either unchanged or in its cleaned form.
 * The helpers write a one-record file through the class, or write raw bytes, in a temporary
 * directory and read the first line back, so most tests are data rows run through written and
 * readBack. Other tests cover headers, line and value limits, refusal of characters the encoding
 * cannot hold, write-behind buffering and its failures, the formula guard and the defaults.
 */
#include "framework/data/files/KxCSV.h"
#include "tests/data/support_csvroundtrip.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Turns a UTF-8 literal into GBK bytes, used to spell the expected bytes of Chinese text.
QByteArray gbk(const char *utf8)
{
    QStringEncoder enc("GBK");
    return enc.encode(QString::fromUtf8(utf8));
}

} // namespace

class TestKxCSV : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every file lives in one temporary directory, which QTemporaryDir removes when the test
    // object goes.
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    void writeBytes(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readBytes(const QString &file)
    {
        QFile f(file);
        // A file that cannot be opened yields an empty array, and the caller's comparison then
        // reports it.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    // Writes one record line with the given settings and returns the file's bytes.
    QByteArray written(const QStringList &values, bool quoted, const QString &escapes)
    {
        KxnCSVFile csv;
        csv.SetFileName(path("w.csv"));
        csv.SetIsQuoted(quoted);
        csv.SetEscapeChars(escapes);
        // A failure returns a marker text in place of the bytes, and the byte comparison in
        // writeBytes reports that text.
        if (!csv.OpenCreateAlways())
            return "open failed";
        for (int i = 0; i < values.size(); ++i)
            csv.AddField(QString("C%1").arg(i))->Text = values.at(i);
        if (!csv.WriteRecord())
            return "write failed";
        // Close comes before reading the bytes back, so buffered lines have reached the file.
        csv.Close();
        return readBytes(path("w.csv"));
    }

    // Reads the file's first line as a record line.
    QStringList readBack(const QByteArray &bytes, const QString &escapes = QStringLiteral("\",\\"))
    {
        // The default escapes are quote, comma and backslash, the same set that defaults() checks
        // as the class default.
        writeBytes(path("r.csv"), bytes);
        KxnCSVFile csv;
        csv.SetEscapeChars(escapes);
        csv.SetFileName(path("r.csv"));
        if (!csv.OpenExisting())
            return {"open failed"};
        QStringList values;
        // Only the first line is split; any later lines in the bytes are ignored.
        csv.ReadLine(values);
        return values;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void writeBytes_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("quoted");
        QTest::addColumn<QString>("escapes");
        QTest::addColumn<QByteArray>("bytes");
        // This is the escape set most rows use. With an empty set instead, a quote inside a quoted
        // value is doubled, as the third row shows.
        const QString esc = QStringLiteral("\",\\");
        QTest::newRow("quoted, escaped") << QStringList{"a,b", "x\"y"} << true << esc
                                         << QByteArray::fromHex("22615c2c62222c22785c2279220d0a");
        QTest::newRow("unquoted, escaped") << QStringList{"a,b", "x\"y"} << false << esc
                                           << QByteArray::fromHex("615c2c622c785c22790d0a");
        QTest::newRow("quoted, no escapes: quote doubled") << QStringList{"a\"b"} << true << QString()
                                                           << QByteArray("\"a\"\"b\"\r\n");
        QTest::newRow("empty quoted value") << QStringList{""} << true << esc << QByteArray("\"\"\r\n");
        // A line break cannot stand inside a line: CR LF and a lone LF each become one tab, while
        // a lone CR is written as it is.
        QTest::newRow("line break to tab") << QStringList{"ab\r\ncd"} << false << esc << QByteArray("ab\tcd\r\n");
        QTest::newRow("lone LF to tab, lone CR kept") << QStringList{"a\nb\rc"} << false << esc
                                                      << QByteArray("a\tb\rc\r\n");
        QTest::newRow("backslash escaped") << QStringList{"a\\b"} << false << esc << QByteArray("a\\\\b\r\n");
        // 中 is followed by the backslash doubled and then the escaped comma: three backslash
        // bytes, then the comma.
        QTest::newRow("backslash after a Chinese character")
            << QStringList{QString::fromUtf8("中\\,")} << false << esc << gbk("中") + "\\\\\\,\r\n";
        // The second GBK byte of 乗 equals the backslash byte, yet it is not doubled: escaping
        // works on characters, not on bytes.
        QTest::newRow("trail byte 5C is not escaped") << QStringList{QString::fromUtf8("乗")} << false << esc
                                                     << gbk("乗") + "\r\n";
        // A record with no fields is just the line end.
        QTest::newRow("no columns") << QStringList{} << true << esc << QByteArray("\r\n");
        // Characters outside GBK go out in their GB18030 four-byte forms, given here in hex.
        QTest::newRow("characters GBK lacks as GB18030") << QStringList{QString::fromUtf8("한😀𠀀")} << false << esc
                                                         << QByteArray::fromHex("833684339439fc36953282360d0a");
        // The euro sign is written as the single byte shown.
        QTest::newRow("euro sign as in code page 936") << QStringList{QString::fromUtf8("€5")} << false << esc
                                                       << QByteArray("\x80" "5\r\n");
    }
    void writeBytes()
    {
        QFETCH(QStringList, values);
        QFETCH(bool, quoted);
        QFETCH(QString, escapes);
        QFETCH(QByteArray, bytes);
        QCOMPARE(written(values, quoted, escapes), bytes);
    }

    // Guards the premise of the trail-byte rows: if the encoder gave other bytes, those rows would
    // prove nothing.
    void trailByteFixtureIs5C() { QCOMPARE(gbk("乗").at(1), '\\'); }

    void readLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("escapes");
        QTest::addColumn<QStringList>("values");
        const QString esc = QStringLiteral("\",\\");
        QTest::newRow("empty middle value") << QByteArray("x,,y\r\n") << esc << QStringList{"x", "", "y"};
        // Reading drops blanks between a closing quote and the next comma.
        QTest::newRow("blanks after closing quote") << QByteArray("\"ab\"  ,c\r\n") << esc << QStringList{"ab", "c"};
        // The literal text <COMMA> reads as a comma wherever it stands in a value.
        QTest::newRow("<COMMA>") << QByteArray("a<COMMA>b,c\r\n") << esc << QStringList{"a,b", "c"};
        // An empty line is one empty value, not zero values.
        QTest::newRow("blank line") << QByteArray("\r\n") << esc << QStringList{""};
        QTest::newRow("blanks before line end") << QByteArray("a,b   \r\n") << esc << QStringList{"a", "b"};
        // A tab is the written form of a line break and turns back into CR LF.
        QTest::newRow("tab to line break") << QByteArray("ab\tcd\r\n") << esc << QStringList{"ab\r\ncd"};
        QTest::newRow("trailing blanks and controls") << QByteArray("ab \x01\t,c\r\n") << esc << QStringList{"ab", "c"};
        QTest::newRow("quoted trailing blanks removed") << QByteArray("\"ab  \",\"c \"\r\n") << esc
                                                        << QStringList{"ab", "c"};
        // Lone CRs are removed anywhere, inside quotes too; in "c\r\r\n" the first CR goes and the
        // CR LF ends the line.
        QTest::newRow("lone CR removed") << QByteArray("\"a\rb\",c\r\r\n") << esc << QStringList{"ab", "c"};
        QTest::newRow("lone LF removed") << QByteArray("a\nb,c\r\n") << esc << QStringList{"ab", "c"};
        QTest::newRow("<COMMA> inside quotes and more than once") << QByteArray("\"<COMMA>x<COMMA>\",<COMMA>\r\n")
                                                                  << esc << QStringList{",x,", ","};
        // CR removal comes before <COMMA> replacement: "<COM\rMA>" becomes the token once the CR
        // is gone.
        QTest::newRow("<COMMA> made whole by a removed CR") << QByteArray("\"a<COM\rMA>b\"\r\n") << esc
                                                            << QStringList{"a,b"};
        // Trimming comes before the tab turns into a line break, so a tab inside the trailing run
        // of blanks and controls is lost with that run.
        QTest::newRow("tab before trailing blanks is removed") << QByteArray("\"ab\t \x01 \",c\r\n") << esc
                                                               << QStringList{"ab", "c"};
        // Only the trailing run is trimmed: the blank before the inner tab stays, and then the tab
        // becomes CR LF.
        QTest::newRow("tab inside keeps the blanks before it") << QByteArray("\"a \tb \"\r\n") << esc
                                                               << QStringList{"a \r\nb"};
        // Text after a closing quote still joins the value: the stray quotes are dropped, and the
        // blank survives because it is not trailing.
        QTest::newRow("blank after a dropped quote kept") << QByteArray("\"a\" b\",c\r\n") << esc
                                                          << QStringList{"a b", "c"};
        QTest::newRow("escaped comma and quote") << QByteArray("a\\,b,x\\\"y\r\n") << esc << QStringList{"a,b", "x\"y"};
        // The backslash-valued trail byte of 乗 must not escape the comma after it, so the line
        // still splits in two.
        QTest::newRow("trail byte 5C") << gbk("乗,b") + "\r\n" << esc << QStringList{QString::fromUtf8("乗"), "b"};
        // With an empty escape set, a doubled quote inside quotes reads as one quote.
        QTest::newRow("doubled quote") << QByteArray("\"a\"\"b\",c\r\n") << QString() << QStringList{"a\"b", "c"};
        // The explicit length keeps the NUL in the data, and the NUL comes back inside the value.
        QTest::newRow("NUL inside a line") << QByteArray("a\0b,c\r\n", 7) << esc
                                           << QStringList{QString::fromLatin1("a\0b", 3), "c"};
        // A last line with no line end still yields its values.
        QTest::newRow("last line without break") << QByteArray("a,b") << esc << QStringList{"a", "b"};
        QTest::newRow("Chinese") << gbk("名称,数量") + "\r\n" << esc
                                 << QStringList{QString::fromUtf8("名称"), QString::fromUtf8("数量")};
        QTest::newRow("GB18030 four-byte codes") << QByteArray::fromHex("83368433") + "," + QByteArray::fromHex("9439fc3695328236") + "\r\n" << esc
                                                 << QStringList{QString::fromUtf8("한"), QString::fromUtf8("😀𠀀")};
        // Both forms in this row read back as the euro sign.
        QTest::newRow("euro byte of code page 936") << QByteArray("\x80" "1,\xA2\xE3" "2\r\n") << esc
                                                    << QStringList{QString::fromUtf8("€1"), QString::fromUtf8("€2")};
        // 0x80 after a lead byte belongs to that two-byte character; standing alone it is the euro
        // sign.
        QTest::newRow("0x80 as a trail byte") << QByteArray("\x81\x80,\x80\r\n") << esc
                                              << QStringList{QString::fromUtf8("亐"), QString::fromUtf8("€")};
    }
    void readLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, escapes);
        QFETCH(QStringList, values);
        QCOMPARE(readBack(line, escapes), values);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("readBack");
        QTest::addColumn<bool>("quoted");
        QTest::addColumn<QString>("escapes");
        const QString esc = QStringLiteral("\",\\");
        // Values holding each escapable character, and Chinese next to backslashes and commas,
        // must come back unchanged both quoted and unquoted.
        const QStringList nasty{QStringLiteral("a\"b"), QStringLiteral("a,b"), QStringLiteral("a\\b"),
                                QStringLiteral("\\"), QStringLiteral("\","), QString::fromUtf8("中\\,"),
                                QString::fromUtf8("乗\\"), QString::fromUtf8("名称,\"规格\"")};
        for (const QString &v : nasty) {
            QTest::newRow(qPrintable("escaped quoted " + v)) << v << v << true << esc;
            QTest::newRow(qPrintable("escaped unquoted " + v)) << v << v << false << esc;
        }
        // With an empty escape set, only quoted output is round-tripped.
        for (const QString &v : {QStringLiteral("a\"b"), QStringLiteral("a,b"), QStringLiteral("\"\""),
                                 QStringLiteral("x\","), QString::fromUtf8("中\"文,")})
            QTest::newRow(qPrintable("spreadsheet " + v)) << v << v << true << QString();
        // The rows from here on are lossy: the second column is what reading gives back.
        QTest::newRow("line break becomes CR LF") << "ab\r\ncd" << "ab\r\ncd" << true << esc;
        QTest::newRow("tab comes back as line break") << "a\tb" << "a\r\nb" << true << esc;
        QTest::newRow("trailing blanks are lost") << "ab  " << "ab" << true << esc;
        QTest::newRow("trailing blanks are lost unquoted") << "ab  " << "ab" << false << esc;
        // The final CR LF is written as a tab, which reading then trims as a trailing control.
        QTest::newRow("break at the end is lost") << "ab\r\n" << "ab" << true << esc;
        QTest::newRow("lone CR is lost") << "a\rb\r" << "ab" << true << esc;
        QTest::newRow("lone CR is lost unquoted") << "a\rb\r" << "ab" << false << esc;
        QTest::newRow("control at the end is lost") << "ab\x01" << "ab" << true << esc;
        QTest::newRow("<COMMA> reads back as a comma") << "a<COMMA>b" << "a,b" << true << esc;
        QTest::newRow("<COMMA> reads back as a comma in spreadsheets") << "<COMMA>" << "," << true << QString();
        QTest::newRow("quote and blank inside a spreadsheet value") << "say \"hi\" there" << "say \"hi\" there" << true
                                                                    << QString();
        // Worked example: "a\nb" is written as "a\tb" and reads back as "a\r\nb".
        QTest::newRow("lone LF becomes CR LF") << "a\nb" << "a\r\nb" << false << esc;
        // Characters beyond GBK, including surrogate pairs and a private-use character, must
        // survive in both escape modes.
        for (const QString &v : {QString::fromUtf8("한국어"), QString::fromUtf8("表情😀"), QString::fromUtf8("𠀀𪚥"),
                                 QString::fromUtf8("€ 5,00"), QString::fromUtf8("\uE76C私用"), QString::fromUtf8("ḿ·—")}) {
            QTest::newRow(qPrintable("beyond GBK escaped " + v)) << v << v << true << esc;
            QTest::newRow(qPrintable("beyond GBK spreadsheet " + v)) << v << v << true << QString();
        }
    }
    void roundTrip()
    {
        QFETCH(QString, value);
        QFETCH(QString, readBack);
        QFETCH(bool, quoted);
        QFETCH(QString, escapes);
        // A second value "z" checks that the tested value neither swallows nor breaks the comma
        // after it.
        const QByteArray bytes = written({value, "z"}, quoted, escapes);
        QCOMPARE(this->readBack(bytes, escapes), (QStringList{readBack, "z"}));
    }

    // Random records of random texts written with each of the settings and read back: every
    // value comes back as written and cleaned (line breaks and TABs as CR LF, lone CRs and
    // trailing blanks and controls lost, "<COMMA>" as a comma), a record holding no
    // character (half a surrogate pair) is refused alone. Any seed: bench_csv.
    void generatedRoundTrip()
    {
        const csvrt::Outcome outcome = csvrt::run(20240611, 300, m_dir.path());
        // At most the first 20 mismatches are shown.
        QVERIFY2(outcome.mismatches.isEmpty(), qPrintable(outcome.mismatches.mid(0, 20).join(u'\n')));
        QCOMPARE(outcome.files, 300);
        // The lower bounds confirm that the run produced enough records and refusals for the check
        // to mean something.
        QVERIFY2(outcome.records > 1000 && outcome.refused > 40,
                 qPrintable(QStringLiteral("%1 records, %2 refused").arg(outcome.records).arg(outcome.refused)));
    }

    void longLineIsOneRecord()
    {
        // A line far beyond the buffer, with Chinese characters across every 4 KB boundary.
        QString longValue;
        // Each pass adds three characters and five GBK bytes: 23334 passes give 70002 characters
        // and 116670 bytes, well past the 100000 checked below.
        while (longValue.size() < 70000)
            longValue += QString::fromUtf8("长行a");
        QByteArray bytes = "head\r\n" + gbk(longValue.toUtf8().constData()) + ",x\r\nnext,y\r\n";
        QVERIFY(bytes.size() > 100000);
        writeBytes(path("long.csv"), bytes);
        KxnCSVFile csv;
        csv.SetFileName(path("long.csv"));
        QVERIFY(csv.ReadHeader());
        // The header holds one name, so a second field is added to take the "x" after the comma.
        csv.AddField("B");
        QVERIFY(csv.ReadRecord());
        QCOMPARE(csv.Fields(0)->Text, longValue);
        QCOMPARE(csv.Fields(1)->Text, QString("x"));
        QVERIFY(csv.ReadRecord());
        QCOMPARE(csv.Fields(0)->Text, QString("next"));
        // At the end ReadRecord fails and clears the values: field 0 reads empty and ValueCount is
        // 0.
        QVERIFY(!csv.ReadRecord());
        QCOMPARE(csv.Fields(0)->Text, QString());
        QCOMPARE(csv.ValueCount(), 0);
    }

    void lineBeyondTheLimitRaises()
    {
        // The first line is exactly 10 bytes with its CR LF; the second is 11.
        writeBytes(path("limit.csv"), "12345678\r\n123456789\r\n");
        KxnCSVFile csv;
        csv.SetFileName(path("limit.csv"));
        csv.SetMaxLineSize(10); // CR LF included
        QVERIFY(csv.ReadHeader());
        QCOMPARE(csv.FieldNames(0), QString("12345678"));
        // The header passed, but the 11-byte record line raises an error rather than being cut.
        QVERIFY_THROWS_EXCEPTION(EKxnStreamError, csv.ReadRecord());
    }

    // A line of more values than allowed raises an error naming the file; values are
    // counted as the line is split, so quoted and escaped commas do not count.
    void tooManyValuesRaise_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("refused");
        QTest::newRow("at the limit") << QByteArray("a,b,c,d\r\n") << false;
        QTest::newRow("one more") << QByteArray("a,b,c,d,e\r\n") << true;
        // 100000 commas make 100001 values, far past the limit of 4.
        QTest::newRow("only commas") << QByteArray(100000, ',') + "\r\n" << true;
        // The quoted commas leave two values, and so do the escaped commas in the next row.
        QTest::newRow("quoted commas") << QByteArray("\"a,b,c,d,e\",x\r\n") << false;
        QTest::newRow("escaped commas") << QByteArray("a\\,b\\,c\\,d,e\r\n") << false;
    }
    void tooManyValuesRaise()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, refused);
        writeBytes(path("many.csv"), "h\r\n" + line + "next\r\n");
        KxnCSVFile csv;
        csv.SetFileName(path("many.csv"));
        csv.SetMaxValueCount(4);
        QVERIFY(csv.ReadHeader());
        if (!refused) {
            QVERIFY(csv.ReadRecord());
            QVERIFY(csv.Values().size() <= 4);
            return;
        }
        try {
            csv.ReadRecord();
            QFAIL("no error");
        } catch (const EKxnStreamError &e) {
            QCOMPARE(e.message(), "File " + path("many.csv") + ": a line holds more than 4 values");
        }
        // The default limit is checked here, on the refused path only.
        QCOMPARE(KxnCSVFile().MaxValueCount(), 65536);
    }

    // Half of a surrogate pair is no character: the write is refused, nothing is written.
    void halfSurrogateIsRefused()
    {
        KxnCSVFile csv;
        csv.SetFileName(path("half.csv"));
        QVERIFY(csv.OpenCreateAlways());
        // 0xD83D is the first half of a surrogate pair, and no second half follows it.
        csv.AddField("A")->Text = QString::fromUtf8("中") + QChar(0xD83D) + "x";
        QVERIFY_THROWS_EXCEPTION(EKxnStreamError, csv.WriteRecord());
        csv.Close();
        // Nothing of the refused record reaches the file, not even the 中 before the half pair.
        QCOMPARE(readBytes(path("half.csv")), QByteArray());
    }

    // A refused text leaves the file able to write every later one; half of a pair is
    // refused wherever it stands (also just before a euro sign, where the text is written
    // in pieces).
    void afterARefusalLaterTextsAreWritten_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::newRow("half of a pair inside") << QString::fromUtf8("中") + QChar(0xD83D) + QStringLiteral("x");
        QTest::newRow("half of a pair before a euro sign") << QString::fromUtf8("中") + QChar(0xD83D) + QString::fromUtf8("€");
        QTest::newRow("a lone second half at the end") << QString::fromUtf8("中") + QChar(0xDC00);
    }
    void afterARefusalLaterTextsAreWritten()
    {
        QFETCH(QString, refused);
        KxnCSVFile csv;
        csv.SetFileName(path("later.csv"));
        QVERIFY(csv.OpenCreateAlways());
        csv.AddField("A");
        csv.Fields(0)->Text = QString::fromUtf8("甲");
        QVERIFY(csv.WriteRecord());
        csv.Fields(0)->Text = refused;
        // After the throw, the same field and the same open file keep working.
        QVERIFY_THROWS_EXCEPTION(EKxnStreamError, csv.WriteRecord());
        for (const QString &later : {QString::fromUtf8("中文"), QString::fromUtf8("한국어😀"), QString::fromUtf8("€5")}) {
            csv.Fields(0)->Text = later;
            QVERIFY2(csv.WriteRecord(), qPrintable(later));
        }
        csv.Close();
        // The file holds 甲 and then the three later texts, with the middle one's bytes in hex and
        // the euro sign as one byte; the refused text leaves no trace.
        QCOMPARE(readBytes(path("later.csv")), gbk("\"甲\"\r\n\"中文\"\r\n") + "\"" + QByteArray::fromHex("833684338237f4308332eb359439fc36") + "\"\r\n\"\x80" "5\"\r\n");
    }

    // A file for a code page 936 reader refuses a character the code page lacks, naming
    // that character (not the first one beyond ASCII), and writes later texts.
    void codePage936RefusalNamesTheCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        // The character as it stands in the line written (after the opening quote).
        QTest::newRow("emoji after Chinese") << QString::fromUtf8("中文😀") << QString::fromUtf8("\"😀\" U+1F600 (character 4)");
        // Counting starts at 1 with the opening quote: quote, 条, 码, then 한 as character 4.
        QTest::newRow("Hangul after Chinese") << QString::fromUtf8("条码한국") << QString::fromUtf8("\"한\" U+D55C (character 4)");
        // A half pair is named by its code point and position alone.
        QTest::newRow("half of a pair after Chinese") << QString::fromUtf8("中") + QChar(0xD800) << QStringLiteral("U+D800 (character 3)");
    }
    void codePage936RefusalNamesTheCharacter()
    {
        QFETCH(QString, text);
        QFETCH(QString, named);
        KxnCSVFile csv;
        csv.SetFileName(path("cp936.csv"));
        csv.SetCodePage936Only(true);
        QVERIFY(csv.OpenCreateAlways());
        csv.AddField("A");
        // Two rounds show that a refusal followed by a good write can happen again on the same
        // file.
        for (int round = 0; round < 2; ++round) {
            csv.Fields(0)->Text = text;
            try {
                csv.WriteRecord();
                QFAIL("written");
            } catch (const EKxnStreamError &e) {
                QVERIFY2(e.message().endsWith(named), qPrintable(e.message()));
            }
            csv.Fields(0)->Text = QString::fromUtf8("中文");
            QVERIFY(csv.WriteRecord());
        }
        csv.Close();
        // Only the two good writes reach the file.
        QCOMPARE(readBytes(path("cp936.csv")), gbk("\"中文\"\r\n\"中文\"\r\n"));
    }

    void readHeaderAndRecords()
    {
        writeBytes(path("h.csv"), "eri,Name,qty\r\nA1,\"x,y\"\r\n\r\n");
        KxnCSVFile csv;
        csv.SetFileName(path("h.csv"));
        int headers = 0;
        // Counts how often the header callback fires; the one ReadHeader should fire it once.
        csv.OnReadHeader = [&](KxnStreamFile &) { ++headers; };
        QVERIFY(csv.ReadHeader());
        QCOMPARE(headers, 1);
        QCOMPARE(csv.FieldCount(), 3);
        // Names are stored upper-cased, and FindField matches them ignoring case.
        QCOMPARE(csv.FieldNames(0), QString("ERI"));
        QCOMPARE(csv.FieldNames(1), QString("NAME"));
        QVERIFY(csv.FindField("name"));
        QVERIFY(csv.ReadRecord());
        // The record has two values for three fields, so the third reads empty.
        QCOMPARE(csv.ValueCount(), 2);
        QCOMPARE(csv.Fields(1)->Text, QString("x,y"));
        QCOMPARE(csv.Fields(2)->Text, QString());
        // A blank line is a record of one empty value.
        QVERIFY(csv.ReadRecord());
        QCOMPARE(csv.ValueCount(), 1);
        QCOMPARE(csv.Fields(0)->Text, QString());
        QVERIFY(!csv.ReadRecord());
        // Reading the header again starts over.
        QVERIFY(csv.ReadHeader());
        QVERIFY(csv.ReadRecord());
        QCOMPARE(csv.Fields(0)->Text, QString("A1"));
    }

    void headerWithChineseAndLowerCaseNames()
    {
        writeBytes(path("hc.csv"), gbk("名称,abc") + "\r\n");
        KxnCSVFile csv;
        csv.SetFileName(path("hc.csv"));
        QVERIFY(csv.ReadHeader());
        QCOMPARE(csv.FieldNames(0), QString::fromUtf8("名称"));
        // Upper-casing leaves the Chinese name as it is.
        QCOMPARE(csv.FieldNames(1), QString("ABC"));
    }

    void headerOfAMissingFileRaises()
    {
        KxnCSVFile csv;
        csv.SetFileName(path("missing.csv"));
        try {
            csv.ReadHeader();
            QFAIL("no error");
        } catch (const EKxnStreamError &e) {
            // The message gives the path in square brackets.
            QCOMPARE(e.message(), "file [" + path("missing.csv") + "] open error !");
        }
    }

    void writeHeaderFoldsCrInNames()
    {
        KxnCSVFile csv;
        csv.SetFileName(path("wh.csv"));
        QVERIFY(!csv.WriteHeader()); // not open
        QVERIFY(csv.OpenCreateAlways());
        csv.AddField("A\rB");
        csv.AddField("C");
        QVERIFY(csv.WriteHeader());
        csv.Close();
        // The CR inside the name is removed, and the names are written quoted.
        QCOMPARE(readBytes(path("wh.csv")), QByteArray("\"AB\",\"C\"\r\n"));
    }

    void writeFailuresAreReported()
    {
        KxnCSVFile csv;
        csv.AddField("A")->Text = "x";
        QVERIFY(!csv.WriteRecord()); // not open
        QStringList values{"x"};
        // WriteLine on a file that is not open fails the same way.
        QVERIFY(!csv.WriteLine(values));
        // /dev/full opens normally but fails every write with ENOSPC.
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full on this system");
        csv.SetFileName("/dev/full");
        // Lines are written behind in blocks: the block's write reports the failure,
        // and so does every later write.
        QVERIFY(csv.OpenExisting());
        QVERIFY(csv.WriteRecord());
        // The buffered record's failure shows up at Flush, and its errno is kept for LastErrno.
        QVERIFY(!csv.Flush());
        QCOMPARE(csv.LastErrno(), ENOSPC);
        // The error sticks: later writes on the same open file fail too.
        QVERIFY(!csv.WriteRecord());
        QVERIFY(!csv.WriteHeader());
        int written = 0;
        csv.Close();
        QVERIFY(csv.OpenExisting());
        csv.Fields(0)->Text = QString(1000, u'x');
        // Each record is over 1000 bytes, so blocks fill quickly; the count stops at the first
        // failing write, and the bound keeps the loop finite.
        while (csv.WriteRecord() && written < 1000)
            ++written;
        QVERIFY(written < 1000); // the first full block fails
        // With AutoFlushBuffer every line goes out at once.
        csv.Close();
        csv.SetAutoFlushBuffer(true);
        QVERIFY(csv.OpenExisting());
        // With every line written at once, the very first record fails.
        QVERIFY(!csv.WriteRecord());
    }

    void writeBehindIsWrittenBeforeReading()
    {
        KxnCSVFile csv;
        csv.SetFileName(path("wb.csv"));
        QVERIFY(csv.OpenCreateAlways());
        csv.AddField("A");
        QVERIFY(csv.WriteHeader());
        csv.Fields(0)->Text = "v";
        QVERIFY(csv.WriteRecord());
        QVERIFY(csv.ReadHeader()); // seeks to the start: what was written is there
        QCOMPARE(csv.FieldNames(0), QString("A"));
        QVERIFY(csv.ReadRecord());
        QCOMPARE(csv.Fields(0)->Text, QString("v"));
    }

    void formulaGuard_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        // A value starting with =, +, - or @ gets a leading apostrophe, unless it is a finite
        // number.
        QTest::newRow("formula") << "=SUM(A1:A3)" << "'=SUM(A1:A3)";
        QTest::newRow("plus") << "+cmd" << "'+cmd";
        QTest::newRow("minus") << "-2+3" << "'-2+3";
        QTest::newRow("at") << "@x" << "'@x";
        QTest::newRow("negative number stays") << "-12.5" << "-12.5";
        QTest::newRow("plain text stays") << "a=b" << "a=b";
        QTest::newRow("empty stays") << "" << "";
        // Judged as written: line breaks are folded into tabs first.
        QTest::newRow("formula after a line feed") << "\n=1+1" << "'\t=1+1";
        QTest::newRow("name after a line break") << "\r\n@x" << "'\t@x";
        // Only a finite number is a number.
        QTest::newRow("minus infinity") << "-inf" << "'-inf";
        QTest::newRow("plus infinity") << "+INF" << "'+INF";
        QTest::newRow("minus NaN") << "-nan" << "'-nan";
    }
    void formulaGuard()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        KxnCSVFile csv;
        csv.SetFileName(path("guard.csv"));
        csv.SetEscapeChars({});
        csv.SetIsGuardFormulas(true);
        QVERIFY(csv.OpenCreateAlways());
        // The header name "=H" is expected back unchanged, so the guard applies only to record
        // values.
        csv.AddField("=H")->Text = value;
        QVERIFY(csv.WriteHeader());
        QVERIFY(csv.WriteRecord());
        csv.Close();
        // The escape set is empty and each value is wrapped in quotes; the expected text is ASCII,
        // hence toLatin1.
        QCOMPARE(readBytes(path("guard.csv")), "\"=H\"\r\n\"" + written.toLatin1() + "\"\r\n");
    }

    void defaults()
    {
        KxnCSVFile csv;
        // The defaults are no formula guard, quote-comma-backslash escapes, quoted output and CR
        // LF mode on.
        QVERIFY(!csv.isGuardFormulas());
        QCOMPARE(csv.EscapeChars(), QString("\",\\"));
        QVERIFY(csv.isQuoted());
        QCOMPARE(csv.FileDefaultExt(), QString(".CSV"));
        QCOMPARE(csv.FileFilter(), QString("Comma Seprated Value (*.csv)|*.csv"));
        QVERIFY(csv.CrLfMode());
    }
};

// No GUI application object is needed for these file tests.
QTEST_GUILESS_MAIN(TestKxCSV)
#include "tst_kxcsv.moc"
