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

#include <QAbstractTextDocumentLayout>
#include <QListWidget>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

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

namespace {
// As MemoLayout wraps: a little less than the drawn width.
constexpr double kWrapSlack = 1.0;
}

void KxfrAdvancePDFExport::drawMemo(kx::PdfPageWriter &writer, const kx::PreparedObject &memo)
{
    const QList<kx::TextLinks::Link> links = m_urlDetection && !(memo.alignment & kx::MemoAlign::Vertical)
                                                 ? kx::TextLinks::find(memo.text)
                                                 : QList<kx::TextLinks::Link>();
    if (links.isEmpty()) {
        writer.drawObject(memo);
        return;
    }
    // The memo's fill and frame as usual, its text through a text document whose
    // addresses are anchors: the PDF writer turns anchors into links.
    kx::PreparedObject frame = memo;
    frame.text.clear();
    writer.drawObject(frame);

    // Laid out as the page renderer lays a memo out (MemoLayout): on the 96-dpi
    // device in report units, wrapped at the same width, one measured line height
    // apart, so the text takes the room the fill measured for it.
    QPainter &painter = writer.painter();
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(const_cast<QImage *>(&kx::MemoLayout::unitDevice()));
    doc.setDocumentMargin(0);
    doc.setDefaultFont(kx::MemoLayout::font(memo.font, kx::kUnitsPerInch));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment((memo.alignment & kx::MemoAlign::Right)    ? Qt::AlignRight
                        : (memo.alignment & kx::MemoAlign::Center) ? Qt::AlignHCenter
                                                                   : Qt::AlignLeft);
    doc.setDefaultTextOption(option);
    doc.setPlainText(memo.text);
    doc.setTextWidth(qMax(1.0, memo.width - 2 * kx::MemoLayout::kPadX - kWrapSlack));
    QTextCharFormat base;
    base.setForeground(TColorToQColor(memo.font.color));
    QTextBlockFormat lines;
    lines.setLineHeight(kx::MemoLayout::lineHeight(memo.font), QTextBlockFormat::FixedHeight);
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(base);
    all.mergeBlockFormat(lines);
    // The targets are encoded (TextLinks): the writer puts them into the file as
    // they are, so nothing of the text can leave the link's string.
    for (const kx::TextLinks::Link &l : links) {
        QTextCursor c(&doc);
        c.setPosition(l.start);
        c.setPosition(l.start + l.length, QTextCursor::KeepAnchor);
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(l.target);
        c.mergeCharFormat(link);
    }
    const QRectF rect(memo.left, memo.top, memo.width, memo.height);
    const int topRoom = kx::MemoLayout::topRoom(memo.text, memo.font, memo.frameTyp, memo.frameWidth);
    double y = rect.top() + kx::MemoLayout::kPadY + topRoom;
    const double height = doc.size().height();
    if (memo.alignment & kx::MemoAlign::Middle)
        y = rect.top() + topRoom + (rect.height() - topRoom - height) / 2.0;
    else if (memo.alignment & kx::MemoAlign::Bottom)
        y = rect.bottom() - kx::MemoLayout::kPadY - height;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.translate(rect.left() + kx::MemoLayout::kPadX, y);
    doc.drawContents(&painter);
    painter.restore();
}
