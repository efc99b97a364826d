#pragma once
// kx::SubReportView: places another page of the report (SubPage, an index) at its
// position.

#include "platform/report/model/ReportView.h"

namespace kx {

class SubReportView : public ReportView
{
    Q_OBJECT
    Q_PROPERTY(int SubPage MEMBER m_subPage)
public:
    explicit SubReportView(QObject *parent = nullptr);
    QString kind() const override { return QStringLiteral("SubReport"); }
    int subPage() const { return m_subPage; }
    void setSubPage(int index) { m_subPage = index; }

private:
    int m_subPage = -1;
};

} // namespace kx
