/*
 * Holds a table of named block shapes. Each entry has a path builder, link points, text margins as
 * fractions of the block's size, and a filled flag. Names are mapped to table positions by a hash
 * built once. An unknown name falls back to the first entry (Rectangle), so path, linkPoints,
 * textRect and isFilled always return something. detail adds extra strokes for the List, Comment
 * and Database shapes.
 */
#include "platform/diagram/DiagramShapes.h"

#include <QHash>
#include <QPolygonF>

#include <cmath>

namespace {

using PathFn = QPainterPath (*)(const QRectF &, const DiagramShapeParams &);

struct ShapeDef
{
    const char *name;
    PathFn path;
    // These are points in unit coordinates, returned as they are by linkPoints.
    QList<QPointF> links;
    QMarginsF textMargins;  // fractions of width/height kept free around the text
    // Every entry in the table sets this to true.
    bool filled;
};

// These are the midpoints of the left, right, top and bottom sides.
const QList<QPointF> kSides = {{0, 0.5}, {1, 0.5}, {0.5, 0}, {0.5, 1}};

QPainterPath polygon(std::initializer_list<QPointF> pts)
{
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(pts)));
    p.closeSubpath();
    return p;
}

QPainterPath rectangle(const QRectF &r, const DiagramShapeParams &)
{
    QPainterPath p;
    p.addRect(r);
    return p;
}

QPainterPath terminal(const QRectF &r, const DiagramShapeParams &)
{
    QPainterPath p;
    // Half the shorter side gives fully round ends. For example, a 100 by 40 rectangle gets radius
    // 20.
    const double radius = std::min(r.width(), r.height()) / 2;
    p.addRoundedRect(r, radius, radius);
    return p;
}

QPainterPath process(const QRectF &r, const DiagramShapeParams &)
{
    QPainterPath p;
    // For example, a 100 by 40 rectangle gets radius 5.
    const double radius = std::min(r.width(), r.height()) / 8;
    p.addRoundedRect(r, radius, radius);
    return p;
}

QPainterPath decision(const QRectF &r, const DiagramShapeParams &)
{
    const QPointF c = r.center();
    // This is a diamond through the midpoints of the four edges.
    return polygon({{c.x(), r.top()}, {r.right(), c.y()}, {c.x(), r.bottom()}, {r.left(), c.y()}});
}

QPainterPath document(const QRectF &r, const DiagramShapeParams &)
{
    // A rectangle whose base is one wave: down on the left half, up on the right.
    const double wave = r.height() / 8;
    const double base = r.bottom() - wave;
    QPainterPath p(r.topLeft());
    p.lineTo(r.topRight());
    p.lineTo(r.right(), base);
    // For example, with r = (0,0,80,40), wave is 5 and base is 35, so the curve runs from (80,35)
    // to (0,35) with control points (60,25) and (20,45).
    p.cubicTo(QPointF(r.left() + r.width() * 0.75, base - 2 * wave),
              QPointF(r.left() + r.width() * 0.25, base + 2 * wave), QPointF(r.left(), base));
    p.closeSubpath();
    return p;
}

QPainterPath manualInput(const QRectF &r, const DiagramShapeParams &)
{
    const double slope = r.height() / 4;
    // The top-left corner is lowered by a quarter of the height, so the top edge slopes up towards
    // the right.
    return polygon({{r.left(), r.top() + slope}, r.topRight(), r.bottomRight(), r.bottomLeft()});
}

QPainterPath data(const QRectF &r, const DiagramShapeParams &)
{
    // For example, a 100 by 40 block gets a slant of min(25, 20) = 20.
    const double slant = std::min(r.width() / 4, r.height() / 2);
    return polygon({{r.left() + slant, r.top()}, r.topRight(), {r.right() - slant, r.bottom()}, r.bottomLeft()});
}

QPainterPath database(const QRectF &r, const DiagramShapeParams &)
{
    const double rim = std::min(r.height() / 4, r.width() / 3);
    QPainterPath p(QPointF(r.left(), r.top() + rim / 2));
    // Qt measures angles counter-clockwise from 3 o'clock, so sweeping -180 from 180 goes over the
    // top of the rim ellipse. The second arc, from 0, goes under the bottom.
    p.arcTo(QRectF(r.left(), r.top(), r.width(), rim), 180, -180);
    p.lineTo(r.right(), r.bottom() - rim / 2);
    p.arcTo(QRectF(r.left(), r.bottom() - rim, r.width(), rim), 0, -180);
    p.closeSubpath();
    return p;
}

