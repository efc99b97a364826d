#pragma once

// Colour shading and the framework's etched drawing helpers. The drawing
// routines paint with a QPainter (call them from a paintEvent or a delegate).

#include "framework/core/env/KxColorShade.h"
#include "platform/vcl/TColor.h"

#include <QRect>
#include <QString>

class QColor;
class QPainter;
class QListWidget;

// The contrast ratio of two colours (relative luminance, 1 for equal colours up to 21
// for black on white).
double ContrastRatio(const QColor &a, const QColor &b);
// Below this a caption is hard to read on its fill.
inline constexpr double kMinCaptionContrast = 3.0;
// Text a person has to read (values, tab captions, a box's title and clock) reads at this
// ratio or better on its fill (WCAG AA for normal text).
inline constexpr double kMinTextContrast = 4.5;
// The colour to draw a caption in on the given fill: the configured caption colour when it
// stands out enough, otherwise the scheme's dark caption colour (or, should that not stand
// out either, black or white, whichever reads better).
QColor ReadableCaptionColor(const QColor &caption, const QColor &fill);
// The same rule for text a person has to read: it reads at kMinTextContrast or better.
QColor ReadableTextColor(const QColor &text, const QColor &fill);

// A one-pixel 3D frame: from (left, bottom) up to (left, top) and on to (right, top)
// in the lightened colour, then on to (right, bottom) and back to (left, bottom) in
// the darkened colour. Each line, like a Windows LineTo, stops one pixel short of
// its end point. The painter's pen is restored.
void Draw3DFrame(QPainter &painter, int left, int top, int amount, TColor color, int bottom, int right);

// An etched list item: the text at (left + 2, top + 3) clipped to the rectangle,
// a line along the rectangle's last row in the background colour lightened by 24
// and a line along the row above it darkened by 24. The painter's pen is restored.
void DrawEtchedListItem(QPainter &painter, const QString &text, const QRect &rect, TColor background);
// The same for item `index` of a list widget (its text, the list's base colour,
// or the highlight colour when the item is selected). An index out of range draws nothing.
void DrawEtchedListItem(QPainter &painter, const QListWidget &list, int index, const QRect &rect);
