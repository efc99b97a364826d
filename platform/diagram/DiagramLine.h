#pragma once

#include "platform/diagram/DiagramControl.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPointF>

// A line between two points, each either a link point of a block (named by the
// block's Name and the link point's index) or a free point. The route decides the
// drawing between the ends: straight, orthogonal (side line), through the handle
// points (polyline), a circular arc through the middle handle, or a cubic Bezier
// with the two handles as control points.
class DiagramLine : public DiagramControl
{
    Q_OBJECT
    Q_PROPERTY(LineRoute Route READ route WRITE setRoute)
    Q_PROPERTY(QString SourceBlock READ sourceBlock WRITE setSourceBlock)
    Q_PROPERTY(int SourceLinkIndex READ sourceLinkIndex WRITE setSourceLinkIndex)
    Q_PROPERTY(QString TargetBlock READ targetBlock WRITE setTargetBlock)
    Q_PROPERTY(int TargetLinkIndex READ targetLinkIndex WRITE setTargetLinkIndex)
    Q_PROPERTY(QList<QPointF> Points READ points WRITE setPoints)
    Q_PROPERTY(QColor PenColor READ penColor WRITE setPenColor)
    Q_PROPERTY(int PenWidth READ penWidth WRITE setPenWidth)
    Q_PROPERTY(DiagramControl::PenStyle PenStyle READ penStyle WRITE setPenStyle)
    Q_PROPERTY(QColor SelPenColor READ selPenColor WRITE setSelPenColor)
    Q_PROPERTY(ArrowShape SourceArrow READ sourceArrow WRITE setSourceArrow)
    Q_PROPERTY(int SourceArrowSize READ sourceArrowSize WRITE setSourceArrowSize)
    Q_PROPERTY(QColor SourceArrowColor READ sourceArrowColor WRITE setSourceArrowColor)
    Q_PROPERTY(ArrowShape TargetArrow READ targetArrow WRITE setTargetArrow)
    Q_PROPERTY(int TargetArrowSize READ targetArrowSize WRITE setTargetArrowSize)
    Q_PROPERTY(QColor TargetArrowColor READ targetArrowColor WRITE setTargetArrowColor)
    Q_PROPERTY(QString Strings READ strings WRITE setStrings)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(QColor FontColor READ fontColor WRITE setFontColor)
public:
    enum LineRoute { lrStraight, lrSide, lrPoly, lrArc, lrBezier };
    Q_ENUM(LineRoute)
    enum ArrowShape { ahNone, ahSolidArrow, ahLineArrow, ahDiamond, ahCircle };
    Q_ENUM(ArrowShape)

    Q_INVOKABLE explicit DiagramLine(QObject *parent = nullptr);
    ~DiagramLine() override;

    LineRoute route() const { return m_route; }
    void setRoute(LineRoute r);
    QString sourceBlock() const { return m_sourceBlock; }
    void setSourceBlock(const QString &name);
    int sourceLinkIndex() const { return m_sourceLink; }
    void setSourceLinkIndex(int index);
    QString targetBlock() const { return m_targetBlock; }
    void setTargetBlock(const QString &name);
    int targetLinkIndex() const { return m_targetLink; }
    void setTargetLinkIndex(int index);
    // The handles: the first and last are the free ends (used when an end is not
    // linked), those between are the route's inner handles.
    QList<QPointF> points() const { return m_points; }
    void setPoints(const QList<QPointF> &points);
    QColor penColor() const { return m_penColor; }
    void setPenColor(const QColor &c);
    int penWidth() const { return m_penWidth; }
    void setPenWidth(int w);
    PenStyle penStyle() const { return m_penStyle; }
    void setPenStyle(PenStyle s);
    QColor selPenColor() const { return m_selPenColor; }
    void setSelPenColor(const QColor &c);
    ArrowShape sourceArrow() const { return m_sourceArrow; }
    void setSourceArrow(ArrowShape s);
    int sourceArrowSize() const { return m_sourceArrowSize; }
    void setSourceArrowSize(int s);
    QColor sourceArrowColor() const { return m_sourceArrowColor; }
    void setSourceArrowColor(const QColor &c);
    ArrowShape targetArrow() const { return m_targetArrow; }
    void setTargetArrow(ArrowShape s);
    int targetArrowSize() const { return m_targetArrowSize; }
    void setTargetArrowSize(int s);
    QColor targetArrowColor() const { return m_targetArrowColor; }
    void setTargetArrowColor(const QColor &c);
    QString strings() const { return m_strings; }
    void setStrings(const QString &s);
    QFont font() const { return m_font; }
    void setFont(const QFont &f);
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &c);

    // The route between start and end (the inner handles taken from Points).
    QPainterPath routePath(const QPointF &start, const QPointF &end) const;
    // An arrow head of `shape` and `size` with its tip at `tip`, pointing away from
    // `from`; empty for ahNone or a zero-length direction. ahLineArrow is open (stroke it).
    static QPainterPath arrowHead(ArrowShape shape, int size, const QPointF &tip, const QPointF &from);

private:
    LineRoute m_route = lrStraight;
    QString m_sourceBlock;
    int m_sourceLink = -1;
    QString m_targetBlock;
    int m_targetLink = -1;
    QList<QPointF> m_points{{0, 0}, {100, 0}};
    QColor m_penColor{Qt::black};
    int m_penWidth = 1;
    PenStyle m_penStyle = psSolid;
    QColor m_selPenColor{Qt::blue};
    ArrowShape m_sourceArrow = ahNone;
    int m_sourceArrowSize = 10;
    QColor m_sourceArrowColor{Qt::black};
    ArrowShape m_targetArrow = ahNone;
    int m_targetArrowSize = 10;
    QColor m_targetArrowColor{Qt::black};
    QString m_strings;
    QFont m_font;
    QColor m_fontColor{Qt::black};
};
