#pragma once

#include "framework/core/boxes/KxColorUtil.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QWidget>

// The colours of a rendered area, counted by pixel.
inline QHash<QRgb, int> RenderedColourCounts(QWidget *widget, QRect area = QRect())
{
    const QImage img = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (area.isNull())
        area = img.rect();
    area &= img.rect();
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[img.pixel(x, y)];
    return counts;
}

// The fill of a rendered area: its most frequent colour.
inline QColor RenderedFill(const QHash<QRgb, int> &counts)
{
    QRgb fill = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            fill = it.key();
        }
    return QColor(fill);
}

inline QColor RenderedFill(QWidget *widget, QRect area = QRect())
{
    return RenderedFill(RenderedColourCounts(widget, area));
}

// Contrast as a person sees it: the widget is rendered, its most frequent colour in the
// area is taken as the fill, and the pixel that stands out most from it as the text.
inline double RenderedCaptionContrast(QWidget *widget, QRect area = QRect())
{
    const QHash<QRgb, int> counts = RenderedColourCounts(widget, area);
    const QColor fill = RenderedFill(counts);
    double ratio = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        ratio = qMax(ratio, ContrastRatio(QColor(it.key()), fill));
    return ratio;
}
