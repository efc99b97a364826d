#pragma once
// kx::AddInView: the base of the views of add-in object kinds (check box, bar code,
// rich text, a picture object ...). A kind is registered with its view class and
// its preparing and drawing (ReportObjectKind); its view publishes its own
// properties as Q_PROPERTYs. A template naming a kind that is not registered does
// not load.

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
