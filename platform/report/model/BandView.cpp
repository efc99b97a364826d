/*
 * Constructs a band, starting its frame type at 0.
 */
#include "platform/report/model/BandView.h"

namespace kx {

BandView::BandView(QObject *parent)
    : ReportView(parent)
{
    setFrameTyp(0);
}

} // namespace kx
