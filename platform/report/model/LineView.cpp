/*
 * Constructs a line whose frame type starts at the left side.
 */
#include "platform/report/model/LineView.h"

namespace kx {

LineView::LineView(QObject *parent)
    : ReportView(parent)
{
    setFrameTyp(FrameSide::Left);
}

} // namespace kx
