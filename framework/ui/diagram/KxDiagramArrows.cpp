/*
 * Defines the arrow block classes that a diagram offers under one category. Each constructor fixes
 * the arrow's shape, and the rest of the look is set only when InitStyle is written, through the
 * virtual applyInitStyle. The base version reads the gradient direction from the virtual
 * initGradientDirection, sets the colours, applies the shared block style from KxnDgmBlockBase,
 * and then allows rotation again. The chevron adds its shaft size after the base style.
 * RegisterKxDiagramArrows makes all nine classes known to a DiagramRegistry.
 */
#include "framework/ui/diagram/KxDiagramArrows.h"

#include "framework/ui/diagram/KxDiagramBlocks.h"
#include "platform/diagram/DiagramRegistry.h"
#include "platform/vcl/TColor.h"

KxnDgmArrowBlockBase::KxnDgmArrowBlockBase(QObject *parent)
    : DiagramArrowBlock(parent)
{
}

// The written value is ignored, so writing true or false both apply the style.
void KxnDgmArrowBlockBase::setInitStyle(bool)
{
    applyInitStyle();
}

void KxnDgmArrowBlockBase::applyInitStyle()
{
    // This virtual call lets each class choose its own direction: the double, triple and quad
    // arrows give gdOutIn, the block double arrow gives gdVertOutIn, and the others keep
    // gdRightLeft.
    setGradientDirection(initGradientDirection());
    setGradientStartColor(TColorToQColor(clSilver));
    setGradientEndColor(TColorToQColor(clWhite));
    setFontColor(TColorToQColor(clTeal));
    // The common style copies the gradient start colour into the selection colour, so the gradient
    // colours must already be set above.
    KxnDgmBlockBase::applyCommonBlockStyle(*this);
    // This must come after the common style, which adds crNoRotation; clearing only that bit keeps
    // every other restriction and leaves arrows rotatable.
    setRestrictions(restrictions() & ~Restrictions(crNoRotation));
}

KxnDgmStandardArrowBlock::KxnDgmStandardArrowBlock(QObject *parent)
    : KxnDgmArrowBlockBase(parent)
{
    setShape(QString::fromLatin1(DiagramShapes::StandardArrow));
}

KxnDgmDoubleArrowBlock::KxnDgmDoubleArrowBlock(QObject *parent)
    : KxnDgmArrowBlockBase(parent)
{
    setShape(QString::fromLatin1(DiagramShapes::DoubleArrow));
}

KxnDgmQuadArrowBlock::KxnDgmQuadArrowBlock(QObject *parent)
    : KxnDgmArrowBlockBase(parent)
{
    setShape(QString::fromLatin1(DiagramShapes::QuadArrow));
}

KxnDgmTripleArrowBlock::KxnDgmTripleArrowBlock(QObject *parent)
    : KxnDgmArrowBlockBase(parent)
{
    setShape(QString::fromLatin1(DiagramShapes::TripleArrow));
}

KxnDgmChevronArrowBlock::KxnDgmChevronArrowBlock(QObject *parent)
    : KxnDgmArrowBlockBase(parent)
{
    setShape(QString::fromLatin1(DiagramShapes::ChevronArrow));
}

// Runs the base style first, then sets the shaft width and length, which the base style does not
// touch.
void KxnDgmChevronArrowBlock::applyInitStyle()
{
    KxnDgmArrowBlockBase::applyInitStyle();
    setShaftWidth(100);
    setShaftLength(40);
}

KxnDgmBlockSingleArrowBlock::KxnDgmBlockSingleArrowBlock(QObject *parent)
    : KxnDgmArrowBlockBase(parent)
{
    setShape(QString::fromLatin1(DiagramShapes::BlockSingleArrow));
}

KxnDgmBlockDoubleArrowBlock::KxnDgmBlockDoubleArrowBlock(QObject *parent)
    : KxnDgmArrowBlockBase(parent)
{
    setShape(QString::fromLatin1(DiagramShapes::BlockDoubleArrow));
}

KxnDgmCornerSingleArrowBlock::KxnDgmCornerSingleArrowBlock(QObject *parent)
    : KxnDgmArrowBlockBase(parent)
{
    setShape(QString::fromLatin1(DiagramShapes::CornerSingleArrow));
}

KxnDgmCornerDoubleArrowBlock::KxnDgmCornerDoubleArrowBlock(QObject *parent)
    : KxnDgmArrowBlockBase(parent)
{
    setShape(QString::fromLatin1(DiagramShapes::CornerDoubleArrow));
}

// All nine classes share one category string; each class gets its own caption text.
void RegisterKxDiagramArrows(DiagramRegistry &registry)
{
    const QString category = QStringLiteral("KxArrow");
    registry.registerClass<KxnDgmStandardArrowBlock>(QStringLiteral("Standard Arrow"), category);
    registry.registerClass<KxnDgmDoubleArrowBlock>(QStringLiteral("Double Arrow"), category);
    registry.registerClass<KxnDgmQuadArrowBlock>(QStringLiteral("Quad Arrow"), category);
    registry.registerClass<KxnDgmTripleArrowBlock>(QStringLiteral("Triple Arrow"), category);
    registry.registerClass<KxnDgmChevronArrowBlock>(QStringLiteral("Chevron Arrow"), category);
    registry.registerClass<KxnDgmBlockSingleArrowBlock>(QStringLiteral("BlockSingle Arrow"), category);
    registry.registerClass<KxnDgmBlockDoubleArrowBlock>(QStringLiteral("BlockDouble Arrow"), category);
    registry.registerClass<KxnDgmCornerSingleArrowBlock>(QStringLiteral("CornerSingle Arrow"), category);
    registry.registerClass<KxnDgmCornerDoubleArrowBlock>(QStringLiteral("CornerSingle Arrow"), category);
}
