#pragma once

// KxnRptDesigner: the report designer as a report form opens it ("design"). A program
// that has a designer registers its factory; the report form makes a designer for
// each design run, hands it the report loaded for design and the folders its file
// transfer uses, and frees it when the designer closes. Without a registered designer
// the form cannot design.

#include <QString>

#include <functional>
#include <memory>

class KxnReport;
class TKxnRptForm;

class KxnRptDesigner
{
public:
    virtual ~KxnRptDesigner() = default;

    // The environment's share mode, system folder and executable folder.
    int ShareMode = 0;
    QString SystemPath;
    QString ExePath;

    // Opens the report in the designer; returns when the designer closes.
    virtual void DesignReport(TKxnRptForm &form, KxnReport &report) = 0;

    using Factory = std::function<std::unique_ptr<KxnRptDesigner>()>;
    static void SetFactory(Factory factory);
    static bool HasFactory();
    // A new designer; nullptr without a factory.
    static std::unique_ptr<KxnRptDesigner> Create();
};
