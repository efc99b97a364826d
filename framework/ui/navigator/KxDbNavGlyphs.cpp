/*
 * Paints the navigator's built-in button glyphs and looks up their captions.
 * KxnDBNavBuiltInCaption scans the caption table for a case-insensitive name match.
 * KxnDBNavBuiltInGlyph upper-cases the name and first checks a static cache keyed by name and ARGB
 * colour. On a miss it paints into a transparent 16 x 16 pixmap through drawNavGlyph, which picks
 * the shapes by exact upper-case name. An unknown name yields an empty caption or a null pixmap,
 * and the null pixmap is never cached.
 */
#include "framework/ui/navigator/KxDbNavGlyphs.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

struct NavGlyphCaption
{
    const char *name;
    const char *caption;
};

const NavGlyphCaption kNavGlyphCaptions[] = {
    {"SEARCH", "查询"},   {"LEFTEST", "首笔"}, {"LEFT", "上笔"},   {"RIGHT", "下笔"},   {"RIGHTEST", "末笔"},
    {"NEW", "新增"},      {"CLONE", "复制"},   {"EDIT", "修改"},   {"DELETE", "删除"},  {"PRINT", "打印"},
    {"RELATION", "抛转"}, {"POST", "存档"},    {"CANCEL", "取消"}, {"CATCH", "带回"},   {"CLOSE", "关闭"},
};

// Fills a triangular head at tip, pointing away from from. Two 4-pixel wings leave tip at ±35°
// around the line back to from, using the brush the caller set. For tip (14.5, 5) and from (2, 5),
// the back angle is 180°, so the wings end near (11.2, 7.3) and (11.2, 2.7).
void navGlyphArrowHead(QPainter &p, QPointF tip, QPointF from)
{
    const QLineF back(tip, from);
    QLineF a = back;
    a.setLength(4);
    a.setAngle(back.angle() + 35);
    QLineF b = back;
    b.setLength(4);
    b.setAngle(back.angle() - 35);
    p.drawPolygon(QPolygonF({tip, a.p2(), b.p2()}));
}

