/*
 * Defines the framework's block classes and the shared styling helpers they use. Most constructors
 * fix a shape, while each class's applyInitStyle, run whenever InitStyle is written, sets its
 * target type, size, gradient and font colour. Many classes finish with applyCommonBlockStyle. The
 * Block, List, Comment and Text classes set their own looks without it. RegisterKxDiagramBlocks
 * makes the thirteen classes known to a DiagramRegistry under one category.
 */
#include "framework/ui/diagram/KxDiagramBlocks.h"

#include "platform/diagram/DiagramRegistry.h"
#include "platform/vcl/TColor.h"

namespace {

// Converts a shape constant to a QString as Latin-1 text.
QString shapeName(const char *name) { return QString::fromLatin1(name); }

// Converts a TColor to a QColor and sets it as the block's font colour.
void fontColorOf(DiagramBlock &b, TColor c) { b.setFontColor(TColorToQColor(c)); }

} // namespace

KxnDgmBlockBase::KxnDgmBlockBase(QObject *parent)
    : DiagramBlock(parent)
{
}

// Any written value triggers the class's style, and the value itself is not kept.
void KxnDgmBlockBase::setInitStyle(bool)
{
    applyInitStyle();
}

void KxnDgmBlockBase::applyCommonBlockStyle(DiagramBlock &b)
{
    // The OR adds crNoRotation and keeps the block's other restrictions.
    b.setRestrictions(b.restrictions() | crNoRotation);
    b.setShadowVisible(true);
    b.setShadowOffsetX(3);
    b.setShadowOffsetY(3);
    b.setShadowColor(TColorToQColor(clSilver));
    b.setGradientVisible(true);
    // This reads the gradient start colour at call time, which is why each caller sets the
    // gradient before calling this helper.
    b.setSelColor(b.gradientStartColor());
    b.setPenWidth(2);
    b.setPenColor(TColorToQColor(clWhite));
}

// startColor is a TColor value passed as a plain int, so TColor constants and raw numbers both
// fit.
void KxnDgmBlockBase::setGradientToWhite(DiagramBlock &b, int startColor)
{
    b.setGradientStartColor(TColorToQColor(startColor));
    b.setGradientEndColor(TColorToQColor(clWhite));
}

KxnDgmTargetBlockBase::KxnDgmTargetBlockBase(QObject *parent)
    : KxnDgmBlockBase(parent)
{
}

KxnDgmConnecterBlock::KxnDgmConnecterBlock(QObject *parent)
    : KxnDgmTargetBlockBase(parent)
{
    setShape(shapeName(DiagramShapes::Terminal));
}

// The "DG" target type makes a click switch to the diagram named by Target (see ExecutePnsTarget).
void KxnDgmConnecterBlock::applyInitStyle()
{
    setTargetType(QStringLiteral("DG"));
    setWidth(50);
    setHeight(50);
    // The gradient is set before the common style so that the selection colour picks up this start
    // colour.
    setGradientToWhite(*this, 4227327);
    fontColorOf(*this, clMaroon);
    applyCommonBlockStyle(*this);
}

KxnDgmBlock::KxnDgmBlock(QObject *parent)
    : KxnDgmBlockBase(parent)
{
}

// This block sets no shape and no gradient. It becomes a transparent, left-aligned frame with a
// dotted gray pen of width 1 and cannot be rotated.
void KxnDgmBlock::applyInitStyle()
{
    setRestrictions(restrictions() | crNoRotation);
    setTransparent(true);
    setAlignment(taLeftJustify);
    setPenStyle(psDot);
    setPenWidth(1);
    setPenColor(TColorToQColor(clGray));
}

KxnDgmObjectBlock::KxnDgmObjectBlock(QObject *parent)
    : KxnDgmTargetBlockBase(parent)
{
}

void KxnDgmObjectBlock::applyInitStyle()
{
    // Unlike the other blocks, the shape is set here and not in the constructor, so until
    // InitStyle is written the block keeps the base class's shape.
    setShape(shapeName(DiagramShapes::Rectangle));
    // Link points are fractions of the block's width and height: the middles of the left, right,
    // top and bottom edges.
    setLinkPoints({{0, 0.5}, {1, 0.5}, {0.5, 0}, {0.5, 1}});
    setTargetType(QStringLiteral("DG"));
    fontColorOf(*this, 8404992);
    setShadowOffsetX(3);
    setShadowOffsetY(3);
    setShadowColor(TColorToQColor(clSilver));
    setPenWidth(2);
    setPenColor(TColorToQColor(clWhite));
    // With no gradient, the selection colour is set to white directly instead of being copied from
    // the gradient start.
    setGradientVisible(false);
    setSelColor(TColorToQColor(clWhite));
}

KxnDgmInputBlock::KxnDgmInputBlock(QObject *parent)
    : KxnDgmTargetBlockBase(parent)
{
    setShape(shapeName(DiagramShapes::ManualInput));
}

void KxnDgmInputBlock::applyInitStyle()
{
    // "PC" makes a click run Target as a process through the process opener.
    setTargetType(QStringLiteral("PC"));
    setGradientToWhite(*this, clGray);
    fontColorOf(*this, 8404992);
    applyCommonBlockStyle(*this);
}

KxnDgmDocumentBlock::KxnDgmDocumentBlock(QObject *parent)
    : KxnDgmTargetBlockBase(parent)
{
    setShape(shapeName(DiagramShapes::Document));
}

void KxnDgmDocumentBlock::applyInitStyle()
{
    setTargetType(QStringLiteral("PC"));
    setGradientToWhite(*this, clYellow);
    fontColorOf(*this, 8404992);
    applyCommonBlockStyle(*this);
}

