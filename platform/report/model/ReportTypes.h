#pragma once
// Shared value types of the report engine: units, frame and alignment bits, band
// types, fonts. Object geometry is in report units (96-dpi pixels); paper sizes and
// margins are in tenths of a millimetre.

#include "platform/vcl/TColor.h"

#include <QString>

namespace kx {

// Frame sides, as stored in a view's FrameTyp.
namespace FrameSide {
inline constexpr int Right = 1, Bottom = 2, Left = 4, Top = 8, All = 15;
}

// What a designer may not do with an object (a view's Restrictions). Filling and
// printing ignore them.
namespace ViewRestriction {
inline constexpr int DontModify = 1, DontSize = 2, DontMove = 4, DontDelete = 8, DontEditMemo = 16,
                     DontEditScript = 32;
}

enum class FrameStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Double = 5 };

// Memo alignment bits. Horizontal: none is left, Right or Center; vertical: none is
// top, Middle or Bottom; Vertical turns the text by 90 degrees.
namespace MemoAlign {
inline constexpr int Left = 0, Right = 1, Center = 2, Vertical = 4, Middle = 8, Bottom = 16;
}

// Font style bits.
namespace FontStyle {
inline constexpr int Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8;
}

enum class BandType {
    ReportTitle = 0, ReportSummary, PageHeader, PageFooter,
    MasterHeader, MasterData, MasterFooter,
    DetailHeader, DetailData, DetailFooter,
    SubDetailHeader, SubDetailData, SubDetailFooter,
    Overlay, ColumnHeader, ColumnFooter,
    GroupHeader, GroupFooter,
    CrossHeader, CrossData, CrossFooter, None
};

// A fill colour above this value means "no fill".
inline constexpr TColor kMaxFillColor = 0x1FFFFFFE;
inline constexpr bool hasFill(TColor c) { return quint32(c) <= quint32(kMaxFillColor); }

// Report units per inch, and conversions from tenths of a millimetre.
inline constexpr double kUnitsPerInch = 96.0;
inline constexpr double unitsFromTenthMm(double tenths) { return tenths * kUnitsPerInch / 254.0; }

struct ReportFont
{
    QString name = QStringLiteral("Arial");
    int size = 10;           // points
    TColor color = clBlack;
    int style = 0;           // FontStyle bits
    bool operator==(const ReportFont &o) const = default;
};

// A memo's highlight: when the condition is true, the memo shows this font colour,
// font style and fill colour.
struct MemoHighlight
{
    QString condition;
    TColor fontColor = clBlack;
    int fontStyle = 0;
    TColor fillColor = clNone;
    bool operator==(const MemoHighlight &o) const = default;
};

} // namespace kx