// A comment is a note: its area takes the colour, its left edge the bracket (detail).
QPainterPath commentBracket(const QRectF &r)
{
    // For example, a width of 40 gives an arm of 8, and widths of 60 or more give 12. The path is
    // left open, so it strokes as a bracket.
    const double arm = std::min(r.width() / 5, 12.0);
    QPainterPath p(QPointF(r.left() + arm, r.top()));
    p.lineTo(r.topLeft());
    p.lineTo(r.bottomLeft());
    p.lineTo(r.left() + arm, r.bottom());
    return p;
}

// Arrow shapes point right and are written in unit coordinates (0..1 across the
// block's width and height): s is the shaft's half thickness, h the head length.
QPainterPath unitPolygon(const QRectF &r, const QList<QPointF> &unit)
{
    QPolygonF poly;
    poly.reserve(unit.size());
    for (const QPointF &u : unit)
        poly << QPointF(r.left() + u.x() * r.width(), r.top() + u.y() * r.height());
    QPainterPath p;
    p.addPolygon(poly);
    p.closeSubpath();
    return p;
}

double halfShaft(const DiagramShapeParams &p) { return std::clamp(p.shaftWidth, 1.0, 100.0) / 200; }
double headAt(const DiagramShapeParams &p) { return std::clamp(p.shaftLength, 0.0, 100.0) / 100; }

QPainterPath standardArrow(const QRectF &r, const DiagramShapeParams &p)
{
    const double s = halfShaft(p), h = headAt(p);
    // The shaft runs from x = 0 to h, and the head spans the full height from h to the point at x
    // = 1.
    return unitPolygon(r, {{0, 0.5 - s}, {h, 0.5 - s}, {h, 0}, {1, 0.5}, {h, 1}, {h, 0.5 + s}, {0, 0.5 + s}});
}

QPainterPath doubleArrow(const QRectF &r, const DiagramShapeParams &p)
{
    // Head length is fixed at 0.3 at each end. Only the shaft thickness follows the parameters.
    const double s = halfShaft(p), h = 0.3;
    return unitPolygon(r, {{0, 0.5}, {h, 0}, {h, 0.5 - s}, {1 - h, 0.5 - s}, {1 - h, 0}, {1, 0.5},
                           {1 - h, 1}, {1 - h, 0.5 + s}, {h, 0.5 + s}, {h, 1}});
}

QPainterPath quadArrow(const QRectF &r, const DiagramShapeParams &p)
{
    // The shaft is half as thick as in the standard arrow. Each head is 0.2 long and flares 0.12
    // beyond the shaft, and a and b are the shaft's edges around the centre.
    const double s = halfShaft(p) / 2, h = 0.2, w = 0.12;
    const double a = 0.5 - s, b = 0.5 + s;
    return unitPolygon(r, {{0, 0.5}, {h, 0.5 - w - s}, {h, a}, {a, a}, {a, h}, {0.5 - w - s, h}, {0.5, 0},
                           {0.5 + w + s, h}, {b, h}, {b, a}, {1 - h, a}, {1 - h, 0.5 - w - s}, {1, 0.5},
                           {1 - h, 0.5 + w + s}, {1 - h, b}, {b, b}, {b, 1 - h}, {0.5 + w + s, 1 - h},
                           {0.5, 1}, {0.5 - w - s, 1 - h}, {a, 1 - h}, {a, b}, {h, b}, {h, 0.5 + w + s}});
}

QPainterPath tripleArrow(const QRectF &r, const DiagramShapeParams &p)
{
    // Left, right and up from a shaft along the bottom half.
    const double s = halfShaft(p) / 2, h = 0.2, w = 0.12, y = 0.7;
    const double a = 0.5 - s, b = 0.5 + s;
    return unitPolygon(r, {{0, y}, {h, y - w - s}, {h, y - s}, {a, y - s}, {a, h}, {0.5 - w - s, h}, {0.5, 0},
                           {0.5 + w + s, h}, {b, h}, {b, y - s}, {1 - h, y - s}, {1 - h, y - w - s}, {1, y},
                           {1 - h, y + w + s}, {1 - h, y + s}, {h, y + s}, {h, y + w + s}});
}

QPainterPath chevronArrow(const QRectF &r, const DiagramShapeParams &p)
{
    // shaftLength: depth of the notch and of the point; shaftWidth: thickness (100 fills the block).
    const double d = std::clamp(headAt(p), 0.0, 0.9), t = (1 - 2 * halfShaft(p)) / 2;
    return unitPolygon(r, {{0, t}, {1 - d, t}, {1, 0.5}, {1 - d, 1 - t}, {0, 1 - t}, {d, 0.5}});
}

