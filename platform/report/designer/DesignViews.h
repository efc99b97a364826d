#pragma once
// Small helpers the designer's model and widgets share about views.

#include "platform/report/model/BandView.h"
#include "platform/report/model/ReportTypes.h"

#include <QRect>

#include <cmath>

namespace kx {

inline bool isBandView(const ReportView *view)
{
    return qobject_cast<const BandView *>(view) != nullptr;
}

// The view's rectangle in report units; a line (0 wide or high) is hit within a
// few units of it.
inline QRect designRect(const ReportView *view)
{
    QRect r(view->left(), view->top(), view->width(), view->height());
    if (r.width() <= 0)
        r.adjust(-3, 0, 3, 0);
    if (r.height() <= 0)
        r.adjust(0, -3, 0, 3);
    return r;
}

inline int designUnitsOfTenths(int tenths)
{
    return int(std::lround(unitsFromTenthMm(tenths)));
}

} // namespace kx
