#include "framework/report/export/Kx_frAdvExportPDF.h"

#include "framework/report/export/FormExportPDFOptions.h"
#include "framework/report/export/KxPdfPageRange.h"
#include "framework/ui/controls/KxGrpBox.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXEdt.h"
#include "platform/report/fill/MemoLayout.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/render/PageRenderer.h"
#include "platform/report/render/PdfPageWriter.h"
#include "platform/report/render/TextLinks.h"
#include "platform/vcl/TColor.h"

#include <QListWidget>
#include <QPainter>
#include <QTextLayout>

KxfrAdvancePDFExport::KxfrAdvancePDFExport(QObject *owner)
    : KxfrAdvancePDFExport(owner, true)
{
}

KxfrAdvancePDFExport::KxfrAdvancePDFExport(QObject *owner, bool registerSelf)
    : KxnPdfExportFilter(owner)
{
    if (registerSelf)
        registerFilter(this, QString::fromUtf8(kCaption), QString::fromLatin1(kMask));
}

KxfrAdvancePDFExport::~KxfrAdvancePDFExport() = default;

int KxfrAdvancePDFExport::ShowModal()
{
    TFormExportPDFOptions dialog;
    initDialog(dialog);
    const int result = dialog.exec();
    if (result == QDialog::Accepted)
        applyDialog(dialog);
    return result;
}

void KxfrAdvancePDFExport::initDialog(TFormExportPDFOptions &d) const
{
    d.KxnChkboxOpenAfterExport->setChecked(m_openAfterExport);
    d.KxnChkboxURLDetection->setChecked(m_urlDetection);
    d.KxnChkboxCompressed->setChecked(m_compressed);
    d.KxnChkboxImagesAsJpeg->setChecked(m_imagesAsJpeg);
    d.KxnChkboxEmulateFonts->setChecked(m_emulateStandardFonts);
    d.KxnEditPages->setText(m_typedRange);
    (m_rangeChoice == 1   ? d.KxnRadioButtonCurrent
     : m_rangeChoice == 2 ? d.KxnRadioButtonCustom
                          : d.KxnRadioButtonAll)
        ->setChecked(true);
}

void KxfrAdvancePDFExport::applyDialog(const TFormExportPDFOptions &d)
{
    m_pageRange.clear();
    m_typedRange = d.KxnEditPages->text();
    m_rangeChoice = d.KxnRadioButtonCurrent->isChecked() ? 1 : d.KxnRadioButtonCustom->isChecked() ? 2 : 0;
    if (d.KxnRadioButtonCurrent->isChecked()) {
        // The page the preview shows; without a preview every page.
        if (shownPage() >= 0)
            m_pageRange = QString::number(shownPage() + 1);
    } else if (d.KxnRadioButtonCustom->isChecked()) {
        m_pageRange = d.KxnEditPages->text();
    }
    m_openAfterExport = d.KxnChkboxOpenAfterExport->isChecked();
    m_compressed = d.KxnChkboxCompressed->isChecked();
    m_imagesAsJpeg = d.KxnChkboxImagesAsJpeg->isChecked();
    m_urlDetection = d.KxnChkboxURLDetection->isChecked();
    m_emulateStandardFonts = d.KxnChkboxEmulateFonts->isChecked();
    m_nonEmbeddedFonts.clear();
    if (!d.KxnChkboxAllFonts->isChecked())
        for (int i = 0; i < d.ListBoxEmbedFonts->count(); ++i)
            m_nonEmbeddedFonts.append(d.ListBoxEmbedFonts->item(i)->text());
    m_protectedPDF = false;
}

QList<int> KxfrAdvancePDFExport::selectPages(int pageCount)
{
    QList<int> pages;
    QString error;
    if (!KxnPdfPageRange::parse(m_pageRange, pageCount, pages, &error))
        throw kx::ReportError(error);
    if (pages.isEmpty() && !m_pageRange.trimmed().isEmpty())
        throw kx::ReportError(
            QStringLiteral("页次「%1」不在报表的 %2 页之内").arg(m_pageRange).arg(pageCount));
    return pages;
}

QStringList KxfrAdvancePDFExport::detectLinks(const QString &text)
{
    QStringList out;
    for (const kx::TextLinks::Link &link : kx::TextLinks::find(text))
        out.append(link.target);
    return out;
}

