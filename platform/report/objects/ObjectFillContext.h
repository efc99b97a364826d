#pragma once
// kx::ObjectFillContext: what an add-in object reads while a report fills: its
// memo text with the [expressions] evaluated, expressions of its own properties,
// and the report's data sets.

#include <QString>
#include <QVariant>

namespace kx {

class DataSet;
class ReportView;

class ObjectFillContext
{
public:
    virtual ~ObjectFillContext() = default;
    // The view's Memo lines with their [expressions] evaluated; with html, the
    // values are escaped for HTML.
    virtual QString text(ReportView &view, bool html = false) = 0;
    // An expression of the view (parsed once per view and text); throws ReportError.
    virtual QVariant evaluate(ReportView &view, const QString &expression) = 0;
    // A data set of the report's owner by name; nullptr when absent.
    virtual DataSet *dataSet(const QString &name) = 0;
};

} // namespace kx
