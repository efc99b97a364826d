/*
 * Declares the block model: every stored setting is exposed as a Q_PROPERTY under a capitalised
 * name, read and written through the accessors. Geometry is a rectangle plus a rotation angle in
 * degrees about its centre. The shape name picks the outline from DiagramShapes, and shapeParams
 * is the hook a subclass overrides to feed extra outline parameters. Link points live in
 * coordinates relative to the rectangle, so they follow any move or resize.
 */
#pragma once

#include "platform/diagram/DiagramControl.h"
#include "platform/diagram/DiagramShapes.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>

// A block: a shape (by name, see DiagramShapes) in a rectangle, filled with a colour
// or a gradient, outlined with a pen, with an offset shadow, text and link points
// where lines attach.
class DiagramBlock : public DiagramControl
{
    Q_OBJECT
    Q_PROPERTY(double Left READ left WRITE setLeft)
    Q_PROPERTY(double Top READ top WRITE setTop)
    Q_PROPERTY(double Width READ width WRITE setWidth)
    Q_PROPERTY(double Height READ height WRITE setHeight)
    Q_PROPERTY(double Angle READ angle WRITE setAngle)
    Q_PROPERTY(Restrictions Restrictions READ restrictions WRITE setRestrictions)
    Q_PROPERTY(QString Shape READ shape WRITE setShape)
    Q_PROPERTY(QString Strings READ strings WRITE setStrings)
    Q_PROPERTY(TextAlignment Alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(QColor FontColor READ fontColor WRITE setFontColor)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(bool Transparent READ isTransparent WRITE setTransparent)
    Q_PROPERTY(bool GradientVisible READ gradientVisible WRITE setGradientVisible)
    Q_PROPERTY(QColor GradientStartColor READ gradientStartColor WRITE setGradientStartColor)
    Q_PROPERTY(QColor GradientEndColor READ gradientEndColor WRITE setGradientEndColor)
    Q_PROPERTY(GradientDirection GradientDirection READ gradientDirection WRITE setGradientDirection)
    Q_PROPERTY(bool ShadowVisible READ shadowVisible WRITE setShadowVisible)
    Q_PROPERTY(int ShadowOffsetX READ shadowOffsetX WRITE setShadowOffsetX)
    Q_PROPERTY(int ShadowOffsetY READ shadowOffsetY WRITE setShadowOffsetY)
    Q_PROPERTY(QColor ShadowColor READ shadowColor WRITE setShadowColor)
    Q_PROPERTY(QColor PenColor READ penColor WRITE setPenColor)
    Q_PROPERTY(int PenWidth READ penWidth WRITE setPenWidth)
    Q_PROPERTY(DiagramControl::PenStyle PenStyle READ penStyle WRITE setPenStyle)
    Q_PROPERTY(QColor SelColor READ selColor WRITE setSelColor)
    Q_PROPERTY(QList<QPointF> LinkPoints READ linkPoints WRITE setLinkPoints)
public:
    // Bit values, combined in Restrictions. Here crNoRotation makes setAngle refuse a new angle,
    // and the block's item turns crNoSelect into an unselectable item.
    enum Restriction { crNoMove = 1, crNoResize = 2, crNoRotation = 4, crNoSelect = 8 };
    // Q_DECLARE_FLAGS gives the QFlags type that the property and testFlag use.
    Q_DECLARE_FLAGS(Restrictions, Restriction)
    Q_FLAG(Restrictions)
    enum TextAlignment { taLeftJustify, taRightJustify, taCenter };
    // Sets the horizontal alignment of the text; the item always centres the text vertically in
    // its text box.
    Q_ENUM(TextAlignment)
    // Out-in: the start colour at the edge, the end colour in the middle (radially, or
    // mirrored across the horizontal or vertical middle line).
    enum GradientDirection { gdTopBottom, gdBottomTop, gdLeftRight, gdRightLeft, gdOutIn, gdHorzOutIn, gdVertOutIn };
    // The linear directions name first the edge where the start colour sits; for example,
    // gdBottomTop runs from the start colour at the bottom to the end colour at the top.
    Q_ENUM(GradientDirection)

    Q_INVOKABLE explicit DiagramBlock(QObject *parent = nullptr);
    ~DiagramBlock() override;

    double left() const { return m_rect.left(); }
    void setLeft(double v);
    double top() const { return m_rect.top(); }
    void setTop(double v);
    double width() const { return m_rect.width(); }
    void setWidth(double v);
    double height() const { return m_rect.height(); }
    void setHeight(double v);
    QRectF rect() const { return m_rect; }
    void setRect(const QRectF &r);
    double angle() const { return m_angle; }
    // Refused (false) while crNoRotation is set.
    bool setAngle(double degrees);
    Restrictions restrictions() const { return m_restrictions; }
    // Setting crNoRotation does not reset an angle already set.
    void setRestrictions(Restrictions r);
    QString shape() const { return m_shape; }
    // Link points follow the new shape only while they equal the old shape's defaults.
    void setShape(const QString &s);
    QString strings() const { return m_strings; }
    // Text drawn in the block; the item starts a new line at each line feed.
    void setStrings(const QString &s);
    TextAlignment alignment() const { return m_alignment; }
    void setAlignment(TextAlignment a);
    QFont font() const { return m_font; }
    void setFont(const QFont &f);
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &c);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    bool isTransparent() const { return m_transparent; }
    void setTransparent(bool on);
    bool gradientVisible() const { return m_gradientVisible; }
    void setGradientVisible(bool on);
    QColor gradientStartColor() const { return m_gradientStart; }
    void setGradientStartColor(const QColor &c);
    QColor gradientEndColor() const { return m_gradientEnd; }
    void setGradientEndColor(const QColor &c);
    GradientDirection gradientDirection() const { return m_gradientDirection; }
    void setGradientDirection(GradientDirection d);
    bool shadowVisible() const { return m_shadowVisible; }
    void setShadowVisible(bool on);
    int shadowOffsetX() const { return m_shadowDx; }
    void setShadowOffsetX(int v);
    int shadowOffsetY() const { return m_shadowDy; }
    void setShadowOffsetY(int v);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &c);
    QColor penColor() const { return m_penColor; }
    void setPenColor(const QColor &c);
    int penWidth() const { return m_penWidth; }
    // Clamped at zero, and zero draws no outline.
    void setPenWidth(int w);
    PenStyle penStyle() const { return m_penStyle; }
    void setPenStyle(PenStyle s);
    QColor selColor() const { return m_selColor; }
    void setSelColor(const QColor &c);
    // Relative to the block's rectangle (0..1); by default the shape's own.
    QList<QPointF> linkPoints() const { return m_linkPoints; }
    // Any values are stored; outside 0..1 a point lies beyond the rectangle.
    void setLinkPoints(const QList<QPointF> &points);

    // Shape parameters for the outline (arrow blocks override).
    virtual DiagramShapeParams shapeParams() const { return {}; }
    // The outline in diagram coordinates before rotation.
    QPainterPath outline() const;
    // Link point `index` in diagram coordinates (rotation applied); the centre for an
    // index out of range.
    QPointF linkPointPos(int index) const;
    // The fill brush for the current colours and gradient over `r`.
    QBrush fillBrush(const QRectF &r) const;

