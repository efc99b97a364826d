/*
 * Starts an arrow block with the standard arrow shape and keeps its shaft settings in the params
 * that shapeParams hands to the outline.
 */
#include "platform/diagram/DiagramArrowBlock.h"

DiagramArrowBlock::DiagramArrowBlock(QObject *parent)
    : DiagramBlock(parent)
{
    setShape(QString::fromLatin1(DiagramShapes::StandardArrow));
}

DiagramArrowBlock::~DiagramArrowBlock() = default;

void DiagramArrowBlock::setShaftWidth(double percent) { assign(m_params.shaftWidth, percent); }
void DiagramArrowBlock::setShaftLength(double percent) { assign(m_params.shaftLength, percent); }
