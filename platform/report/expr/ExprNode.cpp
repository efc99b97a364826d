#include "platform/report/expr/ExprNode.h"

#include "platform/report/expr/ExprContext.h"
#include "platform/report/expr/FunctionLibrary.h"
#include "platform/report/model/ReportError.h"
#include "platform/vcl/DelphiFormat.h"

#include <QDateTime>

#include <cmath>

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

int compare(const QVariant &a, const QVariant &b)
{
    if (isDate(a) && isDate(b)) {
        const QDateTime x = toDateTime(a), y = toDateTime(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (ExprNode::isNumber(a) && ExprNode::isNumber(b)) {
        const double x = ExprNode::toNumber(a), y = ExprNode::toNumber(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (!isText(a) && ExprNode::isNumber(a) && isText(b)) {
        bool ok = false;
        const double y = QLocale::c().toDouble(b.toString().trimmed(), &ok);
        if (ok) {
            const double x = ExprNode::toNumber(a);
            return x < y ? -1 : (y < x ? 1 : 0);
        }
    }
    if (isText(a) && !isText(b) && ExprNode::isNumber(b))
        return -compare(b, a);
    return QString::compare(ExprNode::toText(a), ExprNode::toText(b));
}

} // namespace

bool ExprNode::isNumber(const QVariant &v)
{
    if (isInt(v))
        return true;
    const int t = v.metaType().id();
    return t == QMetaType::Double || t == QMetaType::Float;
}

double ExprNode::toNumber(const QVariant &v)
{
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
        if (isInt(v))
            return -v.toLongLong();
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
        if (isInt(a) && isInt(b))
            return a.toLongLong() + b.toLongLong();
        return numeric(toNumber(a) + toNumber(b));
    case Sub:
        if (isInt(a) && isInt(b))
            return a.toLongLong() - b.toLongLong();
        return numeric(toNumber(a) - toNumber(b));
    case Mul:
        if (isInt(a) && isInt(b))
            return a.toLongLong() * b.toLongLong();
        return numeric(toNumber(a) * toNumber(b));
    case Div: {
        const double d = toNumber(b);
        if (d == 0)
            throw ReportError(QStringLiteral("division by zero"));
        return numeric(toNumber(a) / d);
    }
    case IntDiv:
    case Mod: {
        const qint64 x = qint64(std::trunc(toNumber(a))), y = qint64(std::trunc(toNumber(b)));
        if (y == 0)
            throw ReportError(QStringLiteral("division by zero"));
        return op == IntDiv ? x / y : x % y;
    }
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
