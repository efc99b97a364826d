// Texts cut to a number of UTF-16 units keep whole characters as the reader sees them:
// a table of cases (Burmese syllables, letters with combining marks on any base, flags,
// joined emoji, Hangul) and a generated test of random texts made of known characters,
// cut anywhere (any seed: bench_text).
#include "platform/vcl/WholeCharacters.h"
#include "tests/platform/support_wholecharacters.h"

#include <QtTest>

// Checks kx::leftWholeCharacters against a table of cases, then against many generated cuts.
class TestWholeCharacters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("kept");
        const QString myanmar = QString::fromUtf8("မြန်မာ");   // မြ န် မ ာ
        // မြ is two units, and cutting after the first would split the letter from its medial.
        // Nothing is kept.
        QTest::newRow("Burmese: a letter and its medial are one") << myanmar << 1 << QString();
        QTest::newRow("Burmese: the first syllable") << myanmar << 2 << QString::fromUtf8("မြ");
        // Unit 3 is န, whose asat ် follows at unit 4. The cut falls back to before န.
        QTest::newRow("Burmese: a letter and its asat are one") << myanmar << 3 << QString::fromUtf8("မြ");
        QTest::newRow("Burmese: two syllables") << myanmar << 4 << QString::fromUtf8("မြန်");
        const QString kyanaw = QString::fromUtf8("ကျွန်တော်");
        // ကျွ spans three units, so a cut at 2 falls inside it and keeps nothing.
        QTest::newRow("Burmese: stacked medials") << kyanaw << 2 << QString();
        // At four units, the three-unit syllable fits. The fourth unit starts the next syllable,
        // which would be split, so it is dropped.
        QTest::newRow("Burmese: one syllable of three units") << kyanaw << 4 << QString::fromUtf8("ကျွ");
        QTest::newRow("accent on a Latin letter over the edge") << QString::fromUtf8("abe\u0301") << 3 << "ab";
        QTest::newRow("accent on a Latin letter up to the edge") << QString::fromUtf8("abe\u0301x") << 4
                                                                 << QString::fromUtf8("abe\u0301");
        // A mark joins whatever base it follows, here a Hangul syllable or a Chinese character. A
        // cut at 1 would separate them, so nothing is kept.
        QTest::newRow("mark on a Hangul syllable") << QString::fromUtf8("한\u0301a") << 1 << QString();
        QTest::newRow("mark on a Chinese character") << QString::fromUtf8("中\u0301文") << 1 << QString();
        // The enclosing mark belongs with the 2, so keeping two units would split them. Only "1"
        // remains.
        QTest::newRow("mark on a digit") << QString::fromUtf8("12\u20DD") << 2 << "1";
        QTest::newRow("two marks") << QString::fromUtf8("xe\u0301\u0302") << 3 << "x";
        QTest::newRow("mark of another plane") << QString::fromUtf8("xJ\U0001D165") << 3 << "x";
        // Marks with no base before them: a cut at one unit keeps nothing.
        QTest::newRow("mark at the start") << QString::fromUtf8("\u0301\u0302a") << 1 << QString();
        QTest::newRow("emoji") << QString::fromUtf8("a😀") << 2 << "a";
        QTest::newRow("flag") << QString::fromUtf8("ab🇨🇳") << 3 << "ab";
        // The family sequence is 8 units and the flag 4, so a cut at 10 falls inside the flag. The
        // flag is not merged into the family before it.
        QTest::newRow("flag after a joined emoji") << QString::fromUtf8("👩‍👩‍👧🇨🇳a") << 10
                                                   << QString::fromUtf8("👩‍👩‍👧");
        QTest::newRow("joined emoji") << QString::fromUtf8("a👨‍👩‍👧") << 7 << "a";
        // Leading, vowel and trailing jamo form one three-unit syllable. With "a" first that needs
        // four units, so only "a" is kept.
        QTest::newRow("Hangul jamo syllable") << QString::fromUtf8("a\u1100\u1161\u11A8") << 3 << "a";
        // CR and LF are one character, so two units keep only "a".
        QTest::newRow("CR LF") << QStringLiteral("a\r\n") << 2 << "a";
        QTest::newRow("plain") << QStringLiteral("abcdef") << 3 << "abc";
        QTest::newRow("nothing") << QStringLiteral("abc") << 0 << QString();
        // Asking for more units than the text has returns all of it.
        QTest::newRow("all") << QStringLiteral("abc") << 5 << "abc";
        // A lone high surrogate with no low one after it counts as one character of one unit, and
        // it is kept.
        QTest::newRow("half of a pair") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << 2
                                        << QStringLiteral("a") + QChar(0xD800);
    }
    void cut()
    {
        QFETCH(QString, text);
        QFETCH(int, units);
        QFETCH(QString, kept);
        QCOMPARE(kx::leftWholeCharacters(text, units), kept);
    }

    void generatedCuts()
    {
        // The seed and count are fixed, so a failing run repeats exactly.
        const wholechars::Outcome outcome = wholechars::run(20240611, 20000);
        // Only the first 20 mismatches are printed, one per line.
        QVERIFY2(outcome.mismatches.isEmpty(), qPrintable(outcome.mismatches.mid(0, 20).join(u'\n')));
        // The count shows every requested cut was run, not just that none failed.
        QCOMPARE(outcome.cuts, 20000);
    }
};

QTEST_GUILESS_MAIN(TestWholeCharacters)
#include "tst_wholecharacters.moc"
