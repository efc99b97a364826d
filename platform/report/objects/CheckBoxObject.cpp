#include "platform/report/objects/CheckBoxObject.h"

#include "platform/report/objects/ObjectFillContext.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace kx {

bool CheckBoxObject::isTrueText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    static const QStringList yes = {QStringLiteral("true"), QStringLiteral("t"), QStringLiteral("y"),
                                    QStringLiteral("yes"), QStringLiteral("on")};
    if (yes.contains(t))
        return true;
    bool ok = false;
    // Any other text counts only as a non-zero number in the C locale: "-1" and "2.5" are true,
    // while "0", "abc" and an empty text are false.
    const double d = QLocale::c().toDouble(t, &ok);
    return ok && d != 0;
}

void CheckBoxObject::prepare(ReportView &view, ObjectFillContext &context, QList<PreparedObject> &out) const
{
    auto &box = static_cast<CheckBoxView &>(view);
    PreparedObject &o = out.first();
    // A memo of only blanks counts as empty, so the Checked property decides; the blank test runs
    // on the raw memo lines, not the evaluated text.
    const bool fromText = !view.memo().join(QString()).trimmed().isEmpty();
    o.data.insert(QStringLiteral("Checked"), fromText ? isTrueText(context.text(view)) : box.checked());
    o.data.insert(QStringLiteral("CheckStyle"), box.checkStyle());
    o.data.insert(QStringLiteral("CheckColor"), int(box.checkColor()));
}

void CheckBoxObject::draw(QPainter &painter, const PreparedObject &o) const
{
    // The box is the smaller side less 4 units, never below 4, centred both ways; e.g. a 20 by 30
    // object gives a 16-unit box, a 2-unit pen and a 3.2-unit inset.
    const double side = qMax(4.0, qMin(o.width, o.height) - 4.0);
    const QRectF box(o.left + (o.width - side) / 2.0, o.top + (o.height - side) / 2.0, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    if (o.data.value(QStringLiteral("Checked")).toBool()) {
        painter.setPen(QPen(TColorToQColor(o.data.value(QStringLiteral("CheckColor")).toInt()), qMax(1.0, side / 8.0),
                            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QRectF in = box.adjusted(side / 5.0, side / 5.0, -side / 5.0, -side / 5.0);
        // Only style 1 draws a cross; every other value draws the tick.
        if (o.data.value(QStringLiteral("CheckStyle")).toInt() == 1) {
            painter.drawLine(in.topLeft(), in.bottomRight());
            painter.drawLine(in.topRight(), in.bottomLeft());
        } else {
            QPainterPath tick;
            tick.moveTo(in.left(), in.top() + in.height() * 0.55);
            tick.lineTo(in.left() + in.width() * 0.4, in.bottom());
            tick.lineTo(in.right(), in.top());
            painter.drawPath(tick);
        }
    }
    painter.restore();
}

} // namespace kx
