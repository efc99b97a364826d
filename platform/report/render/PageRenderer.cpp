#include "platform/report/render/PageRenderer.h"

#include "platform/report/fill/MemoLayout.h"
#include "platform/report/model/ReportPage.h"
#include "platform/report/objects/ReportObjectKind.h"
#include "platform/report/render/PictureCache.h"
#include "platform/vcl/TColor.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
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
    const QRectF rect(o.left, o.top, o.width, o.height);
    // Below a frame line on top, the text keeps clear of it.
    const int topRoom = (o.alignment & MemoAlign::Vertical) ? 0 : MemoLayout::topRoom(o.text, o.font, o.frameTyp, o.frameWidth);
    // The text is clipped at the object's edges, the same on every device; a line
    // that lies well inside them needs no clip (most memos of a list), which spares
    // a device such as a PDF file a saved state and a clip path for each memo.
    const bool inside = !(o.alignment & MemoAlign::Vertical) && !o.text.contains(u'\n')
                        && MemoLayout::fitsWithin(o.text, o.font, rect.width() - 2 * kPadX, rect.height() - kPadY - topRoom);
    if (!inside)
        painter.save();
    painter.setFont(fontFor(o.font, painter.device()));
    painter.setPen(TColorToQColor(o.font.color));
    int flags = Qt::TextWordWrap;
    flags |= (o.alignment & MemoAlign::Right) ? Qt::AlignRight
             : (o.alignment & MemoAlign::Center) ? Qt::AlignHCenter
                                                 : Qt::AlignLeft;
    flags |= (o.alignment & MemoAlign::Middle) ? Qt::AlignVCenter
             : (o.alignment & MemoAlign::Bottom) ? Qt::AlignBottom
                                                 : Qt::AlignTop;
    if (!inside)
        painter.setClipRect(rect, Qt::IntersectClip);
    flags |= Qt::TextDontClip;
    if (o.alignment & MemoAlign::Vertical) {
        painter.translate(rect.bottomLeft());
        painter.rotate(-90);
        painter.drawText(QRectF(kPadX, kPadY, rect.height() - 2 * kPadX, rect.width() - 2 * kPadY), flags, o.text);
        painter.restore();
        return;
    }
    const bool oneParagraph = !o.text.contains(u'\n');
    if (oneParagraph && o.text.size() <= MemoLayout::kLongParagraph) {
        // One paragraph: the device lays it out (most memos hold one short line).
        painter.drawText(rect.adjusted(kPadX, kPadY + topRoom, -kPadX, -kPadY), flags, o.text);
        if (!inside)
            painter.restore();
        return;
    }
    // Several lines (a stretched memo is broken into its lines when it is filled), or
    // one paragraph too long for the device to lay out whole in good time: line by
    // line, one measured line height apart (MemoLayout), as they were measured.
    // A one-paragraph memo gives a device that keeps what it is given (a PDF file, a
    // printer) all of its text, the lines below its box clipped, as the device's own
    // layout would; a screen is given only the lines that reach into the box (of a
    // text from the top, only as many lines as the box holds are laid out).
    const double lineHeight = MemoLayout::lineHeight(o.font);
    const bool screen = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    const bool whole = oneParagraph && !screen;
    const bool fromTop = !(o.alignment & (MemoAlign::Middle | MemoAlign::Bottom));
    const qsizetype shown = whole || !fromTop ? -1 : qsizetype(std::ceil((rect.height() - topRoom) / lineHeight)) + 1;
    const QStringList lines = MemoLayout::lines(o.text, o.font, rect.width(), shown);
    const double textHeight = lines.size() * lineHeight;
    double y = rect.top() + kPadY + topRoom;
    if (o.alignment & MemoAlign::Middle)
        y = rect.top() + topRoom + (rect.height() - topRoom - textHeight) / 2.0;
    else if (o.alignment & MemoAlign::Bottom)
        y = rect.bottom() - kPadY - textHeight;
    const int lineFlags = (flags & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextDontClip;
    for (const QString &line : lines) {
        if (y >= rect.bottom() && !whole)
            break;
        if (y + lineHeight > rect.top() || whole)
            painter.drawText(QRectF(rect.left() + kPadX, y, rect.width() - 2 * kPadX, lineHeight), lineFlags, line);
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
