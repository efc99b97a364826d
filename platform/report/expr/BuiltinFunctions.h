#pragma once
// kx::BuiltinFunctions: the engine's own functions: text (COPY, POS, LENGTH,
// UPPERCASE, LOWERCASE, TRIM, STR), numbers (INT, FRAC, ROUND, MAXNUM, MINNUM),
// formatting (FORMATFLOAT, FORMATDATETIME, STRTODATE) and IF(condition, a, b).

#include "platform/report/expr/FunctionLibrary.h"

namespace kx {

class BuiltinFunctions : public FunctionLibrary
{
public:
    BuiltinFunctions();
    QString className() const override { return QStringLiteral("BuiltinFunctions"); }
    void doFunction(int index, const QVariantList &args, QVariant &result) override;
};

} // namespace kx
