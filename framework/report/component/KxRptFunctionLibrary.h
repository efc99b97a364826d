#pragma once

// KxnRptFunctionLibrary: the framework's functions for report templates, 34 of them in
// six categories ("KXN-Numeric", "KXN-AP", "KXN-Util", "KXN-DB", "KXN-Memo",
// "KXN-For"), each with its description for the designer's function list. Names match
// without regard to case; the list order is the dispatch index.
//
// Functions that touch a report (variables, drill-down links, record counts, pictures)
// act on the report being filled on the calling thread (kx::ReportFiller::fillingReport),
// so two report forms never mix their variables or links. Outside a fill, or for a
// report that is not a KxnReport, they do nothing and give an empty value.
//
// The SQL functions run only single SELECT statements, read-only (KxnRptSqlReader).

#include "platform/report/expr/FunctionLibrary.h"

class KxnReport;

class KxnRptFunctionLibrary : public kx::FunctionLibrary
{
public:
    KxnRptFunctionLibrary();
    QString className() const override { return QStringLiteral("KxnRptFunctionLibrary"); }
    void doFunction(int index, const QVariantList &args, QVariant &result) override;

    // Registers the library with the engine (one instance; later calls do nothing).
    static void Register();
    // The report the functions act on now.
    static KxnReport *TargetReport();
};