// Draws one glyph in a 16 x 16 box; false for an unknown name.
bool drawNavGlyph(QPainter &p, const QString &name, const QColor &c)
{
    QPen pen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Fills with the glyph colour only for this polygon, then drops the brush so later outlines
    // stay hollow.
    const auto triangle = [&p, &c](QPointF a, QPointF b, QPointF t) {
        p.setBrush(c);
        p.drawPolygon(QPolygonF({a, b, t}));
        p.setBrush(Qt::NoBrush);
    };
    if (name == QLatin1String("SEARCH")) {
        p.drawEllipse(QPointF(6.5, 6.5), 4.3, 4.3);
        p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.8, 9.8), QPointF(14, 14));
    } else if (name == QLatin1String("LEFTEST")) {
        p.drawLine(QPointF(3, 3), QPointF(3, 13));
        triangle({13, 3}, {13, 13}, {5, 8});
    } else if (name == QLatin1String("LEFT")) {
        triangle({11.5, 3}, {11.5, 13}, {4, 8});
    } else if (name == QLatin1String("RIGHT")) {
        triangle({4.5, 3}, {4.5, 13}, {12, 8});
    } else if (name == QLatin1String("RIGHTEST")) {
        triangle({3, 3}, {3, 13}, {11, 8});
        p.drawLine(QPointF(13, 3), QPointF(13, 13));
    } else if (name == QLatin1String("NEW")) {
        // One polyline traces the page outline from the fold's corner and then the fold itself, so
        // the dog-ear needs no second path.
        p.drawPolyline(QPolygonF({{10, 1.5}, {3, 1.5}, {3, 14.5}, {13, 14.5}, {13, 4.5}, {10, 1.5}, {10, 4.5}, {13, 4.5}}));
        p.drawLine(QPointF(8, 7.5), QPointF(8, 12.5));
        p.drawLine(QPointF(5.5, 10), QPointF(10.5, 10));
    } else if (name == QLatin1String("CLONE")) {
        p.drawRect(QRectF(1.5, 1.5, 8.5, 9.5));
        // The front sheet gets a translucent fill (alpha 70), so the back sheet's outline still
        // shows through the overlap.
        p.setBrush(QColor(c.red(), c.green(), c.blue(), 70));
        p.drawRect(QRectF(6, 5, 8.5, 9.5));
    } else if (name == QLatin1String("EDIT")) {
        QPainterPath pencil;
        pencil.moveTo(2.5, 13.5);
        pencil.lineTo(3.5, 10);
        pencil.lineTo(11, 2.5);
        pencil.lineTo(13.5, 5);
        pencil.lineTo(6, 12.5);
        pencil.closeSubpath();
        p.drawPath(pencil);
        p.drawLine(QPointF(3.5, 10), QPointF(6, 12.5));
    } else if (name == QLatin1String("DELETE")) {
        p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    } else if (name == QLatin1String("PRINT")) {
        p.drawRect(QRectF(4.5, 1.5, 7, 4));
        p.drawRect(QRectF(1.5, 5.5, 13, 6));
        // The almost opaque white paper is drawn last, so it hides the printer body's lower edge
        // where they overlap.
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
    } else if (name == QLatin1String("RELATION")) {
        p.setBrush(c);
        p.drawLine(QPointF(2, 5), QPointF(12, 5));
        navGlyphArrowHead(p, {14.5, 5}, {2, 5});
        p.drawLine(QPointF(14, 11), QPointF(4, 11));
        navGlyphArrowHead(p, {1.5, 11}, {14, 11});
    } else if (name == QLatin1String("POST")) {
        p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}}));
    } else if (name == QLatin1String("CANCEL")) {
        p.drawPolyline(QPolygonF({{12.5, 13}, {12.5, 7}, {5, 7}}));
        p.setBrush(c);
        navGlyphArrowHead(p, {2.5, 7}, {12.5, 7});
    } else if (name == QLatin1String("CATCH")) {
        p.drawLine(QPointF(8, 1.5), QPointF(8, 8.5));
        p.setBrush(c);
        navGlyphArrowHead(p, {8, 11}, {8, 1.5});
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{2, 10}, {2, 14.5}, {14, 14.5}, {14, 10}}));
    } else if (name == QLatin1String("CLOSE")) {
        p.drawPolyline(QPolygonF({{9.5, 4}, {9.5, 1.5}, {2, 1.5}, {2, 14.5}, {9.5, 14.5}, {9.5, 12}}));
        p.drawLine(QPointF(6, 8), QPointF(12, 8));
        p.setBrush(c);
        navGlyphArrowHead(p, {15, 8}, {6, 8});
    } else {
        // Nothing is drawn for an unknown name; the caller discards the pixmap.
        return false;
    }
    return true;
}

} // namespace

QString KxnDBNavBuiltInCaption(const QString &name)
{
    for (const NavGlyphCaption &g : kNavGlyphCaptions)
        if (name.compare(QLatin1String(g.name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(g.caption);
    return {};
}

QPixmap KxnDBNavBuiltInGlyph(const QString &name, const QColor &colour)
{
    // Entries are never removed, so one pixmap is kept for each name and colour pair ever asked
    // for. For example, "EDIT" in opaque black is stored under "EDIT|#ff000000".
    static QHash<QString, QPixmap> cache;
    const QString upper = name.toUpper();
    const QString key = upper + u'|' + colour.name(QColor::HexArgb);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    {
        QPainter p(&glyph);
        p.setRenderHint(QPainter::Antialiasing);
        // The early return skips the cache insert, so an unknown name is tried again on every
        // call.
        if (!drawNavGlyph(p, upper, colour))
            return {};
    }
    cache.insert(key, glyph);
    return glyph;
}