QPainterPath blockSingleArrow(const QRectF &r, const DiagramShapeParams &p)
{
    // A box with an arrow leaving its right side.
    const double s = halfShaft(p) / 2, box = 0.55, h = 0.8;
    // The box takes the left 0.55 of the width. The head starts at 0.8 and spans 0.25 to 0.75 of
    // the height.
    return unitPolygon(r, {{0, 0}, {box, 0}, {box, 0.5 - s}, {h, 0.5 - s}, {h, 0.25}, {1, 0.5}, {h, 0.75},
                           {h, 0.5 + s}, {box, 0.5 + s}, {box, 1}, {0, 1}});
}

QPainterPath blockDoubleArrow(const QRectF &r, const DiagramShapeParams &p)
{
    // A box in the middle with arrows leaving both sides.
    const double s = halfShaft(p) / 2, l = 0.3, rr = 0.7, h = 0.12;
    // The box spans 0.3 to 0.7 of the width, and each head is 0.12 long.
    return unitPolygon(r, {{0, 0.5}, {h, 0.25}, {h, 0.5 - s}, {l, 0.5 - s}, {l, 0}, {rr, 0}, {rr, 0.5 - s},
                           {1 - h, 0.5 - s}, {1 - h, 0.25}, {1, 0.5}, {1 - h, 0.75}, {1 - h, 0.5 + s},
                           {rr, 0.5 + s}, {rr, 1}, {l, 1}, {l, 0.5 + s}, {h, 0.5 + s}, {h, 0.75}});
}

QPainterPath cornerSingleArrow(const QRectF &r, const DiagramShapeParams &p)
{
    // Up the left side, then right to a head.
    const double t = halfShaft(p), h = 0.3;
    const double top = 0.5 - t, bottom = 0.5 + t;
    // The vertical leg is 2t wide from the left edge, the same thickness as the horizontal shaft
    // at 0.5 ± t.
    return unitPolygon(r, {{0, 1}, {0, top}, {1 - h, top}, {1 - h, 0}, {1, 0.5}, {1 - h, 1}, {1 - h, bottom},
                           {2 * t, bottom}, {2 * t, 1}});
}

QPainterPath cornerDoubleArrow(const QRectF &r, const DiagramShapeParams &p)
{
    // A bent arrow with a head at both ends: up from the bottom, then right.
    const double t = halfShaft(p) / 2, h = 0.3;
    // Both shafts are centred on the 0.3 lines, and each head is 0.3 long.
    const double top = 0.3 - t, bottom = 0.3 + t, left = 0.3 - t, right = 0.3 + t;
    return unitPolygon(r, {{0.3, 1}, {0, 1 - h}, {left, 1 - h}, {left, top}, {1 - h, top}, {1 - h, 0},
                           {1, 0.3}, {1 - h, 0.6}, {1 - h, bottom}, {right, bottom}, {right, 1 - h}, {0.6, 1 - h}});
}

