/*
 * Keeps two totals side by side. One is always a float; the other is an exact total, held first as
 * a 64-bit integer (m_int) and then as a Decimal (m_exact). m_kind only moves forward, from
 * Integer to Exact to Float, and value returns the total that matches it.
 */
#include "platform/report/expr/NumberSum.h"

#include "platform/report/expr/ExprNode.h"

namespace kx {

void NumberSum::add(const QVariant &v)
{
    const double d = ExprNode::toNumber(v); // refuses a text that is no number
    m_float += d;
    if (m_kind == Float)
        return;
    const int type = v.metaType().id();
    const bool decimal = v.metaType() == QMetaType::fromType<Decimal>();
    const bool integer = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                         || type == QMetaType::Short || type == QMetaType::ULongLong || type == QMetaType::Bool;
    // Any other non-null value, such as a double or a numeric text, makes the sum a float from
    // then on.
    if (!decimal && !integer && !(v.isNull() || !v.isValid())) {
        m_kind = Float;
        return;
    }
    if (!decimal && !integer)
        return; // NULL adds nothing
    // ULongLong is left out because toLongLong could wrap a value above the qint64 range.
    if (m_kind == Integer && integer && type != QMetaType::ULongLong) {
        qint64 r = 0;
        if (!__builtin_add_overflow(m_int, v.toLongLong(), &r)) {
            m_int = r;
            return;
        }
    }
    // On overflow, for example the qint64 maximum plus 1, the integer total moves into a Decimal
    // and the value is added there.
    if (m_kind == Integer) {
        m_exact = Decimal(m_int);
        m_kind = Exact;
    }
    m_exact += Decimal::fromVariant(v);
}

QVariant NumberSum::value() const
{
    switch (m_kind) {
    case Integer:
        return m_int;
    case Exact:
        return QVariant::fromValue(m_exact);
    case Float:
        break;
    }
    return m_float;
}

} // namespace kx
