#pragma once

#include "framework/core/boxes/KxColorUtil.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QWidget>

// Contrast as a person sees it: the widget is rendered, its most frequent colour in the
// area is taken as the fill, and the pixel that stands out most from it as the text.
inline double RenderedCaptionContrast(QWidget *widget, QRect area = QRect())
{
    const QImage img = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (area.isNull())
        area = img.rect();
    area &= img.rect();
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[img.pixel(x, y)];
    QRgb fill = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            fill = it.key();
        }
    double ratio = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        ratio = qMax(ratio, ContrastRatio(QColor(it.key()), QColor(fill)));
    return ratio;
}
