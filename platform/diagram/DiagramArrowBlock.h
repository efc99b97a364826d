#pragma once

#include "platform/diagram/DiagramBlock.h"

// A block drawn as a block arrow; the shaft's thickness and length are properties.
class DiagramArrowBlock : public DiagramBlock
{
    Q_OBJECT
    Q_PROPERTY(double ShaftWidth READ shaftWidth WRITE setShaftWidth)
    Q_PROPERTY(double ShaftLength READ shaftLength WRITE setShaftLength)
public:
    Q_INVOKABLE explicit DiagramArrowBlock(QObject *parent = nullptr);
    ~DiagramArrowBlock() override;

    double shaftWidth() const { return m_params.shaftWidth; }
    void setShaftWidth(double percent);
    double shaftLength() const { return m_params.shaftLength; }
    void setShaftLength(double percent);
    DiagramShapeParams shapeParams() const override { return m_params; }

private:
    DiagramShapeParams m_params;
};
