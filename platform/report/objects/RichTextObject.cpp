#include "platform/report/objects/RichTextObject.h"

#include "platform/report/fill/MemoLayout.h"
#include "platform/report/objects/ObjectFillContext.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include <cmath>

namespace kx {

void RichTextObject::layOut(QTextDocument &doc, const PreparedObject &o)
{
    doc.documentLayout()->setPaintDevice(const_cast<QImage *>(&MemoLayout::unitDevice()));
    doc.setDefaultFont(MemoLayout::font(o.font, kUnitsPerInch));
    doc.setDocumentMargin(MemoLayout::kPadX);
    doc.setHtml(o.data.value(QStringLiteral("Html")).toString());
    doc.setTextWidth(o.width);
}

void RichTextObject::prepare(ReportView &view, ObjectFillContext &context, QList<PreparedObject> &out) const
{
    auto &rich = static_cast<RichTextView &>(view);
    PreparedObject &o = out.first();
    o.font.name = rich.fontName();
    o.font.size = rich.fontSize();
    o.data.insert(QStringLiteral("Html"), context.text(view, true));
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
