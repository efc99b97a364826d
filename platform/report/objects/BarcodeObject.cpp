/*
 * Prepares and draws the bar code add-in: prepare evaluates the memo text, completes EAN-13 digits
 * and stores the module string and ShowText in the prepared object's data, and draw reads them
 * back to paint bars across the object's width with the text underneath.
 */
#include "platform/report/objects/BarcodeObject.h"

#include "platform/report/objects/BarcodeEncoder.h"
#include "platform/report/objects/ObjectFillContext.h"
#include "platform/report/render/PageRenderer.h"

#include <QPainter>

namespace kx {

void BarcodeObject::prepare(ReportView &view, ObjectFillContext &context, QList<PreparedObject> &out) const
{
    auto &bar = static_cast<BarcodeView &>(view);
    PreparedObject &o = out.first();
    o.text = context.text(view).trimmed();
    // Only hyphens are dropped here, unlike in encode; a match replaces the text with all 13
    // digits so the printed line shows the check digit, and encode then checks those 13 again.
    if (bar.barType().remove(u'-').compare(QLatin1String("EAN13"), Qt::CaseInsensitive) == 0)
        o.text = BarcodeEncoder::ean13Digits(o.text);
    o.data.insert(QStringLiteral("Modules"), BarcodeEncoder::encode(bar.barType(), o.text));
    o.data.insert(QStringLiteral("ShowText"), bar.showText());
    o.font.size = 8;
    o.alignment = MemoAlign::Center | MemoAlign::Bottom;
}

void BarcodeObject::draw(QPainter &painter, const PreparedObject &o) const
{
    const QString modules = o.data.value(QStringLiteral("Modules")).toString();
    if (modules.isEmpty())
        return;
    const bool showText = o.data.value(QStringLiteral("ShowText")).toBool();
    // Text room is the font size in points converted to report units with a 1.2 line factor; bars
    // keep at least 1 unit even when the text would take the whole height.
    const double textHeight = showText ? o.font.size * kUnitsPerInch / 72.0 * 1.2 : 0;
    const double barHeight = qMax(1.0, o.height - textHeight);
    const double module = double(o.width) / modules.size();
    painter.save();
    for (int i = 0; i < modules.size();) {
        if (modules[i] != u'1') {
            ++i;
            continue;
        }
        int j = i;
        // A run of adjacent bar modules is filled as one rectangle, so neighbouring bars leave no
        // seams between them.
        while (j < modules.size() && modules[j] == u'1')
            ++j;
        painter.fillRect(QRectF(o.left + i * module, o.top, (j - i) * module, barHeight), Qt::black);
        i = j;
    }
    painter.restore();
    if (showText) {
        PreparedObject text = o;
        text.top = int(o.top + barHeight);
        text.height = int(o.height - barHeight);
        PageRenderer::drawMemoText(painter, text);
    }
}

} // namespace kx
