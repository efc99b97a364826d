#pragma once
// kx::MemoLayout: how a memo's text lies in its object: the font as a device draws
// it, the room the text keeps from the object's edges, and the text broken into the
// lines it is drawn in. The filler measures stretched memos with it and breaks them
// between lines across pages; the page renderer draws with the same font and
// padding, so a measured memo prints as measured.

#include "platform/report/model/ReportTypes.h"

#include <QFont>
#include <QImage>
#include <QStringList>

namespace kx {

class MemoLayout
{
public:
    // Room between the text and the object's left and right edges, and its top
    // and bottom edges (report units).
    static constexpr int kPadX = 2;
    static constexpr int kPadY = 0;

    // The font of a report font for a device of the given resolution (dots per
    // inch) whose painter is scaled to report units (PageRenderer::beginUnits).
    static QFont font(const ReportFont &f, double dpi);
    // The height of one line of the font, in report units.
    static double lineHeight(const ReportFont &f);
    // The text in the lines it is drawn in at the object's width: its own line
    // breaks kept, long lines wrapped between words (or anywhere in a word longer
    // than the width).
    static QStringList lines(const QString &text, const ReportFont &f, double objectWidth);
    // A device of 96 dots per inch, on which one report unit is one pixel.
    static const QImage &unitDevice();
    // The height an object needs for a number of lines.
    static int heightFor(int lineCount, const ReportFont &f);
};

} // namespace kx
