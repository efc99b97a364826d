/*
 * Constructs a memo with the class's default font, format and highlight.
 */
#include "platform/report/model/MemoView.h"

namespace kx {

MemoView::MemoView(QObject *parent)
    : ReportView(parent)
{
}

} // namespace kx
