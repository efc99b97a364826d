#pragma once
// kx::AddInView: the base of add-in object kinds (a picture add-in, rich text, check
// box, chart ...). An add-in registers its kind with ReportView::registerKind and
// publishes its own properties. A template naming a kind that is not registered
// loads as a plain AddInView that keeps the kind and its attributes (as dynamic
// properties), so the template is written back unchanged; it prints nothing.

#include "platform/report/model/ReportView.h"

namespace kx {

class AddInView : public ReportView
{
    Q_OBJECT
public:
    explicit AddInView(const QString &kind = QString(), QObject *parent = nullptr);
    QString kind() const override { return m_kind; }

private:
    QString m_kind;
};

} // namespace kx