const QList<ShapeDef> &table()
{
    // Table order is the order names() reports, and the first entry is find's fallback. Margins
    // are left, top, right, bottom: for Decision, a 100 by 40 block gets a 50 by 20 text area.
    // List, Comment and Text reuse the rectangle outline and differ only in links, margins and
    // detail.
    static const QList<ShapeDef> shapes = {
        {DiagramShapes::Rectangle, rectangle, kSides, {0.05, 0.05, 0.05, 0.05}, true},
        {DiagramShapes::Terminal, terminal, kSides, {0.15, 0.1, 0.15, 0.1}, true},
        {DiagramShapes::Process, process, kSides, {0.08, 0.08, 0.08, 0.08}, true},
        {DiagramShapes::Decision, decision, {{0, 0.5}, {1, 0.5}, {0.5, 0}, {0.5, 1}}, {0.25, 0.25, 0.25, 0.25}, true},
        {DiagramShapes::Document, document, {{0, 0.5}, {1, 0.5}, {0.5, 0}, {0.5, 0.9}}, {0.05, 0.05, 0.05, 0.2}, true},
        {DiagramShapes::ManualInput, manualInput, {{0, 0.6}, {1, 0.5}, {0.5, 0.125}, {0.5, 1}}, {0.05, 0.25, 0.05, 0.05}, true},
        {DiagramShapes::Data, data, {{0.125, 0.5}, {0.875, 0.5}, {0.5, 0}, {0.5, 1}}, {0.25, 0.05, 0.25, 0.05}, true},
        {DiagramShapes::Database, database, kSides, {0.05, 0.25, 0.05, 0.1}, true},
        {DiagramShapes::List, rectangle, kSides, {0.05, 0.02, 0.05, 0.02}, true},
        {DiagramShapes::Comment, rectangle, {{0, 0.5}}, {0.1, 0.05, 0.02, 0.05}, true},
        {DiagramShapes::Text, rectangle, kSides, {0, 0, 0, 0}, true},
        {DiagramShapes::StandardArrow, standardArrow, {{0, 0.5}, {1, 0.5}}, {0.05, 0.3, 0.3, 0.3}, true},
        {DiagramShapes::DoubleArrow, doubleArrow, {{0, 0.5}, {1, 0.5}}, {0.3, 0.3, 0.3, 0.3}, true},
        {DiagramShapes::QuadArrow, quadArrow, {{0, 0.5}, {1, 0.5}, {0.5, 0}, {0.5, 1}}, {0.4, 0.4, 0.4, 0.4}, true},
        {DiagramShapes::TripleArrow, tripleArrow, {{0, 0.7}, {1, 0.7}, {0.5, 0}}, {0.3, 0.6, 0.3, 0.2}, true},
        {DiagramShapes::ChevronArrow, chevronArrow, {{0.4, 0.5}, {1, 0.5}}, {0.4, 0.1, 0.3, 0.1}, true},
        {DiagramShapes::BlockSingleArrow, blockSingleArrow, {{0, 0.5}, {1, 0.5}}, {0.05, 0.1, 0.5, 0.1}, true},
        {DiagramShapes::BlockDoubleArrow, blockDoubleArrow, {{0, 0.5}, {1, 0.5}}, {0.3, 0.1, 0.3, 0.1}, true},
        {DiagramShapes::CornerSingleArrow, cornerSingleArrow, {{0.5, 1}, {1, 0.5}}, {0.3, 0.3, 0.3, 0.3}, true},
        {DiagramShapes::CornerDoubleArrow, cornerDoubleArrow, {{0.3, 1}, {1, 0.3}}, {0.35, 0.35, 0.35, 0.35}, true},
    };
    return shapes;
}

const ShapeDef &find(const QString &shape)
{
    // The static hash is built once, on first use, from the table's names.
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> h;
        for (qsizetype i = 0; i < table().size(); ++i)
            h.insert(QString::fromLatin1(table().at(i).name), i);
        return h;
    }();
    // An unknown or empty name gives index 0.
    return table().at(index.value(shape, 0));
}

} // namespace

namespace DiagramShapes {

QStringList names()
{
    QStringList out;
    // Names come out in table order.
    for (const ShapeDef &d : table())
        out << QString::fromLatin1(d.name);
    return out;
}

bool contains(const QString &shape)
{
    // The name list is rebuilt and scanned on every call.
    return names().contains(shape);
}

QPainterPath path(const QString &shape, const QRectF &rect, const DiagramShapeParams &params)
{
    // An unknown shape gets the first entry's rectangle outline.
    return find(shape).path(rect, params);
}

QPainterPath detail(const QString &shape, const QRectF &r)
{
    QPainterPath p;
    if (shape == QLatin1String(List)) {
        const double row = 16;
        // Rows are 16 pixels apart and stop within half a row of the bottom. For example, a block
        // with top 0 and height 50 gets lines at y = 16 and 32, since 48 is not below 42.
        for (double y = r.top() + row; y < r.bottom() - row / 2; y += row) {
            p.moveTo(r.left(), y);
            p.lineTo(r.right(), y);
        }
    } else if (shape == QLatin1String(Comment)) {
        p = commentBracket(r);
    } else if (shape == QLatin1String(Database)) {
        // This uses the same rim height as database(), so the arc drawn here, from 180 sweeping
        // +180 under the top ellipse, meets the outline.
        const double rim = std::min(r.height() / 4, r.width() / 3);
        p.moveTo(r.left(), r.top() + rim / 2);
        p.arcTo(QRectF(r.left(), r.top(), r.width(), rim), 180, 180);
    }
    // Every other shape gets an empty detail path.
    return p;
}

QList<QPointF> linkPoints(const QString &shape)
{
    // An unknown shape returns the first entry's side midpoints.
    return find(shape).links;
}

QRectF textRect(const QString &shape, const QRectF &rect)
{
    const QMarginsF m = find(shape).textMargins;
    // Each margin is scaled by the block's own size. For example, Terminal on a 200 by 50 block
    // leaves 30 left and right and 5 top and bottom.
    return rect.adjusted(m.left() * rect.width(), m.top() * rect.height(), -m.right() * rect.width(),
                         -m.bottom() * rect.height());
}

bool isFilled(const QString &shape)
{
    // This is true for every shape in the table.
    return find(shape).filled;
}

} // namespace DiagramShapes
