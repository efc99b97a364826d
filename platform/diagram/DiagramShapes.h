#pragma once

#include <QBrush>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

// Block shapes as data: each shape name gives an outline for a rectangle, the
// block's default link points (relative to its rectangle, 0..1) and the box its
// text is laid out in. An unknown name draws as a rectangle.
struct DiagramShapeParams
{
    double shaftWidth = 50;   // arrow shapes: shaft thickness, percent of the block's cross size
    double shaftLength = 50;  // arrow shapes: shaft length, percent of the block's length
};

namespace DiagramShapes {

inline constexpr const char *Rectangle = "Rectangle";
inline constexpr const char *Terminal = "Terminal";
inline constexpr const char *Process = "Process";
inline constexpr const char *Decision = "Decision";
inline constexpr const char *Document = "Document";
inline constexpr const char *ManualInput = "ManualInput";
inline constexpr const char *Data = "Data";
inline constexpr const char *Database = "Database";
inline constexpr const char *List = "List";
inline constexpr const char *Comment = "Comment";
inline constexpr const char *Text = "Text";
inline constexpr const char *StandardArrow = "StandardArrow";
inline constexpr const char *DoubleArrow = "DoubleArrow";
inline constexpr const char *QuadArrow = "QuadArrow";
inline constexpr const char *TripleArrow = "TripleArrow";
inline constexpr const char *ChevronArrow = "ChevronArrow";
inline constexpr const char *BlockSingleArrow = "BlockSingleArrow";
inline constexpr const char *BlockDoubleArrow = "BlockDoubleArrow";
inline constexpr const char *CornerSingleArrow = "CornerSingleArrow";
inline constexpr const char *CornerDoubleArrow = "CornerDoubleArrow";

QStringList names();
bool contains(const QString &shape);
QPainterPath path(const QString &shape, const QRectF &rect, const DiagramShapeParams &params = {});
// Extra strokes drawn over the fill without being part of the outline (the list's rows,
// the cylinder's front rim); empty for most shapes.
QPainterPath detail(const QString &shape, const QRectF &rect);
QList<QPointF> linkPoints(const QString &shape);
QRectF textRect(const QString &shape, const QRectF &rect);
// Whether the outline is filled (every shape so far; an open shape would draw its outline only).
bool isFilled(const QString &shape);

} // namespace DiagramShapes