private:
    // Defaults to 100 by 60 at the origin; only setWidth and setHeight keep the size non-negative.
    QRectF m_rect{0, 0, 100, 60};
    // In degrees, about the rectangle's centre; the item rotates about the same point.
    double m_angle = 0;
    Restrictions m_restrictions;
    // Must stay declared before m_linkPoints, because the constructor initialises the link points
    // from it.
    QString m_shape = QString::fromLatin1(DiagramShapes::Rectangle);
    QString m_strings;
    TextAlignment m_alignment = taCenter;
    QFont m_font;
    QColor m_fontColor{Qt::black};
    QColor m_color{Qt::white};
    // When set, fillBrush gives no brush and the item draws no shadow.
    bool m_transparent = false;
    bool m_gradientVisible = false;
    // Both gradient ends start white, so turning the gradient on without choosing colours still
    // paints plain white.
    QColor m_gradientStart{Qt::white};
    QColor m_gradientEnd{Qt::white};
    GradientDirection m_gradientDirection = gdTopBottom;
    bool m_shadowVisible = false;
    // Shadow offset in diagram units; the item adds it to its bounds while the shadow is visible.
    int m_shadowDx = 3;
    int m_shadowDy = 3;
    QColor m_shadowColor{Qt::gray};
    QColor m_penColor{Qt::black};
    int m_penWidth = 1;
    PenStyle m_penStyle = psSolid;
    // Colour of the dashed frame the item draws around a selected block.
    QColor m_selColor{Qt::blue};
    // Filled from the default shape in the constructor.
    QList<QPointF> m_linkPoints;
};

// Lets Restriction values be combined with | into Restrictions outside the class.
Q_DECLARE_OPERATORS_FOR_FLAGS(DiagramBlock::Restrictions)
