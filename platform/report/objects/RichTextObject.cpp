#include "platform/report/objects/RichTextObject.h"

#include "platform/report/fill/MemoLayout.h"
#include "platform/report/fill/ReportFiller.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/objects/ObjectFillContext.h"
#include "platform/report/render/TextLinks.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace kx {

int RichTextObject::tableDepth(const QString &html)
{
    int depth = 0, deepest = 0;
    for (qsizetype i = html.indexOf(u'<'); i >= 0; i = html.indexOf(u'<', i + 1)) {
        const QStringView tag = QStringView(html).mid(i + 1);
        const bool closing = tag.startsWith(u'/');
        const QStringView name = closing ? tag.mid(1) : tag;
        if (!name.startsWith(QLatin1String("table"), Qt::CaseInsensitive))
            continue;
        const QChar after = name.size() > 5 ? name.at(5) : QChar(u'>');
        if (!after.isSpace() && after != u'>' && after != u'/')
            continue;
        if (closing)
            depth = qMax(0, depth - 1);
        else
            deepest = qMax(deepest, ++depth);
    }
    return deepest;
}

void RichTextObject::layOut(QTextDocument &doc, const PreparedObject &o)
{
    doc.documentLayout()->setPaintDevice(const_cast<QImage *>(&MemoLayout::unitDevice()));
    doc.setDefaultFont(MemoLayout::font(o.font, kUnitsPerInch));
    doc.setDocumentMargin(MemoLayout::kPadX);
    const QString html = o.data.value(QStringLiteral("Html")).toString();
    // Laying out nested tables takes time that grows with every level: deeper text
    // (from a prepared report made elsewhere) is shown as its plain text.
    if (tableDepth(html) > kMaxTableDepth)
        doc.setPlainText(o.text);
    else
        doc.setHtml(html);
    // Links keep only targets a PDF file may carry (TextLinks); others are dropped.
    // The changes are collected first and made after the walk: a changed format
    // merges fragments under an iterator that would then never reach the end.
    struct Rewrite
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Rewrite> rewrites;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        ReportFiller::checkpoint();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            ReportFiller::checkpoint();
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isAnchor())
                continue;
            const QString href = f.charFormat().anchorHref();
            const QString target = TextLinks::target(href);
            if (target == href)
                continue;
            QTextCharFormat link = f.charFormat();
            if (target.isEmpty()) {
                // No link at all: the writer makes one of any href, even an empty one.
                link.clearProperty(QTextFormat::IsAnchor);
                link.clearProperty(QTextFormat::AnchorHref);
            } else {
                link.setAnchorHref(target);
            }
            rewrites.append({f.position(), f.length(), link});
        }
    }
    // One edit: the document is laid out again once, not after each change.
    QTextCursor c(&doc);
    c.beginEditBlock();
    for (const Rewrite &r : std::as_const(rewrites)) {
        ReportFiller::checkpoint();
        c.setPosition(r.position);
        c.setPosition(r.position + r.length, QTextCursor::KeepAnchor);
        c.setCharFormat(r.format);
    }
    c.endEditBlock();
    doc.setTextWidth(o.width);
}

void RichTextObject::prepare(ReportView &view, ObjectFillContext &context, QList<PreparedObject> &out) const
{
    auto &rich = static_cast<RichTextView &>(view);
    PreparedObject &o = out.first();
    o.font.name = rich.fontName();
    o.font.size = rich.fontSize();
    const QString html = context.text(view, true);
    if (tableDepth(html) > kMaxTableDepth)
        throw ReportError(QStringLiteral("tables nested deeper than %1 levels").arg(kMaxTableDepth));
    o.data.insert(QStringLiteral("Html"), html);
    QTextDocument doc;
    layOut(doc, o);
    o.text = doc.toPlainText();
    if (rich.stretched())
        o.height = qMax(o.height, int(std::ceil(doc.size().height())));
}

void RichTextObject::draw(QPainter &painter, const PreparedObject &o) const
{
    QTextDocument doc;
    layOut(doc, o);
    painter.save();
    painter.translate(o.left, o.top);
    doc.drawContents(&painter, QRectF(0, 0, o.width, o.height));
    painter.restore();
}

} // namespace kx
