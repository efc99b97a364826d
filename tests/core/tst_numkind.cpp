/*
 * Tests numeric-kind rounding and formatting: RoundValue on doubles and on Decimal, the mapping
 * from kind codes to kind numbers, quoted-format resolution, FormatByNumKind, the default kind
 * settings and a replaceable global settings source. Table rows give decimals, round mode and
 * value, and each result is checked both as text and as a value. Two randomised slots check that
 * the double path of RoundValue gives the same result as the Decimal path built from the value's
 * 15-digit text. settingsSource installs a process-wide source and clears it again before
 * returning, so the other slots see the default settings.
 */
#include <QtTest>

#include "framework/core/text/KxNumKind.h"
#include "platform/vcl/Decimal.h"
#include "platform/vcl/DelphiFormat.h"

#include <QRandomGenerator>

#include <bit>
#include <cmath>
#include <limits>

namespace {
// Reports the same settings for every kind: 2 decimals, mode 0, format "0.00". Under this source
// "A" formats 1.005 as "1.01", while the defaults give "1.0050".
class FixedSource : public KxNumSettingsSource
{
public:
    int numDecimals(int) const override { return 2; }
    int numRoundMode(int) const override { return 0; }
    QString numFormat(int) const override { return QStringLiteral("0.00"); }
};
} // namespace

