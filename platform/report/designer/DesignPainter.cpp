/*
 * Draws the views of a designer page. drawView picks the drawing by the view's class: bands as
 * shaded strips with a bottom edge line, subreports and add-in kinds that do not draw themselves
 * as filled placeholders with a label and outline, and memos, lines and pictures through the page
 * renderer from the prepared object designObject builds. Band captions are drawn separately by
 * drawBandCaption, which wraps bandLabel's text over as many lines as its rectangle holds. The
 * helpers here save and restore the painter around their pen, brush, font and clip changes, so the
 * caller's painter state comes back as it was.
 */
#include "platform/report/designer/DesignPainter.h"

#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/BandView.h"
#include "platform/report/model/LineView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/PictureView.h"
#include "platform/report/model/SubReportView.h"
#include "platform/report/objects/ReportObjectKind.h"
#include "platform/report/render/PageRenderer.h"
#include "platform/vcl/TColor.h"

#include <QPainter>

namespace kx {

namespace {

const QColor kBandFill(0xEE, 0xF1, 0xF6);
const QColor kBandEdge(0x9A, 0xA8, 0xBC);
const QColor kOutline(0xB4, 0xB4, 0xB4);

// A width-0 pen is cosmetic, so the dotted outline stays one device pixel wide at any zoom. With
// no brush set, the object's own drawing stays visible under it.
void drawOutline(QPainter &painter, const QRectF &rect)
{
    painter.save();
    QPen pen(kOutline, 0, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.restore();
}

// Text is inset 3 units left and right and 1 unit top and bottom. It is clipped to rect
// intersected with any clip already set, so a long label never spills onto neighbouring objects.
void drawLabel(QPainter &painter, const QRectF &rect, const QString &text, const QColor &color,
               Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
{
    painter.save();
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(10);
    painter.setFont(f);
    painter.setPen(color);
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawText(rect.adjusted(3, 1, -3, -1), align, text);
    painter.restore();
}

// Only the band's fill and bottom edge are drawn here; its caption is drawn by drawBandCaption
// beside the paper.
void drawBand(QPainter &painter, const BandView &band)
{
    const QRectF r(band.left(), band.top(), band.width(), band.height());
    painter.save();
    painter.fillRect(r, kBandFill);
    painter.setPen(QPen(kBandEdge, 0));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.restore();
}

// A picture is drawn only when one is given and the view is at least 10 units high. It is a square
// of side min(16, height - 2) at the top left, and the label starts one unit past it. For a height
// of 12 the square is 10 and the text starts at left + 11.
void drawPlaceholder(QPainter &painter, const ReportView &view, const QString &text, const QImage &picture = {})
{
    const QRectF r(view.left(), view.top(), view.width(), view.height());
    painter.save();
    painter.fillRect(r, QColor(0xF7, 0xF7, 0xF2));
    painter.restore();
    double x = r.left();
    if (!picture.isNull() && r.height() >= 10) {
        const double side = qMin(16.0, r.height() - 2);
        painter.drawImage(QRectF(r.left() + 1, r.top() + 1, side, side), picture);
        x += side + 1;
    }
    drawLabel(painter, QRectF(x, r.top(), r.right() - x, r.height()), text, QColor(0x55, 0x55, 0x55));
    // The outline goes last so the fill cannot cover it.
    drawOutline(painter, r);
}

} // namespace

// With no data set and no group condition the label is just "caption: name"; each of those two
// that is present is appended in brackets.
QString DesignPainter::bandLabel(const BandView &band)
{
    QString text = QStringLiteral("%1: %2").arg(bandCaption(band.bandType()), band.name());
    if (!band.dataSet().isEmpty())
        text += QStringLiteral("  [%1]").arg(band.dataSet());
    if (!band.groupCondition().isEmpty())
        text += QStringLiteral("  [%1]").arg(band.groupCondition());
    return text;
}

// An empty rect draws nothing. A selected caption is filled with the edge colour and written in
// white; an unselected one uses the band fill with darkened edge-coloured text.
void DesignPainter::drawBandCaption(QPainter &painter, const QRectF &rect, const BandView &band, bool selected)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.fillRect(rect, selected ? kBandEdge : kBandFill);
    painter.setPen(QPen(kBandEdge, 0));
    painter.drawRect(rect);
    painter.restore();
    // The caption over lines as the band's height allows, elided at the end.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(10);
    const QFontMetricsF fm(f);
    const QRectF text = rect.adjusted(3, 1, -3, -1);
    // The number of whole lines the inset rect holds, never less than one. For example, an inner
    // height of 28 with a line spacing of 12 gives 2.
    const int lines = qMax(1, int(text.height() / fm.lineSpacing()));
    QString label = bandLabel(band);
    QStringList out;
    // Breaks the label greedily: each line takes the longest prefix that fits the width, but
    // always at least one character. A character wider than the rect still advances, so the loop
    // always ends.
    while (!label.isEmpty() && out.size() < lines) {
        int fits = int(label.size());
        while (fits > 1 && fm.horizontalAdvance(label.left(fits)) > text.width())
            --fits;
        // On the last allowed line, leftover text is elided so the reader sees it continues.
        // Earlier lines are hard breaks, even in mid-word.
        if (out.size() == lines - 1 && fits < label.size())
            out << fm.elidedText(label, Qt::ElideRight, text.width());
        else
            out << label.left(fits);
        label = label.mid(fits);
    }
    // Passes the outer rect, because drawLabel applies the same inset that the line widths were
    // measured against.
    drawLabel(painter, rect, out.join(u'\n'), selected ? Qt::white : kBandEdge.darker(140));
}

// BandType::None, and any value not listed, falls back to the generic caption.
QString DesignPainter::bandCaption(BandType type)
{
    switch (type) {
    case BandType::ReportTitle: return QStringLiteral("报表标题");
    case BandType::ReportSummary: return QStringLiteral("报表总结");
    case BandType::PageHeader: return QStringLiteral("页首");
    case BandType::PageFooter: return QStringLiteral("页尾");
    case BandType::MasterHeader: return QStringLiteral("主项表头");
    case BandType::MasterData: return QStringLiteral("主项资料");
    case BandType::MasterFooter: return QStringLiteral("主项表尾");
    case BandType::DetailHeader: return QStringLiteral("明细表头");
    case BandType::DetailData: return QStringLiteral("明细资料");
    case BandType::DetailFooter: return QStringLiteral("明细表尾");
    case BandType::SubDetailHeader: return QStringLiteral("子明细表头");
    case BandType::SubDetailData: return QStringLiteral("子明细资料");
    case BandType::SubDetailFooter: return QStringLiteral("子明细表尾");
    case BandType::Overlay: return QStringLiteral("浮水印");
    case BandType::ColumnHeader: return QStringLiteral("栏首");
    case BandType::ColumnFooter: return QStringLiteral("栏尾");
    case BandType::GroupHeader: return QStringLiteral("群组表头");
    case BandType::GroupFooter: return QStringLiteral("群组表尾");
    case BandType::CrossHeader: return QStringLiteral("交叉表头");
    case BandType::CrossData: return QStringLiteral("交叉资料");
    case BandType::CrossFooter: return QStringLiteral("交叉表尾");
    case BandType::None: break;
    }
    return QStringLiteral("区段");
}

// Starts from the filler's base object for the geometry and common fields. A memo then gets its
// stored lines joined by newlines, its font, alignment and display format; a picture gets its
// picture bytes. Other kinds keep only the base.
PreparedObject DesignPainter::designObject(const ReportView &view)
{
    PreparedObject o = ReportFiller::baseObject(view);
    if (const auto *memo = qobject_cast<const MemoView *>(&view)) {
        o.text = memo->memo().join(u'\n');
        o.font = memo->font();
        o.alignment = memo->alignment();
        o.displayFormat = memo->displayFormat();
    } else if (const auto *picture = qobject_cast<const PictureView *>(&view)) {
        o.picture = picture->pictureData();
    }
    return o;
}

// Checked in this order: band, subreport, add-in kind, then the built-in memo, line and picture.
void DesignPainter::drawView(QPainter &painter, const ReportView &view)
{
    if (const auto *band = qobject_cast<const BandView *>(&view)) {
        drawBand(painter, *band);
        return;
    }
    const QRectF rect(view.left(), view.top(), view.width(), view.height());
    if (const auto *sub = qobject_cast<const SubReportView *>(&view)) {
        drawPlaceholder(painter, view, QStringLiteral("子报表: 第 %1 页").arg(sub->subPage() + 1));
        return;
    }
    const bool builtIn = qobject_cast<const MemoView *>(&view) || qobject_cast<const LineView *>(&view)
                         || qobject_cast<const PictureView *>(&view);
    // A kind that is not built in is looked up by name. Its drawDesign runs between save and
    // restore, so it cannot leave the painter changed. When the kind is unknown or drawDesign
    // answers false, a placeholder shows the kind's name and its tool picture.
    if (!builtIn) {
        const auto kind = ReportObjectKind::find(view.kind());
        painter.save();
        const bool drawn = kind && kind->drawDesign(painter, view);
        painter.restore();
        if (!drawn)
            drawPlaceholder(painter, view, view.kind(), kind ? kind->toolPicture() : QImage());
        return;
    }
    const PreparedObject o = designObject(view);
    // A picture with no data would render nothing, so it gets a labelled placeholder.
    if (qobject_cast<const PictureView *>(&view) && o.picture.isEmpty()) {
        drawPlaceholder(painter, view, QStringLiteral("[图片]"));
        return;
    }
    PageRenderer::drawObject(painter, o);
    // Lines and objects framed on all sides already show their edges; any other object gets the
    // dotted outline so it can be seen.
    if (!o.isLine() && o.frameTyp != FrameSide::All)
        drawOutline(painter, rect);
}

} // namespace kx
