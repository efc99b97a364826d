#pragma once
// kx::TemplateState: the state of a template's objects, taken before filling and
// put back afterwards. Scripts and before-print handlers change objects while a
// report fills (a memo turned red for one row, a band hidden); every pass starts
// from the template as it was loaded, and the template is left as it was found, so
// a second pass, a second preview or a save after a preview sees no change.

#include <QList>
#include <QPointer>
#include <QVariant>

namespace kx {

class Report;
class ReportView;

class TemplateState
{
public:
    // Takes the state of every object of the report's pages.
    explicit TemplateState(const Report &report);
    // Puts the state back.
    ~TemplateState();
    TemplateState(const TemplateState &) = delete;
    TemplateState &operator=(const TemplateState &) = delete;

    // Puts every property that changed back to its value when the state was taken.
    void restore();

private:
    struct Saved
    {
        QPointer<ReportView> view;
        QList<int> properties; // meta-property indices
        QList<QVariant> values;
        QVariant extra;        // the memo's resolved format, the kept properties
    };
    QList<Saved> m_views;
};

} // namespace kx