class TestNumKind : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // As the rows show, mode 0 (and any mode below 0) rounds half away from zero, mode 1 rounds
    // positives up but truncates negatives toward zero, and modes 2, 4 and 5 truncate. 10.005 is
    // stored slightly below 10.005, yet it gives "10.01" because rounding starts from its 15-digit
    // text.
    void roundValue_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("decimal text 10.005 rounds up") << 2 << 0 << 10.005 << "10.01";
        QTest::newRow("mode 1 rounds up") << 2 << 1 << 10.001 << "10.01";
        QTest::newRow("mode 1 truncates negatives") << 2 << 1 << -10.009 << "-10";
        QTest::newRow("mode 4 truncates") << 2 << 4 << 10.009 << "10";
        QTest::newRow("negative decimals count as 0") << -3 << 4 << 7.9 << "7";
        QTest::newRow("0.1+0.2 up to two decimals") << 2 << 1 << 0.1 + 0.2 << "0.3";
        QTest::newRow("0.1+0.2 is 0.3 even unrounded") << 6 << 0 << 0.1 + 0.2 << "0.3";
        QTest::newRow("0.285 half up") << 2 << 0 << 0.285 << "0.29";
        QTest::newRow("-0.285 half away") << 2 << 0 << -0.285 << "-0.29";
        QTest::newRow("1.005 half up") << 2 << 0 << 1.005 << "1.01";
        QTest::newRow("2.5 to integer") << 0 << 0 << 2.5 << "3";
        QTest::newRow("-2.5 to integer") << 0 << 0 << -2.5 << "-3";
        QTest::newRow("mode below 0 is mode 0") << 2 << -1 << 10.005 << "10.01";
        QTest::newRow("mode 5 truncates") << 2 << 5 << 10.009 << "10";
        QTest::newRow("zero up") << 2 << 1 << 0.0 << "0";
        QTest::newRow("small below half") << 2 << 0 << 0.004 << "0";
        QTest::newRow("small half") << 2 << 0 << 0.005 << "0.01";
        QTest::newRow("tiny up") << 2 << 1 << 0.0001 << "0.01";
        QTest::newRow("tiny negative up truncates") << 2 << 1 << -0.0001 << "0";
        QTest::newRow("carry") << 2 << 0 << 9.995 << "10";
        QTest::newRow("carry mode 1") << 2 << 1 << 9.991 << "10";
        QTest::newRow("kind default") << 4 << 4 << 1234.56789 << "1234.5678";
        // FloatToStr writes 1e20 in exponent form, so the expected text is "1E20".
        QTest::newRow("large") << 2 << 0 << 1e20 << "1E20";
        QTest::newRow("15 digits") << 2 << 0 << 123456789012.345 << "123456789012.35";
    }
    void roundValue()
    {
        QFETCH(int, decimals);
        QFETCH(int, mode);
        QFETCH(double, value);
        QFETCH(QString, expected);
        // The double result is checked three ways: its FloatToStr text, its value against the
        // parsed expected text, and the Decimal overload fed the 15-digit text of the input, which
        // must give the same Decimal.
        const double r = RoundValue(decimals, mode, value);
        QCOMPARE(FloatToStr(r), expected);
        QCOMPARE(r, Decimal::fromString(expected).toDouble());
        QCOMPARE(RoundValue(decimals, mode, Decimal::fromDouble(value, Decimal::DoubleText::Digits15)),
                 Decimal::fromString(expected));
    }

    void roundValueNonFinite()
    {
        // NaN and both infinities pass through unchanged under any mode.
        QVERIFY(std::isnan(RoundValue(2, 0, std::nan(""))));
        QCOMPARE(RoundValue(2, 1, std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
        QCOMPARE(RoundValue(2, 2, -std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
    }

    // Values that already have no more decimals than asked come back as the very same
    // double; the others are rounded through their 15-digit text.
    void roundValueShortValues_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("integer") << 2 << 0 << 42.0 << 42.0;
        QTest::newRow("binary half") << 2 << 1 << 0.5 << 0.5;
        QTest::newRow("two decimals") << 2 << 2 << 1.25 << 1.25;
        QTest::newRow("decimal tenth") << 1 << 0 << 0.1 << 0.1;
        QTest::newRow("negative") << 4 << 1 << -123.4567 << -123.4567;
        QTest::newRow("fewer decimals than asked") << 9 << 0 << 3.3 << 3.3;
        QTest::newRow("decimals below zero") << -2 << 0 << 7.0 << 7.0;
        QTest::newRow("fifteen digits") << 0 << 0 << 999999999999999.0 << 999999999999999.0;
        // The 16th significant digit is lost when the value goes through its 15-digit text, so
        // 1234567890123456 comes back as 1234567890123460 even with 0 decimals.
        QTest::newRow("sixteen digits") << 0 << 0 << 1234567890123456.0 << 1234567890123460.0;
        QTest::newRow("sum with a 16th digit") << 2 << 0 << (0.1 + 0.2) << 0.3;
        QTest::newRow("one decimal too many, half up") << 1 << 0 << 0.25 << 0.3;
        QTest::newRow("one decimal too many, truncated") << 1 << 2 << 0.25 << 0.2;
        QTest::newRow("one decimal too many, up") << 1 << 1 << 0.21 << 0.3;
        // 1e-300 is far below the last kept decimal, so it rounds to zero. 1e300 has no fractional
        // digits and comes back unchanged.
        QTest::newRow("tiny") << 2 << 0 << 1e-300 << 0.0;
        QTest::newRow("huge") << 2 << 0 << 1e300 << 1e300;
    }
    void roundValueShortValues()
    {
        QFETCH(int, decimals);
        QFETCH(int, mode);
        QFETCH(double, value);
        QFETCH(double, expected);
        const double r = RoundValue(decimals, mode, value);
        // Comparing the bit patterns catches a -0 against +0 and last-bit differences that
        // QCOMPARE's fuzzy double comparison would let through.
        QCOMPARE(std::bit_cast<quint64>(r), std::bit_cast<quint64>(expected));
        const Decimal exact = RoundValue(decimals, mode, Decimal::fromDouble(value, Decimal::DoubleText::Digits15));
        QCOMPARE(r, exact.toDouble());
    }

    // Zero of either sign comes back as +0.
    void roundValueZero_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("+0") << 0.0;
        QTest::newRow("-0") << -0.0;
    }
    void roundValueZero()
    {
        QFETCH(double, value);
        // Covers integer rounding, a typical scale, and decimal counts well past the 15
        // significant digits of a double.
        for (int decimals : {0, 2, 9, 20}) {
            const double r = RoundValue(decimals, 0, value);
            QCOMPARE(r, 0.0);
            // QCOMPARE(-0.0, 0.0) passes, so the sign bit needs its own check.
            QVERIFY(!std::signbit(r));
        }
    }

    // Values of k / 10^d, most of them already short enough, agree with exact decimal
    // arithmetic to the bit.
    void roundValueShortMatchesDecimal()
    {
        // A fixed seed makes any failure repeatable. k is below 2e9 and is scaled by 100000 when
        // bounded(3) gives 0 (about one draw in three), so |k| stays below 2e14. Dividing by 10^d
        // for d in 0..9 gives values that mostly fit in 15 digits.
        QRandomGenerator rng(20261214);
        for (int i = 0; i < 20000; ++i) {
            const int d = rng.bounded(0, 10);
            const qint64 k = qint64(rng.bounded(2000000000)) * (rng.bounded(2) ? 1 : -1) * (rng.bounded(3) ? 1 : 100000);
            const double v = double(k) / std::pow(10.0, d);
            // bounded(low, high) excludes high, so decimals covers -1..11 and mode covers -1..3,
            // which includes the negative cases.
            const int decimals = rng.bounded(-1, 12);
            const int mode = rng.bounded(-1, 4);
            const double fast = RoundValue(decimals, mode, v);
            const Decimal exact = RoundValue(decimals, mode, Decimal::fromDouble(v, Decimal::DoubleText::Digits15));
            // Adding 0.0 turns -0.0 into +0.0, so a Decimal zero that converts to -0 still matches
            // the +0 from the double path in the bit comparison.
            if (std::bit_cast<quint64>(fast) != std::bit_cast<quint64>(exact.toDouble() + 0.0))
                QFAIL(qPrintable(QStringLiteral("RoundValue(%1, %2, %3): %4 vs %5")
                                     .arg(decimals).arg(mode).arg(FloatToStr(v), FloatToStr(fast), exact.toString())));
        }
    }

    // The fast digit-buffer path and exact decimal arithmetic agree on many values.
    void roundValueMatchesDecimal()
    {
        QRandomGenerator rng(20240501);
        for (int i = 0; i < 20000; ++i) {
            const int scale = rng.bounded(-6, 12);
            // generateDouble is in [0, 1), so after subtracting 0.3 about 30% of the values are
            // negative. They are then scaled by 10^-6 up to 10^11.
            const double v = (rng.generateDouble() - 0.3) * std::pow(10.0, scale);
            const int decimals = rng.bounded(-1, 7);
            const int mode = rng.bounded(-1, 4);
            const double fast = RoundValue(decimals, mode, v);
            const Decimal exact = RoundValue(decimals, mode, Decimal::fromDouble(v, Decimal::DoubleText::Digits15));
            // This comparison uses != rather than bits, so here -0 and +0 count as equal.
            if (fast != exact.toDouble())
                QFAIL(qPrintable(QStringLiteral("RoundValue(%1, %2, %3): %4 vs %5")
                                     .arg(decimals).arg(mode).arg(FloatToStr(v), FloatToStr(fast), exact.toString())));
        }
    }

    void getNumKind_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        // The code at index i maps to kind i + 1. Lower case, empty text, a leading blank and
        // unknown codes all fall back to 3, the same kind as "A".
        const char *codes[] = {"Q", "P", "A", "T", "X", "C", "R", "M", "IP", "IA", "0", "2"};
        for (int i = 0; i < 12; ++i)
            QTest::newRow(codes[i]) << QString(codes[i]) << i + 1;
        QTest::newRow("lower case ip") << "ip" << 3;
        QTest::newRow("lower case q") << "q" << 3;
        QTest::newRow("empty") << "" << 3;
        QTest::newRow("blank in front") << " Q" << 3;
        QTest::newRow("unknown") << "Z" << 3;
    }
    void getNumKind()
    {
        QFETCH(QString, code);
        QFETCH(int, kind);
        QCOMPARE(GetNumKind(code), kind);
    }

    void resolveNumFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // Only a known code in single quotes is replaced by its kind's default format. Lower case,
        // unquoted or unknown text is returned as given.
        QTest::newRow("'P'") << "'P'" << ",0.0000";
        QTest::newRow("'IA'") << "'IA'" << ",0.0000";
        QTest::newRow("'0'") << "'0'" << ",0";
        QTest::newRow("'2'") << "'2'" << ",0.00";
        QTest::newRow("unknown code") << "'Z'" << "'Z'";
        QTest::newRow("lower case") << "'p'" << "'p'";
        QTest::newRow("unquoted") << "P" << "P";
        QTest::newRow("a real format") << "#,##0.00" << "#,##0.00";
        QTest::newRow("empty") << "" << "";
    }
    void resolveNumFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(ResolveNumFormat(format), expected);
    }

    void formatByNumKind_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // With the defaults, "A" truncates to 4 decimals with grouping, "0" rounds half away from
        // zero, and "2" truncates (roundMode[12] is 2). A tiny negative "Q" value prints without a
        // minus sign.
        QTest::newRow("amount truncates to 4") << "A" << 1234.56789 << "1,234.5678";
        QTest::newRow("integer rounds half away") << "0" << 1234.5 << "1,235";
        QTest::newRow("two decimals truncate") << "2" << 1234.567 << "1,234.56";
        QTest::newRow("negative tiny") << "Q" << -0.00001 << "0.0000";
        QTest::newRow("unknown code is amount") << "ip" << 1.23456 << "1.2345";
        QTest::newRow("negative") << "P" << -98765.43219 << "-98,765.4321";
    }
    void formatByNumKind()
    {
        QFETCH(QString, code);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(FormatByNumKind(code, value), expected);
    }

    void defaultsAndBuildFormat()
    {
        // format() takes the kind number: index 0 and kind 10 give ",0.0000", kind 11 gives ",0"
        // and kind 12 gives ",0.00". roundMode is indexed the same way. A kind out of range, such
        // as 99, reads as 4 decimals.
        const KxNumKindSettings s = KxNumKindSettings::defaults();
        QCOMPARE(s.format(0), QStringLiteral(",0.0000"));
        QCOMPARE(s.format(10), QStringLiteral(",0.0000"));
        QCOMPARE(s.format(11), QStringLiteral(",0"));
        QCOMPARE(s.format(12), QStringLiteral(",0.00"));
        QCOMPARE(s.roundMode[11], 0);
        QCOMPARE(s.roundMode[12], 2);
        QCOMPARE(KxNumKindSettings::buildFormat(false, false, 3), QStringLiteral("0.###"));
        QCOMPARE(KxNumKindSettings::buildFormat(true, true, 0), QStringLiteral(",0"));
        QCOMPARE(NumKindDecimals(99), 4); // out of range reads as amount
    }

    void settingsSource()
    {
        FixedSource source;
        FixedSource other;
        // The source is stored as a pointer, so NumSettingsSource returns the same address.
        // Because the source is a local, it is cleared before this slot returns.
        SetNumSettingsSource(&source);
        QCOMPARE(NumSettingsSource(), &source);
        QCOMPARE(FormatByNumKind("A", 1.005), QStringLiteral("1.01"));
        // The installed source gives every kind, "0" included, 2 decimals and mode 0, so 2.345
        // becomes 2.35 rather than an integer.
        QCOMPARE(RoundByNumKind("0", 2.345), 2.35);
        QCOMPARE(ResolveNumFormat("'Q'"), QStringLiteral("0.00"));
        ClearNumSettingsSource(&other); // not the installed one: stays
        QCOMPARE(NumSettingsSource(), &source);
        // After the clear, the defaults apply again: "A" truncates 1.005 to four decimals, giving
        // "1.0050".
        ClearNumSettingsSource(&source);
        QCOMPARE(NumSettingsSource(), nullptr);
        QCOMPARE(FormatByNumKind("A", 1.005), QStringLiteral("1.0050"));
    }
};

QTEST_GUILESS_MAIN(TestNumKind)
#include "tst_numkind.moc"
