/*
 * Table-driven tests for the byte and text helpers in KxTextUtil. They cover the CSV splitter with
 * its quote, escape and field-limit rules, and routines that keep GBK and GB18030 multi-byte
 * characters whole. They also cover QString helpers for tokens, trimming and memo text split into
 * lines. Each data function lists inputs with expected outputs, and the matching test compares
 * them with QCOMPARE.
 */
#include <QtTest>

#include "framework/core/text/KxTextUtil.h"

class TestKxTextUtil : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void splitCSVLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("escapes");
        QTest::addColumn<QByteArrayList>("fields");
        // The escapes column lists the bytes a backslash may escape; when it is empty, a backslash
        // is an ordinary byte.
        QTest::newRow("quoted comma") << QByteArray("a,\"b,c\",d") << QByteArray() << QByteArrayList{"a", "b,c", "d"};
        // Blanks or tabs between a closing quote and the comma are dropped along with the quote.
        QTest::newRow("blank after quote") << QByteArray("a,\"b\" ,c") << QByteArray() << QByteArrayList{"a", "b", "c"};
        QTest::newRow("tab after quote") << QByteArray("a,\"b\"\t ,c") << QByteArray() << QByteArrayList{"a", "b", "c"};
        // An empty line still yields one empty field, just as ",," yields three.
        QTest::newRow("empty line") << QByteArray() << QByteArray() << QByteArrayList{""};
        QTest::newRow("escaped comma") << QByteArray("a\\,b") << QByteArray(",") << QByteArrayList{"a,b"};
        // A backslash before a byte not listed in escapes stays in the field.
        QTest::newRow("backslash not before escape") << QByteArray("a\\b,c") << QByteArray(",") << QByteArrayList{"a\\b", "c"};
        QTest::newRow("trailing backslash") << QByteArray("a\\") << QByteArray(",") << QByteArrayList{"a\\"};
        // The 0x5C here is the ASCII backslash, but it follows lead byte 0xD5 and belongs to one
        // double-byte character, so it escapes nothing and the next comma still splits.
        QTest::newRow("gbk trail 5C is no escape") << QByteArray("\xD5\x5C,b") << QByteArray(",")
                                                   << QByteArrayList{QByteArray("\xD5\x5C"), "b"};
        // The same holds for 0x2C, the ASCII comma: after lead byte 0xB0 it is part of the
        // character and does not split.
        QTest::newRow("gbk trail 2C is no comma") << QByteArray("\xB0\x2C,x") << QByteArray()
                                                  << QByteArrayList{QByteArray("\xB0\x2C"), "x"};
        // A quote that does not open the field is kept as an ordinary byte.
        QTest::newRow("quote inside field") << QByteArray("ab\"c,d") << QByteArray() << QByteArrayList{"ab\"c", "d"};
        // Inside quotes, a quote followed by ordinary text is kept, so "a"b" gives a"b.
        QTest::newRow("quote inside quotes") << QByteArray("\"a\"b\",c") << QByteArray() << QByteArrayList{"a\"b", "c"};
        // Trace: the quote after a is followed by a blank and then text, so it is dropped, the
        // blank is kept and quoting goes on. The comma therefore stays inside, and the final quote
        // closes the field, giving the single field a b,c.
        QTest::newRow("quote then blank then text drops the quote") << QByteArray("\"a\" b,c\"") << QByteArray()
                                                                    << QByteArrayList{"a b,c"};
        QTest::newRow("blank after a dropped quote is kept") << QByteArray("\"a\" b\",c") << QByteArray()
                                                             << QByteArrayList{"a b", "c"};
        // Trace: the quote before hi is followed by a letter and is kept. The quote after hi is
        // followed by a blank and then text, so it is dropped, giving say "hi there.
        QTest::newRow("quoted word inside a quoted value") << QByteArray("\"say \"hi\" there\",x") << QByteArray()
                                                           << QByteArrayList{"say \"hi there", "x"};
        QTest::newRow("blanks and tabs after a dropped quote are kept") << QByteArray("\"a\" \t b\",c") << QByteArray()
                                                                        << QByteArrayList{"a \t b", "c"};
        // Blanks after a closing quote at the end of the line are kept, unlike blanks before a
        // comma in the next row.
        QTest::newRow("quote and blanks at the end keep the blanks") << QByteArray("x,\"a\"  ") << QByteArray()
                                                                     << QByteArrayList{"x", "a  "};
        QTest::newRow("blanks then comma close the quotes") << QByteArray("\"a\" \t ,\"b\"") << QByteArray()
                                                            << QByteArrayList{"a", "b"};
        QTest::newRow("closing quote at end") << QByteArray("x,\"y\"") << QByteArray() << QByteArrayList{"x", "y"};
        QTest::newRow("empty fields") << QByteArray(",,") << QByteArray() << QByteArrayList{"", "", ""};
    }
    void splitCSVLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, escapes);
        QFETCH(QByteArrayList, fields);
        QCOMPARE(SplitCSVLine(line, escapes), fields);
    }

    // Splitting stops once a line proves to hold more fields than allowed; commas inside
    // quotes or escaped do not count.
    void splitCSVLineMaxFields_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("maxFields");
        QTest::addColumn<QByteArrayList>("fields");
        QTest::newRow("at the limit") << QByteArray("a,b,c") << 3 << QByteArrayList{"a", "b", "c"};
        // With a limit of 2, the third field proves the line too long, and splitting stops there.
        // The third field is still returned, and any later fields such as d and e are dropped.
        QTest::newRow("one more than allowed") << QByteArray("a,b,c") << 2 << QByteArrayList{"a", "b", "c"};
        QTest::newRow("stops past the limit") << QByteArray("a,b,c,d,e") << 2 << QByteArrayList{"a", "b", "c"};
        QTest::newRow("quoted comma is no separator") << QByteArray("\"a,b\",c") << 2 << QByteArrayList{"a,b", "c"};
        QTest::newRow("escaped comma is no separator") << QByteArray("a\\,b,c") << 2 << QByteArrayList{"a,b", "c"};
        // A limit of -1 means no limit.
        QTest::newRow("no limit") << QByteArray("a,b,c,d") << -1 << QByteArrayList{"a", "b", "c", "d"};
    }
    void splitCSVLineMaxFields()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, maxFields);
        QFETCH(QByteArrayList, fields);
        // Passes "," as the escapes, so the escaped-comma row can be checked with a limit.
        QCOMPARE(SplitCSVLine(line, QByteArray(","), false, maxFields), fields);
    }

    void splitCSVLineDoubledQuotes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArrayList>("fields");
        // The third argument set to true turns a doubled quote inside quotes into one literal
        // quote.
        QTest::newRow("doubled quote inside") << QByteArray("\"a\"\"b\",c") << QByteArrayList{"a\"b", "c"};
        QTest::newRow("doubled quote at the end") << QByteArray("\"a\"\"\"") << QByteArrayList{"a\""};
        // Trace: the opening quote, then a doubled quote giving one literal quote, then the
        // closing quote, then the comma.
        QTest::newRow("only a quote") << QByteArray("\"\"\"\",x") << QByteArrayList{"\"", "x"};
        QTest::newRow("empty quoted value") << QByteArray("\"\",x") << QByteArrayList{"", "x"};
        // The doubled quote is literal, so the comma after it is still inside the quotes and the
        // line gives the one field a",b.
        QTest::newRow("doubled quote then comma") << QByteArray("\"a\"\",b\"") << QByteArrayList{"a\",b"};
    }
    void splitCSVLineDoubledQuotes()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArrayList, fields);
        QCOMPARE(SplitCSVLine(line, QByteArray(), true), fields);
    }

    void doubleByteRoutines()
    {
        // Lead byte 0xB0 has no trail byte, so it is cut and the optional second argument takes
        // its place; without that argument it is simply removed.
        QCOMPARE(TrimBrokenDBCS(QByteArray("ab\xB0"), "?"), QByteArray("ab?"));
        QCOMPARE(TrimBrokenDBCS(QByteArray("ab\xB0")), QByteArray("ab"));
        QCOMPARE(TrimBrokenDBCS(QByteArray("\xB0\xA1")), QByteArray("\xB0\xA1"));   // 啊 whole
        // Bytes pair up from the left: the first two form one character, and the third is a lone
        // lead byte that is cut.
        QCOMPARE(TrimBrokenDBCS(QByteArray("\xB0\xB0\xB0")), QByteArray("\xB0\xB0"));
        QCOMPARE(TrimBrokenDBCS(QByteArray()), QByteArray());
        // A four-byte GB18030 code (한 is 83 36 84 33) is kept whole or dropped whole.
        QCOMPARE(TrimBrokenDBCS(QByteArray("a\x83\x36\x84\x33")), QByteArray("a\x83\x36\x84\x33"));
        // Keeping 2 to 4 bytes leaves "a" plus a partial four-byte code, which is replaced as a
        // whole by one "?".
        for (int cut = 2; cut <= 4; ++cut)
            QCOMPARE(TrimBrokenDBCS(QByteArray("a\x83\x36\x84\x33").left(cut), "?"), QByteArray("a?"));
        // The trail byte 0x5C of a double-byte character is not escaped; lone ones are
        QCOMPARE(InsertBeforeChar(QByteArray("\\a\xD5\x5C\\"), '\\', "\\"), QByteArray("\\\\a\xD5\x5C\\\\"));
        QCOMPARE(InsertBeforeChar(QByteArray("a,b"), ',', "\\"), QByteArray("a\\,b"));
        QCOMPARE(ReverseStr("abc"), QByteArray("cba"));
        QCOMPARE(ReverseStr(QByteArray()), QByteArray());
    }

    void textRoutines()
    {
        QString s = "a;;b";
        // Returns the text before the separator and removes it from s along with the whole run of
        // separators, so both semicolons go and s becomes "b"; the last token leaves s empty.
        QCOMPARE(FetchToken(s, ';'), QString("a"));
        QCOMPARE(s, QString("b"));
        QCOMPARE(FetchToken(s, ';'), QString("b"));
        QCOMPARE(s, QString());

        // Trailing blanks go only when the line ends in CR LF; with a bare LF the string comes
        // back unchanged.
        QCOMPARE(StripLineEnd("abc  \r\n"), QString("abc"));
        QCOMPARE(StripLineEnd("abc  \n"), QString("abc  \n"));
        // Removes any run of trailing CR, LF, blanks and tabs.
        QCOMPARE(TrimRightCRLF("abc \t\r\n\r\n"), QString("abc"));
        // Each single quote is doubled.
        QCOMPARE(ProcessQuote("O'Hara"), QString("O''Hara"));
        // Matching is case-sensitive, so the lowercase x stays.
        QCOMPARE(ReplaceAllStr("aXbxX", "X", "-"), QString("a-bx-"));
        QCOMPARE(ReplaceCharByStr("a,b", ',', "<>"), QString("a<>b"));
        QCOMPARE(RemoveChar("a-b-c", '-'), QString("abc"));
        QCOMPARE(TrimLeftChar("00120", '0'), QString("120"));
        QCOMPARE(TrimRightChar("00120", '0'), QString("0012"));
        QCOMPARE(TrimChar("xxaxx", 'x'), QString("a"));
        QCOMPARE(CopyBeforeChar("key=value", '='), QString("key"));
        // When the character is absent, the whole string is returned.
        QCOMPARE(CopyBeforeChar("novalue", '='), QString("novalue"));
        QCOMPARE(IntMin(3, -2), -2);
        QCOMPARE(IntMax(3, -2), 3);
        // These checks confirm only that the digit tables have their full lengths, not what they
        // contain.
        QCOMPARE(QByteArray(Base36Chars).size(), 36);
        QCOMPARE(QByteArray(Base62Chars).size(), 62);
    }

    void memoLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<int>("count");
        QTest::newRow("pipes") << "a|b|c" << "|" << 3;
        // Empty text counts as zero lines, not as one empty line.
        QTest::newRow("empty") << "" << "|" << 0;
        QTest::newRow("crlf") << "a\r\nb\r\n" << "\r\n" << 2;
        // CR LF pairs are removed before splitting, so "a\r\nb|c" becomes "ab|c" and counts 2
        // lines.
        QTest::newRow("crlf removed before split") << "a\r\nb|c" << "|" << 2;
        // A trailing delimiter does not add an empty last line.
        QTest::newRow("trailing delimiter") << "a|b|" << "|" << 2;
        QTest::newRow("multi-character delimiter") << "a<br>b" << "<br>" << 2;
    }
    void memoLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, delimiter);
        QFETCH(int, count);
        QCOMPARE(GetMemoLineCount(text, delimiter), count);
    }

    void memoLineAccess()
    {
        // Empty fields between delimiters are kept.
        QCOMPARE(SplitToList("a|b||c", "|"), QStringList({"a", "b", "", "c"}));
        QCOMPARE(GetMemoLine("x\r\ny\nz", 1), QString("y"));
        QCOMPARE(GetMemoLine("x\r\ny\nz", 2), QString("z"));
        QCOMPARE(GetMemoLine("x", 5), QString());
        // Lines are joined with their CR LF pairs removed.
        QCOMPARE(CombineMemoLines("ab\r\ncd\r\n"), QString("abcd"));
    }
};

QTEST_GUILESS_MAIN(TestKxTextUtil)
#include "tst_kxtextutil.moc"
