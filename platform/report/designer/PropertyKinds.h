#pragma once
// kx::PropertyKinds: how the property list shows and edits the properties that the
// template stores as codes: frame sides (FrameTyp), font styles (FontStyle,
// HighlightFontStyle), memo alignment (Alignment), frame line style (FrameStyle),
// colours (TColor: FrameColor, FillColor, FontColor, HighlightFontColor,
// HighlightFillColor) and font names. Each has a text for the list ("左, 上",
// "粗体", "置中, 垂直置中", "#ff0000", "无") and an editor (PropertyDelegate); any
// other property is shown and typed as its value.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace kx {

class PropertyKinds
{
public:
    enum Kind { Plain, FrameSides, FontStyles, Alignment, FrameLine, Colour, FontName };

    static Kind kindOf(const QString &property);
    // The list's text for a value of the kind.
    static QString describe(Kind kind, const QVariant &value);

    // The bits of FrameSides and FontStyles, with their captions, in editor order.
    static const QList<QPair<int, QString>> &bits(Kind kind);
    // Alignment: the horizontal and vertical choices (their bits) and the vertical text bit.
    static const QList<QPair<int, QString>> &horizontalAlignments();
    static const QList<QPair<int, QString>> &verticalAlignments();
    static int horizontalOf(int alignment);
    static int verticalOf(int alignment);
    // The frame line styles in FrameStyle's order.
    static const QStringList &frameLines();
    // The named colours the colour editor offers (TColor values), "无" being no colour.
    static const QList<QPair<QString, int>> &namedColours();
    // A colour typed as "#rrggbb", a name of namedColours() or a TColor number; false
    // when it is none of them.
    static bool parseColour(const QString &text, int &colour);
    // A number typed into the inspector: an integer as Delphi reads one (blanks around, a
    // sign, decimal digits or a hex number "$FF"; anything else after it, a NUL included,
    // makes it no number: "5<NUL>abc" is not 5), a real number only when finite. False
    // for a text that is none.
    static bool parseInteger(const QString &text, int &value);
    static bool parseReal(const QString &text, double &value);
};

} // namespace kx
