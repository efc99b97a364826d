/*
 * Builds a sub-report view by passing its parent to ReportView; SubPage starts at -1.
 */
#include "platform/report/model/SubReportView.h"

namespace kx {

SubReportView::SubReportView(QObject *parent)
    : ReportView(parent)
{
}

} // namespace kx
