#pragma once
// kx::NumberSum: a running total of report values (SUM and AVG of a band's records).
// It stays exact as long as it can: integers add as 64-bit integers, exact decimals
// (DECIMAL, NUMERIC and MONEY fields) and integers past 64 bits as Decimal; from the
// first float on it is a float, as a float sum is.

#include "platform/vcl/Decimal.h"

#include <QVariant>

namespace kx {

class NumberSum
{
public:
    // Adds a value: a number, or a text holding one; NULL adds 0. Throws ReportError
    // for a text that is no number.
    void add(const QVariant &value);
    // The sum: a 64-bit integer while every value was an integer and the sum fits, a
    // Decimal while every value was an integer or an exact decimal, else a float.
    QVariant value() const;
    // The sum as a float (for an average).
    double toDouble() const { return m_float; }

    bool operator==(const NumberSum &o) const = default;

private:
    enum Kind { Integer, Exact, Float };
    Kind m_kind = Integer;
    qint64 m_int = 0;
    Decimal m_exact;
    double m_float = 0;
};

} // namespace kx
