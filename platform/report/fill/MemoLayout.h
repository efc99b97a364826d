#pragma once
// kx::MemoLayout: how a memo's text lies in its object: the font as a device draws
// it, the room the text keeps from the object's edges, and the text broken into the
// lines it is drawn in, one line height apart. Lines and heights are measured in
// report units on a 96-dpi device, whatever the output device: the filler measures
// stretched memos with it and breaks them between lines across pages, and the page
// renderer draws every memo line by line at these positions, so a measured memo
// prints as measured on the screen, in a PDF and on paper (a font's own rounded
// line spacing differs from one resolution to the next).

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
    // A paragraph longer than this (characters) is laid out a few lines at a time,
    // never whole, and never measured as one line.
    static constexpr int kLongParagraph = 4096;

    // The font of a report font for a device of the given resolution (dots per
    // inch) whose painter is scaled to report units (PageRenderer::beginUnits).
    static QFont font(const ReportFont &f, double dpi);
    // The height of one line of the font, in report units.
    static double lineHeight(const ReportFont &f);
    // The text in the lines it is drawn in at the object's width: its own line
    // breaks kept, long lines wrapped between words (or anywhere in a word longer
    // than the width), in time linear in the text's length. With maxLines >= 0 only
    // the first maxLines lines (what a box of that many lines shows).
    static QStringList lines(const QString &text, const ReportFont &f, double objectWidth, qsizetype maxLines = -1);
    // Where each line of lines() starts in the text it was made of (lines of a text,
    // as lines() gives them); empty when they are not that text's lines. A fill keeps
    // the text as filled beside a stretched memo's lines with it, and breaks both at the
    // same place.
    static QList<qsizetype> lineStarts(const QString &text, const QStringList &lines);
    // A device of 96 dots per inch, on which one report unit is one pixel.
    static const QImage &unitDevice();
    // Whether one line of text lies well inside a width and a height (report units)
    // on any device, so that drawing it needs no clipping.
    static bool fitsWithin(const QString &line, const ReportFont &f, double width, double height);
    // The height an object needs for a number of lines.
    static int heightFor(int lineCount, const ReportFont &f);
    // How much lower a text starts below a frame line on the object's top edge, so
    // that the line's lower half and a unit of air lie between the line and the
    // first line's glyphs (none without a frame on top, or when the glyphs leave that
    // much room under the line's top themselves, as most Latin text does). A
    // stretched memo is that much taller.
    static int topRoom(const QString &text, const ReportFont &f, int frameTyp, double frameWidth);

    // How many lines of the font a box of the given height (between its top and bottom
    // padding, below its top room) shows whole: a line counts when its glyphs reach
    // down no lower than half their descent below the box. None when not even one line
    // shows: the text of such a box could only print cut.
    static int linesShown(const ReportFont &f, double height);
    // Whether a box of the given height shows the first line of the font down to its
    // baseline: its capitals and digits whole (a descender may be cut).
    static bool holdsOneLine(const ReportFont &f, double height);
    // The lines of the text that a box of at most maxLines lines shows, at the
    // object's width. When text of the rest would not show, cut is set and the last
    // line shown ends in an ellipsis ("…"), shortened to keep it on its line, so that
    // a reader sees the text goes on. Lines left over that are blank are no loss.
    static QStringList shownLines(const QString &text, const ReportFont &f, double objectWidth, int maxLines, bool *cut);
    // The width of one line of text in the font (report units).
    static double advance(const QString &line, const ReportFont &f);
};

} // namespace kx