void KxfrAdvancePDFExport::drawMemo(kx::PdfPageWriter &writer, const kx::PreparedObject &memo)
{
    const QList<kx::TextLinks::Link> links = m_urlDetection && !(memo.alignment & kx::MemoAlign::Vertical)
                                                 ? kx::TextLinks::find(memo.text)
                                                 : QList<kx::TextLinks::Link>();
    const int topRoom = kx::MemoLayout::topRoom(memo.text, memo.font, memo.frameTyp, memo.frameWidth);
    const int fit = kx::MemoLayout::linesShown(memo.font, memo.height - 2 * kx::MemoLayout::kPadY - topRoom);
    if (links.isEmpty() || fit < 1) {
        writer.drawObject(memo);
        return;
    }
    // The memo's fill and frame as usual, its text line by line as the page renderer
    // draws a memo of several lines: broken by MemoLayout (in time linear in the
    // text), on the 96-dpi device in report units, one measured line height apart,
    // so the text takes the room the fill measured for it. The parts of a line that
    // are addresses are anchors: the PDF writer turns anchors into links. The lines
    // go into the file as the page renderer shows them: those the box holds, the
    // last ending in an ellipsis when the text goes on beyond the box.
    kx::PreparedObject frame = memo;
    frame.text.clear();
    writer.drawObject(frame);

    QPainter &painter = writer.painter();
    const QFont font = kx::MemoLayout::font(memo.font, kx::kUnitsPerInch);
    bool cut = false;
    const QStringList lines = kx::MemoLayout::shownLines(memo.text, memo.font, memo.width, fit, &cut);
    const double lineHeight = kx::MemoLayout::lineHeight(memo.font);
    const QRectF rect(memo.left, memo.top, memo.width, memo.height);
    const double textHeight = lines.size() * lineHeight;
    double y = rect.top() + kx::MemoLayout::kPadY + topRoom;
    if (memo.alignment & kx::MemoAlign::Middle)
        y = rect.top() + topRoom + (rect.height() - topRoom - textHeight) / 2.0;
    else if (memo.alignment & kx::MemoAlign::Bottom)
        y = rect.bottom() - kx::MemoLayout::kPadY - textHeight;
    const double lineWidth = rect.width() - 2 * kx::MemoLayout::kPadX;
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment((memo.alignment & kx::MemoAlign::Right)    ? Qt::AlignRight
                        : (memo.alignment & kx::MemoAlign::Center) ? Qt::AlignHCenter
                                                                   : Qt::AlignLeft);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setPen(TColorToQColor(memo.font.color));
    const QPaintDevice *device = &kx::MemoLayout::unitDevice();
    qsizetype from = 0; // where the next line is looked for in the text
    auto link = links.cbegin();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        // A line is the text from where it starts; only blanks and line breaks lie
        // between one line and the next. The last line of a cut text ends in an
        // ellipsis that the text does not hold.
        const QString own = cut && i + 1 == lines.size() ? line.chopped(1) : line;
        const qsizetype start = own.isEmpty() ? from : memo.text.indexOf(own, from);
        const qsizetype end = start + own.size();
        from = end;
        QList<QTextLayout::FormatRange> anchors;
        while (link != links.cend() && link->start + link->length <= start)
            ++link;
        for (auto l = link; l != links.cend() && l->start < end; ++l) {
            QTextLayout::FormatRange range;
            range.start = int(qMax<qsizetype>(l->start, start) - start);
            range.length = int(qMin<qsizetype>(l->start + l->length, end) - start) - range.start;
            range.format.setAnchor(true);
            range.format.setAnchorHref(l->target);
            anchors.append(range);
        }
        QTextLayout layout(line, font, device);
        layout.setTextOption(option);
        layout.setFormats(anchors);
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        if (textLine.isValid())
            textLine.setLineWidth(lineWidth);
        layout.endLayout();
        // Centred in its line height, as the page renderer centres a line.
        const double top = y + (lineHeight - (textLine.isValid() ? textLine.height() : lineHeight)) / 2.0;
        layout.draw(&painter, QPointF(rect.left() + kx::MemoLayout::kPadX, top));
        y += lineHeight;
    }
    painter.restore();
}
