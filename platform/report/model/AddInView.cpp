/*
 * Constructs an add-in view that reports the given name as its kind.
 */
#include "platform/report/model/AddInView.h"

namespace kx {

AddInView::AddInView(const QString &kind, QObject *parent)
    : ReportView(parent)
    , m_kind(kind)
{
}

} // namespace kx