KxnDgmProcessBlock::KxnDgmProcessBlock(QObject *parent)
    : KxnDgmTargetBlockBase(parent)
{
    // Uses the same Terminal shape as the connecter block, with a different target type and
    // colours.
    setShape(shapeName(DiagramShapes::Terminal));
}

void KxnDgmProcessBlock::applyInitStyle()
{
    setTargetType(QStringLiteral("PC"));
    setGradientToWhite(*this, 16744448);
    fontColorOf(*this, 8404992);
    applyCommonBlockStyle(*this);
}

KxnDgmActionBlock::KxnDgmActionBlock(QObject *parent)
    : KxnDgmTargetBlockBase(parent)
{
    // The action block uses the Process shape.
    setShape(shapeName(DiagramShapes::Process));
}

void KxnDgmActionBlock::applyInitStyle()
{
    setTargetType(QStringLiteral("PC"));
    setGradientToWhite(*this, 8454016);
    fontColorOf(*this, 4210688);
    applyCommonBlockStyle(*this);
}

KxnDgmDecisionBlock::KxnDgmDecisionBlock(QObject *parent)
    : KxnDgmTargetBlockBase(parent)
{
    setShape(shapeName(DiagramShapes::Decision));
}

void KxnDgmDecisionBlock::applyInitStyle()
{
    setTargetType(QStringLiteral("PC"));
    setGradientToWhite(*this, 12615935);
    fontColorOf(*this, clPurple);
    applyCommonBlockStyle(*this);
}

KxnDgmDatabaseBlock::KxnDgmDatabaseBlock(QObject *parent)
    : KxnDgmTargetBlockBase(parent)
{
    setShape(shapeName(DiagramShapes::Database));
}

void KxnDgmDatabaseBlock::applyInitStyle()
{
    setHeight(70);
    setWidth(64);
    // This is the only block whose style fixes the gradient direction explicitly.
    setGradientDirection(gdRightLeft);
    setGradientToWhite(*this, clGray);
    fontColorOf(*this, 8404992);
    applyCommonBlockStyle(*this);
}

KxnDgmDataBlock::KxnDgmDataBlock(QObject *parent)
    : KxnDgmTargetBlockBase(parent)
{
    setShape(shapeName(DiagramShapes::Data));
}

void KxnDgmDataBlock::applyInitStyle()
{
    // Size 100 wide by 50 high, before the gradient and the common style.
    setHeight(50);
    setWidth(100);
    setGradientToWhite(*this, clGray);
    fontColorOf(*this, 8404992);
    applyCommonBlockStyle(*this);
}

KxnDgmListBlock::KxnDgmListBlock(QObject *parent)
    : KxnDgmTargetBlockBase(parent)
{
    setShape(shapeName(DiagramShapes::List));
}

void KxnDgmListBlock::applyInitStyle()
{
    // The list block gets a fixed size, a plain silver fill and a teal font. It sets no target
    // type and does not apply the common style, so its rotation restriction is left as it was.
    setHeight(200);
    setWidth(100);
    setColor(TColorToQColor(clSilver));
    fontColorOf(*this, clTeal);
}

KxnDgmCommentBlock::KxnDgmCommentBlock(QObject *parent)
    : KxnDgmTargetBlockBase(parent)
{
    setShape(shapeName(DiagramShapes::Comment));
}

void KxnDgmCommentBlock::applyInitStyle()
{
    // "FI" makes a click open Target as a document file, subject to the checks in OpenableFile.
    setTargetType(QStringLiteral("FI"));
    // These lines repeat part of the common style, without the gradient or the pen width, and use
    // a flat fill colour instead.
    setRestrictions(restrictions() | crNoRotation);
    setShadowVisible(true);
    setShadowOffsetX(3);
    setShadowOffsetY(3);
    setShadowColor(TColorToQColor(clSilver));
    setColor(TColorToQColor(8454143));
    setPenColor(TColorToQColor(clWhite));
    fontColorOf(*this, clOlive);
}

KxnDgmTextBlock::KxnDgmTextBlock(QObject *parent)
    : KxnDgmBlockBase(parent)
{
    // A text block draws its text only.
    setShape(shapeName(DiagramShapes::Text));
    setTransparent(true);
    setPenWidth(0);
}

void KxnDgmTextBlock::applyInitStyle()
{
    // Only the font colour changes; the transparency and zero pen width from the constructor stay
    // in place.
    fontColorOf(*this, 8404992);
}

void RegisterKxDiagramBlocks(DiagramRegistry &registry)
{
    const QString category = QStringLiteral("KxBlock");
    // Captions are what the registry shows, while the classes are told apart by type.
    registry.registerClass<KxnDgmConnecterBlock>(QStringLiteral("Connecter"), category);
    registry.registerClass<KxnDgmBlock>(QStringLiteral("Block"), category);
    registry.registerClass<KxnDgmObjectBlock>(QStringLiteral("Object"), category);
    registry.registerClass<KxnDgmInputBlock>(QStringLiteral("Input"), category);
    registry.registerClass<KxnDgmDocumentBlock>(QStringLiteral("Document"), category);
    registry.registerClass<KxnDgmProcessBlock>(QStringLiteral("Process"), category);
    registry.registerClass<KxnDgmActionBlock>(QStringLiteral("Action"), category);
    registry.registerClass<KxnDgmDecisionBlock>(QStringLiteral("Decision"), category);
    registry.registerClass<KxnDgmDatabaseBlock>(QStringLiteral("Database"), category);
    registry.registerClass<KxnDgmDataBlock>(QStringLiteral("Data"), category);
    registry.registerClass<KxnDgmListBlock>(QStringLiteral("List"), category);
    registry.registerClass<KxnDgmCommentBlock>(QStringLiteral("Comment"), category);
    registry.registerClass<KxnDgmTextBlock>(QStringLiteral("TextBlock"), category);
}
