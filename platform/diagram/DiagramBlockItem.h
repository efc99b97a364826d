#pragma once

#include "platform/diagram/DiagramBlockStamps.h"

#include <QBrush>
#include <QGraphicsItem>
#include <QPen>
#include <QPointer>
#include <QStaticText>
#include <QTransform>

class DiagramBlock;

// The scene view of a block: shadow, fill (colour or gradient), outline, text and,
// when selected, a frame in the block's selection colour. It follows the model:
// every change of the block refreshes its geometry before the next paint.
class DiagramBlockItem : public QGraphicsItem
{
public:
    enum { Type = UserType + 1 };
    explicit DiagramBlockItem(DiagramBlock *block);
    ~DiagramBlockItem() override;

    int type() const override { return Type; }
    DiagramBlock *block() const { return m_block; }
    // Takes the block's current geometry and look (called on every change of it).
    void sync();
    // A cursor shown over the block in place of its own, held by the view alone (the
    // block's Cursor is left as it is); 0 shows the block's own again.
    void setViewCursor(int shape);
    // A pen colour drawn in place of the block's own, held by the view alone (a viewer's
    // highlight); an invalid colour draws the block's own again.
    void setViewPenColor(const QColor &color);
    QColor viewPenColor() const { return m_viewPen; }

    QRectF boundingRect() const override { return m_bounds; }
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    // Shadow, fill, outline and detail strokes.
    void paintBody(QPainter *painter) const;
    // What the painter paints, in the item's coordinates, widened by the pen.
    QRectF shownPart(const QPainter *painter) const;
    void makeGeometry() const;
    // The view's cursor when set, else the block's own.
    void applyCursor();
    // The view's pen colour when set, else the block's own.
    QColor penColorShown() const;
    // The body copied from the scene's stamp of blocks that look the same; false when
    // the painter cannot take a copy or the look is new (the caller draws it then).
    bool paintBodyStamped(QPainter *painter);

    QPointer<DiagramBlock> m_block;
    QRectF m_bounds;
    // Made on first use after each change of the block (see makeGeometry).
    mutable QPainterPath m_outline;
    mutable QPainterPath m_detail;
    mutable QPen m_pen;
    mutable QBrush m_brush;
    mutable bool m_geometryReady = false;
    bool m_shadow = false;
    QRectF m_textBox;
    DiagramBlockStamps::Look m_look;   // without the device part
    QStaticText m_text;          // laid out once per change of the block
    bool m_textReady = false;
    QTransform m_textScale;      // the painter's scale the text was laid out for
    bool m_textPrepared = false;
    int m_viewCursor = 0;
    QColor m_viewPen;
};
