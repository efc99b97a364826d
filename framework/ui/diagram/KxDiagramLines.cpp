/*
 * Defines the framework's connecting lines. Each subclass constructor only chooses a route, and
 * KxnDgmLine keeps DiagramLine's default route. Writing InitStyle runs the shared applyInitStyle,
 * which sets the pen, the selection pen and the arrowheads. RegisterKxDiagramLines makes the five
 * classes known to a DiagramRegistry.
 */
#include "framework/ui/diagram/KxDiagramLines.h"

#include "platform/diagram/DiagramRegistry.h"
#include "platform/vcl/TColor.h"

KxnDgmLineBase::KxnDgmLineBase(QObject *parent)
    : DiagramLine(parent)
{
}

// The value is ignored; any write restyles the line.
void KxnDgmLineBase::setInitStyle(bool)
{
    applyInitStyle();
}

void KxnDgmLineBase::applyInitStyle()
{
    // A single colour is used for the pen and for both arrowhead colours so that they always
    // match.
    const QColor pen = TColorToQColor(4227327);
    setPenWidth(2);
    setPenColor(pen);
    setSelPenColor(TColorToQColor(clRed));
    setSourceArrowColor(pen);
    setTargetArrowColor(pen);
    // The source arrow is cleared and the target arrow is solid, so the arrow points at the target
    // end.
    setSourceArrow(ahNone);
    setTargetArrow(ahSolidArrow);
}

// No route is set here, so this line uses DiagramLine's default route.
KxnDgmLine::KxnDgmLine(QObject *parent)
    : KxnDgmLineBase(parent)
{
}

KxnDgmSideLine::KxnDgmSideLine(QObject *parent)
    : KxnDgmLineBase(parent)
{
    setRoute(lrSide);
}

KxnDgmPolyLine::KxnDgmPolyLine(QObject *parent)
    : KxnDgmLineBase(parent)
{
    setRoute(lrPoly);
}

KxnDgmArc::KxnDgmArc(QObject *parent)
    : KxnDgmLineBase(parent)
{
    setRoute(lrArc);
}

KxnDgmBezier::KxnDgmBezier(QObject *parent)
    : KxnDgmLineBase(parent)
{
    setRoute(lrBezier);
}

void RegisterKxDiagramLines(DiagramRegistry &registry)
{
    const QString category = QStringLiteral("KxLine");
    registry.registerClass<KxnDgmLine>(QStringLiteral("Line"), category);
    registry.registerClass<KxnDgmSideLine>(QStringLiteral("SideLine"), category);
    registry.registerClass<KxnDgmPolyLine>(QStringLiteral("PolyLine"), category);
    registry.registerClass<KxnDgmArc>(QStringLiteral("Arc"), category);
    registry.registerClass<KxnDgmBezier>(QStringLiteral("Bezier"), category);
}
