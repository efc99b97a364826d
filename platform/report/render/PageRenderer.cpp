#include "platform/report/render/PageRenderer.h"

#include "platform/report/fill/MemoLayout.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/objects/ReportObjectKind.h"
#include "platform/report/render/PictureCache.h"
#include "platform/vcl/TColor.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace kx {

namespace {
// Text keeps 2 units from the object's left and right edges. Vertically it starts
// at the top edge: a font's ascent already holds the room above its capitals, and
// a single line of a 10-point font needs the whole 16 units of a memo sized for it.
constexpr int kPadX = MemoLayout::kPadX;
constexpr int kPadY = MemoLayout::kPadY;

Qt::PenStyle penStyle(int frameStyle)
{
    switch (FrameStyle(frameStyle)) {
    case FrameStyle::Dash: return Qt::DashLine;
    case FrameStyle::Dot: return Qt::DotLine;
    case FrameStyle::DashDot: return Qt::DashDotLine;
    case FrameStyle::DashDotDot: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

QFont fontFor(const ReportFont &f, const QPaintDevice *device)
{
    return MemoLayout::font(f, device ? device->logicalDpiY() : kUnitsPerInch);
}
} // namespace

void PageRenderer::beginUnits(QPainter &painter, double dpi)
{
    painter.scale(dpi / kUnitsPerInch, dpi / kUnitsPerInch);
}

QPageLayout PageRenderer::pageLayout(const PreparedPage &p)
{
    return QPageLayout(ReportPage::pageSizeFor(p.paperNumber, p.paperWidth, p.paperHeight),
                       p.isLandscape() ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

void PageRenderer::drawPage(QPainter &painter, const PreparedPage &page)
{
    for (const PreparedObject &o : page.objects)
        drawObject(painter, o);
}

QPen PageRenderer::framePen(const PreparedObject &o)
{
    return QPen(TColorToQColor(o.frameColor), o.frameWidth, penStyle(o.frameStyle));
}

void PageRenderer::drawMemoText(QPainter &painter, const PreparedObject &o)
{
    if (o.text.isEmpty())
        return;
    const bool vertical = o.alignment & MemoAlign::Vertical;
    const QRectF rect(o.left, o.top, o.width, o.height);
    // Below a frame line on top, the text keeps clear of it.
    const int topRoom = vertical ? 0 : MemoLayout::topRoom(o.text, o.font, o.frameTyp, o.frameWidth);
    int flags = Qt::TextWordWrap | Qt::TextDontClip;
    flags |= (o.alignment & MemoAlign::Right) ? Qt::AlignRight
             : (o.alignment & MemoAlign::Center) ? Qt::AlignHCenter
                                                 : Qt::AlignLeft;
    flags |= (o.alignment & MemoAlign::Middle) ? Qt::AlignVCenter
             : (o.alignment & MemoAlign::Bottom) ? Qt::AlignBottom
                                                 : Qt::AlignTop;
    // The text is clipped at the object's edges, the same on every device; a line
    // that lies well inside them needs no clip (most memos of a list), which spares
    // a device such as a PDF file a saved state and a clip path for each memo.
    const bool oneParagraph = !o.text.contains(u'\n');
    if (!vertical && oneParagraph
        && MemoLayout::fitsWithin(o.text, o.font, rect.width() - 2 * kPadX, rect.height() - kPadY - topRoom)) {
        painter.setFont(fontFor(o.font, painter.device()));
        painter.setPen(TColorToQColor(o.font.color));
        painter.drawText(rect.adjusted(kPadX, kPadY + topRoom, -kPadX, -kPadY), flags, o.text);
        return;
    }
    painter.save();
    painter.setFont(fontFor(o.font, painter.device()));
    painter.setPen(TColorToQColor(o.font.color));
    painter.setClipRect(rect, Qt::IntersectClip);
    // The box the lines run in: a turned text runs up along the object's height, its
    // lines side by side from the object's left edge.
    QRectF box = rect;
    if (vertical) {
        painter.translate(rect.bottomLeft());
        painter.rotate(-90);
        box = QRectF(0, 0, rect.height(), rect.width());
    }
    const double lineHeight = MemoLayout::lineHeight(o.font);
    // The lines the box shows, as MemoLayout measured them, the last ending in an
    // ellipsis when the text goes on beyond the box. A box that shows not one line
    // whole (a text clipped to a page shorter than its first line) shows what of its
    // first line reaches into it.
    const int fit = qMax(1, MemoLayout::linesShown(o.font, box.height() - 2 * kPadY - topRoom));
    bool cut = false;
    const QStringList lines = MemoLayout::shownLines(o.text, o.font, box.width(), fit, &cut);
    if (!vertical && !cut && oneParagraph && lines.size() == 1 && o.text.size() <= MemoLayout::kLongParagraph) {
        // One line of one paragraph: the device lays it out (most memos hold one
        // short line).
        painter.drawText(box.adjusted(kPadX, kPadY + topRoom, -kPadX, -kPadY), flags, o.text);
        painter.restore();
        return;
    }
    // Line by line, one measured line height apart, as they were measured, so that a
    // measured memo prints as measured on every device.
    const double textHeight = lines.size() * lineHeight;
    double y = box.top() + kPadY + topRoom;
    if (o.alignment & MemoAlign::Middle)
        y = box.top() + topRoom + (box.height() - topRoom - textHeight) / 2.0;
    else if (o.alignment & MemoAlign::Bottom)
        y = box.bottom() - kPadY - textHeight;
    const int lineFlags = (flags & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextDontClip;
    for (const QString &line : lines) {
        painter.drawText(QRectF(box.left() + kPadX, y, box.width() - 2 * kPadX, lineHeight), lineFlags, line);
        y += lineHeight;
    }
    painter.restore();
}

void PageRenderer::drawObject(QPainter &painter, const PreparedObject &o)
{
    const bool builtIn = o.isMemo() || o.isLine() || o.kind == QLatin1String("Picture");
    if (!builtIn) {
        if (const auto kind = ReportObjectKind::find(o.kind)) {
            kind->draw(painter, o);
            return;
        }
    }
    const QRectF rect(o.left, o.top, o.width, o.height);
    painter.save();
    if (o.isLine()) {
        painter.setPen(framePen(o));
        painter.drawLine(QPointF(o.left, o.top), QPointF(o.left + o.width, o.top + o.height));
        painter.restore();
        return;
    }
    if (hasFill(o.fillColor))
        painter.fillRect(rect, TColorToQColor(o.fillColor));
    if (!o.picture.isEmpty()) {
        // Decoded once for all the pages that show it, and so embedded once in a PDF.
        const QImage img = PictureCache::image(o.picture);
        if (!img.isNull())
            painter.drawImage(rect, img);
    }
    drawMemoText(painter, o);
    if (o.frameTyp) {
        painter.setPen(framePen(o));
        if (o.frameTyp & FrameSide::Top)
            painter.drawLine(rect.topLeft(), rect.topRight());
        if (o.frameTyp & FrameSide::Bottom)
            painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        if (o.frameTyp & FrameSide::Left)
            painter.drawLine(rect.topLeft(), rect.bottomLeft());
        if (o.frameTyp & FrameSide::Right)
            painter.drawLine(rect.topRight(), rect.bottomRight());
    }
    painter.restore();
}

} // namespace kx
