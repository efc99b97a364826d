/*
 * Keeps one designer factory in a function-local static: SetFactory replaces it, HasFactory tests
 * it, and Create calls it or returns nullptr.
 */
#include "framework/report/form/KxRptDesigner.h"

namespace {
KxnRptDesigner::Factory &rptDesignerFactory()
{
    static KxnRptDesigner::Factory factory;
    return factory;
}
} // namespace

void KxnRptDesigner::SetFactory(Factory factory)
{
    rptDesignerFactory() = std::move(factory);
}

bool KxnRptDesigner::HasFactory()
{
    return bool(rptDesignerFactory());
}

std::unique_ptr<KxnRptDesigner> KxnRptDesigner::Create()
{
    return rptDesignerFactory() ? rptDesignerFactory()() : nullptr;
}
