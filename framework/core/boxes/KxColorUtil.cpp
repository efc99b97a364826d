/*
 * Paints 3-D frames and etched list items with a QPainter, turning the framework's TColor shades
 * into QColor pens, and picks caption and text colours by contrast ratio. lineTo keeps a current
 * point between calls, so Draw3DFrame chains its four edges from one position. Both
 * readable-colour functions share readableColor, which tries the given colour, then the scheme's
 * caption font colour, then black or white.
 */
#include "framework/core/boxes/KxColorUtil.h"

#include "framework/core/env/KxEnvAccess.h"

#include <QColor>
#include <QListWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Windows LineTo for horizontal and vertical lines: the end point is not drawn.
void lineTo(QPainter &painter, QPoint &pos, QPoint to)
{
    if (pos != to) {
        // Each component is the sign of the distance, so the end point is left out; from (0,5) to
        // (0,0) the step is (0,-1) and the line stops at (0,1).
        const QPoint step((to.x() > pos.x()) - (to.x() < pos.x()), (to.y() > pos.y()) - (to.y() < pos.y()));
        painter.drawLine(pos, to - step);
    }
    // Updated even when nothing is drawn, so the next edge always starts at this target.
    pos = to;
}
} // namespace

void Draw3DFrame(QPainter &painter, int left, int top, int amount, TColor color, int bottom, int right)
{
    const QPen saved = painter.pen();
    QPen pen(TColorToQColor(LightenColor(color, amount)));
    // A zero width is Qt's cosmetic pen: one device pixel wide whatever the painter's transform.
    pen.setWidth(0);
    painter.setPen(pen);
    QPoint pos(left, bottom);
    lineTo(painter, pos, QPoint(left, top));
    lineTo(painter, pos, QPoint(right, top));
    pen.setColor(TColorToQColor(DarkenColor(color, amount)));
    painter.setPen(pen);
    lineTo(painter, pos, QPoint(right, bottom));
    lineTo(painter, pos, QPoint(left, bottom));
    painter.setPen(saved);
}

void DrawEtchedListItem(QPainter &painter, const QString &text, const QRect &rect, TColor background)
{
    const QPen saved = painter.pen();
    // The clip is undone by restore, so it does not reach the etched lines below or the caller.
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    // The text box is inset 2 pixels on the left and 3 at the top, and narrowed by 2 so its right
    // edge stays on the rectangle's.
    painter.drawText(QRect(rect.left() + 2, rect.top() + 3, rect.width() - 2, rect.height() - 3),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();
    QPen pen(TColorToQColor(LightenColor(background, 24)));
    pen.setWidth(0);
    painter.setPen(pen);
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    pen.setColor(TColorToQColor(DarkenColor(background, 24)));
    painter.setPen(pen);
    painter.drawLine(rect.left(), rect.bottom() - 1, rect.right(), rect.bottom() - 1);
    painter.setPen(saved);
}

void DrawEtchedListItem(QPainter &painter, const QListWidget &list, int index, const QRect &rect)
{
    const QListWidgetItem *item = list.item(index);
    if (!item)
        return;
    const QColor back = item->isSelected() ? list.palette().color(QPalette::Highlight)
                                           : list.palette().color(QPalette::Base);
    DrawEtchedListItem(painter, item->text(), rect, QColorToTColor(back));
}

namespace {
double luminance(const QColor &c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        // sRGB channel to linear light: a straight division below 0.04045, the 2.4 power curve
        // above; the weights below give relative luminance.
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = c.toRgb();
    return 0.2126 * lin(rgb.red()) + 0.7152 * lin(rgb.green()) + 0.0722 * lin(rgb.blue());
}
} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The brighter luminance is always divided by the darker, so the order of the arguments does
    // not matter; the 0.05 offsets give 21 for black on white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {
QColor readableColor(const QColor &caption, const QColor &fill, double minimum)
{
    if (ContrastRatio(caption, fill) >= minimum)
        return caption;
    const QColor dark = KxEnv::schemeColor(KxEnv::kxcPrcCapFont);
    if (ContrastRatio(dark, fill) >= minimum)
        return dark;
    const QColor black(0, 0, 0), white(255, 255, 255);
    // On a tie black is chosen.
    return ContrastRatio(black, fill) >= ContrastRatio(white, fill) ? black : white;
}
} // namespace

QColor ReadableCaptionColor(const QColor &caption, const QColor &fill)
{
    return readableColor(caption, fill, kMinCaptionContrast);
}

QColor ReadableTextColor(const QColor &text, const QColor &fill)
{
    return readableColor(text, fill, kMinTextContrast);
}
