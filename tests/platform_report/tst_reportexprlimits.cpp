// Report expressions at the limits of numbers and dates: integers compare exactly at
// 2^53 and at the 64-bit limits (also against a text holding the integer, as a text
// field compared with a number field does), NaN equals nothing, and FORMATDATETIME
// prints nothing for a NULL date or one that is no date (outside the years 1 to 9999).
#include "platform/report/expr/ExprContext.h"
#include "platform/report/expr/ExprNode.h"
#include "platform/report/expr/ExprParser.h"

#include <QDateTime>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// The values a template reads by name, as a data set's fields hand them over.
class LimitValues : public kx::ExprContext
{
public:
    // Values are typed the way a data set would hand them over: qint64 and quint64 integers,
    // doubles, texts holding numbers, NULLs and invalid dates. p53 is 2^53 = 9007199254740992;
    // 2^53 + 1 has no exact double, so I53P1 differs from D53 only when integers are compared
    // exactly.
    LimitValues()
    {
        const qint64 p53 = qint64(1) << 53;
        m_values = {
            {"I53", p53},
            {"I53P1", p53 + 1},
            {"D53", double(p53)},
            {"I64MAX", std::numeric_limits<qint64>::max()},
            {"I64MIN", std::numeric_limits<qint64>::min()},
            {"D64MAX", double(std::numeric_limits<qint64>::max())},
            {"D64MIN", double(std::numeric_limits<qint64>::min())},
            {"U64MAX", std::numeric_limits<quint64>::max()},
            {"NAN", std::nan("")},
            {"INF", std::numeric_limits<double>::infinity()},
            {"T53P1", QStringLiteral("9007199254740993")},
            {"T53P1B", QStringLiteral(" +9007199254740993 ")},
            {"T64MAX", QStringLiteral("9223372036854775807")},
            {"T64MAXM1", QStringLiteral("9223372036854775806")},
            {"T64MIN", QStringLiteral("-9223372036854775808")},
            {"TU64MAX", QStringLiteral("18446744073709551615")},
            {"TU64MAXM1", QStringLiteral("18446744073709551614")},
            {"TNAN", QStringLiteral("nan")},
            {"TNUL", QString::fromUtf8("5\0abc", 5)},
            {"TFLOAT", QStringLiteral("2.5")},
            {"NULLV", QVariant()},
            {"NULLDATE", QVariant(QMetaType::fromType<QDateTime>())},
            {"BADDATE", QDate()},
            {"BADDATETIME", QDateTime()},
            {"LEAPDAY", QDate(2024, 2, 29)},
        };
    }
    bool name(const QString &name, QVariant &value) override
    {
        const auto it = m_values.constFind(name.toUpper());
        if (it == m_values.constEnd())
            return false;
        value = it.value();
        return true;
    }
    // No member is ever found: these expressions use plain names only.
    bool member(const QString &, const QString &, QVariant &) override { return false; }

private:
    QHash<QString, QVariant> m_values;
};

// A fresh context for each expression, so nothing carries over between rows.
QVariant evaluate(const QString &expression)
{
    LimitValues values;
    return kx::ExprParser::parse(expression)->evaluate(values);
}

} // namespace

class TestReportExprLimits : public QObject
{
    Q_OBJECT
private slots:
    void comparison_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<bool>("expected");
        const QList<QPair<const char *, bool>> rows = {
            {"I53 = D53", true},
            {"I53P1 = D53", false},
            {"I53P1 > D53", true},
            {"D53 < I53P1", true},
            {"I53P1 = 9007199254740993", true},
            {"I53 = 9007199254740993", false},
            {"I64MAX = 9223372036854775807", true},
            {"I64MAX = 9223372036854775806", false},
            {"I64MAX = D64MAX", false},
            {"I64MAX < D64MAX", true},
            {"I64MIN = D64MIN", true},
            {"U64MAX > I64MAX", true},
            // An integer against a text holding an integer: exactly, both ways round.
            {"I53P1 = T53P1", true},
            {"I53 = T53P1", false},
            {"T53P1 = I53", false},
            {"T53P1 > I53", true},
            {"I53P1 = T53P1B", true},
            {"I64MAX = T64MAX", true},
            {"I64MAX = T64MAXM1", false},
            {"T64MAXM1 < I64MAX", true},
            {"I64MIN = T64MIN", true},
            {"U64MAX = TU64MAX", true},
            {"U64MAX = TU64MAXM1", false},
            {"5 = TNUL", false},
            {"2.5 = TFLOAT", true},
            // NaN is unequal to everything, itself included, and unordered.
            {"NAN = NAN", false},
            {"NAN <> NAN", true},
            {"NAN = 1", false},
            {"1 = NAN", false},
            {"NAN <> 1", true},
            {"NAN < 1", false},
            {"NAN > 1", false},
            {"NAN >= NAN", false},
            {"NAN = TNAN", false},
            {"NAN <> TNAN", true},
            {"INF > I64MAX", true},
            {"-INF < I64MIN", true},
        };
        for (const auto &[expression, expected] : rows)
            QTest::newRow(expression) << QString::fromLatin1(expression) << expected;
    }
    // Every comparison, NaN included, must give a Bool rather than a NULL or a number.
    void comparison()
    {
        QFETCH(QString, expression);
        QFETCH(bool, expected);
        const QVariant v = evaluate(expression);
        QCOMPARE(v.metaType().id(), int(QMetaType::Bool));
        QCOMPARE(v.toBool(), expected);
    }

    // Numbers count days with day 0 at 1899/12/30. 2958465 is 9999/12/31 and -693593 is
    // 0001/01/01; one day further either way leaves the years 1 to 9999 and prints nothing.
    void formatDateTime_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("NULL") << "NULLV" << "";
        QTest::newRow("NULL date") << "NULLDATE" << "";
        QTest::newRow("invalid QDate") << "BADDATE" << "";
        QTest::newRow("invalid QDateTime") << "BADDATETIME" << "";
        QTest::newRow("empty text") << "''" << "";
        QTest::newRow("blank text") << "'  '" << "";
        QTest::newRow("no date text") << "'abc'" << "";
        QTest::newRow("30 February") << "'2024-02-30'" << "";
        QTest::newRow("NaN") << "NAN" << "";
        QTest::newRow("infinity") << "INF" << "";
        QTest::newRow("1e308") << "1e308" << "";
        QTest::newRow("-1e308") << "-1e308" << "";
        QTest::newRow("INT64 max") << "I64MAX" << "";
        QTest::newRow("INT64 min") << "I64MIN" << "";
        QTest::newRow("year 10000") << "2958466" << "";
        QTest::newRow("year 0") << "-693594" << "";
        QTest::newRow("31 Dec 9999") << "2958465" << "9999/12/31";
        QTest::newRow("1 Jan 0001") << "-693593" << "0001/01/01";
        QTest::newRow("day zero") << "0" << "1899/12/30";
        QTest::newRow("leap day") << "LEAPDAY" << "2024/02/29";
        QTest::newRow("date text") << "'2024/02/29'" << "2024/02/29";
    }
    void formatDateTime()
    {
        QFETCH(QString, date);
        QFETCH(QString, expected);
        // The date is spliced into the expression text, so a row can be a name, a number or a
        // quoted text.
        const QVariant v = evaluate(QStringLiteral("FORMATDATETIME('yyyy/mm/dd', %1)").arg(date));
        QCOMPARE(v.toString(), expected);
    }
};

QTEST_MAIN(TestReportExprLimits)
#include "tst_reportexprlimits.moc"
