#pragma once
// kx::PageRenderer: draws a prepared page with QPainter. The caller's painter works
// in report units (96 per inch) with the page's top-left corner at (0, 0); fonts are
// sized for the painter's device so that text keeps its size at any resolution.

#include "platform/report/fill/PreparedObject.h"

#include <QPageLayout>
#include <QPen>

class QPainter;
class QPaintDevice;

namespace kx {

class PageRenderer
{
public:
    // Draws the page; device is the painter's device (for font sizes).
    static void drawPage(QPainter &painter, const PreparedPage &page);
    // Draws one object: memos, lines and pictures here, add-in kinds by their
    // registered drawing (an unknown kind as a memo).
    static void drawObject(QPainter &painter, const PreparedObject &object);
    // A memo's text in its rectangle (padding, alignment, clipping at its edges): the
    // lines its box shows (MemoLayout::shownLines), the last ending in an ellipsis
    // when the text goes on beyond the box; a turned text (Vertical alignment) runs
    // up along the object's height, its lines side by side across its width.
    static void drawMemoText(QPainter &painter, const PreparedObject &object);
    // The pen of an object's frame.
    static QPen framePen(const PreparedObject &object);
    // Sets up the painter's transform for a device of the given resolution (dots per
    // inch), so that one report unit maps to dpi / 96 device pixels.
    static void beginUnits(QPainter &painter, double dpi);
    // The paper and orientation of a page, without margins (pages are laid out
    // from the paper's corner).
    static QPageLayout pageLayout(const PreparedPage &page);
};

} // namespace kx
