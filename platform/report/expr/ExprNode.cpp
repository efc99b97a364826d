#include "platform/report/expr/ExprNode.h"

#include "platform/report/expr/ExprContext.h"
#include "platform/report/expr/FunctionLibrary.h"
#include "platform/report/model/ReportError.h"
#include "platform/vcl/Decimal.h"
#include "platform/vcl/DecimalFormat.h"
#include "platform/vcl/DelphiFormat.h"

#include <QDateTime>

#include <cmath>
#include <compare>
#include <limits>

namespace kx {

bool ExprContext::function(const QString &name, const QVariantList &args, QVariant &result)
{
    return FunctionLibrary::callRegistered(name, args, result);
}

namespace {

bool isInt(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isDate(const QVariant &v)
{
    const int t = v.metaType().id();
    return t == QMetaType::QDate || t == QMetaType::QDateTime;
}

QDateTime toDateTime(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

bool isText(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QString;
}

QVariant numeric(double d)
{
    return d;
}

constexpr double kInt64Min = -9223372036854775808.0; // -2^63, exact
constexpr double kInt64End = 9223372036854775808.0;  // 2^63, the first value past the range

bool fitsInt64(double d)
{
    return d >= kInt64Min && d < kInt64End;
}

// The value of an integer variant as 64 bits; false for an unsigned value past the
// range (it is then taken as a float).
bool exactInt(const QVariant &v, qint64 &out)
{
    if (!isInt(v))
        return false;
    if (v.metaType().id() == QMetaType::ULongLong) {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        out = qint64(u);
        return true;
    }
    out = v.toLongLong();
    return true;
}

// Integer arithmetic with the overflow checked: a result that does not fit 64 bits
// is given as a float.
QVariant checkedIntOp(ExprNode::Op op, qint64 x, qint64 y)
{
    qint64 r = 0;
    bool overflow = false;
    switch (op) {
    case ExprNode::Add:
        overflow = __builtin_add_overflow(x, y, &r);
        return overflow ? QVariant(double(x) + double(y)) : QVariant(r);
    case ExprNode::Sub:
        overflow = __builtin_sub_overflow(x, y, &r);
        return overflow ? QVariant(double(x) - double(y)) : QVariant(r);
    case ExprNode::Mul:
        overflow = __builtin_mul_overflow(x, y, &r);
        return overflow ? QVariant(double(x) * double(y)) : QVariant(r);
    case ExprNode::IntDiv:
        // The one quotient past the range: the lowest value divided by -1.
        if (x == std::numeric_limits<qint64>::min() && y == -1)
            return -double(x);
        return x / y;
    case ExprNode::Mod:
        return y == -1 ? qint64(0) : x % y;
    default:
        break;
    }
    throw ReportError(QStringLiteral("bad operator"));
}

QVariant integerDivision(ExprNode::Op op, const QVariant &a, const QVariant &b)
{
    const QString name = op == ExprNode::IntDiv ? QStringLiteral("div") : QStringLiteral("mod");
    qint64 x = 0, y = 0;
    if (exactInt(a, x) && exactInt(b, y)) {
        if (y == 0)
            throw ReportError(QStringLiteral("division by zero"));
        return checkedIntOp(op, x, y);
    }
    const double dx = std::trunc(ExprNode::toNumber(a)), dy = std::trunc(ExprNode::toNumber(b));
    if (!std::isfinite(dx) || !std::isfinite(dy))
        throw ReportError(QStringLiteral("%1 of a value that is not a finite number").arg(name));
    if (dy == 0)
        throw ReportError(QStringLiteral("division by zero"));
    if (fitsInt64(dx) && fitsInt64(dy))
        return checkedIntOp(op, qint64(dx), qint64(dy));
    // Past 64 bits the quotient and remainder are worked out in floating point.
    return op == ExprNode::IntDiv ? std::trunc(dx / dy) : std::fmod(dx, dy);
}

// An integer variant as 128 bits (every signed and unsigned 64-bit value exactly).
bool wideInt(const QVariant &v, __int128 &out)
{
    if (!isInt(v))
        return false;
    if (v.metaType().id() == QMetaType::ULongLong)
        out = __int128(v.toULongLong());
    else
        out = __int128(v.toLongLong());
    return true;
}

template <typename T>
std::partial_ordering order(T x, T y)
{
    return x < y ? std::partial_ordering::less : (y < x ? std::partial_ordering::greater : std::partial_ordering::equivalent);
}

// An integer against a floating-point number, exactly: no rounding of the integer
// to 53 bits. NaN is unordered.
std::partial_ordering orderIntDouble(__int128 i, double d)
{
    if (std::isnan(d))
        return std::partial_ordering::unordered;
    // Integers lie within [-2^63, 2^64).
    if (d >= 18446744073709551616.0)
        return std::partial_ordering::less;
    if (d < -9223372036854775808.0)
        return std::partial_ordering::greater;
    const double whole = std::trunc(d);
    const std::partial_ordering byWhole = order(i, __int128(whole));
    if (byWhole != 0)
        return byWhole;
    return order(0.0, d - whole);
}

bool isDecimal(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<Decimal>();
}

// An exact decimal or an integer as a Decimal; false for anything else.
bool exactDecimal(const QVariant &v, Decimal &out)
{
    if (isDecimal(v)) {
        out = v.value<Decimal>();
        return true;
    }
    if (!isInt(v))
        return false;
    out = v.metaType().id() == QMetaType::ULongLong ? Decimal(quint64(v.toULongLong())) : Decimal(qint64(v.toLongLong()));
    return true;
}

// The decimal a finite float stands for: a whole number exactly, as an integer
// compares with it (2^53 is 9007199254740992, never 9007199254740993); a fraction as
// the shortest text that reads back as the same float, the most a float tells of
// a decimal (0.1 is 0.1, 0.1 + 0.2 is 0.30000000000000004).
Decimal floatDecimal(double d)
{
    if (std::trunc(d) == d && std::fabs(d) < 1e38) {
        if (fitsInt64(d))
            return Decimal(qint64(d));
        int e = 0;
        const double m = std::frexp(d, &e); // d = m * 2^e, 0.5 <= |m| < 1
        Decimal r(qint64(std::ldexp(m, 53)));
        for (int i = 53; i < e; ++i)
            r *= Decimal(2);
        return r;
    }
    return Decimal::fromDouble(d);
}

// An exact decimal against a float, as far as the float allows (floatDecimal); NaN
// is unordered, the infinities lie beyond every decimal.
std::partial_ordering orderDecimalDouble(const Decimal &x, double d)
{
    if (std::isnan(d))
        return std::partial_ordering::unordered;
    if (std::isinf(d))
        return d > 0 ? std::partial_ordering::less : std::partial_ordering::greater;
    return x.compare(floatDecimal(d)) <=> 0;
}

// Two numbers: integers as integers, exact decimals with each other and with
// integers exactly, an integer and a float exactly, an exact decimal and a float as
// far as the float allows, floats as floats (NaN unordered).
std::partial_ordering orderNumbers(const QVariant &a, const QVariant &b)
{
    __int128 x = 0, y = 0;
    const bool ai = wideInt(a, x), bi = wideInt(b, y);
    if (ai && bi)
        return order(x, y);
    if (isDecimal(a) || isDecimal(b)) {
        Decimal dx, dy;
        const bool ae = exactDecimal(a, dx), be = exactDecimal(b, dy);
        if (ae && be)
            return dx.compare(dy) <=> 0;
        if (ae)
            return orderDecimalDouble(dx, ExprNode::toNumber(b));
        return 0 <=> orderDecimalDouble(dy, ExprNode::toNumber(a));
    }
    if (ai)
        return orderIntDouble(x, ExprNode::toNumber(b));
    if (bi)
        return 0 <=> orderIntDouble(y, ExprNode::toNumber(a));
    return ExprNode::toNumber(a) <=> ExprNode::toNumber(b);
}

// The number a text holds, as the comparison takes it: a whole number of decimal digits
// (an optional sign, blanks around) exactly as an integer when it fits 64 bits, a
// decimal number ("-12.50", "1e3") exactly as a Decimal, anything else as QLocale's C
// reading of a floating-point number. False for a text that is no number, one
// holding a NUL included.
bool textNumber(const QString &given, QVariant &out)
{
    const QString text = given.trimmed();
    if (text.isEmpty() || text.contains(QChar(0)))
        return false;
    qsizetype i = text.front() == u'-' || text.front() == u'+' ? 1 : 0;
    bool digits = i < text.size();
    for (qsizetype k = i; k < text.size() && digits; ++k)
        digits = text[k] >= u'0' && text[k] <= u'9';
    if (digits) {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok) {
            out = n;
            return true;
        }
        const quint64 u = text.front() == u'-' ? 0 : QStringView(text).sliced(i).toULongLong(&ok);
        if (ok) {
            out = u;
            return true;
        }
    }
    if (Decimal dec; Decimal::tryParse(text, dec)) {
        out = QVariant::fromValue(dec);
        return true;
    }
    bool ok = false;
    const double d = QLocale::c().toDouble(text, &ok);
    if (ok)
        out = d;
    return ok;
}

std::partial_ordering compare(const QVariant &a, const QVariant &b)
{
    if (isDate(a) && isDate(b)) {
        const QDateTime x = toDateTime(a), y = toDateTime(b);
        return order(x, y);
    }
    if (ExprNode::isNumber(a) && ExprNode::isNumber(b))
        return orderNumbers(a, b);
    if (!isText(a) && ExprNode::isNumber(a) && isText(b)) {
        // A text holding a whole number compares as that integer: through a double,
        // 9007199254740993 would equal 9007199254740992.
        QVariant y;
        if (textNumber(b.toString(), y))
            return orderNumbers(a, y);
    }
    if (isText(a) && !isText(b) && ExprNode::isNumber(b))
        return 0 <=> compare(b, a);
    return QString::compare(ExprNode::toText(a), ExprNode::toText(b)) <=> 0;
}

} // namespace

std::partial_ordering ExprNode::compareValues(const QVariant &a, const QVariant &b)
{
    return compare(a, b);
}

bool ExprNode::isNumber(const QVariant &v)
{
    if (isInt(v))
        return true;
    const int t = v.metaType().id();
    return t == QMetaType::Double || t == QMetaType::Float || v.metaType() == QMetaType::fromType<Decimal>();
}

double ExprNode::toNumber(const QVariant &v)
{
    // Exact decimals (DECIMAL columns) count in the engine's floating point.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toDouble();
    if (isNumber(v))
        return v.toDouble();
    if (!v.isValid() || v.isNull())
        return 0;
    if (isDate(v))
        return DateTimeToDelphi(toDateTime(v));
    bool ok = false;
    const QString t = v.toString().trimmed();
    const double d = t.isEmpty() ? 0 : QLocale::c().toDouble(t, &ok);
    if (!ok && !t.isEmpty())
        throw ReportError(QStringLiteral("'%1' is not a number").arg(t));
    return d;
}

qint64 ExprNode::toInt64(const QVariant &v, const QString &use)
{
    qint64 i = 0;
    if (exactInt(v, i))
        return i;
    const double d = std::trunc(toNumber(v));
    if (!fitsInt64(d))
        throw ReportError(QStringLiteral("%1: %2 is out of the integer range").arg(use, FloatToStr(toNumber(v))));
    return qint64(d);
}

int ExprNode::toClampedInt(const QVariant &v, const QString &use)
{
    qint64 i = 0;
    double d = 0;
    if (exactInt(v, i)) {
        d = double(i);
    } else {
        d = std::trunc(toNumber(v));
        if (std::isnan(d))
            throw ReportError(QStringLiteral("%1: the value is not a number").arg(use));
    }
    return int(qBound(double(std::numeric_limits<int>::min()), d, double(std::numeric_limits<int>::max())));
}

QString ExprNode::formatNumber(const QString &mask, const QVariant &v)
{
    if (isDecimal(v))
        return FormatFloat(mask, v.value<Decimal>());
    constexpr qint64 kFloatExact = qint64(1) << 53;
    if (v.metaType().id() != QMetaType::Bool) {
        if (qint64 i = 0; exactInt(v, i) && (i > kFloatExact || i < -kFloatExact))
            return FormatFloat(mask, Decimal(i));
        if (v.metaType().id() == QMetaType::ULongLong)
            return FormatFloat(mask, Decimal(quint64(v.toULongLong())));
    }
    return FormatFloat(mask, toNumber(v));
}

QString ExprNode::toText(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    default:
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return v.value<Decimal>().toString();
        return v.toString();
    }
}

QVariant ExprNode::evaluate(ExprContext &ctx) const
{
    switch (kind) {
    case Literal:
        return value;
    case Name: {
        QVariant v;
        if (!ctx.name(name, v))
            throw ReportError(QStringLiteral("unknown variable '%1'").arg(name));
        return v;
    }
    case Member: {
        QVariant v;
        if (!ctx.member(name, member, v))
            throw ReportError(QStringLiteral("unknown field or property %1.%2").arg(name, member));
        return v;
    }
    case Call: {
        QVariant total;
        if (ctx.aggregate(*this, total))
            return total;
        QVariantList values;
        for (const ExprPtr &a : args)
            values.append(a->evaluate(ctx));
        QVariant result;
        if (!ctx.function(name, values, result))
            throw ReportError(QStringLiteral("unknown function '%1'").arg(name));
        return result;
    }
    case Unary: {
        const QVariant v = args[0]->evaluate(ctx);
        if (op == Not)
            return isInt(v) && v.metaType().id() != QMetaType::Bool ? QVariant(!v.toLongLong()) : QVariant(!v.toBool());
        if (qint64 i = 0; exactInt(v, i))
            return i == std::numeric_limits<qint64>::min() ? QVariant(-double(i)) : QVariant(-i);
        if (isDecimal(v))
            return QVariant::fromValue(-v.value<Decimal>());
        return -toNumber(v);
    }
    case Binary:
        break;
    }
    if (op == And || op == Or) {
        const bool a = args[0]->evaluate(ctx).toBool();
        if (op == And && !a)
            return false;
        if (op == Or && a)
            return true;
        return args[1]->evaluate(ctx).toBool();
    }
    const QVariant a = args[0]->evaluate(ctx), b = args[1]->evaluate(ctx);
    switch (op) {
    case Add:
        if (isText(a) || isText(b))
            return toText(a) + toText(b);
        if (isDate(a) && isNumber(b))
            return DelphiToDateTime(DateTimeToDelphi(toDateTime(a)) + toNumber(b));
        [[fallthrough]];
    case Sub:
    case Mul: {
        qint64 x = 0, y = 0;
        if (exactInt(a, x) && exactInt(b, y))
            return checkedIntOp(op, x, y);
        // Exact decimals with each other and with integers stay exact.
        if (Decimal ex, ey; (isDecimal(a) || isDecimal(b)) && exactDecimal(a, ex) && exactDecimal(b, ey))
            return QVariant::fromValue(op == Add ? ex + ey : op == Sub ? ex - ey : ex * ey);
        const double dx = toNumber(a), dy = toNumber(b);
        return numeric(op == Add ? dx + dy : op == Sub ? dx - dy : dx * dy);
    }
    case Div: {
        const double d = toNumber(b);
        if (d == 0)
            throw ReportError(QStringLiteral("division by zero"));
        return numeric(toNumber(a) / d);
    }
    case IntDiv:
    case Mod:
        return integerDivision(op, a, b);
    case Eq: return compare(a, b) == 0;
    case Ne: return compare(a, b) != 0;
    case Lt: return compare(a, b) < 0;
    case Le: return compare(a, b) <= 0;
    case Gt: return compare(a, b) > 0;
    case Ge: return compare(a, b) >= 0;
    default:
        break;
    }
    throw ReportError(QStringLiteral("bad operator"));
}

bool ExprNode::uses(const QString &n) const
{
    if (kind == Name && name.compare(n, Qt::CaseInsensitive) == 0)
        return true;
    for (const ExprPtr &a : args)
        if (a->uses(n))
            return true;
    return false;
}

} // namespace kx
