/*
 * Tests the number-to-words functions. FormatChNum writes Chinese numerals, either as a money
 * amount in 元, 角 and 分 or as a plain number with 点 before the decimals. FormatEnNum writes English
 * words, and FormatEngSayTotal writes an English total with a named minor unit placed before or
 * after the fraction. Each function is checked row by row against the exact string, and the range
 * tests check that values past the highest unit, NaN, infinity or an unsupported digit count throw
 * AmountRangeError instead of returning text.
 */
#include <QtTest>

#include "framework/core/text/KxAmountWords.h"

#include <limits>

class TestKxAmountWords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chineseMoney_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1234.56") << 1234.56 << QStringLiteral("壹仟贰佰叁拾肆元伍角陆分");
        QTest::newRow("100") << 100.0 << QStringLiteral("壹佰元整");
        QTest::newRow("0") << 0.0 << QStringLiteral("零元整");
        // With 角 but no 分 the amount ends in 角整; a zero 角 before a 分 writes 零 instead, as in
        // 10.05.
        QTest::newRow("1000000.5") << 1000000.5 << QStringLiteral("壹佰万元伍角整");
        QTest::newRow("10.05") << 10.05 << QStringLiteral("壹拾元零伍分");
        QTest::newRow("-3.2") << -3.2 << QStringLiteral("负叁元贰角整");
        // Money rounds to the 分 half away from zero on the decimal value: 0.125 gives 13 分, and
        // 10.005 gives 1 分 even though its double lies just below the half.
        QTest::newRow("0.125 half away") << 0.125 << QStringLiteral("壹角叁分");
        QTest::newRow("10.005 decimal half") << 10.005 << QStringLiteral("壹拾元零壹分");
        QTest::newRow("0.07") << 0.07 << QStringLiteral("柒分");
        QTest::newRow("100000000") << 100000000.0 << QStringLiteral("壹亿元整");
        QTest::newRow("100000000.5") << 100000000.5 << QStringLiteral("壹亿元伍角整");
        QTest::newRow("100001234") << 100001234.0 << QStringLiteral("壹亿零壹仟贰佰叁拾肆元整");
        // A gap of zero digits inside a group is written as a single 零, so 100010000 reads 壹亿零壹万.
        QTest::newRow("100010000") << 100010000.0 << QStringLiteral("壹亿零壹万元整");
        // An empty 万 group between 亿 and the rest: one 零 for the whole gap.
        QTest::newRow("200000001") << 200000001.0 << QStringLiteral("贰亿零壹元整");
        QTest::newRow("300000020") << 300000020.0 << QStringLiteral("叁亿零贰拾元整");
        QTest::newRow("400000300.5") << 400000300.5 << QStringLiteral("肆亿零叁佰元伍角整");
        QTest::newRow("500004000") << 500004000.0 << QStringLiteral("伍亿零肆仟元整");
        QTest::newRow("600000000.07") << 600000000.07 << QStringLiteral("陆亿元零柒分");
        // Above 亿 the units are 万 and 仟 of 亿, so 1.2e12 reads 壹万贰仟亿; the largest row fills every
        // unit, and 1e13 is refused.
        QTest::newRow("1200000000009") << 1200000000009.0 << QStringLiteral("壹万贰仟亿零玖元整");
        QTest::newRow("largest") << 9999999999999.99 << QStringLiteral("玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分");
        // -0.001 rounds to zero and loses its sign.
        QTest::newRow("tiny negative is zero") << -0.001 << QStringLiteral("零元整");
    }
    void chineseMoney()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(FormatChNum(true, value), expected);
    }

    void chinesePlain_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // Plain mode writes 参 for three and uses 兆 for 1e12; 0.1+0.2 reads 零点参, so the binary
        // error is rounded away, while 0.00001 keeps all its leading zeros.
        QTest::newRow("10203") << 10203.0 << QStringLiteral("壹万零贰佰零参");
        QTest::newRow("0.5") << 0.5 << QStringLiteral("零点伍");
        QTest::newRow("-12") << -12.0 << QStringLiteral("负壹拾贰");
        QTest::newRow("0") << 0.0 << QStringLiteral("零");
        QTest::newRow("100000001") << 100000001.0 << QStringLiteral("壹亿零壹");
        QTest::newRow("100001000") << 100001000.0 << QStringLiteral("壹亿零壹仟");
        QTest::newRow("1e12") << 1e12 << QStringLiteral("壹兆");
        QTest::newRow("0.1+0.2") << 0.1 + 0.2 << QStringLiteral("零点参");
        QTest::newRow("3.14") << 3.14 << QStringLiteral("参点壹肆");
        QTest::newRow("0.00001") << 0.00001 << QStringLiteral("零点零零零零壹");
    }
    void chinesePlain()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(FormatChNum(false, value), expected);
    }

    void chineseRefusesBeyondTheUnits()
    {
        QVERIFY_THROWS_EXCEPTION(AmountRangeError, FormatChNum(true, 1e13));
        QVERIFY_THROWS_EXCEPTION(AmountRangeError, FormatChNum(true, -1e13));
        // The plain form accepts 1e12 but refuses 1e15; NaN and infinity are refused in both
        // forms.
        QVERIFY_THROWS_EXCEPTION(AmountRangeError, FormatChNum(false, 1e15));
        QVERIFY_THROWS_EXCEPTION(AmountRangeError, FormatChNum(true, std::numeric_limits<double>::quiet_NaN()));
        QVERIFY_THROWS_EXCEPTION(AmountRangeError, FormatChNum(false, std::numeric_limits<double>::infinity()));
    }

    // The house style of English amounts in words.
    void englishWords_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // Words are title-cased, tens and units are joined by a hyphen, no "And" joins the
        // hundreds, and decimals are read digit by digit after "Point".
        QTest::newRow("0") << 0.0 << "Zero";
        QTest::newRow("7") << 7.0 << "Seven";
        QTest::newRow("15") << 15.0 << "Fifteen";
        QTest::newRow("42") << 42.0 << "Forty-Two";
        QTest::newRow("90") << 90.0 << "Ninety";
        QTest::newRow("100") << 100.0 << "One Hundred";
        QTest::newRow("1234") << 1234.0 << "One Thousand Two Hundred Thirty-Four";
        QTest::newRow("1000001") << 1000001.0 << "One Million One";
        QTest::newRow("2500000000") << 2500000000.0 << "Two Billion Five Hundred Million";
        QTest::newRow("trillions") << 999000000000000.0 << "Nine Hundred Ninety-Nine Trillion";
        QTest::newRow("-12") << -12.0 << "Minus Twelve";
        QTest::newRow("12.05") << 12.05 << "Twelve Point Zero Five";
        QTest::newRow("0.5") << 0.5 << "Zero Point Five";
    }
    void englishWords()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(FormatEnNum(value), expected);
    }

    void sayTotal_data()
    {
        QTest::addColumn<bool>("after");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<int>("digits");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // after sets where the currency word goes; the value is rounded to digits places before it
        // is split, so 12.999 becomes 13.00 and, with no fraction left, loses its "And" part.
        QTest::newRow("cents after") << true << "Cents" << 2 << 12.5 << "Twelve And Fifty Cents";
        QTest::newRow("cents before") << false << "Cents" << 2 << 12.5 << "Twelve And Cents Fifty";
        QTest::newRow("no fraction") << true << "Cents" << 2 << 1234.0 << "One Thousand Two Hundred Thirty-Four";
        QTest::newRow("12.999 carries to thirteen") << true << "Cents" << 2 << 12.999 << "Thirteen";
        QTest::newRow("0.995 carries to one") << true << "Cents" << 2 << 0.995 << "One";
        // Unlike FormatChNum, this rounds half to even: 0.125 gives twelve cents and 0.135 gives
        // fourteen.
        QTest::newRow("exact half to even") << true << "Cents" << 2 << 0.125 << "Zero And Twelve Cents";
        QTest::newRow("half to even up") << true << "Cents" << 2 << 0.135 << "Zero And Fourteen Cents";
        QTest::newRow("negative") << true << "Cents" << 2 << -7.25 << "Minus Seven And Twenty-Five Cents";
        QTest::newRow("no decimals") << true << "Cents" << 0 << 7.6 << "Eight";
        // With three digits, 1.005 leaves 5 thousandths, read as Five Fils.
        QTest::newRow("three decimals") << true << "Fils" << 3 << 1.005 << "One And Five Fils";
    }
    void sayTotal()
    {
        QFETCH(bool, after);
        QFETCH(QString, currency);
        QFETCH(int, digits);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(FormatEngSayTotal(after, currency, digits, value), expected);
    }

    void englishRefusesOutOfRange()
    {
        QVERIFY_THROWS_EXCEPTION(AmountRangeError, FormatEnNum(1e15));
        QVERIFY_THROWS_EXCEPTION(AmountRangeError, FormatEngSayTotal(true, "Cents", 2, std::numeric_limits<double>::quiet_NaN()));
        // A digit count of 10 is refused as well as the value.
        QVERIFY_THROWS_EXCEPTION(AmountRangeError, FormatEngSayTotal(true, "Cents", 10, 1.0));
    }
};

// No widgets are involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestKxAmountWords)
#include "tst_kxamountwords.moc"
