#pragma once
// kx::ExprContext: what an expression reads while it is evaluated: names (special
// variables, the current object's properties, dictionary variables), qualified names
// (a data set's field, or another object's property) and functions. Nothing else is
// reachable from a template.

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace kx {

class ExprContext
{
public:
    virtual ~ExprContext() = default;
    // A bare name; false when unknown.
    virtual bool name(const QString &name, QVariant &value) = 0;
    // Owner.member: a field of a data set (QryMain."CODE") or an object's property.
    virtual bool member(const QString &owner, const QString &member, QVariant &value) = 0;
    // A function with its evaluated arguments; false when no library knows it. The
    // base asks the registered function libraries.
    virtual bool function(const QString &name, const QVariantList &args, QVariant &result);
    // A call that the context answers itself without evaluating its arguments (the
    // filler's totals, SUM(...) in a footer); false to evaluate it as a function.
    virtual bool aggregate(const class ExprNode &call, QVariant &result)
    {
        Q_UNUSED(call);
        Q_UNUSED(result);
        return false;
    }
};

} // namespace kx
