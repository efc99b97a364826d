#pragma once

#include <QGraphicsItem>
#include <QPointer>

class Diagram;
class DiagramLine;

// The scene view of a line: its route between the resolved ends, the arrow heads
// and its text at the middle. DiagramScene re-syncs it when the line or a block it
// is joined to changes.
class DiagramLineItem : public QGraphicsItem
{
public:
    enum { Type = UserType + 2 };
    DiagramLineItem(DiagramLine *line, const Diagram *diagram);
    ~DiagramLineItem() override;

    int type() const override { return Type; }
    DiagramLine *line() const { return m_line; }
    void sync();

    QPainterPath route() const { return m_route; }
    QRectF boundingRect() const override { return m_bounds; }
    // The route widened to 6 pixels (or the pen) with the arrow heads, made on first use.
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    QPointer<DiagramLine> m_line;
    const Diagram *m_diagram;
    QPainterPath m_route;
    QPainterPath m_sourceHead;
    QPainterPath m_targetHead;
    // The same as polygons when they are made of straight lines only (drawn much faster).
    QPolygonF m_routePolygon;
    QPolygonF m_sourceHeadPolygon;
    QPolygonF m_targetHeadPolygon;
    mutable QPainterPath m_hitShape;
    mutable bool m_hitShapeReady = false;
    QRectF m_bounds;
};
