#pragma once
// kx::ShapeObject: the shape add-in ("Shape"): a rectangle, rounded rectangle,
// ellipse, triangle, diamond or one of the two diagonals, drawn with the object's
// frame colour, style and width and filled with its fill colour.

#include "platform/report/model/AddInView.h"
#include "platform/report/objects/ReportObjectKind.h"

namespace kx {

class ShapeView : public AddInView
{
    Q_OBJECT
    Q_PROPERTY(int ShapeType MEMBER m_shapeType)
public:
    enum { Rectangle = 0, RoundRectangle, Ellipse, Triangle, Diamond, DiagonalDown, DiagonalUp };
    explicit ShapeView(QObject *parent = nullptr) : AddInView(QStringLiteral("Shape"), parent) {}
    int shapeType() const { return m_shapeType; }
    void setShapeType(int t) { m_shapeType = t; }

private:
    int m_shapeType = Rectangle;
};

class ShapeObject : public ReportObjectKind
{
public:
    QString kind() const override { return QStringLiteral("Shape"); }
    QString hint() const override { return QStringLiteral("插入图形"); }
    ReportView *create() const override { return new ShapeView; }
    void prepare(ReportView &view, ObjectFillContext &context, QList<PreparedObject> &out) const override;
    void draw(QPainter &painter, const PreparedObject &object) const override;
};

} // namespace kx
